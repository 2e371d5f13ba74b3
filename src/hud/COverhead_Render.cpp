// The interface's frame: the panel brought up to date with the game, then the health bars and stars
// over units and the game part's drawing.

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "core/AppHost.h"
#include "core/GameSession.h"
#include "core/LocalizedText.h"
#include "core/Math.h"
#include "hud/CGameOverhead.h"
#include "hud/OverheadHost.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/CModel.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIFrameWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUISliderWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Turns a number into UTF-16 text for a text window. The text goes through a char buffer first;
// digits and the minus sign are ASCII, so widening them one by one gives the right characters.
std::u16string FormatInt(int32_t nValue)
{
    // The longest result, "-2147483648", takes 11 characters and a terminator, so 16 bytes hold
    // the whole int32_t range.
    char szText[16];
    std::snprintf(szText, sizeof(szText), "%d", nValue);
    return std::u16string(szText, szText + std::char_traits<char>::length(szText));
}

// Compares without regard to case, one byte at a time. b must not be null.
bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char above 127 can become.
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both strings must end together: "Tutorial2" against "Tutorial" leaves the loop at i = 8 with
    // one character left in a, and the answer is false.
    return i == a.size() && b[i] == '\0';
}
} // namespace

// Picks the bar's colour and may also change the share it was given, so a caller has to read
// fShare after this call. A share of 0.8 gives green, 0.5 yellow and 0.39 red.
uint32_t COverhead::GetHealthColor(float& fShare)
{
    if (fShare <= 0.0f)
    {
        // With nothing left the bar would have no length; a full share makes it a whole black bar
        // instead.
        fShare = 1.0f;
        return 0xFF000000u;
    }
    if (fShare >= 0.8f)
        return 0xFF00FF00u;
    if (fShare >= 0.4f)
        return 0xFFFFFF00u;
    return 0xFFFF0000u;
}

// Gives the speed in whole percent, pulled to the nearest multiple of 25 when it is less than 2
// away. A product of 1.01 makes 101, the nearest quarter is 4, and 100 is returned; 103 is 3 away
// and stays 103.
int32_t COverhead::GetSpeedPercent(float fLargest, float fFraction)
{
    float fPercent = fLargest * fFraction * 100.0f;
    // This comes before the clamp because std::clamp lets a NaN through, and converting that to an
    // integer is undefined.
    if (!std::isfinite(fPercent))
        fPercent = 0.0f;
    fPercent = std::clamp(fPercent, -100000.0f, 100000.0f);
    // Multiplying by 0.04 divides by 25, and the added half rounds: 74 gives 3.46, so quarter 3,
    // which is 75.
    const int32_t nQuarter = static_cast<int32_t>(fPercent * 0.04f + 0.5f);
    if (std::fabs(fPercent - 25.0f * static_cast<float>(nQuarter)) < 2.0f)
        fPercent = 25.0f * static_cast<float>(nQuarter);
    return static_cast<int32_t>(fPercent + 0.5f);
}

// Gives the left edge of star k out of nLevel - 1, spread around the middle of the bar. nLevel
// must be above 1, or the last term divides by zero. For level 3, left 100, width 60 and star
// width 12 the step is 20: star 0 lies at 110 and star 1 at 110 + 20 - 6 = 124.
float COverhead::GetStarX(int32_t nLevel, int32_t k, int32_t nLeft, int32_t nWidth, int32_t nStarWidth)
{
    float fStep = static_cast<float>(nWidth) * 0.33333334f;
    // Above level 5 the step shrinks so that the row stops growing with the level: at width 60,
    // level 5 has 4 steps of 20 and level 10 has 9 steps of 10. The steps together stay below five
    // thirds of the bar's width.
    if (nLevel > 5)
        fStep = fStep / static_cast<float>(nLevel) * 5.0f;
    const int32_t nStars = nLevel - 1;
    return static_cast<float>(nWidth) * 0.5f + static_cast<float>(nLeft) -
           static_cast<float>(nStars) * fStep * 0.5f + static_cast<float>(k) * fStep -
           static_cast<float>(k * nStarWidth) / static_cast<float>(nStars);
}

// Brings the panel in line with the game state. The game part is updated first, since it needs no
// world; the rest returns early until the world, its rivals and the main window exist, and the
// helpers called below rely on that check.
void COverhead::Update()
{
    if (m_pGameOverhead != nullptr)
    {
        const CStateClock* pState = GetRunningState();
        CGameOverhead::SFrame frame;
        // With no running state the frame counts as zero seconds long.
        frame.m_fDt = pState != nullptr ? static_cast<float>(pState->m_dGameFrameTime) : 0.0f;
        frame.m_bTintKeyHeld = m_bActionKeyHeld;
        frame.m_bInScriptScene = IsInScriptScene();
        frame.m_bMapShown = IsMapShown();
        m_pGameOverhead->Update(frame);
    }
    CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr || pWorld->m_pAIRivalManager == nullptr || m_pMainWindow == nullptr)
        return;
    const bool bNetwork = IsNetworkGame();

    // The side panel: the alliance panel in a network game, the spell frame otherwise.
    // Its button's tooltip and the speed slider's are made only when what they say changes.
    if (m_pCameraMode4Button != nullptr && m_SidePanelTooltip.Changed(bNetwork, m_bSidePanelHidden))
    {
        char szKey[32];
        std::snprintf(szKey, sizeof(szKey), bNetwork ? "Alliances_%d" : "SpellFrame_%d",
                      m_bSidePanelHidden ? 1 : 0);
        m_pCameraMode4Button->SetTooltip(GetLocalizedText(szKey));
    }
    if (m_pSpellFrame != nullptr)
        m_pSpellFrame->SetHidden(bNetwork || m_bSidePanelHidden);
    if (m_pAllianceFrame != nullptr)
    {
        // The rows are made fresh as the panel is about to show.
        // It is drawn over the panel's counters, so it must also be the first to take the pointer:
        // as the main window's last child, a click on one of its buttons is not the counter's.
        if (bNetwork && !m_bSidePanelHidden && m_pAllianceFrame->IsHidden())
        {
            RebuildAlliancePanel();
            m_pAllianceFrame->BringToFront();
        }
        // Set after the block above, which uses the panel's old hidden state to notice that it is
        // about to open. Setting it earlier would skip the rebuild.
        m_pAllianceFrame->SetHidden(!bNetwork || m_bSidePanelHidden);
    }
    if (m_pCameraMode4Button != nullptr)
        m_pCameraMode4Button->SetChecked(m_bSidePanelHidden);

    if (m_pSpeedSlider != nullptr)
    {
        const int32_t nPercent = GetSpeedPercent(GetOverheadLargestSpeed(), m_pSpeedSlider->GetValue());
        // The rounded percent is compared, not the slider's raw value, so a thumb movement that
        // leaves the percent alone makes no new text.
        if (m_SpeedTooltip.Changed(nPercent))
        {
            m_pSpeedSlider->SetTooltip(TextFormatInt("SpeedSlider", "@SPEED@", nPercent));
            // The caption reads the speed too: the keys that change it would seem to do nothing
            // while only the thumb moved.
            if (m_pSpeedText != nullptr)
                m_pSpeedText->SetText(TextFormatInt("SpeedReadout", "@SPEED@", nPercent));
        }
    }

    UpdateSelection(*GetInputManager(pWorld->m_pAIRivalManager));
    UpdateResourceTexts();

    if (m_pPauseText != nullptr)
        m_pPauseText->SetHidden(!g_GameClock.IsPaused());
    if (m_pMissionButton != nullptr)
        m_pMissionButton->m_bInactive = m_strMissionDescription.empty();
    // Cleared here so that Render does not repeat the work in the same frame. The early return
    // above leaves the flag as it was.
    m_bNeedsUpdate = false;
    // The casts give the list one element type, which the braces need. These windows are hidden in
    // a network game.
    for (CGUIWindow* pWindow :
         {static_cast<CGUIWindow*>(m_pSpeedSlider), static_cast<CGUIWindow*>(m_pSpeedText),
          static_cast<CGUIWindow*>(m_pAreaNameText)})
        if (pWindow != nullptr)
            pWindow->SetHidden(bNetwork);

    UpdateFormationPanel();
    UpdateCounters();
    // Checked on each full update, so a notice goes away on the first one after its time. A
    // pending save is stamped 10000 ms ahead and goes once more than 11000 ms have passed, unless
    // another notice replaces it.
    HideQuickSaveText();
    UpdateTutorialFrame(EqualsNoCase(m_strAreaName, "Tutorial"));

    // One queued box a frame, and only when none is open.
    if (!m_queMessageBoxes.empty() && g_pGUIManager != nullptr && g_pGUIManager->m_pMessageBox == nullptr)
    {
        // A copy, not a reference: pop_front destroys the queue's element before the box is shown.
        const auto entry = m_queMessageBoxes.front();
        m_queMessageBoxes.pop_front();
        g_pGUIManager->ShowMessageBox(entry.first, entry.second, 1);
    }
}

// Compares each number with the one shown last and sets a text where they differ. It uses the
// world and its rivals unchecked, so both must exist, as Update makes sure.
void COverhead::UpdateResourceTexts()
{
    CAIRivalManager* pRivals = g_pWorld->m_pAIRivalManager;
    const int nPlayer = GetInputManager(pRivals)->GetLocalPlayer();
    const CGeneralProxy& proxy = pRivals->GetGeneralProxy();
    int nWood = 0, nStone = 0, nIron = 0;
    proxy.GetResources(nPlayer, nWood, nStone, nIron);
    // Each 32-bit element holds two 16-bit counts, the even index in the low half. Counter(9)
    // reads the upper half of anCounts[4], Counter(0) the lower half of anCounts[0].
    uint32_t anCounts[CAIGeneral::UNIT_COUNT_VALUES] = {};
    proxy.GetUnitCounts(anCounts, nPlayer);
    const auto Counter = [&anCounts](int k)
    { return static_cast<int32_t>((anCounts[k / 2] >> (16 * (k % 2))) & 0xFFFF); };
    // Wood, stone, iron stocks, their gatherers, people, housing, idle workers.
    const int32_t anValues[8] = {nWood,       nStone,      nIron,      Counter(9),
                                 Counter(10), Counter(11), Counter(0), Counter(3)};
    // The texts are formatted only when their numbers change: this runs every frame.
    for (int r = 0; r < 3; ++r)
    {
        if (m_anShownResources[r] != anValues[r] && m_apResourceTexts1[r] != nullptr)
            m_apResourceTexts1[r]->SetText(FormatInt(anValues[r]));
        if (m_anShownResources[3 + r] != anValues[3 + r] && m_apResourceTexts2[r] != nullptr)
            m_apResourceTexts2[r]->SetText(FormatInt(anValues[3 + r]));
        // Set on each call, not just on a change, so the button follows the count even when the
        // text is left alone.
        if (m_apResourceButtons[r] != nullptr)
            m_apResourceButtons[r]->m_bInactive = anValues[3 + r] == 0;
    }
    // People and housing share one remembered value.
    const int32_t nPeopleKey = anValues[6] + (Counter(1) << 16);
    if (m_anShownResources[6] != nPeopleKey && m_apResourceTexts1[3] != nullptr)
    {
        std::u16string strPeople;
        // The arguments are groups of tag, format and value, and the closing nullptr ends the
        // list.
        TextFormat(strPeople, "PeopleText", "@PEOPLE@", "%d", anValues[6], "@HOUSING@", "%d", Counter(1),
                   nullptr);
        m_apResourceTexts1[3]->SetText(strPeople);
    }
    if (m_anShownResources[7] != anValues[7] && m_apResourceTexts2[3] != nullptr)
        m_apResourceTexts2[3]->SetText(FormatInt(anValues[7]));
    if (m_apResourceButtons[3] != nullptr)
        m_apResourceButtons[3]->m_bInactive = anValues[7] == 0;
    // Stored after all the comparisons; storing earlier would make each number look unchanged and
    // leave its text stale.
    for (int i = 0; i < 6; ++i)
        m_anShownResources[i] = anValues[i];
    m_anShownResources[6] = nPeopleKey;
    m_anShownResources[7] = anValues[7];
}

// Draws the interface for one frame, running Update first if something has marked the panel as out
// of date.
void COverhead::Render()
{
    if (m_bNeedsUpdate)
    {
        Update();
        m_bNeedsUpdate = false;
    }
    CGUIManager* pGUI = g_pGUIManager;
    // 2D mode is opened here only if it is not already on, and the same flag decides on End2D, so
    // a section begun by the caller stays open.
    const bool bOpen = pGUI != nullptr && !pGUI->Is2DMode();
    if (bOpen)
        pGUI->Begin2D();
    // Besides choosing whether bars are drawn, this guarantees the GUI manager, world and rivals
    // that DrawHealthBars and its helpers use unchecked. The other branch clears the unit tooltip,
    // which would otherwise stay up under a message box or in a scene.
    if (m_pMainWindow != nullptr && !m_pMainWindow->IsHidden() && !IsInScriptScene() && pGUI != nullptr &&
        pGUI->m_pMessageBox == nullptr && g_pWorld != nullptr && g_pWorld->m_pAIRivalManager != nullptr)
        DrawHealthBars();
    else
        UpdateEntityTooltip(nullptr);
    if (m_pGameOverhead != nullptr && !IsInScriptScene())
        m_pGameOverhead->Draw(m_bDrawFlyingHits && IsInGameState(), m_bDrawTeletype, m_aptTeletype[0],
                              m_aptTeletype[1]);
    DrawFileOpenStatistics();
    if (bOpen)
        pGUI->End2D();
}

// Compares squares, which spares a square root. With zoom 1.5, objects' range 100 and far plane
// 120 the limit is 120; a unit offset by (72, 96, 0) has 5184 + 9216 = 14400, equal to 120
// squared, and is just out.
bool COverhead::IsWithinBarDistance(const CVector3& vPosition, const CVector3& vEye, float fZoom,
                                    float fObjectsFar, float fFarPlane)
{
    const CVector3 d = vPosition - vEye;
    const float fDistance = d.x * d.x + d.y * d.y + d.z * d.z;
    const float fLimit = std::min(fZoom * fObjectsFar, fFarPlane);
    return fDistance < fLimit * fLimit;
}

// Gives the unit under the cursor, or null while a selection box is drawn, over a window, or when
// nothing is hit.
CEntity* COverhead::PickHoveredEntity() const
{
    // A selection box being dragged shows the bars of what it will take, not of what it passes over.
    const CAIInputManager& input = *GetInputManager(g_pWorld->m_pAIRivalManager);
    if (g_pCursor == nullptr || g_pGUIManager == nullptr || input.IsLassoDrawn())
        return nullptr;
    if (g_pGUIManager->GetWindowAt(static_cast<int32_t>(g_pCursor->GetX()),
                                   static_cast<int32_t>(g_pCursor->GetY()), true) != nullptr)
        return nullptr;
    CThing* pThing = nullptr;
    if (!g_pCursor->Pick(nullptr, nullptr, &pThing, true, true, nullptr))
        return nullptr;
    // The pick can return things that are not units; the cast turns those into null.
    return dynamic_cast<CEntity*>(pThing);
}

// Fills the list with the selection, then the tinted units, then the hovered one, skipping later
// entries already listed so that no bar is drawn twice for them. Returns true only when the
// hovered unit is there because of the cursor alone, which DrawHealthBars uses to choose its
// colour.
bool COverhead::GatherHealthBars(std::vector<CEntity*>& aList, CEntity* pHovered) const
{
    aList.clear();
    const CEntityVector& selection = GetInputManager(g_pWorld->m_pAIRivalManager)->m_Selection;
    for (int i = 0; i < selection.GetSize(); ++i)
        aList.push_back(selection.GetAt(i));
    const auto Listed = [&aList](const CEntity* pEntity)
    { return std::find(aList.begin(), aList.end(), pEntity) != aList.end(); };

    // The units tinted while the key is held show their bars too, as far as units are drawn.
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    if (m_pGameOverhead != nullptr && pWrapper != nullptr)
    {
        const CEntityVector& tinted = m_pGameOverhead->m_vecTintedUnits;
        const float fZoom = GetCameraZoom();
        for (int i = 0; i < tinted.GetSize(); ++i)
        {
            CEntity* pEntity = tinted.GetAt(i);
            const CModel* pModel = pEntity->GetCurrentModel();
            if (pModel == nullptr || pModel->GetLod().m_pMesh == nullptr || Listed(pEntity) ||
                !IsWithinBarDistance(pEntity->m_vPosition, pWrapper->m_vCameraPos, fZoom,
                                     pWrapper->m_fObjectsFarPlane, pWrapper->GetFarPlane()))
                continue;
            aList.push_back(pEntity);
        }
    }

    if (pHovered == nullptr || pHovered->IsRemoved() || !pHovered->IsSelectable() || Listed(pHovered))
        return false;
    aList.push_back(pHovered);
    return true;
}

// Projects each listed unit once, sorts by depth and draws bar and stars unit by unit, so a nearer
// unit's bar also covers the stars of a farther one.
void COverhead::DrawHealthBars()
{
    CGUIManager* pGUI = g_pGUIManager;
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr)
        return;
    // The unit under the cursor, unless a window of the interface lies there.
    CEntity* pHovered = PickHoveredEntity();
    std::vector<CEntity*> aList;
    const bool bAddedByHover = GatherHealthBars(aList, pHovered);
    // Gets the hovered unit itself, so the tooltip is updated even for one that GatherHealthBars
    // leaves out of the list.
    UpdateEntityTooltip(pHovered);

    struct SBar
    {
        CEntity* m_pEntity;
        CVector3 m_vScreen;
    };
    std::vector<SBar> aBars;
    aBars.reserve(aList.size());
    for (CEntity* pEntity : aList)
    {
        // The bar is anchored at the unit's top: its position raised along z by its height.
        const CVector3 vTop = pEntity->m_vPosition + CVector3(0.0f, 0.0f, pEntity->GetHeight());
        aBars.push_back({pEntity, pWrapper->ProjectToScreen(vTop)});
    }
    // Far bars first, so that nearer ones are drawn over them; equal depths keep the list's order.
    std::stable_sort(aBars.begin(), aBars.end(),
                     [](const SBar& a, const SBar& b) { return a.m_vScreen.z > b.m_vScreen.z; });

    const int32_t nWidth = m_HealthBar.m_Background.m_nWidth;
    const int32_t nHeight = m_HealthBar.m_Background.m_nHeight;
    for (const SBar& bar : aBars)
    {
        CEntity* pEntity = bar.m_pEntity;
        const float fMax = pEntity->GetMaxHP();
        // A unit that died during this frame is still listed: it gets no bar.
        if (pEntity->IsRemoved() || (pEntity->m_dwEntityFlags & efDEAD) != 0 || !(fMax > 0.0f))
            continue;
        // Written as a negated comparison so that a NaN depth is dropped too, along with points of
        // zero or negative depth. Coordinates that are not finite must not reach the conversion to
        // integers below.
        if (!(bar.m_vScreen.z > 0.0f) || !std::isfinite(bar.m_vScreen.x) || !std::isfinite(bar.m_vScreen.y))
            continue;
        float fShare = pEntity->GetHP() / fMax;
        // Must come before SetFraction, because it turns an empty share into a full one.
        uint32_t dwColor = GetHealthColor(fShare);
        // Centres the bar on the projected point and puts its lower edge there: at x 400 and width
        // 60 the left edge is 370.
        const int32_t nLeft = FloorToIndex(bar.m_vScreen.x, -100000, 100000) - nWidth / 2;
        const int32_t nTop = FloorToIndex(bar.m_vScreen.y, -100000, 100000) - nHeight;
        if (pEntity == pHovered)
        {
            // A unit listed only through hovering gets a half-transparent bar: alpha 0xFF becomes
            // 0x80 and the colour stays.
            if (bAddedByHover)
                dwColor &= 0x80FFFFFFu;
            else
            {
                // A hovered unit that was listed anyway gets a lighter bar. Each channel gains 200
                // and stops at 255, so that it cannot spill into the next: red 0xFFFF0000 becomes
                // 0xFFFFC8C8.
                uint32_t dwLight = 0xFF000000u;
                for (int nShift = 0; nShift <= 16; nShift += 8)
                    dwLight |= std::min<uint32_t>(((dwColor >> nShift) & 0xFF) + 200, 255) << nShift;
                dwColor = dwLight;
            }
        }
        // One bar object serves all units, so its fraction has to be set before each draw.
        m_HealthBar.SetFraction(fShare);
        m_HealthBar.Draw(*pGUI, static_cast<float>(nLeft), static_cast<float>(nTop), dwColor);
        const int32_t nLevel = pEntity->GetLevel();
        // Level 1 has no stars, and keeping it out also keeps GetStarX from dividing by zero.
        // Level 4 draws three, with their top two bar heights above the bar's.
        if (nLevel > 1 && !m_sprExperienceStar.IsEmpty())
            for (int32_t k = 0; k < nLevel - 1; ++k)
                pGUI->DrawSpriteSmooth(GetStarX(nLevel, k, nLeft, nWidth, m_sprExperienceStar.m_nWidth),
                                       static_cast<float>(nTop - 2 * nHeight), m_sprExperienceStar,
                                       0xFFFFFFFFu);
    }
}
