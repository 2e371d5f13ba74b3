// The counters overlay: which sections show, the per-frame figures, the table's cells and rows, the
// frame-rate graph's spike labels and the range checks of the graph and experiment indices.

#include "ConsoleTestHost.h"

#include "core/CPerfCounters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct SText
{
    int m_nX, m_nY;
    uint32_t m_dwColor;
    std::string m_sText;
};

class CFakeView : public CPerfCountersView
{
public:
    int GetBackBufferWidth() const override { return 1024; }
    float GetDeviceFrameRate() const override { return m_fDeviceRate; }
    double GetTime() const override { return m_dTime; }
    double GetFrameTime() const override { return m_dFrameTime; }
    void DrawText(int nX, int nY, uint32_t dwColor, const char* pszText) override
    {
        m_aTexts.push_back({nX, nY, dwColor, pszText});
    }
    void BeginLines() override { ++m_nBatches; }
    void DrawLine(float, float, float, float, uint32_t dwColor) override { m_aLineColors.push_back(dwColor); }
    void EndLines() override {}

    float m_fDeviceRate = 50.0f;
    double m_dTime = 0.5;
    double m_dFrameTime = 0.02;
    std::vector<SText> m_aTexts;
    std::vector<uint32_t> m_aLineColors;
    int m_nBatches = 0;
};

class PerfCountersTest : public ::testing::Test, public CConsoleTestBase
{
protected:
    // Counters made after the given settings were written.
    void Make()
    {
        m_pCounters = std::make_unique<CPerfCounters>();
        m_pCounters->Init(m_pSettings.get(), m_pConsole.get(), &m_View);
        m_pCounters->Reset();
    }
    std::vector<int> Shown() const
    {
        std::vector<int> aShown;
        for (int i = 0; i < CPerfCounters::COUNT; ++i)
            if (m_pCounters->IsShown(i))
                aShown.push_back(i);
        return aShown;
    }

    CFakeView m_View;
    std::unique_ptr<CPerfCounters> m_pCounters;
};
} // namespace

TEST_F(PerfCountersTest, CounterOnShowsTheSectionWithItsAncestorsAndIgnoresOutOfRangeIndices)
{
    Make();
    EXPECT_EQ(Shown(), (std::vector<int>{0, 30}));
    EXPECT_EQ(m_pCounters->GetDepth(93), 6);
    Enter("Debug 1");
    Enter("CounterOn 93");
    EXPECT_EQ(Shown(), (std::vector<int>{0, 2, 3, 30, 90, 91, 92, 93}));
    Enter("CounterOn 120");
    Enter("CounterOn -5");
    EXPECT_EQ(Shown(), (std::vector<int>{0, 2, 3, 30, 90, 91, 92, 93}));
    // The widest shown entry: PathFinder (10 characters) at depth 6.
    EXPECT_EQ(m_pCounters->GetNameWidth(), 16);
}

TEST_F(PerfCountersTest, StartUpListShowsItsSectionsAndOutOfRangeGraphSettingsMeanNone)
{
    m_pSettings->SetString("Counters/Counters", "3,14,90,250,-1");
    m_pSettings->SetInt("Counters/CounterGraph", 100);
    m_pSettings->SetInt("Counters/ExperimentCounter", 250);
    Make();
    EXPECT_EQ(Shown(), (std::vector<int>{0, 2, 3, 14, 30, 90}));
    EXPECT_EQ(m_pCounters->GetCounterGraph(), -1);
    EXPECT_EQ(m_pCounters->GetExperimentCounter(), 0);

    // The console variable keeps to the table as well.
    Enter("Debug 1");
    Enter("CounterGraph 100");
    EXPECT_EQ(m_pCounters->GetCounterGraph(), -1);
    Enter("CounterGraph 97");
    EXPECT_EQ(m_pCounters->GetCounterGraph(), 97);
    m_pCounters->ComputeFrame();
    m_pCounters->Render();
    ASSERT_FALSE(m_View.m_aTexts.empty());
    EXPECT_EQ(m_View.m_aTexts.back().m_sText, "97: Contour2D Update");
}

TEST_F(PerfCountersTest, FrameFiguresAreTheTimedTicksAndNothingTimedReadsZero)
{
    Make();
    m_pCounters->ShowCounter(93);
    m_pCounters->ComputeFrame();
    for (int i : Shown())
    {
        EXPECT_EQ(m_pCounters->GetFrameValue(i), 0u) << i;
        EXPECT_EQ(m_pCounters->GetFrameCalls(i), 0u) << i;
    }
    // FRAME is timed per frame (its total); PathFinder per call over its whole life.
    m_pCounters->AddTicks(PERF_FRAME, 1000);
    m_pCounters->AddTicks(93, 300, 3);
    m_pCounters->ComputeFrame();
    EXPECT_EQ(m_pCounters->GetFrameValue(PERF_FRAME), 1000u);
    EXPECT_EQ(m_pCounters->GetFrameValue(93), 100u);
    EXPECT_EQ(m_pCounters->GetFrameCalls(93), 3u);
    m_pCounters->ComputeFrame();
    EXPECT_EQ(m_pCounters->GetFrameValue(PERF_FRAME), 0u);
    EXPECT_EQ(m_pCounters->GetFrameValue(93), 100u);
}

TEST_F(PerfCountersTest, CellTextsFollowTheirRanges)
{
    const struct
    {
        uint32_t m_nCount;
        const char* m_pszText;
    } aCounts[] = {{0, "     0"},      {99999, " 99999"},   {100000, "  100K"},  {123456, "  123K"},
                   {999999, " 1000K"}, {1000000, "  1.1M"}, {2345678, "  2.4M"}, {12345678, "   12M"}};
    for (const auto& c : aCounts)
        EXPECT_EQ(CPerfCounters::FormatCount(c.m_nCount), c.m_pszText) << c.m_nCount;

    EXPECT_EQ(CPerfCounters::FormatPercentage(50, 100), " 50%");
    EXPECT_EQ(CPerfCounters::FormatPercentage(5, 100), "  5%");
    EXPECT_EQ(CPerfCounters::FormatPercentage(100, 100), " 100");
    EXPECT_EQ(CPerfCounters::FormatPercentage(101, 100), " ###");
    EXPECT_EQ(CPerfCounters::FormatPercentage(7, 0), "  0%");

    EXPECT_EQ(CPerfCounters::FormatRate(3.02f), " 3.1");
    EXPECT_EQ(CPerfCounters::FormatRate(41.7f), "  42");
    EXPECT_EQ(CPerfCounters::FormatRate(999.0f), " ###");
}

TEST_F(PerfCountersTest, TableDrawsAtMostFortyRowsAndColoursDeepRowsWithTheLastRampColour)
{
    m_pSettings->SetBool("Counters/AllCounters", true);
    Make();
    for (int i = 0; i < CPerfCounters::COUNT; ++i)
        m_pCounters->ShowCounter(i);
    m_pCounters->ComputeFrame();
    m_pCounters->Render();
    // Header and 40 rows.
    ASSERT_EQ(m_View.m_aTexts.size(), 41u);
    EXPECT_EQ(m_View.m_aTexts[0].m_nY, 20);
    EXPECT_EQ(m_View.m_aTexts[0].m_dwColor, 0xFFB4820Au);
    EXPECT_EQ(m_View.m_aTexts[40].m_nY, 20 + 40 * 12);
    // Default columns: both ticks columns, the average percentage and the eaten frame rate.
    EXPECT_EQ(m_View.m_aTexts[0].m_nX, 1024 - 276 - 32 - 72 - 2 * 136);
    EXPECT_EQ(m_pCounters->GetRowColor(6, 1), 0xFF9B6900u);
    EXPECT_EQ(m_pCounters->GetRowColor(0, 1), 0xFFFFCD28u);
    // FRAME's row: the name right-aligned to the name column, then zeros.
    EXPECT_EQ(m_View.m_aTexts[1].m_sText.substr(0, 34),
              std::string(34 - 5 - m_pCounters->GetNameWidth() + 5, ' ')
                  .append("FRAME")
                  .append(m_pCounters->GetNameWidth() - 5, ' '));
    EXPECT_NE(m_View.m_aTexts[1].m_sText.find("     0   0x     0"), std::string::npos);
}

TEST_F(PerfCountersTest, FrameRateDropBelowHalfGetsARedSpikeLabelledWithTheSectionThatGrew)
{
    m_pSettings->SetBool("Counters/FPSGraph", true);
    Make();
    m_pCounters->ShowCounter(93);
    for (int i = 0; i < 5; ++i)
    {
        m_pCounters->AddTicks(93, 100);
        m_pCounters->ComputeFrame();
        m_pCounters->Render();
    }
    EXPECT_EQ(m_pCounters->GetSpike(CPerfCounters::HISTORY - 1), -1);
    m_View.m_aTexts.clear();
    m_View.m_dFrameTime = 0.1; // 50 -> 10 frames per second
    m_pCounters->AddTicks(PERF_FRAME, 5000);
    m_pCounters->AddTicks(93, 4000);
    m_pCounters->ComputeFrame();
    m_pCounters->Render();
    EXPECT_EQ(m_pCounters->GetSpike(CPerfCounters::HISTORY - 1), 93);
    ASSERT_EQ(m_View.m_aTexts.size(), 1u);
    EXPECT_EQ(m_View.m_aTexts[0].m_sText, "93: PathFinder");
    EXPECT_EQ(m_View.m_aTexts[0].m_dwColor, 0xFFFF0000u);
    // The spike moves along with the history.
    m_View.m_dFrameTime = 0.1;
    m_pCounters->ComputeFrame();
    m_pCounters->Render();
    EXPECT_EQ(m_pCounters->GetSpike(CPerfCounters::HISTORY - 2), 93);
}

TEST_F(PerfCountersTest, ExperimentAlternatesItsPhasesAndTheRateDifferenceBecomesTheEatenRate)
{
    m_pSettings->SetBool("Counters/AllCounters", true);
    m_pSettings->SetInt("Counters/ExperimentCounter", 3);
    m_pSettings->SetFloat("Counters/ExperimentTimeStep", 0.125f);
    Make();
    EXPECT_EQ(Shown(), (std::vector<int>{0, 2, 3, 30}));
    // Frames of the given length; the experiment section's row after the last.
    auto Frames = [&](int nCount, double dFrameTime)
    {
        std::string sRow;
        for (int i = 0; i < nCount; ++i)
        {
            m_View.m_dFrameTime = dFrameTime;
            m_View.m_aTexts.clear();
            m_pCounters->AddTicks(3, 100);
            m_pCounters->ComputeFrame();
            m_pCounters->Render();
        }
        for (const SText& text : m_View.m_aTexts)
            if (text.m_sText.find("Thing Update") != std::string::npos)
                sRow = text.m_sText;
        return sRow;
    };
    // The first phase: two frames of 1/16 s fill its 0.125 s at 16 frames per second.
    std::string sRow = Frames(1, 0.0625);
    EXPECT_EQ(sRow.substr(sRow.size() - 4), "*EXP") << sRow;
    sRow = Frames(1, 0.0625);
    EXPECT_EQ(sRow.substr(sRow.size() - 4), "XEXP") << sRow;
    const std::string sEatenBefore = sRow.substr(sRow.size() - 8, 4);
    // The second phase at 64 frames per second: 48 more than the first, shown as what it eats.
    sRow = Frames(7, 1.0 / 64);
    EXPECT_EQ(sRow.substr(sRow.size() - 8), sEatenBefore + "XEXP") << sRow;
    sRow = Frames(1, 1.0 / 64);
    EXPECT_EQ(sRow.substr(sRow.size() - 8), CPerfCounters::FormatRate(48.0f) + "*EXP") << sRow;
}
