#include "landscape/CLandscape.h"

#include "environment/LightmapsStorage.h"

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
