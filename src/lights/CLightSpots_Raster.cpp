// The spot rasterizers: one member per combination of rasters, texel format, attenuation form
// and arithmetic, so that the loop over the lumels tests none of them. The scalar members define
// the values; the SIMD members take approximate reciprocals and square roots (about 12 bits) and
// saturate where the scalar ones clamp, so they agree within a step or two of a channel.

#include "lights/CLightSpots.h"

#include "core/Math.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// Just under 512 / 255: a lumel at attenuation 1 on a base colour of 128 comes out at full light.
constexpr float SPOT_SCALE = 2.007835f;
constexpr uint32_t MXCSR_FLUSH_TO_ZERO = 0x8000;
constexpr uint32_t MXCSR_EXCEPTION_MASKS = 0x1F80;
constexpr uint32_t MXCSR_EXCEPTION_FLAGS = 0x003F;

inline float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

inline int32_t ClampIndex(int32_t n, int32_t nMin, int32_t nMax)
{
    return n < nMin ? nMin : (n > nMax ? nMax : n);
}

// Truncation clamped to a byte; NaN gives 0, infinity 255.
inline uint32_t ToByte(float f)
{
    if (f >= 255.0f)
        return 255;
    return f > 0.0f ? static_cast<uint32_t>(f) : 0;
}

inline void StoreTexel(const SSpotRaster& raster, int32_t i, int32_t j, uint32_t dwTexel, bool b16Bit)
{
    uint8_t* p = raster.m_pBits + static_cast<std::ptrdiff_t>(j) * raster.m_nPitch;
    if (b16Bit)
    {
        const uint16_t w = static_cast<uint16_t>(dwTexel);
        std::memcpy(p + static_cast<std::ptrdiff_t>(i) * 2, &w, 2);
    }
    else
        std::memcpy(p + static_cast<std::ptrdiff_t>(i) * 4, &dwTexel, 4);
}

// Channel values 0 to 255 as a scalar texel; the alpha only tells lit texels from unlit ones.
inline uint32_t PackTexel(uint32_t r, uint32_t g, uint32_t b, bool b16Bit)
{
    if (b16Bit)
    {
        r >>= 4;
        g >>= 4;
        b >>= 4;
        return ((r | g | b) << 12) | (r << 8) | (g << 4) | b;
    }
    return ((r | g | b) << 24) | (r << 16) | (g << 8) | b;
}

// What every row shares of a column of the window: its grid cell and image pixels.
struct SSpotColumn
{
    float m_fGridX;
    int32_t m_nCell;              // the cell the lumel's centre lies in
    float m_fCellX;               // and the fraction across it
    int32_t m_nPixel0, m_nPixel1; // byte offsets of the two image columns around the centre
    float m_fPixelX;
};

// The image row pair around a row's image position, clamped to the fetched rectangle.
inline void ColorRow(const SSpotRasterJob& job, float cy, const uint8_t*& pRow0, const uint8_t*& pRow1,
                     float& fy)
{
    const float fFloor = std::floor(cy);
    fy = cy - fFloor;
    const int32_t y = static_cast<int32_t>(fFloor);
    const int32_t y0 = ClampIndex(y, job.m_nColorY0, job.m_nColorY1 - 1);
    const int32_t y1 = ClampIndex(y + 1, job.m_nColorY0, job.m_nColorY1 - 1);
    pRow0 = job.m_pColor + static_cast<std::ptrdiff_t>(y0 - job.m_nColorY0) * job.m_nColorPitch;
    pRow1 = job.m_pColor + static_cast<std::ptrdiff_t>(y1 - job.m_nColorY0) * job.m_nColorPitch;
}

void BuildColumns(const SSpotRasterJob& job, std::vector<SSpotColumn>& aColumns)
{
    aColumns.resize(static_cast<size_t>(job.m_nColumn1 - job.m_nColumn0));
    for (int32_t i = job.m_nColumn0; i < job.m_nColumn1; ++i)
    {
        SSpotColumn& column = aColumns[static_cast<size_t>(i - job.m_nColumn0)];
        column.m_fGridX = job.m_fGridX0 + static_cast<float>(i) * job.m_fCellsPerLumel;
        // The window keeps a cell from every edge; the clamp only guards against rounding, so
        // that the normal's neighbours are always inside the grid.
        column.m_nCell = FloorToIndex(column.m_fGridX, 1, job.m_nLastInnerCell);
        column.m_fCellX = column.m_fGridX - static_cast<float>(column.m_nCell);
        const float cx = job.m_fColorX0 + static_cast<float>(i) * job.m_fColorPerLumel;
        const float fFloor = std::floor(cx);
        const int32_t x = static_cast<int32_t>(fFloor);
        column.m_nPixel0 = (ClampIndex(x, job.m_nColorX0, job.m_nColorX1 - 1) - job.m_nColorX0) * 3;
        column.m_nPixel1 = (ClampIndex(x + 1, job.m_nColorX0, job.m_nColorX1 - 1) - job.m_nColorX0) * 3;
        column.m_fPixelX = cx - fFloor;
    }
}

// Sets the processor's control state for one path and puts it back afterwards.
class CFloatStateGuard
{
public:
    explicit CFloatStateGuard(bool bSimd) : m_bSimd(bSimd)
    {
        if (m_bSimd)
        {
            m_nCsr = _mm_getcsr();
            _mm_setcsr((m_nCsr | MXCSR_FLUSH_TO_ZERO | MXCSR_EXCEPTION_MASKS) & ~MXCSR_EXCEPTION_FLAGS);
        }
        else
            std::feholdexcept(&m_Env); // flags cleared, every exception masked
    }
    ~CFloatStateGuard()
    {
        if (m_bSimd)
            _mm_setcsr(m_nCsr);
        else
            std::fesetenv(&m_Env);
    }
    CFloatStateGuard(const CFloatStateGuard&) = delete;
    CFloatStateGuard& operator=(const CFloatStateGuard&) = delete;

private:
    bool m_bSimd;
    uint32_t m_nCsr = 0;
    std::fenv_t m_Env{};
};

__m128 LoadPixel(const uint8_t* p)
{
    // Assembled in a register: bytes stored to memory and read back as one word would stall.
    const uint32_t dw = p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    const __m128i zero = _mm_setzero_si128();
    const __m128i v =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dw)), zero), zero);
    return _mm_cvtepi32_ps(v);
}

// Colour x intensity as a SIMD texel: the channels saturated to bytes and packed, the alpha
// their sum (capped at 255) or, in 16-bit texels, 15 where any channel is lit.
template <bool b16Bit>
inline uint32_t SimdTexel(__m128 vColor, float fIntensity)
{
    // min(255, x) keeps NaN (it returns its second operand then), which converts to a negative
    // value and saturates to 0, as the scalar path gives.
    const __m128 v = _mm_min_ps(_mm_set1_ps(255.0f), _mm_mul_ps(vColor, _mm_set1_ps(fIntensity)));
    const __m128i n = _mm_cvttps_epi32(v);
    const __m128i w = _mm_packs_epi32(n, n);
    const __m128i bytes = _mm_packus_epi16(w, w);
    const uint32_t dw = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes)) & 0xFFFFFF;
    if constexpr (b16Bit)
    {
        const uint32_t dwNibbles = (dw >> 4) & 0x0F0F0F;
        const uint32_t dwTexel = (dwNibbles & 0xF) | ((dwNibbles >> 4) & 0xF0) | ((dwNibbles >> 8) & 0xF00);
        return dwTexel | (dwTexel != 0 ? 0xF000u : 0u);
    }
    else
    {
        // The sum of the four bytes, the fourth being 0.
        const uint32_t nSum =
            static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_sad_epu8(bytes, _mm_setzero_si128())));
        return dw | (std::min<uint32_t>(255, nSum) << 24);
    }
}

// Neighbouring lumels mostly share their cell and their image pixels: the values blended across
// a row's cell and pixel rows are kept while the column stays in them.
template <int nFlags>
void Rasterize(const SSpotRasterJob& job)
{
    constexpr bool bA = (nFlags & srfRASTER_A) != 0;
    constexpr bool bB = (nFlags & srfRASTER_B) != 0;
    constexpr bool b16Bit = (nFlags & srf16BIT) != 0;
    constexpr bool bLinear = (nFlags & srfNO_LINEAR) == 0;
    constexpr bool bSimd = (nFlags & srfSIMD) != 0;
    CFloatStateGuard guard(bSimd);

    static thread_local std::vector<SSpotColumn> s_aColumns;
    BuildColumns(job, s_aColumns);
    const float k = job.m_fCellsPerLumel;
    const float a0 = job.m_afAttenuation[0], a1 = job.m_afAttenuation[1], a2 = job.m_afAttenuation[2];
    const float hs = job.m_fHeightToCells;
    const float nz2 = job.m_fNormalZ * job.m_fNormalZ;
    const int32_t nStride = job.m_nHeightStride;
    for (int32_t j = job.m_nRow0; j < job.m_nRow1; ++j)
    {
        const float gy = job.m_fGridY0 + static_cast<float>(j) * k;
        const int32_t iy = FloorToIndex(gy, 1, job.m_nLastInnerCell);
        const float fy = gy - static_cast<float>(iy);
        const int16_t* pRow0 = job.m_pHeights + static_cast<std::ptrdiff_t>(iy) * nStride;
        const int16_t* pRow1 = pRow0 + nStride;
        const int16_t* pRowBelow = pRow0 - nStride;
        const int16_t* pRowAbove = pRow1 + nStride;
        const uint8_t* pColorRow0;
        const uint8_t* pColorRow1;
        float fColorY;
        ColorRow(job, job.m_fColorY0 + static_cast<float>(j) * job.m_fColorPerLumel, pColorRow0, pColorRow1,
                 fColorY);
        const float dy = job.m_fLightY - gy;
        const float dy2 = dy * dy;
        if (!(dy2 < job.m_fRangeSq))
            continue;
        // Only the columns within the range's circle at this row can be lit; one more on each
        // side keeps the bounds on the safe side of rounding, the test below decides.
        const float fReach = std::sqrt(job.m_fRangeSq - dy2) / k + 1.0f;
        const float fCentre = (job.m_fLightX - job.m_fGridX0) / k;
        const int32_t nFirst = static_cast<int32_t>(std::clamp(
            fCentre - fReach, static_cast<float>(job.m_nColumn0), static_cast<float>(job.m_nColumn1)));
        const int32_t nEnd = static_cast<int32_t>(std::clamp(
            fCentre + fReach + 1.0f, static_cast<float>(job.m_nColumn0), static_cast<float>(job.m_nColumn1)));

        int32_t nCell = -1, nPixel = -1;
        float hLow = 0.0f, hHigh = 0.0f;   // heights at the cell's two x edges, at this row
        float nxLow = 0.0f, nxHigh = 0.0f; // the normal's central differences likewise
        float nyLow = 0.0f, nyHigh = 0.0f;
        float afColorLow[3] = {}, afColorHigh[3] = {};
        __m128 vColorLow = _mm_setzero_ps(), vColorHigh = _mm_setzero_ps();
        for (int32_t i = nFirst; i < nEnd; ++i)
        {
            const SSpotColumn& column = s_aColumns[static_cast<size_t>(i - job.m_nColumn0)];
            const int32_t ix = column.m_nCell;
            if (ix != nCell)
            {
                nCell = ix;
                const float h00 = pRow0[ix], h10 = pRow0[ix + 1], h01 = pRow1[ix], h11 = pRow1[ix + 1];
                hLow = Lerp(h00, h01, fy);
                hHigh = Lerp(h10, h11, fy);
                if constexpr (bB)
                {
                    nxLow = Lerp(static_cast<float>(pRow0[ix - 1] - pRow0[ix + 1]),
                                 static_cast<float>(pRow1[ix - 1] - pRow1[ix + 1]), fy);
                    nxHigh = Lerp(static_cast<float>(pRow0[ix] - pRow0[ix + 2]),
                                  static_cast<float>(pRow1[ix] - pRow1[ix + 2]), fy);
                    nyLow = Lerp(static_cast<float>(pRowBelow[ix] - pRow1[ix]),
                                 static_cast<float>(pRow0[ix] - pRowAbove[ix]), fy);
                    nyHigh = Lerp(static_cast<float>(pRowBelow[ix + 1] - pRow1[ix + 1]),
                                  static_cast<float>(pRow0[ix + 1] - pRowAbove[ix + 1]), fy);
                }
            }
            const float fx = column.m_fCellX;
            const float h = Lerp(hLow, hHigh, fx);
            const float dx = job.m_fLightX - column.m_fGridX;
            const float dz = job.m_fLightZ - h;
            const float dzc = dz * hs;
            const float dg2 = dzc * dzc + dx * dx + dy2;
            if (!(dg2 < job.m_fRangeSq))
                continue;
            const float d2 = dg2 * job.m_fCellSizeSq;
            if (column.m_nPixel0 != nPixel)
            {
                nPixel = column.m_nPixel0;
                const uint8_t* p00 = pColorRow0 + column.m_nPixel0;
                const uint8_t* p01 = pColorRow1 + column.m_nPixel0;
                const uint8_t* p10 = pColorRow0 + column.m_nPixel1;
                const uint8_t* p11 = pColorRow1 + column.m_nPixel1;
                if constexpr (bSimd)
                {
                    const __m128 vy = _mm_set1_ps(fColorY);
                    const __m128 c00 = LoadPixel(p00), c01 = LoadPixel(p01);
                    const __m128 c10 = LoadPixel(p10), c11 = LoadPixel(p11);
                    vColorLow = _mm_add_ps(c00, _mm_mul_ps(_mm_sub_ps(c01, c00), vy));
                    vColorHigh = _mm_add_ps(c10, _mm_mul_ps(_mm_sub_ps(c11, c10), vy));
                }
                else
                    for (int ch = 0; ch < 3; ++ch)
                    {
                        afColorLow[ch] = Lerp(p00[ch], p01[ch], fColorY);
                        afColorHigh[ch] = Lerp(p10[ch], p11[ch], fColorY);
                    }
            }

            float fDot = 0.0f, fNormal2 = 0.0f;
            if constexpr (bB)
            {
                const float nx = Lerp(nxLow, nxHigh, fx);
                const float ny = Lerp(nyLow, nyHigh, fx);
                fDot = nx * dx + ny * dy + 2.0f * dz;
                fNormal2 = nx * nx + ny * ny + nz2;
            }

            uint32_t dwA = 0, dwB = 0;
            bool bWriteB = false;
            if constexpr (bSimd)
            {
                float fAtt = a2 * d2 + a0;
                if constexpr (bLinear)
                    fAtt += a1 * _mm_cvtss_f32(_mm_rcp_ss(_mm_rsqrt_ss(_mm_set_ss(d2))));
                const float fI = SPOT_SCALE * _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(fAtt)));
                const __m128 vColor = _mm_add_ps(
                    vColorLow, _mm_mul_ps(_mm_sub_ps(vColorHigh, vColorLow), _mm_set1_ps(column.m_fPixelX)));
                if constexpr (bA)
                    dwA = SimdTexel<b16Bit>(vColor, fI);
                if constexpr (bB)
                    if (fDot >= 0.0f)
                    {
                        const float fCos =
                            job.m_fCellSize * fDot * _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(fNormal2 * d2)));
                        dwB = SimdTexel<b16Bit>(vColor, fI * fCos);
                        bWriteB = true;
                    }
            }
            else
            {
                float fAtt = a2 * d2 + a0;
                if constexpr (bLinear)
                    fAtt += a1 * std::sqrt(d2);
                const float fI = SPOT_SCALE / fAtt;
                float afColor[3];
                for (int ch = 0; ch < 3; ++ch)
                    afColor[ch] = Lerp(afColorLow[ch], afColorHigh[ch], column.m_fPixelX);
                if constexpr (bA)
                    dwA = PackTexel(ToByte(afColor[2] * fI), ToByte(afColor[1] * fI), ToByte(afColor[0] * fI),
                                    b16Bit);
                if constexpr (bB)
                    if (fDot >= 0.0f)
                    {
                        const float fCos = job.m_fCellSize * fDot / std::sqrt(fNormal2 * d2);
                        const float f = fI * fCos;
                        dwB = PackTexel(ToByte(afColor[2] * f), ToByte(afColor[1] * f),
                                        ToByte(afColor[0] * f), b16Bit);
                        bWriteB = true;
                    }
            }
            if constexpr (bA)
                StoreTexel(job.m_A, i, j, dwA, b16Bit);
            if constexpr (bB)
                if (bWriteB)
                    StoreTexel(job.m_B, i, j, dwB, b16Bit);
        }
    }
}

using PFNSpotRasterizer = void (*)(const SSpotRasterJob&);

template <size_t... an>
constexpr std::array<PFNSpotRasterizer, sizeof...(an)> MakeRasterizers(std::index_sequence<an...>)
{
    return {&Rasterize<static_cast<int>(an) + 8>...};
}

constexpr std::array<PFNSpotRasterizer, 24> s_apRasterizers = MakeRasterizers(std::make_index_sequence<24>());
} // namespace

void RunSpotRasterizer(int nFlags, const SSpotRasterJob& job)
{
    if (nFlags < 8 || nFlags > 31)
        return;
    s_apRasterizers[static_cast<size_t>(nFlags - 8)](job);
}
