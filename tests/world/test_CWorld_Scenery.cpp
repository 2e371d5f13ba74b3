/*
 * Exercises how a world turns an area's scenery into entities, from a binary file or from a text
 * file beside it. Each test writes its files into a temporary folder, sets up the host's role and
 * settings, loads the sample terrain and then compares the host's recorded spawn calls, the event
 * log and the ids taken with what it expects. The binary file is preferred where it exists; on a
 * single machine a damaged one that has made nothing gives way to the text, while a network host
 * or client goes without scenery. The call name tells which route was taken: "scenery" for binary
 * records and for text scenery in network games, "name" for text entries otherwise and for
 * players' units.
 */
#include "WorldTestBed.h"

#include "platform/EnvironmentGuard.h"
#include "platform/FileSystem.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
// A binary scenery file built byte by byte.
class CScbnBytes
{
public:
    // Appends the four bytes in the machine's own order. Returning the object lets a whole file be
    // written as one chain, in which the order of the calls is the layout of the file.
    CScbnBytes& Int(int32_t n)
    {
        m_strBytes.append(reinterpret_cast<const char*>(&n), 4);
        return *this;
    }
    CScbnBytes& Float(float f)
    {
        m_strBytes.append(reinterpret_cast<const char*>(&f), 4);
        return *this;
    }
    // Writes the name table: a count, then for each name its length and its characters without a
    // closing zero. {"TestBox"} takes 4 + 4 + 7 = 15 bytes. The record count has to follow it, so
    // leaving out the next Int makes a truncated file.
    CScbnBytes& Names(std::initializer_list<const char*> names)
    {
        Int(static_cast<int32_t>(names.size()));
        for (const char* pszName : names)
        {
            Int(static_cast<int32_t>(std::strlen(pszName)));
            m_strBytes += pszName;
        }
        return *this;
    }
    // One record is 32 bytes: the type, three floats of position and four of rotation, with no
    // rotation as the default. The type is an index into the file's own name table, not a
    // description number, so the same value can mean different entities in two files.
    CScbnBytes& Record(int32_t nType, const CVector3& v, float qx = 0.0f, float qy = 0.0f, float qz = 0.0f,
                       float qw = 1.0f)
    {
        return Int(nType).Float(v.x).Float(v.y).Float(v.z).Float(qx).Float(qy).Float(qz).Float(qw);
    }
    // Adds bytes with no length in front, for files that have to break off or lie about their
    // sizes.
    CScbnBytes& Raw(const std::string& strBytes)
    {
        m_strBytes += strBytes;
        return *this;
    }
    const std::string& Bytes() const { return m_strBytes; }

private:
    // Serves as a byte buffer: it holds zero bytes like any others, so its size and not a
    // terminator marks the end of the file.
    std::string m_strBytes;
};

// A scenery text block.
std::string Block(const std::string& strUnit, const std::string& strRest = std::string())
{
    // The closing brace follows strRest directly, so each line passed in it must end with its own
    // line break.
    return "Scenery\n{\n    Unit = " + strUnit + "\n" + strRest + "}\n";
}

// What the world asked of the host for its scenery, in order.
std::vector<std::string> SceneryEvents()
{
    // Keeps the log's order, which the tests compare as a whole. The search is pinned to position
    // 0, so a prefix counts only at the start of an event, and as none of the prefixes begins
    // another, no event is added twice.
    std::vector<std::string> aEvents;
    for (const std::string& strEvent : TestEventLog())
        for (const char* pszPrefix : {"allocation", "spawn", "grids", "ai map", "send"})
            if (strEvent.rfind(pszPrefix, 0) == 0)
                aEvents.push_back(strEvent);
    return aEvents;
}

// Descriptions 0 Rock (a shadow caster), 1 TestBox, 2 Tree_LeafWillow.
constexpr int ROCK = 0, TEST_BOX = 1, WILLOW = 2;

// Gives each test its own folder, settings and registry, and a host that points at them. Changing
// the host's flags between loads lets one test play a single machine, a network host and a client
// in turn.
class Scenery : public testing::Test
{
protected:
    // The environment guard is set up in the initialiser list, before the body opens the settings,
    // so that they are looked up under the temporary folder and not in the user's own
    // configuration.
    Scenery() : m_Config("XDG_CONFIG_HOME", (m_Folder / "config").c_str())
    {
        m_strOldFolder = Platform::GetWorkingFolder();
        // The filter and export files are written and read under "Data/..." in this folder, and
        // the world finds them there through the working folder.
        EXPECT_TRUE(Platform::SetWorkingFolder(m_Folder.Path()));
        EXPECT_TRUE(m_Settings.Open("Software\\Castelon\\SceneryTest"));
        Host().m_pSettings = &m_Settings;
        Host().m_pRegistry = &m_Registry;
        // The position in this list is the description number, so it has to agree with ROCK,
        // TEST_BOX and WILLOW.
        Host().m_aTypeNames = {"Rock", "TestBox", "Tree_LeafWillow"};
        Host().m_aCasterTypes = {ROCK};
    }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time m_Folder goes.
    ~Scenery() override { Platform::SetWorkingFolder(m_strOldFolder); }

    CTestWorldHost& Host() { return m_Bed.m_Host; }
    std::string ScenPath() const { return m_Folder / "Area/Area.scen"; }
    void WriteScen(const std::string& strText) { m_Folder.Write("Area/Area.scen", strText); }
    void WriteScbn(const CScbnBytes& bytes) { m_Folder.Write("Area/Area.scbn", bytes.Bytes()); }
    void WriteFilter(const std::string& strText)
    {
        m_Folder.Write("Data/Misc/FilterDescription.dat", strText);
    }
    // The sample area's terrain with this test's scenery; the creation record starts afresh.
    void Load()
    {
        // These records pile up from load to load, so they are emptied first and a test sees its
        // latest load alone. The registry is left as it is: ids go on counting across loads.
        Host().m_aSpawns.clear();
        Host().m_EntityFlags.clear();
        TestEventLog().clear();
        m_Bed.LoadSampleArea(ScenPath());
    }
    // The names of the entities made, in order.
    std::vector<std::string> Created(const std::string& strCall) const
    {
        // A spawn call that made nothing stays in the host's list with a null entity. Filtering
        // those out makes this list shorter than m_aSpawns when a text entry has an unknown name
        // or a spawn fails.
        std::vector<std::string> aNames;
        for (const SSpawnCall& call : m_Bed.m_Host.m_aSpawns)
            if (call.m_strCall == strCall && call.m_pEntity != nullptr)
                aNames.push_back(call.m_strName);
        return aNames;
    }
    std::string ReadExport() const
    {
        // Binary mode keeps the "\r\n" line ends as they were written. A missing file also reads
        // as an empty string, so a test that cares about the difference asks ExportExists as well.
        std::ifstream in(m_Folder / "Data/Scripts/CreateFile.out", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool ExportExists() const { return Platform::FileExists(m_Folder / "Data/Scripts/CreateFile.out"); }

    // The order of these fields matters. The folder precedes the guard that is built from its
    // path, and the bed comes last so that it is destroyed first, while the settings and the
    // registry its host points at still exist.
    CTempFolder m_Folder;
    CEnvironmentGuard m_Config;
    std::string m_strOldFolder;
    CSettings m_Settings;
    CThingRegistry m_Registry;
    CWorldTestBed m_Bed;
};

void ExpectRow(const CMatrix3& m, int nRow, float fX, float fY, float fZ)
{
    // Compares within a small tolerance, since the rows come out of float arithmetic on a
    // quaternion or a heading.
    const CVector3 v = m.GetRow(nRow);
    EXPECT_NEAR(v.x, fX, 1e-6f) << "row " << nRow;
    EXPECT_NEAR(v.y, fY, 1e-6f) << "row " << nRow;
    EXPECT_NEAR(v.z, fZ, 1e-6f) << "row " << nRow;
}

TEST_F(Scenery, AnEmptyBinaryFileLoadsNothingAndKeepsTheTextFileUnread)
{
    // Had the text file been read, this box would show up among the spawns.
    WriteScen(Block("TestBox"));
    // No names and no records: eight bytes that make a complete, valid file. That is what sets it
    // apart from a damaged one, which would hand over to the text.
    WriteScbn(CScbnBytes().Int(0).Int(0));
    Load();
    EXPECT_TRUE(m_Bed.m_World.IsLoaded());
    EXPECT_TRUE(Host().m_aSpawns.empty());
    // The step is raised and put back even when there is nothing to create.
    EXPECT_EQ(EventsStartingWith("allocation step"),
              (std::vector<std::string>{"allocation step 500", "allocation step 1"}));
}

TEST_F(Scenery, ATypeWithMoreEntitiesThanTheStepGrowsItsPoolsByItsWholeCount)
{
    // 600 boxes and 2 rocks, the rocks in between: the step follows the type being made and is
    // handed on only when it changes, in the text file and in the binary one alike.
    for (const bool bBinary : {false, true})
    {
        SCOPED_TRACE(bBinary ? "binary" : "text");
        std::string strText;
        CScbnBytes bytes;
        // The table lists the box first, the reverse of the descriptions, so a record's 1 means
        // Rock here although Rock is description 0.
        bytes.Names({"TestBox", "Rock"}).Int(602);
        for (int i = 0; i < 602; ++i)
        {
            const bool bRock = i == 300 || i == 301;
            strText += Block(bRock ? "Rock" : "TestBox", "X = 100\nY = 100\n");
            bytes.Record(bRock ? 1 : 0, CVector3(100.0f, 100.0f, 0.0f));
        }
        WriteScen(strText);
        // The text pass has to run first: once the binary file is in the folder it is read instead
        // of the text.
        if (bBinary)
            WriteScbn(bytes);
        Load();
        EXPECT_EQ(Host().m_aSpawns.size(), 602u);
        // The load opens with 500. The boxes' 600 exceeds that and becomes the step; at entry 300
        // the two rocks bring it back to 500, at entry 302 the boxes return it to 600, and the end
        // sets 1. A step handed on for every entity would give hundreds of events instead of five.
        EXPECT_EQ(
            EventsStartingWith("allocation step"),
            (std::vector<std::string>{"allocation step 500", "allocation step 600", "allocation step 500",
                                      "allocation step 600", "allocation step 1"}));
    }
}

TEST_F(Scenery, BinaryRecordsBecomeStaticSceneryEntitiesAndUnknownTypesAreSkipped)
{
    WriteScen(Block("TestBox"));
    WriteScbn(CScbnBytes()
                  .Names({"TestBox", "Nonesuch", "Rock"})
                  .Int(5)
                  .Record(0, CVector3(100.0f, 200.0f, 30.0f))
                  .Record(1, CVector3(110.0f, 200.0f, 30.0f)) // a name the descriptions do not know
                  .Record(3, CVector3(120.0f, 200.0f, 30.0f)) // outside the file's own names
                  .Record(-1, CVector3(130.0f, 200.0f, 30.0f))
                  .Record(2, CVector3(140.0f, 250.0f, 35.5f), 0.1f, 0.2f, 0.3f, 0.9f));
    Load();

    const std::vector<SSpawnCall>& aSpawns = Host().m_aSpawns;
    // Records with an unknown or out-of-range type do not reach the host at all, so there are two
    // calls and no null entries between them.
    ASSERT_EQ(aSpawns.size(), 2u);
    EXPECT_EQ(Created("scenery"), (std::vector<std::string>{"TestBox", "Rock"}));
    EXPECT_EQ(aSpawns[0].m_nType, TEST_BOX);
    EXPECT_EQ(aSpawns[1].m_nType, ROCK);
    EXPECT_TRUE(aSpawns[0].m_vPosition == CVector3(100.0f, 200.0f, 30.0f));
    EXPECT_TRUE(aSpawns[1].m_vPosition == CVector3(140.0f, 250.0f, 35.5f));
    ExpectRow(aSpawns[0].m_mOrientation, 0, 1.0f, 0.0f, 0.0f);
    ExpectRow(aSpawns[0].m_mOrientation, 2, 0.0f, 0.0f, 1.0f);
    // The quaternion (0.1, 0.2, 0.3, 0.9) as stored: its length is not 1 and is not made 1.
    ExpectRow(aSpawns[1].m_mOrientation, 0, 0.74f, 0.58f, -0.30f);
    // Worked from x = 0.1, y = 0.2, z = 0.3, w = 0.9, whose squares add up to 0.95: the first
    // element is 2(xy - wz) = 2(0.02 - 0.27) = -0.50, the second 1 - 2(xx + zz) = 1 - 2(0.01 +
    // 0.09) = 0.80 and the third 2(yz + wx) = 2(0.06 + 0.09) = 0.30. Scaling the quaternion to
    // length 1 first would change all three.
    ExpectRow(aSpawns[1].m_mOrientation, 1, -0.50f, 0.80f, 0.30f);
    ExpectRow(aSpawns[1].m_mOrientation, 2, 0.42f, -0.06f, 0.90f);
    // Outside network games only the created entities take ids, each a new one.
    EXPECT_EQ(aSpawns[0].m_nId, 1u);
    EXPECT_EQ(aSpawns[1].m_nId, 2u);
    EXPECT_EQ(m_Registry.GetNextId(), 3u);

    for (const SSpawnCall& call : aSpawns)
    {
        EXPECT_EQ(Host().m_EntityFlags[call.m_pEntity], 0x2u) << call.m_strName;
        EXPECT_EQ(call.m_pEntity->m_nMovingCount, 0) << call.m_strName;
    }
    // The rock's shadow is in the lightmaps: its moving count is dropped.
    EXPECT_TRUE(aSpawns[1].m_pEntity->m_dwFlags & tfSHADOW_CASTER);
    EXPECT_EQ(m_Bed.Grid().GetThingCount(), 2);
    // The pools grow by 500 around the creations only, and each entity enters its grids after.
    EXPECT_EQ(SceneryEvents(),
              (std::vector<std::string>{"allocation step 500", "spawn TestBox#0", "grids TestBox#0 -1",
                                        "spawn Rock#1", "grids Rock#1 -1", "allocation step 1"}));
}

TEST_F(Scenery, ANetworkHostReservesAnIdForEveryRecordAndAnnouncesTheFirst)
{
    // Uses up ids 1 to 9, so the first reserved id is 10 and cannot be mistaken for a record's
    // index.
    for (int i = 0; i < 9; ++i)
        m_Registry.NewId();
    Host().m_bNetworkHost = true;
    WriteScen(Block("TestBox"));
    WriteScbn(CScbnBytes()
                  .Names({"TestBox", "Nonesuch"})
                  .Int(4)
                  .Record(0, CVector3(100.0f, 100.0f, 0.0f))
                  .Record(1, CVector3(110.0f, 100.0f, 0.0f))
                  .Record(0, CVector3(120.0f, 100.0f, 0.0f))
                  .Record(7, CVector3(130.0f, 100.0f, 0.0f)));
    Load();
    // Skipped records keep their ids, so record i has first + i on every machine.
    ASSERT_EQ(Host().m_aSpawns.size(), 2u);
    EXPECT_EQ(Host().m_aSpawns[0].m_nId, 10u);
    EXPECT_EQ(Host().m_aSpawns[1].m_nId, 12u);
    // Four records reserve 10 to 13 although two of them are skipped, which leaves 14 as the next.
    EXPECT_EQ(m_Registry.GetNextId(), 14u);
    // The announcement carries the first reserved id and goes out ahead of the first spawn.
    EXPECT_EQ(SceneryEvents(),
              (std::vector<std::string>{"allocation step 500", "send scenery 10", "spawn TestBox#0",
                                        "grids TestBox#0 -1", "spawn TestBox#1", "grids TestBox#1 -1",
                                        "allocation step 1"}));

    // A binary file that its clients would refuse as well gives the host no scenery either: the
    // text file would make a world the clients do not have.
    m_Folder.Write("Area/Area.scbn", CScbnBytes().Names({"TestBox"}).Bytes()); // no record count
    Load();
    EXPECT_TRUE(Host().m_aSpawns.empty());
    EXPECT_TRUE(EventsStartingWith("send").empty());
}

// Without a binary file both sides read the text file: the host reserves an id a block and
// announces the first, a client gives block i the id first + i, and a player's entry is the host's
// unit alone, announced by its creation.
TEST_F(Scenery, WithoutABinaryFileTheTextFileGivesHostAndClientTheSameIds)
{
    for (int i = 0; i < 4; ++i)
        m_Registry.NewId();
    // With ids 1 to 4 gone, the four blocks reserve 5 to 8. Block 0 takes 5 and block 3 takes 8;
    // the 6 of the player's block and the 7 of the unknown name stay unused, and the player's unit
    // gets a new id, 9.
    WriteScen(Block("TestBox", "X = 100\nY = 300\n") + Block("TestBox", "Player = 1\nX = 120\nY = 300\n") +
              Block("Nonesuch", "X = 5\nY = 5\n") + Block("Rock", "X = 400\nY = 600\nHead = 1\n"));
    Host().m_bNetworkHost = true;
    Host().m_bFootprints = true;
    Load();
    EXPECT_EQ(m_Registry.GetNextId(), 10u) << "four reserved, then the player's unit";
    // The footprint the creation entered at the ground point goes, and comes back once placed.
    const std::vector<std::string> aEvents = SceneryEvents();
    // Gives an event's place in the list, or the list's size if it is missing. The checks below
    // form a rising chain whose last link is under the size, which proves that every event in it
    // took place.
    const auto at = [&aEvents](const char* pszEvent)
    { return std::find(aEvents.begin(), aEvents.end(), pszEvent) - aEvents.begin(); };
    EXPECT_LT(at("spawn TestBox#0"), at("ai map out TestBox#0"));
    EXPECT_LT(at("ai map out TestBox#0"), at("ai map TestBox#0"));
    EXPECT_LT(at("ai map TestBox#0"), at("grids TestBox#0 -1"));
    EXPECT_LT(at("grids TestBox#0 -1"), static_cast<std::ptrdiff_t>(aEvents.size()));
    struct SExpected
    {
        const char* m_pszCall;
        const char* m_pszName;
        uint32_t m_nId;
        int m_nPlayer;
    };
    const SExpected aHost[] = {
        {"scenery", "TestBox", 5, -1}, {"name", "TestBox", 9, 1}, {"scenery", "Rock", 8, -1}};
    const std::vector<SSpawnCall>& aMade = Host().m_aSpawns;
    ASSERT_EQ(aMade.size(), 3u) << "an unknown name is skipped";
    for (size_t i = 0; i < aMade.size(); ++i)
    {
        EXPECT_EQ(aMade[i].m_strCall, aHost[i].m_pszCall) << i;
        EXPECT_EQ(aMade[i].m_strName, aHost[i].m_pszName) << i;
        EXPECT_EQ(aMade[i].m_nId, aHost[i].m_nId) << i;
        EXPECT_EQ(aMade[i].m_nPlayer, aHost[i].m_nPlayer) << i;
    }
    EXPECT_EQ(Host().m_EntityFlags[aMade[0].m_pEntity], 0x2u);
    EXPECT_EQ(EventsStartingWith("send"), std::vector<std::string>{"send scenery 5"});
    // Copied by value, because the client's load below empties the spawn list these are read from.
    const CMatrix3 mHostRock = aMade[2].m_pEntity->m_mOrientation;
    const CVector3 vHostRock = aMade[2].m_pEntity->m_vPosition;

    // The client: nothing at the world's load, the same scenery under the announced ids.
    Host().m_bNetworkHost = false;
    Host().m_bNetworkClient = true;
    // A fresh registry stands for another machine. Its next id is still 1 afterwards, which shows
    // that the client's ids came from the announcement and not from its own counting.
    CThingRegistry clientRegistry;
    Host().m_pRegistry = &clientRegistry;
    Load();
    EXPECT_TRUE(Host().m_aSpawns.empty());
    EXPECT_TRUE(m_Bed.m_World.LoadSceneryForClient(true, 5));
    std::vector<std::pair<std::string, uint32_t>> aClient;
    for (const SSpawnCall& call : Host().m_aSpawns)
    {
        EXPECT_EQ(call.m_strCall, "scenery");
        aClient.emplace_back(call.m_strName, call.m_nId);
    }
    // The ids are 5 + 0 and 5 + 3: the client counts the player's block and the unknown name too,
    // though it makes nothing for them. Counting created entities alone would give the rock 6 and
    // part it from the host's.
    EXPECT_EQ(aClient, (std::vector<std::pair<std::string, uint32_t>>{{"TestBox", 5}, {"Rock", 8}}));
    EXPECT_EQ(clientRegistry.GetNextId(), 1u) << "a client takes no ids of its own";
    ASSERT_EQ(Host().m_aSpawns.size(), 2u);
    const CThing* pClientRock = Host().m_aSpawns[1].m_pEntity;
    // Compared exactly, not within a tolerance: both sides place the rock from the same text on
    // the same terrain, so the results have to be identical.
    EXPECT_TRUE(pClientRock->m_vPosition == vHostRock);
    for (int nRow = 0; nRow < 3; ++nRow)
        EXPECT_TRUE(pClientRock->m_mOrientation.GetRow(nRow) == mHostRock.GetRow(nRow)) << nRow;
    EXPECT_TRUE(EventsStartingWith("send").empty());
    EXPECT_FALSE(m_Bed.m_World.LoadSceneryText()) << "a client never reads the scenery on its own";
}

TEST_F(Scenery, AClientLoadsOnlyWhenTheHostAnnouncesAndUsesTheHostsIds)
{
    Host().m_bNetworkClient = true;
    WriteScen(Block("TestBox"));
    WriteScbn(CScbnBytes()
                  .Names({"TestBox", "Nonesuch"})
                  .Int(3)
                  .Record(0, CVector3(100.0f, 100.0f, 0.0f))
                  .Record(1, CVector3(110.0f, 100.0f, 0.0f))
                  .Record(0, CVector3(120.0f, 100.0f, 0.0f)));
    Load();
    EXPECT_TRUE(m_Bed.m_World.IsLoaded());
    EXPECT_TRUE(Host().m_aSpawns.empty());

    // With false as its first argument the call succeeds and creates nothing, so true as a result
    // does not mean that there are entities.
    EXPECT_TRUE(m_Bed.m_World.LoadSceneryForClient(false, 500));
    EXPECT_TRUE(Host().m_aSpawns.empty());

    EXPECT_TRUE(m_Bed.m_World.LoadSceneryForClient(true, 500));
    ASSERT_EQ(Host().m_aSpawns.size(), 2u);
    EXPECT_EQ(Host().m_aSpawns[0].m_nId, 500u);
    // Record 2 gets 500 + 2; the skipped record 1 keeps its claim on 501.
    EXPECT_EQ(Host().m_aSpawns[1].m_nId, 502u);
    EXPECT_EQ(m_Registry.GetNextId(), 1u);
    EXPECT_TRUE(EventsStartingWith("send").empty());

    // A binary file that cannot be read gets no text fallback on a client.
    Host().m_aSpawns.clear();
    m_Folder.Write("Area/Area.scbn", CScbnBytes().Names({"TestBox"}).Bytes()); // no record count
    // The text file with its box is still in the folder, so the false result and the empty list
    // show that it was passed over.
    EXPECT_FALSE(m_Bed.m_World.LoadSceneryForClient(true, 500));
    EXPECT_TRUE(Host().m_aSpawns.empty());
}

TEST_F(Scenery, NoSceneryWithTheSettingOffOrInTheMenuState)
{
    WriteScen(Block("TestBox"));
    // The setting and the menu state are tried one at a time, so each is shown to stop the load by
    // itself. The last load, with both out of the way, proves that the file was usable all along.
    m_Settings.SetBool("Debug/LoadScenery", false);
    Load();
    EXPECT_TRUE(Host().m_aSpawns.empty());
    m_Settings.SetBool("Debug/LoadScenery", true);
    Host().m_bMenuState = true;
    Load();
    EXPECT_TRUE(Host().m_aSpawns.empty());
    Host().m_bMenuState = false;
    Load();
    EXPECT_EQ(Created("name"), std::vector<std::string>{"TestBox"});
}

TEST_F(Scenery, TheFilterListsItsNamesInFileOrderAndComparesThemExactly)
{
    WriteFilter("Name = Tree_LeafWillow\nName = Rock\n");
    CWorld& world = m_Bed.m_World;
    world.LoadFilter();
    ASSERT_EQ(world.m_aFilteredNames.GetSize(), 2);
    EXPECT_TRUE(*world.m_aFilteredNames[0] == "Tree_LeafWillow");
    EXPECT_TRUE(*world.m_aFilteredNames[1] == "Rock");
    EXPECT_TRUE(world.IsInSceneryFilter("Rock"));
    // Neither another case nor a mere beginning of a listed name matches, and a null name is
    // simply not in the list.
    EXPECT_FALSE(world.IsInSceneryFilter("rock"));
    EXPECT_FALSE(world.IsInSceneryFilter("Tree"));
    EXPECT_FALSE(world.IsInSceneryFilter(nullptr));

    Platform::DeleteFile(m_Folder / "Data/Misc/FilterDescription.dat");
    // Loading again without the file empties the list; names from the earlier file do not linger.
    world.LoadFilter();
    EXPECT_EQ(world.m_aFilteredNames.GetSize(), 0);
    EXPECT_FALSE(world.IsInSceneryFilter("Rock"));
}

TEST_F(Scenery, FilteredTypesAreLeftOutOnlyWithTheFilterSettingOnInBothForms)
{
    struct SCase
    {
        const char* m_pszFilter; // null: no filter file
        bool m_bFilterOn;
        std::vector<std::string> m_aExpected;
    };
    // The first case alone drops the willow: it needs the exact name and the setting together. The
    // others each lack one condition, by the setting, the case of the letters, a partial name or a
    // missing file.
    const SCase aCases[] = {
        {"Name = Tree_LeafWillow\n", true, {"TestBox"}},
        {"Name = Tree_LeafWillow\n", false, {"TestBox", "Tree_LeafWillow"}},
        {"Name = tree_leafwillow\n", true, {"TestBox", "Tree_LeafWillow"}},
        {"Name = Tree\n", true, {"TestBox", "Tree_LeafWillow"}},
        {nullptr, true, {"TestBox", "Tree_LeafWillow"}},
    };
    WriteScen(Block("TestBox", "X = 100\nY = 100\n") + Block("Tree_LeafWillow", "X = 200\nY = 100\n"));
    const CScbnBytes binary = CScbnBytes()
                                  .Names({"TestBox", "Tree_LeafWillow"})
                                  .Int(2)
                                  .Record(0, CVector3(100.0f, 100.0f, 0.0f))
                                  .Record(1, CVector3(200.0f, 100.0f, 0.0f));
    for (const SCase& c : aCases)
    {
        // Clears away the previous case's filter, which would otherwise still apply in the case
        // that has none.
        Platform::DeleteFile(m_Folder / "Data/Misc/FilterDescription.dat");
        if (c.m_pszFilter != nullptr)
            WriteFilter(c.m_pszFilter);
        m_Settings.SetBool("Debug/SceneryFilter", c.m_bFilterOn);
        const std::string strCase = std::string(c.m_pszFilter != nullptr ? c.m_pszFilter : "no filter") +
                                    (c.m_bFilterOn ? " on" : " off");

        // The binary file of the previous case has to go before the text form can be tested. The
        // call name checked after each load, "name" and then "scenery", confirms which form was
        // read.
        Platform::DeleteFile(m_Folder / "Area/Area.scbn");
        Load();
        EXPECT_EQ(Created("name"), c.m_aExpected) << "text, " << strCase;
        WriteScbn(binary);
        Load();
        EXPECT_EQ(Created("scenery"), c.m_aExpected) << "binary, " << strCase;
    }
}

TEST_F(Scenery, TextBlocksAreCreatedUprightThenPlacedRegisteredAndFiled)
{
    Host().m_bFootprints = true;
    // A base 1.5 below the entity's origin puts the origin 1.5 above the ground, which is the +
    // 1.5 in the height expected further down.
    Host().m_fBaseOffset = -1.5f;
    WriteScen(Block("TestBox", "AI = Guard\nX = 100\nY = 300\nHead = 1.5\n") +
              Block("Nonesuch", "X = 5\nY = 5\n") + Block("Rock", "X = 400\nY = 600\nAlt = 2\nNorm = 1\n"));
    Load();

    const std::vector<SSpawnCall>& aSpawns = Host().m_aSpawns;
    // Three calls for two entities: in this mode a text entry with an unknown name does reach the
    // host and comes back null. That is why the rock is aSpawns[2] and appears in the events as
    // Rock#2.
    ASSERT_EQ(aSpawns.size(), 3u);
    EXPECT_EQ(Created("name"), (std::vector<std::string>{"TestBox", "Rock"}));
    const SSpawnCall& box = aSpawns[0];
    EXPECT_EQ(box.m_nPlayer, -1);
    // The call holds the arguments at creation, upright and at height 0. Heading and ground height
    // are applied to the entity afterwards and are checked through m_pEntity.
    EXPECT_TRUE(box.m_vPosition == CVector3(100.0f, 300.0f, 0.0f));
    ExpectRow(box.m_mOrientation, 0, 1.0f, 0.0f, 0.0f);
    ExpectRow(box.m_mOrientation, 1, 0.0f, 1.0f, 0.0f);
    EXPECT_TRUE(box.m_bDeferAIMap);
    EXPECT_TRUE(box.m_bKeepMovingRef);
    EXPECT_FALSE(box.m_bPlaceAtOnce);
    EXPECT_FALSE(box.m_bHiddenSite);
    EXPECT_TRUE(box.m_bStatic);

    // Placed: its base on the ground, its x axis at the heading.
    const CLandscape& landscape = *m_Bed.m_World.m_pLandscape;
    CThing* pBox = box.m_pEntity;
    EXPECT_NEAR(pBox->m_vPosition.x, 100.0f, 1e-3f);
    EXPECT_NEAR(pBox->m_vPosition.y, 300.0f, 1e-3f);
    EXPECT_NEAR(pBox->m_vPosition.z, landscape.GetHeight(CVector3(100.0f, 300.0f, 0.0f)) + 1.5f, 1e-3f);
    // Head is an angle in radians: 1.5 turns the x axis to (cos 1.5, sin 1.5), about (0.07, 1.00).
    ExpectRow(pBox->m_mOrientation, 0, std::cos(1.5f), std::sin(1.5f), 0.0f);
    EXPECT_FALSE(pBox->m_dwFlags & tfGROUND_NORMAL);
    CThing* pRock = aSpawns[2].m_pEntity;
    // The rock's block has "Norm = 1" and the box's has none, which is what the flag follows.
    EXPECT_TRUE(pRock->m_dwFlags & tfGROUND_NORMAL);
    EXPECT_EQ(pRock->m_nMovingCount, 0);
    for (CThing* pEntity : {pBox, pRock})
        EXPECT_EQ(Host().m_EntityFlags[pEntity], 0x2u);

    // The footprint enters the AI map before the entity enters its grids, and each entity is
    // finished before the next one is spawned.
    EXPECT_EQ(SceneryEvents(),
              (std::vector<std::string>{"allocation step 500", "spawn TestBox#0", "ai map TestBox#0",
                                        "grids TestBox#0 -1", "spawn Rock#2", "ai map Rock#2",
                                        "grids Rock#2 -1", "allocation step 1"}));
}

// A player's entry is that player's new unit on the ground; "Crew" mans it as it is made, and only
// then.
TEST_F(Scenery, APlayersEntryIsItsUnitAndIsCrewedOnlyWhenItsEntrySaysSo)
{
    // Load does not empty the crew list, so the test does it here.
    Host().m_aCrews.clear();
    WriteScen(Block("TestBox", "Player = 1\nCrew = 1\nX = 100\nY = 300\n") +
              Block("TestBox", "Player = 2\nX = 120\nY = 300\n") +
              Block("TestBox", "Player = 2\nCrew = 0\nX = 140\nY = 300\n") +
              Block("Rock", "Crew = 1\nX = 400\nY = 600\n") + Block("Nonesuch", "Player = 1\nCrew = 1\n"));
    Load();

    const std::vector<SSpawnCall>& aSpawns = Host().m_aSpawns;
    // All five blocks lead to a spawn call, the unknown name included; the crew list shows which
    // of them were manned.
    ASSERT_EQ(aSpawns.size(), 5u);
    EXPECT_EQ(aSpawns[0].m_nPlayer, 1);
    EXPECT_TRUE(aSpawns[0].m_bPlaceAtOnce);
    EXPECT_FALSE(aSpawns[0].m_bStatic);
    ASSERT_EQ(Host().m_aCrews.size(), 1u) << "scenery and unknown types are never crewed";
    EXPECT_EQ(Host().m_aCrews[0].first, aSpawns[0].m_pEntity);
    EXPECT_EQ(Host().m_aCrews[0].second, 1);
}

TEST_F(Scenery, TheTextPathFollowsTheTerrainFileWhenTheAreaNamedNone)
{
    // Loaded directly and with no scenery file written yet, so the world has its terrain but no
    // entities when the paths are changed below.
    m_Bed.LoadSampleArea(ScenPath());
    Host().m_aSpawns.clear();
    m_Folder.Write("Other/Other.scen", Block("TestBox"));
    CWorld& world = m_Bed.m_World;
    world.ClearAreaName();
    // The scenery path is derived from this one by swapping the ending: Other/Other.land leads to
    // Other/Other.scen. No terrain file is written there, as just the name is used.
    world.m_pLandscape->m_strLandFile = (m_Folder / "Other/Other.land").c_str();
    EXPECT_TRUE(world.LoadSceneryText());
    EXPECT_TRUE(world.m_strSceneryFile == (m_Folder / "Other/Other.scen").c_str());
    EXPECT_EQ(Created("name"), std::vector<std::string>{"TestBox"});

    // A path that is already set is used as it stands. Deriving it again from the terrain file
    // would find Other.scen and return true.
    world.m_strSceneryFile = (m_Folder / "Other/Missing.scen").c_str();
    EXPECT_FALSE(world.LoadSceneryText());
}

TEST_F(Scenery, TheExportWritesTheFilteredTextEntriesWhetherOrNotTheyAreLeftOut)
{
    WriteFilter("Name = Tree_LeafWillow\n");
    WriteScen(Block("TestBox", "X = 1\nY = 2\n") +
              Block("Tree_LeafWillow", "X = 100\nY = 200.5\nAlt = 1.5\nPhi = 1\nPsi = 0.5\nHead = 2\n") +
              Block("Tree_LeafWillow", "X = 7\n"));
    // Angles are written in degrees with four significant digits: Phi 1 becomes 57.3, Psi 0.5
    // becomes 28.65 and Head 2 becomes 114.6. Values that a block leaves out are written as 0, and
    // the box is absent because the filter does not name it.
    const std::string strExpected =
        "CreateEntity(\"Tree_LeafWillow\", 0, 100, 200.5, 1.5, 57.3, 28.65, 114.6, 1);\r\n"
        "CreateEntity(\"Tree_LeafWillow\", 0, 7, 0, 0, 0, 0, 0, 1);\r\n";

    Load();
    EXPECT_FALSE(ExportExists()); // the setting is off by default

    m_Settings.SetBool("Debug/EntityOutputToFile", true);
    // The same text is expected on both passes, so each load has to start the file afresh;
    // appending would double the lines on the second. The setting changes what is created, one
    // entity or three, but not what is exported.
    for (bool bFilterOn : {true, false})
    {
        m_Settings.SetBool("Debug/SceneryFilter", bFilterOn);
        Load();
        EXPECT_EQ(ReadExport(), strExpected) << bFilterOn;
        EXPECT_EQ(Created("name").size(), bFilterOn ? 1u : 3u);
    }

    // Nothing matches: the file is made again, empty.
    WriteFilter("Name = Rock\n");
    Load();
    EXPECT_TRUE(ExportExists());
    EXPECT_EQ(ReadExport(), "");
}

// Damaged binary files that end before any entity is made: refused at once, before a host
// reserves ids, and the text file serves instead.
TEST_F(Scenery, ACorruptBinaryFileIsRefusedAndTheTextFileServes)
{
    struct SCase
    {
        const char* m_pszName;
        std::string m_strBytes;
    };
    // The host check at the end picks its case by index 6, the huge record count, so a case added
    // before that one would shift it.
    const SCase aCases[] = {
        {"empty file", ""},
        {"names count beyond the file", CScbnBytes().Int(0x7FFFFFFF).Int(0).Bytes()},
        {"negative names count", CScbnBytes().Int(-1).Int(0).Bytes()},
        {"name longer than the file", CScbnBytes().Int(1).Int(1000).Raw("Test").Int(0).Bytes()},
        {"negative name length", CScbnBytes().Int(1).Int(-4).Int(0).Bytes()},
        {"no records count", CScbnBytes().Names({"TestBox"}).Bytes()},
        {"records count beyond the file",
         CScbnBytes().Names({"TestBox"}).Int(0x7FFFFFFF).Record(0, CVector3(1.0f, 1.0f, 0.0f)).Bytes()},
        {"negative records count", CScbnBytes().Names({"TestBox"}).Int(-3).Bytes()},
        {"last record cut short", CScbnBytes()
                                      .Names({"TestBox"})
                                      .Int(2)
                                      .Record(0, CVector3(1.0f, 1.0f, 0.0f))
                                      .Raw(std::string(20, '\0'))
                                      .Bytes()},
    };
    WriteScen(Block("Rock", "X = 50\nY = 50\n"));
    for (const SCase& c : aCases)
    {
        // Each case overwrites the file of the one before, while the text file with its rock stays
        // the same throughout.
        m_Folder.Write("Area/Area.scbn", c.m_strBytes);
        Load();
        EXPECT_TRUE(Created("scenery").empty()) << c.m_pszName;
        EXPECT_EQ(Created("name"), std::vector<std::string>{"Rock"}) << c.m_pszName;
    }

    // A host never reserves the ids a corrupt count asks for.
    Host().m_bNetworkHost = true;
    // Taken just before the load, as the earlier loads in this test have already used up ids.
    const uint32_t nNextId = m_Registry.GetNextId();
    m_Folder.Write("Area/Area.scbn", aCases[6].m_strBytes);
    Load();
    EXPECT_TRUE(Host().m_aSpawns.empty());
    EXPECT_EQ(m_Registry.GetNextId(), nNextId);
    EXPECT_TRUE(EventsStartingWith("send").empty());
}

// A binary file that breaks off after making entities keeps them and does not read the text file
// on top, which would make every one of them twice; one that made none falls back.
TEST_F(Scenery, ABinaryLoadThatBreaksOffAfterCreatingKeepsItsEntitiesWithoutTheTextFile)
{
    WriteScen(Block("TestBox", "X = 100\nY = 100\n") + Block("TestBox", "X = 200\nY = 100\n"));
    WriteScbn(CScbnBytes()
                  .Names({"TestBox"})
                  .Int(3)
                  .Record(0, CVector3(100.0f, 100.0f, 0.0f))
                  .Record(0, CVector3(200.0f, 100.0f, 0.0f))
                  .Record(0, CVector3(300.0f, 100.0f, 0.0f)));
    // The index counts spawn calls from 0, so the second record fails. The failed call is still
    // listed, with a null entity, which gives two calls for one created entity.
    Host().m_nFailingSpawn = 1;
    Load();
    EXPECT_EQ(Created("scenery"), std::vector<std::string>{"TestBox"});
    EXPECT_EQ(Host().m_aSpawns.size(), 2u); // the third record is not read
    EXPECT_TRUE(Created("name").empty());
    EXPECT_EQ(m_Bed.Grid().GetThingCount(), 1);
    // The step returns to 1 on the early way out as well; left at 500, it would go on governing
    // how later pools grow.
    EXPECT_EQ(EventsStartingWith("allocation step").back(), "allocation step 1");

    // Now the first record fails and nothing has been made, so reading the text cannot duplicate
    // anything. Its two boxes are spawn calls 1 and 2 and are not touched by the failing index.
    Host().m_nFailingSpawn = 0;
    Load();
    EXPECT_TRUE(Created("scenery").empty());
    EXPECT_EQ(Created("name"), (std::vector<std::string>{"TestBox", "TestBox"}));
}
} // namespace
