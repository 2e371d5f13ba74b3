// The host steps of the behaviour step: a host holding still to load and unload, units leaving
// their host, a landing ship mooring at its berth and putting its troops ashore; and what a unit
// does when it arrives or loses its host or target.

#include "unitai/CAICinematic.h"

#include "core/CMatrix3.h"
#include "players/CAIGeneral.h"
#include "render/CModel.h"
#include "render/CModelTemplate.h"
#include "things/CRefCounted.h"
#include "units/CAIDescriptionManager.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"

#include <cmath>

namespace
{
// Below this height above the ground a host counts as landed: units get in and out.
constexpr float LANDED_HEIGHT = 0.5f;
// Seconds between two passengers let out by a flying and by a walking transport.
constexpr float FLYING_UNLOAD_PERIOD = 4.0f;
constexpr float WALKING_UNLOAD_PERIOD = 0.5f;
constexpr float STANDING_SPEED = 0.0001f;
constexpr float FADE_TIME = 0.3f;
constexpr float DEGREES_PER_RADIAN = 57.29578f;

float HeightAboveGround(const CEntity* pEntity)
{
    const CAICinematic* pAI = pEntity != nullptr ? pEntity->GetAICinematic() : nullptr;
    return pAI != nullptr ? pAI->m_fHeightAboveGround : 0.0f;
}

// The angle in degrees, 0 to 180, between the unit's heading and the way to the point.
float AngleToPoint(const CAICinematic& ai, const SNavPoint& point)
{
    const float dx = point.x - ai.m_vPosition.x;
    const float dy = point.y - ai.m_vPosition.y;
    if (dx == 0.0f && dy == 0.0f)
        return 0.0f;
    float fDiff = std::atan2(dy, dx) * DEGREES_PER_RADIAN - ai.m_Unit.m_fDirection;
    while (fDiff > 180.0f)
        fDiff -= 360.0f;
    while (fDiff <= -180.0f)
        fDiff += 360.0f;
    return std::fabs(fDiff);
}
} // namespace

bool CAICinematic::StepHostBehaviours(float fDt)
{
    const int nCode = m_tubBehaviour;
    CAICinematic* pHostAI = m_pHost != nullptr ? m_pHost->GetAICinematic() : nullptr;
    switch (nCode)
    {
    case tubIN_WORKHOUSE:
    case tubIN_DRIVE_PLACE:
    case tubIN_GUNNER_PASSIVE:
    case tubIN_PASSENGER:
    case tubIN_LANDINGSHIP:
    {
        if (pHostAI == nullptr || pHostAI->m_tubBehaviour != tubLOAD_SUBJECT || pHostAI->m_nLoadPhase != 1)
            m_bHostLoading = 0;
        if (CheckEnterHost())
            return true;
        // A mobile host waiting to move holds still while the unit gets in.
        if (pHostAI != nullptr && pHostAI->m_nGearCount >= 2 && pHostAI->m_tubBehaviour == tubPATROL_STAY &&
            (!pHostAI->HasDriverPlace() || pHostAI->HasDriver()))
            pHostAI->SetNewBehaviorOnEntity(tubLOAD_SUBJECT, m_pOwner, false, 0, 0);
        return true;
    }
    case tubLOAD_SUBJECT:
    {
        const CAICinematic* pLoaded = m_pHost != nullptr ? m_pHost->GetAICinematic() : nullptr;
        const int nLoaded = pLoaded != nullptr ? pLoaded->m_tubBehaviour : -1;
        if (nLoaded != tubIN_WORKHOUSE && nLoaded != tubIN_DRIVE_PLACE && nLoaded != tubIN_GUNNER_PASSIVE &&
            nLoaded != tubIN_PASSENGER)
        {
            if (!PopOrder(nCode))
                SetBehaviour(m_tubDefaultBehaviour);
            return true;
        }
        if (m_nLoadPhase == 0)
            m_nLoadPhase = 1;
        else if (m_nLoadPhase == 1 && m_fHeightToGo <= 0.0f)
            m_nLoadPhase = 2;
        return true;
    }
    case tubUNLOAD_SUBJECT:
    case tubUNLOAD_PASSENGER:
    {
        if (nCode == tubUNLOAD_SUBJECT)
        {
            const CAICinematic* pLeaving = m_pHost != nullptr ? m_pHost->GetAICinematic() : nullptr;
            const int nLeaving = pLeaving != nullptr ? pLeaving->m_tubBehaviour : -1;
            if (nLeaving != tubOUT_WORKHOUSE && nLeaving != tubOUT_DRIVE_PLACE &&
                nLeaving != tubOUT_GUNNER_PASSIVE && nLeaving != tubOUT_PASSENGER)
            {
                CompleteBehaviour();
                return true;
            }
        }
        else if (m_aPassengers.GetSize() == 0)
        {
            CompleteBehaviour();
            return true;
        }
        if (m_nLoadPhase == 0 && m_fActionDistance < m_pOwner->GetRadius())
            m_nLoadPhase = m_bFly != 0 ? 1 : 2;
        else if (m_nLoadPhase == 1 && m_fHeightToGo <= 0.0f)
            m_nLoadPhase = 2;
        if (m_nLoadPhase == 2 && nCode == tubUNLOAD_PASSENGER && m_Unit.m_fVelocity < STANDING_SPEED &&
            m_aPassengers.GetSize() > 0)
        {
            m_fCountdown -= fDt;
            if (m_fCountdown <= 0.0f)
            {
                CEntity* pFirst = m_aPassengers.GetAt(0);
                if (pFirst->GetAICinematic() != nullptr &&
                    pFirst->GetAICinematic()->m_tubBehaviour == tubPASSENGER)
                    pFirst->GetAICinematic()->SetNewBehaviorOnEntity(tubOUT_PASSENGER, m_pOwner, false, 0, 0);
                m_fCountdown = m_bFly != 0 ? FLYING_UNLOAD_PERIOD : WALKING_UNLOAD_PERIOD;
            }
        }
        return true;
    }
    case tubOUT_BERTH:
    case tubDISEMBARK:
        LeaveHost();
        return true;
    case tubOUT_LANDINGSHIP:
    case tubOUT_WORKHOUSE:
    case tubOUT_DRIVE_PLACE:
    case tubOUT_PASSENGER:
    case tubOUT_GUNNER_PASSIVE:
    {
        if (m_pHost == nullptr)
        {
            CompleteBehaviour();
            return true;
        }
        const float fHostHeight = HeightAboveGround(m_pHost);
        if (m_pOwner->m_pParent != nullptr)
        {
            if (nCode == tubOUT_LANDINGSHIP)
            {
                const bool bMoored = pHostAI != nullptr && pHostAI->m_tubBehaviour == tubIN_BERTH &&
                                     pHostAI->m_nBerthPhase == 4;
                if (bMoored || pHostAI == nullptr || pHostAI->m_bFly == 0 || fHostHeight < LANDED_HEIGHT)
                {
                    GetEntrancePoint(m_vJumpPosition);
                    m_bJumpPending = 1;
                    LeaveHost();
                }
            }
            else if (fHostHeight < LANDED_HEIGHT)
                LeaveHost();
            else if (pHostAI != nullptr)
                pHostAI->SetNewBehaviorOnEntity(tubUNLOAD_SUBJECT, m_pOwner, false, 0, 0);
            return true;
        }
        const bool bHostMoves = pHostAI != nullptr && pHostAI->m_Unit.m_bMove != 0;
        if (bHostMoves || fHostHeight > LANDED_HEIGHT)
            CompleteBehaviour();
        return true;
    }
    case tubIN_BERTH:
    {
        const CAIInfo* pLinks = m_pHost != nullptr ? m_pHost->m_pAIInfo : nullptr;
        if (pLinks == nullptr || pLinks->GetBerthCount() == 0)
        {
            CompleteBehaviour();
            return true;
        }
        const float fAngle = AngleToPoint(*this, m_TargetPoint);
        if (m_nBerthPhase == 0 && m_fActionDistance < 2.0f * m_pOwner->GetRadius() && fAngle < 30.0f)
        {
            m_nBerthPhase = 1;
            m_Unit.SetVelocityLimit(GetWalkSpeed());
        }
        else if (m_nBerthPhase == 1 && (m_fActionDistance < 0.3f || fAngle > 90.0f))
        {
            m_nBerthPhase = 2;
            m_Unit.Stop();
        }
        return true;
    }
    case tubEJECT_TROOPS:
    case tubUNLOAD_ON_WALL:
        StepEjectTroops(fDt);
        return true;
    default:
        return false;
    }
}

void CAICinematic::StepEjectTroops(float fDt)
{
    const SAIDescription* pBrain = GetAIDescription();
    if (m_nEjectPhase == 0 && m_bFly != 0 && pBrain != nullptr)
    {
        const float fReach =
            static_cast<float>(m_aPassengers.GetSize()) * pBrain->m_fLandingDelay * GetMaxSpeed() * 0.5f;
        if (fReach > m_fActionDistance)
        {
            m_nEjectPhase = 1;
            m_fCountdown = 0.0f;
        }
    }
    if (m_nEjectPhase != 1)
        return;
    // The landing animation (a ramp going down, a hatch opening) plays before the first passenger
    // goes; a model without it lets them out at once.
    CModel* pModel = m_pOwner->GetCurrentModel();
    uint32_t nLanding = pBrain != nullptr ? static_cast<uint32_t>(pBrain->m_nLandingAnimation) : 0;
    if (nLanding != 0 && (pModel == nullptr || !pModel->HasAnimation(nLanding)))
        nLanding = 0;
    if (m_aPassengers.GetSize() > 0)
    {
        if (m_bEjectAnimDone == 0 && nLanding != 0)
        {
            if (!pModel->IsAnimationPlaying(nLanding))
            {
                // Half-way through, the event stops the animation with the ramp down
                // (OnActionFrame): from then on the troops go one by one.
                if (CModelTemplate* pTemplate = pModel->GetTemplate())
                    pTemplate->AddAnimationEvent(ACTION_FRAME_EVENT, nLanding,
                                                 0.5f * pModel->GetAnimationLength(nLanding));
                pModel->PlayAnimation(nLanding, 0.0f, 1.0f, CModel::pfONCE);
                pModel->FadeAnimationWeight(nLanding, FADE_TIME, 1.0f);
            }
            return;
        }
        m_fCountdown -= fDt;
        if (m_fCountdown > 0.0f)
            return;
        m_fCountdown = pBrain != nullptr ? pBrain->m_fLandingDelay : 1.0f;
        CEntityPtr passenger(m_aPassengers.GetAt(0));
        m_aPassengers.Remove(passenger.Get());
        if (passenger->GetAICinematic() != nullptr)
            passenger->GetAICinematic()->SetNewBehavior(tubDISEMBARK, false);
        return;
    }
    // Everyone is ashore: the animation runs on from where it stopped (the ramp comes up), and
    // the ship goes back to its berth, else guards here.
    if (nLanding != 0 && !pModel->IsAnimationPlaying(nLanding))
        pModel->PlayAnimation(nLanding, pModel->GetAnimationTime(nLanding), 1.0f,
                              CModel::pfONCE | CModel::pfFADE_OUT_ON_STOP);
    m_bEjectAnimDone = 0;
    CAIGeneral* pGeneral = GetGeneral();
    CEntity* pFactory =
        pGeneral != nullptr
            ? pGeneral->FindLandingshipFactory(SPoint2D{m_vPosition.x, m_vPosition.y}, m_pOwner)
            : nullptr;
    if (!StartMooring(pFactory))
        SetBehaviour(m_tubDefaultBehaviour);
}

bool CAICinematic::StartMooring(CEntity* pFactory)
{
    if (pFactory == nullptr)
        return false;
    SAIOrder order;
    order.m_tub = tubIN_BERTH;
    order.m_pEntity = pFactory;
    order.m_Target = pFactory->GetEntrancePoint(tubIN_BERTH);
    if (StartOrder(&order) == 0)
        return false;
    AddRefTo(order.m_pEntity);
    m_aBehaviorPhase.Clear();
    m_aBehaviorPhase.Append(order);
    return true;
}

bool CAICinematic::MoorAfterBirth()
{
    CAIGeneral* pGeneral = GetGeneral();
    if (pGeneral == nullptr)
        return false;
    CEntity* pFactory = pGeneral->FindLandingshipFactory(SPoint2D{m_vPosition.x, m_vPosition.y}, m_pOwner);
    if (pFactory == nullptr)
        return false;
    // The berth query reads the host: the factory stands in for the time of the question. The
    // slot is swapped without touching counts, as the held host comes back before anything runs.
    CEntity* pHeld = m_pHost;
    m_pHost = pFactory;
    const int nBerth = GetBerthIndex();
    m_pHost = pHeld;
    return nBerth >= 0 && StartMooring(pFactory);
}

void CAICinematic::OnArrive()
{
    switch (m_tubBehaviour)
    {
    case tubIN_BERTH:
        if (m_nBerthPhase == 2)
        {
            const int nBerth = GetBerthIndex();
            if (nBerth < 0)
            {
                CompleteBehaviour();
                return;
            }
            m_pHost->m_pAIInfo->SetBerthShip(nBerth, m_pOwner);
            m_nBerthPhase = 3;
        }
        else if (m_nBerthPhase == 3)
            m_nBerthPhase = 4;
        return;
    case tubEJECT_TROOPS:
    case tubUNLOAD_ON_WALL:
        if (m_nEjectPhase == 0 && m_bFly == 0)
        {
            m_nEjectPhase = 1;
            m_fCountdown = 0.0f;
        }
        return;
    case tubFLY_OUT_FROM_ANGAR:
        if (m_pHost != nullptr && m_pHost->m_pAIInfo != nullptr)
            m_pHost->m_pAIInfo->CloseDoor();
        CompleteBehaviour();
        return;
    case tubOUT_BERTH:
    case tubDISEMBARK:
        if (m_tubBehaviour == tubDISEMBARK)
        {
            const SAIDescription* pBrain = GetAIDescription();
            CModel* pModel = m_pOwner->GetCurrentModel();
            const uint32_t nLaunch =
                pBrain != nullptr ? static_cast<uint32_t>(pBrain->m_nLaunchAnimation) : 0;
            if (pModel != nullptr && nLaunch != 0 && pModel->IsAnimationPlaying(nLaunch))
            {
                pModel->StopAnimation(nLaunch, CModel::smEND_OF_PASS);
                pModel->FadeAnimationWeight(nLaunch, FADE_TIME, 0.0f);
            }
        }
        m_Unit.m_vPosition = m_vPosition;
        CompleteBehaviour();
        return;
    default:
        if (!OnArriveAtWork())
            CompleteBehaviour();
        return;
    }
}

void CAICinematic::OnTargetLost()
{
    m_bHostLoading = 0;
    const int nCode = m_tubBehaviour;
    if (nCode == tubKILL_HIM || nCode == tubCURE_HIM || nCode == tubSELECT_WEAPON_ENTITY)
    {
        m_TargetPoint = GetOwnNavPosition();
        m_fStayDirection = m_Unit.m_fDirection;
    }
    // A harvester whose source or storage is gone looks for the next leg of its trip and keeps
    // its order.
    const SNavPoint here = GetOwnNavPosition();
    if (!OnWorkTargetLost() && !QueueExitOrder(nCode, &here))
    {
        // A passenger of a host that is gone: let go when the host was on the ground; high up it
        // stays where it hangs (it falls with the wreck).
        CEntity* pParent = dynamic_cast<CEntity*>(m_pOwner->m_pParent);
        if (pParent != nullptr && HeightAboveGround(pParent) < LANDED_HEIGHT)
        {
            m_pOwner->Detach(false);
            ResetMoveAnimations();
        }
        if (m_pOwner->m_pParent == nullptr)
        {
            const CModel* pModel = m_pOwner->GetCurrentModel();
            if (pModel != nullptr && pModel->GetOpacity() == 0.0f)
                m_pOwner->SetAlpha(1.0f);
        }
        if (!PopOrder(nCode))
            SetBehaviour(m_tubDefaultBehaviour);
    }
    if (m_nGearCount >= 2)
        m_Unit.SetVelocityLimit(GetSpeedForBehaviour(m_tubBehaviour));
}
