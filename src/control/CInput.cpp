#include "control/CInput.h"

#include "control/ControlServices.h"
#include "core/CConsole.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"

CInput::CInput()
    : m_nMode(0), m_pConsole(nullptr), m_pfnTextCallback(nullptr), m_pTextUser(nullptr),
      m_bDropNextChar(false)
{
}

CInput::~CInput() {}

bool CInput::Start()
{
    return true;
}

void CInput::Update() {}

void CInput::SetMode(int nMode)
{
    m_nMode = nMode;
}

void CInput::OnWindowsKey(uint32_t nVirtualKey, uint32_t nKeyData, bool bDown, bool bRepeat)
{
    if (bDown)
        m_bDropNextChar = false;
    if (m_pfnTextCallback != nullptr)
    {
        const char c = Platform::TranslateVirtualKey(nVirtualKey, Platform::IsKeyDown(Platform::VK_SHIFT),
                                                     Platform::IsKeyDown(Platform::VK_CONTROL),
                                                     Platform::IsKeyDown(Platform::VK_MENU));
        m_pfnTextCallback(nVirtualKey, nKeyData & 0xFF, static_cast<unsigned char>(c), bDown, bRepeat,
                          m_pTextUser);
        return;
    }
    if (bDown && !bRepeat && TakeAction(nVirtualKey))
    {
        m_bDropNextChar = true;
        return;
    }
    // While a box is open its keys go to it alone; a repeat changes nothing.
    if (m_nMode == imMESSAGE_BOX)
    {
        const int32_t nKey = GetMessageBoxKey(nVirtualKey);
        if (nKey >= 0 && !bRepeat && g_InterfaceLinks.pfnMessageBoxKey != nullptr &&
            g_InterfaceLinks.pfnMessageBoxKey(nKey, bDown))
        {
            if (bDown)
                m_bDropNextChar = true;
            return;
        }
    }
    // In the menus Escape steps back; a repeat does not step back further.
    if (m_nMode == imMENU && nVirtualKey == Platform::VK_ESCAPE && bDown && !bRepeat &&
        g_InterfaceLinks.pfnMenuEscape != nullptr)
    {
        g_InterfaceLinks.pfnMenuEscape();
        m_bDropNextChar = true;
        return;
    }
    // Held actions hear the press and the release; a repeat changes nothing.
    if (m_nMode == 1 && !bRepeat && DispatchAction(GetKeyAction(nVirtualKey), bDown) && bDown)
        m_bDropNextChar = true;
}

void CInput::OnWindowsChar(uint32_t nChar)
{
    if (m_bDropNextChar)
    {
        m_bDropNextChar = false;
        return;
    }
    if (m_pfnTextCallback != nullptr)
        m_pfnTextCallback(0, 0, nChar, true, false, m_pTextUser);
}

bool CInput::TakeAction(uint32_t nVirtualKey)
{
    if (nVirtualKey != Platform::VK_OEM_3 || m_pConsole == nullptr ||
        (m_nMode != 1 && m_nMode != 3 && m_nMode != 4))
        return false;
    m_pConsole->Open();
    return true;
}

void CInput::OnWheel(float fDelta)
{
    if (g_InterfaceLinks.pfnWheel != nullptr)
        g_InterfaceLinks.pfnWheel(fDelta);
}

void CInput::AddKeyHandler(int, PFNKeyHandler, void*) {}

void CInput::SetTextCallback(PFNTextCallback pfnCallback, void* pUser)
{
    m_pfnTextCallback = pfnCallback;
    m_pTextUser = pfnCallback != nullptr ? pUser : nullptr;
}
