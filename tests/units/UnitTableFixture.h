#pragma once

// A unit table read from text, with effect names of the test's own (the effect list has none yet)
// and, when given, an upgrade table and AI tables beside it. Notices of the load are collected.

#include "platform/TempFolder.h"
#include "support/TestAITables.h"
#include "units/CAIDescriptionManager.h"
#include "units/CModelDescriptionReader.h"
#include "units/CUnitDescriptionManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// "Blast.fir" is effect 10003, "Smoke.fir" 10004; every other name none.
class CFakeEffectReader : public CModelDescriptionReader
{
public:
    CFakeEffectReader() : CModelDescriptionReader(nullptr, nullptr) {}
    int GetEffectIndex(const char* pName) const override
    {
        if (pName != nullptr && std::strcmp(pName, "Blast.fir") == 0)
            return 10003;
        if (pName != nullptr && std::strcmp(pName, "Smoke.fir") == 0)
            return 10004;
        return -1;
    }
};

class UnitTable : public ::testing::Test
{
protected:
    UnitTable()
    {
        s_aNotices.clear();
        m_Manager.SetReport([](const char* pszText) { s_aNotices.emplace_back(pszText); });
    }

    // The unit table, then the upgrade table when one is given.
    bool Load(const std::string& sText, const char* pszUpgrades = nullptr)
    {
        m_Temp.Write("UnitDescription.dat", sText);
        std::string sUpgrades;
        if (pszUpgrades != nullptr)
        {
            m_Temp.Write("UpgradeDescription.dat", pszUpgrades);
            sUpgrades = m_Temp / "UpgradeDescription.dat";
        }
        return m_Manager.LoadUnitDescriptions((m_Temp / "UnitDescription.dat").c_str(), m_Reader,
                                              pszUpgrades != nullptr ? sUpgrades.c_str() : nullptr);
    }
    // AI tables from text (forces first).
    void LoadAI(const std::string& sForces, const std::string& sBrains)
    {
        ASSERT_TRUE(m_AI.Load(sForces, sBrains));
    }
    const SUnitDescription& Type(const char* pszName) const
    {
        const SUnitDescription* p = m_Manager.FindDescription(pszName);
        EXPECT_NE(p, nullptr) << pszName;
        static const SUnitDescription s_Empty;
        return p != nullptr ? *p : s_Empty;
    }

    static inline std::vector<std::string> s_aNotices;
    CTempFolder m_Temp;
    CFakeEffectReader m_Reader;
    CUnitDescriptionManager m_Manager;
    CTestAITables m_AI;
};
