#pragma once

// The developer's profiling overlay: a fixed tree of 100 named timing sections whose ticks, calls
// and triangles are shown per frame and as one-second averages in a table, with a frame-rate graph
// whose sudden drops are labelled with the section that grew the most, and a graph of one section's
// share of the frame.
//
// The code a section names adds to it through CPerfSection (a scope timer) or AddTicks; the clock
// is Platform::GetCounter. Main thread only.

#include <cstdint>
#include <string>

class CSettings;
class CConsole;

// Where the overlay draws and what it reads of the frame: the graphics device in the program, a
// recording fake in tests.
class CPerfCountersView
{
public:
    virtual ~CPerfCountersView();
    virtual int GetBackBufferWidth() const = 0;
    // The device's own frame rate (frames per second over its last measuring period).
    virtual float GetDeviceFrameRate() const = 0;
    // The application clock and the last frame's time, in seconds.
    virtual double GetTime() const = 0;
    virtual double GetFrameTime() const = 0;
    virtual void DrawText(int nX, int nY, uint32_t dwColor, const char* pszText) = 0;
    virtual void BeginLines() = 0;
    virtual void DrawLine(float fX0, float fY0, float fX1, float fY1, uint32_t dwColor) = 0;
    virtual void EndLines() = 0;
};

// Section indices that the program times.
enum EPerfSection : int
{
    PERF_FRAME = 0,
    PERF_PRESENT = 1,
    PERF_UPDATE = 2,
    PERF_THING_UPDATE = 3,
    PERF_DRAW = 50,
    PERF_TEXT = 52,
    PERF_COUNTERS = 53,
};

class CPerfCounters
{
public:
    static constexpr int COUNT = 100;
    static constexpr int MAX_ROWS = 40;
    static constexpr int NAME_COLUMN = 34;
    static constexpr int HISTORY = 100;

    // Builds the section table; nothing is read or registered yet. The newest instance is the one
    // the scope timers add to.
    CPerfCounters();
    ~CPerfCounters();
    CPerfCounters(const CPerfCounters&) = delete;
    CPerfCounters& operator=(const CPerfCounters&) = delete;

    // Reads the settings, registers the hidden console entries and shows FRAME, the sections of
    // "Counters/Counters" and the experiment section. Any pointer may be null.
    void Init(CSettings* pSettings, CConsole* pConsole, CPerfCountersView* pView);
    void SetView(CPerfCountersView* pView) { m_pView = pView; }

    // Clears FRAME's inputs, the colour ramp, the histories, spikes and experiment.
    void Reset();
    // Shows a section and all its ancestors; indices outside 0..99 do nothing.
    void ShowCounter(int nIndex);
    // The per-frame step, then the drawing; called by the menu and game states every drawn frame.
    void ComputeFrame();
    void Render();

    // Inputs: the code a section names adds its ticks, calls and drawn triangles.
    void AddTicks(int nIndex, int64_t nTicks, uint32_t nCalls = 1);
    void AddTriangles(int nIndex, uint32_t nTriangles);

    // Reading, for the program's tests and tools.
    const char* GetName(int nIndex) const;
    int GetParent(int nIndex) const;
    int GetDepth(int nIndex) const;
    bool IsShown(int nIndex) const;
    uint32_t GetFrameValue(int nIndex) const;
    uint32_t GetFrameCalls(int nIndex) const;
    uint32_t GetRowColor(int nDepth, int nRow) const;
    int GetNameWidth() const { return m_nNameWidth; }
    int GetSpike(int nHistoryIndex) const { return m_aSpikes[nHistoryIndex]; }
    int GetCounterGraph() const { return m_nCounterGraph; }
    int GetExperimentCounter() const { return m_nExperimentCounter; }

    // Text forms of the table's cells.
    static std::string FormatCount(uint32_t nCount);
    static std::string FormatPercentage(uint32_t nValue, uint32_t nReference);
    static std::string FormatRate(float fRate);

    // The switches the console binds.
    bool m_bTable;
    bool m_bFPSGraph;
    int32_t m_nFPSGraphWidth;
    int32_t m_nCounterGraph;

private:
    struct SSection
    {
        const char* m_pszName = "";
        int32_t m_nParent = -1;
        bool m_bShown = false;
        uint32_t m_nFrameTicks = 0;
        uint32_t m_nAverageTicks = 0;
        uint32_t m_nTriangleInput = 0;
        uint32_t m_nAverageTriangles = 0;
    };
    struct SFigures
    {
        int64_t m_nTickSum = 0;
        uint32_t m_nCallCount = 0;
        bool m_bResetAfterReading = false;
        uint32_t m_nValue = 0;
        uint32_t m_nCalls = 0;
        uint64_t m_nValueSum = 0;
        uint64_t m_nCallsSum = 0;
        uint32_t m_nFrames = 0;
        uint32_t m_nAverageValue = 0;
        uint32_t m_nAverageCalls = 0;
        uint32_t m_nPeakParent = 0;
        uint32_t m_nPeakFrame = 0;
        uint32_t m_nShownPeakParent = 0;
        uint32_t m_nShownPeakFrame = 0;
        float m_fEatenFPS = 0.0f;
        float m_fFramesPerSection = 0.0f;
    };

    void UpdateNameWidth();
    void TakeOneSecondAverages(float fDeviceRate);
    void RenderTable();
    std::string FormatRow(int nIndex) const;
    int TableX() const;
    void RenderFPSGraph();
    void RenderCounterGraph();
    // A history as a yellow polyline over the graph width, and the newest value as two strokes
    // beside it (y = fBase - value).
    void DrawHistory(const float* aHistory, float fBase, float w);
    void RunExperiment();
    static void OnCounterOn(void* pValue, void* pContext);

    SSection m_aSections[COUNT];
    SFigures m_aFigures[COUNT];
    uint32_t m_aRamp[5];
    int m_nNameWidth;
    CPerfCountersView* m_pView;

    bool m_bDrawNumbers, m_bDrawTacts, m_bDrawAverageTacts, m_bDrawCurrentPercentage;
    bool m_bDrawAveragePercentage, m_bDrawPeakPercentage, m_bDrawEatenFPS, m_bDrawAntiTacts;
    bool m_bDrawTriangles, m_bAllTriangles, m_bPaintIndent, m_bPaintOddEven;

    int32_t m_nLastSecond;
    float m_aRates[HISTORY];
    int32_t m_aSpikes[HISTORY];
    float m_aShares[HISTORY];

    int32_t m_nExperimentCounter;
    float m_fExperimentStep;
    int32_t m_nExperimentPhase;
    uint32_t m_nExperimentFrames;
    uint64_t m_nExperimentSum;
    double m_dExperimentClock;
    float m_fExperimentFirstRate;
    uint32_t m_aExperimentAverages[2];
    float m_fExperimentDifference;
    bool m_bExperimentDone;
};

// The instance the scope timers add to (the newest one alive); null when there is none.
CPerfCounters* GetPerfCounters();

// Times its own scope into one section.
class CPerfSection
{
public:
    explicit CPerfSection(int nIndex);
    ~CPerfSection();
    CPerfSection(const CPerfSection&) = delete;
    CPerfSection& operator=(const CPerfSection&) = delete;

private:
    int m_nIndex;
    int64_t m_nStart;
};
