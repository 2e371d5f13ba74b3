#pragma once

// Fills the doors through which the multiplayer mission scripts (script/MultiplayerLinks.h) and the
// computer players' root (players/LocalPlayerLink.h) ask the network session.
void InstallMultiplayerLinks();
