#pragma once

// What a network session shows in the in-game interface: chat lines and notices in the ticker,
// and the alliance panel made again after a change of the settings. Each does nothing while there
// is no in-game interface (the lobby, the menus, tests of a bare session). Main thread only.

#include <string>

// A chat line of the slot's player; false when there was no interface to show it.
bool AddTickerChatLine(int nSlot, const std::u16string& strText);
// A notice of the session (a player left, the game is over) as a plain line; false likewise.
bool AddTickerNotice(const std::u16string& strText);
void RebuildTickerAlliancePanel();
