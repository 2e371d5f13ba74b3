#pragma once

// A network session for the lobby's tests: the lobby links answer from a plain record of settings
// and log what the lobby asks ("server", "client <address>", "destroy", "send", "chat <text>",
// "enum <address>", "stop enum", "connect <address>", "check", "start game", "report", "report max
// <n>", "report started", "clear connect", "name <name>"). The links are put back by the destructor.

#include "ui/LobbyLinks.h"

#include <string>
#include <vector>

namespace MenuTests
{

class CLobbyTestSession
{
public:
    CLobbyTestSession();
    ~CLobbyTestSession();
    CLobbyTestSession(const CLobbyTestSession&) = delete;
    CLobbyTestSession& operator=(const CLobbyTestSession&) = delete;

    // A slot of another player after the present ones.
    static void AddHuman(const std::string& strName, bool bReady, bool bConnected = true);

    static bool s_bServer;
    static bool s_bClient;
    static bool s_bConnected;
    static bool s_bCheckPasses;
    static float s_fMaxSpeed; // at network speed 0
    static std::string s_strConnectAddress;
    static std::string s_strPlayerName; // the stored player name ("Player" at first)
    static SLobbySettings s_Settings;
    static SLobbySlot s_Local;
    static SLobbyListeners s_Listeners;
    static bool s_bBound;
    static std::vector<std::string> s_Log;

private:
    SLobbyLinks m_OldLinks;
};

} // namespace MenuTests
