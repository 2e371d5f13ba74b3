// The menus on the null device: a main-menu frame, the mouse moving over a column of buttons, and
// a switch between two screens.

#include "support/GuiTestBed.h"

#include "control/CCursor.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CSprite.h"
#include "ui/menus/CMainMenuScreen.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuScreen.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// The sample fonts, a cursor the benchmark moves and a menu manager without display-mode changes.
// The menu links stay empty: no game runs behind the menu.
class CMenuBench
{
public:
    CMenuBench()
    {
        m_Bed.Settings().SetString("Language", "English");
        m_Bed.Settings().SetBool("Debug/DisableVideoMode", true);
        m_Bed.Manager().Init();
        m_Bed.Manager().SetDrawObserver(nullptr);
        m_Bed.m_pApp->m_pCursor = new CCursor;
        m_pMenus = std::make_unique<CMenuManager>();
    }
    ~CMenuBench() { m_pMenus.reset(); }
    CGUIManager& Manager() { return m_Bed.Manager(); }
    CCursor& Cursor() { return *m_Bed.m_pApp->m_pCursor; }
    IDirect3DDevice9* Device() { return m_Bed.Wrapper()->m_pDevice; }

    CGuiTestBed m_Bed;
    std::unique_ptr<CMenuManager> m_pMenus;
};

// One frame of the main menu with the logo playing and the mouse on a button, so its hint shows.
void BM_MainMenuFrame(benchmark::State& state)
{
    CMenuBench bench;
    bench.m_pMenus->Start(false, false, false, 0, "", "");
    CMenuScreen* pScreen = bench.m_pMenus->GetScreen();
    if (pScreen == nullptr || pScreen->m_vecButtons.empty())
    {
        state.SkipWithError("no main menu");
        return;
    }
    const SRect rc = pScreen->m_vecButtons.front()->GetScreenRect();
    bench.Cursor().SetPosition(static_cast<float>((rc.m_nLeft + rc.m_nRight) / 2),
                               static_cast<float>((rc.m_nTop + rc.m_nBottom) / 2));
    IDirect3DDevice9* pDevice = bench.Device();
    for (auto _ : state)
    {
        bench.Manager().Update();
        bench.m_pMenus->Update();
        pDevice->BeginScene();
        bench.Manager().Render();
        pDevice->EndScene();
    }
}
BENCHMARK(BM_MainMenuFrame);

// A mouse move across ten pixel-exact buttons stacked in a column: each move leaves one button and
// enters the next.
void BM_ButtonHover(benchmark::State& state)
{
    CMenuBench bench;
    CGUIWindow& root = *bench.Manager().m_pDesktop;
    const CSprite picture("Overhead\\MainMenu\\Button.tga", 0, 0, 266, 42);
    const CSpriteAnimation animation(picture);
    std::vector<CGUIButtonWindow*> apButtons;
    for (int32_t i = 0; i < 10; ++i)
    {
        auto* pButton = new CGUIButtonWindow;
        pButton->Create(&root, SAnchoredPoint{-266, 133 + 42 * i, SAnchoredPoint::apRIGHT_TOP}, picture,
                        animation, animation, animation);
        pButton->m_bPixelExact = true;
        apButtons.push_back(pButton);
    }
    int32_t nRow = 0;
    for (auto _ : state)
    {
        SGUIMessage msg;
        msg.m_nX = 800 - 133;
        msg.m_nY = 133 + 42 * nRow + 21;
        bench.Manager().SendMessage(GM_MOUSEMOVE, msg);
        nRow = (nRow + 1) % 10;
    }
    for (CGUIButtonWindow* pButton : apButtons)
    {
        pButton->Destroy();
        pButton->Release();
    }
}
BENCHMARK(BM_ButtonHover);

// The main menu to the credits and back: two screens torn down and built.
void BM_ScreenSwitch(benchmark::State& state)
{
    CMenuBench bench;
    bench.m_pMenus->ShowMainMenu();
    for (auto _ : state)
    {
        bench.m_pMenus->ShowCredits();
        bench.m_pMenus->ShowMainMenu();
    }
}
BENCHMARK(BM_ScreenSwitch);
} // namespace
