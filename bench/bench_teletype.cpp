// The message ticker and the alliance panel on the null device: drawing four lines with colour
// blocks while the cursor hovers one, adding a line (without its sound), and rebuilding the
// alliance panel's rows for nine other players.

#include "support/DoorScope.h"
#include "support/FakeHudDoors.h"
#include "support/FakeSession.h"
#include "support/GuiTestBed.h"
#include "support/UnitTestGame.h"

#include "control/CAIInputManager.h"
#include "hud/COverhead.h"
#include "hud/CTeletype.h"
#include "hud/HudServices.h"
#include "control/CAIInputManager.h"
#include "players/CAIRivalManager.h"
#include "ui/CGUIFont.h"
#include "ui/CGUIFrameWindow.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
double s_dNow = 50.0;

double BenchTime()
{
    return s_dNow;
}

std::string BenchArea()
{
    return "Ashvale";
}

void BM_TeletypeDraw(benchmark::State& state)
{
    CGuiTestBed bed;
    CGUIFont& font = bed.Manager().GetFont(0);
    if (!bed.LoadFixtureFont(font))
    {
        state.SkipWithError("the fixture font did not load");
        return;
    }
    CTeletype ticker;
    ticker.m_pfnGameTime = BenchTime;
    ticker.m_pfnCurrentArea = BenchArea;
    ticker.AddLine(u"abc dab cab bad", "Ashvale", 30.0, 0, 0, 0, true);
    ticker.AddLine(CTeletype::ComposeChatLine("abba", 0xFFFF0000u, u"ab cd ab cd ab"), "", 20.0, 0, 0, 0,
                   true);
    ticker.AddLine(u"\x01"
                   u"0,255,0\x01"
                   u"dcba\x01\x01 abcd",
                   "", 20.0, 0, 0, 0, true);
    ticker.AddLine(u"ddd ccc bbb aaa", "Tarnford", 30.0, 0, 0, 0, true);
    // A second into the lines' life: they flash.
    s_dNow = 51.0;
    // The test bed's recorder keeps every quad drawn, which a game never does: the figure is the
    // ticker's own work.
    bed.Manager().SetDrawObserver(nullptr);
    bed.Manager().Begin2D();
    for (auto _ : state)
        ticker.Draw(bed.Manager(), 10, 20, 15, 25);
    bed.Manager().End2D();
}
BENCHMARK(BM_TeletypeDraw);

void BM_TeletypeAddLine(benchmark::State& state)
{
    CTeletype ticker;
    ticker.m_pfnGameTime = BenchTime;
    ticker.m_pfnCurrentArea = BenchArea;
    const std::u16string strText = u"The gates of the eastern town are open.";
    for (auto _ : state)
        ticker.AddLine(strText, "Ashvale", 30.0, 0, 0, 0, true);
}
BENCHMARK(BM_TeletypeAddLine);

std::vector<SAllianceSlot> s_aSlots;

class CBenchSlots : public CFakeNetworkPanelSession
{
public:
    bool GetSlots(std::vector<SAllianceSlot>& aSlots) override
    {
        aSlots = s_aSlots;
        return true;
    }
};

void BM_AlliancePanelRebuild(benchmark::State& state)
{
    CUnitTestGame game;
    if (!game.Started() || g_pOverhead == nullptr || g_pOverhead->m_pAllianceFrame == nullptr)
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    game.MakeSinglePlayer();
    GetInputManager(g_pWorld->m_pAIRivalManager)->m_nPlayer = 0;
    const int nOthers = static_cast<int>(state.range(0));
    s_aSlots.assign(static_cast<size_t>(nOthers) + 1, SAllianceSlot{});
    for (size_t i = 0; i < s_aSlots.size(); ++i)
    {
        s_aSlots[i].m_nPlayerId = static_cast<int32_t>(i);
        s_aSlots[i].m_strName = "Player " + std::to_string(i);
        s_aSlots[i].m_nColor = static_cast<int32_t>(i % 8);
        if (i % 2 == 1)
            s_aSlots[i].m_aAlliances.push_back(0);
    }
    s_aSlots[0].m_aAlliances = {1, 2, 5};
    s_aSlots[0].m_abChatOff[3] = true;
    CBenchSlots slots;
    const CDoorScope<INetworkPanelSession> slotsScope(g_pNetworkPanelSession, &slots);
    CFakeSession session;
    session.m_bShared = session.m_bGameRunning = true;
    const CSessionDoorScope sessionScope(&session);
    for (auto _ : state)
        g_pOverhead->RebuildAlliancePanel();
}
BENCHMARK(BM_AlliancePanelRebuild)->Arg(9);
} // namespace
