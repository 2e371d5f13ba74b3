#pragma once

#include "core/CVector3.h"
#include "platform/d3d9/D3D9Types.h"
#include "render/CModelLightTable.h"
#include "things/CGridTree.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBinaryFile;
class CLandscape;
class CTestLight;
struct SHaloDesc;
class CLightSource;
class CLightSpots;
class CSunHalo;
struct SPlane;
class LightmapsStorage;
class CSky;
class CThing;
class CThingGrid;
class IDirect3DDevice9;

// The lights one thing receives in a frame: sky candidates and at most one effect light.
struct SThingLightRecord
{
    struct SEntry
    {
        float m_fWeight;
        int32_t m_nIndex;
    };
    int32_t m_nCount;
    SEntry m_aEntries[8];
};

// The light manager's part of a parked world: the light tree with every registration, the
// counters that go with it, and where the test lights stood (they are placed again on restore).
struct SLightSnapshot
{
    CGridTree m_Tree;
    int32_t m_nTreeDepth = -1;
    int32_t m_nQueryStamp = 0;
    int32_t m_nRectStamp = 0;
    int32_t m_nLights = 0;
    std::vector<CVector3> m_aTestLights;

    // The parked world is dropped while its pools are swapped in: its effect lights leave the
    // parked tree and keep no link to a manager, so that their effects may delete them later.
    void DetachLights();
};

// The dynamic lights of the world. Device light indices: 0 to 3 sun, moon, selena and sky light
// of the first day stage, 4 to 7 the same for the second, 8 to 15 the same eight objects set
// per thing with a dimmed colour, 16 and up effect lights (smallest free index first).
class CLightManager : public CModelLightTable
{
public:
    static constexpr int SKY_LIGHTS = 8;
    static constexpr int FIRST_EFFECT_INDEX = 16;

    CLightManager();
    ~CLightManager() override;
    CLightManager(const CLightManager&) = delete;
    CLightManager& operator=(const CLightManager&) = delete;

    // The world's sky, terrain and lightmaps, which light the things; any may be null (without
    // lightmaps the hour is noon and their parameters keep their defaults).
    void SetWorldLinks(CSky* pSky, CLandscape* pLandscape, const LightmapsStorage* pLightmaps);
    void Init();
    // The halo the test lights queue their flares on.
    void SetHalo(CSunHalo* pHalo) { m_pHalo = pHalo; }
    CSunHalo* GetHalo() const { return m_pHalo; }
    // The console's "TestLight": a light effect where the camera looks at the ground, standing in
    // for the effects until they exist; "TestLightClear" removes them all.
    CTestLight* PlaceTestLight(const CVector3& vPosition);
    void ClearTestLights();
    int GetTestLightCount() const { return static_cast<int>(m_apTestLights.size()); }
    const CTestLight* GetTestLight(int i) const { return m_apTestLights[static_cast<size_t>(i)].get(); }
    // Removes the named console entries bound to pOwner's members or called back with pOwner.
    static void RemoveConsoleEntries(const char* const* apszNames, int nNames, const void* pOwner,
                                     const void* pBound1, const void* pBound2);
    // After a world's scenery was loaded: the eight sky lights at 0 to 7 and again at 8 to 15.
    void CreateSkyLights(int nFlags);
    void ResetForTerrain(int nFlags) { CreateSkyLights(nFlags); }
    // Sky lights go, effect lights stay with their effects.
    void Clear(int nFlags);
    // The world's pools are about to be freed, or the manager goes: every light still filed
    // leaves the tree with its references and keeps no link back. Effects that still hold one
    // make a fresh light with the manager of their time.
    void DetachLights();
    void OnDeviceLost() { ReleaseEffectLightIndices(); }
    void OnDeviceReset() { ResetDeviceLights(); }
    void ResetDeviceLights();
    void ReleaseEffectLightIndices();
    // The world is parked: effect lights lose their device indices, the sky lights go, the test
    // lights go with their places noted, and the light tree with every registration moves into
    // the snapshot; and back, the test lights placed again where they stood.
    void StoreSnapshot(SLightSnapshot& snapshot);
    void RestoreSnapshot(SLightSnapshot& snapshot);

    // The frame, in this order.
    void PrepareThingLighting();
    void UpdateThingLighting(CThing* pThing);
    // The lights inside the view's six planes (null: every registered light), widened by the
    // margin, throw their spots and light the things of the grid's visible list that they reach,
    // found by a query of the grid over each light's box (null grid: no things are lit).
    void CollectVisibleLights(float fMargin, CThingGrid* pGrid, const SPlane* pPlanes = nullptr);
    void Render();
    void EnableSkyLights();
    void DisableSkyLights();
    void SelectLightsForThing(CThing* pThing);
    void ApplyThingLights(CThing* pThing, int nUnused1 = 1, int nUnused2 = 0);
    // For the model manager: sets a dimmed thing's sky lights on the device.
    const SThingLightRecord* GetThingLights(CThing* pThing, int nUnused, const D3DLIGHT9** ppCache,
                                            float afAmbient[3]);
    void EndFrame();
    // Every light whose spot square meets the world rectangle loses its rasters: the ground under
    // it changed.
    void InvalidateSpotsInRect(const CVector3& vMin, const CVector3& vMax);
    CLightSpots* GetSpots() const { return m_pSpots.get(); }

    // The sky bodies as lighting sees them (sun, moon, selena): the offset to where a body's
    // shadow ray ends and its brightness (-1: gives no light).
    void SetSkyRay(int nBody, const CVector3& vRay, float fIntensity);
    void SetThingAmbient(float fAmbient);

    // Registration of effect lights (their constructor and destructor call these).
    void InsertLight(CLightSource* pLight);
    void RemoveLight(CLightSource* pLight);
    int AllocLightIndex(CLightSource* pLight);
    void FreeLightIndex(int nIndex);

    // Counts the eight sky light objects too: they are filed in the light tree at the origin,
    // disabled so that no query finds them, and are part of the saved light count.
    int GetLightCount() const { return m_nLights; }
    int GetVisibleLightCount() const { return m_nVisibleLights; }
    int GetMaxLights() const { return m_nMaxLights; }
    void SetMaxLights(int nMax) { m_nMaxLights = nMax; }
    // The value a settings' "Graphics/Lighting/MaxLights" ends as, given the device's limit
    // (0: the device does not say).
    static int ClampMaxLights(int nSetting, int nDeviceMax);
    CLightSource* GetLightSource(int nIndex) const;
    const SThingLightRecord* GetRecord(const CThing* pThing) const;
    bool CheckCounters() const { return m_nLights == m_nSavedLights; }
    int GetTreeDepth() const { return m_nTreeDepth; }

    // The model draw queue's view of a thing's record: the ambient colour and its lights, strongest
    // first; the dimmed sky lights (8 to 15) at half their colour.
    int GetLightsForOwner(const CModelOwner* pOwner, CVector3& vAmbient, int32_t* pnLights,
                          int nMax) const override;
    const SModelLight* GetLight(int32_t nIndex) const override;

    // Depth and registered-light count; the effects load their lights after this.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // The colour that lit particle effects take: the lit colour of the scene.
    CVector3 GetEffectLightColour() const
    {
        return CVector3(m_afLitColor[0], m_afLitColor[1], m_afLitColor[2]);
    }
    float m_afLitColor[3];
    // Registered for the console; nothing draws the light sources.
    bool m_bDrawLightSources;
    bool m_bDrawLightSpots;

private:
    struct SSkyCandidate
    {
        float m_fWeight;
        int32_t m_nIndex;
    };

    void ProcessVisibleLight(CLightSource* pLight);
    // Offers the light to one thing its box query found.
    void OfferLightToThing(CLightSource* pLight, CThing* pThing, const CVector3& vLight, float fRangeSq);
    static void VisitVisibleRun(const SGridRun& run, void* pUser);
    static void VisitInvalidatedRun(const SGridRun& run, void* pUser);
    bool AreSpotsDrawn() const;
    void SetSkyLight(uint32_t dwColor, const CVector3& vDirection, int nIndex);
    int AllocThingRecord();
    SThingLightRecord* RecordOf(CThing* pThing, bool bCreate);
    void CacheDeviceLight(int nIndex, const D3DLIGHT9& light);
    void SetDeviceLight(int nIndex, const D3DLIGHT9& light);
    void SetModelLightTable(bool bSet);
    // The frame's ambient colour, channel 0 red to 2 blue, 0 to 1.
    float AmbientLevel(int nChannel) const;
    const LightmapsStorage* ActiveLightmaps() const;
    float CurrentHour() const;
    void RegisterConsoleEntries();
    void UnregisterConsoleEntries();
    static void OnTestLight(void* pValue, void* pContext);
    static void OnTestLightClear(void* pValue, void* pContext);

    int32_t m_nMaxLights;
    int32_t m_nTreeDepth;
    CGridTree m_Tree; // every registered light, by its box; records from the world's pools
    int32_t m_nQueryStamp;
    int32_t m_nRectStamp;
    std::vector<int32_t> m_aFreeIndices;  // min-heap of free indices >= 16
    std::vector<CLightSource*> m_aLights; // by device index; null: free
    CThing* m_pLitThing;
    SSkyCandidate m_aSkyCandidates[8];
    int32_t m_nSkyCandidates;
    uint32_t m_dwAmbient;
    CVector3 m_avSkyRay[3];
    float m_afSkyIntensity[3];
    float m_fThingAmbient;
    float m_fThingScale;
    int32_t m_nLights;
    int32_t m_nSavedLights;
    int32_t m_nVisibleLights;
    int32_t m_bSpotsThisPass;
    float m_rcInvalidate[4]; // min x, min y, max x, max y of the running spot invalidation
    std::unique_ptr<CLightSpots> m_pSpots;
    // The grid whose things the running visible-light query lights, for the tree's callback.
    CThingGrid* m_pQueryGrid;
    std::vector<D3DLIGHT9> m_aDeviceCache;
    mutable std::vector<SModelLight> m_aModelLights; // sized with the light array, filled on request
    std::vector<SThingLightRecord> m_aRecords;
    int32_t m_nRecords;
    CSky* m_pSky;
    CLandscape* m_pLandscape;
    const LightmapsStorage* m_pLightmaps;
    CSunHalo* m_pHalo;
    std::unique_ptr<SHaloDesc> m_pTestLightDesc;
    std::vector<std::unique_ptr<CTestLight>> m_apTestLights;
};
