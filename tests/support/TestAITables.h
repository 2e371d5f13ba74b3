#pragma once

// AI tables of a test's own, read from text, that can stand in the running game's place
// (g_GameTables) for one test: the sample unit types keep their AI names, so a unit made while
// they stand there takes the brain of that name from them. The tables that were in place come
// back with Restore, or when the object goes at the latest; an object that stands in must go
// before the game it stood in does.

#include "platform/TempFolder.h"
#include "units/CAIDescriptionManager.h"

#include <string>

class CTestAITables : public CAIDescriptionManager
{
public:
    CTestAITables() = default;
    ~CTestAITables();
    CTestAITables(const CTestAITables&) = delete;
    CTestAITables& operator=(const CTestAITables&) = delete;

    // Reads the forces, then the brains (which name the forces); false when either read fails.
    bool Load(const std::string& sForces, const std::string& sBrains);
    // Reads them as Load does and, when they were read, stands in the game's place. Called again
    // while standing in, it reads the new text into the same tables.
    bool Use(const std::string& sForces, const std::string& sBrains);
    // Gives the game back the tables that were in place before Use; nothing when not standing in.
    void Restore();

private:
    CTempFolder m_Files;
    bool m_bInUse = false;
    CAIDescriptionManager* m_pKept = nullptr;
};
