/*
 * Turns names from the model descriptions into integer codes by linear search, the first match
 * winning. Events and tweenings share one search over the tables held here, while bone names are
 * compared row by row with the bone table.
 */
#include "units/ModelCodeNames.h"

#include "core/CStr.h"

#include "render/BoneNames.h"

#include <cstring>

namespace
{

struct SCodeName
{
    const char* m_pName;
    int m_nCode;
};

const SCodeName s_aEvents[] = {{"Throw", 1}, {"Blend", 2},   {"Attack", 3},  {"Look", 4},    {"Head", 5},
                               {"Bend", 6},  {"Attack2", 7}, {"Attack3", 8}, {"Attack4", 9}, {"Attack5", 10}};

const SCodeName s_aTweenings[] = {
    {"HeadLength", 1}, {"HeadWidth", 2}, {"TailLength", 3}, {"TailWidth", 4}, {"Level", 5}};

// bNoCase picks the comparison: "attack2" finds 7 in the event table with it and 0 without. No
// entry may use code 0, since that means no match.
template <size_t N>
int FindCode(const SCodeName (&aTable)[N], const char* pName, bool bNoCase)
{
    if (pName == nullptr)
        return 0;
    for (const SCodeName& entry : aTable)
        if (bNoCase ? EqualNoCaseAscii(entry.m_pName, pName) : std::strcmp(entry.m_pName, pName) == 0)
            return entry.m_nCode;
    return 0;
}

} // namespace

int FindAnimationEventByName(const char* pName)
{
    return FindCode(s_aEvents, pName, false);
}

int FindTargetingTypeNoCase(const char* pName)
{
    return FindCode(s_aEvents, pName, true);
}

int FindTweeningTypeNoCase(const char* pName)
{
    return FindCode(s_aTweenings, pName, true);
}

int FindBoneByName(const char* pName)
{
    if (pName == nullptr)
        return 0;
    const char* pRowName = nullptr;
    int nId = 0;
    // GetBoneRow fills pRowName and nId for row i; its false result ends the search.
    for (int i = 0; GetBoneRow(i, pRowName, nId); ++i)
        if (std::strcmp(pRowName, pName) == 0)
            return nId;
    return 0;
}
