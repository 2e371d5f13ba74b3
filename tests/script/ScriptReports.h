#pragma once

// What the mission script tests read of a running manager: the lines it reported, and a running
// script's variables.

#include "script/CMissionScriptManager.h"
#include "script/CScript.h"

#include <string>
#include <vector>

// The manager's reports, kept from Attach on.
class CScriptReports
{
public:
    void Attach(CMissionScriptManager& manager) { manager.SetReportSink(Collect, &m_asLines); }
    // The reports since the last call, without the script's path and line.
    std::vector<std::string> Take()
    {
        std::vector<std::string> asReports;
        for (const std::string& sEntry : m_asLines)
            if (const size_t nText = sEntry.find(") : "); nText != std::string::npos)
                asReports.push_back(sEntry.substr(nText + 4));
        m_asLines.clear();
        return asReports;
    }

private:
    static void Collect(void* pUser, const std::string& sLine)
    {
        static_cast<std::vector<std::string>*>(pUser)->push_back(sLine);
    }

    std::vector<std::string> m_asLines;
};

// A variable of the script with that id; "(gone)" once the script has ended.
inline std::string ScriptVariable(const CMissionScriptManager& manager, int nId, const char* pszName)
{
    const SScriptData* pData = manager.FindScript(nId);
    return pData != nullptr ? pData->m_pScript->GetVariable(pszName) : std::string("(gone)");
}
