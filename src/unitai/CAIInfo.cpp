/*
 * Keeps a unit's or building's links to an occupant and a visitor, with its builder list, gate and
 * ready flags and machine factory. Links are stored as ids and looked up on each query, so a
 * getter gives null once the unit is dead or removed, even before PurgeDeadLinks clears the id.
 * That call also steps the factory. SaveLoad runs one field sequence for both directions, so
 * reading follows the order of writing.
 */
#include "unitai/CAIInfo.h"

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "unitai/CFactory.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "world/CThingRegistry.h"

#include <algorithm>

namespace
{
// A living unit of the world under the id; null for 0, an unknown, removed or dead one.
CEntity* FindLiving(uint32_t dwId)
{
    if (dwId == 0 || g_pApp == nullptr || g_pApp->m_pThingRegistry == nullptr)
        return nullptr;
    // The cast gives null for a thing that is not a CEntity, so such an id counts as no unit.
    CEntity* pUnit = dynamic_cast<CEntity*>(g_pApp->m_pThingRegistry->FindEntity(dwId));
    if (pUnit == nullptr || pUnit->IsRemoved() || (pUnit->m_dwEntityFlags & efDEAD) != 0)
        return nullptr;
    return pUnit;
}
} // namespace

CAIInfo::CAIInfo(CEntity* pOwner) : m_pOwner(pOwner)
{
    const SUnitDescription* pDescription = pOwner != nullptr ? pOwner->GetDescription() : nullptr;
    if (pDescription != nullptr && pDescription->m_pFactory != nullptr)
        m_pFactory = std::make_unique<CFactory>(pOwner, *pDescription->m_pFactory);
}

CAIInfo::~CAIInfo() = default;

void CAIInfo::FreeReferences()
{
    if (m_pFactory != nullptr)
        m_pFactory->Clear();
}

CEntity* CAIInfo::GetOccupant() const
{
    return FindLiving(m_dwOccupant);
}

void CAIInfo::SetOccupant(CEntity* pUnit)
{
    m_dwOccupant = pUnit != nullptr ? pUnit->m_dwId : 0;
}

CEntity* CAIInfo::GetVisitor() const
{
    return FindLiving(m_dwVisitor);
}

void CAIInfo::SetVisitor(CEntity* pUnit)
{
    m_dwVisitor = pUnit != nullptr ? pUnit->m_dwId : 0;
}

void CAIInfo::CheckOccupant()
{
    if (m_pOwner->IsRemoved() || (m_pOwner->m_dwEntityFlags & efDEAD) != 0)
        Detach();
}

bool CAIInfo::GetProgress(float& fProgress) const
{
    fProgress = 0.0f;
    return m_pFactory != nullptr && m_pFactory->GetProgress(fProgress);
}

void CAIInfo::PurgeDeadLinks(float fDt)
{
    if (m_dwOccupant != 0 && FindLiving(m_dwOccupant) == nullptr)
        m_dwOccupant = 0;
    if (m_dwVisitor != 0 && FindLiving(m_dwVisitor) == nullptr)
        m_dwVisitor = 0;
    if (m_pFactory != nullptr)
        m_pFactory->Update(fDt);
}

void CAIInfo::AddBuilder(uint32_t dwId)
{
    // Id 0 means no unit, and a second order to the same builder leaves the list unchanged.
    if (dwId != 0 && std::find(m_aBuilders.begin(), m_aBuilders.end(), dwId) == m_aBuilders.end())
        m_aBuilders.push_back(dwId);
}

bool CAIInfo::SaveLoad(CBinaryFile& file, bool bSave)
{
    int32_t nBuilders = static_cast<int32_t>(m_aBuilders.size());
    if (!file.SaveLoadMarker("CAIInfoStart", bSave) || !file.SaveLoadInt(m_dwOccupant, bSave) ||
        !file.SaveLoadInt(m_dwVisitor, bSave) || !file.SaveLoadValue(m_bGateOpen, bSave) ||
        !file.SaveLoadValue(m_bExplosiveReady, bSave) || !file.SaveLoadValue(m_bLadderReady, bSave) ||
        !file.SaveLoadInt(nBuilders, bSave))
        return false;
    if (!bSave)
    {
        // The count is checked before the list is sized, so a damaged file cannot ask for a huge
        // allocation. Each id takes 4 bytes: 100 builders need 400 bytes left. The product is
        // taken in 64 bits so that it cannot overflow.
        if (nBuilders < 0 || nBuilders > MAX_SAVED_BUILDERS || int64_t(nBuilders) * 4 > file.GetRemaining() ||
            m_bGateOpen > 1 || m_bExplosiveReady > 1 || m_bLadderReady > 1)
            return false;
        m_aBuilders.assign(static_cast<size_t>(nBuilders), 0);
    }
    for (uint32_t& dwId : m_aBuilders)
        if (!file.SaveLoadInt(dwId, bSave))
            return false;
    // The factory: a presence word 0 or 1, then its record.
    int32_t nFactory = m_pFactory != nullptr ? 1 : 0;
    if (!file.SaveLoadInt(nFactory, bSave) || (nFactory != 0 && nFactory != 1))
        return false;
    // The record decides whether there is a factory, not the owner's type: the one made by the
    // constructor is replaced or dropped.
    if (!bSave)
        m_pFactory = nFactory == 1 ? std::make_unique<CFactory>(m_pOwner) : nullptr;
    if (nFactory == 1 && !m_pFactory->SaveLoad(file, bSave))
        return false;
    return file.SaveLoadMarker("CAIInfoEnd", bSave);
}
