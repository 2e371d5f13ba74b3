/*
 * Checks what a progress bar draws by watching its draw calls instead of reading pixels back.
 * ProgressBarTest keeps the background and the fill on separate textures, and its Draw renders a
 * bar with a CPartRecorder attached, so each quad comes back as an SPart for ExpectPart to
 * compare. The texture tells fill from background, and columns are measured from the left edge the
 * test expects. The observer has to be attached before drawing and detached before the recorder
 * goes out of scope. The last test sends a window's bar through the same recorder.
 */
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "ui/CGUIProgressBar.h"
#include "ui/CGUIProgressWindow.h"
#include "ui/WindowTestBed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace WindowTests;

namespace
{
// Half-transparent with three different colour bytes, so a swapped channel or a lost alpha fails a
// comparison. The next two constants split it: the same colour at alpha 0, and black at the same
// alpha.
constexpr uint32_t COLOR = 0x80102030u;
constexpr uint32_t COLOR_RGB = 0x00102030u;
constexpr uint32_t COLOR_ALPHA = 0x80000000u;

// One drawn part: which picture, its pixel columns from the bar's left, its corner colours (left,
// right) and the destination blend it was drawn with.
struct SPart
{
    bool bFill;
    float fX0, fX1;
    uint32_t dwLeft, dwRight;
    uint32_t dwDestBlend;
};

// Columns count from fOriginX, so a bar placed elsewhere shows up as shifted parts.
class CPartRecorder : public IGUIDrawObserver
{
public:
    CPartRecorder(IDirect3DDevice9* pDevice, IDirect3DTexture9* pFill, float fOriginX)
        : m_pDevice(pDevice), m_pFill(pFill), m_fOriginX(fOriginX)
    {
    }
    void OnLock(uint32_t, uint32_t, uint32_t) override {}
    void OnDraw(IDirect3DTexture9* pTexture, uint32_t, const SGUIVertex* p, uint32_t) override
    {
        // Vertices bottom-left, bottom-right, top-right, top-left, half a pixel up and left.
        uint32_t dwBlend = 0;
        // Read during the draw, because a soft edge can switch the blend for one part and the bar
        // puts it back before it returns.
        m_pDevice->GetRenderState(D3DRS_DESTBLEND, &dwBlend);
        // Adding 0.5 undoes the vertex offset: with the origin at 30, a vertex at 81.5 becomes
        // column 52.
        m_aParts.push_back({pTexture == m_pFill, p[0].m_fX + 0.5f - m_fOriginX, p[1].m_fX + 0.5f - m_fOriginX,
                            p[0].m_dwColor, p[1].m_dwColor, dwBlend});
        // Kept beside m_aParts under the same index, since only the placement tests look at the
        // vertical position.
        m_afTops.push_back(p[3].m_fY + 0.5f);
    }

    IDirect3DDevice9* m_pDevice;
    IDirect3DTexture9* m_pFill;
    float m_fOriginX;
    std::vector<SPart> m_aParts;
    std::vector<float> m_afTops;
};

// A 120 x 10 background and a 100 x 8 fill, each from its own texture.
class ProgressBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both textures have the same content; only their pointers differ, and that is what the
        // recorder goes by.
        m_pBackTexture = m_Bed.MakeTexture(128, 16, [](uint32_t, uint32_t) { return 255; });
        m_pFillTexture = m_Bed.MakeTexture(128, 16, [](uint32_t, uint32_t) { return 255; });
        ASSERT_NE(m_pBackTexture, nullptr);
        ASSERT_NE(m_pFillTexture, nullptr);
        ASSERT_TRUE(m_Background.Load(m_pBackTexture, 0, 0, 120, 10));
        ASSERT_TRUE(m_FillFrame.Load(m_pFillTexture, 0, 0, 100, 8));
    }
    void TearDown() override
    {
        m_pBackTexture->Release();
        m_pFillTexture->Release();
    }

    // The bar drawn at the point, and what it drew.
    std::vector<SPart> Draw(CGUIProgressBar& bar, float fX, float fY, float fExpectedX,
                            std::vector<float>* pafTops = nullptr)
    {
        IDirect3DDevice9* pDevice = m_Bed.m_pWrapper->m_pDevice;
        CPartRecorder recorder(pDevice, m_pFillTexture, fExpectedX);
        m_Bed.m_pManager->SetDrawObserver(&recorder);
        pDevice->BeginScene();
        m_Bed.m_pManager->Begin2D();
        bar.Draw(*m_Bed.m_pManager, fX, fY, COLOR);
        uint32_t dwBlend = 0;
        pDevice->GetRenderState(D3DRS_DESTBLEND, &dwBlend);
        EXPECT_EQ(dwBlend, static_cast<uint32_t>(D3DBLEND_INVSRCALPHA)) << "the blend is restored";
        m_Bed.m_pManager->End2D();
        pDevice->EndScene();
        // The recorder is a local, so the manager must let go of its address before this method
        // returns.
        m_Bed.m_pManager->SetDrawObserver(nullptr);
        if (pafTops != nullptr)
            *pafTops = recorder.m_afTops;
        return recorder.m_aParts;
    }

    void ExpectPart(const SPart& part, const SPart& expected, const char* pszWhat)
    {
        EXPECT_EQ(part.bFill, expected.bFill) << pszWhat;
        EXPECT_FLOAT_EQ(part.fX0, expected.fX0) << pszWhat;
        EXPECT_FLOAT_EQ(part.fX1, expected.fX1) << pszWhat;
        EXPECT_EQ(part.dwLeft, expected.dwLeft) << pszWhat;
        EXPECT_EQ(part.dwRight, expected.dwRight) << pszWhat;
        EXPECT_EQ(part.dwDestBlend, expected.dwDestBlend) << pszWhat;
    }

    // Declared before the sprites and therefore destroyed after them.
    CWindowTestBed m_Bed{true};
    IDirect3DTexture9* m_pBackTexture = nullptr;
    IDirect3DTexture9* m_pFillTexture = nullptr;
    CSprite m_Background;
    CSprite m_FillFrame;
};

constexpr uint32_t INV = D3DBLEND_INVSRCALPHA;
} // namespace

TEST_F(ProgressBarTest, AHardEdgeFillsFromTheStartToTheWidth)
{
    struct SCase
    {
        uint32_t nStart, nWidth;
        float fFraction;
        float fFilled;
    };
    // The filled length runs from the start to the width: 4 + (100 - 4) * 0.5 = 52. A fraction of
    // 0 still shows the first 4 pixels, and NAN counts as 0.
    const SCase aCases[] = {
        {4, 100, 0.5f, 52.0f},  {4, 100, 1.0f, 100.0f},   {4, 100, 0.0f, 4.0f},
        {0, 100, 0.25f, 25.0f}, {4, 100, 2.0f, 100.0f},   // written directly past the end: held at 1
        {4, 100, NAN, 4.0f},    {120, 100, 0.5f, 100.0f}, // a start beyond the width: always full, never past
                                                          // it
    };
    for (const SCase& c : aCases)
    {
        CGUIProgressBar bar;
        bar.Init(m_Background, CSpriteAnimation(m_FillFrame), CGUIProgressBar::MODE_HARD_EDGE, 20, c.nStart,
                 c.nWidth, false, false);
        // Written straight to the field, so that the 2.0 and NAN cases test the limits applied
        // when the length is read, without SetFraction in between.
        bar.m_fFraction = c.fFraction;
        EXPECT_FLOAT_EQ(bar.GetFilledLength(), c.fFilled) << c.nStart << " " << c.fFraction;
        const std::vector<SPart> parts = Draw(bar, 30.0f, 40.0f, 30.0f);
        // Must stop the test here, as the parts are indexed next.
        ASSERT_EQ(parts.size(), 2u);
        // The whole background in white with the colour's alpha, then the fill in the colour.
        ExpectPart(parts[0], {false, 0.0f, 120.0f, 0x80FFFFFFu, 0x80FFFFFFu, INV}, "background");
        ExpectPart(parts[1], {true, 0.0f, c.fFilled, COLOR, COLOR, INV}, "fill");
    }
}

TEST_F(ProgressBarTest, ASoftEdgeBlendsTheFillIntoTheBackground)
{
    struct SCase
    {
        uint32_t nStart;
        float fFraction;
        bool bFadeToClear;
        float fLeft, fRight;
    };
    // The expected values fit a 20-pixel edge whose right end travels the width plus the edge,
    // with both ends then held between start and width. At 0.5 the right end is 0.5 * 120 = 60 and
    // the left 40; at 0.1 they are 12 and -8, the latter held at 0; at 1.0 they are 120 and 100,
    // both ending at 100.
    const SCase aCases[] = {
        {0, 0.5f, false, 40.0f, 60.0f},     {0, 0.5f, true, 40.0f, 60.0f},
        {0, 0.0f, false, 0.0f, 0.0f},       {10, 0.0f, false, 10.0f, 10.0f}, // the edge sits at the start
        {0, 1.0f, false, 100.0f, 100.0f},                                    // completely filled
        {0, 0.1f, true, 0.0f, 12.0f},       // the edge never reaches left of the start
        {120, 0.5f, false, 100.0f, 100.0f}, // a start beyond the width: full, nothing drawn past it
    };
    for (const SCase& c : aCases)
    {
        CGUIProgressBar bar;
        // Mode 0, without MODE_HARD_EDGE, selects the soft edge; the 20 is its length in pixels.
        bar.Init(m_Background, CSpriteAnimation(m_FillFrame), 0, 20, c.nStart, 100, c.bFadeToClear, false);
        bar.SetFraction(c.fFraction);
        float fLeft = 0.0f, fRight = 0.0f;
        bar.GetSoftEdge(fLeft, fRight);
        EXPECT_FLOAT_EQ(fLeft, c.fLeft) << c.nStart << " " << c.fFraction;
        EXPECT_FLOAT_EQ(fRight, c.fRight) << c.nStart << " " << c.fFraction;

        const std::vector<SPart> parts = Draw(bar, 30.0f, 40.0f, 30.0f);
        // Four parts are expected even when some have no width, as at fraction 0, where the fill
        // before the edge runs from 0 to 0.
        ASSERT_EQ(parts.size(), 4u);
        ExpectPart(parts[0], {true, 0.0f, c.fLeft, COLOR, COLOR, INV}, "fill before the edge");
        // Here the background takes the full colour, unlike the hard edge, where it is white with
        // only the colour's alpha.
        ExpectPart(parts[1], {false, c.fRight, 120.0f, COLOR, COLOR, INV}, "background after the edge");
        // The fill fades rightwards either to alpha 0 or to black at unchanged alpha, while the
        // background over the same columns fades in from alpha 0.
        ExpectPart(parts[2], {true, c.fLeft, c.fRight, COLOR, c.bFadeToClear ? COLOR_RGB : COLOR_ALPHA, INV},
                   "fill on the edge");
        // Fading to black, the background is added on top; fading to clear it blends as usual.
        ExpectPart(parts[3],
                   {false, c.fLeft, c.fRight, COLOR_RGB, COLOR,
                    c.bFadeToClear ? INV : static_cast<uint32_t>(D3DBLEND_ONE)},
                   "background on the edge");
    }
}

TEST_F(ProgressBarTest, TheBarSitsOnWholePixelsUnlessSubPixel)
{
    for (const bool bSubPixel : {false, true})
    {
        CGUIProgressBar bar;
        bar.Init(m_Background, CSpriteAnimation(m_FillFrame), CGUIProgressBar::MODE_HARD_EDGE, 0, 0, 100,
                 false, bSubPixel);
        bar.SetFraction(0.5f);
        std::vector<float> afTops;
        // The expected origin moves with the mode, so column 0 below means the bar began at 30
        // when snapped and at 30.75 otherwise.
        const std::vector<SPart> parts = Draw(bar, 30.75f, 40.25f, bSubPixel ? 30.75f : 30.0f, &afTops);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_FLOAT_EQ(parts[1].fX0, 0.0f) << bSubPixel;
        EXPECT_FLOAT_EQ(parts[1].fX1, 50.0f) << bSubPixel;
        EXPECT_FLOAT_EQ(afTops[1], bSubPixel ? 40.25f : 40.0f);
    }
}

TEST_F(ProgressBarTest, TheWindowDrawsItsBarAtItsTopLeftInItsColour)
{
    auto* pWindow = new CGUIProgressWindow;
    pWindow->Create(&m_Bed.Root(), SAnchoredPoint{30, 40, SAnchoredPoint::apLEFT_TOP}, m_Background,
                    CSpriteAnimation(m_FillFrame), CGUIProgressBar::MODE_HARD_EDGE, 0, 4, 100, false, false);
    // Drops the creator's reference; the window is still used below because its parent keeps it
    // alive.
    pWindow->Release();
    pWindow->m_dwColor = COLOR;
    pWindow->GetBar().SetFraction(0.5f);
    EXPECT_EQ(pWindow->GetType(), GWT_PROGRESS);
    const SRect rc = pWindow->GetScreenRect();
    EXPECT_EQ(rc.m_nLeft, 30);
    EXPECT_EQ(rc.m_nTop, 40);
    // The size comes from the background sprite, not from the 100-pixel fill.
    EXPECT_EQ(rc.GetWidth(), 120);
    EXPECT_EQ(rc.GetHeight(), 10);

    CPartRecorder recorder(m_Bed.m_pWrapper->m_pDevice, m_pFillTexture, 30.0f);
    m_Bed.m_pManager->SetDrawObserver(&recorder);
    EXPECT_EQ(m_Bed.CountDraws(*pWindow), 2u);
    m_Bed.m_pManager->SetDrawObserver(nullptr);
    ASSERT_EQ(recorder.m_aParts.size(), 2u);
    // The same sum as for a bar on its own: 4 + 96 * 0.5 = 52, in the colour set on the window.
    ExpectPart(recorder.m_aParts[1], {true, 0.0f, 52.0f, COLOR, COLOR, INV}, "fill");
    EXPECT_FLOAT_EQ(recorder.m_afTops[1], 40.0f);
}
