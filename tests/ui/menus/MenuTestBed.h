#pragma once

// The menu screens' test set-up: the window test bed with a device (pictures fall back to the
// default texture, the sample fonts are loaded), a menu manager that has shown no screen yet (given
// the lobby session when there is one, which must outlive the bed), a menu host that logs what the menus ask
// of the application, and a strategic map that exists only while the game state is pushed (as the
// application's does). Every global it replaces is put back.

#include "script/CGlobalWorld.h"
#include "support/DoorScope.h"
#include "support/FakeMenuHost.h"
#include "ui/WindowTestBed.h"
#include "ui/menus/CMenuManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGlobalWorld;
class CGUIButtonWindow;
class CMenuScreen;
class ILobbySession;

namespace MenuTests
{

class CMenuTestBed
{
public:
    explicit CMenuTestBed(ILobbySession* pLobby = nullptr);
    // In the language (its fonts loaded) and the root of that size.
    CMenuTestBed(const char* pszLanguage, int32_t nWidth, int32_t nHeight, ILobbySession* pLobby = nullptr);
    ~CMenuTestBed();
    CMenuTestBed(const CMenuTestBed&) = delete;
    CMenuTestBed& operator=(const CMenuTestBed&) = delete;

    CMenuScreen* Screen() const { return m_pMenus->GetScreen(); }
    // A whole click at the screen point: the mouse moves there, presses and releases.
    void ClickAt(int32_t nX, int32_t nY);
    // The column button with the command id, or null.
    CGUIButtonWindow* FindButton(int32_t nID) const;
    // The centre of a window on the screen.
    static void CenterOf(CGUIButtonWindow* pButton, int32_t& nX, int32_t& nY);
    // One frame of the menu state (the application frame time dSeconds): the interface's update, then
    // the screen's.
    void Frame(double dSeconds);

    WindowTests::CWindowTestBed m_Bed;
    std::unique_ptr<CMenuManager> m_pMenus;
    // What the menus asked of the application, in order: "push 0", "pop", "new game", "state 0",
    // "close", "clear net mode", "save <file>", "load <file>".
    static std::vector<std::string> s_Log;
    static bool s_bSinglePlayerGame;
    static double s_dFrameTime;
    // The strategic map the pushed game state shows.
    static CGlobalWorld s_World;

    // The application as the menus ask it; a test may answer more of it.
    CFakeMenuHost m_Host;

private:
    CDoorScope<IMenuHost> m_HostScope{g_pMenuHost, &m_Host};
    CGlobalWorld* m_pOldWorld;
};

} // namespace MenuTests
