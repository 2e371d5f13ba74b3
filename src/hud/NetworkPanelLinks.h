#pragma once

// What the in-game interface reads of a network game's settings and asks of its session: the
// players' slots for the alliance panel and the chat lines, and the chat switch (an alliance is a
// command: world/CommandDoor.h).
// The application fills the links when a session exists (app/NetworkPanelLinks.cpp); a null link
// answers as a game without a session would. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

// One player slot as the alliance panel shows it.
struct SAllianceSlot
{
    int32_t m_nPlayerId = -1;
    bool m_bGone = false;
    std::string m_strName;
    int32_t m_nColor = 0;
    std::vector<int32_t> m_aAlliances; // the slots this one offered an alliance to or is allied with
    bool m_abChatOff[10] = {};         // this slot's chat does not reach slot k
};

struct SNetworkPanelLinks
{
    // The slots in use, in slot order; false without a session.
    bool (*pfnGetSlots)(std::vector<SAllianceSlot>& aSlots) = nullptr;
    // The name and colour index of a slot; false (nothing written) for a slot not in use.
    bool (*pfnGetSlotPlayer)(int32_t nSlot, std::string& strName, int32_t& nColor) = nullptr;
    // The local player's chat to the slot goes off, or on again: the host decides.
    void (*pfnToggleChat)(int32_t nSlot) = nullptr;
};

extern SNetworkPanelLinks g_NetworkPanelLinks;
