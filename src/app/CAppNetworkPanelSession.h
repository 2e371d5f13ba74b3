#pragma once

// The application's answers to the in-game interface's network door (hud/NetworkPanelSession.h):
// the session's player slots and the host's chat switch (the host's own, or a client's request to
// the host).

// Puts the application's answer in when the door is empty (a test's own stays).
void InstallNetworkPanelSession();
