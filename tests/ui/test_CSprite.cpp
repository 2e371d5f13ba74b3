// Sprites: cutting a texture, sharing it, the pixel-exact test on both readable formats; sprite
// animations: frame choice and wrapping time.

#include "support/GuiTestBed.h"

#include "platform/d3d9/D3D9.h"
#include "ui/CSprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
uint32_t RefCount(IUnknown* p)
{
    p->AddRef();
    return p->Release();
}

// A DXT5 block whose alpha end points are a0 and a1 and whose 16 texels take the alpha indices
// (3 bits each, texel 0 first), over an opaque white colour block.
std::vector<uint8_t> Dxt5Block(uint8_t a0, uint8_t a1, const uint8_t (&anIndices)[16])
{
    std::vector<uint8_t> aBlock(16, 0);
    aBlock[0] = a0;
    aBlock[1] = a1;
    uint64_t nBits = 0;
    for (int i = 0; i < 16; ++i)
        nBits |= static_cast<uint64_t>(anIndices[i] & 7) << (3 * i);
    for (int i = 0; i < 6; ++i)
        aBlock[2 + i] = static_cast<uint8_t>(nBits >> (8 * i));
    aBlock[8] = aBlock[9] = aBlock[10] = aBlock[11] = 0xFF; // both colours white
    return aBlock;
}
} // namespace

TEST(Sprite, LoadCutsTheTextureAndCopiesShareIt)
{
    CGuiTestBed bed;
    IDirect3DTexture9* pTexture =
        bed.MakeTexture(64, 32, D3DFMT_A8R8G8B8, std::vector<uint8_t>(64 * 32 * 4, 0xFF));
    ASSERT_NE(pTexture, nullptr);
    const uint32_t nRefs = RefCount(pTexture);
    {
        CSprite sprite;
        ASSERT_TRUE(sprite.Load(pTexture, 16, 8, 48, 24));
        EXPECT_EQ(sprite.m_nWidth, 32);
        EXPECT_EQ(sprite.m_nHeight, 16);
        EXPECT_FLOAT_EQ(sprite.m_fU1, 0.25f);
        EXPECT_FLOAT_EQ(sprite.m_fV1, 0.25f);
        EXPECT_FLOAT_EQ(sprite.m_fU2, 0.75f);
        EXPECT_FLOAT_EQ(sprite.m_fV2, 0.75f);
        EXPECT_EQ(RefCount(pTexture), nRefs + 1);
        CSprite copy(sprite);
        CSprite assigned;
        assigned.Assign(copy);
        assigned.Assign(assigned); // onto itself: the reference stays
        EXPECT_EQ(RefCount(pTexture), nRefs + 3);
        EXPECT_EQ(assigned.m_nWidth, 32);
        CSprite moved(std::move(copy));
        EXPECT_TRUE(copy.IsEmpty());
        EXPECT_EQ(RefCount(pTexture), nRefs + 3);
        assigned.InitEmpty();
        EXPECT_EQ(RefCount(pTexture), nRefs + 2);
        EXPECT_EQ(assigned.m_nWidth, 0);
    }
    EXPECT_EQ(RefCount(pTexture), nRefs);
    pTexture->Release();
}

TEST(Sprite, LoadByNameAndTheEmptyCases)
{
    CGuiTestBed bed;
    CSprite fixture(CGuiTestBed::FIXTURE_TEXTURE, 8, 0, 16, 12);
    EXPECT_FALSE(fixture.IsEmpty());
    EXPECT_EQ(fixture.m_nWidth, 8);
    EXPECT_FLOAT_EQ(fixture.m_fU2, 0.25f);
    // A missing file gives the wrapper's fallback picture, as "Default.tga" does.
    CSprite missing("NoSuchPicture.tga", 0, 0, 4, 4);
    CSprite fallback;
    bed.Manager().GetDefaultSprite(fallback);
    EXPECT_FALSE(missing.IsEmpty());
    EXPECT_EQ(missing.m_pTexture, fallback.m_pTexture);
    EXPECT_EQ(fallback.m_nWidth, 0);
    // A texture without pixels gives an empty sprite: its coordinates would divide by zero.
    CSprite none;
    EXPECT_FALSE(none.Load(static_cast<IDirect3DTexture9*>(nullptr), 0, 0, 4, 4));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.m_nWidth, 0);
    EXPECT_FALSE(none.IsOpaqueAt(0, 0));
}

TEST(Sprite, IsOpaqueAtReadsOneTexelOfEitherFormat)
{
    CGuiTestBed bed;
    // 8 x 8 A8R8G8B8: texel (x, y) has alpha 10 + x; the cut starts at (4, 4).
    std::vector<uint8_t> aTexels(8 * 8 * 4, 0xFF);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            aTexels[(y * 8 + x) * 4 + 3] = static_cast<uint8_t>(10 + x - (x >= 4 ? 4 : 0));
    IDirect3DTexture9* pArgb = bed.MakeTexture(8, 8, D3DFMT_A8R8G8B8, aTexels);
    // 8 x 8 DXT5: every block's texel 0 has alpha 10, texel 1 alpha 11, the rest 0 (index 6).
    uint8_t anIndices[16];
    for (uint8_t& n : anIndices)
        n = 6;
    anIndices[0] = 0;
    anIndices[1] = 1;
    std::vector<uint8_t> aBlocks;
    for (int b = 0; b < 4; ++b)
    {
        const std::vector<uint8_t> aBlock = Dxt5Block(10, 11, anIndices);
        aBlocks.insert(aBlocks.end(), aBlock.begin(), aBlock.end());
    }
    IDirect3DTexture9* pDxt5 = bed.MakeTexture(8, 8, D3DFMT_DXT5, aBlocks);
    IDirect3DTexture9* pRgb = bed.MakeTexture(8, 8, D3DFMT_R5G6B5, std::vector<uint8_t>(8 * 8 * 2, 0));
    ASSERT_NE(pArgb, nullptr);
    ASSERT_NE(pDxt5, nullptr);
    ASSERT_NE(pRgb, nullptr);
    CSprite argb, dxt5, rgb;
    ASSERT_TRUE(argb.Load(pArgb, 4, 4, 8, 8));
    ASSERT_TRUE(dxt5.Load(pDxt5, 4, 4, 8, 8));
    ASSERT_TRUE(rgb.Load(pRgb, 0, 0, 8, 8));
    struct SCase
    {
        const CSprite* m_pSprite;
        int32_t m_nX, m_nY;
        bool m_bOpaque;
    };
    const SCase aCases[] = {
        {&argb, 0, 0, false},                        // alpha 10
        {&argb, 1, 0, true},                         // alpha 11
        {&argb, 3, 3, true},   {&argb, 4, 0, false}, // outside the cut
        {&argb, -1, 0, false}, {&dxt5, 0, 0, false}, // texel (4, 4): its block's first, alpha 10
        {&dxt5, 1, 0, true},                         // alpha 11
        {&dxt5, 2, 0, false},                        // alpha 0
        {&dxt5, 0, 4, false},  {&rgb, 5, 5, true},   // a format without alpha is opaque
        {&rgb, 8, 0, false},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(c.m_pSprite->IsOpaqueAt(c.m_nX, c.m_nY), c.m_bOpaque) << (c.m_pSprite == &argb   ? "argb"
                                                                            : c.m_pSprite == &dxt5 ? "dxt5"
                                                                                                   : "rgb")
                                                                        << " " << c.m_nX << "," << c.m_nY;
    pArgb->Release();
    pDxt5->Release();
    pRgb->Release();
}

TEST(SpriteAnimation, FramesAndTimeWrapWithinOneCycle)
{
    CSpriteAnimation animation;
    EXPECT_EQ(animation.GetFrame(), nullptr);
    animation.Advance(1.0f);
    EXPECT_EQ(animation.m_fTime, 0.0f);
    for (int i = 0; i < 4; ++i)
    {
        CSprite frame;
        frame.m_nWidth = i + 1; // tells the frames apart
        animation.AddFrame(frame);
    }
    EXPECT_EQ(animation.m_fFramesPerSecond, 10.0f);
    animation.m_fTime = 0.25f;
    EXPECT_EQ(animation.GetFrame()->m_nWidth, 3); // frame 2
    animation.m_fTime = 5.0f;
    EXPECT_EQ(animation.GetFrame()->m_nWidth, 4); // past the end: the last frame

    struct SCase
    {
        float m_fStart;
        float m_fStep;
        float m_fFramesPerSecond;
        float m_fTime;
        bool m_bWrapped;
    };
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float fInfinity = std::numeric_limits<float>::infinity();
    const SCase aCases[] = {
        {0.0f, 0.45f, 10.0f, 0.05f, true},  {0.0f, 0.3f, 10.0f, 0.3f, false},
        {0.1f, -0.15f, 10.0f, 0.35f, true}, // below 0: one cycle added
        {0.0f, 4.0e9f, 10.0f, -1.0f, true}, // a huge step wraps in one go (any time in the cycle)
        {0.1f, 1.0f, 0.0f, 0.1f, false},    // no frame rate: nothing moves
        {0.1f, fNaN, 10.0f, 0.1f, false},   {0.1f, fInfinity, 10.0f, 0.1f, false},
    };
    for (const SCase& c : aCases)
    {
        animation.m_fTime = c.m_fStart;
        animation.m_fFramesPerSecond = c.m_fFramesPerSecond;
        bool bWrapped = !c.m_bWrapped;
        animation.Advance(c.m_fStep, &bWrapped);
        if (c.m_fTime >= 0.0f)
        {
            EXPECT_NEAR(animation.m_fTime, c.m_fTime, 1e-5f) << c.m_fStep;
        }
        EXPECT_GE(animation.m_fTime, 0.0f) << c.m_fStep;
        EXPECT_LE(animation.m_fTime, 0.4f + 1e-6f) << c.m_fStep;
        EXPECT_EQ(bWrapped, c.m_bWrapped) << c.m_fStep;
    }

    // One sprite: always that sprite.
    CSprite single;
    single.m_nWidth = 7;
    CSpriteAnimation still(single);
    still.Advance(123.4f);
    still.m_fTime = 99.0f;
    ASSERT_NE(still.GetFrame(), nullptr);
    EXPECT_EQ(still.GetFrame()->m_nWidth, 7);
}
