// Keys of the running game: the keyboard's events, pumped as the window gets them, reach the console
// through the key bindings (the console key) and the text callback (the typed lines), and the
// window's close request ends the run with exit code 0; the tint key holds the units' colours only
// while it is down.

#include "AppTestEnvironment.h"

#include "control/CCamera.h"
#include "control/CInput.h"
#include "core/AppHost.h"
#include "core/CConsole.h"
#include "core/CMatrix3.h"
#include "core/LocalizedText.h"
#include "hud/CGameOverhead.h"
#include "hud/COverhead.h"
#include "landscape/CLandscape.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "support/PumpedInput.h"
#include "ui/CGUIButtonWindow.h"
#include "units/CCarPhysics.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class AppKeys : public CAppRunFixture
{
protected:
    void SetUp() override
    {
        CAppRunFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
    }

    // Types a key as the keyboard does, with the character it gives between press and release.
    void PushKey(uint32_t nVirtualKey, char16_t nChar = 0)
    {
        const int nMessages = PumpedInput::PushKey(nVirtualKey, nChar);
        ASSERT_GT(nMessages, 0);
        m_nPosted += nMessages;
    }
    void PushLine(const std::u16string& line)
    {
        const int nMessages = PumpedInput::PushText(line);
        ASSERT_GT(nMessages, 0);
        m_nPosted += nMessages;
        PushKey(Platform::VK_RETURN);
    }
    // One pass takes one message: run until every posted one is taken, then a frame.
    void TakePosted()
    {
        for (int i = 0; i <= m_nPosted; ++i)
            ASSERT_TRUE(m_pApp->RunOnePass());
        m_nPosted = 0;
    }

    int m_nPosted = 0;
};

} // namespace

TEST_F(AppKeys, ConsoleKeyOpensTheConsoleTypedLinesRunAndCloseEndsWithZero)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_pApp->RunOnePass());
    CConsole& console = *m_pApp->m_pConsole;
    ASSERT_EQ(console.GetState(), CConsole::STATE_CLOSED);

    PushKey(Platform::VK_OEM_3, u'`');
    TakePosted();
    EXPECT_EQ(console.GetState(), CConsole::STATE_OPEN);
    EXPECT_EQ(console.GetInput(), "");

    PushLine(u"Debug 1");
    PushLine(u"TeleportToPlace 100 100");
    TakePosted();
    EXPECT_EQ(m_pApp->m_pCamera->m_vEye.x, 100.0f);
    EXPECT_EQ(m_pApp->m_pCamera->m_vEye.y, 100.0f);

    // The console key closes it again without typing itself.
    PushKey(Platform::VK_OEM_3, u'`');
    TakePosted();
    EXPECT_EQ(console.GetState(), CConsole::STATE_CLOSED);
    EXPECT_EQ(console.GetInput(), "");

    // The window's close box.
    ASSERT_TRUE(Platform::CWindow::PostMessage(Platform::WM_CLOSE, 0, 0));
    EXPECT_EQ(RunToEnd(), 0);
}

// The keyboard's keys reach the game as actions (Up is the camera's forward key while no test car is
// driven) until the console opens: then they reach only the console, and once it closes the game
// again.
TEST_F(AppKeys, WhileTheConsoleIsOpenKeysReachOnlyIt)
{
    ASSERT_TRUE(Start());
    TakePosted();
    CConsole& console = *m_pApp->m_pConsole;
    const float& fForward = m_pApp->m_pCamera->m_fKeyForward;
    auto HoldUp = [&](bool bDown)
    {
        ASSERT_TRUE(Platform::PushVirtualKeyEvent(Platform::VK_UP, bDown));
        ++m_nPosted;
        TakePosted();
    };

    HoldUp(true);
    EXPECT_EQ(fForward, 1.0f);
    HoldUp(false);
    EXPECT_EQ(fForward, 0.0f);

    PushKey(Platform::VK_OEM_3, u'`');
    TakePosted();
    ASSERT_EQ(console.GetState(), CConsole::STATE_OPEN);
    HoldUp(true);
    EXPECT_EQ(fForward, 0.0f) << "the console has the keyboard";
    HoldUp(false);
    PushKey('A');                    // without a display the key types its letter itself
    PushKey(Platform::VK_F1 + 9, 0); // F10, the screenshot key
    TakePosted();
    EXPECT_STREQ(console.GetInput().GetString(), "a");
    EXPECT_FALSE(m_pApp->IsScreenshotRequested());

    PushKey(Platform::VK_OEM_3, u'`');
    TakePosted();
    ASSERT_EQ(console.GetState(), CConsole::STATE_CLOSED);
    HoldUp(true);
    EXPECT_EQ(fForward, 1.0f);
    HoldUp(false);
    m_pApp->RequestClose();
    EXPECT_EQ(RunToEnd(), 0);
}

// A key the player gave an action on the options screen is stored in the settings and works after a
// restart: W in the second slot of the forward key drives the test car, and the arrow keeps working.
TEST_F(AppKeys, AStoredBindingDrivesTheTestCarAfterARestart)
{
    m_Settings.SetInt("Options/Control/Actions", 1);
    m_Settings.SetInt("Options/Control/000/Id", CInput::iaGAME_UP);
    m_Settings.SetInt("Options/Control/000/Index", 1);
    m_Settings.SetString("Options/Control/000/DevGUID", "{6F1D2B61-D5A0-11CF-BFC7-444553540000}");
    m_Settings.SetInt("Options/Control/000/DICode", 0x11); // W
    ASSERT_TRUE(Start());
    TakePosted();
    // The car is made on the ground under the pointer: the camera looks down on the middle of the
    // map, so that all of the view is ground.
    CVector3 vTarget(412.0f, 377.0f, 0.0f);
    vTarget.z = m_pApp->m_pWorld->m_pLandscape->GetHeight(vTarget);
    m_pApp->m_pCamera->BindToThing(nullptr, false);
    m_pApp->m_pCamera->LookAt(vTarget + CVector3(-20.0f, -10.0f, 80.0f), vTarget, CVector3(0.0f, 0.0f, 1.0f),
                              true);
    TakePosted();
    m_pApp->m_pConsole->Execute("Debug 1");
    m_pApp->m_pConsole->Execute("Car");
    CEntity* pCar = dynamic_cast<CEntity*>(m_pApp->m_pWorld->FindTestCar());
    ASSERT_NE(pCar, nullptr);
    const CCarPhysics* pPhysics = dynamic_cast<const CCarPhysics*>(pCar->m_pPhysics);
    ASSERT_NE(pPhysics, nullptr);
    for (uint32_t nKey : {uint32_t('W'), Platform::VK_UP})
    {
        SCOPED_TRACE(nKey);
        ASSERT_TRUE(Platform::PushVirtualKeyEvent(nKey, true));
        ++m_nPosted;
        TakePosted();
        EXPECT_EQ(pPhysics->m_bForward, 1);
        EXPECT_EQ(m_pApp->m_pCamera->m_fKeyForward, 0.0f) << "the car takes the key from the camera";
        ASSERT_TRUE(Platform::PushVirtualKeyEvent(nKey, false));
        ++m_nPosted;
        TakePosted();
        EXPECT_EQ(pPhysics->m_bForward, 0);
    }
    // Not bound: the key does nothing.
    ASSERT_TRUE(Platform::PushVirtualKeyEvent('Q', true));
    ++m_nPosted;
    TakePosted();
    EXPECT_EQ(pPhysics->m_bForward, 0);
    m_pApp->RequestClose();
    EXPECT_EQ(RunToEnd(), 0);
}

// A key rebound on the options screen shows at once in the panel's tooltips, whether the screen is
// opened from the game or from the menu: committing the edit builds the panel's layout again, with
// the game state entered for it when the menu runs.
TEST_F(AppKeys, ACommittedRebindingShowsInThePanelsTooltips)
{
    ASSERT_TRUE(Start());
    TakePosted();
    COverhead* pOverhead = m_pApp->m_pOverhead;
    ASSERT_NE(pOverhead, nullptr);
    CInput& input = *m_pApp->m_pInput;
    const Platform::IInputDevice* pKeyboard = nullptr;
    for (const auto& pDevice : input.GetDevices())
        if (pDevice->GetType() == Platform::idtKEYBOARD)
            pKeyboard = pDevice.get();
    ASSERT_NE(pKeyboard, nullptr);
    constexpr int32_t WOOD_GATHERERS = 156;
    const std::u16string strBase = GetLocalizedText("WoodButtonTooltip");
    auto Tooltip = [&]
    {
        const CGUIButtonWindow* pButton = pOverhead->m_apResourceButtons[0];
        return pButton != nullptr ? pButton->GetTooltip() : std::u16string(u"(none)");
    };
    const std::u16string strFirst = Tooltip();
    EXPECT_EQ(strFirst, strBase + input.GetShortcutText(WOOD_GATHERERS));

    struct SCase
    {
        const char* m_pszWhere;
        int m_nState;
        uint32_t m_nCode;
    };
    // The keys J and K.
    const SCase aCases[] = {{"in the game", askGAME, 0x24}, {"in the menu", askMENU, 0x25}};
    std::u16string strBefore = strFirst;
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszWhere);
        m_pApp->RequestState(c.m_nState);
        TakePosted();
        ASSERT_EQ(m_pApp->GetStateKind(), c.m_nState);
        input.StartCapture(WOOD_GATHERERS, 0);
        Platform::SInputItem item{};
        item.m_nOffset = c.m_nCode;
        item.m_nData = 0x80;
        input.CompleteCapture(*pKeyboard, item);
        EXPECT_EQ(Tooltip(), strBefore) << "the panel waits for the commit";
        input.CommitEdit();
        input.CancelEdit();
        EXPECT_EQ(m_pApp->GetStateKind(), c.m_nState) << "the state the player was in stays";
        const std::u16string strNow = Tooltip();
        EXPECT_EQ(strNow, strBase + input.GetShortcutText(WOOD_GATHERERS));
        EXPECT_NE(strNow, strBefore);
        strBefore = strNow;
    }
}

TEST_F(AppKeys, HoldingTheTintKeyTintsEveryOwnedUnitAndReleasingItLetsThemGo)
{
    ASSERT_TRUE(Start());
    TakePosted();
    COverhead* pOverhead = m_pApp->m_pOverhead;
    ASSERT_NE(pOverhead, nullptr);
    ASSERT_NE(pOverhead->m_pGameOverhead, nullptr);
    const CEntityVector& tinted = pOverhead->m_pGameOverhead->m_vecTintedUnits;
    // Two knights of the player's own: what the key tints.
    for (float x : {200.0f, 204.0f})
        ASSERT_NE(SpawnEntityByName("Aldor_Knight", 0, CEntity::OnGround(CVector3(x, 200.0f, 0.0f)),
                                    CMatrix3(), false, false, true, false, false),
                  nullptr);
    const struct
    {
        const char* m_pszWhat;
        bool m_bDown;
    } aSteps[] = {{"held", true}, {"released", false}, {"held again", true}, {"released again", false}};
    for (const auto& step : aSteps)
    {
        SCOPED_TRACE(step.m_pszWhat);
        // Z is the tint key; the key stays down between its press and its release.
        ASSERT_TRUE(Platform::PushVirtualKeyEvent('Z', step.m_bDown));
        m_nPosted += 1;
        TakePosted();
        ASSERT_TRUE(m_pApp->RunOnePass());
        EXPECT_EQ(pOverhead->m_bActionKeyHeld, step.m_bDown);
        if (step.m_bDown)
        {
            EXPECT_GE(tinted.GetSize(), 2) << "the knights take their player's colour";
        }
        else
        {
            EXPECT_EQ(tinted.GetSize(), 0);
        }
    }
}
