// The lobby's texts and lists, redrawn from the session's settings after every change, and the
// areas the host may choose.

#include "ui/menus/CLobbyScreen.h"

#include "core/AppHost.h"
#include "core/CSettings.h"
#include "core/CStringTable.h"
#include "core/CoreServices.h"
#include "core/LocalizedText.h"
#include "core/PlainName.h"
#include "platform/FileSystem.h"
#include "platform/TextCodePage.h"
#include "render/D3DWrapper.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/ScriptServices.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIDropDownWindow.h"
#include "ui/CGUIEditWindow.h"
#include "ui/CGUIFrameWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIScrollWindow.h"
#include "ui/CGUISliderWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/MenuHost.h"
#include "ui/MultiplayerScripts.h"
#include "ui/UIServices.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/SavePreview.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

using Platform::NarrowToUtf8;
using Platform::NarrowToWide;
using Platform::WideToNarrow;

namespace
{
constexpr const char* BUTTON_TEXTURE = "Overhead\\MainMenu\\Button.tga";
constexpr const char* FRAMES_TEXTURE = "Overhead\\MainMenu\\Frames.tga";
constexpr int32_t AREA_PICTURE_SIDE = 256;

// The result is null until the GUI manager exists, so it is fetched anew at each use and not kept
// in a static.
CGUIFont* UIFont()
{
    return g_pGUIManager != nullptr ? &g_pGUIManager->GetFont(CGUIManager::gfUI) : nullptr;
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    // The sizes have to be compared first: std::equal walks b for as many characters as a has and
    // would read past the end of a shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// A key's text with its one "%s" or "%d" filled, as the text table's wide format would.
std::u16string KeyWithValue(const char* pszKey, const std::u16string& strValue)
{
    // Only one conversion is filled, the first kind found in the order of the list. "%ls" needs
    // its own entry because it does not contain "%s". With the value "High", a text "Level: %d"
    // becomes "Level: High": the value is already text, so the conversion's type plays no part. A
    // text without a conversion comes back unchanged and the value is dropped.
    std::u16string strText = GetLocalizedText(pszKey);
    for (const char16_t* pszConversion : {u"%s", u"%ls", u"%d"})
    {
        const size_t nAt = strText.find(pszConversion);
        if (nAt != std::u16string::npos)
            return strText.replace(nAt, std::char_traits<char16_t>::length(pszConversion), strValue);
    }
    return strText;
}

std::u16string NationText(int32_t nNation)
{
    // Only 1 selects Aldor; every other number, an unexpected one included, reads as Tesmar.
    return GetLocalizedText(nNation == 1 ? "Menu_Multiplayer_National_Aldor"
                                         : "Menu_Multiplayer_National_Tesmar");
}

void SetAllColors(CGUIButtonWindow* pButton, uint32_t dwColor)
{
    // A button keeps one label colour for each of its states. Filling them all with the same value
    // keeps a player's colour steady whatever state the button is in.
    const uint32_t adwColors[CGUIButtonWindow::LABEL_COLORS] = {dwColor, dwColor, dwColor, dwColor};
    pButton->SetTextColors(adwColors);
}

void PushGameState()
{
    // Each call needs a matching PopGameState on every way out of the caller. Both do nothing
    // without a menu host, so the pair stays balanced then too.
    if (g_pMenuHost != nullptr)
        g_pMenuHost->PushState(askGAME);
}

void PopGameState()
{
    if (g_pMenuHost != nullptr)
        g_pMenuHost->PopState();
}

// The area's picture as a texture of its own with every pixel opaque; null when the picture
// cannot be read or is not 256 x 256 pixels of 32 bits.
IDirect3DTexture9* LoadAreaPicture(const std::string& strPicture)
{
    // The copy is needed because the pixels are changed below, which must not touch a texture that
    // others draw. The caller gets the one reference and has to release it.
    IDirect3DTexture9* pTexture = CopyPictureTexture(strPicture.c_str());
    if (pTexture == nullptr)
        return nullptr;
    D3DSURFACE_DESC desc = {};
    D3DLOCKED_RECT locked = {};
    // The tests run in this order because of the short circuit: the lock is tried last, so
    // whenever one of them fails the texture is not locked and a plain Release is enough. The
    // loops below rely on exactly this size and format, four bytes to a pixel.
    if (FAILED(pTexture->GetLevelDesc(0, &desc)) || desc.Width != AREA_PICTURE_SIDE ||
        desc.Height != AREA_PICTURE_SIDE || desc.Format != D3DFMT_A8R8G8B8 ||
        FAILED(pTexture->LockRect(0, &locked, nullptr, 0)))
    {
        pTexture->Release();
        return nullptr;
    }
    for (int32_t y = 0; y < AREA_PICTURE_SIDE; ++y)
    {
        // Rows are found through the pitch and not through 256 x 4 bytes, since Direct3D may pad
        // each row of a locked surface. Setting the top byte makes the pixel opaque and leaves its
        // colour: 0x00204060 becomes 0xFF204060.
        auto* pRow = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (int32_t x = 0; x < AREA_PICTURE_SIDE; ++x)
            pRow[x] |= 0xFF000000u;
    }
    pTexture->UnlockRect(0);
    return pTexture;
}
} // namespace

std::vector<CLobbyScreen::SPlayableArea> CLobbyScreen::CollectPlayableAreas()
{
    std::vector<SPlayableArea> aAreas;
    // There must be no return between this and PopGameState below, or the game state would stay on
    // the stack. Areas that do not qualify are therefore passed over with continue.
    PushGameState();
    // Read only after the game state is entered, so that the pointer is the one that belongs to
    // that state. If it is null, the result is an empty list.
    const CGlobalWorld* pGlobalWorld = g_pGlobalWorld;
    if (pGlobalWorld != nullptr)
        for (int i = 0; i < pGlobalWorld->GetAreaCount(); ++i)
        {
            const CArea* pArea = pGlobalWorld->GetArea(i);
            const std::string& strName = pArea->GetName();
            // The name becomes part of a file path, so IsPlainName has to come before FileExists:
            // a name it refuses never reaches the file system. An area for one player, or with no
            // player count, is dropped before either check.
            if (pArea->m_nMaxPlayers <= 1 || !IsPlainName(strName) ||
                !Platform::FileExists("Data/Areas/" + strName + "/" + strName + ".are"))
                continue;
            SPlayableArea area;
            area.m_strName = strName;
            // With the test above this leaves 2 to 10 players; an area made for 16 counts as one
            // for 10. The number later sets how many player rows the lobby shows.
            area.m_nMaxPlayers = static_cast<int32_t>(std::min<uint32_t>(pArea->m_nMaxPlayers, 10));
            // Only the picture's name is kept here. The picture itself is loaded by
            // RefreshAreaPicture when the area is chosen.
            area.m_strPicture = pArea->m_strMapColor;
            for (int nType = 0; nType < MULTIPLAYER_GAME_TYPES; ++nType)
            {
                // The script files are looked up once, here, so that HasGameTypeScript can answer
                // from memory at every refresh. m_abHasScript has four places, so
                // MULTIPLAYER_GAME_TYPES must not grow beyond four without it.
                const std::string strScript = GetMultiplayerScriptPath(pGlobalWorld, strName, nType);
                area.m_abHasScript[nType] = !strScript.empty() && Platform::FileExists(strScript);
            }
            aAreas.push_back(std::move(area));
        }
    PopGameState();
    return aAreas;
}

const CLobbyScreen::SPlayableArea* CLobbyScreen::FindPlayableArea(const std::string& strArea) const
{
    // A plain walk through the list is enough for its size. The pointer returned points into
    // m_aPlayableAreas and is void once SetPlayableAreas replaces that list.
    for (const SPlayableArea& area : m_aPlayableAreas)
        if (EqualsNoCase(area.m_strName, strArea))
            return &area;
    return nullptr;
}

bool CLobbyScreen::HasGameTypeScript(const std::string& strArea, int32_t nGameType) const
{
    const SPlayableArea* pArea = FindPlayableArea(strArea);
    // The game type comes from the session's settings and may be out of range, so both bounds are
    // tested before it is used as an index. An area this machine does not have gives false for
    // every type.
    return pArea != nullptr && nGameType >= 0 && nGameType < MULTIPLAYER_GAME_TYPES &&
           pArea->m_abHasScript[nGameType];
}

std::u16string CLobbyScreen::GetAreaDisplayName(const std::string& strArea)
{
    const std::string strKey = "Menu_Multiplayer_AreaName_" + strArea;
    const CStringTable* pTable = GetLocalizedTextTable();
    // The table is asked first because most of the key is made from the area's name, and an area
    // need not have a text. Without one, players see the plain area name.
    if (pTable != nullptr && pTable->HasText(strKey.c_str()))
        return GetLocalizedText(strKey.c_str());
    return NarrowToWide(strArea);
}

void CLobbyScreen::SetPlayableAreas(std::vector<SPlayableArea> aAreas)
{
    // The areas are stored even where no buttons are made: a client has no list of its own to
    // choose from but still needs them to name the host's area, check its scripts and find its
    // picture. Once there are buttons, a later call replaces the areas and leaves the buttons as
    // they are.
    m_aPlayableAreas = std::move(aAreas);
    if (m_pAreaList == nullptr || !m_vecAreaButtons.empty())
        return;
    const CSprite neutral(BUTTON_TEXTURE, 0, 0, 380, 20);
    const CSpriteAnimation anim(neutral);
    const CStringTable* pTable = GetLocalizedTextTable();
    for (size_t k = 0; k < m_aPlayableAreas.size(); ++k)
    {
        const SPlayableArea& area = m_aPlayableAreas[k];
        auto* pButton = new CGUIButtonWindow;
        pButton->Create(m_pAreaList,
                        SAnchoredPoint{0, ROW_STEP * static_cast<int32_t>(k), SAnchoredPoint::apLEFT_TOP},
                        neutral, anim, anim, anim);
        pButton->m_bPixelExact = false;
        std::u16string strLabel;
        // The "%s" below takes a narrow string, so the display name is converted back first. It is
        // held in a variable because the call gets only a pointer to its characters.
        const std::string strName = WideToNarrow(GetAreaDisplayName(area.m_strName));
        // The arguments come in threes, a placeholder, its format and its value, and end with a
        // null pointer. They are variadic, so each value must have exactly the type its format
        // names; hence the cast to int.
        TextFormat(strLabel, "Menu_Multiplayer_AreaButton", "@AREA@", "%s", strName.c_str(), "@PLAYERS@",
                   "%d", static_cast<int>(area.m_nMaxPlayers), nullptr);
        pButton->SetText(strLabel, UIFont(), true, false);
        const std::string strHintKey = "Menu_Multiplayer_AreaDescription_" + area.m_strName;
        const std::u16string strHint = pTable != nullptr && pTable->HasText(strHintKey.c_str())
                                           ? GetLocalizedText(strHintKey.c_str())
                                           : std::u16string();
        // The tag carries what OnAreaChosen and the refresh need, the area's real name and its
        // number of players, so neither has to read the label, which may be translated. The id -1
        // matches none of the command ids.
        pButton->SetUserData(new CNamedMenuTag(-1, strHint, area.m_strName, area.m_nMaxPlayers));
        pButton->GetHoverHandlers().Add(static_cast<CMenuScreen*>(this), &CMenuScreen::OnHintHover);
        pButton->AddClickHandler(this, &CLobbyScreen::OnAreaChosen);
        m_vecAreaButtons.push_back(pButton);
    }
    // The scroll range follows from the number of buttons: 12 areas at 30 each make a height of
    // 360.
    m_pAreaList->SetContentHeight(ROW_STEP * static_cast<int32_t>(m_aPlayableAreas.size()));
}

void CLobbyScreen::OnAreaChosen(CGUIButtonWindow* pButton)
{
    // Called for a click on an area button, and directly by ChooseFirstArea and the automatic
    // start, so all three take the same path. A button without a named tag, or a lobby without a
    // server, changes nothing.
    const auto* pTag = dynamic_cast<const CNamedMenuTag*>(pButton->GetUserData());
    if (pTag == nullptr || !HasServer())
        return;
    // The settings are read again before they are changed, because they are written back whole
    // below; a stale copy would undo what changed in the session since the last read.
    ReadSession();
    m_Settings.m_strArea = pTag->m_strName.substr(0, 255);
    // RefreshPlayerRows makes at least this many rows, so it has to be set before the Refresh at
    // the end.
    m_nAreaMaxPlayers = pTag->m_nValue;
    if (g_pMenuHost != nullptr && g_pMenuHost->GetNetMode() == 1)
        m_Session.ReportMaxPlayers(m_nAreaMaxPlayers);
    // When the new area has no script for the current game type, the lowest type that has one is
    // taken. With type 0 set and scripts for types 2 and 3 only, the type becomes 2. If the area
    // has no script at all, the type stays as it was.
    if (!HasGameTypeScript(m_Settings.m_strArea, m_Settings.m_nGameType))
        for (int32_t nType = 0; nType < MULTIPLAYER_GAME_TYPES; ++nType)
            if (HasGameTypeScript(m_Settings.m_strArea, nType))
            {
                m_Settings.m_nGameType = nType;
                break;
            }
    // The order matters: m_Settings is only a copy, which Refresh reads anew from the session. The
    // change must be stored in the session first, or it would be neither published nor shown.
    m_Session.SetSettings(m_Settings);
    SendSettings();
    Refresh();
}

void CLobbyScreen::ChooseFirstArea()
{
    ReadSession();
    // An area already chosen is kept, so calling this again does no harm. Without area buttons, as
    // on a client or when no area is playable, nothing is chosen.
    if (!m_Settings.m_strArea.empty() || m_vecAreaButtons.empty())
        return;
    // The first button is the fallback when no area has the script. OnAreaChosen then moves to a
    // game type this area does have, if there is one.
    CGUIButtonWindow* pChosen = m_vecAreaButtons.front();
    for (CGUIButtonWindow* pButton : m_vecAreaButtons)
    {
        const auto* pTag = dynamic_cast<const CNamedMenuTag*>(pButton->GetUserData());
        if (pTag != nullptr && HasGameTypeScript(pTag->m_strName, m_Settings.m_nGameType))
        {
            pChosen = pButton;
            break;
        }
    }
    OnAreaChosen(pChosen);
}

void CLobbyScreen::OnServerInfoChanged()
{
    // The host passes the change on to the other machines before it redraws its own screen; a
    // client only redraws.
    if (m_bHost)
        SendSettings();
    Refresh();
    // An automatic test start: the host starts once its one client is ready, which the client is
    // as soon as it can be.
    if (g_pSettings == nullptr || !g_pSettings->GetBool("Debug/StartMP", false))
        return;
    ReadSession();
    if (m_bHost)
    {
        // The settings' start area, once, when it is playable here; else the area the lobby
        // opened with.
        if (!m_bStartAreaApplied)
        {
            // Set before the search, so that a start area which is not playable here is not looked
            // for again at every notification, and a later choice by hand is not overridden.
            m_bStartAreaApplied = true;
            const CStr strStart = g_pSettings->GetString("Debug/StartArea", "");
            for (CGUIButtonWindow* pButton : m_vecAreaButtons)
            {
                const auto* pTag = dynamic_cast<const CNamedMenuTag*>(pButton->GetUserData());
                if (pTag != nullptr && strcasecmp(pTag->m_strName.c_str(), strStart.GetString()) == 0)
                {
                    OnAreaChosen(pButton);
                    ReadSession();
                    break;
                }
            }
        }
        const bool bStarted = m_Session.IsGameStarted();
        // Exactly two slots are wanted, the host in slot 0 and the client in slot 1. The started
        // flag keeps further notifications from pressing Start again.
        if (m_Settings.m_aSlots.size() == 2 && m_Settings.m_aSlots[1].m_bReady && !bStarted &&
            !m_vecButtons.empty())
            OnButton(m_vecButtons.front());
    }
    else if (!m_LocalPlayer.m_bReady && !m_vecButtons.empty())
        OnButton(m_vecButtons.front());
}

void CLobbyScreen::Refresh()
{
    // Everything below draws from m_Settings and m_LocalPlayer, so this has to come first. Any
    // change not yet stored in the session is lost here.
    ReadSession();
    const int32_t nCount = static_cast<int32_t>(m_Settings.m_aSlots.size());
    if (HasServer())
        RefreshHostControls();

    // While the player is typing, the edit lies inside this button, so its label is left alone.
    // The address button further down is treated the same way.
    if (m_pNameEdit == nullptr)
        m_pNameButton->SetText(
            TextFormatString("Menu_Multiplayer_Name", "@NAME@", NarrowToWide(m_LocalPlayer.m_strName)),
            UIFont(), true, false);
    m_pNationDropDown->SetText(
        TextFormatString("Menu_Multiplayer_National", "@NATIONAL@", NationText(m_LocalPlayer.m_nNation)),
        UIFont(), true, false);
    m_pColourDropDown->SetText(GetLocalizedText("Menu_Multiplayer_Color"), UIFont(), true, false);
    SetAllColors(m_pColourDropDown, PlayerColor(m_LocalPlayer.m_nColor));

    // The value may come from another machine; clamped, it always gives a number within the known
    // game types for the text key.
    const int32_t nType = std::clamp(m_Settings.m_nGameType, 0, MULTIPLAYER_GAME_TYPES - 1);
    char szTypeKey[48];
    std::snprintf(szTypeKey, sizeof(szTypeKey), "Menu_Multiplayer_GameType%d", static_cast<int>(nType));
    const std::u16string strTypeLabel =
        TextFormatString("Menu_Multiplayer_GameType", "@TYPE@", GetLocalizedText(szTypeKey));
    m_pGameTypeDropDown->SetText(strTypeLabel, UIFont(), true, false);
    // The items are in the order of the game types, so an item's index is its type. With an area
    // chosen, the types it has no script for cannot be picked; while none is chosen, all of them
    // can.
    const std::vector<CGUIButtonWindow*> aTypeItems = m_pGameTypeDropDown->GetItems();
    for (size_t i = 0; i < aTypeItems.size(); ++i)
        aTypeItems[i]->m_bInactive = !m_Settings.m_strArea.empty() &&
                                     !HasGameTypeScript(m_Settings.m_strArea, static_cast<int32_t>(i));

    if (m_pAddressEdit == nullptr)
        m_pAddressButton->SetText(AddressLabel(), UIFont(), true, false);

    (void)nCount;
    RefreshPlayerRows();

    if (!m_bHost && m_pAreaButton != nullptr)
    {
        m_pGameTypeDropDown->SetText(strTypeLabel, UIFont(), true, false);
        // Only an area this machine has is named; another shows as none chosen.
        const std::u16string strArea = FindPlayableArea(m_Settings.m_strArea) != nullptr
                                           ? GetAreaDisplayName(m_Settings.m_strArea)
                                           : std::u16string();
        m_pAreaButton->SetText(TextFormatString("Menu_Multiplayer_Join_Area", "@AREA@", strArea), UIFont(),
                               true, false);
    }
    if (m_bHost)
        RefreshAreaButtons();
    RefreshAreaPicture();
}

std::u16string CLobbyScreen::AddressLabel() const
{
    // A client's empty address searches the local network: the label says so, and that a click
    // types an address.
    const std::u16string strAddress = !m_bHost && m_strAddress.empty()
                                          ? GetLocalizedText("Menu_Multiplayer_Host_IP_LocalNetwork")
                                          : NarrowToWide(m_strAddress);
    // The host's label shows m_strAddress as it stands, even when empty; only a client has the
    // local network text in its place.
    return TextFormatString(m_bHost ? "Menu_Multiplayer_Your_IP" : "Menu_Multiplayer_Host_IP", "@IP@",
                            strAddress);
}

void CLobbyScreen::RefreshHostControls()
{
    if (g_pMenuHost != nullptr && g_pMenuHost->GetNetMode() != 0)
        m_Session.ReportChanged();
    const float fMax = m_Session.GetMaxGameSpeed();
    if (m_pSpeedSlider != nullptr && m_pSpeedLabel != nullptr)
    {
        // The slider's value runs along the range from MIN_GAME_SPEED to the session's maximum and
        // is shown in percent. With a maximum of 2.25, a slider at 0.5 gives 0.25 + 0.5 x 2 =
        // 1.25, shown as 125.
        std::u16string strText;
        TextFormat(strText, "Menu_Multiplayer_GameSpeed", "@SPEED@", "%.0f",
                   static_cast<double>(
                       (MIN_GAME_SPEED + m_pSpeedSlider->GetValue() * (fMax - MIN_GAME_SPEED)) * 100.0f),
                   nullptr);
        m_pSpeedLabel->SetText(strText);
    }
    // Game type 2 is the siege, the only one that uses a duration and a defending player. Their
    // controls are hidden for the other types but still kept up to date.
    const bool bSiege = m_Settings.m_nGameType == 2;
    if (m_pDurationSlider != nullptr && m_pDurationLabel != nullptr)
    {
        m_pDurationSlider->SetHidden(!bSiege);
        m_pDurationLabel->SetHidden(!bSiege);
        // The duration is kept in seconds and shown in minutes: a slider at 0 gives 300 seconds,
        // shown as 5, and at 1 it gives 7200 seconds, shown as 120.
        std::u16string strText;
        TextFormat(
            strText, "Menu_Multiplayer_Duration", "@DURATION@", "%.0f",
            static_cast<double>((MIN_DURATION + DURATION_RANGE * m_pDurationSlider->GetValue()) / 60.0f),
            nullptr);
        m_pDurationLabel->SetText(strText);
    }
    if (m_pDefendingDropDown != nullptr)
    {
        m_pDefendingDropDown->SetHidden(!bSiege);
        // The items are made again only when the names changed (they are the same every refresh
        // otherwise).
        std::vector<std::u16string> aNames;
        for (const SLobbySlot& slot : m_Settings.m_aSlots)
            aNames.push_back(CleanReceivedText(NarrowToWide(slot.m_strName)));
        std::vector<CGUIButtonWindow*> aItems = m_pDefendingDropDown->GetItems();
        // The items hold names cut to DEFENDING_NAME_CHARS, so the new names are cut the same way
        // for the comparison. Otherwise one longer name would differ every time and the items
        // would be rebuilt at each refresh.
        bool bSame = aItems.size() == aNames.size();
        for (size_t n = 0; bSame && n < aItems.size(); ++n)
            bSame = aItems[n]->GetText() == aNames[n].substr(0, DEFENDING_NAME_CHARS);
        if (!bSame)
        {
            for (CGUIButtonWindow* pItem : aItems)
            {
                // The screen's handlers are taken off before the items are cleared, so that no
                // discarded item still refers to this screen.
                pItem->RemoveClickHandler(static_cast<CMenuScreen*>(this), &CMenuScreen::OnButton);
                pItem->GetHoverHandlers().RemoveAllOf(this);
            }
            m_pDefendingDropDown->ClearItems();
            const CSprite neutral(BUTTON_TEXTURE, 0, 0, 150, 30);
            const CSpriteAnimation anim(CSprite(BUTTON_TEXTURE, 0, 0, 150, 26));
            for (size_t n = 0; n < aNames.size(); ++n)
            {
                CGUIButtonWindow* pItem = m_pDefendingDropDown->AddItem(neutral, anim, anim, anim);
                if (pItem == nullptr)
                    break;
                pItem->SetText(aNames[n].substr(0, DEFENDING_NAME_CHARS), UIFont(), true, false);
                pItem->m_bPixelExact = false;
                // The id carries the slot: 202 stands for slot 2. This holds because the names
                // were collected in slot order. The hint gets the whole name, as the label may be
                // cut.
                pItem->SetUserData(new CMenuTag(ID_DEFENDING + static_cast<int32_t>(n), aNames[n]));
                pItem->AddClickHandler(static_cast<CMenuScreen*>(this), &CMenuScreen::OnButton);
                pItem->GetHoverHandlers().Add(static_cast<CMenuScreen*>(this), &CMenuScreen::OnHintHover);
            }
        }
        // A negative number is taken as slot 0. One beyond the last slot, as after a player has
        // left, gives an empty name instead of a read past the end.
        const size_t nDefending = static_cast<size_t>(std::max(m_Settings.m_nDefendingPlayer, 0));
        const std::u16string strName = nDefending < aNames.size()
                                           ? aNames[nDefending].substr(0, DEFENDING_NAME_CHARS)
                                           : std::u16string();
        m_pDefendingDropDown->SetText(TextFormatString("Menu_Multiplayer_Defending", "@NAME@", strName),
                                      UIFont(), true, false);
    }
    char szKey[64];
    if (m_pDifficultyDropDown != nullptr)
    {
        std::snprintf(szKey, sizeof(szKey), "Menu_Options_Game_Difficulty%d",
                      static_cast<int>(m_nDifficulty));
        m_pDifficultyDropDown->SetText(KeyWithValue("Menu_Options_Game_Difficulty", GetLocalizedText(szKey)),
                                       UIFont(), true, false);
    }
    if (m_pLanSpeedDropDown != nullptr)
    {
        // Clamped to 0 or 1, so that the key always names one of these two texts. The condition
        // below is held to 0 to 2 for the same reason.
        std::snprintf(szKey, sizeof(szKey), "Menu_Multiplayer_LanSpeed%d",
                      static_cast<int>(std::clamp(m_Settings.m_nNetworkSpeed, 0, 1)));
        m_pLanSpeedDropDown->SetText(KeyWithValue("Menu_Multiplayer_LanSpeed", GetLocalizedText(szKey)),
                                     UIFont(), true, false);
    }
    if (m_pConditionDropDown != nullptr)
    {
        // The victory condition is offered for game type 0 only.
        m_pConditionDropDown->SetHidden(m_Settings.m_nGameType != 0);
        std::snprintf(szKey, sizeof(szKey), "Menu_Multiplayer_Condition%d",
                      static_cast<int>(std::clamp(m_Settings.m_nCondition, 0, 2)));
        m_pConditionDropDown->SetText(KeyWithValue("Menu_Multiplayer_Condition", GetLocalizedText(szKey)),
                                      UIFont(), true, false);
    }
}

void CLobbyScreen::RefreshPlayerRows()
{
    // The rows are not updated but thrown away and made again, since their number, items and
    // commands all depend on the slots. Handlers go first, then the window is destroyed, and last
    // the reference held in m_vecPlayerRows is released. Pointers to a row or its items must not
    // be kept across a refresh.
    for (CGUIDropDownWindow* pRow : m_vecPlayerRows)
    {
        for (CGUIButtonWindow* pItem : pRow->GetItems())
        {
            pItem->RemoveClickHandler(static_cast<CMenuScreen*>(this), &CMenuScreen::OnButton);
            pItem->GetHoverHandlers().RemoveAllOf(this);
        }
        pRow->Destroy();
        pRow->Release();
    }
    m_vecPlayerRows.clear();

    const int32_t nCount = static_cast<int32_t>(m_Settings.m_aSlots.size());
    // There is a row for each place the area offers, and never fewer than there are slots. An area
    // for 4 with 2 slots taken gives rows 2 and 3 as empty ones; 5 slots in the same area still
    // give 5 rows.
    const int32_t nRows = std::max(m_nAreaMaxPlayers, nCount);
    const bool bHost = m_bHost;
    // Nine pieces, row by row from the top left: the outer columns are 4 wide and the middle one
    // 208. The bottom row is taken from further down in the texture, at 131 and not at 102.
    const CSprite aFrame[CGUIFrameWindow::PIECES] = {
        CSprite(FRAMES_TEXTURE, 806, 71, 810, 76),     CSprite(FRAMES_TEXTURE, 810, 71, 1018, 76),
        CSprite(FRAMES_TEXTURE, 1018, 71, 1022, 76),   CSprite(FRAMES_TEXTURE, 806, 76, 810, 102),
        CSprite(FRAMES_TEXTURE, 810, 76, 1018, 102),   CSprite(FRAMES_TEXTURE, 1018, 76, 1022, 102),
        CSprite(FRAMES_TEXTURE, 806, 131, 810, 146),   CSprite(FRAMES_TEXTURE, 810, 131, 1018, 146),
        CSprite(FRAMES_TEXTURE, 1018, 131, 1022, 146),
    };
    const CSprite neutral(BUTTON_TEXTURE, 0, 0, 380, 30);
    const CSpriteAnimation anim(neutral);
    const CSprite itemNeutral(BUTTON_TEXTURE, 0, 0, 150, 30);
    const CSpriteAnimation itemAnim(CSprite(BUTTON_TEXTURE, 0, 0, 150, 26));
    auto addItem = [&](CGUIDropDownWindow* pRow, const char* pszKey, int32_t nID) -> CGUIButtonWindow*
    {
        CGUIButtonWindow* pItem = pRow->AddItem(itemNeutral, itemAnim, itemAnim, itemAnim);
        if (pItem == nullptr)
            return nullptr;
        pItem->SetText(GetLocalizedText(pszKey), UIFont(), true, false);
        pItem->m_bPixelExact = false;
        // The hint's key is the label's key with "_Hint" added, so a new item needs both texts.
        pItem->SetUserData(new CMenuTag(nID, GetLocalizedText((std::string(pszKey) + "_Hint").c_str())));
        pItem->AddClickHandler(static_cast<CMenuScreen*>(this), &CMenuScreen::OnButton);
        pItem->GetHoverHandlers().Add(static_cast<CMenuScreen*>(this), &CMenuScreen::OnHintHover);
        return pItem;
    };

    for (int32_t t = 0; t < nRows; ++t)
    {
        auto* pRow = new CGUIDropDownWindow;
        pRow->Create(m_pPlayerList, SAnchoredPoint{0, ROW_STEP * t, SAnchoredPoint::apLEFT_TOP}, neutral,
                     anim, anim, anim, aFrame);
        pRow->m_bPixelExact = false;
        pRow->SetUserData(new CMenuTag(-1, std::u16string()));
        if (t >= nCount)
        {
            // A row's first command has the same id whether it creates, enables or disables a
            // player: row 3 sends 10003 in each case. Whoever handles it has to tell them apart by
            // the state of the slot.
            if (bHost)
                addItem(pRow, "Menu_Multiplayer_CreateAI", ID_ROW + t);
            pRow->SetText(GetLocalizedText("Menu_Multiplayer_EmptySlot"), UIFont(), true, false);
        }
        else
        {
            const SLobbySlot& slot = m_Settings.m_aSlots[static_cast<size_t>(t)];
            if (bHost)
            {
                // Slot 0 is the host's own and cannot be disabled, so it gets no such item.
                if (t > 0)
                    addItem(pRow, slot.m_bGone ? "Menu_Multiplayer_Enable" : "Menu_Multiplayer_Disable",
                            ID_ROW + t);
                if (slot.m_bComputer)
                {
                    addItem(pRow, "Menu_Multiplayer_SetAINational_Aldor", ID_AI_ALDOR + t);
                    addItem(pRow, "Menu_Multiplayer_SetAINational_Tesmarian", ID_AI_TESMAR + t);
                    // The three colours after the slot's own are offered, wrapping round after 7:
                    // colour 6 gives 7, 0 and 1. The id holds both numbers, so colour 7 for slot 2
                    // is 13000 + 7000 + 2 = 20002. Slots must stay below 1000 for the ids not to
                    // run into each other.
                    for (int32_t k = 1; k <= 3; ++k)
                    {
                        const int32_t c = (slot.m_nColor + k) % 8;
                        if (CGUIButtonWindow* pItem =
                                addItem(pRow, "Menu_Multiplayer_SetAIColor", ID_AI_COLOR + 1000 * c + t))
                            SetAllColors(pItem, PlayerColor(c));
                    }
                }
            }
            std::u16string strLabel = CleanReceivedText(NarrowToWide(slot.m_strName));
            // The order decides which state shows: a disabled slot reads as disabled even if it is
            // a computer player or was ready, and a computer player shows its nation instead of
            // its readiness. The host's own slot is never marked as unready.
            if (slot.m_bGone)
                strLabel += GetLocalizedText("Menu_Multiplayer_PlayerDisabled");
            else if (slot.m_bComputer)
                strLabel += u" - " + NationText(slot.m_nNation);
            else if (slot.m_bReady)
                strLabel += GetLocalizedText("Menu_Multiplayer_PlayerReady");
            else if (t > 0)
                strLabel += GetLocalizedText("Menu_Multiplayer_PlayerUnready");
            pRow->SetText(strLabel, UIFont(), true, false);
            SetAllColors(pRow, PlayerColor(slot.m_nColor));
        }
        // Keeps the reference from new; the next refresh releases it at the top of this method.
        m_vecPlayerRows.push_back(pRow);
    }
    // The height follows the rows just made: 4 rows at 30 each make 120.
    m_pPlayerList->SetContentHeight(ROW_STEP * nRows);
}

void CLobbyScreen::RefreshAreaButtons()
{
    static constexpr uint32_t CHOSEN[CGUIButtonWindow::LABEL_COLORS] = {0xFF008000u, 0xFF00DC00u, 0xFF00FF00u,
                                                                        0xFF00C800u};
    static constexpr uint32_t PLAYABLE[CGUIButtonWindow::LABEL_COLORS] = {0xFF808080u, 0xFFDCDCDCu,
                                                                          0xFFFFFFFFu, 0xFFC8C8C8u};
    // Differs from PLAYABLE only in the second colour. The button still takes clicks, because
    // choosing such an area switches to a game type it does have.
    static constexpr uint32_t WITHOUT[CGUIButtonWindow::LABEL_COLORS] = {0xFF808080u, 0xFF808080u,
                                                                         0xFFFFFFFFu, 0xFFC8C8C8u};
    for (CGUIButtonWindow* pButton : m_vecAreaButtons)
    {
        const auto* pTag = dynamic_cast<const CNamedMenuTag*>(pButton->GetUserData());
        if (pTag == nullptr)
            continue;
        if (EqualsNoCase(pTag->m_strName, m_Settings.m_strArea))
            pButton->SetTextColors(CHOSEN);
        else
            pButton->SetTextColors(HasGameTypeScript(pTag->m_strName, m_Settings.m_nGameType) ? PLAYABLE
                                                                                              : WITHOUT);
    }
}

void CLobbyScreen::RefreshAreaPicture()
{
    // The picture is loaded again only when the chosen area changed.
    if (m_bPictureKnown && EqualsNoCase(m_strPictureArea, m_Settings.m_strArea))
        return;
    // This flag is needed because m_strPictureArea starts empty and would match a lobby with no
    // area chosen before anything had been set up. Both are set before loading, so a picture that
    // cannot be read is not tried again at every refresh.
    m_bPictureKnown = true;
    m_strPictureArea = m_Settings.m_strArea;
    // Hidden first, so that each early return below leaves no picture showing, rather than that of
    // the area chosen before.
    m_pAreaPicture->SetHidden(true);
    const SPlayableArea* pArea = FindPlayableArea(m_Settings.m_strArea);
    if (pArea == nullptr || pArea->m_strPicture.empty())
        return;
    IDirect3DTexture9* pTexture = LoadAreaPicture(pArea->m_strPicture);
    if (pTexture == nullptr)
        return;
    m_pAreaPicture->m_Sprite = CSprite();
    m_pAreaPicture->m_Sprite.Load(pTexture, 0, 0, AREA_PICTURE_SIDE, AREA_PICTURE_SIDE);
    // Gives back the reference LoadAreaPicture handed over, so from here on only the sprite's own
    // hold on the texture keeps it alive.
    pTexture->Release();
    m_pAreaPicture->SetHidden(false);
}
