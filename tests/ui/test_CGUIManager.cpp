// The interface manager's drawing: its two default-pool buffers, the vertex ring's locks, the 2D
// states, sprites with clipping, text runs with colour blocks and batches, shadow and outline, and
// several lock and draw pairs of one frame on the OpenGL device.

#include "support/BackBuffer.h"
#include "support/GuiTestBed.h"

#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "ui/CSprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
uint32_t LiveDefaultPool(D3DWrapper* w)
{
    SD3DDeviceStats stats = {};
    w->m_pDevice->GetStats(&stats);
    return stats.m_nLiveDefaultPoolResources;
}

uint32_t Draws(D3DWrapper* w)
{
    SD3DDeviceStats stats = {};
    w->m_pDevice->GetStats(&stats);
    return stats.m_nDraws;
}

uint32_t RenderState(IDirect3DDevice9* pDevice, D3DRENDERSTATETYPE state)
{
    uint32_t dwValue = 0;
    pDevice->GetRenderState(state, &dwValue);
    return dwValue;
}

class GUIManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Bed.Manager().HasBuffers());
        ASSERT_TRUE(m_Bed.LoadFixtureFont(m_Font));
        m_pDevice = m_Bed.Wrapper()->m_pDevice;
        m_pDevice->BeginScene();
        m_Bed.Manager().Begin2D();
        m_Bed.m_Recorder.Clear();
    }
    void TearDown() override
    {
        m_Bed.Manager().End2D();
        m_pDevice->EndScene();
    }
    // A sprite over the whole fixture texture (64 x 16).
    CSprite WholeSprite() const { return CSprite(CGuiTestBed::FIXTURE_TEXTURE, 0, 0, 64, 16); }

    CGuiTestBed m_Bed;
    CGUIFont m_Font;
    IDirect3DDevice9* m_pDevice = nullptr;
};
} // namespace

TEST(GUIManager, BuffersAreCountedFilledAndMadeAgainAfterAReset)
{
    CGuiTestBed bed;
    D3DWrapper* w = bed.Wrapper();
    CGUIManager& manager = bed.Manager();
    const int32_t nBuffers = w->m_nDeviceBuffers;
    const uint32_t nPool = LiveDefaultPool(w);
    manager.ReleaseBuffers();
    EXPECT_FALSE(manager.HasBuffers());
    EXPECT_EQ(w->m_nDeviceBuffers, nBuffers - 2);
    EXPECT_EQ(LiveDefaultPool(w), nPool - 2);
    manager.ReleaseBuffers(); // twice: nothing more to count
    EXPECT_EQ(w->m_nDeviceBuffers, nBuffers - 2);
    manager.CreateBuffers();
    EXPECT_EQ(w->m_nDeviceBuffers, nBuffers);
    EXPECT_EQ(LiveDefaultPool(w), nPool);

    // Bound by Begin2D, the buffers must still let a reset through; the wrapper's hooks make them
    // again afterwards.
    manager.Begin2D();
    manager.End2D();
    ASSERT_TRUE(w->ResetDevice());
    EXPECT_TRUE(manager.HasBuffers());
    EXPECT_EQ(w->m_nDeviceBuffers, nBuffers);
    EXPECT_EQ(manager.GetVerticesUsed(), 0u);
}

TEST_F(GUIManagerTest, Begin2DAndEnd2DSetTheirStates)
{
    CGUIManager& manager = m_Bed.Manager();
    EXPECT_TRUE(manager.Is2DMode());
    struct SCase
    {
        D3DRENDERSTATETYPE m_State;
        uint32_t m_dwIn2D;
        uint32_t m_dwAfter;
    };
    const SCase aCases[] = {
        {D3DRS_ALPHABLENDENABLE, 1, 0},
        {D3DRS_ALPHATESTENABLE, 1, 0},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA, D3DBLEND_INVSRCALPHA},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATER, D3DCMP_GREATER},
        {D3DRS_ALPHAREF, 0, 0},
        {D3DRS_ZENABLE, 0, 1},
        {D3DRS_ZWRITEENABLE, 0, 1},
        {D3DRS_FOGENABLE, 0, 0},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(RenderState(m_pDevice, c.m_State), c.m_dwIn2D) << c.m_State;
    uint32_t dwFVF = 0;
    m_pDevice->GetFVF(&dwFVF);
    EXPECT_EQ(dwFVF, GUI_VERTEX_FVF);
    uint32_t dwAlphaOp = 0;
    m_pDevice->GetTextureStageState(0, D3DTSS_ALPHAOP, &dwAlphaOp);
    EXPECT_EQ(dwAlphaOp, static_cast<uint32_t>(D3DTOP_MODULATE));
    manager.End2D();
    EXPECT_FALSE(manager.Is2DMode());
    for (const SCase& c : aCases)
        EXPECT_EQ(RenderState(m_pDevice, c.m_State), c.m_dwAfter) << c.m_State;
    m_pDevice->GetTextureStageState(0, D3DTSS_ALPHAOP, &dwAlphaOp);
    EXPECT_EQ(dwAlphaOp, static_cast<uint32_t>(D3DTOP_SELECTARG1));
    // Wireframe leaves blending and the alpha test off.
    m_Bed.Wrapper()->m_bWireframe = true;
    manager.Begin2D();
    EXPECT_EQ(RenderState(m_pDevice, D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(RenderState(m_pDevice, D3DRS_ALPHATESTENABLE), 0u);
    m_Bed.Wrapper()->m_bWireframe = false;
}

// The ring: no-overwrite behind what is used while it fits, a discard from vertex 0 when not, and
// a run of text longer than the ring drawn in batches.
TEST_F(GUIManagerTest, TheRingLocksNoOverwriteAndDiscardsWhenFull)
{
    CGUIManager& manager = m_Bed.Manager();
    CGuiDrawRecorder& recorder = m_Bed.m_Recorder;
    const CSprite sprite = WholeSprite();
    manager.DrawSprite(0, 0, sprite, 0xFFFFFFFF);
    manager.DrawSprite(0, 0, sprite, 0xFFFFFFFF);
    const std::u16string strLine(1024, u'a');
    manager.DrawTextLine(0, 0, strLine, m_Font, 0xFFFFFFFF); // 1024 glyphs after 8 vertices
    manager.DrawTextLine(0, 0, std::u16string(1000, u'b'), m_Font, 0xFFFFFFFF);
    manager.DrawSprite(0, 0, sprite, 0xFFFFFFFF);
    ASSERT_EQ(recorder.m_aLocks.size(), 5u);
    struct SExpected
    {
        uint32_t m_nFirst, m_nCount, m_dwFlags;
    };
    const SExpected aExpected[] = {
        {0, 4, D3DLOCK_NOOVERWRITE}, {4, 4, D3DLOCK_NOOVERWRITE},    {0, 4096, D3DLOCK_DISCARD},
        {0, 4000, D3DLOCK_DISCARD},  {4000, 4, D3DLOCK_NOOVERWRITE}, // the sprite right behind the line
    };
    for (size_t i = 0; i < recorder.m_aLocks.size(); ++i)
    {
        EXPECT_EQ(recorder.m_aLocks[i].m_nFirst, aExpected[i].m_nFirst) << i;
        EXPECT_EQ(recorder.m_aLocks[i].m_nCount, aExpected[i].m_nCount) << i;
        EXPECT_EQ(recorder.m_aLocks[i].m_dwFlags, aExpected[i].m_dwFlags) << i;
    }
    ASSERT_EQ(recorder.m_aDraws.size(), 5u);
    EXPECT_EQ(recorder.m_aDraws[2].m_aVertices.size(), 4096u);

    // 1024 characters with spaces after other vertices: the lock discards, and what the spaces
    // left unwritten is free again, so the next sprite locks no-overwrite right behind the text.
    recorder.Clear();
    std::u16string strSpaced;
    while (strSpaced.size() < 1024)
        strSpaced += u"ab ";
    strSpaced.resize(1024);
    const uint32_t nSpacedGlyphs =
        static_cast<uint32_t>(1024 - std::count(strSpaced.begin(), strSpaced.end(), u' '));
    manager.DrawTextLine(0, 0, strSpaced, m_Font, 0xFFFFFFFF);
    manager.DrawSprite(0, 0, sprite, 0xFFFFFFFF);
    ASSERT_EQ(recorder.m_aLocks.size(), 2u);
    EXPECT_EQ(recorder.m_aLocks[0].m_nFirst, 0u);
    EXPECT_EQ(recorder.m_aLocks[0].m_dwFlags, D3DLOCK_DISCARD);
    EXPECT_EQ(recorder.m_aLocks[1].m_nFirst, 4 * nSpacedGlyphs);
    EXPECT_EQ(recorder.m_aLocks[1].m_dwFlags, D3DLOCK_NOOVERWRITE);

    // Longer than the ring: batches of at most 1024 glyphs, each its own lock and draw.
    recorder.Clear();
    const uint32_t nDraws = Draws(m_Bed.Wrapper());
    manager.DrawTextLine(0, 0, std::u16string(2500, u'c'), m_Font, 0xFFFFFFFF);
    ASSERT_EQ(recorder.m_aLocks.size(), 3u);
    for (const CGuiDrawRecorder::SLock& lock : recorder.m_aLocks)
        EXPECT_LE(lock.m_nCount, CGUIManager::MAX_VERTICES);
    EXPECT_EQ(recorder.m_aDraws[2].m_aVertices.size(), 4u * (2500 - 2048));
    EXPECT_EQ(Draws(m_Bed.Wrapper()), nDraws + 3);
    // Glyphs go on where the last batch stopped.
    EXPECT_FLOAT_EQ(recorder.m_aDraws[1].m_aVertices[0].m_fX, 1024 * 9 - 0.5f);

    // What a lock reserved and did not write is free again (spaces and codes draw nothing).
    recorder.Clear();
    manager.DrawTextLine(0, 0, u"a  \x07 b", m_Font, 0xFFFFFFFF);
    ASSERT_EQ(recorder.m_aLocks.size(), 1u);
    EXPECT_EQ(manager.GetVerticesUsed(), recorder.m_aLocks[0].m_nFirst + 8);
    EXPECT_EQ(manager.LockVertices(0, nullptr), nullptr);
    EXPECT_EQ(manager.LockVertices(CGUIManager::MAX_VERTICES + 1, nullptr), nullptr);
}

TEST_F(GUIManagerTest, ClippingCutsTheQuadAndItsTextureInProportion)
{
    CGUIManager& manager = m_Bed.Manager();
    CGuiDrawRecorder& recorder = m_Bed.m_Recorder;
    const CSprite sprite = WholeSprite(); // 64 x 16, u 0..1, v 0..1
    struct SCase
    {
        int32_t m_nX, m_nY;
        SRect m_Clip;
        bool m_bDrawn;
        float m_fLeft, m_fRight, m_fU1, m_fU2, m_fV1, m_fV2;
    };
    const SCase aCases[] = {
        {100, 50, {0, 0, 800, 600}, true, 100, 164, 0.0f, 1.0f, 0.0f, 1.0f},    // wholly inside: unchanged
        {100, 50, {116, 0, 800, 600}, true, 116, 164, 0.25f, 1.0f, 0.0f, 1.0f}, // a quarter cut on the left
        {100, 50, {0, 0, 132, 600}, true, 100, 132, 0.0f, 0.5f, 0.0f, 1.0f},    // half cut on the right
        {100, 50, {0, 54, 800, 62}, true, 100, 164, 0.0f, 1.0f, 0.25f, 0.75f},  // top and bottom
        {100, 50, {200, 0, 800, 600}, false, 0, 0, 0, 0, 0, 0},                 // wholly outside
    };
    for (const SCase& c : aCases)
    {
        recorder.Clear();
        manager.DrawSprite(c.m_nX, c.m_nY, sprite, 0xFF112233, &c.m_Clip);
        ASSERT_EQ(recorder.m_aDraws.size(), c.m_bDrawn ? 1u : 0u) << c.m_Clip.m_nLeft;
        if (!c.m_bDrawn)
            continue;
        const std::vector<SGUIVertex>& v = recorder.m_aDraws[0].m_aVertices;
        // Bottom-left, bottom-right, top-right, top-left, half a pixel up and left.
        EXPECT_FLOAT_EQ(v[0].m_fX, c.m_fLeft - 0.5f);
        EXPECT_FLOAT_EQ(v[1].m_fX, c.m_fRight - 0.5f);
        EXPECT_FLOAT_EQ(v[0].m_fU, c.m_fU1);
        EXPECT_FLOAT_EQ(v[1].m_fU, c.m_fU2);
        EXPECT_FLOAT_EQ(v[3].m_fV, c.m_fV1);
        EXPECT_FLOAT_EQ(v[0].m_fV, c.m_fV2);
        EXPECT_GT(v[0].m_fY, v[3].m_fY);
        EXPECT_EQ(v[2].m_dwColor, 0xFF112233u);
        EXPECT_EQ(v[0].m_fRhw, 1.0f);
    }
    // A quad without width under a clip rectangle has nothing to cut in proportion to.
    recorder.Clear();
    const SRect clip = {0, 0, 800, 600};
    manager.DrawSprite(10, 10, sprite, 0xFFFFFFFF, &clip, 0.0f);
    CSprite flat = sprite;
    flat.m_nWidth = 0;
    manager.DrawSprite(10, 10, flat, 0xFFFFFFFF, &clip);
    EXPECT_TRUE(recorder.m_aDraws.empty());
    // The scale truncates each side.
    manager.DrawSprite(0, 0, sprite, 0xFFFFFFFF, nullptr, 0.51f);
    ASSERT_EQ(recorder.m_aDraws.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.m_aDraws[0].m_aVertices[1].m_fX, 32 - 0.5f);
    EXPECT_FLOAT_EQ(recorder.m_aDraws[0].m_aVertices[0].m_fY, 8 - 0.5f);
}

TEST_F(GUIManagerTest, ColourBlocksChangeTheColourOfWhatFollows)
{
    CGUIManager& manager = m_Bed.Manager();
    CGuiDrawRecorder& recorder = m_Bed.m_Recorder;
    constexpr uint32_t BASE = 0x80102030u;
    struct SCase
    {
        const char16_t* m_pszText;
        bool m_bIgnore;
        uint32_t m_dwFirst, m_dwLast; // colours of the first and the last glyph
        size_t m_nGlyphs;
    };
    const SCase aCases[] = {
        {u"a\x01"
         u"255,0,0\x01"
         u"b",
         false, BASE, 0x80FF0000u, 2}, // red, alpha kept
        {u"\x01"
         u"255;128\x01"
         u"a\x01\x01"
         u"b",
         false, 0x80FF8030u, BASE, 2}, // two in a row: base
        {u"\x01"
         u"1 2 3 4\x01"
         u"a",
         false, 0x80010203u, 0x80010203u, 1}, // at most three numbers
        {u"\x01"
         u"999,0,0\x01"
         u"a",
         false, 0x80FF0000u, 0x80FF0000u, 1},
        {u"a\x01"
         u"255,0,0\x01"
         u"b",
         true, BASE, BASE, 2},
        {u"a\x01"
         u"255,0,0bbbb",
         false, BASE, BASE, 1}, // unclosed: nothing past it is read or drawn
    };
    for (const SCase& c : aCases)
    {
        recorder.Clear();
        manager.DrawTextLine(0, 0, c.m_pszText, m_Font, BASE, 0, c.m_bIgnore);
        ASSERT_EQ(recorder.m_aDraws.size(), 1u);
        const std::vector<SGUIVertex>& v = recorder.m_aDraws[0].m_aVertices;
        ASSERT_EQ(v.size(), 4 * c.m_nGlyphs) << std::u16string(c.m_pszText).size();
        EXPECT_EQ(v.front().m_dwColor, c.m_dwFirst) << std::u16string(c.m_pszText).size();
        EXPECT_EQ(v.back().m_dwColor, c.m_dwLast) << std::u16string(c.m_pszText).size();
    }
    // The colour carries in and out.
    uint32_t dwColor = 0xFF00FF00u;
    recorder.Clear();
    manager.DrawTextLine(0, 0,
                         u"a\x01"
                         u"0,0,255\x01",
                         m_Font, BASE, 0, false, &dwColor);
    EXPECT_EQ(recorder.m_aDraws[0].m_aVertices[0].m_dwColor, 0xFF00FF00u);
    EXPECT_EQ(dwColor, 0xFF0000FFu);
}

TEST_F(GUIManagerTest, ALineHangsFromThePenAndSpreadsItsJustifiedWidth)
{
    CGUIManager& manager = m_Bed.Manager();
    CGuiDrawRecorder& recorder = m_Bed.m_Recorder;
    manager.DrawTextLine(10, 20, u"ab\ncd", m_Font, 0xFFFFFFFF);
    ASSERT_EQ(recorder.m_aDraws.size(), 1u);
    const std::vector<SGUIVertex>& v = recorder.m_aDraws[0].m_aVertices;
    ASSERT_EQ(v.size(), 16u);
    // Half the line distance down; the next glyph 8 + 1 right; the next line 12 + 4 down at x 10.
    EXPECT_FLOAT_EQ(v[3].m_fX, 9.5f);
    EXPECT_FLOAT_EQ(v[3].m_fY, 21.5f);
    EXPECT_FLOAT_EQ(v[7].m_fX, 18.5f);
    EXPECT_FLOAT_EQ(v[11].m_fX, 9.5f);
    EXPECT_FLOAT_EQ(v[11].m_fY, 37.5f);
    EXPECT_FLOAT_EQ(v[8].m_fY - v[11].m_fY, 12.0f);

    // "ab cd" is 41 wide: 20 spare at 61, 20 / 1 space to the space, nothing left for the glyphs.
    const struct
    {
        int32_t m_nJustify;
        float m_fLastX;
    } aCases[] = {{61, 52 - 0.5f}, {0, 32 - 0.5f}, {30, 32 - 0.5f}, {43, 34 - 0.5f}};
    for (const auto& c : aCases)
    {
        recorder.Clear();
        manager.DrawTextLine(0, 0, u"ab cd", m_Font, 0xFFFFFFFF, c.m_nJustify);
        EXPECT_FLOAT_EQ(recorder.m_aDraws[0].m_aVertices[12].m_fX, c.m_fLastX) << c.m_nJustify;
    }
    // Without spaces the spare width goes to the glyphs: 3 over 3 glyphs, one pixel each.
    recorder.Clear();
    manager.DrawTextLine(0, 0, u"abc", m_Font, 0xFFFFFFFF, 30);
    EXPECT_FLOAT_EQ(recorder.m_aDraws[0].m_aVertices[8].m_fX, 21 - 0.5f);
    // A colour block takes no share: the run still ends at the justify width.
    recorder.Clear();
    manager.DrawTextLine(0, 0,
                         u"a\x01"
                         u"255,0,0\x01"
                         u"bc",
                         m_Font, 0xFFFFFFFF, 30);
    EXPECT_FLOAT_EQ(recorder.m_aDraws[0].m_aVertices[8].m_fX, 21 - 0.5f);
}

TEST_F(GUIManagerTest, OutlineWinsOverShadow)
{
    CGUIManager& manager = m_Bed.Manager();
    CGuiDrawRecorder& recorder = m_Bed.m_Recorder;
    const SRect rc = {100, 100, 300, 200};
    struct SCase
    {
        bool m_bShadow, m_bOutline;
        size_t m_nDraws;
    };
    for (const SCase& c :
         {SCase{true, true, 9}, SCase{false, true, 9}, SCase{true, false, 2}, SCase{false, false, 1}})
    {
        recorder.Clear();
        manager.DrawText(rc,
                         u"ab\x01"
                         u"255,0,0\x01"
                         u"c",
                         m_Font, 0xFFFFFFFF, c.m_bShadow, c.m_bOutline);
        ASSERT_EQ(recorder.m_aDraws.size(), c.m_nDraws);
        for (size_t i = 0; i + 1 < c.m_nDraws; ++i)
            EXPECT_EQ(recorder.m_aDraws[i].m_aVertices.back().m_dwColor, 0xFF000000u) << i;
        // With the outline even the text itself ignores its colour codes.
        const uint32_t dwLast = recorder.m_aDraws.back().m_aVertices.back().m_dwColor;
        EXPECT_EQ(dwLast, c.m_bOutline ? 0xFFFFFFFFu : 0xFFFF0000u);
    }
    // The shadow one pixel right and down.
    recorder.Clear();
    manager.DrawText(rc, u"a", m_Font, 0xFFFFFFFF, true, false);
    EXPECT_FLOAT_EQ(recorder.m_aDraws[0].m_aVertices[0].m_fX - recorder.m_aDraws[1].m_aVertices[0].m_fX,
                    1.0f);
    // Centred both ways: "ab" is 18 x 12 without its trailing distance.
    recorder.Clear();
    manager.DrawTextCentered(rc, u"ab", m_Font, 0xFFFFFFFF);
    EXPECT_FLOAT_EQ(recorder.m_aDraws[0].m_aVertices[3].m_fX, 191 - 0.5f);
    EXPECT_FLOAT_EQ(recorder.m_aDraws[0].m_aVertices[3].m_fY, 144 + 2 - 0.5f);
}

TEST_F(GUIManagerTest, StretchedPartAndRotatedSprites)
{
    CGUIManager& manager = m_Bed.Manager();
    CGuiDrawRecorder& recorder = m_Bed.m_Recorder;
    const CSprite sprite = WholeSprite(); // 64 x 16
    const auto filter = [&]
    {
        uint32_t dwFilter = 0;
        m_pDevice->GetSamplerState(0, D3DSAMP_MAGFILTER, &dwFilter);
        return dwFilter;
    };
    manager.DrawSpriteStretched({10, 20, 210, 70}, sprite, 0xFFFFFFFF);
    EXPECT_EQ(filter(), static_cast<uint32_t>(D3DTEXF_POINT)); // filtering only for the call
    const uint32_t adwColors[4] = {1, 2, 3, 4};
    manager.DrawSpritePart(100.0f, 50.0f, 16.0f, 4.0f, 48.0f, 12.0f, sprite, adwColors);
    manager.DrawSpriteRotated(100.0f, 100.0f, 1.5707964f, sprite, 0xFFFFFFFF);
    ASSERT_EQ(recorder.m_aDraws.size(), 3u);
    const std::vector<SGUIVertex>& stretched = recorder.m_aDraws[0].m_aVertices;
    EXPECT_FLOAT_EQ(stretched[1].m_fX, 209.5f);
    EXPECT_FLOAT_EQ(stretched[1].m_fY, 69.5f);
    EXPECT_FLOAT_EQ(stretched[1].m_fU, 1.0f);
    // The part: placed at point + (x0, y0), its texture rectangle from the pixel offsets, one colour a
    // corner from bottom-left round to top-left.
    const std::vector<SGUIVertex>& part = recorder.m_aDraws[1].m_aVertices;
    EXPECT_FLOAT_EQ(part[3].m_fX, 115.5f);
    EXPECT_FLOAT_EQ(part[3].m_fY, 53.5f);
    EXPECT_FLOAT_EQ(part[1].m_fX, 147.5f);
    EXPECT_FLOAT_EQ(part[3].m_fU, 0.25f);
    EXPECT_FLOAT_EQ(part[1].m_fU, 0.75f);
    EXPECT_FLOAT_EQ(part[1].m_fV, 0.75f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(part[i].m_dwColor, adwColors[i]);
    // A quarter turn about the centre: the 64 x 16 sprite stands 16 wide and 64 tall, no half pixel.
    const std::vector<SGUIVertex>& rotated = recorder.m_aDraws[2].m_aVertices;
    float fMinX = 1e9f, fMaxX = -1e9f, fMinY = 1e9f, fMaxY = -1e9f;
    for (const SGUIVertex& v : rotated)
    {
        fMinX = std::min(fMinX, v.m_fX);
        fMaxX = std::max(fMaxX, v.m_fX);
        fMinY = std::min(fMinY, v.m_fY);
        fMaxY = std::max(fMaxY, v.m_fY);
    }
    EXPECT_NEAR(fMinX, 92.0f, 1e-3f);
    EXPECT_NEAR(fMaxX, 108.0f, 1e-3f);
    EXPECT_NEAR(fMinY, 68.0f, 1e-3f);
    EXPECT_NEAR(fMaxY, 132.0f, 1e-3f);
}

// A batch draws the very quads that one DrawSprite a sprite draws, in the same order, with one
// lock and draw a run of one texture (a run no longer than the ring).
TEST_F(GUIManagerTest, ABatchDrawsWhatOneSpriteAtATimeDrawsInOneDrawARun)
{
    CGUIManager& manager = m_Bed.Manager();
    CGuiDrawRecorder& recorder = m_Bed.m_Recorder;
    const CSprite a = WholeSprite();
    IDirect3DTexture9* pOther =
        m_Bed.MakeTexture(8, 8, D3DFMT_A8R8G8B8, std::vector<uint8_t>(8 * 8 * 4, 0xFF));
    ASSERT_NE(pOther, nullptr);
    CSprite b;
    ASSERT_TRUE(b.Load(pOther, 2, 2, 6, 8));
    pOther->Release(); // the sprite holds its own reference
    const SRect clip = {100, 100, 300, 200};

    // Each quad drawn, with its texture, in order.
    struct SQuad
    {
        IDirect3DTexture9* m_pTexture;
        SGUIVertex m_aVertices[4];
    };
    const auto quads = [&]
    {
        std::vector<SQuad> aQuads;
        for (const CGuiDrawRecorder::SDraw& draw : recorder.m_aDraws)
            for (size_t q = 0; q + 4 <= draw.m_aVertices.size(); q += 4)
            {
                SQuad quad{draw.m_pTexture, {}};
                std::copy_n(draw.m_aVertices.begin() + static_cast<std::ptrdiff_t>(q), 4, quad.m_aVertices);
                aQuads.push_back(quad);
            }
        return aQuads;
    };
    const auto same = [](const SQuad& x, const SQuad& y)
    {
        if (x.m_pTexture != y.m_pTexture)
            return false;
        for (int v = 0; v < 4; ++v)
        {
            const SGUIVertex &p = x.m_aVertices[v], &q = y.m_aVertices[v];
            if (p.m_fX != q.m_fX || p.m_fY != q.m_fY || p.m_fZ != q.m_fZ || p.m_fRhw != q.m_fRhw ||
                p.m_dwColor != q.m_dwColor || p.m_fU != q.m_fU || p.m_fV != q.m_fV)
                return false;
        }
        return true;
    };

    struct SCase
    {
        const char* m_pszName;
        std::vector<CGUIManager::SSpriteDraw> m_aDraws;
        size_t m_nDraws; // the batch's draw calls
    };
    std::vector<CGUIManager::SSpriteDraw> aMany;
    for (int i = 0; i < 2500; ++i)
        aMany.push_back({100 + i % 190, 100 + i % 97, &(i == 1500 ? b : a),
                         0xFF000000u | static_cast<uint32_t>(i), 1.0f + static_cast<float>(i % 3)});
    const SCase aCases[] = {
        {"one texture, some cut by the clip, one wholly outside",
         {{120, 120, &a, 0xFF102030, 1.0f},
          {90, 95, &a, 0xFF405060, 2.0f},
          {280, 190, &a, 0xFF708090, 1.5f},
          {400, 120, &a, 0xFFA0B0C0, 1.0f},
          {150, 150, &a, 0xFFD0E0F0, 3.0f}},
         1},
        {"runs of two textures in turn",
         {{110, 110, &a, 1, 1.0f},
          {120, 110, &a, 2, 1.0f},
          {130, 110, &b, 3, 2.0f},
          {140, 110, &b, 4, 1.0f},
          {150, 110, &a, 5, 1.0f}},
         3},
        {"a run wholly clipped draws nothing; no size draws nothing",
         {{110, 110, &a, 1, 1.0f}, {500, 500, &b, 2, 1.0f}, {110, 120, &a, 3, 0.0f}, {120, 120, &a, 4, 1.0f}},
         2},
        // 1,500 a's (more than the ring holds: two draws), a b, 999 a's.
        {"more than the ring holds, another texture between", aMany, 4},
        {"nothing", {}, 0},
    };
    for (const SCase& c : aCases)
    {
        recorder.Clear();
        for (const CGUIManager::SSpriteDraw& draw : c.m_aDraws)
            manager.DrawSprite(draw.m_nX, draw.m_nY, *draw.m_pSprite, draw.m_dwColor, &clip, draw.m_fScale);
        const std::vector<SQuad> aExpected = quads();
        recorder.Clear();
        const uint32_t nDrawsBefore = Draws(m_Bed.Wrapper());
        manager.DrawSprites(c.m_aDraws.data(), c.m_aDraws.size(), &clip);
        const std::vector<SQuad> aBatched = quads();
        ASSERT_EQ(aBatched.size(), aExpected.size()) << c.m_pszName;
        for (size_t q = 0; q < aExpected.size(); ++q)
            ASSERT_TRUE(same(aBatched[q], aExpected[q])) << c.m_pszName << ", quad " << q;
        const uint32_t nDraws = Draws(m_Bed.Wrapper()) - nDrawsBefore;
        EXPECT_EQ(nDraws, recorder.m_aDraws.size()) << c.m_pszName;
        EXPECT_EQ(nDraws, c.m_nDraws) << c.m_pszName;
        for (const CGuiDrawRecorder::SLock& lock : recorder.m_aLocks)
            EXPECT_LE(lock.m_nCount, CGUIManager::MAX_VERTICES) << c.m_pszName;
    }
    // What a run's lock reserved for the quads the clip dropped is free again.
    recorder.Clear();
    manager.DrawSprites(aCases[2].m_aDraws.data(), aCases[2].m_aDraws.size(), &clip);
    manager.DrawSprite(120, 120, a, 0xFFFFFFFF);
    ASSERT_EQ(recorder.m_aLocks.size(), 4u);
    EXPECT_EQ(recorder.m_aLocks[3].m_nFirst, recorder.m_aLocks[2].m_nFirst + 4);
}

// Several lock and draw pairs in one frame on the OpenGL device, across a discard: each draw shows
// the vertices written for it.
TEST(GUIManager, SeveralLockDrawPairsInOneFrameOnOpenGL)
{
    constexpr uint32_t SIZE = 64;
    CGuiTestBed bed(false, SIZE, SIZE);
    D3DWrapper* w = bed.Wrapper();
    ASSERT_NE(w->m_pDevice, nullptr);
    IDirect3DDevice9* d = w->m_pDevice;
    CGUIManager& manager = bed.Manager();
    ASSERT_TRUE(manager.HasBuffers());
    const CSprite white(CGuiTestBed::FIXTURE_TEXTURE, 0, 0, 16, 16);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d->BeginScene();
    manager.Begin2D();
    const uint32_t adwColors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    for (int q = 0; q < 3; ++q)
        manager.DrawSprite(16 * q, 24, white, adwColors[q]);
    // A run of text off the picture fills the ring to its end, so the last sprite discards and
    // starts again at vertex 0.
    CGUIFont font;
    ASSERT_TRUE(bed.LoadFixtureFont(font));
    const uint32_t nGlyphs = (CGUIManager::MAX_VERTICES - manager.GetVerticesUsed()) / 4;
    manager.DrawTextLine(0, 100, std::u16string(nGlyphs, u'a'), font, 0xFFFFFFFF);
    ASSERT_EQ(manager.GetVerticesUsed(), CGUIManager::MAX_VERTICES);
    manager.DrawSprite(48, 24, white, adwColors[3]);
    EXPECT_EQ(manager.GetVerticesUsed(), 4u);
    manager.End2D();
    d->EndScene();
    for (int q = 0; q < 4; ++q)
        EXPECT_EQ(Support::ReadBackBufferPixel(d, 16 * q + 8, 32) | 0xFF000000u, adwColors[q])
            << "quad " << q;
}
