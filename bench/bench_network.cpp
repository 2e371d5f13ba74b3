// The network core: the message codec, the host's state batches and send queues, a client applying
// a batch and its ordered delivery, and the bytes a client receives in a battle. The sessions talk
// over the in-memory transport, so only the game's own work is measured.

#include "app/CApp.h"
#include "core/CoreServices.h"
#include "movement/CUnit.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/GameSettings.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/StateUpdateMessages.h"
#include "net/WireBytes.h"
#include "platform/NetTransportFake.h"
#include "render/CModel.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr double FRAME = 1.0 / 30.0;

// ---- The codec ----

// One message of every fixed-size type packed from its words and unpacked again.
void BM_PackUnpack(benchmark::State& state)
{
    struct SCase
    {
        int32_t m_nType;
        std::vector<uint32_t> m_aWords;
        std::vector<std::vector<uint8_t>> m_aRecords;
        std::vector<const uint8_t*> m_apRecords;
        std::vector<uint8_t> m_aBuffer;
    };
    std::vector<SCase> aCases;
    for (const SNetMessageSpec& spec : GetNetCatalogue())
    {
        if (spec.m_bVariable || spec.m_nType == MSG_SERVER_INFO)
            continue;
        SCase& c = aCases.emplace_back();
        c.m_nType = spec.m_nType;
        for (const SNetField& field : spec.m_Fields)
        {
            if (field.m_eKind == nfRECORD)
                c.m_aRecords.emplace_back(field.m_wCount, uint8_t(7));
            else
                for (uint16_t i = 0; i < field.m_wCount; ++i)
                    c.m_aWords.push_back(i + 3u);
        }
        for (const auto& aRecord : c.m_aRecords)
            c.m_apRecords.push_back(aRecord.data());
        c.m_aBuffer.resize(spec.m_wSize);
    }
    SNetUnpacked unpacked;
    for (auto _ : state)
        for (SCase& c : aCases)
        {
            PackNetMessage(c.m_nType, c.m_aWords, c.m_apRecords, c.m_aBuffer.data(), c.m_aBuffer.size());
            UnpackNetMessage(c.m_aBuffer.data(), c.m_aBuffer.size(), unpacked);
            benchmark::DoNotOptimize(unpacked.m_adwWords[0]);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(aCases.size()));
}
BENCHMARK(BM_PackUnpack);

// The game settings with ten named slots written and read back.
void BM_PackUnpackServerInfo(benchmark::State& state)
{
    SServerInfo info;
    info.m_dwPlayers = NET_SLOTS;
    for (int i = 0; i < NET_SLOTS; ++i)
        info.m_aSlots[i].SetName("A player of ten");
    std::vector<uint8_t> aBuffer(SERVER_INFO_SIZE);
    SServerInfo back;
    for (auto _ : state)
    {
        WriteServerInfo(info, aBuffer.data());
        ReadServerInfo(aBuffer.data(), back);
        benchmark::DoNotOptimize(back.m_dwPlayers);
    }
}
BENCHMARK(BM_PackUnpackServerInfo);

// ---- A host with its units and clients on the in-memory network ----

constexpr int UNITS = 400;

// The sample game with 400 knights, two armies of 200 facing each other: made once, and again for
// each battle (which moves and kills them).
struct SNetWorld
{
    std::unique_ptr<CUnitTestGame> m_pGame = std::make_unique<CUnitTestGame>();
    std::vector<CEntity*> m_apUnits;

    SNetWorld()
    {
        if (!m_pGame->Started())
            return;
        m_pGame->ClearArea(60.0f, 60.0f, 50.0f);
        for (int i = 0; i < UNITS; ++i)
        {
            const int nSide = i % 2;
            const float x = 20.0f + 2.0f * float((i / 2) % 20) + (nSide == 0 ? 0.0f : 40.0f);
            const float y = 30.0f + 2.0f * float((i / 2) / 20);
            if (CEntity* p = m_pGame->Spawn("Aldor_Knight", 1 + nSide, x, y))
                m_apUnits.push_back(p);
        }
    }
};

std::unique_ptr<SNetWorld>& WorldHolder()
{
    static std::unique_ptr<SNetWorld> s_pWorld;
    return s_pWorld;
}

SNetWorld& World()
{
    if (WorldHolder() == nullptr)
        WorldHolder() = std::make_unique<SNetWorld>();
    return *WorldHolder();
}

void MakeWorldAfresh()
{
    WorldHolder().reset();
    World();
}

bool Ready(benchmark::State& state)
{
    if (World().m_apUnits.size() == size_t(UNITS))
        return true;
    state.SkipWithError("the units could not be made");
    return false;
}

// What a client's bytes are made of: the batches' fixed parts and records, and everything else.
// A record is sorted against the last one of the same unit that arrived.
struct SByteMakeUp
{
    // Bytes.
    double m_dBatchFixed = 0.0, m_dPositions = 0.0, m_dAnimationHeaders = 0.0, m_dAnimationStates = 0.0;
    double m_dOther = 0.0;
    // Position records: the first of a unit, the same bytes again, only the angles changed, only
    // the place, both.
    double m_dPosFirst = 0.0, m_dPosSame = 0.0, m_dPosAngles = 0.0, m_dPosPlace = 0.0, m_dPosBoth = 0.0;
    // Animation records: the first of a unit, the same bytes again, the same size (values moved),
    // another size (an entry came or went).
    double m_dAnimFirst = 0.0, m_dAnimSame = 0.0, m_dAnimValues = 0.0, m_dAnimEntries = 0.0;
    std::map<uint32_t, std::array<uint8_t, POSITION_RECORD_SIZE>> m_LastPosition;
    std::map<uint32_t, std::vector<uint8_t>> m_LastAnimation;
    // The other messages' bytes by type.
    std::map<int, double> m_OtherByType;

    void Count(const uint8_t* pData, size_t nSize)
    {
        SStateBatchView view;
        if (nSize < NET_MESSAGE_HEADER_SIZE || pData[1] != MSG_STATE_UPDATE ||
            !ParseStateBatch(pData, nSize, view))
        {
            if (nSize >= NET_MESSAGE_HEADER_SIZE)
                m_OtherByType[pData[1]] += static_cast<double>(nSize);
            m_dOther += static_cast<double>(nSize);
            return;
        }
        m_dBatchFixed += static_cast<double>(STATE_UPDATE_FIXED_SIZE);
        m_dPositions += static_cast<double>(view.m_dwPositions * POSITION_RECORD_SIZE);
        for (uint32_t i = 0; i < view.m_dwPositions; ++i)
        {
            const uint8_t* p = view.m_pPositions + size_t(i) * POSITION_RECORD_SIZE;
            const uint32_t dwId = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
            auto it = m_LastPosition.find(dwId);
            if (it == m_LastPosition.end())
                ++m_dPosFirst;
            else
            {
                const bool bAngles = std::memcmp(it->second.data() + 3, p + 3, 3) != 0;
                const bool bPlace = std::memcmp(it->second.data() + 6, p + 6, 6) != 0;
                ++(bAngles ? (bPlace ? m_dPosBoth : m_dPosAngles) : (bPlace ? m_dPosPlace : m_dPosSame));
            }
            std::memcpy(m_LastPosition[dwId].data(), p, POSITION_RECORD_SIZE);
        }
        CAnimationRecordReader records(view);
        uint32_t dwId = 0;
        const uint8_t* pState = nullptr;
        size_t nState = 0;
        while (records.Next(dwId, pState, nState))
        {
            m_dAnimationHeaders += static_cast<double>(ANIMATION_RECORD_HEADER_SIZE);
            m_dAnimationStates += static_cast<double>(nState);
            auto it = m_LastAnimation.find(dwId);
            if (it == m_LastAnimation.end())
                ++m_dAnimFirst;
            else if (it->second.size() != nState)
                ++m_dAnimEntries;
            else
                ++(std::memcmp(it->second.data(), pState, nState) == 0 ? m_dAnimSame : m_dAnimValues);
            m_LastAnimation[dwId].assign(pState, pState + nState);
        }
    }
    void Report(benchmark::State& state, double dSeconds) const
    {
        const std::pair<const char*, double> aFigures[] = {{"mk_batch_fixed_Bps", m_dBatchFixed},
                                                           {"mk_positions_Bps", m_dPositions},
                                                           {"mk_anim_headers_Bps", m_dAnimationHeaders},
                                                           {"mk_anim_states_Bps", m_dAnimationStates},
                                                           {"mk_other_Bps", m_dOther},
                                                           {"pos_first_ps", m_dPosFirst},
                                                           {"pos_same_ps", m_dPosSame},
                                                           {"pos_angles_ps", m_dPosAngles},
                                                           {"pos_place_ps", m_dPosPlace},
                                                           {"pos_both_ps", m_dPosBoth},
                                                           {"anim_first_ps", m_dAnimFirst},
                                                           {"anim_same_ps", m_dAnimSame},
                                                           {"anim_values_ps", m_dAnimValues},
                                                           {"anim_entries_ps", m_dAnimEntries}};
        for (const auto& [pName, dValue] : aFigures)
            state.counters[pName] = dValue / dSeconds;
        for (const auto& [nType, dBytes] : m_OtherByType)
            state.counters["mk_type" + std::to_string(nType) + "_Bps"] = dBytes / dSeconds;
    }
};

// A client that counts what reaches its transport and applies nothing of the state batches (the
// host's world is its world here).
class CCountingClient : public CNetClient
{
public:
    void OnReceive(uint32_t dwPeer, const uint8_t* pData, size_t nSize) override
    {
        m_qwBytes += nSize;
        if (m_bMakeUp)
            m_MakeUp.Count(pData, nSize);
        CNetClient::OnReceive(dwPeer, pData, nSize);
    }
    bool m_bMakeUp = false;
    SByteMakeUp m_MakeUp;
    bool HandleReceived(const uint8_t* pMessage, size_t nSize) override
    {
        if (nSize >= NET_MESSAGE_HEADER_SIZE && pMessage[1] == MSG_STATE_UPDATE)
            return true;
        return CNetClient::HandleReceived(pMessage, nSize);
    }
    uint64_t m_qwBytes = 0;
};

// A hosted game whose clients have all started: the game's own host (the one the unit code sends
// through), its state and refresh lists holding the world's units.
class CHostedBench
{
public:
    CHostedBench(int nClients, int nNetworkSpeed)
    {
        m_SavedClock = g_AppClock;
        g_AppClock = SAppClock{};
        g_AppClock.dTime = 100.0;
        m_pServer = World().m_pGame->MakeHost();
        m_pServer->Host(m_Network.CreateTransport(), 0, "Host");
        m_pServer->m_pfnKillPlayerUnits = [](int) {};
        m_pServer->m_ServerInfo.m_nNetworkSpeed = nNetworkSpeed;
        for (CEntity* pUnit : World().m_apUnits)
        {
            m_pServer->AddToStateList(pUnit);
            m_pServer->AddToRefreshList(pUnit);
        }
        for (int i = 0; i < nClients; ++i)
        {
            auto& pClient = m_apClients.emplace_back(std::make_unique<CCountingClient>());
            pClient->m_pfnIsInGameState = [] { return true; };
            pClient->m_pfnNotice = [](const std::string&) {};
            pClient->Connect(m_Network.CreateTransport(), "127.0.0.1", m_pServer->GetPort(), "Client");
        }
        Frames(3);
        m_pServer->StartGame();
        m_pServer->m_ServerInfo.m_aSlots[0].m_bStarted = 1;
        Frames(3);
        for (auto& pClient : m_apClients)
        {
            pClient->m_LocalPlayer.m_bStarted = 1;
            pClient->SendPlayerInfo();
        }
        Frames(3);
    }
    ~CHostedBench()
    {
        m_pServer->ClearUnitLists();
        m_apClients.clear();
        World().m_pGame->MakeSinglePlayer();
        g_AppClock = m_SavedClock;
    }
    bool Ready() const { return m_pServer->AreAllSlotsStarted() && m_pServer->IsGameStarted(); }

    // The clock moves a frame; the host sends the frame's messages.
    void HostFrame(double dFrame)
    {
        g_AppClock.dFrameTime = dFrame;
        g_AppClock.dTime += dFrame;
        m_pServer->BeginFrame();
        m_pServer->RefreshUnits(g_AppClock.dTime);
        m_pServer->SendStateUpdates(dFrame);
        m_pServer->EndFrame();
    }
    // The network carries a frame's messages and the clients take them (and confirm).
    void Deliver(double dFrame)
    {
        m_Network.Advance(static_cast<uint32_t>(dFrame * 1000.0));
        for (auto& pClient : m_apClients)
            pClient->Update();
        m_Network.Advance(1);
    }
    void Frames(int nFrames)
    {
        for (int i = 0; i < nFrames; ++i)
        {
            HostFrame(FRAME);
            Deliver(FRAME);
        }
    }

    Platform::CFakeNetwork m_Network{11};
    CNetServer* m_pServer = nullptr;
    std::vector<std::unique_ptr<CCountingClient>> m_apClients;
    SAppClock m_SavedClock;
};

// One slot's batch of 400 units, every record due (more than a second since the last).
void BM_StateBatch(benchmark::State& state)
{
    if (!Ready(state))
        return;
    CHostedBench bench(1, 0);
    if (!bench.Ready())
    {
        state.SkipWithError("the client did not start");
        return;
    }
    for (auto _ : state)
    {
        g_AppClock.dTime += 1.1;
        bench.m_pServer->SendStateUpdates(FRAME);
        state.PauseTiming();
        bench.m_pServer->TransmissionPass();
        bench.Deliver(FRAME);
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bench.m_pServer->GetLastStateBatch(1).m_dwSize);
}
BENCHMARK(BM_StateBatch)->Arg(UNITS)->Unit(benchmark::kMicrosecond);

// A host's whole network frame (refresh, batches, queues, the pass) for 1 and 9 clients, every
// unit moved since the last frame.
void BM_HostFrameSend(benchmark::State& state)
{
    if (!Ready(state))
        return;
    CHostedBench bench(static_cast<int>(state.range(1)), 0);
    if (!bench.Ready())
    {
        state.SkipWithError("the clients did not start");
        return;
    }
    float fStep = 0.05f;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (CEntity* pUnit : World().m_apUnits)
            pUnit->m_vOrigin.x += fStep;
        fStep = -fStep;
        state.ResumeTiming();
        bench.HostFrame(FRAME);
        state.PauseTiming();
        bench.Deliver(FRAME);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HostFrameSend)->Args({UNITS, 1})->Args({UNITS, 9})->Unit(benchmark::kMicrosecond);

// The pass over 9 slots' 300 unconfirmed guaranteed messages each, none yet due again.
void BM_PendingPass(benchmark::State& state)
{
    Platform::CFakeNetwork network(5);
    CNetServer server;
    server.m_pfnKillPlayerUnits = [](int) {};
    server.Host(network.CreateTransport(), 0, "Host");
    std::vector<std::unique_ptr<CNetClient>> apClients;
    for (int i = 0; i < Platform::NET_MAX_CLIENTS; ++i)
    {
        apClients.push_back(std::make_unique<CNetClient>());
        apClients.back()->Connect(network.CreateTransport(), "127.0.0.1", server.GetPort(), "Client");
    }
    for (int i = 0; i < 3; ++i)
    {
        server.Update();
        network.Advance(10);
        for (auto& pClient : apClients)
            pClient->Update();
        network.Advance(10);
    }
    server.Update();
    server.ClearOutbox();
    std::vector<uint8_t> aMessage(12, 0);
    for (int nSlot = 1; nSlot <= Platform::NET_MAX_CLIENTS; ++nSlot)
        for (int i = 0; i < 300; ++i)
            server.SendToSlot(nSlot, 15, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
    server.TransmissionPass();
    if (server.GetPendingGuaranteedCount() != 9u * 300u)
    {
        state.SkipWithError("the messages are not pending");
        return;
    }
    for (auto _ : state)
        server.TransmissionPass();
}
BENCHMARK(BM_PendingPass)->Unit(benchmark::kMicrosecond);

// ---- The client ----

// A batch of the 400 units' placements and animation states applied to their mirrors.
void BM_ClientApplyBatch(benchmark::State& state)
{
    if (!Ready(state))
        return;
    CNetClient* pClient = World().m_pGame->MakeClient();
    const SBoundingBox box = g_pWorld->m_Bounds;
    CStateBatchWriter writer;
    writer.Begin(0);
    std::vector<uint8_t> aState;
    for (CEntity* pUnit : World().m_apUnits)
    {
        uint8_t abyRecord[POSITION_RECORD_SIZE] = {};
        CVector3 vMoved = pUnit->m_vOrigin;
        vMoved.x += 0.5f;
        PackPositionRecord(pUnit->m_dwId, vMoved, pUnit->m_mOrientation, box, abyRecord);
        writer.AddPosition(abyRecord);
    }
    for (CEntity* pUnit : World().m_apUnits)
        if (CModel* pModel = pUnit->GetCurrentModel())
        {
            aState.resize(static_cast<size_t>(pModel->GetAnimationStateSize()));
            pModel->PackAnimationState(aState.data());
            writer.AddAnimation(pUnit->m_dwId, aState.data(), aState.size());
        }
    std::vector<uint8_t> aBatch = writer.Finish();
    FillNetHeader(aBatch.data(), MSG_STATE_UPDATE, false, 0, 1);
    if (!pClient->DispatchMessage(aBatch.data(), aBatch.size()))
        state.SkipWithError("the batch was refused");
    for (auto _ : state)
        benchmark::DoNotOptimize(pClient->DispatchMessage(aBatch.data(), aBatch.size()));
    state.counters["bytes"] = static_cast<double>(aBatch.size());
    World().m_pGame->MakeSinglePlayer();
}
BENCHMARK(BM_ClientApplyBatch)->Arg(UNITS)->Unit(benchmark::kMicrosecond);

// Guaranteed messages arriving in swapped pairs (1, 0, 3, 2, ...): each is confirmed, the early
// one waits, and both are applied in order.
void BM_OrderedDelivery(benchmark::State& state)
{
    if (!Ready(state))
        return;
    CNetClient* pClient = World().m_pGame->MakeClient();
    constexpr int BATCH = 256;
    std::vector<std::vector<uint8_t>> aMessages(BATCH, std::vector<uint8_t>(12, 0));
    uint32_t dwNext = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < BATCH; ++i)
        {
            const uint32_t dwSequence = dwNext + static_cast<uint32_t>(i ^ 1);
            FillNetHeader(aMessages[i].data(), 15, true, 0, 1);
            PutWireU32(aMessages[i].data() + 4, dwSequence);
            PutWireU32(aMessages[i].data() + 8, 0xABCDEu);
        }
        dwNext += BATCH;
        pClient->ClearOutbox();
        state.ResumeTiming();
        for (const auto& aMessage : aMessages)
            pClient->HandleReceived(aMessage.data(), aMessage.size());
    }
    if (pClient->GetExpectedSequence() != dwNext)
        state.SkipWithError("the messages were not applied in order");
    state.SetItemsProcessed(state.iterations() * BATCH);
    World().m_pGame->MakeSinglePlayer();
}
BENCHMARK(BM_OrderedDelivery);

// ---- The bytes of a battle ----

// 60 s of host frames (30 a second) while the two armies march on each other and fight, at network
// speed 1 (walkers left to their walk messages) and 0: the bytes one client receives a second, what
// they are made of (the "mk_" byte counters and the record counts a second), and what batches of
// every unit every frame would have taken.
void BM_ReplicationBandwidth(benchmark::State& state)
{
    if (!Ready(state))
        return;
    constexpr int SECONDS = 60;
    const int nSpeed = static_cast<int>(state.range(1));
    double dBytesPerSecond = 0.0, dEveryFramePerSecond = 0.0, dMoved = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        MakeWorldAfresh();
        if (World().m_apUnits.size() != size_t(UNITS))
        {
            state.SkipWithError("the units could not be made");
            return;
        }
        // Each army marches through the other's place.
        for (size_t i = 0; i < World().m_apUnits.size(); ++i)
        {
            CEntity* pUnit = World().m_apUnits[i];
            const SNavPoint goal(pUnit->m_vOrigin.x + (i % 2 == 0 ? 40.0f : -40.0f), pUnit->m_vOrigin.y,
                                 pUnit->m_vOrigin.z);
            if (CAICinematic* pAI = pUnit->GetAICinematic())
                pAI->SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &goal, 0, false, 0);
        }
        CHostedBench bench(1, nSpeed);
        std::vector<CVector3> aStart;
        for (CEntity* pUnit : World().m_apUnits)
            aStart.push_back(pUnit->m_vOrigin);
        if (!bench.Ready())
        {
            state.SkipWithError("the client did not start");
            return;
        }
        const uint64_t qwStart = bench.m_apClients[0]->m_qwBytes;
        bench.m_apClients[0]->m_bMakeUp = true;
        double dEveryFrame = 0.0;
        state.ResumeTiming();
        for (int nFrame = 0; nFrame < SECONDS * 30; ++nFrame)
        {
            World().m_pGame->SetGameTime(double(nFrame + 1) * FRAME);
            double dAll = static_cast<double>(STATE_UPDATE_FIXED_SIZE);
            for (CEntity* pUnit : World().m_apUnits)
            {
                if (EntityRefs::IsDeadOrDying(pUnit))
                    continue;
                pUnit->Update(static_cast<float>(FRAME), static_cast<float>(FRAME));
                dAll += static_cast<double>(POSITION_RECORD_SIZE + ANIMATION_RECORD_HEADER_SIZE);
                if (CModel* pModel = pUnit->GetCurrentModel())
                    dAll += static_cast<double>(pModel->GetAnimationStateSize());
            }
            dEveryFrame += dAll;
            bench.HostFrame(FRAME);
            bench.Deliver(FRAME);
        }
        state.PauseTiming();
        dBytesPerSecond = static_cast<double>(bench.m_apClients[0]->m_qwBytes - qwStart) / SECONDS;
        dEveryFramePerSecond = dEveryFrame / SECONDS;
        bench.m_apClients[0]->m_MakeUp.Report(state, SECONDS);
        dMoved = 0.0;
        for (size_t i = 0; i < aStart.size(); ++i)
            dMoved += (World().m_apUnits[i]->m_vOrigin - aStart[i]).Length() > 2.0f ? 1.0 : 0.0;
        World().m_pGame->SetGameTime(0.0);
        state.ResumeTiming();
    }
    state.counters["client_bytes_per_second"] = dBytesPerSecond;
    state.counters["every_frame_bytes_per_second"] = dEveryFramePerSecond;
    // How many of the units the battle moved more than 2 units: a check on the scene, not a figure.
    state.counters["units_moved"] = dMoved;
}
BENCHMARK(BM_ReplicationBandwidth)
    ->Args({UNITS, 1})
    ->Args({UNITS, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
