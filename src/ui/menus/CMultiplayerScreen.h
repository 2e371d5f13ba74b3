#pragma once

#include "ui/menus/CMenuScreen.h"

#include <string>

class CGUIEditWindow;
class ILobbySession;

// The multiplayer screen: Host and Join, each opening the lobby in that role; the player's name,
// shown and changed here (the "PlayerName" setting, through the lobby's session), which the players
// of a network game know each other by; and Back to the main menu.
class CMultiplayerScreen : public CMenuScreen
{
public:
    static constexpr int32_t ID_HOST = 1;
    static constexpr int32_t ID_JOIN = 2;
    static constexpr int32_t ID_NAME = 3;
    static constexpr int32_t ROW_HEIGHT = 55;

    explicit CMultiplayerScreen(ILobbySession& session) : m_Session(session) {}
    ~CMultiplayerScreen() override;
    void Create(CMenuManager* pManager) override;
    void OnButton(CGUIButtonWindow* pButton) override;
    // The name edit's listener: Enter stores the typed name (cut to 31 bytes), Escape keeps the old.
    void OnNameEdited(CGUIEditWindow* pEdit, bool bAccepted);

    CGUIButtonWindow* m_pNameButton = nullptr; // the column's
    CGUIEditWindow* m_pNameEdit = nullptr;     // one reference while open

private:
    void ShowName();

    ILobbySession& m_Session;
};
