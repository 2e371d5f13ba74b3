#pragma once

#include "ui/CSprite.h"

#include <cstdint>
#include <string_view>

class CMenuScreen;
class ILobbySession;

// The front-end menu: owns the one screen shown at a time and switches between screens. The menu
// state makes a fresh manager on each entry and deletes it when it is left; a network game's
// in-game dialog makes one that shows only the options screens over the running game. The lobby's
// session, which the lobby and multiplayer screens are given, is the maker's; it outlives the
// manager (a manager given none gives them the absent session).
//
// A switch deletes the current screen at once, even when that screen's own OnButton runs the
// switch: the caller must touch nothing of its screen afterwards.
class CMenuManager
{
public:
    static constexpr int32_t LOGO_FRAMES = 330;
    static constexpr float LOGO_FPS = 15.0f;
    static constexpr int32_t MENU_WIDTH = 800;
    static constexpr int32_t MENU_HEIGHT = 600;

    explicit CMenuManager(ILobbySession* pLobbySession = nullptr);
    CMenuManager(const CMenuManager&) = delete;
    CMenuManager& operator=(const CMenuManager&) = delete;
    // Deletes the screen and lets the device evict its managed resources.
    ~CMenuManager();

    // Loads the logo, sets the menu's display mode and shows the first screen. The player name and
    // the connect address are the lobby's business, not the start's.
    void Start(bool bOpenSaveScreen, bool bOpenLoadScreen, bool bOptionsOnly, int nNetMode,
               std::string_view strNetName, std::string_view strConnectAddress);
    // The current screen's update.
    void Update();

    // The switches: each deletes the current screen, makes the new one current and creates it.
    // The main menu first clears the command line's network mode.
    void ShowMainMenu();
    void ShowOptions();
    void ShowGameOptions();
    void ShowAudioOptions();
    void ShowVideoOptions();
    void ShowControls();
    void ShowCredits();
    void ShowMultiplayer();
    void ShowSaveLoad(bool bSave);
    void ShowLobby(bool bHost, bool bSkirmish);

    CMenuScreen* GetScreen() const { return m_pScreen; }
    // Whether the executable's file name (any letter case) contains "client".
    static bool IsClientExecutable(std::string_view strPath);
    bool IsOptionsOnly() const { return m_bOptionsOnly != 0; }
    ILobbySession& GetLobbySession() const;

    CSpriteAnimation m_LogoAnimation; // empty unless Start loaded the logo
    int32_t m_bOptionsOnly = 0;
    CMenuScreen* m_pScreen = nullptr; // owned

private:
    ILobbySession* m_pLobbySession;
    // Deletes the current screen, makes the new one current and calls its Create.
    void SetScreen(CMenuScreen* pScreen, const char* pszName);
};
