#pragma once

// The in-game interface's doors as a test answers them: each answer is the one a null door gives
// until the test sets a member or overrides it. Put one in with CDoorScope (support/DoorScope.h).

#include "core/AppHost.h"
#include "hud/NetworkPanelSession.h"
#include "hud/OverheadHost.h"

class CFakeOverheadHost : public IOverheadHost
{
public:
    virtual ~CFakeOverheadHost() = default;

    float GetLargestSpeed() const override { return m_fLargestSpeed; }
    bool IsGameRequested() const override { return IsInGameState(); }
    void ExitToMainMenu() override { ++m_nExits; }
    void AskQuitNetworkGame(bool) override {}

    float m_fLargestSpeed = 1.0f;
    int m_nExits = 0;
};

class CFakeNetworkPanelSession : public INetworkPanelSession
{
public:
    virtual ~CFakeNetworkPanelSession() = default;

    bool GetSlots(std::vector<SAllianceSlot>&) override { return false; }
    bool GetSlotPlayer(int32_t, std::string&, int32_t&) override { return false; }
    void ToggleChat(int32_t) override {}
};
