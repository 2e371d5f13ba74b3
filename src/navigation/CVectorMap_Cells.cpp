/*
 * Ties the obstacles, contour exits and nodes of a navigation map to its grid of cells. A handicap
 * is registered in the cells its footprint touches, and the point, disc and node queries then look
 * it up through those cells instead of scanning the whole map, so a shape must be registered
 * before they can see it. An owner id of -1 marks a ground obstacle; other ids lead through
 * g_NavigationLinks to an entity's outline, footprint or surface maps. The exit tests work on the
 * contour instead, asking whether an outline lies across an exit without touching the contour
 * beside it.
 */
#include "navigation/CVectorMap.h"

#include "navigation/NavGeometry.h"
#include "navigation/NavigationLinks.h"

namespace
{
// The rectangles are closed and y grows towards top, so two that share just an edge or a corner
// still overlap.
bool RectsOverlapClosed(const SRect2D& a, const SRect2D& b)
{
    return a.right >= b.left && a.left <= b.right && a.bottom <= b.top && a.top >= b.bottom;
}

// The cyclic neighbours of a contour point.
int32_t PrevPoint(int32_t k, int32_t nCount)
{
    // Point 0 wraps to the last one: with 4 points, the neighbour before 0 is 3.
    return k > 0 ? k - 1 : nCount - 1;
}
int32_t NextPoint(int32_t k, int32_t nCount)
{
    return k + 1 < nCount ? k + 1 : 0;
}
} // namespace

// Cuts rc down to the map's square and returns false, leaving clipped untouched, when the map has
// no columns or the two lie apart. With a map from x = 0 to 100, a rectangle from -10 to 5 becomes
// 0 to 5. One that only touches the border gives a clipped rectangle of zero width or height,
// which still counts as a success.
bool CVectorMap::ClipToMap(const SRect2D& rc, SRect2D& clipped) const
{
    SRect2D square = {m_vOrigin.y + m_vSize.y, m_vOrigin.x, m_vOrigin.y, m_vOrigin.x + m_vSize.x};
    if (m_dwCol == 0 || !RectsOverlapClosed(rc, square))
        return false;
    clipped = {rc.top < square.top ? rc.top : square.top, rc.left > square.left ? rc.left : square.left,
               rc.bottom > square.bottom ? rc.bottom : square.bottom,
               rc.right < square.right ? rc.right : square.right};
    return true;
}

// Walks the block of cells under the clipped bounds and appends the indexes of those the shape
// really touches. The list is not emptied first; that is left to the caller.
void CVectorMap::CollectHandicapCells(const CHandicap& handicap, CDynArray<int32_t>& cells) const
{
    // A footprint that reaches past the map's edge still blocks in the cells it covers.
    SRect2D rc;
    if (!ClipToMap(handicap.m_rcBounds, rc))
        return;
    SCellCoord start = GetCellOfPoint({rc.left, rc.bottom});
    SCellCoord end = GetCellOfPoint({rc.right, rc.top});
    // A negative column means the corner has no cell, so there is no block to walk.
    if (start.nCol < 0 || end.nCol < 0)
        return;
    float fRadiusSq = handicap.m_fRadius * handicap.m_fRadius;
    for (int32_t c = start.nCol; c <= end.nCol; ++c)
        for (int32_t r = start.nRow; r <= end.nRow; ++r)
        {
            SRect2D rcCell = GetCellRect(c, r);
            bool bTouches;
            // The block was built from the bounds of the shape, so a rectangle needs no finer
            // test, while a polygon or circle can miss the corner cells of its bounds.
            if (handicap.IsRect())
                bTouches = true;
            else if (handicap.IsPolygon())
                bTouches = PolygonTouchesCell(handicap, rcCell);
            else
            {
                const SPoint2D& v = handicap.m_vCentre;
                // A circle touches the cell when its centre lies in it or the cell is no further
                // away than the radius. Both sides are squared, which saves a root: radius 2 at
                // distance 2 gives 4 <= 4 and counts as touching.
                bTouches = (v.x >= rcCell.left && v.x <= rcCell.right && v.y >= rcCell.bottom &&
                            v.y <= rcCell.top) ||
                           PointRectDistanceSq(v, rcCell) <= fRadiusSq;
            }
            if (bTouches)
                cells.Add(GetCellIndex(c, r));
        }
}

// Stores the address of the handicap in each cell it touches, so the object must stay in place for
// as long as the cells list it. Returns false when it touches no cell, in which case nothing has
// been registered.
bool CVectorMap::RegisterHandicapInCells(CHandicap& handicap)
{
    // The member serves as a scratch list, emptied before use and again afterwards, so no other
    // code may rely on its contents across this call.
    m_aCellIndexes.RemoveAll();
    CollectHandicapCells(handicap, m_aCellIndexes);
    for (int32_t nCell : m_aCellIndexes)
        m_pCells[nCell].m_aHandicaps.Add(&handicap);
    bool bAny = m_aCellIndexes.GetSize() > 0;
    m_aCellIndexes.RemoveAll();
    return bAny;
}

// Looking in the one cell of p is enough, because registration lists a shape in the cells it
// covers. Ids are appended to whatever owners already holds.
void CVectorMap::GetOwnersAtPoint(SPoint2D p, CDynArray<int32_t>& owners) const
{
    const SVectorMapCell* pCell = GetCell(GetCellIndexOfPoint(p));
    if (pCell == nullptr)
        return;
    for (const CHandicap* pHandicap : pCell->m_aHandicaps)
        if (pHandicap->m_nOwnerId != -1 && pHandicap->ContainsPoint(p))
            owners.Add(pHandicap->m_nOwnerId);
}

// bSkipContour drops the contour clearance test only; p must still lie inside the map and have a
// cell. A disc that just touches an obstacle is blocked: radius 3 at distance 3 fails. IsBeyond
// comes first to spare the exact tests for shapes it rules out.
bool CVectorMap::IsDiscFreeForBuilding(float fRadius, SPoint2D p, bool bSkipContour) const
{
    if (!IsInside(p))
        return false;
    if (!bSkipContour && !TestContourAdmission(fRadius, p))
        return false;
    const SVectorMapCell* pCell = GetCell(GetCellIndexOfPoint(p));
    if (pCell == nullptr)
        return false;
    // Only the ground obstacles count: the footprints of entities are the placement code's business.
    for (const CHandicap* pHandicap : pCell->m_aHandicaps)
        if (pHandicap->m_nOwnerId == -1 && !pHandicap->IsBeyond(p, fRadius) &&
            (pHandicap->ContainsPoint(p) || pHandicap->DistanceToPoint(p) <= fRadius))
            return false;
    return true;
}

// Unlike IsDiscFreeForBuilding, this counts owned shapes as blocking too. A shape that is merely
// within the radius blocks without its owner being listed; the id is added only when the shape
// contains p. If the contour test fails, owners stays as it was, so a false result can come with
// no new ids.
bool CVectorMap::IsDiscFree(float fRadius, SPoint2D p, CDynArray<int32_t>& owners) const
{
    if (!TestContourAdmission(fRadius, p))
        return false;
    const SVectorMapCell* pCell = GetCell(GetCellIndexOfPoint(p));
    if (pCell == nullptr)
        return false;
    bool bBlocked = false;
    // After the first block the walk goes on, so the list names every owner whose shape holds p.
    for (const CHandicap* pHandicap : pCell->m_aHandicaps)
    {
        if (pHandicap->IsBeyond(p, fRadius))
            continue;
        bool bContains = pHandicap->ContainsPoint(p);
        if (bContains && pHandicap->m_nOwnerId != -1)
            owners.Add(pHandicap->m_nOwnerId);
        // Once blocked, the distance no longer matters, so the remaining shapes are checked only
        // for containing p.
        if (!bBlocked && (bContains || pHandicap->DistanceToPoint(p) <= fRadius))
            bBlocked = true;
    }
    return !bBlocked;
}

// Filters out exits before the edge tests. The index check comes first because IsExitStraddled
// uses both ends to index the contour points.
bool CVectorMap::IsExitUsable(const SVectorMapExit& exit, const SNavEntityOutline& band,
                              const SRect2D& rc) const
{
    int32_t nCount = static_cast<int32_t>(m_Contour.m_dwCount);
    if (exit.m_nFirst < 0 || exit.m_nLast < 0 || exit.m_nFirst >= nCount || exit.m_nLast >= nCount)
        return false;
    // Both limits are exclusive: base 10 and height 3 accept exit heights strictly between 7 and
    // 13.
    if (!(exit.m_fHeight > band.fBase - band.fHeight && exit.m_fHeight < band.fBase + band.fHeight))
        return false;
    return RectsOverlapClosed(rc, exit.m_rcBounds);
}

// Takes only the height band from the entity's outline; the shape tested is the polygon passed in.
// Without an entity, a link function or an outline the answer is false.
bool CVectorMap::IsPolygonInExit(const CEntity* pEntity, const SRect2D& rc, const SPoint2D* pPoints,
                                 uint32_t dwCount) const
{
    SNavEntityOutline outline;
    if (pEntity == nullptr || g_NavigationLinks.pfnGetEntityOutline == nullptr ||
        !g_NavigationLinks.pfnGetEntityOutline(pEntity, outline))
        return false;
    return IsPolygonInExit(outline, rc, pPoints, dwCount);
}

// Looks for a usable exit whose run of contour edges is touched while the edges on either side are
// not. The callback gets the two ends of an edge and the point to test on it. With 6 contour
// points and an exit from 2 to 4, edges 1-2 and 4-5 must be clear, then 2-3 or 3-4 must be
// touched. An exit from 5 to 1 runs through 0. If first equals last the run has no edge and never
// matches.
template <typename FTouches>
bool CVectorMap::IsExitStraddled(const SNavEntityOutline& band, const SRect2D& rc, FTouches touches) const
{
    int32_t nCount = static_cast<int32_t>(m_Contour.m_dwCount);
    for (uint32_t e = 0; e < m_dwExits; ++e)
    {
        const SVectorMapExit& exit = m_pExits[e];
        if (!IsExitUsable(exit, band, rc))
            continue;
        // The contour beside the exit must stay clear of the outline.
        int32_t k = PrevPoint(exit.m_nFirst, nCount);
        int32_t m = NextPoint(exit.m_nLast, nCount);
        // Touching a neighbouring edge rules out this exit only; the search goes on with the next.
        if (touches(k, exit.m_nFirst, k) || touches(exit.m_nLast, m, m))
            continue;
        // At most nCount edges: the run first..last never passes a point twice.
        for (int32_t l = exit.m_nFirst, nSteps = 0; l != exit.m_nLast && nSteps < nCount; ++nSteps)
        {
            int32_t n = NextPoint(l, nCount);
            if (touches(l, n, l))
                return true;
            l = n;
        }
    }
    return false;
}

bool CVectorMap::IsPolygonInExit(const SNavEntityOutline& band, const SRect2D& rc, const SPoint2D* pPoints,
                                 uint32_t dwCount) const
{
    const SPoint2D* pContour = m_Contour.m_pPoints;
    int nPoly = static_cast<int>(dwCount);
    // An edge touches the polygon when it crosses it or the named contour point is not outside it.
    return IsExitStraddled(band, rc,
                           [&](int32_t a, int32_t b, int32_t nPoint)
                           {
                               return SegmentCrossesPolygon(pContour[a], pContour[b], pPoints, nPoly) ||
                                      PointInPolygon(pContour[nPoint], pPoints, nPoly) != ppOUTSIDE;
                           });
}

bool CVectorMap::IsEntityInExit(const CEntity* pEntity, SPoint2D p) const
{
    SNavEntityOutline outline;
    if (pEntity == nullptr || g_NavigationLinks.pfnGetEntityOutline == nullptr ||
        !g_NavigationLinks.pfnGetEntityOutline(pEntity, outline))
        return false;
    return IsOutlineInExit(outline, p);
}

// p is used only as the centre of an outline with an explicit radius. Other outlines are tested
// with their own points as they stand, so those must already be in map coordinates.
bool CVectorMap::IsOutlineInExit(const SNavEntityOutline& outline, SPoint2D p) const
{
    SRect2D rc;
    // The order is top, left, bottom, right: centre (10, 20) with radius 3 gives 23, 7, 17, 13.
    if (outline.bExplicitRadius)
        rc = {p.y + outline.fRadius, p.x - outline.fRadius, p.y - outline.fRadius, p.x + outline.fRadius};
    else if (outline.aPoints.GetSize() > 0)
        rc = BoundingRectOfPoints(outline.aPoints.GetData(), outline.aPoints.GetSize());
    else
        return false;
    const SPoint2D* pContour = m_Contour.m_pPoints;
    float fRadiusSq = outline.fRadius * outline.fRadius;
    return IsExitStraddled(outline, rc,
                           [&](int32_t a, int32_t b, int32_t)
                           {
                               if (outline.bExplicitRadius)
                                   return PointSegmentDistanceSq(p, pContour[a], pContour[b]) <= fRadiusSq;
                               int nPolygons = outline.aPolygonStarts.GetSize();
                               for (int i = 0; i < nPolygons && i < outline.aPolygonCounts.GetSize(); ++i)
                               {
                                   int32_t nStart = outline.aPolygonStarts[i];
                                   int32_t nPoints = outline.aPolygonCounts[i];
                                   // Skips a polygon whose run does not fit in the point list.
                                   // Subtracting the count instead of adding it to the start
                                   // avoids integer overflow. With 10 points, start 6 and count 4
                                   // fits, while start 7 and count 4 is skipped.
                                   if (nStart < 0 || nPoints <= 0 ||
                                       nStart > outline.aPoints.GetSize() - nPoints)
                                       continue;
                                   if (SegmentCrossesPolygon(pContour[a], pContour[b],
                                                             outline.aPoints.GetData() + nStart, nPoints))
                                       return true;
                               }
                               return false;
                           });
}

// Visits the surface maps of the owners listed in a cell. A visitor that returns true ends the
// whole walk, not just the current owner. A map can be visited more than once when its owner has
// several shapes in the cell, so visitors must tolerate repeats.
template <typename FVisit>
void CVectorMap::ForEachOwnerSurface(const SVectorMapCell& cell, FVisit visit) const
{
    for (const CHandicap* pHandicap : cell.m_aHandicaps)
    {
        if (pHandicap->m_nOwnerId == -1)
            continue;
        CVectorMap* const* ppMaps;
        int32_t nMaps = GetOwnerSurfaceMaps(pHandicap->m_nOwnerId, ppMaps);
        // This map is left out because the callers have already dealt with it before the walk.
        for (int32_t i = 0; i < nMaps; ++i)
            if (ppMaps[i] != nullptr && ppMaps[i] != this && visit(ppMaps[i]))
                return;
    }
}

// Turns a missing link, a null array or a count below one into 0, so callers can loop without
// further checks. The array is handed on, not copied.
int32_t CVectorMap::GetOwnerSurfaceMaps(int32_t nOwnerId, CVectorMap* const*& ppMaps)
{
    ppMaps = nullptr;
    if (g_NavigationLinks.pfnGetSurfaceMaps == nullptr)
        return 0;
    int32_t nMaps = g_NavigationLinks.pfnGetSurfaceMaps(nOwnerId, ppMaps);
    return ppMaps != nullptr && nMaps > 0 ? nMaps : 0;
}

// Finds the map whose ground height at the node's position is close enough to z, starting with
// this landscape and then trying the surfaces of owners in the same cell. The position is passed
// to those maps unchanged, so they must share one coordinate system.
CVectorMap* CVectorMap::FindMapUnder(uint32_t dwNode, float z)
{
    const SVectorMapNode* pNode = m_pNodes->Get(dwNode);
    if (pNode == nullptr || !IsLandscapeMap())
        return nullptr;
    SPoint2D p = pNode->m_vPosition;
    const SVectorMapCell* pCell = GetCell(GetCellIndexOfPoint(p));
    if (pCell == nullptr)
        return nullptr;
    // Lies far below any real height, so the first surface within the band passes the comparison
    // with fBest even if the landscape did not qualify.
    constexpr float NO_HEIGHT = -1e20f;
    float fBest = NO_HEIGHT;
    CVectorMap* pBest = nullptr;
    float h = GetHeightAt(p);
    if (h - HEIGHT_BAND <= z && z <= h + HEIGHT_BAND)
    {
        pBest = this;
        fBest = h;
    }
    // Among the surfaces within the band the highest wins, the later one on a tie.
    ForEachOwnerSurface(*pCell,
                        [&](CVectorMap* pMap)
                        {
                            if (!pMap->IsInside(p))
                                return false;
                            // A point on the contour itself does not count as on the surface. A
                            // map without a contour accepts any point inside its bounds.
                            if (pMap->m_Contour.m_dwCount > 0 &&
                                PointInPolygon(p, pMap->m_Contour.m_pPoints,
                                               static_cast<int>(pMap->m_Contour.m_dwCount)) != ppINSIDE)
                                return false;
                            float hMap = pMap->GetHeightAt(p);
                            if (hMap - HEIGHT_BAND <= z && z <= hMap + HEIGHT_BAND && hMap >= fBest)
                            {
                                pBest = pMap;
                                fBest = hMap;
                            }
                            return false;
                        });
    return fBest == NO_HEIGHT ? nullptr : pBest;
}

// Returns the map that lists the node as foreign: this one if the node's own cell holds it,
// otherwise the first owner surface that does.
CVectorMap* CVectorMap::FindForeignNodeMap(uint32_t dwNode)
{
    const SVectorMapNode* pNode = m_pNodes->Get(dwNode);
    if (pNode == nullptr || !IsLandscapeMap())
        return nullptr;
    const SVectorMapCell* pCell = GetCell(GetCellIndexOfPoint(pNode->m_vPosition));
    if (pCell == nullptr)
        return nullptr;
    if (pCell->m_ForeignNodes.Find(dwNode))
        return this;
    CVectorMap* pFound = nullptr;
    ForEachOwnerSurface(*pCell,
                        [&](CVectorMap* pMap)
                        {
                            // Scans the surface's cells one by one, so the cost grows with its
                            // cell count; pFound ends both this loop and the outer walk.
                            for (int32_t c = 0; c < pMap->GetCellCount() && pFound == nullptr; ++c)
                                if (pMap->m_pCells[c].m_ForeignNodes.Find(dwNode))
                                    pFound = pMap;
                            return pFound != nullptr;
                        });
    return pFound;
}

// Works only from a landscape map, since FindForeignNodeMap finds nothing elsewhere. False means
// that nothing was removed.
bool CVectorMap::RemoveForeignNode(uint32_t dwNode)
{
    CVectorMap* pMap = FindForeignNodeMap(dwNode);
    if (pMap == nullptr)
        return false;
    // Needs no null check: FindForeignNodeMap returns a map only after the same lookup has
    // succeeded.
    const SVectorMapNode* pNode = m_pNodes->Get(dwNode);
    SVectorMapCell* pCell = pMap->GetCell(pMap->GetCellIndexOfPoint(pNode->m_vPosition));
    if (pCell == nullptr)
        return false;
    pCell->m_ForeignNodes.RemoveAndUnlink(*m_pNodes, dwNode);
    m_pNodes->UnlinkAll(dwNode);
    return true;
}

// Finds the first handicap owned by the entity in the cells under its footprint and sets the mark
// on that handicap's nodes. It depends on the handicap having been registered. True means the
// handicap was found, even if it has no nodes to mark.
bool CVectorMap::MarkEntityNodes(int32_t nThingId, int nValue)
{
    SRect2D rcFootprint;
    if (nThingId == -1 || g_NavigationLinks.pfnGetFootprintRect == nullptr ||
        !g_NavigationLinks.pfnGetFootprintRect(nThingId, rcFootprint))
        return false;
    // Clipped like the registration, so an entity at the map's edge is found in the cells it holds.
    SRect2D rc;
    if (!ClipToMap(rcFootprint, rc))
        return false;
    SCellRange range;
    const CHandicap* pFound = nullptr;
    int32_t nWalked = 0;
    // The break below leaves only the inner loop, so pFound is tested here to stop the cell walk.
    // MAX_WALK_CELLS bounds the walk; reaching it without a match ends in false.
    for (int32_t nCell = BeginCellRange(rc, range);
         nCell >= 0 && nWalked < MAX_WALK_CELLS && pFound == nullptr;
         nCell = NextCellInRange(range), ++nWalked)
        for (const CHandicap* pHandicap : m_pCells[nCell].m_aHandicaps)
            if (pHandicap->m_nOwnerId == nThingId)
            {
                pFound = pHandicap;
                break;
            }
    if (pFound == nullptr)
        return false;
    for (uint32_t h : pFound->m_aNodes)
        m_pNodes->SetNodeMark(h, nValue);
    return true;
}

// Searches the node's own cell first and then the eight around it, since a handicap can list a
// node that lies outside the cells it is registered in. pIndex is optional and receives the node's
// place in m_aNodes only on success.
CHandicap* CVectorMap::FindHandicapOfNode(uint32_t dwNode, int32_t* pIndex) const
{
    int32_t nCell = FindNodeCell(dwNode, nullptr);
    if (nCell < 0)
        return nullptr;
    auto search = [&](int32_t nIndex) -> CHandicap*
    {
        for (CHandicap* pHandicap : m_pCells[nIndex].m_aHandicaps)
            for (int i = 0; i < pHandicap->m_aNodes.GetSize(); ++i)
                if (pHandicap->m_aNodes[i] == dwNode)
                {
                    if (pIndex != nullptr)
                        *pIndex = i;
                    return pHandicap;
                }
        return nullptr;
    };
    if (CHandicap* pHandicap = search(nCell))
        return pHandicap;
    // Cells are numbered row by row: with 10 columns, cell 23 is column 3, row 2.
    int32_t nCol = nCell % static_cast<int32_t>(m_dwCol);
    int32_t nRow = nCell / static_cast<int32_t>(m_dwCol);
    for (int32_t c = nCol - 1; c <= nCol + 1; ++c)
        for (int32_t r = nRow - 1; r <= nRow + 1; ++r)
        {
            int32_t nOther = GetCellIndex(c, r);
            // At the map's border some neighbours do not exist and give a negative index; the
            // centre cell has been searched already.
            if (nOther < 0 || nOther == nCell)
                continue;
            if (CHandicap* pHandicap = search(nOther))
                return pHandicap;
        }
    return nullptr;
}
