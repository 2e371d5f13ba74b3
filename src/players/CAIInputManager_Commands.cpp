// The command buttons and keys of the command input.

#include "players/CAIInputManager.h"

#include "effects/CFire.h"
#include "units/CEntity.h"

namespace
{
// Takes the pointer by reference and nulls it, so a second call on the same field does nothing. An
// entity already removed is not destroyed again, but its reference is still given back.
void DestroyAndRelease(CEntity*& pEntity)
{
    if (pEntity == nullptr)
        return;
    if (!pEntity->IsRemoved())
        pEntity->Destroy();
    pEntity->Release();
    pEntity = nullptr;
}
} // namespace

uint32_t CAIInputManager::GetAvailableCommands() const
{
    return 0;
}

void CAIInputManager::ExecuteCommand(int /*nCommand*/)
{
    m_nSpell = -1;
}

void CAIInputManager::CancelPlacement()
{
    // The fires come off while the preview still exists; the next call nulls the pointer.
    if (m_pBuildingPreview != nullptr)
        m_pBuildingPreview->RemoveAttachedFires(true);
    DestroyAndRelease(m_pBuildingPreview);
    m_bPlacePressed = m_bPlaceValid = m_bPlaceAffordable = m_bHeadingLocked = 0;
    for (CEntityVector* pList : {&m_WallPiecePreviews, &m_DirectionMarkers})
    {
        // No Release here, unlike the marker arrays below: the entity list gives up its own
        // references in RemoveAll.
        for (int i = 0; i < pList->GetSize(); ++i)
            if (!pList->GetAt(i)->IsRemoved())
                pList->GetAt(i)->Destroy();
        pList->RemoveAll();
    }
    if (m_pPlaceEffect != nullptr)
    {
        if (!m_pPlaceEffect->IsRemoved())
            m_pPlaceEffect->Destroy();
        m_pPlaceEffect->Release();
        m_pPlaceEffect = nullptr;
    }
    for (CDynArray<CFire*>* pList : {&m_aObstacleMarkers, &m_aGridNodeMarkers})
    {
        for (int i = 0; i < pList->GetSize(); ++i)
        {
            CFire* pMarker = (*pList)[i];
            if (!pMarker->IsRemoved())
                pMarker->Destroy();
            // These arrays hold plain pointers, so each marker's reference is released by hand
            // before the array is emptied.
            pMarker->Release();
        }
        pList->RemoveAll();
    }
    // The array itself stays; its entries become null, so cancelling again finds nothing to
    // destroy.
    if (m_apWalkMarkers != nullptr)
        for (int i = 0; i < WALK_MARKERS; ++i)
            DestroyAndRelease(m_apWalkMarkers[i]);
}

void CAIInputManager::ApplyRallyPoint()
{
    ReleaseRallyPointMarker();
    m_nCommand = NO_COMMAND;
}

void CAIInputManager::ReleaseRallyPointMarker()
{
    DestroyAndRelease(m_pRallyPointMarker);
}
