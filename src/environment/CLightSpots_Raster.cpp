// The spot rasterizers: one member per combination of rasters, texel format, attenuation form
// and arithmetic, so that the loop over the lumels tests none of them. The scalar members define
// the values; the SIMD members take approximate reciprocals and square roots (about 12 bits) and
// saturate where the scalar ones clamp, so they agree within a step or two of a channel.

#include "environment/CLightSpots.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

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

// Channel values 0 to 255 as a texel; the alpha only tells lit texels from unlit ones, and the
// two paths make it differently.
template <bool bSimd>
inline uint32_t PackTexel(uint32_t r, uint32_t g, uint32_t b, bool b16Bit)
{
    if (b16Bit)
    {
        r >>= 4;
        g >>= 4;
        b >>= 4;
        const uint32_t a = bSimd ? ((r | g | b) != 0 ? 15u : 0u) : (r | g | b);
        return (a << 12) | (r << 8) | (g << 4) | b;
    }
    const uint32_t a = bSimd ? std::min<uint32_t>(255, r + g + b) : (r | g | b);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The four pixels around an image position, clamped to the fetched rectangle.
struct SColorTap
{
    const uint8_t* m_p00;
    const uint8_t* m_p10;
    const uint8_t* m_p01;
    const uint8_t* m_p11;
    float m_fx, m_fy;
};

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

inline SColorTap ColorTap(const SSpotRasterJob& job, float cx, const uint8_t* pRow0, const uint8_t* pRow1,
                          float fy)
{
    const float fFloor = std::floor(cx);
    const int32_t x = static_cast<int32_t>(fFloor);
    const std::ptrdiff_t x0 = (ClampIndex(x, job.m_nColorX0, job.m_nColorX1 - 1) - job.m_nColorX0) * 3;
    const std::ptrdiff_t x1 = (ClampIndex(x + 1, job.m_nColorX0, job.m_nColorX1 - 1) - job.m_nColorX0) * 3;
    return {pRow0 + x0, pRow0 + x1, pRow1 + x0, pRow1 + x1, cx - fFloor, fy};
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
    uint32_t dw = 0;
    std::memcpy(&dw, p, 3);
    const __m128i zero = _mm_setzero_si128();
    const __m128i v =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dw)), zero), zero);
    return _mm_cvtepi32_ps(v);
}

// Blue, green, red of colour x intensity, saturated to bytes.
inline void SimdChannels(__m128 vColor, float fIntensity, uint32_t& r, uint32_t& g, uint32_t& b)
{
    // min(255, x) keeps NaN (it returns its second operand then), which converts to a negative
    // value and saturates to 0, as the scalar path gives.
    const __m128 v = _mm_min_ps(_mm_set1_ps(255.0f), _mm_mul_ps(vColor, _mm_set1_ps(fIntensity)));
    const __m128i n = _mm_cvttps_epi32(v);
    const __m128i w = _mm_packs_epi32(n, n);
    const uint32_t dw = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
    b = dw & 0xFF;
    g = (dw >> 8) & 0xFF;
    r = (dw >> 16) & 0xFF;
}

template <int nFlags>
void Rasterize(const SSpotRasterJob& job)
{
    constexpr bool bA = (nFlags & srfRASTER_A) != 0;
    constexpr bool bB = (nFlags & srfRASTER_B) != 0;
    constexpr bool b16Bit = (nFlags & srf16BIT) != 0;
    constexpr bool bLinear = (nFlags & srfNO_LINEAR) == 0;
    constexpr bool bSimd = (nFlags & srfSIMD) != 0;
    CFloatStateGuard guard(bSimd);

    const float k = job.m_fCellsPerLumel;
    const float c = job.m_fColorPerLumel;
    const float a0 = job.m_afAttenuation[0], a1 = job.m_afAttenuation[1], a2 = job.m_afAttenuation[2];
    const float hs = job.m_fHeightToCells;
    const float nz2 = job.m_fNormalZ * job.m_fNormalZ;
    const int32_t nStride = job.m_nHeightStride;
    for (int32_t j = job.m_nRow0; j < job.m_nRow1; ++j)
    {
        const float gy = job.m_fGridY0 + static_cast<float>(j) * k;
        // The window keeps a cell from every edge; the clamp only guards against rounding, so
        // that the normal's neighbours are always inside the grid.
        const int32_t iy = ClampIndex(static_cast<int32_t>(gy), 1, job.m_nLastInnerCell);
        const float fy = gy - static_cast<float>(iy);
        const uint8_t* pColorRow0;
        const uint8_t* pColorRow1;
        float fColorY;
        ColorRow(job, job.m_fColorY0 + static_cast<float>(j) * c, pColorRow0, pColorRow1, fColorY);
        for (int32_t i = job.m_nColumn0; i < job.m_nColumn1; ++i)
        {
            const float gx = job.m_fGridX0 + static_cast<float>(i) * k;
            const int32_t ix = ClampIndex(static_cast<int32_t>(gx), 1, job.m_nLastInnerCell);
            const float fx = gx - static_cast<float>(ix);
            const int16_t* pH = job.m_pHeights + static_cast<std::ptrdiff_t>(iy) * nStride + ix;
            const float h00 = pH[0], h10 = pH[1], h01 = pH[nStride], h11 = pH[nStride + 1];
            const float h = Lerp(Lerp(h00, h10, fx), Lerp(h01, h11, fx), fy);
            const float dx = job.m_fLightX - gx;
            const float dy = job.m_fLightY - gy;
            const float dz = job.m_fLightZ - h;
            const float dzc = dz * hs;
            const float dg2 = dzc * dzc + dx * dx + dy * dy;
            if (!(dg2 < job.m_fRangeSq))
                continue;
            const float d2 = dg2 * job.m_fCellSizeSq;
            const SColorTap tap =
                ColorTap(job, job.m_fColorX0 + static_cast<float>(i) * c, pColorRow0, pColorRow1, fColorY);

            float fDot = 0.0f, fNormal2 = 0.0f;
            if constexpr (bB)
            {
                // Central differences at the four vertices, blended like the height.
                const int16_t* p = pH;
                const float nx00 = static_cast<float>(p[-1] - p[1]);
                const float nx10 = static_cast<float>(p[0] - p[2]);
                const float nx01 = static_cast<float>(p[nStride - 1] - p[nStride + 1]);
                const float nx11 = static_cast<float>(p[nStride] - p[nStride + 2]);
                const float ny00 = static_cast<float>(p[-nStride] - p[nStride]);
                const float ny10 = static_cast<float>(p[1 - nStride] - p[nStride + 1]);
                const float ny01 = static_cast<float>(p[0] - p[2 * nStride]);
                const float ny11 = static_cast<float>(p[1] - p[2 * nStride + 1]);
                const float nx = Lerp(Lerp(nx00, nx10, fx), Lerp(nx01, nx11, fx), fy);
                const float ny = Lerp(Lerp(ny00, ny10, fx), Lerp(ny01, ny11, fx), fy);
                fDot = nx * dx + ny * dy + 2.0f * dz;
                fNormal2 = nx * nx + ny * ny + nz2;
            }

            uint32_t dwA = 0, dwB = 0;
            bool bWriteB = false;
            if constexpr (bSimd)
            {
                const __m128 vD2 = _mm_set_ss(d2);
                float fAtt = a2 * d2 + a0;
                if constexpr (bLinear)
                    fAtt += a1 * _mm_cvtss_f32(_mm_rcp_ss(_mm_rsqrt_ss(vD2)));
                const float fI = SPOT_SCALE * _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(fAtt)));
                const __m128 vTx = _mm_set1_ps(tap.m_fx), vTy = _mm_set1_ps(tap.m_fy);
                const __m128 c00 = LoadPixel(tap.m_p00), c10 = LoadPixel(tap.m_p10);
                const __m128 c01 = LoadPixel(tap.m_p01), c11 = LoadPixel(tap.m_p11);
                const __m128 vTop = _mm_add_ps(c00, _mm_mul_ps(_mm_sub_ps(c10, c00), vTx));
                const __m128 vBottom = _mm_add_ps(c01, _mm_mul_ps(_mm_sub_ps(c11, c01), vTx));
                const __m128 vColor = _mm_add_ps(vTop, _mm_mul_ps(_mm_sub_ps(vBottom, vTop), vTy));
                uint32_t r, g, b;
                if constexpr (bA)
                {
                    SimdChannels(vColor, fI, r, g, b);
                    dwA = PackTexel<true>(r, g, b, b16Bit);
                }
                if constexpr (bB)
                    if (fDot >= 0.0f)
                    {
                        const float fCos =
                            job.m_fCellSize * fDot * _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(fNormal2 * d2)));
                        SimdChannels(vColor, fI * fCos, r, g, b);
                        dwB = PackTexel<true>(r, g, b, b16Bit);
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
                    afColor[ch] = Lerp(Lerp(tap.m_p00[ch], tap.m_p10[ch], tap.m_fx),
                                       Lerp(tap.m_p01[ch], tap.m_p11[ch], tap.m_fx), tap.m_fy);
                if constexpr (bA)
                    dwA = PackTexel<false>(ToByte(afColor[2] * fI), ToByte(afColor[1] * fI),
                                           ToByte(afColor[0] * fI), b16Bit);
                if constexpr (bB)
                    if (fDot >= 0.0f)
                    {
                        const float fCos = job.m_fCellSize * fDot / std::sqrt(fNormal2 * d2);
                        const float f = fI * fCos;
                        dwB = PackTexel<false>(ToByte(afColor[2] * f), ToByte(afColor[1] * f),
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
