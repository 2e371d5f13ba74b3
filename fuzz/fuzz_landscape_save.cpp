// The landscape's section of a saved game ("Landscape"): the area's name, the scales, the lightmap
// stages and the changed heights, loaded over the sample area's terrain as a loading game does.

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "landscape/CLandscape.h"
#include "landscape/LandFile.h"
#include "landscape/TerrainEdits.h"

#include <string>

namespace
{
CLandscape& Landscape()
{
    return Fuzz::TestHillsLandscape();
}

// The small test area with two raised rectangles, saved.
std::string MakeSeed()
{
    CLandscape& landscape = Landscape();
    if (!landscape.LoadArea(false, false))
        return std::string();
    for (const SIntRect& r : {SIntRect{3, 4, 12, 9}, SIntRect{40, 2, 65, 6}})
        EditHeights(
            r, [](int, int, int h) { return h + 200; }, g_LandHeader.m_nPageLevel);
    const std::string sPath = Fuzz::Folder() + "/seed.sav";
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        landscape.SaveLoad(file, true);
    }
    landscape.FreeData();
    return Fuzz::ReadFile(sPath);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::AddSeed("raised-hills", MakeSeed());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CLandscape& landscape = Landscape();
    const std::string sPath = Fuzz::WriteFile("input.sav", pData, nSize);
    CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
    if (landscape.SaveLoad(file, false))
    {
        float t = 0.0f;
        landscape.GetHeight(CVector3(20.0f, 30.0f, 0.0f));
        landscape.IntersectRay(CVector3(0.0f, 0.0f, 300.0f), CVector3(128.0f, 128.0f, -300.0f), t, nullptr);
        landscape.CheckPyramid();
    }
    landscape.FreeData();
    return 0;
}
