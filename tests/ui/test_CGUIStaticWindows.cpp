#include "core/CoreServices.h"
#include "platform/TextCodePage.h"
#include "ui/CGUIFont.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/WindowTestBed.h"

#include <gtest/gtest.h>

using namespace WindowTests;

namespace
{
CGUIStaticSpriteWindow* MakePicture(CGUIWindow* pParent, const SAnchoredPoint& pt, const CSprite& sprite)
{
    auto* pPicture = new CGUIStaticSpriteWindow;
    pPicture->Create(pParent, pt, sprite);
    pPicture->Release();
    return pPicture;
}
} // namespace

TEST(StaticSpriteTest, FadesRiseAndFallOnTheApplicationClockKeepingTheColour)
{
    struct SCase
    {
        bool bFadeIn;
        double dSeconds;
        double dAt; // seconds after the fade started
        uint32_t dwExpected;
    };
    const SCase aCases[] = {
        {true, 2.0, 0.5, 0x3F80C0E0},                                  // a quarter of the way: alpha 63
        {true, 2.0, 0.0, 0x0080C0E0},                                  // transparent at the start
        {true, 2.0, 2.0, 0xC080C0E0},                                  // the window's own alpha once done
        {true, 2.0, 9.0, 0xC080C0E0},  {false, 1.0, 0.25, 0xBF80C0E0}, // three quarters left: alpha 191
        {false, 1.0, 0.0, 0xC080C0E0}, {false, 1.0, 1.0, 0x0080C0E0},
        {true, 0.0, 0.5, 0xC080C0E0}, // no time: no fade
    };
    CWindowTestBed bed;
    for (const SCase& c : aCases)
    {
        CGUIStaticSpriteWindow* pPicture = MakePicture(&bed.Root(), SAnchoredPoint{}, CSprite());
        pPicture->m_dwColor = 0xC080C0E0;
        bed.SetTime(100.0);
        if (c.bFadeIn)
            pPicture->FadeIn(c.dSeconds);
        else
            pPicture->FadeOut(c.dSeconds);
        EXPECT_EQ(pPicture->GetFadedColor(100.0 + c.dAt), c.dwExpected)
            << (c.bFadeIn ? "in " : "out ") << c.dSeconds << " at " << c.dAt;
        pPicture->Destroy();
    }
}

TEST(StaticSpriteTest, AFadeOutDestroysTheWindowAtTheFirstUpdateAfterItEnds)
{
    CWindowTestBed bed;
    CGUIStaticSpriteWindow* pPicture = MakePicture(&bed.Root(), SAnchoredPoint{}, CSprite());
    pPicture->AddRef();
    bed.SetTime(10.0);
    pPicture->FadeOut(1.0);
    bed.Frame(0.5f, 0, 0);
    bed.Frame(0.45f, 0, 0);
    EXPECT_EQ(pPicture->GetParent(), &bed.Root());
    bed.Frame(0.1f, 0, 0);
    EXPECT_EQ(pPicture->GetParent(), nullptr);
    EXPECT_TRUE(bed.Root().GetChildren().empty());
    pPicture->Release();
}

TEST(StaticSpriteTest, AFrameFarLongerThanTheInterfacesStepDoesNotEatTheFade)
{
    CWindowTestBed bed;
    CGUIStaticSpriteWindow* pPicture = MakePicture(&bed.Root(), SAnchoredPoint{}, CSprite());
    pPicture->AddRef();
    pPicture->m_dwColor = 0xFF000000;
    bed.SetTime(10.0);
    pPicture->FadeOut(2.0);
    // The fade began at the end of a long frame (an area's load): that frame does not count.
    pPicture->Update(0.1f);
    EXPECT_EQ(pPicture->GetFadedColor(10.0), 0xFF000000u);
    // The next 2.5 s went by in frames the interface was not updated in (the first picture drawn),
    // then one update of 0.1 s: the fade has run 0.1 s of its 2.
    g_AppClock.dTime = 12.5;
    pPicture->Update(0.1f);
    EXPECT_EQ(pPicture->GetParent(), &bed.Root());
    EXPECT_EQ(pPicture->GetFadedColor(12.5) >> 24, 242u);
    // Ordinary frames run it out; the window then goes.
    for (int i = 0; i < 18; ++i)
        bed.Frame(0.1f, 0, 0);
    EXPECT_EQ(pPicture->GetParent(), &bed.Root());
    EXPECT_LT(pPicture->GetFadedColor(g_AppClock.dTime) >> 24, 30u);
    bed.Frame(0.1f, 0, 0);
    bed.Frame(0.1f, 0, 0);
    EXPECT_EQ(pPicture->GetParent(), nullptr);
    pPicture->Release();
}

// A 20 x 20 picture whose left half is transparent, over a window that takes every click.
TEST(StaticSpriteTest, ClicksAndExactHitsCountOnlyOnOpaquePixelsAndFallThroughHoles)
{
    CWindowTestBed bed(true);
    std::vector<std::string> log;
    auto* pBelow = new CProbeWindow(&log, "below", SRect{0, 0, 400, 400}, &bed.Root());
    pBelow->m_nTakes = 1u << GM_BUTTON;
    pBelow->Release();
    IDirect3DTexture9* pTexture =
        bed.MakeTexture(20, 20, [](uint32_t x, uint32_t) { return x < 10 ? 0 : 255; });
    ASSERT_NE(pTexture, nullptr);
    CSprite sprite;
    ASSERT_TRUE(sprite.Load(pTexture, 0, 0, 20, 20));
    pTexture->Release();
    CGUIStaticSpriteWindow* pPicture = MakePicture(&bed.Root(), SAnchoredPoint{100, 100, 1}, sprite);
    // The same picture stretched to twice its size maps the screen back onto its pixels.
    CGUIStaticSpriteWindow* pStretched = MakePicture(&bed.Root(), SAnchoredPoint{200, 200, 1}, sprite);
    pStretched->m_bStretched = true;
    pStretched->m_ptBottomRight = SAnchoredPoint{240, 240, 1};
    struct SCase
    {
        int32_t nX, nY;
        const char* pszTaker; // "picture", "stretched" or "below"
    };
    const SCase aCases[] = {
        {105, 105, "below"}, {109, 119, "below"}, {110, 105, "picture"},   {119, 119, "picture"},
        {120, 105, "below"}, {219, 220, "below"}, {220, 220, "stretched"}, {239, 239, "stretched"},
    };
    for (const SCase& c : aCases)
    {
        log.clear();
        EXPECT_TRUE(bed.Click(c.nX, c.nY, true));
        const std::string strTaker = c.pszTaker;
        // A picture that takes the press keeps it from the window below.
        EXPECT_EQ(log, strTaker == "below" ? std::vector<std::string>{"below:2"} : std::vector<std::string>{})
            << c.nX << "," << c.nY;
        CGUIWindow* pExpected = pBelow;
        if (strTaker == "picture")
            pExpected = pPicture;
        else if (strTaker == "stretched")
            pExpected = pStretched;
        EXPECT_EQ(bed.m_pManager->GetWindowAt(c.nX, c.nY, true), pExpected) << c.nX << "," << c.nY;
    }
    // A release is never taken by a picture, and a test that is not exact takes the whole rectangle.
    log.clear();
    bed.Click(115, 105, false);
    EXPECT_EQ(log, (std::vector<std::string>{"below:2"}));
    EXPECT_EQ(bed.m_pManager->GetWindowAt(105, 105, false), pPicture);
}

TEST(StaticSpriteTest, APictureOfZeroSizeNeverHits)
{
    CWindowTestBed bed;
    CGUIStaticSpriteWindow* pPicture = MakePicture(&bed.Root(), SAnchoredPoint{10, 10, 1}, CSprite());
    pPicture->m_bStretched = true;
    pPicture->m_ptBottomRight = SAnchoredPoint{10, 50, 1};
    EXPECT_FALSE(pPicture->IsOpaqueAtScreen(10, 20));
    EXPECT_EQ(bed.m_pManager->GetWindowAt(10, 20, true), nullptr);
}

namespace
{
// The fixture font: glyphs ?, a, b, c, d of 8 x 12, space 5, character distance 1, line distance 4.
class StaticTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IDirect3DTexture9* pTexture = m_Bed.MakeTexture(64, 16, [](uint32_t, uint32_t) { return 255; });
        ASSERT_NE(pTexture, nullptr);
        m_Font.Init(pTexture, 5);
        pTexture->Release();
        const char16_t aCodes[] = {u'?', u'a', u'b', u'c', u'd'};
        for (uint32_t i = 0; i < 5; ++i)
            ASSERT_TRUE(m_Font.SetGlyph(aCodes[i], i * 8, 0, i * 8 + 8, 12));
        m_Font.SetCharDistance(1);
        m_Font.SetLineDistance(4);
    }

    CGUIStaticTextWindow* MakeText(const std::u16string& strText)
    {
        auto* pText = new CGUIStaticTextWindow;
        pText->Create(&m_Bed.Root(), SAnchoredPoint{10, 20, 1}, strText, &m_Font);
        pText->Release();
        return pText;
    }

    CWindowTestBed m_Bed{true};
    CGUIFont m_Font;
};
} // namespace

TEST_F(StaticTextTest, TheWindowIsTheSizeOfItsTextAndAShadowOrOutlineAddsTwoPixels)
{
    struct SCase
    {
        bool bShadow, bOutline;
        int32_t nWidth, nHeight;
    };
    // "ab\ncd": two lines of 2 glyphs: 18 wide, 12 + 4 + 12 + 4 high.
    const SCase aCases[] = {
        {false, false, 18, 32}, {true, false, 20, 34}, {false, true, 20, 34}, {true, true, 20, 34}};
    for (const SCase& c : aCases)
    {
        CGUIStaticTextWindow* pText = MakeText(u"ab\ncd");
        pText->m_bShadow = c.bShadow;
        pText->m_bOutline = c.bOutline;
        int32_t nWidth = 0, nHeight = 0;
        pText->GetSize(nWidth, nHeight);
        EXPECT_EQ(nWidth, c.nWidth) << c.bShadow << c.bOutline;
        EXPECT_EQ(nHeight, c.nHeight) << c.bShadow << c.bOutline;
        pText->Destroy();
    }
}

TEST_F(StaticTextTest, AWrapWidthGivesThatWidthAndTheWrappedHeightAndANewTextIsMeasuredAgain)
{
    CGUIStaticTextWindow* pText = MakeText(u"abcd abcd abcd");
    int32_t nWidth = 0, nHeight = 0;
    pText->GetSize(nWidth, nHeight);
    EXPECT_EQ(nHeight, 16);
    pText->SetWrapWidth(40);
    pText->GetSize(nWidth, nHeight);
    EXPECT_EQ(nWidth, 40);
    int32_t nExpected = 0;
    m_Bed.m_pManager->DrawWrappedText(SRect{0, 0, 40, 0}, u"abcd abcd abcd", m_Font, 0xFFFFFFFF, gtmJUSTIFY,
                                      &nExpected);
    EXPECT_EQ(nHeight, nExpected);
    EXPECT_GT(nHeight, 16);
    pText->SetText(u"ab");
    pText->GetSize(nWidth, nHeight);
    EXPECT_EQ(nHeight, 16);
}

TEST_F(StaticTextTest, FormattedTextIsCutAtTenThousandCharacters)
{
    CGUIStaticTextWindow* pText = MakeText(u"");
    pText->SetTextFormat(u"%d of %ls", 3, u"abcd");
    EXPECT_EQ(pText->GetText(), u"3 of abcd");
    const std::u16string strLong(25000, u'a');
    pText->SetTextFormat(u"<%ls>", strLong.c_str());
    EXPECT_EQ(pText->GetText().size(), CGUIStaticTextWindow::MAX_FORMATTED);
    EXPECT_EQ(pText->GetText()[0], u'<');
}
