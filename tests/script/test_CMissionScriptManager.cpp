/*
 * Runs the script manager on small script texts that are written to disk, started by path and
 * checked through their variables, the waits text and the error log. A start runs the script at
 * once up to its first wait, so its variables can be read right after Start. Game events such as a
 * key, a death or a closed message box end waits and set LastEvent_Type. The script itself mostly
 * goes on at the next UpdateWaits, which Frame calls after moving the clock. Saving and loading
 * pass through a file, so whole states can be compared as byte strings.
 */
#include "CampaignTestBed.h"

#include "core/CBinaryFile.h"
#include "script/CArea.h"
#include "script/CMissionScriptManager.h"
#include "script/CScript.h"
#include "things/AgentTestHarness.h"
#include "things/CThingRegistry.h"
#include "world/CGameTables.h"

#include <cstring>
#include <set>

namespace
{
// Holds the manager under test and the steps the tests share. The simulated clock, the folder and
// the log come from the base class.
class MissionScripts : public CampaignTestBed
{
protected:
    // Writes the script under Data/Scripts and starts it; its id.
    int Start(const std::string& sName, const std::string& sSource)
    {
        // Forward slashes are used to write the file and backslashes to start it, so each start
        // also goes through the path translation. The cache is flushed in between so that the
        // lookup cannot answer from a state before the file existed.
        m_Folder.Write("Data/Scripts/" + sName, sSource);
        Platform::FlushPathCache();
        return m_Manager.StartScript("Data\\Scripts\\" + sName);
    }
    // "(gone)" marks a script the manager no longer has. That keeps it apart from "", which a
    // running script gives for a variable it has not set.
    std::string Var(int nId, const char* pszName) const
    {
        const SScriptData* pData = m_Manager.FindScript(nId);
        return pData != nullptr ? pData->m_pScript->GetVariable(pszName) : std::string("(gone)");
    }
    // The clock moves before the update, so waits are judged at the new time. Frame(0.0) gives an
    // update with the time standing still.
    void Frame(double dSeconds)
    {
        m_Host.m_Clock.m_dGameTime += dSeconds;
        m_Manager.UpdateWaits();
    }
    std::string Save()
    {
        const std::string sPath = m_Folder / "scripts.sav";
        {
            // The inner block closes the file before ReadBytes opens it, so that the bytes are
            // complete on disk. EXPECT is used because an ASSERT cannot stand in a function that
            // returns a value.
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
            EXPECT_TRUE(m_Manager.SaveLoad(file, true));
        }
        return ReadBytes(sPath);
    }
    // Hands back the result of SaveLoad instead of checking it, since damaged bytes are loaded
    // here too and must give false.
    bool Load(const std::string& sBytes)
    {
        const std::string sPath = m_Folder / "scripts.sav";
        WriteBytes(sPath, sBytes);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        return m_Manager.SaveLoad(file, false);
    }

    // Made anew for each test, which is why the first script started has id 1. As a member of the
    // derived class it is destroyed before the clock and folder of the base.
    CMissionScriptManager m_Manager;
};

TEST_F(MissionScripts, StartingUsesUpAnIdAndRefusesPathsOutsideTheScripts)
{
    EXPECT_EQ(Start("One.dsc", "main() { EnableEvent(\"AnyKey\"); wait; }"), 1);
    // This path lies in the right folder but has no file. It takes id 2 and the six refused paths
    // below take 3 to 8, so the next good start gets 9.
    EXPECT_EQ(m_Manager.StartScript("Data\\Scripts\\Missing.dsc"), -1);
    // The cases are a step to the parent, an absolute path, a right beginning followed by steps
    // out, another folder, a drive letter and an empty path.
    for (const char* pszPath : {"../One.dsc", "/tmp/One.dsc", "Data\\Scripts\\..\\..\\One.dsc",
                                "Other\\One.dsc", "C:\\Data\\Scripts\\One.dsc", ""})
    {
        // Emptied on each pass so that a size of 1 means one entry for this very path.
        ClearLog();
        EXPECT_EQ(m_Manager.StartScript(pszPath), -1) << pszPath;
        const std::vector<std::string> aEntries = ReadLogEntries();
        ASSERT_EQ(aEntries.size(), 1u) << pszPath;
        EXPECT_NE(aEntries[0].find("Script path refused"), std::string::npos);
    }
    // Every failed start used up its id.
    EXPECT_EQ(Start("Two.dsc", "main() { EnableEvent(\"AnyKey\"); wait; }"), 9);
    // A failed start costs an id but takes no place in the list: One.dsc and Two.dsc are what is
    // left.
    EXPECT_EQ(m_Manager.GetScriptCount(), 2);
}

TEST_F(MissionScripts, ATimeWaitEndsAtItsTimeAndNeverWhileTheClockStands)
{
    // The wait is kept as an absolute end time: 100 plus 3 seconds gives 103, the first number in
    // the waits text below.
    m_Host.m_Clock.m_dGameTime = 100.0;
    const int nId =
        Start("Time.dsc", "main() { EnableEvent(\"TimePassed\", 3); wait; done = LastEvent_Type; }");
    Frame(0.0);
    Frame(2.9);
    for (int i = 0; i < 5; ++i)
        Frame(0.0); // game speed 0: the game time stands
    // An empty text shows that the script is still there and waiting; had it ended, Var would give
    // "(gone)".
    EXPECT_EQ(Var(nId, "done"), "");
    EXPECT_NE(m_Manager.GetWaitsText().find("Waits: TIME_PASSED(103/102.9)"), std::string::npos)
        << m_Manager.GetWaitsText();
    // Brings the clock from 102.9 to 103. The script then sets done and leaves main, and the
    // manager drops it in the same update, so the test looks for the missing script and not for
    // the variable.
    Frame(0.1);
    EXPECT_EQ(m_Manager.FindScript(nId), nullptr); // it ran to its end
}

TEST_F(MissionScripts, AScriptThatWaitsForNothingRunsOnceAFrame)
{
    const int nId = Start("Loop.dsc", "main() { n = 0; while (1) { n++; wait; } }");
    // The first pass of the loop ran inside Start. Each of the two frames below adds one more,
    // which makes 3.
    EXPECT_EQ(Var(nId, "n"), "1");
    Frame(0.1);
    Frame(0.1);
    EXPECT_EQ(Var(nId, "n"), "3");
}

TEST_F(MissionScripts, AKeyEndsAnAnyKeyWaitAndIsTaken)
{
    const int nId =
        Start("Key.dsc", "main() { EnableEvent(\"TimePassed\", 60); EnableEvent(\"anykey\"); wait; "
                         "got = LastEvent_Type; EnableEvent(\"TimePassed\", 60); wait; }");
    // True says that a wait took the key. The script wrote "anykey" and later reads "AnyKey":
    // event names are matched without regard to case and reported in their own spelling.
    EXPECT_TRUE(m_Manager.OnAnyKey());
    // Both waits went; the script runs at the next update.
    EXPECT_TRUE(m_Manager.FindScript(nId)->m_aWaits.empty());
    // The event ended the waits but ran no script code, so the assignment after the wait is still
    // to come.
    EXPECT_EQ(Var(nId, "got"), "");
    Frame(0.1);
    EXPECT_EQ(Var(nId, "got"), "AnyKey");
    // After the frame the script waits for time alone, so the key finds no taker and the answer is
    // false.
    EXPECT_FALSE(m_Manager.OnAnyKey()); // nobody waits for a key now
}

TEST_F(MissionScripts, MessageBoxEventsRunTheImmediateWaitInsideTheClose)
{
    const int nNow = Start("Now.dsc", "main() { EnableEvent(\"MessageBoxClosedImmediate\"); wait; now = 1; "
                                      "EnableEvent(\"AnyKey\"); wait; }");
    const int nLater = Start("Later.dsc", "main() { EnableEvent(\"MessageBoxClosed\"); wait; later = 1; "
                                          "EnableEvent(\"AnyKey\"); wait; }");
    // One call meets both kinds of wait. Now.dsc runs on inside it up to its next wait, while
    // Later.dsc has its LastEvent_Type set but runs its next statement at the following update.
    m_Manager.OnMessageBoxClosed();
    EXPECT_EQ(Var(nNow, "now"), "1");
    EXPECT_EQ(Var(nLater, "later"), "");
    EXPECT_EQ(Var(nLater, "LastEvent_Type"), "MessageBoxClosed");
    Frame(0.1);
    EXPECT_EQ(Var(nLater, "later"), "1");
}

TEST_F(MissionScripts, DeathsMeetTheWaitsThatNameThemOrAnyUnit)
{
    // The jump back to the label enables the event again after every death, so n counts the deaths
    // this script was told of.
    const int nAny =
        Start("Any.dsc", "main() { n = 0; again: EnableEvent(\"EntityKilled\", \"\", \"\"); wait; n++; "
                         "goto again; }");
    const int nOne =
        Start("One.dsc", "main() { n = 0; again: EnableEvent(\"EntityKilled\", \"15\", \"\"); wait; n++; "
                         "goto again; }");
    // Unit 12 matches the wait of Any.dsc but not the one for "15". The death of 15 matches both,
    // which gives the counts 2 and 1.
    m_Manager.OnEntityKilled(12, 3);
    // The update between the deaths is needed: an event uses up the wait, and the script must run
    // to set a new one before the next death can be counted.
    Frame(0.1);
    m_Manager.OnEntityKilled(15, 4);
    Frame(0.1);
    EXPECT_EQ(Var(nAny, "n"), "2");
    EXPECT_EQ(Var(nOne, "n"), "1");
    EXPECT_EQ(Var(nOne, "LastEntityKilledGeneralName"), "Civilian");
    EXPECT_EQ(Var(nOne, "LastEvent_Type"), "EntityKilled");
    EXPECT_NE(m_Manager.GetWaitsText().find("Waits: 14\n"), std::string::npos);
}

TEST_F(MissionScripts, AnUnknownEventIsReportedAndNeverEnds)
{
    const int nId = Start("Odd.dsc", "main() {\nEnableEvent(\"x\");\nwait; done = 1; }");
    // A script that waits for nothing would go on at the first of these frames. That done stays
    // empty shows the unknown event is held as a wait that neither time, a key nor a message box
    // ends.
    for (int i = 0; i < 3; ++i)
        Frame(10.0);
    m_Manager.OnAnyKey();
    m_Manager.OnMessageBoxClosed();
    EXPECT_EQ(Var(nId, "done"), "");
    const std::vector<std::string> aEntries = ReadLogEntries();
    ASSERT_EQ(aEntries.size(), 1u);
    EXPECT_EQ(aEntries[0],
              "Data\\Scripts\\Odd.dsc(2) : Assert in CMissionScriptManager::EnableEventCB, exp='0', "
              "Unknown event \"x\"");
}

TEST_F(MissionScripts, AnEntityAtPlaceWaitNeedsTheEntityInTheCircleOfTheCurrentArea)
{
    CThingRegistry registry;
    // The game tables are global, so the old registry is kept and put back at the end for the
    // tests that follow.
    CThingRegistry* pOldRegistry = g_GameTables.m_pThingRegistry;
    g_GameTables.m_pThingRegistry = &registry;
    CTestThing thing("unit", prSECOND, cbENTITY);
    // The distance from the centre (100, 100) is the root of 3*3 + 4*4, which is 5. Radius 4
    // therefore misses and radius 5 hits, so the edge counts as inside.
    thing.m_vPosition = CVector3(103.0f, 104.0f, 0.0f);
    ASSERT_TRUE(registry.AddEntity(&thing, 7));
    CGlobalWorld map;
    map.m_pCurrentArea = map.AddArea(new CArea);
    map.m_pCurrentArea->m_strName = "A";
    g_pGlobalWorld = &map;

    // Radius 10 would reach the unit, so the area name alone keeps this wait from ending.
    const int nElsewhere =
        Start("B.dsc", "main() { EnableEvent(\"EntityAtPlace\", 7, \"B\", 100, 100, 10); wait; "
                       "done = 1; EnableEvent(\"AnyKey\"); wait; }");
    const int nOutside =
        Start("Far.dsc", "main() { EnableEvent(\"EntityAtPlace\", 7, \"A\", 100, 100, 4); wait; "
                         "done = 1; EnableEvent(\"AnyKey\"); wait; }");
    // The lower-case "a" meets the area named "A": area names are compared without regard to case.
    const int nHere = Start("A.dsc", "main() { EnableEvent(\"EntityAtPlace\", 7, \"a\", 100, 100, 5); wait; "
                                     "done = 1; EnableEvent(\"AnyKey\"); wait; }");
    Frame(0.1);
    EXPECT_EQ(Var(nElsewhere, "done"), "");
    EXPECT_EQ(Var(nOutside, "done"), "");
    EXPECT_EQ(Var(nHere, "done"), "1");
    // The scripts stop and the unit leaves the registry while both still exist, since thing and
    // registry are locals of this test.
    m_Manager.StopAllScripts();
    registry.RemoveEntity(7);
    g_GameTables.m_pThingRegistry = pOldRegistry;
}

TEST_F(MissionScripts, CallbacksReportAWrongCountOnceAndStillAct)
{
    // Both GetHour calls run inside Start at this day time: 45000 / 3600 = 12.5 hours. The surplus
    // argument of the first call is reported, yet the hour is answered all the same.
    m_Host.m_Clock.m_dDayTime = 45000.0;
    const int nId =
        Start("Count.dsc", "main()\n{\nh = GetHour(1);\nd = GetHour();\nEnableEvent(\"AnyKey\"); wait;\n}");
    EXPECT_EQ(Var(nId, "h"), "12.5");
    m_Host.m_Clock.m_dDayTime = 45000.0 + 86400.0;
    m_Manager.OnAnyKey();
    EXPECT_EQ(Var(nId, "d"), "12.5");
    const std::vector<std::string> aEntries = ReadLogEntries();
    ASSERT_EQ(aEntries.size(), 1u);
    EXPECT_EQ(aEntries[0], "Data\\Scripts\\Count.dsc(3) : Assert in CMissionScriptManager::GetHourCB, "
                           "exp='in_vecArguments.GetSize() == 0'");
}

TEST_F(MissionScripts, ScriptsStartFindAndTerminateEachOther)
{
    // Written but not started here, because the parent starts it. The cache flush in Start for the
    // parent covers this file too.
    m_Folder.Write("Data/Scripts/Child.dsc", "main() { EnableEvent(\"AnyKey\"); wait; }");
    // Backslashes are halved twice, by C++ and by the script's own escapes, so four here become
    // one in the path.
    const int nId = Start("Parent.dsc", "main() {\n"
                                        "missing = StartScript(\"Data\\\\Scripts\\\\Nothing.dsc\");\n"
                                        "a = StartScript(\"Data\\\\Scripts\\\\Child.dsc\");\n"
                                        "one = GetScriptIdByName(\"data\\\\scripts\\\\child.DSC\");\n"
                                        "b = StartScript(\"Data\\\\Scripts\\\\Child.dsc\");\n"
                                        "two = GetScriptIdByName(\"Data\\\\Scripts\\\\Child.dsc\");\n"
                                        "bare = GetScriptIdByName(\"Child.dsc\");\n"
                                        "TerminateScript(a);\n"
                                        "still = IsScriptRunning(a);\n"
                                        "EnableEvent(\"AnyKey\"); wait; }");
    EXPECT_EQ(m_Manager.GetScriptCount(), 2); // the first child went at the parent's wait
    const SScriptData* pParent = m_Manager.FindScript(nId);
    ASSERT_NE(pParent, nullptr);
    // The callback answers "4294967295", which the machine reads as the integer -1.
    EXPECT_EQ(Var(nId, "missing"), "-1");
    // The name was found although its case differs from the path used to start the child.
    EXPECT_EQ(Var(nId, "one"), Var(nId, "a"));
    // By now two children run under this path, so the name no longer picks out one script and the
    // answer is -1.
    EXPECT_EQ(Var(nId, "two"), "-1");
    EXPECT_EQ(Var(nId, "bare"), "-1");
    EXPECT_EQ(Var(nId, "still"), "1"); // until the caller's wait
    // TerminateScript takes effect when the calling script reaches its wait, so the first child is
    // gone here though IsScriptRunning still said 1 in the parent.
    EXPECT_FALSE(m_Manager.FindScript(std::stoi(Var(nId, "a"))) != nullptr);
    EXPECT_TRUE(m_Manager.FindScript(std::stoi(Var(nId, "b"))) != nullptr);
}

TEST_F(MissionScripts, RestartScriptLoadsMatchingScriptsAgainOrStartsTheText)
{
    const int nA = Start("Alpha.dsc", "main() { n = 1; EnableEvent(\"AnyKey\"); wait; }");
    const int nB = Start("Beta.dsc", "main() { n = 1; EnableEvent(\"AnyKey\"); wait; }");
    // The value 5 marks the old run; reading 1 afterwards proves that main ran again from its
    // start.
    m_Manager.FindScript(nA)->m_pScript->SetVariable("n", "5");
    // Part of the file name is enough to match, in any case: "ALPHA" finds Alpha.dsc.
    m_Manager.RestartScripts("ALPHA");
    EXPECT_EQ(Var(nA, "n"), "1"); // a fresh run under the same id
    m_Manager.FindScript(nB)->m_pScript->SetVariable("n", "5");
    m_Manager.RestartScripts("");
    EXPECT_EQ(m_Manager.GetScriptCount(), 2);
    EXPECT_EQ(Var(nB, "n"), "1");
    m_Folder.Write("Data/Scripts/Samples/Gamma.dsc", "main() { g = 1; EnableEvent(\"AnyKey\"); wait; }");
    // The file was written directly and not through Start, so the cache has to be flushed here.
    Platform::FlushPathCache();
    // This text matches no running script, so it is taken as a path below Data\Scripts and
    // started.
    m_Manager.RestartScripts("Samples\\Gamma.dsc");
    ASSERT_EQ(m_Manager.GetScriptCount(), 3);
    // GetScript goes by position and not by id; the new script stands last, at index 2.
    EXPECT_EQ(m_Manager.GetScript(2)->m_pScript->GetVariable("g"), "1");
}

TEST_F(MissionScripts, SaveLoadSaveIsIdenticalAndARefusedLoadKeepsTheRunningScripts)
{
    m_Host.m_Clock.m_dGameTime = 50.0;
    // Two waits stand at once, and the timed one ends at 50 + 20 = 70.
    const int nTime =
        Start("Time.dsc", "main() { x = 1; EnableEvent(\"TimePassed\", 20); EnableEvent(\"AnyKey\"); "
                          "wait; x = 2; EnableEvent(\"AnyKey\"); wait; }");
    const int nDeath = Start(
        "Death.dsc", "main() { deaths = 0; again: EnableEvent(\"EntityKilled\", \"\", \"\"); wait; deaths++; "
                     "goto again; }");
    // With the frame after it, this raises deaths to 1 and sets the wait again, so the save holds
    // a script that has already gone through its loop.
    m_Manager.OnEntityKilled(3, 1);
    Frame(0.1);
    auto pUnit = std::make_unique<SInterMissionUnit>();
    // The lists and the map are filled so that their lengths and contents pass through the save;
    // the default unit in the other store covers the empty case.
    pUnit->m_nLevel = 3;
    pUnit->m_aUpgrades = {4, 9};
    pUnit->m_aGroupNumbers = {2};
    pUnit->m_mapAmmunition = {{5, 12}, {1, 3}};
    m_Manager.m_aLongTermUnits.push_back(std::move(pUnit));
    m_Manager.m_aShortTermUnits.push_back(std::make_unique<SInterMissionUnit>());
    const std::string sSaved = Save();

    CMissionScriptManager& manager = m_Manager;
    // Clears the running scripts first, so whatever is found after the load came from the bytes.
    manager.StopAllScripts();
    ASSERT_TRUE(Load(sSaved));
    ASSERT_EQ(manager.GetScriptCount(), 2);
    EXPECT_EQ(Var(nDeath, "deaths"), "1");
    ASSERT_EQ(manager.m_aLongTermUnits.size(), 1u);
    EXPECT_EQ(manager.m_aLongTermUnits[0]->m_mapAmmunition.at(5), 12);
    EXPECT_EQ(manager.m_aLongTermUnits[0]->m_aGroupNumbers, (std::vector<int32_t>{2}));
    // Equal bytes cover what the single checks above leave out, such as the order of scripts and
    // waits.
    EXPECT_EQ(Save(), sSaved);

    // The loaded scripts go on: the time wait ends at its saved time, the next death is counted.
    Frame(20.0);
    // The clock stands at 50 + 0.1 + 20 = 70.1, past the saved end time of 70.
    EXPECT_EQ(Var(nTime, "x"), "2");
    manager.OnEntityKilled(4, 1);
    Frame(0.1);
    EXPECT_EQ(Var(nDeath, "deaths"), "2");

    // A damaged section is refused and the scripts running now stay.
    const std::string sNow = Save();
    // The type is changed in the live wait to get a save that is well formed but for one value,
    // then set back so that the running state again equals sNow.
    SScriptEvent& wait = manager.FindScript(nDeath)->m_aWaits.at(0);
    wait.m_nType = CMissionScriptManager::seTYPE_COUNT; // no such event
    const std::string sBadType = Save();
    wait.m_nType = CMissionScriptManager::seENTITY_KILLED;
    // The four inputs lack the last 5 bytes, stop after 30 bytes, are empty, or hold the bad event
    // type.
    for (const std::string& sBytes :
         {sSaved.substr(0, sSaved.size() - 5), sSaved.substr(0, 30), std::string(), sBadType})
    {
        EXPECT_FALSE(Load(sBytes));
        // A late fault must leave no trace either, so a load may replace the running state after
        // the whole section has been read and accepted, not piece by piece.
        EXPECT_EQ(Save(), sNow);
    }
    // A second load replaces, never adds to, the unit stores.
    ASSERT_TRUE(Load(sSaved));
    ASSERT_TRUE(Load(sSaved));
    // A load that appended to the stores would leave more than one unit here.
    EXPECT_EQ(manager.m_aLongTermUnits.size(), 1u);
    EXPECT_EQ(manager.m_aShortTermUnits.size(), 1u);
}

// A script without main is reported and kept, running nothing: the games saved while it is kept
// must load, and save again to the same bytes.
TEST_F(MissionScripts, AScriptWithoutMainLeavesTheSavedGamesLoadable)
{
    ClearLog();
    const int nNoMain = Start("NoMain.dsc", "helper() { x = 1; }");
    ASSERT_NE(m_Manager.FindScript(nNoMain), nullptr);
    const std::vector<std::string> aEntries = ReadLogEntries();
    ASSERT_EQ(aEntries.size(), 1u);
    EXPECT_NE(aEntries[0].find("Function 'main' not found"), std::string::npos);
    const int nOther = Start("Other.dsc", "main() { x = 1; EnableEvent(\"AnyKey\"); wait; x = 2; }");
    const std::string sSaved = Save();

    m_Manager.StopAllScripts();
    ASSERT_TRUE(Load(sSaved));
    // Both scripts come back, the one without main included.
    EXPECT_EQ(m_Manager.GetScriptCount(), 2);
    EXPECT_EQ(Save(), sSaved);
    Frame(0.1);
    // The update must not take the script without main for one that has run to its end, which
    // would be dropped.
    ASSERT_NE(m_Manager.FindScript(nNoMain), nullptr);
    EXPECT_EQ(Var(nNoMain, "x"), "") << "the helper never runs";
    EXPECT_EQ(Var(nOther, "x"), "1");
}

// The registration reads the joined topic tables: a table left out of the join would leave its
// names on the "not built yet" stub though each name has its entry.
TEST_F(MissionScripts, ARunningScriptHasEveryCallbackBoundAndNoneOnTheStub)
{
    const SScriptData* pData =
        m_Manager.FindScript(Start("Bound.dsc", "main() { EnableEvent(\"AnyKey\"); wait; }"));
    ASSERT_NE(pData, nullptr);
    std::string strStubs;
    // The names still pending are gathered so that a failure tells which callbacks lack their
    // entry.
    for (const SScriptData::SPendingCallback& pending : pData->m_aPending)
        strStubs += std::string(" ") + pending.m_pszName;
    EXPECT_TRUE(pData->m_aPending.empty()) << "on the stub:" << strStubs;
}

TEST(IdList, ItemsAreReadUpToTheirDigitsAndKeptOnce)
{
    // Static, so that the lambda can read it without a capture; the user pointer of the callback
    // is not needed and is passed as null.
    static const std::set<int32_t> EXISTING = {12, 15};
    const auto exists = [](void*, int32_t nId) { return EXISTING.count(nId) > 0; };
    // In "x,15" the first item reads as 0, which does not exist, so the flag turns false, yet 15
    // is still taken. In "12,40" the unknown 40 is left out and reported through the flag, while a
    // repeated 12 is kept once and counts as found.
    const struct
    {
        const char* pszList;
        std::vector<int32_t> aIds;
        bool bAllFound;
    } aCases[] = {
        {"12,,15", {12, 15}, false}, // the empty item reads 0, which names nothing
        {"12, 15", {12, 15}, true},  {"12,12", {12}, true},
        {"x,15", {15}, false},       {"15,x", {15}, true}, // a last item that is no number only ends the list
        {"12,40", {12}, false},      {"", {}, true},
    };
    for (const auto& c : aCases)
    {
        // The 99 must vanish, which shows that the list is emptied first. The flag starts as the
        // opposite of the expected value, so a function that never wrote it would fail.
        std::vector<int32_t> aIds = {99};
        bool bAllFound = !c.bAllFound;
        ParseIdList(c.pszList, exists, nullptr, aIds, &bAllFound);
        EXPECT_EQ(aIds, c.aIds) << c.pszList;
        EXPECT_EQ(bAllFound, c.bAllFound) << c.pszList;
    }
}
} // namespace

namespace
{
// The crash log's text of the scripts' call stacks fills the buffer it is given and stops there.
TEST_F(MissionScripts, TheCrashTextIsCutAtTheEndOfItsBuffer)
{
    // The wait lies in f, called from main, so this script has a call stack of more than one line
    // number.
    Start("Deep.dsc", "f() { EnableEvent(\"AnyKey\"); wait; }\nmain() { f(); }");
    Start("Other.dsc", "main() { EnableEvent(\"AnyKey\"); wait; }");
    char szWhole[1000];
    const size_t nWhole = m_Manager.GetStateText(szWhole, sizeof(szWhole));
    EXPECT_NE(std::string(szWhole).find("Deep.dsc: "), std::string::npos) << szWhole;
    EXPECT_NE(std::string(szWhole).find("Other.dsc: "), std::string::npos) << szWhole;
    char szShort[16];
    // The buffer has 16 bytes but the call is told 10. The fill makes a write past the tenth byte
    // visible at index 10.
    std::memset(szShort, 'x', sizeof(szShort));
    // Of the 10 bytes one goes to the terminator, so 9 characters are written and returned.
    EXPECT_EQ(m_Manager.GetStateText(szShort, 10), 9u);
    EXPECT_EQ(szShort[9], '\0');
    EXPECT_EQ(szShort[10], 'x');
    EXPECT_EQ(std::string(szShort), std::string(szWhole, 9));
    // Makes sure that the whole text is longer than 9 characters; otherwise nothing would have
    // been cut above.
    EXPECT_GT(nWhole, 9u);
}
} // namespace
