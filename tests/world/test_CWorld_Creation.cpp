// The console's creation commands: "CreateEntity" at the point under the cursor, with its
// suggestions for an unknown name, and "Populate".

#include "WorldTestBed.h"
#include "core/ConsoleTestHost.h"
#include "core/Random.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class WorldCreation : public testing::Test, public CConsoleTestBase
{
protected:
    WorldCreation() : m_pBed(std::make_unique<CWorldTestBed>(&Console()))
    {
        Console().Execute("Debug 1");
        m_pBed->LoadSampleArea();
        // The order matters, as suggestions follow it. Knight begins KnightRider but ends
        // BigKnight, which tells a match at the beginning from one further in.
        Host().m_aTypeNames = {"Archer", "Knight", "Tree", "KnightRider", "BigKnight", "Bird"};
        // An index into the names above: 2 is Tree, which cannot belong to a player.
        Host().m_aOwnerlessTypes = {2};
        Host().m_bCursorHits = true;
        Host().m_vCursorPoint = CVector3(321.0f, 123.0f, 45.0f);
        Host().m_aSpawns.clear();
    }

    CTestWorldHost& Host() { return m_pBed->m_Host; }

    std::unique_ptr<CWorldTestBed> m_pBed;
};

TEST_F(WorldCreation, CreateEntityPutsTheTypeUnderTheCursor)
{
    // A console line and the local player set before it, then the expected type, owner and
    // message. Owner -1 means nobody.
    struct SCase
    {
        const char* m_pszLine;
        int m_nLocalPlayer;
        const char* m_pszType;
        int m_nPlayer;
        const char* m_pszPrinted;
    };
    // A number on the line wins over the local player, as "Knight 3" shows with local player 0.
    // Tree ends up as nobody's although 3 was asked for, and extra blanks are skipped.
    const SCase aCases[] = {
        {"CreateEntity Knight", 0, "Knight", 0, "Created Knight (player 0) at 321, 123.\n"},
        {"CreateEntity Knight 3", 0, "Knight", 3, "Created Knight (player 3) at 321, 123.\n"},
        {"CreateEntity   Archer   -1", 0, "Archer", -1, "Created Archer (nobody's) at 321, 123.\n"},
        // the local player's by default
        {"CreateEntity Archer", 2, "Archer", 2, "Created Archer (player 2) at 321, 123.\n"},
        {"CreateEntity Archer x", 0, "Archer", 0, "Created Archer (player 0) at 321, 123.\n"},
        // no nation, no chest: nobody's
        {"CreateEntity Tree 3", 0, "Tree", -1, "Created Tree (nobody's) at 321, 123.\n"},
    };
    for (const SCase& c : aCases)
    {
        Host().m_aSpawns.clear();
        Host().m_nLocalPlayer = c.m_nLocalPlayer;
        EXPECT_EQ(RunLine(c.m_pszLine), c.m_pszPrinted) << c.m_pszLine;
        ASSERT_EQ(Host().m_aSpawns.size(), 1u) << c.m_pszLine;
        const SSpawnCall& call = Host().m_aSpawns[0];
        EXPECT_EQ(call.m_strName, c.m_pszType) << c.m_pszLine;
        EXPECT_EQ(call.m_nPlayer, c.m_nPlayer) << c.m_pszLine;
        // The entity gets the whole cursor point, z 45 included, while the message prints only x
        // and y.
        EXPECT_EQ(call.m_vPosition, Host().m_vCursorPoint) << c.m_pszLine;
        ASSERT_NE(call.m_pEntity, nullptr);
    }
}

TEST_F(WorldCreation, AnUnknownNamePrintsTheNamesItCouldMean)
{
    struct SCase
    {
        const char* m_pszName;
        const char* m_pszPrinted;
    };
    // A name is suggested when the typed text begins it, whatever the case. So "knight" does not
    // bring up BigKnight, "KnightRiderX" is too long for a match, and the empty text begins all
    // six.
    const SCase aCases[] = {
        // Equal but for case, and the beginning of another: both, in table order.
        {"knight", "knight not found in UnitDescription.dat. Try: Knight, KnightRider.\n"},
        {"b", "b not found in UnitDescription.dat. Try: BigKnight, Bird.\n"},
        {"Dragon", "Dragon not found in UnitDescription.dat.\n"},
        {"KnightRiderX", "KnightRiderX not found in UnitDescription.dat.\n"},
        {"", " not found in UnitDescription.dat. Try: Archer, Knight, Tree, KnightRider, BigKnight, Bird.\n"},
    };
    for (const SCase& c : aCases)
    {
        EXPECT_EQ(m_pBed->m_World.MakeUnknownTypeLine(c.m_pszName).GetString(), std::string(c.m_pszPrinted))
            << c.m_pszName;
    }
    // The console prints the line (a short one: long lines wrap on the console).
    EXPECT_EQ(RunLine("CreateEntity Dragon 2"), "Dragon not found in UnitDescription.dat.\n");
    EXPECT_EQ(RunLine("CreateEntity Bi"), "Bi not found in UnitDescription.dat. Try: BigKnight, Bird.\n");
    EXPECT_TRUE(Host().m_aSpawns.empty());
}

TEST_F(WorldCreation, NothingUnderTheCursorCreatesAndPrintsNothing)
{
    Host().m_bCursorHits = false;
    EXPECT_EQ(RunLine("CreateEntity Knight"), "");
    // An unknown name brings no suggestions either: without a point under the cursor the command
    // ends before it prints.
    EXPECT_EQ(RunLine("CreateEntity Nobody"), "");
    EXPECT_TRUE(Host().m_aSpawns.empty());
    Host().m_bCursorHits = true;
    EXPECT_EQ(m_pBed->m_World.CreateEntityAtCursor(""), nullptr);
    EXPECT_EQ(m_pBed->m_World.CreateEntityAtCursor(nullptr), nullptr);
    EXPECT_TRUE(Host().m_aSpawns.empty());
}

TEST_F(WorldCreation, PopulateWithAFixedSeedMakesTheSameMapTwice)
{
    // One run from a fixed start: spawn list and log emptied, generator seeded. It returns owner
    // and position of the entities made, in order, and skips calls that made none.
    auto Populate = [this]
    {
        Host().m_aSpawns.clear();
        TestEventLog().clear();
        SetRandomSeed(235);
        EXPECT_EQ(RunLine("Populate"), "");
        std::vector<std::pair<int, CVector3>> aMade;
        for (const SSpawnCall& call : Host().m_aSpawns)
            if (call.m_pEntity != nullptr)
                aMade.push_back({call.m_nPlayer, call.m_vPosition});
        return aMade;
    };
    const auto aFirst = Populate();
    // Every one of the 56 names is asked for twice; the four the table knows are made.
    size_t nAsked = 0;
    // rfind from position 0 matches only at the start of the string, so this counts the "ground "
    // events, one per name asked for: 56 * 2 = 112.
    for (const std::string& strEvent : TestEventLog())
        nAsked += strEvent.rfind("ground ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(nAsked, 112u);
    // Four known names, made twice each. Tree and KnightRider are in the table but not among the
    // names asked for.
    ASSERT_EQ(aFirst.size(), 8u); // Bird, Archer, BigKnight, Knight
    const float fWidth = m_pBed->m_World.m_pLandscape->m_fWidth,
                fHeight = m_pBed->m_World.m_pLandscape->m_fHeight;
    for (const auto& made : aFirst)
    {
        EXPECT_TRUE(made.first == 0 || made.first == 1);
        // Positions keep 20 away from the edges: a side of 1024 leaves 20 to 1004.
        EXPECT_GE(made.second.x, 20.0f);
        EXPECT_LE(made.second.x, fWidth - 20.0f);
        EXPECT_GE(made.second.y, 20.0f);
        EXPECT_LE(made.second.y, fHeight - 20.0f);
        EXPECT_EQ(made.second.z, 0.0f);
    }
    // Owners and exact positions are compared in order, so a changed sequence of random draws
    // would show up here.
    EXPECT_EQ(Populate(), aFirst);
}
} // namespace
