#pragma once

#include "ui/CGUIWindow.h"
#include "ui/menus/CMenuScreen.h"
#include "ui/menus/ILobbySession.h"

#include <cstdint>
#include <string>
#include <vector>

class CGUIEditWindow;
class CGUIScrollWindow;

// The screen on which a game for several players is prepared: a network game this machine hosts,
// one it joins, or a skirmish (a hosted game nobody joins, with computer players). On opening it
// throws away any network session and makes its own (through the lobby session it is given, whose
// listener it is while it stands), shows the session's settings and player slots, lets the host
// change the settings and every player their own slot, publishes each change at once and redraws
// its texts after every change on either side. The host's Start checks the conditions and starts
// the game on every machine; a client's Ready toggles its readiness, and its game starts when the
// host's StartGame arrives.
//
// Texts received from the network (names, chat, host names) are shown without codes below 32, so
// nobody can forge colour blocks or lines in them.
//
// Main thread only; the session calls the listeners from its per-frame update.
class CLobbyScreen : public CMenuScreen, public ILobbyListener
{
public:
    // Command ids.
    static constexpr int32_t ID_NAME = 1;
    static constexpr int32_t ID_ADDRESS = 2;
    static constexpr int32_t ID_AREA = 3;
    static constexpr int32_t ID_CHAT = 6;
    static constexpr int32_t ID_START = 20; // Start on the host, Ready on a joining client
    static constexpr int32_t ID_NATION = 30;
    static constexpr int32_t ID_COLOR = 40;
    static constexpr int32_t ID_GAME_TYPE = 50;
    static constexpr int32_t ID_DIFFICULTY = 70;
    static constexpr int32_t ID_CONDITION = 80;
    static constexpr int32_t ID_LAN_SPEED = 90;
    static constexpr int32_t ID_DEFENDING = 200;
    static constexpr int32_t ID_ROW = 10000;
    static constexpr int32_t ID_AI_ALDOR = 11000;
    static constexpr int32_t ID_AI_TESMAR = 12000;
    static constexpr int32_t ID_AI_COLOR = 13000; // + 1000 x colour + slot
    static constexpr int32_t ID_SPEED_SLIDER = 70;
    static constexpr int32_t ID_DURATION_SLIDER = 80;

    static constexpr int32_t START_ROW_HEIGHT = 55;
    static constexpr int32_t START_Y = 440;
    static constexpr int32_t ROW_STEP = 30;
    static constexpr int32_t CHAT_LINES = 3;
    static constexpr size_t CHAT_UNITS = 127;
    static constexpr float MIN_GAME_SPEED = 0.25f;
    static constexpr float MIN_DURATION = 300.0f;
    static constexpr float DURATION_RANGE = 6900.0f;
    static constexpr int32_t DEFENDING_NAME_CHARS = 11;

    // An area this machine can play: its name, its number of players and whether each game type
    // has its script (known when the area list is built).
    struct SPlayableArea
    {
        std::string m_strName;
        int32_t m_nMaxPlayers = 0;
        bool m_abHasScript[4] = {};
        std::string m_strPicture;
    };

    CLobbyScreen(bool bHost, bool bSkirmish, ILobbySession& session)
        : m_bHost(bHost), m_bSkirmish(bSkirmish), m_Session(session)
    {
    }
    ~CLobbyScreen() override;

    // Builds the screen (the base's frame first), creates the session and refreshes.
    void Build(CMenuManager* pManager, bool bHost, bool bSkirmish);
    void Create(CMenuManager* pManager) override { Build(pManager, m_bHost, m_bSkirmish); }
    // Ends a session the host made unplayable (see StartMultiplayerGame).
    void Update() override;
    void OnButton(CGUIButtonWindow* pButton) override;
    void OnSlider(CGUISliderWindow* pSlider, float fValue) override;

    // Listeners of the session.
    void OnServerInfoChanged() override;
    void OnChat(int nSlot, const std::u16string& strText) override { AddChatLine(nSlot, strText); }
    void OnHostsEnumerated(const std::vector<SLobbyHost>& aHosts) override;
    void OnStartGame() override { StartMultiplayerGame(); }
    void AddChatLine(int nSlot, const std::u16string& strText);
    // Starts the game on this machine (the host after StartGame, a client when StartGame arrives);
    // false when it could not (the video settings, an area this machine does not have).
    bool StartMultiplayerGame();

    // Click handlers and edit listeners.
    void OnHostClicked(CGUIButtonWindow* pButton);
    void OnAreaChosen(CGUIButtonWindow* pButton);
    void OnNameEdited(CGUIEditWindow* pEdit, bool bAccepted);
    void OnAddressEdited(CGUIEditWindow* pEdit, bool bAccepted);
    void OnChatEdited(CGUIEditWindow* pEdit, bool bAccepted);

    // Publishes a change (host: the settings to all; client: its own record) and redraws.
    void SendSettings();
    void Refresh();

    // Whether the area has the game type's script (known for playable areas).
    bool HasGameTypeScript(const std::string& strArea, int32_t nGameType) const;
    // The playable area of that name (ignoring case), or null.
    const SPlayableArea* FindPlayableArea(const std::string& strArea) const;
    // Every area of the strategic map with more than one player and its area file, in the map's
    // order (the game state entered for the while).
    static std::vector<SPlayableArea> CollectPlayableAreas();
    // The areas this machine can play; on the host, their buttons in the area list (made once).
    void SetPlayableAreas(std::vector<SPlayableArea> aAreas);
    // The area's name for players: its "Menu_Multiplayer_AreaName_<name>" text, else the name.
    static std::u16string GetAreaDisplayName(const std::string& strArea);
    // A text received from the network, safe to compose into a line: codes below 32 left out.
    static std::u16string CleanReceivedText(const std::u16string& strText);

    bool m_bHost;
    bool m_bSkirmish;
    CGUIStaticTextWindow* m_pSpeedLabel = nullptr; // the column's
    CGUISliderWindow* m_pSpeedSlider = nullptr;    // the column's
    CGUIDropDownWindow* m_pDefendingDropDown = nullptr;
    CGUIStaticTextWindow* m_pDurationLabel = nullptr;
    CGUISliderWindow* m_pDurationSlider = nullptr;
    CGUIButtonWindow* m_pNameButton = nullptr;
    CGUIDropDownWindow* m_pNationDropDown = nullptr;
    CGUIDropDownWindow* m_pColourDropDown = nullptr;
    CGUIButtonWindow* m_pAreaButton = nullptr;
    CGUIDropDownWindow* m_pGameTypeDropDown = nullptr;
    CGUIButtonWindow* m_pAddressButton = nullptr;
    CGUIButtonWindow* m_pChatButton = nullptr;
    CGUIStaticTextWindow* m_pChatText = nullptr;      // one reference
    CGUIEditWindow* m_pChatEdit = nullptr;            // one reference while open
    CGUIStaticSpriteWindow* m_pAreaPicture = nullptr; // one reference
    CGUIButtonWindow* m_pStartButton = nullptr;
    bool m_bStarting = false;
    CGUIEditWindow* m_pNameEdit = nullptr;    // one reference while open
    CGUIEditWindow* m_pAddressEdit = nullptr; // one reference while open
    std::string m_strAddress;
    CGUIScrollWindow* m_pHostList = nullptr; // one reference
    // Over the empty host list: the search goes on, and where to type a host's address.
    CGUIStaticTextWindow* m_pHostListNote = nullptr; // one reference
    std::vector<CGUIButtonWindow*> m_vecHostButtons;
    std::vector<SLobbyHost> m_aHosts;          // index for index with the host buttons
    CGUIScrollWindow* m_pPlayerList = nullptr; // one reference
    std::vector<CGUIDropDownWindow*> m_vecPlayerRows;
    CGUIScrollWindow* m_pAreaList = nullptr; // one reference
    std::vector<CGUIButtonWindow*> m_vecAreaButtons;
    std::vector<SPlayableArea> m_aPlayableAreas;
    int32_t m_nAreaMaxPlayers = 0;
    int32_t m_nDifficulty = 1;
    CGUIDropDownWindow* m_pDifficultyDropDown = nullptr;
    CGUIDropDownWindow* m_pConditionDropDown = nullptr;
    CGUIDropDownWindow* m_pLanSpeedDropDown = nullptr;
    // The area whose picture shows (the picture is loaded again only when it changes).
    std::string m_strPictureArea;
    bool m_bPictureKnown = false;
    // The session's state as last read (Refresh reads it again).
    SLobbySettings m_Settings;
    SLobbySlot m_LocalPlayer;

private:
    CGUIScrollWindow* MakeList(const SAnchoredPoint& ptTopLeft, const SAnchoredPoint& ptBottomRight,
                               int32_t nUpY, int32_t nDownY);
    void CreateSession();
    void ReadSession();
    void RefreshHostControls();
    void RefreshPlayerRows();
    void RefreshAreaButtons();
    void RefreshAreaPicture();
    // The host's lobby opens with an area chosen, so that its player rows (and the empty ones
    // that take a computer player) show at once and Start has an area: the first area whose
    // script plays the game type, else the first of the list.
    void ChooseFirstArea();
    // The address button's label: the host's own address, or where a client searches.
    std::u16string AddressLabel() const;
    void OnStart();
    // Opens an edit inside the button (name or address).
    CGUIEditWindow* OpenEdit(CGUIButtonWindow* pButton, const std::u16string& strText,
                             void (CLobbyScreen::*pfnListener)(CGUIEditWindow*, bool));
    void CloseEdit(CGUIEditWindow*& pEdit);
    void ShowRefusal(const char* pszKey);
    void AddComputerPlayer();
    bool HasSession() const;
    bool HasServer() const;
    bool IsConnected() const;
    uint32_t PlayerColor(int32_t nColor) const;

    ILobbySession& m_Session;
    bool m_bListenersBound = false;
    bool m_bEndSession = false;
    bool m_bStartAreaApplied = false; // the automatic start's area was looked for
};
