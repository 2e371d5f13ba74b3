#include "control/CInput.h"

#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/CommandInputActions.h"
#include "control/ControlServices.h"
#include "core/CConsole.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

CInput::CInput()
    : m_pActiveMap(nullptr), m_bResetRequest(false), m_pCaptureTarget(nullptr),
      m_pCaptureDevice(nullptr), m_CaptureItem{}, m_nMode(0), m_nSavedCursorX(0), m_nSavedCursorY(0),
      m_pTextUser(nullptr), m_pfnText(nullptr), m_nCameraControlCount(0), m_fAccelFactor(1.0f),
      m_nMouseTravel(0), m_dSpeedTime(0.0), m_fMouseSpeed(0.0f), m_fAccelThreshold1(240.0f),
      m_fAccelThreshold2(720.0f), m_nAccelLevel(2), m_fSensitivity(1.0f), m_pConsole(nullptr),
      m_bMouseExclusive(false)
{
}

CInput::~CInput()
{
    for (auto& pDevice : m_aDevices)
        pDevice->Unacquire();
}

bool CInput::Start()
{
    StartBindings();
    // The system's mouse parameters are not available here: the construction's thresholds and
    // level stand unless acceleration is switched off.
    if (g_pSettings != nullptr && !g_pSettings->GetBool("Input/MouseAcceleration", true))
        m_nAccelLevel = 0;
    LoadMouseSensitivity();
    CreateDevices();
    return true;
}

void CInput::LoadMouseSensitivity()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    const float fSensitivity =
        g_pSettings != nullptr ? g_pSettings->GetFloat("Options/Control/MouseSensitivity", 1.0f) : 1.0f;
    // Every axis value is scaled by it and ends in the cursor's integer position: a value that is
    // not a number would make that conversion undefined.
    m_fSensitivity = std::isfinite(fSensitivity) ? fSensitivity : 1.0f;
}

void CInput::CreateDevices()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    for (auto& pDevice : m_aDevices)
        pDevice->Unacquire();
    m_aDevices.clear();
    m_pCaptureDevice = nullptr;
    m_bMouseExclusive = false;
    Platform::IInputSystem* pSystem = Platform::GetInputSystem();
    if (g_pSettings == nullptr || g_pSettings->GetBool("Input/SkipEnumeration", true))
    {
        AddDevice(Platform::GUID_SysKeyboard);
        AddDevice(Platform::GUID_SysMouse);
        return;
    }
    for (const Platform::SInputGuid& guid : pSystem->Enumerate())
        AddDevice(guid);
}

void CInput::AddDevice(const Platform::SInputGuid& guid)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    for (const auto& pDevice : m_aDevices)
        if (pDevice->GetInstanceGuid() == guid)
            return;
    std::unique_ptr<Platform::IInputDevice> pDevice = Platform::GetInputSystem()->CreateDevice(guid);
    if (pDevice == nullptr)
        return;
    Platform::SInputCooperation coop;
    // Held exclusively the mouse gives only relative motion and keeps the pointer in the window:
    // right for a full screen, while in a window the player expects the pointer to leave it.
    // Without a display there is no pointer to hold.
    coop.m_bExclusive = !Platform::g_bMainWindowed && Platform::HasDisplay();
    if (g_pSettings != nullptr)
    {
        coop.m_bExclusive = g_pSettings->GetBool("Input/Cooperative/Exclusive", coop.m_bExclusive);
        coop.m_bForeground = g_pSettings->GetBool("Input/Cooperative/Foreground", true);
    }
    pDevice->SetCooperation(coop);
    if (pDevice->GetType() == Platform::idtMOUSE)
        m_bMouseExclusive = coop.m_bExclusive;
    m_aDevices.push_back(std::move(pDevice));
}

CActionMap* CInput::MapOfMode(int nMode)
{
    if (nMode == imGAME || nMode == imCAMERA_CONTROL)
        return &m_aGameMap;
    if (nMode >= imMESSAGE_BOX && nMode <= imVIDEO)
        return &m_aInterfaceMap;
    return m_pActiveMap;
}

int32_t CInput::LookUpAction(const CActionMap& map, const Platform::SInputGuid& device, int32_t nCode)
{
    for (const SActionBinding& binding : map)
        if (binding.m_nCode == nCode && binding.m_Device == device)
            return binding.m_nAction;
    return 0;
}

void CInput::BuildCodeTable(const Platform::IInputDevice& device, int32_t* pActions) const
{
    // The device's objects of the active map by code, first record winning, so that a full pass
    // looks each item up once instead of walking the map for it.
    std::fill(pActions, pActions + CODE_TABLE_SIZE, 0);
    const Platform::SInputGuid& guid = device.GetInstanceGuid();
    for (auto it = m_pActiveMap->rbegin(); it != m_pActiveMap->rend(); ++it)
        if (it->m_nCode >= 0 && it->m_nCode < CODE_TABLE_SIZE && it->m_Device == guid)
            pActions[it->m_nCode] = it->m_nAction;
}

uint32_t CInput::ClockMilliseconds()
{
    const double dMilliseconds = g_AppClock.dTime * 1000.0;
    if (!(dMilliseconds >= 0.0) || !std::isfinite(dMilliseconds))
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(std::fmod(dMilliseconds, 4294967296.0)));
}

void CInput::ReadDevices()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_pActiveMap == nullptr || m_Events.size() >= MAX_EVENTS)
        return;
    int32_t aActions[CODE_TABLE_SIZE];
    const uint32_t nNow = ClockMilliseconds();
    IInputRecorder* pRecorder = g_pInputRecorder;
    if (pRecorder != nullptr && pRecorder->IsPlayingBack())
    {
        // A recording plays: its items stand for the devices', which are left alone.
        uint8_t nDevice = 0;
        int32_t nOffset = 0;
        int32_t nData = 0;
        size_t nTableOf = SIZE_MAX;
        while (pRecorder->NextItem(nDevice, nOffset, nData))
        {
            if (nDevice == RECORDED_ACQUISITION)
            {
                m_bResetRequest = true;
                continue;
            }
            if (nDevice >= m_aDevices.size())
                continue; // a device this session does not have
            const Platform::IInputDevice& device = *m_aDevices[nDevice];
            if (nTableOf != nDevice)
            {
                BuildCodeTable(device, aActions);
                nTableOf = nDevice;
            }
            Platform::SInputItem item{};
            item.m_nOffset = static_cast<uint32_t>(nOffset);
            item.m_nData = static_cast<uint32_t>(nData);
            item.m_nTime = nNow;
            ReadItem(device, item, aActions);
        }
        return;
    }
    Platform::SInputItem aItems[ITEMS_PER_PASS];
    for (size_t nDevice = 0; nDevice < m_aDevices.size(); ++nDevice)
    {
        Platform::IInputDevice* pDevice = m_aDevices[nDevice].get();
        // The keyboard stays with the text callback while one is installed.
        if (m_pfnText != nullptr && pDevice->GetType() == Platform::idtKEYBOARD)
            continue;
        const Platform::EAcquireResult nAcquire = pDevice->Acquire();
        if (nAcquire == Platform::arACQUIRED || nAcquire == Platform::arOTHER_HAS_FOCUS)
        {
            // The reset it asks for is the game's to see again in a playback, which reads no device.
            m_bResetRequest = true;
            if (pRecorder != nullptr)
                pRecorder->Record(RECORDED_ACQUISITION, -1, 0);
        }
        if (Platform::IsAcquireFailure(nAcquire))
            continue;
        const int nCount = pDevice->Read(aItems, ITEMS_PER_PASS);
        if (nCount <= 0)
            continue;
        BuildCodeTable(*pDevice, aActions);
        for (int i = 0; i < nCount; ++i)
        {
            if (pRecorder != nullptr && nDevice < RECORDED_MARKS)
                pRecorder->Record(static_cast<uint8_t>(nDevice), static_cast<int32_t>(aItems[i].m_nOffset),
                                  static_cast<int32_t>(aItems[i].m_nData));
            aItems[i].m_nTime = nNow;
            ReadItem(*pDevice, aItems[i], aActions);
        }
    }
}

void CInput::ReadItem(const Platform::IInputDevice& device, const Platform::SInputItem& item,
                      const int32_t* pActions)
{
    if (m_pCaptureTarget != nullptr)
    {
        // A capture only looks for the last pressed button; nothing else is made of the items.
        if (item.m_nData != 0 && device.IsButton(item.m_nOffset))
        {
            m_CaptureItem = item;
            m_pCaptureDevice = const_cast<Platform::IInputDevice*>(&device);
        }
        return;
    }
    const bool bMouse = device.GetType() == Platform::idtMOUSE;
    const int32_t nData = static_cast<int32_t>(item.m_nData);
    const bool bAxis =
        bMouse && (item.m_nOffset == Platform::DIMOFS_X || item.m_nOffset == Platform::DIMOFS_Y ||
                   item.m_nOffset == Platform::DIMOFS_Z);
    if (bAxis)
    {
        // Saturating: a travel that cannot grow further is fast enough for the top factor anyway.
        const int64_t nTravel = int64_t(m_nMouseTravel) + std::llabs(int64_t(nData));
        m_nMouseTravel = nTravel > INT32_MAX ? INT32_MAX : static_cast<int32_t>(nTravel);
    }
    const int32_t nAction =
        item.m_nOffset < CODE_TABLE_SIZE
            ? pActions[item.m_nOffset]
            : LookUpAction(*m_pActiveMap, device.GetInstanceGuid(), static_cast<int32_t>(item.m_nOffset));
    if (nAction == 0)
        return;
    SInputEvent event;
    event.m_nAction = nAction;
    event.m_bPressed = item.m_nData != 0;
    event.m_fValue = m_fSensitivity * m_fAccelFactor * static_cast<float>(nData);
    if (bMouse && item.m_nOffset == Platform::DIMOFS_Z && std::llabs(int64_t(nData)) < 10)
        event.m_fValue *= 120.0f; // drivers that report one a notch
    if (CCursor* pCursor = g_pCursor)
    {
        event.m_nX = static_cast<int32_t>(pCursor->GetX());
        event.m_nY = static_cast<int32_t>(pCursor->GetY());
    }
    event.m_nTime = item.m_nTime;
    // Outside camera control and video the mouse moves the cursor at once and queues nothing.
    if (g_pCursor != nullptr && (m_nMode == imGAME || m_nMode == imMESSAGE_BOX || m_nMode == imMENU))
    {
        if (nAction == iaGAME_AXIS_X || nAction == iaUI_AXIS_X)
        {
            MoveCursor(false, event.m_fValue);
            return;
        }
        if (nAction == iaGAME_AXIS_Y || nAction == iaUI_AXIS_Y)
        {
            MoveCursor(true, event.m_fValue);
            return;
        }
    }
    m_Events.push_back(event);
}

void CInput::MoveCursor(bool bY, float fValue)
{
    CCursor* pCursor = g_pCursor;
    if (pCursor == nullptr)
        return;
    // A free pointer is where the player sees it: the game's cursor goes there, not by the motion
    // scaled by the sensitivity and the acceleration, which would part the two.
    int32_t nX = 0, nY = 0;
    if (!m_bMouseExclusive && g_pInterfaceRouter != nullptr && g_pInterfaceRouter->GetPointer(nX, nY))
        pCursor->SetPosition(static_cast<float>(nX), static_cast<float>(nY));
    else if (bY)
        pCursor->SetPosition(pCursor->GetX(), pCursor->GetY() + fValue);
    else
        pCursor->SetPosition(pCursor->GetX() + fValue, pCursor->GetY());
    pCursor->UpdatePosition();
}

void CInput::Update()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    ReadDevices();
    float fThreshold1 = m_fAccelThreshold1;
    float fThreshold2 = m_fAccelThreshold2;
    int32_t nLevel = m_nAccelLevel;
    float fTopFactor = 4.0f;
    if (m_nMode == imCAMERA_CONTROL)
    {
        // Turning the camera wants the factor at lower speeds, whatever the player's setting.
        fThreshold1 = 40.0f;
        fThreshold2 = 100.0f;
        nLevel = 2;
        fTopFactor = 5.0f;
    }
    const double dNow = g_AppClock.dTime;
    if (dNow - m_dSpeedTime > 0.1)
    {
        m_fAccelFactor = 1.0f;
        m_fMouseSpeed = static_cast<float>(static_cast<double>(static_cast<uint32_t>(m_nMouseTravel)) /
                                           (dNow - m_dSpeedTime));
        if (nLevel >= 1 && m_fMouseSpeed > fThreshold1)
            m_fAccelFactor = 2.0f;
        if (nLevel >= 2 && m_fMouseSpeed > fThreshold2)
            m_fAccelFactor = fTopFactor;
        m_dSpeedTime = dNow;
        m_nMouseTravel = 0;
    }
    if (m_bResetRequest)
    {
        ResetState();
        m_bResetRequest = false;
    }
    if (m_pCaptureTarget != nullptr)
    {
        UpdateCapture();
        return;
    }
    DispatchActions();
}

void CInput::SetMode(int nMode)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_nMode != imCAMERA_CONTROL && nMode == imCAMERA_CONTROL)
    {
        if (g_pInterfaceRouter != nullptr)
            g_pInterfaceRouter->GetPointer(m_nSavedCursorX, m_nSavedCursorY);
    }
    else if (m_nMode == imCAMERA_CONTROL && nMode != imCAMERA_CONTROL)
    {
        if (g_pInterfaceRouter != nullptr)
            g_pInterfaceRouter->SetPointer(m_nSavedCursorX, m_nSavedCursorY);
    }
    m_nMode = nMode;
    CActionMap* pMap = MapOfMode(nMode);
    if (m_pActiveMap == nullptr && pMap != nullptr)
    {
        // The first map: the devices keep what comes from now on. Left to the first read, a click
        // made while the program still started (and pumped before that read) was refused.
        // Nothing is held yet that a reset would have to drop.
        for (auto& pDevice : m_aDevices)
            if (m_pfnText == nullptr || pDevice->GetType() != Platform::idtKEYBOARD)
                pDevice->Acquire();
    }
    if (pMap != m_pActiveMap)
    {
        m_pActiveMap = pMap;
        ResetState();
    }
}

void CInput::ResetState()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_nCameraControlCount = 0;
    if (m_nMode == imCAMERA_CONTROL)
    {
        if (g_pInterfaceRouter != nullptr)
            g_pInterfaceRouter->SetPointer(m_nSavedCursorX, m_nSavedCursorY);
        m_nMode = imGAME;
        if (m_pActiveMap != &m_aGameMap)
        {
            m_pActiveMap = &m_aGameMap;
            ResetState();
        }
    }
    if (CCamera* pCamera = g_pCamera)
        pCamera->ResetMotion();
    // The releases of held modifiers and of a dragging button may never come (the focus went
    // elsewhere, the queue is dropped below): the command input lets go of them now.
    if (CAIInputManager* pCommandInput = GetCommandInput())
        pCommandInput->ResetDrag();
    m_Events.clear();
}

void CInput::SetTextCallback(PFNTextCallback pfnCallback, void* pUser)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (pfnCallback == nullptr)
    {
        m_pfnText = nullptr;
        ResetState();
        return;
    }
    m_pfnText = pfnCallback;
    // The keyboard's held items would reach the game after the callback goes: drop them now.
    for (auto& pDevice : m_aDevices)
        if (pDevice->GetType() == Platform::idtKEYBOARD)
            pDevice->Unacquire();
    m_pTextUser = pUser;
}

void CInput::OnWindowsKey(uint32_t nVirtualKey, uint32_t nKeyData, bool bDown, bool bRepeat)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Without a callback the key is the keyboard item's alone, which the pump made of the same event.
    if (m_pfnText == nullptr)
        return;
    // Caps Lock is left out: letters follow Shift alone.
    const char c = Platform::TranslateVirtualKey(nVirtualKey, Platform::IsKeyDown(Platform::VK_SHIFT),
                                                 Platform::IsKeyDown(Platform::VK_CONTROL),
                                                 Platform::IsKeyDown(Platform::VK_MENU));
    m_pfnText(nVirtualKey, nKeyData & 0xFF, static_cast<unsigned char>(c), bDown, bRepeat, m_pTextUser);
}

void CInput::OnWindowsChar(uint32_t nChar)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_pfnText != nullptr)
        m_pfnText(0, 0, nChar, true, false, m_pTextUser);
}

void CInput::OnWheel(float fDelta)
{
    // With bindings the wheel comes as the mouse's items.
    if (!m_aGameMap.empty())
        return;
    if (g_pInterfaceRouter != nullptr)
        g_pInterfaceRouter->Wheel(fDelta);
}

void CInput::AddKeyHandler(int, PFNKeyHandler, void*) {}
