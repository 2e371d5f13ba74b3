// The spot rasterizers: the SIMD members against the scalar ones over a table of spots, the
// border lumels, ground facing away from the light, and the processor's control state.

#include "../landscape/TerrainFixture.h"
#include "LightSpotFixture.h"
#include "lights/CLightSource.h"
#include "lights/CLightSpots.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// One raster in memory, n x n texels of 2 or 4 bytes.
struct SBuffer
{
    SBuffer(int n, bool b16Bit) : m_n(n), m_nBytes(b16Bit ? 2 : 4), m_Bits(size_t(n) * n * m_nBytes, 0) {}
    SSpotRaster Raster() { return {m_Bits.data(), m_n * m_nBytes}; }
    // Red, green, blue and alpha of texel (i, j), 16-bit ones in their 4-bit values.
    void Texel(int i, int j, int anOut[4]) const
    {
        const uint8_t* p = &m_Bits[(size_t(j) * m_n + i) * m_nBytes];
        if (m_nBytes == 2)
        {
            const uint32_t w = p[0] | (p[1] << 8);
            anOut[0] = (w >> 8) & 15;
            anOut[1] = (w >> 4) & 15;
            anOut[2] = w & 15;
            anOut[3] = (w >> 12) & 15;
            return;
        }
        anOut[0] = p[2];
        anOut[1] = p[1];
        anOut[2] = p[0];
        anOut[3] = p[3];
    }
    int m_n;
    int m_nBytes;
    std::vector<uint8_t> m_Bits;
};

struct SSpotCase
{
    const char* pszName;
    float x, y, fAboveGround, fRange;
    int n;
    float a0, a1, a2;
};

class LightSpotRasterTest : public TerrainTest
{
protected:
    void SetUp() override
    {
        // 64 cells of 2 m, hills of up to 75 m: slopes of every direction.
        MakeTerrain(6, RandomHills(11, 1500), 4, 2.0f, 0.05f);
        m_Spots.SetHost(&m_Host);
        m_Spots.SetLandscape(&m_Landscape);
    }
    void TearDown() override
    {
        CLightSpots::SetSimdChoice(-1);
        TerrainTest::TearDown();
    }

    // A light over the ground at (x, y) with the footprint n lumels across its range's square.
    void Place(CLightSource& light, const SSpotCase& c)
    {
        light.m_Light.Range = c.fRange;
        const float z =
            m_Landscape.GetHeight(CVector3(std::clamp(c.x, 0.0f, 128.0f), std::clamp(c.y, 0.0f, 128.0f), 0));
        light.m_Light.Position = {c.x, c.y, z + c.fAboveGround};
        light.m_afSpotAttenuation[0] = c.a0;
        light.m_afSpotAttenuation[1] = c.a1;
        light.m_afSpotAttenuation[2] = c.a2;
        light.m_nSpotSize = c.n;
        light.m_fSpotLumelSize = 2.0f * c.fRange / static_cast<float>(c.n);
    }

    void Run(const CLightSource& light, bool bSimd, SBuffer* pA, SBuffer* pB, bool b16Bit)
    {
        CLightSpots::SetSimdChoice(bSimd ? 1 : 0);
        SSpotRaster a = pA != nullptr ? pA->Raster() : SSpotRaster{};
        SSpotRaster b = pB != nullptr ? pB->Raster() : SSpotRaster{};
        m_Spots.Rasterize(light, pA != nullptr ? &a : nullptr, pB != nullptr ? &b : nullptr, b16Bit);
    }

    CTestSpotHost m_Host;
    CLightSpots m_Spots;
};

// Texels of the two paths within a step or two of a channel (one 4-bit step), lit in both or in
// neither where the light is more than a step.
void ExpectClose(const SBuffer& scalar, const SBuffer& simd, const char* pszWhat, int* pnLit)
{
    const int nTolerance = scalar.m_nBytes == 2 ? 1 : 2;
    int nBad = 0;
    for (int j = 0; j < scalar.m_n; ++j)
        for (int i = 0; i < scalar.m_n; ++i)
        {
            int a[4], b[4];
            scalar.Texel(i, j, a);
            simd.Texel(i, j, b);
            int nMax = 0;
            for (int c = 0; c < 3; ++c)
            {
                nBad += std::abs(a[c] - b[c]) > nTolerance ? 1 : 0;
                nMax = std::max(nMax, a[c]);
            }
            if (nMax > nTolerance)
            {
                nBad += (a[3] != 0) != (b[3] != 0) ? 1 : 0;
                ++*pnLit;
            }
        }
    EXPECT_EQ(nBad, 0) << pszWhat;
}
} // namespace

TEST_F(LightSpotRasterTest, SimdAndScalarMembersAgreeOverATableOfSpots)
{
    const SSpotCase aCases[] = {
        {"middle", 64.0f, 64.0f, 4.0f, 12.0f, 24, 1.0f, 0.05f, 0.01f},
        {"middle, no linear term", 64.0f, 64.0f, 4.0f, 12.0f, 24, 0.5f, 0.0f, 0.02f},
        {"low corner, clipped", 3.0f, 3.0f, 2.0f, 10.0f, 20, 1.0f, 0.1f, 0.0f},
        {"high edge, clipped", 126.0f, 64.0f, 2.0f, 10.0f, 31, 0.2f, 0.0005f, 0.05f},
        {"centre off the map", -4.0f, 70.0f, 1.0f, 9.0f, 18, 1.0f, 0.2f, 0.0f},
        {"tiny", 40.0f, 80.0f, 0.3f, 0.6f, 1, 0.1f, 0.0f, 1.0f},
        {"tiny, three lumels", 40.5f, 80.5f, 0.3f, 1.5f, 3, 0.1f, 0.3f, 1.0f},
        {"huge", 64.0f, 64.0f, 30.0f, 200.0f, 254, 0.5f, 0.002f, 0.0001f},
    };
    int nLit = 0;
    for (const SSpotCase& c : aCases)
    {
        CLightSource light(nullptr);
        Place(light, c);
        for (bool b16Bit : {false, true})
            for (int nRasters : {1, 2, 3}) // A, B, both
            {
                const bool bA = (nRasters & 1) != 0, bB = (nRasters & 2) != 0;
                SBuffer aScalar(c.n, b16Bit), bScalar(c.n, b16Bit), aSimd(c.n, b16Bit), bSimd(c.n, b16Bit);
                Run(light, false, bA ? &aScalar : nullptr, bB ? &bScalar : nullptr, b16Bit);
                Run(light, true, bA ? &aSimd : nullptr, bB ? &bSimd : nullptr, b16Bit);
                const std::string strWhat = std::string(c.pszName) + (b16Bit ? ", 16-bit" : ", 32-bit") +
                                            (nRasters == 1 ? ", A" : (nRasters == 2 ? ", B" : ", A and B"));
                ExpectClose(aScalar, aSimd, (strWhat + " raster A").c_str(), &nLit);
                ExpectClose(bScalar, bSimd, (strWhat + " raster B").c_str(), &nLit);
                if (nRasters == 3)
                {
                    // A computed with B is A computed alone.
                    SBuffer aAlone(c.n, b16Bit);
                    Run(light, false, &aAlone, nullptr, b16Bit);
                    EXPECT_EQ(aAlone.m_Bits, aScalar.m_Bits) << strWhat;
                }
            }
    }
    EXPECT_GT(nLit, 10000); // the table lights a good part of its rasters
}

TEST_F(LightSpotRasterTest, LumelsByTheMapsEdgesStayDark)
{
    // A light over the low corner whose reach covers the edge strips, then one over the high one.
    for (float fAt : {1.5f, 127.0f})
    {
        SCOPED_TRACE(fAt);
        CLightSource light(nullptr);
        Place(light, {"edge", fAt, fAt, 3.0f, 8.0f, 32, 0.5f, 0.0f, 0.001f});
        SBuffer a(32, false);
        Run(light, false, &a, nullptr, false);
        const float fLumel = light.m_fSpotLumelSize;
        int nInside = 0;
        for (int j = 0; j < 32; ++j)
            for (int i = 0; i < 32; ++i)
            {
                const float x = light.m_Light.Position.x + (i - 16 + 0.5f) * fLumel;
                const float y = light.m_Light.Position.y + (j - 16 + 0.5f) * fLumel;
                int t[4];
                a.Texel(i, j, t);
                const bool bEdge =
                    x < 2.0f || y < 2.0f || x > 128.0f - 1.001f * 2.0f || y > 128.0f - 1.001f * 2.0f;
                if (bEdge)
                    EXPECT_EQ(t[0] | t[1] | t[2] | t[3], 0) << i << ", " << j;
                else
                    nInside += t[3] != 0 ? 1 : 0;
            }
        EXPECT_GT(nInside, 20);
    }
}

TEST_F(LightSpotRasterTest, GroundFacingAwayGetsNoDiffuseLight)
{
    // A ridge along x = 32 (cell 16) falling a metre a cell on both sides; the light hangs low
    // over its west flank.
    SetHeights([](int x, int) { return 2000 - 20 * std::abs(x - 16); });
    CLightSource light(nullptr);
    Place(light, {"ridge", 26.0f, 64.0f, 1.0f, 16.0f, 32, 1.0f, 0.0f, 0.01f});
    for (bool bSimd : {false, true})
    {
        SBuffer a(32, false), b(32, false);
        Run(light, bSimd, &a, &b, false);
        int nFacing = 0, nAway = 0;
        for (int j = 0; j < 32; ++j)
            for (int i = 0; i < 32; ++i)
            {
                const float x = light.m_Light.Position.x + (i - 16 + 0.5f) * light.m_fSpotLumelSize;
                int ta[4], tb[4];
                a.Texel(i, j, ta);
                b.Texel(i, j, tb);
                if (x > 34.0f && ta[3] != 0)
                {
                    EXPECT_EQ(tb[0] | tb[1] | tb[2] | tb[3], 0) << "east flank " << i << ", " << j;
                    ++nAway;
                }
                if (x < 30.0f && tb[3] != 0)
                    ++nFacing;
            }
        EXPECT_GT(nAway, 10) << bSimd;
        EXPECT_GT(nFacing, 10) << bSimd;
    }
}

TEST_F(LightSpotRasterTest, TheControlStateIsPutBack)
{
    CLightSource light(nullptr);
    Place(light, {"middle", 64.0f, 64.0f, 4.0f, 12.0f, 24, 1.0f, 0.05f, 0.01f});
    const uint32_t nSaved = _mm_getcsr();
    // The default state, and one with flush-to-zero and round-down already set by the caller.
    for (uint32_t nState : {0x1F80u, 0x1F80u | 0x8000u | 0x2000u})
        for (bool bSimd : {false, true})
        {
            _mm_setcsr(nState);
            SBuffer a(24, false), b(24, true);
            Run(light, bSimd, &a, nullptr, false);
            Run(light, bSimd, nullptr, &b, true);
            const uint32_t nAfter = _mm_getcsr();
            _mm_setcsr(nSaved);
            EXPECT_EQ(nAfter & ~0x3Fu, nState) << std::hex << nState << " simd " << bSimd;
        }
}

TEST_F(LightSpotRasterTest, ASmallGridOrNoColourLeavesTheRastersEmpty)
{
    CLightSource light(nullptr);
    Place(light, {"middle", 64.0f, 64.0f, 4.0f, 12.0f, 24, 1.0f, 0.05f, 0.01f});
    SBuffer a(24, false);
    m_Host.m_nImage = 0;
    Run(light, false, &a, nullptr, false);
    EXPECT_EQ(std::count(a.m_Bits.begin(), a.m_Bits.end(), 0), static_cast<long>(a.m_Bits.size()));
    m_Host.m_nImage = 128;
    MakeTerrain(
        1, [](int, int) { return 0; }, 1, 2.0f, 0.05f);
    light.m_Light.Position = {2.0f, 2.0f, 1.0f};
    Run(light, false, &a, nullptr, false);
    EXPECT_EQ(std::count(a.m_Bits.begin(), a.m_Bits.end(), 0), static_cast<long>(a.m_Bits.size()));
}
