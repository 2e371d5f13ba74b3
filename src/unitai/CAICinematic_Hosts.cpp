// Entering a host: completing the entry at once, changing the place or turning back when the host
// is full, hostile or not ready, the script shortcuts that put a unit into a host, and hanging a
// unit on its host and taking it off again.

#include "unitai/CAICinematic.h"

#include "core/CMatrix4.h"
#include "render/CModel.h"
#include "things/CRefCounted.h"
#include "unitai/CAITurret.h"
#include "unitai/CFactory.h"
#include "units/AreEnemies.h"
#include "units/CAIDescriptionManager.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"

namespace
{
// A worker in a house hangs at this bone of the house; a unit on a host by its own point 40.
constexpr int HOUSE_BONE = 71;
constexpr float FADE_TIME = 0.3f;

// The place inside a host that an entering code leads to; -1 for other codes.
int InHostCode(int nCode)
{
    switch (nCode)
    {
    case tubIN_WORKHOUSE:
    case tubWORK_IN_HOUSE:
        return tubWORK_IN_HOUSE;
    case tubIN_FACTORY:
    case tubWORK_IN_FACTORY:
        return tubWORK_IN_FACTORY;
    case tubIN_DRIVE_PLACE:
    case tubDRIVE:
        return tubDRIVE;
    case tubIN_GUNNER_PASSIVE:
    case tubGUNNER_PASSIVE:
        return tubGUNNER_PASSIVE;
    case tubIN_PASSENGER:
    case tubPASSENGER:
        return tubPASSENGER;
    case tubIN_LANDINGSHIP:
    case tubLANDINGSHIP_PASSENGER:
        return tubLANDINGSHIP_PASSENGER;
    default:
        return -1;
    }
}

// The leaving code that undoes an entering one; -1 for other codes.
int LeavingCode(int nCode)
{
    switch (nCode)
    {
    case tubIN_WORKHOUSE:
        return tubOUT_WORKHOUSE;
    case tubIN_DRIVE_PLACE:
        return tubOUT_DRIVE_PLACE;
    case tubIN_GUNNER_PASSIVE:
        return tubOUT_GUNNER_PASSIVE;
    case tubIN_PASSENGER:
        return tubOUT_PASSENGER;
    case tubIN_LANDINGSHIP:
        return tubOUT_LANDINGSHIP;
    default:
        return -1;
    }
}

bool HasFreeGunnerPlace(const CAICinematic& host)
{
    return host.GetGunnerCount() < host.GetGunnerPlaceCount();
}

bool HasFreeDrivePlace(const CAICinematic& host)
{
    return host.HasDriverPlace() && host.m_pDriver == nullptr;
}

// What an entry into a place gives the unit: the bone it hangs at (0 none), the stand animation
// it plays (0 none) and whether it is hidden.
struct SPlace
{
    int nBone = 0;
    int nAnimation = 0;
    int bHidden = 0;
};
} // namespace

int CAICinematic::EnterHostAtOnce(int nCode, CEntity* pHost)
{
    if (pHost == nullptr)
    {
        CompleteBehaviour();
        return m_tubBehaviour;
    }
    HoldHost(pHost);
    if (CheckEnterHost())
        return m_tubBehaviour;

    CAICinematic* pHostAI = pHost->GetAICinematic();
    const SAIDescription* pHostBrain = pHostAI != nullptr ? pHostAI->GetAIDescription() : nullptr;
    SPlace place;
    switch (InHostCode(nCode))
    {
    case tubWORK_IN_HOUSE:
    {
        // Another occupant keeps its place: taking it over would leave that one inside for good.
        CAIInfo* pLinks = pHost->GetAIInfo();
        if (pLinks == nullptr || (pLinks->GetOccupant() != nullptr && pLinks->GetOccupant() != m_pOwner))
            return m_tubBehaviour;
        pLinks->SetOccupant(m_pOwner);
        SetBehaviour(tubWORK_IN_HOUSE);
        if (const SUnitDescription* pType = pHost->GetDescription())
        {
            place.nAnimation = pType->m_nWorkerAnim;
            place.bHidden = pType->m_bHideWorker;
        }
        place.nBone = HOUSE_BONE;
        break;
    }
    case tubWORK_IN_FACTORY:
    {
        CAIInfo* pLinks = pHost->GetAIInfo();
        CFactory* pFactory = pLinks != nullptr ? pLinks->GetFactory() : nullptr;
        if (pFactory == nullptr || pFactory->AddWorker(m_pOwner) < 0)
        {
            const bool bInPassage = m_Unit.m_StateMovingInHouse != mhFIRST || IsFinishingHandOver();
            if (!bInPassage)
            {
                CompleteBehaviour();
                return m_tubBehaviour;
            }
            // Already in the doorway: the unit turns round and comes out again.
            m_pOwner->SetAlpha(1.0f);
            if (m_aBehaviorPhase.GetSize() == 1)
            {
                SAIOrder copy = m_aBehaviorPhase[0];
                copy.m_pPatrolPoints = nullptr;
                AddRefTo(copy.m_pEntity);
                m_aBehaviorPhase.Append(copy);
            }
            if (m_aBehaviorPhase.IsEmpty())
            {
                SAIOrder out;
                out.m_pEntity = pHost;
                AddRefTo(pHost);
                m_aBehaviorPhase.Append(out);
            }
            m_aBehaviorPhase[0].m_tub = tubOUT_FACTORY;
            const SAIOrder front = m_aBehaviorPhase[0];
            StartOrder(&front);
            return m_tubBehaviour;
        }
        SetBehaviour(tubWORK_IN_FACTORY);
        place.bHidden = 1;
        break;
    }
    case tubDRIVE:
        if (pHostAI == nullptr || !pHostAI->HasDriverPlace() ||
            (pHostAI->m_pDriver != nullptr && pHostAI->m_pDriver != m_pOwner))
            return m_tubBehaviour;
        if (pHostAI->m_pDriver == nullptr)
        {
            AddRefTo(m_pOwner);
            pHostAI->m_pDriver = m_pOwner;
        }
        SetBehaviour(tubDRIVE);
        if (pHostBrain != nullptr)
        {
            place.nAnimation = pHostBrain->m_nDriverIdleAnimation;
            place.nBone = pHostBrain->m_nDriverBone;
            place.bHidden = pHostBrain->m_bDriverHidden;
        }
        break;
    case tubPASSENGER:
        if (pHostAI == nullptr)
            return m_tubBehaviour;
        // A unit already aboard (it comes back after a type change) keeps its place.
        if (pHostAI->m_aPassengers.Find(m_pOwner) < 0)
        {
            if (!pHostAI->HasFreePassengerPlaces(GetCrewCount() + 1))
                return m_tubBehaviour;
            pHostAI->m_aPassengers.Add(m_pOwner);
        }
        SetBehaviour(tubPASSENGER);
        place.nBone = pHostBrain != nullptr ? pHostBrain->m_nPassengerBone : 0;
        place.bHidden = 1;
        break;
    case tubLANDINGSHIP_PASSENGER:
        if (pHostAI == nullptr)
            return m_tubBehaviour;
        if (pHostAI->m_aPassengers.Find(m_pOwner) < 0)
        {
            if (!pHostAI->HasFreeLandingPlace())
                return m_tubBehaviour;
            pHostAI->m_aPassengers.Add(m_pOwner);
        }
        SetBehaviour(tubLANDINGSHIP_PASSENGER);
        place.nBone = pHostBrain != nullptr ? pHostBrain->m_nLandingBone : 0;
        place.bHidden = 1;
        break;
    case tubGUNNER_PASSIVE:
        if (pHostAI == nullptr)
            return m_tubBehaviour;
        if (!pHostAI->IsGunner(m_pOwner) &&
            !pHostAI->TakeGunnerPlace(m_pOwner, place.nBone, place.nAnimation, place.bHidden))
            return m_tubBehaviour;
        if (pHostAI->IsGunner(m_pOwner))
            for (int i = 0; i < pHostAI->GetTurretCount(); ++i)
                if (pHostAI->GetTurret(i)->GetGunnerPlaceData(m_pOwner, place.nBone, place.nAnimation,
                                                              place.bHidden))
                    break;
        SetBehaviour(tubGUNNER_PASSIVE);
        break;
    default:
        return m_tubBehaviour;
    }

    CMatrix4 mBone;
    CModel* pHostModel = pHost->GetCurrentModel();
    if (place.nBone != 0 && pHostModel != nullptr && pHostModel->GetAttachmentMatrix(place.nBone, &mBone))
        AttachToHost(pHost, place.nBone);

    m_aBehaviorPhase.Clear();
    if (place.bHidden != 0)
        m_pOwner->SetAlpha(0.0f);
    ResetMoveAnimations();
    if (place.bHidden == 0)
    {
        uint32_t nStand = static_cast<uint32_t>(place.nAnimation);
        if (nStand == 0 && m_nGearCount >= 2)
            nStand = GetStandAnimation();
        CModel* pModel = m_pOwner->GetCurrentModel();
        if (nStand != 0 && pModel != nullptr && pModel->HasAnimation(nStand))
        {
            pModel->PlayAnimation(nStand, 0.0f, 1.0f, CModel::pfLOOP);
            pModel->FadeAnimationWeight(nStand, FADE_TIME, 1.0f);
        }
    }
    pHost->SetTeamNumber(m_pOwner->m_nOwner);
    return m_tubBehaviour;
}

void CAICinematic::ReenterHost()
{
    if (m_pHost != nullptr)
        EnterHostAtOnce(m_tubBehaviour, m_pHost);
}

namespace
{
// The shortcuts' common form: a transparent unit is made opaque, the host held, the entry run.
bool PutInto(CAICinematic& ai, CEntity* pHost, int nCode)
{
    if (pHost == nullptr)
        return false;
    const CModel* pModel = ai.m_pOwner->GetCurrentModel();
    if (pModel != nullptr && pModel->GetOpacity() == 0.0f)
        ai.m_pOwner->SetAlpha(1.0f);
    ai.HoldHost(pHost);
    return ai.EnterHostAtOnce(nCode, pHost) == InHostCode(nCode);
}
} // namespace

bool CAICinematic::PutIntoHouse(CEntity* pHost)
{
    return PutInto(*this, pHost, tubWORK_IN_HOUSE);
}

bool CAICinematic::PutIntoDrivePlace(CEntity* pHost)
{
    return PutInto(*this, pHost, tubIN_DRIVE_PLACE);
}

bool CAICinematic::PutIntoGunnerPlace(CEntity* pHost)
{
    return PutInto(*this, pHost, tubIN_GUNNER_PASSIVE);
}

bool CAICinematic::PutIntoTransport(CEntity* pHost)
{
    return PutInto(*this, pHost, tubIN_PASSENGER);
}

bool CAICinematic::PutIntoLandingShip(CEntity* pHost)
{
    return PutInto(*this, pHost, tubIN_LANDINGSHIP);
}

bool CAICinematic::CheckEnterHost()
{
    const int nCode = m_tubBehaviour;
    if (m_pHost == nullptr || LeavingCode(nCode) < 0)
        return false;
    const CAICinematic* pHostAI = m_pHost->GetAICinematic();
    const bool bEnemy = AreEnemies(m_pOwner, m_pHost);
    const int nPersons = GetCrewCount() + 1;
    bool bProblem = bEnemy;
    switch (nCode)
    {
    case tubIN_WORKHOUSE:
    {
        const CAIInfo* pLinks = m_pHost->m_pAIInfo;
        const CEntity* pOccupant = pLinks != nullptr ? pLinks->GetOccupant() : nullptr;
        bProblem = bProblem || (pOccupant != nullptr && pOccupant != m_pOwner);
        break;
    }
    case tubIN_PASSENGER:
        bProblem = bProblem || pHostAI == nullptr || !pHostAI->HasFreePassengerPlaces(nPersons);
        break;
    case tubIN_LANDINGSHIP:
        bProblem = bProblem || pHostAI == nullptr || !pHostAI->IsLandingShipReadyLoad();
        break;
    case tubIN_DRIVE_PLACE:
        bProblem = bProblem || pHostAI == nullptr ||
                   (pHostAI->m_pDriver != nullptr && pHostAI->m_pDriver != m_pOwner);
        break;
    case tubIN_GUNNER_PASSIVE:
        bProblem =
            bProblem || pHostAI == nullptr || (!pHostAI->IsGunner(m_pOwner) && !HasFreeGunnerPlace(*pHostAI));
        break;
    default:
        break;
    }
    if (!bProblem)
        return false;

    // Another place of the same host. An enemy host has none to offer: every place of it is the
    // enemy's, and trying them in turn would never end.
    int nOther = -1;
    if (!bEnemy && pHostAI != nullptr)
    {
        const bool bGunner = HasFreeGunnerPlace(*pHostAI);
        const bool bDriver = HasFreeDrivePlace(*pHostAI);
        const bool bRoom = pHostAI->HasFreePassengerPlaces(nPersons);
        if (nCode == tubIN_PASSENGER)
            nOther = bGunner ? tubIN_GUNNER_PASSIVE : (bDriver ? tubIN_DRIVE_PLACE : -1);
        else if (nCode == tubIN_DRIVE_PLACE)
            nOther = bGunner ? tubIN_GUNNER_PASSIVE : (bRoom ? tubIN_PASSENGER : -1);
        else if (nCode == tubIN_GUNNER_PASSIVE)
            nOther = bDriver ? tubIN_DRIVE_PLACE : (bRoom ? tubIN_PASSENGER : -1);
    }
    if (nOther >= 0)
    {
        if (!m_aBehaviorPhase.IsEmpty())
            m_aBehaviorPhase[0].m_tub = nOther;
        // The running behaviour follows the order, so the walk ends in the new place.
        SetBehaviour(nOther);
        return true;
    }

    // Turn back.
    if (m_aBehaviorPhase.GetSize() == 1)
        m_aBehaviorPhase.Append(SAIOrder());
    const bool bInPassage = m_Unit.m_StateMovingInHouse != mhFIRST || IsFinishingHandOver();
    if (bInPassage)
    {
        const int nLeave = LeavingCode(nCode);
        if (!m_aBehaviorPhase.IsEmpty())
            m_aBehaviorPhase[0].m_tub = nLeave;
        SetBehaviour(nLeave);
    }
    else
        CompleteBehaviour();
    return true;
}

// Out of the house, vehicle or ship the unit is in, at once, standing guard; false when it is in
// none.
bool CAICinematic::DetachFromHost()
{
    CEntity* pHost = m_pHost;
    if (pHost == nullptr && m_pOwner->m_pParent == nullptr)
        return false;
    // The host may hold the last reference to us and we to it: both stay while the links go.
    const CEntityPtr keepHost(pHost);
    const CEntityPtr keepSelf(m_pOwner);
    CAICinematic* pHostAI = pHost != nullptr ? pHost->GetAICinematic() : nullptr;
    // A vehicle or ship lets its driver, passenger or gunner go (which leaves the bone too); a
    // house only had us on its bone.
    if (pHostAI == nullptr || !pHostAI->RemoveCrewMember(m_pOwner))
        LeaveHost();
    if (pHost != nullptr)
        if (CAIInfo* pLinks = pHost->m_pAIInfo)
        {
            if (pLinks->GetOccupant() == m_pOwner)
                pLinks->SetOccupant(nullptr);
            pLinks->GetVisitorQueue().Remove(m_pOwner);
        }
    HoldHost(nullptr);
    // Out in the open the unit stands guard: an in-host behaviour would wait to get out first.
    m_aBehaviorPhase.Clear();
    StartGuard();
    return true;
}

// Out of its host, or else its orders dropped and its default behaviour started.
void CAICinematic::Reset()
{
    if (!DetachFromHost())
        CancelOrders();
}
