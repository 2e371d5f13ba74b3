#pragma once

// What an area lays over its terrain from the subsystems above the landscape: the lightmap stages
// (the program-wide lightmap storage) and the area's morphs (height morphs, colour and light
// morphs, the morph scheduler). The landscape keeps the morph managers and decides when each layer
// is read, saved, parked and dropped; the host does the work. The world hangs its host into
// g_LandscapeLinks.pLayerHost before it makes its landscape; without one (a test of the terrain
// alone) an area has no lightmaps and no morphs. Main thread only.

#include <cstdint>

class BitmapMorphManager;
class CBinaryFile;
class CLandscape;
class CParamFile;
class CSettings;
class LightmapsStorage;
class MorphManager;
class MorphScheduler;

class CTerrainLayerHost
{
public:
    virtual ~CTerrainLayerHost() = default;

    // The lightmap storage's settings (null: the defaults); forgotten before the settings go.
    virtual void InitLightmaps(CSettings* pSettings) = 0;
    virtual void ForgetSettings(const CSettings* pSettings) = 0;
    // The area file's lightmap keys: the defaults before an area file, then each line of its
    // "[LANDSCAPE]" section.
    virtual void SetDefaultAreaParameters() = 0;
    virtual void ReadAreaParameters(const CParamFile& file) = 0;
    // The lightmap file of the area's ".land" file; false when none was loaded.
    virtual bool LoadLightmaps(const char* pszLandFile) = 0;
    // Drops the area's lightmap stages (the terrain is freed).
    virtual void ResetLightmaps() = 0;
    // The stages shown at the day time and their cross-fade, after a frame of the given length.
    virtual void GetStagesForTime(double dFrameTime, double dDayTime, int* pStageA, int* pStageB,
                                  uint32_t* pBlend, float* pfBlend) = 0;
    // The number of stages, the current one (-1: none), and one stage's lightmap checked against a
    // fresh computation.
    virtual int GetStageCount() = 0;
    virtual int GetCurrentStage() = 0;
    virtual bool CheckLightmap(int nStage) = 0;

    // The area's morph managers, made empty into the landscape's members when an area loads; and
    // the deletion of a set (the landscape's or a parked one), which leaves the pointers null.
    virtual void CreateMorphs(CLandscape& landscape) = 0;
    virtual void DeleteMorphs(MorphManager*& pMorphs, BitmapMorphManager*& pBitmaps,
                              MorphScheduler*& pScheduler) = 0;

    // The layers' part of the landscape's saved-game section, after the heights: the lightmaps, then
    // the three morph managers. The running height morphs come out of the heights before a save
    // writes them and go back in afterwards, whether or not the save or load worked.
    virtual void RemoveHeightMorphsForSave(CLandscape& landscape) = 0;
    virtual bool SaveLoad(CLandscape& landscape, CBinaryFile& file, bool bSave) = 0;
    virtual void ReapplyHeightMorphs(CLandscape& landscape, bool bSave, bool bResult) = 0;

    // The lightmap stages moved into a parked storage (made on first use) and back; the parked
    // storage's deletion, which leaves the pointer null.
    virtual void ParkLightmaps(LightmapsStorage*& pParked) = 0;
    virtual void RestoreLightmaps(LightmapsStorage* pParked) = 0;
    virtual void DeleteParkedLightmaps(LightmapsStorage*& pParked) = 0;

    // The console's "MorphSample": the sample morph sequence starts.
    virtual void StartSampleMorph(CLandscape& landscape) = 0;
};
