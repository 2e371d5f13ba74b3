#pragma once

// A developer aid of the computer players' root: the average frame rate over a window opened and
// closed from the console ("StartAIStatistics"), a running average of the movement sub-steps the
// unit AI takes per update, and the debug text that shows both ("DrawAIStatistics"). The root owns
// one; it is never saved and never feeds the simulation. Main thread only.
//
// Besides the window, the process keeps a plain sum of every update's sub-steps for the benches
// and tests, counted whether a window is open or not.

#include <cstdint>
#include <string>
#include <vector>

class AIStatistics
{
public:
    // The unit AI's update reports its sub-steps here: they join the process-wide sum and the
    // average of the world's statistics object (when there is a world with a computer players' root).
    static void AddUpdateSteps(int nSteps);
    // The process-wide sum since the start or the last Reset, and the number of updates counted.
    static int64_t GetUpdateSteps();
    static int64_t GetUpdateCount();
    static void Reset();

    // Closes an open window (the end counters taken) or opens one (the start counters taken), at
    // the current state's frame counter and the application's time. The average is kept.
    void ToggleMeasure();
    // The same at the given counters.
    void ToggleMeasureAt(int32_t nFrame, double dTime);
    void ToggleDraw() { m_bDraw = m_bDraw != 0 ? 0 : 1; }
    // Ignored while no window is open; the first value is taken as it is, each later one halves
    // the way from the average to it.
    void TakeUpdateSteps(int nSteps);

    bool IsMeasuring() const { return m_bMeasuring != 0; }
    bool IsDrawn() const { return m_bDraw != 0; }
    float GetAverageSteps() const { return m_fAverageSteps; }
    // The frames a second of the last closed window; 0 / 0 (no window closed yet, or one closed in
    // the frame it opened) is not a number.
    double GetAverageFps() const;

    // The lines of the block: the title, the frame rate unless a window is open, the sub-steps.
    // A value that is not a number reads "nan" on every build, whatever sign the platform's
    // division gave it.
    std::vector<std::string> MakeLines() const;
    // Draws the lines at (x, y), one below the other; nothing while the block is off. Gives the y
    // below the last line.
    int Draw(int x, int y) const;

private:
    uint8_t m_bMeasuring = 0;
    uint8_t m_bDraw = 0;
    int32_t m_nFrameStart = 0;
    int32_t m_nFrameEnd = 0;
    double m_dTimeStart = 0.0;
    double m_dTimeEnd = 0.0;
    float m_fAverageSteps = 0.0f;
};
