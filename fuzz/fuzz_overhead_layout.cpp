// The in-game panel's layout document: the bytes read as Overhead.dat, and the panel built from it
// and rebuilt at each of the four screen-size classes on the null device, then drawn once. Numbers
// of any size, reversed rectangles and missing blocks may not crash, hang or leak.

#include "FuzzSupport.h"
#include "GuiFuzz.h"
#include "app/CApp.h"
#include "core/CTextTree.h"
#include "hud/COverhead.h"
#include "render/D3DWrapper.h"
#include "ui/CGUIWindow.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("sample-layout", Fuzz::ReadFile("Data/Misc/Overhead.dat"));
    Fuzz::AddSeed("small", std::string("800\n{\n  OverheadWindowLT = 0, -150\n  OverheadWindowRB = 800, 0\n"
                                       "  MapWindowLT = -146, -142\n  MapWindowRB = -4, -4\n"
                                       "  BuildNeutral = 40, 40, 0, 0\n  SpeedSliderThumbSize = 1\n"
                                       "  PauseTextLT = 99999999999, -99999999999\n}\n1600\n{\n}\n"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CGUIManager& manager = Fuzz::GuiManager();
    D3DWrapper& wrapper = *Fuzz::App()->m_pD3DWrapper;
    const std::string sPath = Fuzz::WriteFile("Overhead.dat", pData, nSize);
    static COverhead* s_pPanel = new COverhead; // kept: its windows live in the manager's tree
    s_pPanel->m_Layout.Load(sPath.c_str(), CTextTree::ttREAD);
    static const uint32_t s_aanSizes[4][2] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    for (const auto& size : s_aanSizes)
    {
        wrapper.m_nWidth = size[0];
        wrapper.m_nHeight = size[1];
        s_pPanel->RebuildLayout();
        if (s_pPanel->m_pMainWindow != nullptr)
            s_pPanel->m_pMainWindow->SetHidden(false);
        s_pPanel->OnSpeedSlider(s_pPanel->m_pSpeedSlider, 0.5f);
        s_pPanel->IncreaseSpeed();
    }
    manager.Update();
    manager.Render();
    s_pPanel->Render();
    return 0;
}
