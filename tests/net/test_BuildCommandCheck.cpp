// The host's checks of the placing commands 208 and 218: one table of cases each (form, sender,
// values, type and nation, means, limit, availability, place, workers), and on the host an accepted
// command builds while a refused one changes nothing and costs nothing.

#include "app/CApp.h"
#include "net/BuildCommandCheck.h"
#include "net/CNetServer.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// The slot the accepted commands come from. The fixture spawns m_pOwnWorker for it, while the
// other worker is spawned for player 2.
constexpr int SENDER = 1;
constexpr int ALDOR = 1;
// These three type numbers exist only in the type callback of Context. The tests that go through
// the host look up a real index by name instead.
constexpr int KNOWN_TYPE = 5;
constexpr int FOREIGN_NATION_TYPE = 6;
constexpr int NOT_A_BUILDING_TYPE = 7;

// A started game holds one worker of the sender and one of player 2, so worker ids are looked up
// in a real registry, while the remaining answers come from callbacks that a case can turn to no.
class BuildCommandCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so the tests may use both
        // workers without checking them again.
        ASSERT_TRUE(m_Game.Started());
        m_pOwnWorker = m_Game.Spawn("Aldor_Worker", SENDER, 500.0f, 200.0f);
        m_pForeignWorker = m_Game.Spawn("Aldor_Worker", 2, 505.0f, 200.0f);
        ASSERT_NE(m_pOwnWorker, nullptr);
        ASSERT_NE(m_pForeignWorker, nullptr);
    }

    // Every answer yes unless the case says otherwise.
    struct SAnswers
    {
        bool bMeans = true;
        bool bBelowLimit = true;
        bool bAvailable = true;
        bool bPlaceFree = true;
        int nSender = SENDER;
    };

    // The callbacks capture the answers by value, so the context does not depend on how long the
    // caller's SAnswers lives.
    SBuildCommandContext Context(const SAnswers& answers)
    {
        SBuildCommandContext context;
        context.m_nSenderPlayer = answers.nSender;
        context.m_nSenderNation = ALDOR;
        context.m_pRegistry = m_Game.m_pApp->m_pThingRegistry;
        // Nation and class are filled even for a type reported as unknown: 99 gets ALDOR and class
        // 0 but returns false, so only the return value sets it apart. Type 6 gets nation 2, and
        // type 7 gets class 21 where the other types get 0.
        context.m_pfnTypeInfo = [](int nType, int& nNation, int& nClass)
        {
            nNation = nType == FOREIGN_NATION_TYPE ? 2 : ALDOR;
            nClass = nType == NOT_A_BUILDING_TYPE ? 21 : 0;
            return nType == KNOWN_TYPE || nType == FOREIGN_NATION_TYPE || nType == NOT_A_BUILDING_TYPE;
        };
        // Only class 32 has a family type. Classes 33 and 36 both get -1 here, yet the wall table
        // expects bcFOREIGN_TYPE for 33 and bcBAD_VALUE for 36, so the check has to tell a gate
        // class apart by itself.
        context.m_pfnWallFamily = [](int nClass) { return nClass == 32 ? KNOWN_TYPE : -1; };
        context.m_pfnHasMeans = [answers](int) { return answers.bMeans; };
        context.m_pfnIsBelowLimit = [answers](int) { return answers.bBelowLimit; };
        context.m_pfnIsAvailable = [answers](int) { return answers.bAvailable; };
        // The position is ignored: a place is blocked because the case says so, not because of
        // what stands on the ground.
        context.m_pfnIsBuildingPlaceFree = [answers](int, float, float) { return answers.bPlaceFree; };
        context.m_pfnIsWallFree = [answers](int, const CVector3&, const CVector3&)
        { return answers.bPlaceFree; };
        return context;
    }

    CUnitTestGame m_Game;
    // Plain pointers to things spawned in m_Game, which the fixture does not delete. Googletest
    // builds a new fixture for each test, so no test sees workers changed by another.
    CEntity* m_pOwnWorker = nullptr;
    CEntity* m_pForeignWorker = nullptr;
};

struct SCase
{
    const char* pszName;
    EBuildCommandVerdict expected;
};

// Apart from NONE, each case spoils one thing in an otherwise valid command, so the verdict can be
// traced to that change. The check is called directly, with no host made.
TEST_F(BuildCommandCheck, JudgesBuildBuildingBeforeAnythingActs)
{
    enum EChange
    {
        NONE,
        SHORT,
        LONG,
        WRONG_TYPE_BYTE,
        NO_SENDER,
        NAN_POINT,
        HUGE_MATRIX,
        FLAG_TWO,
        UNKNOWN_TYPE,
        FOREIGN_TYPE,
        NOT_BUILDING,
        NO_MONEY,
        OVER_LIMIT,
        UNAVAILABLE,
        BLOCKED,
        UNKNOWN_WORKER,
        FOREIGN_WORKER,
    };
    struct SBuildingCase
    {
        EChange change;
        EBuildCommandVerdict expected;
    };
    // A type the callback does not know counts as a bad value, while a known type of another
    // nation or of a class that is no building counts as a foreign type.
    const SBuildingCase aCases[] = {
        {NONE, bcACCEPTED},
        {SHORT, bcBAD_FORM},
        {LONG, bcBAD_FORM},
        {WRONG_TYPE_BYTE, bcBAD_FORM},
        {NO_SENDER, bcNO_PLAYER},
        {NAN_POINT, bcBAD_VALUE},
        {HUGE_MATRIX, bcBAD_VALUE},
        {FLAG_TWO, bcBAD_VALUE},
        {UNKNOWN_TYPE, bcBAD_VALUE},
        {FOREIGN_TYPE, bcFOREIGN_TYPE},
        {NOT_BUILDING, bcFOREIGN_TYPE},
        {NO_MONEY, bcNO_MEANS},
        {OVER_LIMIT, bcOVER_LIMIT},
        {UNAVAILABLE, bcUNAVAILABLE},
        {BLOCKED, bcBLOCKED_PLACE},
        {UNKNOWN_WORKER, bcUNKNOWN_WORKER},
        {FOREIGN_WORKER, bcFOREIGN_WORKER},
    };
    for (const SBuildingCase& c : aCases)
    {
        SBuildBuildingCommand sent;
        sent.m_nType = c.change == UNKNOWN_TYPE   ? 99
                       : c.change == FOREIGN_TYPE ? FOREIGN_NATION_TYPE
                       : c.change == NOT_BUILDING ? NOT_A_BUILDING_TYPE
                                                  : KNOWN_TYPE;
        // NaN compares false with every number, so a test such as "below the minimum or above the
        // maximum" would let it through. This case holds the check to catching it.
        sent.m_fX = c.change == NAN_POINT ? std::numeric_limits<float>::quiet_NaN() : 510.0f;
        sent.m_fY = 220.0f;
        // 1.0e30f is a finite float, so a check for NaN and infinity alone would accept it. The
        // matrix values need a bound on their size too.
        if (c.change == HUGE_MATRIX)
            sent.m_mOrientation.m11 = 1.0e30f;
        sent.m_aWorkers = {m_pOwnWorker->m_dwId};
        // The valid worker stays first in the list and the bad one is added behind it, so a check
        // that looked only at the first entry would fail these two cases.
        if (c.change == UNKNOWN_WORKER)
            sent.m_aWorkers.push_back(0x7FFFFFF0u);
        if (c.change == FOREIGN_WORKER)
            sent.m_aWorkers.push_back(m_pForeignWorker->m_dwId);
        std::vector<uint8_t> aMessage = BuildBuildBuildingMessage(sent);
        // Length, type byte and flag are spoiled in the finished message, after the builder has
        // run, because the command's fields do not carry them in these wrong forms.
        if (c.change == SHORT)
            aMessage.pop_back();
        if (c.change == LONG)
            aMessage.push_back(0);
        // Byte 1 carries the message type. The bytes stay those of a building command under the
        // wall command's number, and must be refused for their form.
        if (c.change == WRONG_TYPE_BYTE)
            aMessage[1] = 218;
        // The offset is written by hand. If the message layout ahead of this flag changes, it has
        // to change as well, or the case would spoil another field.
        if (c.change == FLAG_TWO)
            aMessage[313] = 2;
        SAnswers answers;
        answers.nSender = c.change == NO_SENDER ? -1 : SENDER;
        answers.bMeans = c.change != NO_MONEY;
        answers.bBelowLimit = c.change != OVER_LIMIT;
        answers.bAvailable = c.change != UNAVAILABLE;
        answers.bPlaceFree = c.change != BLOCKED;
        SBuildBuildingCommand read;
        // The number shown on a failure is the position in EChange counted from 0, so "case 3" is
        // WRONG_TYPE_BYTE.
        EXPECT_EQ(CheckBuildBuildingCommand(Context(answers), aMessage.data(), aMessage.size(), read),
                  c.expected)
            << "case " << int(c.change);
        // The command read back is compared only after acceptance; the test promises nothing about
        // its content after a refusal.
        if (c.expected == bcACCEPTED)
        {
            EXPECT_EQ(read.m_nType, KNOWN_TYPE);
            EXPECT_EQ(read.m_fX, 510.0f);
            EXPECT_EQ(read.m_aWorkers, sent.m_aWorkers);
        }
    }
}

TEST_F(BuildCommandCheck, JudgesBuildWallBeforeAnythingActs)
{
    struct SWallCase
    {
        const char* pszName;
        int nClass;
        float fEndX;
        size_t nSize;
        bool bForeignWorker;
        SAnswers answers;
        EBuildCommandVerdict expected;
    };
    SAnswers noMoney;
    noMoney.bMeans = false;
    SAnswers overLimit;
    overLimit.bBelowLimit = false;
    SAnswers unavailable;
    unavailable.bAvailable = false;
    SAnswers blocked;
    blocked.bPlaceFree = false;
    const float fInf = std::numeric_limits<float>::infinity();
    // The valid row is the base: a wall from x 500 to 560 at y 300. Each other row departs from it
    // in one column.
    const SWallCase aCases[] = {
        {"valid", 32, 560.0f, BUILD_WALL_SIZE, false, {}, bcACCEPTED},
        {"short", 32, 560.0f, BUILD_WALL_SIZE - 1, false, {}, bcBAD_FORM},
        {"infinite end", 32, fInf, BUILD_WALL_SIZE, false, {}, bcBAD_VALUE},
        {"gate class", 36, 560.0f, BUILD_WALL_SIZE, false, {}, bcBAD_VALUE},
        {"class the nation lacks", 33, 560.0f, BUILD_WALL_SIZE, false, {}, bcFOREIGN_TYPE},
        {"no money", 32, 560.0f, BUILD_WALL_SIZE, false, noMoney, bcNO_MEANS},
        {"over limit", 32, 560.0f, BUILD_WALL_SIZE, false, overLimit, bcOVER_LIMIT},
        {"unavailable", 32, 560.0f, BUILD_WALL_SIZE, false, unavailable, bcUNAVAILABLE},
        {"blocked", 32, 560.0f, BUILD_WALL_SIZE, false, blocked, bcBLOCKED_PLACE},
        {"foreign worker", 32, 560.0f, BUILD_WALL_SIZE, true, {}, bcFOREIGN_WORKER},
    };
    for (const SWallCase& c : aCases)
    {
        SBuildWallCommand sent;
        sent.m_nWallClass = c.nClass;
        sent.m_vStart = CVector3(500.0f, 300.0f, 0.0f);
        sent.m_vEnd = CVector3(c.fEndX, 300.0f, 0.0f);
        sent.m_aWorkers = {m_pOwnWorker->m_dwId};
        if (c.bForeignWorker)
            sent.m_aWorkers.push_back(m_pForeignWorker->m_dwId);
        std::vector<uint8_t> aMessage = BuildBuildWallMessage(sent);
        // Only the "short" row cuts a byte off. The full size is the same for one listed worker
        // and for two, so the length does not grow with the list.
        aMessage.resize(c.nSize);
        SBuildWallCommand read;
        EXPECT_EQ(CheckBuildWallCommand(Context(c.answers), aMessage.data(), aMessage.size(), read),
                  c.expected)
            << c.pszName;
    }
}

TEST_F(BuildCommandCheck, TheHostBuildsWhatItAcceptsAndNothingElse)
{
    CNetServer* pServer = m_Game.MakeHost();
    CAIRivalManager& rivals = *m_Game.m_pApp->m_pWorld->m_pAIRivalManager;
    CAIGeneral* pGeneral = rivals.GetOrCreateGeneral(SENDER, ALDOR);
    ASSERT_NE(pGeneral, nullptr);
    // With the AI off, the general should not spend or build on its own, so the changes in
    // resources and ids below come from the command.
    pGeneral->SetAIOff(true);
    const int nFarm = m_Game.m_pApp->m_pUnitDescriptions->GetIndexByName("Aldor_Farm");
    ASSERT_GE(nFarm, 0);

    SBuildBuildingCommand sent;
    sent.m_nType = nFarm;
    sent.m_fX = 540.0f;
    sent.m_fY = 240.0f;
    sent.m_aWorkers = {m_pOwnWorker->m_dwId};
    // The same bytes serve every call below. The player is the slot handed to the host, not
    // something in the message, which is why slot 2 is refused and SENDER accepted.
    std::vector<uint8_t> aMessage = BuildBuildBuildingMessage(sent);

    // Too poor: nothing is made and nothing is paid.
    pGeneral->SetResources(10, 0, 0);
    // The next id is the witness for "nothing was made": a created thing moves it on, so an equal
    // value after a refusal shows that none was registered.
    const uint32_t nNextId = m_Game.m_pApp->m_pThingRegistry->GetNextId();
    EXPECT_EQ(pServer->HandleBuildCommand(SENDER, aMessage.data(), aMessage.size()), bcNO_MEANS);
    EXPECT_EQ(m_Game.m_pApp->m_pThingRegistry->GetNextId(), nNextId);
    // Resource numbers count from 1, and 1 is the first amount given to SetResources: 10 before
    // the refusal and 10 after it.
    EXPECT_EQ(pGeneral->GetResource(1), 10);

    // A slot whose player owns none of the workers is refused as well.
    pGeneral->SetResources(500, 500, 500);
    // Player 2 gets the same nation and the same means as the sender, so the worker's owner is
    // what is left to refuse the command.
    rivals.GetOrCreateGeneral(2, ALDOR)->SetResources(500, 500, 500);
    EXPECT_EQ(pServer->HandleBuildCommand(2, aMessage.data(), aMessage.size()), bcFOREIGN_WORKER);
    EXPECT_EQ(m_Game.m_pApp->m_pThingRegistry->GetNextId(), nNextId);

    // The host's dispatch of client messages takes the same way: refused, then accepted.
    EXPECT_FALSE(pServer->HandleMessage(2, aMessage.data(), aMessage.size()));
    EXPECT_EQ(m_Game.m_pApp->m_pThingRegistry->GetNextId(), nNextId);
    EXPECT_EQ(pGeneral->GetResource(1), 500);
    // The accepted call has to come last: it moves the next id and lowers the resources that the
    // refusals were compared with.
    EXPECT_TRUE(pServer->HandleMessage(SENDER, aMessage.data(), aMessage.size()));
    EXPECT_GT(m_Game.m_pApp->m_pThingRegistry->GetNextId(), nNextId);
    EXPECT_LT(pGeneral->GetResource(1), 500) << "a human player pays for the site";
    const CEntity* pSite = m_pOwnWorker->GetAICinematic()->GetHostEntity();
    ASSERT_NE(pSite, nullptr) << "the listed worker goes to build it";
    EXPECT_EQ(pSite->m_nType, nFarm);
    m_Game.MakeSinglePlayer();
}

TEST_F(BuildCommandCheck, TheHostsDispatchBuildsAWallItAcceptsAndNothingElse)
{
    CNetServer* pServer = m_Game.MakeHost();
    CAIRivalManager& rivals = *m_Game.m_pApp->m_pWorld->m_pAIRivalManager;
    CAIGeneral* pGeneral = rivals.GetOrCreateGeneral(SENDER, ALDOR);
    ASSERT_NE(pGeneral, nullptr);
    pGeneral->SetAIOff(true);
    // Open ground of the sample area, cleared.
    m_Game.ClearArea(615.0f, 600.0f, 40.0f);

    SBuildWallCommand sent;
    sent.m_nWallClass = 32;
    sent.m_vStart = CVector3(600.0f, 600.0f, 0.0f);
    sent.m_vEnd = CVector3(630.0f, 600.0f, 0.0f);
    sent.m_aWorkers = {m_pOwnWorker->m_dwId};
    const std::vector<uint8_t> aMessage = BuildBuildWallMessage(sent);
    std::vector<uint8_t> aShort = aMessage;
    aShort.pop_back();

    const uint32_t nNextId = m_Game.m_pApp->m_pThingRegistry->GetNextId();
    pGeneral->SetResources(500, 500, 500);
    EXPECT_FALSE(pServer->HandleMessage(SENDER, aShort.data(), aShort.size())) << "a byte short";
    EXPECT_FALSE(pServer->HandleMessage(7, aMessage.data(), aMessage.size())) << "a slot without a player";
    EXPECT_EQ(m_Game.m_pApp->m_pThingRegistry->GetNextId(), nNextId) << "nothing was made";
    EXPECT_EQ(pGeneral->GetResource(1), 500);

    // The family's section asks for a working stone quarry.
    EXPECT_FALSE(pServer->HandleMessage(SENDER, aMessage.data(), aMessage.size())) << "no quarry yet";
    EXPECT_EQ(m_Game.m_pApp->m_pThingRegistry->GetNextId(), nNextId) << "nothing was made";
    EXPECT_EQ(pGeneral->GetResource(2), 500) << "nothing was paid";
    CEntity* pQuarry = m_Game.Spawn("StoneQuarry", SENDER, 540.0f, 250.0f);
    CEntity* pQuarryman = m_Game.Spawn("Aldor_Worker", SENDER, 545.0f, 250.0f);
    ASSERT_TRUE(pQuarry != nullptr && pQuarryman != nullptr);
    pQuarry->m_nOwner = SENDER;
    // The quarryman is put inside directly instead of walking there, so the test needs no game
    // frames before the quarry counts as operational.
    pQuarryman->GetAICinematic()->EnterHostAtOnce(tubIN_WORKHOUSE, pQuarry);
    pGeneral->TakeEntity(pQuarry);
    // Checked before the command is sent again, so a quarry that was set up wrongly is not
    // mistaken for a wrongly refused wall.
    ASSERT_TRUE(pQuarry->IsOperational(true));
    // Read anew because the quarry and its worker have already moved the counter. Compared with
    // nNextId, the test would pass even if no wall piece were made.
    const uint32_t nBeforeWall = m_Game.m_pApp->m_pThingRegistry->GetNextId();
    EXPECT_TRUE(pServer->HandleMessage(SENDER, aMessage.data(), aMessage.size()));
    EXPECT_GT(m_Game.m_pApp->m_pThingRegistry->GetNextId(), nBeforeWall) << "the wall's pieces";
    EXPECT_LT(pGeneral->GetResource(2), 500) << "a human player pays for the pieces";
    EXPECT_NE(m_pOwnWorker->GetAICinematic()->GetHostEntity(), nullptr) << "the worker goes to build them";
    m_Game.MakeSinglePlayer();
}

} // namespace
