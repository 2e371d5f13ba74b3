// The unit AI's per-tick update: the locomotion controller in one to ten sub-steps, placement and
// flight, dead units falling, the behaviour step once per update, and the host's resend of a
// standing unit's state.

#include "unitai/CAICinematic.h"

#include "core/GameSession.h"
#include "core/Random.h"
#include "movement/Proximity.h"
#include "movement/SectorQueries.h"
#include "navigation/CAIMap.h"
#include "players/AIStatistics.h"
#include "render/CModel.h"
#include "things/CAgent.h"
#include "things/Prefetch.h"
#include "unitai/CAITurret.h"
#include "unitai/OrderTargets.h"
#include "units/CAIDescriptionManager.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/LifeChanges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Below this AI power every unit moves in one sub-step.
constexpr float LOW_AI_POWER = 0.1f;
// Above these AI powers a unit's update period is a tenth, else a fifth of a second.
constexpr float HIGH_AI_POWER = 0.8f;
constexpr float MEDIUM_AI_POWER = 0.3f;
// Sub-steps per world unit covered in an update, and the most an update takes.
constexpr float SUB_STEPS_PER_UNIT = 10.0f;
constexpr unsigned MAX_EXTRA_SUB_STEPS = 9;
// A standing unit's state goes out again this often on a host (seconds), below this speed.
constexpr float RESEND_PERIOD = 0.8f;
constexpr float STANDING_SPEED = 0.01f;
// Animations of dying flyers: the flight pose, the fall and the lying after it.
constexpr uint32_t ANIM_FLIGHT_POSE = 0x1000F;
constexpr uint32_t ANIM_FALLING = 0x10069;
constexpr uint32_t ANIM_FALLEN = 0x1006A;
constexpr uint32_t ANIM_STAND = 0x10001;
// A falling unit drops this fast, until it is this close above what is under it.
constexpr float FALL_SPEED = 15.0f;
constexpr float LANDED_HEIGHT = 0.3f;
constexpr float FADE_TIME = 0.3f;
// How long the birth exits last before the unit stands.
constexpr float BIRTH_EXIT_TIME = 1.0f;

// Switches the movement animation to nAnim at fSpeed: the one before it fades out, a playing one
// cross-fades into the new one, else the new one starts looped at a random phase (one draw).
// Most sub-steps keep the animation and its speed: the model is looked up only for a change.
void ChangeMoveAnimation(CAICinematic& ai, uint32_t nAnim, float fSpeed)
{
    const uint32_t nPresent = static_cast<uint32_t>(ai.m_nMoveAnim);
    if (nAnim == nPresent && fSpeed == ai.m_fAnimSpeed)
        return;
    CModel* pModel = ai.m_pOwner->GetCurrentModel();
    if (nAnim == nPresent)
    {
        if (pModel != nullptr)
            pModel->SetAnimationSpeed(nAnim, fSpeed);
        ai.m_fAnimSpeed = fSpeed;
        return;
    }
    const uint32_t nPrevious = static_cast<uint32_t>(ai.m_nPrevMoveAnim);
    if (pModel != nullptr && nPrevious != 0 && nPrevious != nAnim && pModel->IsAnimationPlaying(nPrevious))
        pModel->FadeAnimationWeight(nPrevious, FADE_TIME, 0.0f);
    ai.m_nPrevMoveAnim = ai.m_nMoveAnim;
    if (pModel != nullptr && nPresent != 0 && pModel->IsAnimationPlaying(nPresent))
    {
        pModel->CrossFadeAnimations(nPresent, nAnim);
    }
    else
    {
        const float r = NextRandomFraction();
        if (pModel != nullptr)
        {
            pModel->PlayAnimation(nAnim, r * ai.GetAnimationLength(nAnim), 1.0f, CModel::pfLOOP);
            pModel->SetAnimationWeight(nAnim, 0.0f);
            pModel->FadeAnimationWeight(nAnim, FADE_TIME, 1.0f);
        }
    }
    ai.m_nMoveAnim = static_cast<int32_t>(nAnim);
    if (pModel != nullptr)
        pModel->SetAnimationSpeed(nAnim, fSpeed);
    ai.m_fAnimSpeed = fSpeed;
}
} // namespace

int CAICinematic::GetUpdatePeriod() const
{
    // A unit among others steps often, so that it gives way, pushes and steers past them on time.
    if (m_Unit.m_aObstacles.GetSize() > 0 || m_pOwner->m_nSelectionGroup != 0)
        return prTENTH;
    // Every unit steps at least twice a second: a longer step would carry a walker past its goal
    // and round corners its path goes round.
    const float fPower = GetAIPower();
    if (fPower > HIGH_AI_POWER)
        return prTENTH;
    return fPower > MEDIUM_AI_POWER ? prFIFTH : prHALF;
}

void CAICinematic::PrefetchForUpdate(int nStep) const
{
    switch (nStep)
    {
    case 0:
        Prefetch(m_Unit.m_aObstacles.GetData(), sizeof(SNearObstacle) * m_Unit.m_aObstacles.GetSize());
        Prefetch(m_aTurrets.GetData(), sizeof(CAITurret*) * m_aTurrets.GetSize());
        Prefetch(m_aBehaviorPhase.begin(), sizeof(SAIOrder) * m_aBehaviorPhase.GetSize());
        if (m_pSpeedGears != nullptr && m_nGearCount > 0)
            Prefetch(m_pSpeedGears, sizeof(SAISpeedGear) * static_cast<size_t>(m_nGearCount));
        break;
    case 1:
        // The purge tests every order's entity and every near entity each sub-step.
        for (const SAIOrder& order : m_aBehaviorPhase)
            if (order.m_pEntity != nullptr)
                order.m_pEntity->PrefetchLiveness();
        for (const SNearObstacle& obstacle : m_Unit.m_aObstacles)
            if (obstacle.m_pEntity != nullptr)
                obstacle.m_pEntity->PrefetchLiveness();
        for (const CAITurret* pTurret : m_aTurrets)
            Prefetch(pTurret, sizeof(CAITurret));
        break;
    default:
        for (const CAITurret* pTurret : m_aTurrets)
            pTurret->PrefetchForPurge(nStep - 2);
        break;
    }
}

void CAICinematic::Update(CVector3* pPosition, const CVector3* pDisplacement, CMatrix3* pOrientation,
                          CVector3* pFinalPosition, float fDt)
{
    if (pPosition == nullptr)
        return;
    ++m_nUpdateCount;

    const bool bGears = m_nGearCount >= 2 && m_pSpeedGears != nullptr;
    const float fSpeed = bGears ? m_Unit.m_fVelocity : 0.0f;
    unsigned nExtra = 0;
    // Up to 0.1 world units a sub-step; the float goes through a clamp before it becomes a count.
    const float fCovered = fSpeed * fDt * SUB_STEPS_PER_UNIT;
    if (fCovered > 0.0f)
        nExtra = fCovered >= static_cast<float>(MAX_EXTRA_SUB_STEPS) ? MAX_EXTRA_SUB_STEPS
                                                                     : static_cast<unsigned>(fCovered);
    const int nSteps = GetAIPower() < LOW_AI_POWER ? 1 : static_cast<int>(nExtra) + 1;
    const float fSubDt = fDt / static_cast<float>(nSteps);
    const CVector3 vSubStep = pDisplacement != nullptr ? *pDisplacement * (1.0f / static_cast<float>(nSteps))
                                                       : CVector3(0.0f, 0.0f, 0.0f);
    AIStatistics::AddUpdateSteps(nSteps);

    CVector3 p = *pPosition;
    for (int k = 0; k < nSteps; ++k)
    {
        m_bFirstSubStep = k == 0 ? 1 : 0;
        PurgeReferences();
        const bool bDead =
            (m_pOwner->m_dwEntityFlags & efDEAD) != 0 || (CEntity::IsNetClient() && m_bDead != 0);
        if (bDead)
            p = StepDead(p, vSubStep, pOrientation, fSubDt);
        else
            p = StepAlive(p, vSubStep, pOrientation, fSubDt);
        *pPosition = p;
        if (m_pOwner->IsRemoved())
            break;
    }

    if (pFinalPosition != nullptr)
        *pFinalPosition = p;
    if (fDt > 0.0f)
        m_vVelocity = (p - m_vLastPosition) * (1.0f / fDt);
    m_vLastPosition = p;
    m_fNetSendTime += fDt;
    if (CEntity::IsNetHost() && m_fNetSendTime > RESEND_PERIOD && m_Unit.m_fVelocity < STANDING_SPEED)
    {
        m_fNetSendTime = 0.0f;
        SendStateChanges(false);
    }
    else if (CEntity::IsNetHost() && m_Unit.m_bMove != 0)
    {
        // A walker's steering point moves on inside the sub-steps: the clients hear of a changed
        // walk once an update. Its heading and distance left wait for the path follower's and
        // the behaviours' reports: a turn while walking is the client's own.
        SendWalkChanges();
    }
}

CVector3 CAICinematic::StepDead(const CVector3& vPosition, const CVector3& vSubStep, CMatrix3* pOrientation,
                                float fDt)
{
    CVector3 p = vPosition;
    if (m_nMoveAnim == 0)
        m_nPrevMoveAnim = 0;
    if (m_bFirstSubStep != 0)
    {
        CEntity* pHost = nullptr;
        const int nContour = FindHostContour(m_pOwner, pHost);
        SetWalkOnEntity(pHost, nContour);
    }
    if (m_bFly == 0)
    {
        CVector3 vPlaced = p + vSubStep;
        ComputePlacement(p + vSubStep, vPlaced, pOrientation);
        return vPlaced;
    }
    // A dead flyer drops until it lies on what is under it.
    CModel* pModel = m_pOwner->GetCurrentModel();
    if (pModel != nullptr && m_nPrevMoveAnim != static_cast<int32_t>(ANIM_FALLEN))
    {
        if (pModel->GetAnimationWeight(ANIM_FLIGHT_POSE) == 1.0f)
            pModel->FadeAnimationWeight(ANIM_FLIGHT_POSE, FADE_TIME, 0.0f);
    }
    const float fUnder = m_WalkOnEntity.Get() != nullptr ? m_fSurfaceHeight : GetGroundHeight({p.x, p.y});
    if (p.z - fUnder > LANDED_HEIGHT)
    {
        p.z -= FALL_SPEED * fDt;
        if (pModel != nullptr && !pModel->IsAnimationPlaying(ANIM_FALLING))
        {
            pModel->PlayAnimation(ANIM_FALLING, 0.0f, 1.0f, CModel::pfLOOP);
            pModel->SetAnimationWeight(ANIM_FALLING, 0.0f);
            pModel->FadeAnimationWeight(ANIM_FALLING, FADE_TIME, 1.0f);
        }
        if (pModel != nullptr)
            pModel->StopAnimation(ANIM_FALLEN, 0);
    }
    else if (pModel != nullptr && !pModel->IsAnimationPlaying(ANIM_FALLEN))
    {
        pModel->FadeAnimationWeight(ANIM_FALLING, FADE_TIME, 0.0f);
        pModel->PlayAnimation(ANIM_FALLEN, 0.0f, 1.0f, CModel::pfONCE);
        pModel->SetAnimationWeight(ANIM_FALLEN, 0.0f);
        pModel->FadeAnimationWeight(ANIM_FALLEN, FADE_TIME, 1.0f);
    }
    if (pOrientation != nullptr)
        *pOrientation = m_pOwner->m_mOrientation;
    m_vPosition = p;
    return p;
}

CVector3 CAICinematic::StepAlive(const CVector3& vPosition, const CVector3& vSubStep, CMatrix3* pOrientation,
                                 float fDt)
{
    CVector3 p = vPosition;
    CVector3 vMove = vSubStep;
    if (m_bJumpPending != 0)
    {
        p = m_vJumpPosition;
        vMove = CVector3(0.0f, 0.0f, 0.0f);
        m_bJumpPending = 0;
    }
    else if (m_bFly != 0)
    {
        vMove = m_pOwner->m_mOrientation.GetRow(0) * (fDt * m_fFlightSpeed);
    }

    const bool bDriverless = m_bHasDrivePlace != 0 && m_pDriver == nullptr && !CEntity::IsNetClient();
    // The goal rules read the action point: fresh for this update, so an order given since the
    // last one is not taken for reached at its old point.
    if (m_bFirstSubStep != 0)
        UpdateActionPoint(fDt);
    if (!bDriverless && !Behaviours::IsInHost(m_tubBehaviour))
        StepLocomotion(p, vMove, fDt);
    m_vPosition = GetGroundContactPoint(m_Unit.m_vPosition);

    uint32_t nAnim = 0;
    float fAnimSpeed = 1.0f;
    CVector3 vPlaced = m_vPosition;
    if (m_bFly == 0)
    {
        nAnim = GetMoveAnimation(fAnimSpeed);
        if (m_tubBehaviour == tubDISEMBARK)
        {
            // Walking down the ship: fall onto the deck or the ground, then the walk is done.
            if (m_bFirstSubStep != 0)
            {
                CEntity* pHost = nullptr;
                const int nContour = FindHostContour(m_pOwner, pHost);
                SetWalkOnEntity(pHost, nContour);
            }
            const float fUnder = m_WalkOnEntity.Get() != nullptr ? m_fSurfaceHeight : m_fGroundHeight;
            if (m_vPosition.z > fUnder + LANDED_HEIGHT)
            {
                m_vPosition.z -= FALL_SPEED * fDt;
            }
            else
            {
                m_vPosition.z = fUnder;
                OnArrive();
            }
            vPlaced = m_vPosition;
        }
        else
        {
            // The contact point's height is the ground's at the same x and y, and nothing since
            // has changed the terrain.
            ComputePlacementOnGround(m_vPosition, m_vPosition.z, vPlaced, pOrientation);
        }
    }
    else
    {
        nAnim = GetFlightAnimation(fAnimSpeed);
        // The flyer keeps its own height: the controller's position with the height reached so far.
        const CVector3 vFlight(m_Unit.m_vPosition.x, m_Unit.m_vPosition.y, p.z);
        vPlaced = UpdateFlight(vFlight, pOrientation, fDt);
        m_vPosition = vPlaced;
    }

    if (m_pOwner->m_pParent == nullptr)
    {
        if (nAnim == 0 && m_nGearCount < 2)
            nAnim = ANIM_STAND;
        if (nAnim != 0)
            ChangeMoveAnimation(*this, nAnim, fAnimSpeed);
    }
    UpdateMovingAnimations();
    if (m_bFirstSubStep != 0)
        StepBehaviour(fDt);
    return vPlaced;
}

#ifdef CASTELON_CHECK_LIFE_CHANGES
void CAICinematic::CheckSkippedPurge(const CEntityVector& list, const char* pszList, bool bWounded) const
{
    // The purge of a list was skipped because no life changed since it was last purged: a full
    // purge must then drop nothing. One that would drop an entry shows a write of hit points, of
    // the maximum or of a life that did not note itself, and a replay or a resumed game would part
    // from the unbroken one at that point.
    CEntityVector copy(list);
    if (bWounded)
        CEntity::DropUndamaged(copy, false);
    else
        copy.PurgeDead(true);
    if (copy.GetSize() == list.GetSize())
        return;
    std::fprintf(stderr,
                 "LifeChanges: unit %u (type %d) kept %d of its %s that a purge drops; a change of life went "
                 "unnoted\n",
                 m_pOwner != nullptr ? m_pOwner->m_dwId : 0u, m_pOwner != nullptr ? m_pOwner->m_nType : -1,
                 list.GetSize() - copy.GetSize(), pszList);
    std::abort();
}
#endif

void CAICinematic::PurgeReferences()
{
    if (m_WalkOnEntity.Get() != nullptr && m_WalkOnEntity->IsRemoved())
    {
        m_WalkOnEntity = nullptr;
        m_nWalkOnContour = -1;
    }
    // Orders on lost entities go whole; the running one ends as if done, so the next one starts.
    for (int i = m_aBehaviorPhase.GetSize() - 1; i >= 0; --i)
    {
        const CEntity* pEntity = m_aBehaviorPhase[i].m_pEntity;
        if (pEntity == nullptr || !(pEntity->IsRemoved() || (pEntity->m_dwEntityFlags & efDEAD) != 0))
            continue;
        // A harvest goes on to another source when its ordered one dies (the host purge below).
        if (i == 0 && m_aBehaviorPhase[0].m_tub == m_tubBehaviour && m_tubBehaviour != tubHARVEST)
        {
            CompleteBehaviour();
            i = m_aBehaviorPhase.GetSize();
            continue;
        }
        m_aBehaviorPhase[i].Release();
        m_aBehaviorPhase.RemoveAt(i);
    }
    if (m_pCarried != nullptr && m_pCarried->IsRemoved())
    {
        ReleaseRef(m_pCarried);
        m_pCarried = nullptr;
    }
    if (m_pTool != nullptr && m_pTool->IsRemoved())
    {
        ReleaseRef(m_pTool);
        m_pTool = nullptr;
    }
    if (m_pDriver != nullptr && EntityRefs::IsDeadOrDying(m_pDriver))
    {
        ReleaseRef(m_pDriver);
        m_pDriver = nullptr;
        m_Unit.Stop();
    }
    if (m_pHost != nullptr && (m_pHost->IsRemoved() || (m_pHost->m_dwEntityFlags & efDEAD) != 0))
    {
        if (CAIInfo* pInfo = m_pHost->GetAIInfo())
            pInfo->GetVisitorQueue().Remove(m_pOwner);
        ReleaseRef(m_pHost);
        m_pHost = nullptr;
        if ((m_pOwner->m_dwEntityFlags & efDEAD) == 0)
            OnTargetLost();
    }
    // Most of these lists are empty in most sub-steps. One look at each in turn: a loop over a list
    // of the lists would build that list on the stack every sub-step.
    const auto purgeDead = [](CEntityVector& list)
    {
        if (list.GetSize() > 0)
            list.PurgeDead(true);
    };
    // The lists the scans fill hold only living entities until some entity dies or leaves, which
    // the life-change count sees: on the host they are looked at again only after it moved. A
    // skipped purge would have dropped nothing, so the others' order is kept.
    const bool bNetClient = CEntity::IsNetClient();
    const uint64_t nChanges = LifeChanges::GetCount();
    const bool bScannedStale = bNetClient || m_nScannedCheckedAt != nChanges;
    if (bScannedStale)
    {
        purgeDead(m_aEnemies);
        purgeDead(m_aThreats);
    }
#ifdef CASTELON_CHECK_LIFE_CHANGES
    else
    {
        CheckSkippedPurge(m_aEnemies, "enemies", false);
        CheckSkippedPurge(m_aThreats, "threats", false);
        CheckSkippedPurge(m_aIdleFriends, "idle friends", false);
    }
#endif
    purgeDead(m_aPassengers);
    purgeDead(m_aAlarm);
    if (bScannedStale)
    {
        purgeDead(m_aIdleFriends);
        m_nScannedCheckedAt = bNetClient ? 0 : nChanges;
    }
    // One pass drops the lost and the healed alike (a dead one is no longer damaged), and the
    // network state is looked up once. A healed friend is still in the world, which holds it:
    // letting it go here rather than after the lists below frees nothing sooner. On the host the
    // pass runs only when some entity's life changed since every friend listed was found damaged:
    // in a battle most sub-steps of most units see no such change, and the pass would read two or
    // three cache lines of each of some fifty friends.
    if (m_aWoundedFriends.GetSize() > 0)
    {
        if (bNetClient || m_nWoundedCheckedAt != nChanges)
        {
            CEntity::DropUndamaged(m_aWoundedFriends, bNetClient);
            m_nWoundedCheckedAt = bNetClient ? 0 : nChanges;
        }
#ifdef CASTELON_CHECK_LIFE_CHANGES
        else
            CheckSkippedPurge(m_aWoundedFriends, "wounded friends", true);
#endif
    }
    if (m_aDamagedFriends.GetSize() > 0)
    {
        m_aDamagedFriends.PurgeDead(true);
        for (int i = m_aDamagedFriends.GetSize() - 1; i >= 0; --i)
        {
            if (!CanRepair(m_aDamagedFriends.GetAt(i)))
                m_aDamagedFriends.RemoveAt(i);
        }
    }
    m_Unit.DropRemovedObstacles();
    for (int i = 0; i < m_aTurrets.GetSize(); ++i)
        m_aTurrets[i]->PurgeDead();
}

void CAICinematic::StepBehaviour(float fDt)
{
    UpdateEyePosition();
    Sense(fDt);
    UpdateActionPoint(fDt);
    UpdateTurrets(fDt);
    // Standing in water drowns: the ground under the feet lies below the water's level there. Most
    // units stand where there is no water, so the level is looked up before the ground.
    const SPoint2D vFeet{m_vPosition.x, m_vPosition.y};
    float fLevel = 0.0f;
    if (GetWaterLevelAt(vFeet, fLevel) && GetGroundHeight(vFeet) < fLevel)
        m_pOwner->Damage(nullptr, 0, DROWNING_DAMAGE * fDt, &m_vPosition, -1, 0, nullptr, nullptr, true);
    UpdateAlarm(fDt);
    UpdateDoors();
    StepIdleBlocks(fDt);
    if (StepHostBehaviours(fDt))
        return;
    StepLeastBehaviours(fDt);
    StepWork(fDt);
}

void CAICinematic::StepLeastBehaviours(float fDt)
{
    if (m_tubBehaviour == tubOUT_BIRTHHOUSE || m_tubBehaviour == tubFLY_OUT_FROM_ANGAR)
    {
        m_fBehaviourTime += fDt;
        if (m_fBehaviourTime >= BIRTH_EXIT_TIME)
            CompleteBehaviour();
        return;
    }
}
