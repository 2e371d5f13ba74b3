#pragma once

#include <cstdint>

struct SGridRef;
class CThing;

// One registration of a thing in one thing grid. The spatial tree reads only the reference
// slots and the height range; the rest belongs to the grid.
struct SGridEntry
{
    // Up to four references into the tree; the slots stop at the first null one. Slot 0 is taken
    // when the entry is made, the others by CGridTree::Insert as the rectangle needs them.
    SGridRef* m_apRefs[4];
    CThing* m_pThing; // counted
    // The last query or visibility stamp that reported the entry, so that an entry filed in
    // several cells is reported once.
    int32_t m_nStamp;
    // What a ray cast needs to pass an entry by without reading its thing, next to the stamp it
    // reads first: the centre of the thing's box and the squared reach of the sphere round the box
    // (the cast's allowances included); without a thing the reach is not a number, which no cast
    // meets. Kept by the main grid only, where the casts are: SetRayBox copies them from the thing
    // whenever its place or box is written while it is registered there, and a copy left behind
    // would have casts pass through the thing or stop where it was. The other grids' entries hold
    // no thing's copy, and a cast over one of them reads the things.
    float m_afRayBox[4];
    int16_t m_nMinZ; // tenths of a world unit
    int16_t m_nMaxZ;
    int32_t m_nVisibleIndex; // position in the main grid's visible list; -1 when not in it
    // The view plane that last cut the thing off, where the main grid's visibility test of a
    // moving thing starts (0 to 5). Only the time of the test depends on it.
    int8_t m_nCullPlane;

    void SetRayBox(const CThing* pThing);
};
