// The alliance and chat panel of a network game: a row for each other player with the state of
// the alliance between the two, a switch for chat with that player and the player's name in the
// player's colour. The host decides every change; the rows show the settings of the last rebuild.

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "core/GameSession.h"
#include "core/LocalizedText.h"
#include "hud/NetworkPanelSession.h"
#include "platform/TextCodePage.h"
#include "players/CAIRivalManager.h"
#include "players/CommandRunner.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIFrameWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/CSprite.h"
#include "ui/UIServices.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <vector>

// Reads the slots from the network session, works out how the local player stands with each of the
// others and builds the rows from that. The alliance lists hold slot indices while the local
// player is known by a player id, so FindLocalSlot has to translate before the two sides can be
// compared. A rebuild destroys the old rows and makes new ones whose buttons carry their slot
// index. The click handlers pass that index on and change nothing on the screen themselves. While
// this shared pointer is null, the slot queries answer false and a chat click does nothing.
INetworkPanelSession* g_pNetworkPanelSession = nullptr;

namespace
{
constexpr const char* BUTTON_TEXTURE = "Overhead\\MainMenu\\Button.tga";
constexpr int32_t ROW_HEIGHT = 15;
constexpr int32_t BUTTON_WIDTH = 150;
constexpr int32_t PANEL_WIDTH = 500;

// The list is emptied first, so without a session the caller holds an empty list and not the slots
// of an earlier read.
bool ReadSlots(std::vector<SAllianceSlot>& aSlots)
{
    aSlots.clear();
    return g_pNetworkPanelSession != nullptr && g_pNetworkPanelSession->GetSlots(aSlots);
}

// A player id, not a slot index; -1 when there is no input manager.
int32_t LocalPlayer()
{
    const CAIInputManager* pInput = GetWorldInputManager();
    return pInput != nullptr ? pInput->GetLocalPlayer() : -1;
}

bool Lists(const SAllianceSlot& slot, int32_t nTarget)
{
    return std::find(slot.m_aAlliances.begin(), slot.m_aAlliances.end(), nTarget) != slot.m_aAlliances.end();
}

// The sign is tested before the cast, because -1 from FindLocalSlot would turn into a huge index
// as a size_t.
bool IsSlot(const std::vector<SAllianceSlot>& aSlots, int32_t nSlot)
{
    return nSlot >= 0 && static_cast<size_t>(nSlot) < aSlots.size();
}

// The label colour of index 1 (the normal state) becomes the colour.
void SetNormalLabelColor(CGUIButtonWindow* pButton, uint32_t dwColor)
{
    // All label colours are read and written back together, so the other states keep theirs.
    uint32_t adwColors[CGUIButtonWindow::LABEL_COLORS];
    pButton->GetTextColors(adwColors);
    adwColors[1] = dwColor;
    pButton->SetTextColors(adwColors);
}
} // namespace

// Turns a player id into an index into the slot list. The -1 for an absent player is meant to be
// caught by IsSlot before it is used as an index.
int32_t COverhead::FindLocalSlot(const std::vector<SAllianceSlot>& aSlots, int32_t nLocalPlayer)
{
    for (size_t i = 0; i < aSlots.size(); ++i)
        if (aSlots[i].m_nPlayerId == nLocalPlayer)
            return static_cast<int32_t>(i);
    return -1;
}

COverhead::EAllianceState COverhead::GetAllianceState(const std::vector<SAllianceSlot>& aSlots,
                                                      int32_t nLocalSlot, int32_t nSlot)
{
    if (!IsSlot(aSlots, nLocalSlot) || !IsSlot(aSlots, nSlot))
        return asNONE;
    // An alliance needs both sides to list each other. With the local player in slot 0 and the
    // other in slot 2, a 2 in slot 0's list alone gives asOFFERED_TO, a 0 in slot 2's list alone
    // gives asOFFERED_BY, and both give asALLIED.
    const bool bTo = Lists(aSlots[static_cast<size_t>(nLocalSlot)], nSlot);
    const bool bFrom = Lists(aSlots[static_cast<size_t>(nSlot)], nLocalSlot);
    if (bTo)
        return bFrom ? asALLIED : asOFFERED_TO;
    return bFrom ? asOFFERED_BY : asNONE;
}

// Also true once the alliance is mutual, since it looks at the local player's list alone. nSlot
// needs no range check because it is only searched for, never used as an index.
bool COverhead::HasProposedAllianceTo(int32_t nSlot) const
{
    std::vector<SAllianceSlot> aSlots;
    if (!ReadSlots(aSlots))
        return false;
    const int32_t nLocal = FindLocalSlot(aSlots, LocalPlayer());
    return IsSlot(aSlots, nLocal) && Lists(aSlots[static_cast<size_t>(nLocal)], nSlot);
}

bool COverhead::IsProposedAllianceBy(int32_t nSlot) const
{
    std::vector<SAllianceSlot> aSlots;
    if (!ReadSlots(aSlots))
        return false;
    const int32_t nLocal = FindLocalSlot(aSlots, LocalPlayer());
    // Here nSlot is an index into the list, so it is checked as well as the local slot.
    return IsSlot(aSlots, nLocal) && IsSlot(aSlots, nSlot) &&
           Lists(aSlots[static_cast<size_t>(nSlot)], nLocal);
}

bool COverhead::IsChatOffTo(int32_t nSlot) const
{
    std::vector<SAllianceSlot> aSlots;
    if (!ReadSlots(aSlots))
        return false;
    const int32_t nLocal = FindLocalSlot(aSlots, LocalPlayer());
    // The switches are the local player's own, indexed by the other player's slot; the limit of 10
    // keeps the index inside that array.
    return IsSlot(aSlots, nLocal) && nSlot >= 0 && nSlot < 10 &&
           aSlots[static_cast<size_t>(nLocal)].m_abChatOff[nSlot];
}

void COverhead::RebuildAlliancePanel()
{
    if (!IsNetworkGame() || m_pAllianceFrame == nullptr)
        return;
    std::vector<SAllianceSlot> aSlots;
    // The result may be ignored: without a session the list stays empty, and the rebuild then
    // clears the old rows and adds none.
    ReadSlots(aSlots);
    RebuildAlliancePanel(aSlots, LocalPlayer());
}

void COverhead::RebuildAlliancePanel(const std::vector<SAllianceSlot>& aSlots, int32_t nLocalPlayer)
{
    if (m_pAllianceFrame == nullptr)
        return;
    // A copy of the child list, so the loop does not depend on what Destroy does to the frame's
    // own list.
    const std::vector<CGUIWindow*> aOld = m_pAllianceFrame->GetChildren();
    for (CGUIWindow* pChild : aOld)
        pChild->Destroy();

    CGUIManager* pGUI = g_pGUIManager;
    CGUIFont* pFont = pGUI != nullptr ? pGUI->FindFont("UI") : nullptr;
    // Loaded on the first rebuild and kept in the member for the later ones.
    if (m_sprAllianceButton.IsEmpty())
        m_sprAllianceButton.Load(BUTTON_TEXTURE, 0, 0, BUTTON_WIDTH, ROW_HEIGHT);
    const CSprite& sprButton = m_sprAllianceButton;
    const CSpriteAnimation animButton(sprButton);
    // Both tables are indexed by EAllianceState, so their entries must stay in the order of its
    // values.
    static const char* const STATE_KEYS[4] = {"NoAlliance", "AllianceTo", "AllianceFrom", "Alliance"};
    static const uint32_t STATE_COLORS[4] = {0xFFC0C0C0u, 0xFFFFFF00u, 0xFFFF0000u, 0xFF00FF00u};

    const int32_t nLocalSlot = FindLocalSlot(aSlots, nLocalPlayer);
    int32_t nRow = 0;
    for (size_t s = 0; s < aSlots.size(); ++s)
    {
        const SAllianceSlot& slot = aSlots[s];
        // A skipped slot takes no row, so nRow and s drift apart. With four slots, the local
        // player in slot 1 and slot 2 gone, slot 0 stands at y 0 and slot 3 at y 15, and the frame
        // ends up 30 high.
        if (slot.m_nPlayerId == nLocalPlayer || slot.m_bGone)
            continue;
        const int32_t nSlot = static_cast<int32_t>(s);
        const int32_t nY = ROW_HEIGHT * nRow;
        const EAllianceState eState = GetAllianceState(aSlots, nLocalSlot, nSlot);

        auto* pAlliance = new CGUIButtonWindow;
        pAlliance->Create(m_pAllianceFrame, SAnchoredPoint{0, nY, SAnchoredPoint::apLEFT_TOP}, sprButton,
                          animButton, animButton, animButton);
        pAlliance->SetText(GetLocalizedText(STATE_KEYS[eState]), pFont, true, false);
        SetNormalLabelColor(pAlliance, STATE_COLORS[eState]);
        // The slot index and not the row number, because the handler sends it on as the target.
        pAlliance->m_nUserID = nSlot;
        pAlliance->AddClickHandler(this, &COverhead::OnAllianceButton);
        // Gives up the reference from new; the pointer is not used after this.
        pAlliance->Release();

        // The local slot is checked because the local player may be missing from the list, in
        // which case it is -1.
        const bool bChatOff =
            IsSlot(aSlots, nLocalSlot) && s < 10 && aSlots[static_cast<size_t>(nLocalSlot)].m_abChatOff[s];
        auto* pChat = new CGUIButtonWindow;
        pChat->Create(m_pAllianceFrame, SAnchoredPoint{BUTTON_WIDTH, nY, SAnchoredPoint::apLEFT_TOP},
                      sprButton, animButton, animButton, animButton);
        pChat->SetText(GetLocalizedText(bChatOff ? "ChatDisabled" : "ChatEnabled"), pFont, true, false);
        SetNormalLabelColor(pChat, bChatOff ? 0xFFFF0000u : 0xFF00FF00u);
        pChat->m_nUserID = nSlot;
        pChat->AddClickHandler(this, &COverhead::OnChatButton);
        pChat->Release();

        // The name in the default colour one pixel up and left, then in the player's colour.
        std::u16string strName;
        // Control characters, such as line breaks in a name, are left out so that the name stays
        // on its row.
        for (char16_t c : Platform::NarrowToWide(slot.m_strName))
            if (c >= 32)
                strName += c;
        auto* pShade = new CGUIStaticTextWindow;
        pShade->Create(m_pAllianceFrame, SAnchoredPoint{299, nY - 1, SAnchoredPoint::apLEFT_TOP}, strName,
                       pFont);
        pShade->Release();
        auto* pName = new CGUIStaticTextWindow;
        pName->Create(m_pAllianceFrame, SAnchoredPoint{300, nY, SAnchoredPoint::apLEFT_TOP}, strName, pFont);
        pName->m_dwColor = GetPlayerColor(slot.m_nColor);
        pName->Release();
        ++nRow;
    }
    m_pAllianceFrame->FitToSize(PANEL_WIDTH, ROW_HEIGHT * nRow);
}

void COverhead::OnAllianceButton(CGUIButtonWindow* pButton)
{
    if (pButton == nullptr)
        return;
    // The command names the target alone and not the wanted state, so a click posts the same
    // command whatever the row shows.
    SAllianceCommand command;
    command.m_nTargetSlot = pButton->m_nUserID;
    CommandDoor().PostAlliance(command);
}

void COverhead::OnChatButton(CGUIButtonWindow* pButton)
{
    // Chat goes straight to the session and not through CommandDoor as an alliance does.
    if (pButton != nullptr && g_pNetworkPanelSession != nullptr)
        g_pNetworkPanelSession->ToggleChat(pButton->m_nUserID);
}
