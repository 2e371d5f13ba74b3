// The unit queries that the orders, the mirrors and the update ask, in their least form: host
// answers from the AI, the links and the flags, client answers from the mirrors. The full query
// tables take the place of this file.

#include "units/CEntity.h"

#include "app/CApp.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAIInfo.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SClientAIInfo.h"
#include "units/SClientHealth.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"

namespace
{
// Answers unit queries in a compact form, taking m_pAI and m_pAIInfo as the host's sources and the
// AI and health mirrors as the client's. The static description settles what kind of unit it is,
// while the dead flag and m_pParent settle whether it can be selected. The AI mirror exists only
// after GetClientAIInfo() has made it; the other queries just read it and return a default while
// it is null.
bool Bit(const SClientAIInfo* p, uint32_t dwBit)
{
    return p != nullptr && (p->m_dwFlags & dwBit) != 0;
}
} // namespace

// Makes the mirror on first request and returns the stored one from then on. Nothing is filled in
// here beyond what construction gives it, and the host gets null.
SClientAIInfo* CEntity::GetClientAIInfo()
{
    if (!IsNetClient())
        return nullptr;
    if (m_pClientAIInfo == nullptr)
        m_pClientAIInfo = new SClientAIInfo;
    return m_pClientAIInfo;
}

bool CEntity::IsGate() const
{
    const SUnitDescription* p = GetDescription();
    // The gate width in the description is what marks a gate: a width of 0 or a missing
    // description means the unit is not one.
    return p != nullptr && p->m_fGateWide > 0.0f;
}

bool CEntity::IsBuilding() const
{
    const SUnitDescription* p = GetDescription();
    // A unit without a description is not a building, so IsFreeToMove() can still say yes to it.
    return p != nullptr && IsBuildingClass(p->m_nUnitClass);
}

float CEntity::GetHP() const
{
    // A client does not look at m_fHitPoints. Until the health mirror exists it reads 0.0, which
    // is not a sign of death; IsSelectable() goes by efDEAD for that.
    if (IsNetClient())
        return m_pClientHealth != nullptr ? m_pClientHealth->m_fHP : 0.0f;
    return m_fHitPoints;
}

float CEntity::GetMaxHP() const
{
    // The maximum can be 0.0 on a client that has no health mirror, so code that divides by it
    // must check first.
    if (IsNetClient())
        return m_pClientHealth != nullptr ? m_pClientHealth->m_fMaxHP : 0.0f;
    return m_fMaxHitPoints;
}

void CEntity::GetArmor(float afArmor[2]) const
{
    // Both elements are written on either side, so the caller need not clear the array. The whole
    // && condition guards the mirror read, and a host or a missing mirror gives 0.0.
    afArmor[0] = IsNetClient() && m_pClientHealth != nullptr ? m_pClientHealth->m_nArmor : 0.0f;
    afArmor[1] = 0.0f;
}

bool CEntity::CanBeRepaired() const
{
    if (IsNetClient())
        return m_pClientHealth != nullptr && m_pClientHealth->m_bCanBeRepaired != 0;
    return false;
}

bool CEntity::CanMove() const
{
    if (IsNetClient())
        return Bit(m_pClientAIInfo, caiCAN_MOVE);
    // More than one speed level is needed: 1 gives false, 2 gives true.
    return m_pAI != nullptr && m_pAI->GetSpeedLevelCount() > 1;
}

int CEntity::GetBehaviour() const
{
    // Both sides fall back to tubPATROL_STAY, so a missing source looks the same as a unit really
    // in that behaviour.
    if (IsNetClient())
        return m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_byBehaviour : tubPATROL_STAY;
    return m_pAI != nullptr ? m_pAI->GetBehaviour() : tubPATROL_STAY;
}

int CEntity::GetAggressive() const
{
    if (IsNetClient())
        return m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_byAggressive : agAGGRESSIVE;
    return m_pAI != nullptr ? m_pAI->GetAggressive() : agAGGRESSIVE;
}

int CEntity::GetFormation() const
{
    if (IsNetClient())
        return m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_nFormation : 0;
    return m_pAI != nullptr ? m_pAI->GetFormation() : 0;
}

void CEntity::GetCustomFormationPlace(float& fX, float& fY) const
{
    // Zeroing comes first because neither side below writes the outputs when its pointer is null.
    fX = fY = 0.0f;
    if (IsNetClient())
    {
        if (m_pClientAIInfo != nullptr)
        {
            fX = m_pClientAIInfo->m_afCustomFormationPlace[0];
            fY = m_pClientAIInfo->m_afCustomFormationPlace[1];
        }
        return;
    }
    if (m_pAI != nullptr)
        m_pAI->GetCustomFormationPlace(fX, fY);
}

int CEntity::GetCustomFormationID() const
{
    // A missing source gives -1 here but 0 in GetFormation(), so one test does not serve for both.
    if (IsNetClient())
        return m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_nCustomFormationID : -1;
    return m_pAI != nullptr ? m_pAI->GetCustomFormationID() : -1;
}

void CEntity::GetWeaponFigures(float afFigures[3]) const
{
    afFigures[0] = afFigures[1] = afFigures[2] = 0.0f;
}
bool CEntity::CanHarvest() const
{
    return false;
}
bool CEntity::HasGunnerPlaces() const
{
    return m_pAI != nullptr && m_pAI->HasGunnerPlaces();
}
bool CEntity::CanTakeTool() const
{
    return false;
}
bool CEntity::HasPassengersOnBoard() const
{
    return false;
}
bool CEntity::HasDriver() const
{
    return m_pAI != nullptr && m_pAI->HasDriver();
}
bool CEntity::HasDriverPlace() const
{
    return m_pAI != nullptr && m_pAI->HasDriverPlace();
}
bool CEntity::IsCrewComplete() const
{
    return m_pAI != nullptr && m_pAI->IsCrewComplete();
}
bool CEntity::CanCarryPassengers() const
{
    return false;
}
bool CEntity::CanCarryLandingTroops() const
{
    return false;
}
bool CEntity::IsLandingShipReadyLoad() const
{
    return false;
}
bool CEntity::HasExplosive() const
{
    return false;
}
bool CEntity::HasLadder() const
{
    return false;
}
bool CEntity::IsIdle() const
{
    return false;
}
bool CEntity::HasFreePassengerPlaces(int) const
{
    return false;
}
int CEntity::GetCrewCount() const
{
    return 0;
}
int CEntity::GetGunnerCount() const
{
    return m_pAI != nullptr ? m_pAI->GetGunnerCount() : 0;
}
int CEntity::GetCarriedResourceAmount() const
{
    return 0;
}
int CEntity::GetResourceAmount() const
{
    return 0;
}

int CEntity::GetCrewPlaceCount() const
{
    const SUnitDescription* p = GetDescription();
    // The work place comes from the description and counts without an AI. A work place alone gives
    // 1; with 3 gunner places and a driver place added it is 1 + 3 + 1 = 5.
    int nPlaces = p != nullptr && p->m_bWorkPlacePresent ? 1 : 0;
    if (m_pAI != nullptr)
        nPlaces += m_pAI->GetGunnerPlaceCount() + (m_pAI->HasDriverPlace() ? 1 : 0);
    return nPlaces;
}

bool CEntity::HasOccupant()
{
    return m_pAIInfo != nullptr && m_pAIInfo->HasOccupant();
}
bool CEntity::HasVisitor()
{
    return m_pAIInfo != nullptr && m_pAIInfo->GetVisitor() != nullptr;
}
bool CEntity::IsFactory()
{
    return m_pAIInfo != nullptr && m_pAIInfo->HasFactory();
}
bool CEntity::HasFactoryWorkers()
{
    return false;
}
int CEntity::GetFactoryWorkerLimit()
{
    return 0;
}
int CEntity::GetFactoryWorkerCount()
{
    return 0;
}
bool CEntity::HasExplosiveReady()
{
    return m_pAIInfo != nullptr && m_pAIInfo->IsExplosiveReady();
}
bool CEntity::HasLadderReady()
{
    return m_pAIInfo != nullptr && m_pAIInfo->IsLadderReady();
}

bool CEntity::IsGateOpen()
{
    // On a client the gate reads as closed until the mirror exists and its bit is set; the host
    // asks the links.
    if (IsNetClient())
        return Bit(m_pClientAIInfo, caiGATE_OPEN);
    return m_pAIInfo != nullptr && m_pAIInfo->IsGateOpen();
}

bool CEntity::IsSelectable() const
{
    // Both conditions must hold: an entity that is alive but has a parent cannot be selected, nor
    // can a dead one without a parent.
    return (m_dwEntityFlags & efDEAD) == 0 && m_pParent == nullptr;
}
bool CEntity::IsFreeToMove() const
{
    // Builds on IsSelectable(), so a change to the selection rule also changes which units count
    // as free to move.
    return !IsBuilding() && IsSelectable();
}
bool CEntity::IsOutsideHost() const
{
    return m_pParent == nullptr;
}
int CEntity::GetProductionQueueLength() const
{
    return 0;
}
int CEntity::GetProductionCapacity() const
{
    return 0;
}

bool CEntity::GetProgress(float& fProgress)
{
    // The output is cleared before the links are asked, so with no links the caller gets false and
    // a progress of 0.0.
    fProgress = 0.0f;
    return m_pAIInfo != nullptr && m_pAIInfo->GetProgress(fProgress);
}

bool CEntity::IsWorking()
{
    return false;
}
