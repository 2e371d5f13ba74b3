// The minimap in the panel: the window's screen points to the world and back, the click that moves
// the camera, and an area whose pictures cannot be used.

#include "hud/COverhead.h"

#include "app/CApp.h"
#include "render/D3DWrapper.h"
#include "script/CArea.h"
#include "support/RenderTestApp.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIWindow.h"
#include "ui/UIServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{
// A panel on the null device (800 x 600) whose map box is 142 x 142 pixels in the bottom right.
class OverheadMinimapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pApp = std::make_unique<CRenderTestApp>();
        D3DWrapper* pWrapper = m_pApp->CreateWrapper();
        pWrapper->OpenTexturePack();
        auto* pManager = new CGUIManager;
        pManager->CreateBuffers();
        pManager->InitWindows();
        m_pApp->m_pApp->m_pGUIManager = pManager;
        pWrapper->m_nWidth = 800;
        pWrapper->m_nHeight = 600;
        g_pGUIManager->m_pDesktop->SetSize(800, 600);
        const std::string sPath = (std::filesystem::temp_directory_path() / "overhead-minimap.dat").string();
        std::ofstream(sPath, std::ios::binary) << "800\n{\n  OverheadWindowLT = 0, -150\n"
                                                  "  OverheadWindowRB = 800, 0\n"
                                                  "  MapWindowLT = -146, -142\n  MapWindowRB = -4, 0\n}\n";
        m_pOverhead = std::make_unique<COverhead>();
        m_pOverhead->m_Layout.Load(sPath.c_str(), CTextTree::ttREAD);
        m_pOverhead->BuildLayout();
    }
    void TearDown() override
    {
        m_pOverhead.reset();
        m_pApp.reset();
    }

    // The map as LoadAreaMaps leaves it for a 1024-square landscape of the rotation, the whole
    // picture showing.
    void ShowMap(int32_t nRotation)
    {
        COverhead& panel = *m_pOverhead;
        panel.m_MapExtent = Minimap::SExtent{1024.0f, 1024.0f, nRotation};
        panel.m_nMapLeft = panel.m_nMapTop = 0;
        panel.m_nMapRight = panel.m_nMapBottom = 256;
        panel.m_bMapLoaded = true;
        panel.PlaceMapWindow();
    }

    std::unique_ptr<CRenderTestApp> m_pApp;
    std::unique_ptr<COverhead> m_pOverhead;
};

SGUIMessage Press(int32_t nX, int32_t nY, bool bDown)
{
    SGUIMessage msg;
    msg.m_nX = nX;
    msg.m_nY = nY;
    msg.m_bDown = bDown ? 1 : 0;
    return msg;
}
} // namespace

TEST_F(OverheadMinimapTest, TheWindowsPointsAreWorldPointsAndAPressInsideIsTaken)
{
    COverhead& panel = *m_pOverhead;
    ShowMap(0);
    const SRect rc = panel.m_pMapWindow->GetScreenRect();
    ASSERT_EQ(rc.GetWidth(), 142);
    ASSERT_EQ(rc.GetHeight(), 142);
    float fX = 0.0f, fY = 0.0f;
    // Rotation 0: the window's top-left is the world's far corner; its middle the world's middle.
    ASSERT_TRUE(panel.MinimapWindowToWorld(rc.m_nLeft, rc.m_nTop, fX, fY));
    EXPECT_FLOAT_EQ(fX, 1024.0f);
    EXPECT_FLOAT_EQ(fY, 1024.0f);
    ASSERT_TRUE(panel.MinimapWindowToWorld(rc.m_nLeft + 71, rc.m_nTop + 71, fX, fY));
    EXPECT_FLOAT_EQ(fX, 512.0f);
    EXPECT_FLOAT_EQ(fY, 512.0f);
    EXPECT_FALSE(panel.MinimapWindowToWorld(rc.m_nRight, rc.m_nTop, fX, fY));
    // And back: strictly inside only.
    ASSERT_TRUE(panel.WorldToMinimapWindow(CVector3(512.0f, 512.0f, 0.0f), fX, fY));
    EXPECT_FLOAT_EQ(fX, static_cast<float>(rc.m_nLeft) + 71.0f);
    EXPECT_FALSE(panel.WorldToMinimapWindow(CVector3(0.0f, 0.0f, 0.0f), fX, fY));
    EXPECT_FALSE(panel.WorldToMinimapWindow(CVector3(std::nanf(""), 10.0f, 0.0f), fX, fY));

    // A press inside moves the camera (none here) and is taken; a release or a press outside is not.
    EXPECT_TRUE(panel.OnMinimapMessage(GM_BUTTON, Press(rc.m_nLeft + 5, rc.m_nTop + 5, true)));
    EXPECT_FALSE(panel.OnMinimapMessage(GM_BUTTON, Press(rc.m_nLeft + 5, rc.m_nTop + 5, false)));
    EXPECT_FALSE(panel.OnMinimapMessage(GM_BUTTON, Press(rc.m_nLeft - 1, rc.m_nTop + 5, true)));
    EXPECT_FALSE(panel.OnMinimapMessage(GM_MOUSEMOVE, Press(rc.m_nLeft + 5, rc.m_nTop + 5, true)));
}

TEST_F(OverheadMinimapTest, AnAreaWithoutUsablePicturesLeavesTheMapOff)
{
    COverhead& panel = *m_pOverhead;
    ShowMap(90);
    const SRect rcBefore = panel.m_pMapWindow->GetScreenRect();
    struct SCase
    {
        const char* m_pszWhat;
        const char* m_pszColor;
        const char* m_pszBW;
    };
    const SCase aCases[] = {
        {"no MapBW", "Minimap\\CastelonTest.tga", ""},
        {"a way out of the data folder", "..\\..\\Secret.tga", "..\\..\\SecretBW.tga"},
        {"a rooted name", "/etc/Map.tga", "/etc/MapBW.tga"},
    };
    for (const SCase& c : aCases)
    {
        ShowMap(90);
        CArea area;
        area.m_strMapColor = c.m_pszColor;
        area.m_strMapBW = c.m_pszBW;
        panel.LoadAreaMaps(&area);
        EXPECT_FALSE(panel.m_bMapLoaded) << c.m_pszWhat;
        float fX = 0.0f, fY = 0.0f;
        EXPECT_FALSE(panel.WorldToMinimapWindow(CVector3(512.0f, 512.0f, 0.0f), fX, fY)) << c.m_pszWhat;
        EXPECT_FALSE(
            panel.OnMinimapMessage(GM_BUTTON, Press(rcBefore.m_nLeft + 5, rcBefore.m_nTop + 5, true)))
            << c.m_pszWhat;
        // The scripts' reveal does nothing either.
        const uint8_t abyBefore[8] = {};
        panel.OpenMap(CVector3(512.0f, 512.0f, 0.0f), 100.0f);
        EXPECT_EQ(std::memcmp(panel.m_abyRevealedColor, abyBefore, sizeof(abyBefore)), 0) << c.m_pszWhat;
    }
    EXPECT_FALSE(panel.IsRevealed(CVector3(512.0f, 512.0f, 0.0f)));
}
