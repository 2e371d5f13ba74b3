// Exact picking and the network copy of the animation state on the sample knight.
//
// BM_ExactPick: one segment test against a posed knight (its coarsest level, skinned positions
// cached), cycling over 100 instances and segments that hit and miss; target under 5 us each.
// BM_ExactPickToRecord: the same filling a hit record (the full level skinned on every test).
// BM_PackAndApplyAnimationState: 1,000 units packed on a host and applied on a client; target
// under 0.5 ms for all of them.
//
// Reads the sample geometry pack made by the build (Data/Geometry.res beside the bench folder).

#include "SampleModelBench.h"
#include "render/SModelHit.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr uint32_t IDLE = 1;
constexpr uint32_t WALK = 2;
constexpr uint32_t ATTACK = 3;

// Knights in the middle of things: a walk and a swing blended, every other one with its idle.
class CKnights : public CSampleModelBench
{
public:
    explicit CKnights(int nCount) : CSampleModelBench("Knight", {"Idle", "Walk", "Attack"}, nCount, 4.0f)
    {
        for (int i = 0; i < GetCount(); ++i)
        {
            CModel* pModel = Get(i);
            pModel->PlayAnimation(WALK, float(i % 7) * 0.1f, 1.0f, CModel::pfLOOP);
            pModel->SetAnimationWeight(WALK, 0.6f);
            pModel->PlayAnimation(ATTACK, 0.0f, 1.0f, CModel::pfLOOP | CModel::pfFADE_OUT_ON_STOP);
            pModel->SetAnimationWeight(ATTACK, 0.4f);
            pModel->SetAnimationWeight(IDLE, float(i % 2));
            pModel->Update(0.1f, 0.1f, nullptr);
        }
    }
};

// Level segments across a knight at its position: through the body (radius 0.3), through the
// banner beside it (out to 0.4, between heights 1.3 and 1.9), and past both.
void MakeSegment(const CVector3& vPosition, int n, CVector3& vFrom, CVector3& vTo)
{
    const float fSide = float(n % 9) * 0.125f - 0.5f; // -0.5 .. 0.5
    const float fHeight = 0.4f + float(n % 4) * 0.4f; // 0.4 .. 1.6
    vFrom = vPosition + CVector3(3.0f, fSide, fHeight);
    vTo = vPosition + CVector3(-3.0f, fSide, fHeight);
}

void BM_ExactPick(benchmark::State& state)
{
    CKnights knights(100);
    if (!knights.m_bReady)
    {
        state.SkipWithError("the sample geometry pack is missing: build the sample_data target");
        return;
    }
    int n = 0, nHits = 0;
    for (auto _ : state)
    {
        const int i = n % knights.GetCount();
        CVector3 vFrom, vTo;
        MakeSegment(knights.GetPosition(i), n++, vFrom, vTo);
        float fFraction = 0.0f;
        nHits +=
            knights.Get(i)->IntersectSegment(vFrom, vTo, CModel::isALPHA_TEST, &fFraction, nullptr, nullptr);
        benchmark::DoNotOptimize(fFraction);
    }
    state.counters["hit share"] = double(nHits) / double(n > 0 ? n : 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExactPick)->Iterations(100000)->Unit(benchmark::kMicrosecond);

void BM_ExactPickToRecord(benchmark::State& state)
{
    CKnights knights(100);
    if (!knights.m_bReady)
    {
        state.SkipWithError("the sample geometry pack is missing: build the sample_data target");
        return;
    }
    int n = 0;
    for (auto _ : state)
    {
        const int i = n % knights.GetCount();
        CVector3 vFrom, vTo;
        MakeSegment(knights.GetPosition(i), n++, vFrom, vTo);
        SModelHit hit;
        benchmark::DoNotOptimize(knights.Get(i)->IntersectSegmentToRecord(vFrom, vTo, 0, hit));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExactPickToRecord)->Unit(benchmark::kMicrosecond);

void BM_PackAndApplyAnimationState(benchmark::State& state)
{
    // One application holds both sides: the first thousand are the host's units, the second
    // thousand the client's copies.
    constexpr int UNITS = 1000;
    CKnights knights(2 * UNITS);
    if (!knights.m_bReady)
    {
        state.SkipWithError("the sample geometry pack is missing: build the sample_data target");
        return;
    }
    std::vector<uint8_t> aBuffer(size_t(UNITS) * 64);
    for (auto _ : state)
    {
        size_t nPos = 0;
        for (int i = 0; i < UNITS; ++i)
        {
            CModel* pHost = knights.Get(i);
            const int nSize = pHost->GetAnimationStateSize();
            pHost->PackAnimationState(aBuffer.data() + nPos);
            benchmark::DoNotOptimize(
                knights.Get(UNITS + i)->UnpackAnimationState(aBuffer.data() + nPos, size_t(nSize)));
            nPos += size_t(nSize);
        }
    }
    state.SetItemsProcessed(state.iterations() * UNITS);
}
BENCHMARK(BM_PackAndApplyAnimationState)->Unit(benchmark::kMicrosecond);

} // namespace
