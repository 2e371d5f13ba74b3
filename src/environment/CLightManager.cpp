#include "environment/CLightManager.h"

#include "core/CBinaryFile.h"

#include "world/CThing.h"

CLightManager::CLightManager() : m_nSlots(0), m_nVisibleLights(0), m_fAmbientLevel(1.0f) {}

CLightManager::~CLightManager() {}

void CLightManager::Init() {}

void CLightManager::Render() {}

void CLightManager::ResetForTerrain(int) {}

void CLightManager::Clear(int) {}

void CLightManager::OnDeviceLost() {}

void CLightManager::OnDeviceReset() {}

void CLightManager::BeginFrame()
{
    m_nSlots = 0;
}

void CLightManager::SelectLightsForThing(CThing* pThing)
{
    if (pThing->m_dwFlags & tfLIGHTING_PAUSED)
        return;
    if (pThing->m_nLightSlot == -1)
        pThing->m_nLightSlot = m_nSlots++;
    if (pThing->m_fLight <= 0.999f)
        pThing->m_dwFlags |= tfDARKENED;
    else
        pThing->m_dwFlags &= ~tfDARKENED;
}

void CLightManager::ApplyLights(CThing*) {}

void CLightManager::CollectVisibleLights(float)
{
    m_nVisibleLights = 0;
}

void CLightManager::EndFrame()
{
    m_nSlots = 0;
}

void CLightManager::UpdateThingLighting(CThing* pThing)
{
    pThing->m_fLight = m_fAmbientLevel;
}

bool CLightManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CLightManagerStart", bSave) && file.SaveLoadMarker("CLightManagerEnd", bSave);
}
