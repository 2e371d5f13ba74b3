#pragma once

#include <cstddef>
#include <cstdint>

// Small numeric helpers shared by every subsystem.

// Colours are packed 32-bit values: blue in the lowest byte, then green, red, alpha.
// Per channel: a + round(float((b - a) * t)), rounded to nearest with ties to even,
// stored modulo 256 (t outside [0, 1] wraps rather than saturates).
uint32_t LerpColor(uint32_t dwA, uint32_t dwB, float t);

// The cell or index a coordinate falls in (a position in cells, lumels, texels): floor(f), or
// ceil(f) for the far edge of a span, clamped to [nLow, nHigh] (nLow <= nHigh). Every place where a
// position becomes an index goes through these: the float is tested against the int32 range before
// the conversion, so a position of any size (a unit thrown far off the map), an infinity or NaN
// (which gives nLow) is clamped where a plain conversion would be undefined.
namespace MathDetail
{
template <bool bUp>
inline int32_t RoundToIndex(float f, int32_t nLow, int32_t nHigh)
{
    if (!(f >= -2147483648.0f))
        return nLow;
    if (f >= 2147483648.0f)
        return nHigh;
    int32_t n = static_cast<int32_t>(f);
    // The truncation went up for a negative fraction and down for a positive one; floats this close
    // to 2^31 have no fraction, so the step cannot overflow.
    if constexpr (bUp)
        n += static_cast<float>(n) < f ? 1 : 0;
    else
        n -= static_cast<float>(n) > f ? 1 : 0;
    return n < nLow ? nLow : (n > nHigh ? nHigh : n);
}
} // namespace MathDetail

inline int32_t FloorToIndex(float f, int32_t nLow, int32_t nHigh)
{
    return MathDetail::RoundToIndex<false>(f, nLow, nHigh);
}

inline int32_t CeilToIndex(float f, int32_t nLow, int32_t nHigh)
{
    return MathDetail::RoundToIndex<true>(f, nLow, nHigh);
}

// p0 + m0 t + (3 p1 - 3 p0 - 2 m0 - m1) t^2 + (2 p0 - 2 p1 + m0 + m1) t^3, for floats
// and for vectors (anything with + - and * float).
template <typename T>
T HermiteInterpolate(const T& p0, const T& m0, const T& p1, const T& m1, float t)
{
    float t2 = t * t;
    float t3 = t2 * t;
    return p0 + m0 * t + (p1 * 3.0f - p0 * 3.0f - m0 * 2.0f - m1) * t2 +
           (p0 * 2.0f - p1 * 2.0f + m0 + m1) * t3;
}

// A field of about five characters for the statistics display: " 9999", "10.0k",
// " 123k", "12.3M"; a negative value gets a leading '-'. Always NUL-terminated
// within nSize bytes (16 bytes hold every value).
void FormatCount(int64_t nValue, char* pBuffer, size_t nSize);

// printf-style text (at most 99999 characters) to the debug output, then the
// floating-point mode is set again as SetFpuMode does.
void DebugTrace(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// Round to nearest and no pending floating-point exceptions. On x86-64 doubles already
// run at 53-bit precision in SSE2, so the rounding mode is all there is to set. The
// game sets it at start-up and before every state update and render, because a
// library may have changed it behind our back and replays depend on it.
void SetFpuMode();
// The same, after the graphics device has been created.
void ResetFpuMode();
