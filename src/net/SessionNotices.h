#pragma once

// What a network session shows the player: a player who lost or left, the end of the session, and
// the table of results at the game's end (once a session); and the host's messages that take a
// player out and end the game. Main thread only.

#include "players/SGameOverStats.h"

#include <cstdint>
#include <functional>
#include <string>

class CNetServer;
class CNetSession;
struct SPlayerInfo;
struct SServerInfo;

// Opens a message box (title, text, the buttons and layout of EMessageBoxFlags) in place of any
// open one; tests replace it. Unset: the interface's box.
extern std::function<void(const std::u16string&, const std::u16string&, uint32_t)> g_pfnNetMessageBox;
// g_pfnNetMessageBox, else the interface's box; false when there is neither.
bool OpenNetMessageBox(const std::u16string& strTitle, const std::u16string& strText, uint32_t dwFlags);

// A slot record's name: a received one may fill its field, so it is read up to its last byte.
std::string SlotName(const SPlayerInfo& slot);
// A box naming a player: the key's text with "@PLAYER@" as the name and an OK button. Without a
// box, the key and the name go to the session's notice (the console log by default).
void ShowPlayerNotice(CNetSession& session, const char* pszKey, const std::string& strName);
// The session's end for a client that was playing: a box whose Quit leads to the main menu.
void ShowSessionEnded(CNetSession& session);
// The table of results, once a session: from then on no disconnection, session-end or lost-player
// notice is shown.
void ShowGameOverStatistics(CNetSession& session, const SGameOverStats& stats);
// The table of results in its box, one row for each player of the settings record's slots; false
// when there is no box to open. A game that outlived its session shows its end through it.
bool OpenGameOverTable(const SServerInfo& info, const SGameOverStats& stats);

// A mission took the slot's player out (PlayerLost), and the game's end with its results
// (GameOver); both to every client, guaranteed.
void SendPlayerLost(CNetServer& server, int nSlot);
void SendGameOver(CNetServer& server, const SGameOverStats& stats);
