#pragma once

#include "core/CDynArray.h"
#include "core/SIntRect.h"

class CBinaryFile;

// A growable array of integer rectangles. It grows by the step its owner chooses (256 for large
// sets of changed areas, 5 for a water body's few rectangles) and keeps the rectangles in one block
// of exactly its capacity.
class CIntRectArray
{
public:
    explicit CIntRectArray(int nGrowBy = 256) : m_aRects(nGrowBy) {}

    int GetCount() const { return m_aRects.GetSize(); }
    int GetCapacity() const { return m_aRects.GetCapacity(); }
    SIntRect& operator[](int i) { return m_aRects[i]; }
    const SIntRect& operator[](int i) const { return m_aRects[i]; }
    const SIntRect* begin() const { return m_aRects.begin(); }
    const SIntRect* end() const { return m_aRects.end(); }

    // False only when the heap is exhausted.
    bool Add(const SIntRect& r) { return m_aRects.Add(r) >= 0; }
    void RemoveAt(int i) { m_aRects.RemoveAt(i); }
    void RemoveAll() { m_aRects.RemoveAll(); }
    // Moves the rectangles into a block of exactly nCapacity; the count stays (callers keep the
    // capacity at or above it).
    bool Resize(int nCapacity) { return m_aRects.SetCapacity(nCapacity); }

    // Appends the parts of r that no rectangle from index nFirst on covers, so that an array
    // whose rectangles were disjoint stays disjoint. Nothing is appended when r is covered, also
    // when it takes several rectangles together to cover it.
    bool AddDisjoint(const SIntRect& r, int nFirst = 0);
    // Cuts r's area out of every rectangle: a rectangle inside r goes (the later ones move down),
    // one that r only clips keeps its first remaining piece in its place and the others are
    // appended.
    bool SubtractRect(const SIntRect& r);

    // int32 count, then count rectangles of four int32. A load reads into a new block and keeps
    // the array as it was when the stream is short or the count is negative or larger than the
    // bytes left could hold.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // The same form, for rectangles that must lie inside bounds (a grid's extent): a load also
    // fails, leaving the array as it was, when a rectangle is inside out or reaches past bounds.
    bool SaveLoad(CBinaryFile& file, bool bSave, const SIntRect& bounds);

private:
    CDynArray<SIntRect> m_aRects;
};

// Appends to aOut a grid of nearly equal pieces of r, each at most nTileWidth × nTileHeight, columns
// outer and rows inner. Along x, n = ⌈w / tile width⌉ columns of w / n, one wider when that leaves a
// remainder, the last one taking what is left: 34 with tiles of 16 gives 12, 12 and 10; 33 gives
// three of 11. An empty r or a tile size below 1 appends nothing. False when the heap is exhausted.
bool SplitIntoTiles(const SIntRect& r, int nTileWidth, int nTileHeight, CIntRectArray& aOut);
