// Which records a host's state batch carries to each client: every batch of a long, varied game
// against a plain builder written here (each slot's last sent bytes, times and model kept apart,
// the message put together by the batch writer), and a model made again in a freed model's room.

#include "app/CApp.h"
#include "core/CoreServices.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/StateUpdateMessages.h"
#include "platform/NetTransportFake.h"
#include "render/CModel.h"
#include "render/CModelTemplate.h"
#include "support/StateBatchRecorder.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace
{
// The plain builder: for each unit of the list and each slot, what went there last, kept whole.
class CReferenceBatches
{
public:
    static constexpr int SLOTS = 4; // slot 0 is the host's

    void Add(CEntity* pEntity) { m_aUnits.push_back(SUnit{pEntity, {}, {}}); }
    const std::vector<CEntity*> Units() const
    {
        std::vector<CEntity*> a;
        for (const SUnit& unit : m_aUnits)
            a.push_back(unit.m_pEntity);
        return a;
    }

    // What each slot's batch of this frame would be; Commit keeps what a slot was sent.
    void Prepare(const uint32_t* adwEcho, const bool* abFirst, double dNow, double dGameNow)
    {
        std::erase_if(m_aUnits, [](const SUnit& unit)
                      { return unit.m_pEntity->IsRemoved() || unit.m_pEntity->m_dwId == 0; });
        const SBoundingBox box = g_pWorld->m_Bounds;
        for (int nSlot = 1; nSlot < SLOTS; ++nSlot)
        {
            CStateBatchWriter writer;
            writer.Begin(adwEcho[nSlot]);
            std::vector<uint8_t> aAnimations;
            for (SUnit& unit : m_aUnits)
            {
                CEntity& entity = *unit.m_pEntity;
                SSent& sent = unit.m_aSent[nSlot];
                SSent& next = unit.m_aNext[nSlot];
                next = sent;
                if (abFirst[nSlot])
                    next.m_dPositionTime = next.m_dAnimationTime = -1.0;
                uint8_t abyPosition[POSITION_RECORD_SIZE];
                if (!entity.IsShadowCaster() && entity.m_pParent == nullptr &&
                    PackPositionRecord(entity.m_dwId, entity.m_vOrigin, entity.m_mOrientation, box,
                                       abyPosition))
                {
                    const std::vector<uint8_t> aNow(abyPosition, abyPosition + POSITION_RECORD_SIZE);
                    if (next.m_dPositionTime < 0.0 || dNow - next.m_dPositionTime >= 1.0 ||
                        aNow != next.m_aPosition)
                    {
                        writer.AddPosition(abyPosition);
                        next.m_aPosition = aNow;
                        next.m_dPositionTime = dNow;
                    }
                }
                const CModel* pModel = entity.IsNotScenery() ? entity.GetCurrentModel() : nullptr;
                if (pModel == nullptr)
                    continue;
                std::vector<uint8_t> aState(static_cast<size_t>(pModel->GetAnimationStateSize()));
                pModel->PackAnimationState(aState.data());
                bool bDue = next.m_dAnimationTime < 0.0 || dNow - next.m_dAnimationTime >= 1.0 ||
                            next.m_qwModel != pModel->GetSerial() || aState != next.m_aAnimation;
                if (bDue && next.m_dAnimationTime >= 0.0 && dNow - next.m_dAnimationTime < 1.0 &&
                    next.m_qwModel == pModel->GetSerial() && aState.size() == next.m_aAnimation.size())
                    bDue = !pModel->IsAnimationStatePlayedOn(
                        next.m_aAnimation.data(), next.m_aAnimation.size(), aState.data(), aState.size(),
                        dGameNow - next.m_dAnimationGameTime);
                if (!bDue)
                    continue;
                writer.AddAnimation(entity.m_dwId, aState.data(), aState.size());
                next.m_aAnimation = aState;
                next.m_dAnimationTime = dNow;
                next.m_dAnimationGameTime = dGameNow;
                next.m_qwModel = pModel->GetSerial();
            }
            m_aaBatch[nSlot] = writer.Finish();
        }
    }
    // The slot's batch went: its records are now what it was sent.
    std::vector<uint8_t> Commit(int nSlot)
    {
        for (SUnit& unit : m_aUnits)
            unit.m_aSent[nSlot] = unit.m_aNext[nSlot];
        return m_aaBatch[nSlot];
    }

private:
    struct SSent
    {
        std::vector<uint8_t> m_aPosition, m_aAnimation;
        double m_dPositionTime = -1.0, m_dAnimationTime = -1.0, m_dAnimationGameTime = 0.0;
        uint64_t m_qwModel = 0;
    };
    struct SUnit
    {
        CEntity* m_pEntity;
        SSent m_aSent[SLOTS], m_aNext[SLOTS];
    };
    std::vector<SUnit> m_aUnits;
    std::vector<uint8_t> m_aaBatch[SLOTS];
};

// Bytes 0 to 7 are the sender's header; the rest must match.
bool SameBatch(const std::vector<uint8_t>& aHeard, const std::vector<uint8_t>& aExpected)
{
    return aHeard.size() == aExpected.size() && aHeard.size() >= 8 && aHeard[1] == aExpected[1] &&
           std::memcmp(aHeard.data() + 8, aExpected.data() + 8, aHeard.size() - 8) == 0;
}

class HostStateBatchRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedClock = g_AppClock;
        g_AppClock = SAppClock{};
        g_AppClock.dTime = 100.0;
        ASSERT_TRUE(m_Game.Started());
        m_Game.ClearArea(80.0f, 80.0f, 40.0f);
        m_Game.MakeSinglePlayer();
        ASSERT_TRUE(m_Server.Host(m_Network.CreateTransport(), 0, "Alice"));
        m_Server.m_pfnKillPlayerUnits = [](int) {};
        for (auto& pClient : m_apClients)
        {
            pClient = std::make_unique<CStateBatchRecorder>();
            pClient->m_pfnIsInGameState = [] { return true; };
            ASSERT_TRUE(
                pClient->Connect(m_Network.CreateTransport(), "127.0.0.1", m_Server.GetPort(), "Bob"));
        }
        Frames(3);
        m_Server.StartGame();
        m_Server.m_ServerInfo.m_aSlots[0].m_bStarted = 1;
        Frames(3);
        for (auto& pClient : m_apClients)
        {
            pClient->m_LocalPlayer.m_bStarted = 1;
            pClient->SendPlayerInfo();
        }
        Frames(3);
        ASSERT_TRUE(m_Server.AreAllSlotsStarted());
    }
    void TearDown() override
    {
        m_Server.ClearUnitLists();
        g_AppClock = m_SavedClock;
    }

    void Frames(int nFrames, double dFrame = 0.033)
    {
        for (int i = 0; i < nFrames; ++i)
        {
            g_AppClock.dFrameTime = dFrame;
            g_AppClock.dTime += dFrame;
            m_Server.BeginFrame();
            m_Server.SendStateUpdates(dFrame);
            m_Server.EndFrame();
            m_Network.Advance(static_cast<uint32_t>(dFrame * 1000.0));
            for (auto& pClient : m_apClients)
                pClient->Update();
        }
    }

    SAppClock m_SavedClock;
    CUnitTestGame m_Game;
    Platform::CFakeNetwork m_Network{11};
    CNetServer m_Server;
    std::unique_ptr<CStateBatchRecorder> m_apClients[CReferenceBatches::SLOTS - 1];
};

// 600 frames of a game that changes under the batches: units move and turn, their animations
// start, stop, fade, jump and play on, units join and leave the list (a removed unit's id is given
// to a new one), frames of every length, one slot hears nothing for a while and another starts
// again from nothing. Every batch each client hears is the plain builder's, byte for byte.
TEST_F(HostStateBatchRecords, EveryBatchHoldsWhatThePlainBuilderSends)
{
    uint32_t nSeed = 4242;
    const auto next = [&nSeed](uint32_t n)
    {
        nSeed = nSeed * 1103515245u + 12345u;
        return (nSeed >> 16) % n;
    };
    CReferenceBatches reference;
    std::vector<CEntity*> apUnits;
    const auto spawn = [&](uint32_t dwId)
    {
        const int nType = g_GameTables.m_pUnitDescriptions->GetIndexByName("Aldor_Knight");
        const float x = 50.0f + static_cast<float>(next(60)), y = 50.0f + static_cast<float>(next(60));
        if (dwId == 0)
            dwId = g_GameTables.m_pThingRegistry->NewId();
        CEntity* pUnit = SpawnEntity(nType, dwId, CEntity::OnGround(CVector3(x, y, 0.0f)), CMatrix3(), 1,
                                     false, false, true, false, false, false);
        ASSERT_NE(pUnit, nullptr);
        ASSERT_EQ(pUnit->m_dwId, dwId);
        m_Server.AddToStateList(pUnit);
        reference.Add(pUnit);
        apUnits.push_back(pUnit);
    };
    for (int i = 0; i < 24; ++i)
        spawn(0);
    CModel* pFirst = apUnits[0]->GetCurrentModel();
    ASSERT_NE(pFirst, nullptr);
    std::vector<uint32_t> anAnimations;
    for (int i = 0; i < pFirst->GetTemplate()->GetAnimationCount() && anAnimations.size() < 6; ++i)
    {
        const uint32_t nId = pFirst->GetTemplate()->GetSlot(i).m_nId;
        if (nId < CModel::FIRST_CONTROLLER_ID || nId > CModel::LAST_CONTROLLER_ID)
            anAnimations.push_back(nId);
    }
    ASSERT_GE(anAnimations.size(), 2u);

    std::deque<std::vector<uint8_t>> aaExpected[CReferenceBatches::SLOTS];
    for (auto& pClient : m_apClients)
        pClient->m_aBatches.clear();
    std::vector<CEntity*> apGone;
    double dGame = 20.0;
    int nSilentFrames = 0;
    size_t nCompared = 0;
    int nReused = 0, nSilences = 0, nRestarts = 0;
    for (int nFrame = 0; nFrame < 600; ++nFrame)
    {
        // The game moves on.
        const double dFrame = next(8) == 0 ? 0.2 + 0.1 * next(5) : 0.02 + 0.005 * next(5);
        dGame += dFrame;
        m_Game.SetGameTime(dGame);
        for (CEntity* pUnit : apUnits)
        {
            CModel* pModel = pUnit->GetCurrentModel();
            const uint32_t nWhat = next(40);
            const uint32_t nAnimation = anAnimations[next(static_cast<uint32_t>(anAnimations.size()))];
            if (nWhat < 6)
                pUnit->m_vOrigin.x += 0.5f * static_cast<float>(next(3)) - 0.5f;
            else if (nWhat < 8)
            {
                CMatrix3 mTurned;
                mTurned.SetAngles(0.0f, 0.0f, 0.1f * static_cast<float>(next(60)));
                pUnit->m_mOrientation = mTurned;
            }
            else if (nWhat == 8)
                pModel->PlayAnimation(nAnimation, 0.0f, 1.0f, next(2) == 0 ? uint32_t{CModel::pfLOOP} : 0u);
            else if (nWhat == 9)
                pModel->SetAnimationWeight(nAnimation, 0.25f * static_cast<float>(next(5)));
            else if (nWhat == 10)
                pModel->StopAllAnimations();
            else if (nWhat == 11)
                pModel->SetAnimationTime(nAnimation, 0.1f * static_cast<float>(next(10)));
            else if (nWhat == 12)
                pModel->SetAnimationSpeed(nAnimation, 0.5f + 0.25f * static_cast<float>(next(5)));
            pModel->Update(static_cast<float>(dFrame), static_cast<float>(dFrame), nullptr);
        }
        // Units leave (the list drops them at its next walk) and come, some with a freed id.
        if (next(10) == 0 && apUnits.size() > 8)
        {
            const size_t n = next(static_cast<uint32_t>(apUnits.size()));
            apUnits[n]->Delete();
            apGone.push_back(apUnits[n]); // held by the world's scheduler, which never runs here
            apUnits.erase(apUnits.begin() + static_cast<std::ptrdiff_t>(n));
        }
        else if (next(10) == 0 && apUnits.size() < 40)
        {
            // A gone unit's id is given again once the host's walk has let go of the unit, as the
            // registry does once the unit is deleted.
            const std::vector<CEntity*>& apListed = m_Server.GetStateList();
            if (!apGone.empty() && next(2) == 0 &&
                std::find(apListed.begin(), apListed.end(), apGone.front()) == apListed.end())
            {
                const uint32_t dwId = apGone.front()->m_dwId;
                g_GameTables.m_pThingRegistry->RemoveEntity(dwId);
                apGone.front()->m_dwId = 0;
                apGone.erase(apGone.begin());
                spawn(dwId);
                ++nReused;
            }
            else
                spawn(0);
        }
        // Slot 2 now and then hears nothing for a while; slot 3 now and then starts again.
        SPlayerInfo& silent = m_Server.m_ServerInfo.m_aSlots[2];
        if (nSilentFrames == 0 && next(60) == 0)
        {
            nSilentFrames = 5 + static_cast<int>(next(40));
            ++nSilences;
        }
        silent.m_bConnected = nSilentFrames == 0 ? 1 : 0;
        nSilentFrames -= nSilentFrames > 0 ? 1 : 0;
        if (next(100) == 0)
        {
            m_Server.m_ServerInfo.m_aSlots[3].m_dwStateBatches = 0;
            ++nRestarts;
        }

        uint32_t adwEcho[CReferenceBatches::SLOTS] = {}, adwBefore[CReferenceBatches::SLOTS] = {};
        bool abFirst[CReferenceBatches::SLOTS] = {};
        for (int nSlot = 1; nSlot < CReferenceBatches::SLOTS; ++nSlot)
        {
            adwEcho[nSlot] = m_Server.GetSlot(nSlot).m_dwOrderEcho;
            adwBefore[nSlot] = m_Server.GetSlot(nSlot).m_dwStateBatches;
            abFirst[nSlot] = adwBefore[nSlot] == 0;
        }
        g_AppClock.dFrameTime = dFrame;
        g_AppClock.dTime += dFrame;
        reference.Prepare(adwEcho, abFirst, g_AppClock.dTime, ReadWorldClock().dGameTime);
        m_Server.BeginFrame();
        m_Server.SendStateUpdates(dFrame);
        m_Server.EndFrame();
        ASSERT_EQ(m_Server.GetStateList(), reference.Units()) << "frame " << nFrame;
        for (int nSlot = 1; nSlot < CReferenceBatches::SLOTS; ++nSlot)
            if (m_Server.GetSlot(nSlot).m_dwStateBatches != adwBefore[nSlot])
                aaExpected[nSlot].push_back(reference.Commit(nSlot));
        m_Network.Advance(static_cast<uint32_t>(dFrame * 1000.0));
        for (int nSlot = 1; nSlot < CReferenceBatches::SLOTS; ++nSlot)
        {
            CStateBatchRecorder& client = *m_apClients[nSlot - 1];
            client.Update();
            for (; !client.m_aBatches.empty(); client.m_aBatches.pop_front())
            {
                ASSERT_FALSE(aaExpected[nSlot].empty()) << "slot " << nSlot << " frame " << nFrame;
                ASSERT_TRUE(SameBatch(client.m_aBatches.front(), aaExpected[nSlot].front()))
                    << "slot " << nSlot << " frame " << nFrame;
                aaExpected[nSlot].pop_front();
                ++nCompared;
            }
        }
    }
    EXPECT_GT(nCompared, 1500u);
    EXPECT_GT(nReused, 0);
    EXPECT_GT(nSilences, 1);
    EXPECT_GT(nRestarts, 1);
}
} // namespace

// A unit's model freed and another made in its room (the same address) while the first played an
// animation: the new model must have the state sent, even though its bytes are what the old model
// would have played on to.
TEST_F(HostStateBatchRecords, AModelMadeInAFreedModelsRoomIsSentItsState)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 80.0f, 80.0f);
    ASSERT_NE(pKnight, nullptr);
    m_Server.AddToStateList(pKnight);
    CModel* pModel = pKnight->GetCurrentModel();
    ASSERT_NE(pModel, nullptr);
    CModelTemplate* pTemplate = pModel->GetTemplate();
    uint32_t nWalk = 0;
    for (int i = 0; i < pTemplate->GetAnimationCount() && nWalk == 0; ++i)
    {
        const uint32_t nId = pTemplate->GetSlot(i).m_nId;
        if (nId < CModel::FIRST_CONTROLLER_ID || nId > CModel::LAST_CONTROLLER_ID)
            nWalk = nId;
    }
    ASSERT_NE(nWalk, 0u);
    // The walk alone: a stopped slot with weight would not travel whole.
    pModel->StopAllAnimations();
    for (int i = 0; i < pTemplate->GetAnimationCount(); ++i)
        pModel->SetAnimationWeight(pTemplate->GetSlot(i).m_nId, 0.0f);
    ASSERT_TRUE(pModel->PlayAnimation(nWalk, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(pModel->SetAnimationWeight(nWalk, 1.0f));
    double dGame = 10.0;
    CStateBatchRecorder& client = *m_apClients[0];
    // One frame: the game's clock and the model move on, then the batch goes; whether it held the
    // knight's state.
    const auto frame = [&](CModel* pNow)
    {
        dGame += 0.033;
        m_Game.SetGameTime(dGame);
        pNow->Update(0.033f, 0.033f, nullptr);
        client.m_aBatches.clear();
        Frames(1);
        EXPECT_EQ(client.m_aBatches.size(), 1u);
        SStateBatchView view;
        if (client.m_aBatches.empty() ||
            !ParseStateBatch(client.m_aBatches.back().data(), client.m_aBatches.back().size(), view))
            return false;
        CAnimationRecordReader records(view);
        uint32_t dwId = 0;
        const uint8_t* pState = nullptr;
        size_t nState = 0;
        while (records.Next(dwId, pState, nState))
            if (dwId == pKnight->m_dwId)
                return true;
        return false;
    };
    EXPECT_TRUE(frame(pModel)) << "it started playing";
    EXPECT_FALSE(frame(pModel)) << "playing on";

    // A model made in the old one's room, taken through the same steps: the same state.
    std::vector<uint8_t> aState(static_cast<size_t>(pModel->GetAnimationStateSize()));
    pModel->PackAnimationState(aState.data());
    CModelOwner* pOwner = pModel->GetOwner();
    pTemplate->AddRef(); // the new instance's
    pModel->Destroy();
    CModel* pAgain = pTemplate->CreateInstance(pOwner);
    ASSERT_EQ(pAgain, pModel) << "the freed room is taken again";
    ASSERT_EQ(pKnight->GetCurrentModel(), pAgain);
    ASSERT_TRUE(pAgain->PlayAnimation(nWalk, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(pAgain->SetAnimationWeight(nWalk, 1.0f));
    pAgain->Update(0.033f, 0.033f, nullptr);
    pAgain->Update(0.033f, 0.033f, nullptr);
    std::vector<uint8_t> aAgain(static_cast<size_t>(pAgain->GetAnimationStateSize()));
    pAgain->PackAnimationState(aAgain.data());
    ASSERT_EQ(aAgain, aState);
    EXPECT_TRUE(frame(pAgain)) << "a new model knows of nothing sent";
    EXPECT_FALSE(frame(pAgain)) << "and then plays on";
}
