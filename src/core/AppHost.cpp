#include "core/AppHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

IAppHost* g_pAppHost = nullptr;

CStateClock::CStateClock(bool b3D)
    : m_bEntered(0), m_bTemporary(0), m_b3D(b3D ? 1 : 0), m_bUpdated(0), m_bRendering(0),
      m_bResetRequested(0), m_dGameSpeed(-1.0), m_dDayTimeSpeed(-1.0), m_pTimeHistory(nullptr),
      m_nHistorySize(0), m_nHistoryIndex(0), m_bHistoryFull(0), m_dSmoothFrameTime(0.0),
      m_dGameFrameTime(1.0 / 30.0), m_dGameTime(0.0), m_dDayTime(0.0), m_bDayTimePaused(0), m_nFrameCount(0)
{
}

CStateClock::~CStateClock()
{
    delete[] m_pTimeHistory;
}

CStateClock* GetRunningState()
{
    return g_pAppHost != nullptr ? g_pAppHost->GetState() : nullptr;
}

int GetRunningStateKind()
{
    return g_pAppHost != nullptr ? g_pAppHost->GetStateKind() : askNONE;
}

bool IsInGameState()
{
    return g_pAppHost != nullptr && g_pAppHost->IsInGameState();
}

bool IsInScriptScene()
{
    return g_pAppHost != nullptr && g_pAppHost->IsInScriptScene();
}

void CriticalError(const char* pszText)
{
    if (g_pAppHost != nullptr)
        g_pAppHost->CriticalError(pszText);
    std::fprintf(stderr, "Critical Error: %s\n", pszText != nullptr ? pszText : "");
    std::exit(3);
}

void CStateClock::SkipTime(double dSeconds, double dTargetHour)
{
    m_dGameTime += dSeconds;
    double dNewDayTime = dSeconds * m_dDayTimeSpeed + m_dDayTime;
    if (dTargetHour >= 0.0)
    {
        const double dHour = std::fmod(dNewDayTime / 3600.0, 24.0);
        if (dHour <= dTargetHour)
            dNewDayTime += (dTargetHour - dHour) * 3600.0;
        else
            dNewDayTime += (dTargetHour + 24.0 - dHour) * 3600.0;
    }
    m_dDayTime = dNewDayTime;
}
