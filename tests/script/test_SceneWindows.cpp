// The scripts' screens on the interface's own windows in the started sample game: the message box
// and its load-the-last-save choice, the fades and the loading screen's frame, and the windows a
// script leaves when it ends.

#include "SceneScriptGame.h"

#include "app/CApp.h"
#include "core/CoreServices.h"
#include "core/LocalizedText.h"
#include "platform/FileSystem.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIMessageBox.h"
#include "ui/CGUIProgressWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"

#include <cstdio>
#include <fstream>

namespace
{
class SceneWindows : public SceneScriptGame
{
protected:
    void TearDown() override
    {
        // A test stopped by a failed ASSERT can leave its box open, so it is closed before the
        // base class takes the game down.
        if (Manager().m_pMessageBox != nullptr)
            Manager().CloseMessageBox();
        SceneScriptGame::TearDown();
    }
    CGUIManager& Manager() { return *m_Game.m_pApp->m_pGUIManager; }
    // The added wait keeps the script alive after Start returns, and with it the windows it owns,
    // which go when the script ends.
    int Run(const std::string& sLines)
    {
        return Start("main() { " + sLines + " EnableEvent(\"AnyKey\"); wait; }");
    }
    // Tests compare this with a count taken beforehand, so pictures the game itself keeps on the
    // root do not matter.
    size_t Pictures() { return Manager().m_pDesktop->GetChildrenOfType(GWT_STATIC_SPRITE).size(); }
};

TEST_F(SceneWindows, TheBoxOpensOnceAndItsYesLoadsTheNewestSave)
{
    // The second call must not replace the open box, hence the check for the first title. "closed"
    // is set after the wait, so it reads 1 only if closing the box woke the script.
    const int nId = Run("MessageBox(\"Title_One\", \"Text\"); MessageBox(\"Title_Two\", \"Text\"); "
                        "EnableEvent(\"MessageBoxClosed\"); wait; closed = 1;");
    ASSERT_NE(Manager().m_pMessageBox, nullptr);
    EXPECT_EQ(Manager().m_pMessageBox->GetTitle(), GetLocalizedText("Title_One"));
    Manager().CloseMessageBox();
    m_Manager.UpdateWaits();
    EXPECT_EQ(Var(nId, "closed"), "1");

    // A save written just now is the newest; Yes queues it, No only closes.
    Platform::CreateFolder("Saves");
    const std::string sSave = Platform::ResolvePath("Saves\\ZzSceneWindows.sav");
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // newest save is looked up.
    std::ofstream(sSave, std::ios::binary) << "x";
    Platform::FlushPathCache();
    const std::string sLatest = m_Game.m_pApp->GetLatestSaveName().GetString();
    ASSERT_NE(sLatest.find("ZzSceneWindows"), std::string::npos);
    for (const bool bYes : {false, true})
    {
        // Cleared on each pass, so a name found afterwards can only come from this pass's answer.
        m_Game.m_pApp->m_strPendingSaveFile = "";
        Run("MessageBox(\"Lost\", \"Text\", \"LoadLastSaveYesNo\");");
        ASSERT_NE(Manager().m_pMessageBox, nullptr);
        EXPECT_EQ(Manager().m_pMessageBox->GetFlags(), 6u);
        if (bYes)
            Manager().m_pMessageBox->OnAcceptKey(true);
        else
            Manager().m_pMessageBox->OnCancelKey(true);
        EXPECT_EQ(Manager().m_pMessageBox, nullptr);
        EXPECT_EQ(std::string(m_Game.m_pApp->m_strPendingSaveFile.GetString()), bYes ? sLatest : "");
    }
    m_Game.m_pApp->m_strPendingSaveFile = "";
    std::remove(sSave.c_str());
    Platform::FlushPathCache();
}

TEST_F(SceneWindows, PicturesLiveOnTheRootUntilTheirScriptEnds)
{
    const size_t nBefore = Pictures();
    // Ids count all the script's windows: black screen 0, loading background 1, text 2, bar 3, so
    // the sprite gets 4. Only three of the five are static sprites, hence nBefore + 3.
    const int nId = Run("BlackScreen(2); LoadingScreenStart(); LoadingScreenProgress(40); "
                        "a = CreateStaticSprite(0, 0, \"Overhead\\\\blackscreen.tga\", 0, 0, 16, 16); "
                        "EnableEvent(\"AnyKey\"); wait; LoadingScreenEnd();");
    EXPECT_EQ(Pictures(), nBefore + 3);
    const std::vector<CGUIWindow*> aBars = Manager().m_pDesktop->GetChildrenOfType(GWT_PROGRESS);
    ASSERT_EQ(aBars.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<CGUIProgressWindow*>(aBars[0])->GetBar().GetFraction(), 0.4f);
    EXPECT_EQ(Var(nId, "a"), "4");

    // The key lets the script pass its own wait and run LoadingScreenEnd, which takes the
    // background and the bar. The black screen and the sprite stay, as the wait added by Run holds
    // the script again.
    m_Manager.OnAnyKey();
    m_Manager.UpdateWaits();
    EXPECT_EQ(Pictures(), nBefore + 2);
    EXPECT_TRUE(Manager().m_pDesktop->GetChildrenOfType(GWT_PROGRESS).empty());
    m_Manager.StopAllScripts();
    EXPECT_EQ(Pictures(), nBefore);
    EXPECT_TRUE(TakeReports().empty());

    // A fade-out leaves the picture on the root, fading, until its time is over.
    Run("BlackScreen(); EndBlackScreen(3);");
    const std::vector<CGUIWindow*> aFading = Manager().m_pDesktop->GetChildrenOfType(GWT_STATIC_SPRITE);
    ASSERT_EQ(aFading.size(), nBefore + 1);
    const auto* pFading = static_cast<const CGUIStaticSpriteWindow*>(aFading.back());
    // The top byte is the alpha. With an even fade over 3 s, about 229 of 255 is left after 0.3 s
    // and about 25 after 2.7 s.
    EXPECT_GT(pFading->GetFadedColor(g_AppClock.dTime + 0.3) >> 24, 200u);
    EXPECT_LT(pFading->GetFadedColor(g_AppClock.dTime + 2.7) >> 24, 30u);
}
} // namespace
