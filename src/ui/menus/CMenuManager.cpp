/*
 * Runs the front-end menu: it picks the first screen from the start flags and the network mode,
 * forwards each frame to the current screen and replaces that screen on request. Start prepares
 * the logo frames and the display mode first, because the Show functions build their screen at
 * once through SetScreen. The constructor and destructor bracket all this with a texture hold.
 * Settings, device and menu host are globals that may be null, and each use checks for that.
 */
#include "ui/menus/CMenuManager.h"

#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/Math.h"
#include "platform/SystemInfo.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "ui/MenuHost.h"
#include "ui/menus/CMenuScreen.h"
#include "ui/menus/ILobbySession.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace
{
bool GetSetting(const char* pszKey)
{
    return g_pSettings != nullptr && g_pSettings->GetBool(pszKey, false);
}

void EvictManagedResources()
{
    if (g_pD3DWrapper != nullptr)
        g_pD3DWrapper->EvictManagedResources();
}
} // namespace

// The screens switch back and forth over the same pictures: the menus keep every picture they were
// given until they end, so that a switch finds them loaded.
CMenuManager::CMenuManager(ILobbySession* pLobbySession) : m_pLobbySession(pLobbySession)
{
    if (g_pD3DWrapper != nullptr)
        g_pD3DWrapper->BeginTextureHold();
}

CMenuManager::~CMenuManager()
{
    // The screen goes first, then the hold on the pictures, and only then is the device asked to
    // evict.
    delete m_pScreen;
    m_pScreen = nullptr;
    if (g_pD3DWrapper != nullptr)
        g_pD3DWrapper->EndTextureHold();
    EvictManagedResources();
    m_LogoAnimation.Release();
}

ILobbySession& CMenuManager::GetLobbySession() const
{
    return m_pLobbySession != nullptr ? *m_pLobbySession : GetAbsentLobbySession();
}

bool CMenuManager::IsClientExecutable(std::string_view strPath)
{
    // Without a slash the whole path is the name. A folder called "client" does not count, since
    // only the part after the last slash is searched; "MyClient.exe" matches as "myclient.exe".
    const size_t nSlash = strPath.find_last_of("/\\");
    std::string strName(nSlash == std::string_view::npos ? strPath : strPath.substr(nSlash + 1));
    std::transform(strName.begin(), strName.end(), strName.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return strName.find("client") != std::string::npos;
}

void CMenuManager::Start(bool bOpenSaveScreen, bool bOpenLoadScreen, bool bOptionsOnly, int nNetMode,
                         std::string_view, std::string_view)
{
    EvictManagedResources();
    m_bOptionsOnly = bOptionsOnly ? 1 : 0;

    if (!bOpenSaveScreen && !bOpenLoadScreen && !bOptionsOnly && !GetSetting("Debug/DisableLogo"))
    {
        m_LogoAnimation.Release();
        m_LogoAnimation.m_fFramesPerSecond = LOGO_FPS;
        char acName[64];
        for (int32_t i = 0; i < LOGO_FRAMES; ++i)
        {
            // Frame 7 becomes Logo_00007.tga. The full name has 34 characters, which the buffer of
            // 64 holds.
            std::snprintf(acName, sizeof(acName), "Overhead\\logoAni800\\Logo_%05d.tga", static_cast<int>(i));
            m_LogoAnimation.Append(CSprite(acName, 0, 0, 256, 128));
        }
    }

    if (!bOptionsOnly && !GetSetting("Debug/DisableVideoMode") && g_pMenuHost != nullptr)
        g_pMenuHost->ChangeResolution(MENU_WIDTH, MENU_HEIGHT, 0);

    if (GetSetting("Debug/StartMP"))
    {
        // A copy of the program named as a client joins, any other hosts: two copies side by side
        // meet without typing.
        // The command line's mode decides when it gives one.
        Platform::SExecutableInfo exe;
        // Mode 2 joins and any other non-zero mode hosts. With mode 0 the file name decides, and a
        // failed query counts as no client, so that copy hosts.
        const bool bClient = nNetMode != 0
                                 ? nNetMode == 2
                                 : Platform::GetExecutableInfo(exe) && IsClientExecutable(exe.m_sPath);
        ShowLobby(!bClient, false);
    }
    else if (bOpenSaveScreen)
        ShowSaveLoad(true);
    else if (bOpenLoadScreen)
        ShowSaveLoad(false);
    else if (bOptionsOnly)
        ShowOptions();
    else if (nNetMode == 0)
        ShowMainMenu();
    else
        ShowLobby(nNetMode == 1, false);
}

void CMenuManager::Update()
{
    if (m_pScreen != nullptr)
        m_pScreen->Update();
}

void CMenuManager::SetScreen(CMenuScreen* pScreen, const char* pszName)
{
    // The caller has already constructed the new screen, so both exist for a moment. The new one
    // becomes current before its Create runs, so GetScreen returns it from there on.
    delete m_pScreen;
    m_pScreen = pScreen;
    DebugTrace("Menu screen: %s\n", pszName);
    pScreen->Create(this);
}
