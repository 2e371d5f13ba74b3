// What the panel shows of the local player's selection: the command buttons by the selection's
// masks, the formation and together buttons, the selection frame and the totals, and the tooltip
// over the thing under the cursor. Every question the panel asks the command input about the
// selection is asked here.

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "control/SSelectionInfo.h"
#include "core/AppHost.h"
#include "core/CStringTable.h"
#include "core/GameSession.h"
#include "core/LocalizedText.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIFrameWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIProgressWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The entity's colour for its tooltip: its player's, white for none.
uint32_t PlayerColor(const CEntity* pEntity)
{
    return pEntity != nullptr ? GetPlayerColor(pEntity->GetPlayerSlot()) : 0xFFFFFFFFu;
}

// The window's size in its parent's client rectangle rcClient (at the origin): what GetSize gives,
// without finding the parent's rectangle again for each of a row of buttons.
void SizeInParent(CGUIWindow& window, const SRect& rcClient, int32_t& nWidth, int32_t& nHeight)
{
    SAnchoredPoint ptTopLeft, ptBottomRight;
    window.GetRect(ptTopLeft, ptBottomRight);
    int32_t nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    ptTopLeft.Resolve(rcClient, nLeft, nTop);
    ptBottomRight.Resolve(rcClient, nRight, nBottom);
    nWidth = nRight - nLeft;
    nHeight = nBottom - nTop;
}

// The text the command input adds for the thing under the cursor: what the selection would do
// with it. While a wall line is previewed the text is the line's cost, and speaks for no entity.
std::u16string ExtraTooltipText(CAIInputManager& input, CEntity*& pEntity)
{
    std::u16string strText;
    input.GetTooltipText(strText, pEntity);
    return strText;
}
} // namespace

COverhead::SCommandMasks COverhead::ReadCommandMasks(const CAIInputManager& input)
{
    SCommandMasks masks;
    masks.m_dwShown = input.CommonSelectionState();
    masks.m_dwEnabled = input.GetAvailableCommands(masks.m_dwShown);
    masks.m_dwChecked = input.GetCommandButtonState();
    masks.m_dwActive = input.GetCommonBehaviourCommand();
    masks.m_dwIndeterminate = input.GetMixedAggressiveState();
    return masks;
}

void COverhead::RefreshCommandButtons(const SCommandMasks& masks)
{
    // The command panel's width; a row that would pass it goes on in the next row. The buttons'
    // sizes are taken in the panel's client rectangle, found once for all of them.
    int32_t nPanelWidth = 0, nPanelHeight = 0;
    SRect rcClient{};
    if (!m_aCommandButtons.empty() && m_aCommandButtons.front().first->GetParent() != nullptr)
    {
        CGUIWindow* pPanel = m_aCommandButtons.front().first->GetParent();
        pPanel->GetSize(nPanelWidth, nPanelHeight);
        const SRect rcPanelClient = pPanel->GetClientRectInParent();
        rcClient = SRect{0, 0, rcPanelClient.GetWidth(), rcPanelClient.GetHeight()};
    }
    int32_t nX = 0, nY = 0, nRowHeight = 0;
    for (auto& [pButton, pMarker] : m_aCommandButtons)
    {
        const uint32_t dwBit = 1u << (static_cast<uint32_t>(pButton->m_nUserID) & 31u);
        const bool bShown = (masks.m_dwShown & dwBit) != 0;
        pButton->SetHidden(!bShown);
        if (!bShown)
            continue;
        pButton->m_bInactive = (masks.m_dwEnabled & dwBit) == 0;
        pButton->SetChecked((masks.m_dwChecked & dwBit) != 0);
        if ((masks.m_dwIndeterminate & dwBit) != 0)
            pButton->SetIndeterminate(true);
        else if (pButton->IsIndeterminate())
            pButton->SetIndeterminate(false);
        pMarker->SetHidden((masks.m_dwActive & dwBit) == 0);
        // The shown buttons stand side by side from the panel's left edge, in the table's order,
        // filling a row before the next.
        int32_t nWidth = 0, nHeight = 0;
        SizeInParent(*pButton, rcClient, nWidth, nHeight);
        if (nX > 0 && nX + nWidth > nPanelWidth)
        {
            nX = 0;
            nY += nRowHeight;
            nRowHeight = 0;
        }
        pButton->m_ptPos = SAnchoredPoint{nX, nY, SAnchoredPoint::apLEFT_TOP};
        nX += nWidth;
        nRowHeight = std::max(nRowHeight, nHeight);
    }
}

void COverhead::UpdateSelection(const CAIInputManager& input)
{
    const SCommandMasks masks = ReadCommandMasks(input);
    RefreshCommandButtons(masks);
    // The build panel goes as soon as the selection can no longer build.
    if ((masks.m_dwEnabled & 1u) == 0)
        CloseBuildPanel();
    RefreshBuildPanel();
    RefreshUpgradeButtons(input);

    for (size_t i = 0; i < m_aFormationButtons.size(); ++i)
        m_aFormationButtons[i]->SetChecked(static_cast<int32_t>(i) == input.m_nFormation);
    const int nPlayer = input.GetLocalPlayer();
    const CGeneralProxy& proxy = g_pWorld->m_pAIRivalManager->GetGeneralProxy();
    if (m_pTogetherButton != nullptr)
        m_pTogetherButton->SetChecked(proxy.GetSpeedTogether(nPlayer));

    const int32_t nSelected = input.m_Selection.GetSize();
    bool bOwn = false, bImmobile = true;
    for (int i = 0; i < nSelected; ++i)
    {
        CEntity* pEntity = input.m_Selection.GetAt(i);
        if (!CAIInputManager::IsBuildingClass(pEntity->GetUnitClass()) && pEntity->CanMove())
            bImmobile = false;
    }
    if (nSelected == 1)
    {
        const CEntity* pEntity = input.m_Selection.GetAt(0);
        bOwn = pEntity->m_nOwner == nPlayer || pEntity->IsHiddenFromLocalPlayer();
    }
    const ESelectionFrame eFrame = ChooseSelectionFrame(nSelected, bOwn, bImmobile);
    ShowSelectionFrame(eFrame);
    if (eFrame == sfTOTALS)
    {
        uint32_t anCounts[CAIGeneral::UNIT_COUNT_VALUES] = {};
        proxy.GetUnitCounts(anCounts, nPlayer);
        int32_t anCounters[12];
        for (int k = 0; k < 12; ++k)
            anCounters[k] = static_cast<int32_t>((anCounts[k / 2] >> (16 * (k % 2))) & 0xFFFF);
        UpdateTotals(anCounters);
    }
    else if (eFrame == sfSEVERAL && m_pSelectedUnitsText != nullptr && m_nShownSelected != nSelected)
    {
        m_pSelectedUnitsText->SetText(TextFormatInt("SelectedUnits", "@COUNT@", nSelected));
        m_nShownSelected = nSelected;
    }
    // The details of the one selected entity (the only case with its own frame), asked once for
    // the frame and its passengers.
    SSelectionInfo info;
    if (nSelected == 1)
    {
        input.GetSelectionInfo(info);
        FillEntityFrame(eFrame, input.m_Selection.GetAt(0), info);
    }
    UpdateSelectedUnitIcons(input.m_Selection);
    if (eFrame == sfOWN_UNIT)
        UpdatePassengerIcons(info.m_Passengers);
    else if (!m_aPassengerIcons.empty())
        UpdatePassengerIcons(CEntityVector());
    if (m_apCameraModeButtons[2] != nullptr)
        m_apCameraModeButtons[2]->m_bInactive = nSelected == 0;
}

// --- the tooltip over the thing under the cursor ---

std::u16string COverhead::GetEntityTooltipText(const char* pszNameKey, int32_t nResourceLeft,
                                               const std::u16string& strExtra)
{
    const CStringTable* pTable = GetLocalizedTextTable();
    const bool bNamed = pszNameKey != nullptr && pszNameKey[0] != '\0' && pTable != nullptr &&
                        pTable->HasText(pszNameKey) && !GetLocalizedText(pszNameKey).empty();
    if (!bNamed && strExtra.empty())
        return std::u16string();
    std::u16string strText = bNamed ? GetLocalizedText(pszNameKey) : std::u16string();
    if (nResourceLeft != 0)
    {
        char szCount[16];
        std::snprintf(szCount, sizeof(szCount), " %d", nResourceLeft);
        for (const char* p = szCount; *p != '\0'; ++p)
            strText.push_back(static_cast<char16_t>(*p));
    }
    return strText + strExtra;
}

void COverhead::UpdateEntityTooltip(CEntity* pEntity)
{
    if (m_pEntityTooltipFrame == nullptr || m_pEntityTooltipText == nullptr)
        return;
    const auto Hide = [this]
    {
        m_pEntityTooltipText->SetText(std::u16string());
        m_pEntityTooltipFrame->SetHidden(true);
    };
    if (g_pWorld == nullptr || g_pWorld->m_pAIRivalManager == nullptr)
        return;
    CAIInputManager& input = *GetInputManager(g_pWorld->m_pAIRivalManager);
    if (pEntity != nullptr &&
        (pEntity->IsRemoved() || (pEntity->m_dwEntityFlags & efDEAD) != 0 || !pEntity->IsSelectable()))
        pEntity = nullptr;
    const std::u16string strExtra = ExtraTooltipText(input, pEntity);
    if ((pEntity == nullptr && strExtra.empty()) || !IsInGameState())
    {
        Hide();
        return;
    }

    char szKey[96] = "";
    int32_t nResourceLeft = 0;
    if (pEntity != nullptr)
    {
        const SUnitDescription* pDescription = pEntity->GetDescription();
        const int nKind = pDescription != nullptr ? pDescription->m_nResourcesIssue : rtNONE;
        if (nKind == rtWOOD)
            std::snprintf(szKey, sizeof(szKey), "UnitNameUniversal_WoodSource");
        else if (nKind == rtSTONE)
            std::snprintf(szKey, sizeof(szKey), "UnitNameUniversal_StoneSource");
        else if (pDescription != nullptr && pDescription->m_bArtifactChest != 0)
            std::snprintf(szKey, sizeof(szKey), "UnitNameUniversal_MagicChest");
        else
            std::snprintf(szKey, sizeof(szKey), "UnitName_%s", pEntity->GetName());
        // What a source still holds, a 16-bit count.
        nResourceLeft = pEntity->m_wResourceQuantity;
    }
    const std::u16string strText = GetEntityTooltipText(szKey, nResourceLeft, strExtra);
    if (strText.empty())
    {
        Hide();
        return;
    }
    m_pEntityTooltipText->SetText(strText);
    int32_t nTextWidth = 0, nTextHeight = 0;
    m_pEntityTooltipText->GetSize(nTextWidth, nTextHeight);
    m_pEntityTooltipFrame->FitToSize(nTextWidth, nTextHeight);
    const int32_t nWidth = m_pEntityTooltipFrame->GetFrameWidth();
    const int32_t nHeight = m_pEntityTooltipFrame->GetFrameHeight();

    // Centred above the entity, or above the cursor's point.
    float fX = 0.0f, fY = 0.0f;
    int32_t nOffset = 0;
    if (pEntity != nullptr && g_pD3DWrapper != nullptr)
    {
        const CVector3 vScreen = g_pD3DWrapper->ProjectToScreen(pEntity->m_vPosition);
        fX = vScreen.x;
        fY = vScreen.y;
        nOffset = nWidth / 2;
    }
    else if (g_pCursor != nullptr)
    {
        fX = g_pCursor->GetX();
        fY = g_pCursor->GetY();
    }
    int32_t nLeft =
        std::clamp(static_cast<int32_t>(std::clamp(fX, -1e6f, 1e6f)), -1000000, 1000000) - nOffset;
    int32_t nTop = std::clamp(static_cast<int32_t>(std::clamp(fY, -1e6f, 1e6f)), -1000000, 1000000) - nHeight;
    // Kept on the screen.
    const int32_t nScreenWidth = g_pD3DWrapper != nullptr ? static_cast<int32_t>(g_pD3DWrapper->m_nWidth) : 0;
    nTop = std::max(nTop, 0);
    nLeft = std::max(nLeft, 0);
    if (nScreenWidth > 0 && nLeft + nWidth > nScreenWidth)
        nLeft -= nLeft + nWidth - nScreenWidth;
    // The frame lives in the main window: screen points become the main window's.
    const SRect rcMain = m_pMainWindow->GetScreenRect();
    m_pEntityTooltipFrame->m_ptPos =
        SAnchoredPoint{nLeft - rcMain.m_nLeft, nTop - rcMain.m_nTop, SAnchoredPoint::apLEFT_TOP};
    m_pEntityTooltipFrame->m_dwColor = PlayerColor(pEntity);
    m_pEntityTooltipFrame->SetHidden(false);

    // Never over a window of the interface.
    if (g_pCursor != nullptr && g_pGUIManager != nullptr &&
        g_pGUIManager->GetWindowAt(static_cast<int32_t>(g_pCursor->GetX()),
                                   static_cast<int32_t>(g_pCursor->GetY()), true) != nullptr)
        Hide();
}
