#pragma once

// The session's role as every layer sees it: single player, host or client, the slots of the
// players, the computer players' power, and the network manager that runs a session. The
// application sets it from its command line and settings; the game answers through it on the host
// and on a client alike. Main thread only.

#include <cstdint>

class CNetworkManager;

struct SSession
{
    int32_t nNetMode = 0; // 0 none, 1 host (-host), 2 client (-connect)
    uint8_t aPlayerSlots[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    float fAIPower = 0.5f; // the computer players' strength, 0 to 1
};

extern SSession g_Session;
extern CNetworkManager* g_pNetworkManager;

// The session holds other people: this machine is connected to a host, or hosts a game in which a
// slot other than its own holds a person who has not left. A host whose other slots are all
// computer players, or gone, plays a game on one machine.
bool IsSessionShared();
// A session's game runs: the game state runs and this machine hosts or is connected.
bool IsSessionGame();
// A game over the network runs: a session's game that other people share. A game on one machine
// saves, loads and takes console commands as a single-player game does.
bool IsNetworkGame();
// The slot (colour) of a player: its own number in a single game, the session's slot in a
// session's game.
int GetPlayerSlot(int nPlayer);
float GetAIPower();
// The colour of a player slot (0 to 7), white for any other.
uint32_t GetPlayerColor(int nSlot);
