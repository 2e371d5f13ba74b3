// The unit's AI queries. Each answers from the authoritative AI and links on the host and in
// single play, and from the AI mirror (SClientAIInfo) on a network client: the host path and the
// client path are kept apart in every query.

#include "units/CEntity.h"

#include "units/AreEnemies.h"
#include "units/BehaviourCodes.h"
#include "units/CAIDescriptionManager.h"
#include "units/CAIInfo.h"
#include "units/IUnitBrain.h"
#include "units/SClientAIInfo.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"

namespace
{
// Answers questions about a unit's movement, weapons, crew, cargo and buildings by branching on
// IsNetClient(). On the host, unit queries mostly go to m_pBrain and building queries to
// m_pAIInfo. A client reads flag bits and fields of m_pClientAIInfo, or falls back on the unit's
// static description. These pointers may be null, so they are tested before use and a neutral
// value is returned in their place. GetClientAIInfo() creates the mirror and the const queries
// only read it, so until that call the ones that rely on it give their defaults.
bool MirrorBit(const SClientAIInfo* pMirror, uint32_t dwBit)
{
    return pMirror != nullptr && (pMirror->m_dwFlags & dwBit) != 0;
}
} // namespace

// A client has two routes: with an id of 0 the unit's description decides, and with any other id
// either a client brain or the mirror's caiHAS_AI bit is enough.
bool CEntity::HasAI() const
{
    if (!IsNetClient())
        return m_pBrain != nullptr;
    if (m_dwId == 0)
    {
        const SUnitDescription* pDescription = GetDescription();
        // An AI named "None" counts as no AI, and so does a missing description.
        return pDescription != nullptr && !(pDescription->m_strAI == "None");
    }
    return m_pClientBrain != nullptr || MirrorBit(m_pClientAIInfo, caiHAS_AI);
}

bool CEntity::CanMove() const
{
    // One speed level is not enough: a brain that reports 1 gives false, and 2 gives true. The
    // client applies the same threshold to the description's gears when the id is 0.
    if (!IsNetClient())
        return m_pBrain != nullptr && m_pBrain->GetSpeedLevelCount() > 1;
    // A unit with an id goes by the mirror bit alone, so until the mirror exists it counts as
    // unable to move, whatever gears its description lists.
    if (m_dwId != 0)
        return MirrorBit(m_pClientAIInfo, caiCAN_MOVE);
    const SAIDescription* pAI = FindAIDescription();
    return pAI != nullptr && pAI->m_aGears.size() > 1;
}

bool CEntity::IsFlying() const
{
    if (!IsNetClient())
        return m_pBrain != nullptr && m_pBrain->IsFlying();
    // Flying is read from the static description even for a unit with an id, so the client's
    // answer does not wait for the mirror.
    const SAIDescription* pAI = FindAIDescription();
    return pAI != nullptr && pAI->m_bFlying != 0;
}

bool CEntity::HasWeapon(int) const
{
    return IsNetClient() ? HasAI() : false;
}

float CEntity::GetMass() const
{
    // A host unit without a brain does not stop at zero: it falls through to the description's
    // mass, the same source a client uses. The result is 0.0 only when there is no description
    // either, or when the source itself says so.
    if (!IsNetClient() && m_pBrain != nullptr)
        return m_pBrain->GetMass();
    const SUnitDescription* pDescription = GetDescription();
    return pDescription != nullptr ? pDescription->m_fMass : 0.0f;
}

float CEntity::GetCombatStrength() const
{
    // A client gets 0.0 whatever the unit is, so a zero from here does not prove that the unit is
    // unarmed.
    if (IsNetClient() || m_pBrain == nullptr)
        return 0.0f;
    return m_pBrain->GetTurretPower();
}

float CEntity::GetWalkSpeed() const
{
    return 0.0f;
}

float CEntity::GetRunSpeed() const
{
    return 0.0f;
}

float CEntity::GetMaxSpeed() const
{
    return 0.0f;
}

bool CEntity::IsReachable(const SNavPoint& point, const CEntity* pTarget, bool bFlag) const
{
    const IUnitBrain* pBrain = GetBrain();
    // Without a brain nothing can rule the point out, so the answer is yes. The brain takes the
    // flag before the target, the reverse of this method's own parameter order.
    return pBrain == nullptr || pBrain->IsReachable(point, bFlag, pTarget);
}

bool CEntity::IsEntityReachable(const CEntity* pEntity, bool bFlag) const
{
    const IUnitBrain* pBrain = GetBrain();
    // A missing brain means reachable here too, while in most of the queries it means no.
    return pBrain == nullptr || pBrain->IsEntityReachable(pEntity, bFlag);
}

// The host leaves the choice to the brain once both pointers are known to be set. The client works
// it out from what it holds: a medic with an AI may target a friend at 40 of 100 hit points, but
// not one at 100 of 100, a dead one or itself.
bool CEntity::CanTarget(const CEntity* pEntity) const
{
    if (!IsNetClient())
        return m_pBrain != nullptr && pEntity != nullptr && m_pBrain->CanTarget(pEntity);
    // A client's medic may aim at a wounded friend: the rest is the host's to decide.
    return GetUnitClass() == ucMEDIC && HasAI() && pEntity != nullptr && pEntity != this &&
           (pEntity->m_dwEntityFlags & efDEAD) == 0 && pEntity->GetHP() < pEntity->GetMaxHP() &&
           !AreEnemies(this, pEntity);
}

int CEntity::GetBehaviour() const
{
    // Both sides share one default, so a caller cannot tell a unit without AI data from one that
    // really is in tubPATROL_STAY.
    if (!IsNetClient())
        return m_pBrain != nullptr ? m_pBrain->GetBehaviour() : tubPATROL_STAY;
    return m_pClientAIInfo != nullptr ? int(m_pClientAIInfo->m_byBehaviour) : int(tubPATROL_STAY);
}

int CEntity::GetAggressive() const
{
    if (!IsNetClient())
        return m_pBrain != nullptr ? m_pBrain->GetAggressive() : agAGGRESSIVE;
    return m_pClientAIInfo != nullptr ? int(m_pClientAIInfo->m_byAggressive) : int(agAGGRESSIVE);
}

int CEntity::GetExperience() const
{
    if (!IsNetClient())
        return m_pBrain != nullptr ? m_pBrain->GetExperience() : 0;
    return m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_nExperience : 0;
}

int CEntity::GetLevel() const
{
    // Without AI data the level is 1 and not 0, while GetExperience() falls back to 0.
    if (!IsNetClient())
        return m_pBrain != nullptr ? m_pBrain->GetLevel() : 1;
    return m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_byLevel : 1;
}

int CEntity::GetFormation() const
{
    if (!IsNetClient())
        return m_pBrain != nullptr ? m_pBrain->GetFormation() : 0;
    return m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_nFormation : 0;
}

void CEntity::GetCustomFormationPlace(float& fX, float& fY) const
{
    // Both outputs are written before any test, so the caller reads 0, 0 when the brain or the
    // mirror is missing, and not uninitialised values.
    fX = fY = 0.0f;
    if (!IsNetClient())
    {
        if (m_pBrain != nullptr)
            m_pBrain->GetCustomFormationPlace(fX, fY);
        return;
    }
    if (m_pClientAIInfo != nullptr)
    {
        fX = m_pClientAIInfo->m_afCustomFormationPlace[0];
        fY = m_pClientAIInfo->m_afCustomFormationPlace[1];
    }
}

int CEntity::GetCustomFormationID() const
{
    // The fallback is -1, whereas GetFormation() falls back to 0, so the two results need
    // different tests for a missing source.
    if (!IsNetClient())
        return m_pBrain != nullptr ? m_pBrain->GetCustomFormationID() : -1;
    return m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_nCustomFormationID : -1;
}

void CEntity::GetFireSector(float afSector[4]) const
{
    // The four values are cleared first because the branches below write only when their source
    // exists. On a client the order is the one GetClientAIInfo() fills in: minimum and maximum
    // distance, then start and finish angle.
    for (int i = 0; i < 4; ++i)
        afSector[i] = 0.0f;
    if (!IsNetClient())
    {
        if (m_pBrain != nullptr)
            m_pBrain->GetFireSector(afSector);
        return;
    }
    if (m_pClientAIInfo != nullptr)
        for (int i = 0; i < 4; ++i)
            afSector[i] = m_pClientAIInfo->m_afFireSector[i];
}

void CEntity::GetWeaponFigures(float afFigures[3]) const
{
    for (int i = 0; i < 3; ++i)
        afFigures[i] = 0.0f;
    // The figures are taken only from a client's mirror; on the host the three zeros stand.
    if (IsNetClient() && m_pClientAIInfo != nullptr)
        for (int i = 0; i < 3; ++i)
            afFigures[i] = float(m_pClientAIInfo->m_anWeaponFigures[i]);
}

// The AI facts of the crew and the load. Those the host's AI does not know yet answer false there;
// the client answers from the mirror bit the host sends for each.
bool CEntity::CanHarvest() const
{
    if (IsNetClient())
        return MirrorBit(m_pClientAIInfo, caiCAN_HARVEST);
    return m_pBrain != nullptr && m_pBrain->CanHarvest();
}

bool CEntity::HasGunnerPlaces() const
{
    if (!IsNetClient())
        return m_pBrain != nullptr && m_pBrain->HasGunnerPlaces();
    return MirrorBit(m_pClientAIInfo, caiGUNNER_PLACES);
}

bool CEntity::CanTakeTool() const
{
    return IsNetClient() ? MirrorBit(m_pClientAIInfo, caiCAN_TAKE_TOOL) : false;
}

bool CEntity::HasPassengersOnBoard() const
{
    return IsNetClient() ? MirrorBit(m_pClientAIInfo, caiPASSENGERS) : false;
}

bool CEntity::HasDriver() const
{
    if (!IsNetClient())
        return m_pBrain != nullptr && m_pBrain->HasDriver();
    return MirrorBit(m_pClientAIInfo, caiDRIVER_ABOARD);
}

bool CEntity::HasDriverPlace() const
{
    if (!IsNetClient())
        return m_pBrain != nullptr && m_pBrain->HasDriverPlace();
    return MirrorBit(m_pClientAIInfo, caiDRIVER_PLACE);
}

bool CEntity::IsCrewComplete() const
{
    if (!IsNetClient())
        return m_pBrain != nullptr && m_pBrain->IsCrewComplete();
    return MirrorBit(m_pClientAIInfo, caiCREW_COMPLETE);
}

bool CEntity::CanCarryPassengers() const
{
    return IsNetClient() ? MirrorBit(m_pClientAIInfo, caiCAN_CARRY_PASSENGERS) : false;
}

bool CEntity::CanCarryLandingTroops() const
{
    return IsNetClient() ? MirrorBit(m_pClientAIInfo, caiCAN_CARRY_LANDING) : false;
}

bool CEntity::IsLandingShipReadyLoad() const
{
    return IsNetClient() ? MirrorBit(m_pClientAIInfo, caiLANDING_READY) : false;
}

bool CEntity::HasExplosive() const
{
    return IsNetClient() ? MirrorBit(m_pClientAIInfo, caiHAS_EXPLOSIVE) : false;
}

bool CEntity::HasLadder() const
{
    return IsNetClient() ? MirrorBit(m_pClientAIInfo, caiHAS_LADDER) : false;
}

bool CEntity::IsIdle() const
{
    if (IsNetClient())
        return MirrorBit(m_pClientAIInfo, caiIDLE);
    return m_pBrain != nullptr && m_pBrain->IsIdle();
}

// Folds two flags into one code: 1 for an explosive, 2 for a ladder, 0 for neither. The explosive
// is tested first, so a unit with both reports 1. HasExplosive() and HasLadder() answer false on
// the host, so the code is 0 there.
int CEntity::IsCarrying() const
{
    if (HasExplosive())
        return 1;
    return HasLadder() ? 2 : 0;
}

bool CEntity::HasFreePassengerPlaces(int nPlaces) const
{
    if (!IsNetClient())
        return false;
    // The comparison is inclusive: with 3 free places a request for 3 succeeds and one for 4
    // fails.
    return m_pClientAIInfo != nullptr && m_pClientAIInfo->m_byFreePassengerPlaces >= nPlaces;
}

int CEntity::GetCrewCount() const
{
    // The driver counts as one on top of the gunners, so a driver and 2 gunners make 3. The client
    // reads a finished total and adds nothing.
    if (!IsNetClient())
        return m_pBrain != nullptr ? (m_pBrain->HasDriver() ? 1 : 0) + m_pBrain->GetGunnerCount() : 0;
    return m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_byCrewCount : 0;
}

int CEntity::GetGunnerCount() const
{
    if (!IsNetClient())
        return m_pBrain != nullptr ? m_pBrain->GetGunnerCount() : 0;
    return m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_byGunnerCount : 0;
}

int CEntity::GetCarriedResourceAmount() const
{
    return IsNetClient() && m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_byCarriedResourceAmount : 0;
}

int CEntity::GetResourceAmount() const
{
    if (IsNetClient())
        return m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_byResourceAmount : 0;
    // The kind of the load carried home, or of the source being worked; 0 for any other errand.
    return m_pBrain != nullptr ? m_pBrain->GetCarriedResourceType() : 0;
}

int CEntity::GetCrewPlaceCount() const
{
    if (IsNetClient())
        return m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_byCrewPlaceCount : 0;
    // The work place counts even when there is no brain. A work place, 2 gunner places and a
    // driver place give 1 + 2 + 1 = 4.
    int nPlaces = IsWorkPlacePresent() ? 1 : 0;
    if (m_pBrain != nullptr)
        nPlaces += m_pBrain->GetGunnerPlaceCount() + (m_pBrain->HasDriverPlace() ? 1 : 0);
    return nPlaces;
}

bool CEntity::HasOccupant()
{
    if (IsNetClient())
        return MirrorBit(m_pClientAIInfo, caiOCCUPIED);
    return m_pAIInfo != nullptr && m_pAIInfo->HasOccupant();
}

bool CEntity::HasVisitor()
{
    if (IsNetClient())
        return MirrorBit(m_pClientAIInfo, caiVISITOR);
    return m_pAIInfo != nullptr && m_pAIInfo->GetVisitor() != nullptr;
}

bool CEntity::IsFactory()
{
    if (IsNetClient())
        return MirrorBit(m_pClientAIInfo, caiFACTORY);
    return m_pAIInfo != nullptr && m_pAIInfo->HasFactory();
}

bool CEntity::HasFactoryWorkers()
{
    if (IsNetClient())
        return MirrorBit(m_pClientAIInfo, caiFACTORY_HAS_WORKERS);
    // The factory brain is reached through the links, so both pointers are tested, in this order,
    // before the workers are asked about.
    return m_pAIInfo != nullptr && m_pAIInfo->GetFactoryBrain() != nullptr &&
           m_pAIInfo->GetFactoryBrain()->HasWorkers();
}

int CEntity::GetFactoryWorkerLimit()
{
    if (IsNetClient())
        return m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_byFactoryWorkerLimit : 0;
    return m_pAIInfo != nullptr && m_pAIInfo->GetFactoryBrain() != nullptr
               ? m_pAIInfo->GetFactoryBrain()->GetWorkerLimit()
               : 0;
}

int CEntity::GetFactoryWorkerCount()
{
    if (IsNetClient())
        return m_pClientAIInfo != nullptr ? m_pClientAIInfo->m_byFactoryWorkerCount : 0;
    return m_pAIInfo != nullptr && m_pAIInfo->GetFactoryBrain() != nullptr
               ? m_pAIInfo->GetFactoryBrain()->GetWorkerCount()
               : 0;
}

bool CEntity::HasExplosiveReady()
{
    if (IsNetClient())
        return MirrorBit(m_pClientAIInfo, caiEXPLOSIVE_READY);
    return m_pAIInfo != nullptr && m_pAIInfo->HasExplosiveReady();
}

bool CEntity::HasLadderReady()
{
    if (IsNetClient())
        return MirrorBit(m_pClientAIInfo, caiLADDER_READY);
    return m_pAIInfo != nullptr && m_pAIInfo->HasLadderReady();
}

bool CEntity::IsGateOpen()
{
    if (IsNetClient())
        return MirrorBit(m_pClientAIInfo, caiGATE_OPEN);
    return m_pAIInfo != nullptr && m_pAIInfo->GetGateState();
}

int CEntity::GetBerthCount()
{
    if (IsNetClient())
    {
        // The client counts the berths listed in the description, so this number does not depend
        // on the mirror having been made.
        const SUnitDescription* pDescription = GetDescription();
        return pDescription != nullptr ? static_cast<int>(pDescription->m_aBerths.size()) : 0;
    }
    return m_pAIInfo != nullptr ? m_pAIInfo->GetBerthCount() : 0;
}

bool CEntity::IsBusy() const
{
    // Only a host unit with a brain can be busy; a client gets false and must not read that as
    // idle.
    if (IsNetClient() || m_pBrain == nullptr)
        return false;
    const int b = m_pBrain->GetBehaviour();
    const int s = m_pBrain->GetSubState();
    // Behaviours that hold the unit while it goes to or sits in a place.
    const bool bPlaceBehaviour =
        (b >= 34 && b <= 38) || (b >= 40 && b <= 43) || b == 46 || b == 47 || (b >= 50 && b <= 53) || b == 59;
    // A place behaviour counts only while the target flag is set, and harvesting needs its busy
    // phase as well. With the flag clear the later tests still run, so behaviour 46 can yet be
    // busy through IsOwnBusy().
    if (m_pBrain->HasTargetFlag() && (bPlaceBehaviour || (b == tubHARVEST && m_pBrain->IsHarvestBusyPhase())))
        return true;
    // These cases go by the sub-state and ignore the target flag. Behaviour 55 is busy here at
    // sub-state 1 but not at 2, 9 is busy at any sub-state except 0, and tubOUT_BIRTHHOUSE at any.
    if (((b == 55 || b == 56) && s == 1) || (b == 8 && s == 2) || ((b == 9 || b == 10) && s != 0) ||
        b == tubOUT_BIRTHHOUSE || (b == 54 && (s == 3 || s == 4)))
        return true;
    // The tests above can only cut the question short with a yes; a no always comes from the
    // brain's own answer.
    return m_pBrain->IsOwnBusy();
}

// Makes the mirror on the first call and hands back the stored one afterwards. The host gets null,
// so a caller that runs on both sides has to check.
SClientAIInfo* CEntity::GetClientAIInfo()
{
    if (!IsNetClient())
        return nullptr;
    if (m_pClientAIInfo == nullptr)
    {
        m_pClientAIInfo = new SClientAIInfo;
        const SUnitDescription* pDescription = GetDescription();
        // A fresh mirror takes its fire sector from the description, so GetFireSector() has an
        // answer before anything else writes one. This happens only at creation; repeating it on
        // later calls would overwrite newer values.
        if (pDescription != nullptr && pDescription->m_pShotSector != nullptr)
        {
            m_pClientAIInfo->m_afFireSector[0] = pDescription->m_pShotSector->m_fDistMin;
            m_pClientAIInfo->m_afFireSector[1] = pDescription->m_pShotSector->m_fDistMax;
            m_pClientAIInfo->m_afFireSector[2] = pDescription->m_pShotSector->m_fStartAngle;
            m_pClientAIInfo->m_afFireSector[3] = pDescription->m_pShotSector->m_fFinishAngle;
        }
    }
    return m_pClientAIInfo;
}

// Looks the description up by AI name on each call and keeps nothing. Null comes back when the
// unit has no description or the tables are not set, and CanMove() and IsFlying() turn that into
// false.
const SAIDescription* CEntity::FindAIDescription() const
{
    const SUnitDescription* pDescription = GetDescription();
    const CAIDescriptionManager* pTables = g_GameTables.m_pAIDescriptions;
    return pDescription != nullptr && pTables != nullptr
               ? pTables->FindDescription(pDescription->m_strAI.GetString())
               : nullptr;
}
