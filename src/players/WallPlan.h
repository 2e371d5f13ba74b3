#pragma once

// The records of a planned wall: the pieces the planner asks for (SWallPlacement), the elements of
// one side of a fortress (SWallElementInfo) and the sides themselves (SFortressSide), with their
// saved forms. Main thread only.

#include "core/Geometry2D.h"
#include "units/CEntityPtr.h"

#include <cstdint>
#include <vector>

class CBinaryFile;

// One piece the wall planner asks for: a tower on a node, or a section (whole, or eighth 0 to 7)
// from the node in the direction of its heading.
struct SWallPlacement
{
    int32_t m_nNodeX = 0;
    int32_t m_nNodeY = 0;
    // Whole degrees, 0 to 359.
    int32_t m_nHeading = 0;
    uint8_t m_bTower = 0;
    // -1 for a whole section.
    int32_t m_nEighth = -1;
};

// One grid section of a fortress side: a wall to build (bWall), a gate (bGate), or a gap that
// stays open. aNodes holds, for a gap, the thing ids of the wall piece already standing on the
// section or of the entities that block it; a gap with ids is planned again later.
struct SWallElementInfo
{
    SPoint2D ptStart{0.0f, 0.0f};
    SPoint2D ptEnd{0.0f, 0.0f};
    uint8_t bWall = 0;
    uint8_t bGate = 0;
    std::vector<int32_t> aNodes;
    // The first wall or gate piece built for the element.
    CEntityPtr pPiece;

    // Whether its piece stands complete, or it is a gap that never gets one.
    bool IsFinished() const;
    // Its section of a saved game. A load fails at the first wrong marker, a short read, or a list
    // whose counts the bytes left cannot hold.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};

// One side of the fortress polygon, its ends on wall grid nodes.
struct SFortressSide
{
    SPoint2D ptStart{0.0f, 0.0f};
    SPoint2D ptEnd{0.0f, 0.0f};
    std::vector<SWallElementInfo> aElements;

    bool SaveLoad(CBinaryFile& file, bool bSave);
};

namespace WallPlan
{
// Saved lists never hold more than this many entries.
constexpr int32_t MAX_SAVED_COUNT = 10000;
// The saved lists' grow step.
constexpr int32_t LIST_GROW_STEP = 10;
// The least a saved side takes: markers, points and an empty element list.
constexpr int SIDE_MIN_BYTES = 48;

// Appends the element of the section from the node in the direction (ends node × 15 and
// (node + dir) × 15), or turns the last element into it when that one already covers the same
// section: an element with a wall stays as it is (null), a gap becomes a wall when bWall and loses
// its ids. The element added or changed, else null.
SWallElementInfo* AddWallElement(std::vector<SWallElementInfo>& aElements, int32_t nNodeX, int32_t nNodeY,
                                 int32_t nDirX, int32_t nDirY, bool bWall);
} // namespace WallPlan
