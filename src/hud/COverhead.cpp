#include "hud/COverhead.h"

#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "hud/CFlyingHits.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include "core/Math.h"
#include "players/CAIInputManager.h"
#include "players/CAIRivalManager.h"
#include "ui/CGUIManager.h"
#include "ui/CSprite.h"
#include "ui/SRect.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>

namespace
{
// The health bar over a selected unit: its size in pixels and its colours.
constexpr int32_t HEALTH_BAR_WIDTH = 30;
constexpr int32_t HEALTH_BAR_HEIGHT = 4;
constexpr uint32_t HEALTH_BAR_BACK = 0xC0000000;
constexpr uint32_t HEALTH_BAR_COLOR = 0xFF30E030;
} // namespace

COverhead::COverhead() : m_pFlyingHits(new CFlyingHits) {}

COverhead::~COverhead()
{
    delete m_pFlyingHits;
    if (m_pBarSprite != nullptr)
        m_pBarSprite->Release();
    delete m_pBarSprite;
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
    {
        m_pFlyingHits->Draw(*g_pD3DWrapper);
        DrawSelectionHealth();
    }
}

void COverhead::DrawSelectionHealth()
{
    CGUIManager* pGUI = g_pGUIManager;
    const CWorld* pWorld = g_pWorld;
    if (pGUI == nullptr || pWorld == nullptr || pWorld->m_pAIRivalManager == nullptr)
        return;
    const CEntityVector& selection = pWorld->m_pAIRivalManager->GetInputManager().m_Selection;
    if (selection.GetSize() == 0)
        return;
    if (m_pBarSprite == nullptr)
    {
        m_pBarSprite = new CSprite;
        // The white centre piece of the lasso frame's texture.
        m_pBarSprite->Load("Overhead\\SelectionFrame.tga", 35, 35, 93, 93);
    }
    if (m_pBarSprite->IsEmpty())
        return;
    const bool bOpen = !pGUI->Is2DMode();
    if (bOpen)
        pGUI->Begin2D();
    for (int i = 0; i < selection.GetSize(); ++i)
    {
        const CEntity* pEntity = selection.GetAt(i);
        const float fMax = pEntity->GetMaxHP();
        if (pEntity->IsRemoved() || !(fMax > 0.0f))
            continue;
        const CVector3 vTop = pEntity->m_vPosition + CVector3(0.0f, 0.0f, pEntity->m_vExtents.z + 0.5f);
        const CVector3 vScreen = g_pD3DWrapper->ProjectToScreen(vTop);
        if (!(vScreen.z > 0.0f) || !std::isfinite(vScreen.x) || !std::isfinite(vScreen.y))
            continue;
        const float fShare = std::clamp(pEntity->GetHP() / fMax, 0.0f, 1.0f);
        const int32_t nLeft = FloorToIndex(vScreen.x, -100000, 100000) - HEALTH_BAR_WIDTH / 2;
        const int32_t nTop = FloorToIndex(vScreen.y, -100000, 100000) - HEALTH_BAR_HEIGHT;
        const SRect back{nLeft - 1, nTop - 1, nLeft + HEALTH_BAR_WIDTH + 1, nTop + HEALTH_BAR_HEIGHT + 1};
        pGUI->DrawSpriteStretched(back, *m_pBarSprite, HEALTH_BAR_BACK);
        const SRect bar{nLeft, nTop, nLeft + static_cast<int32_t>(fShare * HEALTH_BAR_WIDTH + 0.5f),
                        nTop + HEALTH_BAR_HEIGHT};
        if (bar.m_nRight > bar.m_nLeft)
            pGUI->DrawSpriteStretched(bar, *m_pBarSprite, HEALTH_BAR_COLOR);
    }
    if (bOpen)
        pGUI->End2D();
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
