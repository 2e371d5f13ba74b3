#include "hud/COverhead.h"

#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "hud/CFlyingHits.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <cmath>

COverhead::COverhead() : m_pFlyingHits(new CFlyingHits) {}

COverhead::~COverhead()
{
    delete m_pFlyingHits;
}

void COverhead::Init() {}

void COverhead::Update()
{
    // Game time: the numbers stand still while the game is paused.
    const CStateClock* pState = GetRunningState();
    m_pFlyingHits->Update(pState != nullptr ? float(pState->m_dGameFrameTime) : 0.0f);
}

void COverhead::Render()
{
    if (g_pD3DWrapper != nullptr && !IsInScriptScene())
        m_pFlyingHits->Draw(*g_pD3DWrapper);
}

void COverhead::ReleaseWorldObjects()
{
    m_pFlyingHits->FreeReferences();
}

void COverhead::Activate(bool) {}

void COverhead::Deactivate(bool) {}

void COverhead::StartNewGame() {}

void COverhead::RebuildLayoutIfResized() {}

float COverhead::GetGameSpeed() const
{
    return m_fGameSpeed;
}

void COverhead::SetGameSpeed(float fSpeed)
{
    m_fGameSpeed = std::isfinite(fSpeed) && fSpeed > 0.0f ? fSpeed : 0.0f;
}

void COverhead::UpdateVisibility() {}

void COverhead::ShowQuickSaveText(bool, bool) {}

void COverhead::LogFileOpen(const char*, int) {}

bool COverhead::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("COverheadStart", bSave) && file.SaveLoadMarker("COverheadEnd", bSave);
}

bool COverhead::SaveLoad2(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("COverheadStart2", bSave) && file.SaveLoadMarker("COverheadEnd2", bSave);
}
