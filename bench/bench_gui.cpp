// The interface toolkit on the null device, one core.

#include "NullDeviceBench.h"

#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIFrameWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"

#include <benchmark/benchmark.h>

namespace
{
// The interface manager of the sample data on the null device, with a cursor the benchmark moves.
class CGuiBench : public CNullDeviceBench
{
public:
    CGuiBench()
    {
        // The fonts' pictures are loose files of the sample data.
        Wrapper()->OpenTexturePack();
        m_pApp->m_pGUIManager = new CGUIManager;
        m_pApp->m_pGUIManager->Init();
        m_pApp->m_pCursor = new CCursor;
    }
    CGUIManager& Manager() { return *m_pApp->m_pGUIManager; }
    CGUIWindow& Root() { return *Manager().m_pDesktop; }
    CCursor& Cursor() { return *m_pApp->m_pCursor; }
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
    CGuiBench bench;
    const auto nWindows = static_cast<int32_t>(state.range(0));
    BuildWindows(bench.Manager(), bench.Root(), nWindows);
    IDirect3DDevice9* pDevice = bench.Wrapper()->m_pDevice;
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
    CGuiBench bench;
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
} // namespace
