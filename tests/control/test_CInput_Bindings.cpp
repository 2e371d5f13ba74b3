// The input manager's key bindings: the stored bindings in the settings, the capture of a key by
// the options screen, resetting to the defaults, and the names of keys and shortcuts.

#include "control/ActionMaps.h"
#include "control/CInput.h"
#include "core/CSettings.h"
#include "core/CStringTable.h"
#include "core/CoreServices.h"
#include "core/LocalizedText.h"
#include "platform/InputDevices.h"
#include "platform/TempFolder.h"
#include "platform/TextCodePage.h"
#include "support/TestSettings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace ActionMaps;
using Platform::GUID_SysKeyboard;
using Platform::GUID_SysMouse;

namespace
{

// These ids must match the numbers in the default maps, because the tests pass them to FindAction,
// StartCapture and Slot and compare one of them with the stored "Id" value. An id that drifted
// from the tables would make Slot return null.
constexpr int32_t GO = 160;
constexpr int32_t BUILD = 159;
constexpr int32_t ALT_SELECT = 111;
constexpr int32_t CONSOLE = 109;
constexpr int32_t GROUP1 = 113;
constexpr int32_t UP = 104;
constexpr int32_t PAUSE = 107;
// The game map's records that can be rebound (and are stored).
constexpr int REBINDABLE_RECORDS = 76;

// The saved text is compared with these character by character, so braces and upper-case hex
// digits matter here. Reading is looser: StoredRecordsReachOnlyRebindableSlots feeds the mouse's
// text in lower case and expects it to parse.
const char* KEYBOARD_TEXT = "{6F1D2B61-D5A0-11CF-BFC7-444553540000}";
const char* MOUSE_TEXT = "{6F1D2B60-D5A0-11CF-BFC7-444553540000}";

// Finds a record by its rank among the records of one action, in map order from 0. The result
// points into the map, so it holds only until the map changes.
const SActionBinding* Slot(const CActionMap& map, int32_t nAction, int nSlot)
{
    // The && keeps the countdown from running on records of other actions. With nSlot 1, the first
    // match compares 1 with 0 and leaves 0, and the second match is returned. A negative slot
    // counts away from 0 and, like a slot past the last, ends in null.
    for (const SActionBinding& record : map)
        if (record.m_nAction == nAction && nSlot-- == 0)
            return &record;
    return nullptr;
}

bool IsBoundTo(const CActionMap& map, int32_t nAction, int nSlot, const Platform::SInputGuid& device,
               int32_t nCode)
{
    // A slot that does not exist yields false, so a test fails on its expectation instead of
    // reading through null.
    const SActionBinding* pRecord = Slot(map, nAction, nSlot);
    return pRecord && pRecord->m_Device == device && pRecord->m_nCode == nCode;
}

// Unbound means that the record is there with both the null device and UNBOUND_CODE. A missing
// slot does not count as unbound, which is why the tests check missing slots with Slot and
// nullptr.
bool IsUnbound(const CActionMap& map, int32_t nAction, int nSlot)
{
    return IsBoundTo(map, nAction, nSlot, Platform::GUID_NULL_DEVICE, UNBOUND_CODE);
}

// Compares position by position, so two maps with the same records in another order differ. Name
// and fixed flag count too, not just device and code.
bool SameBindings(const CActionMap& a, const CActionMap& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].m_nAction != b[i].m_nAction || !(a[i].m_Device == b[i].m_Device) ||
            a[i].m_nCode != b[i].m_nCode || a[i].m_bFixed != b[i].m_bFixed ||
            a[i].m_strName != b[i].m_strName)
            return false;
    return true;
}

// A bindings listener that counts its calls; the user pointer registered with it must be the
// address of an int.
void CountCall(void* pUser)
{
    ++*static_cast<int*>(pUser);
}

// A device of another kind, with a long object name.
class CGamepadDevice : public Platform::IInputDevice
{
public:
    const Platform::SInputGuid& GetInstanceGuid() const override { return m_Guid; }
    Platform::EInputDeviceType GetType() const override { return Platform::idtOTHER; }
    void SetCooperation(const Platform::SInputCooperation&) override {}
    // Acquiring succeeds and Read gives no items, so a press on this device reaches a capture only
    // when a test hands it to CompleteCapture itself.
    Platform::EAcquireResult Acquire() override { return Platform::arALREADY; }
    void Unacquire() override {}
    int Read(Platform::SInputItem*, int) override { return 0; }
    bool IsButton(uint32_t) const override { return true; }
    std::string GetObjectName(uint32_t) const override { return "Trigger button of the left hand"; }

    Platform::SInputGuid m_Guid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
};

// Runs the input manager on scripted devices and on settings kept in a temporary folder. SetUp
// puts both behind the globals that the manager reads, and TearDown takes them out again before
// the members they point to are destroyed. The stored bindings outlive a single CInput, so a test
// imitates a restart by starting a second manager on the same settings.
class InputBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Settings.Open("Software\\Tarvel\\Castelon"));
        m_pOldSettings = g_pSettings;
        g_pSettings = &m_Settings;
        Platform::SetInputSystem(&m_Devices);
    }
    void TearDown() override
    {
        Platform::SetInputSystem(nullptr);
        g_pSettings = m_pOldSettings;
    }

    // A manager started as the game starts one: defaults, stored bindings, the interface's copy.
    void StartInput(CInput& input)
    {
        // The stored bindings are read in this step, so a test that plants records in the settings
        // has to write them before calling StartInput.
        input.StartBindings();
        input.CreateDevices();
    }

    // The scripted system's device of a kind, as the manager holds it.
    const Platform::IInputDevice& Device(const CInput& input, Platform::EInputDeviceType nType)
    {
        for (const auto& pDevice : input.GetDevices())
            if (pDevice->GetType() == nType)
                return *pDevice;
        // ADD_FAILURE marks the test as failed but does not leave the function, and a reference
        // must still be returned, hence the fallback to the first device.
        ADD_FAILURE() << "no device of type " << nType;
        return *input.GetDevices().front();
    }
    // Hands one item straight to the running capture, past the devices' queues and ReadDevices.
    // The default data 0x80 is the pressed bit; 0 makes the item a release.
    void Press(CInput& input, Platform::EInputDeviceType nType, uint32_t nOffset, uint32_t nData = 0x80)
    {
        input.CompleteCapture(Device(input, nType), Platform::SInputItem{nOffset, nData, 0});
    }

    // Members are built in this order: the folder must exist before its path goes into
    // XDG_CONFIG_HOME, and the variable is set by the time SetUp opens the settings.
    CTempFolder m_Folder;
    CEnvironmentGuard m_Config{"XDG_CONFIG_HOME", m_Folder.Path().c_str()};
    CSettings m_Settings;
    CSettings* m_pOldSettings = nullptr;
    Platform::CScriptedInputDevices m_Devices;
};

TEST_F(InputBindingsTest, WithoutStoredBindingsTheDefaultsStandAndAnEmptyCountIsWritten)
{
    CInput input;
    StartInput(input);
    CActionMap defaults;
    CActionMap interfaceDefaults;
    // Builds the expected map from the default table through AddBinding, translating the table's
    // device kinds into device ids. Whatever is neither keyboard nor mouse becomes the null
    // device, that is, an unbound slot.
    for (const SDefaultBinding& record : GetDefaultGameMap())
        CInput::AddBinding(defaults, record.m_nAction,
                           record.m_eDevice == bdKEYBOARD ? GUID_SysKeyboard
                           : record.m_eDevice == bdMOUSE  ? GUID_SysMouse
                                                          : Platform::GUID_NULL_DEVICE,
                           record.m_nCode, record.m_bFixed, record.m_pszName);
    EXPECT_TRUE(SameBindings(input.m_aGameMap, defaults));
    EXPECT_EQ(input.m_aInterfaceMap.size(), GetDefaultInterfaceMap().size());
    // The fallback 99 tells a stored 0 from a missing key: had the start written nothing, this
    // would read 99.
    EXPECT_EQ(m_Settings.GetInt(STORED_COUNT_KEY, 99), 0);

    EXPECT_EQ(CInput::FindAction(input.m_aGameMap, GUID_SysKeyboard, kcB), BUILD);
    EXPECT_EQ(CInput::FindAction(input.m_aGameMap, GUID_SysMouse, mcBUTTON1), ALT_SELECT);
    // A code means something only together with its device: the number of the B key looked up on
    // the mouse finds nothing, and FindAction reports that as 0.
    EXPECT_EQ(CInput::FindAction(input.m_aGameMap, GUID_SysMouse, kcB), 0);
    EXPECT_EQ(CInput::FindAction(input.m_aInterfaceMap, GUID_SysMouse, mcBUTTON1), 305);
    EXPECT_EQ(input.GetActionName(GO), u"DIA_GAME_COMMAND_GO");
    EXPECT_EQ(input.GetActionName(108), u"");
    std::vector<int32_t> aActions;
    input.GetRebindableActions(aActions);
    // 38 actions against the 76 stored records of REBINDABLE_RECORDS fits two slots an action. The
    // list does not follow the ids, since it ends with 109 while ids such as 160 can be rebound
    // too.
    ASSERT_EQ(aActions.size(), 38u);
    EXPECT_EQ(aActions.front(), 101);
    EXPECT_EQ(aActions.back(), CONSOLE);
}

TEST_F(InputBindingsTest, AddBindingKeepsEachDeviceObjectOnceAMap)
{
    CActionMap map;
    CInput::AddBinding(map, 1, GUID_SysKeyboard, kcB, false, "A");
    CInput::AddBinding(map, 2, GUID_SysKeyboard, kcB, false, "B");
    CInput::AddBinding(map, 3, GUID_SysMouse, kcB, false, "C");
    CInput::AddBinding(map, 4, Platform::GUID_NULL_DEVICE, UNBOUND_CODE, false, "D");
    CInput::AddBinding(map, 5, Platform::GUID_NULL_DEVICE, UNBOUND_CODE, false, "E");
    // Five calls leave four records. The two keyboard bindings of kcB share one device object, so
    // one of them goes; the mouse's kcB is another object and stays. Unbound records are exempt,
    // or the map could not hold several empty slots. The checks do not settle which of A and B
    // survives.
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map[1].m_nAction, 3);
    EXPECT_EQ(map[3].m_nAction, 5);
}

TEST_F(InputBindingsTest, CommittedBindingsAreStoredAndReadBackAfterARestart)
{
    {
        // The inner scope destroys this manager before the next one starts, so what the restarted
        // one knows can come only from the settings.
        CInput input;
        StartInput(input);
        input.StartCapture(GO, 1);
        Press(input, Platform::idtKEYBOARD, kcW);
        input.StartCapture(CONSOLE, 1);
        Press(input, Platform::idtMOUSE, Platform::DIMOFS_BUTTON3);
        input.StartCapture(PAUSE, 0);
        Press(input, Platform::idtKEYBOARD, kcUP); // taken off UP
        input.CommitEdit();
    }
    EXPECT_EQ(m_Settings.GetInt(STORED_COUNT_KEY, 0), REBINDABLE_RECORDS);
    EXPECT_EQ(std::string(m_Settings.GetString(GetStoredKey(0, "DevGUID").c_str(), "").GetString()),
              MOUSE_TEXT);
    EXPECT_EQ(m_Settings.GetInt(GetStoredKey(0, "Id").c_str(), 0), 101);
    // Record 1 is a second slot with no key. It is stored with code -1 and an all-zero device
    // instead of being left out. The same holds for UP, which lost its key to PAUSE: without a
    // stored record its default would come back after the restart.
    EXPECT_EQ(m_Settings.GetInt(GetStoredKey(1, "Index").c_str(), 0), 1);
    EXPECT_EQ(m_Settings.GetInt(GetStoredKey(1, "DICode").c_str(), 0), -1);
    EXPECT_EQ(std::string(m_Settings.GetString(GetStoredKey(1, "DevGUID").c_str(), "").GetString()),
              "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(std::string(m_Settings.GetString(GetStoredKey(2, "DevGUID").c_str(), "").GetString()),
              KEYBOARD_TEXT);

    CInput restarted;
    StartInput(restarted);
    EXPECT_TRUE(IsBoundTo(restarted.m_aGameMap, GO, 0, GUID_SysKeyboard, kcG));
    EXPECT_TRUE(IsBoundTo(restarted.m_aGameMap, GO, 1, GUID_SysKeyboard, kcW));
    EXPECT_TRUE(IsBoundTo(restarted.m_aGameMap, PAUSE, 0, GUID_SysKeyboard, kcUP));
    EXPECT_TRUE(IsUnbound(restarted.m_aGameMap, UP, 0));
    // The interface follows the game's console keys, and keeps its own arrows.
    EXPECT_TRUE(IsBoundTo(restarted.m_aInterfaceMap, CONSOLE, 1, GUID_SysMouse, Platform::DIMOFS_BUTTON3));
    // PAUSE took the up arrow in the game map, yet the interface map still finds its own action
    // 303 on it. The two maps are looked up separately, so one key may serve both.
    EXPECT_EQ(CInput::FindAction(restarted.m_aInterfaceMap, GUID_SysKeyboard, kcUP), 303);

    // Saved again unchanged, the file says the same.
    const std::string strBefore = m_Settings.GetString(GetStoredKey(40, "DevGUID").c_str(), "").GetString();
    // Saves what was just read and reads it again, so a loss or reordering on either way shows up
    // as a difference between the maps. Record 40 is a sample from the middle of the stored text.
    restarted.SaveBindings(restarted.m_aGameMap);
    CInput again;
    StartInput(again);
    EXPECT_TRUE(SameBindings(again.m_aGameMap, restarted.m_aGameMap));
    EXPECT_EQ(strBefore, m_Settings.GetString(GetStoredKey(40, "DevGUID").c_str(), "").GetString());
}

// Stored records come from a file the player may have edited: only rebindable slots take them.
TEST_F(InputBindingsTest, StoredRecordsReachOnlyRebindableSlots)
{
    struct SStored
    {
        int nId;
        int nIndex;
        const char* pszDevice;
        int nCode;
    };
    // The table's position j becomes the record number in the settings key, while nId and nIndex
    // name the target slot. The records therefore need not stand in the map's order.
    const SStored aStored[] = {
        {UP, 0, KEYBOARD_TEXT, kcW},                                // taken
        {GROUP1, 0, KEYBOARD_TEXT, kcB},                            // fixed: ignored
        {GO, 2, KEYBOARD_TEXT, kcQ},                                // no third slot: ignored
        {GO, -1, KEYBOARD_TEXT, kcQ},                               // no such slot: ignored
        {BUILD, 0, "{6F1D2B61-D5A0-11CF-BFC7-4445535400}", kcB},    // device does not parse: unbound
        {CONSOLE, 1, "{6f1d2b60-d5a0-11cf-bfc7-444553540000}", 15}, // lower case parses
        {4242, 0, KEYBOARD_TEXT, kcQ},                              // unknown action: ignored
    };
    for (int j = 0; j < static_cast<int>(std::size(aStored)); ++j)
    {
        m_Settings.SetInt(GetStoredKey(j, "Id").c_str(), aStored[j].nId);
        m_Settings.SetInt(GetStoredKey(j, "Index").c_str(), aStored[j].nIndex);
        m_Settings.SetString(GetStoredKey(j, "DevGUID").c_str(), aStored[j].pszDevice);
        m_Settings.SetInt(GetStoredKey(j, "DICode").c_str(), aStored[j].nCode);
    }
    // A count far past the records: read no further than the map's rebindable slots.
    m_Settings.SetInt(STORED_COUNT_KEY, INT_MAX);
    CInput input;
    StartInput(input);
    EXPECT_TRUE(IsBoundTo(input.m_aGameMap, UP, 0, GUID_SysKeyboard, kcW));
    EXPECT_TRUE(IsBoundTo(input.m_aGameMap, GROUP1, 0, GUID_SysKeyboard, kc1));
    EXPECT_TRUE(IsBoundTo(input.m_aGameMap, GO, 0, GUID_SysKeyboard, kcG));
    EXPECT_TRUE(IsUnbound(input.m_aGameMap, GO, 1));
    EXPECT_EQ(Slot(input.m_aGameMap, GO, 2), nullptr);
    // The device text's last group has ten digits instead of twelve. The record still reaches its
    // slot and clears it, so BUILD loses its default B key instead of keeping it.
    EXPECT_TRUE(IsUnbound(input.m_aGameMap, BUILD, 0));
    EXPECT_TRUE(IsBoundTo(input.m_aGameMap, CONSOLE, 1, GUID_SysMouse, 15));
    EXPECT_TRUE(IsBoundTo(input.m_aInterfaceMap, CONSOLE, 1, GUID_SysMouse, 15));
    // Ignored records must not add anything either: the third slot of GO and action 4242 leave the
    // map at its default size.
    EXPECT_EQ(input.m_aGameMap.size(), GetDefaultGameMap().size());

    // A negative count reads nothing.
    m_Settings.SetInt(STORED_COUNT_KEY, -5);
    // The planted records are still in the settings, but the count alone decides how many are
    // read, so UP is back on its default key.
    CInput none;
    StartInput(none);
    EXPECT_TRUE(IsBoundTo(none.m_aGameMap, UP, 0, GUID_SysKeyboard, kcUP));
}

TEST_F(InputBindingsTest, CaptureTakesAUsableButtonAndWaitsOnOthers)
{
    struct SPress
    {
        Platform::EInputDeviceType nDevice;
        uint32_t nOffset;
        uint32_t nData;
    };
    // One press against one slot. In the first case GO's slot 1 receives a press of B: the capture
    // ends, slot 1 holds kcB and BUILD's slot 0 is unbound in the edit copy. A refused press
    // leaves the capture waiting and nBoundCode is then the slot's old code.
    struct SCase
    {
        const char* pszWhat;
        int32_t nAction;
        int nSlot;
        SPress press;
        bool bStillWaiting;
        int32_t nBoundCode;     // the target slot's code afterwards
        int32_t nUnboundAction; // an action whose slot 0 lost the key; 0 for none
    };
    const Platform::EInputDeviceType K = Platform::idtKEYBOARD;
    const Platform::EInputDeviceType M = Platform::idtMOUSE;
    const SCase aCases[] = {
        {"a key of another action moves", GO, 1, {K, kcB, 0x80}, false, kcB, BUILD},
        {"a free key", GO, 0, {K, kcW, 0x80}, false, kcW, 0},
        {"a mouse button moves", GO, 1, {M, mcBUTTON1, 0x80}, false, mcBUTTON1, ALT_SELECT},
        {"a group key is refused", GO, 1, {K, kc1, 0x80}, true, UNBOUND_CODE, 0},
        {"quick save's key is refused", GO, 0, {K, kcF6, 0x80}, true, kcG, 0},
        {"a release is not a press", GO, 0, {K, kcW, 0}, true, kcG, 0},
        {"an axis is not a button", GO, 0, {M, mcAXIS_X, 5}, true, kcG, 0},
        {"the wheel is not a button", GO, 0, {M, mcWHEEL, 120}, true, kcG, 0},
        {"Escape cancels", GO, 0, {K, kcESCAPE, 0x80}, false, kcG, 0},
        {"Escape's release waits", GO, 0, {K, kcESCAPE, 0}, true, kcG, 0},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        // A fresh manager for each case, so that a key moved in one case is back in its default
        // place for the next.
        CInput input;
        StartInput(input);
        int nNotified = 0;
        input.AddBindingsListener(&CountCall, &nNotified);
        input.StartCapture(c.nAction, c.nSlot);
        ASSERT_TRUE(input.IsCapturing());
        Press(input, c.press.nDevice, c.press.nOffset, c.press.nData);
        EXPECT_EQ(input.IsCapturing(), c.bStillWaiting);
        // Listeners hear once that the capture is over, whether a key was taken or Escape
        // cancelled it; a press that is refused notifies nobody.
        EXPECT_EQ(nNotified, c.bStillWaiting ? 0 : 1);
        const CActionMap& edit = *input.GetEditMap();
        // The slot is read without a null check, so each case has to name an action and slot that
        // exist in the default map.
        EXPECT_EQ(Slot(edit, c.nAction, c.nSlot)->m_nCode, c.nBoundCode);
        if (c.nUnboundAction != 0)
        {
            EXPECT_TRUE(IsUnbound(edit, c.nUnboundAction, 0));
        }
        // Whatever the edit copy says, the maps in force change only on commit.
        EXPECT_TRUE(IsBoundTo(input.m_aGameMap, GO, 0, GUID_SysKeyboard, kcG));
        EXPECT_TRUE(IsBoundTo(input.m_aGameMap, BUILD, 0, GUID_SysKeyboard, kcB));
    }
}

// The devices' items during a capture: only the last pressed button counts, and no event is made.
TEST_F(InputBindingsTest, CaptureTakesTheLastButtonTheDevicesRead)
{
    CInput input;
    StartInput(input);
    m_Devices.SetFocus(true);
    input.SetMode(CInput::imGAME);
    input.ReadDevices(); // acquires the devices
    input.StartCapture(GO, 1);

    // A mouse movement and a key release arrive, but neither is a button press, so the capture
    // goes on waiting.
    ASSERT_TRUE(m_Devices.Push(Platform::idtMOUSE, mcAXIS_X, 7));
    ASSERT_TRUE(m_Devices.Push(Platform::idtKEYBOARD, kcW, 0));
    input.ReadDevices();
    input.UpdateCapture();
    EXPECT_TRUE(input.IsCapturing());

    // Q goes down, then B goes down and up, all before one read. B is the last press and wins; its
    // release afterwards does not undo it. Q was overtaken, so action 157 keeps it.
    ASSERT_TRUE(m_Devices.Push(Platform::idtKEYBOARD, kcQ, 0x80));
    ASSERT_TRUE(m_Devices.Push(Platform::idtKEYBOARD, kcB, 0x80));
    ASSERT_TRUE(m_Devices.Push(Platform::idtKEYBOARD, kcB, 0));
    input.ReadDevices();
    EXPECT_TRUE(input.GetEvents().empty());
    // ReadDevices merely notes the pressed button; the binding is made here, so both calls are
    // needed, in this order.
    input.UpdateCapture();
    EXPECT_FALSE(input.IsCapturing());
    EXPECT_TRUE(IsBoundTo(*input.GetEditMap(), GO, 1, GUID_SysKeyboard, kcB));
    EXPECT_TRUE(IsUnbound(*input.GetEditMap(), BUILD, 0));
    EXPECT_TRUE(IsBoundTo(*input.GetEditMap(), 157, 0, GUID_SysKeyboard, kcQ));

    // The capture over, items make events again.
    ASSERT_TRUE(m_Devices.Push(Platform::idtKEYBOARD, kcQ, 0x80));
    input.ReadDevices();
    ASSERT_EQ(input.GetEvents().size(), 1u);
    EXPECT_EQ(input.GetEvents().front().m_nAction, 157);
}

// The frame's update completes a running capture with the button the devices caught, and
// dispatches nothing meanwhile.
TEST_F(InputBindingsTest, TheFramesUpdateCompletesACapture)
{
    CInput input;
    StartInput(input);
    m_Devices.SetFocus(true);
    input.SetMode(CInput::imGAME);
    // This first update has to come before the push, since the devices must be acquired to deliver
    // items. The focus set above is part of the same preparation.
    input.Update(); // acquires the devices
    input.StartCapture(GO, 1);
    ASSERT_TRUE(m_Devices.Push(Platform::idtKEYBOARD, kcQ, 0x80));
    input.Update();
    EXPECT_FALSE(input.IsCapturing());
    EXPECT_TRUE(IsBoundTo(*input.GetEditMap(), GO, 1, GUID_SysKeyboard, kcQ));
    EXPECT_TRUE(input.GetEvents().empty());
}

TEST_F(InputBindingsTest, CaptureStartsOnlyOnARebindableSlot)
{
    CInput input;
    StartInput(input);
    // In turn: a fixed group key, another action that takes no rebinding, a slot past GO's two, a
    // negative slot, and an action the map does not have.
    const std::pair<int32_t, int> aRefused[] = {{GROUP1, 0}, {144, 0}, {GO, 2}, {GO, -1}, {4242, 0}};
    for (const auto& [nAction, nSlot] : aRefused)
    {
        input.StartCapture(nAction, nSlot);
        EXPECT_FALSE(input.IsCapturing()) << nAction << " slot " << nSlot;
    }
    // A press with no capture running changes nothing.
    Press(input, Platform::idtKEYBOARD, kcW);
    // GetEditMap must yield a map here even though every start was refused, and that map must
    // equal the one in force.
    EXPECT_TRUE(SameBindings(*input.GetEditMap(), input.m_aGameMap));
}

TEST_F(InputBindingsTest, CommitAppliesTheEditAndCancelDropsIt)
{
    CInput input;
    StartInput(input);
    input.StartCapture(GO, 1);
    Press(input, Platform::idtKEYBOARD, kcB);
    input.CommitEdit();
    // Committing does not end the edit: the copy stays open for further captures until CancelEdit
    // closes it.
    EXPECT_TRUE(input.IsEditing());
    EXPECT_EQ(CInput::FindAction(input.m_aGameMap, GUID_SysKeyboard, kcB), GO);
    EXPECT_TRUE(IsUnbound(input.m_aGameMap, BUILD, 0));
    EXPECT_EQ(input.GetShortcutText(BUILD), u"");

    // The screenshot key follows into the interface map on commit; cancelling a later edit does not.
    input.StartCapture(136, 0);
    Press(input, Platform::idtKEYBOARD, kcF12); // taken from the idle workers
    input.CommitEdit();
    EXPECT_EQ(CInput::FindAction(input.m_aInterfaceMap, GUID_SysKeyboard, kcF12), 136);
    // Action 136 moved from F10 to F12, so the interface map must also let go of F10, not just
    // gain the new key.
    EXPECT_EQ(CInput::FindAction(input.m_aInterfaceMap, GUID_SysKeyboard, kcF10), 0);
    input.StartCapture(136, 0);
    Press(input, Platform::idtKEYBOARD, kcF10);
    // Cancelling drops what was captured since the last commit. F10 is forgotten, while F12,
    // committed before, stays in both maps.
    input.CancelEdit();
    EXPECT_FALSE(input.IsEditing());
    EXPECT_FALSE(input.IsCapturing());
    EXPECT_EQ(CInput::FindAction(input.m_aGameMap, GUID_SysKeyboard, kcF12), 136);
    EXPECT_EQ(CInput::FindAction(input.m_aInterfaceMap, GUID_SysKeyboard, kcF12), 136);
}

TEST_F(InputBindingsTest, ResetToDefaultsChangesOnlyTheEditCopy)
{
    CInput input;
    StartInput(input);
    // Commits a binding that differs from the defaults and closes the edit. Without it a reset
    // that wrongly touched the maps in force would go unnoticed, as they would already equal the
    // defaults.
    input.StartCapture(GO, 1);
    Press(input, Platform::idtKEYBOARD, kcB);
    input.CommitEdit();
    input.CancelEdit();
    // These are copies, not references, so the comparisons further down can detect a change in the
    // manager's own maps.
    const CActionMap game = input.m_aGameMap;
    const CActionMap ui = input.m_aInterfaceMap;
    int nNotified = 0;
    input.AddBindingsListener(&CountCall, &nNotified);

    input.StartCapture(UP, 0);
    input.ResetToDefaults();
    EXPECT_FALSE(input.IsCapturing());
    // The reset ends the running capture and replaces the edit copy, yet listeners are called once
    // for both.
    EXPECT_EQ(nNotified, 1);
    EXPECT_TRUE(IsBoundTo(*input.GetEditMap(), BUILD, 0, GUID_SysKeyboard, kcB));
    EXPECT_TRUE(IsUnbound(*input.GetEditMap(), GO, 1));
    EXPECT_TRUE(SameBindings(input.m_aGameMap, game));
    EXPECT_TRUE(SameBindings(input.m_aInterfaceMap, ui));
    input.CancelEdit();
    EXPECT_TRUE(SameBindings(input.m_aGameMap, game));

    input.ResetToDefaults();
    input.CommitEdit();
    EXPECT_TRUE(IsBoundTo(input.m_aGameMap, BUILD, 0, GUID_SysKeyboard, kcB));
    // The commit must reach the settings as well: the B key stored earlier for GO's slot 1 would
    // otherwise return with a new manager.
    CInput restarted;
    StartInput(restarted);
    EXPECT_TRUE(IsUnbound(restarted.m_aGameMap, GO, 1));
}

// Adds a string table to the bindings fixture. The text ids consist of the device and the code in
// two upper-case hex digits, so kcB is looked up as KEYBOARD_0x30. The shortcut text replaces
// @KEYS@ with the key names joined by the separator. Keys without an entry, such as the up arrow,
// exercise the fallback to the device's name.
class InputKeyNamesTest : public InputBindingsTest
{
protected:
    void SetUp() override
    {
        InputBindingsTest::SetUp();
        m_Folder.Write("Names.dat",
                       "String { Id = \"KEYBOARD_0x30\" English = \"B key\" }\r\n"
                       "String { Id = \"KEYBOARD_0xC5\" English = \"Pause\" }\r\n"
                       "String { Id = \"KEYBOARD_0x39\" English = \"Space\" }\r\n"
                       "String { Id = \"MOUSE_0x0E\" English = \"Middle\" }\r\n"
                       "String { Id = \"Overhead_Tooltip_Shortcut\" English = \"[@KEYS@]\" }\r\n"
                       "String { Id = \"Overhead_Tooltip_Shortcut_Separator\" English = \", \" }\r\n");
        ASSERT_TRUE(m_Table.Load((m_Folder / "Names.dat").c_str(), nullptr, "English"));
        SetLocalizedTextTable(&m_Table);
    }
    void TearDown() override
    {
        // The global must let go of the table first, because m_Table is destroyed with the
        // fixture.
        SetLocalizedTextTable(nullptr);
        InputBindingsTest::TearDown();
    }
    CStringTable m_Table;
};

TEST_F(InputKeyNamesTest, KeysAreNamedByTheirTextsElseByTheDevice)
{
    CInput input;
    StartInput(input);
    const std::string strUpName = Device(input, Platform::idtKEYBOARD).GetObjectName(kcUP);
    // An empty device name would look the same as an unbound slot and make the UP case below
    // meaningless.
    ASSERT_FALSE(strUpName.empty());
    struct SCase
    {
        int32_t nAction;
        int nSlot;
        std::u16string strName;
    };
    const SCase aCases[] = {
        {BUILD, 0, u"B key"},
        {101, 0, u"Middle"},
        {110, 0, u"Button 0"},                                       // no text: the device's name
        {UP, 0, std::u16string(strUpName.begin(), strUpName.end())}, // no text: the device's name
        {BUILD, 1, u""},                                             // unbound
        {BUILD, 2, u""},                                             // no such slot
        {4242, 0, u""},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(input.GetKeyName(c.nAction, c.nSlot), c.strName) << c.nAction << " slot " << c.nSlot;

    // PAUSE has keys in both slots, so the names "Pause" and "Space" are joined by ", " and set
    // into the brackets. An action with no named key gives an empty text, not an empty pair of
    // brackets.
    EXPECT_EQ(input.GetShortcutText(PAUSE), u"[Pause, Space]");
    EXPECT_EQ(input.GetShortcutText(BUILD), u"[B key]");
    EXPECT_EQ(input.GetShortcutText(4242), u"");

    // While editing, names come from the edit copy.
    input.StartCapture(BUILD, 1);
    // Space belongs to PAUSE's second slot, so giving it to BUILD changes two shortcuts at once in
    // the edit copy. Cancelling restores both.
    Press(input, Platform::idtKEYBOARD, kcSPACE);
    EXPECT_EQ(input.GetShortcutText(BUILD), u"[B key, Space]");
    EXPECT_EQ(input.GetShortcutText(PAUSE), u"[Pause]");
    input.CancelEdit();
    EXPECT_EQ(input.GetShortcutText(PAUSE), u"[Pause, Space]");
}

TEST_F(InputKeyNamesTest, KeysOfDevicesNotAttachedHaveNoName)
{
    CInput input;
    StartInput(input);
    auto pGamepad = std::make_unique<CGamepadDevice>();
    // The id is copied now because pGamepad is moved into the manager's list below and is null
    // from then on.
    const Platform::SInputGuid gamepadGuid = pGamepad->m_Guid;
    input.StartCapture(GO, 1);
    // The capture accepts a device that the manager does not hold yet. The binding records the
    // device's id and the code 3; the name is looked up later among the attached devices.
    input.CompleteCapture(*pGamepad, Platform::SInputItem{3, 0x80, 0});
    input.m_aDevices.push_back(std::move(pGamepad));
    input.CommitEdit();
    // Another kind of device has no texts: its own name, cut to 15 characters.
    EXPECT_EQ(input.GetKeyName(GO, 1), u"Trigger button ");

    // Its binding stays when it is gone, and is stored again, but has no name.
    input.m_aDevices.pop_back();
    EXPECT_EQ(input.GetKeyName(GO, 1), u"");
    // The nameless gamepad button adds neither a name nor a separator, so the text shows the G key
    // alone.
    EXPECT_EQ(input.GetShortcutText(GO),
              u"[" + Platform::Utf8ToWide(Device(input, Platform::idtKEYBOARD).GetObjectName(kcG)) + u"]");
    input.SaveBindings(input.m_aGameMap);
    CInput restarted;
    StartInput(restarted);
    // No gamepad is attached to this manager, so the binding must survive on its stored id and
    // code alone.
    EXPECT_TRUE(IsBoundTo(restarted.m_aGameMap, GO, 1, gamepadGuid, 3));
}

} // namespace
