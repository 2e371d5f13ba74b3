#pragma once

// The application's answers to the in-game interface's network links: the session's player slots
// and the host's alliance and chat switches (the host's own, or a client's request to the host).

// Hangs the answers into every link still empty (a test's own stay).
void InstallNetworkPanelLinks();
