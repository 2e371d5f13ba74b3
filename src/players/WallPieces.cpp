/*
 * Answers questions about entities on the map for the placement rules. The class tests read the
 * unit description, and an entity without one is no wall piece, blocks nothing and cannot be
 * cleared. The collectors gather candidates from the thing grid into a caller's list, and the
 * geometry helpers work out ends, nodes, radii and distances on the ground plane, ignoring height.
 * Nothing is kept here between calls, though asking for a radius may teach the description manager
 * one.
 */
#include "players/WallPieces.h"

#include "core/CMatrix4.h"
#include "core/Math.h"
#include "core/SBoundingBox.h"
#include "players/WallGrid.h"
#include "render/CModel.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"

#include <algorithm>
#include <cmath>

namespace
{
// Heights never matter to the placement rules: the boxes reach from far below to far above.
constexpr float ANY_HEIGHT = 1.0e6f;
constexpr float SQRT2 = 1.41421356f;
constexpr int32_t NODE_LIMIT = 10000000;
// The points outside a building's doors: "Exit", "Work_Dir", "In_Dir", "Out_Dir" and "OutHome".
constexpr int DOOR_BONES[] = {70, 72, 74, 76, 122};
// Room a walker needs between a door point and the next building's wall.
constexpr float DOOR_CLEARANCE = 2.0f;
} // namespace

namespace WallPieces
{
// A range test, so it relies on the wall classes keeping consecutive values with these two at the
// ends.
bool IsWallPieceClass(int nClass)
{
    return nClass >= ucWALLLIGHT && nClass <= ucWALLTOWER;
}

bool IsTowerPiece(const CEntity& entity)
{
    const SUnitDescription* pDescription = entity.GetDescription();
    if (pDescription == nullptr)
        return false;
    const int nClass = pDescription->m_nUnitClass;
    // The family is asked of wall pieces only; a light or heavy tower counts whatever its
    // m_nWallTower holds.
    return (IsWallPieceClass(nClass) && pDescription->m_nWallTower >= 0) || nClass == ucLIGHTTOWER ||
           nClass == ucHEAVYTOWER;
}

// The sign of m_nWallTower splits the wall pieces: with a description, each is either a tower or a
// section, never both.
bool IsSectionPiece(const CEntity& entity)
{
    const SUnitDescription* pDescription = entity.GetDescription();
    return pDescription != nullptr && IsWallPieceClass(pDescription->m_nUnitClass) &&
           pDescription->m_nWallTower < 0;
}

bool IsMinisegment(const CEntity& entity)
{
    const SUnitDescription* pDescription = entity.GetDescription();
    return pDescription != nullptr && pDescription->m_bWallMinisegment != 0;
}

bool IsPlacementBlocker(const CEntity& entity)
{
    if (entity.IsRemoved() || (entity.m_dwEntityFlags & efPREVIEW) != 0 || entity.m_pParent != nullptr)
        return false;
    const SUnitDescription* pDescription = entity.GetDescription();
    if (pDescription == nullptr || pDescription->m_bBuildAccess != 0)
        return false;
    // An endless source counts as holding something even at quantity 0, so it goes on blocking.
    const bool bHolds = entity.m_wResourceQuantity > 0 || (entity.m_dwEntityFlags & efENDLESS_RESOURCE) != 0;
    if (pDescription->m_bBuildAccessIfOutOfResource != 0 && !bHolds)
        return false;
    // Both halves are needed: something with AI that cannot move still blocks, and so does
    // anything without AI.
    return !(entity.HasAI() && entity.CanMove());
}

// Goes by the quantity alone; unlike the blocker test, it does not look at the endless flag.
bool IsClearableSource(const CEntity& entity)
{
    const SUnitDescription* pDescription = entity.GetDescription();
    return pDescription != nullptr &&
           (pDescription->m_nResourcesIssue == rtWOOD || pDescription->m_nResourcesIssue == rtSTONE) &&
           entity.m_wResourceQuantity > 0;
}

// Replaces the list's contents, so one vector can serve many queries. The two corners may come in
// any order, since the smaller and larger coordinates are picked per axis.
void CollectInRect(SPoint2D a, SPoint2D b, float fGrow, std::vector<CEntity*>& aEntities)
{
    aEntities.clear();
    SBoundingBox box;
    box.AddPoint(CVector3(std::min(a.x, b.x) - fGrow, std::min(a.y, b.y) - fGrow, -ANY_HEIGHT));
    box.AddPoint(CVector3(std::max(a.x, b.x) + fGrow, std::max(a.y, b.y) + fGrow, ANY_HEIGHT));
    CThingQuery query(box, GRID_KEY_MAIN);
    // The cbENTITY filter is what allows the cast to CEntity below.
    while (CThing* pThing = query.Next(cbENTITY))
        aEntities.push_back(static_cast<CEntity*>(pThing));
    std::sort(aEntities.begin(), aEntities.end(),
              [](const CEntity* p, const CEntity* q) { return p->m_dwId < q->m_dwId; });
}

void CollectAround(SPoint2D pt, float fHalf, std::vector<CEntity*>& aEntities)
{
    // Both corners are the same point, so the growth alone makes the square, 2 x fHalf on a side.
    CollectInRect(pt, pt, fHalf, aEntities);
}

// A diagonal mini-segment gives 15 / 8 = 1.875, times 1.414 = 2.652, halved to about 1.326.
// Without a description the piece counts as a straight section, 7.5.
float GetHalfLength(const CEntity& piece)
{
    const SUnitDescription* pDescription = piece.GetDescription();
    float fLength = WALL_GRID_STEP;
    if (pDescription != nullptr && pDescription->m_bWallMinisegment != 0)
        fLength /= float(WALL_EIGHTHS);
    if (pDescription != nullptr && pDescription->m_bWallDiagonal != 0)
        fLength *= SQRT2;
    return fLength * 0.5f;
}

// The end a lies behind the centre and b ahead of it, so the order follows the piece's
// orientation.
void GetWallPieceEnds(const CEntity& piece, SPoint2D& a, SPoint2D& b)
{
    const CVector3 vForward = piece.m_mOrientation.GetRow(0);
    const float fHalf = GetHalfLength(piece);
    const SPoint2D ptCentre{piece.m_vPosition.x, piece.m_vPosition.y};
    a = ptCentre - SPoint2D{vForward.x, vForward.y} * fHalf;
    b = ptCentre + SPoint2D{vForward.x, vForward.y} * fHalf;
}

void GetWallPieceNodes(const CEntity& piece, int32_t anNode[2], int32_t anNext[2])
{
    const CVector3 vForward = piece.m_mOrientation.GetRow(0);
    const float afCoordinates[2] = {piece.m_vPosition.x, piece.m_vPosition.y};
    const float afForward[2] = {vForward.x, vForward.y};
    for (int i = 0; i < 2; ++i)
    {
        // The 0.1 absorbs small errors in a stored position: 44.95 becomes 45.05 and gives node 3,
        // where a bare floor would give 2.
        anNode[i] = FloorToIndex((afCoordinates[i] + 0.1f) / WALL_GRID_STEP, -NODE_LIMIT, NODE_LIMIT);
        const float f = afForward[i];
        // A diagonal's components of about 0.707 pass the 0.5 threshold, while the tiny remainder
        // on a straight piece's other axis does not.
        anNext[i] = anNode[i] + (f > 0.5f ? 1 : (f < -0.5f ? -1 : 0));
    }
}

float GetBuildingRadius(const CEntity& entity)
{
    CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    if (pDescriptions == nullptr)
        return 0.0f;
    // Has to come before the read below, which could otherwise find no radius for this type yet. A
    // negative answer is turned into 0.
    pDescriptions->LearnBuildingRadius(entity);
    return std::max(0.0f, pDescriptions->GetBuildingRadius(entity.m_nType));
}

bool BlocksDoorOf(CEntity& entity, SPoint2D pt, float fRadius)
{
    CModel* pModel = entity.GetCurrentModel();
    if (pModel == nullptr)
        return false;
    // A negative radius counts as 0, so the clearance always remains. Radius 5 gives a reach of 7,
    // and a door point exactly 7 away is still free.
    const float fReach = std::max(0.0f, fRadius) + DOOR_CLEARANCE;
    const CVector3 vForward = entity.m_mOrientation.GetRow(0);
    const CVector3 vSide = entity.m_mOrientation.GetRow(1);
    for (int nBone : DOOR_BONES)
    {
        // In the building's own frame, so a building whose model was not posed yet answers too.
        CMatrix4 mDoor;
        // A model need not have every door point; those it lacks are skipped, and with none at all
        // the answer is false.
        if (!pModel->GetAttachmentMatrixRelative(nBone, mDoor))
            continue;
        const float fX = mDoor.m[3][0], fY = mDoor.m[3][1];
        // Turns the model's offset into a map position: x runs along the building's forward row
        // and y along its side row.
        const SPoint2D ptDoor{entity.m_vPosition.x + fX * vForward.x + fY * vSide.x,
                              entity.m_vPosition.y + fX * vForward.y + fY * vSide.y};
        if (DistanceSq(ptDoor, pt) < fReach * fReach)
            return true;
    }
    return false;
}

float SegmentDistanceSq(SPoint2D pt, SPoint2D a, SPoint2D b)
{
    const SPoint2D ab = b - a;
    const float fLengthSq = ab.x * ab.x + ab.y * ab.y;
    float t = 0.0f;
    // The clamp keeps the nearest point on the segment. For (13, 4) against (0, 0)-(10, 0), t is
    // 1.3, cut to 1, and the result is 9 + 16 = 25. A segment of no length keeps t at 0, which
    // avoids dividing by zero and measures to a.
    if (fLengthSq > GEOM_ZERO_LENGTH_SQ)
        t = std::clamp(((pt.x - a.x) * ab.x + (pt.y - a.y) * ab.y) / fLengthSq, 0.0f, 1.0f);
    return DistanceSq(pt, a + ab * t);
}
} // namespace WallPieces
