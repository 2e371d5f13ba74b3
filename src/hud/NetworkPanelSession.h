#pragma once

// What the in-game interface reads of a network game's settings and asks of its session: the
// players' slots for the alliance panel and the chat lines, and the chat switch (an alliance is a
// command: world/CommandDoor.h).
// The application puts its answer in when it starts (app/CAppNetworkPanelSession.cpp); a test puts its
// own. A null door answers as a game without a session would. Main thread only.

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

class INetworkPanelSession
{
public:
    // The slots in use, in slot order; false without a session.
    virtual bool GetSlots(std::vector<SAllianceSlot>& aSlots) = 0;
    // The name and colour index of a slot; false (nothing written) for a slot not in use.
    virtual bool GetSlotPlayer(int32_t nSlot, std::string& strName, int32_t& nColor) = 0;
    // The local player's chat to the slot goes off, or on again: the host decides.
    virtual void ToggleChat(int32_t nSlot) = 0;

protected:
    ~INetworkPanelSession() = default;
};

extern INetworkPanelSession* g_pNetworkPanelSession;
