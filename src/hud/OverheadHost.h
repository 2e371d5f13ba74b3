#pragma once

// What the in-game interface asks of the application above it: the largest game speed the player
// is offered, whether the game state is the one asked for, and the way back to the main menu. The
// network session's role and the players' colours come from the session's door
// (core/GameSession.h). The application puts its host in when it starts (app/CAppOverheadHost.cpp);
// a test puts its own. A null door answers as a single-player game without an application would.
// Main thread only.

class IOverheadHost
{
public:
    // The largest game speed offered: 1.0, 1.5 or 2.0.
    virtual float GetLargestSpeed() const = 0;
    // The application's requested state is the game.
    virtual bool IsGameRequested() const = 0;
    // Leaves the game for the main menu at once.
    virtual void ExitToMainMenu() = 0;
    // Asks the player whether to leave a network game (the host's or the client's question).
    virtual void AskQuitNetworkGame(bool bHost) = 0;

protected:
    ~IOverheadHost() = default;
};

extern IOverheadHost* g_pOverheadHost;

// The largest game speed, 1.0 without a host.
inline float GetOverheadLargestSpeed()
{
    return g_pOverheadHost != nullptr ? g_pOverheadHost->GetLargestSpeed() : 1.0f;
}
