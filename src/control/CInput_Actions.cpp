// What the queued actions do: the dispatch of a frame's events.

#include "control/CInput.h"

#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/CommandInputActions.h"
#include "control/ControlServices.h"
#include "core/AppHost.h"
#include "core/CConsole.h"
#include "core/CoreServices.h"
#include "core/GameSession.h"
#include "units/CCarPhysics.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

namespace
{
// Carries out the queued input actions. DispatchActions drains the queue oldest first, lets a
// playing video or a waiting script take a press, and passes what remains to DispatchEvent, which
// picks the receiver by action id and input mode: cursor, camera, test car, command input,
// interface or application. Receivers are reached through global pointers tested at the point of
// use, so an action whose receiver is absent has no effect. The mode can change in the middle of a
// drain, because the camera-control button calls SetMode, and later events of the same frame are
// then judged by the new mode.
CCarPhysics* FindDrivenVehicle()
{
    CWorld* pWorld = g_pWorld;
    // The cast gives null both for a missing test car and for an object that is no CEntity;
    // together with a car that has no physics, these cases all count as no driven vehicle.
    CEntity* pCar = pWorld != nullptr ? dynamic_cast<CEntity*>(pWorld->FindTestCar()) : nullptr;
    return pCar != nullptr ? pCar->m_pPhysics : nullptr;
}
} // namespace

// The result tells DispatchEvent who owns an arrow key: false sends it on to the camera. Releases
// are passed to the car as well as presses, since steering and pedals are held states that must be
// ended.
bool CInput::DispatchAction(EInputAction nAction, bool bPressed)
{
    if (nAction == iaNONE)
        return false;
    CCarPhysics* pCar = FindDrivenVehicle();
    if (pCar == nullptr)
        return false;
    switch (nAction)
    {
    case iaGAME_LEFT:
        pCar->SetSteerLeft(bPressed);
        return true;
    case iaGAME_RIGHT:
        pCar->SetSteerRight(bPressed);
        return true;
    case iaGAME_UP:
        pCar->SetForward(bPressed);
        return true;
    case iaGAME_DOWN:
        pCar->SetBackward(bPressed);
        return true;
    case iaPUT_BACK_ON_GROUND:
        // Only the press acts, but the release is reported as taken too, because the result says
        // that the car handles this action, not that something moved.
        if (bPressed)
            pCar->PutBackOnGround();
        return true;
    default:
        return false;
    }
}

void CInput::DispatchActions()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // An action may empty the queue (a mode change resets the state): take one event at a time.
    while (!m_Events.empty())
    {
        // Copied, not referenced: pop_front destroys the element, and the handlers still read the
        // event afterwards.
        const SInputEvent event = m_Events.front();
        m_Events.pop_front();
        // An axis item with data other than zero counts as pressed, so without this test a nudge
        // of the mouse would end a video or answer a script waiting for a key. The wheel is not
        // excluded: turning it does count as a key.
        const bool bMotion = event.m_nAction == iaGAME_AXIS_X || event.m_nAction == iaGAME_AXIS_Y ||
                             event.m_nAction == iaUI_AXIS_X || event.m_nAction == iaUI_AXIS_Y;
        if (event.m_bPressed && !bMotion)
        {
            // A press during a video only ends it; in the game a script waiting for any key takes it.
            IAppActions* pActions = g_pAppActions;
            // Only presses are taken here. A release goes on to DispatchEvent even during a video,
            // so a camera key held when the video began is still set back to 0.
            if (pActions != nullptr && pActions->IsVideoPlaying())
            {
                pActions->EndVideo();
                continue;
            }
            // OnAnyKey is asked only while the game state runs. When it takes the press, the
            // matching release is still dispatched later, so handlers have to cope with a release
            // whose press they did not get.
            if (GetRunningStateKind() == askGAME && pActions != nullptr && pActions->OnAnyKey())
                continue;
        }
        DispatchEvent(event);
    }
}

namespace
{
// The application's answer to an action, when there is an application.
void CallIf(void (IAppActions::*pfnAction)())
{
    if (g_pAppActions != nullptr)
        (g_pAppActions->*pfnAction)();
}

// The camera's input a held key sets: 1.0 while held.
void SetCameraKey(int32_t nAction, bool bPressed)
{
    CCamera* pCamera = g_pCamera;
    if (pCamera == nullptr)
        return;
    // Stays null only for an action outside the table, and that path returns before the write at
    // the end.
    float* pKey = nullptr;
    switch (nAction)
    {
    case CInput::iaGAME_LEFT:
        pKey = &pCamera->m_fKeyLeft;
        break;
    case CInput::iaGAME_RIGHT:
        pKey = &pCamera->m_fKeyRight;
        break;
    case CInput::iaGAME_UP:
        pKey = &pCamera->m_fKeyForward;
        break;
    case CInput::iaGAME_DOWN:
        pKey = &pCamera->m_fKeyBack;
        break;
    case CInput::iaGAME_CAMERA_TURN_LEFT:
        pKey = &pCamera->m_fKeyTurnLeft;
        break;
    case CInput::iaGAME_CAMERA_TURN_RIGHT:
        pKey = &pCamera->m_fKeyTurnRight;
        break;
    case CInput::iaGAME_CAMERA_CLOSER:
        pKey = &pCamera->m_fKeyCloser;
        break;
    case CInput::iaGAME_CAMERA_FARTHER:
        pKey = &pCamera->m_fKeyFarther;
        break;
    case CInput::iaGAME_CAMERA_TURN_UP:
        pKey = &pCamera->m_fKeyTurnUp;
        break;
    case CInput::iaGAME_CAMERA_TURN_DOWN:
        pKey = &pCamera->m_fKeyTurnDown;
        break;
    default:
        return;
    }
    *pKey = bPressed ? 1.0f : 0.0f;
}
} // namespace

namespace
{
bool IsBoxOpen()
{
    return g_pInterfaceRouter != nullptr && g_pInterfaceRouter->IsButtonBoxOpen();
}
} // namespace

void CInput::DispatchMenuKey(bool bPress)
{
    // The front-end menu's screens take it as their escape.
    if (g_pInterfaceRouter != nullptr && g_pInterfaceRouter->IsFrontMenuOpen())
    {
        if (bPress)
            g_pInterfaceRouter->MenuEscape();
        return;
    }
    // The plain game mode is required, so the key does nothing in camera control, and a release is
    // ignored.
    if (!bPress || m_nMode != imGAME || GetRunningStateKind() != askGAME)
        return;
    // A network game that other people share asks first; single play, or a game on one machine,
    // leaves at once: nobody is disconnected.
    if (IsSessionShared() && (IsSessionHost() || IsSessionClient()))
    {
        // This only asks; the return below keeps the game running, and leaving is up to the
        // answer. The host test comes first in choosing the text.
        if (g_pAppActions != nullptr)
            g_pAppActions->AskQuit(IsSessionHost() ? "Multiplayer_QuitServer" : "Multiplayer_QuitClient");
        return;
    }
    if (g_pCursor != nullptr)
        g_pCursor->ShowWait();
    CallIf(&IAppActions::ExitToMainMenu);
}

void CInput::DispatchEvent(const SInputEvent& event)
{
    const bool bPress = event.m_bPressed;
    const bool bGameModes = m_nMode == imGAME || m_nMode == imCAMERA_CONTROL;
    // The range relies on the numbering of EInputMode: 1 to 4 pass and imVIDEO, 5, does not. A
    // mode added later is judged by its number here.
    const bool bPointerModes = m_nMode >= imGAME && m_nMode <= imMENU;
    switch (event.m_nAction)
    {
    case iaGAME_AXIS_X:
    case iaUI_AXIS_X:
    case iaGAME_AXIS_Y:
    case iaUI_AXIS_Y:
    {
        const bool bY = event.m_nAction == iaGAME_AXIS_Y || event.m_nAction == iaUI_AXIS_Y;
        // A camera turn is the event's value scaled with its sign flipped: 50 gives 50 x -0.0002 =
        // -0.01. It is assigned, not summed, so a later event of the same axis replaces it. In
        // camera control without a camera neither branch runs.
        CCamera* pCamera = g_pCamera;
        // Camera control turns the camera, unless its mode leaves the mouse to the cursor; the other
        // pointer modes move the cursor; the video moves nothing.
        if (m_nMode == imCAMERA_CONTROL && pCamera != nullptr && pCamera->m_nCameraMode != 1)
            (bY ? pCamera->m_fMouseTurnY : pCamera->m_fMouseTurnX) = event.m_fValue * -0.0002f;
        else if (m_nMode == imGAME || m_nMode == imMESSAGE_BOX || m_nMode == imMENU ||
                 (m_nMode == imCAMERA_CONTROL && pCamera != nullptr))
            MoveCursor(bY, event.m_fValue);
        return;
    }
    case iaGAME_AXIS_WHEEL:
        // The camera gets the wheel scaled, so 120 arrives as 0.12, and not while the front-end
        // menu is open. The interface gets the unscaled value in any mode, so one turn can reach
        // both.
        if (bGameModes && g_pCamera != nullptr &&
            !(g_pInterfaceRouter != nullptr && g_pInterfaceRouter->IsFrontMenuOpen()))
            g_pCamera->OnWheel(event.m_fValue * 0.001f);
        if (g_pInterfaceRouter != nullptr)
            g_pInterfaceRouter->Wheel(event.m_fValue);
        return;
    case iaUI_AXIS_WHEEL:
        if (g_pInterfaceRouter != nullptr)
            g_pInterfaceRouter->Wheel(event.m_fValue);
        return;
    case iaGAME_CAMERACONTROL:
    {
        CCamera* pCamera = g_pCamera;
        if (m_nMode == imCAMERA_CONTROL)
        {
            // Either of two held camera-control buttons keeps the mode until both are let go.
            if (bPress)
            {
                ++m_nCameraControlCount;
                return;
            }
            // With two buttons held the count is 2: the first release makes it 1 and the mode
            // stays, the second makes it 0 and the game mode returns.
            if (--m_nCameraControlCount <= 0)
            {
                // A release that finds the count at 0 would leave it at -1; the next press would
                // then reach only 0 and miss the test for 1 that enters camera control.
                m_nCameraControlCount = 0;
                SetMode(imGAME);
            }
            if (pCamera != nullptr)
                pCamera->OnCameraControlKey(false);
        }
        else if (m_nMode == imGAME)
        {
            // The short circuit lets only a press raise the count; a release in game mode leaves
            // it alone but is still reported to the camera.
            if (bPress && ++m_nCameraControlCount == 1)
                SetMode(imCAMERA_CONTROL);
            if (pCamera != nullptr)
                pCamera->OnCameraControlKey(bPress);
        }
        return;
    }
    case iaGAME_LEFT:
    case iaGAME_RIGHT:
    case iaGAME_UP:
    case iaGAME_DOWN:
        // The test car takes the arrows while it exists; else they move the camera.
        if (!DispatchAction(static_cast<EInputAction>(event.m_nAction), bPress))
            SetCameraKey(event.m_nAction, bPress);
        return;
    // These do not go through the test car, so the camera can still be turned and zoomed while the
    // arrows drive.
    case iaGAME_CAMERA_TURN_LEFT:
    case iaGAME_CAMERA_TURN_RIGHT:
    case iaGAME_CAMERA_CLOSER:
    case iaGAME_CAMERA_FARTHER:
    case iaGAME_CAMERA_TURN_UP:
    case iaGAME_CAMERA_TURN_DOWN:
        SetCameraKey(event.m_nAction, bPress);
        return;
    case iaGAME_CONSOLE:
        if (bPress && (m_nMode == imGAME || m_nMode == imMESSAGE_BOX || m_nMode == imMENU) &&
            m_pConsole != nullptr)
            m_pConsole->Open();
        return;
    case iaGAME_SELECT:
    case iaUI_SELECT:
        // Position and time are those stored when the item was read, since the cursor may have
        // moved on before the queue is drained.
        if (bPointerModes && g_pCursor != nullptr)
            g_pCursor->OnSelectButton(bPress, event.m_nX, event.m_nY, event.m_nTime);
        return;
    case iaGAME_ALT_SELECT:
        if (bPointerModes && g_pCursor != nullptr)
            g_pCursor->OnOrderButton(bPress, event.m_nX, event.m_nY, event.m_nTime);
        return;
    // The command input's actions: group keys, selection modifiers, selection buttons, command keys.
    case 113:
    case 114:
    case 115:
    case 116:
    case 117:
    case 118:
    case 119:
    case 120:
    case 121:
    case 122:
    case 141:
    case 142:
    case 143:
    case 155:
    case 156:
    case 157:
    case 158:
    case 160:
    case 161:
    case 162:
    case 163:
    case 164:
    case 165:
    case 166:
    case 167:
    case 168:
    case 169:
    case 170:
        // Presses and releases go over in any mode; the current mode is passed along for the
        // callee to judge.
        DispatchCommandInputAction(event.m_nAction, bPress, m_nMode);
        return;
    case iaGAME_MENU:
        DispatchMenuKey(bPress);
        return;
    case 107: // pause
        if (bPress && bGameModes && !IsBoxOpen())
            CallIf(&IAppActions::TogglePause);
        return;
    case 133: // game speed up
        if (bPress && m_nMode == imGAME)
            CallIf(&IAppActions::IncreaseSpeed);
        return;
    case 134: // game speed down
        if (bPress && m_nMode == imGAME)
            CallIf(&IAppActions::DecreaseSpeed);
        return;
    case 150: // unit markers, shown while held
        // The release is passed on too, as it is what hides the markers again.
        if (bGameModes && g_pAppActions != nullptr)
            g_pAppActions->ShowUnitMarkers(bPress);
        return;
    case 153: // to the save screen
        if (bPress && m_nMode == imGAME && GetRunningStateKind() == askGAME)
            CallIf(&IAppActions::OpenSaveScreen);
        return;
    case 154: // to the load screen
        if (bPress && m_nMode == imGAME && GetRunningStateKind() == askGAME)
            CallIf(&IAppActions::OpenLoadScreen);
        return;
    case 159: // the build panel
        if (bPress && bGameModes)
            CallIf(&IAppActions::OpenBuildPanel);
        return;
    case iaGAME_CAPTURE_AVI:
        if (bPress && m_nMode == imGAME)
            CallIf(&IAppActions::ToggleVideoCapture);
        return;
    case iaGAME_SCREENSHOT:
        // No mode is required, but during a video DispatchActions has already taken the press.
        if (bPress)
            CallIf(&IAppActions::RequestScreenshot);
        return;
    case iaPUT_BACK_ON_GROUND:
        // The result is ignored: without a test car the key does nothing, and unlike the arrows it
        // has no camera use to fall back on.
        if (bPress)
            DispatchAction(iaPUT_BACK_ON_GROUND, true);
        return;
    case iaGAME_QUICK_SAVE:
        if (bPress && m_nMode == imGAME)
            CallIf(&IAppActions::QuickSave);
        return;
    case iaGAME_QUICK_LOAD:
        if (bPress && m_nMode == imGAME)
            CallIf(&IAppActions::QuickLoad);
        return;
    case iaUI_QUIT:
        // In the menus only the press acts, while a message box is told of both press and release.
        if (m_nMode == imMENU)
        {
            if (bPress && g_pInterfaceRouter != nullptr)
                g_pInterfaceRouter->MenuEscape();
        }
        else if (m_nMode == imMESSAGE_BOX && g_pInterfaceRouter != nullptr)
            g_pInterfaceRouter->MessageBoxKey(mbkCANCEL, bPress);
        return;
    case iaUI_ENTER:
    case iaUI_SPACE:
        if (m_nMode == imMESSAGE_BOX && g_pInterfaceRouter != nullptr)
            g_pInterfaceRouter->MessageBoxKey(event.m_nAction == iaUI_ENTER ? mbkACCEPT : mbkOK, bPress);
        return;
    // An id without a case is dropped silently, so an action added to the maps also needs a case
    // here.
    default:
        return;
    }
}
