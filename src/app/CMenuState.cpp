/*
 * Runs the front-end menu as an application state working on the shared g_pApp. A full entry
 * builds a new menu manager and hands it the two open-screen requests, Update drives input,
 * interface, console, network and menus each frame, and a full leave deletes the manager. Update
 * and Render share two conditions: the first-frame flag, which Update reads to start the intro and
 * Render clears, so Update has to run first; and m_pRequestedState, which stops input and replaces
 * the menu with a loading picture as soon as it names another state.
 */
#include "app/CMenuState.h"

#include "app/CApp.h"
#include "app/CAppLobbySession.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CSoundManager.h"
#include "control/CCursor.h"
#include "control/CInput.h"
#include "core/CConsole.h"
#include "core/CPerfCounters.h"
#include "core/LocalizedText.h"
#include "core/Math.h"
#include "core/PlainName.h"
#include "net/CNetworkManager.h"
#include "render/CModelManager.h"
#include "render/D3DWrapper.h"
#include "ui/CGUIManager.h"
#include "ui/CSprite.h"
#include "ui/menus/CMenuManager.h"

CMenuState::CMenuState() : CAppState(true), m_bOpenSaveScreen(false), m_bOpenLoadScreen(false)
{
    // The float constant is widened, so the speed is 1.15 as a float holds it (about 1.14999998)
    // and not the double 1.15.
    m_dGameSpeed = static_cast<double>(1.15f);
    m_dDayTimeSpeed = 0.0;
    m_dDayTime = 46800.0;
}

CMenuState::~CMenuState() {}

// The name is checked before it is joined into a path, and an empty result is the only sign of a
// refusal. An accepted "Russian" gives "Russian\Intro.avi".
std::string CMenuState::GetIntroVideoPath(std::string_view strLanguage)
{
    // The language comes from the settings (or a played-back recording of them): it may only name
    // a folder of the program, never lead elsewhere.
    if (!IsPlainName(strLanguage))
        return std::string();
    return std::string(strLanguage) + "\\Intro.avi";
}

void CMenuState::Enter(bool bTemporary, bool bResumed)
{
    CAppState::Enter(bTemporary, bResumed);
    if (!bResumed)
    {
        // Deleting a null pointer does nothing, so a first entry and a repeated one take the same
        // path. A resumed entry must not come here: its manager was kept by the suspended Leave.
        delete g_pApp->m_pMenuManager;
        g_pApp->m_pMenuManager = new CMenuManager(g_pApp->m_pLobbySession.get());
        g_pApp->m_pMenuManager->Start(m_bOpenSaveScreen, m_bOpenLoadScreen, false, g_pApp->m_nNetMode,
                                      g_pApp->m_strNetName.GetView(), g_pApp->m_strConnectAddress.GetView());
        m_bOpenSaveScreen = false;
        m_bOpenLoadScreen = false;
    }
    // Only a full entry sets up the devices; a temporary or resumed one leaves the input mode and
    // the mouse setting as they are.
    if (!bTemporary && !bResumed)
    {
        if (g_pApp->m_pInput)
            g_pApp->m_pInput->SetMode(4);
        if (g_pApp->m_pD3DWrapper)
            g_pApp->m_pD3DWrapper->m_bMouseLagFix =
                g_pApp->m_Settings.GetBool("Debug/MouseLagFixInUI", false);
    }
}

void CMenuState::Leave(bool bTemporary, bool bSuspended)
{
    CAppState::Leave(bTemporary, bSuspended);
    if (!bSuspended)
    {
        // The pointer is nulled after the delete because Update tests it before each use.
        delete g_pApp->m_pMenuManager;
        g_pApp->m_pMenuManager = nullptr;
    }
}

void CMenuState::StartIntro()
{
    // A nonzero net mode skips the intro whatever the setting says; a missing setting counts as
    // wanting it.
    if (!g_pApp->m_Settings.GetBool("Show/Video", true) || g_pApp->m_nNetMode != 0)
        return;
    const std::string strVideo =
        GetIntroVideoPath(g_pApp->m_Settings.GetString("Language", "Russian").GetView());
    if (!strVideo.empty())
        g_pApp->PlayVideo(strVideo.c_str(), askNONE);
    else
        DebugTrace("The intro video is skipped: the language setting is not a plain name\n");
}

void CMenuState::Update()
{
    SetFpuMode();
    // The intro starts before this frame reads any input: the first frame shows only the loading
    // picture, and a click the player made meanwhile is the intro's, not a hidden button's.
    if (g_pApp->m_bFirstMenuFrame)
        StartIntro();
    UpdateAudio();
    if (g_pApp->m_pCursor)
        g_pApp->m_pCursor->Update();
    // While a switch to another state is pending the menu shows no buttons: the devices keep their
    // items for the state that comes.
    if (g_pApp->m_pInput && g_pApp->m_pRequestedState == this)
        g_pApp->m_pInput->Update();
    if (g_pApp->m_pGUIManager)
        g_pApp->m_pGUIManager->Update();
    if (g_pApp->m_pConsole)
        g_pApp->m_pConsole->Update();
    if (g_pApp->m_pNetworkManager)
        g_pApp->m_pNetworkManager->Update();
    if (g_pApp->m_pMenuManager)
        g_pApp->m_pMenuManager->Update();
    if (g_pApp->m_pModelManager)
        g_pApp->m_pModelManager->UpdateSkyLights();
}

void CMenuState::DrawLoadingScreen(bool bFirstMenuFrame)
{
    CGUIManager* pGUI = g_pApp->m_pGUIManager;
    const D3DWrapper* pD3D = g_pApp->m_pD3DWrapper;
    if (!pGUI || !pD3D)
        return;
    const SRect rcScreen = {0, 0, static_cast<int32_t>(pD3D->m_nWidth),
                            static_cast<int32_t>(pD3D->m_nHeight)};
    pGUI->Begin2D();
    // The 800 by 600 picture is stretched over the whole screen, so it takes on the window's
    // proportions.
    const CSprite background(bFirstMenuFrame ? "Overhead\\MainMenu\\mmBackground.tga"
                                             : "Overhead\\MainMenu\\optionsBack.tga",
                             0, 0, 800, 600);
    pGUI->DrawSpriteStretched(rcScreen, background, 0xFFFFFFFFu);
    pGUI->DrawTextCenteredOrLeft(rcScreen, GetLocalizedText("Loading_Screen_Text"),
                                 pGUI->GetFont(CGUIManager::gfUI), 0xFFFFFFFFu);
    pGUI->End2D();
}

void CMenuState::Render()
{
    SetFpuMode();
    const bool bFirstMenuFrame = g_pApp->m_bFirstMenuFrame;
    if (g_pApp->m_pRequestedState != this)
        DrawLoadingScreen(bFirstMenuFrame);
    else
    {
        RenderPerfCounters();
        if (g_pApp->m_pGUIManager)
            g_pApp->m_pGUIManager->Render();
        RenderCursorAndConsole();
    }
    // Cleared whichever branch drew the frame, so the intro is asked for at most once for each
    // time the flag is set.
    g_pApp->m_bFirstMenuFrame = false;
}
