/*
 * Runs the lobby in its three forms: hosting a network game, joining one, and a skirmish without
 * chat. Build creates the controls for the form, opens the session and registers the screen as its
 * listener. The session holds the real state; m_Settings and m_LocalPlayer are copies that a
 * handler refreshes with ReadSession, changes, and writes back. After a change the handlers
 * usually call SendSettings and then Refresh. The difficulty is the exception, being kept in the
 * screen alone. The destructor unhooks every control it holds and ends the session unless a game
 * is starting.
 */
#include "ui/menus/CLobbyScreen.h"

#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/LocalizedText.h"
#include "core/Math.h"
#include "platform/Clipboard.h"
#include "platform/TextCodePage.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIDropDownWindow.h"
#include "ui/CGUIEditWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUIScrollWindow.h"
#include "ui/CGUISliderWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/MenuHost.h"
#include "ui/UIServices.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/MenuBackground.h"
#include "ui/menus/MenuEdit.h"

#include <algorithm>
#include <cstdio>

using Platform::NarrowToUtf8;
using Platform::NarrowToWide;
using Platform::WideToNarrow;

namespace
{
constexpr const char* FRAMES_TEXTURE = "Overhead\\MainMenu\\Frames.tga";
constexpr const char* PANEL_TEXTURE = "Overhead\\MainMenu\\multiplayer_frames.tga";
// The chat button lies over the chat's lines; its bar's gold cap is 6 pixels wide, so the lines and
// the chat edit start clear of it, or the cap hides the first letter of every name.
constexpr int32_t CHAT_BUTTON_X = 10;
// Used by both the chat lines and the chat edit, so that what is typed lines up with what is
// shown.
constexpr int32_t CHAT_TEXT_X = CHAT_BUTTON_X + 6;
// The settings' column right of the panels, which are 607 wide: at 800 pixels it has the 190 beyond
// them, so its drop-downs take the menu button's look (cut at any width) and its sliders the short
// track.
constexpr int32_t SETTINGS_COLUMN_WIDTH = 190;

CGUIFont* UIFont()
{
    return g_pGUIManager != nullptr ? &g_pGUIManager->GetFont(CGUIManager::gfUI) : nullptr;
}

// Repeats while held, so a list keeps scrolling. The caller owns a reference and must release it.
CGUIButtonWindow* MakeArrow(CGUIWindow* pParent, int32_t nX, int32_t nY, int32_t nTop, int32_t nBottom)
{
    auto* pButton = new CGUIButtonWindow;
    const CSprite neutral(FRAMES_TEXTURE, 524, nTop, 550, nBottom);
    const CSpriteAnimation lit(CSprite(FRAMES_TEXTURE, 556, nTop, 582, nBottom));
    pButton->Create(pParent, SAnchoredPoint{nX, nY, SAnchoredPoint::apLEFT_TOP}, neutral, lit,
                    CSpriteAnimation(neutral), lit);
    pButton->m_bAutoRepeat = true;
    return pButton;
}
} // namespace

CLobbyScreen::~CLobbyScreen()
{
    // The session must not call a screen that is gone.
    if (m_bListenersBound)
        m_Session.SetListener(nullptr);
    // With m_bStarting set, the session has to outlive the screen and is left alone. Otherwise a
    // guest's search for hosts is stopped before the session itself is destroyed.
    if (!m_bStarting)
    {
        if (!m_bHost)
            m_Session.StopEnumHosts();
        m_Session.DestroySession();
    }
    // These items report to CMenuScreen::OnButton, so the handler is removed through the
    // base-class pointer it belongs to. The host and area buttons below have handlers of the
    // lobby's own class.
    for (CGUIDropDownWindow* pRow : m_vecPlayerRows)
    {
        for (CGUIButtonWindow* pItem : pRow->GetItems())
        {
            pItem->RemoveClickHandler(static_cast<CMenuScreen*>(this), &CMenuScreen::OnButton);
            pItem->GetHoverHandlers().RemoveAllOf(this);
        }
        pRow->Release();
    }
    for (CGUIButtonWindow* pButton : m_vecHostButtons)
    {
        pButton->RemoveClickHandler(this, &CLobbyScreen::OnHostClicked);
        pButton->GetHoverHandlers().RemoveAllOf(this);
        pButton->Release();
    }
    for (CGUIButtonWindow* pButton : m_vecAreaButtons)
    {
        pButton->RemoveClickHandler(this, &CLobbyScreen::OnAreaChosen);
        pButton->GetHoverHandlers().RemoveAllOf(this);
        pButton->Release();
    }
    // The three edits differ in their listener, which is found by comparing the pointer with the
    // members. It is removed before the focus is taken away, so that nothing set off by losing the
    // focus can call into a screen that is being destroyed.
    for (CGUIEditWindow** ppEdit : {&m_pNameEdit, &m_pAddressEdit, &m_pChatEdit})
        if (*ppEdit != nullptr)
        {
            (*ppEdit)->RemoveListener(this, *ppEdit == m_pNameEdit      ? &CLobbyScreen::OnNameEdited
                                            : *ppEdit == m_pAddressEdit ? &CLobbyScreen::OnAddressEdited
                                                                        : &CLobbyScreen::OnChatEdited);
            (*ppEdit)->SetFocus(false);
            (*ppEdit)->Release();
            *ppEdit = nullptr;
        }
    // The casts give the list one element type. Some pointers are null depending on the form: a
    // host has no host list or note, a guest no area list.
    for (CGUIWindow* pWindow :
         {static_cast<CGUIWindow*>(m_pChatText), static_cast<CGUIWindow*>(m_pAreaPicture),
          static_cast<CGUIWindow*>(m_pHostList), static_cast<CGUIWindow*>(m_pHostListNote),
          static_cast<CGUIWindow*>(m_pPlayerList), static_cast<CGUIWindow*>(m_pAreaList)})
        if (pWindow != nullptr)
            pWindow->Release();
}

// Makes an empty list with its arrows in the column at x 405. The list keeps the arrows through
// SetButtons, so the local references are released; the list itself goes to the caller, and the
// destructor releases it.
CGUIScrollWindow* CLobbyScreen::MakeList(const SAnchoredPoint& ptTopLeft, const SAnchoredPoint& ptBottomRight,
                                         int32_t nUpY, int32_t nDownY)
{
    auto* pList = new CGUIScrollWindow;
    pList->Create(m_pRoot, ptTopLeft, ptBottomRight);
    pList->SetScrollBar(
        CSprite(FRAMES_TEXTURE, 450, 450, 472, 482), CSprite(FRAMES_TEXTURE, 450, 450, 472, 451),
        CSprite(FRAMES_TEXTURE, 450, 450, 472, 485), CSprite(FRAMES_TEXTURE, 558, 61, 580, 94), 0, 0);
    CGUIButtonWindow* pUp = MakeArrow(m_pRoot, 405, nUpY, 20, 46);
    CGUIButtonWindow* pDown = MakeArrow(m_pRoot, 405, nDownY, 109, 135);
    pList->SetButtons(pUp, pDown);
    pUp->Release();
    pDown->Release();
    pList->SetScrollStep(ROW_STEP);
    // No rows yet; whoever fills the list has to set the height to match.
    pList->SetContentHeight(0);
    return pList;
}

// The order of the steps matters: the controls come first, then the session that reports to them,
// then the choice of area, and Refresh last. A skirmish is built as a host, since both flags are
// tested separately.
void CLobbyScreen::Build(CMenuManager* pManager, bool bHost, bool bSkirmish)
{
    CMenuScreen::Create(pManager);
    m_bHost = bHost;
    m_bSkirmish = bSkirmish;
    m_nDifficulty = g_pSettings != nullptr ? g_pSettings->GetInt("Options/Game/Difficulty", 1) : 1;
    // The setting may hold any number, but the drop-down has entries for 0 to 4 alone.
    m_nDifficulty = std::clamp(m_nDifficulty, 0, 4);

    SetMenuBackground(*this, "Overhead\\MainMenu\\multiBack.tga");
    // A skirmish has no chat, so its frames end above where the chat would be.
    auto* pFrames = new CGUIStaticSpriteWindow;
    pFrames->Create(m_pRoot, SAnchoredPoint{0, 0, SAnchoredPoint::apLEFT_TOP},
                    CSprite(PANEL_TEXTURE, 0, 0, 607, m_bSkirmish ? 442 : 600));
    pFrames->Release();

    CSprite defaultSprite;
    if (g_pGUIManager != nullptr)
        g_pGUIManager->GetDefaultSprite(defaultSprite);
    m_pAreaPicture = new CGUIStaticSpriteWindow;
    m_pAreaPicture->Create(m_pRoot, SAnchoredPoint{-180, 20, SAnchoredPoint::apRIGHT_TOP}, defaultSprite);
    m_pAreaPicture->m_bStretched = true;
    m_pAreaPicture->m_ptBottomRight = SAnchoredPoint{-30, 165, SAnchoredPoint::apRIGHT_TOP};
    m_pAreaPicture->SetHidden(true);

    m_pHintPanel->m_ptPos = SAnchoredPoint{65, -50, SAnchoredPoint::apLEFT_BOTTOM};
    m_pHintPanel->m_ptBottomRight = SAnchoredPoint{65, -10, SAnchoredPoint::apLEFT_BOTTOM};
    m_nFirstRowY = 120;
    // Measured from the right edge: on an 800 pixel screen the column starts at 610, just clear of
    // the 607 wide panels.
    m_nColumnX = -SETTINGS_COLUMN_WIDTH;
    SetButtonWidth(m_pBack, SETTINGS_COLUMN_WIDTH);
    m_pBack->m_ptPos.m_nX = -SETTINGS_COLUMN_WIDTH;
    // Host and guest share the ID and differ in the words, so both clicks end in OnStart.
    m_pStartButton =
        m_bHost ? AddMenuButton(GetLocalizedText("Menu_Multiplayer_Start"),
                                GetLocalizedText("Menu_Multiplayer_Start_Hint"), ID_START, START_ROW_HEIGHT)
                : AddMenuButton(GetLocalizedText("Menu_Multiplayer_Ready"),
                                GetLocalizedText("Menu_Multiplayer_Ready_Hint"), ID_START, START_ROW_HEIGHT);
    m_pStartButton->m_ptPos.m_nY = START_Y;
    m_pBack->SetHidden(false);

    // Each key needs a partner ending in _Hint in the text table, as the hint is looked up under
    // that name.
    auto item = [this](CGUIDropDownWindow* pDropDown, const std::string& strKey, int32_t nID)
    {
        return AddDropDownItem(pDropDown, GetLocalizedText(strKey.c_str()),
                               GetLocalizedText((strKey + "_Hint").c_str()), nID);
    };
    // Guests get none of these controls, so their pointers may be used only after a test or in
    // code that runs for a host.
    if (m_bHost)
    {
        if (!m_bSkirmish)
        {
            m_pLanSpeedDropDown =
                AddDropDown(std::u16string(), GetLocalizedText("Menu_Multiplayer_LanSpeed_Hint"), 50, true);
            for (int32_t i = 0; i < 2; ++i)
                item(m_pLanSpeedDropDown, "Menu_Multiplayer_LanSpeed" + std::to_string(i), ID_LAN_SPEED + i);
        }
        m_pDifficultyDropDown =
            AddDropDown(std::u16string(), GetLocalizedText("Menu_Options_Game_Difficulty_Hint"), 50, true);
        for (int32_t i = 0; i < 5; ++i)
            item(m_pDifficultyDropDown, "Menu_Options_Game_Difficulty" + std::to_string(i),
                 ID_DIFFICULTY + i);
        m_pSpeedSlider = AddSlider(GetLocalizedText("Menu_Multiplayer_GameSpeed_Hint"), ID_SPEED_SLIDER, 1.0f,
                                   &m_pSpeedLabel, 50, true);
        // The slider ends 67 below its row's top: the next row keeps clear of it.
        m_nFirstRowY += 20;
        m_pConditionDropDown =
            AddDropDown(std::u16string(), GetLocalizedText("Menu_Multiplayer_Condition_Hint"), 50, true);
        for (int32_t i = 0; i < 3; ++i)
            item(m_pConditionDropDown, "Menu_Multiplayer_Condition" + std::to_string(i), ID_CONDITION + i);
        // The next two share rows with the ones above: they show only for the game type that hides
        // those.
        m_nFirstRowY -= 75;
        // The starting value is OnSlider's formula turned round, so the handle stands where the
        // duration is 2400.
        m_pDurationSlider = AddSlider(GetLocalizedText("Menu_Multiplayer_Duration_Hint"), ID_DURATION_SLIDER,
                                      (2400.0f - MIN_DURATION) / DURATION_RANGE, &m_pDurationLabel, 50, true);
        // Gets no entries here, because they stand for players: OnButton reads an entry's ID as
        // ID_DEFENDING plus the slot number.
        m_pDefendingDropDown =
            AddDropDown(std::u16string(), GetLocalizedText("Menu_Multiplayer_Defending_Hint"), 54, true);
    }

    // The buttons and drop-downs added from here on are each given a place of their own straight
    // afterwards, so the column and row no longer decide where they stand.
    m_nColumnX = -270;
    m_pNameButton =
        AddMenuButton(std::u16string(), GetLocalizedText("Menu_Multiplayer_Name_Hint"), ID_NAME, 20);
    m_pNameButton->m_ptPos = SAnchoredPoint{12, 12, SAnchoredPoint::apLEFT_TOP};

    m_pNationDropDown =
        AddDropDown(std::u16string(), GetLocalizedText("Menu_Multiplayer_Race_Hint"), 20, true);
    m_pNationDropDown->SetPosition(SAnchoredPoint{12, 33, SAnchoredPoint::apLEFT_TOP});
    // The IDs count from 0 but the nations from 1: OnButton turns ID_NATION into nation 1 and
    // ID_NATION + 1 into nation 2.
    item(m_pNationDropDown, "Menu_Multiplayer_National_Aldor", ID_NATION);
    item(m_pNationDropDown, "Menu_Multiplayer_National_Tesmar", ID_NATION + 1);

    m_pColourDropDown =
        AddDropDown(std::u16string(), GetLocalizedText("Menu_Multiplayer_Color_Hint"), 20, true);
    m_pColourDropDown->SetPosition(SAnchoredPoint{12, 54, SAnchoredPoint::apLEFT_TOP});
    // The eight entries share the same words and are told apart by the colour of their label.
    // PlayerColor asks m_Session here before CreateSession has run, so the colours must be
    // available without a server or client.
    for (int32_t c = 0; c < 8; ++c)
    {
        CGUIButtonWindow* pItem =
            AddDropDownItem(m_pColourDropDown, GetLocalizedText("Menu_Multiplayer_Color"),
                            GetLocalizedText("Menu_Multiplayer_Color_Hint"), ID_COLOR + c);
        const uint32_t dwColor = PlayerColor(c);
        const uint32_t adwColors[CGUIButtonWindow::LABEL_COLORS] = {dwColor, dwColor, dwColor, dwColor};
        if (pItem != nullptr)
            pItem->SetTextColors(adwColors);
    }

    m_pGameTypeDropDown = AddDropDown(std::u16string(),
                                      GetLocalizedText(m_bHost ? "Menu_Multiplayer_Host_GameType_Hint"
                                                               : "Menu_Multiplayer_Join_GameType_Hint"),
                                      20, true);
    m_pGameTypeDropDown->SetPosition(SAnchoredPoint{316, 33, SAnchoredPoint::apLEFT_TOP});
    // A guest sees the game type but cannot open the drop-down; OnButton also refuses the change
    // without a server.
    m_pGameTypeDropDown->m_bInactive = !m_bHost;
    for (int32_t i = 0; i < 4; ++i)
        item(m_pGameTypeDropDown, "Menu_Multiplayer_GameType" + std::to_string(i), ID_GAME_TYPE + i);

    if (!m_bHost)
    {
        m_pAreaButton =
            AddMenuButton(std::u16string(), GetLocalizedText("Menu_Multiplayer_Join_Area_Hint"), ID_AREA, 20);
        m_pAreaButton->m_ptPos = SAnchoredPoint{316, 54, SAnchoredPoint::apLEFT_TOP};
        m_pAreaButton->m_bInactive = true;
    }

    // Created for a skirmish too and merely hidden, because AddChatLine writes to it without
    // testing the pointer.
    m_pChatText = new CGUIStaticTextWindow;
    m_pChatText->Create(m_pRoot, SAnchoredPoint{CHAT_TEXT_X, 455, SAnchoredPoint::apLEFT_TOP},
                        std::u16string(), UIFont());
    m_pChatText->m_bShadow = true;
    m_pChatText->m_bOutline = false;
    m_pChatButton =
        AddMenuButton(std::u16string(), GetLocalizedText("Menu_Multiplayer_Chat_Button_Hint"), ID_CHAT, 80);
    m_pChatButton->m_ptPos = SAnchoredPoint{CHAT_BUTTON_X, 455, SAnchoredPoint::apLEFT_TOP};
    if (m_bSkirmish)
    {
        m_pChatText->SetHidden(true);
        m_pChatButton->SetHidden(true);
    }

    const SAnchoredPoint ptListTop{15, 105, SAnchoredPoint::apLEFT_TOP};
    const SAnchoredPoint ptListBottom{429, 258, SAnchoredPoint::apLEFT_TOP};
    if (m_bHost)
    {
        m_pAreaList = MakeList(ptListTop, ptListBottom, 97, 237);
        SetPlayableAreas(CollectPlayableAreas());
    }
    else
    {
        m_pHostList = MakeList(ptListTop, ptListBottom, 97, 237);
        m_pHostListNote = new CGUIStaticTextWindow;
        m_pHostListNote->Create(m_pRoot, SAnchoredPoint{25, 115, SAnchoredPoint::apLEFT_TOP},
                                GetLocalizedText("Menu_Multiplayer_NoHosts"), UIFont());
        m_pHostListNote->SetWrapWidth(370);
        m_pHostListNote->m_bShadow = true;
        m_pHostListNote->m_bOutline = false;
        // A guest gathers the playable areas as well, although it has no list to choose from.
        SetPlayableAreas(CollectPlayableAreas());
    }
    m_pPlayerList = MakeList(SAnchoredPoint{15, 281, SAnchoredPoint::apLEFT_TOP},
                             SAnchoredPoint{429, 434, SAnchoredPoint::apLEFT_TOP}, 273, 413);

    // From here on the session can call this screen, so controls which its calls write to, such as
    // the chat text, have to exist already. It also fills m_strAddress.
    CreateSession();

    m_pAddressButton = AddMenuButton(
        std::u16string(),
        GetLocalizedText(m_bHost ? "Menu_Multiplayer_Your_IP_Hint" : "Menu_Multiplayer_Host_IP_Hint"),
        ID_ADDRESS, 20);
    m_pAddressButton->m_ptPos = SAnchoredPoint{316, 12, SAnchoredPoint::apLEFT_TOP};
    if (m_bSkirmish)
        m_pAddressButton->SetHidden(true);

    // Tested on the server and not on m_bHost, because creating the server may have failed.
    if (HasServer())
        ChooseFirstArea();
    Refresh();
}

// Drops any earlier session first, so it can be called again to start afresh. A host takes its own
// address from the new server; a guest needs the address beforehand in order to connect to it.
void CLobbyScreen::CreateSession()
{
    m_Session.DestroySession();
    if (m_bHost)
    {
        m_Session.CreateServer(m_bSkirmish);
        m_strAddress = m_Session.GetHostAddress();
    }
    else
    {
        m_strAddress = m_Session.GetConnectAddress();
        m_Session.CreateClient(m_strAddress);
    }
    m_Session.SetListener(this);
    // Tells the destructor that there is a listener to take back.
    m_bListenersBound = true;
}

bool CLobbyScreen::HasServer() const
{
    return m_Session.HasServer();
}

bool CLobbyScreen::IsConnected() const
{
    return m_Session.IsConnected();
}

bool CLobbyScreen::HasSession() const
{
    return HasServer() || m_Session.HasClient();
}

uint32_t CLobbyScreen::PlayerColor(int32_t nColor) const
{
    return m_Session.GetPlayerColor(nColor);
}

// Overwrites both copies, so changes not yet handed over with SetSettings or SetLocalPlayer are
// lost. Handlers call it before they change anything; otherwise they would write back old values
// over what other players have changed since.
void CLobbyScreen::ReadSession()
{
    m_Settings = SLobbySettings{};
    m_LocalPlayer = SLobbySlot{};
    m_Settings = m_Session.GetSettings();
    m_LocalPlayer = m_Session.GetLocalPlayer();
}

void CLobbyScreen::SendSettings()
{
    m_Session.SendSettings();
}

// Works on m_Settings as it stands, so the caller has to have read the session first. Gone slots
// still count towards the area's limit here.
void CLobbyScreen::AddComputerPlayer()
{
    const int32_t nCount = static_cast<int32_t>(m_Settings.m_aSlots.size());
    if (nCount >= m_nAreaMaxPlayers)
        return;
    // The new player's number (and colour): the first gone slot's, so a freed colour is reused.
    int32_t k = nCount;
    // Slot 0 is left out of the search. With four slots and slot 2 gone, k is 2; with none gone it
    // is 4, the number after the last.
    if (nCount > 1)
        for (int32_t n = 1; n < nCount; ++n)
            if (m_Settings.m_aSlots[static_cast<size_t>(n)].m_bGone)
            {
                k = n;
                break;
            }
    char szKey[64];
    std::snprintf(szKey, sizeof(szKey), "Menu_Multiplayer_AIPlayerName%d", static_cast<int>(k));
    const std::string strName = CutPlayerName(WideToNarrow(GetLocalizedText(szKey)));
    // There are eight colours, so the numbers wrap: player 9 would get colour 1.
    m_Session.AddComputerPlayer(strName, k % 8);
}

// Reads the group and the slot out of the button's ID. The range tests rely on the bases rising in
// the order they are tested. Leaving the chain normally publishes the change and refreshes the
// controls; each early return skips both.
void CLobbyScreen::OnButton(CGUIButtonWindow* pButton)
{
    const int32_t nID = GetMenuID(pButton);
    ReadSession();
    const int32_t nCount = static_cast<int32_t>(m_Settings.m_aSlots.size());
    const bool bServer = HasServer();
    // Cleared for a choice that concerns this screen alone and need not be sent.
    bool bPublish = true;

    if (nID >= ID_DEFENDING && nID < ID_ROW)
    {
        const int32_t n = nID - ID_DEFENDING;
        // An entry may be older than the player list, so the slot is checked against the state
        // just read.
        if (!bServer || n >= nCount)
            return;
        m_Settings.m_nDefendingPlayer = n;
        m_Session.SetSettings(m_Settings);
    }
    else if (nID >= ID_ROW && nID < ID_AI_ALDOR)
    {
        const int32_t n = nID - ID_ROW;
        if (!bServer)
            return;
        // A click on a filled row toggles the player between taking part and gone; a click on a
        // row past the last slot adds a computer player.
        if (n < nCount)
        {
            SLobbySlot& slot = m_Settings.m_aSlots[static_cast<size_t>(n)];
            // Slot 0 cannot be removed, nor can a human who is not connected be toggled. A
            // computer player can be brought back by a second click.
            if (n == 0 || (!slot.m_bComputer && !slot.m_bConnected))
                return;
            slot.m_bGone = !slot.m_bGone;
            m_Session.SetSettings(m_Settings);
        }
        else
            AddComputerPlayer();
    }
    else if (nID >= ID_AI_ALDOR && nID < ID_AI_COLOR)
    {
        // The slot is the ID's last three digits, which requires the two nation bases to be
        // multiples of 1000 and the slots to stay below 1000.
        const int32_t n = nID % 1000;
        if (!bServer || n >= nCount || !m_Settings.m_aSlots[static_cast<size_t>(n)].m_bComputer)
            return;
        m_Settings.m_aSlots[static_cast<size_t>(n)].m_nNation = nID < ID_AI_TESMAR ? 1 : 2;
        m_Session.SetSettings(m_Settings);
    }
    else if (nID >= ID_AI_COLOR && nID < ID_AI_COLOR + 8000)
    {
        // Colour and slot share one number: an offset of 3002 means colour 3 for slot 2. Eight
        // colours of 1000 IDs each make the range of 8000.
        const int32_t c = (nID - ID_AI_COLOR) / 1000;
        const int32_t n = (nID - ID_AI_COLOR) % 1000;
        if (!bServer || n >= nCount || !m_Settings.m_aSlots[static_cast<size_t>(n)].m_bComputer)
            return;
        m_Settings.m_aSlots[static_cast<size_t>(n)].m_nColor = c;
        m_Session.SetSettings(m_Settings);
    }
    else
        switch (nID)
        {
        case ID_NAME:
            // A second click while the edit is open must not open another one, as the member can
            // hold just one.
            if (m_pNameEdit == nullptr)
                m_pNameEdit = OpenEdit(m_pNameButton, NarrowToWide(m_LocalPlayer.m_strName),
                                       &CLobbyScreen::OnNameEdited);
            return;
        case ID_ADDRESS:
            // A host cannot change its address, so the click copies it to the clipboard; for a
            // guest it opens an edit with the address to connect to.
            if (m_bHost)
                Platform::SetClipboardText(NarrowToUtf8(m_strAddress).c_str());
            else if (m_pAddressEdit == nullptr)
                m_pAddressEdit =
                    OpenEdit(m_pAddressButton, NarrowToWide(m_strAddress), &CLobbyScreen::OnAddressEdited);
            return;
        case ID_CHAT:
            // A guest must be connected before it can chat. The edit stands apart below the lines,
            // so it is made here and not by OpenEdit, which replaces a button.
            if (m_pChatEdit == nullptr && (m_bHost || IsConnected()))
            {
                m_pChatEdit = new CGUIEditWindow;
                m_pChatEdit->Create(m_pRoot, SAnchoredPoint{CHAT_TEXT_X, 515, SAnchoredPoint::apLEFT_TOP},
                                    350, std::u16string(), UIFont());
                m_pChatEdit->m_bShadow = true;
                m_pChatEdit->m_bOutline = false;
                m_pChatEdit->AddListener(this, &CLobbyScreen::OnChatEdited);
                m_pChatEdit->SetFocus(true);
                SetHint(GetLocalizedText("Menu_Multiplayer_Chat_Button_Active_Hint"));
            }
            return;
        case ID_START:
            OnStart();
            return;
        case ID_NATION:
        case ID_NATION + 1:
            m_LocalPlayer.m_nNation = nID - ID_NATION + 1;
            m_Session.SetLocalPlayer(m_LocalPlayer);
            break;
        case ID_GAME_TYPE:
        case ID_GAME_TYPE + 1:
        case ID_GAME_TYPE + 2:
        case ID_GAME_TYPE + 3:
            if (!bServer)
                return;
            m_Settings.m_nGameType = nID - ID_GAME_TYPE;
            m_Session.SetSettings(m_Settings);
            break;
        case ID_DIFFICULTY:
        case ID_DIFFICULTY + 1:
        case ID_DIFFICULTY + 2:
        case ID_DIFFICULTY + 3:
        case ID_DIFFICULTY + 4:
            // Kept in the screen and not in the session's settings, hence nothing to publish;
            // Refresh still runs to show it.
            m_nDifficulty = nID - ID_DIFFICULTY;
            bPublish = false;
            break;
        case ID_CONDITION:
        case ID_CONDITION + 1:
        case ID_CONDITION + 2:
            if (!bServer)
                return;
            m_Settings.m_nCondition = nID - ID_CONDITION;
            m_Session.SetSettings(m_Settings);
            break;
        case ID_LAN_SPEED:
        case ID_LAN_SPEED + 1:
            if (!bServer)
                return;
            m_Settings.m_nNetworkSpeed = nID - ID_LAN_SPEED;
            m_Session.SetSettings(m_Settings);
            break;
        case ID_BACK:
            // Opened straight from the command line's -host or -connect, the lobby leads to the main
            // menu, which forgets that network mode: a player who changed their mind still has
            // the game.
            if (m_bSkirmish || (g_pMenuHost != nullptr && g_pMenuHost->GetNetMode() != 0))
                m_pManager->ShowMainMenu();
            else
                m_pManager->ShowMultiplayer();
            return; // the switch deleted this screen
        default:
            // Any other ID is ignored without sending or refreshing anything.
            if (nID >= ID_COLOR && nID < ID_COLOR + 8)
            {
                m_LocalPlayer.m_nColor = nID - ID_COLOR;
                m_Session.SetLocalPlayer(m_LocalPlayer);
                break;
            }
            return;
        }
    if (bPublish)
        SendSettings();
    Refresh();
}

// Only a server may change the values; a guest's call does no more than refresh. The slider's 0 to
// 1 is spread over the allowed range: 0 gives MIN_GAME_SPEED, 1 the session's maximum, 0.5 the
// speed halfway between them.
void CLobbyScreen::OnSlider(CGUISliderWindow* pSlider, float fValue)
{
    if (HasServer())
    {
        ReadSession();
        const float v = std::clamp(fValue, 0.0f, 1.0f);
        if (pSlider == m_pSpeedSlider)
        {
            const float fMax = m_Session.GetMaxGameSpeed();
            m_Settings.m_fGameSpeed = MIN_GAME_SPEED + v * (fMax - MIN_GAME_SPEED);
        }
        else if (pSlider == m_pDurationSlider)
            m_Settings.m_fDuration = MIN_DURATION + DURATION_RANGE * v;
        m_Session.SetSettings(m_Settings);
        SendSettings();
    }
    // Brings the labels in line with the new value.
    Refresh();
}

// The caller must store the result in the matching member, since the null tests in OnButton and
// the clean-up in the destructor go by it.
CGUIEditWindow* CLobbyScreen::OpenEdit(CGUIButtonWindow* pButton, const std::u16string& strText,
                                       void (CLobbyScreen::*pfnListener)(CGUIEditWindow*, bool))
{
    CGUIEditWindow* pEdit = OpenButtonEdit(pButton, strText);
    pEdit->AddListener(this, pfnListener);
    SetHint(GetLocalizedText("Menu_Edit_Active_Hint"));
    return pEdit;
}

// Takes the member itself by reference: OnButton opens a new edit only while the member is null,
// so closing has to be able to reset it.
void CLobbyScreen::CloseEdit(CGUIEditWindow*& pEdit)
{
    CloseButtonEdit(pEdit);
}

// Called both when the name is accepted and when it is given up. The edit closes either way, and
// only after its text has been read.
void CLobbyScreen::OnNameEdited(CGUIEditWindow* pEdit, bool bAccepted)
{
    SetHint(std::u16string());
    if (bAccepted)
    {
        ReadSession();
        std::string strName = WideToNarrow(pEdit->GetTypedText());
        strName = CutPlayerName(strName);
        m_LocalPlayer.m_strName = strName;
        m_Session.SetLocalPlayer(m_LocalPlayer);
        // The name goes to two places, the local player's slot data and the session's own player
        // name, which have to stay the same.
        m_Session.SetPlayerName(strName);
    }
    if (pEdit == m_pNameEdit)
        CloseEdit(m_pNameEdit);
    SendSettings();
    Refresh();
}

// Unlike the name's edit, this one stays open after a line is accepted and is only emptied, so the
// player can go on typing. Giving up closes it.
void CLobbyScreen::OnChatEdited(CGUIEditWindow* pEdit, bool bAccepted)
{
    SetHint(std::u16string());
    if (bAccepted)
    {
        std::u16string strText = pEdit->GetTypedText();
        // The limit counts UTF-16 units, not characters, so a character outside the basic plane
        // uses two of them.
        if (strText.size() > CHAT_UNITS)
        {
            // Never split a surrogate pair.
            size_t n = CHAT_UNITS;
            if (strText[n - 1] >= 0xD800 && strText[n - 1] < 0xDC00)
                --n;
            strText.resize(n);
        }
        // The host adds its own line as slot 0 itself; a guest's line is sent and not added here.
        if (m_bHost)
            AddChatLine(0, strText);
        if (m_bHost || IsConnected())
            m_Session.SendChat(strText);
        pEdit->SetText(std::u16string());
    }
    else if (pEdit == m_pChatEdit)
        CloseEdit(m_pChatEdit);
    SendSettings();
    Refresh();
}

// Drops control characters, among them the \x01 that marks colours and the line feed that ends a
// chat line. Without this a name or message could recolour the chat or break the line count in
// AddChatLine.
std::u16string CLobbyScreen::CleanReceivedText(const std::u16string& strText)
{
    std::u16string strClean;
    strClean.reserve(strText.size());
    for (char16_t c : strText)
        if (c >= 32)
            strClean.push_back(c);
    return strClean;
}

// Builds a line of the form \x01r,g,b\x01name\x01\x01: text and a line feed, with the player's
// colour before the name; 0xFFFF8000 is written as 255,128,0. Calls ReadSession, so a caller loses
// changes it has not yet handed to the session.
void CLobbyScreen::AddChatLine(int nSlot, const std::u16string& strText)
{
    ReadSession();
    std::u16string strName;
    // A slot outside the list gives a white line with an empty name.
    uint32_t dwColor = 0xFFFFFFFFu;
    if (nSlot >= 0 && nSlot < static_cast<int>(m_Settings.m_aSlots.size()))
    {
        const SLobbySlot& slot = m_Settings.m_aSlots[static_cast<size_t>(nSlot)];
        strName = CleanReceivedText(NarrowToWide(slot.m_strName));
        dwColor = PlayerColor(slot.m_nColor);
    }
    char szColor[48];
    std::snprintf(szColor, sizeof(szColor), "%u,%u,%u", static_cast<unsigned>((dwColor >> 16) & 0xFF),
                  static_cast<unsigned>((dwColor >> 8) & 0xFF), static_cast<unsigned>(dwColor & 0xFF));
    std::u16string strLine;
    strLine += u'\x01';
    strLine += NarrowToWide(szColor);
    strLine += u'\x01';
    strLine += strName;
    strLine += u"\x01\x01: ";
    strLine += CleanReceivedText(strText);
    strLine += u'\n';

    std::u16string strChat = m_pChatText->GetText();
    // Each line ends in one line feed, so counting them counts the lines. The oldest go until
    // there is room, and after the new line at most CHAT_LINES remain.
    while (std::count(strChat.begin(), strChat.end(), u'\n') >= CHAT_LINES)
        strChat.erase(0, strChat.find(u'\n') + 1);
    strChat += strLine;
    m_pChatText->SetText(strChat);
}

// Takes the key of a text, not the text itself: the trace gets the key, the message box the
// localized words. Without a GUI manager the trace is all that is left.
void CLobbyScreen::ShowRefusal(const char* pszKey)
{
    DebugTrace("Lobby refused: %s\n", pszKey);
    if (g_pGUIManager != nullptr)
        g_pGUIManager->ShowMessageBox(std::u16string(), GetLocalizedText(pszKey), 1);
}
