// The lobby's joining side (the host list, a typed address) and the start of the game: the host's
// Start with its conditions, a client's Ready, and the game state entered on every machine.

#include "ui/menus/CLobbyScreen.h"

#include "core/AppHost.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/LocalizedText.h"
#include "core/Math.h"
#include "platform/TextCodePage.h"
#include "script/CGlobalWorld.h"
#include "script/ScriptServices.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIEditWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIScrollWindow.h"
#include "ui/MenuHost.h"
#include "ui/UIServices.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/MenuBackground.h"
#include "ui/menus/VideoSettings.h"

using Platform::NarrowToUtf8;
using Platform::NarrowToWide;
using Platform::WideToNarrow;

namespace
{
constexpr const char* BUTTON_TEXTURE = "Overhead\\MainMenu\\Button.tga";

CGUIFont* UIFont()
{
    return g_pGUIManager != nullptr ? &g_pGUIManager->GetFont(CGUIManager::gfUI) : nullptr;
}

bool IsAutomaticStart()
{
    return g_pSettings != nullptr && g_pSettings->GetBool("Debug/StartMP", false);
}

// The index of the host a button stands for, carried in its tag's value.
class CHostEntryTag : public CMenuTag
{
public:
    explicit CHostEntryTag(const SLobbyHost& host)
        : CMenuTag(-1, GetLocalizedText("Menu_Multiplayer_HostEntry_Hint")), m_Host(host)
    {
    }
    SLobbyHost m_Host;
};
// A listed host: whose game it is (the host's name) and which machine (its address), each cleaned
// of codes below 32; the address goes in first, so that a name cannot pose as one.
std::u16string HostEntryLabel(const SLobbyHost& host)
{
    std::u16string strLabel = GetLocalizedText("Menu_Multiplayer_HostEntry");
    for (const auto& [pszPlaceholder, strValue] :
         {std::pair{u"@IP@", host.m_strAddress}, std::pair{u"@NAME@", host.m_strName}})
    {
        const size_t nAt = strLabel.find(pszPlaceholder);
        if (nAt != std::u16string::npos)
            strLabel.replace(nAt, std::char_traits<char16_t>::length(pszPlaceholder),
                             CLobbyScreen::CleanReceivedText(NarrowToWide(strValue)));
    }
    return strLabel;
}
} // namespace

void CLobbyScreen::OnHostsEnumerated(const std::vector<SLobbyHost>& aHosts)
{
    for (CGUIButtonWindow* pButton : m_vecHostButtons)
    {
        pButton->RemoveClickHandler(this, &CLobbyScreen::OnHostClicked);
        pButton->GetHoverHandlers().RemoveAllOf(this);
        pButton->Destroy();
        pButton->Release();
    }
    m_vecHostButtons.clear();
    m_aHosts = aHosts;
    const CSprite neutral(BUTTON_TEXTURE, 0, 0, 380, 30);
    const CSpriteAnimation anim(neutral);
    for (size_t i = 0; i < aHosts.size(); ++i)
    {
        auto* pButton = new CGUIButtonWindow;
        pButton->Create(m_pHostList,
                        SAnchoredPoint{0, ROW_STEP * static_cast<int32_t>(i), SAnchoredPoint::apLEFT_TOP},
                        neutral, anim, anim, anim);
        pButton->m_bPixelExact = false;
        pButton->SetText(HostEntryLabel(aHosts[i]), UIFont(), true, false);
        pButton->SetUserData(new CHostEntryTag(aHosts[i]));
        pButton->AddClickHandler(this, &CLobbyScreen::OnHostClicked);
        pButton->GetHoverHandlers().Add(static_cast<CMenuScreen*>(this), &CMenuScreen::OnHintHover);
        m_vecHostButtons.push_back(pButton);
    }
    m_pHostList->SetScrollStep(ROW_STEP);
    m_pHostList->SetContentHeight(ROW_STEP * static_cast<int32_t>(aHosts.size()));
    if (m_pHostListNote != nullptr)
        m_pHostListNote->SetHidden(!aHosts.empty());

    // Started to join (from the command line or for a test), the first host is joined once.
    const std::string strConnect = m_Session.GetConnectAddress();
    if ((IsAutomaticStart() || !strConnect.empty()) && !aHosts.empty())
    {
        m_Session.ClearConnectAddress();
        ShowWaitCursor();
        ReadSession();
        m_LocalPlayer.m_bReady = false;
        m_Session.SetLocalPlayer(m_LocalPlayer);
        const SLobbyHost host = aHosts.front();
        m_Session.Connect(host);
        m_pHostList->SetHidden(true);
        if (m_pHostListNote != nullptr)
            m_pHostListNote->SetHidden(true);
    }
}

void CLobbyScreen::OnHostClicked(CGUIButtonWindow* pButton)
{
    const auto* pTag = dynamic_cast<const CHostEntryTag*>(pButton->GetUserData());
    if (pTag == nullptr)
        return;
    const SLobbyHost host = pTag->m_Host;
    ShowWaitCursor();
    ReadSession();
    m_LocalPlayer.m_bReady = false;
    m_Session.SetLocalPlayer(m_LocalPlayer);
    // The connection may rebuild the host list (and with it this button): nothing of it is used
    // after.
    m_Session.Connect(host);
}

void CLobbyScreen::OnAddressEdited(CGUIEditWindow* pEdit, bool bAccepted)
{
    SetHint(std::u16string());
    if (bAccepted)
        m_strAddress = WideToNarrow(pEdit->GetTypedText());
    m_pAddressButton->SetText(AddressLabel(), UIFont(), true, false);
    if (pEdit == m_pAddressEdit)
        CloseEdit(m_pAddressEdit);
    if (m_Session.HasClient())
    {
        m_Session.StopEnumHosts();
        OnHostsEnumerated({});
        m_Session.EnumHosts(m_strAddress);
    }
}

void CLobbyScreen::OnStart()
{
    ReadSession();
    if (!m_bHost)
    {
        if (!IsConnected())
            return;
        // Only an area this machine has may be played: another one is refused here, and the
        // session ends when the host starts it anyway.
        if (FindPlayableArea(m_Settings.m_strArea) == nullptr)
        {
            ShowRefusal("Menu_Multiplayer_NoArea");
            return;
        }
        if (!m_Session.CheckConnection())
        {
            ShowRefusal("Menu_Multiplayer_Version");
            return;
        }
        m_LocalPlayer.m_bReady = !m_LocalPlayer.m_bReady;
        m_Session.SetLocalPlayer(m_LocalPlayer);
        SendSettings();
        Refresh();
        return;
    }
    if (m_Settings.m_strArea.empty())
        return ShowRefusal("Menu_Multiplayer_NoArea");
    if (!HasGameTypeScript(m_Settings.m_strArea, m_Settings.m_nGameType))
        return ShowRefusal("Menu_Multiplayer_BadGameType");
    int32_t nPlayers = 1;
    bool bAllReady = true;
    for (size_t n = 1; n < m_Settings.m_aSlots.size(); ++n)
    {
        const SLobbySlot& slot = m_Settings.m_aSlots[n];
        if (slot.m_bGone)
            continue;
        ++nPlayers;
        bAllReady = bAllReady && (slot.m_bReady || slot.m_bComputer);
    }
    if (nPlayers < 2)
        return ShowRefusal("Menu_Multiplayer_NotEnoughPlayers");
    if (m_Settings.m_nGameType == 2 && nPlayers != 2)
        return ShowRefusal("Menu_Multiplayer_SiegePlayers");
    if (nPlayers > m_nAreaMaxPlayers)
        return ShowRefusal("Menu_Multiplayer_TooManyPlayers");
    if (!bAllReady)
        return ShowRefusal("Menu_Multiplayer_NotReady");
    // The display mode is settled before anybody is told to start: a failure keeps everybody in
    // the lobby.
    if (!ApplyVideoSettings())
        return;
    if (g_pSettings != nullptr)
        g_pSettings->SetInt("Options/Game/Difficulty", m_nDifficulty);
    if (g_pMenuHost != nullptr)
        g_pMenuHost->ApplyGameOptions();
    m_Session.StartServerGame();
    StartMultiplayerGame();
}

bool CLobbyScreen::StartMultiplayerGame()
{
    ReadSession();
    if (!m_bHost && FindPlayableArea(m_Settings.m_strArea) == nullptr)
    {
        // The host started an area this machine does not have: the session cannot go on. It ends
        // at the screen's next update, outside the session's own call of this listener.
        m_bEndSession = true;
        return false;
    }
    m_bStarting = true;
    m_Session.ReportStarted();
    if (!ApplyVideoSettings())
        return false;
    const SPlayableArea* pArea = FindPlayableArea(m_Settings.m_strArea);
    const std::string strArea = pArea != nullptr ? pArea->m_strName : m_Settings.m_strArea;
    if (g_pMenuHost != nullptr)
        g_pMenuHost->PushState(askGAME);
    if (g_pGlobalWorld != nullptr)
    {
        g_pGlobalWorld->m_strStartArea = strArea;
        g_pGlobalWorld->m_bGlobalMission = false;
        g_pGlobalWorld->m_bDemoMode = false;
    }
    if (g_pMenuHost != nullptr)
        g_pMenuHost->PopState();
    ShowWaitCursor();
    if (g_pMenuHost != nullptr)
        g_pMenuHost->RequestNewGame();
    if (g_pMenuHost != nullptr)
        g_pMenuHost->RequestState(askGAME);
    DebugTrace("Menu game: %s\n", strArea.c_str());
    return true;
}

void CLobbyScreen::Update()
{
    if (!m_bEndSession)
        return;
    m_bEndSession = false;
    if (m_bListenersBound)
        m_Session.SetListener(nullptr);
    m_bListenersBound = false;
    m_Session.DestroySession();
    if (g_pGUIManager != nullptr)
        g_pGUIManager->ShowMessageBox(std::u16string(),
                                      GetLocalizedText("Multiplayer_ClientSessionTerminated"), 1);
}
