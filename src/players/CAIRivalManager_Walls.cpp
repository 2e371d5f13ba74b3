/*
 * Plans walls on the node grid and tests whether their pieces fit; nothing is spawned or destroyed
 * here. PlanWall gathers the player's standing pieces once, then walks from node to node, and
 * PlanWallStep decides each section and the tower after it: already there, blocked, or a new
 * placement. IsWallPlaceFree does the testing for the planner and for IsWallLineFree, which plans
 * without checks and then tests the whole line. Placements are kept in walking order, which the
 * removal of lonely towers relies on.
 */
#include "players/CAIRivalManager.h"
#include "players/WallGrid.h"
#include "players/WallPieces.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"

#include <algorithm>
#include <cmath>

using namespace WallPieces;

namespace
{
constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.28318531f;
constexpr float SQRT2 = 1.41421356f;
// A piece this near the planned position is the one that stands there already.
constexpr float EXISTING_PIECE_DISTANCE = 1.5f;
// Half a mini-segment: a tower or mini-segment this near a node or midpoint is on it.
constexpr float PIECE_TOLERANCE = 0.9375f;
// The square of PIECE_TOLERANCE, 0.9375 * 0.9375, for comparing with squared distances; the two
// must change together.
constexpr float PIECE_TOLERANCE_SQ = 0.87890625f;
// Pieces and obstacles farther than this from a planned segment never touch it.
constexpr float CANDIDATE_GROW = 11.0f;
// Two directions this near opposite give no heading for the tower between them.
constexpr float OPPOSITE_TOLERANCE = 0.3926991f;

// Serves as a grid node and also as a direction, whose parts are then -1, 0 or 1. The direction
// (0, 0) means there is none.
struct SNode
{
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const SNode& other) const = default;
};

SPoint2D NodePoint(SNode node)
{
    return {float(node.x) * WALL_GRID_STEP, float(node.y) * WALL_GRID_STEP};
}

float WrapPositive(float fAngle)
{
    // fmod keeps the sign of its input, so a negative angle needs a whole turn added: -90 degrees
    // becomes 270.
    fAngle = std::fmod(fAngle, TWO_PI);
    return fAngle < 0.0f ? fAngle + TWO_PI : fAngle;
}

// Takes an angle that is not negative, as adding 0.5 before the cast rounds to the nearest degree
// only then. The remainder brings 359.7, which rounds to 360, back to 0.
int ToWholeDegrees(float fRadians)
{
    return static_cast<int>(fRadians * GEOM_DEGREES_PER_RADIAN + 0.5f) % 360;
}

// Made for the parts of a unit vector: (0.9, 0.44) gives (1, 0) and (0.8, 0.6) gives (1, 1). At
// least one part of a unit vector is above 0.7 in size, so the result is never (0, 0) for one.
int SignOf(float f)
{
    return f > 0.5f ? 1 : (f < -0.5f ? -1 : 0);
}

// Far from the end the walk aims at the raw target point; within one node of it, the node offset
// decides, so that the last step lands on the end node exactly. Standing on the end node gives (0,
// 0), which stops the walk.
SNode GridDirection(SNode cur, SNode end, SPoint2D ptTarget)
{
    SPoint2D v{0.0f, 0.0f};
    if (std::abs(end.x - cur.x) <= 1 && std::abs(end.y - cur.y) <= 1)
        v = {float(end.x - cur.x), float(end.y - cur.y)};
    else
        v = ptTarget - NodePoint(cur);
    const float fLength = std::sqrt(v.x * v.x + v.y * v.y);
    if (fLength < 1e-6f)
        return {};
    return {SignOf(v.x / fLength), SignOf(v.y / fLength)};
}

// The planner's working set: the player's standing pieces near the wall, and the outputs.
struct SPlanContext
{
    CAIRivalManager* m_pRivals = nullptr;
    std::vector<CEntity*> m_aPieces;
    std::vector<SWallPlacement>* m_pPlacements = nullptr;
    CDynArray<CEntity*>* m_pBlockers = nullptr;
    std::vector<SWallElementInfo>* m_pElements = nullptr;
    // When this is off, obstacles are not looked at, but a place where the player's own piece
    // stands is still skipped.
    bool m_bCheck = false;
};

// The running heading of a tower: the directions of the walls that meet on its node, averaged pair by
// pair. False when two of them meet nearly head-on.
class CHeadingCombiner
{
public:
    // Each new value moves the heading half of the way towards itself, so the order counts: 0, 90
    // and 90 degrees give 45 and then 67.5. A refused value leaves the heading as it was.
    bool Take(float fValue)
    {
        if (!m_bHas)
        {
            m_fHeading = fValue;
            m_bHas = true;
            return true;
        }
        // The difference is brought into half a turn either way, so the mean lies on the short
        // side: from 350 to 10 degrees it is -340, which becomes 20, and the heading moves to 0.
        float d = std::fmod(fValue - m_fHeading, TWO_PI);
        if (d > PI)
            d -= TWO_PI;
        else if (d < -PI)
            d += TWO_PI;
        // The tolerance is 22.5 degrees, so a difference above 157.5 is refused: 0 and 170 do not
        // combine.
        if (std::fabs(std::fabs(d) - PI) < OPPOSITE_TOLERANCE)
            return false;
        m_fHeading = WrapPositive(m_fHeading + d / 2.0f);
        return true;
    }
    bool Has() const { return m_bHas; }
    float Get() const { return m_fHeading; }

private:
    bool m_bHas = false;
    float m_fHeading = 0.0f;
};

// A negative angle means there is no planned wall on that side. The planned directions are taken
// first, then the standing whole sections that end on the node. With none at all the tower gets 0
// degrees, and on false nDegrees is not written.
bool CombineWallHeadings(SNode node, const std::vector<CEntity*>& aPieces, float fAngleA, float fAngleB,
                         int& nDegrees)
{
    CHeadingCombiner heading;
    if (fAngleA >= 0.0f && !heading.Take(fAngleA))
        return false;
    if (fAngleB >= 0.0f && !heading.Take(fAngleB))
        return false;
    const SPoint2D ptNode = NodePoint(node);
    for (CEntity* pPiece : aPieces)
    {
        const SUnitDescription* pDescription = pPiece->GetDescription();
        if (!IsSectionPiece(*pPiece) || pDescription->m_nWall < 0 || IsMinisegment(*pPiece))
            continue;
        SPoint2D a, b;
        GetWallPieceEnds(*pPiece, a, b);
        // Either end within one unit of the node is enough.
        if (DistanceSq(a, ptNode) >= 1.0f && DistanceSq(b, ptNode) >= 1.0f)
            continue;
        // The quarter turn matches the one PlanWallStep takes off its angles: a piece running
        // along +y, at 90 degrees, counts as 0.
        if (!heading.Take(WrapPositive(std::atan2(b.y - a.y, b.x - a.x) - PI / 2.0f)))
            return false;
    }
    nDegrees = heading.Has() ? ToWholeDegrees(heading.Get()) : 0;
    return true;
}

void AddUniqueBlocker(CDynArray<CEntity*>& aBlockers, CEntity* pEntity)
{
    for (CEntity* pHeld : aBlockers)
        if (pHeld == pEntity)
            return;
    aBlockers.Add(pEntity);
}

// Plans one piece: a tower on the node, a whole section from it when nEighth is -1, or one eighth
// of that section. prevDir matters to towers only and is the direction in which the walk arrived.
void PlanWallStep(SPlanContext& context, SNode node, SNode dir, bool bTower, int nEighth, SNode prevDir)
{
    const float fDirLength = std::sqrt(float(dir.x * dir.x + dir.y * dir.y));
    const SPoint2D ptDir{float(dir.x), float(dir.y)};
    SPoint2D ptPlace = NodePoint(node);
    // ptDir is not scaled to length one, so the middle of a diagonal section is half a step along
    // both x and y, half of the way to the diagonal neighbour.
    if (!bTower)
        ptPlace = ptPlace + ptDir * (WALL_GRID_STEP * (nEighth < 0 ? 0.5f : (float(nEighth) + 0.5f) / 8.0f));

    // A piece that stands there already is kept; a section records it as a gap to plan again.
    for (CEntity* pPiece : context.m_aPieces)
    {
        if ((pPiece->m_dwEntityFlags & efPREVIEW) != 0 ||
            DistanceSq({pPiece->m_vPosition.x, pPiece->m_vPosition.y}, ptPlace) >=
                EXISTING_PIECE_DISTANCE * EXISTING_PIECE_DISTANCE)
            continue;
        if (bTower ? !IsTowerPiece(*pPiece) : !IsSectionPiece(*pPiece))
            continue;
        if (!bTower)
        {
            const CVector3 vForward = pPiece->m_mOrientation.GetRow(0);
            const float fDot =
                fDirLength > 0.0f ? (vForward.x * ptDir.x + vForward.y * ptDir.y) / fDirLength : 0.0f;
            // The sign is dropped because a section may face either way along its line. A diagonal
            // piece near a straight place gives about 0.71, so it does not pass for the same
            // piece.
            if (std::fabs(fDot) < 0.9f)
                continue;
            if (context.m_pElements != nullptr)
                if (SWallElementInfo* pGap =
                        WallPlan::AddWallElement(*context.m_pElements, node.x, node.y, dir.x, dir.y, false))
                    pGap->aNodes.push_back(static_cast<int32_t>(pPiece->m_dwId));
        }
        return;
    }

    if (context.m_bCheck)
    {
        // The blockers go into a list of this step's own, since the gap below needs just those of
        // this piece, while the caller's list gathers them for the whole wall.
        CDynArray<CEntity*> aFound(10);
        if (!context.m_pRivals->IsWallPlaceFree(node.x, node.y, dir.x, dir.y, bTower, false, nEighth, false,
                                                &aFound))
        {
            if (context.m_pBlockers != nullptr)
                for (CEntity* pBlocker : aFound)
                    AddUniqueBlocker(*context.m_pBlockers, pBlocker);
            // A blocked whole section is tried again as eight short ones, each tested by itself,
            // so an obstacle at one end still lets the rest be built. The recursion stops there,
            // because an eighth is not divided again.
            if (!bTower && nEighth < 0)
                for (int i = 0; i < WALL_EIGHTHS; ++i)
                    PlanWallStep(context, node, dir, false, i, prevDir);
            // The whole section and its eighths report under the same node and direction, so an id
            // the element already holds is not added twice.
            if (!bTower && context.m_pElements != nullptr)
                if (SWallElementInfo* pGap =
                        WallPlan::AddWallElement(*context.m_pElements, node.x, node.y, dir.x, dir.y, false))
                    for (CEntity* pBlocker : aFound)
                        if (std::find(pGap->aNodes.begin(), pGap->aNodes.end(), int32_t(pBlocker->m_dwId)) ==
                            pGap->aNodes.end())
                            pGap->aNodes.push_back(static_cast<int32_t>(pBlocker->m_dwId));
            return;
        }
    }

    const float fAngle = WrapPositive(std::atan2(float(dir.y), float(dir.x)));
    int nHeading = 0;
    if (bTower)
    {
        // Angles are wrapped to zero or more, which leaves -1 free to mean no wall on that side. A
        // wall that runs along +x and then +y gives 270 and 0 degrees here, and with no other
        // piece on the node the tower faces 315.
        const float fPrevious =
            prevDir == SNode{} ? -1.0f
                               : WrapPositive(std::atan2(float(prevDir.y), float(prevDir.x)) - PI / 2.0f);
        const float fOwn = dir == SNode{} ? -1.0f : WrapPositive(fAngle - PI / 2.0f);
        // A node where the walls meet nearly head-on gets no tower; the sections around it stay in
        // the plan.
        if (!CombineWallHeadings(node, context.m_aPieces, fPrevious, fOwn, nHeading))
            return;
    }
    else
        nHeading = ToWholeDegrees(fAngle);

    if (context.m_pPlacements != nullptr)
        context.m_pPlacements->push_back({node.x, node.y, nHeading, uint8_t(bTower ? 1 : 0), nEighth});
    if (!bTower && context.m_pElements != nullptr)
        WallPlan::AddWallElement(*context.m_pElements, node.x, node.y, dir.x, dir.y, true);
}

// Tells whether a tower's neighbour in the list reaches the tower. A whole section does; of the
// eighths, only the last one before the tower or the first one after it does.
bool IsTouchingSection(const SWallPlacement& placement, bool bBefore)
{
    if (placement.m_bTower != 0)
        return false;
    return placement.m_nEighth < 0 || placement.m_nEighth == (bBefore ? WALL_EIGHTHS - 1 : 0);
}

void RemoveLonelyTowers(std::vector<SWallPlacement>& aPlacements)
{
    // A plan of a single tower is left alone.
    if (aPlacements.size() <= 1)
        return;
    std::vector<SWallPlacement> aKept;
    aKept.reserve(aPlacements.size());
    for (size_t i = 0; i < aPlacements.size(); ++i)
    {
        // Neighbours are read from the full list, not from the kept one, so dropping one tower
        // cannot change the verdict on the next.
        const SWallPlacement& placement = aPlacements[i];
        const bool bBefore = i > 0 && IsTouchingSection(aPlacements[i - 1], true);
        const bool bAfter = i + 1 < aPlacements.size() && IsTouchingSection(aPlacements[i + 1], false);
        if (placement.m_bTower == 0 || bBefore || bAfter)
            aKept.push_back(placement);
    }
    aPlacements.swap(aKept);
}
} // namespace

// Each output may be null. The placements are cleared first, while blockers and elements are added
// to what the caller's lists hold. The result is true whatever was planned, so a caller has to
// look at the placements.
bool CAIRivalManager::PlanWall(SPoint2D from, SPoint2D to, int nPlayer,
                               std::vector<SWallPlacement>* pPlacements, CDynArray<CEntity*>* pBlockers,
                               std::vector<SWallElementInfo>* pElements, bool bCheck)
{
    std::vector<SWallPlacement> aLocal;
    SPlanContext context;
    context.m_pRivals = this;
    // The local list stands in when the caller wants no placements, since the lonely towers are
    // removed from it at the end in either case.
    context.m_pPlacements = pPlacements != nullptr ? pPlacements : &aLocal;
    context.m_pPlacements->clear();
    context.m_pBlockers = pBlockers;
    context.m_pElements = pElements;
    context.m_bCheck = bCheck;

    const SNode start{WallNodeIndex(from.x), WallNodeIndex(from.y)};
    const SNode end{WallNodeIndex(to.x), WallNodeIndex(to.y)};
    // The player's pieces near the line: towers first, then the sections by class, each by thing id.
    std::vector<CEntity*> aNear;
    // The margin of two steps also brings in standing sections that only meet the line at a node,
    // which the tower headings need.
    CollectInRect(NodePoint(start), NodePoint(end), WALL_GRID_STEP * 2.0f, aNear);
    for (int nClass : {ucWALLTOWER, ucWALLLIGHT, ucWALLWALK, ucWALLRAMP})
        for (CEntity* pEntity : aNear)
            if (pEntity->m_nOwner == nPlayer && !pEntity->IsRemoved() && pEntity->GetUnitClass() == nClass)
                context.m_aPieces.push_back(pEntity);

    // The first tower faces along the wall's first section.
    PlanWallStep(context, start, GridDirection(start, end, to), true, -1, {});
    // Every step comes nearer the end node; the bound only guards against a target point that
    // pulls the walk aside.
    const int nMaxSteps = 2 * (std::abs(end.x - start.x) + std::abs(end.y - start.y)) + 8;
    SNode cur = start;
    // A wall from node (0, 0) to a target on node (2, 1) first steps by (1, 0), as the target lies
    // nearer the x axis, and then by (1, 1). That makes tower, section, tower, section, tower.
    for (int nStep = 0; !(cur == end) && nStep < nMaxSteps; ++nStep)
    {
        const SNode d = GridDirection(cur, end, to);
        if (d == SNode{})
            break;
        PlanWallStep(context, cur, d, false, -1, {});
        cur = {cur.x + d.x, cur.y + d.y};
        // The tower after a section faces by the step that follows as well, so the next direction
        // is looked up ahead. On the last node there is none, and the section's own direction is
        // used again.
        SNode d2 = GridDirection(cur, end, to);
        if (d2 == SNode{})
            d2 = d;
        PlanWallStep(context, cur, d2, true, -1, d);
    }
    RemoveLonelyTowers(*context.m_pPlacements);
    return true;
}

// Goes through all candidates without stopping at the first hit, so that pBlockers gets every
// obstacle in reach. Wall pieces that occupy the very same place make the result false without
// being listed. A null pBlockers is allowed.
bool CAIRivalManager::IsWallPlaceFree(int nNodeX, int nNodeY, int nDirX, int nDirY, bool bTower, bool bGate,
                                      int nEighth, bool bOnlyManned, CDynArray<CEntity*>* pBlockers)
{
    const SNode start{nNodeX, nNodeY};
    const SNode end{nNodeX + nDirX, nNodeY + nDirY};
    const SPoint2D ptDir{float(nDirX), float(nDirY)};
    SPoint2D p1 = NodePoint(start);
    SPoint2D p2 = NodePoint(end);
    // An nEighth outside 0 to 7 means the whole section, and a tower ignores it.
    const bool bEighth = !bTower && nEighth >= 0 && nEighth < WALL_EIGHTHS;
    if (bTower)
        p2 = p1;
    else if (bEighth)
    {
        const SPoint2D ptNode = p1;
        // Eighth 2 covers the stretch from 2/8 to 3/8 of the way to the next node.
        p1 = ptNode + ptDir * (WALL_GRID_STEP * float(nEighth) / 8.0f);
        p2 = ptNode + ptDir * (WALL_GRID_STEP * float(nEighth + 1) / 8.0f);
    }
    const SPoint2D ptMid = (p1 + p2) * 0.5f;

    std::vector<CEntity*> aCandidates;
    CollectInRect(p1, p2, CANDIDATE_GROW, aCandidates);
    bool bFree = true;
    for (CEntity* pEntity : aCandidates)
    {
        // Clearable sources do not count against a place, as ClearResourcesAt takes them away when
        // a finished piece is put there.
        if (!IsPlacementBlocker(*pEntity) || IsClearableSource(*pEntity))
            continue;
        const int nClass = pEntity->GetUnitClass();
        const SPoint2D ptPosition{pEntity->m_vPosition.x, pEntity->m_vPosition.y};
        // A tower class alone is not enough: the type must name a wall it is the tower of, or the
        // entity must have an AI.
        const bool bTowerLike =
            (IsWallPieceClass(nClass) || nClass == ucLIGHTTOWER || nClass == ucHEAVYTOWER) &&
            (pEntity->GetDescription()->m_nWallTower >= 0 || pEntity->HasAI());
        bool bObstacle = false;
        if (bTowerLike)
        {
            // A tower on the planned tower's own node takes the place, though with bOnlyManned
            // only if it has an AI. For a section, a tower on either end node belongs to the wall
            // and does not hinder. A tower anywhere else is measured as an obstacle.
            if (bTower)
            {
                if (DistanceSq(ptPosition, p1) < PIECE_TOLERANCE_SQ)
                {
                    if (!bOnlyManned || pEntity->HasAI())
                        bFree = false;
                }
                else
                    bObstacle = true;
            }
            else
                bObstacle = DistanceSq(ptPosition, NodePoint(start)) >= PIECE_TOLERANCE_SQ &&
                            DistanceSq(ptPosition, NodePoint(end)) >= PIECE_TOLERANCE_SQ;
        }
        else if (IsMinisegment(*pEntity))
        {
            int32_t anNode[2], anNext[2];
            GetWallPieceNodes(*pEntity, anNode, anNext);
            const SNode a{anNode[0], anNode[1]}, b{anNext[0], anNext[1]};
            if ((a == start && b == end) || (a == end && b == start))
            {
                // A short piece spoils only the eighth it stands on, but it spoils the whole
                // section. Towers and gates are not hindered by it.
                if (bEighth)
                    bFree = bFree && DistanceSq(ptPosition, ptMid) >= PIECE_TOLERANCE_SQ;
                else if (!bTower && !bGate)
                    bFree = false;
            }
        }
        else if (IsSectionPiece(*pEntity) || nClass == ucGATE)
        {
            // A gate's length runs along its second axis, a section's along its first. The ends
            // are half a step either side of the centre, which for a diagonal piece falls short of
            // the nodes, at about 0.15 and 0.85 of a step, so node indexes are compared and not
            // points.
            const CVector3 vAxis = pEntity->m_mOrientation.GetRow(nClass == ucGATE ? 1 : 0);
            const SPoint2D ptAxis{vAxis.x * WALL_GRID_STEP * 0.5f, vAxis.y * WALL_GRID_STEP * 0.5f};
            const SPoint2D ea = ptPosition - ptAxis, eb = ptPosition + ptAxis;
            const SNode a{WallNodeIndex(ea.x), WallNodeIndex(ea.y)},
                b{WallNodeIndex(eb.x), WallNodeIndex(eb.y)};
            // The other diagonal of the same cell: for (0, 0) to (1, 1) these are (0, 1) and (1,
            // 0), so a crossing wall is found too. For a straight section they are its own two
            // nodes again.
            const SNode c1{start.x, end.y}, c2{end.x, start.y};
            const bool bOnSegment = (a == start && b == end) || (a == end && b == start) ||
                                    (a == c1 && b == c2) || (a == c2 && b == c1);
            // With bGate, only a standing gate takes the place, for a tower as for a section.
            // Without it, a standing section or gate blocks a section and neither blocks a tower.
            if (bOnSegment && (bTower ? bGate && nClass == ucGATE : !bGate || nClass == ucGATE))
                bFree = false;
        }
        else
            bObstacle = true;

        if (bObstacle)
        {
            const SPoint2D q1 = p1;
            // A tower is a point, so it gets a very short segment in place of one without length.
            const SPoint2D q2 = bTower ? p1 + SPoint2D{0.1f, 0.1f} : p2;
            // One unit of room is kept around the obstacle: with a radius of 3, it blocks when its
            // centre is nearer than 4.
            const float fReach = GetBuildingRadius(*pEntity) + 1.0f;
            if (SegmentDistanceSq(ptPosition, q1, q2) < fReach * fReach)
            {
                bFree = false;
                if (pBlockers != nullptr)
                    AddUniqueBlocker(*pBlockers, pEntity);
            }
        }
    }

    // The ground along the piece must take a building.
    if (bTower || bEighth)
        return IsPlaceFreeOnAIMap(bTower ? p1 : ptMid) && bFree;
    // A whole section is sampled at every unit of its length, leaving out a stretch at both ends,
    // longer for a diagonal, so the ground right at the nodes is not tested here. A straight
    // length of 10 is tested from 0.9375 to 8.9375, at nine points.
    const float fLength = std::sqrt(DistanceSq(p1, p2));
    const float fStart = PIECE_TOLERANCE * (nDirX != 0 && nDirY != 0 ? SQRT2 : 1.0f);
    const SPoint2D ptUnit = fLength > 0.0f ? (p2 - p1) * (1.0f / fLength) : SPoint2D{0.0f, 0.0f};
    for (float t = fStart; t <= fLength - fStart; t += 1.0f)
        if (!IsPlaceFreeOnAIMap(p1 + ptUnit * t))
            return false;
    return bFree;
}

bool CAIRivalManager::IsPlaceFreeOnAIMap(SPoint2D pt)
{
    // The height is looked up first, because the map is asked about a point on the ground and the
    // grid point has none.
    const CVector3 vGround = CEntity::OnGround(CVector3(pt.x, pt.y, 0.0f));
    return m_AIMap.IsPlaceFreeForBuilding(0.5f, SNavPoint(pt.x, pt.y, vGround.z), false);
}

// Works out the heading of a tower on the node from the whole sections in aWall that end there,
// averaged as in CombineWallHeadings. Here a node without such a section is a failure and not a
// heading of 0. Whenever the result is false, nDegrees is -1.
bool CAIRivalManager::FindWallPieceType(int nNodeX, int nNodeY, const std::vector<CEntity*>& aWall,
                                        int& nDegrees) const
{
    nDegrees = -1;
    CHeadingCombiner heading;
    const SPoint2D ptNode = NodePoint(SNode{nNodeX, nNodeY});
    for (CEntity* pPiece : aWall)
    {
        const SUnitDescription* pDescription = pPiece->GetDescription();
        if (pPiece->IsRemoved() || !IsSectionPiece(*pPiece) || pDescription == nullptr ||
            pDescription->m_nWall < 0 || IsMinisegment(*pPiece))
            continue;
        SPoint2D a, b;
        GetWallPieceEnds(*pPiece, a, b);
        if (DistanceSq(a, ptNode) >= 1.0f && DistanceSq(b, ptNode) >= 1.0f)
            continue;
        if (!heading.Take(WrapPositive(std::atan2(b.y - a.y, b.x - a.x) - PI / 2.0f)))
            return false;
    }
    if (!heading.Has())
        return false;
    nDegrees = ToWholeDegrees(heading.Get());
    return true;
}

// True only when every piece still to be built fits. The plan is made unchecked, so a blocked
// section stays in it whole and fails the test below, where a checked plan would leave it out. A
// line that needs no new section gives false too, be it a single node or a wall that already
// stands.
bool CAIRivalManager::IsWallLineFree(SPoint2D from, SPoint2D to, int nPlayer)
{
    std::vector<SWallPlacement> aPlacements;
    PlanWall(from, to, nPlayer, &aPlacements, nullptr, nullptr, false);
    bool bSection = false;
    for (const SWallPlacement& placement : aPlacements)
    {
        const bool bTower = placement.m_bTower != 0;
        const float fHeading = float(placement.m_nHeading) * (PI / 180.0f);
        // A section's heading is its direction; a tower has none.
        const int nDirX = bTower ? 0 : SignOf(std::cos(fHeading));
        // SignOf gives back the step the planner started from: heading 135 has a cosine of -0.71
        // and a sine of 0.71, so the direction is (-1, 1).
        const int nDirY = bTower ? 0 : SignOf(std::sin(fHeading));
        bSection = bSection || !bTower;
        if (!IsWallPlaceFree(placement.m_nNodeX, placement.m_nNodeY, nDirX, nDirY, bTower, false,
                             placement.m_nEighth, false, nullptr))
            return false;
    }
    return bSection;
}
