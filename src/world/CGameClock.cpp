#include "world/CGameClock.h"

#include "core/AppHost.h"
#include "core/GameSession.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

CGameClock g_GameClock;

namespace
{
// The player's commands change the clock only in a game of one machine: a network game runs at
// the session's speed.
bool TakesCommands()
{
    return !IsNetworkGame();
}
} // namespace

float CGameClock::GetGameSpeed() const
{
    if (m_bPaused)
        return 0.0f;
    if (IsNetworkGame())
    {
        if (g_pGameSession->IsHeldForSlowClient())
            return 0.0f;
        return g_pGameSession->GetGameSpeed();
    }
    if (IsInScriptScene())
        return 1.0f;
    return m_fChosenSpeed;
}

bool CGameClock::IsNetworkGameHeld() const
{
    return IsNetworkGame() && GetGameSpeed() == 0.0f;
}

void CGameClock::SetChosenSpeed(float fSpeed)
{
    m_fChosenSpeed = std::isfinite(fSpeed) && fSpeed >= 0.0f ? fSpeed : 0.0f;
}

void CGameClock::StartNewGame()
{
    m_bPaused = false;
    m_fChosenSpeed = 1.0f;
}

bool CGameClock::IncreaseSpeed(float fLargest)
{
    if (!TakesCommands())
        return false;
    const int32_t nQuarters = static_cast<int32_t>(std::clamp(m_fChosenSpeed * 4.0f + 0.5f, 0.0f, 1000.0f));
    m_fChosenSpeed = std::min(static_cast<float>(nQuarters + 1) * 0.25f, fLargest);
    return true;
}

bool CGameClock::DecreaseSpeed()
{
    if (!TakesCommands())
        return false;
    const int32_t nQuarters = static_cast<int32_t>(std::clamp(m_fChosenSpeed * 4.0f + 0.5f, 0.0f, 1000.0f));
    m_fChosenSpeed = std::max(static_cast<float>(nQuarters - 1) * 0.25f, 0.0f);
    return true;
}

bool CGameClock::SetSpeedFraction(float fLargest, float fFraction)
{
    // A fraction that is not a number would become any speed at all.
    if (!TakesCommands() || std::isnan(fFraction))
        return false;
    const float fSteps = std::clamp(fLargest * fFraction * 50.0f, 0.0f, 1000.0f);
    m_fChosenSpeed = static_cast<float>(static_cast<int32_t>(fSteps)) * 0.02f;
    return true;
}

bool CGameClock::TogglePause()
{
    if (!TakesCommands())
        return false;
    if (!m_bPaused && IsHeldByScriptScreen())
        return false;
    m_bPaused = !m_bPaused;
    return true;
}
