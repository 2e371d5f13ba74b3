// The build chief's work: which builder goes where, and where a new building is placed.

#include "landscape/CLandscape.h"
#include "players/CAIBuilder.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/WallPieces.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
CAIRivalManager* Rivals()
{
    CWorld* pWorld = g_pWorld;
    return pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
}

// Gives 0 without a world or a landscape; PlaceBuilding then has a ring bound of 0 and tries the
// wished spot alone.
float MapSide()
{
    CWorld* pWorld = g_pWorld;
    return pWorld != nullptr && pWorld->m_pLandscape != nullptr ? pWorld->m_pLandscape->GetMapSize() : 0.0f;
}

bool IsFinished(const CEntity* pEntity)
{
    return (pEntity->m_dwEntityFlags & efBUILT) != 0;
}

// Squared distance in the x-y plane: height is ignored, and comparing squares needs no root.
// Offsets of 3 and 4 give 25.
float GroundDistanceSq(const CEntity* a, const CEntity* b)
{
    const float dx = a->m_vPosition.x - b->m_vPosition.x, dy = a->m_vPosition.y - b->m_vPosition.y;
    return dx * dx + dy * dy;
}

// A heading in degrees about the vertical axis; -1 is none.
CMatrix3 HeadingMatrix(float fAngle)
{
    CMatrix3 m;
    // PlaceBuildingAtTown passes the literal -1, so an exact comparison finds it; a real heading
    // of minus one degree has to be given as 359.
    if (fAngle == -1.0f)
        return m;
    // At 90 degrees c is 0 and s is 1, apart from rounding: row 0 becomes (0, 1, 0), row 1 becomes
    // (-1, 0, 0), and the vertical row stays as it is.
    const float fRadians = fAngle * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(fRadians), s = std::sin(fRadians);
    m.SetRow(0, CVector3(c, s, 0.0f));
    m.SetRow(1, CVector3(-s, c, 0.0f));
    m.SetRow(2, CVector3(0.0f, 0.0f, 1.0f));
    return m;
}
} // namespace

// Counts this chief's own units whose AI names the entity as its host. Null gives the largest
// value instead of 0, so a missing target never passes for one that nobody works on.
uint32_t CAIBuilder::CountBuildersAt(const CEntity* pEntity) const
{
    if (pEntity == nullptr)
        return 0xFFFFFFFFu;
    uint32_t nCount = 0;
    for (int i = 0; i < m_vecUnits.GetSize(); ++i)
    {
        const CAICinematic* pAI = m_vecUnits.GetAt(i)->GetAI();
        if (pAI != nullptr && pAI->GetHostEntity() == pEntity)
            ++nCount;
    }
    return nCount;
}

// Appends builders that can be spared and leaves them in m_vecUnits. Every idle unit is taken;
// only when there is none are builders drawn from a single site, and with bAnySite unset that site
// keeps at least one of them.
void CAIBuilder::CollectBuilders(bool bAnySite, CEntityVector& vecOut)
{
    bool bFound = false;
    for (int i = 0; i < m_vecUnits.GetSize(); ++i)
    {
        CEntity* pUnit = m_vecUnits.GetAt(i);
        const CAICinematic* pAI = pUnit->GetAI();
        if (pAI != nullptr && pAI->IsIdle())
        {
            vecOut.Add(pUnit);
            bFound = true;
        }
    }
    if (bFound)
        return;

    // The site to take builders from: the first match of each search, each from the last entry.
    const auto SearchOrders = [this](uint32_t nMoreThan) -> CEntity*
    {
        for (int i = m_aBuildOrders.GetSize() - 1; i >= 0; --i)
        {
            CEntity* pSite = m_aBuildOrders.GetEntity(i);
            if (pSite != nullptr && CountBuildersAt(pSite) > nMoreThan)
                return pSite;
        }
        return nullptr;
    };
    // A site with more than three builders gives up two, so at least two stay: 4 becomes 2.
    CEntity* pSite = SearchOrders(3);
    int nTake = 2;
    if (pSite == nullptr)
    {
        // From here on one builder is taken. Repairs and then build orders must have more than
        // one, so somebody stays behind; only the last search, with bAnySite, may empty a site.
        nTake = 1;
        for (int i = m_vecRepairs.GetSize() - 1; i >= 0 && pSite == nullptr; --i)
            if (CountBuildersAt(m_vecRepairs.GetAt(i)) > 1)
                pSite = m_vecRepairs.GetAt(i);
    }
    if (pSite == nullptr)
        pSite = SearchOrders(1);
    if (pSite == nullptr && bAnySite)
        pSite = SearchOrders(0);
    if (pSite == nullptr)
        return;
    for (int i = 0; i < m_vecUnits.GetSize() && nTake > 0; ++i)
    {
        CEntity* pUnit = m_vecUnits.GetAt(i);
        const CAICinematic* pAI = pUnit->GetAI();
        if (pAI != nullptr && pAI->GetHostEntity() == pSite)
        {
            vecOut.Add(pUnit);
            --nTake;
        }
    }
}

// Tolerates a null unit, a unit without AI and a null target by answering false, so FindJob can
// pass a search result straight in and read false as "try the next option".
bool CAIBuilder::GiveOrder(CEntity* pUnit, int nCode, CEntity* pTarget, bool bAppend)
{
    CAICinematic* pAI = pUnit != nullptr ? pUnit->GetAI() : nullptr;
    return pAI != nullptr && pTarget != nullptr && pAI->SetNewBehaviorOnEntity(nCode, pTarget, bAppend, 0, 0);
}

// Looks through the build orders or the repairs for the nearest target without a builder. Orders
// not placed yet have no entity and are passed over, as are finished sites; null when nothing is
// left.
CEntity* CAIBuilder::FindNearestUnattended(const CEntity* pUnit, bool bSites)
{
    CEntity* pNearest = nullptr;
    float fNearestSq = 0.0f;
    const int nCount = bSites ? m_aBuildOrders.GetSize() : m_vecRepairs.GetSize();
    for (int i = 0; i < nCount; ++i)
    {
        CEntity* pTarget = bSites ? m_aBuildOrders.GetEntity(i) : m_vecRepairs.GetAt(i);
        if (pTarget == nullptr || (bSites && IsFinished(pTarget)) || CountBuildersAt(pTarget) != 0)
            continue;
        // Strictly nearer wins: of equally near targets the first in list order.
        const float fDistanceSq = GroundDistanceSq(pUnit, pTarget);
        if (pNearest == nullptr || fDistanceSq < fNearestSq)
        {
            pNearest = pTarget;
            fNearestSq = fDistanceSq;
        }
    }
    return pNearest;
}

// Turns the order at nIndex into a site and stores it with the order; null when no place is found.
// The index must be valid, as the entry is read without a test.
CEntity* CAIBuilder::PlaceOrder(int nIndex, bool bAskChief)
{
    SBuildOrder* pOrder = m_aBuildOrders.GetDataPtr(nIndex);
    // Worked on as a copy, because pOrder may no longer be good once PlaceBuilding has run.
    const SBuildOrder order = *pOrder;
    CEntity* pSite = nullptr;
    // A count of 0 means the order brings no place of its own and goes to the town; otherwise m_fX
    // and m_fY are the wished place and m_fZ is the heading in degrees.
    if (order.m_nCount != 0)
    {
        SPoint2D ptPlace{order.m_fX, order.m_fY};
        CAICommander* pChief =
            IsChiefKind(order.m_nPriority) ? m_pGeneral->GetChief(order.m_nPriority) : nullptr;
        // m_nPriority holds the kind of the chief that asked. That chief may move the place, and
        // the answer is written back to the order; a priority outside the chief kinds leaves the
        // place as given.
        if (bAskChief && order.m_nFlags == 0 && pChief != nullptr &&
            pChief->GetBuildPlace(order.m_nType, ptPlace))
        {
            pOrder->m_fX = ptPlace.x;
            pOrder->m_fY = ptPlace.y;
        }
        pSite = PlaceBuilding(order.m_nType, ptPlace, order.m_fZ);
    }
    else
        pSite = PlaceBuildingAtTown(order.m_nType);
    // The order list may have moved while the site was made; the index still names the order.
    if (pSite != nullptr)
        m_aBuildOrders.SetEntity(nIndex, pSite);
    return pSite;
}

// Creates the wall section or gate for a planned element and sends the unit to raise it. The piece
// is stored in the element before the order is given, so it stays known to the fortress even if
// the unit refuses.
bool CAIBuilder::FindWallJob(CEntity* pUnit, SWallElementIndex index)
{
    CAIRivalManager* pRivals = Rivals();
    SWallElementInfo* pElement = m_Fortress.GetElement(index);
    if (pRivals == nullptr || pElement == nullptr)
        return false;
    // The values are copied and the element is looked up again by index after building, so nothing
    // relies on pElement staying valid meanwhile.
    const SPoint2D ptStart = pElement->ptStart, ptEnd = pElement->ptEnd;
    const bool bGate = pElement->bGate != 0;
    CEntityPtr pPiece;
    if (bGate)
        pPiece = pRivals->BuildGate(ptStart, ptEnd, m_pGeneral->GetPlayer());
    else
    {
        CEntityVector vecPieces;
        pRivals->BuildWall(ptStart, ptEnd, m_pGeneral->GetPlayer(), ucWALLLIGHT, vecPieces);
        if (vecPieces.GetSize() > 0)
            pPiece = vecPieces.GetAt(0);
    }
    if (!pPiece)
        return false;
    if (SWallElementInfo* pNow = m_Fortress.GetElement(index))
        pNow->pPiece = pPiece.Get();
    if (!GiveOrder(pUnit, tubBUILD, pPiece.Get(), true))
        return false;
    AppendTowerJobs(pUnit, ptStart, ptEnd);
    return true;
}

void CAIBuilder::AppendTowerJobs(CEntity* pUnit, SPoint2D ptStart, SPoint2D ptEnd)
{
    // A wall tower holds the sections beside it but is a site of its own: nobody else would raise
    // it, and the ring's openings only become light towers once their wall towers stand.
    std::vector<CEntity*> aNear;
    for (const SPoint2D& ptNode : {ptStart, ptEnd})
    {
        aNear.clear();
        WallPieces::CollectAround(ptNode, 1.0f, aNear);
        for (CEntity* pTower : aNear)
            if (pTower->m_nOwner == m_pGeneral->GetPlayer() && !pTower->IsRemoved() &&
                pTower->GetUnitClass() == ucWALLTOWER && !IsFinished(pTower))
                GiveOrder(pUnit, tubBUILD, pTower, true);
    }
}

// Tries the kinds of work in a fixed order and stops at the first one the unit accepts: unattended
// sites, unattended repairs, wall pieces already begun, new wall pieces, orders not placed yet,
// and last joining others at their work. m_bDisableBuild blocks the build orders but neither
// repairs nor the fortress.
bool CAIBuilder::FindJob(CEntity* pUnit)
{
    if (pUnit == nullptr || pUnit->GetAI() == nullptr || m_pGeneral == nullptr)
        return false;
    const bool bFortressWork = m_Fortress.IsPlanned() && !m_Fortress.IsFortressComplete();
    if (m_aBuildOrders.GetSize() == 0 && m_vecRepairs.GetSize() == 0 && !bFortressWork)
        return false;

    // Sites and repairs nobody works on come first; a unit that refuses goes on to the next option.
    if (m_bDisableBuild == 0)
        if (CEntity* pSite = FindNearestUnattended(pUnit, true); GiveOrder(pUnit, tubBUILD, pSite, false))
            return true;
    if (CEntity* pTarget = FindNearestUnattended(pUnit, false); GiveOrder(pUnit, tubREPAIR, pTarget, false))
        return true;
    const SWallElementIndex unfinished = m_Fortress.FindWallElement(1);
    if (const SWallElementInfo* pElement = m_Fortress.GetElement(unfinished))
        if (GiveOrder(pUnit, tubBUILD, pElement->pPiece.Get(), true))
            return true;

    const SWallElementIndex waiting = m_Fortress.FindWallElement(0);
    // A waiting wall element ends the search either way: if FindWallJob fails, the unit gets no
    // job from this call.
    if (m_Fortress.IsPlanned() && m_Fortress.GetElement(waiting) != nullptr)
        return FindWallJob(pUnit, waiting);

    if (m_bDisableBuild == 0)
        for (int i = 0; i < m_aBuildOrders.GetSize();)
        {
            if (m_aBuildOrders.GetEntity(i) != nullptr)
            {
                ++i;
                continue;
            }
            CEntity* pSite = PlaceOrder(i, true);
            if (pSite == nullptr)
            {
                // No place (or no town) for it: the order is given up.
                m_aBuildOrders.RemoveAt(i);
                continue;
            }
            if (GiveOrder(pUnit, tubBUILD, pSite, false))
                return true;
            // The site stands now but this unit refused it, so the walk moves on. After a removal
            // above, i stays put because the next order has slid into its place.
            ++i;
        }
    // Helps with a repair others already attend. While any repair is listed the method ends here,
    // so the last loop runs only with an empty repair list.
    if (m_vecRepairs.GetSize() > 0)
    {
        for (int i = 0; i < m_vecRepairs.GetSize(); ++i)
        {
            CEntity* pTarget = m_vecRepairs.GetAt(i);
            const CAICinematic* pAI = pUnit->GetAI();
            if (pAI->CanRepair(pTarget) && GiveOrder(pUnit, tubREPAIR, pTarget, false))
                return true;
        }
        return false;
    }
    if (m_bDisableBuild != 0)
        return false;
    // Joins the first unfinished site in list order, however many builders it has; a refusal there
    // is final.
    for (int i = 0; i < m_aBuildOrders.GetSize(); ++i)
    {
        CEntity* pSite = m_aBuildOrders.GetEntity(i);
        if (pSite != nullptr && !IsFinished(pSite))
            return GiveOrder(pUnit, tubBUILD, pSite, false);
    }
    return false;
}

CEntity* CAIBuilder::PlaceBuildingAtTown(int nUnitClass)
{
    SPoint2D ptTown{0.0f, 0.0f};
    if (m_pGeneral == nullptr || !m_pGeneral->GetTownPosition(ptTown))
        return nullptr;
    return PlaceBuilding(nUnitClass, ptTown, -1.0f);
}

// Tries the wished spot, then square rings around it that grow by m_fPlaceStep, and builds at the
// first candidate the rival manager accepts. Null when the class is out of range, the nation has
// no such type, or no candidate fits.
CEntity* CAIBuilder::PlaceBuilding(int nUnitClass, SPoint2D ptPlace, float fAngle)
{
    if (nUnitClass < 0 || nUnitClass >= ucNONE || m_pGeneral == nullptr)
        return nullptr;
    std::vector<int> aTypes;
    GetUnitTypesByClass(nUnitClass, m_pGeneral->GetNation(), aTypes);
    if (aTypes.empty())
    {
        m_pGeneral->OnClassUnavailable(nUnitClass);
        return nullptr;
    }
    CAIRivalManager* pRivals = Rivals();
    // Written as a negated comparison so that a step that is not a number is refused along with
    // zero and negative ones.
    if (pRivals == nullptr || !std::isfinite(ptPlace.x) || !std::isfinite(ptPlace.y) ||
        !(m_fPlaceStep > 0.0f))
        return nullptr;
    // Types come in table order, so of several types of one class the one with the lowest index is
    // built.
    const int nType = aTypes.front();
    const float fStep = m_fPlaceStep;
    // Rings past the map's side cannot reach a new place on it; the bound also ends the search
    // where the place lies far beyond the map.
    const float fRings = std::floor(MapSide() / fStep);
    // A side of 100 with a step of 30 gives 3, so rings 0 to 3 are tried. The comparison comes
    // before the cast because a huge float would not fit an int.
    const int nMaxRing = fRings < 1.0e6f ? static_cast<int>(fRings) : 1000000;
    for (int n = 0; n <= nMaxRing; ++n)
    {
        // From (25, 40) with a step of 10 the corners are (25, 40), (15, 30) and (5, 20); ring 3
        // would start at x = -5 and ends the search.
        const float fLeft = ptPlace.x - float(n) * fStep;
        const float fBottom = ptPlace.y - float(n) * fStep;
        // The ring's first candidate is its lowest corner: once it leaves the map's positive
        // quadrant the search is over.
        if (fLeft < 0.0f || fBottom < 0.0f)
            return nullptr;
        // Every inner candidate of a ring was refused by an earlier ring: only its border is
        // tried, in the order a scan of the whole square (x fastest) would try it.
        for (int j = 0; j <= 2 * n; ++j)
        {
            const bool bEdgeRow = j == 0 || j == 2 * n;
            // Top and bottom rows step by one, the rows between jump from the left edge to the
            // right. Ring 2 tries 5 + 2 + 2 + 2 + 5 = 16 candidates, ring 0 just one.
            for (int i = 0; i <= 2 * n; i = bEdgeRow || i == 2 * n ? i + 1 : 2 * n)
            {
                const SPoint2D pt{fLeft + float(i) * fStep, fBottom + float(j) * fStep};
                if (pRivals->CheckBuildingPlace(nType, pt, nullptr, nullptr))
                    return pRivals->BuildBuilding(nType, pt.x, pt.y, HeadingMatrix(fAngle),
                                                  m_pGeneral->GetPlayer(), true);
            }
        }
    }
    return nullptr;
}
