// The colour side of a saved game's morphs over the sample test area: the morph scheduler's section
// with colour frames, their recorded deltas and the quick relightings, then the colour and light
// morphs (a count, their class words, the manager's list and each morph's record), loaded as a
// loading game does and then run to the end, restores included.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "landscape/CLandscape.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/CBitmapMorph.h"
#include "morphs/CHeightMorph.h"
#include "morphs/MorphManager.h"
#include "morphs/MorphScheduler.h"
#include "support/WorldLinksRelay.h"
#include "things/WorldLinks.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Bounds the count that LoadAll reads, so a huge number in the input is refused before any morph
// is made.
constexpr int32_t MAX_MORPHS = 16;

// The time that morphs see, moved by hand so that a run does not depend on the real clock.
double s_dNow = 0.0;

// The initializer runs on the first call only: it installs the clock and the reference relay
// before the landscape is made. Later calls return the same landscape.
CLandscape& Landscape()
{
    static CLandscape& s_Landscape = []() -> CLandscape&
    {
        g_pfnMorphClock = [] { return s_dNow; };
        // References through the application's saved-object list, for the whole run.
        struct SAppRefs : CWorldLinksRelay
        {
            bool SaveLoadRef(CRefCounted*& p, CBinaryFile& file, bool bSave) override
            {
                return g_pApp->SaveLoadThingRef(p, file, bSave);
            }
        };
        static SAppRefs s_Refs;
        Fuzz::App();
        return Fuzz::TestHillsLandscape();
    }();
    return s_Landscape;
}

// Gives back the one reference that whoever filled the list took with AddRef, then empties the
// list and its index together so that neither keeps a stale pointer.
void ClearObjects()
{
    for (CRefCounted* p : g_pApp->m_SaveObjects)
        p->Release();
    g_pApp->m_SaveObjects.RemoveAll();
    g_pApp->m_SaveIndex.clear();
}

// One pass at the current s_dNow. Callers move the clock between passes.
void Frame(CLandscape& landscape)
{
    landscape.m_pMorphScheduler->Update();
    landscape.m_pMorphManager->Update();
    landscape.m_pBitmapMorphManager->Update();
    landscape.m_pMorphScheduler->UpdateSequences();
}

// Four bytes a pixel. The fourth byte runs through 0 to 250 by its offset, the others stay within
// 6 above nShade: with 130 they are 130 to 136.
std::vector<uint8_t> Picture(int32_t w, int32_t h, uint8_t nShade)
{
    std::vector<uint8_t> a(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = (i & 3) == 3 ? static_cast<uint8_t>(i % 251) : static_cast<uint8_t>(nShade + i % 7);
    return a;
}

// A sequence with two colour frames and a height frame part way through, kept for a restore.
std::string MakeSeed()
{
    CLandscape& landscape = Landscape();
    if (!landscape.LoadArea(false, false) || landscape.m_pMorphScheduler == nullptr)
        return std::string();
    s_dNow = 10.0;
    MorphScheduler& scheduler = *landscape.m_pMorphScheduler;
    scheduler.BeginSequence();
    for (int i = 0; i < 2; ++i)
    {
        // Both rectangles are 16 by 12 like the picture. The second starts 6 further along, at 10
        // against 4, so the two overlap from 10 to 20.
        const SIntRect rc = {4 + 6 * i, 5, 20 + 6 * i, 17};
        std::vector<uint8_t> a = Picture(16, 12, static_cast<uint8_t>(40 + 90 * i));
        scheduler.AddColorFrame(i * 2.0, i * 2.0 + 3.0, -1.0, -1.0, rc, a.data(), 16 * 4, true, true);
    }
    // One delta for each cell of the 10 by 10 rectangle {3, 3, 13, 13} below.
    int32_t* pDeltas = static_cast<int32_t*>(std::malloc(10 * 10 * 4));
    for (int i = 0; i < 100; ++i)
        pDeltas[i] = 90;
    scheduler.AddHeightFrame(0.0, 4.0, -1.0, -1.0, 0, {3, 3, 13, 13}, pDeltas, 40);
    scheduler.EndSequence(1, 30.0);
    // Eight passes, at 10.0 to 13.5. The clock is left at 14.0 for the save, the time at which
    // each input is loaded again.
    for (; s_dNow < 14.0; s_dNow += 0.5)
        Frame(landscape);
    const std::string sPath = Fuzz::Folder() + "/seed-color-morphs.sav";
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        scheduler.SaveLoad(file, true);
        // The list must hold nothing but the morphs added next, because its size becomes the saved
        // count and its order that of the class words and records.
        ClearObjects();
        for (CBitmapMorph* p = landscape.m_pBitmapMorphManager->GetFirstCreated(); p != nullptr;
             p = p->m_pNextCreated)
        {
            p->AddRef();
            g_pApp->m_SaveObjects.Add(p);
        }
        g_pApp->IndexSaveObjects();
        int32_t nCount = g_pApp->m_SaveObjects.GetSize();
        file.SaveLoadInt(nCount, true);
        for (CRefCounted* p : g_pApp->m_SaveObjects)
        {
            // The class word tells LoadAll which type to construct before it reads any record.
            int32_t nClass = static_cast<int32_t>(static_cast<CBitmapMorph*>(p)->m_dwClassBits);
            file.SaveLoadInt(nClass, true);
        }
        landscape.m_pBitmapMorphManager->SaveLoad(file, true);
        for (CRefCounted* p : g_pApp->m_SaveObjects)
            p->SaveLoad(file, true);
        ClearObjects();
    }
    landscape.m_pBitmapMorphManager->Reset();
    landscape.FreeData();
    return Fuzz::ReadFile(sPath);
}

// Reads in the order MakeSeed writes: scheduler, count, class words, manager's list, records. On
// failure it returns at once and leaves the morphs made so far in m_SaveObjects, for the caller to
// release.
bool LoadAll(CLandscape& landscape, CBinaryFile& file)
{
    if (!landscape.m_pMorphScheduler->SaveLoad(file, false))
        return false;
    int32_t nCount = 0;
    if (!file.SaveLoadInt(nCount, false) || nCount < 0 || nCount > MAX_MORPHS)
        return false;
    for (int32_t i = 0; i < nCount; ++i)
    {
        int32_t nClass = 0;
        if (!file.SaveLoadInt(nClass, false))
            return false;
        CBitmapMorph* p = nullptr;
        // The whole word must match one of two combinations; a word with a bit more or less fails
        // the load.
        if (nClass == static_cast<int32_t>(cbAGENT | cbTHING | cbBITMAP_MORPH | cbCOLOR_MORPH))
            p = new CColorMorph;
        else if (nClass == static_cast<int32_t>(cbAGENT | cbTHING | cbBITMAP_MORPH | cbLIGHT_MORPH))
            p = new CLightMorph;
        else
            return false;
        p->AddRef();
        g_pApp->m_SaveObjects.Add(p);
    }
    if (!landscape.m_pBitmapMorphManager->SaveLoad(file, false))
        return false;
    // Records come last, when every morph is already in the list, so a record can refer to one
    // that follows it.
    for (CRefCounted* p : g_pApp->m_SaveObjects)
        if (!p->SaveLoad(file, false))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::AddSeed("color-sequence", MakeSeed());
    return 0;
}

// Each input gets a freshly loaded area, and the cleanup at the end runs whether or not the load
// succeeded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CLandscape& landscape = Landscape();
    if (!landscape.LoadArea(false, false) || landscape.m_pMorphScheduler == nullptr)
        return 0;
    const std::string sPath = Fuzz::WriteFile("input.sav", pData, nSize);
    s_dNow = 14.0;
    bool bLoaded = false;
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        bLoaded = LoadAll(landscape, file);
    }
    // Only a complete load is run: 66 passes a second apart, at 14.0 to 79.0.
    if (bLoaded)
        for (s_dNow = 14.0; s_dNow < 80.0; s_dNow += 1.0)
            Frame(landscape);
    // A failed load lets go of what it made, as the game does.
    for (CRefCounted* p : g_pApp->m_SaveObjects)
        if (CAgent* pAgent = dynamic_cast<CAgent*>(p))
            pAgent->FreeReferences();
    // The list still holds its references during the reset; ClearObjects drops them afterwards,
    // and the landscape's data goes last.
    landscape.m_pBitmapMorphManager->Reset();
    ClearObjects();
    landscape.FreeData();
    return 0;
}
