/*
 * Puts the menus into a running interface and stands in for the application behind them. The
 * constructor empties the shared log and flags, sets the language, starts the interface, fills the
 * host with answers and last makes the menu manager. What a screen asks of the application lands
 * in the log as text, in order. A test then clicks or runs frames through the window test bed and
 * reads the log.
 */
#include "ui/menus/MenuTestBed.h"

#include "core/AppHost.h"
#include "core/CSettings.h"
#include "script/ScriptServices.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/menus/CMenuScreen.h"
#include "ui/menus/CMenuTag.h"

namespace MenuTests
{

std::vector<std::string> CMenuTestBed::s_Log;
bool CMenuTestBed::s_bSinglePlayerGame = false;
double CMenuTestBed::s_dFrameTime = 0.0;
CGlobalWorld CMenuTestBed::s_World;

CMenuTestBed::CMenuTestBed(ILobbySession* pLobby) : CMenuTestBed("English", 800, 600, pLobby) {}

CMenuTestBed::CMenuTestBed(const char* pszLanguage, int32_t nWidth, int32_t nHeight, ILobbySession* pLobby)
    : m_Bed(true, nWidth, nHeight), m_pOldWorld(g_pGlobalWorld)
{
    // These are static so that lambdas without captures can reach them. They outlive a bed, so
    // each new one clears them; the areas in s_World stay.
    s_Log.clear();
    s_bSinglePlayerGame = false;
    s_dFrameTime = 0.0;
    // What the menus write into the strategic map, as a fresh map has it.
    s_World.m_strStartArea.clear();
    s_World.m_bGlobalMission = false;
    s_World.m_bDemoMode = false;
    g_pGlobalWorld = nullptr;

    // Set before Init, so that the interface comes up in this language.
    m_Bed.m_pApp->Settings().SetString("Language", pszLanguage);
    m_Bed.m_pApp->Settings().SetBool("Debug/DisableVideoMode", true);
    m_Bed.m_pManager->Init();

    CFakeMenuHost& links = m_Host;
    links.m_fnIsSinglePlayerGame = [] { return s_bSinglePlayerGame; };
    links.m_fnEndSinglePlayerGame = [] { s_bSinglePlayerGame = false; };
    links.m_fnExitToMainMenu = [] { s_Log.emplace_back("exit to main menu"); };
    links.m_fnRequestState = [](int nKind) { s_Log.push_back("state " + std::to_string(nKind)); };
    links.m_fnPushState = [](int nKind)
    {
        s_Log.push_back("push " + std::to_string(nKind));
        // The map can be reached only from this push until the next pop, so a menu has to write
        // its start area in between.
        if (nKind == askGAME)
            g_pGlobalWorld = &s_World;
    };
    links.m_fnPopState = []
    {
        s_Log.emplace_back("pop");
        g_pGlobalWorld = nullptr;
    };
    links.m_fnRequestClose = [] { s_Log.emplace_back("close"); };
    links.m_fnRequestNewGame = [] { s_Log.emplace_back("new game"); };
    links.m_fnChangeResolution = [](int, int, int) { return true; };
    links.m_fnGetNetMode = [] { return 0; };
    links.m_fnClearNetMode = [] {};
    links.m_fnGetFrameTime = [] { return s_dFrameTime; };
    links.m_fnRequestSaveLoadGame = [](const char* pszFile, bool bSave)
    { s_Log.push_back(std::string(bSave ? "save " : "load ") + pszFile); };

    m_pMenus = std::make_unique<CMenuManager>(pLobby);
}

CMenuTestBed::~CMenuTestBed()
{
    // Members are destroyed in reverse order, so without this the host would go before the menus
    // that use it.
    m_pMenus.reset();
    g_pGlobalWorld = m_pOldWorld;
}

void CMenuTestBed::ClickAt(int32_t nX, int32_t nY)
{
    // Only the interface's update runs here, not the menu manager's; it brings the cursor to the
    // point before the press.
    m_Bed.Frame(0.01f, nX, nY);
    m_Bed.Click(nX, nY, true);
    m_Bed.Click(nX, nY, false);
}

CGUIButtonWindow* CMenuTestBed::FindButton(int32_t nID) const
{
    if (Screen() == nullptr)
        return nullptr;
    for (CGUIButtonWindow* pButton : Screen()->m_vecButtons)
        if (GetMenuID(pButton) == nID)
            return pButton;
    return nullptr;
}

void CMenuTestBed::CenterOf(CGUIButtonWindow* pButton, int32_t& nX, int32_t& nY)
{
    const SRect rc = pButton->GetScreenRect();
    nX = (rc.m_nLeft + rc.m_nRight) / 2;
    nY = (rc.m_nTop + rc.m_nBottom) / 2;
}

void CMenuTestBed::Frame(double dSeconds)
{
    // The menus read this through the host's m_fnGetFrameTime, so it is set before their update.
    s_dFrameTime = dSeconds;
    m_Bed.Frame(static_cast<float>(dSeconds), 0, 0);
    m_pMenus->Update();
}

} // namespace MenuTests
