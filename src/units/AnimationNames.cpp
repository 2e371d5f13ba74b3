/*
 * Builds the fixed table of animation names and ids once, on first use, and answers lookups by
 * name, id or row from it. MakeTable fills the rows in order while a running counter hands out
 * ids, which some rows reset. The lookups walk the rows from the top and return the first match.
 * Names are handed out as pointers into the table, which is never changed after it is built and
 * lasts as long as the program.
 */
#include "units/AnimationNames.h"

#include "core/CStr.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace
{

// The name is stored in the row itself, because many names are composed in a temporary buffer. It
// holds at most 39 characters; snprintf cuts off the rest.
struct SAnimationRow
{
    char m_szName[40];
    uint32_t m_nId;
};

using AnimationTable = std::array<SAnimationRow, ANIMATION_NAME_COUNT>;

// Rows are added in table order; add() continues the ids by one unless a row restarts them.
AnimationTable MakeTable()
{
    AnimationTable table{};
    int nRow = 0;
    uint32_t nNextId = ANIMATION_ID_IDLE;
    auto addAt = [&](const char* pName, uint32_t nId)
    {
        // Rows beyond ANIMATION_NAME_COUNT are dropped silently, so a new row needs the constant
        // raised with it. With too few rows the tail would keep empty names and id 0, the value
        // that means "not found".
        if (nRow >= ANIMATION_NAME_COUNT)
            return;
        std::snprintf(table[size_t(nRow)].m_szName, sizeof(table[0].m_szName), "%s", pName);
        table[size_t(nRow)].m_nId = nId;
        ++nRow;
        // The counter follows the row just added, also after a restart: Catch2 at 65616 makes
        // Catch3 65617.
        nNextId = nId + 1;
    };
    auto add = [&](const char* pName) { addAt(pName, nNextId); };
    auto addRun = [&](const char* pPrefix, int nFirst, int nLast)
    {
        char szName[40];
        for (int i = nFirst; i <= nLast; ++i)
        {
            std::snprintf(szName, sizeof(szName), "%s%d", pPrefix, i);
            add(szName);
        }
    };
    auto addList = [&](std::initializer_list<const char*> names)
    {
        for (const char* pName : names)
            add(pName);
    };

    addList(
        {"Idle",         "Walk",          "Run",           "Jump",           "RunBack",       "IdleRare",
         "StrafeLeft",   "StrafeRight",   "Flight",        "FlightLanding",  "FlightHang",    "FlightFall",
         "Squat",        "Damage",        "Dead",          "Attack1",        "Jet",           "JetGround",
         "Appearance",   "Disappearance", "Brake",         "FlyHover",       "FlyAccelerate", "FlyNormalFly",
         "FlyFastFly",   "FlyGlide",      "FlyGlideFast",  "FlyNormalBrake", "FlyFastBrake",  "FlyLift",
         "FlyLiftFly",   "FlyDescend",    "FlyDescendFly", "Left0",          "Left1",         "Left2",
         "Left3",        "Right0",        "Right1",        "Right2",         "Right3",        "LifeEffect",
         "MissileFlight"});
    addRun("Targeting", 1, 20);
    // Starts at 2 because Attack1 stands in the first list. Its id is 65552 while Attack2 gets
    // 65600, so attack ids cannot be computed from the number in the name.
    addRun("Attack", 2, 9);
    addList({"Wound", "Catch1"});
    addAt("Catch2", 65616); // 65610 to 65615 are not used
    addList({"Catch3", "Catch4"});
    addRun("Swallow", 1, 4);
    addList({"WalkHold", "StayHold"});
    // Release and Press lie out of id order: each takes an id of its own and the rows after them
    // go on from there.
    addAt("Release", 65636);
    // Prey to StayHoldSmall take 65626 to 65635, which ends just below the id of Release.
    addAt("Prey", 65626);
    add("Food");
    addRun("Harvest", 1, 6);
    addList({"WalkHoldSmall", "StayHoldSmall"});
    // Fills the one id left between StayHold (65624) and Prey (65626).
    addAt("Press", 65625);
    // Without this restart Size would follow Press and get 65626, the id of Prey.
    addAt("Size", 65637);
    addList({"Highlight", "BeginHighlight", "EndHighlight", "Fall", "Blow", "Hover", "Talk1", "Talk2",
             "Talk3", "Build"});
    addAt("Repair", 65649); // 65648 is not used
    addRun("Drive", 1, 10);
    addRun("DriveIdle", 1, 10);
    addRun("Gunner", 1, 10);
    addRun("GunnerIdle", 1, 10);
    addRun("IdleBurden", 1, 6);
    // 0x10100 is 65792, while IdleBurden6 has 65695: the 96 ids between belong to no row.
    addAt("TurnBurden1", 0x10100);
    addRun("TurnBurden", 2, 6);
    addRun("WalkBurden", 1, 6);
    addRun("Work", 1, 4);
    addAt("Work5", 65809); // 65808 is not used
    add("Work6");
    addRun("Idle", 2, 7);
    addRun("Take", 1, 10);
    addRun("Put", 1, 10);
    addList({"WheelFRSuspension", "WheelFRRotation",
             "WheelFRSteering",   "WheelFLSuspension",
             "WheelFLRotation",   "WheelFLSteering",
             "WheelRRSuspension", "WheelRRRotation",
             "WheelRRSteering",   "WheelRLSuspension",
             "WheelRLRotation",   "WheelRLSteering",
             "OpenDoor",          "OpenGate",
             "ClewDown",          "CloseDoor",
             "CloseGate",         "Operation",
             "Upgrade",           "SetLadder",
             "DamageShake",       "Listen"});
    // These names hold ids 65859 to 65862 and the last four rows, 218 to 221, which bring the
    // table to its full count.
    for (int i = 1; i <= 4; ++i)
    {
        char szName[40];
        std::snprintf(szName, sizeof(szName), "--- Do not use this here %d ---", i);
        add(szName);
    }
    return table;
}

// A function static is built on the first call, so the table is ready even for a caller that runs
// during static initialisation.
const AnimationTable& GetTable()
{
    static const AnimationTable s_table = MakeTable();
    return s_table;
}

} // namespace

uint32_t FindAnimationId(const char* pName)
{
    if (pName == nullptr)
        return 0;
    for (const SAnimationRow& row : GetTable())
        if (std::strcmp(row.m_szName, pName) == 0)
            return row.m_nId;
    return 0;
}

uint32_t FindAnimationIdNoCase(const char* pName)
{
    if (pName == nullptr)
        return 0;
    for (const SAnimationRow& row : GetTable())
        if (EqualNoCaseAscii(row.m_szName, pName))
            return row.m_nId;
    return 0;
}

const char* GetAnimationNameById(uint32_t nId)
{
    for (const SAnimationRow& row : GetTable())
        if (row.m_nId == nId)
            return row.m_szName;
    return nullptr;
}

// On a bad row number both outputs keep what they held, so the caller must test the result before
// using them.
bool GetAnimationRow(int nRow, const char*& pName, uint32_t& nId)
{
    if (nRow < 0 || nRow >= ANIMATION_NAME_COUNT)
        return false;
    pName = GetTable()[size_t(nRow)].m_szName;
    nId = GetTable()[size_t(nRow)].m_nId;
    return true;
}
