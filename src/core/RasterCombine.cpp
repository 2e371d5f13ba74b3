#include "core/Raster.h"
#include "core/RasterRows.h"

#include <algorithm>

namespace
{
// Walks the rows of A and B with elements of types TA and TB and applies op to each pair.
template <class TA, class TB, class F>
void CombineRows(const int32_t* pSize, void* pA, int nPitchA, void* pB, int nPitchB, F op)
{
    for (int y = 0; y < pSize[1]; ++y)
    {
        TA* a = reinterpret_cast<TA*>(RasterRow(pA, nPitchA, y));
        TB* b = reinterpret_cast<TB*>(RasterRow(pB, nPitchB, y));
        for (int x = 0; x < pSize[0]; ++x)
            op(a[x], b[x]);
    }
}

int16_t Saturate16(int64_t n)
{
    return static_cast<int16_t>(std::clamp<int64_t>(n, INT16_MIN, INT16_MAX));
}

// Two's complement wrapping without signed overflow.
int16_t Wrap16(uint32_t n)
{
    return static_cast<int16_t>(static_cast<uint16_t>(n));
}
int32_t Wrap32(uint32_t n)
{
    return static_cast<int32_t>(n);
}
} // namespace

void RasterCombine(int nMode, const int32_t* pSize, void* pA, int nPitchA, void* pB, int nPitchB,
                   const int32_t* pValue)
{
    switch (nMode)
    {
    case 0:
        CombineRows<int16_t, int32_t>(pSize, pA, nPitchA, pB, nPitchB,
                                      [](int16_t& a, int32_t& b)
                                      { a = Wrap16(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); });
        break;
    case 1:
        CombineRows<int16_t, int32_t>(pSize, pA, nPitchA, pB, nPitchB,
                                      [](int16_t& a, int32_t& b)
                                      { a = Wrap16(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); });
        break;
    case 2:
        CombineRows<int16_t, int32_t>(pSize, pA, nPitchA, pB, nPitchB, [](int16_t& a, int32_t& b) { b = a; });
        break;
    case 3:
        CombineRows<int32_t, int16_t>(pSize, pA, nPitchA, pB, nPitchB,
                                      [](int32_t& a, int16_t& b)
                                      { a = Wrap32(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); });
        break;
    case 4:
    {
        const uint32_t nValue = static_cast<uint32_t>(*pValue);
        CombineRows<int32_t, int16_t>(pSize, pA, nPitchA, pB, nPitchB,
                                      [nValue](int32_t& a, int16_t& b)
                                      { a = Wrap32(nValue - static_cast<uint32_t>(b)); });
        break;
    }
    case 5:
        CombineRows<int16_t, int32_t>(pSize, pA, nPitchA, pB, nPitchB,
                                      [](int16_t& a, int32_t& b) { a = Saturate16(int64_t{a} + b); });
        break;
    case 6:
        CombineRows<int16_t, int32_t>(pSize, pA, nPitchA, pB, nPitchB,
                                      [](int16_t& a, int32_t& b) { a = Saturate16(int64_t{a} - b); });
        break;
    default:
        break;
    }
}
