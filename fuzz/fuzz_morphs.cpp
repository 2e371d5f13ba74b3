// The height morphs' part of a saved game ("MorphManager1" ... "MorphManager3"), loaded over the
// sample test area's terrain, reapplied and run to the end as a loaded game would.

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "landscape/CLandscape.h"
#include "morphs/CHeightMorph.h"
#include "morphs/MorphManager.h"

#include <string>
#include <vector>

namespace
{
// Morphs run on a clock that moves only when this code assigns s_dNow, so their progress does not
// depend on real time. The seed and each input load the area, work on its terrain through a local
// manager and free the data again, while the landscape object itself is kept for the process.
double s_dNow = 0.0;
double FuzzClock()
{
    return s_dNow;
}

CLandscape& Landscape()
{
    static CLandscape& s_Landscape = []() -> CLandscape&
    {
        // Set before the landscape is made and before a manager exists, as both users call
        // Landscape() first.
        g_pfnMorphClock = FuzzClock;
        return Fuzz::TestHillsLandscape();
    }();
    return s_Landscape;
}

// Two overlapping morphs, the first part way through, saved.
std::string MakeSeed()
{
    CLandscape& landscape = Landscape();
    if (!landscape.LoadArea(false, false))
        return std::string();
    MorphManager manager;
    s_dNow = 10.0;
    for (const SIntRect& r : {SIntRect{3, 4, 19, 14}, SIntRect{12, 8, 30, 20}})
    {
        std::vector<int32_t> delta(static_cast<size_t>(r.GetWidth()) * r.GetHeight(), 150);
        // The deltas are int32_t, so a row is the width times 4 bytes.
        manager.AddMorph(r, 20.0, delta.data(), r.GetWidth() * 4, true, SIntRect{r.x0, r.y0, r.x1, r.y1},
                         150);
    }
    s_dNow = 14.0;
    manager.Update();
    const std::string sPath = Fuzz::Folder() + "/seed-morphs.sav";
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        manager.RemoveAllForSave();
        manager.SaveLoad(file, true);
    }
    landscape.FreeData();
    return Fuzz::ReadFile(sPath);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::AddSeed("two-morphs", MakeSeed());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CLandscape& landscape = Landscape();
    if (!landscape.LoadArea(false, false))
        return 0;
    const std::string sPath = Fuzz::WriteFile("input.sav", pData, nSize);
    {
        MorphManager manager;
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        // An accepted input leaves the clock at 1e9, so it goes back to 14, the time at which the
        // seed was saved.
        s_dNow = 14.0;
        if (manager.SaveLoad(file, false))
        {
            manager.ReapplyAfterLoad();
            manager.Update();
            s_dNow = 1e9;
            manager.Update();
            landscape.CheckPyramid();
        }
    }
    // Refused input gets here too; the manager and the file are already gone when the terrain is
    // freed.
    landscape.FreeData();
    return 0;
}
