// The computer players' root: generals by player id (none on a client), who is human (a host's
// computer slots are not), alliances and the enemy rule, the player lists of the proximity scans,
// owner changes, the update's timers and hero respawns, the position message for clients, and its
// section of a saved game (damaged sections fail and leave nothing half loaded).

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "core/CBinaryFile.h"
#include "core/Random.h"
#include "net/CNetServer.h"
#include "net/NetMessages.h"
#include "net/WireBytes.h"
#include "players/CAIGeneral.h"
#include "players/CAIReviewManager.h"
#include "players/CAIRivalManager.h"
#include "support/RivalManagerSection.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/UnitLife.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{

// Each test drives a CAIRivalManager, either one made on the stack, which keeps its lists apart
// from the running game, or the world's own, where spawned units and the net server take effect.
// The fixture starts a sample game and gives each test its own save path. Saved-game tests either
// let a manager write its section or seed one by hand with WriteSection, then read it back through
// Load, sometimes after changing bytes on disk with Bytes and WriteBytes. The unit type list goes
// first in such a file, both when writing and when reading. MakeHost, MakeClient and
// MakeSinglePlayer switch the kind of game in the middle of a test, and the same manager must then
// answer differently.
class RivalManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp keeps the test body from running, so the tests can use the
        // app and its world without checking them again.
        ASSERT_TRUE(m_Game.Started());
        m_Game.m_pApp->m_nLoadedVersion = 1 | 2 | 4 | 8; // sections read as today's saved games are
        const char* pszFolder = std::getenv("XDG_CONFIG_HOME");
        // The running test's name is part of the file name, so tests with different names don't
        // overwrite one another's section.
        m_strPath = std::string(pszFolder != nullptr ? pszFolder : "/tmp") + "/rival_manager_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sav";
    }

    CUnitDescriptionManager& Types() { return *m_Game.m_pApp->m_pUnitDescriptions; }
    CAIRivalManager& WorldRivals() { return *m_Game.m_pApp->m_pWorld->m_pAIRivalManager; }

    // The manager's section after the type list, whose remap the respawn records are read through.
    bool Save(CAIRivalManager& manager)
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
        // The chain stops at the first failure, and the result of Close counts too, so true means
        // that the types, the section and the closing all succeeded.
        return Types().SaveLoad(file, true) && manager.SaveLoad(file, true) && file.Close();
    }
    bool Load(CAIRivalManager& manager)
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_READ);
        // The types must be read before the manager, in the order Save wrote them; the other way
        // round, the manager would start reading in the middle of the type list.
        return Types().SaveLoad(file, false) && manager.SaveLoad(file, false);
    }
    std::vector<char> Bytes() const
    {
        std::ifstream in(m_strPath, std::ios::binary);
        // Stream buffer iterators hand over the raw bytes without skipping white space, which
        // formatted reading would drop. A file that can't be opened gives an empty vector.
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteBytes(const std::vector<char>& aBytes) const
    {
        // Truncating matters for the tests that write ever different lengths: no tail of an
        // earlier, longer file may stay behind the new bytes.
        std::ofstream out(m_strPath, std::ios::binary | std::ios::trunc);
        out.write(aBytes.data(), static_cast<std::streamsize>(aBytes.size()));
    }

    // A whole section after the type list (RivalManagerSection.h).
    void WriteSection(const std::vector<SRivalGeneralSeed>& aGenerals,
                      const std::vector<SHeroRespawnInfo>& aHeroes,
                      const std::vector<SAlliancePair>& aAlliances = {},
                      float fStrategicTimer = CAIRivalManager::STRATEGIC_PERIOD,
                      bool bLineOfSightCache = true)
    {
        CBinaryFile file(m_strPath.c_str(), CBinaryFile::OPEN_WRITE);
        // A fatal assertion in a helper leaves just the helper. After a failed write the calling
        // test goes on, marked as failed, and works with whatever is on disk.
        ASSERT_TRUE(Types().SaveLoad(file, true) &&
                    WriteRivalManagerSection(file, aGenerals, aHeroes, aAlliances, fStrategicTimer,
                                             bLineOfSightCache) &&
                    file.Close());
    }

    // Builds a respawn record for a knight with a fixed level and experience, which the respawn
    // test checks on the returned unit. The hit points differ between the heroes of a test, so
    // they also tell which record is which after some are dropped or reloaded.
    SHeroRespawnInfo Hero(double dTime, int nPlayer, int nHitPoints)
    {
        SHeroRespawnInfo info;
        info.m_dTimeLeft = dTime;
        info.m_nUnitType = Types().GetIndexByName("Aldor_Knight");
        info.m_nLevel = 3;
        info.m_nExperience = 2800;
        info.m_nPlayer = nPlayer;
        info.m_nHitPoints = nHitPoints;
        return info;
    }

    CUnitTestGame m_Game;
    std::string m_strPath;
};

// Copies the collected player ids into a standard vector, so that a test compares content and
// order in one step and gets both lists printed on a mismatch.
std::vector<int> Collected(const CAIRivalManager& manager, int nPlayer, bool bEnemies)
{
    CDynArray<int> aPlayers(10);
    manager.CollectPlayers(nPlayer, bEnemies, aPlayers);
    return std::vector<int>(aPlayers.begin(), aPlayers.end());
}

} // namespace

TEST_F(RivalManager, GeneralsAreOneAPlayerAndNoneOnAClient)
{
    CAIRivalManager manager;
    EXPECT_EQ(manager.GetGeneral(-1), nullptr);
    EXPECT_EQ(manager.GetOrCreateGeneral(-1, 1), nullptr);
    EXPECT_EQ(manager.GetGeneral(2), nullptr) << "a lookup makes nothing";

    CAIGeneral* pTwo = manager.GetOrCreateGeneral(2, 3);
    ASSERT_NE(pTwo, nullptr);
    // The nation is used just when the general is made: asking for player 2 again with nation 1
    // returns the same object, still of nation 3.
    EXPECT_EQ(manager.GetOrCreateGeneral(2, 1), pTwo);
    EXPECT_EQ(pTwo->GetNation(), 3) << "an existing general keeps its nation";
    EXPECT_FALSE(pTwo->IsAIOff());
    CAIGeneral* pLocal = manager.GetOrCreateGeneral(0, 1);
    EXPECT_TRUE(pLocal->IsAIOff()) << "the local player's general does not lead";
    EXPECT_EQ(manager.GetGeneral(2), pTwo);
    ASSERT_EQ(manager.GetGeneralCount(), 2);
    EXPECT_EQ(manager.GetGeneralAt(0), pTwo) << "creation order";

    // A host's humans are the players its slots hold (0 to 2 here).
    m_Game.MakeHost();
    EXPECT_TRUE(manager.IsHumanPlayer(2));
    EXPECT_FALSE(manager.IsHumanPlayer(3));
    EXPECT_FALSE(manager.IsHumanPlayer(-1));
    // Player 1 sits in a host slot, so the new general is off; player 5 is in no slot and gets one
    // that leads.
    EXPECT_TRUE(manager.GetOrCreateGeneral(1, 1)->IsAIOff());
    EXPECT_FALSE(manager.GetOrCreateGeneral(5, 1)->IsAIOff());

    m_Game.MakeClient();
    // The manager still owns its generals while the game is a client; the lookup merely hides
    // them. Back in single play the same pointer for player 2 comes out again.
    EXPECT_EQ(manager.GetGeneral(2), nullptr);
    EXPECT_EQ(manager.GetGeneral(0), nullptr);
    m_Game.MakeSinglePlayer();
    EXPECT_EQ(manager.GetGeneral(2), pTwo);
}

// Who is human: a host asks its slots, and a slot it filled with a computer player holds no person;
// single play and a client know only the local player. The units ask the same question.
TEST_F(RivalManager, AComputerPlayersSlotIsNotHuman)
{
    CAIRivalManager& rivals = WorldRivals();
    // The table below takes player 0 as the person at this machine; with another local player its
    // single play and client rows would be wrong.
    ASSERT_EQ(GetInputManager(&rivals)->GetLocalPlayer(), 0);
    enum EGame
    {
        SINGLE,
        HOST,
        CLIENT
    };
    struct SCase
    {
        EGame eGame;
        int nPlayer;
        bool bHuman;
    };
    const SCase aCases[] = {
        {SINGLE, 0, true}, {SINGLE, 2, false}, {SINGLE, -1, false},
        {HOST, 0, true},   {HOST, 1, true},    {HOST, 2, false}, // slot 2 is a computer player's
        {HOST, 4, false},  {HOST, -1, false},                    // no slot; nobody
        {CLIENT, 0, true}, {CLIENT, 1, false}, {CLIENT, 2, false},
    };
    for (const SCase& c : aCases)
    {
        if (c.eGame == SINGLE)
            m_Game.MakeSinglePlayer();
        else if (c.eGame == CLIENT)
            m_Game.MakeClient();
        else
        {
            CNetServer* pServer = m_Game.MakeHost(); // slots 0 to 2 hold players 0 to 2
            pServer->SetSlotComputer(2, true);
            // Slot 3 is marked as a computer's but holds no player. The host row for player -1
            // therefore also shows that such a slot doesn't turn nobody into a human.
            pServer->SetSlotComputer(3, true); // a computer slot not given a player yet
        }
        EXPECT_EQ(rivals.IsHumanPlayer(c.nPlayer), c.bHuman) << "game " << c.eGame << " player " << c.nPlayer;
        // This call names no manager, which is why the table runs on the world's manager and not
        // on one made in the test.
        EXPECT_EQ(UnitLife::IsHumanPlayer(c.nPlayer), c.bHuman)
            << "game " << c.eGame << " player " << c.nPlayer;
    }

    // The slot table itself: the mark stays with its slot, and a player is found at its first slot.
    CNetServer* pServer = m_Game.MakeHost();
    EXPECT_FALSE(pServer->IsSlotComputer(2)) << "a new session's slots are people's";
    pServer->SetSlotComputer(2, true);
    // Slot 2 now holds player 7 instead of player 2. The computer mark was set before this and
    // must outlast the change, since it belongs to the slot and not to the player.
    pServer->SetSlotPlayer(2, 7);
    EXPECT_TRUE(pServer->IsSlotComputer(2));
    EXPECT_EQ(pServer->FindPlayerSlot(7), 2);
    EXPECT_EQ(pServer->FindPlayerSlot(8), -1);
    EXPECT_EQ(pServer->FindPlayerSlot(-1), -1) << "a free slot holds player -1, which is nobody";
    // Both ends just outside the slot range, -1 and MAX_SLOTS, must answer false rather than read
    // past the table.
    EXPECT_FALSE(pServer->IsSlotComputer(-1));
    EXPECT_FALSE(pServer->IsSlotComputer(CNetServer::MAX_SLOTS));
    // On a host the computer player's new general leads and a person's does not.
    pServer->SetSlotPlayer(1, 9);
    // Neither player may have a general yet. The two calls below must create them, because a call
    // that finds a general hands back the existing one and would not show what the slots decide.
    ASSERT_EQ(rivals.GetGeneral(7), nullptr);
    ASSERT_EQ(rivals.GetGeneral(9), nullptr);
    EXPECT_FALSE(rivals.GetOrCreateGeneral(7, 1)->IsAIOff());
    EXPECT_TRUE(rivals.GetOrCreateGeneral(9, 1)->IsAIOff());
    m_Game.MakeSinglePlayer();
}

TEST_F(RivalManager, AlliancesHaveNoDirectionAndDecideWhoIsAnEnemy)
{
    CAIRivalManager manager;
    // The same pair is added three times in both orders and must end as one record, otherwise a
    // single RemoveAlliance would leave the two players allied.
    manager.AddAlliance(1, 2);
    manager.AddAlliance(2, 1);
    manager.AddAlliance(1, 2);
    ASSERT_EQ(manager.GetAllianceCount(), 1);
    manager.AddAlliance(4, 3);
    EXPECT_TRUE(manager.AreAllied(3, 4));

    // The cases cover a player against itself, nobody (-1) on either or both sides, an allied pair
    // asked both ways, and strangers. No general exists in this manager, so the rule rests on the
    // ids and the alliance list alone.
    struct SCase
    {
        int a, b;
        bool bEnemies;
    } const aCases[] = {
        {3, 3, false}, {-1, 3, false}, {3, -1, false}, {-1, -1, false},
        {1, 2, false}, {2, 1, false},  {1, 3, true},   {0, 5, true},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(manager.AreEnemies(c.a, c.b), c.bEnemies) << c.a << " " << c.b;

    // The pair was added as 1, 2 and is removed as 2, 1. What remains is the record added as 4, 3,
    // which keeps its own order of the two players, so its first player is 4.
    manager.RemoveAlliance(2, 1);
    ASSERT_EQ(manager.GetAllianceCount(), 1);
    EXPECT_EQ(manager.GetAlliance(0).m_nPlayerA, 4) << "the others keep their order";
    EXPECT_TRUE(manager.AreEnemies(1, 2));
    manager.RemoveAlliance(1, 2); // none left: nothing
    EXPECT_EQ(manager.GetAllianceCount(), 1);

    manager.ClearAlliancesAndRespawns();
    EXPECT_EQ(manager.GetAllianceCount(), 0);
}

TEST_F(RivalManager, CollectPlayersListsTheNeutralGridFirstThenFriendsOrFoesInCreationOrder)
{
    CAIRivalManager manager;
    // With no generals the list holds just the neutral -1; the asking player isn't added for its
    // own sake.
    EXPECT_EQ(Collected(manager, 1, false), std::vector<int>({-1}));
    EXPECT_EQ(Collected(manager, 1, true), std::vector<int>({-1}));
    // The ids are created out of numeric order, so a list sorted by player id could not pass for
    // one in creation order.
    for (int nPlayer : {3, 1, 2, 0})
        manager.GetOrCreateGeneral(nPlayer, 1);
    manager.AddAlliance(2, 1);
    // Player 1 counts as its own friend, and its ally 2 joins it. The other two, 3 and 0, are its
    // enemies in the next check, still in the order they were made.
    EXPECT_EQ(Collected(manager, 1, false), std::vector<int>({-1, 1, 2}));
    EXPECT_EQ(Collected(manager, 1, true), std::vector<int>({-1, 3, 0}));
    // A player without a general still finds the others.
    EXPECT_EQ(Collected(manager, 7, true), std::vector<int>({-1, 3, 1, 2, 0}));
}

TEST_F(RivalManager, AnOwnerChangeMovesTheUnitBetweenGeneralsAndTheUpdateHandsOutPendingOnes)
{
    CAIRivalManager& rivals = WorldRivals();
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
    ASSERT_NE(pKnight, nullptr);
    // Spawn only queues the knight with the world's manager. Find gives an index, so 0 or more
    // means the unit is listed and -1 that it is not.
    EXPECT_GE(rivals.GetPendingEntities().Find(pKnight), 0);
    EXPECT_EQ(rivals.GetGeneral(1), nullptr) << "the update makes the general";
    // A step of zero seconds is enough to hand out the queue, and it leaves the timers where they
    // are.
    rivals.Update(0.0f);
    EXPECT_EQ(rivals.GetPendingEntities().GetSize(), 0);
    CAIGeneral* pOne = rivals.GetGeneral(1);
    ASSERT_NE(pOne, nullptr);
    EXPECT_GE(pOne->GetClassEntitiesOf(pKnight).Find(pKnight), 0);

    // Unlike a spawn, a change of owner takes effect at once: general 2 is made, the knight leaves
    // general 1's list and enters the new one, with no update in between.
    pKnight->SetTeamNumber(2);
    CAIGeneral* pTwo = rivals.GetGeneral(2);
    ASSERT_NE(pTwo, nullptr);
    EXPECT_EQ(pOne->GetClassEntitiesOf(pKnight).Find(pKnight), -1);
    EXPECT_GE(pTwo->GetClassEntitiesOf(pKnight).Find(pKnight), 0);

    // A dead unit waiting for its general is dropped.
    CEntity* pOther = m_Game.Spawn("Aldor_Knight", 1, 90.0f, 50.0f);
    ASSERT_NE(pOther, nullptr);
    // The unit dies between being queued and being handed out. General 1 exists already, so the
    // unchanged size of its list shows that the update dropped the unit.
    pOther->m_dwEntityFlags |= efDEAD;
    const int nBefore = pOne->GetClassEntitiesOf(pOther).GetSize();
    rivals.Update(0.0f);
    EXPECT_EQ(pOne->GetClassEntitiesOf(pOther).GetSize(), nBefore);

    // On a client nothing is filed.
    m_Game.MakeClient();
    CAIRivalManager manager;
    manager.AddPendingEntity(pKnight);
    EXPECT_EQ(manager.GetPendingEntities().GetSize(), 0);
}

TEST_F(RivalManager, TheStrategicSecondRestartsAtExactlyOneAndAPausedWorldRunsNoTimer)
{
    CAIRivalManager manager;
    EXPECT_EQ(manager.GetStrategicTimer(), 1.0f);
    manager.Update(0.0f);
    EXPECT_EQ(manager.GetStrategicTimer(), 1.0f);
    EXPECT_EQ(manager.GetLineOfSightCache().GetFlushTimer(), CLineOfSightCache::FLUSH_PERIOD);
    // The steps are binary fractions, so the sums are exact and can be compared with EXPECT_EQ:
    // 1.0 less 0.75 is 0.25, and less another 0.25 is exactly 0.
    manager.Update(0.75f);
    EXPECT_EQ(manager.GetLineOfSightCache().GetFlushTimer(), CLineOfSightCache::FLUSH_PERIOD - 0.75f);
    manager.Update(0.25f);
    EXPECT_EQ(manager.GetStrategicTimer(), 0.0f) << "0 is not below 0";
    manager.Update(0.0f);
    EXPECT_EQ(manager.GetStrategicTimer(), 0.0f);
    // From 0 the step leads to -1.7, which is below 0, so the timer restarts at a whole 1.0. The
    // excess 1.7 is not taken off the new period.
    manager.Update(1.7f);
    EXPECT_EQ(manager.GetStrategicTimer(), 1.0f) << "the overshoot is not carried";
}

// A loaded game runs the generals' strategic second on the frames the saved game would have: the
// timer comes back as it stood; one that would stall them or fire every frame is damage.
TEST_F(RivalManager, TheStrategicTimerComesBackAsSavedAndOnlyWithinASecond)
{
    CAIRivalManager running;
    // Two steps bring the timer from 1.0 to 0.25, a value that a freshly made manager would not
    // have, so the load must have supplied it.
    running.Update(0.25f);
    running.Update(0.5f);
    const float fLeft = running.GetStrategicTimer();
    ASSERT_TRUE(Save(running));
    CAIRivalManager loaded;
    ASSERT_TRUE(Load(loaded));
    EXPECT_EQ(loaded.GetStrategicTimer(), fLeft);
    loaded.Update(0.125f);
    running.Update(0.125f);
    EXPECT_EQ(loaded.GetStrategicTimer(), running.GetStrategicTimer());

    // Both ends of the range from 0 to 1 are taken. NaN needs its own row because it compares
    // false with everything, so a check that merely asks for too small or too large would let it
    // pass.
    struct SCase
    {
        float fTimer;
        bool bTaken;
    } const aCases[] = {
        {0.0f, true},
        {1.0f, true},
        {-0.25f, false},
        {1.5f, false},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {std::numeric_limits<float>::infinity(), false},
    };
    for (const SCase& c : aCases)
    {
        // With all lists empty, the timer is the one thing that changes from case to case, so a
        // refusal can be put down to it.
        WriteSection({}, {}, {}, c.fTimer);
        CAIRivalManager manager;
        EXPECT_EQ(Load(manager), c.bTaken) << c.fTimer;
        if (c.bTaken)
        {
            EXPECT_EQ(manager.GetStrategicTimer(), c.fTimer);
        }
    }
}

// The remembered sightings go with the root: a loaded root answers the saved pairs and empties
// them on the step the saved one would. A section written before they were saved loads with the
// cache empty at a whole period; one whose cache part is damaged fails.
TEST_F(RivalManager, TheLineOfSightCacheComesBackWithTheRootAndAnOlderSectionLoadsWithoutIt)
{
    CAIRivalManager running;
    // The pairs go in as 12, 5 and 7, 30 and are looked up the other way round below, so the order
    // of the two ids must not matter.
    running.GetLineOfSightCache().InsertIds(12, 5, 1);
    running.GetLineOfSightCache().InsertIds(7, 30, 0);
    running.Update(0.5f);
    ASSERT_TRUE(Save(running));
    CAIRivalManager loaded;
    ASSERT_TRUE(Load(loaded));
    const CLineOfSightCache& cache = loaded.GetLineOfSightCache();
    EXPECT_EQ(cache.GetFlushTimer(), running.GetLineOfSightCache().GetFlushTimer());
    // 9 is neither of the stored answers, so a lookup that returned true without writing its
    // result would be noticed.
    uint8_t byVisible = 9;
    ASSERT_TRUE(cache.LookupIds(5, 12, byVisible));
    EXPECT_EQ(byVisible, 1);
    ASSERT_TRUE(cache.LookupIds(30, 7, byVisible));
    EXPECT_EQ(byVisible, 0);
    // Both managers have now run for one second in all and must agree. The loaded one alone gets a
    // further half second, which empties its cache, while the running one keeps its two pairs for
    // the damage check below.
    loaded.Update(0.5f);
    running.Update(0.5f);
    EXPECT_EQ(loaded.GetLineOfSightCache().GetCount(), running.GetLineOfSightCache().GetCount());
    loaded.Update(0.5f);
    EXPECT_EQ(loaded.GetLineOfSightCache().GetCount(), 0);

    WriteSection({{1, 1, true}}, {}, {}, 0.5f, false);
    CAIRivalManager older;
    // The pair is put in before loading, so an empty cache afterwards means that the load cleared
    // it and did not merely leave it alone.
    older.GetLineOfSightCache().InsertIds(1, 2, 1);
    ASSERT_TRUE(Load(older));
    EXPECT_EQ(older.GetLineOfSightCache().GetCount(), 0);
    EXPECT_EQ(older.GetLineOfSightCache().GetFlushTimer(), CLineOfSightCache::FLUSH_PERIOD);
    EXPECT_EQ(older.GetStrategicTimer(), 0.5f);

    // The last pair's answer word sits before the cache's and the root's end markers: 2 is damage.
    ASSERT_EQ(running.GetLineOfSightCache().GetCount(), 2);
    ASSERT_TRUE(Save(running));
    std::vector<char> aBytes = Bytes();
    // Twelve bytes from the end is where that answer starts, ahead of the two markers. Other
    // changes to the file layout after the last pair would move this place.
    aBytes[aBytes.size() - 12] = 2;
    WriteBytes(aBytes);
    CAIRivalManager damaged;
    EXPECT_FALSE(Load(damaged));
    EXPECT_EQ(damaged.GetLineOfSightCache().GetCount(), 0);
}

TEST_F(RivalManager, AHeroComesBackAtItsTownOneTickAfterItsTimeRunsOutAndALostOneIsDropped)
{
    // Four fates in one section: player 1 has a general with a town, player 2 a general without
    // one, player 5 no general, and player 1's second hero has far too long to wait.
    WriteSection({{1, 1, true}, {2, 1, false}},
                 {Hero(0.5, 1, 240), Hero(0.25, 2, 100), Hero(0.25, 5, 100), Hero(9.0, 1, 50)});
    CAIRivalManager& rivals = WorldRivals();
    // The section is loaded into a separate manager, but the hero it spawns is queued with the
    // world's one. Clearing that first makes the later count of one mean the hero and nothing
    // else.
    rivals.Clear();
    CAIRivalManager manager;
    ASSERT_TRUE(Load(manager));
    ASSERT_EQ(manager.GetHeroRespawnCount(), 4);

    // The times become 0.0, -0.25, -0.25 and 8.5. The two below 0 are due and are dropped for want
    // of a town; the first stands at exactly 0 and stays.
    manager.Update(0.5f);
    // Player 2's general has no town and player 5 none at all: both heroes are lost.
    ASSERT_EQ(manager.GetHeroRespawnCount(), 2);
    EXPECT_EQ(manager.GetHeroRespawn(0).m_dTimeLeft, 0.0) << "exactly 0 waits";
    EXPECT_EQ(WorldRivals().GetPendingEntities().GetSize(), 0);

    // Seeding, drawing once and seeding again lets the test know the number that the first draw
    // inside the update will give. Another draw ahead of the heading would break the match.
    SetRandomSeed(5);
    const int nDraw = NextRandom();
    SetRandomSeed(5);
    // The first hero's time goes from 0 to -0.125 and it returns. The other falls to 8.375 and is
    // the record with 50 hit points that remains.
    manager.Update(0.125f);
    ASSERT_EQ(manager.GetHeroRespawnCount(), 1);
    EXPECT_EQ(manager.GetHeroRespawn(0).m_nHitPoints, 50);
    ASSERT_EQ(WorldRivals().GetPendingEntities().GetSize(), 1) << "the hero waits for its general";
    CEntity* pHero = WorldRivals().GetPendingEntities().GetAt(0);
    EXPECT_EQ(pHero->m_nOwner, 1);
    EXPECT_EQ(pHero->m_nType, Types().GetIndexByName("Aldor_Knight"));
    // The model's base, not its origin, stands on the ground there.
    EXPECT_NEAR(pHero->m_vPosition.x, 120.0f, 0.5f);
    EXPECT_NEAR(pHero->m_vPosition.y, 80.0f, 0.5f);
    EXPECT_EQ(pHero->m_pSoul->m_fMaxHP, 240.0f);
    EXPECT_EQ(pHero->GetLevel(), 3);
    EXPECT_EQ(pHero->GetExperience(), 2800);
    // The heading is the one draw of the respawn.
    const float fHeading = std::atan2(pHero->m_mOrientation.GetRow(0).y, pHero->m_mOrientation.GetRow(0).x);
    // The draw is scaled from 0..32767 to a full turn, while atan2 answers between minus and plus
    // half a turn, so larger angles are brought down. A draw of 24576 is three quarters of a turn,
    // 4.71, and becomes -1.57.
    float fExpected = float(nDraw) / 32768.0f * 6.2831853f;
    if (fExpected > 3.14159265f)
        fExpected -= 6.2831853f;
    EXPECT_NEAR(fHeading, fExpected, 0.05f);
}

TEST_F(RivalManager, GeneralsAlliancesAndRespawnsComeBackInOrderAndSaveTheSameBytes)
{
    // The hero times 4.0, 1.5 and 8.25 are deliberately not ascending, so a load that sorted them
    // would show up in the hit points, which must read 10, 20, 30.
    WriteSection({{3, 2, true}, {1, 1, false}}, {Hero(4.0, 3, 10), Hero(1.5, 1, 20), Hero(8.25, 3, 30)},
                 {{1, 3}, {2, 0}});
    CAIRivalManager loaded;
    ASSERT_TRUE(Load(loaded));
    ASSERT_EQ(loaded.GetGeneralCount(), 2);
    EXPECT_EQ(loaded.GetGeneralAt(0)->GetPlayer(), 3);
    EXPECT_EQ(loaded.GetGeneralAt(0)->GetNation(), 2);
    EXPECT_EQ(loaded.GetGeneralAt(1)->GetPlayer(), 1);
    ASSERT_EQ(loaded.GetHeroRespawnCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(loaded.GetHeroRespawn(i).m_nHitPoints, 10 * (i + 1));
    EXPECT_EQ(loaded.GetHeroRespawn(2).m_dTimeLeft, 8.25);
    EXPECT_TRUE(loaded.AreAllied(3, 1));
    EXPECT_TRUE(loaded.AreAllied(0, 2));

    const std::vector<char> aWritten = Bytes();
    ASSERT_TRUE(Save(loaded));
    // The first bytes came from the test's section writer, not from a manager, so equality ties
    // the manager's own output to that layout. The second round starts from a file that a manager
    // wrote.
    EXPECT_EQ(Bytes(), aWritten);
    CAIRivalManager again;
    ASSERT_TRUE(Load(again));
    ASSERT_TRUE(Save(again));
    EXPECT_EQ(Bytes(), aWritten);
}

TEST_F(RivalManager, ADamagedSectionFailsAndLeavesItsListsEmpty)
{
    WriteSection({{3, 2, true}, {1, 1, false}}, {Hero(4.0, 3, 10), Hero(1.5, 1, 20)}, {{1, 3}});
    const std::vector<char> aGood = Bytes();

    // Every cut short of the end fails.
    for (size_t nSize = 0; nSize < aGood.size(); ++nSize)
    {
        WriteBytes(std::vector<char>(aGood.begin(), aGood.begin() + static_cast<std::ptrdiff_t>(nSize)));
        CAIRivalManager manager;
        EXPECT_FALSE(Load(manager)) << nSize;
    }

    struct SCase
    {
        const char* pszWhat;
        std::vector<SAlliancePair> aAlliances;
        std::vector<SRivalGeneralSeed> aGenerals;
        std::vector<SHeroRespawnInfo> aHeroes;
    } const aCases[] = {
        {"an ally no player table holds", {{1, 5000}}, {}, {}},
        {"a general of no player", {}, {{-1, 1, false}}, {}},
        {"a general twice", {}, {{2, 1, false}, {2, 1, false}}, {}},
        {"a hero of no player", {}, {}, {Hero(1.0, -7, 10)}},
        {"a hero whose time never runs out", {}, {}, {Hero(std::numeric_limits<double>::quiet_NaN(), 1, 10)}},
    };
    for (const SCase& c : aCases)
    {
        // The table lists alliances first, but WriteSection takes generals, heroes and then
        // alliances.
        WriteSection(c.aGenerals, c.aHeroes, c.aAlliances);
        CAIRivalManager manager;
        EXPECT_FALSE(Load(manager)) << c.pszWhat;
        EXPECT_EQ(manager.GetAllianceCount(), 0) << c.pszWhat;
        EXPECT_EQ(manager.GetHeroRespawnCount(), 0) << c.pszWhat;
    }
}

TEST_F(RivalManager, TheAllianceListTakesOnlyAStorageWordOfZeroOrOneAndACountWithinItsCapacity)
{
    WriteSection({}, {}, {{1, 3}, {2, 0}});
    const std::vector<char> aGood = Bytes();
    // The list's words: capacity 10, step 10, count 2, storage word 1.
    std::vector<char> aWords(16);
    // Builds the four words in wire form as a 16-byte pattern. The count of 2 comes from the two
    // alliances written above, so changing their number means changing the pattern.
    for (int i = 0; i < 4; ++i)
        PutWireI32(reinterpret_cast<uint8_t*>(aWords.data() + 4 * i),
                   std::array<int32_t, 4>{10, 10, 2, 1}[i]);
    const auto itWords = std::search(aGood.begin(), aGood.end(), aWords.begin(), aWords.end());
    ASSERT_NE(itWords, aGood.end());
    const size_t nWords = static_cast<size_t>(itWords - aGood.begin());

    // nWord picks one of the four words, counted from 0: capacity, step, count, storage word. A
    // count of 11 is just one past the capacity of 10, and 1 << 28 asks for far more entries than
    // the file could hold.
    struct SCase
    {
        const char* pszWhat;
        size_t nWord;
        int32_t nValue;
    } const aCases[] = {
        {"storage word 2", 3, 2},
        {"storage word -1", 3, -1},
        {"count past the capacity", 2, 11},
        {"negative count", 2, -1},
        {"capacity past the bytes left", 0, 1 << 28},
        {"no step", 1, 0},
    };
    for (const SCase& c : aCases)
    {
        // Each case starts from a new copy of the good bytes, so exactly one word is wrong. The
        // storage word, for instance, lies 12 bytes past the start of the pattern.
        std::vector<char> aBad = aGood;
        PutWireI32(reinterpret_cast<uint8_t*>(aBad.data() + nWords + 4 * c.nWord), c.nValue);
        WriteBytes(aBad);
        CAIRivalManager manager;
        // The alliance added before the load must be gone as well: a failed load leaves the list
        // empty, not as it was.
        manager.AddAlliance(6, 7);
        EXPECT_FALSE(Load(manager)) << c.pszWhat;
        EXPECT_EQ(manager.GetAllianceCount(), 0) << c.pszWhat;
    }
}

TEST_F(RivalManager, TheHostTellsEveryClientWhereAUnitStands)
{
    CAIRivalManager manager;
    manager.SendEntityPosition(42, CVector3(1.0f, 2.0f, 3.0f), 5, true); // single play: nothing
    CNetServer* pServer = m_Game.MakeHost();
    manager.SendEntityPosition(42, CVector3(1.0f, 2.0f, 3.0f), sepREGISTER_IN_AI_MAP | sepRELEASE_MOVING_REF,
                               true);
    // One message in the outbox, and no more, must be there before the first is read. The earlier
    // call in single play had no server to leave anything with.
    ASSERT_EQ(pServer->GetOutbox().size(), 1u);
    const CNetServer::SMessage& message = pServer->GetOutbox()[0];
    EXPECT_EQ(message.m_nType, MSG_SET_ENTITY_POSITION);
    ASSERT_EQ(message.m_aBytes.size(), 28u);
    EXPECT_EQ(message.m_aBytes[1], 113);
    EXPECT_TRUE(message.m_bGuaranteed);
    // The entity id is read at byte 8 and the third coordinate at byte 20, the last float before
    // the flags at byte 24. The two flags passed above combine to 5.
    EXPECT_EQ(GetWireU32(message.m_aBytes.data() + 8), 42u);
    EXPECT_EQ(GetWireFloat(message.m_aBytes.data() + 20), 3.0f);
    EXPECT_EQ(message.m_aBytes[24], 5);
    // The OR of the three bytes is 0 only if all of them are, so the message ends in zeros and not
    // in leftover memory.
    EXPECT_EQ(message.m_aBytes[25] | message.m_aBytes[26] | message.m_aBytes[27], 0);
}

TEST_F(RivalManager, AClientsAllianceRequestNamesSlotsNeverPlayers)
{
    CNetServer* pServer = m_Game.MakeHost(); // slots 0 to 2 hold players 0 to 2
    CAIRivalManager& rivals = WorldRivals();
    // Slots 1 and 2 hold players with the same numbers here, so the alliance can be looked up by
    // those numbers in the world's manager.
    EXPECT_TRUE(pServer->SetSlotsAllied(1, 2, true));
    EXPECT_TRUE(rivals.AreAllied(1, 2));
    EXPECT_FALSE(pServer->SetSlotsAllied(1, 7, true)) << "an empty slot";
    EXPECT_FALSE(pServer->SetSlotsAllied(-3, 0, true));
    EXPECT_FALSE(pServer->SetSlotsAllied(1, 1, true));
    // None of the three refused requests, for an empty slot, a negative slot or a slot with
    // itself, may add a record.
    EXPECT_EQ(rivals.GetAllianceCount(), 1);
    EXPECT_TRUE(pServer->SetSlotsAllied(2, 1, false));
    EXPECT_EQ(rivals.GetAllianceCount(), 0);
}

TEST_F(RivalManager, EveryUnitWithAnAIIsWatchedOnceAndTheDeadLeaveAtTheUpdate)
{
    CAIReviewManager& review = WorldRivals().GetReviewManager();
    // The world's manager may already be watching units, so the test counts from this number and
    // not from zero.
    const int nBefore = review.GetWatchedCount();
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 80.0f, 50.0f);
    CEntity* pOther = m_Game.Spawn("Aldor_Knight", 2, 90.0f, 50.0f);
    ASSERT_TRUE(pKnight != nullptr && pOther != nullptr);
    EXPECT_EQ(review.GetWatchedCount(), nBefore + 2) << "a new unit's AI puts it on the list";
    const int nRefs = pKnight->GetRefCount();
    review.AddEntity(pKnight);
    EXPECT_EQ(review.GetWatchedCount(), nBefore + 2) << "once only";
    // A repeated add must not take another reference, since the single entry in the list would
    // later give back just one and the unit would never be freed.
    EXPECT_EQ(pKnight->GetRefCount(), nRefs) << "no second reference";
    EXPECT_EQ(review.GetWatched().GetAt(review.GetWatchedCount() - 1), pOther);

    // The flag alone takes nobody off the list; the next update does. The knight added before then
    // becomes the last entry again.
    pOther->m_dwEntityFlags |= efDEAD;
    review.Update(0.1f);
    EXPECT_EQ(review.GetWatchedCount(), nBefore + 1);
    EXPECT_EQ(review.GetWatched().GetAt(review.GetWatchedCount() - 1), pKnight);
}

// The root holds the command input the maker put in at start-up makes, and writes the input's
// section inside its own. Without a maker it holds none: nobody plays at this machine, and its
// section, which must hold the input's, is refused both ways rather than written short.
TEST_F(RivalManager, ARootWithoutACommandInputIsNobodysAndRefusesItsSection)
{
    ASSERT_NE(GetInputManager(&WorldRivals()), nullptr);
    WriteSection({{1, 1, true}}, {});

    // The setter returns the maker it replaces. The old one is put back right after the manager is
    // made, before any check can leave the test, so later tests still get their command input.
    const PFNMakeLocalCommandInput pfnMaker = SetLocalCommandInputMaker(nullptr);
    CAIRivalManager bare;
    SetLocalCommandInputMaker(pfnMaker);
    EXPECT_EQ(bare.GetLocalCommandInput(), nullptr);
    EXPECT_FALSE(bare.IsHumanPlayer(0));
    // The file is sound, as the same section loads into a manager with an input at the end. The
    // refusal is therefore due to the missing input.
    EXPECT_FALSE(Load(bare));
    EXPECT_FALSE(Save(bare));
    EXPECT_EQ(bare.GetGeneralCount(), 0);

    CAIRivalManager made;
    ASSERT_NE(GetInputManager(&made), nullptr);
    // The section is written anew because the refused Save above had already opened the same path
    // for writing and put the type list there.
    WriteSection({{1, 1, true}}, {});
    EXPECT_TRUE(Load(made));
    EXPECT_EQ(made.GetGeneralCount(), 1);
}
