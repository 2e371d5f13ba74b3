/*
 * Turns the host session's settings into the report that the matchmaking service publishes.
 * SetUpMatchmaking has to create the service first; until then the report methods do nothing. The
 * state report works on a copy of the settings and replaces internal area and game type names with
 * localized text where the table has it.
 */
#include "net/CNetworkManager.h"

#include "core/LocalizedText.h"
#include "net/CNetServer.h"
#include "platform/Matchmaking.h"
#include "platform/TextCodePage.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* GAME_VERSION = "v.1.2.5";

// The key's text when the table has it, else the fallback.
std::string TextOr(const std::string& strKey, const std::string& strFallback)
{
    const std::u16string strText = GetLocalizedText(strKey.c_str());
    // A key the table lacks reads as itself.
    if (strText == Platform::NarrowToWide(strKey))
        return Platform::NarrowToUtf8(strFallback);
    return Platform::WideToUtf8(strText);
}
} // namespace

void CNetworkManager::SetUpMatchmaking(int nNetMode)
{
    if ((nNetMode != 1 && nNetMode != 2) || m_pPeer != nullptr || !Platform::CMatchmaking::IsAvailable())
        return;
    m_pPeer = std::make_unique<Platform::CMatchmaking>();
}

void CNetworkManager::ReportMatchmakingState()
{
    if (m_pPeer == nullptr || m_pServer == nullptr)
        return;
    const SServerInfo info = m_pServer->CopyServerInfo();
    // Starting from the service's current report keeps the fields that are not set below.
    Platform::SMatchmakingReport report = m_pPeer->GetReport();
    report.m_strGameVersion = GAME_VERSION;
    // strnlen stops at the array's end, so a name that fills it without a terminator is still read
    // within bounds.
    const std::string strArea(info.m_szArea, strnlen(info.m_szArea, sizeof(info.m_szArea)));
    report.m_strMapName =
        strArea.empty() ? std::string() : TextOr("Menu_Multiplayer_AreaName_" + strArea, strArea);
    char szKey[48];
    std::snprintf(szKey, sizeof(szKey), "Menu_Multiplayer_GameType%d", static_cast<int>(info.m_nGameType));
    report.m_strGameType = TextOr(szKey, std::to_string(info.m_nGameType));
    // The players who take part: the occupied slots, not a fixed number.
    int nPlayers = 0;
    // Bounded by the slot array as well as by the stated count. With a count of 3 and one of those
    // slots gone, 2 is reported.
    for (uint32_t n = 0; n < info.m_dwPlayers && n < static_cast<uint32_t>(NET_SLOTS); ++n)
        if (!info.m_aSlots[n].m_bGone)
            ++nPlayers;
    report.m_nPlayers = nPlayers;
    report.m_wHostPort = m_pServer->GetPort();
    m_pPeer->ReportChanged(report);
}

void CNetworkManager::ReportMatchmakingMaxPlayers(int nMaxPlayers)
{
    if (m_pPeer != nullptr)
        m_pPeer->ReportMaxPlayers(nMaxPlayers);
}

void CNetworkManager::ReportMatchmakingStarted()
{
    if (m_pPeer != nullptr)
        m_pPeer->ReportStarted();
}
