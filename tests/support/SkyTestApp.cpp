/*
 * Assembles the wrapper, console, clock state and sky on top of a render test application. The sky
 * comes last, once the application has its console and state. At the end it is deleted first,
 * while the application that owns the others is still alive.
 */
#include "support/SkyTestApp.h"

CSkyTestApp::CSkyTestApp() : m_pWrapper(nullptr), m_pState(nullptr), m_pConsole(nullptr), m_pSky(nullptr)
{
    CApp* pApp = m_App.m_pApp;
    m_pWrapper = m_App.CreateWrapper();
    m_pConsole = new CConsole;
    m_pConsole->Init(&pApp->m_Settings, nullptr);
    pApp->m_pConsole = m_pConsole;
    // The sky's commands are developer entries: the tests type them with the console's debug on.
    *static_cast<bool*>(m_pConsole->FindEntry("Debug")->m_pBound) = true;
    m_pState = new CClockState;
    pApp->m_pGameState = m_pState;
    pApp->m_pState = m_pState;
    m_pWrapper->SetProjection(90.0f, 0.0f, 1000.0f, 1.0f);
    SetCamera(CVector3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f);
    m_pSky = new CSky;
    m_pSky->Init();
}

CSkyTestApp::~CSkyTestApp()
{
    delete m_pSky;
}

void CSkyTestApp::LeaveGameState()
{
    // Only the current state is cleared; m_pGameState still points at the clock state, so SetHour
    // keeps working.
    m_App.m_pApp->m_pState = nullptr;
}

void CSkyTestApp::SetCamera(const CVector3& vPosition, float fYaw, float fPitch)
{
    m_pWrapper->SetViewFromCamera(vPosition, CameraAxes(fYaw, fPitch));
}

std::string CSkyTestApp::ConsoleText() const
{
    std::string strText;
    // The highest index is the oldest line, hence the count downwards.
    for (int i = m_pConsole->GetLineCount() - 1; i >= 0; --i)
        strText += m_pConsole->GetLine(i).GetString();
    return strText;
}
