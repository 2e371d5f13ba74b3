#include "render/BoneNames.h"

#include "core/CStr.h"

#include <array>
#include <cstdio>

namespace
{

struct SBoneRow
{
    char m_szName[32];
    int m_nId;
};

void SetRow(SBoneRow& row, const char* pName, int nId)
{
    std::snprintf(row.m_szName, sizeof(row.m_szName), "%s", pName);
    row.m_nId = nId;
}

// Numbered runs ("Effect1" ... "Effect25") are generated; the order of the rows is the order of
// the lookup, so it must stay as it is even where ids skip.
std::array<SBoneRow, BONE_NAME_COUNT> MakeTable()
{
    std::array<SBoneRow, BONE_NAME_COUNT> table{};
    int nRow = 0;
    auto add = [&](const char* pName, int nId) { SetRow(table[nRow++], pName, nId); };
    auto addRun = [&](const char* pPrefix, int nFirst, int nLast, int nFirstId)
    {
        char szName[32];
        for (int i = nFirst; i <= nLast; ++i)
        {
            std::snprintf(szName, sizeof(szName), "%s%d", pPrefix, i);
            add(szName, nFirstId + i - nFirst);
        }
    };

    add("never name the bone this way", 0);
    addRun("Effect", 1, 25, 1);
    static const char* const s_apNames26[] = {
        "Weapon",       "LeftHand",     "RightHand", "Operation", "JetLeft",      "JetRight",
        "JetFront",     "Eyes",         "Quiver",    "Link-Kam",  "Bip01 L Hand", "Bip01 R Hand",
        "Bip01 L Foot", "Bip01 R Foot", "Catch",     "CatchBig",  "CatchSmall"};
    for (int i = 0; i < 17; ++i)
        add(s_apNames26[i], 26 + i);
    addRun("Effect", 26, 50, 43);
    static const char* const s_apNames68[] = {"FingerLeft", "FingerRight", "Exit",      "Work",    "Work_Dir",
                                              "In",         "In_Dir",      "Out",       "Out_Dir", "Center",
                                              "Driver",     "Driver_Dir",  "Gunner_Dir"};
    for (int i = 0; i < 13; ++i)
        add(s_apNames68[i], 68 + i);
    addRun("Gunner", 1, 20, 81);
    add("Pass_Dir", 101);
    addRun("Pass", 1, 20, 102);
    add("OutHome", 122);
    add("OutHome_Dir", 123);
    add("RallyPoint", 128);
    add("WheelFRUp", 129);
    add("WheelFRDown", 130);
    add("LandingPlace", 131);
    addRun("Inner", 1, 28, 132);
    add("Inner29", 256);
    add("Inner30", 257);
    return table;
}

const std::array<SBoneRow, BONE_NAME_COUNT>& GetTable()
{
    static const std::array<SBoneRow, BONE_NAME_COUNT> s_table = MakeTable();
    return s_table;
}

} // namespace

int GetBoneId(const char* pName)
{
    if (pName == nullptr)
        return 0;
    for (const SBoneRow& row : GetTable())
        if (EqualNoCaseAscii(row.m_szName, pName))
            return row.m_nId;
    return 0;
}

const char* GetBoneName(int nId)
{
    if (nId == 0)
        return nullptr;
    for (const SBoneRow& row : GetTable())
        if (row.m_nId == nId)
            return row.m_szName;
    return nullptr;
}

bool GetBoneRow(int nRow, const char*& pName, int& nId)
{
    if (nRow < 0 || nRow >= BONE_NAME_COUNT)
        return false;
    pName = GetTable()[nRow].m_szName;
    nId = GetTable()[nRow].m_nId;
    return true;
}
