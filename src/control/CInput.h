#pragma once

#include "platform/InputDevices.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CConsole;

// One record of an action map: the device object (a key, button or axis) that gives an action.
// An unbound slot has the null device and object code -1. A fixed record is never rebound or
// stored in the settings.
struct SActionBinding
{
    int32_t m_nAction = 0;
    Platform::SInputGuid m_Device;
    int32_t m_nCode = -1; // key code, or the mouse object's offset
    bool m_bFixed = false;
    std::u16string m_strName; // "DIA_GAME_LEFT"
};

// An ordered list of bindings; an action's n-th record (map order) is its slot n, and a lookup
// takes the first record that matches.
typedef std::vector<SActionBinding> CActionMap;

// One queued action.
struct SInputEvent
{
    int32_t m_nAction = 0;
    bool m_bPressed = false; // the item's data was not zero: down, or any axis movement
    float m_fValue = 0.0f;   // sensitivity x acceleration factor x the item's signed data
    int32_t m_nX = 0;        // the game cursor when the item was read; 0, 0 without a cursor
    int32_t m_nY = 0;
    uint32_t m_nTime = 0; // ms of the application clock when the item was read
};

// The input manager: reads the keyboard and mouse devices (platform/InputDevices.h) once a frame
// after the window's pump, maps each item through the active action map to a game action, moves
// the game cursor from the mouse axes and queues every other action for the dispatch of the
// frame's update. While a text callback is installed (the console, an edit field) keyboard items
// are not read: the window's key messages reach the callback as characters instead.
//
// Until the first SetMode no map is active and nothing is read; that SetMode acquires the devices,
// so that what they get before the first read is kept. While the queue holds MAX_EVENTS
// events the devices are not read (their rings keep at most 256 items each, the rest is dropped).
// A device acquired anew (the window got the focus back) asks for a reset: the queue is emptied
// and camera control ends at the next Update. The input recorder (g_pInputRecorder) keeps every
// item read and every acquisition; while a recording plays its items are read in place of the
// devices', and its acquisitions ask for the same resets.
//
// Start fills the maps. The window's key and character messages reach only the text callback: every
// key the game acts on comes as the keyboard's item through the maps.
//
// Threads: main thread only. The lock is re-entrant because the dispatch changes the mode.
class CInput
{
public:
    static constexpr size_t MAX_EVENTS = 10000;
    static constexpr int ITEMS_PER_PASS = Platform::INPUT_RING_SIZE;
    // The device number the input recorder keeps for a device acquired anew, or refused because
    // the window lacks the focus: the reset that follows is replayed with the recording's items.
    static constexpr uint8_t RECORDED_ACQUISITION = 0xFF;
    // Device numbers from here up are the recorder's own marks, never a device's items.
    static constexpr uint8_t RECORDED_MARKS = 0xFE;

    // Action ids the manager and the dispatch know by number.
    enum EInputAction : int
    {
        iaNONE = -1,
        iaGAME_AXIS_X = 1,
        iaGAME_AXIS_Y = 2,
        iaGAME_AXIS_WHEEL = 3,
        iaGAME_CAMERACONTROL = 101,
        iaGAME_LEFT = 102,
        iaGAME_RIGHT = 103,
        iaGAME_UP = 104,
        iaGAME_DOWN = 105,
        iaGAME_MENU = 106,
        iaGAME_CONSOLE = 109,
        iaGAME_SELECT = 110,
        iaGAME_ALT_SELECT = 111,
        iaGAME_CAPTURE_AVI = 135,
        iaGAME_SCREENSHOT = 136,
        iaPUT_BACK_ON_GROUND = 138,
        iaGAME_QUICK_SAVE = 144,
        iaGAME_QUICK_LOAD = 145,
        iaGAME_CAMERA_TURN_LEFT = 146,
        iaGAME_CAMERA_TURN_RIGHT = 147,
        iaGAME_CAMERA_CLOSER = 148,
        iaGAME_CAMERA_FARTHER = 149,
        iaGAME_CAMERA_TURN_UP = 151,
        iaGAME_CAMERA_TURN_DOWN = 152,
        iaUI_AXIS_X = 201,
        iaUI_AXIS_Y = 202,
        iaUI_AXIS_WHEEL = 203,
        iaUI_SELECT = 305,
        iaUI_QUIT = 306,
        iaUI_ENTER = 308,
        iaUI_SPACE = 309,
    };

    // The input modes.
    enum EInputMode : int
    {
        imGAME = 1,
        imCAMERA_CONTROL = 2,
        imMESSAGE_BOX = 3,
        imMENU = 4,
        imVIDEO = 5,
    };

    // Key handlers are accepted and never called (no debug key exists).
    typedef void (*PFNKeyHandler)(int nValue, void* pUser);
    // The one callback that receives every key message of the main window: virtual key, key data
    // (scan code in the low byte), the character the key gives with the current Shift, Ctrl and Alt
    // (0 for none), key down (a press, repeats included) or up, repeat, user value. A character
    // message comes as virtual key 0 and scan code 0 with the character, down and no repeat.
    typedef void (*PFNTextCallback)(uint32_t nVirtualKey, uint32_t nScanCode, uint32_t nChar, bool bDown,
                                    bool bRepeat, void* pUser);

    CInput();
    ~CInput();
    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;

    // The maps, the acceleration settings, the sensitivity and the devices of the input system in
    // use (Platform::GetInputSystem). Called once, after the constructor.
    bool Start();
    // Releases every device and takes those of the input system in use: by enumeration, or the
    // system keyboard and mouse when Input/SkipEnumeration is on (the default).
    void CreateDevices();
    // Adds the device unless one with that instance exists; sets its cooperation from the settings.
    void AddDevice(const Platform::SInputGuid& guid);
    // Reads the devices: what the input thread of a threaded design would do every 16 ms. Runs
    // after each pump of the window's messages, and at the start of Update. Every item read takes
    // the application clock's time in place of the device's own stamp: a playback replays that
    // clock, not the devices', so a double click decided on it is decided again the same way.
    void ReadDevices();
    // The application clock in whole milliseconds (wrapping as a device's stamp does; 0 for a
    // clock that is negative or not finite).
    static uint32_t ClockMilliseconds();
    // The frame's step: acceleration, a pending reset, the capture of a binding, or the dispatch.
    void Update();
    // 1 game, 2 camera control, 3 message box, 4 menus, 5 video.
    void SetMode(int nMode);
    int GetMode() const { return m_nMode; }
    // Leaves camera control, resets the camera's motion and the command input's drag and modifiers,
    // and empties the queue.
    void ResetState();
    // Installs the text callback, or with a null callback removes it (and resets the state).
    void SetTextCallback(PFNTextCallback pfnCallback, void* pUser);
    // Key messages from the window procedure: the high word of lParam as key data.
    void OnWindowsKey(uint32_t nVirtualKey, uint32_t nKeyData, bool bDown, bool bRepeat);
    // A character message (WM_CHAR) from the window procedure: one UTF-16 unit.
    void OnWindowsChar(uint32_t nChar);
    // Wheel messages of the window, while the game map is empty: handed to the interface.
    void OnWheel(float fDelta);
    // Re-reads Options/Control/MouseSensitivity.
    void LoadMouseSensitivity();
    // Keeps nothing: handlers offered here are never called.
    void AddKeyHandler(int nKeyCode, PFNKeyHandler pfnHandler, void* pUser);
    // The console that the console key opens; null for none.
    void SetConsole(CConsole* pConsole) { m_pConsole = pConsole; }

    // The queued events, oldest first (for the dispatch and tests).
    const std::deque<SInputEvent>& GetEvents() const { return m_Events; }
    const std::vector<std::unique_ptr<Platform::IInputDevice>>& GetDevices() const { return m_aDevices; }
    float GetAccelFactor() const { return m_fAccelFactor; }
    // Whether the mouse is held exclusively: then its motion alone moves the game's cursor, and
    // the pointer's position means nothing to the game.
    bool IsMouseExclusive() const { return m_bMouseExclusive; }

    // Takes every queued event and carries out its action (CInput_Actions.cpp).
    void DispatchActions();
    // One event's action, after the video and any-key filter.
    void DispatchEvent(const SInputEvent& event);
    // The menu key: the front-end menu's escape, or leaving the running game (asked in network play).
    void DispatchMenuKey(bool bPress);

    // The test car's action pressed or let go. While the world has a driven vehicle, the
    // arrows hold its steering and pedals and Return puts it back on its wheels; without one they
    // do nothing. True when the action was taken.
    bool DispatchAction(EInputAction nAction, bool bPressed);

    // --- Key bindings: the maps' contents, stored bindings, key names and editing ---
    // (CInput_Bindings.cpp; the default tables are control/ActionMaps.h.) The editing operations
    // take the lock; the others read the maps as they are and run on the main thread.

    // Appends both maps' default records (the maps are empty at start and after a reset).
    void BuildDefaultMaps();
    // Appends a record unless the code is bound (not -1) and the map already binds that device
    // object: a device object is bound at most once a map, and a repeat is silently dropped.
    static void AddBinding(CActionMap& map, int32_t nAction, const Platform::SInputGuid& device,
                           int32_t nCode, bool bFixed, const char* pszName);
    // Applies the bindings stored in the settings to the game map's rebindable slots. At most as
    // many stored records are read as the game map has rebindable slots; a record whose Id and
    // Index name no rebindable slot changes nothing, and one whose device text does not parse
    // leaves its slot unbound.
    void LoadBindings();
    // Writes the map's rebindable records to the settings (Options/Control/...).
    void SaveBindings(const CActionMap& map);
    // Copies each source record onto the target's rebindable record of the same action and slot.
    static void CopyMatchingBindings(CActionMap& target, const CActionMap& source);
    // The action of the first record binding that device object; 0 for none (LookUpAction).
    static int32_t FindAction(const CActionMap& map, const Platform::SInputGuid& device, int32_t nCode);
    // The name of the action's first game-map record; empty for an unknown action.
    std::u16string GetActionName(int32_t nAction) const;
    // The distinct actions of the game map's rebindable records, in map order.
    void GetRebindableActions(std::vector<int32_t>& aActions) const;
    // The name of the key in an action's slot (the edit copy's while editing): the localized text
    // KEYBOARD_0x%02X or MOUSE_0x%02X, else the device's own name of the object (15 characters at
    // most). Empty for an unbound or missing slot and for a device that is not attached.
    std::u16string GetKeyName(int32_t nAction, int nSlot) const;
    // The tooltip text of the action's keys in slots 0 and 1; empty when neither is bound.
    std::u16string GetShortcutText(int32_t nAction) const;

    // Editing by the options screen. The first StartCapture or ResetToDefaults opens an edit copy
    // of the game map; CancelEdit drops it and CommitEdit applies it (and keeps it open). A capture
    // waits for a pressed button: UpdateCapture hands it to CompleteCapture, and Update dispatches
    // nothing while the capture runs.
    // Starts waiting for the key of an action's slot; nothing when the action is fixed or has no
    // such slot.
    void StartCapture(int32_t nAction, int nSlot);
    // A button pressed during a capture. Escape on a keyboard cancels it; a release, an axis, or a
    // key of a fixed action leaves it waiting; any other button is taken off every record that had
    // it and given to the target slot.
    void CompleteCapture(const Platform::IInputDevice& device, const Platform::SInputItem& item);
    void CancelEdit();
    void CommitEdit();
    // Puts the defaults into the edit copy; the maps in force change only on commit.
    void ResetToDefaults();
    bool IsEditing() const { return m_pEditMap != nullptr; }
    bool IsCapturing() const { return m_pCaptureTarget != nullptr; }
    const CActionMap* GetEditMap() const { return m_pEditMap.get(); }
    // Called, in the order added, after a capture ends (taken or cancelled) and after a reset to
    // defaults. Listeners stay for the manager's life.
    typedef void (*PFNBindingsChanged)(void* pUser);
    void AddBindingsListener(PFNBindingsChanged pfnListener, void* pUser);
    // Takes the listener off (a screen that goes before the manager); nothing when it is not there.
    void RemoveBindingsListener(PFNBindingsChanged pfnListener, void* pUser);
    void NotifyListeners();

    // The start of the maps: the defaults, the stored bindings, the interface's copy of them.
    void StartBindings();
    // The frame's step while a capture runs: completes it with the button the devices caught.
    void UpdateCapture();

    struct SBindingsListener
    {
        PFNBindingsChanged m_pfnListener;
        void* m_pUser;
    };
    std::vector<SBindingsListener> m_aBindingsListeners;
    // --- end of key bindings ---

    CActionMap m_aGameMap;
    CActionMap m_aInterfaceMap;
    CActionMap* m_pActiveMap; // the game map in modes 1 and 2, the interface map in 3 to 5
    std::unique_ptr<CActionMap> m_pEditMap;
    std::recursive_mutex m_Lock;
    bool m_bResetRequest;
    SActionBinding* m_pCaptureTarget; // into m_pEditMap
    Platform::IInputDevice* m_pCaptureDevice;
    Platform::SInputItem m_CaptureItem;
    std::deque<SInputEvent> m_Events;
    std::vector<std::unique_ptr<Platform::IInputDevice>> m_aDevices;
    int32_t m_nMode;
    int32_t m_nSavedCursorX; // the pointer on entering camera control
    int32_t m_nSavedCursorY;
    void* m_pTextUser;
    PFNTextCallback m_pfnText;
    int32_t m_nCameraControlCount;
    float m_fAccelFactor;
    int32_t m_nMouseTravel; // |x| + |y| + |wheel| since the last measurement
    double m_dSpeedTime;
    float m_fMouseSpeed;
    float m_fAccelThreshold1;
    float m_fAccelThreshold2;
    int32_t m_nAccelLevel;
    float m_fSensitivity;

private:
    // The map a mode reads; unchanged for another value.
    CActionMap* MapOfMode(int nMode);
    // The first record's action of the device object in the map; 0 when none.
    static int32_t LookUpAction(const CActionMap& map, const Platform::SInputGuid& device, int32_t nCode);
    // One item of a device: capture test, or event (cursor move or queued). pActions: the device's
    // actions by object code below CODE_TABLE_SIZE.
    static constexpr int CODE_TABLE_SIZE = 256;
    void ReadItem(const Platform::IInputDevice& device, const Platform::SInputItem& item,
                  const int32_t* pActions);
    // The device's actions of the active map by object code below CODE_TABLE_SIZE.
    void BuildCodeTable(const Platform::IInputDevice& device, int32_t* pActions) const;
    // Moves the game cursor by the value along x (or y); a mouse not held exclusively puts it where
    // the pointer is instead.
    void MoveCursor(bool bY, float fValue);

    CConsole* m_pConsole;
    // The mouse is held exclusively (Input/Cooperative/Exclusive; by default in full screen): its
    // motion moves the game's cursor, not the pointer's position.
    bool m_bMouseExclusive;
};
