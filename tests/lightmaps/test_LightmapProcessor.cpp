// The incremental lightmap processor over a storage of two stages and a fake world: budgeted steps,
// the day clock's ready check, shadow casters that come and go, installing pieces, abandoning them,
// and the saved section.

#include "LightmapFixture.h"

#include "core/CBinaryFile.h"
#include "core/CMatrix3.h"
#include "lightmaps/CLightmapProcessor.h"
#include "lightmaps/LightingLinks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr double HOUR = 3600.0;

struct SFakeFrame
{
    double m_dClock = 0.0; // seconds since the frame started
    double m_dTick = 0.0;  // the clock moves on by this much every time it is read
    int m_nReads = 0;
    int64_t m_nSamples = 0;     // samples lit since the frame started (heights asked)
    double m_dSampleCost = 0.0; // seconds the clock moves on for each of them
    bool m_bHeld = false;
    bool m_bCaster = false; // a box over (30 ... 34, 30 ... 34, 0 ... 6) shadows the ground
    int m_nMorphs = 0;
    int m_nMorphStage = -1;
    SIntRect m_rcMorph = {};
    double m_dMorphEnd = 0.0;
    std::vector<uint32_t> m_aMorph;
};
SFakeFrame g_Frame;

// The segment from a to b against the caster's box: the entry fraction, if any.
bool HitCaster(const CVector3& a, const CVector3& b, float& t)
{
    const float afA[3] = {a.x, a.y, a.z}, afB[3] = {b.x, b.y, b.z};
    const float afMin[3] = {30.0f, 30.0f, 0.0f}, afMax[3] = {34.0f, 34.0f, 6.0f};
    float t0 = 0.0f, t1 = 1.0f;
    for (int k = 0; k < 3; ++k)
    {
        const float d = afB[k] - afA[k];
        if (std::fabs(d) < 1e-9f)
        {
            if (afA[k] < afMin[k] || afA[k] > afMax[k])
                return false;
            continue;
        }
        float u0 = (afMin[k] - afA[k]) / d, u1 = (afMax[k] - afA[k]) / d;
        if (u0 > u1)
            std::swap(u0, u1);
        t0 = std::max(t0, u0);
        t1 = std::min(t1, u1);
        if (t0 > t1)
            return false;
    }
    t = t0;
    return true;
}

class LightmapProcessorTest : public LightmapTest
{
protected:
    void SetUp() override
    {
        LightmapTest::SetUp();
        g_Frame = SFakeFrame();
        g_LightingLinks.pfnGetExtent = [](float& w, float& h) { w = h = 64.0f; };
        g_LightingLinks.pfnGetHeight = [](float, float) { return 0.0f; };
        g_LightingLinks.pfnGetNormal = [](float, float, CVector3& n) { n = CVector3(0.0f, 0.0f, 1.0f); };
        g_LightingLinks.pfnCastShadowRay = [](const CVector3& a, const CVector3& b, uint32_t, float& t)
        { return g_Frame.m_bCaster && HitCaster(a, b, t); };
        g_LightingLinks.pfnGetBodyLight = [](int nBody, double, CVector3& d, uint32_t& c)
        {
            d = CVector3(0.6f, 0.0f, 0.8f);
            c = nBody == 0 ? 0xC8C8C8u : 0u;
            return true;
        };
        g_LightmapProcessorLinks = SLightmapProcessorLinks();
        g_LightmapProcessorLinks.pfnGetTimeInFrame = []
        {
            ++g_Frame.m_nReads;
            const double d = g_Frame.m_dClock + double(g_Frame.m_nSamples) * g_Frame.m_dSampleCost;
            g_Frame.m_dClock += g_Frame.m_dTick;
            return d;
        };
        g_LightmapProcessorLinks.pfnGetGameTime = [] { return 100.0; };
        g_LightmapProcessorLinks.pfnIsHeld = [] { return g_Frame.m_bHeld; };
        g_LightmapProcessorLinks.pfnGetCamera = [](float& x, float& y) { x = y = 0.0f; };

        // 64 × 64 lumels in two stages, shown from 18 to 6 (stage 0) and from 6 to 18 (stage 1).
        ASSERT_TRUE(m_Storage.LoadFile(WriteLightFile(MakeLightContent(34, 2, {6.0, 18.0})).c_str()));
        m_Storage.SetDefaultAreaParameters();
        m_Storage.SetShadowQuality(0); // one sample per lumel
        m_Storage.Init(nullptr);
        m_pProcessor = m_Storage.GetProcessor();
        ASSERT_NE(m_pProcessor, nullptr);
    }
    void TearDown() override
    {
        g_LightingLinks = SLightingLinks();
        g_LightmapProcessorLinks = SLightmapProcessorLinks();
        LightmapTest::TearDown();
    }

    CDirtyTree& Tree(int nStage) { return m_Storage.GetStage(nStage)->GetDirtyTree(); }

    // One frame's step, the clock moving on by dTick at every look.
    int32_t Frame(double dTick = 0.001)
    {
        g_Frame.m_dClock = 0.0;
        g_Frame.m_dTick = dTick;
        return m_pProcessor->Step();
    }
    // Steps until the work is done; the number of frames it took.
    int RunToCompletion(int nLimit = 1000)
    {
        int nFrames = 0;
        while (m_pProcessor->HasWork() && nFrames < nLimit)
        {
            Frame();
            ++nFrames;
        }
        EXPECT_FALSE(m_pProcessor->HasWork());
        return nFrames;
    }

    // A stored lumel of a stage as red, green, blue.
    std::array<int, 3> StoredLumel(int nStage, int32_t x, int32_t y)
    {
        uint8_t* pPixels = nullptr;
        int32_t nPitch = 0;
        bool bOwned = false;
        EXPECT_TRUE(m_Storage.GetStage(nStage)->GetRaster().ReadRect({x, y, x + 1, y + 1}, &pPixels, &nPitch,
                                                                     &bOwned));
        const std::array<int, 3> lumel = {pPixels[2], pPixels[1], pPixels[0]};
        if (bOwned)
            std::free(pPixels);
        return lumel;
    }

    void MarkCaster()
    {
        EXPECT_EQ(m_pProcessor->MarkCasterDirty(CVector3(32.0f, 32.0f, 3.0f), CMatrix3(),
                                                CVector3(2.0f, 2.0f, 3.0f)),
                  2);
    }

    CLightmapProcessor* m_pProcessor = nullptr;
};

TEST_F(LightmapProcessorTest, WithEverythingCleanAStepDoesNothingAndDropsTheWorkFlag)
{
    EXPECT_EQ(Frame(), 0);
    EXPECT_FALSE(m_pProcessor->HasWork());
    m_pProcessor->InvalidateRect(0, {5, 5, 5, 5}); // sets the work flag, marks nothing
    EXPECT_TRUE(m_pProcessor->HasWork());
    EXPECT_EQ(Frame(), 0);
    EXPECT_FALSE(m_pProcessor->HasWork());
    EXPECT_EQ(m_pProcessor->GetPiecesStarted(), 0);
    EXPECT_EQ(m_pProcessor->ChooseStage(), -1);
}

TEST_F(LightmapProcessorTest, StepsComputeEveryDirtyLumelWithinTheBudgetAndThenTheDayMovesOn)
{
    m_pProcessor->InvalidateRect(1, {0, 0, 64, 64});
    // Hour 12 shows stage 1, which has work: the day waits.
    EXPECT_FALSE(m_pProcessor->IsReady(12.0 * HOUR));
    EXPECT_TRUE(m_pProcessor->GetAdvance());
    int nFrames = 0;
    int64_t nPixels = 0;
    while (m_pProcessor->HasWork() && nFrames < 1000)
    {
        nPixels += Frame();
        // At 1 ms a look, a step stops after 30 looks: never more than 30 calls of 50 lumels.
        EXPECT_LE(m_pProcessor->GetCallsMade(), 30);
        ++nFrames;
    }
    EXPECT_GT(nFrames, 3);
    EXPECT_GE(nPixels, 64 * 64);
    EXPECT_TRUE(Tree(1).IsEmpty());
    EXPECT_TRUE(Tree(0).IsEmpty());
    EXPECT_TRUE(m_pProcessor->IsReady(12.0 * HOUR));
    EXPECT_FALSE(m_pProcessor->GetAdvance());
    // Flat ground under one sun: every lumel holds the fresh computation, smoothing changes nothing.
    uint32_t dwFresh = 0;
    int32_t nNext = 0;
    m_Storage.ComputeLumels(18.0, {10, 10, 11, 11}, &dwFresh, 4, 0, 1, &nNext);
    const std::array<int, 3> fresh = {int(dwFresh >> 16 & 255), int(dwFresh >> 8 & 255), int(dwFresh & 255)};
    EXPECT_EQ(StoredLumel(1, 10, 10), fresh);
    EXPECT_EQ(StoredLumel(1, 63, 0), fresh);
    EXPECT_FALSE(m_Storage.GetStage(1)->GetPending().IsEmpty());
}

TEST_F(LightmapProcessorTest, AFrameOverBudgetDoesNoWork)
{
    m_pProcessor->InvalidateRect(1, {0, 0, 64, 64});
    g_Frame.m_dClock = 0.031;
    g_Frame.m_dTick = 0.0;
    EXPECT_EQ(m_pProcessor->Step(), 0);
    EXPECT_EQ(m_pProcessor->GetPiecesStarted(), 0);
    EXPECT_EQ(m_pProcessor->GetCallsMade(), 0);
    EXPECT_EQ(Tree(1).CountDirty(0, 16, nullptr), 64 * 64);
    EXPECT_TRUE(m_pProcessor->HasWork());
    // Pending casters too wait for a frame with time left.
    MarkCaster();
    for (int i = 0; i < 20; ++i)
        MarkCaster();
    g_Frame.m_dClock = 0.031;
    m_pProcessor->Step();
    EXPECT_EQ(m_Storage.GetStage(0)->GetPendingCasters().GetSize(), 21 - 8);
}

// The clock moves on with the work: 10 microseconds for every sample lit. A step checks the
// clock between its calls, so it may overrun its budget by one call; at every quality that is
// about 50 samples (0.5 ms), not 50 lumels of nine samples each.
TEST_F(LightmapProcessorTest, AStepReturnsOnceItsBudgetIsSpentAtEveryQuality)
{
    g_LightingLinks.pfnGetHeight = [](float, float)
    {
        ++g_Frame.m_nSamples;
        return 0.0f;
    };
    constexpr double SAMPLE_COST = 1e-5;
    const double dLatest = CLightmapProcessor::STEP_BUDGET + 50 * SAMPLE_COST;
    for (const auto& [nQuality, nSamples] : {std::pair{0, 1}, std::pair{1, 4}, std::pair{2, 9}})
    {
        m_Storage.SetShadowQuality(nQuality);
        m_pProcessor->InvalidateRect(1, {0, 0, 64, 64});
        int nFrames = 0;
        int64_t nLumels = 0;
        while (m_pProcessor->HasWork() && nFrames < 100)
        {
            g_Frame.m_dClock = 0.0;
            g_Frame.m_dTick = 0.0;
            g_Frame.m_nSamples = 0;
            g_Frame.m_dSampleCost = SAMPLE_COST;
            nLumels += m_pProcessor->Step();
            const double dSpent = double(g_Frame.m_nSamples) * SAMPLE_COST;
            EXPECT_LE(dSpent, dLatest) << nSamples << " samples, frame " << nFrames;
            // Not before its time either: a step that stops short has run out of work.
            if (m_pProcessor->HasWork())
            {
                EXPECT_GE(dSpent, CLightmapProcessor::STEP_BUDGET)
                    << nSamples << " samples, frame " << nFrames;
            }
            ++nFrames;
        }
        EXPECT_FALSE(m_pProcessor->HasWork()) << nSamples;
        EXPECT_GE(nLumels, 64 * 64) << nSamples;
        // 64 x 64 lumels with their margins at 10 microseconds a sample: a frame for every 30 ms.
        EXPECT_GE(nFrames, int(64 * 64 * nSamples * SAMPLE_COST / CLightmapProcessor::STEP_BUDGET))
            << nSamples;
    }
}

TEST_F(LightmapProcessorTest, WhileACasterMovesOrTheWorldHoldsNothingIsComputedAndTheDayWaits)
{
    m_pProcessor->InvalidateRect(1, {0, 0, 64, 64});
    m_pProcessor->ChangeMovingCasterCount(1);
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(m_pProcessor->GetPiecesStarted(), 0);
    EXPECT_FALSE(m_pProcessor->IsReady(12.0 * HOUR));
    m_pProcessor->ChangeMovingCasterCount(-1);
    g_Frame.m_bHeld = true;
    EXPECT_EQ(Frame(), 0);
    g_Frame.m_bHeld = false;
    EXPECT_GT(Frame(), 0);
}

TEST_F(LightmapProcessorTest, ACasterPlacedThenRemovedDarkensAndThenRestoresItsGround)
{
    // The sun shines from +x: the caster's shadow falls toward -x, onto about 26 ... 34.
    m_pProcessor->InvalidateRect(0, {0, 0, 64, 64});
    m_pProcessor->InvalidateRect(1, {0, 0, 64, 64});
    RunToCompletion();
    const std::array<int, 3> lit = StoredLumel(1, 28, 32);
    const std::array<int, 3> far = StoredLumel(1, 8, 8);
    ASSERT_EQ(lit, far);

    g_Frame.m_bCaster = true;
    MarkCaster();
    RunToCompletion();
    EXPECT_LT(StoredLumel(1, 28, 32)[0], lit[0] - 50);
    EXPECT_LT(StoredLumel(0, 28, 32)[0], lit[0] - 50);
    EXPECT_EQ(StoredLumel(1, 8, 8), far);
    EXPECT_EQ(StoredLumel(1, 50, 32), far); // on the sunny side

    g_Frame.m_bCaster = false;
    MarkCaster();
    RunToCompletion();
    for (int x = 24; x < 36; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(StoredLumel(1, x, 32)[c], lit[c], 1) << x;
}

TEST_F(LightmapProcessorTest, APieceOfTheStageOnScreenFadesInThroughALightMorph)
{
    int nA = -1, nB = -1;
    uint32_t dwColor = 0;
    float fFactor = 0.0f;
    m_Storage.GetStagesForTime(0.016, 12.0 * HOUR, &nA, &nB, &dwColor, &fFactor);
    ASSERT_EQ(nA, 1);
    ASSERT_EQ(m_pProcessor->GetStageOnScreen(), 1);
    g_LightmapProcessorLinks.pfnAddLightMorph =
        [](int nStage, const SIntRect& r, double dEnd, const uint32_t* p, int32_t nPitch)
    {
        ++g_Frame.m_nMorphs;
        g_Frame.m_nMorphStage = nStage;
        g_Frame.m_rcMorph = r;
        g_Frame.m_dMorphEnd = dEnd;
        g_Frame.m_aMorph.clear();
        for (int32_t y = 0; y < r.GetHeight(); ++y)
            for (int32_t x = 0; x < r.GetWidth(); ++x)
                g_Frame.m_aMorph.push_back(p[size_t(y) * (nPitch / 4) + x]);
        return true;
    };
    m_Storage.GetStage(1)->ClearPending();
    m_pProcessor->InvalidateRect(1, {16, 16, 32, 32});
    Frame(0.0);
    ASSERT_EQ(g_Frame.m_nMorphs, 1);
    EXPECT_EQ(g_Frame.m_nMorphStage, 1);
    // The piece grown by two lumels, fading in over half a second of game time.
    EXPECT_EQ(g_Frame.m_rcMorph, (SIntRect{14, 14, 34, 34}));
    EXPECT_DOUBLE_EQ(g_Frame.m_dMorphEnd, 100.5);
    const auto alpha = [](int x, int y) { return int(g_Frame.m_aMorph[size_t(y) * 20 + x] >> 24); };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(1, 1), 127);
    EXPECT_EQ(alpha(2, 2), 255);
    EXPECT_EQ(alpha(10, 10), 255);
    // The stage's own lighting waits for the morph.
    EXPECT_TRUE(m_Storage.GetStage(1)->GetPending().IsEmpty());

    // Without a light morph the piece goes straight into the stage.
    g_LightmapProcessorLinks.pfnAddLightMorph = nullptr;
    m_pProcessor->InvalidateRect(1, {16, 16, 32, 32});
    Frame(0.0);
    EXPECT_EQ(g_Frame.m_nMorphs, 1);
    EXPECT_FALSE(m_Storage.GetStage(1)->GetPending().IsEmpty());
}

TEST_F(LightmapProcessorTest, APieceOfTheStageOnScreenWaitsForTheCrossFade)
{
    int nA = -1, nB = -1;
    uint32_t dwColor = 0;
    float fFactor = 0.0f;
    m_Storage.SetBlendTime(30.0f);
    m_Storage.GetStagesForTime(0.016, 12.0 * HOUR, &nA, &nB, &dwColor, &fFactor);
    m_Storage.GetStagesForTime(0.016, 20.0 * HOUR, &nA, &nB, &dwColor, &fFactor); // fading to stage 0
    ASSERT_EQ(m_Storage.GetBlendTarget(), 0);
    m_pProcessor->InvalidateRect(0, {0, 0, 16, 16});
    Frame(0.0);
    EXPECT_EQ(m_pProcessor->GetPiecesInstalled(), 0);
    EXPECT_EQ(m_pProcessor->GetCurrentStage(), 0);
    EXPECT_TRUE(m_pProcessor->HasWork());
}

TEST_F(LightmapProcessorTest, MarkingTheGroundUnderAPieceInProgressSendsItBackToTheTree)
{
    m_pProcessor->InvalidateRect(1, {0, 0, 64, 64});
    Frame(0.01); // a piece started and partly computed
    ASSERT_EQ(m_pProcessor->GetCurrentStage(), 1);
    ASSERT_GT(m_pProcessor->GetProgress(), 0);
    const SIntRect piece = m_pProcessor->GetPiece();
    EXPECT_EQ(piece.GetWidth(), 16);
    // The other stage, or ground away from the piece, leaves it alone.
    m_pProcessor->InvalidateRect(0, piece);
    m_pProcessor->InvalidateRect(1, {piece.x1 + 4, piece.y1 + 4, piece.x1 + 8, piece.y1 + 8});
    EXPECT_EQ(m_pProcessor->GetCurrentStage(), 1);
    const int32_t nDirty = Tree(1).CountDirty(0, 16, nullptr);
    m_pProcessor->InvalidateRect(1, {piece.x0, piece.y0, piece.x0 + 1, piece.y0 + 1});
    EXPECT_EQ(m_pProcessor->GetCurrentStage(), -1);
    EXPECT_EQ(Tree(1).CountDirty(0, 16, nullptr), nDirty + 256);
}

TEST_F(LightmapProcessorTest, TheDayWaitsForTheStageItWouldShowAndTheStepsTurnToIt)
{
    int nA = -1, nB = -1;
    uint32_t dwColor = 0;
    float fFactor = 0.0f;
    m_Storage.SetBlendTime(0.0f);
    m_Storage.GetStagesForTime(0.016, 12.0 * HOUR, &nA, &nB, &dwColor, &fFactor); // stage 1 on screen
    m_pProcessor->InvalidateRect(0, {0, 0, 16, 16});
    m_pProcessor->InvalidateRect(1, {0, 0, 16, 16});
    // Staying within stage 1's hours needs nothing.
    EXPECT_TRUE(m_pProcessor->IsReady(13.0 * HOUR));
    EXPECT_EQ(m_pProcessor->ChooseStage(), 1);
    // Moving into stage 0's hours waits for its work, which then comes first.
    EXPECT_FALSE(m_pProcessor->IsReady(19.0 * HOUR));
    EXPECT_EQ(m_pProcessor->ChooseStage(), 0);
    // Pending casters count as work too.
    Tree(0).Clear();
    EXPECT_TRUE(m_pProcessor->IsReady(19.0 * HOUR));
    m_Storage.GetStage(0)->GetPendingCasters().Add(SCasterPlacement{});
    EXPECT_FALSE(m_pProcessor->IsReady(19.0 * HOUR));
    // Working on the stage on screen, the day may not leave it.
    m_Storage.GetStage(0)->GetPendingCasters().RemoveAll();
    Frame(0.005); // a piece started, not finished
    ASSERT_EQ(m_pProcessor->GetCurrentStage(), 1);
    EXPECT_FALSE(m_pProcessor->IsReady(19.0 * HOUR));
    EXPECT_TRUE(m_pProcessor->IsReady(12.5 * HOUR));
}

TEST_F(LightmapProcessorTest, ASavedPieceInProgressIsComputedAgainAfterLoading)
{
    m_pProcessor->InvalidateRect(1, {0, 0, 64, 64});
    Frame(0.01);
    ASSERT_EQ(m_pProcessor->GetCurrentStage(), 1);
    const SIntRect piece = m_pProcessor->GetPiece();
    const int32_t nDirty = Tree(1).CountDirty(0, 16, nullptr);
    const std::string sPath = (m_Folder / "processor.sav").string();
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(m_pProcessor->SaveLoad(file, true));
    }
    m_pProcessor->ChangeMovingCasterCount(2);
    CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
    ASSERT_TRUE(m_pProcessor->SaveLoad(file, false));
    EXPECT_EQ(m_pProcessor->GetCurrentStage(), -1);
    EXPECT_EQ(Tree(1).CountDirty(0, 16, nullptr), nDirty + piece.GetWidth() * piece.GetHeight());
    EXPECT_TRUE(m_pProcessor->HasWork());
    EXPECT_EQ(m_pProcessor->GetMovingCasterCount(), 2); // kept: the things count their own
    m_pProcessor->ChangeMovingCasterCount(-2);
    RunToCompletion();
    EXPECT_TRUE(Tree(1).IsEmpty());
}

TEST_F(LightmapProcessorTest, DamagedProcessorSectionsAreRefused)
{
    m_pProcessor->InvalidateRect(1, {0, 0, 64, 64});
    Frame(0.01);
    ASSERT_EQ(m_pProcessor->GetCurrentStage(), 1);
    const std::string sPath = (m_Folder / "processor.sav").string();
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(m_pProcessor->SaveLoad(file, true));
    }
    const std::vector<uint8_t> good = ReadAllBytes(m_Folder / "processor.sav");
    ASSERT_EQ(good.size(), 4u * 4 + 16 + 4);
    // advance 0, work 4, moving 8, stage 12, piece 16 ... 31, marker 32.
    struct SCase
    {
        const char* pszWhat;
        size_t nOffset;
        std::vector<uint8_t> bytes;
    } const aCases[] = {
        {"stage past the stages", 12, {2, 0, 0, 0}},
        {"stage below -1", 12, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"piece past the lightmap", 24, {65, 0, 0, 0}},
        {"piece at a negative corner", 16, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"piece inside out", 16, {60, 0, 0, 0}},
        {"wrong marker", 32, {1, 2, 3, 4}},
    };
    for (const SCase& c : aCases)
    {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + c.nOffset, c.bytes.data(), c.bytes.size());
        WriteAllBytes(m_Folder / "processor.sav", bad);
        CLightmapProcessor loaded(&m_Storage);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        EXPECT_FALSE(loaded.SaveLoad(file, false)) << c.pszWhat;
    }
    for (size_t nCut = 0; nCut < good.size(); nCut += 3)
    {
        WriteAllBytes(m_Folder / "processor.sav", std::vector<uint8_t>(good.begin(), good.begin() + nCut));
        CLightmapProcessor loaded(&m_Storage);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        EXPECT_FALSE(loaded.SaveLoad(file, false)) << "cut at " << nCut;
    }
}

TEST_F(LightmapProcessorTest, TheStorageSectionCarriesTheTreesCastersAndProcessor)
{
    m_pProcessor->InvalidateRect(0, {8, 8, 24, 24});
    m_pProcessor->InvalidateRect(1, {0, 0, 64, 64});
    Frame(0.01); // a piece in progress: the save puts it back into its tree
    ASSERT_GE(m_pProcessor->GetCurrentStage(), 0);
    MarkCaster();
    const std::string sLand = (m_Folder / "Area.land").string(); // beside "Area.light": same-file mode
    const std::string sPath = (m_Folder / "storage.sav").string();
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(m_Storage.SaveLoad(file, true, sLand.c_str()));
    }
    Tree(0).Clear();
    m_Storage.GetStage(0)->GetPendingCasters().RemoveAll();
    m_Storage.GetStage(1)->GetPendingCasters().RemoveAll();
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(m_Storage.SaveLoad(file, false, sLand.c_str()));
    }
    m_pProcessor = m_Storage.GetProcessor();
    EXPECT_EQ(Tree(0).CountDirty(0, 16, nullptr), 16 * 16);
    EXPECT_EQ(Tree(1).CountDirty(0, 16, nullptr), 64 * 64);
    EXPECT_EQ(m_Storage.GetStage(1)->GetPendingCasters().GetSize(), 1);
    EXPECT_TRUE(m_pProcessor->HasWork());
    EXPECT_EQ(m_pProcessor->GetCurrentStage(), -1);
    // Saved again, the same bytes.
    const std::string sAgain = (m_Folder / "again.sav").string();
    {
        CBinaryFile file(sAgain.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(m_Storage.SaveLoad(file, true, sLand.c_str()));
    }
    EXPECT_EQ(ReadAllBytes(m_Folder / "again.sav"), ReadAllBytes(m_Folder / "storage.sav"));
}

} // namespace
