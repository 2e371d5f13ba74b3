// The input manager's reading of the devices: modes, the text callback, the wheel, acceleration,
// camera control and its pointer, re-acquisition and the queue's bound; and the dispatch of queued
// actions to the cursor, the interface and the application.

#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "core/AppHost.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "platform/EnvironmentGuard.h"
#include "platform/InputDevices.h"
#include "platform/TempFolder.h"
#include "platform/Window.h"
#include "support/DoorScope.h"
#include "support/FakeAppHost.h"
#include "support/FakeControlDoors.h"
#include "support/FakeSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace
{

using Platform::DIMOFS_BUTTON0;
using Platform::DIMOFS_BUTTON2;
using Platform::DIMOFS_X;
using Platform::DIMOFS_Y;
using Platform::DIMOFS_Z;
using Platform::idtKEYBOARD;
using Platform::idtMOUSE;

constexpr uint32_t DIK_A = 0x1E;
constexpr uint32_t DIK_F10 = 0x44;

int32_t g_nPointerX = 0;
int32_t g_nPointerY = 0;
int g_nPointerSets = 0;
std::vector<int> g_aCalls; // app links called, by number

bool GetPointer(int32_t& nX, int32_t& nY)
{
    nX = g_nPointerX;
    nY = g_nPointerY;
    return true;
}
void SetPointer(int32_t nX, int32_t nY)
{
    g_nPointerX = nX;
    g_nPointerY = nY;
    ++g_nPointerSets;
}

// A manager over scripted devices with a small game and interface map; the links and the clock are
// the fixture's and put back afterwards.
class InputDevicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedClock = g_AppClock;
        m_Router.m_fnGetPointer = GetPointer;
        m_Router.m_fnSetPointer = SetPointer;
        g_nPointerX = g_nPointerY = g_nPointerSets = 0;
        g_aCalls.clear();
        Platform::SetInputSystem(&m_Devices);
        // The mouse held as in full screen: its motion moves the cursor.
        m_bSavedWindowed = Platform::g_bMainWindowed;
        Platform::g_bMainWindowed = false;
        m_Input.CreateDevices();
        using Platform::GUID_SysKeyboard;
        using Platform::GUID_SysMouse;
        m_Input.m_aGameMap = {
            {CInput::iaGAME_AXIS_X, GUID_SysMouse, DIMOFS_X, true, u"DIA_GAME_AXIS_X"},
            {CInput::iaGAME_AXIS_Y, GUID_SysMouse, DIMOFS_Y, true, u"DIA_GAME_AXIS_Y"},
            {CInput::iaGAME_AXIS_WHEEL, GUID_SysMouse, DIMOFS_Z, true, u"DIA_GAME_AXIS_WHEEL"},
            {CInput::iaGAME_CAMERACONTROL, GUID_SysMouse, DIMOFS_BUTTON2, false, u"DIA_GAME_CAMERACONTROL"},
            {CInput::iaGAME_CAMERACONTROL, GUID_SysKeyboard, DIK_A, false, u"DIA_GAME_CAMERACONTROL"},
            {CInput::iaGAME_SELECT, GUID_SysMouse, DIMOFS_BUTTON0, false, u"DIA_GAME_SELECT"},
            {CInput::iaGAME_SCREENSHOT, GUID_SysKeyboard, DIK_F10, false, u"DIA_GAME_SCREENSHOT"},
            // A second record of the same key: the first one wins.
            {CInput::iaGAME_QUICK_SAVE, GUID_SysKeyboard, DIK_F10, false, u"DIA_GAME_QUICK_SAVE"},
        };
        m_Input.m_aInterfaceMap = {
            {CInput::iaUI_AXIS_X, GUID_SysMouse, DIMOFS_X, true, u"DIA_GAME_AXIS_X"},
            {CInput::iaUI_SELECT, GUID_SysMouse, DIMOFS_BUTTON0, true, u"Select"},
        };
    }
    void TearDown() override
    {
        Platform::SetInputSystem(nullptr);
        Platform::g_bMainWindowed = m_bSavedWindowed;
        g_AppClock = m_SavedClock;
        g_pCursor = nullptr;
        g_pCamera = nullptr;
    }

    // Sets the mode and runs the first pass, which acquires the devices (and asks for a reset).
    void Begin(int nMode)
    {
        m_Input.SetMode(nMode);
        m_Input.ReadDevices();
        m_Input.m_bResetRequest = false;
    }
    std::vector<int32_t> QueuedActions() const
    {
        std::vector<int32_t> aActions;
        for (const SInputEvent& event : m_Input.GetEvents())
            aActions.push_back(event.m_nAction);
        return aActions;
    }

    Platform::CScriptedInputDevices m_Devices;
    CInput m_Input;
    CFakeInterfaceRouter m_Router;
    CDoorScope<IInterfaceRouter> m_RouterScope{g_pInterfaceRouter, &m_Router};
    CFakeAppActions m_Actions;
    CDoorScope<IAppActions> m_ActionsScope{g_pAppActions, &m_Actions};
    CFakeInputRecorder m_Recorder;
    CDoorScope<IInputRecorder> m_RecorderScope{g_pInputRecorder, &m_Recorder};
    SAppClock m_SavedClock;
    bool m_bSavedWindowed = true;
    CEnvironmentGuard m_Display{"DISPLAY", ":5"};
};

TEST_F(InputDevicesTest, NothingIsReadBeforeTheFirstModeAndUnmappedItemsAreDropped)
{
    m_Input.ReadDevices();
    EXPECT_FALSE(m_Devices.Push(idtKEYBOARD, DIK_F10, 0x80))
        << "no pass may acquire the devices before a mode";
    EXPECT_TRUE(m_Input.GetEvents().empty());

    // The first mode acquires the devices: a click or key that comes before the first pass (the
    // program pumped its window before it ran a frame) waits for that pass.
    m_Input.SetMode(CInput::imGAME);
    ASSERT_TRUE(m_Devices.Push(idtKEYBOARD, DIK_F10, 0x80, 1234));
    ASSERT_TRUE(m_Devices.Push(idtKEYBOARD, 0x30, 0x80)); // bound to nothing
    ASSERT_TRUE(m_Devices.Push(idtKEYBOARD, DIK_F10, 0, 1240));
    g_AppClock.dTime = 61.0625;
    m_Input.ReadDevices();
    ASSERT_EQ(QueuedActions(), (std::vector<int32_t>{CInput::iaGAME_SCREENSHOT, CInput::iaGAME_SCREENSHOT}));
    const SInputEvent& press = m_Input.GetEvents()[0];
    EXPECT_TRUE(press.m_bPressed);
    // The application clock's time at reading, not the device's stamp: a playback replays that clock.
    EXPECT_EQ(press.m_nTime, 61062u);
    EXPECT_EQ(m_Input.GetEvents()[1].m_nTime, 61062u);
    EXPECT_FALSE(m_Input.GetEvents()[1].m_bPressed);
}

TEST_F(InputDevicesTest, TheClockInMillisecondsWrapsAsADeviceStampAndRefusesNonsense)
{
    struct SCase
    {
        double m_dTime;
        uint32_t m_nMilliseconds;
    } aCases[] = {
        {0.0, 0u},
        {0.2999, 299u},
        {4294967.295, 4294967295u},
        {4294967.296 + 0.5, 500u}, // past 2^32 ms it starts again, as a stamp does
        {-1.0, 0u},
        {std::numeric_limits<double>::infinity(), 0u},
        {std::numeric_limits<double>::quiet_NaN(), 0u},
    };
    for (const SCase& c : aCases)
    {
        g_AppClock.dTime = c.m_dTime;
        EXPECT_EQ(CInput::ClockMilliseconds(), c.m_nMilliseconds) << c.m_dTime;
    }
}

// The select button's items reach the cursor with the time the application clock had when they
// were read, whatever the device stamped: a second press at the same point is a double click
// within 300 ms of clock time only, and a third press after a double click starts anew.
TEST_F(InputDevicesTest, TheSelectButtonsDoubleClickCountsTheClockTimeBetweenItsPresses)
{
    struct SPress
    {
        double m_dClock;     // the application clock when the press and release are read
        uint32_t m_nStamp;   // what the device stamped them with
        int m_nX;            // where the cursor is
        bool m_bDoubleClick; // what the cursor makes of the press
    };
    struct SCase
    {
        const char* m_pszName;
        std::vector<SPress> m_aPresses;
    } aCases[] = {
        {"within the window", {{10.0, 0, 100, false}, {10.25, 0, 100, true}}},
        {"after the window", {{10.0, 0, 100, false}, {10.35, 0, 100, false}}},
        {"long after, same stamps", {{10.0, 500, 100, false}, {25.0, 500, 100, false}}},
        {"stamps far apart, clock near", {{10.0, 1000, 100, false}, {10.1, 90000, 100, true}}},
        {"too far away", {{10.0, 0, 100, false}, {10.1, 0, 104, false}}},
        {"a triple click", {{10.0, 0, 100, false}, {10.1, 0, 100, true}, {10.2, 0, 100, false}}},
    };
    for (const SCase& c : aCases)
    {
        CCursor cursor;
        g_pCursor = &cursor;
        Begin(CInput::imGAME);
        for (size_t i = 0; i < c.m_aPresses.size(); ++i)
        {
            const SPress& press = c.m_aPresses[i];
            cursor.SetPosition(float(press.m_nX), 50.0f);
            g_AppClock.dTime = press.m_dClock;
            ASSERT_TRUE(m_Devices.Push(idtMOUSE, DIMOFS_BUTTON0, 0x80, press.m_nStamp));
            ASSERT_TRUE(m_Devices.Push(idtMOUSE, DIMOFS_BUTTON0, 0, press.m_nStamp + 5));
            m_Input.Update();
            EXPECT_TRUE(m_Input.GetEvents().empty());
            EXPECT_EQ(cursor.WasDoubleClick(), press.m_bDoubleClick) << c.m_pszName << ", press " << i;
        }
        m_Input.ResetState();
        g_pCursor = nullptr;
    }
}

TEST_F(InputDevicesTest, ModesPickTheMapAndTheMouseMovesTheCursorOutsideCameraControlAndVideo)
{
    CCursor cursor;
    cursor.SetPosition(100.0f, 50.0f);
    g_pCursor = &cursor;
    struct SCase
    {
        int m_nMode;
        bool m_bCursorMoves;
        int32_t m_nQueuedAction; // what the X item queues; 0 for none
    } aCases[] = {
        {CInput::imGAME, true, 0},
        {CInput::imCAMERA_CONTROL, false, CInput::iaGAME_AXIS_X},
        {CInput::imMESSAGE_BOX, true, 0},
        {CInput::imMENU, true, 0},
        {CInput::imVIDEO, false, CInput::iaUI_AXIS_X},
    };
    for (const SCase& c : aCases)
    {
        m_Input.SetMode(CInput::imGAME);
        Begin(c.m_nMode);
        cursor.SetPosition(100.0f, 50.0f);
        ASSERT_TRUE(m_Devices.Push(idtMOUSE, DIMOFS_X, 7));
        ASSERT_TRUE(m_Devices.Push(idtMOUSE, DIMOFS_BUTTON0, 0x80));
        m_Input.ReadDevices();
        EXPECT_EQ(cursor.GetX(), c.m_bCursorMoves ? 107.0f : 100.0f) << "mode " << c.m_nMode;
        std::vector<int32_t> aExpected;
        if (c.m_nQueuedAction != 0)
            aExpected.push_back(c.m_nQueuedAction);
        aExpected.push_back(c.m_nMode <= CInput::imCAMERA_CONTROL ? CInput::iaGAME_SELECT
                                                                  : CInput::iaUI_SELECT);
        EXPECT_EQ(QueuedActions(), aExpected) << "mode " << c.m_nMode;
        // The event carries the cursor's position when the item was read, truncated.
        EXPECT_EQ(m_Input.GetEvents().back().m_nX, c.m_bCursorMoves ? 107 : 100);
        m_Input.ResetState();
    }
}

TEST_F(InputDevicesTest, WithATextCallbackTheKeyboardIsNotReadButTheMouseIs)
{
    Begin(CInput::imGAME);
    ASSERT_TRUE(m_Devices.Push(idtKEYBOARD, DIK_F10, 0x80));
    m_Input.SetTextCallback([](uint32_t, uint32_t, uint32_t, bool, bool, void*) {}, nullptr);
    EXPECT_FALSE(m_Devices.Push(idtKEYBOARD, DIK_F10, 0x80)) << "the keyboard is given up to the callback";
    ASSERT_TRUE(m_Devices.Push(idtMOUSE, DIMOFS_BUTTON0, 0x80));
    m_Input.ReadDevices();
    EXPECT_EQ(QueuedActions(), std::vector<int32_t>{CInput::iaGAME_SELECT});
    EXPECT_EQ(m_Devices.GetPending(idtKEYBOARD), 0) << "the held key press is dropped, not kept for later";
}

TEST_F(InputDevicesTest, WheelNotchesOfOneAndOf120GiveTheSameValue)
{
    struct SCase
    {
        int32_t m_nData;
        float m_fSensitivity;
        float m_fFactor;
        float m_fValue;
    } aCases[] = {
        {1, 1.0f, 1.0f, 120.0f},     {120, 1.0f, 1.0f, 120.0f}, {-1, 1.0f, 1.0f, -120.0f},
        {-120, 1.0f, 1.0f, -120.0f}, {1, 0.5f, 2.0f, 120.0f},   {240, 2.0f, 1.0f, 480.0f},
        {9, 1.0f, 1.0f, 1080.0f},    {10, 1.0f, 1.0f, 10.0f},
    };
    Begin(CInput::imGAME);
    for (const SCase& c : aCases)
    {
        m_Input.m_fSensitivity = c.m_fSensitivity;
        m_Input.m_fAccelFactor = c.m_fFactor;
        ASSERT_TRUE(m_Devices.Push(idtMOUSE, DIMOFS_Z, static_cast<uint32_t>(c.m_nData)));
        m_Input.ReadDevices();
        ASSERT_EQ(m_Input.GetEvents().size(), 1u);
        EXPECT_EQ(m_Input.GetEvents().back().m_fValue, c.m_fValue) << "data " << c.m_nData;
        m_Input.ResetState();
    }
}

TEST_F(InputDevicesTest, FastTravelRaisesTheFactorOfLaterItems)
{
    struct SCase
    {
        int m_nMode;
        int32_t m_nLevel;
        int32_t m_nTravel; // over 0.2 s
        float m_fFactor;
    } aCases[] = {
        {CInput::imGAME, 2, 40, 1.0f},           // 200 a second: below 240
        {CInput::imGAME, 2, 60, 2.0f},           // 300 a second
        {CInput::imGAME, 2, 150, 4.0f},          // 750 a second
        {CInput::imGAME, 1, 150, 2.0f},          // level 1 stops at the double
        {CInput::imGAME, 0, 150, 1.0f},          // acceleration off
        {CInput::imCAMERA_CONTROL, 2, 10, 2.0f}, // 50 a second: camera control's own thresholds
        {CInput::imCAMERA_CONTROL, 2, 30, 5.0f}, // 150 a second
        {CInput::imCAMERA_CONTROL, 0, 30, 5.0f}, // whatever the setting
        {CInput::imCAMERA_CONTROL, 0, 6, 1.0f},  // 30 a second
    };
    double dBase = 0.0;
    for (const SCase& c : aCases)
    {
        m_Input.SetMode(CInput::imGAME);
        Begin(c.m_nMode);
        m_Input.m_nAccelLevel = c.m_nLevel;
        dBase += 10.0;
        g_AppClock.dTime = dBase;
        m_Input.Update(); // a fresh measurement starts now
        ASSERT_EQ(m_Input.GetAccelFactor(), 1.0f);
        // Half of it in x, half in y, negative: travel counts the absolute values.
        ASSERT_TRUE(m_Devices.Push(idtMOUSE, DIMOFS_X, static_cast<uint32_t>(-(c.m_nTravel / 2))));
        ASSERT_TRUE(m_Devices.Push(idtMOUSE, DIMOFS_Y, static_cast<uint32_t>(c.m_nTravel - c.m_nTravel / 2)));
        g_AppClock.dTime = dBase + 0.05;
        m_Input.Update();
        EXPECT_EQ(m_Input.GetAccelFactor(), 1.0f) << "measured over less than 0.1 s";
        g_AppClock.dTime = dBase + 0.2;
        m_Input.Update();
        EXPECT_EQ(m_Input.GetAccelFactor(), c.m_fFactor) << "mode " << c.m_nMode << " travel " << c.m_nTravel;
        // No cursor: the next item queues in every mode, carrying the factor.
        ASSERT_TRUE(m_Devices.Push(idtMOUSE, DIMOFS_X, 3));
        m_Input.ReadDevices();
        ASSERT_FALSE(m_Input.GetEvents().empty());
        EXPECT_EQ(m_Input.GetEvents().back().m_fValue, 3.0f * c.m_fFactor);
        m_Input.ResetState();
    }
}

TEST_F(InputDevicesTest, LeavingCameraControlByAnyPathPutsThePointerBack)
{
    enum EPath
    {
        SET_MODE,
        RESET_STATE,
        TEXT_CALLBACK_REMOVED,
        REACQUIRED,
        BUTTON_RELEASED,
        MENU_MODE,
    };
    for (EPath nPath : {SET_MODE, RESET_STATE, TEXT_CALLBACK_REMOVED, REACQUIRED, BUTTON_RELEASED, MENU_MODE})
    {
        Begin(CInput::imGAME);
        g_nPointerX = 300;
        g_nPointerY = 200;
        // The middle button enters camera control through the dispatch.
        ASSERT_TRUE(m_Devices.Push(idtMOUSE, DIMOFS_BUTTON2, 0x80));
        m_Input.Update();
        ASSERT_EQ(m_Input.GetMode(), CInput::imCAMERA_CONTROL) << "path " << nPath;
        g_nPointerX = 5; // the pointer wandered (a camera turn warps it)
        g_nPointerY = 6;
        switch (nPath)
        {
        case SET_MODE:
            m_Input.SetMode(CInput::imGAME);
            break;
        case RESET_STATE:
            m_Input.ResetState();
            break;
        case TEXT_CALLBACK_REMOVED:
            m_Input.SetTextCallback(nullptr, nullptr);
            break;
        case REACQUIRED:
            m_Devices.SetFocus(false);
            m_Devices.SetFocus(true);
            m_Input.Update();
            break;
        case BUTTON_RELEASED:
            ASSERT_TRUE(m_Devices.Push(idtMOUSE, DIMOFS_BUTTON2, 0));
            m_Input.Update();
            break;
        case MENU_MODE:
            m_Input.SetMode(CInput::imMENU);
            break;
        }
        EXPECT_NE(m_Input.GetMode(), CInput::imCAMERA_CONTROL) << "path " << nPath;
        EXPECT_EQ(g_nPointerX, 300) << "path " << nPath;
        EXPECT_EQ(g_nPointerY, 200) << "path " << nPath;
        m_Input.ResetState(); // the button held on the first path counts still
        m_Input.SetMode(CInput::imGAME);
    }
}

TEST_F(InputDevicesTest, TwoHeldCameraControlButtonsKeepTheModeUntilBothAreLetGo)
{
    Begin(CInput::imGAME);
    const struct
    {
        Platform::EInputDeviceType m_nDevice;
        uint32_t m_nOffset;
        uint32_t m_nData;
        int m_nMode;
    } aSteps[] = {
        {idtMOUSE, DIMOFS_BUTTON2, 0x80, CInput::imCAMERA_CONTROL},
        {idtKEYBOARD, DIK_A, 0x80, CInput::imCAMERA_CONTROL},
        {idtMOUSE, DIMOFS_BUTTON2, 0, CInput::imCAMERA_CONTROL},
        {idtKEYBOARD, DIK_A, 0, CInput::imGAME},
    };
    for (const auto& step : aSteps)
    {
        ASSERT_TRUE(m_Devices.Push(step.m_nDevice, step.m_nOffset, step.m_nData));
        m_Input.Update();
        EXPECT_EQ(m_Input.GetMode(), step.m_nMode);
    }
    EXPECT_EQ(g_nPointerSets, 1);
}

TEST_F(InputDevicesTest, ReacquisitionEmptiesTheQueue)
{
    Begin(CInput::imGAME);
    ASSERT_TRUE(m_Devices.Push(idtKEYBOARD, DIK_F10, 0x80));
    m_Input.ReadDevices();
    ASSERT_EQ(m_Input.GetEvents().size(), 1u);
    m_Devices.SetFocus(false);
    EXPECT_FALSE(m_Devices.Push(idtKEYBOARD, DIK_F10, 0))
        << "nothing comes while another window has the focus";
    m_Input.ReadDevices();
    m_Devices.SetFocus(true);
    m_Input.ReadDevices();
    EXPECT_TRUE(m_Input.m_bResetRequest);
    m_Actions.m_fnRequestScreenshot = [] { g_aCalls.push_back(136); };
    m_Input.Update();
    EXPECT_TRUE(m_Input.GetEvents().empty());
    EXPECT_TRUE(g_aCalls.empty()) << "the press queued before the focus went is lost";
    EXPECT_FALSE(m_Input.m_bResetRequest);
}

TEST_F(InputDevicesTest, AFullQueueStopsReading)
{
    Begin(CInput::imGAME);
    for (size_t i = 0; i + 1 < CInput::MAX_EVENTS; ++i)
        m_Input.m_Events.push_back({CInput::iaGAME_SCREENSHOT, false, 0.0f, 0, 0, 0});
    ASSERT_TRUE(m_Devices.Push(idtKEYBOARD, DIK_F10, 0x80));
    ASSERT_TRUE(m_Devices.Push(idtKEYBOARD, DIK_F10, 0));
    m_Input.ReadDevices();
    EXPECT_EQ(m_Input.GetEvents().size(), CInput::MAX_EVENTS + 1)
        << "a pass that starts below the bound reads all";
    ASSERT_TRUE(m_Devices.Push(idtKEYBOARD, DIK_F10, 0x80));
    m_Input.ReadDevices();
    EXPECT_EQ(m_Input.GetEvents().size(), CInput::MAX_EVENTS + 1);
    EXPECT_EQ(m_Devices.GetPending(idtKEYBOARD), 1) << "the item waits in its device";
    m_Input.DispatchActions();
    m_Input.ReadDevices();
    EXPECT_EQ(m_Input.GetEvents().size(), 1u);
}

// A recorded device item: the device's place in the manager's list, the offset and the data.
struct SRecordedItem
{
    uint8_t nDevice;
    int32_t nOffset;
    int32_t nData;
    bool operator==(const SRecordedItem&) const = default;
};
std::vector<SRecordedItem> g_aRecorded;
bool g_bPlayingBack = false;
size_t g_nPlayed = 0;

struct SQueued
{
    int32_t nAction;
    bool bPressed;
    float fValue;
    uint32_t nTime;
    bool operator==(const SQueued&) const = default;
};

// Every item read goes to the recorder, mapped or not, in the devices' order; a playback reads the
// recorded items in place of the devices and queues the same actions with the same values and
// times (a frame's clock is the same in both), skips an item of a device the session lacks, and
// leaves the devices' own items waiting.
TEST_F(InputDevicesTest, TheRecorderKeepsEveryItemAndAPlaybackQueuesTheSameActions)
{
    g_aRecorded.clear();
    g_bPlayingBack = false;
    g_nPlayed = 0;
    m_Recorder.m_fnIsPlayingBack = [] { return g_bPlayingBack; };
    m_Recorder.m_fnRecord = [](uint8_t nDevice, int32_t nOffset, int32_t nData) {
        g_aRecorded.push_back({nDevice, nOffset, nData});
    };
    m_Recorder.m_fnNextItem = [](uint8_t& nDevice, int32_t& nOffset, int32_t& nData)
    {
        if (g_nPlayed >= g_aRecorded.size())
            return false;
        const SRecordedItem& item = g_aRecorded[g_nPlayed++];
        nDevice = item.nDevice;
        nOffset = item.nOffset;
        nData = item.nData;
        return true;
    };
    auto Queued = [](const CInput& input)
    {
        std::vector<SQueued> a;
        for (const SInputEvent& event : input.GetEvents())
            a.push_back({event.m_nAction, event.m_bPressed, event.m_fValue, event.m_nTime});
        return a;
    };

    Begin(CInput::imCAMERA_CONTROL); // the axes are queued, not moved into the cursor
    // The focus lost and found again: the next pass acquires both devices anew.
    m_Devices.SetFocus(false);
    m_Devices.SetFocus(true);
    m_Input.ReadDevices();
    g_AppClock.dTime = 7.5;
    ASSERT_TRUE(m_Devices.Push(idtMOUSE, DIMOFS_X, static_cast<uint32_t>(-3), 1000));
    ASSERT_TRUE(m_Devices.Push(idtKEYBOARD, DIK_F10, 0x80, 1001));
    ASSERT_TRUE(m_Devices.Push(idtKEYBOARD, 0x30, 0x80)); // bound to nothing
    ASSERT_TRUE(m_Devices.Push(idtMOUSE, DIMOFS_BUTTON0, 0x80));
    ASSERT_TRUE(m_Devices.Push(idtKEYBOARD, DIK_F10, 0));
    m_Input.ReadDevices();
    // First the acquisitions after the focus came back, each asking for a reset.
    constexpr uint8_t ACQUIRED = CInput::RECORDED_ACQUISITION;
    const std::vector<SRecordedItem> aExpected = {
        {ACQUIRED, -1, 0}, {ACQUIRED, -1, 0}, {0, DIK_F10, 0x80},       {0, 0x30, 0x80},
        {0, DIK_F10, 0},   {1, DIMOFS_X, -3}, {1, DIMOFS_BUTTON0, 0x80}};
    EXPECT_EQ(g_aRecorded, aExpected);
    const std::vector<SQueued> aLive = Queued(m_Input);
    ASSERT_EQ(aLive.size(), 4u);

    CInput playback;
    playback.CreateDevices();
    playback.m_aGameMap = m_Input.m_aGameMap;
    playback.m_aInterfaceMap = m_Input.m_aInterfaceMap;
    playback.SetMode(CInput::imCAMERA_CONTROL);
    g_aRecorded.insert(g_aRecorded.begin() + 4, {7, DIK_F10, 0x80}); // no eighth device here
    g_bPlayingBack = true;
    ASSERT_TRUE(m_Devices.Push(idtKEYBOARD, DIK_F10, 0x80));
    playback.ReadDevices();
    EXPECT_EQ(Queued(playback), aLive);
    EXPECT_EQ(g_nPlayed, g_aRecorded.size());
    EXPECT_EQ(m_Devices.GetPending(idtKEYBOARD), 1) << "the real key waits in its device";
    const size_t nRecorded = g_aRecorded.size();
    playback.ReadDevices();
    EXPECT_EQ(Queued(playback).size(), aLive.size()) << "a second pass of the frame has nothing left";
    EXPECT_EQ(g_aRecorded.size(), nRecorded) << "a playback records nothing";
    EXPECT_TRUE(playback.m_bResetRequest) << "the recorded acquisitions ask the playback for their reset";

    // Every pass while another window has the focus asks for a reset (the queue emptied, camera
    // control ended): a playback, which reads no device, learns of each from the recording.
    g_bPlayingBack = false;
    g_aRecorded.clear();
    m_Devices.SetFocus(false);
    m_Input.ReadDevices();
    EXPECT_EQ(g_aRecorded, (std::vector<SRecordedItem>{{ACQUIRED, -1, 0}, {ACQUIRED, -1, 0}}));
}

// Held exclusively (by default in full screen) the mouse moves the cursor by its motion; free (by
// default in a window) it leaves the cursor where the pointer is, whatever the sensitivity and the
// acceleration make of the motion. The setting decides over the default.
TEST_F(InputDevicesTest, InAWindowTheMouseIsFreeAndThePointerPlacesTheCursor)
{
    struct SCase
    {
        bool m_bWindowed;
        const char* m_pszDisplay;
        const char* m_pszExclusive; // Input/Cooperative/Exclusive; null for none stored
        bool m_bHeld;
    } aCases[] = {
        {false, ":5", nullptr, true},     {true, ":5", nullptr, false},
        {false, nullptr, nullptr, false}, // no display, no pointer to hold
        {true, ":5", "1", true},          {false, ":5", "0", false},
    };
    CCursor cursor;
    g_pCursor = &cursor;
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.m_bWindowed << " " << (c.m_pszExclusive ? c.m_pszExclusive : "-"));
        CTempFolder folder;
        CEnvironmentGuard config{"XDG_CONFIG_HOME", folder.Path().c_str()};
        CEnvironmentGuard display{"DISPLAY", c.m_pszDisplay};
        CEnvironmentGuard wayland{"WAYLAND_DISPLAY", nullptr};
        CSettings settings;
        settings.Open("Software\\Tarvel\\Castelon");
        if (c.m_pszExclusive != nullptr)
            settings.SetBool("Input/Cooperative/Exclusive", c.m_pszExclusive[0] == '1');
        CSettings* pSaved = g_pSettings;
        g_pSettings = &settings;
        Platform::g_bMainWindowed = c.m_bWindowed;
        m_Input.CreateDevices();
        g_pSettings = pSaved;
        EXPECT_EQ(m_Input.IsMouseExclusive(), c.m_bHeld);

        Begin(CInput::imGAME);
        m_Input.m_fSensitivity = 2.0f;
        cursor.SetPosition(100.0f, 50.0f);
        g_nPointerX = 30;
        g_nPointerY = 40;
        ASSERT_TRUE(m_Devices.Push(idtMOUSE, DIMOFS_X, 7));
        ASSERT_TRUE(m_Devices.Push(idtMOUSE, DIMOFS_Y, 3));
        m_Input.ReadDevices();
        EXPECT_EQ(cursor.GetX(), c.m_bHeld ? 114.0f : 30.0f);
        EXPECT_EQ(cursor.GetY(), c.m_bHeld ? 56.0f : 40.0f);
        EXPECT_TRUE(m_Input.GetEvents().empty());
    }
}

TEST_F(InputDevicesTest, StartReadsAccelerationAndSensitivitySettings)
{
    struct SCase
    {
        const char* m_pszAcceleration;
        const char* m_pszSensitivity;
        int32_t m_nLevel;
        float m_fSensitivity;
    } aCases[] = {
        {nullptr, nullptr, 2, 1.0f},
        {"0", "2.5", 0, 2.5f},
        {"1", "1e39", 2, 1.0f}, // beyond a float: an endless value would poison every axis
        {"1", "-1e39", 2, 1.0f},
    };
    for (const SCase& c : aCases)
    {
        CTempFolder folder;
        CEnvironmentGuard config{"XDG_CONFIG_HOME", folder.Path().c_str()};
        CSettings settings;
        settings.Open("Software\\Tarvel\\Castelon");
        if (c.m_pszAcceleration != nullptr)
            settings.SetBool("Input/MouseAcceleration", c.m_pszAcceleration[0] == '1');
        if (c.m_pszSensitivity != nullptr)
            settings.SetString("Options/Control/MouseSensitivity", c.m_pszSensitivity);
        CSettings* pSaved = g_pSettings;
        g_pSettings = &settings;
        CInput input;
        input.Start();
        g_pSettings = pSaved;
        EXPECT_EQ(input.m_nAccelLevel, c.m_nLevel);
        EXPECT_EQ(input.m_fSensitivity, c.m_fSensitivity);
        EXPECT_EQ(input.GetDevices().size(), 2u);
    }
}

// The dispatch: which rows reach the application in which modes, and the filters before them.
TEST_F(InputDevicesTest, DispatchRowsReachTheApplicationInTheirModes)
{
    m_Actions.m_fnRequestScreenshot = [] { g_aCalls.push_back(136); };
    m_Actions.m_fnToggleVideoCapture = [] { g_aCalls.push_back(135); };
    m_Actions.m_fnQuickSave = [] { g_aCalls.push_back(144); };
    m_Actions.m_fnQuickLoad = [] { g_aCalls.push_back(145); };
    struct SCase
    {
        int32_t m_nAction;
        int m_nMode;
        bool m_bPressed;
        bool m_bCalled;
    } aCases[] = {
        {CInput::iaGAME_SCREENSHOT, CInput::imGAME, true, true},
        {CInput::iaGAME_SCREENSHOT, CInput::imMENU, true, true},
        {CInput::iaGAME_SCREENSHOT, CInput::imCAMERA_CONTROL, true, true},
        {CInput::iaGAME_SCREENSHOT, CInput::imGAME, false, false},
        {CInput::iaGAME_CAPTURE_AVI, CInput::imGAME, true, true},
        {CInput::iaGAME_CAPTURE_AVI, CInput::imMESSAGE_BOX, true, false},
        {CInput::iaGAME_QUICK_SAVE, CInput::imGAME, true, true},
        {CInput::iaGAME_QUICK_SAVE, CInput::imCAMERA_CONTROL, true, false},
        {CInput::iaGAME_QUICK_LOAD, CInput::imGAME, true, true},
        {CInput::iaGAME_QUICK_LOAD, CInput::imMENU, true, false},
    };
    for (const SCase& c : aCases)
    {
        g_aCalls.clear();
        m_Input.m_nMode = c.m_nMode;
        m_Input.m_Events.push_back({c.m_nAction, c.m_bPressed, 0.0f, 0, 0, 0});
        m_Input.DispatchActions();
        EXPECT_EQ(g_aCalls, c.m_bCalled ? std::vector<int>{c.m_nAction} : std::vector<int>{})
            << "action " << c.m_nAction << " mode " << c.m_nMode << " pressed " << c.m_bPressed;
    }
}

TEST_F(InputDevicesTest, APressDuringAVideoOnlyEndsItAndAWaitingScriptTakesTheFirstPress)
{
    static bool s_bVideo = false;
    static int s_nScriptWaits = 0;
    m_Actions.m_fnIsVideoPlaying = [] { return s_bVideo; };
    m_Actions.m_fnEndVideo = []
    {
        g_aCalls.push_back(-1);
        s_bVideo = false;
    };
    m_Actions.m_fnOnAnyKey = [] { return s_nScriptWaits > 0 && s_nScriptWaits-- > 0; };
    m_Actions.m_fnRequestScreenshot = [] { g_aCalls.push_back(136); };
    CFakeAppHost host;
    IAppHost* pSavedHost = g_pAppHost;
    g_pAppHost = &host;

    m_Input.m_nMode = CInput::imGAME;
    s_bVideo = true;
    for (bool bPressed : {true, false, true})
        m_Input.m_Events.push_back({CInput::iaGAME_SCREENSHOT, bPressed, 0.0f, 0, 0, 0});
    m_Input.DispatchActions();
    EXPECT_EQ(g_aCalls, (std::vector<int>{-1, 136}))
        << "the first press ends the video; the second is carried out";

    g_aCalls.clear();
    s_nScriptWaits = 1;
    for (bool bPressed : {true, true})
        m_Input.m_Events.push_back({CInput::iaGAME_SCREENSHOT, bPressed, 0.0f, 0, 0, 0});
    m_Input.DispatchActions();
    EXPECT_EQ(g_aCalls, std::vector<int>{136}) << "the waiting script takes the first press";
    g_pAppHost = pSavedHost;
}

TEST_F(InputDevicesTest, InterfaceKeysReachTheMessageBoxAndTheMenus)
{
    static std::vector<std::pair<int32_t, bool>> s_aBoxKeys;
    static int s_nEscapes = 0;
    s_aBoxKeys.clear();
    s_nEscapes = 0;
    m_Router.m_fnMessageBoxKey = [](int32_t nKey, bool bDown)
    {
        s_aBoxKeys.emplace_back(nKey, bDown);
        return true;
    };
    m_Router.m_fnMenuEscape = [] { ++s_nEscapes; };
    m_Input.m_nMode = CInput::imMESSAGE_BOX;
    for (int32_t nAction : {CInput::iaUI_ENTER, CInput::iaUI_SPACE, CInput::iaUI_QUIT})
        m_Input.m_Events.push_back({nAction, true, 0.0f, 0, 0, 0});
    m_Input.m_Events.push_back({CInput::iaUI_QUIT, false, 0.0f, 0, 0, 0});
    m_Input.DispatchActions();
    EXPECT_EQ(s_aBoxKeys, (std::vector<std::pair<int32_t, bool>>{
                              {mbkACCEPT, true}, {mbkOK, true}, {mbkCANCEL, true}, {mbkCANCEL, false}}));
    EXPECT_EQ(s_nEscapes, 0);

    m_Input.m_nMode = CInput::imMENU;
    for (bool bPressed : {true, false})
        m_Input.m_Events.push_back({CInput::iaUI_QUIT, bPressed, 0.0f, 0, 0, 0});
    m_Input.m_Events.push_back({CInput::iaUI_ENTER, true, 0.0f, 0, 0, 0});
    m_Input.DispatchActions();
    EXPECT_EQ(s_nEscapes, 1) << "the release steps back no further";
    EXPECT_EQ(s_aBoxKeys.size(), 4u) << "no box keys outside the message box";
}

} // namespace

namespace
{

// The camera's rows: held keys set its inputs, the mouse turns it in camera control unless its
// mode leaves the mouse to the cursor, and the wheel reaches it in the game modes only.
TEST_F(InputDevicesTest, CameraRowsSetItsInputsInTheirModes)
{
    CCamera camera;
    CCursor cursor;
    g_pCamera = &camera;
    g_pCursor = &cursor;
    struct SCase
    {
        int32_t m_nAction;
        float CCamera::*m_pKey;
    } aKeys[] = {
        {CInput::iaGAME_LEFT, &CCamera::m_fKeyLeft},
        {CInput::iaGAME_RIGHT, &CCamera::m_fKeyRight},
        {CInput::iaGAME_UP, &CCamera::m_fKeyForward},
        {CInput::iaGAME_DOWN, &CCamera::m_fKeyBack},
        {CInput::iaGAME_CAMERA_TURN_LEFT, &CCamera::m_fKeyTurnLeft},
        {CInput::iaGAME_CAMERA_TURN_RIGHT, &CCamera::m_fKeyTurnRight},
        {CInput::iaGAME_CAMERA_CLOSER, &CCamera::m_fKeyCloser},
        {CInput::iaGAME_CAMERA_FARTHER, &CCamera::m_fKeyFarther},
        {CInput::iaGAME_CAMERA_TURN_UP, &CCamera::m_fKeyTurnUp},
        {CInput::iaGAME_CAMERA_TURN_DOWN, &CCamera::m_fKeyTurnDown},
    };
    m_Input.m_nMode = CInput::imMENU; // held keys work in every mode
    for (const SCase& c : aKeys)
    {
        m_Input.m_Events.push_back({c.m_nAction, true, 0.0f, 0, 0, 0});
        m_Input.DispatchActions();
        EXPECT_EQ(camera.*c.m_pKey, 1.0f) << c.m_nAction;
        m_Input.m_Events.push_back({c.m_nAction, false, 0.0f, 0, 0, 0});
        m_Input.DispatchActions();
        EXPECT_EQ(camera.*c.m_pKey, 0.0f) << c.m_nAction;
    }

    m_Input.m_nMode = CInput::imCAMERA_CONTROL;
    camera.m_nCameraMode = 0;
    cursor.SetPosition(10.0f, 10.0f);
    m_Input.m_Events.push_back({CInput::iaGAME_AXIS_X, true, 50.0f, 0, 0, 0});
    m_Input.m_Events.push_back({CInput::iaGAME_AXIS_Y, true, -20.0f, 0, 0, 0});
    m_Input.DispatchActions();
    EXPECT_FLOAT_EQ(camera.m_fMouseTurnX, 50.0f * -0.0002f);
    EXPECT_FLOAT_EQ(camera.m_fMouseTurnY, -20.0f * -0.0002f);
    EXPECT_EQ(cursor.GetX(), 10.0f) << "a turning camera leaves the cursor";

    camera.m_fMouseTurnX = 0.0f;
    camera.m_nCameraMode = 1;
    m_Input.m_Events.push_back({CInput::iaGAME_AXIS_X, true, 5.0f, 0, 0, 0});
    m_Input.DispatchActions();
    EXPECT_EQ(camera.m_fMouseTurnX, 0.0f);
    EXPECT_NE(cursor.GetX(), 10.0f) << "camera mode 1 leaves the mouse to the cursor";
    g_pCamera = nullptr;
}

} // namespace

// The menu key leaves single play at once and asks first in network play; in the front-end menu it
// is the screen's escape. Pause, speed and the menu screens' keys act only in the modes they name.
TEST_F(InputDevicesTest, TheMenuKeyAndTheGameKeysOfTheInterfaceActInTheirModes)
{
    static bool s_bFrontMenu = false;
    static std::vector<std::string> s_aAsked;
    // The session: 1 a host, 2 a client, each of a game other people share; 3 a host alone (a game on
    // one machine).
    CFakeSession session;
    const CSessionDoorScope sessionScope(&session);
    m_Actions.m_fnAskQuit = [](const char* pszKey) { s_aAsked.push_back(pszKey); };
    m_Actions.m_fnExitToMainMenu = [] { g_aCalls.push_back(106); };
    m_Actions.m_fnTogglePause = [] { g_aCalls.push_back(107); };
    m_Actions.m_fnIncreaseSpeed = [] { g_aCalls.push_back(133); };
    m_Actions.m_fnDecreaseSpeed = [] { g_aCalls.push_back(134); };
    m_Actions.m_fnOpenSaveScreen = [] { g_aCalls.push_back(153); };
    m_Actions.m_fnOpenBuildPanel = [] { g_aCalls.push_back(159); };
    m_Router.m_fnIsFrontMenuOpen = [] { return s_bFrontMenu; };
    m_Router.m_fnMenuEscape = [] { g_aCalls.push_back(-106); };
    CFakeAppHost host;
    IAppHost* pSavedHost = g_pAppHost;
    g_pAppHost = &host;

    struct SCase
    {
        const char* m_pszName;
        int m_nMode;
        int32_t m_nRole;
        bool m_bFrontMenu;
        int32_t m_nAction;
        std::vector<int> m_aCalls;
        std::vector<std::string> m_aAsked;
    };
    const SCase aCases[] = {
        {"single play leaves at once", CInput::imGAME, 0, false, CInput::iaGAME_MENU, {106}, {}},
        {"the host asks", CInput::imGAME, 1, false, CInput::iaGAME_MENU, {}, {"Multiplayer_QuitServer"}},
        {"a client asks", CInput::imGAME, 2, false, CInput::iaGAME_MENU, {}, {"Multiplayer_QuitClient"}},
        {"a game on one machine leaves at once", CInput::imGAME, 3, false, CInput::iaGAME_MENU, {106}, {}},
        {"the front-end menu escapes", CInput::imMENU, 0, true, CInput::iaGAME_MENU, {-106}, {}},
        {"nothing under camera control", CInput::imCAMERA_CONTROL, 0, false, CInput::iaGAME_MENU, {}, {}},
        {"pause in camera control", CInput::imCAMERA_CONTROL, 0, false, 107, {107}, {}},
        {"no pause in a message box", CInput::imMESSAGE_BOX, 0, false, 107, {}, {}},
        {"speed up in the game", CInput::imGAME, 0, false, 133, {133}, {}},
        {"no speed down under camera control", CInput::imCAMERA_CONTROL, 0, false, 134, {}, {}},
        {"the save screen from the game", CInput::imGAME, 0, false, 153, {153}, {}},
        {"the build panel under camera control", CInput::imCAMERA_CONTROL, 0, false, 159, {159}, {}},
        {"no build panel in the menu", CInput::imMENU, 0, false, 159, {}, {}},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszName);
        g_aCalls.clear();
        s_aAsked.clear();
        session.m_bShared = c.m_nRole == 1 || c.m_nRole == 2;
        session.m_bHost = c.m_nRole == 1 || c.m_nRole == 3;
        session.m_bClient = c.m_nRole == 2;
        s_bFrontMenu = c.m_bFrontMenu;
        m_Input.m_nMode = c.m_nMode;
        // A press and its release: only the press acts.
        m_Input.m_Events.push_back({c.m_nAction, true, 0.0f, 0, 0, 0});
        m_Input.m_Events.push_back({c.m_nAction, false, 0.0f, 0, 0, 0});
        m_Input.DispatchActions();
        EXPECT_EQ(g_aCalls, c.m_aCalls);
        EXPECT_EQ(s_aAsked, c.m_aAsked);
    }
    g_pAppHost = pSavedHost;
}
