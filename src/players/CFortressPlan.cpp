/*
 * Turns the positions of a general's buildings into a closed ring of wall sides and keeps that
 * ring up to date. Planning runs from distinct positions through hull and grown outline to
 * grid-snapped sides, which the rival manager splits into elements; gates are marked last, because
 * they depend on which elements turned out to be gaps. The queries, the gap replanning and the
 * save code all work on the same list of sides, with a planned flag beside it that stops a second
 * planning until the plan is cleared.
 */
#include "players/CFortressPlan.h"

#include "core/CBinaryFile.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/WallGrid.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"

#include <cmath>

namespace
{
// Classes 1, 2, 21 to 25 and 27 to 31 fall outside these ranges, so units of those classes do not
// stretch the outline.
bool IsFortressClass(int nClass)
{
    return nClass == 0 || (nClass >= 3 && nClass <= 20) || nClass == 26 || (nClass >= 32 && nClass <= 36);
}

void AddUniquePosition(std::vector<SPoint2D>& aPositions, SPoint2D pt)
{
    // Each new point is compared with all those kept so far, so the work grows with the square of
    // the list; MAX_HULL_POINTS keeps that bounded too. Points count as one only when both axes
    // agree within GEOM_EPSILON.
    for (const SPoint2D& other : aPositions)
        if (std::fabs(other.x - pt.x) < GEOM_EPSILON && std::fabs(other.y - pt.y) < GEOM_EPSILON)
            return;
    aPositions.push_back(pt);
}
} // namespace

void CFortressPlan::PlanFortress(CAIRivalManager& rivals, CAIGeneral& general)
{
    if (m_bPlanned)
        return;
    std::vector<CEntity*> aUnits;
    general.GetLivingUnits(aUnits);
    std::vector<SPoint2D> aPositions;
    for (CEntity* pUnit : aUnits)
    {
        if (!IsFortressClass(pUnit->GetUnitClass()))
            continue;
        const CVector3 vPosition = pUnit->m_vPosition;
        AddUniquePosition(aPositions, {vPosition.x, vPosition.y});
        // The cap counts distinct positions, not units: many units on one spot use up a single
        // place.
        if (static_cast<int>(aPositions.size()) >= MAX_HULL_POINTS)
            break;
    }
    PlanAround(rivals, aPositions, general.GetPlayer());
}

void CFortressPlan::PlanAround(CAIRivalManager& rivals, const std::vector<SPoint2D>& aPositions, int nPlayer)
{
    // Tested here as well, since this method can be called without PlanFortress.
    if (m_bPlanned || aPositions.empty())
        return;
    const int nCount = static_cast<int>(std::min<size_t>(aPositions.size(), MAX_HULL_POINTS));
    const CDynArray<SPoint2D> aHull = ConvexHull(aPositions.data(), nCount);
    CDynArray<SPoint2D> aOutline;
    // Leaving here keeps m_bPlanned false, so a later call may try again, for example once more
    // buildings stand.
    if (aHull.GetSize() == 0 ||
        !OffsetPolygon(true, aHull.GetData(), aHull.GetSize(), OUTLINE_DISTANCE, aOutline) ||
        aOutline.GetSize() == 0)
        return;
    m_aSides.clear();
    m_aSides.resize(static_cast<size_t>(aOutline.GetSize()));
    for (int i = 0; i < aOutline.GetSize(); ++i)
    {
        SFortressSide& side = m_aSides[static_cast<size_t>(i)];
        side.ptStart = SnapToGridNode(aOutline[i]);
        // The modulo closes the ring: with 4 corners, side 3 runs from corner 3 to corner (3 + 1)
        // % 4 = 0. Neighbouring sides snap the same outline corner, so one ends on the node where
        // the next starts.
        side.ptEnd = SnapToGridNode(aOutline[(i + 1) % aOutline.GetSize()]);
        rivals.PlanWall(side.ptStart, side.ptEnd, nPlayer, nullptr, nullptr, &side.aElements, true);
        GateLongSide(side);
    }
    // Has to wait until every side has its elements, because a gate or gap in any one of them
    // already serves as the opening.
    GateClosedRing();
    m_bPlanned = true;
}

void CFortressPlan::GateLongSide(SFortressSide& side)
{
    // A gap is an opening already, so a side that has one gets no gate here.
    for (const SWallElementInfo& element : side.aElements)
        if (element.bWall == 0)
            return;
    MarkMiddleGate(side);
}

void CFortressPlan::GateClosedRing(SWallElementInfo* pClosed)
{
    // Without an opening the town's people could neither leave it nor come home.
    SFortressSide* pLongest = nullptr;
    for (SFortressSide& side : m_aSides)
    {
        // One gate or gap anywhere settles it for the whole ring.
        for (const SWallElementInfo& element : side.aElements)
            if (element.bGate != 0 || element.bWall == 0)
                return;
        // Strictly greater, so the first of equally long sides stays chosen.
        if (pLongest == nullptr || side.aElements.size() > pLongest->aElements.size())
            pLongest = &side;
    }
    // With sides of 3, 2, 3 and 2 elements none is long enough for MarkMiddleGate. Without
    // pClosed, side 0 is then the longest and its element 3 / 2 = 1 becomes the gate.
    if (pClosed != nullptr)
        pClosed->bGate = 1;
    else if (pLongest != nullptr && !pLongest->aElements.empty())
        pLongest->aElements[pLongest->aElements.size() / 2].bGate = 1;
}

void CFortressPlan::SetSides(std::vector<SFortressSide> aSides)
{
    // The sides are taken as they are: no gate is added, and even an empty list counts as planned.
    m_aSides = std::move(aSides);
    m_bPlanned = true;
}

void CFortressPlan::MarkMiddleGate(SFortressSide& side)
{
    // 4 or 5 elements both give index 2; a side of 3 gets nothing.
    if (side.aElements.size() > 3)
        side.aElements[side.aElements.size() / 2].bGate = 1;
}

void CFortressPlan::ReplanGaps(CAIRivalManager& rivals, int nPlayer)
{
    // PlanWall fills this scratch list instead of the side, so elements are replaced in place: no
    // index shifts and the loops' references stay valid.
    std::vector<SWallElementInfo> aScratch;
    SWallElementInfo* pClosed = nullptr;
    for (SFortressSide& side : m_aSides)
        for (SWallElementInfo& element : side.aElements)
        {
            if (element.bWall != 0 || element.aNodes.empty())
                continue;
            aScratch.clear();
            rivals.PlanWall(element.ptStart, element.ptEnd, nPlayer, nullptr, nullptr, &aScratch, true);
            // Only a single result fits the gap's slot. If the stretch still splits into several
            // elements, the gap stays as it was and can be tried again by a later call.
            if (aScratch.size() != 1)
                continue;
            // The element keeps its piece reference unless the new one names one.
            element.ptStart = aScratch[0].ptStart;
            element.ptEnd = aScratch[0].ptEnd;
            element.bWall = aScratch[0].bWall;
            element.bGate = aScratch[0].bGate;
            element.aNodes = aScratch[0].aNodes;
            element.pPiece = aScratch[0].pPiece;
            // The single result can itself be a gap again, in which case no gate is due.
            if (element.bWall != 0)
            {
                MarkMiddleGate(side);
                // The last gap closed in this pass wins. The pointer stays good because no element
                // is added or removed before it is used.
                pClosed = &element;
            }
        }
    // Runs after all gaps were tried, so one that stayed open still counts as the ring's opening.
    if (pClosed != nullptr)
        GateClosedRing(pClosed);
}

bool CFortressPlan::IsFortressComplete() const
{
    if (!m_bPlanned)
        return false;
    // A planned ring without any elements passes as complete.
    for (const SFortressSide& side : m_aSides)
        for (const SWallElementInfo& element : side.aElements)
            if (!element.IsFinished())
                return false;
    return true;
}

SWallElementIndex CFortressPlan::FindWallElement(int nMode) const
{
    if (nMode != 0 && nMode != 1)
        return {};
    for (size_t nSide = 0; nSide < m_aSides.size(); ++nSide)
    {
        const std::vector<SWallElementInfo>& aElements = m_aSides[nSide].aElements;
        for (size_t i = 0; i < aElements.size(); ++i)
        {
            const SWallElementInfo& element = aElements[i];
            // Mode 0 leaves gaps out, as there is no wall to raise on them.
            const bool bFound =
                nMode == 1 ? element.pPiece && !element.IsFinished() : !element.pPiece && element.bWall != 0;
            if (bFound)
                return {static_cast<int32_t>(nSide), static_cast<int32_t>(i)};
        }
    }
    return {};
}

int CFortressPlan::FindFirstGap(int nSide) const
{
    if (nSide < 0 || nSide >= GetSideCount())
        return -1;
    const std::vector<SWallElementInfo>& aElements = m_aSides[static_cast<size_t>(nSide)].aElements;
    for (size_t i = 0; i < aElements.size(); ++i)
        if (aElements[i].bWall == 0)
            return static_cast<int>(i);
    return -1;
}

SWallElementInfo* CFortressPlan::GetElement(SWallElementIndex index)
{
    // Also catches the (-1, -1) pair, so the result of a search that found nothing can be passed
    // in directly. The returned pointer reaches into the sides and is lost when they are cleared,
    // set anew or loaded.
    if (index.m_nSide < 0 || index.m_nSide >= GetSideCount())
        return nullptr;
    std::vector<SWallElementInfo>& aElements = m_aSides[static_cast<size_t>(index.m_nSide)].aElements;
    if (index.m_nElement < 0 || index.m_nElement >= static_cast<int>(aElements.size()))
        return nullptr;
    return &aElements[static_cast<size_t>(index.m_nElement)];
}

SPoint2D CFortressPlan::GetElementPoint(SWallElementIndex index, bool bStart) const
{
    // The cast is there to share the range check of GetElement; the element is only read.
    const SWallElementInfo* pElement = const_cast<CFortressPlan*>(this)->GetElement(index);
    if (pElement == nullptr)
        return {0.0f, 0.0f};
    return bStart ? pElement->ptStart : pElement->ptEnd;
}

bool CFortressPlan::IsPlainWall(SWallElementIndex index) const
{
    const SWallElementInfo* pElement = const_cast<CFortressPlan*>(this)->GetElement(index);
    return pElement != nullptr && pElement->bWall != 0 && pElement->bGate == 0;
}

SWallElementIndex CFortressPlan::NextElement(SWallElementIndex index) const
{
    if (!m_bPlanned || m_aSides.empty())
        return {};
    // A side index out of range, -1 included, starts over at side 0.
    uint32_t nSide = static_cast<uint32_t>(index.m_nSide);
    // The unsigned cast turns a negative side into a huge number, so this one comparison catches
    // both ends. From (-1, -1) the element becomes 0 and the walk starts at (0, 0).
    if (nSide >= m_aSides.size())
        nSide = 0;
    int32_t nElement = index.m_nElement + 1;
    // Empty sides are stepped over; the walk never visits more sides than there are.
    for (size_t nTries = 0; nTries <= m_aSides.size(); ++nTries)
    {
        // With sides of 3 and 2 elements, (0, 2) gives element 3, which is past the end, so the
        // answer is (1, 0); (1, 1) wraps to (0, 0). The extra try lets a lone side come round to
        // its own start.
        if (nElement < static_cast<int32_t>(m_aSides[nSide].aElements.size()))
            return {static_cast<int32_t>(nSide), nElement};
        nSide = nSide + 1 < m_aSides.size() ? nSide + 1 : 0;
        nElement = 0;
    }
    // Reached when every side is empty; GetElement answers this index with null.
    return {0, 0};
}

void CFortressPlan::GetFortressOpenings(std::vector<SPoint2D>& aOpenings) const
{
    for (const SFortressSide& side : m_aSides)
        for (const SWallElementInfo& element : side.aElements)
            if (element.bGate != 0 || element.bWall == 0)
            {
                aOpenings.push_back(element.ptStart);
                aOpenings.push_back(element.ptEnd);
            }
}

void CFortressPlan::ReleasePieces()
{
    for (SFortressSide& side : m_aSides)
        for (SWallElementInfo& element : side.aElements)
            element.pPiece = nullptr;
}

void CFortressPlan::Clear()
{
    m_aSides.clear();
    m_bPlanned = false;
}

bool CFortressPlan::SaveLoadSides(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CFortressPlan", bSave))
        return false;
    // The locals serve both directions: a save writes them out, a load overwrites them before they
    // are checked.
    int32_t nPlanned = m_bPlanned ? 1 : 0;
    int32_t nSides = static_cast<int32_t>(m_aSides.size());
    if (!file.SaveLoadInt(nPlanned, bSave) || !file.SaveLoadInt(nSides, bSave))
        return false;
    if (!bSave)
    {
        // The count is checked before the resize, so a damaged file cannot demand a huge list.
        // Sides without the planned flag contradict each other and fail; the flag without sides is
        // accepted.
        if (nSides < 0 || nSides > WallPlan::MAX_SAVED_COUNT ||
            !EntityRefs::IsCountPossible(nSides, file, WallPlan::SIDE_MIN_BYTES) ||
            (nPlanned == 0 && nSides > 0))
            return false;
        // Set before the sides are read, so a failure further down leaves a partial plan that
        // SaveLoad has to clear.
        m_bPlanned = nPlanned != 0;
        m_aSides.resize(static_cast<size_t>(nSides));
    }
    for (SFortressSide& side : m_aSides)
        if (!side.SaveLoad(file, bSave))
            return false;
    return file.SaveLoadMarker("CFortressPlan", bSave);
}

bool CFortressPlan::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (bSave)
        return SaveLoadSides(file, true);
    Clear();
    if (SaveLoadSides(file, false))
        return true;
    // Half a plan would have the builders raise walls nobody planned: start over unplanned.
    Clear();
    return false;
}

bool CFortressPlan::SaveLoadSideList(CBinaryFile& file, bool bSave, int32_t nSides)
{
    if (bSave)
    {
        // nSides is not used when saving: the caller must have written the current side count
        // itself.
        for (SFortressSide& side : m_aSides)
            if (!side.SaveLoad(file, true))
                return false;
        return true;
    }
    Clear();
    if (nSides < 0 || nSides > WallPlan::MAX_SAVED_COUNT ||
        !EntityRefs::IsCountPossible(nSides, file, WallPlan::SIDE_MIN_BYTES))
        return false;
    m_aSides.resize(static_cast<size_t>(nSides));
    for (SFortressSide& side : m_aSides)
        if (!side.SaveLoad(file, false))
        {
            Clear();
            return false;
        }
    // The flag is not in this format and is derived from the count: 0 sides load as unplanned.
    m_bPlanned = nSides > 0;
    return true;
}
