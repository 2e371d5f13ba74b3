// What the queued actions do: the dispatch of a frame's events, and the window path's small key map
// used while the game map is empty.

#include "control/CInput.h"

#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "core/AppHost.h"
#include "core/CConsole.h"
#include "core/CoreServices.h"
#include "platform/VirtualKeys.h"
#include "units/CCarPhysics.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

namespace
{
CCarPhysics* FindDrivenVehicle()
{
    CWorld* pWorld = g_pWorld;
    CEntity* pCar = pWorld != nullptr ? dynamic_cast<CEntity*>(pWorld->FindTestCar()) : nullptr;
    return pCar != nullptr ? pCar->m_pPhysics : nullptr;
}
} // namespace

CInput::EInputAction CInput::GetKeyAction(uint32_t nVirtualKey)
{
    switch (nVirtualKey)
    {
    case Platform::VK_LEFT:
        return iaGAME_LEFT;
    case Platform::VK_RIGHT:
        return iaGAME_RIGHT;
    case Platform::VK_UP:
        return iaGAME_UP;
    case Platform::VK_DOWN:
        return iaGAME_DOWN;
    case Platform::VK_RETURN:
        return iaPUT_BACK_ON_GROUND;
    default:
        return iaNONE;
    }
}

int32_t CInput::GetMessageBoxKey(uint32_t nVirtualKey)
{
    switch (nVirtualKey)
    {
    case Platform::VK_RETURN:
        return mbkACCEPT;
    case Platform::VK_SPACE:
        return mbkOK;
    case Platform::VK_ESCAPE:
        return mbkCANCEL;
    default:
        return -1;
    }
}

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
        const SInputEvent event = m_Events.front();
        m_Events.pop_front();
        const bool bMotion = event.m_nAction == iaGAME_AXIS_X || event.m_nAction == iaGAME_AXIS_Y ||
                             event.m_nAction == iaUI_AXIS_X || event.m_nAction == iaUI_AXIS_Y;
        if (event.m_bPressed && !bMotion)
        {
            // A press during a video only ends it; in the game a script waiting for any key takes it.
            if (g_AppActionLinks.pfnIsVideoPlaying != nullptr && g_AppActionLinks.pfnIsVideoPlaying())
            {
                if (g_AppActionLinks.pfnEndVideo != nullptr)
                    g_AppActionLinks.pfnEndVideo();
                continue;
            }
            if (g_pAppHost != nullptr && g_pAppHost->GetStateKind() == 0 &&
                g_AppActionLinks.pfnOnAnyKey != nullptr && g_AppActionLinks.pfnOnAnyKey())
                continue;
        }
        DispatchEvent(event);
    }
}

namespace
{
void CallIf(void (*pfn)())
{
    if (pfn != nullptr)
        pfn();
}
} // namespace

void CInput::DispatchEvent(const SInputEvent& event)
{
    const bool bPress = event.m_bPressed;
    const bool bPointerModes = m_nMode >= imGAME && m_nMode <= imMENU;
    switch (event.m_nAction)
    {
    case iaGAME_AXIS_X:
    case iaUI_AXIS_X:
    case iaGAME_AXIS_Y:
    case iaUI_AXIS_Y:
        // Camera control turns the camera (not yet here); the other pointer modes move the cursor.
        if (m_nMode == imGAME || m_nMode == imMESSAGE_BOX || m_nMode == imMENU)
            MoveCursor(event.m_nAction == iaGAME_AXIS_Y || event.m_nAction == iaUI_AXIS_Y, event.m_fValue);
        return;
    case iaGAME_AXIS_WHEEL:
    case iaUI_AXIS_WHEEL:
        if (g_InterfaceLinks.pfnWheel != nullptr)
            g_InterfaceLinks.pfnWheel(event.m_fValue);
        return;
    case iaGAME_CAMERACONTROL:
        if (m_nMode == imCAMERA_CONTROL)
        {
            // Either of two held camera-control buttons keeps the mode until both are let go.
            if (bPress)
                ++m_nCameraControlCount;
            else if (--m_nCameraControlCount <= 0)
            {
                m_nCameraControlCount = 0;
                SetMode(imGAME);
            }
        }
        else if (m_nMode == imGAME && bPress && ++m_nCameraControlCount == 1)
            SetMode(imCAMERA_CONTROL);
        return;
    case iaGAME_LEFT:
    case iaGAME_RIGHT:
    case iaGAME_UP:
    case iaGAME_DOWN:
        DispatchAction(static_cast<EInputAction>(event.m_nAction), bPress);
        return;
    case iaGAME_CONSOLE:
        if (bPress && (m_nMode == imGAME || m_nMode == imMESSAGE_BOX || m_nMode == imMENU) &&
            m_pConsole != nullptr)
            m_pConsole->Open();
        return;
    case iaGAME_SELECT:
    case iaUI_SELECT:
        if (bPointerModes && g_pCursor != nullptr)
            g_pCursor->OnSelectButton(bPress, event.m_nX, event.m_nY);
        return;
    case iaGAME_ALT_SELECT:
        if (bPointerModes && g_pCursor != nullptr)
            g_pCursor->OnOrderButton(bPress, event.m_nX, event.m_nY, event.m_nTime);
        return;
    case iaGAME_CAPTURE_AVI:
        if (bPress && m_nMode == imGAME)
            CallIf(g_AppActionLinks.pfnToggleVideoCapture);
        return;
    case iaGAME_SCREENSHOT:
        if (bPress)
            CallIf(g_AppActionLinks.pfnRequestScreenshot);
        return;
    case iaPUT_BACK_ON_GROUND:
        if (bPress)
            DispatchAction(iaPUT_BACK_ON_GROUND, true);
        return;
    case iaGAME_QUICK_SAVE:
        if (bPress && m_nMode == imGAME)
            CallIf(g_AppActionLinks.pfnQuickSave);
        return;
    case iaGAME_QUICK_LOAD:
        if (bPress && m_nMode == imGAME)
            CallIf(g_AppActionLinks.pfnQuickLoad);
        return;
    case iaUI_QUIT:
        if (m_nMode == imMENU)
        {
            if (bPress && g_InterfaceLinks.pfnMenuEscape != nullptr)
                g_InterfaceLinks.pfnMenuEscape();
        }
        else if (m_nMode == imMESSAGE_BOX && g_InterfaceLinks.pfnMessageBoxKey != nullptr)
            g_InterfaceLinks.pfnMessageBoxKey(mbkCANCEL, bPress);
        return;
    case iaUI_ENTER:
    case iaUI_SPACE:
        if (m_nMode == imMESSAGE_BOX && g_InterfaceLinks.pfnMessageBoxKey != nullptr)
            g_InterfaceLinks.pfnMessageBoxKey(event.m_nAction == iaUI_ENTER ? mbkACCEPT : mbkOK, bPress);
        return;
    default:
        return;
    }
}
