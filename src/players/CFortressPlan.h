#pragma once

// The wall a computer player's build chief raises round its town: planned once as a closed polygon
// of sides round the general's buildings, each side split into elements along the wall grid, with
// gaps where something stands in the way and a gate in the middle of a long side. The build chief
// owns one and walks it element by element; the general asks it for openings and plain walls.
//
// An element index pair is (side, element); (-1, -1) is none. Main thread only.

#include "core/Geometry2D.h"
#include "players/WallPlan.h"

#include <cstdint>
#include <vector>

class CAIRivalManager;
class CAIGeneral;
class CBinaryFile;

struct SWallElementIndex
{
    int32_t m_nSide = -1;
    int32_t m_nElement = -1;

    bool operator==(const SWallElementIndex& other) const = default;
};

class CFortressPlan
{
public:
    // The outline is the buildings' convex hull grown by this much.
    static constexpr float OUTLINE_DISTANCE = 30.0f;
    // At most this many building positions take part: the hull work stays bounded.
    static constexpr int MAX_HULL_POINTS = 4096;

    // Plans the fortress round the general's buildings and wall pieces; nothing when planned
    // already, or when there is nothing to plan round.
    void PlanFortress(CAIRivalManager& rivals, CAIGeneral& general);
    // The same round the given positions for the player (the planning itself).
    void PlanAround(CAIRivalManager& rivals, const std::vector<SPoint2D>& aPositions, int nPlayer);
    // Plans the gaps that hold ids again; a gap that now gives one wall element becomes it, and a
    // side of more than 3 elements then gets its middle element as gate.
    void ReplanGaps(CAIRivalManager& rivals, int nPlayer);

    bool IsPlanned() const { return m_bPlanned; }
    bool IsFortressComplete() const;
    // Mode 1: the first element whose piece stands unfinished; mode 0: the first wall element
    // without piece; any other mode none.
    SWallElementIndex FindWallElement(int nMode) const;
    // The first gap of the side, -1 when none.
    int FindFirstGap(int nSide) const;
    // The element's start or end; (0, 0) out of range.
    SPoint2D GetElementPoint(SWallElementIndex index, bool bStart) const;
    bool IsPlainWall(SWallElementIndex index) const;
    // The next element, sides in order and back to (0, 0) after the last; (-1, -1) unplanned.
    SWallElementIndex NextElement(SWallElementIndex index) const;
    // For every gate and gap: its start, then its end.
    void GetFortressOpenings(std::vector<SPoint2D>& aOpenings) const;

    // A side of more than 3 elements without a gap gets its middle element (count / 2) as gate.
    static void GateLongSide(SFortressSide& side);
    // A ring with neither gate nor gap gets a gate: pClosed when given (the gap that was just
    // walled up, so the opening stays where it was), else the middle element of the longest side
    // (the first of equally long ones). A compact town's sides can all be too short for a gate
    // of their own.
    void GateClosedRing(SWallElementInfo* pClosed = nullptr);
    // A plan given whole (tests, and a build chief that keeps its own copy).
    void SetSides(std::vector<SFortressSide> aSides);

    int GetSideCount() const { return static_cast<int>(m_aSides.size()); }
    const SFortressSide& GetSide(int nSide) const { return m_aSides[nSide]; }
    SWallElementInfo* GetElement(SWallElementIndex index);
    // The pieces go, the plan stays.
    void ReleasePieces();
    // Unplanned again.
    void Clear();

    // Corner circles, and the elements as lines: blue gates, green walls, yellow gaps.
    void DrawDebugInfo() const;

    // Its part of the build chief's section: the planned flag and the sides. A failed load leaves
    // the plan unplanned and empty.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // The sides alone, their count kept by the caller (the build chief's section): a plan with
    // sides is planned. A load checks the count against the bytes left and MAX_SAVED_COUNT first;
    // a failed one leaves the plan unplanned and empty.
    bool SaveLoadSideList(CBinaryFile& file, bool bSave, int32_t nSides);

private:
    bool SaveLoadSides(CBinaryFile& file, bool bSave);
    static void MarkMiddleGate(SFortressSide& side);

    bool m_bPlanned = false;
    std::vector<SFortressSide> m_aSides;
};
