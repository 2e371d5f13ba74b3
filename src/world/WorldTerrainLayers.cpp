#include "world/WorldTerrainLayers.h"

#include "core/CStr.h"
#include "landscape/CLandscape.h"
#include "landscape/CTerrainLayerHost.h"
#include "lightmaps/LightmapsStorage.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/MorphManager.h"
#include "morphs/MorphSample.h"
#include "morphs/MorphScheduler.h"

namespace
{
class CWorldTerrainLayers final : public CTerrainLayerHost
{
public:
    void InitLightmaps(CSettings* pSettings) override { g_LightmapsStorage.Init(pSettings); }
    void ForgetSettings(const CSettings* pSettings) override { g_LightmapsStorage.ForgetSettings(pSettings); }
    void SetDefaultAreaParameters() override { g_LightmapsStorage.SetDefaultAreaParameters(); }
    void ReadAreaParameters(const CParamFile& file) override { g_LightmapsStorage.ReadAreaKey(file); }
    bool LoadLightmaps(const char* pszLandFile) override
    {
        return g_LightmapsStorage.LoadForArea(pszLandFile);
    }
    void ResetLightmaps() override { g_LightmapsStorage.Reset(true); }
    void GetStagesForTime(double dFrameTime, double dDayTime, int* pStageA, int* pStageB, uint32_t* pBlend,
                          float* pfBlend) override
    {
        g_LightmapsStorage.GetStagesForTime(dFrameTime, dDayTime, pStageA, pStageB, pBlend, pfBlend);
    }
    int GetStageCount() override { return g_LightmapsStorage.GetStageCount(); }
    int GetCurrentStage() override { return g_LightmapsStorage.GetCurrentStage(); }
    bool CheckLightmap(int nStage) override { return g_LightmapsStorage.CheckLightmap(nStage); }

    void CreateMorphs(CLandscape& landscape) override
    {
        landscape.m_pMorphManager = new MorphManager;
        landscape.m_pBitmapMorphManager = new BitmapMorphManager(&landscape);
        landscape.m_pMorphScheduler = new MorphScheduler(&landscape);
    }

    void DeleteMorphs(MorphManager*& pMorphs, BitmapMorphManager*& pBitmaps,
                      MorphScheduler*& pScheduler) override
    {
        delete pMorphs;
        delete pBitmaps;
        delete pScheduler;
        pMorphs = nullptr;
        pBitmaps = nullptr;
        pScheduler = nullptr;
    }

    void RemoveHeightMorphsForSave(CLandscape& landscape) override
    {
        if (landscape.m_pMorphManager != nullptr)
            landscape.m_pMorphManager->RemoveAllForSave();
    }

    bool SaveLoad(CLandscape& landscape, CBinaryFile& file, bool bSave) override
    {
        return g_LightmapsStorage.SaveLoad(file, bSave,
                                           landscape.m_strLandFile.ChangeExtension("land").GetString()) &&
               (landscape.m_pMorphManager == nullptr || landscape.m_pMorphManager->SaveLoad(file, bSave)) &&
               (landscape.m_pBitmapMorphManager == nullptr ||
                landscape.m_pBitmapMorphManager->SaveLoad(file, bSave)) &&
               (landscape.m_pMorphScheduler == nullptr || landscape.m_pMorphScheduler->SaveLoad(file, bSave));
    }

    void ReapplyHeightMorphs(CLandscape& landscape, bool bSave, bool bResult) override
    {
        if (landscape.m_pMorphManager == nullptr)
            return;
        if (bSave)
            landscape.m_pMorphManager->ReapplyAfterSave();
        else if (bResult)
            landscape.m_pMorphManager->ReapplyAfterLoad();
    }

    void ParkLightmaps(LightmapsStorage*& pParked) override
    {
        if (pParked == nullptr)
            pParked = new LightmapsStorage;
        g_LightmapsStorage.TransferTo(*pParked);
    }

    void RestoreLightmaps(LightmapsStorage* pParked) override
    {
        if (pParked != nullptr)
            pParked->TransferTo(g_LightmapsStorage);
    }

    void DeleteParkedLightmaps(LightmapsStorage*& pParked) override
    {
        delete pParked;
        pParked = nullptr;
    }

    void StartSampleMorph(CLandscape& landscape) override { StartSampleMorphSequence(&landscape); }
};

} // namespace

void InstallTerrainLayers()
{
    // Never deleted: a landscape that outlives the program's static objects still frees its layers.
    static CWorldTerrainLayers* const s_pLayers = new CWorldTerrainLayers;
    if (g_LandscapeLinks.pLayerHost == nullptr)
        g_LandscapeLinks.pLayerHost = s_pLayers;
}
