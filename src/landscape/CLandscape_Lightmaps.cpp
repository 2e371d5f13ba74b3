#include "landscape/CLandscape.h"

#include "core/CSettings.h"
#include "landscape/CTerrainLayerHost.h"

void CLandscape::UpdateLightmapStages()
{
    CTerrainLayerHost* pLayers = g_LandscapeLinks.pLayerHost;
    if (pLayers == nullptr)
        return;
    const double dFrameTime =
        g_LandscapeLinks.pfnGetRealFrameTime != nullptr ? g_LandscapeLinks.pfnGetRealFrameTime() : 0.0;
    const double dDayTime =
        g_LandscapeLinks.pfnGetDayTime != nullptr ? g_LandscapeLinks.pfnGetDayTime() : 0.0;
    pLayers->GetStagesForTime(dFrameTime, dDayTime, &m_nStageA, &m_nStageB, &m_dwStageBlend, &m_fStageBlend);
}

bool CLandscape::LoadAreaLightmaps(bool bFromSavedGame)
{
    // A saved game's lightmap section loads the file itself, and only after it knows whether the
    // running game already holds the same one.
    if (bFromSavedGame || m_strLandFile.IsEmpty())
        return false;
    if (m_pSettings != nullptr && !m_pSettings->GetBool("Debug/LoadLightmaps", true))
        return false;
    CTerrainLayerHost* pLayers = g_LandscapeLinks.pLayerHost;
    return pLayers != nullptr && pLayers->LoadLightmaps(m_strLandFile.ChangeExtension("land").GetString());
}

bool CLandscape::CheckLightmap() const
{
    CTerrainLayerHost* pLayers = g_LandscapeLinks.pLayerHost;
    if (pLayers == nullptr || pLayers->GetStageCount() == 0)
        return true;
    // The stage faded in when a fade runs, else the one shown; before the first frame chose one,
    // the storage's current stage.
    int nStage = m_nStageB >= 0 ? m_nStageB : m_nStageA;
    if (nStage < 0)
        nStage = pLayers->GetCurrentStage() >= 0 ? pLayers->GetCurrentStage() : 0;
    return pLayers->CheckLightmap(nStage);
}
