#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "players/CAIGeneral.h"
#include "render/D3DWrapper.h"
#include "units/CEntity.h"

#include <cstdio>

namespace
{
bool IsDying(const CEntity* pEntity)
{
    return (pEntity->m_dwEntityFlags & efDEAD) != 0 || pEntity->IsRemoved();
}

// The most upgrade ids one general's saved list may hold.
constexpr int32_t MAX_SAVED_UPGRADES = 100000;

bool SaveLoadIds(std::vector<int32_t>& aIds, CBinaryFile& file, bool bSave)
{
    int32_t nCount = static_cast<int32_t>(aIds.size());
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    if (!bSave)
    {
        aIds.clear();
        if (nCount < 0 || nCount > MAX_SAVED_UPGRADES || int64_t(nCount) * 4 > file.GetRemaining())
            return false;
        aIds.resize(static_cast<size_t>(nCount));
    }
    for (int32_t& nId : aIds)
        if (!file.SaveLoadInt(nId, bSave))
        {
            if (!bSave)
                aIds.clear();
            return false;
        }
    return true;
}
} // namespace

void CAIGeneral::TakeEntity(CEntity* pEntity)
{
    if (pEntity == nullptr || IsDying(pEntity) || pEntity->m_nOwner != m_nPlayer)
        return;
    m_vecEntities.AddUnique(pEntity);
}

void CAIGeneral::ForgetEntity(CEntity* pEntity)
{
    if (pEntity == nullptr || IsDying(pEntity))
        return;
    m_vecEntities.Remove(pEntity);
}

void CAIGeneral::Clear()
{
    m_vecEntities.RemoveAll();
}

void CAIGeneral::StrategicUpdate()
{
    m_vecEntities.PurgeDead(true);
}

bool CAIGeneral::GetTownPosition(SPoint2D& ptTown) const
{
    if (m_bTownPositionKnown == 0)
        return false;
    ptTown = m_ptTownPosition;
    return true;
}

void CAIGeneral::SetTownPosition(const SPoint2D& ptTown)
{
    m_ptTownPosition = ptTown;
    m_bTownPositionKnown = 1;
}

int CAIGeneral::DrawDebugInfo(int x, int y) const
{
    D3DWrapper* pWrapper = g_pApp != nullptr ? g_pApp->m_pD3DWrapper : nullptr;
    if (pWrapper == nullptr)
        return y;
    const uint32_t dwColour = CApp::GetPlayerColor(g_pApp->GetPlayerSlot(m_nPlayer));
    char szText[96];
    pWrapper->BeginDebugDraw();
    std::snprintf(szText, sizeof(szText), "Team: %d; ", m_nPlayer);
    pWrapper->DrawDebugText(x, y, dwColour, szText);
    std::snprintf(szText, sizeof(szText), "Wood: %d; Stone: %d; Iron: %d; ", GetResource(1), GetResource(2),
                  GetResource(3));
    pWrapper->DrawDebugText(x, y + 15, dwColour, szText);
    pWrapper->EndDebugDraw();
    return y + 15;
}

bool CAIGeneral::SaveLoad(CBinaryFile& file, bool bSave)
{
    int32_t nPlayer = m_nPlayer;
    int32_t bBirthAvailable = m_bBirthAvailable ? 1 : 0;
    if (!file.SaveLoadMarker("CAIGeneral", bSave) || !file.SaveLoadInt(m_nNation, bSave) ||
        !file.SaveLoadInt(m_bTownPositionKnown, bSave) || !file.SaveLoadInt(m_bAIOff, bSave) ||
        !file.SaveLoadInt(nPlayer, bSave) || !file.SaveLoadValue(m_ptTownPosition, bSave) ||
        !file.SaveLoadInt(bBirthAvailable, bSave))
        return false;
    // The rival manager made this general for the player it saved ahead of this section.
    if (!bSave && nPlayer != m_nPlayer)
        return false;
    m_bBirthAvailable = bBirthAvailable != 0;
    for (int nKind = 1; nKind < RESOURCE_KINDS; ++nKind)
        if (!file.SaveLoadInt(m_anStock[nKind], bSave) || !file.SaveLoadInt(m_anGathered[nKind], bSave))
            return false;
    return SaveLoadIds(m_aResearched, file, bSave) && SaveLoadIds(m_aUnavailable, file, bSave) &&
           m_vecEntities.SaveLoad(file, bSave) && file.SaveLoadMarker("CAIGeneral", bSave);
}
