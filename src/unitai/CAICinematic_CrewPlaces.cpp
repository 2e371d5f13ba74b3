// The crew and passengers a unit carries: counting places and persons, taking and freeing gunner
// places, removing a crew member, the landing ship's readiness, and the unit's update period row.

#include "unitai/CAICinematic.h"

#include "effects/WorldEvents.h"
#include "things/CAgent.h"
#include "things/CRefCounted.h"
#include "unitai/CAITurret.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"
#include "units/UnitLife.h"

#include <algorithm>

// The drive place is a flag, so it adds one place at most, whether or not a driver sits there.
int CAICinematic::GetCrewPlaceCount() const
{
    return GetGunnerPlaceCount() + (m_bHasDrivePlace != 0 ? 1 : 0);
}

// Counts persons, not places: the driver counts through his pointer, not through m_bHasDrivePlace.
int CAICinematic::GetCrewCount() const
{
    return GetGunnerCount() + (m_pDriver != nullptr ? 1 : 0);
}

bool CAICinematic::IsGunner(const CEntity* pEntity) const
{
    if (pEntity == nullptr)
        return false;
    return std::any_of(m_aTurrets.begin(), m_aTurrets.end(),
                       [&](const CAITurret* pTurret) { return pTurret->IsGunner(pEntity); });
}

// Passengers are not crew: only the driver and the gunners pass.
bool CAICinematic::IsCrewMember(const CEntity* pEntity) const
{
    return pEntity != nullptr && (pEntity == m_pDriver || IsGunner(pEntity));
}

// Seats the entity in the first turret, in list order, that has a free place, and that turret then
// fills in the bone, the animation and the hidden flag. With no free place, or a null entity, the
// three outputs stay untouched.
bool CAICinematic::TakeGunnerPlace(CEntity* pEntity, int& nBone, int& nAnimation, int& bHidden)
{
    if (pEntity == nullptr)
        return false;
    for (CAITurret* pTurret : m_aTurrets)
    {
        if (pTurret->GetGunnerCount() >= pTurret->GetGunnerPlaceCount())
            continue;
        pTurret->AddGunner(pEntity);
        return pTurret->GetGunnerPlaceData(pEntity, nBone, nAnimation, bHidden);
    }
    return false;
}

// Tells every turret and does not stop at the first. Unlike RemoveCrewMember it never calls
// LeaveHost, so the entity's own behaviour is not changed from here.
void CAICinematic::RemoveGunner(const CEntity* pEntity)
{
    for (CAITurret* pTurret : m_aTurrets)
        pTurret->RemoveGunner(pEntity);
}

// Looks for the member as driver, then passenger, then gunner, and takes it out of the first role
// that matches. Returns false when it has no cinematic AI or is not aboard.
bool CAICinematic::RemoveCrewMember(CEntity* pEntity)
{
    if (pEntity == nullptr || pEntity->GetAICinematic() == nullptr)
        return false;
    // The member may hold the last reference through our lists: keep it alive while it leaves.
    pEntity->AddRef();
    bool bRemoved = false;
    if (pEntity == m_pDriver)
    {
        ReleaseRef(m_pDriver);
        m_pDriver = nullptr;
        // Without its driver the unit halts and its team number is reset to -1; a leaving
        // passenger or gunner changes neither.
        m_Unit.Stop();
        m_pOwner->SetTeamNumber(-1);
        bRemoved = true;
    }
    else if (m_aPassengers.Find(pEntity) >= 0)
    {
        m_aPassengers.Remove(pEntity);
        bRemoved = true;
    }
    else
    {
        for (CAITurret* pTurret : m_aTurrets)
            if (pTurret->EjectGunner(pEntity))
            {
                bRemoved = true;
                break;
            }
    }
    // LeaveHost comes after the member is off the lists, and only for one that was really aboard.
    if (bRemoved)
        pEntity->GetAICinematic()->LeaveHost();
    // Pairs with the AddRef above. The entity may be gone after this, so only the flag is used
    // from here on.
    pEntity->Release();
    return bRemoved;
}

// Counts persons, not list entries: a carried unit counts as itself plus its gunners and driver,
// so one with two gunners and a driver makes 4. It goes one level deep: passengers of a passenger
// are not added.
int CAICinematic::CountPeopleOnBoard() const
{
    int nPeople = 0;
    for (int i = 0; i < m_aPassengers.GetSize(); ++i)
    {
        const CAICinematic* pAI = m_aPassengers.GetAt(i)->GetAICinematic();
        nPeople += pAI != nullptr ? 1 + pAI->GetGunnerCount() + (pAI->m_pDriver != nullptr ? 1 : 0) : 1;
    }
    return nPeople;
}

// The unit class picks which description field counts; the bonus is added to either. Other classes
// carry nobody, even with a bonus.
int CAICinematic::GetPassengerCapacity() const
{
    const SAIDescription* pDescription = GetAIDescription();
    if (pDescription == nullptr)
        return 0;
    switch (m_pOwner->GetUnitClass())
    {
    case ucTROOPER:
        return pDescription->m_nPassengerPlaces + m_nPassengerBonus;
    case ucLANDINGSHIP:
        return pDescription->m_nLandingPlaces + m_nPassengerBonus;
    default:
        return 0;
    }
}

// The bonus alone makes no carrier: 0 places with a bonus of 2 gives false. A bonus that cancels
// the places, 4 with -4, gives false too.
bool CAICinematic::CanCarryPassengers() const
{
    const SAIDescription* pDescription = GetAIDescription();
    return pDescription != nullptr && pDescription->m_nPassengerPlaces != 0 &&
           pDescription->m_nPassengerPlaces + m_nPassengerBonus != 0;
}

bool CAICinematic::CanCarryLandingTroops() const
{
    const SAIDescription* pDescription = GetAIDescription();
    return pDescription != nullptr && pDescription->m_nLandingPlaces != 0 &&
           pDescription->m_nLandingPlaces + m_nPassengerBonus != 0;
}

// Compares list entries, not persons: a carried vehicle with its crew takes one landing place
// here, while HasFreePassengerPlaces would count each of its crew.
bool CAICinematic::HasFreeLandingPlace() const
{
    const SAIDescription* pDescription = GetAIDescription();
    return pDescription != nullptr &&
           m_aPassengers.GetSize() < pDescription->m_nLandingPlaces + m_nPassengerBonus;
}

// Ready when m_bFly is clear, or when moored: phase 4 is the one OnArrive sets once the ship is
// down at its berth's height. A free landing place is needed in both cases.
bool CAICinematic::IsLandingShipReadyLoad() const
{
    const bool bMoored = m_tubBehaviour == tubIN_BERTH && m_nBerthPhase == 4;
    return (m_bFly == 0 || bMoored) && HasFreeLandingPlace();
}

// With 8 places and 6 aboard, 2 more persons fit and 3 do not. The first comparison turns down a
// full unit even when nPersons is 0.
bool CAICinematic::HasFreePassengerPlaces(int nPersons) const
{
    const SAIDescription* pDescription = GetAIDescription();
    if (pDescription == nullptr)
        return false;
    const int nCapacity = pDescription->m_nPassengerPlaces + m_nPassengerBonus;
    const int nAboard = CountPeopleOnBoard();
    return nAboard < nCapacity && nCapacity - nAboard >= nPersons;
}

// Clamped at 0, as the persons aboard may outnumber the capacity, which is 0 for classes other
// than the two named there.
int CAICinematic::GetFreePassengerPlaces() const
{
    return std::max(0, GetPassengerCapacity() - CountPeopleOnBoard());
}

int CAICinematic::GetUpdatePeriodRow() const
{
    // A listener that wants it (a network host whose flag is clear) has every unit stepped often:
    // its clients follow the units it sends, and a human player's own units answer his commands at
    // once.
    if (WorldEvents::WantsFrequentSteps())
        return UnitLife::IsHumanPlayer(m_pOwner->m_nOwner) ? prEVERY_TICK : prTENTH;
    return GetUpdatePeriod();
}

// Reading it also moves it on: the present position becomes the previous one of the next call. A
// second call before the unit moves therefore reports no movement.
SPositionSnapshot CAICinematic::GetPositionSnapshot()
{
    SPositionSnapshot snapshot;
    // Copied before the flag is set below, so a snapshot taken while it was clear tells the caller
    // that the previous position means nothing.
    snapshot.m_bValid = m_bSnapshotValid;
    snapshot.m_fPreviousX = m_Snapshot.x;
    snapshot.m_fPreviousY = m_Snapshot.y;
    snapshot.m_fX = m_vPosition.x;
    snapshot.m_fY = m_vPosition.y;
    // The wider of sight and hearing, so one radius covers both senses.
    snapshot.m_fRadius = std::max(m_Values.m_fVisibleRange, m_Values.m_fAudibilityRange);
    m_Snapshot = SPoint2D{m_vPosition.x, m_vPosition.y};
    m_bSnapshotValid = 1;
    return snapshot;
}
