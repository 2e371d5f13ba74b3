#pragma once

// The battle world: the world that owns the thing grids and the scheduler, snapshots, scenery and
// the world's console commands; the running game's world and tables (CGameTables.h), the game's clock,
// the command door and the host interface through which the world asks the application
// (CWorldHost.h). It may use the folders below it, platform to effects.

// The game's clock as the simulation sees it: the speed the player chose, the pause, and the speed
// game time runs at now, with what may hold it (a network session, a mission script's scene or
// screen). The in-game panel shows and sets it and the speed and pause commands go to it; the
// unit AI and the computer players read it. One clock lives for the program, as the panel does; the
// panel's saved section carries its speed and pause. Main thread only.

// What the mission scripts hold: while they show their loading screen or a picture of their own,
// the pause may not start, a host's computer players wait and a host tells its clients nothing of
// units. The script layer answers it.
class IScriptScreenHold
{
public:
    virtual ~IScriptScreenHold() = default;
    virtual bool IsShowingScreen() const = 0;
};

class CGameClock
{
public:
    // The speed game time runs at: 0 while paused; in a network game the session's speed, or 0
    // while the host holds the game for a slow client; 1 during a mission script's scene; otherwise
    // the chosen speed.
    float GetGameSpeed() const;
    // A network game stands still (paused, held by the session, or at a session speed of 0): no
    // side may act on an order while the others stand still.
    bool IsNetworkGameHeld() const;

    float GetChosenSpeed() const { return m_fChosenSpeed; }
    // Chooses the speed; one that is not finite or below 0 is taken as 0.
    void SetChosenSpeed(float fSpeed);
    bool IsPaused() const { return m_bPaused; }
    void SetPaused(bool bPaused) { m_bPaused = bPaused; }
    // A new game runs at 1 and not paused.
    void StartNewGame();

    // The player's speed and pause commands, refused in a network game (the session's speed rules
    // there); each says whether it changed anything. The speed keys step by quarters from 0 up to
    // the largest speed offered.
    bool IncreaseSpeed(float fLargest);
    bool DecreaseSpeed();
    // The slider's fraction of the largest speed, in steps of 0.02; a fraction that is not a
    // number is refused.
    bool SetSpeedFraction(float fLargest, float fFraction);
    // Going into the pause waits while the scripts show a screen of their own; leaving it is
    // always allowed.
    bool TogglePause();

    void SetScriptHold(const IScriptScreenHold* pHold) { m_pScriptHold = pHold; }
    bool IsHeldByScriptScreen() const { return m_pScriptHold != nullptr && m_pScriptHold->IsShowingScreen(); }

private:
    float m_fChosenSpeed = 1.0f;
    bool m_bPaused = false;
    const IScriptScreenHold* m_pScriptHold = nullptr;
};

extern CGameClock g_GameClock;
