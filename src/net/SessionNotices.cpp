/*
 * Shows session events to the player and sends the two host messages about lost players and the
 * game's end. The display functions build a localized text and pass it to OpenNetMessageBox; when
 * that finds no box to open, those that take a session fall back to Notice, so the event still
 * leaves a line of text. The send functions fill a zeroed buffer after the header's room and hand
 * it to the server for every client. The only session state changed directly here is the flag that
 * the final table has been shown.
 */
#include "net/SessionNotices.h"

#include "core/CConsole.h"
#include "core/CoreServices.h"
#include "core/LocalizedText.h"
#include "core/Math.h"
#include "net/CNetServer.h"
#include "net/CNetSession.h"
#include "net/GameOverMessages.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/WireBytes.h"
#include "platform/TextCodePage.h"
#include "ui/CGUIManager.h"
#include "ui/UIServices.h"

#include <array>
#include <cstring>

std::function<void(const std::u16string&, const std::u16string&, uint32_t)> g_pfnNetMessageBox;

namespace
{
constexpr uint32_t BOX_OK = 0x1;
constexpr uint32_t BOX_QUIT = 0x10;
// The statistics window: a Quit button and the wide text.
constexpr uint32_t BOX_GAME_OVER = 0x100010;

// The session's own handler takes the text if one is set, else the console prints it. With
// neither, the text is dropped.
void Notice(CNetSession& session, const std::string& strText)
{
    if (session.m_pfnNotice)
        session.m_pfnNotice(strText);
    else if (g_pConsole != nullptr)
        g_pConsole->Print(strText.c_str());
}
} // namespace

bool OpenNetMessageBox(const std::u16string& strTitle, const std::u16string& strText, uint32_t dwFlags)
{
    // The replacement is asked before the interface, so it works where no GUI manager exists.
    if (g_pfnNetMessageBox)
    {
        g_pfnNetMessageBox(strTitle, strText, dwFlags);
        return true;
    }
    if (g_pGUIManager == nullptr)
        return false;
    // Closed first so that the new box takes the place of an open one.
    g_pGUIManager->CloseMessageBox();
    g_pGUIManager->ShowMessageBox(strTitle, strText, dwFlags);
    return true;
}

std::string SlotName(const SPlayerInfo& slot)
{
    return std::string(slot.m_szName, strnlen(slot.m_szName, PLAYER_NAME_SIZE));
}

void ShowPlayerNotice(CNetSession& session, const char* pszKey, const std::string& strName)
{
    // Without a box the raw key is used, not its translation: the notice reads as the key, a colon
    // and the name.
    if (!OpenNetMessageBox(std::u16string(),
                           TextFormatString(pszKey, "@PLAYER@", Platform::NarrowToWide(strName)), BOX_OK))
        Notice(session, std::string(pszKey) + ": " + strName);
}

void ShowSessionEnded(CNetSession& session)
{
    if (!OpenNetMessageBox(std::u16string(), GetLocalizedText("Multiplayer_ClientSessionTerminated"),
                           BOX_QUIT))
        Notice(session, "Multiplayer_ClientSessionTerminated");
}

bool OpenGameOverTable(const SServerInfo& info, const SGameOverStats& stats)
{
    // Does not look at or set the shown flag, so it can open the table again; the once-only rule
    // belongs to ShowGameOverStatistics.
    return OpenNetMessageBox(GetLocalizedText("Multiplayer_GameOverStatistics_WindowHeader"),
                             FormatGameOverStatistics(info, stats), BOX_GAME_OVER);
}

void ShowGameOverStatistics(CNetSession& session, const SGameOverStats& stats)
{
    // A second set of results for the same session is ignored, even if the first went to the
    // notice and not to a box.
    if (session.m_bGameOverShown)
        return;
    if (!OpenGameOverTable(session.m_ServerInfo, stats))
        Notice(session,
               Platform::WideToNarrow(GetLocalizedText("Multiplayer_GameOverStatistics_WindowHeader")) +
                   "\n" + Platform::WideToNarrow(FormatGameOverStatistics(session.m_ServerInfo, stats)));
    session.m_bGameOverShown = true;
    // The trace tells a headless run (scripts/netplay.sh) that the game ended here.
    DebugTrace("Network: game over, the statistics are shown\n");
}

void SendPlayerLost(CNetServer& server, int nSlot)
{
    std::array<uint8_t, SLOT_MESSAGE_SIZE> aMessage{};
    // The slot number follows the 8-byte header, whose bytes stay zero here because the network
    // layer fills them when it sends.
    PutWireI32(aMessage.data() + 8, nSlot);
    server.SendToAll(MSG_PLAYER_LOST, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

void SendGameOver(CNetServer& server, const SGameOverStats& stats)
{
    std::array<uint8_t, GAME_OVER_SIZE> aMessage{};
    // The results are written past the header's room, so GAME_OVER_SIZE has to cover both.
    WriteGameOverStats(stats, aMessage.data() + NET_MESSAGE_HEADER_SIZE);
    server.SendToAll(MSG_GAME_OVER, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}
