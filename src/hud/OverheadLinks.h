#pragma once

// What the in-game interface asks of the layers above it: the network session's role, the largest
// game speed the player is offered, the application's state and its way back to the main menu. The
// application fills the links when it makes the interface (app/OverheadLinks.cpp); a null link
// answers as a single-player game without an application would. Main thread only.

#include <cstdint>

struct SOverheadLinks
{
    // A game over the network runs (this machine hosts or is connected).
    bool (*pfnIsNetworkGame)() = nullptr;
    // This machine hosts the network game.
    bool (*pfnIsNetworkHost)() = nullptr;
    // The largest game speed offered: 1.0, 1.5 or 2.0 (null: 1.0).
    float (*pfnGetLargestSpeed)() = nullptr;
    // The application's requested state is the game.
    bool (*pfnIsGameRequested)() = nullptr;
    // Leaves the game for the main menu at once.
    void (*pfnExitToMainMenu)() = nullptr;
    // Asks the player whether to leave a network game (the host's or the client's question).
    void (*pfnAskQuitNetworkGame)(bool bHost) = nullptr;
    // The colour of a player slot (null: white).
    uint32_t (*pfnGetPlayerColor)(int nSlot) = nullptr;
};

extern SOverheadLinks g_OverheadLinks;

// The links' answers, with the single-player defaults for a null link.
inline bool IsOverheadNetworkGame()
{
    return g_OverheadLinks.pfnIsNetworkGame != nullptr && g_OverheadLinks.pfnIsNetworkGame();
}

inline float GetOverheadLargestSpeed()
{
    return g_OverheadLinks.pfnGetLargestSpeed != nullptr ? g_OverheadLinks.pfnGetLargestSpeed() : 1.0f;
}

inline uint32_t GetOverheadPlayerColor(int nSlot)
{
    return g_OverheadLinks.pfnGetPlayerColor != nullptr ? g_OverheadLinks.pfnGetPlayerColor(nSlot)
                                                        : 0xFFFFFFFFu;
}
