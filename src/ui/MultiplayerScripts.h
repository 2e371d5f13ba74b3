#pragma once

#include <string>
#include <string_view>

class CGlobalWorld;

// The multiplayer game types: 0 deathmatch, 1 artifact, 2 siege, 3 battle.
constexpr int MULTIPLAYER_GAME_TYPES = 4;

// The mission script of a multiplayer game type on an area of the strategic map: in the area's own
// folder ("Data\Areas\<area>\<area>_Multiplayer_<Type>.dsc") when the area's file lies there, else
// in the scripts folder. The name must be one of the map's areas (matched ignoring case; the map's
// own spelling is used), so an area name from the network never shapes a path; empty for any other
// name, a game type out of range or no map.
std::string GetMultiplayerScriptPath(const CGlobalWorld* pGlobalWorld, std::string_view strAreaName,
                                     int nGameType);
// The same with the application's strategic map (present while the game state is entered).
std::string GetMultiplayerScriptPath(std::string_view strAreaName, int nGameType);
