#pragma once

#include <cstdint>

// A rectangle in pixels, half-open: a point is inside when left <= x < right and top <= y < bottom.
struct SRect
{
    int32_t m_nLeft;
    int32_t m_nTop;
    int32_t m_nRight;
    int32_t m_nBottom;

    int32_t GetWidth() const { return m_nRight - m_nLeft; }
    int32_t GetHeight() const { return m_nBottom - m_nTop; }
    bool Contains(int32_t nX, int32_t nY) const
    {
        return nX >= m_nLeft && nX < m_nRight && nY >= m_nTop && nY < m_nBottom;
    }
};
