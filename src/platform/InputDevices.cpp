#include "platform/InputDevices.h"

#include "platform/HexDigit.h"

#include "platform/VirtualKeys.h"

#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace Platform
{

const SInputGuid GUID_NULL_DEVICE = {};
const SInputGuid GUID_SysKeyboard = {
    0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const SInputGuid GUID_SysMouse = {
    0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

std::string InputGuidToText(const SInputGuid& g)
{
    char aText[40];
    std::snprintf(aText, sizeof(aText), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.m_nData1,
                  g.m_nData2, g.m_nData3, g.m_aData4[0], g.m_aData4[1], g.m_aData4[2], g.m_aData4[3],
                  g.m_aData4[4], g.m_aData4[5], g.m_aData4[6], g.m_aData4[7]);
    return aText;
}

namespace
{

// Reads nDigits hexadecimal digits at p; false at the first other character.
bool ReadHex(const char* p, int nDigits, uint32_t& nValue)
{
    nValue = 0;
    for (int i = 0; i < nDigits; ++i)
    {
        const int n = HexDigit(p[i]);
        if (n < 0)
            return false;
        nValue = nValue << 4 | static_cast<uint32_t>(n);
    }
    return true;
}
} // namespace

bool InputGuidFromText(const char* pszText, SInputGuid& guid)
{
    if (pszText == nullptr || std::strlen(pszText) != 38 || pszText[0] != '{' || pszText[37] != '}' ||
        pszText[9] != '-' || pszText[14] != '-' || pszText[19] != '-' || pszText[24] != '-')
        return false;
    SInputGuid g;
    uint32_t n = 0;
    if (!ReadHex(pszText + 1, 8, n))
        return false;
    g.m_nData1 = n;
    if (!ReadHex(pszText + 10, 4, n))
        return false;
    g.m_nData2 = static_cast<uint16_t>(n);
    if (!ReadHex(pszText + 15, 4, n))
        return false;
    g.m_nData3 = static_cast<uint16_t>(n);
    static const int s_aOffsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i)
    {
        if (!ReadHex(pszText + s_aOffsets[i], 2, n))
            return false;
        g.m_aData4[i] = static_cast<uint8_t>(n);
    }
    guid = g;
    return true;
}

namespace
{

// One device's ring and acquisition. Items come only while acquired; losing the focus unacquires
// a foreground device and drops what it held.
struct SBufferedDevice
{
    std::array<SInputItem, INPUT_RING_SIZE> m_aRing{};
    int m_nHead = 0;
    int m_nCount = 0;
    bool m_bAcquired = false;
    SInputCooperation m_Coop;

    void Clear()
    {
        m_nHead = 0;
        m_nCount = 0;
    }
    bool Push(const SInputItem& item)
    {
        if (!m_bAcquired || m_nCount == INPUT_RING_SIZE)
            return false;
        m_aRing[(m_nHead + m_nCount) % INPUT_RING_SIZE] = item;
        ++m_nCount;
        return true;
    }
    int Read(SInputItem* pItems, int nMax)
    {
        if (!m_bAcquired)
            return -1;
        int n = 0;
        while (n < nMax && m_nCount > 0)
        {
            pItems[n++] = m_aRing[m_nHead];
            m_nHead = (m_nHead + 1) % INPUT_RING_SIZE;
            --m_nCount;
        }
        return n;
    }
};

// A keyboard and a mouse sharing one focus.
struct SDevicePair
{
    SBufferedDevice m_Keyboard;
    SBufferedDevice m_Mouse;
    bool m_bFocused = true;
    bool m_bSystem = false; // the windowing system's: an exclusive mouse holds the real pointer

    SBufferedDevice& Get(EInputDeviceType nType) { return nType == idtKEYBOARD ? m_Keyboard : m_Mouse; }
    void SetFocus(bool bFocused)
    {
        m_bFocused = bFocused;
        if (bFocused)
            return;
        for (SBufferedDevice* pDevice : {&m_Keyboard, &m_Mouse})
            if (pDevice->m_Coop.m_bForeground)
            {
                pDevice->m_bAcquired = false;
                pDevice->Clear();
            }
        HoldPointer();
    }
    // An exclusive mouse, acquired while the window has the focus, takes the pointer: relative
    // motion only, the system pointer hidden and kept in the window. Otherwise the pointer is free.
    void HoldPointer() const
    {
        if (!m_bSystem || SDL_WasInit(SDL_INIT_VIDEO) == 0)
            return;
        const bool bHold = m_bFocused && m_Mouse.m_bAcquired && m_Mouse.m_Coop.m_bExclusive;
        if ((SDL_GetRelativeMouseMode() == SDL_TRUE) != bHold)
            SDL_SetRelativeMouseMode(bHold ? SDL_TRUE : SDL_FALSE);
    }
};

std::string KeyObjectName(uint32_t nOffset)
{
    // The key whose DirectInput code this is, by its USB usage.
    for (int nUsb = 0; nUsb < SDL_NUM_SCANCODES; ++nUsb)
    {
        SKeyInfo info;
        if (LookupUsbKey(nUsb, true, info) && info.m_nDIKCode == nOffset)
        {
            std::string sName = SDL_GetScancodeName(static_cast<SDL_Scancode>(nUsb));
            if (!sName.empty())
                return sName;
        }
    }
    return {};
}

std::string MouseObjectName(uint32_t nOffset)
{
    switch (nOffset)
    {
    case DIMOFS_X:
        return "X Axis";
    case DIMOFS_Y:
        return "Y Axis";
    case DIMOFS_Z:
        return "Wheel";
    default:
        if (nOffset >= DIMOFS_BUTTON0 && nOffset <= DIMOFS_BUTTON7)
            return "Button " + std::to_string(nOffset - DIMOFS_BUTTON0);
        return {};
    }
}

class CPairDevice : public IInputDevice
{
public:
    CPairDevice(std::shared_ptr<SDevicePair> pPair, EInputDeviceType nType)
        : m_pPair(std::move(pPair)), m_nType(nType),
          m_Guid(nType == idtKEYBOARD ? GUID_SysKeyboard : GUID_SysMouse)
    {
    }
    ~CPairDevice() override { Unacquire(); }

    const SInputGuid& GetInstanceGuid() const override { return m_Guid; }
    EInputDeviceType GetType() const override { return m_nType; }
    void SetCooperation(const SInputCooperation& coop) override
    {
        Device().m_Coop = coop;
        if (m_nType == idtMOUSE)
            m_pPair->HoldPointer();
    }
    EAcquireResult Acquire() override
    {
        SBufferedDevice& device = Device();
        if (device.m_Coop.m_bForeground && !m_pPair->m_bFocused)
            return arOTHER_HAS_FOCUS;
        if (device.m_bAcquired)
            return arALREADY;
        device.m_bAcquired = true;
        device.Clear();
        if (m_nType == idtMOUSE)
            m_pPair->HoldPointer();
        return arACQUIRED;
    }
    void Unacquire() override
    {
        Device().m_bAcquired = false;
        Device().Clear();
        if (m_nType == idtMOUSE)
            m_pPair->HoldPointer();
    }
    int Read(SInputItem* pItems, int nMax) override { return Device().Read(pItems, nMax); }
    bool IsButton(uint32_t nOffset) const override
    {
        if (m_nType == idtKEYBOARD)
            return nOffset < 256;
        return nOffset >= DIMOFS_BUTTON0 && nOffset <= DIMOFS_BUTTON7;
    }
    std::string GetObjectName(uint32_t nOffset) const override
    {
        return m_nType == idtKEYBOARD ? KeyObjectName(nOffset) : MouseObjectName(nOffset);
    }

private:
    SBufferedDevice& Device() const { return m_pPair->Get(m_nType); }

    std::shared_ptr<SDevicePair> m_pPair;
    EInputDeviceType m_nType;
    SInputGuid m_Guid;
};

std::unique_ptr<IInputDevice> CreatePairDevice(const std::shared_ptr<SDevicePair>& pPair,
                                               const SInputGuid& guid)
{
    if (guid == GUID_SysKeyboard)
        return std::make_unique<CPairDevice>(pPair, idtKEYBOARD);
    if (guid == GUID_SysMouse)
        return std::make_unique<CPairDevice>(pPair, idtMOUSE);
    return nullptr;
}

class CSystemInput : public IInputSystem
{
public:
    std::vector<SInputGuid> Enumerate() override { return {GUID_SysKeyboard, GUID_SysMouse}; }
    std::unique_ptr<IInputDevice> CreateDevice(const SInputGuid& guid) override
    {
        return CreatePairDevice(m_pPair, guid);
    }
    std::shared_ptr<SDevicePair> m_pPair = MakeSystemPair();

private:
    static std::shared_ptr<SDevicePair> MakeSystemPair()
    {
        auto pPair = std::make_shared<SDevicePair>();
        pPair->m_bSystem = true;
        return pPair;
    }
};

CSystemInput& SystemInput()
{
    static CSystemInput s_System;
    return s_System;
}

IInputSystem* g_pInputSystem = nullptr;

} // namespace

IInputSystem* GetInputSystem()
{
    return g_pInputSystem != nullptr ? g_pInputSystem : &SystemInput();
}

void SetInputSystem(IInputSystem* pSystem)
{
    g_pInputSystem = pSystem;
}

void PushSystemInputItem(EInputDeviceType nDevice, uint32_t nOffset, uint32_t nData, uint32_t nTime)
{
    SDevicePair& pair = *SystemInput().m_pPair;
    if (pair.m_bFocused)
        pair.Get(nDevice).Push({nOffset, nData, nTime});
}

void SetSystemInputFocus(bool bFocused)
{
    SystemInput().m_pPair->SetFocus(bFocused);
}

bool HasSystemInputFocus()
{
    return SystemInput().m_pPair->m_bFocused;
}

bool IsSystemMouseExclusive()
{
    const SDevicePair& pair = *SystemInput().m_pPair;
    return pair.m_bFocused && pair.m_Mouse.m_bAcquired && pair.m_Mouse.m_Coop.m_bExclusive;
}

struct CScriptedInputDevices::SState : SDevicePair
{
};

CScriptedInputDevices::CScriptedInputDevices() : m_pState(std::make_shared<SState>()) {}

CScriptedInputDevices::~CScriptedInputDevices() = default;

std::vector<SInputGuid> CScriptedInputDevices::Enumerate()
{
    return {GUID_SysKeyboard, GUID_SysMouse};
}

std::unique_ptr<IInputDevice> CScriptedInputDevices::CreateDevice(const SInputGuid& guid)
{
    return CreatePairDevice(m_pState, guid);
}

bool CScriptedInputDevices::Push(EInputDeviceType nDevice, uint32_t nOffset, uint32_t nData, uint32_t nTime)
{
    return m_pState->Get(nDevice).Push({nOffset, nData, nTime});
}

void CScriptedInputDevices::SetFocus(bool bFocused)
{
    m_pState->SetFocus(bFocused);
}

int CScriptedInputDevices::GetPending(EInputDeviceType nDevice) const
{
    return m_pState->Get(nDevice).m_nCount;
}

} // namespace Platform
