#include "core/CPerfCounters.h"

#include "core/CConsole.h"
#include "core/CSettings.h"
#include "core/CStr.h"
#include "platform/Timer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
CPerfCounters* g_pCurrent = nullptr;

constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t RED = 0xFFFF0000;
constexpr uint32_t YELLOW = 0xFFFFFF00;
constexpr uint32_t GREEN = 0xFF00FF00;
constexpr uint32_t MAGENTA = 0xFFFF00FF;

struct SNamedSection
{
    int m_nIndex;
    const char* m_pszName;
    int m_nParent;
};

const SNamedSection NAMED_SECTIONS[] = {
    {0, "FRAME", -1},
    {1, "Present", 0},
    {2, "UPDATE", 0},
    {3, "Thing Update", 2},
    {4, "Message", 2},
    {5, "Gl.World", 2},
    {6, "Area", 5},
    {7, "Town", 6},
    {8, "Camera", 2},
    {9, "Camera collision", 8},
    {10, "CreateFire", 2},
    {11, "Particle u", 3},
    {12, "Particle collision", 11},
    {13, "Model Intersect", 3},
    {14, "Grid Intersect", 3},
    {15, "Land Intersect", 3},
    {16, "Cursor Intersect", 3},
    {17, "Model Bld.Oct.", 3},
    {18, "Model Int. 2", 3},
    {20, "GetTexture", 0},
    {30, "BackProc", 0},
    {31, "ShadowModel", 30},
    {50, "DRAW", 0},
    {52, "Text", 50},
    {53, "Counters", 50},
    {54, "Torch d", 50},
    {55, "Torch lock", 54},
    {56, "Torch ulok", 54},
    {57, "Torch DP", 54},
    {58, "Smoke d", 54},
    {59, "ScorchedEarth", 54},
    {60, "AirTrail d", 54},
    {61, "Sky", 50},
    {62, "Sky build", 61},
    {63, "Luminary", 61},
    {64, "Stars", 61},
    {65, "Lightning", 61},
    {66, "Clouds", 61},
    {67, "Overhead", 50},
    {68, "Light spots", 50},
    {69, "HaloVisibility", 50},
    {70, "Landscape", 50},
    {71, "Tessellate", 70},
    {72, "LandRender", 70},
    {73, "RenderRectAgain", 70},
    {75, "SpotTexture", 0},
    {80, "Model Render", 50},
    {81, "Anim1", -1},
    {82, "Anim2", -1},
    {83, "Anim3", -1},
    {84, "Anim4", -1},
    {85, "Anim5", -1},
    {86, "Anim6", -1},
    {87, "Anim7", -1},
    {88, "Anim8", -1},
    {89, "Anim9", -1},
    {90, "AI Update", 3},
    {91, "Unit Update", 90},
    {92, "Update Path", 91},
    {93, "PathFinder", 92},
    {94, "Find Obst", 91},
    {95, "Find Entity", 91},
    {96, "All Param Update", 3},
    {97, "Contour2D Update", 3},
};

// The sections the program times itself: their figures are per frame, so their sums are cleared
// after each reading (ticks per frame, not ticks per call since the start).
const int TIMED_PER_FRAME[] = {PERF_FRAME, PERF_PRESENT, PERF_UPDATE, PERF_DRAW};

// Ticks are tenths of a microsecond.
int64_t CounterToTicks(int64_t nCounter)
{
    const int64_t nFrequency = Platform::GetCounterFrequency();
    return nFrequency > 0 ? nCounter * 10000000 / nFrequency : 0;
}

// Whole percent, rounded; 0 against a zero reference.
uint32_t Percentage(uint32_t nValue, uint32_t nReference)
{
    if (nReference == 0)
        return 0;
    return static_cast<uint32_t>(static_cast<double>(nValue) * 100.0 / nReference + 0.5);
}

std::string Spaces(int nCount)
{
    return std::string(static_cast<size_t>(std::max(nCount, 0)), ' ');
}

std::string FormatCalls(uint32_t nCalls)
{
    if (nCalls >= 10000)
        return FormatString("%3dKx", static_cast<int>(nCalls / 1000));
    return FormatString("%4dx", static_cast<int>(nCalls));
}
} // namespace

CPerfCountersView::~CPerfCountersView() = default;

CPerfCounters* GetPerfCounters()
{
    return g_pCurrent;
}

CPerfSection::CPerfSection(int nIndex) : m_nIndex(nIndex), m_nStart(g_pCurrent ? Platform::GetCounter() : 0)
{
}

CPerfSection::~CPerfSection()
{
    if (g_pCurrent)
        g_pCurrent->AddTicks(m_nIndex, CounterToTicks(Platform::GetCounter() - m_nStart));
}

CPerfCounters::CPerfCounters()
    : m_bTable(false), m_bFPSGraph(false), m_nFPSGraphWidth(500), m_nCounterGraph(-1), m_aRamp{},
      m_nNameWidth(0), m_pView(nullptr), m_bDrawNumbers(false), m_bDrawTacts(true), m_bDrawAverageTacts(true),
      m_bDrawCurrentPercentage(false), m_bDrawAveragePercentage(true), m_bDrawPeakPercentage(false),
      m_bDrawEatenFPS(true), m_bDrawAntiTacts(false), m_bDrawTriangles(false), m_bAllTriangles(false),
      m_bPaintIndent(true), m_bPaintOddEven(false), m_nLastSecond(0), m_aRates{}, m_aSpikes{}, m_aShares{},
      m_nExperimentCounter(0), m_fExperimentStep(5.0f), m_nExperimentPhase(0), m_nExperimentFrames(0),
      m_nExperimentSum(0), m_dExperimentClock(0.0), m_fExperimentFirstRate(0.0f), m_aExperimentAverages{},
      m_fExperimentDifference(0.0f), m_bExperimentDone(false)
{
    for (const SNamedSection& named : NAMED_SECTIONS)
    {
        m_aSections[named.m_nIndex].m_pszName = named.m_pszName;
        m_aSections[named.m_nIndex].m_nParent = named.m_nParent;
    }
    for (int nIndex : TIMED_PER_FRAME)
        m_aFigures[nIndex].m_bResetAfterReading = true;
    std::fill(std::begin(m_aSpikes), std::end(m_aSpikes), -1);
    m_aSections[PERF_FRAME].m_bShown = true;
    m_aSections[30].m_bShown = true;
    g_pCurrent = this;
}

CPerfCounters::~CPerfCounters()
{
    if (g_pCurrent == this)
        g_pCurrent = nullptr;
}

void CPerfCounters::Init(CSettings* pSettings, CConsole* pConsole, CPerfCountersView* pView)
{
    m_pView = pView;
    if (pSettings)
    {
        CSettings& s = *pSettings;
        m_bTable = s.GetBool("Counters/AllCounters", false);
        m_bDrawNumbers = s.GetBool("Counters/DrawNumbers", false);
        m_bDrawTacts = s.GetBool("Counters/DrawTacts", true);
        m_bDrawAverageTacts = s.GetBool("Counters/DrawAverageTacts", true);
        m_bDrawCurrentPercentage = s.GetBool("Counters/DrawCurrentPercentage", false);
        m_bDrawAveragePercentage = s.GetBool("Counters/DrawAveragePercentage", true);
        m_bDrawPeakPercentage = s.GetBool("Counters/DrawPeakPercentage", false);
        m_bDrawEatenFPS = s.GetBool("Counters/DrawEatenFPS", true);
        m_bDrawAntiTacts = s.GetBool("Counters/DrawAntiTacts", false);
        m_bDrawTriangles = s.GetBool("Counters/DrawTriangles", false);
        m_bAllTriangles = s.GetBool("Counters/AllTriangles", false);
        m_bPaintIndent = s.GetBool("Counters/PaintIndent", true);
        m_bPaintOddEven = s.GetBool("Counters/PaintOddEven", false);
        // The experiment and graph indices select entries of 100-entry tables: anything outside
        // the table means "none".
        m_nExperimentCounter = s.GetInt("Counters/ExperimentCounter", 0);
        if (m_nExperimentCounter < 0 || m_nExperimentCounter >= COUNT)
            m_nExperimentCounter = 0;
        m_fExperimentStep = s.GetFloat("Counters/ExperimentTimeStep", 5.0f);
        m_bFPSGraph = s.GetBool("Counters/FPSGraph", false);
        m_nFPSGraphWidth = s.GetInt("Counters/FPSGraphWidth", 500);
        m_nCounterGraph = s.GetInt("Counters/CounterGraph", -1);
        if (m_nCounterGraph < -1 || m_nCounterGraph >= COUNT)
            m_nCounterGraph = -1;

        const CStr strList = s.GetString("Counters/Counters", "");
        const char* p = strList.GetString();
        while (p && *p)
        {
            char* pEnd = nullptr;
            const long nValue = std::strtol(p, &pEnd, 10);
            if (pEnd != p && nValue >= 0 && nValue < COUNT)
                ShowCounter(static_cast<int>(nValue));
            p = pEnd != p ? pEnd : p + 1;
            while (*p == ',' || *p == ' ')
                ++p;
        }
    }
    if (pConsole)
    {
        pConsole->AddVariable(CONSOLE_BOOL, "Tactometer", &m_bTable, false, SConsoleValue(), SConsoleValue(),
                              false);
        pConsole->AddVariable(CONSOLE_BOOL, "FPSGraph", &m_bFPSGraph, false, SConsoleValue(), SConsoleValue(),
                              false);
        pConsole->AddVariable(CONSOLE_INT, "FPSGraphWidth", &m_nFPSGraphWidth, false, SConsoleValue(),
                              SConsoleValue(), false);
        pConsole->AddVariable(CONSOLE_INT, "CounterGraph", &m_nCounterGraph, true, SConsoleValue(-1),
                              SConsoleValue(COUNT - 1), false);
        pConsole->AddEntry(CONSOLE_INT, "CounterOn", SConsoleValue(0), OnCounterOn, false, SConsoleValue(),
                           SConsoleValue(), this, false);
    }
    ShowCounter(PERF_FRAME);
    if (m_nExperimentCounter > 0)
        ShowCounter(m_nExperimentCounter);
}

void CPerfCounters::OnCounterOn(void* pValue, void* pContext)
{
    if (pValue && pContext)
        static_cast<CPerfCounters*>(pContext)->ShowCounter(*static_cast<int32_t*>(pValue));
}

void CPerfCounters::Reset()
{
    SFigures& frame = m_aFigures[PERF_FRAME];
    frame.m_nValue = frame.m_nCallCount ? static_cast<uint32_t>(frame.m_nTickSum / frame.m_nCallCount) : 0;
    frame.m_nTickSum = 0;
    frame.m_nCallCount = 0;
    const uint32_t aRamp[5] = {0xFFFFCD28, 0xFFE6B41E, 0xFFCD9B14, 0xFFB4820A, 0xFF9B6900};
    std::copy(std::begin(aRamp), std::end(aRamp), m_aRamp);
    UpdateNameWidth();
    std::fill(std::begin(m_aRates), std::end(m_aRates), 0.0f);
    std::fill(std::begin(m_aSpikes), std::end(m_aSpikes), -1);
    std::fill(std::begin(m_aShares), std::end(m_aShares), 0.0f);
    m_nExperimentPhase = 0;
    m_nExperimentFrames = 0;
    m_nExperimentSum = 0;
    m_dExperimentClock = 0.0;
    m_fExperimentFirstRate = 0.0f;
    m_aExperimentAverages[0] = m_aExperimentAverages[1] = 0;
    m_fExperimentDifference = 0.0f;
    m_bExperimentDone = false;
}

void CPerfCounters::ShowCounter(int nIndex)
{
    if (nIndex < 0 || nIndex >= COUNT)
        return;
    // The parent links form a tree; the step limit only guards against a table edited into a loop.
    for (int i = nIndex, nSteps = 0; i >= 0 && i < COUNT && nSteps <= COUNT;
         i = m_aSections[i].m_nParent, ++nSteps)
        m_aSections[i].m_bShown = true;
    UpdateNameWidth();
}

void CPerfCounters::AddTicks(int nIndex, int64_t nTicks, uint32_t nCalls)
{
    if (nIndex < 0 || nIndex >= COUNT)
        return;
    m_aFigures[nIndex].m_nTickSum += nTicks;
    m_aFigures[nIndex].m_nCallCount += nCalls;
}

void CPerfCounters::AddTriangles(int nIndex, uint32_t nTriangles)
{
    if (nIndex >= 0 && nIndex < COUNT)
        m_aSections[nIndex].m_nTriangleInput += nTriangles;
}

const char* CPerfCounters::GetName(int nIndex) const
{
    return nIndex >= 0 && nIndex < COUNT ? m_aSections[nIndex].m_pszName : "";
}

int CPerfCounters::GetParent(int nIndex) const
{
    return nIndex >= 0 && nIndex < COUNT ? m_aSections[nIndex].m_nParent : -1;
}

int CPerfCounters::GetDepth(int nIndex) const
{
    int nDepth = 0;
    for (int i = GetParent(nIndex); i >= 0 && nDepth < COUNT; i = GetParent(i))
        ++nDepth;
    return nDepth;
}

bool CPerfCounters::IsShown(int nIndex) const
{
    return nIndex >= 0 && nIndex < COUNT && m_aSections[nIndex].m_bShown;
}

uint32_t CPerfCounters::GetFrameValue(int nIndex) const
{
    return nIndex >= 0 && nIndex < COUNT ? m_aFigures[nIndex].m_nValue : 0;
}

uint32_t CPerfCounters::GetFrameCalls(int nIndex) const
{
    return nIndex >= 0 && nIndex < COUNT ? m_aFigures[nIndex].m_nCalls : 0;
}

uint32_t CPerfCounters::GetRowColor(int nDepth, int nRow) const
{
    // The ramp has five colours; deeper sections take the last one.
    if (m_bPaintIndent)
        return m_aRamp[std::clamp(nDepth, 0, 4)];
    if (m_bPaintOddEven)
        return (nRow & 1) ? m_aRamp[0] : m_aRamp[3];
    return m_aRamp[0];
}

void CPerfCounters::UpdateNameWidth()
{
    int nWidth = 0;
    int nCounted = 0;
    for (int i = 0; i < COUNT && nCounted < MAX_ROWS; ++i)
    {
        if (!m_aSections[i].m_bShown)
            continue;
        ++nCounted;
        nWidth = std::max(nWidth, static_cast<int>(std::strlen(m_aSections[i].m_pszName)) + GetDepth(i));
    }
    m_nNameWidth = nWidth;
}

void CPerfCounters::ComputeFrame()
{
    int nCounted = 0;
    for (int i = 0; i < COUNT && nCounted < MAX_ROWS; ++i)
    {
        if (!m_aSections[i].m_bShown)
            continue;
        ++nCounted;
        SFigures& f = m_aFigures[i];
        if (f.m_nCallCount == 0)
        {
            f.m_nValue = 0;
            f.m_nCalls = 0;
        }
        else
        {
            const int64_t nValue = f.m_bResetAfterReading ? f.m_nTickSum : f.m_nTickSum / f.m_nCallCount;
            f.m_nValue = static_cast<uint32_t>(std::clamp<int64_t>(nValue, 0, UINT32_MAX));
            f.m_nCalls = f.m_nCallCount;
        }
        m_aSections[i].m_nFrameTicks = f.m_nValue;
        if (f.m_bResetAfterReading)
        {
            f.m_nTickSum = 0;
            f.m_nCallCount = 0;
        }
    }
}

void CPerfCounters::Render()
{
    if (!m_pView)
        return;
    CPerfSection timer(PERF_COUNTERS);
    if (m_bFPSGraph)
        RenderFPSGraph();
    if (m_nCounterGraph >= 0 && m_nCounterGraph < COUNT)
        RenderCounterGraph();
    if (m_nExperimentCounter > 0)
        RunExperiment();
    if (m_bTable)
        RenderTable();
}

void CPerfCounters::TakeOneSecondAverages(float fDeviceRate)
{
    for (int i = 0; i < COUNT; ++i)
    {
        SSection& s = m_aSections[i];
        SFigures& f = m_aFigures[i];
        if (!s.m_bShown)
            continue;
        f.m_nAverageValue = f.m_nFrames ? static_cast<uint32_t>(f.m_nValueSum / f.m_nFrames) : 0;
        f.m_nAverageCalls = f.m_nFrames ? static_cast<uint32_t>(f.m_nCallsSum / f.m_nFrames) : 0;
        s.m_nAverageTriangles = f.m_nFrames ? s.m_nTriangleInput / f.m_nFrames : 0;
        s.m_nAverageTicks = f.m_nAverageValue;
        f.m_nShownPeakParent = f.m_nPeakParent;
        f.m_nShownPeakFrame = f.m_nPeakFrame;
    }
    const double dFrame = m_aFigures[PERF_FRAME].m_nAverageValue;
    for (int i = 0; i < COUNT; ++i)
    {
        SFigures& f = m_aFigures[i];
        if (!m_aSections[i].m_bShown)
            continue;
        const double dValue = f.m_nAverageValue;
        double dEaten = 999.0;
        if (dFrame != dValue)
            dEaten = dValue * fDeviceRate / (dFrame - dValue);
        f.m_fEatenFPS = static_cast<float>(dEaten > 999.0 ? 999.0 : dEaten);
        double dPerSection = 999.0;
        if (dValue != 0.0)
            dPerSection = dFrame * fDeviceRate / dValue;
        f.m_fFramesPerSection = static_cast<float>(dPerSection > 999.0 ? 999.0 : dPerSection);
        f.m_nValueSum = 0;
        f.m_nCallsSum = 0;
        f.m_nFrames = 0;
        f.m_nPeakParent = 0;
        f.m_nPeakFrame = 0;
        m_aSections[i].m_nTriangleInput = 0;
    }
    if (m_nExperimentCounter > 0 && m_bExperimentDone)
        m_aFigures[m_nExperimentCounter].m_fEatenFPS = m_fExperimentDifference;
}

std::string CPerfCounters::FormatCount(uint32_t nCount)
{
    if (nCount < 100000)
        return FormatString("%6d", static_cast<int>(nCount));
    if (nCount < 1000000)
    {
        const double dThousands = nCount / 1000.0;
        if (dThousands < 10.0)
            return FormatString("%5.1fK", dThousands + 0.05);
        return FormatString("%5dK", static_cast<int>(dThousands + 0.5));
    }
    const double dMillions = nCount / 1000000.0;
    if (dMillions < 10.0)
        return FormatString("%5.1fM", dMillions + 0.05);
    return FormatString("%5dM", static_cast<int>(dMillions + 0.5));
}

std::string CPerfCounters::FormatPercentage(uint32_t nValue, uint32_t nReference)
{
    const uint32_t nPercent = Percentage(nValue, nReference);
    if (nPercent > 100)
        return " ###";
    return FormatString(" %2i%s", static_cast<int>(nPercent), nPercent == 100 ? "" : "%");
}

std::string CPerfCounters::FormatRate(float fRate)
{
    if (fRate < 10.0f)
        return FormatString(" %3.1f", static_cast<double>(fRate) + 0.05);
    if (fRate < 999.0f)
        return FormatString(" %3.0f", static_cast<double>(fRate) + 0.5);
    return " ###";
}

int CPerfCounters::TableX() const
{
    int nX = m_pView->GetBackBufferWidth() - 276;
    if (m_nExperimentCounter > 0)
        nX -= 32;
    if (m_bDrawNumbers)
        nX -= 32;
    if (m_bDrawEatenFPS)
        nX -= 32;
    if (m_bDrawAntiTacts)
        nX -= 32;
    if (m_bDrawTriangles)
        nX -= 48;
    nX -= 72 * ((m_bDrawCurrentPercentage ? 1 : 0) + (m_bDrawAveragePercentage ? 1 : 0) +
                (m_bDrawPeakPercentage ? 1 : 0));
    nX -= 136 * ((m_bDrawTacts ? 1 : 0) + (m_bDrawAverageTacts ? 1 : 0));
    return nX;
}

std::string CPerfCounters::FormatRow(int nIndex) const
{
    const SSection& s = m_aSections[nIndex];
    const SFigures& f = m_aFigures[nIndex];
    std::string sRow = Spaces(NAME_COLUMN - m_nNameWidth + GetDepth(nIndex)) + s.m_pszName;
    if (static_cast<int>(sRow.size()) < NAME_COLUMN)
        sRow += Spaces(NAME_COLUMN - static_cast<int>(sRow.size()));

    const int nParent = s.m_nParent >= 0 ? s.m_nParent : nIndex;
    const SFigures& parent = m_aFigures[nParent];
    const SFigures& frame = m_aFigures[PERF_FRAME];
    auto ticks = [&](uint32_t nValue, uint32_t nCalls)
    {
        // A per-frame section's value is its total; the others' is per call.
        const uint64_t nTotal = f.m_bResetAfterReading ? nValue : static_cast<uint64_t>(nValue) * nCalls;
        const uint32_t nPerCall = f.m_bResetAfterReading ? (nCalls ? nValue / nCalls : 0) : nValue;
        return FormatCount(static_cast<uint32_t>(std::min<uint64_t>(nTotal, UINT32_MAX))) +
               FormatCalls(nCalls) + FormatCount(nPerCall);
    };
    if (m_bDrawNumbers)
        sRow += FormatString("(%2d)", nIndex);
    if (m_bDrawTacts)
        sRow += ticks(f.m_nValue, f.m_nCalls);
    if (m_bDrawAverageTacts)
        sRow += ticks(f.m_nAverageValue, f.m_nAverageCalls);
    if (m_bDrawCurrentPercentage)
        sRow += FormatPercentage(f.m_nValue, parent.m_nValue) + FormatPercentage(f.m_nValue, frame.m_nValue);
    if (m_bDrawAveragePercentage)
        sRow += FormatPercentage(f.m_nAverageValue, parent.m_nAverageValue) +
                FormatPercentage(f.m_nAverageValue, frame.m_nAverageValue);
    if (m_bDrawPeakPercentage)
        sRow += FormatPercentage(f.m_nShownPeakParent, 100) + FormatPercentage(f.m_nShownPeakFrame, 100);
    if (m_bDrawEatenFPS)
        sRow += FormatRate(f.m_fEatenFPS);
    if (m_bDrawAntiTacts)
        sRow += FormatRate(f.m_fFramesPerSection);
    if (m_bDrawTriangles)
        sRow += FormatCount(s.m_nAverageTriangles);
    if (nIndex == m_nExperimentCounter && m_nExperimentCounter > 0)
        sRow += FormatString("%sEXP", m_nExperimentPhase == 0 ? "*" : "X");
    return sRow;
}

void CPerfCounters::RenderTable()
{
    const float fDeviceRate = m_pView->GetDeviceFrameRate();
    const double dTime = m_pView->GetTime();
    const int32_t nSecond = static_cast<int32_t>(dTime);
    if (nSecond > m_nLastSecond)
        TakeOneSecondAverages(fDeviceRate);
    m_nLastSecond = nSecond;

    for (int i = 0; i < COUNT; ++i)
    {
        if (!m_aSections[i].m_bShown)
            continue;
        SFigures& f = m_aFigures[i];
        f.m_nValueSum += f.m_nValue;
        f.m_nCallsSum += f.m_nCalls;
        ++f.m_nFrames;
        const int nParent = m_aSections[i].m_nParent >= 0 ? m_aSections[i].m_nParent : i;
        f.m_nPeakParent = std::max(f.m_nPeakParent, Percentage(f.m_nValue, m_aFigures[nParent].m_nValue));
        f.m_nPeakFrame = std::max(f.m_nPeakFrame, Percentage(f.m_nValue, m_aFigures[PERF_FRAME].m_nValue));
    }

    const int nX = TableX();
    const std::string sHeader = Spaces(NAME_COLUMN - m_nNameWidth) + "name" + Spaces(m_nNameWidth - 4) + " " +
                                (m_bDrawNumbers ? " #  " : "") + (m_bDrawTacts ? "tacts number one " : "") +
                                (m_bDrawAverageTacts ? "tacts number one " : "") +
                                (m_bDrawCurrentPercentage ? " current " : "") +
                                (m_bDrawAveragePercentage ? " average" : "") +
                                (m_bDrawPeakPercentage ? "   peak  " : "") + (m_bDrawEatenFPS ? " eat" : "") +
                                (m_bDrawAntiTacts ? "fps" : "") + (m_bDrawTriangles ? " trian" : "");
    m_pView->DrawText(nX, 20, m_aRamp[3], sHeader.c_str());

    int nRow = 0;
    for (int i = 0; i < COUNT && nRow < MAX_ROWS; ++i)
    {
        if (!m_aSections[i].m_bShown)
            continue;
        ++nRow;
        m_pView->DrawText(nX, 20 + nRow * 12, GetRowColor(GetDepth(i), nRow), FormatRow(i).c_str());
    }
    if (nRow == 0)
        m_pView->DrawText(nX, 32, m_aRamp[0], "--: ----- ---");
}

void CPerfCounters::RenderFPSGraph()
{
    const double dFrameTime = m_pView->GetFrameTime();
    const float fRate = dFrameTime > 0.0 ? static_cast<float>(1.0 / dFrameTime) : 0.0f;
    std::move(m_aRates + 1, m_aRates + HISTORY, m_aRates);
    std::move(m_aSpikes + 1, m_aSpikes + HISTORY, m_aSpikes);
    m_aRates[HISTORY - 1] = fRate;
    m_aSpikes[HISTORY - 1] = -1;

    if (fRate < m_aRates[HISTORY - 2] * 0.5f)
    {
        double dBest = 0.0;
        for (int i = 1; i < COUNT; ++i)
        {
            const double dGrowth =
                (static_cast<double>(m_aFigures[i].m_nValue) - m_aFigures[i].m_nAverageValue) *
                std::pow(1.2, GetDepth(i));
            if (dGrowth > dBest)
            {
                dBest = dGrowth;
                m_aSpikes[HISTORY - 1] = i;
            }
        }
    }

    const float w = static_cast<float>(m_nFPSGraphWidth);
    const float fRight = w + 9.0f;
    m_pView->BeginLines();
    for (float y : {200.0f, 201.0f, 202.0f})
        m_pView->DrawLine(10.0f, y, fRight, y, WHITE);
    m_pView->DrawLine(10.0f, 190.0f, fRight, 190.0f, RED);
    m_pView->DrawLine(10.0f, 180.0f, fRight, 180.0f, YELLOW);
    for (float y : {170.0f, 171.0f, 150.0f, 130.0f})
        m_pView->DrawLine(10.0f, y, fRight, y, GREEN);
    for (float y : {160.0f, 140.0f})
        m_pView->DrawLine(10.0f, y, fRight, y, MAGENTA);
    DrawHistory(m_aRates, 200.0f, w);
    const float fDevice = m_pView->GetDeviceFrameRate();
    for (int k = 0; k < 3; ++k)
        m_pView->DrawLine(w + 15.0f, 200.0f - fDevice + k, w + 20.0f, 200.0f - fDevice + k, MAGENTA);

    int nLabel = 0;
    std::vector<std::pair<int, int>> aLabels;
    for (int i = 0; i < HISTORY; ++i)
    {
        if (m_aSpikes[i] < 0)
            continue;
        const float x = 10.0f + i * w / HISTORY;
        const int nY = 210 + 10 * nLabel++;
        m_pView->DrawLine(x, 200.0f, x, static_cast<float>(nY), RED);
        aLabels.emplace_back(static_cast<int>(x), nY);
    }
    m_pView->EndLines();
    nLabel = 0;
    for (int i = 0; i < HISTORY; ++i)
    {
        if (m_aSpikes[i] < 0)
            continue;
        const auto& label = aLabels[static_cast<size_t>(nLabel++)];
        m_pView->DrawText(label.first + 2, label.second - 6, RED,
                          FormatString("%i: %s", m_aSpikes[i], m_aSections[m_aSpikes[i]].m_pszName).c_str());
    }
}

void CPerfCounters::DrawHistory(const float* aHistory, float fBase, float w)
{
    for (int i = 1; i < HISTORY; ++i)
        m_pView->DrawLine(10.0f + (i - 1) * w / HISTORY, fBase - aHistory[i - 1], 10.0f + i * w / HISTORY,
                          fBase - aHistory[i], YELLOW);
    const float fNewest = aHistory[HISTORY - 1];
    m_pView->DrawLine(w + 10.0f, fBase - fNewest, w + 20.0f, fBase - fNewest, YELLOW);
    m_pView->DrawLine(w + 10.0f, fBase + 1.0f - fNewest, w + 20.0f, fBase + 1.0f - fNewest, YELLOW);
}

void CPerfCounters::RenderCounterGraph()
{
    const uint32_t nFrame = m_aFigures[PERF_FRAME].m_nValue;
    const float fShare =
        nFrame ? static_cast<float>(m_aFigures[m_nCounterGraph].m_nValue * 100.0 / nFrame) : 0.0f;
    std::move(m_aShares + 1, m_aShares + HISTORY, m_aShares);
    m_aShares[HISTORY - 1] = fShare;

    const float w = static_cast<float>(m_nFPSGraphWidth);
    const float fRight = w + 9.0f;
    m_pView->BeginLines();
    for (float y : {300.0f, 301.0f, 302.0f})
        m_pView->DrawLine(10.0f, y, fRight, y, WHITE);
    m_pView->DrawLine(10.0f, 275.0f, fRight, 275.0f, RED);
    m_pView->DrawLine(10.0f, 250.0f, fRight, 250.0f, YELLOW);
    m_pView->DrawLine(10.0f, 225.0f, fRight, 225.0f, GREEN);
    DrawHistory(m_aShares, 300.0f, w);
    m_pView->EndLines();
    m_pView->DrawText(
        10, 304, YELLOW,
        FormatString("%i: %s", m_nCounterGraph, m_aSections[m_nCounterGraph].m_pszName).c_str());
}

void CPerfCounters::RunExperiment()
{
    ++m_nExperimentFrames;
    m_nExperimentSum += m_aFigures[m_nExperimentCounter].m_nValue;
    m_dExperimentClock += m_pView->GetFrameTime();
    if (m_dExperimentClock < m_fExperimentStep)
        return;
    const float fRate =
        m_dExperimentClock > 0.0 ? static_cast<float>(m_nExperimentFrames / m_dExperimentClock) : 0.0f;
    m_aExperimentAverages[m_nExperimentPhase] =
        m_nExperimentFrames ? static_cast<uint32_t>(m_nExperimentSum / m_nExperimentFrames) : 0;
    if (m_nExperimentPhase == 0)
        m_fExperimentFirstRate = fRate;
    else
    {
        m_fExperimentDifference = fRate - m_fExperimentFirstRate;
        m_bExperimentDone = true;
        m_aFigures[m_nExperimentCounter].m_fEatenFPS = m_fExperimentDifference;
    }
    m_nExperimentPhase ^= 1;
    m_nExperimentFrames = 0;
    m_nExperimentSum = 0;
    m_dExperimentClock = 0.0;
}
