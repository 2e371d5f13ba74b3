#include "core/SIntRect.h"

#include <algorithm>
#include <cassert>

int SubtractIntRect(const SIntRect& a, const SIntRect& b, SIntRect aPieces[4])
{
    assert(a.Overlaps(b));
    int nCount = 0;
    if (a.x0 < b.x0)
        aPieces[nCount++] = {a.x0, a.y0, b.x0, a.y1};
    if (b.x1 < a.x1)
        aPieces[nCount++] = {b.x1, a.y0, a.x1, a.y1};
    int32_t nLeft = std::max(a.x0, b.x0);
    int32_t nRight = std::min(a.x1, b.x1);
    if (a.y0 < b.y0)
        aPieces[nCount++] = {nLeft, a.y0, nRight, b.y0};
    if (b.y1 < a.y1)
        aPieces[nCount++] = {nLeft, b.y1, nRight, a.y1};
    return nCount;
}
