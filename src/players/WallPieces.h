#pragma once

// What the placement rules ask of the entities already on the map: which of them block a building
// or a wall piece, which are wall pieces, towers or sections, and where a piece's ends and nodes
// are. Shared by the building place test, the wall planner and the wall placer.

#include "core/Geometry2D.h"

#include <cstdint>
#include <vector>

class CEntity;
struct SUnitDescription;

namespace WallPieces
{
// Wall pieces are the classes 32 to 35; a gate is 36.
bool IsWallPieceClass(int nClass);
// A tower: a wall piece whose "WallTower" names a family, or a light or heavy tower (a wall tower
// can become one).
bool IsTowerPiece(const CEntity& entity);
// A section: a wall piece whose "WallTower" names none.
bool IsSectionPiece(const CEntity& entity);
bool IsMinisegment(const CEntity& entity);

// An entity that a new building or wall piece must keep clear of: in the world, not a preview, not
// attached to another, not open to building (or an exhausted source open once empty), and unable to
// move.
bool IsPlacementBlocker(const CEntity& entity);
// A wood or stone source with some left (a new wall clears those).
bool IsClearableSource(const CEntity& entity);

// The entities of the main grid in the square of half size fHalf round the point, any height,
// in thing-id order (the grid's own order follows its cells).
void CollectAround(SPoint2D pt, float fHalf, std::vector<CEntity*>& aEntities);
// The same for the rectangle between two points grown by fGrow.
void CollectInRect(SPoint2D a, SPoint2D b, float fGrow, std::vector<CEntity*>& aEntities);

// The piece's half length along its forward axis: 7.5 for a section, 0.9375 for a mini-segment,
// times the square root of 2 when diagonal.
float GetHalfLength(const CEntity& piece);
// Its two ends: position ± half length along the forward axis.
void GetWallPieceEnds(const CEntity& piece, SPoint2D& a, SPoint2D& b);
// The node it starts from (largest node at or below each coordinate + 0.1) and the node in its
// forward direction.
void GetWallPieceNodes(const CEntity& piece, int32_t anNode[2], int32_t anNext[2]);
// The building radius of the entity's type, learned from it first when not known yet; 0 unknown.
float GetBuildingRadius(const CEntity& entity);
// Whether a building of the radius standing at the point would cover one of the entity's door
// points (where its people queue, come out and walk off) or leave no walker's room beside it: a
// building put there would shut the door's way out.
bool BlocksDoorOf(CEntity& entity, SPoint2D pt, float fRadius);

inline float DistanceSq(SPoint2D a, SPoint2D b)
{
    const SPoint2D d = a - b;
    return d.x * d.x + d.y * d.y;
}
// The squared distance from the point to the segment a-b.
float SegmentDistanceSq(SPoint2D pt, SPoint2D a, SPoint2D b);
} // namespace WallPieces
