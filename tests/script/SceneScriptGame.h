#pragma once

// The started sample game with a mission script manager of the test's own: scripts are given as
// texts (written to a private folder and started from there), their reports collected instead of
// written to "Error.log". The set-up of the tests of the callbacks for scenes, players and the
// campaign.

#include "ScriptReports.h"
#include "platform/FileSystem.h"
#include "platform/TempFolder.h"
#include "script/CMissionScriptManager.h"
#include "script/CScript.h"
#include "script/ScriptServices.h"
#include "support/UnitTestGame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

class SceneScriptGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.MakeSinglePlayer();
        const char* pszCache = std::getenv("XDG_CACHE_HOME");
        m_bHadCache = pszCache != nullptr;
        if (m_bHadCache)
            m_sOldCache = pszCache;
        setenv("XDG_CACHE_HOME", (m_Folder / "cache").c_str(), 1);
        m_Reports.Attach(m_Manager);
        // The interface tells the scripts' manager of closed boxes: this one.
        m_pOldManager = g_pMissionScriptManager;
        g_pMissionScriptManager = &m_Manager;
    }
    void TearDown() override
    {
        m_Manager.StopAllScripts();
        g_pMissionScriptManager = m_pOldManager;
        if (m_bHadCache)
            setenv("XDG_CACHE_HOME", m_sOldCache.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }

    // Starts the script text, which runs to its first wait; its id. The scripts' files are read
    // from the private folder; the game's data stays where the game found it.
    int Start(const std::string& sSource)
    {
        const std::string sName = "Scene" + std::to_string(++m_nScripts) + ".dsc";
        m_Folder.Write("Data/Scripts/" + sName, sSource);
        const std::string sGameFolder = Platform::GetWorkingFolder();
        EXPECT_TRUE(Platform::SetWorkingFolder(m_Folder.Path()));
        Platform::FlushPathCache();
        const int nId = m_Manager.StartScript("Data\\Scripts\\" + sName);
        Platform::SetWorkingFolder(sGameFolder);
        Platform::FlushPathCache();
        return nId;
    }
    std::string Var(int nId, const char* pszName) const { return ScriptVariable(m_Manager, nId, pszName); }
    // The reports since the last call, without the script's path and line.
    std::vector<std::string> TakeReports() { return m_Reports.Take(); }

    CUnitTestGame m_Game;
    CTempFolder m_Folder;
    CMissionScriptManager m_Manager;

private:
    CScriptReports m_Reports;
    int m_nScripts = 0;
    CMissionScriptManager* m_pOldManager = nullptr;
    bool m_bHadCache = false;
    std::string m_sOldCache;
};
