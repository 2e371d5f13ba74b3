#pragma once

// The application's answers to the lobby's links: the network manager's sessions, the player's
// name and the command line's connect address.

class CNetworkManager;

// Hangs the answers into every lobby link still empty (a test's own stay). The sessions are the
// application's network manager's, or the one pfnManager gives (a test's or a fuzz target's).
void InstallLobbyLinks(CNetworkManager* (*pfnManager)() = nullptr);
