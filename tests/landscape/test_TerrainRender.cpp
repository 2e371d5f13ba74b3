// The terrain passes on a real device: every pass path (one, two or three texture units; one
// lightmap stage or two blended) and both vertex paths give the same picture of the sample hills,
// the null device runs the same frames, and the device is left as the rest of the frame expects.

#include "TerrainDrawFixture.h"

#include "landscape/CLandscapeData.h"

#include <cstdlib>

namespace
{

// Pictures agree when few pixels differ by more than a rounding step or two of the passes
// (a pixel on a triangle edge may fall either way).
void ExpectPicturesAgree(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const char* pszWhat)
{
    ASSERT_EQ(a.size(), b.size()) << pszWhat;
    ASSERT_FALSE(a.empty()) << pszWhat;
    size_t nFar = 0;
    double dSum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        int nWorst = 0;
        for (int nShift = 0; nShift < 24; nShift += 8)
        {
            const int d = std::abs(static_cast<int>((a[i] >> nShift) & 0xFF) -
                                   static_cast<int>((b[i] >> nShift) & 0xFF));
            nWorst = std::max(nWorst, d);
            dSum += d;
        }
        if (nWorst > 12)
            ++nFar;
    }
    EXPECT_LE(nFar, a.size() / 50) << pszWhat << ": pixels far apart";
    EXPECT_LT(dSum / (3.0 * static_cast<double>(a.size())), 3.0) << pszWhat << ": mean difference";
}

double MeanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    double dSum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int nShift = 0; nShift < 24; nShift += 8)
            dSum += std::abs(static_cast<int>((a[i] >> nShift) & 0xFF) -
                             static_cast<int>((b[i] >> nShift) & 0xFF));
    return a.empty() ? 0.0 : dSum / (3.0 * static_cast<double>(a.size()));
}

size_t CountColor(const std::vector<uint32_t>& pixels, uint32_t dwColor)
{
    size_t n = 0;
    for (uint32_t dwPixel : pixels)
        n += (dwPixel & 0xFFFFFF) == (dwColor & 0xFFFFFF) ? 1 : 0;
    return n;
}

struct SStages
{
    const char* m_pszName;
    int m_nStageA;
    int m_nStageB;
    uint8_t m_byGreyA;
    uint8_t m_byGreyB;
    uint32_t m_dwBlend;
};

// Grey 128 doubled is the tile itself; blending 128 and 64 half and half is three quarters of it.
const SStages STAGES[] = {
    {"no lightmap", -1, -1, 0, 0, 0},
    {"one stage", 0, -1, 128, 0, 0},
    {"two stages blended", 0, 1, 128, 64, 0x80808080u},
};

class TerrainRenderTest : public TerrainDrawTest
{
protected:
    std::vector<uint32_t> Draw(const SDeviceChoice& choice, const SStages& stages)
    {
        Start(choice);
        if (HasFatalFailure())
            return {};
        if (stages.m_nStageA >= 0)
            SetLightmapStage(0, stages.m_byGreyA);
        if (stages.m_nStageB >= 0)
            SetLightmapStage(1, stages.m_byGreyB);
        m_Landscape.m_nStageA = stages.m_nStageA;
        m_Landscape.m_nStageB = stages.m_nStageB;
        m_Landscape.m_dwStageBlend = stages.m_dwBlend;
        return DrawFrame();
    }
};

TEST_F(TerrainRenderTest, TheGroundIsDrawnTexturedOverTheClearColour)
{
    const std::vector<uint32_t> pixels = Draw({true, 0, false}, STAGES[0]);
    ASSERT_EQ(pixels.size(), size_t(SIZE * SIZE));
    // The camera looks down across the hills: the lower third of the picture is ground, and the
    // ground is more than one colour (the tiles hold several kinds of ground).
    const std::vector<uint32_t> lower(pixels.begin() + pixels.size() * 2 / 3, pixels.end());
    EXPECT_EQ(CountColor(lower, CLEAR_COLOR), 0u);
    size_t nDifferent = 0;
    for (uint32_t dwPixel : pixels)
        nDifferent += (dwPixel & 0xFFFFFF) != (pixels[SIZE * SIZE / 2] & 0xFFFFFF) ? 1 : 0;
    EXPECT_GT(nDifferent, pixels.size() / 10);
    EXPECT_GT(g_nFanCount, 0);
}

TEST_F(TerrainRenderTest, EveryPassPathGivesTheSamePicture)
{
    for (const SStages& stages : STAGES)
    {
        SCOPED_TRACE(stages.m_pszName);
        const std::vector<uint32_t> reference = Draw({true, 3, false}, stages);
        for (uint32_t nUnits : {1u, 2u})
        {
            // One unit with hardware vertex processing cannot blend: that case has its own test.
            const bool bSoftware = nUnits == 1 && stages.m_dwBlend != 0;
            SCOPED_TRACE(nUnits);
            ExpectPicturesAgree(reference, Draw({true, nUnits, bSoftware}, stages), stages.m_pszName);
        }
    }
    // A lightmap of grey 128 leaves the tiles as they are; a darker one shows.
    const std::vector<uint32_t> plain = Draw({true, 3, false}, STAGES[0]);
    ExpectPicturesAgree(plain, Draw({true, 3, false}, STAGES[1]), "grey 128");
    const SStages dark = {"grey 64", 0, -1, 64, 0, 0};
    EXPECT_GT(MeanDifference(plain, Draw({true, 1, false}, dark)), 10.0);
}

TEST_F(TerrainRenderTest, HardwareAndSoftwareVertexProcessingAgree)
{
    for (const SStages& stages : STAGES)
        for (uint32_t nUnits : {2u, 3u})
        {
            SCOPED_TRACE(stages.m_pszName);
            SCOPED_TRACE(nUnits);
            const std::vector<uint32_t> hardware = Draw({true, nUnits, false}, stages);
            ExpectPicturesAgree(hardware, Draw({true, nUnits, true}, stages), stages.m_pszName);
        }
}

TEST_F(TerrainRenderTest, OneUnitWithHardwareProcessingShowsTheStageThatWeighsMore)
{
    // Blending toward stage B by more than half: the picture of stage B alone.
    SStages blended = STAGES[2];
    blended.m_dwBlend = 0xC0C0C0C0u;
    const SStages onlyB = {"B alone", 0, -1, 64, 0, 0};
    ExpectPicturesAgree(Draw({true, 3, false}, onlyB), Draw({true, 1, false}, blended), "nearer stage B");
    blended.m_dwBlend = 0x40404040u;
    const SStages onlyA = {"A alone", 0, -1, 128, 0, 0};
    ExpectPicturesAgree(Draw({true, 3, false}, onlyA), Draw({true, 1, false}, blended), "nearer stage A");
}

TEST_F(TerrainRenderTest, TheNullDeviceRunsTheSameFrames)
{
    for (const SStages& stages : STAGES)
        for (const SDeviceChoice& choice :
             {SDeviceChoice{true, 1, true}, SDeviceChoice{true, 2, false}, SDeviceChoice{true, 3, true}})
        {
            SCOPED_TRACE(stages.m_pszName);
            Draw(choice, stages);
            const SD3DDeviceStats gl = Stats();
            SDeviceChoice nullChoice = choice;
            nullChoice.m_bOpenGL = false;
            Draw(nullChoice, stages);
            const SD3DDeviceStats null = Stats();
            EXPECT_GT(null.m_nDraws, 0u);
            EXPECT_EQ(null.m_nDraws, gl.m_nDraws);
            EXPECT_EQ(null.m_nTriangles, gl.m_nTriangles);
        }
}

TEST_F(TerrainRenderTest, TheDeviceIsLeftAsTheFrameExpects)
{
    for (const SDeviceChoice& choice : {SDeviceChoice{false, 3, false}, SDeviceChoice{false, 1, true}})
    {
        Draw(choice, STAGES[2]);
        for (uint32_t nStage = 0; nStage <= 2; ++nStage)
        {
            IDirect3DBaseTexture9* pTexture = reinterpret_cast<IDirect3DBaseTexture9*>(1);
            m_pDevice->GetTexture(nStage, &pTexture);
            EXPECT_EQ(pTexture, nullptr);
            uint32_t dwValue = 0;
            m_pDevice->GetTextureStageState(nStage, D3DTSS_TEXCOORDINDEX, &dwValue);
            EXPECT_EQ(dwValue, nStage);
            m_pDevice->GetTextureStageState(nStage, D3DTSS_TEXTURETRANSFORMFLAGS, &dwValue);
            EXPECT_EQ(dwValue, uint32_t(D3DTTFF_DISABLE));
        }
        uint32_t dwValue = 0;
        m_pDevice->GetRenderState(D3DRS_LIGHTING, &dwValue);
        EXPECT_EQ(dwValue, 1u);
        m_pDevice->GetRenderState(D3DRS_ALPHABLENDENABLE, &dwValue);
        EXPECT_EQ(dwValue, 0u);
        m_pDevice->GetRenderState(D3DRS_DESTBLEND, &dwValue);
        EXPECT_EQ(dwValue, uint32_t(D3DBLEND_ZERO));
        m_pDevice->GetTextureStageState(0, D3DTSS_COLOROP, &dwValue);
        EXPECT_EQ(dwValue, uint32_t(D3DTOP_MODULATE));
        m_pDevice->GetTextureStageState(1, D3DTSS_COLOROP, &dwValue);
        EXPECT_EQ(dwValue, uint32_t(D3DTOP_DISABLE));
    }
}

TEST_F(TerrainRenderTest, TheDebugMapsShowTheQuadtreeAndTheCachedTiles)
{
    Draw({false, 3, false}, STAGES[0]);
    EXPECT_EQ(m_Host.m_nLines, 0);
    m_Landscape.m_bDrawMesh = 1;
    m_Landscape.m_bDrawTextureCache = 1;
    DrawFrame();
    // The map's outline and four edges for every unsplit quadrant; one rectangle per resident tile.
    EXPECT_GT(m_Host.m_nLines, 4 * g_nFanCount / 2);
    EXPECT_GT(m_Host.m_nRects, 0);
    // The map is 400 pixels wide, placed so that the camera's cell is at x = 410.
    const float fCameraCells = m_Host.m_vCamera.x / g_fGridScale;
    const float fScale = 400.0f / static_cast<float>(g_nGridCells);
    EXPECT_FLOAT_EQ(m_Host.m_fMinX, 410.0f - fCameraCells * fScale);
    EXPECT_FLOAT_EQ(m_Host.m_fMaxX, 410.0f + (static_cast<float>(g_nGridCells) - fCameraCells) * fScale);
    int32_t nTriangles = 0;
    for (int32_t f = 0; f < g_nFanCount; ++f)
        nTriangles += g_aFanStart[f + 1] - g_aFanStart[f] - 2;
    EXPECT_EQ(m_Host.m_strText, "Quadtree trias: " + std::to_string(nTriangles));
}

TEST_F(TerrainRenderTest, ASnapshotParksTheTileTexturesAndBringsThemBack)
{
    Draw({false, 3, false}, STAGES[0]);
    ASSERT_TRUE(g_TileCache.IsLoaded());
    const int nTop = g_TileCache.m_nTopLevel;
    IDirect3DTexture9* pTexture = g_TileCache.GetTexture(nTop, 0, 0);
    ASSERT_NE(pTexture, nullptr);
    const CStr strName = g_TileCache.m_strFileName;
    {
        CLandscapeData data;
        m_Landscape.StoreToSnapshot(&data);
        EXPECT_FALSE(g_TileCache.IsLoaded());
        EXPECT_EQ(g_TileCache.GetTexture(nTop, 0, 0), nullptr);
        EXPECT_TRUE(data.m_pTileCache->IsLoaded());
        m_Landscape.RestoreFromSnapshot(&data);
    }
    EXPECT_TRUE(g_TileCache.IsLoaded());
    EXPECT_TRUE(g_TileCache.m_strFileName.EqualNoCase(strName));
    // The same texture: nothing was filled again.
    EXPECT_EQ(g_TileCache.GetTexture(nTop, 0, 0), pTexture);
    // And the restored terrain draws.
    DrawFrame();
    EXPECT_GT(g_nFanCount, 0);
}

} // namespace
