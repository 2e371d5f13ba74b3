// The command input's saved section with plain entities: a game saved while the rally point command
// waited and an order drag was under way loads with the command waiting and its marker, the drag
// ended but its target held, the saved rules in place of the present ones, and saves back to the
// same bytes; every damaged section is refused with the running command input left as it was and
// no reference kept or lost.

#include "control/CAIInputManager.h"
#include "core/CBinaryFile.h"
#include "things/AgentTestHarness.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Binary mode keeps the bytes exactly as they lie on disk, which the byte comparison and the patch
// offsets both need. A file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncating drops the old content first, so a section cut to half leaves no tail of the longer
// file saved under the same path.
void WriteBytes(const std::string& strPath, const std::string& strBytes)
{
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
}

SMapEventRule* NewRule(int nCode, double dWindow, float fRadius, int nMaxEntries)
{
    SMapEventRule* pRule = new SMapEventRule;
    pRule->m_nCode = nCode;
    pRule->m_dWindow = dWindow;
    pRule->m_fRadius = fRadius;
    pRule->m_nMaxEntries = nMaxEntries;
    return pRule;
}

// Does not look at m_nMaxEntries, so a test can build a rule that holds more than it allows. Y and
// Z are fixed finite values; a case that needs a bad one overwrites it afterwards.
void AddEntry(SMapEventRule& rule, float fX, double dTime)
{
    SMapEventEntry* pEntry = new SMapEventEntry;
    pEntry->m_fX = fX;
    pEntry->m_fY = 2.0f;
    pEntry->m_fZ = 3.0f;
    pEntry->m_dTime = dTime;
    rule.m_aEntries.Add(pEntry);
}

// Takes the new reference before dropping the old one, so holding the entity the member already
// has cannot bring its count to zero in between. Use it for the bare pointer members, where a
// plain assignment would leave the count wrong.
void Hold(CEntity*& pMember, CEntity* pEntity)
{
    pEntity->AddRef();
    ReleaseRef(pMember);
    pMember = pEntity;
}

// Gives every test a small world of four entities and one thing that is not an entity. The saved
// section names objects by their place in this world's list, and since saving and loading use the
// same world, a loaded pointer can be compared directly with the one that was saved.
class CommandInputSaves : public ::testing::Test
{
protected:
    // Also the place of m_pThing in the world's list: the entities take 0 to 3 and the thing 4.
    // The damage case that points the drag target at a non-entity relies on this.
    static constexpr int ENTITIES = 4;

    void SetUp() override
    {
        for (int i = 0; i < ENTITIES; ++i)
        {
            CEntity* pEntity = new CEntity;
            // The fixture's own reference keeps the entity alive whatever the command inputs
            // release, and makes a count of 1 mean that nobody else holds it.
            pEntity->AddRef();
            m_apEntities.push_back(pEntity);
        }
        m_pThing = new CTestThing("not an entity");
        m_pThing->AddRef();
        // The order matters: entity i must stand at place i, with the thing after them. The list
        // adds no reference of its own, since the last test expects a count of 1 while the
        // entities are still listed.
        m_World.m_aObjects.assign(m_apEntities.begin(), m_apEntities.end());
        m_World.m_aObjects.push_back(m_pThing);
    }
    void TearDown() override
    {
        // The command inputs are locals of the test bodies, so they have let go of their
        // references before the fixture drops its own here.
        for (CEntity* pEntity : m_apEntities)
            pEntity->Release();
        m_pThing->Release();
    }

    std::string Path(const char* pszName) const { return ::testing::TempDir() + pszName; }

    // The file object ends with the call, so the next step can read or patch what was written. The
    // result is SaveLoad's own, with true for writing and false for reading.
    bool Save(CAIInputManager& input, const std::string& strPath)
    {
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_WRITE);
        return input.SaveLoad(file, true);
    }
    bool Load(CAIInputManager& input, const std::string& strPath)
    {
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_READ);
        return input.SaveLoad(file, false);
    }

    // A command input as a player leaves it mid-game: a selection, two groups, the rally point
    // command waiting with its cursor marker, an order drag under way, a lasso polygon, one rule of
    // its own with an entry, two event places.
    void FillPlaying(CAIInputManager& input)
    {
        CEntity** e = m_apEntities.data();
        input.m_Selection.Add(e[1]);
        input.m_Selection.Add(e[2]);
        input.m_PrevSelection.Add(e[1]);
        input.m_aGroups[1].Add(e[1]);
        input.m_aGroups[1].Add(e[2]);
        input.m_aGroups[10].Add(e[3]);
        input.m_nCommand = CAIInputManager::COMMAND_RALLY_POINT;
        Hold(input.m_pRallyPointMarker, e[3]);
        Hold(input.m_pDragTarget, e[0]);
        input.m_nDragTargetPart = 2;
        input.m_vDragStart = CVector3(10.0f, 20.0f, 3.0f);
        input.m_dDragTime = 0.6;
        input.m_bToggleModifier = 1;
        input.m_vLassoStart = CVector3(5.0f, 5.0f, 0.0f);
        input.m_aLassoPolygon.Add(SPoint2D{1.0f, 2.0f});
        input.m_aLassoPolygon.Add(SPoint2D{30.0f, 2.0f});
        input.m_aLassoPolygon.Add(SPoint2D{30.0f, 40.0f});
        input.m_fLassoLength = 66.0f;
        // A new command input already has eight rules. Removing them leaves a list of one, so a
        // load that replaces the rules can be told from one that adds to them or leaves them
        // alone.
        input.m_aMapEventRules.DeleteAll();
        SMapEventRule* pRule = NewRule(20, 45.0, SMapEventRule::ANY_DISTANCE, 3);
        AddEntry(*pRule, 7.0f, 12.5);
        input.m_aMapEventRules.Add(pRule);
        input.m_aEventPlaces.Add(SEventPlace{1.0f, 2.0f, 3.0});
        input.m_aEventPlaces.Add(SEventPlace{4.0f, 5.0f, 6.0});
        input.m_nFormation = 1;
        input.m_nSpell = 2;
        input.m_nObservationGroup = 4;
    }

    // Lists the entities in order and the thing last, so comparing two results catches a reference
    // gained or lost on any one of the five objects.
    std::vector<int32_t> RefCounts() const
    {
        std::vector<int32_t> aCounts;
        for (CEntity* pEntity : m_apEntities)
            aCounts.push_back(pEntity->GetRefCount());
        aCounts.push_back(m_pThing->GetRefCount());
        return aCounts;
    }

    CAgentTestWorld m_World;
    std::vector<CEntity*> m_apEntities;
    CTestThing* m_pThing = nullptr;
};

TEST_F(CommandInputSaves, AGameSavedWithTheRallyCommandAndADragLoadsWithoutTheDragAndSavesBackTheSame)
{
    const std::string strFirst = Path("input_first.sav");
    const std::string strSecond = Path("input_second.sav");
    {
        CAIInputManager saved;
        FillPlaying(saved);
        ASSERT_TRUE(Save(saved, strFirst));
    }
    // Taken after the saving input is gone, so the counts hold the fixture's references alone and
    // whatever is added later belongs to the loaded input.
    const std::vector<int32_t> aBefore = RefCounts();
    {
        CAIInputManager loaded;
        ASSERT_EQ(loaded.m_aMapEventRules.GetSize(), 8) << "a new command input has its eight rules";
        ASSERT_TRUE(Load(loaded, strFirst));
        CEntity** e = m_apEntities.data();

        EXPECT_EQ(loaded.m_nCommand, CAIInputManager::COMMAND_RALLY_POINT) << "the command still waits";
        EXPECT_EQ(loaded.m_pRallyPointMarker, e[3]) << "with its cursor marker";
        // The drag and the lasso end; the drag target stays held until the next order press.
        EXPECT_LT(loaded.m_vDragStart.x, CAIInputManager::NO_POINT_LIMIT);
        EXPECT_LT(loaded.m_vLassoStart.x, CAIInputManager::NO_POINT_LIMIT);
        EXPECT_EQ(loaded.m_dDragTime, 0.0);
        EXPECT_EQ(loaded.m_bToggleModifier, 0);
        EXPECT_FALSE(loaded.IsCameraDrag());
        EXPECT_EQ(loaded.m_pDragTarget, e[0]);
        // Entity 0 is in no selection or group, so the one extra reference can come only from the
        // drag target.
        EXPECT_EQ(e[0]->GetRefCount(), aBefore[0] + 1);

        ASSERT_EQ(loaded.m_Selection.GetSize(), 2);
        EXPECT_EQ(loaded.m_Selection.GetAt(1), e[2]);
        EXPECT_EQ(loaded.m_aGroups[1].GetSize(), 2);
        ASSERT_EQ(loaded.m_aGroups[10].GetSize(), 1);
        EXPECT_EQ(loaded.m_aGroups[10].GetAt(0), e[3]);
        EXPECT_EQ(loaded.m_aLassoPolygon.GetSize(), 3);
        EXPECT_EQ(loaded.m_aEventPlaces.GetSize(), 2);
        EXPECT_EQ(loaded.m_nFormation, 1);
        EXPECT_EQ(loaded.m_nObservationGroup, 4);
        EXPECT_EQ(loaded.m_dReachTestTime, -1000000.0);

        // The saved rules replace the constructor's, entries and all.
        ASSERT_EQ(loaded.m_aMapEventRules.GetSize(), 1);
        const SMapEventRule& rule = *loaded.m_aMapEventRules[0];
        EXPECT_EQ(rule.m_nCode, 20);
        EXPECT_EQ(rule.m_dWindow, 45.0);
        EXPECT_EQ(rule.m_nMaxEntries, 3);
        ASSERT_EQ(rule.m_aEntries.GetSize(), 1);
        EXPECT_EQ(rule.m_aEntries[0]->m_fX, 7.0f);
        EXPECT_EQ(rule.m_aEntries[0]->m_dTime, 12.5);

        ASSERT_TRUE(Save(loaded, strSecond));
    }
    // The first file was written during the drag and the second after the load had ended it. Equal
    // bytes therefore show that the running values of the drag start, drag time, toggle and lasso
    // start do not reach the file.
    EXPECT_EQ(ReadBytes(strFirst), ReadBytes(strSecond));
    EXPECT_EQ(RefCounts(), aBefore) << "the loaded command input let go of everything it held";
}

TEST_F(CommandInputSaves, ADamagedSectionIsRefusedAndTheRunningCommandInputStaysAsItWas)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    // A case does its damage in one of three ways: fnDamage changes the input before it is saved,
    // the patch overwrites four bytes of the finished file, or bCut drops its second half. A null
    // fnDamage saves the input as FillPlaying made it.
    struct SCase
    {
        const char* pszWhat;
        std::function<void(CAIInputManager&)> fnDamage;
        // Applied to the saved bytes; -1 leaves them.
        int nPatchOffset = -1;
        int32_t nPatchValue = 0;
        bool bCut = false;
    };
    // Each case spoils one thing in an otherwise valid section, so a refusal can be put down to
    // that one thing.
    const std::vector<SCase> aCases = {
        {"a player beyond the table",
         [](CAIInputManager& in) { in.m_nPlayer = CAIInputManager::MAX_LOCAL_PLAYER; }},
        {"a command beyond none", [](CAIInputManager& in) { in.m_nCommand = 33; }},
        {"a negative command", [](CAIInputManager& in) { in.m_nCommand = -1; }},
        {"a formation beyond the eight", [](CAIInputManager& in) { in.m_nFormation = 8; }},
        {"a place that is not a number", [fNaN](CAIInputManager& in) { in.m_aEventPlaces[0].m_fX = fNaN; }},
        {"eleven event places",
         [](CAIInputManager& in)
         {
             // The loop runs until the count is one above the limit: from the two places of
             // FillPlaying it adds nine to reach eleven.
             while (in.m_aEventPlaces.GetSize() <= CAIInputManager::MAX_EVENT_PLACES)
                 in.m_aEventPlaces.Add(SEventPlace{0.0f, 0.0f, 1.0});
         }},
        {"an infinite lasso point",
         [](CAIInputManager& in) { in.m_aLassoPolygon[1].y = std::numeric_limits<float>::infinity(); }},
        {"a lasso length that is not a number", [fNaN](CAIInputManager& in) { in.m_fLassoLength = fNaN; }},
        {"a rule code beyond the event table",
         [](CAIInputManager& in) { in.m_aMapEventRules[0]->m_nCode = 30; }},
        {"a rule allowing more than a thousand entries", [](CAIInputManager& in)
         { in.m_aMapEventRules[0]->m_nMaxEntries = CAIInputManager::MAX_RULE_ENTRIES + 1; }},
        {"a rule holding more entries than it allows",
         [](CAIInputManager& in)
         {
             SMapEventRule& rule = *in.m_aMapEventRules[0];
             // The rule already has one entry, so with the limit at 1 the next one makes two,
             // while the limit itself stays a valid number.
             rule.m_nMaxEntries = 1;
             AddEntry(rule, 9.0f, 1.0);
         }},
        {"a rule window that is not a number",
         [](CAIInputManager& in) { in.m_aMapEventRules[0]->m_dWindow = NAN; }},
        {"an entry place that is not a number",
         [fNaN](CAIInputManager& in) { in.m_aMapEventRules[0]->m_aEntries[0]->m_fZ = fNaN; }},
        // The drag target's reference follows the start marker and the player.
        {"the drag target names a thing that is not an entity", nullptr, 8, ENTITIES},
        {"the drag target names no object of the game", nullptr, 8, 99},
        {"cut short", nullptr, -1, 0, true},
    };
    const std::string strPath = Path("input_damaged.sav");
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        {
            CAIInputManager saved;
            FillPlaying(saved);
            if (c.fnDamage)
                c.fnDamage(saved);
            // Saving must succeed even with bad values, because the checks under test are those
            // made on loading.
            ASSERT_TRUE(Save(saved, strPath));
        }
        std::string strBytes = ReadBytes(strPath);
        // Replaces the saved place 0 of the drag target with 4, the thing, or with 99, past the
        // five objects of the world.
        if (c.nPatchOffset >= 0)
            std::memcpy(&strBytes[c.nPatchOffset], &c.nPatchValue, sizeof(int32_t));
        if (c.bCut)
            strBytes.resize(strBytes.size() / 2);
        WriteBytes(strPath, strBytes);

        // The running command input: its own command, selection, group and rules.
        CAIInputManager running;
        // These values differ from the saved ones (formation 3 against 1, group 2 filled instead
        // of 1), so a load that fails halfway would show in the checks below.
        running.m_nCommand = 5;
        running.m_Selection.Add(m_apEntities[2]);
        running.m_aGroups[2].Add(m_apEntities[3]);
        running.m_nFormation = 3;
        // Counted after the running input has taken its references and before the load, so the
        // refused load must give back whatever it took on the way.
        const std::vector<int32_t> aBefore = RefCounts();

        EXPECT_FALSE(Load(running, strPath));
        EXPECT_EQ(RefCounts(), aBefore) << "no reference kept or lost";
        EXPECT_EQ(running.m_nCommand, 5);
        ASSERT_EQ(running.m_Selection.GetSize(), 1);
        EXPECT_EQ(running.m_Selection.GetAt(0), m_apEntities[2]);
        EXPECT_EQ(running.m_aGroups[2].GetSize(), 1);
        EXPECT_EQ(running.m_aGroups[1].GetSize(), 0);
        EXPECT_EQ(running.m_nFormation, 3);
        EXPECT_EQ(running.m_pDragTarget, nullptr);
        EXPECT_EQ(running.m_aMapEventRules.GetSize(), 8);
        EXPECT_EQ(running.m_aEventPlaces.GetSize(), 0);
    }
}

// The lifecycle's resets: what each keeps and what it drops.
TEST_F(CommandInputSaves, ClearEmptiesWhatRefersToTheWorldAndKeepsTheRulesResetDragKeepsTheTarget)
{
    CAIInputManager input;
    FillPlaying(input);
    // The three resets run on the same input from the narrowest to the widest, so each check also
    // depends on what the earlier resets left in place.
    input.ResetDrag();
    EXPECT_LT(input.m_vDragStart.x, CAIInputManager::NO_POINT_LIMIT);
    EXPECT_EQ(input.m_nLastGroup, -1);
    EXPECT_EQ(input.m_pDragTarget, m_apEntities[0]) << "a reset drag keeps its target";
    EXPECT_EQ(input.m_Selection.GetSize(), 2);

    input.OnWorldReset();
    EXPECT_EQ(input.m_PrevSelection.GetSize(), 0);
    EXPECT_EQ(input.m_aEventPlaces.GetSize(), 0);
    EXPECT_EQ(input.m_Selection.GetSize(), 2);

    input.Clear();
    EXPECT_EQ(input.m_Selection.GetSize(), 0);
    EXPECT_EQ(input.m_aGroups[1].GetSize(), 0);
    EXPECT_EQ(input.m_aGroups[10].GetSize(), 0);
    EXPECT_EQ(input.m_pDragTarget, nullptr);
    EXPECT_EQ(input.m_pRallyPointMarker, nullptr);
    ASSERT_EQ(input.m_aMapEventRules.GetSize(), 1) << "the rules stay";
    EXPECT_EQ(input.m_aMapEventRules[0]->m_aEntries.GetSize(), 0) << "their entries go";
    // A count of 1 also covers the holders not checked by name above, such as entity 2 in group 1.
    for (CEntity* pEntity : m_apEntities)
        EXPECT_EQ(pEntity->GetRefCount(), 1) << "only the test holds the entities";

    CEntity* pEntity = m_apEntities[1];
    input.AddToGroup(pEntity, 0);
    input.AddToGroup(pEntity, 0);
    input.AddToGroup(nullptr, 0);
    // GROUP_COUNT is the first index past the last group. Together with the repeated entity and
    // the null, this leaves one entry from four calls.
    input.AddToGroup(pEntity, CAIInputManager::GROUP_COUNT);
    EXPECT_EQ(input.m_aGroups[0].GetSize(), 1) << "once, and only into a group that exists";
}
} // namespace
