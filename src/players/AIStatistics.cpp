/*
 * Keeps two debug figures of the computer players and prints them as text. AddUpdateSteps takes
 * each report from the unit AI, adds it to the process-wide sums and passes it on to the current
 * world's object, if there is one. There the step average moves while a window is open, and the
 * two ends of that window give the frame rate. MakeLines turns both into strings without needing a
 * renderer, and Draw puts those strings on the screen.
 */
#include "players/AIStatistics.h"

#include "core/AppHost.h"
#include "core/CoreServices.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr uint32_t TEXT_COLOUR = 0xFFFFFF00;
constexpr int LINE_STEP = 15;

int64_t s_nSteps = 0;
int64_t s_nUpdates = 0;

// "%.2f" prints a not-a-number as "nan" or "-nan" by its sign bit, which the platform's 0 / 0 and
// the compiler's folding need not agree on.
std::string FormatLine(const char* pszLabel, double dValue)
{
    char szValue[64];
    if (std::isnan(dValue))
        std::snprintf(szValue, sizeof(szValue), "nan");
    else
        std::snprintf(szValue, sizeof(szValue), "%.2f", dValue);
    return std::string(pszLabel) + szValue + "; ";
}

AIStatistics* GetWorldStatistics()
{
    const CWorld* pWorld = g_pWorld;
    return pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr
               ? pWorld->m_pAIRivalManager->GetStatistics()
               : nullptr;
}
} // namespace

void AIStatistics::AddUpdateSteps(int nSteps)
{
    s_nSteps += nSteps;
    ++s_nUpdates;
    if (AIStatistics* pStatistics = GetWorldStatistics())
        pStatistics->TakeUpdateSteps(nSteps);
}

int64_t AIStatistics::GetUpdateSteps()
{
    return s_nSteps;
}

int64_t AIStatistics::GetUpdateCount()
{
    return s_nUpdates;
}

void AIStatistics::Reset()
{
    s_nSteps = 0;
    s_nUpdates = 0;
}

void AIStatistics::ToggleMeasure()
{
    const CStateClock* pState = GetRunningState();
    ToggleMeasureAt(pState != nullptr ? pState->m_nFrameCount : 0, g_AppClock.dTime);
}

void AIStatistics::ToggleMeasureAt(int32_t nFrame, double dTime)
{
    // Closing leaves the start counters alone, as GetAverageFps still needs them. Opening leaves
    // the old end counters, so the rate means nothing until the next close; MakeLines omits it
    // meanwhile.
    if (m_bMeasuring != 0)
    {
        m_bMeasuring = 0;
        m_nFrameEnd = nFrame;
        m_dTimeEnd = dTime;
        return;
    }
    m_bMeasuring = 1;
    m_nFrameStart = nFrame;
    m_dTimeStart = dTime;
}

void AIStatistics::TakeUpdateSteps(int nSteps)
{
    if (m_bMeasuring == 0)
        return;
    const float fSteps = static_cast<float>(nSteps);
    // Recent updates weigh most: 4, 8, 2 give 4, then 6, then 4. An average of 0 counts as none
    // yet, so the next value replaces it whole.
    m_fAverageSteps = m_fAverageSteps > 0.0f ? (m_fAverageSteps + fSteps) / 2.0f : fSteps;
}

double AIStatistics::GetAverageFps() const
{
    // In 64 bits: a counter that wrapped between the two ends still gives a finite difference.
    const double dFrames = static_cast<double>(static_cast<int64_t>(m_nFrameEnd) - m_nFrameStart);
    // Frames 100 to 400 over 5 seconds give 60.
    return dFrames / (m_dTimeEnd - m_dTimeStart);
}

std::vector<std::string> AIStatistics::MakeLines() const
{
    std::vector<std::string> aLines{"AIStatistics"};
    if (m_bMeasuring == 0)
        aLines.push_back(FormatLine("Average FPS: ", GetAverageFps()));
    aLines.push_back(FormatLine("Average AIUpdate: ", m_fAverageSteps));
    return aLines;
}

int AIStatistics::Draw(int x, int y) const
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (m_bDraw == 0 || pWrapper == nullptr)
        return y;
    for (const std::string& strLine : MakeLines())
    {
        pWrapper->DrawDebugText(x, y, TEXT_COLOUR, strLine.c_str());
        y += LINE_STEP;
    }
    // From y = 100 three lines end at 145, or two at 130 while a window is open.
    return y;
}
