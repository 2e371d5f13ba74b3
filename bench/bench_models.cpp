// Model animation: one frame of 1,000 animated instances of the sample two-bone cylinder (a
// looping walk, every tenth instance fading an attack in or out over it). Target: the update of all
// of them under 1 ms. The second benchmark also brings every node's skin transform up to date, as
// drawing does.
//
// Reads the sample geometry pack made by the build (Data/Geometry.res beside the bench folder).

#include "SampleModelBench.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr int INSTANCES = 1000;
constexpr float FRAME_TIME = 1.0f / 60.0f;
constexpr uint32_t WALK = 1;
constexpr uint32_t ATTACK = 2;

class CModelBench
{
public:
    CModelBench() : m_Models("Cylinder", {"Walk", "Attack", "Idle"}, INSTANCES, 3.0f)
    {
        m_bReady = m_Models.m_bReady;
        for (int i = 0; i < m_Models.GetCount(); ++i)
        {
            CModel* pModel = m_Models.Get(i);
            pModel->PlayAnimation(WALK, float(i % 17) * 0.05f, 1.0f, CModel::pfLOOP);
            pModel->SetAnimationWeight(WALK, 1.0f);
            pModel->PlayAnimation(ATTACK, 0.0f, 1.0f, CModel::pfLOOP);
        }
    }

    void Frame(bool bPose)
    {
        ++m_nFrame;
        for (int i = 0; i < m_Models.GetCount(); ++i)
        {
            CModel* pModel = m_Models.Get(i);
            // Every tenth instance starts fading its attack in or out, so weights keep changing.
            if ((i + m_nFrame) % 10 == 0)
                pModel->FadeAnimationWeight(ATTACK, 0.25f, ((i + m_nFrame) / 10) % 2 == 0 ? 1.0f : 0.0f);
            float fForward = 0.0f;
            pModel->Update(FRAME_TIME, FRAME_TIME, &fForward);
            if (bPose)
                for (int n = 0; n < pModel->GetNodeCount(); ++n)
                    benchmark::DoNotOptimize(pModel->GetNodeSkinMatrix(n));
            benchmark::DoNotOptimize(fForward);
        }
    }

    bool m_bReady;

private:
    CSampleModelBench m_Models;
    int m_nFrame = 0;
};

void RunFrames(benchmark::State& state, bool bPose)
{
    CModelBench bench;
    if (!bench.m_bReady)
    {
        state.SkipWithError("the sample geometry pack is missing: build the sample_data target");
        return;
    }
    for (auto _ : state)
        bench.Frame(bPose);
    state.SetItemsProcessed(state.iterations() * INSTANCES);
}

void BM_UpdateAnimations(benchmark::State& state)
{
    RunFrames(state, false);
}
BENCHMARK(BM_UpdateAnimations)->Unit(benchmark::kMicrosecond);

void BM_UpdateAndPose(benchmark::State& state)
{
    RunFrames(state, true);
}
BENCHMARK(BM_UpdateAndPose)->Unit(benchmark::kMicrosecond);

} // namespace
