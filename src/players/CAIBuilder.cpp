/*
 * Runs the building side of a computer player: orders wait in a list, get a site when placed, and
 * leave the list once the site is a finished building. Update drives this in a fixed sequence:
 * dead entities go first, idle units look for jobs, then repairs and finished orders are closed,
 * and builders are asked for or returned according to HasWork. Orders, repair targets and the
 * fortress plan together make up that work. New orders and repairs don't wait for Update but may
 * pull builders from other jobs at once through the shared scratch list, which each user empties
 * again.
 */
#include "players/CAIBuilder.h"

#include "core/CBinaryFile.h"
#include "core/GameSession.h"
#include "players/AIDebugText.h"
#include "players/CAIGeneral.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// The most builders a script may ask for; a count from outside data beyond it is damage.
constexpr int32_t MAX_BUILDERS = 10000;
// The debug overlay's room below the build plan, in line steps: the lumber, stone and iron chiefs'
// lines, each after its gap (CAIGeneral::DrawDebugInfo), and the last one's own height.
constexpr int LINES_BELOW_PLAN = 8;

// An order keeps the same entity from site to building, so this flag alone tells the two apart.
bool IsFinished(const CEntity* pEntity)
{
    return (pEntity->m_dwEntityFlags & efBUILT) != 0;
}

// Left squared for comparing; GetTownRadius takes one root at the end.
float GroundDistanceSq(SPoint2D a, SPoint2D b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}
} // namespace

CAIBuilder::~CAIBuilder()
{
    m_aBuildOrders.RemoveAll();
    m_vecScratch.RemoveAll();
    m_vecRepairs.RemoveAll();
    m_Fortress.Clear();
}

bool CAIBuilder::CanGiveUpUnit(CEntity*)
{
    return true;
}

void CAIBuilder::ClearUnits()
{
    CAICommander::ClearUnits();
    m_aBuildOrders.RemoveAll();
    m_vecScratch.RemoveAll();
    m_vecRepairs.RemoveAll();
    // Just the references to pieces go. The destructor and a failed load use Clear instead, which
    // drops the plan too.
    m_Fortress.ReleasePieces();
}

bool CAIBuilder::HasWork() const
{
    const bool bBuildWork =
        m_aBuildOrders.GetSize() > 0 || (m_Fortress.IsPlanned() && !m_Fortress.IsFortressComplete());
    // Disabling building masks orders and wall but not repairs: with three orders and one damaged
    // building a disabled chief still has work.
    return (bBuildWork && m_bDisableBuild == 0) || m_vecRepairs.GetSize() > 0;
}

void CAIBuilder::ReleaseDeadWallPieces()
{
    // Wall pieces are held by the plan and not by the chief's lists, so the PurgeDead calls in
    // Update don't reach them.
    for (int nSide = 0; nSide < m_Fortress.GetSideCount(); ++nSide)
    {
        const int nElements = static_cast<int>(m_Fortress.GetSide(nSide).aElements.size());
        for (int i = 0; i < nElements; ++i)
        {
            SWallElementInfo* pElement = m_Fortress.GetElement({nSide, i});
            if (pElement->pPiece && EntityRefs::IsDeadOrDying(pElement->pPiece.Get()))
                pElement->pPiece = nullptr;
        }
    }
}

void CAIBuilder::ReportFinishedOrders()
{
    for (int i = 0; i < m_aBuildOrders.GetSize();)
    {
        // Held here through the notifications, because the search below compares against this
        // entity after the order list may have changed.
        CEntityPtr pBuilding(m_aBuildOrders.GetEntity(i));
        if (!pBuilding || !IsFinished(pBuilding.Get()))
        {
            ++i;
            continue;
        }
        // A copy, as the callbacks below may shift or drop the entry at this index.
        const SBuildOrder order = GetOrder(i);
        if (IsChiefKind(order.m_nPriority))
            if (CAICommander* pChief = m_pGeneral->GetChief(order.m_nPriority))
                pChief->OnBuildingComplete(order.m_nType, pBuilding.Get());
        m_pGeneral->OnBuildingBuilt(order.m_nType, pBuilding.Get());
        // The notifications may add or drop orders: the finished one is found again by its site.
        for (int j = 0; j < m_aBuildOrders.GetSize(); ++j)
            if (m_aBuildOrders.GetEntity(j) == pBuilding.Get())
            {
                m_aBuildOrders.RemoveAt(j);
                break;
            }
        // Indexes may have moved, so the walk starts over; unfinished orders already passed are
        // simply looked at again.
        i = 0;
    }
}

void CAIBuilder::Update()
{
    CAICommander::Update();
    ReleaseDeadWallPieces();
    m_aBuildOrders.PurgeDead();
    m_vecScratch.PurgeDead(true);
    m_vecRepairs.PurgeDead(true);
    if (m_pGeneral == nullptr || m_pGeneral->IsAIOff())
        return;

    // A copy: a unit without a job leaves the list while it is walked.
    const CEntityVector vecUnits(m_vecUnits);
    for (int i = 0; i < vecUnits.GetSize(); ++i)
    {
        CEntity* pUnit = vecUnits.GetAt(i);
        const CAICinematic* pAI = pUnit->GetAI();
        // Finding a job or releasing a unit can change the real list during this walk, so a unit
        // from the copy is checked for still being held.
        if (pAI != nullptr && pAI->IsIdle() && m_vecUnits.Find(pUnit) >= 0)
            OnUnitFree(pUnit);
    }
    // Comes after the idle units were released: if that emptied the list while work remains, the
    // general is asked in the same update.
    if (HasWork() && m_vecUnits.GetSize() == 0)
        m_pGeneral->SendBuilders(nullptr);

    // Backwards, so that removing an entry doesn't make the walk skip the next one.
    for (int i = m_vecRepairs.GetSize() - 1; i >= 0; --i)
    {
        const CEntity* pTarget = m_vecRepairs.GetAt(i);
        if (pTarget->GetHP() == pTarget->GetMaxHP())
            m_vecRepairs.RemoveAt(i);
    }
    // Must come before the HasWork test below: when the last order is closed here, the builders go
    // back in this update and not in the next.
    ReportFinishedOrders();
    if (!HasWork() && m_vecUnits.GetSize() > 0)
        m_pGeneral->TakeBackUnits(this);
    CWorld* pWorld = g_pWorld;
    if (pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr)
        m_Fortress.ReplanGaps(*pWorld->m_pAIRivalManager, m_pGeneral->GetPlayer());
}

bool CAIBuilder::AddUnit(CEntity* pUnit)
{
    // FindJob stands last because it already gives the unit an order; a unit refused by the
    // earlier tests is left untouched.
    if (pUnit == nullptr || m_pGeneral == nullptr || m_pGeneral->IsAIOff() || !FindJob(pUnit))
        return false;
    return CAICommander::AddUnit(pUnit);
}

int CAIBuilder::GetWorkState()
{
    // Looks at orders alone: a chief busy with just repairs or the wall also answers 1.
    if (m_aBuildOrders.GetSize() == 0)
        return 1;
    return m_vecUnits.GetSize() == 0 ? 2 : 0;
}

void CAIBuilder::OnUnitFree(CEntity* pUnit)
{
    if (pUnit == nullptr || m_pGeneral == nullptr || m_pGeneral->IsAIOff())
        return;
    if (!FindJob(pUnit))
        ReleaseUnit(pUnit);
}

void CAIBuilder::OnUnitBehaviourChanged(CEntity* pUnit)
{
    const CAICinematic* pAI = pUnit != nullptr ? pUnit->GetAI() : nullptr;
    if (pAI == nullptr || m_pGeneral == nullptr || m_pGeneral->IsAIOff())
        return;
    // One of the four is enough to stay, so a builder that changes from building to repairing is
    // kept.
    if (!pAI->HasOrder(tubBUILD) && !pAI->HasOrder(tubREPAIR) && !pAI->HasOrder(tubOUT_WORKHOUSE) &&
        pAI->GetBehaviour() != tubOUT_BIRTHHOUSE)
        ReleaseUnit(pUnit);
}

// ---- Orders ----

bool CAIBuilder::FixOrderPlace(int nUnitClass, SPoint2D ptPlace, float fHeading)
{
    for (int i = 0; i < m_aBuildOrders.GetSize(); ++i)
    {
        SBuildOrder* pOrder = m_aBuildOrders.GetDataPtr(i);
        // Fixed orders are passed over, so with two orders of a class a first call settles the
        // first and a second call the other.
        if (pOrder->m_nType != nUnitClass || pOrder->m_nFlags != 0)
            continue;
        pOrder->m_nCount = 1; // has a place
        pOrder->m_fX = ptPlace.x;
        pOrder->m_fY = ptPlace.y;
        // The third coordinate carries the heading here, not a height.
        pOrder->m_fZ = fHeading;
        pOrder->m_nFlags = 1; // the place is fixed
        return true;
    }
    return false;
}

void CAIBuilder::AddBuildOrder(const SBuildOrder& order)
{
    // Appended before the tests below, so HasWork counts it already: it can be false there only
    // while building is disabled and no repair waits.
    m_aBuildOrders.AddData(order);
    if (m_pGeneral == nullptr || m_pGeneral->IsAIOff())
        return;
    // With a count of 4 and 4 units held, builders come from other sites; with 3 held the general
    // is asked for more.
    if (!HasWork() || m_vecUnits.GetSize() >= m_nBuildersCount)
    {
        CollectBuilders(false, m_vecScratch);
        if (m_vecScratch.GetSize() > 0)
        {
            // The new order is the last in the list. If no site comes of it, it stays there
            // unplaced and the collected builders get no new order.
            CEntity* pSite = PlaceOrder(m_aBuildOrders.GetSize() - 1, false);
            for (int i = 0; pSite != nullptr && i < m_vecScratch.GetSize(); ++i)
                GiveOrder(m_vecScratch.GetAt(i), tubBUILD, pSite, false);
        }
        m_vecScratch.RemoveAll();
        return;
    }
    SPoint2D ptNear{order.m_fX, order.m_fY};
    // An order without a place uses the town, which overwrites ptNear. With neither, nobody is
    // asked here; Update asks later if no unit is held.
    if (order.m_nCount != 0 || m_pGeneral->GetTownPosition(ptNear))
        m_pGeneral->SendBuilders(&ptNear);
}

bool CAIBuilder::HasBuildOrder(int nUnitClass, int nChief) const
{
    for (int i = 0; i < m_aBuildOrders.GetSize(); ++i)
    {
        const SBuildOrder order = GetOrder(i);
        if (order.m_nType == nUnitClass && (nChief < 0 || order.m_nPriority == nChief))
            return true;
    }
    return false;
}

bool CAIBuilder::HasPlacedOrder(int nUnitClass) const
{
    // Counts a site as well as a finished building whose order has not been reported yet.
    for (int i = 0; i < m_aBuildOrders.GetSize(); ++i)
        if (GetOrder(i).m_nType == nUnitClass && m_aBuildOrders.GetEntity(i) != nullptr)
            return true;
    return false;
}

void CAIBuilder::RemoveOrdersOfClass(int nUnitClass)
{
    for (int i = m_aBuildOrders.GetSize() - 1; i >= 0; --i)
        if (GetOrder(i).m_nType == nUnitClass)
            m_aBuildOrders.RemoveAt(i);
}

int CAIBuilder::CountOrdersOfClass(int nUnitClass) const
{
    int nCount = 0;
    for (int i = 0; i < m_aBuildOrders.GetSize(); ++i)
        if (GetOrder(i).m_nType == nUnitClass)
            ++nCount;
    return nCount;
}

SBuildOrder CAIBuilder::GetOrder(int nIndex) const
{
    // The caller gets a copy, so changing it does not change the plan; FixOrderPlace goes through
    // GetDataPtr for that reason.
    SBuildOrder order;
    m_aBuildOrders.GetData(nIndex, order);
    return order;
}

// ---- Builders ----

bool CAIBuilder::NeedsBuilders() const
{
    return HasWork() && m_vecUnits.GetSize() < m_nBuildersCount;
}

uint32_t CAIBuilder::GetMissingBuilders() const
{
    // The count may be negative, and then NeedsBuilders is false, so the cast never sees a
    // difference below zero. A count of 4 with 1 held gives 3.
    return NeedsBuilders() ? static_cast<uint32_t>(m_nBuildersCount - m_vecUnits.GetSize()) : 0u;
}

void CAIBuilder::AddRepairTarget(CEntity* pBuilding)
{
    // A second request for the same building ends here and so doesn't pull more builders off their
    // sites.
    if (pBuilding == nullptr || m_vecRepairs.Find(pBuilding) >= 0)
        return;
    m_vecRepairs.Add(pBuilding);
    if (m_pGeneral == nullptr || m_pGeneral->IsAIOff())
        return;
    // True lets a repair take the lone builder of a site as a last resort, which a new order in
    // AddBuildOrder may not do.
    CollectBuilders(true, m_vecScratch);
    for (int i = 0; i < m_vecScratch.GetSize(); ++i)
        GiveOrder(m_vecScratch.GetAt(i), tubREPAIR, pBuilding, false);
    m_vecScratch.RemoveAll();
}

void CAIBuilder::SetDisableBuild(bool bDisable)
{
    m_bDisableBuild = bDisable ? 1 : 0;
    // Repairs still count as work, so if one is waiting, the next Update with no units held asks
    // for builders again.
    if (bDisable && m_pGeneral != nullptr)
        m_pGeneral->TakeBackUnits(this);
}

void CAIBuilder::SetBuildersCount(int nCount)
{
    // While building is disabled the request is dropped, not stored: the old count applies once
    // building is allowed again.
    if (m_bDisableBuild != 0 || nCount == m_nBuildersCount)
        return;
    const bool bGrew = nCount > m_nBuildersCount;
    m_nBuildersCount = nCount;
    if (m_pGeneral == nullptr)
        return;
    if (bGrew)
        m_pGeneral->SendBuilders(nullptr);
    // Stops at an empty list also for a negative count.
    while (m_vecUnits.GetSize() > 0 && m_vecUnits.GetSize() > nCount)
    {
        // Holds the unit between leaving this list and reaching the general. With 4 held and a new
        // count of 2, the first entry is taken twice.
        CEntityPtr pUnit(m_vecUnits.GetAt(0));
        m_vecUnits.RemoveAt(0);
        m_pGeneral->ReassignUnit(pUnit.Get());
    }
}

void CAIBuilder::FindJobsForIdleUnits()
{
    const CEntityVector vecUnits(m_vecUnits);
    for (int i = 0; i < vecUnits.GetSize(); ++i)
    {
        CEntity* pUnit = vecUnits.GetAt(i);
        const CAICinematic* pAI = pUnit->GetAI();
        if (pAI != nullptr && pAI->IsIdle())
            FindJob(pUnit);
    }
}

float CAIBuilder::GetTownRadius() const
{
    SPoint2D ptTown{0.0f, 0.0f};
    if (m_pGeneral == nullptr || !m_pGeneral->GetTownPosition(ptTown))
        return TOWN_RADIUS;
    // Below zero means nothing was measured. A lone building right on the town position gives 0,
    // so the radius is 10 and not the default 50.
    float fFarthestSq = -1.0f;
    if (m_Fortress.IsPlanned())
    {
        for (int i = 0; i < m_Fortress.GetSideCount(); ++i)
            fFarthestSq = std::max(fFarthestSq, GroundDistanceSq(ptTown, m_Fortress.GetSide(i).ptStart));
    }
    else
    {
        m_pGeneral->CollectBuildingPositions(m_aPoints);
        for (const SPoint2D& pt : m_aPoints)
            fFarthestSq = std::max(fFarthestSq, GroundDistanceSq(ptTown, pt));
        m_aPoints.clear();
    }
    // A farthest point 30 and 40 units off gives 2500, so 50 plus the margin of 10 makes 60.
    return fFarthestSq < 0.0f ? TOWN_RADIUS : std::sqrt(fFarthestSq) + TOWN_MARGIN;
}

void CAIBuilder::PlanFortress()
{
    CWorld* pWorld = g_pWorld;
    if (m_pGeneral != nullptr && pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr)
        m_Fortress.PlanFortress(*pWorld->m_pAIRivalManager, *m_pGeneral);
}

// ---- Saved form ----

bool CAIBuilder::SaveLoadFields(CBinaryFile& file, bool bSave)
{
    // Saving writes the plan's own count; loading overwrites this local with the stored one, which
    // then tells SaveLoadSideList how many sides to read.
    int32_t nSides = m_Fortress.GetSideCount();
    if (!file.SaveLoadInt(m_nBuildersCount, bSave) || !file.SaveLoadValue(m_fPlaceStep, bSave) ||
        !file.SaveLoadInt(m_bDisableBuild, bSave) || !file.SaveLoadInt(nSides, bSave))
        return false;
    // The place search walks rings of this step: it must move, and by a sane amount.
    if (!bSave && (!std::isfinite(m_fPlaceStep) || m_fPlaceStep < 0.01f || m_nBuildersCount < -MAX_BUILDERS ||
                   m_nBuildersCount > MAX_BUILDERS))
        return false;
    // The sequence is the file format, so loading and saving share it. The orders are checked
    // last, once they have been read, and just when loading.
    return m_Fortress.SaveLoadSideList(file, bSave, nSides) && m_vecScratch.SaveLoad(file, bSave) &&
           m_vecRepairs.SaveLoad(file, bSave) && m_aBuildOrders.SaveLoad(file, bSave) &&
           (bSave || AreOrdersValid());
}

bool CAIBuilder::AreOrdersValid() const
{
    for (int i = 0; i < m_aBuildOrders.GetSize(); ++i)
    {
        const SBuildOrder order = GetOrder(i);
        // The range tests cover class and chief kind, which later serve as lookups; the
        // coordinates need isfinite, since a not-a-number would slip through plain comparisons.
        if (order.m_nType < 0 || order.m_nType > ucNONE || order.m_nPriority < cnLUMBERCHIEF ||
            order.m_nPriority > cnNONDEFINE || !std::isfinite(order.m_fX) || !std::isfinite(order.m_fY) ||
            !std::isfinite(order.m_fZ))
            return false;
    }
    return true;
}

bool CAIBuilder::SaveLoad(CAIGeneral* pGeneral, CBinaryFile& file, bool bSave)
{
    if (file.SaveLoadMarker("CAIBuilder", bSave) && CAICommander::SaveLoad(pGeneral, file, bSave) &&
        SaveLoadFields(file, bSave) && file.SaveLoadMarker("CAIBuilder", bSave))
        return true;
    if (!bSave)
    {
        // Half a list would have builders raise what nobody ordered: nothing is kept.
        m_Fortress.Clear();
        m_aBuildOrders.RemoveAll();
    }
    return false;
}

int CAIBuilder::DrawDebugInfo(int x, int y)
{
    y = CAICommander::DrawDebugInfo(x, y);
    D3DWrapper* pWrapper = g_pD3DWrapper;
    // Without a renderer the height is still that of a full plan: 3 orders take 4 steps, the title
    // included, just as when they are drawn.
    if (pWrapper == nullptr)
        return y + m_nDebugLineStep * (m_aBuildOrders.GetSize() + 1);
    const int nPlayer = m_pGeneral != nullptr ? m_pGeneral->GetPlayer() : -1;
    const uint32_t dwColour = GetPlayerColor(GetPlayerSlot(nPlayer));
    AIDebugText::Draw(*pWrapper, x, y, dwColour, "BuildOrder:");
    // A long plan stops where the lines still to come below it (the three resource chiefs') would
    // leave the screen; one line says how many orders it left out.
    const int nBottom =
        pWrapper->m_nHeight > 0 && pWrapper->m_nHeight < 65536 ? int(pWrapper->m_nHeight) : 65536;
    // With a height of 768 and a line step of 13 the plan may reach down to 664.
    const int nLast = nBottom - LINES_BELOW_PLAN * m_nDebugLineStep;
    char szText[96];
    for (int i = 0; i < m_aBuildOrders.GetSize(); ++i)
    {
        y += m_nDebugLineStep;
        // The last order is exempt, because a line saying that one more is left would take the
        // same room as the order itself.
        if (i + 1 < m_aBuildOrders.GetSize() && y + m_nDebugLineStep > nLast)
        {
            // The order at i is not drawn and so counts as left out: stopping at index 5 of 9
            // orders reads "... 4 more".
            std::snprintf(szText, sizeof(szText), "... %d more", m_aBuildOrders.GetSize() - i);
            AIDebugText::Draw(*pWrapper, x, y, dwColour, szText);
            break;
        }
        std::snprintf(szText, sizeof(szText), "\xb9: %d; UnitsClass: %s; ", i,
                      GetUnitClassName(GetOrder(i).m_nType));
        AIDebugText::Draw(*pWrapper, x, y, dwColour, szText);
    }
    m_Fortress.DrawDebugInfo();
    return y + m_nDebugLineStep;
}
