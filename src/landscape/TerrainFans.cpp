#include "landscape/TerrainMesh.h"

namespace
{
// Items of a fan: corners 0 to 3, midpoints (edge + 4), NEXT_FAN between the two fans of masks 6
// and 9. The centre opens every fan and is not listed. A midpoint is put only when it exists: one
// between two covered quadrants exists when the neighbour across that edge is split there (putting
// it closes the crack against the finer neighbour); one that borders a left-out quadrant always
// exists in a finished tree, and the fan stops there.
enum : uint8_t
{
    C0 = 0,
    C1 = 1,
    C2 = 2,
    C3 = 3,
    M0 = 4,
    M1 = 5,
    M2 = 6,
    M3 = 7,
    NEXT_FAN = 0x80,
    END = 0xFF,
};

// The rim of each mask, turning c0, m2, c1, m1, c2, m3, c3, m0 from the first covered quadrant.
constexpr uint8_t FAN_TABLE[16][10] = {
    {C0, M2, C1, M1, C2, M3, C3, M0, C0, END}, // 0
    {M2, C1, M1, C2, M3, C3, M0, END},         // 1
    {M1, C2, M3, C3, M0, C0, M2, END},         // 2
    {M1, C2, M3, C3, M0, END},                 // 3
    {M0, C0, M2, C1, M1, C2, M3, END},         // 4
    {M2, C1, M1, C2, M3, END},                 // 5
    {M0, C0, M2, NEXT_FAN, M1, C2, M3, END},   // 6
    {M1, C2, M3, END},                         // 7
    {M3, C3, M0, C0, M2, C1, M1, END},         // 8
    {M3, C3, M0, NEXT_FAN, M2, C1, M1, END},   // 9
    {M3, C3, M0, C0, M2, END},                 // 10
    {M3, C3, M0, END},                         // 11
    {M0, C0, M2, C1, M1, END},                 // 12
    {M2, C1, M1, END},                         // 13
    {M0, C0, M2, END},                         // 14
    {END},                                     // 15
};
} // namespace

int BuildNodeFans(uint32_t nMask, uint16_t wCentre, const uint16_t awCorner[4], const uint16_t awMidpoint[4],
                  uint16_t* pOut, int anLength[2])
{
    anLength[0] = anLength[1] = 0;
    const uint8_t* pItem = FAN_TABLE[nMask & 15];
    if (*pItem == END)
        return 0;
    int nFan = 0;
    uint16_t* pFan = pOut;
    *pOut++ = wCentre;
    for (;; ++pItem)
    {
        const uint8_t byItem = *pItem;
        if (byItem == NEXT_FAN || byItem == END)
        {
            // A fan needs the centre and two rim vertices. A missing midpoint (the tessellation
            // ran out of room before making it) is left out rather than read as vertex 0, and a
            // fan left with no triangle is dropped.
            const int nLength = static_cast<int>(pOut - pFan);
            if (nLength >= 3)
                anLength[nFan++] = nLength;
            if (byItem == END)
                break;
            pOut = pFan = pOut - (nLength >= 3 ? 0 : nLength);
            *pOut++ = wCentre;
            continue;
        }
        const int nSlot = byItem & 7;
        const uint16_t wVertex = nSlot < 4 ? awCorner[nSlot] : awMidpoint[nSlot - 4];
        if (nSlot >= 4 && wVertex == 0)
            continue;
        *pOut++ = wVertex;
    }
    return nFan;
}
