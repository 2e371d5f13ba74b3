// The strategic map's groups: the input read as the groups sections of an area (human list, then
// monster list) in a map of three areas, one of which holds lairs; what loads saves, loads and saves
// again to the same bytes.

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "script/CArea.h"
#include "script/CVirtualUnitsGroup.h"

#include <cstdlib>
#include <vector>

namespace
{
std::string Int(int32_t n)
{
    return std::string(reinterpret_cast<const char*>(&n), 4);
}

std::string Marker(const char* pszName)
{
    return Int(static_cast<int32_t>(SectionMarker(pszName)));
}

// A list of one group heading for area 2, from lair 1 of area 1, with two entries; then an empty list.
std::string SeedBytes()
{
    const std::string strGroup = Marker("CVirtualUnitsGroupStart") + std::string(1, '\x01') + Int(2) +
                                 Int(5) + std::string(1, '\x01') + Int(1) + std::string(1, '\0') + Int(1) +
                                 std::string(1, '\x03') + Int(-4) + Int(2) + Int(0) + Int(9) + Int(1) +
                                 Int(8) + Marker("CVirtualUnitsGroupStart");
    return Marker("CVirtualUnitsGroupsStart") + Int(1) + strGroup + Marker("CVirtualUnitsGroupsEnd") +
           Marker("CVirtualUnitsGroupsStart") + Int(0) + Marker("CVirtualUnitsGroupsEnd");
}

std::string Save(const CVirtualUnitsGroups& humans, const CVirtualUnitsGroups& monsters,
                 const std::vector<CArea*>& aAreas, const std::string& strPath)
{
    {
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_WRITE);
        if (!const_cast<CVirtualUnitsGroups&>(humans).SaveLoad(file, true, aAreas) ||
            !const_cast<CVirtualUnitsGroups&>(monsters).SaveLoad(file, true, aAreas))
            std::abort();
    }
    return Fuzz::ReadFile(strPath);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("OneGroup", SeedBytes());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static CArea s_aAreas[3];
    static std::vector<CArea*> s_aList;
    if (s_aList.empty())
    {
        for (int i = 0; i < 3; ++i)
        {
            s_aAreas[i].m_nIndex = i;
            s_aList.push_back(&s_aAreas[i]);
        }
        for (int i = 0; i < 2; ++i)
            s_aAreas[1].m_aLairs.push_back(std::make_unique<SLair>());
    }
    const std::string strPath = Fuzz::WriteFile("groups.sav", pData, nSize);
    CVirtualUnitsGroups humans, monsters;
    bool bLoaded = false;
    {
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_READ);
        bLoaded = humans.SaveLoad(file, false, s_aList) && monsters.SaveLoad(file, false, s_aList);
    }
    if (!bLoaded)
        return 0;
    const std::string strSaved = Save(humans, monsters, s_aList, Fuzz::Folder() + "/groups2.sav");
    CVirtualUnitsGroups humans2, monsters2;
    {
        CBinaryFile file((Fuzz::Folder() + "/groups2.sav").c_str(), CBinaryFile::OPEN_READ);
        if (!humans2.SaveLoad(file, false, s_aList) || !monsters2.SaveLoad(file, false, s_aList))
            std::abort();
    }
    if (Save(humans2, monsters2, s_aList, Fuzz::Folder() + "/groups3.sav") != strSaved)
        std::abort();
    return 0;
}
