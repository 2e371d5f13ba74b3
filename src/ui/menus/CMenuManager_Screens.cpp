#include "ui/MenuLinks.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuScreen.h"

// The screens' own classes take these places as they arrive; until then each switch shows the
// common frame alone.

void CMenuManager::ShowMainMenu()
{
    if (g_MenuLinks.pfnClearNetMode != nullptr)
        g_MenuLinks.pfnClearNetMode();
    SetScreen(new CMenuScreen, "MainMenuScreen");
}

void CMenuManager::ShowOptions()
{
    SetScreen(new CMenuScreen, "OptionsScreen");
}

void CMenuManager::ShowCredits()
{
    SetScreen(new CMenuScreen, "CreditsScreen");
}

void CMenuManager::ShowMultiplayer()
{
    SetScreen(new CMenuScreen, "MultiplayerScreen");
}

void CMenuManager::ShowSaveLoad(bool)
{
    SetScreen(new CMenuScreen, "SaveLoadScreen");
}

void CMenuManager::ShowLobby(bool, bool)
{
    SetScreen(new CMenuScreen, "LobbyScreen");
}
