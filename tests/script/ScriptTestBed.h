#pragma once

// What the script tests share: a private working folder (where "Error.log" is written) and cache
// folder, scripts compiled from texts with their traces collected, and the log read back.

#include "platform/FileSystem.h"
#include "platform/TempFolder.h"
#include "script/CScript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string ReadBytes(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteBytes(const std::string& sPath, const std::string& sBytes)
{
    std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
    out << sBytes;
}

class ScriptTestBed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        m_sOldFolder = Platform::GetWorkingFolder();
        ASSERT_TRUE(Platform::SetWorkingFolder(m_Folder.Path()));
        const char* pszCache = std::getenv("XDG_CACHE_HOME");
        m_bHadCache = pszCache != nullptr;
        if (m_bHadCache)
            m_sOldCache = pszCache;
        setenv("XDG_CACHE_HOME", (m_Folder / "cache").c_str(), 1);
    }
    void TearDown() override
    {
        Platform::SetWorkingFolder(m_sOldFolder);
        if (m_bHadCache)
            setenv("XDG_CACHE_HOME", m_sOldCache.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        Platform::FlushPathCache();
    }

    static void CollectTrace(void* pUser, const std::string& sLine)
    {
        // "'<file>': <text>\n": the text is kept.
        const size_t nStart = sLine.find("': ");
        std::string sText = nStart == std::string::npos ? sLine : sLine.substr(nStart + 3);
        if (!sText.empty() && sText.back() == '\n')
            sText.pop_back();
        static_cast<std::vector<std::string>*>(pUser)->push_back(sText);
    }

    // A script compiled from the text, its traces going to m_asTraces.
    void Compile(CScript& script, const std::string& sSource, const char* pszName = "Test.dsc")
    {
        script.SetTraceSink(CollectTrace, &m_asTraces);
        script.CompileSource(pszName, sSource);
    }

    // Runs until main returns, at most nFrames runs; the number of runs that stopped at a wait.
    static int RunToEnd(CScript& script, int nFrames = 100)
    {
        int nWaits = 0;
        for (int i = 0; i < nFrames; ++i)
        {
            bool bOutOfBudget = false;
            const int nNext = script.Run(100000, bOutOfBudget);
            EXPECT_FALSE(bOutOfBudget);
            if (nNext == 0 || bOutOfBudget)
                break;
            ++nWaits;
        }
        return nWaits;
    }

    std::string ReadLog() const
    {
        std::ifstream in(m_Folder / "Error.log", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The entries' texts ("<name>(<line>) : <message>"), in order.
    std::vector<std::string> ReadLogEntries() const
    {
        std::vector<std::string> asEntries;
        const std::string sLog = ReadLog();
        size_t nPos = 0;
        while (nPos < sLog.size())
        {
            // "\n", 24 characters of time, "\n\t", the text, "\n".
            const size_t nText = nPos + 1 + 24 + 2;
            const size_t nEnd = sLog.find('\n', nText);
            if (nText > sLog.size() || nEnd == std::string::npos)
            {
                ADD_FAILURE() << "a damaged Error.log: " << sLog;
                break;
            }
            asEntries.push_back(sLog.substr(nText, nEnd - nText));
            nPos = nEnd + 1;
        }
        return asEntries;
    }

    void ClearLog() const { std::remove((m_Folder / "Error.log").c_str()); }

    CTempFolder m_Folder;
    std::vector<std::string> m_asTraces;

private:
    std::string m_sOldFolder;
    std::string m_sOldCache;
    bool m_bHadCache = false;
};
