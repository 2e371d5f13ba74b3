// The lobby on the null device: a refresh of a full host lobby whose area did not change, a client's
// host list rebuilt, and a discovery answer with the matchmaking keys built and read back.

#include "support/GuiTestBed.h"
#include "support/LobbyTestSession.h"

#include "control/CCursor.h"
#include "platform/Matchmaking.h"
#include "platform/NetTransport.h"
#include "ui/menus/CLobbyScreen.h"
#include "ui/menus/CMenuManager.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// The sample fonts, a menu manager without display-mode changes and the lobby's test session.
class CLobbyBench
{
public:
    CLobbyBench()
    {
        m_Bed.Settings().SetString("Language", "English");
        m_Bed.Settings().SetBool("Debug/DisableVideoMode", true);
        m_Bed.Manager().Init();
        m_Bed.Manager().SetDrawObserver(nullptr);
        m_Bed.m_pApp->m_pCursor = new CCursor;
        m_pMenus = std::make_unique<CMenuManager>(&m_Session);
    }
    ~CLobbyBench() { m_pMenus.reset(); }

    CLobbyScreen* Lobby(bool bHost)
    {
        m_pMenus->ShowLobby(bHost, false);
        return dynamic_cast<CLobbyScreen*>(m_pMenus->GetScreen());
    }

    CGuiTestBed m_Bed;
    MenuTests::CLobbyTestSession m_Session;
    std::unique_ptr<CMenuManager> m_pMenus;
};

// A host lobby with the slots full (people and computer players, whose rows offer the most items)
// and twenty areas listed; the area stays the same, so its picture is not loaded again.
void BM_LobbyRefresh(benchmark::State& state)
{
    CLobbyBench bench;
    CLobbyScreen* pLobby = bench.Lobby(true);
    if (pLobby == nullptr)
    {
        state.SkipWithError("no lobby");
        return;
    }
    std::vector<CLobbyScreen::SPlayableArea> aAreas(20);
    for (size_t i = 0; i < aAreas.size(); ++i)
    {
        aAreas[i].m_strName = "Area" + std::to_string(i);
        aAreas[i].m_nMaxPlayers = 10;
        aAreas[i].m_abHasScript[0] = aAreas[i].m_abHasScript[3] = true;
    }
    pLobby->SetPlayableAreas(aAreas);
    MenuTests::CLobbyTestSession& session = bench.m_Session;
    for (int n = 1; n < state.range(0); ++n)
        if (n % 2 == 0)
            session.AddHuman("Player " + std::to_string(n), n % 4 == 0);
        else
            session.m_Settings.m_aSlots.push_back(
                SLobbySlot{"Computer " + std::to_string(n), true, false, true, false, 1, n % 8});
    session.m_Settings.m_strArea = "Area3";
    pLobby->m_nAreaMaxPlayers = 10;
    pLobby->Refresh();
    for (auto _ : state)
        pLobby->Refresh();
}
BENCHMARK(BM_LobbyRefresh)->Arg(10)->Unit(benchmark::kMicrosecond);

// A client's host list made again from the search's answers.
void BM_HostListRefresh(benchmark::State& state)
{
    CLobbyBench bench;
    CLobbyScreen* pLobby = bench.Lobby(false);
    if (pLobby == nullptr)
    {
        state.SkipWithError("no lobby");
        return;
    }
    std::vector<SLobbyHost> aHosts;
    for (int i = 0; i < state.range(0); ++i)
        aHosts.push_back(
            SLobbyHost{"Game " + std::to_string(i), "10.0.0." + std::to_string(i + 1), 24730, 1});
    for (auto _ : state)
        pLobby->OnHostsEnumerated(aHosts);
}
BENCHMARK(BM_HostListRefresh)->Arg(30)->Unit(benchmark::kMicrosecond);

// The host's answer to a query with the reported keys, and the client's reading of it.
void BM_DiscoveryAnswer(benchmark::State& state)
{
    Platform::SMatchmakingReport report;
    report.m_strGameVersion = "v.1.2.5";
    report.m_strMapName = "Castelon Fields";
    report.m_strGameType = "Deathmatch";
    report.m_nPlayers = 3;
    report.m_nMaxPlayers = 4;
    report.m_wHostPort = 24730;
    const uint8_t abyNonce[4] = {1, 2, 3, 4};
    for (auto _ : state)
    {
        const std::string strAnswer =
            Platform::BuildHostAnswer(abyNonce, 7, 24730, "Alice", Platform::EncodeMatchmakingReport(report));
        Platform::SNetHostAnswer answer;
        Platform::SMatchmakingReport read;
        const bool bRead =
            Platform::ParseHostAnswer(reinterpret_cast<const uint8_t*>(strAnswer.data()), strAnswer.size(),
                                      answer) &&
            Platform::ParseMatchmakingReport(answer.m_strReport.data(), answer.m_strReport.size(), read);
        benchmark::DoNotOptimize(bRead);
        benchmark::DoNotOptimize(read.m_nPlayers);
    }
}
BENCHMARK(BM_DiscoveryAnswer);

} // namespace
