// The world's event feed and the host's replicator: a host writes the messages its clients have
// always read, byte for byte and in order, for a unit's life and a fire's; a game nobody listens to
// steps as it did.

#include "app/CApp.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "effects/WorldEvents.h"
#include "net/CNetServer.h"
#include "net/HostReplicator.h"
#include "net/NetMessages.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A listener that notes the kind of each event and hands it on to the host's replicator.
class CNotingSink final : public IWorldEventSink
{
public:
    std::vector<std::string> m_aSeen;

    bool IsListening() const override { return GetHostReplicator().IsListening(); }
    bool WantsFrequentSteps() const override { return GetHostReplicator().WantsFrequentSteps(); }
    void On(const SUnitCreatedEvent& e) override { Note("created", e); }
    void On(const SUnitReadyEvent& e) override { Note("ready", e); }
    void On(const SUnitRemovedEvent& e) override { Note("removed", e); }
    void On(const SUnitOwnerEvent& e) override { Note("owner", e); }
    void On(const SUnitAttachedEvent& e) override { Note("attached", e); }
    void On(const SUnitDetachedEvent& e) override { Note("detached", e); }
    void On(const SUnitTypeChangedEvent& e) override { Note("type", e); }
    void On(const SFlyingHitEvent& e) override { Note("hit", e); }
    void On(const SResourceQuantityEvent& e) override { Note("quantity", e); }
    void On(const SAIMirrorEvent& e) override { Note("ai", e); }
    void On(const SHealthMirrorEvent& e) override { Note("health", e); }
    void On(const SUnitPlacedEvent& e) override { Note("placed", e); }
    void On(const SUnitWalkEvent& e) override { Note("walk", e); }
    void On(const SUnitAddInfoEvent& e) override { Note("addinfo", e); }
    void On(const SWalkAnimSetEvent& e) override { Note("walkanim", e); }
    void On(const SUnitAIDeadEvent& e) override { Note("aidead", e); }
    void On(const SFireCreated& e) override { Note("fire", e); }
    void On(const SFireStoppedEvent& e) override { Note("firestopped", e); }
    void On(const SFireRemovedEvent& e) override { Note("fireremoved", e); }

private:
    template <class TEvent>
    void Note(const char* pszKind, const TEvent& event)
    {
        m_aSeen.emplace_back(pszKind);
        GetHostReplicator().On(event);
    }
};

// FNV-1a over the type, the guaranteed flag and the bytes of every message, in order.
uint64_t Digest(const std::vector<CNetServer::SMessage>& aMessages)
{
    uint64_t h = 14695981039346656037ull;
    auto add = [&h](uint8_t by) { h = (h ^ by) * 1099511628211ull; };
    for (const auto& message : aMessages)
    {
        add(static_cast<uint8_t>(message.m_nType));
        add(message.m_bGuaranteed ? 1 : 0);
        for (const uint8_t by : message.m_aBytes)
            add(by);
    }
    return h;
}

class HostReplicator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_pManager = m_Game.m_pApp->m_pWorld->m_pFireManager;
        ASSERT_NE(m_pManager, nullptr);
        m_Game.ClearArea(80.0f, 50.0f, 12.0f);
    }
    void TearDown() override { WorldEvents::Subscribe(&GetHostReplicator()); }

    // A knight made, given to another player, a fire made on the ground beside it and stopped, and
    // the knight removed. What is left to compare: the knight's and the fire's ids, and the game's
    // next random number.
    struct SOutcome
    {
        uint32_t dwKnight = 0;
        uint32_t dwFire = 0;
        int nOwner = -1;
        uint16_t wNextRandom = 0;
        bool operator==(const SOutcome&) const = default;
    };
    SOutcome PlayUnitAndFire()
    {
        SetRandomSeed(CUnitTestGame::START_SEED);
        SOutcome outcome;
        CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
        if (pKnight == nullptr)
            return outcome;
        outcome.dwKnight = pKnight->m_dwId;
        pKnight->SetTeamNumber(2);
        outcome.nOwner = pKnight->m_nOwner;
        outcome.dwFire = m_Game.m_pApp->m_pThingRegistry->NewId();
        const CVector3 vPlace(84.0f, 50.0f,
                              m_Game.m_pApp->m_pWorld->SurfaceHeightAt(CVector3(84.0f, 50.0f, 0.0f)));
        CFire* pFire = m_pManager->CreateFire(m_Game.m_pApp->m_pFireSettings->GetIndex("Fire\\Sparks.fir"),
                                              outcome.dwFire, vPlace, CVector3(0, 0, 1), CVector3(1, 0, 0),
                                              pKnight, nullptr, pKnight, 0.5f, 0.0f, -1.0f, 0, 0, nullptr);
        if (pFire == nullptr)
            return outcome;
        pFire->Stop();
        pKnight->Delete();
        outcome.wNextRandom = static_cast<uint16_t>(NextRandom());
        return outcome;
    }

    CUnitTestGame m_Game;
    CFireManager* m_pManager = nullptr;
};
} // namespace

// The messages and their bytes are those the host wrote when the units and fires sent them
// themselves (the digest was taken from that code).
TEST_F(HostReplicator, TheHostWritesTheSameMessagesInTheSameOrder)
{
    CNetServer* pServer = m_Game.MakeHost();
    CNotingSink sink;
    WorldEvents::Subscribe(&sink);
    pServer->ClearOutbox();
    const SOutcome outcome = PlayUnitAndFire();
    ASSERT_NE(outcome.dwFire, 0u);

    std::vector<int32_t> aTypes;
    for (const auto& message : pServer->GetOutbox())
        aTypes.push_back(message.m_nType);
    // The knight comes with two units hung on it, which the new owner takes too and which go with
    // it at the removal.
    constexpr int32_t MADE = MSG_ENTITY_CREATED, HUNG = MSG_ATTACH_TO_BONE, OWNER = MSG_SET_TEAM_NUMBER;
    EXPECT_EQ(aTypes, (std::vector<int32_t>{MADE, MADE, HUNG, OWNER, MADE, OWNER, HUNG, OWNER, OWNER, OWNER,
                                            OWNER, OWNER, OWNER, OWNER, MSG_FIRE_CREATED, MSG_FIRE_STOPPED,
                                            MSG_ENTITY_REMOVED, MSG_ENTITY_REMOVED, MSG_ENTITY_REMOVED}));
    EXPECT_EQ(sink.m_aSeen,
              (std::vector<std::string>{"created",     "created", "ready",    "attached", "owner", "created",
                                        "ready",       "owner",   "attached", "owner",    "ready", "owner",
                                        "owner",       "owner",   "owner",    "owner",    "owner", "fire",
                                        "firestopped", "removed", "removed",  "removed"}));
    EXPECT_EQ(outcome.nOwner, 2);
    // The three joined the host's list of placements sent every frame when they were made.
    EXPECT_EQ(pServer->GetStateList().size(), 3u);
    EXPECT_EQ(Digest(pServer->GetOutbox()), 0x6803c9959a317413ull)
        << std::hex << Digest(pServer->GetOutbox());
}

// In single play the replicator listens to nothing, and with no subscriber at all the game makes
// the same ids, owners and random numbers.
TEST_F(HostReplicator, AGameNobodyListensToStepsAlike)
{
    CNotingSink sink;
    WorldEvents::Subscribe(&sink);
    EXPECT_FALSE(WorldEvents::IsListened());
    const SOutcome withReplicator = PlayUnitAndFire();
    ASSERT_NE(withReplicator.dwFire, 0u);
    EXPECT_EQ(sink.m_aSeen.size(), 22u);

    m_Game.ClearArea(80.0f, 50.0f, 12.0f);
    WorldEvents::Subscribe(nullptr);
    EXPECT_FALSE(WorldEvents::IsListened());
    EXPECT_FALSE(WorldEvents::WantsFrequentSteps());
    SOutcome alone = PlayUnitAndFire();
    // The registry hands out new ids: compare the steps between them.
    EXPECT_EQ(alone.dwFire - alone.dwKnight, withReplicator.dwFire - withReplicator.dwKnight);
    alone.dwKnight = withReplicator.dwKnight;
    alone.dwFire = withReplicator.dwFire;
    EXPECT_EQ(alone, withReplicator);
}
