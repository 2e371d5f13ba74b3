// The morphs in the running game: the sample sequence raises its hill under a quick relighting,
// then the lightmap processor relights the ground there with shadows, its pieces of the shown stage
// fading in as light morphs.

#include "AppTestEnvironment.h"

#include "core/CConsole.h"
#include "landscape/CLandscape.h"
#include "lightmaps/CLightmapProcessor.h"
#include "lightmaps/LightmapsStorage.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/CBitmapMorph.h"
#include "morphs/MorphManager.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class AppMorphs : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
    }
};

// A light morph of the processor's half-second fade-in (the quick relightings last a height frame's span).
bool HasProcessorFade(const BitmapMorphManager& morphs)
{
    for (const CBitmapMorph* p = morphs.GetFirstCreated(); p != nullptr; p = p->m_pNextCreated)
        if (!p->IsColor() && std::fabs(p->m_dEndTime - p->m_dStartTime - 0.5) < 1e-6)
            return true;
    return false;
}
} // namespace

TEST_F(AppMorphs, AfterTheSampleHillRisesTheRelitGroundFadesIn)
{
    ASSERT_TRUE(Start());
    Frames(3);
    ASSERT_GT(g_LightmapsStorage.GetStageCount(), 0);
    const CLandscape& landscape = *m_pApp->m_pWorld->m_pLandscape;
    const BitmapMorphManager& morphs = *landscape.m_pBitmapMorphManager;
    m_pApp->m_pConsole->Execute("Debug 1"); // developer commands are hidden until then
    m_pApp->m_pConsole->Execute("MorphSample");
    bool bRising = false, bFade = false, bFadeWhileRising = false;
    for (int nFrame = 0; nFrame < 1500 && !bFade; ++nFrame)
    {
        Frames(1);
        const bool bMoving = landscape.m_pMorphManager->GetFirst() != nullptr;
        bRising = bRising || bMoving;
        bFade = HasProcessorFade(morphs);
        bFadeWhileRising = bFadeWhileRising || (bFade && bMoving);
    }
    EXPECT_TRUE(bRising);
    EXPECT_TRUE(bFade);
    EXPECT_FALSE(bFadeWhileRising); // the processor waits for the heights
    const CLightmapProcessor* pProcessor = g_LightmapsStorage.GetProcessor();
    ASSERT_NE(pProcessor, nullptr);
    EXPECT_GT(pProcessor->GetPiecesInstalled(), 0);
}
