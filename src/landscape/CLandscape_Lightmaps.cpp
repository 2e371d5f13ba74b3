#include "landscape/CLandscape.h"

#include "core/CSettings.h"
#include "lightmaps/LightmapsStorage.h"

void CLandscape::UpdateLightmapStages()
{
    const double dFrameTime =
        g_LandscapeLinks.pfnGetRealFrameTime != nullptr ? g_LandscapeLinks.pfnGetRealFrameTime() : 0.0;
    const double dDayTime =
        g_LandscapeLinks.pfnGetDayTime != nullptr ? g_LandscapeLinks.pfnGetDayTime() : 0.0;
    g_LightmapsStorage.GetStagesForTime(dFrameTime, dDayTime, &m_nStageA, &m_nStageB, &m_dwStageBlend,
                                        &m_fStageBlend);
}

bool CLandscape::LoadAreaLightmaps(bool bFromSavedGame)
{
    // A saved game's lightmap section loads the file itself, and only after it knows whether the
    // running game already holds the same one.
    if (bFromSavedGame || m_strLandFile.IsEmpty())
        return false;
    if (m_pSettings != nullptr && !m_pSettings->GetBool("Debug/LoadLightmaps", true))
        return false;
    return g_LightmapsStorage.LoadForArea(m_strLandFile.ChangeExtension("land").GetString());
}

bool CLandscape::CheckLightmap() const
{
    if (g_LightmapsStorage.GetStageCount() == 0)
        return true;
    // The stage faded in when a fade runs, else the one shown; before the first frame chose one,
    // the storage's current stage.
    int nStage = m_nStageB >= 0 ? m_nStageB : m_nStageA;
    if (nStage < 0)
        nStage = g_LightmapsStorage.GetCurrentStage() >= 0 ? g_LightmapsStorage.GetCurrentStage() : 0;
    return g_LightmapsStorage.CheckLightmap(nStage);
}
