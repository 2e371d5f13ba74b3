// Morph sequences: building, releasing frames as height morphs, the 16-bit cut, restores and saves.

#include "core/CBinaryFile.h"
#include "landscape/TerrainFixture.h"
#include "morphs/CHeightMorph.h"
#include "morphs/CMorphSequence.h"
#include "morphs/MorphManager.h"
#include "morphs/MorphSample.h"
#include "morphs/MorphScheduler.h"
#include "support/WorldLinksRelay.h"
#include "things/CThingLink.h"
#include "things/WorldLinks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace
{
double s_dNow = 0.0;
int s_nStages = 1;

int32_t* Deltas(const SIntRect& rc, int32_t nValue)
{
    const size_t n = static_cast<size_t>(rc.GetWidth()) * rc.GetHeight();
    int32_t* p = static_cast<int32_t*>(std::malloc(n * 4));
    for (size_t i = 0; i < n; ++i)
        p[i] = nValue + static_cast<int32_t>(i % 7);
    return p;
}

std::vector<int16_t> GridCopy()
{
    return std::vector<int16_t>(g_pHeights, g_pHeights + static_cast<size_t>(g_nHeightSide) * g_nHeightSide);
}

class MorphSchedulerTest : public TerrainTest
{
protected:
    void SetUp() override
    {
        s_dNow = 100.0;
        s_nStages = 1;
        g_pfnMorphClock = [] { return s_dNow; };
        g_pfnMorphStageCount = [] { return s_nStages; };
        MakeTerrain(6, RandomHills(11, 800));
        Attach();
    }
    void Attach()
    {
        m_Landscape.m_pMorphManager = new MorphManager;
        m_Landscape.m_pMorphScheduler = new MorphScheduler(&m_Landscape);
    }
    MorphScheduler& Scheduler() { return *m_Landscape.m_pMorphScheduler; }
    MorphManager& Morphs() { return *m_Landscape.m_pMorphManager; }

    // The world update's order of the morph steps, one frame.
    void Frame()
    {
        Scheduler().Update();
        Morphs().Update();
        Scheduler().UpdateSequences();
    }
    void RunUntil(double dEnd, double dStep = 0.5)
    {
        for (; s_dNow <= dEnd; s_dNow += dStep)
            Frame();
    }

    // Two overlapping raising frames, one after the other, auto-started, restored after dLifetime.
    void QueueHill(double dLifetime, int32_t nRaise = 300)
    {
        Scheduler().BeginSequence();
        Scheduler().AddHeightFrame(0.0, 4.0, -1.0, -1.0, 1, {10, 10, 30, 30},
                                   Deltas({10, 10, 30, 30}, nRaise), 20 * 4);
        Scheduler().AddHeightFrame(4.0, 8.0, -1.0, -1.0, 1, {20, 20, 36, 36},
                                   Deltas({20, 20, 36, 36}, nRaise), 16 * 4);
        ASSERT_EQ(Scheduler().EndSequence(1, dLifetime), nullptr);
    }
};

TEST_F(MorphSchedulerTest, EndingASequence)
{
    // No frames: dropped, the queue as before.
    Scheduler().BeginSequence();
    EXPECT_EQ(Scheduler().EndSequence(0, 10.0), nullptr);
    EXPECT_EQ(Scheduler().GetQueueCount(), 0);
    // No lightmap stages: dropped.
    s_nStages = 0;
    Scheduler().BeginSequence();
    Scheduler().AddHeightFrame(0.0, 1.0, -1.0, -1.0, 0, {1, 1, 3, 3}, Deltas({1, 1, 3, 3}, 5), 8);
    EXPECT_EQ(Scheduler().EndSequence(0, 10.0), nullptr);
    EXPECT_EQ(Scheduler().GetQueueCount(), 0);
    // Not auto-started: handed back, with the restore times derived from the last end offset.
    s_nStages = 1;
    Scheduler().BeginSequence();
    Scheduler().AddHeightFrame(0.0, 2.0, -1.0, -1.0, 1, {1, 1, 3, 3}, Deltas({1, 1, 3, 3}, 5), 8);
    Scheduler().AddHeightFrame(1.0, 5.0, -1.0, -1.0, 1, {2, 2, 4, 4}, Deltas({2, 2, 4, 4}, 5), 8);
    Scheduler().AddHeightFrame(3.0, 5.0, 0.5, 2.0, 1, {2, 2, 4, 4}, Deltas({2, 2, 4, 4}, 5), 8);
    CMorphSequence* pSequence = Scheduler().EndSequence(0, 10.0);
    ASSERT_NE(pSequence, nullptr);
    const auto& f = pSequence->m_aHeightFrames;
    EXPECT_EQ(f[2]->m_bGroupWithNext, 0);
    // restore start = last end - own end (+ 1e-6 per place from the end); restore end = start + duration
    EXPECT_DOUBLE_EQ(f[0]->m_dRestoreStart, 3.0 + 2e-6);
    EXPECT_DOUBLE_EQ(f[0]->m_dRestoreEnd, 3.0 + 2e-6 + 2.0);
    EXPECT_DOUBLE_EQ(f[1]->m_dRestoreStart, 0.0 + 1e-6);
    EXPECT_DOUBLE_EQ(f[1]->m_dRestoreEnd, 1e-6 + 4.0);
    EXPECT_DOUBLE_EQ(f[2]->m_dRestoreStart, 0.5);
    EXPECT_DOUBLE_EQ(f[2]->m_dRestoreEnd, 2.5);
    EXPECT_TRUE(Scheduler().CanStart(pSequence));
    Scheduler().RemoveSequence(pSequence);
    EXPECT_EQ(Scheduler().GetQueueCount(), 0);
}

TEST_F(MorphSchedulerTest, ALifetimeSequenceRaisesAndRestoresExactly)
{
    const std::vector<int16_t> before = GridCopy();
    QueueHill(20.0);
    int32_t nPitch = 0;
    int16_t* pPredicted = Scheduler().GetFinalHeights({0, 0, g_nHeightSide, g_nHeightSide}, 0.0, nPitch);
    ASSERT_NE(pPredicted, nullptr);
    const std::vector<int16_t> predicted(pPredicted, pPredicted + before.size());
    std::free(pPredicted);
    Frame(); // starts the sequence and releases the first frame
    ASSERT_NE(Scheduler().GetPlaying(), nullptr);
    EXPECT_EQ(GridCopy(), before); // starting leaves the grid as it was
    RunUntil(110.0);
    EXPECT_EQ(Scheduler().GetPlaying(), nullptr);
    ASSERT_EQ(Scheduler().GetPendingCount(), 1);
    EXPECT_DOUBLE_EQ(Scheduler().GetPending(0)->m_dLifetime, 120.0);
    EXPECT_EQ(GridCopy(), predicted);
    EXPECT_TRUE(m_Landscape.CheckPyramid());
    EXPECT_TRUE(m_Landscape.CheckErrorMap());
    RunUntil(135.0);
    EXPECT_EQ(Scheduler().GetPendingCount(), 0);
    EXPECT_EQ(Morphs().GetCount(), 0);
    EXPECT_EQ(GridCopy(), before);
    EXPECT_TRUE(m_Landscape.CheckPyramid());
    EXPECT_TRUE(m_Landscape.CheckErrorMap());
}

TEST_F(MorphSchedulerTest, FramesAtOffsetZeroAllReleaseAtOnceAndLateEndsMeanNow)
{
    Scheduler().BeginSequence();
    for (int i = 0; i < 3; ++i)
        Scheduler().AddHeightFrame(0.0, -5.0, -1.0, -1.0, 0, {4 + i, 4, 8 + i, 8},
                                   Deltas({4 + i, 4, 8 + i, 8}, 40), 16);
    Scheduler().EndSequence(1, -1.0);
    Scheduler().UpdateSequences(); // starts it
    Scheduler().Update();
    EXPECT_EQ(Morphs().GetCount(), 3);
    for (const CHeightMorph* p = Morphs().GetFirst(); p != nullptr; p = p->m_pNext)
        EXPECT_EQ(p->m_dEndTime, 100.0);
    Morphs().Update();
    EXPECT_EQ(Morphs().GetCount(), 0);
    Scheduler().UpdateSequences();
    EXPECT_EQ(Scheduler().GetPlaying(), nullptr);
    EXPECT_EQ(Scheduler().GetPendingCount(), 0); // no lifetime, no restore
}

TEST_F(MorphSchedulerTest, DeltasAreCutToSixteenBits)
{
    SetHeights([](int x, int) { return x == 5 ? 32000 : (x == 6 ? -32000 : 0); });
    g_HeightPyramid.Build(g_LandHeader.m_nBaseLevel, 6);
    g_ErrorMap.Build();
    const std::vector<int16_t> before = GridCopy();
    Scheduler().BeginSequence();
    int32_t* pUp = Deltas({5, 5, 6, 6}, 0);
    pUp[0] = 2000;
    Scheduler().AddHeightFrame(0.0, 1.0, -1.0, -1.0, 0, {5, 5, 6, 6}, pUp, 4);
    int32_t* pDown = Deltas({6, 5, 7, 6}, 0);
    pDown[0] = -1500;
    Scheduler().AddHeightFrame(0.0, 1.0, -1.0, -1.0, 0, {6, 5, 7, 6}, pDown, 4);
    Scheduler().EndSequence(1, 5.0);
    Scheduler().UpdateSequences();
    ASSERT_NE(Scheduler().GetPlaying(), nullptr);
    EXPECT_EQ(GridCopy(), before);
    EXPECT_EQ(Scheduler().GetPlaying()->m_aHeightFrames[0]->m_nMaxDelta, 767);
    EXPECT_EQ(Scheduler().GetPlaying()->m_aHeightFrames[1]->m_nMaxDelta, 768);
    RunUntil(103.0);
    EXPECT_EQ(HeightAt(5, 5), 32767);
    EXPECT_EQ(HeightAt(6, 5), -32768);
    RunUntil(110.0);
    EXPECT_EQ(GridCopy(), before);
}

TEST_F(MorphSchedulerTest, TheSampleRaisesAHillAndTakesItBack)
{
    const std::vector<int16_t> before = GridCopy();
    const int32_t nMiddle = g_nHeightSide / 2;
    s_nStages = 0;
    EXPECT_FALSE(StartSampleMorphSequence(&m_Landscape)); // no lightmaps: dropped
    s_nStages = 1;
    ASSERT_TRUE(StartSampleMorphSequence(&m_Landscape));
    RunUntil(106.0);
    const int32_t nHalfway = HeightAt(nMiddle, nMiddle);
    EXPECT_GT(nHalfway, before[nMiddle * g_nHeightSide + nMiddle]);
    RunUntil(120.0);
    // 12 m in three steps at 0.01 m a height unit
    EXPECT_NEAR(HeightAt(nMiddle, nMiddle) - before[nMiddle * g_nHeightSide + nMiddle], 1200, 60);
    EXPECT_TRUE(m_Landscape.CheckPyramid());
    RunUntil(160.0);
    EXPECT_EQ(GridCopy(), before);
}

TEST(MorphSequenceExcess, LaterFramesTakeWhatDoesNotFit)
{
    // Excess a at a vertex at height v, offered to frames with recorded deltas e.
    struct SCase
    {
        int32_t a;
        int16_t v;
        std::vector<int32_t> e;
        int32_t nLeft;
        std::vector<int32_t> eAfter;
    } const aCases[] = {
        {-100, -32768, {-300}, 0, {-200}},         // the next frame takes it all
        {-100, -32768, {50, -300}, 0, {50, -200}}, // a frame of the other sign is passed over
        {-500, -32768, {-300}, -200, {0}},         // more than the frame holds goes on
        {100, 32000, {0, 500}, 0, {-100, 500}},    // zero counts as positive
        {100, 32767, {0}, 100, {0}},               // a frame that cannot take any leaves it all
    };
    for (const SCase& c : aCases)
    {
        CMorphSequence s;
        for (int32_t e : c.e)
        {
            auto f = std::make_unique<CHeightFrame>();
            f->m_rcGrid = {3, 3, 4, 4};
            f->m_pDeltas = static_cast<int32_t*>(std::malloc(4));
            f->m_pDeltas[0] = e;
            f->m_nPitch = 4;
            s.m_aHeightFrames.push_back(std::move(f));
        }
        int16_t v = c.v;
        EXPECT_EQ(s.TakeHeightExcess(c.a, 3, 3, &v, 0), c.nLeft) << c.a;
        for (size_t i = 0; i < c.e.size(); ++i)
            EXPECT_EQ(s.m_aHeightFrames[i]->m_pDeltas[0], c.eAfter[i]) << c.a << " frame " << i;
    }
}

TEST_F(MorphSchedulerTest, TheDayWaitsForHeightChangesUnderAStageChange)
{
    m_Landscape.m_nStageA = -1; // the stage the day would show (none loaded) is the one shown
    QueueHill(20.0);
    EXPECT_TRUE(Scheduler().IsReady(0.0));
    m_Landscape.m_nStageA = 3; // another stage is shown: busy holds the day
    EXPECT_FALSE(Scheduler().IsReady(0.0));
    RunUntil(110.0);
    EXPECT_EQ(Scheduler().GetPendingCount(), 1);
    EXPECT_FALSE(Scheduler().IsReady(0.0)); // the restore is due within 20 s
    RunUntil(135.0);
    EXPECT_TRUE(Scheduler().IsReady(0.0)); // nothing left to do
}

TEST_F(MorphSchedulerTest, SaveAndLoadMidSequence)
{
    CScratchFolder folder;
    const std::string sPath = (folder / "scheduler.sav").string();
    const std::vector<int16_t> before = GridCopy();
    QueueHill(20.0);
    RunUntil(103.0); // the first frame's morph part way, the second frame not yet released
    const std::vector<int16_t> during = GridCopy();
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        Morphs().RemoveAllForSave();
        ASSERT_TRUE(g_HeightField.SaveLoad(file, true, g_LandHeader.m_nPageLevel));
        ASSERT_TRUE(Morphs().SaveLoad(file, true));
        ASSERT_TRUE(Scheduler().SaveLoad(file, true));
        Morphs().ReapplyAfterSave();
    }
    const double dSaved = s_dNow;
    MakeTerrain(6, RandomHills(11, 800));
    Attach();
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(g_HeightField.SaveLoad(file, false, g_LandHeader.m_nPageLevel));
        ASSERT_TRUE(Morphs().SaveLoad(file, false));
        ASSERT_TRUE(Scheduler().SaveLoad(file, false));
        Morphs().ReapplyAfterLoad();
    }
    EXPECT_EQ(GridCopy(), during);
    s_dNow = dSaved;
    RunUntil(140.0);
    EXPECT_EQ(GridCopy(), before);
    EXPECT_TRUE(m_Landscape.CheckPyramid());
    EXPECT_TRUE(m_Landscape.CheckErrorMap());

    // Damaged copies fail the load: counts, indices and rectangles are checked.
    const std::vector<uint8_t> good = ReadBytes(sPath);
    const auto Patch = [&](size_t nOffset, std::vector<uint8_t> bytes)
    {
        std::vector<uint8_t> bad = good;
        std::copy(bytes.begin(), bytes.end(), bad.begin() + static_cast<std::ptrdiff_t>(nOffset));
        WriteBytes(sPath, bad);
        MakeTerrain(6, RandomHills(11, 800));
        Attach();
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        return g_HeightField.SaveLoad(file, false, g_LandHeader.m_nPageLevel) &&
               Morphs().SaveLoad(file, false) && Scheduler().SaveLoad(file, false);
    };
    // The last 16 bytes: play start, colour index, height index.
    EXPECT_FALSE(Patch(good.size() - 4, {9, 0, 0, 0})) << "height index past the frames";
    EXPECT_FALSE(Patch(good.size() - 4, {0xFF, 0xFF, 0xFF, 0xFF})) << "negative height index";
    EXPECT_FALSE(Patch(good.size() - 8, {1, 0, 0, 0})) << "colour index without colour frames";
    EXPECT_TRUE(Patch(0, {})) << "the unchanged save";
}
// A sequence without a lifetime (a restore is one) hands each frame's deltas to its morph as the
// frame starts: a game saved between its frames holds started frames without deltas, loads, and
// the ground ends where it would have without the save. A frame still to start without deltas
// comes only from a damaged file.
TEST_F(MorphSchedulerTest, ASaveBetweenTheFramesOfASequenceThatGaveItsDeltasAwayLoads)
{
    CScratchFolder folder;
    const std::string sPath = (folder / "scheduler.sav").string();
    const auto Save = [&]
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        Morphs().RemoveAllForSave();
        const bool bDone = g_HeightField.SaveLoad(file, true, g_LandHeader.m_nPageLevel) &&
                           Morphs().SaveLoad(file, true) && Scheduler().SaveLoad(file, true);
        Morphs().ReapplyAfterSave();
        return bDone;
    };
    const auto LoadIntoFreshTerrain = [&]
    {
        MakeTerrain(6, RandomHills(11, 800));
        Attach();
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        const bool bDone = g_HeightField.SaveLoad(file, false, g_LandHeader.m_nPageLevel) &&
                           Morphs().SaveLoad(file, false) && Scheduler().SaveLoad(file, false);
        if (bDone)
            Morphs().ReapplyAfterLoad();
        return bDone;
    };

    struct SCase
    {
        const char* m_pszName;
        double m_dLifetime, m_dSaveAt, m_dEnd;
    };
    // The hill's second frame starts 4 s after its first; its restore plays last frame first from 120.
    const SCase aCases[] = {{"a sequence without a lifetime", -1.0, 102.0, 125.0},
                            {"a restore", 20.0, 122.0, 140.0}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszName);
        MakeTerrain(6, RandomHills(11, 800));
        Attach();
        s_dNow = 100.0;
        QueueHill(c.m_dLifetime);
        RunUntil(c.m_dEnd);
        const std::vector<int16_t> expected = GridCopy();

        MakeTerrain(6, RandomHills(11, 800));
        Attach();
        s_dNow = 100.0;
        QueueHill(c.m_dLifetime);
        RunUntil(c.m_dSaveAt);
        const CMorphSequence* pPlaying = Scheduler().GetPlaying();
        ASSERT_NE(pPlaying, nullptr);
        ASSERT_EQ(pPlaying->m_aHeightFrames.size(), 2u);
        EXPECT_EQ(pPlaying->m_aHeightFrames[0]->m_pDeltas, nullptr); // its morph has them
        EXPECT_NE(pPlaying->m_aHeightFrames[1]->m_pDeltas, nullptr); // still to start
        const std::vector<int16_t> during = GridCopy();
        ASSERT_TRUE(Save());
        const double dSaved = s_dNow;

        ASSERT_TRUE(LoadIntoFreshTerrain());
        EXPECT_EQ(GridCopy(), during);
        s_dNow = dSaved;
        RunUntil(c.m_dEnd);
        EXPECT_EQ(GridCopy(), expected);
        EXPECT_TRUE(m_Landscape.CheckPyramid());
    }

    // A queued frame that never had deltas cannot be played: such a file is refused.
    MakeTerrain(6, RandomHills(11, 800));
    Attach();
    Scheduler().BeginSequence();
    Scheduler().AddHeightFrame(0.0, 4.0, -1.0, -1.0, 0, {10, 10, 30, 30}, nullptr, 20 * 4);
    ASSERT_NE(Scheduler().EndSequence(0, -1.0), nullptr);
    ASSERT_TRUE(Save());
    EXPECT_FALSE(LoadIntoFreshTerrain());
}

TEST_F(MorphSchedulerTest, ASequencesLinkReachesItsMorphsAndItsSavedRecord)
{
    // Saved-object references of this test: only "none" (-1).
    struct SNoneRefs : CWorldLinksRelay
    {
        bool SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave) override
        {
            int32_t nIndex = -1;
            if (!bSave)
                pObject = nullptr;
            return file.SaveLoadInt(nIndex, bSave) && nIndex == -1;
        }
    };
    std::optional<SNoneRefs> refs;
    refs.emplace();
    const CThingLink link(nullptr, 6, 40.0f, 3);
    Scheduler().BeginSequence();
    Scheduler().AddHeightFrame(0.0, 4.0, -1.0, -1.0, 0, {10, 10, 30, 30}, Deltas({10, 10, 30, 30}, 200),
                               20 * 4);
    ASSERT_EQ(Scheduler().EndSequence(1, 20.0, &link), nullptr);
    Frame(); // starts the sequence
    ASSERT_NE(Scheduler().GetPlaying(), nullptr);
    ASSERT_NE(Scheduler().GetPlaying()->m_pLink, nullptr);
    EXPECT_EQ(Scheduler().GetPlaying()->m_pLink->m_fValue, 40.0f);
    CScratchFolder folder;
    const std::string sPath = (folder / "sequence.sav").string();
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(const_cast<CMorphSequence*>(Scheduler().GetPlaying())->SaveLoad(file, true));
    }
    CMorphSequence loaded;
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(loaded.SaveLoad(file, false));
    }
    ASSERT_NE(loaded.m_pLink, nullptr);
    EXPECT_EQ(loaded.m_pLink->m_nValueB, 3);

    Frame(); // releases the frame as a morph, which keeps a copy of the link
    ASSERT_NE(Morphs().GetFirst(), nullptr);
    ASSERT_NE(Morphs().GetFirst()->m_pLink, nullptr);
    EXPECT_EQ(Morphs().GetFirst()->m_pLink->m_nValueA, 6);
    // The restore made when the sequence ends carries no link.
    RunUntil(110.0);
    ASSERT_EQ(Scheduler().GetPendingCount(), 1);
    EXPECT_EQ(Scheduler().GetPending(0)->m_pLink, nullptr);
    refs.reset();
}
} // namespace
