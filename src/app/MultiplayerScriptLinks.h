#pragma once

// Fills the doors through which the multiplayer mission scripts (script/MultiplayerLinks.h) and the
// computer players' root (players/LocalPlayerLink.h) ask the network session.
void InstallMultiplayerLinks();

struct SServerInfo;

// A game on one machine outlives its session when its player goes to the menu: the session's
// settings are kept, and the mission scripts' rules and the table of results read them while no
// session runs. A new game forgets them.
void KeepSessionSettings(const SServerInfo& info);
void ForgetKeptSessionSettings();
