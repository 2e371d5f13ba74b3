#include "hud/CGameOverhead.h"

#include "core/CBinaryFile.h"
#include "core/GameSession.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "hud/CFlyingHits.h"
#include "hud/CTeletype.h"
#include "hud/NetworkPanelSession.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "things/WorldLinks.h"
#include "ui/CGUIManager.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "platform/TextCodePage.h"

#include <cstddef>
#include <vector>

namespace
{
bool IsDead(const CEntity* pEntity)
{
    return pEntity->IsRemoved() || (pEntity->m_dwEntityFlags & efDEAD) != 0;
}
} // namespace

CGameOverhead::~CGameOverhead()
{
    delete m_pFlyingHits;
    delete m_pTeletype;
    // Marks still held here were not released by FreeReferences: let go of them now.
    for (CFire* pFire : m_aMarkEffects)
        pFire->Release();
}

void CGameOverhead::Init()
{
    if (m_pFlyingHits == nullptr)
        m_pFlyingHits = new CFlyingHits;
    if (m_pTeletype == nullptr)
        m_pTeletype = new CTeletype;
}

void CGameOverhead::Update(const SFrame& frame)
{
    m_vecCounterUnits.PurgeDead(true);
    if (m_pFlyingHits != nullptr)
        m_pFlyingHits->Update(frame.m_fDt);
    if (m_pTeletype != nullptr)
        m_pTeletype->Update();
    if (!frame.m_bTintKeyHeld || frame.m_bInScriptScene)
        ClearPlayerTints();
    else
        UpdatePlayerTints();
    // Ended marks go (every mark while the map is not shown); the others keep their order.
    for (size_t i = 0; i < m_aMarkEffects.size();)
    {
        CFire* pFire = m_aMarkEffects[i];
        if (frame.m_bMapShown && !pFire->IsRemoved())
        {
            ++i;
            continue;
        }
        m_aMarkEffects.erase(m_aMarkEffects.begin() + static_cast<std::ptrdiff_t>(i));
        DropMark(pFire);
    }
}

void CGameOverhead::UpdatePlayerTints()
{
    CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr || pWorld->m_pAIRivalManager == nullptr)
        return;
    std::vector<CEntity*> aAll;
    pWorld->m_pAIRivalManager->GetGeneralProxy().GetAllEntities(aAll);
    for (CEntity* pEntity : aAll)
        m_vecTintedUnits.AddUnique(pEntity);
    for (int i = 0; i < m_vecTintedUnits.GetSize();)
    {
        CEntity* pEntity = m_vecTintedUnits.GetAt(i);
        if (IsDead(pEntity))
        {
            m_vecTintedUnits.RemoveAt(i);
            continue;
        }
        if (pEntity->m_nOwner < 0 || pEntity->m_bNoPlayerTint)
        {
            pEntity->ClearHighlight();
            m_vecTintedUnits.RemoveAt(i);
            continue;
        }
        // The shown colour's player, else the owner: the colour the unit wears.
        const uint32_t dwColour = GetPlayerColor(pEntity->GetPlayerSlot());
        // The highlight lies over the model's own colours, so a tint set for other reasons (a
        // building site, a placement's warning) is there again when the key is released.
        pEntity->SetHighlightColour(static_cast<float>((dwColour >> 16) & 0xFF) / 255.0f * 0.5f,
                                    static_cast<float>((dwColour >> 8) & 0xFF) / 255.0f * 0.5f,
                                    static_cast<float>(dwColour & 0xFF) / 255.0f * 0.5f);
        ++i;
    }
}

void CGameOverhead::ClearPlayerTints()
{
    for (int i = 0; i < m_vecTintedUnits.GetSize(); ++i)
        m_vecTintedUnits.GetAt(i)->ClearHighlight();
    m_vecTintedUnits.RemoveAll();
}

void CGameOverhead::Draw(bool bDrawFlyingHits, bool bDrawTeletype, int32_t nTeletypeX, int32_t nTeletypeY)
{
    if (bDrawFlyingHits && m_pFlyingHits != nullptr && g_pD3DWrapper != nullptr && g_pGUIManager != nullptr)
        m_pFlyingHits->Draw(*g_pGUIManager, *g_pD3DWrapper, GetCameraZoom());
    if (bDrawTeletype && m_pTeletype != nullptr && g_pGUIManager != nullptr)
    {
        const CCursor* pCursor = g_pCursor;
        const int32_t nMouseX = pCursor != nullptr ? static_cast<int32_t>(pCursor->GetX()) : -1;
        const int32_t nMouseY = pCursor != nullptr ? static_cast<int32_t>(pCursor->GetY()) : -1;
        m_pTeletype->Draw(*g_pGUIManager, nTeletypeX, nTeletypeY, nMouseX, nMouseY);
    }
}

void CGameOverhead::AddChatMessage(int32_t nSlot, const std::u16string& strText)
{
    if (m_pTeletype == nullptr)
        return;
    std::string strName;
    int32_t nColor = -1;
    if (g_pNetworkPanelSession != nullptr)
        g_pNetworkPanelSession->GetSlotPlayer(nSlot, strName, nColor);
    m_pTeletype->AddLine(CTeletype::ComposeChatLine(strName, GetPlayerColor(nColor), strText), std::string(),
                         20.0);
}

void CGameOverhead::DrawMapMarks(bool bMapShown)
{
    if (!bMapShown)
    {
        DropAllMarks();
        return;
    }
    for (CFire* pFire : m_aMarkEffects)
        pFire->Render();
}

bool CGameOverhead::AddMapMark(float fScreenX, float fScreenY, const char* pszEffect, bool bMapShown,
                               float fScaleX, float fScaleY)
{
    CWorld* pWorld = g_pWorld;
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    if (!bMapShown || pszEffect == nullptr || pWorld == nullptr || pWorld->m_pFireManager == nullptr ||
        g_GameTables.m_pFireSettings == nullptr || pWrapper == nullptr)
        return false;
    const int32_t nEffect = g_GameTables.m_pFireSettings->GetIndex(pszEffect);
    const float fHalfWidth = static_cast<float>(pWrapper->m_nWidth) * 0.5f;
    const float fHalfHeight = static_cast<float>(pWrapper->m_nHeight) * 0.5f;
    const CVector3 vAt(fScaleX * (fHalfWidth - fScreenX) * 2.0f, 0.0f,
                       fScaleY * (fHalfHeight - fScreenY) * 2.0f);
    // No id: a mark is this player's own and never announced.
    CFire* pFire = pWorld->m_pFireManager->CreateFire(nEffect, 0, vAt, CVector3(0.0f, 0.0f, 1.0f),
                                                      CVector3(1.0f, 0.0f, 0.0f), nullptr, nullptr, nullptr,
                                                      1.0f, 0.0f, 0.0f, 0, 0, nullptr);
    if (pFire == nullptr)
        return false;
    AdoptMark(pFire);
    // Out of the world's grid: the world does not draw it, the minimap does.
    pFire->MakeUnplaced();
    return true;
}

void CGameOverhead::AdoptMark(CFire* pFire)
{
    if (pFire == nullptr)
        return;
    pFire->AddRef();
    m_aMarkEffects.push_back(pFire);
}

void CGameOverhead::DropMark(CFire* pFire)
{
    if (!pFire->IsRemoved() && pFire->m_pScheduleEntry != nullptr)
        pFire->Destroy();
    pFire->Release();
}

void CGameOverhead::DropAllMarks()
{
    std::vector<CFire*> aMarks;
    aMarks.swap(m_aMarkEffects);
    for (CFire* pFire : aMarks)
        DropMark(pFire);
}

void CGameOverhead::FreeReferences()
{
    if (m_pFlyingHits != nullptr)
        m_pFlyingHits->FreeReferences();
    m_vecCounterUnits.RemoveAll();
    m_vecTintedUnits.RemoveAll();
    for (CFire* pFire : m_aMarkEffects)
        pFire->Release();
    m_aMarkEffects.clear();
}

void CGameOverhead::StartNewGame()
{
    if (m_pTeletype != nullptr)
        m_pTeletype->Clear();
    for (CFire* pFire : m_aMarkEffects)
        pFire->Release();
    m_aMarkEffects.clear();
}

bool CGameOverhead::SaveLoadEntities(CEntityVector& vector, CBinaryFile& file, bool bSave)
{
    if (!bSave)
    {
        // The count is checked against the cap before the list reads it.
        const int64_t nAt = file.Tell();
        int32_t nCount = 0;
        const bool bFits = file.CheckMarker("CEntityVector") && file.ReadInt(nCount) && nCount >= 0 &&
                           nCount <= MAX_SAVED_ENTITIES;
        if (!file.Seek(nAt) || !bFits)
            return false;
    }
    return vector.SaveLoad(file, bSave);
}

bool CGameOverhead::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (m_pFlyingHits == nullptr)
        Init();
    if (!file.SaveLoadMarker("CGameOverheadStart", bSave) || !m_pFlyingHits->SaveLoad(file, bSave) ||
        !m_pTeletype->SaveLoad(file, bSave) || !SaveLoadEntities(m_vecTintedUnits, file, bSave) ||
        !SaveLoadEntities(m_vecCounterUnits, file, bSave))
        return false;
    if (bSave)
    {
        bool bDone = file.WriteInt(GetMarkCount());
        for (size_t i = 0; bDone && i < m_aMarkEffects.size(); ++i)
        {
            CRefCounted* pObject = m_aMarkEffects[i];
            bDone = g_pWorldLinks != nullptr && g_pWorldLinks->SaveLoadRef(pObject, file, true);
        }
        return bDone && file.WriteMarker("CGameOverheadEnd");
    }
    int32_t nCount = 0;
    if (!file.ReadCount(nCount, MAX_SAVED_MARKS, 4) || (nCount > 0 && g_pWorldLinks == nullptr))
        return false;
    for (int32_t i = 0; i < nCount; ++i)
    {
        CRefCounted* pObject = nullptr;
        if (!g_pWorldLinks->SaveLoadRef(pObject, file, false))
            return false;
        // A mark is an effect; anything else (or none) is damage.
        CFire* pFire = dynamic_cast<CFire*>(pObject);
        if (pFire == nullptr)
        {
            ReleaseRef(pObject);
            return false;
        }
        m_aMarkEffects.push_back(pFire);
    }
    return file.CheckMarker("CGameOverheadEnd");
}
