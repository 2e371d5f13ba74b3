// The ground and sky components, one core:
//
//   BM_LightningRebuildAndFill  a bolt of about 1,000 nodes grown again, jittered and its segments
//                               written into vertex memory
//   BM_TerramorphStart          the sample explosion's crater (a 32 x 32 height picture and its
//                               colour picture) placed on the sample area and handed to the
//                               morph scheduler
//   BM_ScorchesDrawn            50 scorches of the sample explosion drawn on the null device

#include "BenchGame.h"
#include "app/CApp.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "effects/CFireComponentSetting.h"
#include "effects/CFireSetting.h"
#include "effects/CFireSettings.h"
#include "effects/CLightning.h"
#include "effects/CScorchedEarth.h"
#include "effects/CTerramorphFX.h"
#include "effects/CTorch.h"
#include "effects/FireVertex.h"
#include "landscape/CLandscape.h"
#include "morphs/MorphScheduler.h"
#include "platform/TempFolder.h"
#include "support/TestGame.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Each benchmark sets its scene up once, outside the timed loop, and then repeats one piece of
// component work on it. The bolt runs on a bare application whose effect library is loaded from a
// temporary folder. The crater and the scorches run in the started sample game, where
// CGroundBenchGame binds a torch to an effect without starting it, so that just the component
// under test is started, by its index in the torch's setting.
void BM_LightningRebuildAndFill(benchmark::State& state)
{
    CTempFolder folder;
    folder.Write("Data/Fires/System/Speech.fir", "FIRE SETTINGS\n");
    // Steps of a thousandth of the distance, forks towards three more targets: the node limit.
    folder.Write("Data/Fires/Bolt.fir",
                 "FIRE SETTINGS\nLightning = \"b\"\nTargets = 4\nTargetDispersion = 3\n"
                 "MainSegmentLength = 0.0011\nOffshootSegmentLength = 0.001\n"
                 "OffshootLength = 0.3\nSplitPropability = 0.02\nVerticalNormal = 1\n"
                 "Length = 30\nLifeTime = -1\n");
    folder.Write("Data/Misc/Fires.dat", "Fire = \"System\\\\Speech.fir\", \"Bolt.fir\"\n");
    CRunFromGameFolder run(folder.Path());
    auto pApp = std::make_unique<CApp>();
    pApp->m_pFireSettings = new CFireSettings;
    pApp->m_pFireSettings->LoadList();
    // The bolt grows at random, so a fixed seed before it is made gives each run the same sequence
    // of shapes.
    SetRandomSeed(4711);
    CFire fire;
    CTorch torch;
    torch.m_pSetting = pApp->m_pFireSettings->GetSetting(pApp->m_pFireSettings->GetIndex("Bolt.fir"));
    torch.m_pFire = &fire;
    torch.m_vPosition = CVector3(50.0f, 50.0f, 0.0f);
    auto* pBolt = new CLightning(&torch);
    pBolt->Start(0, torch.m_vPosition);
    // Room for the largest bolt that is drawn; the clamp on nSegments below keeps BuildSegments
    // within it when the bolt has grown more segments than that.
    std::vector<SFireVertex> aVertices(CLightning::MAX_DRAWN_SEGMENTS * CLightning::SEGMENT_VERTICES);
    int64_t nNodes = 0, nRounds = 0;
    for (auto _ : state)
    {
        pBolt->Rebuild();
        pBolt->Tremor();
        const int32_t nSegments = std::min(pBolt->GetSegmentCount(), CLightning::MAX_DRAWN_SEGMENTS);
        benchmark::DoNotOptimize(
            pBolt->BuildSegments(aVertices.data(), nSegments, CVector3(0.0f, 0.0f, 20.0f)));
        // Every round grows a different bolt, so the counter reports the mean node count over the
        // rounds rather than the last one.
        nNodes += pBolt->m_aNodes.GetSize();
        ++nRounds;
    }
    state.counters["nodes"] = nRounds > 0 ? static_cast<double>(nNodes) / static_cast<double>(nRounds) : 0.0;
    // Deleted by hand while the torch and the fire it was built on still exist.
    delete pBolt;
}
BENCHMARK(BM_LightningRebuildAndFill)->Unit(benchmark::kMicrosecond);

// The sample game with a way to bind a torch to a sample effect without starting its components.
class CGroundBenchGame : public CBenchGame
{
public:
    // A torch bound to a sample effect at a place, its components not started.
    void Bind(CTorch& torch, CFire& fire, const char* pszName, const CVector3& vAt) const
    {
        torch.m_pSetting = m_pApp->m_pFireSettings->GetSetting(m_pApp->m_pFireSettings->GetIndex(pszName));
        torch.m_pFire = &fire;
        torch.m_vPosition = vAt;
        torch.m_vDirection = CVector3(0.0f, 0.0f, 1.0f);
        torch.m_vUp = CVector3(1.0f, 0.0f, 0.0f);
    }
    // Returns the index of the first component of the type, the number that Start and StartOn
    // take. A torch without a setting ends the loop at once and gives -1, as does an effect that
    // lacks the type.
    int FindComponent(const CTorch& torch, uint16_t nType) const
    {
        for (int i = 0; torch.m_pSetting != nullptr && i < torch.m_pSetting->GetComponentCount(); ++i)
            if (torch.m_pSetting->GetComponent(i)->GetType() == nType)
                return i;
        return -1;
    }
};

// Times the construction of the component and its StartOn; emptying the queue and deleting the
// component happen while the timer is paused.
void BM_TerramorphStart(benchmark::State& state)
{
    CGroundBenchGame game;
    // The world is looked at only if the game started; otherwise the null pointer leads to the
    // same error exit as a missing scheduler.
    CLandscape* pLandscape = game.m_bStarted ? game.m_pApp->m_pWorld->m_pLandscape : nullptr;
    if (pLandscape == nullptr || pLandscape->m_pMorphScheduler == nullptr)
    {
        state.SkipWithError("the game did not start");
        return;
    }
    MorphScheduler& scheduler = *pLandscape->m_pMorphScheduler;
    CFire fire;
    CTorch torch;
    game.Bind(torch, fire, "Test\\Explosion.fir", CVector3(60.0f, 60.0f, 0.0f));
    const int nComponent = game.FindComponent(torch, fctTERRAMORPH);
    if (nComponent < 0)
    {
        state.SkipWithError("the sample explosion has no terrain change");
        return;
    }
    for (auto _ : state)
    {
        auto* pMorph = new CTerramorphFX(&torch);
        pMorph->StartOn(nComponent, &scheduler);
        state.PauseTiming();
        // Each round starts from the same queue.
        while (scheduler.GetQueueCount() > 0)
            scheduler.RemoveSequence(
                const_cast<CMorphSequence*>(scheduler.GetQueued(scheduler.GetQueueCount() - 1)));
        // Deleted only after the queue has been emptied, so no sequence is still queued when its
        // component goes.
        delete pMorph;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TerramorphStart)->Unit(benchmark::kMicrosecond);

void BM_ScorchesDrawn(benchmark::State& state)
{
    CGroundBenchGame game;
    if (!game.m_bStarted)
    {
        state.SkipWithError("the game did not start");
        return;
    }
    constexpr int SCORCHES = 50;
    // Torches point to fires and scorches are built on torches, so each object has its own
    // allocation: its address stays the same while the vectors grow.
    std::vector<std::unique_ptr<CFire>> aFires;
    std::vector<std::unique_ptr<CTorch>> aTorches;
    std::vector<CScorchedEarth*> aScorches;
    for (int i = 0; i < SCORCHES; ++i)
    {
        aFires.push_back(std::make_unique<CFire>());
        aTorches.push_back(std::make_unique<CTorch>());
        // Ten scorches to a row, 6 apart: number 23 is in column 3 of row 2, at (58, 52).
        const CVector3 vAt(40.0f + static_cast<float>(i % 10) * 6.0f,
                           40.0f + static_cast<float>(i / 10) * 6.0f, 0.0f);
        game.Bind(*aTorches.back(), *aFires.back(), "Test\\Explosion.fir", vAt);
        const int nComponent = game.FindComponent(*aTorches.back(), fctSCORCHEDEARTH);
        if (nComponent < 0)
        {
            state.SkipWithError("the sample explosion has no scorch");
            return;
        }
        auto* pScorch = new CScorchedEarth(aTorches.back().get());
        pScorch->Start(nComponent);
        // Set after Start, so that nothing Start writes can replace it, and before the one Update.
        // The timed loop then draws without updating.
        pScorch->m_fHeightFactor = 1.0f;
        pScorch->Update();
        aScorches.push_back(pScorch);
    }
    // One iteration draws all 50 scorches, so the reported time is for the whole set.
    for (auto _ : state)
        for (CScorchedEarth* pScorch : aScorches)
            pScorch->Render();
    for (CScorchedEarth* pScorch : aScorches)
    {
        pScorch->Unlink();
        delete pScorch;
    }
}
BENCHMARK(BM_ScorchesDrawn)->Unit(benchmark::kMicrosecond);
} // namespace
