// The scripts' callbacks for the screen: window ids and the manager's indexes, the loading screen,
// the fades, the message box's choices and the ticker, through real scripts and an interface that
// records what it is asked.

#include "CampaignTestBed.h"
#include "ScriptReports.h"

#include "RecordingScreens.h"
#include "script/CMissionScriptManager.h"

#include <memory>

namespace
{
class SceneScreens : public CampaignTestBed
{
protected:
    void SetUp() override
    {
        CampaignTestBed::SetUp();
        m_pOldScreens = g_pScriptScreens;
        g_pScriptScreens = &m_Screens;
        m_Reports.Attach(m_Manager);
    }
    void TearDown() override
    {
        m_Manager.StopAllScripts();
        g_pScriptScreens = m_pOldScreens;
        CampaignTestBed::TearDown();
    }
    // Starts "main() { <lines> EnableEvent("AnyKey"); wait; }"; its id.
    int Run(const std::string& sLines)
    {
        const std::string sName = "Screens" + std::to_string(++m_nScripts) + ".dsc";
        m_Folder.Write("Data/Scripts/" + sName, "main() { " + sLines + " EnableEvent(\"AnyKey\"); wait; }");
        Platform::FlushPathCache();
        return m_Manager.StartScript("Data\\Scripts\\" + sName);
    }
    std::string Var(int nId, const char* pszName) const { return ScriptVariable(m_Manager, nId, pszName); }
    std::vector<std::string> TakeReports() { return m_Reports.Take(); }
    SFakeWindow& Window(size_t i) { return *m_Screens.m_aWindows.at(i); }

    CRecordingScreens m_Screens;
    CMissionScriptManager m_Manager;
    CScriptReports m_Reports;

private:
    IScriptScreens* m_pOldScreens = nullptr;
    int m_nScripts = 0;
};

const std::string ASSERT = "Assert in CMissionScriptManager::";

TEST_F(SceneScreens, ASecondBlackScreenIsReportedAndTheEndTakesOnlyTheSecond)
{
    const int nId = Run("BlackScreen(); BlackScreen(2, 0); EndBlackScreen();");
    EXPECT_EQ(TakeReports(),
              std::vector<std::string>{ASSERT + "BlackScreenCB, exp='g_pApp->m_pMissionScriptManager->"
                                                "m_dwBlackScreenSpriteId == DWORD(-1)', "
                                                "Повторный вызов BlackScreen"});
    ASSERT_EQ(m_Screens.m_aWindows.size(), 2u);
    // The first: black, at once, over the whole screen; it stays until the script ends.
    EXPECT_EQ(Window(0).m_strTexture, "Overhead\\blackscreen.tga");
    EXPECT_TRUE(Window(0).m_bStretch);
    EXPECT_EQ(Window(0).m_dFadeIn, -1.0);
    EXPECT_FALSE(Window(0).m_bDestroyed);
    // The second: white, fading in over 2 s, and gone at once with the end.
    EXPECT_EQ(Window(1).m_strTexture, "Overhead\\whitescreen.tga");
    EXPECT_EQ(Window(1).m_dFadeIn, 2.0);
    EXPECT_TRUE(Window(1).m_bDestroyed);
    EXPECT_EQ(Window(1).m_nRefs, 0);
    EXPECT_EQ(m_Manager.m_dwBlackScreenSpriteId, CMissionScriptManager::NO_WINDOW);
    ASSERT_EQ(m_Manager.FindScript(nId)->m_vecWindows.size(), 1u);

    // An end with a time fades the picture out: the picture destroys itself, the script lets go.
    Run("BlackScreen(); EndBlackScreen(1.5); EndBlackScreen();");
    EXPECT_EQ(Window(2).m_dFadeOut, 1.5);
    EXPECT_FALSE(Window(2).m_bDestroyed);
    EXPECT_EQ(Window(2).m_nRefs, 0);
    EXPECT_EQ(TakeReports(),
              std::vector<std::string>{ASSERT + "EndBlackScreenCB, exp='g_pApp->"
                                                "m_pMissionScriptManager->m_dwBlackScreenSpriteId != "
                                                "DWORD(-1)', Вызов EndBlackScreen без BlackScreen"});

    m_Manager.StopAllScripts();
    EXPECT_TRUE(Window(0).m_bDestroyed);
    EXPECT_EQ(Window(0).m_nRefs, 0);
}

TEST_F(SceneScreens, TheLoadingBarOnlyGrowsOutsideANetworkGameAndEveryCallDrawsAFrame)
{
    const std::string sMissing = ASSERT +
                                 "LoadingScreenProgressCB, exp='g_pApp->m_pMissionScriptManager->"
                                 "m_dwLoadingScreenSpriteId != DWORD(-1) && g_pApp->m_pMissionScriptManager->"
                                 "m_dwLoadingScreenTextId != DWORD(-1) && g_pApp->m_pMissionScriptManager->"
                                 "m_dwLoadingScreenProgressId != DWORD(-1)'";
    Run("LoadingScreenProgress(10);");
    EXPECT_EQ(TakeReports(), std::vector<std::string>{sMissing + ", Вызов LoadingScreenProgress(10) без "
                                                                 "LoadingScreenStart"});
    EXPECT_EQ(m_Screens.m_nFrames, 1);
    EXPECT_TRUE(m_Screens.m_aWindows.empty());

    const int nId = Run("LoadingScreenStart(); LoadingScreenProgress(50); LoadingScreenProgress(30); "
                        "LoadingScreenProgress(0);");
    ASSERT_EQ(m_Screens.m_aWindows.size(), 3u);
    EXPECT_EQ(Window(0).m_strTexture, "Overhead\\MainMenu\\loadBack.tga");
    // The text centred on the 1024 by 768 screen, the bar centred at its bottom edge.
    EXPECT_EQ(Window(1).m_nX, (1024 - static_cast<int32_t>(Window(1).m_strText.size()) * 10) / 2);
    EXPECT_EQ(Window(1).m_nY, (768 - 21) / 2);
    EXPECT_EQ(Window(2).m_nX, (1024 - 256) / 2);
    EXPECT_EQ(Window(2).m_nY, 768 - 40);
    EXPECT_EQ(Window(2).m_fProgress, 0.0f);
    EXPECT_EQ(m_Screens.m_nFrames, 4);
    EXPECT_EQ(TakeReports(),
              std::vector<std::string>{
                  ASSERT +
                  "LoadingScreenProgressCB, exp='MP_GAME || fValue > ((CGUIProgressWindow*)pScriptData->"
                  "m_vecWindows[g_pApp->m_pMissionScriptManager->m_dwLoadingScreenProgressId])-> GetValue() "
                  "|| IsEqualFloat(fValue, 0)', LoadingScreenProgress: 30 после 50."});
    EXPECT_EQ(m_Manager.m_dwLoadingScreenProgressId, 2u);

    // A second screen is reported and built all the same; its windows are the indexes now.
    Run("LoadingScreenStart();");
    EXPECT_EQ(TakeReports().size(), 1u);
    EXPECT_EQ(m_Screens.m_aWindows.size(), 6u);
    EXPECT_EQ(m_Manager.m_dwLoadingScreenProgressId, 2u);
    EXPECT_EQ(m_Manager.FindScript(nId)->m_vecWindows.size(), 3u);
}

TEST_F(SceneScreens, DestroyingALoadingWindowKeepsTheIndexesUntilTheEnd)
{
    const int nId =
        Run("LoadingScreenStart(); DestroyWindow(1); DestroyWindow(7); a = CreateStaticText(5, 5, "
            "\"Key\", 1); LoadingScreenEnd(); DestroyWindow(3); b = CreateStaticText(5, 5, \"Key\", 1);");
    EXPECT_TRUE(TakeReports().empty());
    // The text's slot stayed empty inside the list, so the new text came after the bar; the end
    // found a broken screen, destroyed none of it and cleared the indexes.
    EXPECT_EQ(Var(nId, "a"), "3");
    EXPECT_TRUE(Window(1).m_bDestroyed);
    EXPECT_FALSE(Window(0).m_bDestroyed);
    EXPECT_FALSE(Window(2).m_bDestroyed);
    EXPECT_EQ(m_Manager.m_dwLoadingScreenSpriteId, CMissionScriptManager::NO_WINDOW);
    EXPECT_EQ(m_Manager.m_dwLoadingScreenProgressId, CMissionScriptManager::NO_WINDOW);
    // The last window's id is given again once it is gone.
    EXPECT_EQ(Var(nId, "b"), "3");
    EXPECT_EQ(m_Manager.FindScript(nId)->m_vecWindows.size(), 4u);
}

TEST_F(SceneScreens, PicturesStretchOnlyForOneAndNamesOutsideTheirFolderAreRefused)
{
    const int nId = Run("a = CreateStaticSprite(10, 20, \"Overhead\\\\Map.tga\", 0, 0, 64, 64, 2); "
                        "b = CreateStaticSprite(0, 0, \"Overhead\\\\Map.tga\", 0, 0, 64, 64, 1); "
                        "c = CreateStaticSprite(0, 0, \"..\\\\..\\\\secret.tga\", 0, 0, 1, 1); "
                        "d = CreateStaticSprite(0, 0, \"/etc/passwd\", 0, 0, 1, 1); "
                        "PlaySound2D(\"C:\\\\x.wav\");");
    EXPECT_EQ(Var(nId, "a"), "0");
    EXPECT_EQ(Var(nId, "b"), "1");
    // A refused picture still takes an id, so the script's count of its windows holds.
    EXPECT_EQ(Var(nId, "d"), "3");
    ASSERT_EQ(m_Screens.m_aWindows.size(), 2u);
    EXPECT_FALSE(Window(0).m_bStretch);
    EXPECT_TRUE(Window(1).m_bStretch);
    EXPECT_EQ(m_Manager.m_dwStaticPictureWindowId, 3u);
    const std::vector<std::string> asReports = TakeReports();
    ASSERT_EQ(asReports.size(), 3u);
    EXPECT_EQ(asReports[0], ASSERT +
                                "CreateStaticSpriteCB, exp='IsPlainRelativeName(strFile)', Script: file name "
                                "\"..\\..\\secret.tga\" refused");
    EXPECT_NE(asReports[2].find("PlaySound2DCB"), std::string::npos);
}

TEST_F(SceneScreens, MessageBoxChoicesAndTheTicker)
{
    struct SCase
    {
        const char* m_pszCall;
        uint32_t m_dwFlags;
        bool m_bLoadLastSave;
    };
    const SCase aCases[] = {
        {"MessageBox(\"T\", \"M\");", 1, false},
        {"MessageBox(\"T\", \"M\", \"nobuttons\");", 0, false},
        {"MessageBox(\"T\", \"M\", \"LoadLastSaveYesNo\", \"Bottom\");", 6 | 0x10000, true},
        {"MessageBox(\"T\", \"M\", \"Other\", \"Top\", \"Wide\");", 1 | 0x100000, false},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.m_pszCall);
        m_Screens.m_aBoxes.clear();
        Run(test.m_pszCall);
        ASSERT_EQ(m_Screens.m_aBoxes.size(), 1u);
        EXPECT_EQ(m_Screens.m_aBoxes[0].m_dwFlags, test.m_dwFlags);
        EXPECT_EQ(m_Screens.m_aBoxes[0].m_bLoadLastSave, test.m_bLoadLastSave);
        EXPECT_TRUE(TakeReports().empty());
    }

    CGlobalWorld map;
    map.ReadGlobalWorldFile();
    g_pGlobalWorld = &map;
    Run("Teletype(\"b\", \"Key\"); Teletype(\"Nowhere\", \"Key\");");
    ASSERT_EQ(m_Screens.m_aLines.size(), 2u);
    EXPECT_EQ(m_Screens.m_aLines[0], std::make_pair(std::string("b"), 30.0f));
    EXPECT_EQ(TakeReports(),
              std::vector<std::string>{ASSERT + "TeletypeCB, exp='pArea', Ошибка в скрипте (Teletype): "
                                                "Area \"Nowhere\" не найдена."});
}
} // namespace
