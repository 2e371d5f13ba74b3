// The unit's senses: the enemy, friend and obstacle scans, each on its own countdown. Every
// countdown that runs out draws its next length from the one generator, in this order, whether or
// not the scan then finds anything to do: replays depend on the count of draws.

#include "unitai/CAICinematic.h"

#include "core/GameSession.h"
#include "core/Random.h"
#include "movement/NearObstacles.h"
#include "movement/Proximity.h"
#include "navigation/CAIMap.h"
#include "navigation/CEntityContourMaps.h"
#include "navigation/SWayPoint.h"
#include "render/CModel.h"
#include "things/CRefCounted.h"
#include "unitai/OrderTargets.h"
#include "unitai/UnitScans.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"
#include "units/UnitLife.h"

namespace
{
// The enemy scan runs every 0.9 to 1.3 s, the friend scan every 1.1 to 1.5 s; the obstacle scan
// every (1 - AI power) x 0.3 s.
constexpr float ENEMY_SCAN_BASE = 0.9f;
constexpr float FRIEND_SCAN_BASE = 1.1f;
constexpr float SCAN_SPAN = 0.4f;
constexpr float OBSTACLE_SCAN_SCALE = 0.3f;
// The map event of a local unit that sees enemies.
constexpr int MAP_EVENT_ENGAGED = 14;

// The behaviours whose unit does not pick targets of its own.
bool KeepsItsTarget(int nCode)
{
    return (nCode >= 1 && nCode <= 4) || (nCode >= 27 && nCode <= 30) || (nCode >= 34 && nCode <= 38) ||
           (nCode >= 40 && nCode <= 47) || (nCode >= 50 && nCode <= 53) || nCode == 59 || nCode == 60;
}

} // namespace

void CAICinematic::UpdateEyePosition()
{
    if (m_pOwner == nullptr)
        return;
    m_mOrientation = m_pOwner->m_mOrientation;
    const CVector3 vOrigin = m_pOwner->m_vOrigin;
    if (m_bEyeOffsetSet == 0)
    {
        m_vEyeOffset = CVector3(0.0f, 0.0f, 0.0f);
        CModel* pModel = m_pOwner->GetCurrentModel();
        CMatrix4 mEye;
        if (m_nEyesBarrel != 0 && pModel != nullptr && pModel->GetAttachmentMatrix(m_nEyesBarrel, &mEye))
            m_vEyeOffset = CVector3(mEye.m[3][0], mEye.m[3][1], mEye.m[3][2]) - vOrigin;
        m_bEyeOffsetSet = 1;
    }
    m_vEyePosition = vOrigin + m_vEyeOffset;
}

void CAICinematic::Sense(float fDt)
{
    m_fEnemyScanTimer -= fDt;
    if (m_fEnemyScanTimer < 0.0f)
    {
        m_fEnemyScanTimer = ENEMY_SCAN_BASE + SCAN_SPAN * NextRandomFraction();
        ScanEnemies();
    }
    m_fFriendScanTimer -= fDt;
    if (m_fFriendScanTimer < 0.0f)
    {
        m_fFriendScanTimer = FRIEND_SCAN_BASE + SCAN_SPAN * NextRandomFraction();
        ScanFriends();
    }
    m_fPathTimer -= fDt;
    if (m_fPathTimer < 0.0f)
    {
        // The draw is kept although this countdown does not use it: every scan draws once.
        (void)NextRandomFraction();
        const float fPower = GetAIPower();
        m_fPathTimer = (1.0f - fPower) * OBSTACLE_SCAN_SCALE;
        ScanObstacles();
    }
    else
    {
        RaiseToRecordedSurfaces();
    }
}

void CAICinematic::ScanEnemies()
{
    m_aEnemies.RemoveAll();
    m_aThreats.RemoveAll();
    m_aCandidates.RemoveAll();
    m_nScannedCheckedAt = 0;
    if (CanScan())
        CollectVisibleEnemies(m_pOwner, m_vEyePosition, m_mOrientation.GetRow(0), m_Values.m_fVisibleRange,
                              m_Values.m_fAudibilityRange, m_Values.m_fVisibleAngle, m_aCandidates);
    if (!KeepsItsTarget(m_tubBehaviour) && m_bCalm == 0)
        ChooseTarget(&m_aCandidates, &m_aEnemies, &m_aThreats);
    const int32_t bEngaged = m_aCandidates.GetSize() == 0 ? 0 : 1;
    if (bEngaged != m_bEngaged)
    {
        m_bEngaged = bEngaged;
        UpdateCombatAnimations();
        m_Unit.SetVelocityLimit(GetSpeedForBehaviour(m_tubBehaviour));
    }
    m_aCandidates.RemoveAll();
}

void CAICinematic::ScanFriends()
{
    m_aWoundedFriends.RemoveAll();
    m_aDamagedFriends.RemoveAll();
    m_aIdleFriends.RemoveAll();
    m_nWoundedCheckedAt = 0;
    m_nScannedCheckedAt = 0;
    for (uint8_t& bNear : m_abHeroNear)
        bNear = 0;
    if (!CanScan())
        return;
    const bool bHealer = OrderTargets::HasHealingTurret(*this);
    const bool bWorker = m_pOwner->GetUnitClass() == ucWORKER;
    if (m_bEngaged == 0 && m_pOwner->m_nSelectionGroup == 0 && !bHealer && !bWorker)
        return;
    CollectFriendsAround(m_pOwner, m_Values.m_fScreamRadius, m_aIdleFriends, m_aWoundedFriends,
                         m_aDamagedFriends, m_abHeroNear);
    // A new scan with enemies in sight alerts the friends at once.
    m_fAlarmTimer = -1.0f;
    UpdateAlarm(-1.0f);
    if (m_bEngaged != 0 && m_pOwner->m_nOwner == UnitLife::GetLocalPlayer())
        UnitLife::RaiseMapEvent(m_pOwner, MAP_EVENT_ENGAGED);
    if (bHealer)
        FilterHealable(m_aWoundedFriends);
    if (bWorker)
        FilterReachable(m_aDamagedFriends);
}

bool CAICinematic::CanScan() const
{
    if (Behaviours::IsInHost(m_tubBehaviour) || m_bCalm != 0 || m_tubBehaviour == tubSIMPLE_STAY)
        return false;
    if (m_pOwner->m_nOwner >= 0)
        return true;
    const SAIDescription* pDescription = GetAIDescription();
    return pDescription != nullptr &&
           (pDescription->m_nAnimalKind == akPREDATOR || pDescription->m_nAnimalKind == akHERBIVORE);
}

void CAICinematic::FilterHealable(CEntityVector& aList) const
{
    for (int i = aList.GetSize() - 1; i >= 0; --i)
    {
        CEntity* pEntity = aList.GetAt(i);
        if (pEntity != m_pOwner && !OrderTargets::CanHealTarget(*this, *pEntity))
            aList.RemoveAt(i);
    }
    SNavPoint position;
    m_Unit.GetNavPosition(position);
    aList.SortByDistance(CVector3(position.x, position.y, position.z));
}

void CAICinematic::FilterReachable(CEntityVector& aList) const
{
    aList.SortByDistance(m_pOwner->m_vOrigin);
    while (aList.GetSize() > 0)
    {
        CEntity* pNearest = aList.GetAt(0);
        if (pNearest == m_pOwner || IsReachable(OrderTargets::GetNavPosition(*pNearest), false, pNearest))
            return;
        aList.RemoveAt(0);
    }
}

void CAICinematic::ScanObstacles()
{
    LeaveWalkSurface();
    if (Behaviours::IsInHost(m_tubBehaviour))
        return;
    CEntity* pHost = nullptr;
    int32_t nContour = m_nWalkOnContour;
    float fCeiling = 0.0f;
    CollectNearObstacles(m_pOwner, m_Unit.m_Reach.m_fSide, m_Unit.m_pTarget.Get(), m_Unit.m_aObstacles,
                         &m_Unit.m_nAvoidState, pHost, nContour, fCeiling);
    // A flyer keeps above the tallest building it passes over.
    if (fCeiling > m_fSurfaceHeight)
        m_fSurfaceHeight = fCeiling;
    // A woodcutter also keeps the tree it works at among its obstacles.
    const SAIDescription* pAI = GetAIDescription();
    if (m_tubBehaviour == tubHARVEST && m_Harvest.m_nResourceType == rtWOOD && m_pHost != nullptr &&
        pAI != nullptr && !pAI->m_aResourceTools.empty())
    {
        SNearObstacle record;
        record.m_pEntity = m_pHost;
        if (m_Unit.m_aObstacles.Add(record) >= 0)
            AddRefTo(m_pHost);
    }
    SetWalkOnEntity(pHost, pHost != nullptr ? nContour : -1);
    // On a deck the footprints of the map's buildings are the deck's business, not the unit's.
    const CEntity* pDeck = m_WalkOnEntity.Get();
    if (pDeck != nullptr && pDeck->m_pContourMaps != nullptr && pDeck->m_pContourMaps->GetMapCount() > 0)
    {
        for (int i = m_Unit.m_aObstacles.GetSize() - 1; i >= 0; --i)
        {
            CEntity* pEntity = m_Unit.m_aObstacles[i].m_pEntity;
            if (pEntity == nullptr || (pEntity->m_dwEntityFlags & efIN_AI_MAP) == 0)
                continue;
            m_Unit.m_aObstacles.RemoveAt(i);
            ReleaseRef(pEntity);
        }
    }

    // A walker with no surface under it also keeps clear of the map's own obstacles near its way.
    if (m_bFly == 0 && m_nGearCount >= 2 && m_WalkOnEntity.Get() == nullptr)
    {
        CAIMap* pMap = OrderTargets::GetAIMap();
        if (pMap == nullptr)
            return;
        static CDynArray<SWayPoint> s_aRects{10};
        s_aRects.RemoveAll();
        const CUnit::SReach& reach = m_Unit.m_Reach;
        const SRect2D rc = {reach.m_fTop, reach.m_fLeft, reach.m_fTop - reach.m_fSide,
                            reach.m_fLeft + reach.m_fSide};
        pMap->GetObstaclesInRect(true, rc, s_aRects);
        for (const SWayPoint& way : s_aRects)
        {
            SNearObstacle record;
            record.m_Rect = {way.afPoint[0], way.afPoint[1], way.afPoint[2], way.afPoint[3]};
            m_Unit.m_aObstacles.Add(record);
        }
        s_aRects.RemoveAll();
    }
}
