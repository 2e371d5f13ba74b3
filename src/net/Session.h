#pragma once

// The session's door filled with the network: the network manager that runs a session, the
// network mode the command line asked for, and the door (core/GameSession.h) that answers the
// game's questions from them. The application makes the manager and fills the door at start-up.
// Main thread only.

#include "core/GameSession.h"

#include <cstdint>

class CNetworkManager;

extern CNetworkManager* g_pNetworkManager;
// 0 none, 1 host (-host), 2 client (-connect).
extern int32_t g_nNetMode;

// The door that answers from g_pNetworkManager, whichever manager it holds at the time.
IGameSession& GetNetworkSession();
