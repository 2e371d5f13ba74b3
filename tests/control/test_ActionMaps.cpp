// The default action tables and the pure helpers of stored key bindings: settings keys, key text
// keys and tooltip shortcut texts.

#include "control/ActionMaps.h"
#include "core/CStringTable.h"
#include "core/LocalizedText.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>

using namespace ActionMaps;

namespace
{

// The record of an action's slot (its n-th record in map order), null when it has none.
const SDefaultBinding* FindSlot(std::span<const SDefaultBinding> map, int32_t nAction, int nSlot)
{
    // The slot counts down only on records of this action, because && stops at the first mismatch.
    // For slot 1 the first match sees 1 and leaves 0, and the second match is returned.
    for (const SDefaultBinding& record : map)
        if (record.m_nAction == nAction && nSlot-- == 0)
            return &record;
    return nullptr;
}

TEST(DefaultActionMapsTest, SlotsHoldTheirDefaultKeys)
{
    struct SCase
    {
        int32_t nAction;
        int nSlot;
        EBindingDevice eDevice;
        int32_t nCode;
        bool bFixed;
    };
    // An empty slot is a real record with no device and UNBOUND_CODE, as in slot 1 of action 101,
    // and not a missing one. The last field tells whether the player is kept from rebinding the
    // key.
    const SCase aGame[] = {
        {1, 0, bdMOUSE, mcAXIS_X, true},      {3, 0, bdMOUSE, mcWHEEL, true},
        {101, 0, bdMOUSE, mcBUTTON2, false},  {101, 1, bdNONE, UNBOUND_CODE, false},
        {107, 0, bdKEYBOARD, kcPAUSE, false}, {107, 1, bdKEYBOARD, kcSPACE, false},
        {110, 0, bdMOUSE, mcBUTTON0, false},  {159, 0, bdKEYBOARD, kcB, false},
        {160, 0, bdKEYBOARD, kcG, false},     {133, 1, bdKEYBOARD, kcADD, false},
        {147, 0, bdKEYBOARD, kcNEXT, false},  {143, 1, bdKEYBOARD, kcRMENU, false},
        {138, 0, bdKEYBOARD, kcRETURN, true}, {113, 0, bdKEYBOARD, kc1, true},
        {121, 0, bdKEYBOARD, 0x0A, true},     {122, 0, bdKEYBOARD, kc0, true},
        {144, 0, bdKEYBOARD, kcF6, true},     {145, 0, bdKEYBOARD, kcF9, true},
        {155, 1, bdKEYBOARD, kcF, false},     {135, 0, bdKEYBOARD, kcF11, true},
        {106, 0, bdKEYBOARD, kcESCAPE, true}, {109, 0, bdKEYBOARD, kcGRAVE, false},
    };
    for (const SCase& c : aGame)
    {
        SCOPED_TRACE(testing::Message() << "game action " << c.nAction << " slot " << c.nSlot);
        const SDefaultBinding* pRecord = FindSlot(GetDefaultGameMap(), c.nAction, c.nSlot);
        // Stops the test before the null pointer would be read below.
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->m_eDevice, c.eDevice);
        EXPECT_EQ(pRecord->m_nCode, c.nCode);
        EXPECT_EQ(pRecord->m_bFixed, c.bFixed);
    }
    // A fixed action may also have two slots, as 305 does with two mouse buttons. Action 109
    // carries its empty second slot here too.
    const SCase aInterface[] = {
        {201, 0, bdMOUSE, mcAXIS_X, true},     {305, 0, bdMOUSE, mcBUTTON0, true},
        {305, 1, bdMOUSE, mcBUTTON1, true},    {306, 0, bdKEYBOARD, kcESCAPE, true},
        {312, 0, bdKEYBOARD, kcNEXT, true},    {136, 0, bdKEYBOARD, kcF10, false},
        {109, 1, bdNONE, UNBOUND_CODE, false},
    };
    for (const SCase& c : aInterface)
    {
        SCOPED_TRACE(testing::Message() << "interface action " << c.nAction << " slot " << c.nSlot);
        const SDefaultBinding* pRecord = FindSlot(GetDefaultInterfaceMap(), c.nAction, c.nSlot);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->m_eDevice, c.eDevice);
        EXPECT_EQ(pRecord->m_nCode, c.nCode);
        EXPECT_EQ(pRecord->m_bFixed, c.bFixed);
    }
    // Whole-table counts, since the cases above look at only some records: adding or removing a
    // record means changing these numbers.
    EXPECT_EQ(GetDefaultGameMap().size(), 96u);
    EXPECT_EQ(GetDefaultInterfaceMap().size(), 18u);
    // Made into strings because comparing two char pointers would compare addresses.
    EXPECT_EQ(std::string(GetDefaultGameMap().front().m_pszName), "DIA_GAME_AXIS_X");
    EXPECT_EQ(std::string(FindSlot(GetDefaultGameMap(), 122, 0)->m_pszName), "DIA_GAME_GROUP10");
}

// Shapes the rest of the input manager relies on: a key is bound at most once a map (a repeat would
// be dropped when the map is built), an action is fixed or rebindable as a whole, a rebindable
// action has two slots for the options screen, and the interface's followed actions have the same
// slots as the game's.
TEST(DefaultActionMapsTest, MapsKeepTheirShape)
{
    for (std::span<const SDefaultBinding> map : {GetDefaultGameMap(), GetDefaultInterfaceMap()})
    {
        // Both collections start empty for each map, as a key may serve in both: kcNEXT belongs to
        // action 147 in the game and to 312 in the interface.
        std::set<std::pair<EBindingDevice, int32_t>> bound;
        std::map<int32_t, std::pair<int, int>> counts; // action: records, fixed records
        for (const SDefaultBinding& record : map)
        {
            SCOPED_TRACE(testing::Message() << "action " << record.m_nAction);
            // Compares two truths: a record has no device exactly when it has no code, so
            // half-empty records fail either way.
            EXPECT_EQ(record.m_eDevice == bdNONE, record.m_nCode == UNBOUND_CODE);
            // Empty slots are left out because they all share one device and code pair, and the
            // second of them would count as a repeat.
            if (record.m_nCode != UNBOUND_CODE)
            {
                // The insertion reports false when the pair is already there, which means two
                // records claim the same key.
                EXPECT_TRUE(bound.insert({record.m_eDevice, record.m_nCode}).second);
            }
            // The first use of an action creates its pair as 0, 0.
            ++counts[record.m_nAction].first;
            counts[record.m_nAction].second += record.m_bFixed ? 1 : 0;
            // Records of one action share one name; each is compared with the action's first
            // record.
            EXPECT_EQ(std::string(record.m_pszName),
                      std::string(FindSlot(map, record.m_nAction, 0)->m_pszName));
        }
        for (const auto& [nAction, count] : counts)
        {
            SCOPED_TRACE(testing::Message() << "action " << nAction);
            // No fixed records or nothing but fixed records; a mixture fails.
            EXPECT_TRUE(count.second == 0 || count.second == count.first);
            if (count.second == 0)
            {
                // Exactly two, with an empty slot counted as one. Fixed actions are free of this
                // rule.
                EXPECT_EQ(count.first, 2);
            }
        }
    }
    // Slot 2 is tried although rebindable actions have two slots: there both lookups must give
    // null, so an extra record in one map alone is noticed.
    for (int32_t nAction : FOLLOWED_ACTIONS)
        for (int nSlot = 0; nSlot < 3; ++nSlot)
        {
            const SDefaultBinding* pGame = FindSlot(GetDefaultGameMap(), nAction, nSlot);
            const SDefaultBinding* pInterface = FindSlot(GetDefaultInterfaceMap(), nAction, nSlot);
            // Either both maps have the slot or neither has; after this, testing one pointer is
            // enough for both.
            ASSERT_EQ(pGame == nullptr, pInterface == nullptr);
            if (pGame)
            {
                EXPECT_EQ(pGame->m_eDevice, pInterface->m_eDevice);
                EXPECT_EQ(pGame->m_nCode, pInterface->m_nCode);
                // Only the interface's record is checked: with the shape test above, a rebindable
                // one also means two slots.
                EXPECT_FALSE(pInterface->m_bFixed);
            }
        }
}

TEST(KeyTextKeyTest, CodesAreTwoUpperCaseHexDigits)
{
    // The code is padded to two digits, so escape gives 01 and not 1. The device name in front
    // keeps a key and a mouse button with equal codes apart.
    EXPECT_EQ(GetKeyTextKey(bdKEYBOARD, kcA), "KEYBOARD_0x1E");
    EXPECT_EQ(GetKeyTextKey(bdKEYBOARD, kcESCAPE), "KEYBOARD_0x01");
    EXPECT_EQ(GetKeyTextKey(bdKEYBOARD, kcDELETE), "KEYBOARD_0xD3");
    EXPECT_EQ(GetKeyTextKey(bdMOUSE, mcBUTTON0), "MOUSE_0x0C");
    EXPECT_EQ(GetKeyTextKey(bdMOUSE, mcBUTTON2), "MOUSE_0x0E");
    // The record number is padded to three digits: 0 becomes 000 and 47 becomes 047.
    EXPECT_EQ(GetStoredKey(0, "Id"), "Options/Control/000/Id");
    EXPECT_EQ(GetStoredKey(47, "DevGUID"), "Options/Control/047/DevGUID");
}

TEST(ShortcutTextTest, KeyNamesAreJoinedIntoTheTooltipText)
{
    CTempFolder folder;
    // The text around the keys and the word between them both come from the string table, so a
    // language can change either.
    folder.Write("Strings.dat",
                 "String { Id = \"Overhead_Tooltip_Shortcut\" English = \" (@KEYS@)\" }\r\n"
                 "String { Id = \"Overhead_Tooltip_Shortcut_Separator\" English = \" or \" }\r\n");
    CStringTable table;
    ASSERT_TRUE(table.Load((folder / "Strings.dat").c_str(), nullptr, "English"));
    // MakeShortcutText is given no table and reads the one set here. It is set only after the load
    // succeeded, so a failed load leaves no pointer to this local table.
    SetLocalizedTextTable(&table);
    // The names take the place of @KEYS@. With one name empty the separator is left out, whichever
    // slot it was.
    EXPECT_EQ(MakeShortcutText(u"B", u""), u" (B)");
    EXPECT_EQ(MakeShortcutText(u"", u"F12"), u" (F12)");
    EXPECT_EQ(MakeShortcutText(u"Pause", u"Space"), u" (Pause or Space)");
    // Without keys the whole text is dropped, so that no empty brackets appear.
    EXPECT_EQ(MakeShortcutText(u"", u""), u"");
    // The table is a local, so the pointer must be cleared before it goes out of scope.
    SetLocalizedTextTable(nullptr);
}

} // namespace
