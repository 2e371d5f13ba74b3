#include "app/CAppMultiplayerSession.h"

#include "app/CApp.h"
#include "core/Math.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/LocalPlayer.h"
#include "net/Session.h"
#include "net/SessionNotices.h"
#include "players/LocalPlayerLink.h"
#include "script/MultiplayerSession.h"

#include <cstring>
#include <optional>

namespace
{
CNetServer* Server()
{
    return g_pApp != nullptr && g_pApp->m_pNetworkManager != nullptr ? g_pApp->m_pNetworkManager->m_pServer
                                                                     : nullptr;
}

CNetClient* Client()
{
    return g_pApp != nullptr && g_pApp->m_pNetworkManager != nullptr ? g_pApp->m_pNetworkManager->m_pClient
                                                                     : nullptr;
}

// A slot's name as a script may show it: up to the field's end, without control codes.
std::string CleanName(const SPlayerInfo& slot)
{
    std::string strName;
    for (size_t i = 0; i < PLAYER_NAME_SIZE && slot.m_szName[i] != '\0'; ++i)
        if (static_cast<unsigned char>(slot.m_szName[i]) >= 32)
            strName += slot.m_szName[i];
    return strName;
}

// The settings of a game on one machine whose session ended while the game goes on, or that was
// read back from a saved game. They are the game's own: a lobby's session that still runs beside a
// loaded game is not the one the game was played in.
std::optional<SServerInfo> s_KeptSettings;

bool ReadSettings(SMultiplayerSettings& settings)
{
    const CNetServer* pServer = Server();
    const CNetClient* pClient = Client();
    if (pServer == nullptr && pClient == nullptr && !s_KeptSettings)
        return false;
    const bool bKept = s_KeptSettings && pClient == nullptr;
    if (bKept)
        pServer = nullptr;
    const SServerInfo& info = bKept                ? *s_KeptSettings
                              : pServer != nullptr ? pServer->GetServerInfo()
                                                   : pClient->GetServerInfo();
    // A kept game's rules are this machine's to decide, as its host's were.
    settings.m_bServer = pServer != nullptr || pClient == nullptr;
    settings.m_dwPlayers = info.m_dwPlayers < NET_SLOTS ? info.m_dwPlayers : NET_SLOTS;
    settings.m_fGameDuration = info.m_fDuration;
    settings.m_nDefendingSlot = info.m_nDefendingPlayer;
    settings.m_nVictoryCondition = info.m_nCondition;
    for (int i = 0; i < NET_SLOTS; ++i)
    {
        // The host's slots share a lock with its transport thread: each is read as a copy.
        const SPlayerInfo slot = pServer != nullptr ? pServer->GetSlot(i) : info.m_aSlots[i];
        SMultiplayerSlot& out = settings.m_aSlots[i];
        out.m_strName = CleanName(slot);
        out.m_bGone = slot.m_bGone != 0;
        out.m_bComputer = slot.m_bComputer != 0;
        out.m_bStarted = slot.m_bStarted != 0;
        out.m_nNation = slot.m_nNation;
        out.m_nPlayerId = slot.m_nPlayerId;
    }
    return true;
}
class CAppMultiplayerSession final : public IMultiplayerSession
{
public:
    bool GetSettings(SMultiplayerSettings& settings) override { return ReadSettings(settings); }

    bool AllClientsConfirmed() override
    {
        const CNetServer* pServer = Server();
        return pServer == nullptr || pServer->AreAllConfirmed();
    }

    void SendPlayerLost(int nSlot) override
    {
        if (CNetServer* pServer = Server())
            ::SendPlayerLost(*pServer, nSlot);
    }

    void EndGame(const SGameOverStats& stats) override
    {
        if (s_KeptSettings && Client() == nullptr)
        {
            OpenGameOverTable(*s_KeptSettings, stats);
            s_KeptSettings.reset();
            DebugTrace("Game over on one machine, the statistics are shown\n");
        }
        else if (CNetServer* pServer = Server())
        {
            SendGameOver(*pServer, stats);
            ShowGameOverStatistics(*pServer, stats);
        }
    }
};

CAppMultiplayerSession s_MultiplayerSession;
} // namespace

void InstallMultiplayerSession()
{
    g_pMultiplayerSession = &s_MultiplayerSession;
    g_pfnGetSessionLocalPlayer = GetNetworkLocalPlayer;
}

void KeepSessionSettings(const SServerInfo& info)
{
    s_KeptSettings = info;
}

void ForgetKeptSessionSettings()
{
    s_KeptSettings.reset();
}

std::optional<SServerInfo> GetGameSettingsToKeep()
{
    if (s_KeptSettings)
        return s_KeptSettings;
    const CNetServer* pServer = Server();
    if (pServer != nullptr && Client() == nullptr && !IsSessionShared())
        return pServer->CopyServerInfo();
    return std::nullopt;
}
