#include "support/PumpedKeyboard.h"

#include "app/CApp.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "support/PumpedInput.h"

CPumpedKeyboard::~CPumpedKeyboard()
{
    if (m_bOpen)
        Platform::SetSystemInputFocus(false);
}

bool CPumpedKeyboard::Open()
{
    if (g_pApp == nullptr || g_pInput == nullptr)
        return false;
    Platform::SWindowDesc desc;
    desc.m_sCaption = "Castelon test";
    desc.m_nClientWidth = 320;
    desc.m_nClientHeight = 200;
    if (!m_Window.Create(desc))
        return false;
    m_bOpen = true;
    Platform::SetSystemInputFocus(true);
    if (!g_pInput->Start())
        return false;
    // The devices are acquired; whatever the window announced at its creation is dropped.
    Pump();
    return true;
}

bool CPumpedKeyboard::Press(uint32_t nVirtualKey, char16_t nChar)
{
    // What came before (a mode change, a box shown) is settled first, as the frames between a
    // player's keys settle it.
    Pump();
    if (PumpedInput::PushKey(nVirtualKey, nChar) <= 0)
        return false;
    Pump();
    return true;
}

void CPumpedKeyboard::Pump()
{
    Platform::SWindowMessage msg{};
    while (m_Window.PeekMessage(msg))
        g_pApp->WindowProc(msg.m_nMessage, msg.m_nWParam, msg.m_nLParam);
    g_pInput->Update();
}
