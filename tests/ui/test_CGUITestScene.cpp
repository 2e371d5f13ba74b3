/*
 * Drives the `TestInterface` console command on a windowed test bed and checks the scene it puts
 * up and takes down. Both tests go in through the console, then fetch the scene with `GetShown()`
 * and look at its windows directly. The fixture makes its own console the global one for the
 * length of a test, so the command has to be registered after that swap and removed before the old
 * console comes back. One test covers layout and clean removal, the other which of three
 * overlapping pictures a click counts for.
 */
#include "core/ConsoleTestHost.h"
#include "core/CoreServices.h"
#include "render/D3DWrapper.h"
#include "ui/CGUIScrollWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUITestScene.h"
#include "ui/WindowTestBed.h"

#include <gtest/gtest.h>

using namespace WindowTests;

namespace
{
// The scene's command in a console of its own, with the developer entries shown.
class TestSceneTest : public ::testing::Test, public CConsoleTestBase
{
protected:
    void SetUp() override
    {
        m_pOldConsole = g_pConsole;
        g_pConsole = &Console();
        Console().Execute("Debug 1");
        CGUITestScene::RegisterConsoleCommand(Console());
    }
    void TearDown() override
    {
        // The scene is hidden while the bed is still alive, since members such as `m_Bed` are
        // destroyed only after `TearDown` returns. This also covers a test that leaves early
        // through an `ASSERT` with the scene still shown.
        CGUITestScene::Hide();
        CGUITestScene::UnregisterConsoleCommand(Console());
        g_pConsole = m_pOldConsole;
    }

    CWindowTestBed m_Bed{true};
    CConsole* m_pOldConsole = nullptr;
};

// Whether the picture (by screen point) is opaque there.
bool OpaqueAt(CGUIWindow* pPicture, int32_t nX, int32_t nY)
{
    return static_cast<CGUIStaticSpriteWindow*>(pPicture)->IsOpaqueAtScreen(nX, nY);
}
} // namespace

TEST_F(TestSceneTest, TheCommandShowsTheSceneAndWithZeroRemovesItLeavingTheDeviceAsItWas)
{
    const int32_t nBuffers = m_Bed.m_pWrapper->m_nDeviceBuffers;
    Console().Execute("TestInterface");
    CGUITestScene* pScene = CGUITestScene::GetShown();
    ASSERT_NE(pScene, nullptr);
    EXPECT_EQ(pScene->GetParent(), &m_Bed.Root());
    auto* pList = static_cast<CGUIScrollWindow*>(pScene->m_pList);
    EXPECT_EQ(pList->GetChildren().size(), static_cast<size_t>(CGUITestScene::LIST_ROWS));
    EXPECT_GT(pList->GetMaxScroll(), 0);
    // The corner panels sit in their corners at any screen size.
    for (const int32_t nSize : {0, 1})
    {
        // The root is resized under a living scene, so the panels have to follow their corners
        // without being made again. At 1024 x 768 the right edges must come to 1016 and the bottom
        // edges to 760.
        const int32_t nWidth = nSize == 0 ? 800 : 1024, nHeight = nSize == 0 ? 600 : 768;
        m_Bed.Root().SetSize(nWidth, nHeight);
        EXPECT_EQ(pScene->m_apCorners[0]->GetScreenRect().m_nLeft, 8);
        EXPECT_EQ(pScene->m_apCorners[0]->GetScreenRect().m_nTop, 8);
        EXPECT_EQ(pScene->m_apCorners[2]->GetScreenRect().m_nRight, nWidth - 8);
        EXPECT_EQ(pScene->m_apCorners[2]->GetScreenRect().m_nBottom, nHeight - 8);
        EXPECT_EQ(pScene->m_apCorners[1]->GetScreenRect().m_nRight, nWidth - 8);
        EXPECT_EQ(pScene->m_apCorners[3]->GetScreenRect().m_nBottom, nHeight - 8);
    }
    m_Bed.Root().SetSize(800, 600);
    m_Bed.Frame(0.1f, 400, 300);
    Console().Execute("TestInterface 0");
    EXPECT_EQ(CGUITestScene::GetShown(), nullptr);
    EXPECT_TRUE(m_Bed.Root().GetChildren().empty());
    EXPECT_EQ(m_Bed.m_pWrapper->m_nDeviceBuffers, nBuffers);
}

// For each overlapping picture a point where it is the topmost opaque one: a click there counts for it
// alone. A point where all three are transparent is nobody's.
TEST_F(TestSceneTest, OnlyTheTopmostOpaquePictureCountsAClick)
{
    Console().Execute("TestInterface");
    CGUITestScene* pScene = CGUITestScene::GetShown();
    ASSERT_NE(pScene, nullptr);
    CGUIWindow* const* apPictures = pScene->m_aClickPictures;
    SRect rcAll = apPictures[0]->GetScreenRect();
    for (CGUIWindow* pPicture : {apPictures[1], apPictures[2]})
    {
        const SRect rc = pPicture->GetScreenRect();
        rcAll = SRect{std::min(rcAll.m_nLeft, rc.m_nLeft), std::min(rcAll.m_nTop, rc.m_nTop),
                      std::max(rcAll.m_nRight, rc.m_nRight), std::max(rcAll.m_nBottom, rc.m_nBottom)};
    }
    int32_t anExpected[3] = {};
    // Slot 0 stands for a point where no picture is opaque, slots 1 to 3 for pictures 0 to 2,
    // hence the `nTopmost + 1` below. Each slot is clicked once, at the first grid point that fits
    // it.
    bool abFound[4] = {};
    for (int32_t y = rcAll.m_nTop; y < rcAll.m_nBottom; y += 3)
        for (int32_t x = rcAll.m_nLeft; x < rcAll.m_nRight; x += 3)
        {
            int32_t nTopmost = -1;
            for (int32_t i = 2; i >= 0 && nTopmost < 0; --i)
                if (OpaqueAt(apPictures[i], x, y))
                    nTopmost = i;
            if (abFound[nTopmost + 1])
                continue;
            abFound[nTopmost + 1] = true;
            EXPECT_EQ(m_Bed.Click(x, y, true), nTopmost >= 0) << x << "," << y;
            m_Bed.Click(x, y, false);
            if (nTopmost >= 0)
                ++anExpected[nTopmost];
            // All three counters are compared after each click, so a click that also reached a
            // covered picture would show up here.
            for (int32_t i = 0; i < 3; ++i)
                EXPECT_EQ(pScene->GetClickCount(i), anExpected[i])
                    << "picture " << i << " at " << x << "," << y;
        }
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(abFound[i]) << "no point found for picture " << i - 1;
}
