// The idle blocks of the behaviour step: what a unit does by itself between and around its orders.
// Soldiers engage enemies that come near their post and give up a chase that leads too far from it,
// workers flee and repair, healers heal, animals hunt, flee and wander, vehicles without crew stop,
// and the escapes end. Only the host and a single-player game decide; a network client only counts
// its timers down. The one random draw here is the wander's: r1, r2, r3 in that order.

#include "unitai/CAICinematic.h"

#include "core/Random.h"
#include "movement/Proximity.h"
#include "unitai/OrderTargets.h"
#include "units/CAIDescriptionManager.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"
#include "units/UnitLife.h"

#include <cmath>

namespace
{
// The map event of an idle worker of the local player, raised at most every 40 s.
constexpr int MAP_EVENT_IDLE_WORKER = 20;
constexpr float IDLE_NOTICE_PERIOD = 40.0f;
// Escapes from enemies and from an entity end after this long; from a place sooner.
constexpr float ESCAPE_TIME = 3.0f;
constexpr float ESCAPE_POINT_TIME = 1.5f;
// A unit walking back to its post is there within this many of its radii.
constexpr float POST_RADII = 10.0f;
constexpr float TWO_PI = 6.2831855f;

// The classes that run from a fight rather than join it.
bool RunsFromFights(int nClass)
{
    // The bare numbers are unit classes that behave like the worker here. StepEscapes and
    // EndEscape ask this too, so a class added here also stops turning round to fight at the end
    // of an escape.
    return nClass == ucWORKER || nClass == 30 || nClass == 31;
}

bool IsIdleReactionCode(int nCode)
{
    return nCode == tubPATROL_STAY || nCode == tubGO_TO_POINT;
}

// Wider than the idle reaction codes: a unit closing on an enemy or on patrol may also break off
// to heal or repair. For the approach, StartHealing then weighs the patient's distance against the
// enemy's.
bool IsCareCode(int nCode)
{
    return nCode == tubPATROL_STAY || nCode == tubGO_TO_POINT || nCode == tubAPPROACH_TO_TARGET ||
           nCode == tubPATROL_PPM;
}

// Height is ignored, so a unit on a slope above its post still counts as being there. The result
// is squared; callers compare it with a squared limit or take the root themselves.
float PlanarDistanceSq(const CVector3& a, const SNavPoint& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

float PlanarDistanceSq(const CVector3& a, const CVector3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}
} // namespace

// The blocks run in a fixed order and share m_tubBehaviour, so each one sees what the blocks
// before it started. An approach begun by the idle reactions is already tested by StepChase in the
// same step.
void CAICinematic::StepIdleBlocks(float fDt)
{
    m_fIdleNoticeTimer -= fDt;
    if (UnitLife::IsNetworkClient())
        return;
    if (StepCrewCheck())
        return;
    StepIdleNotice();
    StepIdleReactions();
    StepAnimals(fDt);
    // Repair is tried only when healing did not start, because both would put their own order at
    // the front. A firing turret holds back both.
    if (IsCareCode(m_tubBehaviour) && !IsAnyTurretFiring() && !StartHealing())
        StartAutoRepair();
    StepChase();
    StepSimpleStay(fDt);
    StepEscapes(fDt);
}

bool CAICinematic::IsOwnedOrNoAnimal() const
{
    // A negative owner means nobody's unit. Such a unit passes only when its description says it
    // is no animal; without a description it counts as an animal and does not react.
    if (m_pOwner->m_nOwner >= 0)
        return true;
    const SAIDescription* pDescription = GetAIDescription();
    return pDescription != nullptr && pDescription->m_nAnimalKind == akNONE;
}

bool CAICinematic::StepCrewCheck()
{
    if (m_tubBehaviour == m_tubDefaultBehaviour)
        return false;
    // Only driver and gunner places count, passengers do not. With one driver place and two gunner
    // places, nPlaces is 3 and a single crew member is enough to keep the orders. A unit without
    // places, such as a foot soldier, must not be caught by the empty crew test.
    const int nPlaces = GetGunnerPlaceCount() + (HasDriverPlace() ? 1 : 0);
    const int nCrew = GetGunnerCount() + (HasDriver() ? 1 : 0);
    if (nPlaces == 0 || nCrew != 0)
        return false;
    CancelOrders();
    return false;
}

void CAICinematic::StepIdleNotice()
{
    // The timer also runs down while the worker is busy, so one that falls idle after a long job
    // is reported at once, and only then does the full period apply.
    const SAIDescription* pDescription = GetAIDescription();
    if (pDescription == nullptr || pDescription->m_aResourceTools.empty() ||
        !OrderTargets::CanTakeTool(*this) || m_tubBehaviour != m_tubDefaultBehaviour ||
        m_pOwner->m_nOwner != UnitLife::GetLocalPlayer() || !(m_fIdleNoticeTimer < 0.0f))
        return;
    m_fIdleNoticeTimer = IDLE_NOTICE_PERIOD;
    UnitLife::RaiseMapEvent(m_pOwner, MAP_EVENT_IDLE_WORKER);
}

void CAICinematic::StepIdleReactions()
{
    if (!IsIdleReactionCode(m_tubBehaviour) || !IsOwnedOrNoAnimal())
        return;
    const bool bAggressive = m_nAggressiveMode == agAGGRESSIVE;
    const int nClass = m_pOwner->GetUnitClass();
    if (OrderTargets::CanTakeTool(*this))
    {
        if (!bAggressive)
            return;
        // Enemies come before threats; a threat is fled from only when the enemy list is empty.
        CEntity* pFoe = m_aEnemies.GetSize() > 0 ? m_aEnemies.GetAt(0)
                                                 : (m_aThreats.GetSize() > 0 ? m_aThreats.GetAt(0) : nullptr);
        if (pFoe == nullptr)
            return;
        DropAndDestroyCarried(false);
        // The stored point becomes the place where the unit stands before the flight begins,
        // replacing the point of the earlier order.
        m_TargetPoint = GetOwnNavPosition();
        FleeFrom(pFoe, nullptr);
        return;
    }
    // A unit that is not aggressive but has a ranged turret holds its place, while one without a
    // ranged turret still closes in. Classes 30 and 31 never start an approach here.
    if (nClass == 30 || nClass == 31 || (!bAggressive && HasRangedTurret()) || m_aEnemies.GetSize() == 0)
        return;
    // Reach is measured from the post, not from where the unit stands now. StepChase repeats this
    // test, so an enemy accepted here is not dropped again by a different measure.
    if (IsTargetWithinReach(m_aEnemies.GetAt(0), m_TargetPoint))
        StartOwnBehaviour(tubAPPROACH_TO_TARGET);
}

void CAICinematic::StepAnimals(float fDt)
{
    const int nCode = m_tubBehaviour;
    if (m_pOwner->m_nOwner >= 0 || (nCode != tubPATROL_STAY && nCode != tubPATROL_TO_POINT))
        return;
    const SAIDescription* pDescription = GetAIDescription();
    if (pDescription == nullptr ||
        (pDescription->m_nAnimalKind != akPREDATOR && pDescription->m_nAnimalKind != akHERBIVORE))
        return;
    // Enemies win over threats: with both lists filled the animal attacks. The attack replaces the
    // queue, since it is given without appending.
    if (m_aEnemies.GetSize() > 0)
    {
        SetNewBehaviorOnEntity(tubKILL_HIM, m_aEnemies.GetAt(0), false, 0, 0);
        return;
    }
    if (m_aThreats.GetSize() > 0)
    {
        StartOwnBehaviour(tubESCAPE);
        return;
    }
    if (nCode != tubPATROL_STAY)
        return;
    // The countdown runs only while the animal stands, so the time spent walking does not shorten
    // its next rest.
    m_fCountdown -= fDt;
    if (!(m_fCountdown < 0.0f))
        return;
    // Three draws, in this order, whether or not the order is then taken.
    const float r1 = NextRandomFraction();
    const float r2 = NextRandomFraction();
    const float r3 = NextRandomFraction();
    const float a = TWO_PI * r1;
    // The distance grows evenly from 1 to m_fWanderRange and is laid off from the home point, not
    // the present position, so repeated walks cannot drift away. With a range of 21, r1 = 0.25 and
    // r2 = 0.5 the angle is a quarter turn and c = 1 + 0.5 * 20 = 11, a place 11 units from home
    // along y.
    const float c = 1.0f + r2 * (m_fWanderRange - 1.0f);
    const SNavPoint place(m_vHome.x + c * std::cos(a), m_vHome.y + c * std::sin(a), m_vHome.z);
    // This order is never queued; it only lets SetOrderAngle pack the final heading into the value
    // that is passed on.
    SAIOrder heading;
    SetOrderAngle(heading, 360.0f * r3);
    SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &place, heading.m_nValue, false, 0);
}

bool CAICinematic::StartHealing()
{
    if (!OrderTargets::HasHealingTurret(*this) || m_aWoundedFriends.GetSize() == 0 || !CanHealAny())
        return false;
    CEntity* pPatient = m_aWoundedFriends.GetAt(0);
    bool bGo = false;
    if (m_tubBehaviour == tubAPPROACH_TO_TARGET)
    {
        const CVector3& vOwn = m_pOwner->m_vOrigin;
        CEntity* pEnemy = m_aEnemies.GetSize() > 0 ? m_aEnemies.GetAt(0) : nullptr;
        // In the middle of an approach the patient must be strictly nearer than the first enemy.
        // With the enemy 10 away and the patient 6, 100 > 36 and the healer turns aside; at equal
        // distance it goes on.
        bGo = pEnemy != nullptr &&
              PlanarDistanceSq(vOwn, pEnemy->m_vOrigin) > PlanarDistanceSq(vOwn, pPatient->m_vOrigin);
    }
    else
        bGo = m_nAggressiveMode == agAGGRESSIVE || CanHealNow(pPatient);
    if (!bGo)
        return false;
    DropAndDestroyCarried(false);
    StartOwnBehaviour(tubAPPROACH_FOR_CURE);
    // The cure goes in front of the queue, so the orders it interrupts stay behind it and can
    // follow later.
    PushFrontOrder(tubAPPROACH_FOR_CURE, pPatient);
    return true;
}

void CAICinematic::StartAutoRepair()
{
    if (!OrderTargets::CanTakeTool(*this) || m_nAggressiveMode != agAGGRESSIVE)
        return;
    // The first friend that is both repairable and reachable is taken, in list order and not by
    // distance. An unreachable one is skipped so that it cannot block those after it.
    for (int i = 0; i < m_aDamagedFriends.GetSize(); ++i)
    {
        CEntity* pFriend = m_aDamagedFriends.GetAt(i);
        if (!CanRepair(pFriend) ||
            !m_Unit.IsReachable(OrderTargets::GetNavPosition(*pFriend), false, pFriend))
            continue;
        DropAndDestroyCarried(false);
        HoldHost(pFriend);
        StartOwnBehaviour(tubREPAIR);
        PushFrontOrder(tubREPAIR, pFriend);
        return;
    }
}

void CAICinematic::StepChase()
{
    CEntity* pEnemy = m_aEnemies.GetSize() > 0 ? m_aEnemies.GetAt(0) : nullptr;
    if (m_tubBehaviour == tubAPPROACH_TO_TARGET)
    {
        // A unit that is firing is not called back, however far it has come from its post.
        if (IsAnyTurretFiring())
            return;
        // The radius is taken off so that the near edge of the unit is measured: 50 from the post
        // with a radius of 2 gives 48, which a stance radius of 48 still allows.
        const float fFromPost =
            std::sqrt(PlanarDistanceSq(m_Unit.m_vPosition, m_TargetPoint)) - m_pOwner->GetRadius();
        if (fFromPost <= GetStanceRadius() && pEnemy != nullptr && IsTargetWithinReach(pEnemy, m_TargetPoint))
            return;
        StartOwnBehaviour(tubRETRIEVE_TO_BASE_POINT);
        return;
    }
    if (m_tubBehaviour != tubRETRIEVE_TO_BASE_POINT)
        return;
    // On the way back the unit turns on an enemy again only if that enemy is within reach of the
    // post, not merely close to the unit.
    if (pEnemy != nullptr && IsTargetWithinReach(pEnemy, m_TargetPoint))
    {
        StartOwnBehaviour(tubAPPROACH_TO_TARGET);
        return;
    }
    // A radius of 1.5 gives 15, compared as 225 against the squared distance.
    const float fNear = POST_RADII * m_pOwner->GetRadius();
    if (PlanarDistanceSq(m_Unit.m_vPosition, m_TargetPoint) <= fNear * fNear)
        EndOwnBehaviour();
}

void CAICinematic::StepSimpleStay(float fDt)
{
    if (m_tubBehaviour == tubSIMPLE_STAY)
    {
        m_fCountdown -= fDt;
        if (m_fCountdown < 0.0f)
        {
            SAIOrder guard;
            guard.m_tub = tubPATROL_STAY;
            StartOrder(&guard);
        }
        return;
    }
    // The patient is kept in m_pHost, and the cure ends as soon as it is no longer damaged.
    if (m_tubBehaviour == tubCURE_HIM && m_pHost != nullptr && !m_pHost->IsDamaged())
        CompleteBehaviour();
}

void CAICinematic::StepEscapes(float fDt)
{
    const int nCode = m_tubBehaviour;
    if (nCode == tubESCAPE)
    {
        m_fBehaviourTime += fDt;
        // Those that run from fights keep running while any enemy is listed, even past the time
        // limit. The others turn and fight at the first enemy, and a remaining threat alone keeps
        // them running.
        if (RunsFromFights(m_pOwner->GetUnitClass()))
        {
            if (m_aEnemies.GetSize() == 0 && m_fBehaviourTime > ESCAPE_TIME)
                EndEscape();
        }
        else if (m_aEnemies.GetSize() > 0)
            StartOwnBehaviour(tubAPPROACH_TO_TARGET);
        else if (m_aThreats.GetSize() == 0 && m_fBehaviourTime > ESCAPE_TIME)
            StartOwnBehaviour(tubGO_TO_POINT);
        return;
    }
    if (nCode == tubESCAPE_ENTITY)
    {
        const bool bSeen =
            m_pHost != nullptr &&
            IsVisible(m_pHost, m_pOwner, m_vEyePosition, m_mOrientation.GetRow(0), m_Values.m_fVisibleRange,
                      m_Values.m_fAudibilityRange, m_Values.m_fVisibleAngle);
        // The clock stands still while the entity is seen but is not set back, so unseen spells
        // add up: 2 s, then a sighting, then 1.1 s gives 3.1 and ends the escape. A null m_pHost
        // counts as unseen, so the escape still ends.
        if (!bSeen)
            m_fBehaviourTime += fDt;
        if (m_fBehaviourTime > ESCAPE_TIME)
            EndEscape();
        return;
    }
    if (nCode == tubESCAPE_POINT)
    {
        m_fBehaviourTime += fDt;
        if (m_fBehaviourTime > ESCAPE_POINT_TIME)
            EndEscape();
    }
}

void CAICinematic::EndEscape()
{
    if (RunsFromFights(m_pOwner->GetUnitClass()))
        EndOwnBehaviour();
    else if (m_aEnemies.GetSize() > 0)
        StartOwnBehaviour(tubAPPROACH_TO_TARGET);
    else
        StartOwnBehaviour(tubGO_TO_POINT);
}

void CAICinematic::EndOwnBehaviour()
{
    // The entry is popped by the running code, so this must come before the behaviour changes.
    // When nothing is popped, the default behaviour takes over.
    if (!PopOrder(m_tubBehaviour))
        SetBehaviour(m_tubDefaultBehaviour);
}

// Only the queue changes here; the caller starts the behaviour itself. pEntity must not be null,
// as its position is read at once.
void CAICinematic::PushFrontOrder(int nCode, CEntity* pEntity)
{
    SAIOrder order;
    order.m_tub = nCode;
    order.m_Target = OrderTargets::GetNavPosition(*pEntity);
    order.m_pEntity = pEntity;
    // The queued copy owns this reference, so it is given back if the insertion fails.
    AddRefTo(pEntity);
    if (!m_aBehaviorPhase.InsertAt(0, order))
        ReleaseRef(pEntity);
}

void CAICinematic::HoldHost(CEntity* pHost)
{
    // Holding the same host again must not cost the unit its place in that host's visitor queue.
    if (m_pHost == pHost)
        return;
    if (m_pHost != nullptr && m_pHost->m_pAIInfo != nullptr)
        m_pHost->m_pAIInfo->GetVisitorQueue().Remove(m_pOwner);
    // The new reference is taken before the old one is released. Null is a valid argument and
    // simply lets the present host go.
    AddRefTo(pHost);
    ReleaseRef(m_pHost);
    m_pHost = pHost;
}
