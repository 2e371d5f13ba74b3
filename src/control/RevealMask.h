#pragma once

// The reveal answers the camera's search for the nearest revealed ground reads.

#include "control/CCamera.h"

#include <algorithm>
#include <cstdint>

// The minimap's reveal answers for one search: the mask when the door gives one (read inline, a
// ring's rows a byte at a time), else the door's answer pixel by pixel. Pixels off the minimap are not
// revealed.
struct SRevealMask
{
    static constexpr int SIDE = 256; // pixels each way

    const uint8_t* m_pBits = nullptr;
    ICameraMinimap* m_pMinimap = nullptr; // asked pixel by pixel when there is no mask
    bool m_bAll = false;                  // every pixel counts as revealed

    static SRevealMask Take()
    {
        SRevealMask mask;
        mask.m_pMinimap = g_pCameraMinimap;
        mask.m_pBits = mask.m_pMinimap != nullptr ? mask.m_pMinimap->GetRevealMask() : nullptr;
        mask.m_bAll = mask.m_pMinimap == nullptr;
        return mask;
    }
    static bool IsOn(int n) { return n >= 0 && n < SIDE; }
    bool IsRevealed(int nX, int nY) const
    {
        if (!IsOn(nX) || !IsOn(nY))
            return false;
        if (m_bAll)
            return true;
        if (m_pBits == nullptr)
            return m_pMinimap->IsRevealed(nX, nY);
        const int nBit = nY * SIDE + nX;
        return (m_pBits[nBit / 8] & (1u << (nBit % 8))) != 0;
    }
    // Whether a pixel of the row from nX0 to nX1 (both in) is revealed.
    bool AnyInRow(int nY, int nX0, int nX1) const
    {
        nX0 = std::max(nX0, 0);
        nX1 = std::min(nX1, SIDE - 1);
        if (!IsOn(nY) || nX0 > nX1)
            return false;
        if (m_pBits == nullptr)
        {
            for (int x = nX0; x <= nX1; ++x)
                if (IsRevealed(x, nY))
                    return true;
            return false;
        }
        const uint8_t* pRow = m_pBits + nY * (SIDE / 8);
        const int nByte0 = nX0 / 8, nByte1 = nX1 / 8;
        const unsigned nFirst = 0xFFu << (nX0 % 8), nLast = 0xFFu >> (7 - nX1 % 8);
        if (nByte0 == nByte1)
            return (pRow[nByte0] & nFirst & nLast) != 0;
        if ((pRow[nByte0] & nFirst) != 0 || (pRow[nByte1] & nLast) != 0)
            return true;
        for (int b = nByte0 + 1; b < nByte1; ++b)
            if (pRow[b] != 0)
                return true;
        return false;
    }
    // Whether a pixel of the square ring r round (nX, nY) is revealed.
    bool AnyOnRing(int nX, int nY, int r) const
    {
        if (m_bAll || m_pBits == nullptr)
            return true; // the door is asked pixel by pixel in the search's own order
        if (AnyInRow(nY - r, nX - r, nX + r) || AnyInRow(nY + r, nX - r, nX + r))
            return true;
        for (int y = nY - r + 1; y < nY + r; ++y)
            if (IsRevealed(nX - r, y) || IsRevealed(nX + r, y))
                return true;
        return false;
    }
};
