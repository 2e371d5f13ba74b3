// The unit AI on a network: the send step that raises on the world's event feed what changed since
// the last walk and extra state it raised (while someone listens), the walk animation set and the
// dead state it announces, and a client mirror's appliers, which start the same walks on the
// client's copy of the unit.
//
// The send step compares in the values the clients decode, so a standing unit whose packed state
// did not change costs no traffic however often it runs. Nothing here draws a random number or
// feeds the simulation: a game hosted and a game played alone step alike.

#include "unitai/CAICinematic.h"

#include "core/Geometry2D.h"
#include "effects/WorldEvents.h"
#include "movement/Proximity.h"
#include "movement/SectorQueries.h"
#include "navigation/CAIMap.h"
#include "navigation/CEntityContourMaps.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "unitai/CAITurret.h"
#include "unitai/OrderTargets.h"
#include "unitai/SAIOrder.h"
#include "units/AnimationNames.h"
#include "units/BehaviourCodes.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "world/CGameClock.h"
#include "world/CGameTables.h"

#include <cmath>
#include <cstring>

namespace
{
// A turn on the spot this large is sent; below this speed a unit counts as turning on the spot.
constexpr float SENT_TURN = 2.0f;
constexpr float ON_THE_SPOT_SPEED = 0.1f;
// A change of the distance left beyond this many diameters is sent.
constexpr float SENT_DISTANCE_DIAMETERS = 3.0f;
// A standing unit is sent again once it stands this many diameters from where it was reported.
constexpr float SENT_STAND_DIAMETERS = 2.0f;
// The decoded target moved when a coordinate changed by this much.
constexpr float SAME_POINT = 0.001f;
// A walk to within this of the action point is the general's own order: the clients get the point
// alone, guaranteed, and find its surface themselves.
constexpr float ORDERED_POINT_RANGE = 2.0f;
// The turn factors of the burden sets 1 and 2.
constexpr float LOAD_TURN_FACTOR = 0.3f;
constexpr float TOOL_TURN_FACTOR = 0.7f;
// A passenger higher than this above the ground stays on its parent when it dies.
constexpr float DETACH_HEIGHT = 0.5f;

SMapExtent GetMapExtent()
{
    const CAIMap* pMap = OrderTargets::GetAIMap();
    return pMap != nullptr ? SMapExtent::FromRect(pMap->GetMapRect()) : SMapExtent{};
}

float GetMapDiagonal()
{
    const CAIMap* pMap = OrderTargets::GetAIMap();
    return pMap != nullptr ? pMap->GetMapDiagonal() : 0.0f;
}

// A hosted game stops telling its clients about units while a mission script shows its loading
// screen or a picture, as the generals stop.
bool IsPausedByScript()
{
    return g_GameClock.IsHeldByScriptScreen();
}

// The two headings' difference folded into [0, 180].
float HeadingGap(float fA, float fB)
{
    const float d = std::fabs(fA - fB);
    return d > 180.0f ? 360.0f - d : d;
}

// The target as the clients decode it; the height follows from the owner and the place, so two
// records with the same owner and place decode to the same height.
struct SDecodedWalk
{
    float x;
    float y;
    int32_t nOwner;
    int nPart;
};

SDecodedWalk Decode(const SServerWalkTo& walk, uint8_t byOwnerHigh, const SMapExtent& extent)
{
    return {walk.GetX(extent), walk.GetY(extent), walk.GetOwner(byOwnerHigh), walk.GetOwnerPart()};
}

// The height of the point on the owner's walkable surface when the owner is an entity with one,
// else the landscape's (0 without landscape).
float DecodeHeight(int32_t nOwner, int nPart, float x, float y)
{
    const SPoint2D p{x, y};
    if (nOwner >= 0 && g_GameTables.m_pThingRegistry != nullptr)
    {
        const CThing* pThing = g_GameTables.m_pThingRegistry->FindEntity(static_cast<uint32_t>(nOwner));
        const CEntity* pOwner = static_cast<const CEntity*>(pThing);
        const CEntityContourMaps* pMaps =
            pOwner != nullptr && !pOwner->IsRemoved() ? pOwner->m_pContourMaps : nullptr;
        if (pMaps != nullptr && static_cast<uint32_t>(nPart) < pMaps->GetMapCount())
            return pMaps->GetContourHeight(static_cast<uint32_t>(nPart), p, nullptr, nullptr);
    }
    const float fGround = GetGroundHeight(p);
    return fGround < 0.0f ? 0.0f : fGround;
}
} // namespace

SServerWalkTo CAICinematic::MakeServerWalkTo(uint8_t& byOwnerHigh)
{
    SServerWalkTo walk;
    int nState = susACTING;
    bool bWalking = false;
    if (m_pOwner->m_pParent != nullptr)
        nState = susATTACHED;
    else if (IsIdle())
        nState = susIDLE;
    else
        bWalking = m_Unit.m_bMove != 0 || m_Unit.m_bFace != 0;
    const bool bBirthExit = nState == susACTING &&
                            (m_tubBehaviour == tubOUT_BIRTHHOUSE || m_tubBehaviour == tubFLY_OUT_FROM_ANGAR);

    float fX = 0.0f;
    float fY = 0.0f;
    int32_t nOwner = -1;
    int nPart = 0;
    if (m_tubBehaviour == tubESCAPE || m_tubBehaviour == tubESCAPE_ENTITY ||
        m_tubBehaviour == tubESCAPE_POINT)
    {
        // The controller's braking point, worked out here without filling its cache: the cache is
        // part of the step's state, and the send step must leave a hosted game stepping as a game
        // played alone.
        SPoint2D vBraking{m_Unit.m_vPosition.x, m_Unit.m_vPosition.y};
        const int nGears = m_Unit.GetGearCount();
        if (m_Unit.m_bBrakingPointValid != 0)
            vBraking = m_Unit.m_vBrakingPoint;
        else if (nGears > 0)
            CUnit::GetPointAhead(vBraking, m_Unit.m_vPosition.x, m_Unit.m_vPosition.y,
                                 m_Unit.GetEntitySize() +
                                     m_Unit.GetBrakingDistanceFrom(m_Unit.GetGearSpeed(nGears - 1)),
                                 m_Unit.m_fDirection);
        fX = vBraking.x;
        fY = vBraking.y;
    }
    else
    {
        const CEntity* pDeck = m_WalkOnEntity.Get();
        if (pDeck != nullptr && pDeck->m_dwId != 0 && m_nWalkOnContour >= 0)
        {
            nOwner = static_cast<int32_t>(pDeck->m_dwId);
            nPart = m_nWalkOnContour;
        }
        const CVector3 vPoint = nState == susIDLE ? m_pOwner->m_vOrigin : m_Unit.m_vTargetPoint;
        fX = vPoint.x;
        fY = vPoint.y;
    }
    walk.SetFlags(nState, bWalking, bBirthExit, nPart);
    walk.SetOwner(nOwner, byOwnerHigh);
    walk.SetPosition(fX, fY, GetMapExtent());
    walk.SetSpeed(m_Unit.m_fVelocityLimit);
    return walk;
}

void CAICinematic::SendStateChanges(bool)
{
    SendChanges(true);
}

void CAICinematic::SendWalkChanges()
{
    SendChanges(false);
}

void CAICinematic::SendChanges(bool bExtraInfo)
{
    // The records last raised are kept only while someone listens, so that a game nobody
    // listens to keeps the state it always had.
    if (!WorldEvents::IsListened() || m_pOwner->m_dwId == 0 || IsPausedByScript())
        return;
    const SMapExtent extent = GetMapExtent();
    uint8_t byOwnerHigh = 0;
    const SServerWalkTo walk = MakeServerWalkTo(byOwnerHigh);

    // The last record sent names its owner by the full id the host kept; the clients read the
    // same, so comparing the records' owner fields with the host's high bits is exact.
    const SServerWalkTo& sentWalk = m_ServerWalkTo;
    const int nState = walk.GetUnitState();
    const float fDiameter = m_pOwner->GetDiameter();
    const SDecodedWalk now = Decode(walk, byOwnerHigh, extent);
    const SDecodedWalk sent = Decode(sentWalk, byOwnerHigh, extent);
    const bool bSameOwner = std::memcmp(walk.m_abyOwner, sentWalk.m_abyOwner, sizeof(walk.m_abyOwner)) == 0 &&
                            now.nPart == sent.nPart;
    const bool bChangeState = nState != sentWalk.GetUnitState();
    const bool bChangeWalk = nState == susACTING && walk.IsWalking() != sentWalk.IsWalking();
    const bool bChangeActionPoint =
        nState == susACTING &&
        (std::fabs(now.x - sent.x) >= SAME_POINT || std::fabs(now.y - sent.y) >= SAME_POINT || !bSameOwner);
    const float fStandX = now.x - sent.x;
    const float fStandY = now.y - sent.y;
    const float fStandLimit = SENT_STAND_DIAMETERS * fDiameter;
    const bool bChangeNonActionPoint =
        nState == susIDLE && fStandX * fStandX + fStandY * fStandY > fStandLimit * fStandLimit;

    if ((bChangeState || bChangeWalk || bChangeActionPoint || bChangeNonActionPoint) &&
        m_nLastWalkToUpdate != m_nUpdateCount)
    {
        bool bToPos = false;
        if (bChangeActionPoint && walk.IsWalking() && GetGeneral() != nullptr)
        {
            const float dx = now.x - m_ActionPoint.x;
            const float dy = now.y - m_ActionPoint.y;
            const float dz = DecodeHeight(now.nOwner, now.nPart, now.x, now.y) - m_ActionPoint.z;
            bToPos = dx * dx + dy * dy + dz * dz <= ORDERED_POINT_RANGE * ORDERED_POINT_RANGE;
        }
        m_nLastWalkToUpdate = m_nUpdateCount;
        m_ServerWalkTo = walk;
        WorldEvents::Raise(SUnitWalkEvent{m_pOwner->m_dwId, &m_ServerWalkTo, byOwnerHigh, bToPos});
    }
    // The walk half alone (a walker's every update) works out nothing of the rest.
    if (!bExtraInfo)
        return;
    const SAddInfoForClientAI info = MakeAddInfoForClientAI();
    const SAddInfoForClientAI& sentInfo = m_AddInfoForClientAI;
    const float fDiagonal = GetMapDiagonal();
    const bool bChangeDirection = m_Unit.m_fVelocity < ON_THE_SPOT_SPEED &&
                                  HeadingGap(info.GetHeading(), sentInfo.GetHeading()) >= SENT_TURN;
    const bool bChangeDistToPoint =
        std::fabs(info.GetDistToPoint(fDiagonal) - sentInfo.GetDistToPoint(fDiagonal)) >
        SENT_DISTANCE_DIAMETERS * fDiameter;
    const bool bChangeNeedAlt = info.m_byAltitude != sentInfo.m_byAltitude;
    if (bChangeDirection || bChangeDistToPoint || bChangeNeedAlt)
    {
        m_AddInfoForClientAI = info;
        WorldEvents::Raise(SUnitAddInfoEvent{m_pOwner->m_dwId, &m_AddInfoForClientAI});
    }
}

void CAICinematic::SendChangeAnim(uint8_t bySet)
{
    if (m_pOwner->m_dwId != 0)
        WorldEvents::Raise(SWalkAnimSetEvent{m_pOwner->m_dwId, bySet});
}

void CAICinematic::SetSpeedLimit(float fSpeed)
{
    const float fWalk = GetWalkSpeed();
    const float fFull = GetMaxSpeed();
    float fLimit = fSpeed < fWalk ? fWalk : fSpeed;
    if (fLimit > fFull)
        fLimit = fFull;
    m_Unit.SetVelocityLimit(fLimit);
    SendStateChanges(false);
}

// ---- The client's mirror ----

void CAICinematic::ClientWalkTo(const SServerWalkTo& walk, uint8_t byOwnerHigh)
{
    if (!CEntity::IsNetClient())
        return;
    m_ServerWalkTo = walk;
    const SMapExtent extent = GetMapExtent();
    const SDecodedWalk target = Decode(walk, byOwnerHigh, extent);
    SAIOrder order;
    order.m_tub = tubGO_TO_POINT;
    order.m_Target =
        SNavPoint(target.x, target.y, DecodeHeight(target.nOwner, target.nPart, target.x, target.y),
                  target.nOwner, target.nPart);
    SetOrderAngle(order, m_Unit.m_fDirection);
    switch (walk.GetUnitState())
    {
    case susATTACHED:
        m_Unit.Stop();
        ResetMoveAnimations();
        break;
    case susIDLE:
    {
        const float dx = target.x - m_pOwner->m_vOrigin.x;
        const float dy = target.y - m_pOwner->m_vOrigin.y;
        const float fLimit = SENT_STAND_DIAMETERS * m_pOwner->GetDiameter();
        if (dx * dx + dy * dy > fLimit * fLimit)
            StartOrder(&order);
        break;
    }
    default:
        if (walk.IsWalking())
        {
            StartOrder(&order);
            SetSpeedLimit(walk.GetSpeed());
        }
        else
        {
            CancelOrders();
            m_Unit.Stop();
        }
        break;
    }
}

void CAICinematic::ClientWalkToPos(const SPackedMapPos& position)
{
    if (!CEntity::IsNetClient())
        return;
    const SMapExtent extent = GetMapExtent();
    const float fX = UnpackMapFraction(position.m_wX, extent.m_fMinX, extent.m_fMaxX);
    const float fY = UnpackMapFraction(position.m_wY, extent.m_fMinY, extent.m_fMaxY);
    const float fGround = GetGroundHeight(SPoint2D{fX, fY});
    const CVector3 vPoint(fX, fY, fGround < 0.0f ? 0.0f : fGround);
    // The surface under the point, when a deck or platform near the unit holds one.
    CEntity* pHost = nullptr;
    const int nContour = FindHostContourAt(m_pOwner, vPoint, pHost);
    SAIOrder order;
    order.m_tub = tubGO_TO_POINT;
    if (pHost != nullptr && nContour >= 0 && pHost->m_dwId != 0)
        order.m_Target =
            SNavPoint(fX, fY, DecodeHeight(static_cast<int32_t>(pHost->m_dwId), nContour, fX, fY),
                      static_cast<int32_t>(pHost->m_dwId), nContour);
    else
        order.m_Target = SNavPoint(vPoint.x, vPoint.y, vPoint.z);
    SetOrderAngle(order, m_Unit.m_fDirection);
    StartOrder(&order);
}

void CAICinematic::SetSpecWalkAnim(int nSet)
{
    if (!CEntity::IsNetClient() || m_nGearCount < 2 || nSet < 0 || nSet > 2)
        return;
    if (nSet == 0)
    {
        RestoreWalkAnimations();
        SetSpeedLimit(GetSpeedForBehaviour(m_tubDefaultBehaviour));
        return;
    }
    const uint32_t nWalk = FindAnimationId("WalkBurden1");
    SetWalkAnimations(FindAnimationId("IdleBurden1"), nWalk, FindAnimationId("TurnBurden1"), nWalk,
                      nSet == 1 ? LOAD_TURN_FACTOR : TOOL_TURN_FACTOR);
    float fSpeed = GetWalkSpeed();
    if (m_nSpeedMode == smWALK || m_nSpeedMode == smRUN || m_nSpeedMode == smFULL)
        fSpeed = GetSpeedForBehaviour(m_tubBehaviour);
    else if (Behaviours::IsInHost(m_tubBehaviour))
        fSpeed = m_pSpeedGears != nullptr ? m_pSpeedGears[0].m_fSpeed : 0.0f;
    else if (m_pCarried == nullptr && IsEngaged())
        fSpeed = GetMaxSpeed();
    SetSpeedLimit(fSpeed);
}

// ---- The dead state ----

void CAICinematic::SetAIDead()
{
    VacateHostPlace(m_tubBehaviour);
    CAgent* pParent = m_pOwner->m_pParent;
    if (pParent != nullptr && pParent->HasAnyClassBit(cbENTITY) && m_fHeightAboveGround < DETACH_HEIGHT)
    {
        m_pOwner->Detach();
        const CModel* pModel = m_pOwner->GetCurrentModel();
        if (pModel != nullptr && pModel->GetOpacity() == 0.0f)
            m_pOwner->SetAlpha(1.0f);
    }
    // The crew and the passengers die with their machine; each death may take the unit off the
    // list, so the list is walked from a copy.
    CDynArray<CEntity*> aAboard(4);
    if (m_pDriver != nullptr)
    {
        m_pDriver->AddRef();
        aAboard.Add(m_pDriver);
    }
    for (int i = 0; i < m_aPassengers.GetSize(); ++i)
        if (CEntity* pPassenger = m_aPassengers.GetAt(i))
        {
            pPassenger->AddRef();
            aAboard.Add(pPassenger);
        }
    for (CEntity* pUnit : aAboard)
    {
        pUnit->SetAlpha(0.0f);
        if (!EntityRefs::IsDeadOrDying(pUnit))
        {
            pUnit->Kill(false);
            pUnit->Destroy();
        }
        pUnit->Release();
    }
    for (CAITurret* pTurret : m_aTurrets)
    {
        pTurret->KillGunners(true);
        pTurret->ResetAttack();
    }
    m_aBehaviorPhase.Clear();
    if (m_pOwner->m_dwId != 0)
        WorldEvents::Raise(SUnitAIDeadEvent{m_pOwner->m_dwId});
    m_bDead = 1;
    if (CEntity::IsNetClient())
    {
        m_Unit.Stop();
        StopMoveAnimations();
    }
}
