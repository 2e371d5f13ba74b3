// Feeds the navigation block of a saved game to its reader. A picture the reader takes holds
// together; put in place of a map it fits, it is taken again the same way (captured, restored on a
// fresh map, captured again: the same picture), and the map it leaves stands a site placed and
// every owner's sites taken away.
//
// Input: the block's bytes, from its first marker to its last.

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "navigation/NavLinksTestBed.h"
#include "navigation/NavigationLayer.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void Check(bool bHolds)
{
    if (!bHolds)
        std::abort();
}

void AddSite(CVectorMap& map, SPoint2D c, int32_t nOwner)
{
    const SPoint2D a[] = {{c.x - 5, c.y - 5}, {c.x + 5, c.y - 5}, {c.x + 5, c.y + 5}, {c.x - 5, c.y + 5}};
    map.AddPolygonHandicap(a, 4, true, false, nOwner, false);
}

std::string WritePicture(const SNavigationLayer& layer, const char* pszName)
{
    const std::string sPath = Fuzz::Folder() + "/" + pszName;
    CBinaryFile file;
    Check(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE) && NavigationLayer::Write(file, layer) &&
          file.Close());
    return Fuzz::ReadFile(sPath);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CNavLinksTestBed bed;
    CVectorMap& map = bed.MakeBoundedGrid();
    AddSite(map, {60, 60}, 1);
    AddSite(map, {75, 62}, 2);
    AddSite(map, {68, 78}, 3);
    map.RemoveHandicapsOfOwner(2);
    SNavigationLayer layer;
    Check(NavigationLayer::Capture({{-1, -1, &map}}, layer));
    Fuzz::AddSeed("sites.nav", WritePicture(layer, "seed.nav"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("input.nav", pData, nSize);
    SNavigationLayer layer;
    {
        CBinaryFile file;
        if (!file.Open(sPath.c_str(), CBinaryFile::OPEN_READ) || !NavigationLayer::Read(file, layer))
            return 0;
    }
    Check(NavigationLayer::IsConsistent(layer));
    CNavLinksTestBed bed;
    CVectorMap& map = bed.MakeBoundedGrid();
    const std::vector<SNavMapRef> maps = {{-1, -1, &map}};
    if (!NavigationLayer::Fits(layer, maps))
        return 0;
    Check(NavigationLayer::Restore(layer, maps));
    SNavigationLayer first;
    Check(NavigationLayer::Capture(maps, first) && NavigationLayer::IsConsistent(first));
    {
        CNavLinksTestBed other;
        CVectorMap& fresh = other.MakeBoundedGrid();
        const std::vector<SNavMapRef> freshMaps = {{-1, -1, &fresh}};
        Check(NavigationLayer::Restore(first, freshMaps));
        SNavigationLayer second;
        Check(NavigationLayer::Capture(freshMaps, second) && second == first);
    }
    bed.m_pLandscape = &map;
    AddSite(map, {120, 120}, 9);
    CNavLinksTestBed::RemoveEveryOwner(map);
    return 0;
}
