// Game keys typed into the running skirmish reach what they act on: the unit-markers key sets the
// panel's flag while held, the save and load keys leave for the main menu's save or load screen.

#include "AppTestEnvironment.h"

#include "hud/COverhead.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CSaveLoadScreen.h"

#include <gtest/gtest.h>

namespace
{
class AppActionTargets : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
        ASSERT_TRUE(Start());
        Frames(10);
        ASSERT_EQ(m_pApp->GetStateKind(), askGAME);
    }
    // The key's screen (true: save) once the menu has come up, else null.
    const CSaveLoadScreen* SaveLoadScreenAfter(uint32_t nVirtualKey)
    {
        PressKey(nVirtualKey);
        Frames(5);
        if (m_pApp->GetStateKind() != askMENU || m_pApp->m_pMenuManager == nullptr)
            return nullptr;
        return dynamic_cast<const CSaveLoadScreen*>(m_pApp->m_pMenuManager->GetScreen());
    }
};
} // namespace

TEST_F(AppActionTargets, TheTintKeySetsThePanelsFlagWhileHeld)
{
    const COverhead& overhead = *m_pApp->m_pOverhead;
    EXPECT_FALSE(overhead.m_bActionKeyHeld);
    ASSERT_TRUE(Platform::PushVirtualKeyEvent(uint32_t('Z'), true));
    Frames(3);
    EXPECT_TRUE(overhead.m_bActionKeyHeld);
    ASSERT_TRUE(Platform::PushVirtualKeyEvent(uint32_t('Z'), false));
    Frames(3);
    EXPECT_FALSE(overhead.m_bActionKeyHeld);
}

TEST_F(AppActionTargets, TheSaveKeyOpensTheSaveScreen)
{
    const CSaveLoadScreen* pScreen = SaveLoadScreenAfter(Platform::VK_F1 + 4);
    ASSERT_NE(pScreen, nullptr);
    EXPECT_TRUE(pScreen->m_bSave);
}

// With a saved game there to load: the key opens the load screen and loads nothing. It once also
// queued the newest save, whose load then ran with the game parked behind the menu and ended the
// program.
TEST_F(AppActionTargets, TheLoadKeyOpensTheLoadScreenAndLoadsNothing)
{
    PressKey(Platform::VK_F1 + 5);
    Frames(CApp::QUICK_SAVE_FRAMES);
    ASSERT_FALSE(m_pApp->GetLatestSaveName().IsEmpty()) << "the quick save";

    PressKey(Platform::VK_F1 + 7);
    EXPECT_TRUE(m_pApp->m_strPendingSaveFile.IsEmpty());
    Frames(5);
    ASSERT_EQ(m_pApp->GetStateKind(), askMENU);
    ASSERT_NE(m_pApp->m_pMenuManager, nullptr);
    const auto* pScreen = dynamic_cast<const CSaveLoadScreen*>(m_pApp->m_pMenuManager->GetScreen());
    ASSERT_NE(pScreen, nullptr);
    EXPECT_FALSE(pScreen->m_bSave);
    EXPECT_TRUE(m_pApp->m_strPendingSaveFile.IsEmpty());
}
