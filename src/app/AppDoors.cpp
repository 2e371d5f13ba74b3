/*
 * Swaps the process-wide service globals in and out as one set. Parking copies them into a
 * heap-held SAppDoors and then resets them from a default-constructed one; restoring copies a
 * parked set back and frees the holder. Pointers are copied as they are, so the services
 * themselves are neither duplicated nor destroyed. Parked sets must be restored in reverse order
 * of parking, since each restore overwrites all the globals listed here.
 */
#include "app/AppDoors.h"

#include "app/CApp.h"
#include "audio/AudioServices.h"
#include "control/ControlServices.h"
#include "core/AppHost.h"
#include "core/CoreServices.h"
#include "hud/HudServices.h"
#include "net/Session.h"
#include "platform/Window.h"
#include "render/RenderServices.h"
#include "script/ScriptServices.h"
#include "ui/UIServices.h"
#include "units/UnitLife.h"
#include "world/CGameClock.h"
#include "world/CGameTables.h"

// The member defaults are the emptied state, because Assign is given a fresh SAppDoors for it. A
// new global needs a member here, a line in Assign and a line in ParkAppDoors; without the last, a
// restore would put back the default instead of the parked value.
struct SAppDoors
{
    CApp* pApp = nullptr;
    IAppHost* pAppHost = nullptr;
    CSettings* pSettings = nullptr;
    void (*pfnTrace)(const char*) = nullptr;
    // Held by value, as are the clocks and the tables: these globals are objects, not pointers, so
    // parking has to copy their contents.
    SSession session;
    int32_t nNetMode = 0;
    IGameSession* pGameSession = nullptr;
    CGameClock gameClock;
    D3DWrapper* pD3DWrapper = nullptr;
    CModelManager* pModelManager = nullptr;
    CInput* pInput = nullptr;
    CCursor* pCursor = nullptr;
    CCamera* pCamera = nullptr;
    CSoundManager* pSoundManager = nullptr;
    CDirectShowWrapper* pDirectShow = nullptr;
    CNetworkManager* pNetworkManager = nullptr;
    CGlobalWorld* pGlobalWorld = nullptr;
    CMissionScriptManager* pMissionScriptManager = nullptr;
    CPerfCounters* pPerfCounters = nullptr;
    CConsole* pConsole = nullptr;
    CStringTable* pStringTable = nullptr;
    CFileCache* pFileCache = nullptr;
    CWorld* pWorld = nullptr;
    CGameTables tables;
    CGUIManager* pGUIManager = nullptr;
    CMenuManager* pMenuManager = nullptr;
    COverhead* pOverhead = nullptr;
    Platform::CWindow* pMainWindow = nullptr;
    // Emptying the doors sets this flag to true, not false.
    bool bMainWindowed = true;
    SAppClock clock;
    bool bInvulnerability = false;
};

namespace
{
// Copies one set of doors into the other; an empty set is the doors of a program that has made
// nothing yet.
void Assign(const SAppDoors& from)
{
    // The old values are overwritten without being freed, so whoever still needs them must have
    // copied them first.
    g_pApp = from.pApp;
    g_pAppHost = from.pAppHost;
    g_pSettings = from.pSettings;
    g_pfnTrace = from.pfnTrace;
    g_Session = from.session;
    g_nNetMode = from.nNetMode;
    g_pGameSession = from.pGameSession;
    g_GameClock = from.gameClock;
    g_pD3DWrapper = from.pD3DWrapper;
    g_pModelManager = from.pModelManager;
    g_pInput = from.pInput;
    g_pCursor = from.pCursor;
    g_pCamera = from.pCamera;
    g_pSoundManager = from.pSoundManager;
    g_pDirectShow = from.pDirectShow;
    g_pNetworkManager = from.pNetworkManager;
    g_pGlobalWorld = from.pGlobalWorld;
    g_pMissionScriptManager = from.pMissionScriptManager;
    g_pPerfCounters = from.pPerfCounters;
    g_pConsole = from.pConsole;
    g_pStringTable = from.pStringTable;
    g_pFileCache = from.pFileCache;
    g_pWorld = from.pWorld;
    g_GameTables = from.tables;
    g_pGUIManager = from.pGUIManager;
    g_pMenuManager = from.pMenuManager;
    g_pOverhead = from.pOverhead;
    Platform::g_pMainWindow = from.pMainWindow;
    Platform::g_bMainWindowed = from.bMainWindowed;
    g_AppClock = from.clock;
    g_bInvulnerability = from.bInvulnerability;
}
} // namespace

SAppDoors* ParkAppDoors()
{
    SAppDoors* pParked = new SAppDoors;
    pParked->pApp = g_pApp;
    pParked->pAppHost = g_pAppHost;
    pParked->pSettings = g_pSettings;
    pParked->pfnTrace = g_pfnTrace;
    pParked->session = g_Session;
    pParked->nNetMode = g_nNetMode;
    pParked->pGameSession = g_pGameSession;
    pParked->gameClock = g_GameClock;
    pParked->pD3DWrapper = g_pD3DWrapper;
    pParked->pModelManager = g_pModelManager;
    pParked->pInput = g_pInput;
    pParked->pCursor = g_pCursor;
    pParked->pCamera = g_pCamera;
    pParked->pSoundManager = g_pSoundManager;
    pParked->pDirectShow = g_pDirectShow;
    pParked->pNetworkManager = g_pNetworkManager;
    pParked->pGlobalWorld = g_pGlobalWorld;
    pParked->pMissionScriptManager = g_pMissionScriptManager;
    pParked->pPerfCounters = g_pPerfCounters;
    pParked->pConsole = g_pConsole;
    pParked->pStringTable = g_pStringTable;
    pParked->pFileCache = g_pFileCache;
    pParked->pWorld = g_pWorld;
    pParked->tables = g_GameTables;
    pParked->pGUIManager = g_pGUIManager;
    pParked->pMenuManager = g_pMenuManager;
    pParked->pOverhead = g_pOverhead;
    pParked->pMainWindow = Platform::g_pMainWindow;
    pParked->bMainWindowed = Platform::g_bMainWindowed;
    pParked->clock = g_AppClock;
    pParked->bInvulnerability = g_bInvulnerability;
    // This has to follow the copying: run earlier, it would leave only defaults to park.
    Assign(SAppDoors());
    return pParked;
}

void RestoreAppDoors(SAppDoors* pParked)
{
    // With null a default set is assigned, the same state ParkAppDoors leaves behind.
    Assign(pParked != nullptr ? *pParked : SAppDoors());
    // This frees the holder but not the services its raw pointers name, which the globals now
    // point to again; deleting null does nothing.
    delete pParked;
}
