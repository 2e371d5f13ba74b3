#pragma once

// Fills the doors through which the multiplayer mission scripts (script/MultiplayerSession.h) and the
// computer players' root (players/LocalPlayerLink.h) ask the network session.

#include "net/GameSettings.h"

#include <optional>

void InstallMultiplayerSession();

// A game on one machine outlives its session when its player goes to the menu: the session's
// settings are kept, and the mission scripts' rules and the table of results read them while no
// session runs. A saved game read back brings its own kept settings. A new game forgets them.
void KeepSessionSettings(const SServerInfo& info);
void ForgetKeptSessionSettings();
// The settings a saved game keeps: those kept, else the session's of a game on one machine; none
// for a single-player game and for a game that other people share.
std::optional<SServerInfo> GetGameSettingsToKeep();
