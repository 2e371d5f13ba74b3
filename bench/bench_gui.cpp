// The interface toolkit on the null device: text runs, measuring, wrapping, the pixel test of
// sprites, loading the six fonts, the window tree's frame and hit test, the message box and typing
// into an edit field.

#include "support/GuiTestBed.h"

#include "control/CCursor.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIEditWindow.h"
#include "ui/CGUIFrameWindow.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/CSprite.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
// 80 characters of ordinary interface text.
const std::u16string s_strLine80 =
    u"Send six carts of stone and two of wood to the northern gate before the night.  ";

// About 1,000 characters: sentences with punctuation, one colour block and a line break.
std::u16string Paragraph1000()
{
    std::u16string s;
    while (s.size() < 1000)
        s += u"The garrison holds the \x01"
             u"255,200,80\x01"
             u"northern gate\x01\x01, and the masons "
             u"rebuild the wall; send word when the carts arrive.\n";
    s.resize(1000);
    return s;
}

class CGuiBench
{
public:
    CGuiBench()
    {
        m_Bed.Settings().SetString("Language", "English");
        m_Bed.Manager().Init();
        m_Bed.Manager().SetDrawObserver(nullptr);
    }
    CGUIManager& Manager() { return m_Bed.Manager(); }
    const CGUIFont& Font() { return m_Bed.Manager().GetFont(CGUIManager::gfUI); }

    CGuiTestBed m_Bed;
};
} // namespace

static void BM_DrawTextLine(benchmark::State& state)
{
    CGuiBench bench;
    IDirect3DDevice9* pDevice = bench.m_Bed.Wrapper()->m_pDevice;
    pDevice->BeginScene();
    bench.Manager().Begin2D();
    for (auto _ : state)
        bench.Manager().DrawTextLine(10, 10, s_strLine80, bench.Font(), 0xFFFFFFFF);
    bench.Manager().End2D();
    pDevice->EndScene();
}
BENCHMARK(BM_DrawTextLine);

static void BM_MeasureText(benchmark::State& state)
{
    CGuiBench bench;
    const CGUIFont& font = bench.Font();
    for (auto _ : state)
        benchmark::DoNotOptimize(font.MeasureText(s_strLine80));
}
BENCHMARK(BM_MeasureText);

// The layout of a paragraph (lines broken and measured, nothing drawn).
static void BM_WrapParagraph(benchmark::State& state)
{
    CGuiBench bench;
    const std::u16string strText = Paragraph1000();
    int32_t nHeight = 0;
    for (auto _ : state)
    {
        bench.Manager().DrawWrappedText({0, 0, 400, 0}, strText, bench.Font(), 0xFFFFFFFF, gtmJUSTIFY,
                                        &nHeight);
        benchmark::DoNotOptimize(nHeight);
    }
}
BENCHMARK(BM_WrapParagraph);

// One texel of a 64 x 64 sprite: range(0) 0 for A8R8G8B8, 1 for DXT5.
static void BM_IsOpaqueAt(benchmark::State& state)
{
    CGuiBench bench;
    const bool bDxt5 = state.range(0) == 1;
    const std::vector<uint8_t> aLevel0(bDxt5 ? 16 * 16 * 16 : 64 * 64 * 4, 0x80);
    IDirect3DTexture9* pTexture =
        bench.m_Bed.MakeTexture(64, 64, bDxt5 ? D3DFMT_DXT5 : D3DFMT_A8R8G8B8, aLevel0);
    CSprite sprite;
    sprite.Load(pTexture, 0, 0, 64, 64);
    int32_t n = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(sprite.IsOpaqueAt(n & 63, (n >> 6) & 63));
        ++n;
    }
    sprite.Release();
    pTexture->Release();
}
BENCHMARK(BM_IsOpaqueAt)->Arg(0)->Arg(1);

static void BM_FontsInit(benchmark::State& state)
{
    CGuiBench bench;
    for (auto _ : state)
        bench.Manager().Init();
}
BENCHMARK(BM_FontsInit)->Unit(benchmark::kMillisecond);

namespace
{
// The sample fonts with a cursor the benchmark moves.
class CWindowBench : public CGuiBench
{
public:
    CWindowBench() { m_Bed.m_pApp->m_pCursor = new CCursor; }
    CGUIWindow& Root() { return *Manager().m_pDesktop; }
    CCursor& Cursor() { return *m_Bed.m_pApp->m_pCursor; }
    IDirect3DDevice9* Device() { return m_Bed.Wrapper()->m_pDevice; }
};

const char16_t* const PARAGRAPH =
    u"\fA paragraph of the interface wraps to the width of its window and is justified, its first line "
    u"indented; \x01"
    u"255,128,64\x01"
    u"colour blocks\x01\x01 change the colour of a few words on the way.";

// 40 groups of five windows: a panel holding a picture, a label, a wrapped paragraph and a frame.
void BuildWindows(CGUIManager& manager, CGUIWindow& root, int32_t nWindows)
{
    const CGUIFont& font = manager.GetFont(CGUIManager::gfUI);
    CSprite picture("Overhead\\tooltip.tga", 0, 0, 32, 32);
    CSprite aPieces[CGUIFrameWindow::PIECES];
    for (int32_t i = 0; i < CGUIFrameWindow::PIECES; ++i)
        aPieces[i] = CSprite("Overhead\\tooltip.tga", (i % 3) * 16, (i / 3) * 16, (i % 3) * 16 + 16,
                             (i / 3) * 16 + 16);
    for (int32_t nGroup = 0; nGroup < nWindows / 5; ++nGroup)
    {
        const int32_t x = (nGroup % 8) * 100, y = (nGroup / 8) * 120;
        auto* pPanel = new CGUIPanelWindow;
        pPanel->Create(&root, SAnchoredPoint{x, y, 1}, SAnchoredPoint{x + 100, y + 120, 1});
        auto* pPicture = new CGUIStaticSpriteWindow;
        pPicture->Create(pPanel, SAnchoredPoint{0, 0, 1}, picture);
        auto* pLabel = new CGUIStaticTextWindow;
        pLabel->Create(pPanel, SAnchoredPoint{36, 0, 1}, u"Label", &font);
        auto* pWrapped = new CGUIStaticTextWindow;
        pWrapped->Create(pPanel, SAnchoredPoint{0, 36, 1}, PARAGRAPH, &font);
        pWrapped->SetWrapWidth(96);
        auto* pFrame = new CGUIFrameWindow;
        pFrame->Create(pPanel, SAnchoredPoint{60, 60, 1}, aPieces);
        pFrame->FitToSize(24, 24);
        for (CGUIWindow* pWindow : {static_cast<CGUIWindow*>(pPanel), static_cast<CGUIWindow*>(pPicture),
                                    static_cast<CGUIWindow*>(pLabel), static_cast<CGUIWindow*>(pWrapped),
                                    static_cast<CGUIWindow*>(pFrame)})
            pWindow->Release();
    }
}

// One frame of the interface: the cursor moves, the tree is updated and drawn.
void BM_GuiFrame(benchmark::State& state)
{
    CWindowBench bench;
    const auto nWindows = static_cast<int32_t>(state.range(0));
    BuildWindows(bench.Manager(), bench.Root(), nWindows);
    IDirect3DDevice9* pDevice = bench.Device();
    int32_t nFrame = 0;
    for (auto _ : state)
    {
        bench.Cursor().SetPosition(static_cast<float>(nFrame % 800), static_cast<float>((nFrame * 7) % 600));
        ++nFrame;
        bench.Manager().Update();
        pDevice->BeginScene();
        bench.Manager().Render();
        pDevice->EndScene();
    }
    bench.Root().Destroy();
}
BENCHMARK(BM_GuiFrame)->Arg(200);

// An exact hit test that passes 199 windows to find the lowest one.
void BM_HitTest(benchmark::State& state)
{
    CWindowBench bench;
    CSprite picture("Overhead\\tooltip.tga", 0, 0, 32, 32);
    for (int32_t i = 0; i < 200; ++i)
    {
        auto* pPicture = new CGUIStaticSpriteWindow;
        const int32_t x = i == 0 ? 700 : (i % 20) * 34, y = i == 0 ? 500 : (i / 20) * 34;
        pPicture->Create(&bench.Root(), SAnchoredPoint{x, y, 1}, picture);
        pPicture->Release();
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.Manager().GetWindowAt(710, 510, true));
    bench.Root().Destroy();
}
BENCHMARK(BM_HitTest);

// A question box of 500 characters with Yes and No opened and closed: measuring and wrapping the
// text, the frame and two buttons made and destroyed.
void BM_MessageBoxOpenClose(benchmark::State& state)
{
    CWindowBench bench;
    std::u16string strText;
    while (strText.size() < 500)
        strText +=
            u"The northern gate has fallen and the masons are gone; abandon the town and march south? ";
    strText.resize(500);
    for (auto _ : state)
    {
        bench.Manager().ShowMessageBox(u"", strText, mbfYES | mbfNO);
        bench.Manager().CloseMessageBox();
    }
    bench.Root().Destroy();
}
BENCHMARK(BM_MessageBoxOpenClose);

// Sixty characters typed into a file-name field as the input hands them on: each key's press, its
// character message and its release.
void BM_EditTyping(benchmark::State& state)
{
    CWindowBench bench;
    auto* pEdit = new CGUIEditWindow;
    pEdit->Create(&bench.Root(), SAnchoredPoint{100, 100, 1}, 1000, u"",
                  &bench.Manager().GetFont(CGUIManager::gfUI));
    pEdit->m_bFileName = true;
    const std::u16string strTyped = u"Northern gate, second siege - autumn 1204 (before the storm)";
    for (auto _ : state)
    {
        pEdit->SetText(u"");
        for (char16_t c : strTyped)
        {
            const uint32_t nKey = c >= u'a' && c <= u'z' ? c - 32u : c;
            CGUIEditWindow::KeyCallback(nKey, 0, c, true, false, pEdit);
            CGUIEditWindow::KeyCallback(0, 0, c, true, false, pEdit);
            CGUIEditWindow::KeyCallback(nKey, 0, c, false, false, pEdit);
        }
        benchmark::DoNotOptimize(pEdit->GetCaret());
    }
    if (pEdit->GetTypedText() != strTyped)
        state.SkipWithError("the text was not typed");
    pEdit->Destroy();
    pEdit->Release();
    bench.Root().Destroy();
}
BENCHMARK(BM_EditTyping);
} // namespace
