#include "app/CVideoState.h"

#include "app/CApp.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CSoundManager.h"
#include "control/CCursor.h"
#include "control/CInput.h"
#include "core/Math.h"
#include "platform/Timer.h"
#include "render/D3DWrapper.h"

CVideoState::CVideoState() : CAppState(false)
{
    m_dGameSpeed = static_cast<double>(1.15f);
    m_dDayTimeSpeed = 0.0;
    m_dDayTime = 46800.0;
}

CVideoState::~CVideoState() {}

void CVideoState::Enter(bool bTemporary, bool bResumed)
{
    CAppState::Enter(bTemporary, bResumed);
    if (g_pApp->m_pDirectShow)
        g_pApp->m_pDirectShow->PauseForVideo();
    if (!bTemporary && !bResumed)
    {
        if (g_pApp->m_pInput)
            g_pApp->m_pInput->SetMode(5);
        if (g_pApp->m_pD3DWrapper)
            g_pApp->m_pD3DWrapper->m_bMouseLagFix = false;
    }
}

void CVideoState::Leave(bool bTemporary, bool bSuspended)
{
    CAppState::Leave(bTemporary, bSuspended);
    if (g_pApp->m_pDirectShow)
        g_pApp->m_pDirectShow->ResumeAfterVideo();
    if (!bTemporary && !bSuspended && g_pApp->m_pInput)
        g_pApp->m_pInput->SetMode(1);
}

void CVideoState::Update()
{
    SetFpuMode();
    Platform::Sleep(10);
    if (g_pApp->m_pInput)
        g_pApp->m_pInput->Update();
    UpdateAudio();
    if (g_pApp->m_pCursor)
        g_pApp->m_pCursor->Update();
}

void CVideoState::Render()
{
    SetFpuMode();
}
