/*
 * Makes the menu's screens: every Show function constructs one screen on the heap and hands it to
 * SetScreen, which takes ownership, deletes the screen shown before and calls Create on the new
 * one. The constructors therefore run while the old screen still exists, and Create runs after it
 * is gone.
 */
#include "ui/MenuHost.h"
#include "ui/menus/CAudioOptionsScreen.h"
#include "ui/menus/CControlsScreen.h"
#include "ui/menus/CCreditsScreen.h"
#include "ui/menus/CGameOptionsScreen.h"
#include "ui/menus/CLobbyScreen.h"
#include "ui/menus/CMainMenuScreen.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMultiplayerScreen.h"
#include "ui/menus/COptionsScreen.h"
#include "ui/menus/CSaveLoadScreen.h"
#include "ui/menus/CVideoOptionsScreen.h"

void CMenuManager::ShowMainMenu()
{
    // Back in the main menu the command line's host or join request has been served.
    if (g_pMenuHost != nullptr)
        g_pMenuHost->ClearNetMode();
    SetScreen(new CMainMenuScreen, "MainMenuScreen");
}

void CMenuManager::ShowOptions()
{
    SetScreen(new COptionsScreen, "OptionsScreen");
}

void CMenuManager::ShowGameOptions()
{
    SetScreen(new CGameOptionsScreen, "GameOptionsScreen");
}

void CMenuManager::ShowAudioOptions()
{
    SetScreen(new CAudioOptionsScreen, "AudioOptionsScreen");
}

void CMenuManager::ShowVideoOptions()
{
    SetScreen(new CVideoOptionsScreen, "VideoOptionsScreen");
}

void CMenuManager::ShowControls()
{
    SetScreen(new CControlsScreen, "ControlsScreen");
}

void CMenuManager::ShowCredits()
{
    SetScreen(new CCreditsScreen, "CreditsScreen");
}

void CMenuManager::ShowMultiplayer()
{
    // GetLobbySession falls back to the absent session when the manager was made without one, so
    // the screen gets a reference to a real object either way.
    SetScreen(new CMultiplayerScreen(GetLobbySession()), "MultiplayerScreen");
}

void CMenuManager::ShowSaveLoad(bool bSave)
{
    SetScreen(new CSaveLoadScreen(bSave), "SaveLoadScreen");
}

void CMenuManager::ShowLobby(bool bHost, bool bSkirmish)
{
    SetScreen(new CLobbyScreen(bHost, bSkirmish, GetLobbySession()), "LobbyScreen");
}
