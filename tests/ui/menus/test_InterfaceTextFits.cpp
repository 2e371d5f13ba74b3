// Every interface text of the sample data in the box its screen gives it, with the sample fonts, in
// English and in Russian, at 800 x 600 and at 1280 x 1024: the menu screens (their buttons, option
// rows, lobby rows and hint lines) and the credits, the message boxes the menus, the missions, the
// tutorial and a network game open, the table of results at a game's end, and the panel's tooltips
// (every building's, unit type's, upgrade's and command button's, and its other buttons' and
// pictures') and the totals of its selection area. Each text is drawn as the screen draws it and its glyphs
// must stay in their box; a wrapped text must not break a word that would fit a line of its own; a table's
// row must not wrap; and no two controls of one screen may overlap, unless one lies wholly inside the other
// (a list inside its panel).

#include "control/ActionMaps.h"
#include "core/CStringTable.h"
#include "core/CTextTree.h"
#include "core/LocalizedText.h"
#include "hud/COverhead.h"
#include "net/GameOverMessages.h"
#include "net/GameSettings.h"
#include "net/SessionNotices.h"
#include "platform/TextCodePage.h"
#include "players/SGameOverStats.h"
#include "script/CArea.h"
#include "support/GuiTestBed.h"
#include "support/LobbyTestSession.h"
#include "support/SampleGameTables.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIDropDownWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIMessageBox.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/CSprite.h"
#include "ui/UIServices.h"
#include "ui/menus/CCreditsScreen.h"
#include "ui/menus/CMenuScreen.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/MenuTestBed.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

using MenuTests::CLobbyTestSession;
using MenuTests::CMenuTestBed;

namespace
{
std::string Narrow(std::u16string_view strText)
{
    std::u16string strShown;
    for (char16_t c : strText)
        strShown += c == u'\n' ? u'|' : c < 0x20 ? u'~' : c;
    return Platform::WideToUtf8(strShown);
}

// The text with each "@NAME@" placeholder replaced.
std::u16string Fill(std::u16string strText, const char16_t* pszName, const std::u16string& strValue)
{
    const std::u16string strName(pszName);
    for (size_t n = strText.find(strName); n != std::u16string::npos; n = strText.find(strName, n))
    {
        strText.replace(n, strName.size(), strValue);
        n += strValue.size();
    }
    return strText;
}

std::string Describe(const SRect& rc)
{
    return "(" + std::to_string(rc.m_nLeft) + "," + std::to_string(rc.m_nTop) + ")-(" +
           std::to_string(rc.m_nRight) + "," + std::to_string(rc.m_nBottom) + ")";
}

bool IsEmpty(const SRect& rc)
{
    return rc.m_nRight <= rc.m_nLeft || rc.m_nBottom <= rc.m_nTop;
}

bool Contains(const SRect& outer, const SRect& inner)
{
    return inner.m_nLeft >= outer.m_nLeft && inner.m_nTop >= outer.m_nTop &&
           inner.m_nRight <= outer.m_nRight && inner.m_nBottom <= outer.m_nBottom;
}

bool Overlap(const SRect& a, const SRect& b)
{
    return std::max(a.m_nLeft, b.m_nLeft) < std::min(a.m_nRight, b.m_nRight) &&
           std::max(a.m_nTop, b.m_nTop) < std::min(a.m_nBottom, b.m_nBottom);
}

bool IsWordBreak(char16_t c)
{
    return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t' || c == u'-' || c < 0x20;
}

// The faults found, one line each; the checks add to it.
class CFitCheck
{
public:
    explicit CFitCheck(CGUIManager& manager) : m_Manager(manager) {}

    // The pixels the window's own glyphs cover (its children not drawn); empty without text.
    SRect GlyphBounds(CGUIWindow& window)
    {
        m_Recorder.Clear();
        m_Manager.SetDrawObserver(&m_Recorder);
        window.Draw();
        m_Manager.SetDrawObserver(nullptr);
        SRect rc = {0, 0, 0, 0};
        bool bAny = false;
        for (const CGuiDrawRecorder::SDraw& draw : m_Recorder.m_aDraws)
        {
            if (!IsFontTexture(draw.m_pTexture))
                continue;
            for (const SGUIVertex& v : draw.m_aVertices)
            {
                const auto nX = static_cast<int32_t>(v.m_fX + 0.5f), nY = static_cast<int32_t>(v.m_fY + 0.5f);
                if (!bAny)
                    rc = {nX, nY, nX, nY};
                bAny = true;
                rc.m_nLeft = std::min(rc.m_nLeft, nX);
                rc.m_nTop = std::min(rc.m_nTop, nY);
                rc.m_nRight = std::max(rc.m_nRight, nX);
                rc.m_nBottom = std::max(rc.m_nBottom, nY);
            }
        }
        // A glyph's cell is clear at its edges and the outline adds a pixel around: one pixel across
        // and two down the cells are not counted.
        if (bAny)
            rc = {rc.m_nLeft + 1, rc.m_nTop + 2, rc.m_nRight - 1, rc.m_nBottom - 2};
        return rc;
    }

    // The text wrapped at the width: a cut between two letters of a word no wider than the line.
    void CheckWords(const std::string& strWhat, std::u16string_view strText, const CGUIFont& font,
                    int32_t nWidth)
    {
        std::vector<SGUITextSpan> aLines;
        int32_t nHeight = 0;
        m_Manager.DrawWrappedText({0, 0, nWidth, 0}, strText, font, 0, gtmJUSTIFY, &nHeight, false, &aLines);
        for (size_t k = 0; k + 1 < aLines.size(); ++k)
        {
            const size_t nCut = aLines[k].m_nEnd;
            if (nCut == 0 || nCut >= strText.size() || IsWordBreak(strText[nCut - 1]) ||
                IsWordBreak(strText[nCut]))
                continue;
            size_t nBegin = nCut, nEnd = nCut;
            while (nBegin > 0 && !IsWordBreak(strText[nBegin - 1]))
                --nBegin;
            while (nEnd < strText.size() && !IsWordBreak(strText[nEnd]))
                ++nEnd;
            const std::u16string_view word = strText.substr(nBegin, nEnd - nBegin);
            if (font.MeasureText(word).m_nWidth <= nWidth)
                Fault(strWhat + ": \"" + Narrow(word) + "\" is cut at " + std::to_string(nCut - nBegin) +
                      " in a line of " + std::to_string(nWidth));
        }
    }

    void CheckInside(const std::string& strWhat, const SRect& rcInner, const SRect& rcOuter)
    {
        if (!IsEmpty(rcInner) && !Contains(rcOuter, rcInner))
            Fault(strWhat + ": " + Describe(rcInner) + " leaves its box " + Describe(rcOuter));
    }

    void Fault(const std::string& strFault) { m_aFaults.push_back(m_strContext + strFault); }

    std::string m_strContext;
    std::vector<std::string> m_aFaults;

private:
    bool IsFontTexture(IDirect3DTexture9* pTexture) const
    {
        for (int32_t i = 0; i < CGUIManager::FONT_COUNT; ++i)
            if (pTexture != nullptr && m_Manager.GetFont(i).GetTexture() == pTexture)
                return true;
        return false;
    }

    CGUIManager& m_Manager;
    CGuiDrawRecorder m_Recorder;
};

SRect Union(const SRect& a, const SRect& b)
{
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    return {std::min(a.m_nLeft, b.m_nLeft), std::min(a.m_nTop, b.m_nTop), std::max(a.m_nRight, b.m_nRight),
            std::max(a.m_nBottom, b.m_nBottom)};
}

// The opaque pixels of a picture drawn at the point (a clear margin around a logo is no part of it).
SRect OpaqueBounds(const CSprite& sprite, int32_t nX, int32_t nY)
{
    SRect rc = {0, 0, 0, 0};
    for (int32_t y = 0; y < sprite.m_nHeight; ++y)
        for (int32_t x = 0; x < sprite.m_nWidth; ++x)
            if (sprite.IsOpaqueAt(x, y))
                rc = Union(rc, SRect{nX + x, nY + y, nX + x + 1, nY + y + 1});
    return rc;
}

// A control of a screen as the overlap check sees it.
struct SControl
{
    std::string m_strWhat;
    SRect m_rc;
    bool m_bList = false;
    bool m_bArrow = false; // a button without a label
};

std::string NameOf(CGUIWindow* pWindow)
{
    switch (pWindow->GetType())
    {
    case GWT_BUTTON:
    {
        const std::u16string& strLabel = static_cast<CGUIButtonWindow*>(pWindow)->GetText();
        if (dynamic_cast<CGUIDropDownWindow*>(pWindow) != nullptr)
            return "drop-down \"" + Narrow(strLabel) + "\"";
        return "button \"" + Narrow(strLabel) + "\"";
    }
    case GWT_STATIC_TEXT:
        return "text \"" + Narrow(static_cast<CGUIStaticTextWindow*>(pWindow)->GetTextRef().substr(0, 40)) +
               "\"";
    case GWT_STATIC_SPRITE:
        return "picture " + Describe(pWindow->GetScreenRect());
    case GWT_SLIDER:
        return "slider " + Describe(pWindow->GetScreenRect());
    case GWT_SCROLL:
        return "list " + Describe(pWindow->GetScreenRect());
    default:
        return "window " + Describe(pWindow->GetScreenRect());
    }
}

// The box a drop-down gives its label: the sample's drop-down picture (217 x 51) draws its arrow in
// its right 33 pixels.
constexpr int32_t DROP_DOWN_WIDTH = 217;
constexpr int32_t DROP_DOWN_HEIGHT = 51;
constexpr int32_t DROP_DOWN_ARROW_WIDTH = 33;

// Checks one shown menu screen: every control's text in its box, every wrapped text's words, every
// hint in the hint line, and the controls against each other and the screen. A rising text (may be
// null) passes over the screen's whole height: only its width is held to the screen, and it must
// miss every control in the columns it crosses.
void CheckScreen(CFitCheck& check, CMenuScreen& screen, CGUIManager& manager, const CGUIWindow* pRising)
{
    const SRect rcScreen = screen.m_pRoot->GetScreenRect();
    std::vector<SControl> aControls;
    std::vector<std::u16string> aHints;
    for (CGUIWindow* pWindow : screen.m_pRoot->GetChildren())
    {
        if (pWindow->IsHidden() || pWindow == screen.m_pHintPanel)
            continue;
        const SRect rc = pWindow->GetScreenRect();
        const std::string strName = NameOf(pWindow);
        // The pictures over the whole screen are its background and frame.
        if (rc.m_nLeft <= rcScreen.m_nLeft && rc.m_nTop <= rcScreen.m_nTop &&
            rc.m_nRight >= rcScreen.m_nRight && rc.m_nBottom >= rcScreen.m_nBottom)
            continue;
        if (const CMenuTag* pTag = dynamic_cast<const CMenuTag*>(pWindow->GetUserData()))
            if (!pTag->m_strHint.empty())
                aHints.push_back(pTag->m_strHint);
        SRect rcShown = rc;
        if (pWindow->GetType() == GWT_STATIC_SPRITE)
        {
            auto* pPicture = static_cast<CGUIStaticSpriteWindow*>(pWindow);
            if (!pPicture->m_bStretched)
                rcShown = OpaqueBounds(pPicture->m_Sprite, rc.m_nLeft, rc.m_nTop);
            if (IsEmpty(rcShown))
                continue;
        }
        else if (pWindow->GetType() == GWT_BUTTON)
        {
            auto* pButton = static_cast<CGUIButtonWindow*>(pWindow);
            SRect rcLabel = rc;
            if (auto* pDropDown = dynamic_cast<CGUIDropDownWindow*>(pButton))
            {
                for (CGUIButtonWindow* pItem : pDropDown->GetItems())
                {
                    const SRect rcItem = pItem->GetScreenRect();
                    check.CheckInside(strName + " item " + NameOf(pItem), check.GlyphBounds(*pItem), rcItem);
                    if (const CMenuTag* pTag = dynamic_cast<const CMenuTag*>(pItem->GetUserData()))
                        if (!pTag->m_strHint.empty())
                            aHints.push_back(pTag->m_strHint);
                }
                // The frame look has an arrow at its right end; the menu-button look has none.
                if (pDropDown->m_NeutralSprite.m_nWidth == DROP_DOWN_WIDTH &&
                    pDropDown->m_NeutralSprite.m_nHeight == DROP_DOWN_HEIGHT)
                    rcLabel.m_nRight -= DROP_DOWN_ARROW_WIDTH;
            }
            const SRect rcGlyphs = check.GlyphBounds(*pButton);
            check.CheckInside(strName + " label", rcGlyphs, rcLabel);
            const CSprite* pFrame = pButton->GetCurrentFrame();
            rcShown =
                Union(pFrame != nullptr ? OpaqueBounds(*pFrame, rc.m_nLeft, rc.m_nTop) : SRect{0, 0, 0, 0},
                      rcGlyphs);
            if (IsEmpty(rcShown))
                continue;
        }
        else if (pWindow->GetType() == GWT_STATIC_TEXT)
        {
            auto* pText = static_cast<CGUIStaticTextWindow*>(pWindow);
            if (pText->GetWrapWidth() > 0 && pText->GetFont() != nullptr)
                check.CheckWords(strName, pText->GetTextRef(), *pText->GetFont(), pText->GetWrapWidth());
            rcShown = check.GlyphBounds(*pText);
            if (pWindow == pRising)
            {
                if (IsEmpty(rcShown))
                {
                    check.Fault(strName + " draws no glyphs");
                    continue;
                }
                // Wherever it stands now, it rises through every row of the screen.
                const SRect rcColumns = {rc.m_nLeft, rcScreen.m_nTop, rc.m_nRight, rcScreen.m_nBottom};
                rcShown = {rcShown.m_nLeft, rcScreen.m_nTop, rcShown.m_nRight, rcScreen.m_nBottom};
                check.CheckInside(strName + " glyphs", rcShown, rcColumns);
            }
            else
                check.CheckInside(strName + " glyphs", rcShown, rc);
            if (IsEmpty(rcShown))
                continue;
        }
        check.CheckInside(strName, rcShown, rcScreen);
        const bool bArrow = pWindow->GetType() == GWT_BUTTON &&
                            static_cast<CGUIButtonWindow*>(pWindow)->GetText().empty() &&
                            dynamic_cast<CGUIDropDownWindow*>(pWindow) == nullptr;
        aControls.push_back({strName, rcShown, pWindow->GetType() == GWT_SCROLL, bArrow});
    }

    // The hint line: every hint of the screen wrapped at its width, growing up from the line's
    // bottom; its box is the tallest hint's.
    if (screen.m_pHintText != nullptr && !screen.m_pHintPanel->IsHidden())
    {
        const CGUIFont* pFont = screen.m_pHintText->GetFont();
        const int32_t nWidth = screen.m_pHintText->GetWrapWidth();
        int32_t nTallest = 0;
        for (const std::u16string& strHint : aHints)
        {
            check.CheckWords("hint \"" + Narrow(strHint.substr(0, 40)) + "\"", strHint, *pFont, nWidth);
            int32_t nHeight = 0;
            manager.DrawWrappedText({0, 0, nWidth, 0}, strHint, *pFont, 0, gtmJUSTIFY, &nHeight);
            nTallest = std::max(nTallest, nHeight);
        }
        const SRect rcPanel = screen.m_pHintPanel->GetScreenRect();
        const SRect rcHint = {rcPanel.m_nLeft, rcPanel.m_nBottom - nTallest, rcPanel.m_nLeft + nWidth,
                              rcPanel.m_nBottom};
        if (nTallest > 0)
        {
            check.CheckInside("hint line", rcHint, rcScreen);
            aControls.push_back({"hint line", rcHint, false, false});
        }
    }

    for (size_t a = 0; a < aControls.size(); ++a)
        for (size_t b = a + 1; b < aControls.size(); ++b)
        {
            const SRect& ra = aControls[a].m_rc;
            const SRect& rb = aControls[b].m_rc;
            // A list's arrows sit on its edge: they are part of it.
            const bool bListArrow = (aControls[a].m_bList && aControls[b].m_bArrow) ||
                                    (aControls[b].m_bList && aControls[a].m_bArrow);
            if (Overlap(ra, rb) && !Contains(ra, rb) && !Contains(rb, ra) && !bListArrow)
                check.Fault(aControls[a].m_strWhat + " " + Describe(ra) + " overlaps " +
                            aControls[b].m_strWhat + " " + Describe(rb));
        }
}

// A message box of the table: its title, its text and the flags it opens with.
struct SBoxCase
{
    std::string m_strWhat;
    std::u16string m_strTitle;
    std::u16string m_strText;
    uint32_t m_dwFlags;
    bool m_bTable = false; // a line a row: no row may wrap
};

// The message box as the program opens it: on the screen, its texts inside it.
void CheckMessageBox(CFitCheck& check, CGUIManager& manager, const SBoxCase& box)
{
    manager.ShowMessageBox(box.m_strTitle, box.m_strText, box.m_dwFlags, nullptr, 0);
    CGUIMessageBox* pBox = manager.m_pMessageBox;
    const std::string strWhat = "message box " + box.m_strWhat;
    if (pBox == nullptr)
        return check.Fault(strWhat + " did not open");
    const SRect rc = pBox->GetScreenRect();
    const CGUIFont& font = manager.GetFont(CGUIManager::gfUI);
    check.CheckInside(strWhat, rc, manager.m_pDesktop->GetScreenRect());
    check.CheckInside(strWhat + " text", check.GlyphBounds(*pBox), rc);
    check.CheckWords(strWhat, pBox->GetText(), font, pBox->GetWrapWidth());
    if (box.m_bTable)
    {
        std::vector<SGUITextSpan> aLines;
        manager.DrawWrappedText({0, 0, pBox->GetWrapWidth(), 0}, pBox->GetText(), font, 0, gtmJUSTIFY,
                                nullptr, false, &aLines);
        const std::u16string& strText = pBox->GetText();
        for (const SGUITextSpan& line : aLines)
            if (line.m_nEnd < strText.size() && strText[line.m_nEnd] != u'\n' &&
                (line.m_nEnd == 0 || strText[line.m_nEnd - 1] != u'\n'))
                check.Fault(strWhat + ": the row \"" +
                            Narrow(strText.substr(line.m_nBegin, line.m_nEnd - line.m_nBegin)) +
                            "\" wraps at the box's " + std::to_string(pBox->GetWrapWidth()) + " pixels");
    }
    for (CGUIButtonWindow* pButton : pBox->GetButtons())
        check.CheckInside(strWhat + " button", pButton->GetScreenRect(), rc);
    manager.CloseMessageBox();
}

// A player's name as long as a slot keeps it (31 letters; the Russian one is longer, and the slot
// cuts it).
std::string LongName(const char* pszLanguage)
{
    SPlayerInfo slot;
    slot.SetName(Platform::WideToNarrow(std::string(pszLanguage) == "Russian"
                                            ? u"\u0412\u0441\u0435\u0432\u043e\u043b\u043e\u0434 "
                                              u"\u041c\u0441\u0442\u0438\u0441\u043b\u0430\u0432\u0441"
                                              u"\u043a\u0438\u0439-\u0428\u0435\u0440\u0435\u043c\u0435"
                                              u"\u0442\u044c\u0435\u0432"
                                            : u"Maximiliana Marwood-Westerhaven")
                     .c_str());
    return SlotName(slot);
}

// The boxes the game opens over a running game: the sample missions' (each as its script opens
// it), the tutorial's pages, the question before leaving a network game and the notices of a
// player who lost or left, with the longest name.
std::vector<SBoxCase> GameBoxes(const CStringTable& texts, const char* pszLanguage)
{
    std::vector<SBoxCase> aBoxes;
    const auto Box = [&](const char* pszTitle, const char* pszText, uint32_t dwFlags)
    {
        aBoxes.push_back({pszText, pszTitle[0] != '\0' ? GetLocalizedText(pszTitle) : u"",
                          GetLocalizedText(pszText), dwFlags});
    };
    Box("Scene_Title", "Scene_Objective", mbfOK);
    Box("Campaign_Title", "Campaign_Ashvale_Objective", mbfOK);
    Box("Campaign_Title", "Campaign_Stonereach_Objective", mbfOK);
    Box("Campaign_Title", "Campaign_Won", mbfOK);
    Box("Campaign_Title", "Campaign_Lost", mbfYES | mbfNO);
    Box("", "Multiplayer_QuitServer", mbfYES | mbfNO);
    Box("", "Multiplayer_QuitClient", mbfYES | mbfNO);
    const std::u16string strName = Platform::NarrowToWide(LongName(pszLanguage));
    for (const char* pszKey : {"Multiplayer_PlayerLost", "Multiplayer_PlayerDisconnected"})
        aBoxes.push_back({pszKey, u"", Fill(GetLocalizedText(pszKey), u"@PLAYER@", strName), mbfOK});
    // A tutorial topic's pages are "Tutorial<topic>Text<n>", its title "Tutorial<topic>Header".
    for (int i = 0; i < texts.GetEntryCount(); ++i)
    {
        const std::string strId = texts.GetEntry(i)->m_strId.GetString();
        const size_t nText = strId.find("Text");
        if (strId.rfind("Tutorial", 0) != 0 || nText == std::string::npos || nText + 4 >= strId.size() ||
            strId.find_first_not_of("0123456789", nText + 4) != std::string::npos)
            continue;
        const std::string strTitle = strId.substr(0, nText) + "Header";
        aBoxes.push_back({strId, GetLocalizedText(strTitle.c_str()), GetLocalizedText(strId.c_str()), mbfOK});
    }
    return aBoxes;
}

// The table of results at a game's end in its worst case: ten players, the first two people with
// the longest names, the rest computer players, units and buildings taken in the tens of thousands
// and resources gathered in the millions.
SBoxCase GameOverTable(const char* pszLanguage)
{
    SServerInfo info;
    info.m_dwPlayers = NET_SLOTS;
    SGameOverStats stats;
    for (int i = 0; i < NET_SLOTS; ++i)
    {
        SPlayerInfo& slot = info.m_aSlots[i];
        slot.m_nPlayerId = i;
        if (i < 2)
            slot.SetName(LongName(pszLanguage).c_str());
        else
        {
            slot.m_bComputer = 1;
            const std::string strKey = "Menu_Multiplayer_AIPlayerName" + std::to_string(i);
            slot.SetName(Platform::WideToNarrow(GetLocalizedText(strKey.c_str())).c_str());
        }
        CMPPlayerStatistics& record = stats.m_aSlots[i];
        record.m_nResult = i == 0 ? 0 : 1;
        record.m_nUnitsTaken = 88888;
        record.m_nBuildingsTaken = 8888;
        record.m_nWallPiecesTaken = 8888;
        record.m_nWoodGathered = 8888888;
        record.m_nStoneGathered = 8888888;
        record.m_nIronGathered = 8888888;
    }
    return {"game over table", GetLocalizedText("Multiplayer_GameOverStatistics_WindowHeader"),
            FormatGameOverStatistics(info, stats), mbfQUIT | mbfWIDE, true};
}

// A tooltip of the panel: whose it is and its text as the panel writes it.
struct STooltipCase
{
    std::string m_strWhat;
    std::u16string m_strText;
};

// The lines the panel adds to a building's or upgrade's tooltip for a player who cannot afford it
// yet and lacks another building and two upgrades.
std::u16string RequirementLines()
{
    std::u16string strBuilding = GetLocalizedText("UnitName_Aldor_Barracks");
    std::u16string strUpgrade = GetLocalizedText("Masonry");
    strUpgrade.resize(std::min(strUpgrade.size(), strUpgrade.find(u'\n')));
    std::u16string strLines;
    for (const char* pszKey : {"BuildResources_WoodLow", "BuildResources_StoneOK", "BuildResources_IronLow"})
        strLines += Fill(GetLocalizedText(pszKey), u"@COST@", u"150");
    strLines += u'\n';
    strLines += Fill(GetLocalizedText("Build_RequiredBuildings"), u"@BUILDINGS@", strBuilding);
    strLines += Fill(GetLocalizedText("Build_RequiredUpgrades"), u"@UPGRADES@",
                     strUpgrade + GetLocalizedText("Build_RequiredUpgrades_LastSeparator") + strUpgrade);
    return strLines;
}

// Every tooltip the panel writes from the sample data's tables, each in its longest form.
std::vector<STooltipCase> PanelTooltips(const CStringTable& texts, const CUnitDescriptionManager& units)
{
    std::vector<STooltipCase> aCases;
    const std::u16string strRequirements = RequirementLines();
    // A build button, for every type with a description, as the build panel writes it.
    for (int i = 0; i < texts.GetEntryCount(); ++i)
    {
        const std::string strId = texts.GetEntry(i)->m_strId.GetString();
        if (strId.rfind("UnitDescription_", 0) != 0)
            continue;
        const std::string strType = strId.substr(16);
        aCases.push_back(
            {"build button of " + strType, GetLocalizedText(("UnitName_" + strType).c_str()) + u'\n' +
                                               GetLocalizedText("Build_CantBuildThisBuildingYet") +
                                               strRequirements + GetLocalizedText(strId.c_str())});
    }
    // A unit type's picture in the selection frame and its icon in a selection of many, with the
    // longest rank and hit points in the hundred thousands.
    std::u16string strRank;
    for (int nLevel = 0; nLevel < 100; ++nLevel)
    {
        const std::string strKey = "Level" + std::to_string(nLevel) + "RankTooltip";
        if (texts.FindEntry(strKey.c_str()) != nullptr &&
            GetLocalizedText(strKey.c_str()).size() > strRank.size())
            strRank = GetLocalizedText(strKey.c_str());
    }
    for (int i = 0; i < units.GetCount(); ++i)
    {
        const SUnitDescription* pType = units.GetDescription(i);
        if (pType == nullptr)
            continue;
        const std::string strType = pType->m_strType.GetString();
        // Missiles and scenery have no name and are never shown in a frame.
        if (texts.FindEntry(("UnitName_" + strType).c_str()) == nullptr)
            continue;
        const std::u16string strName = GetLocalizedText(("UnitName_" + strType).c_str());
        const std::u16string strDescription = GetLocalizedText(("UnitDescription_" + strType).c_str());
        aCases.push_back({"selection frame of " + strType,
                          TextFormatString("UnitDescription", "@DESCRIPTION@", strDescription)});
        aCases.push_back({"sapper frame of " + strType,
                          TextFormatString("UnitDescriptionSapper", "@DESCRIPTION@", strDescription)});
        for (const char* pszKey :
             {"MultipleUnitTooltip", "MultipleUnitTooltipSapper", "MultipleHeroUnitTooltip"})
            aCases.push_back(
                {std::string(pszKey) + " of " + strType,
                 Fill(Fill(Fill(Fill(GetLocalizedText(pszKey), u"@NAME@", strName), u"@RANK@", strRank),
                           u"@HP@", u"188888"),
                      u"@MAXHP@", u"188888")});
    }
    // Every upgrade, offered to a player who lacks what it needs, and under way.
    for (int i = 0; i < units.GetUpgradeCount(); ++i)
    {
        const char* pszName = units.GetUpgradeName(i);
        const std::u16string strDescription = COverhead::GetUpgradeDescription(i);
        aCases.push_back(
            {std::string("upgrade ") + (pszName != nullptr ? pszName : "?"),
             strDescription + GetLocalizedText("Build_CantBuildThisBuildingYet") + strRequirements});
        aCases.push_back({std::string("upgrade under way ") + (pszName != nullptr ? pszName : "?"),
                          GetLocalizedText("UpgradeUnderConstruction") + strDescription});
    }
    // Every command button with two long key names bound to it.
    const std::u16string strKeys = ActionMaps::MakeShortcutText(u"Right Shift+Backspace", u"Ctrl+Page Down");
    for (const COverhead::SCommandRow& row : COverhead::s_aCommandRows)
        aCases.push_back(
            {std::string("command ") + row.m_pszKeyBase, GetLocalizedText(row.m_pszTooltip) + strKeys});
    // The panel's other buttons and pictures: the resources, formations, menu and side panels, the
    // frames' figures and icons, each with the longest numbers and names they are given.
    for (const char* pszKey :
         {"WoodButtonTooltip", "StoneButtonTooltip", "IronButtonTooltip", "PeopleButtonTooltip"})
        aCases.push_back({pszKey, GetLocalizedText(pszKey) + strKeys});
    std::vector<std::string> aKeys = {"WoodTooltip",
                                      "StoneTooltip",
                                      "IronTooltip",
                                      "PeopleTooltip",
                                      "TogetherButtonTooltip",
                                      "MenuButtonTooltip",
                                      "ArmorTooltip",
                                      "AttackTooltip",
                                      "CureTooltip",
                                      "FriendlyUnitRequirementsTextTooltip",
                                      "EnemyUnitRequirementsTextTooltip",
                                      "BuildCancel",
                                      "Carry_Wood",
                                      "Carry_Stone",
                                      "Carry_Iron",
                                      "Carry_Bomb",
                                      "BuildingAcceptsWood",
                                      "BuildingAcceptsStone",
                                      "BuildingAcceptsIron",
                                      "Alliances_0",
                                      "Alliances_1",
                                      "SpellFrame_0",
                                      "SpellFrame_1"};
    for (int i = 0; i < COverhead::FORMATION_COUNT; ++i)
        aKeys.push_back("FormationButtonTooltip" + std::to_string(i));
    for (int i = 0; i < COverhead::HERO_KINDS; ++i)
        aKeys.push_back("HeroType" + std::to_string(i) + "Tooltip");
    // A key the text table lacks would show itself: its tooltip is left empty, and opens no box.
    for (const std::string& strKey : aKeys)
        aCases.push_back(
            {strKey, texts.FindEntry(strKey.c_str()) != nullptr ? GetLocalizedText(strKey.c_str()) : u""});
    for (const char* pszKey :
         {"BuildingReceiveWorkers", "BuildingReceiveWood", "BuildingReceiveStone", "BuildingReceiveIron"})
        aCases.push_back({pszKey, Fill(GetLocalizedText(pszKey), u"@COUNT@", u"88888")});
    aCases.push_back({"SpeedSlider", Fill(GetLocalizedText("SpeedSlider"), u"@SPEED@", u"1000")});
    aCases.push_back({"experience", COverhead::GetExperienceTooltip(3, 888888, false)});
    aCases.push_back(
        {"highest level", COverhead::GetExperienceTooltip(COverhead::MAX_PLAIN_LEVEL, 888888, false)});
    aCases.push_back({"hero's experience", COverhead::GetExperienceTooltip(99, 8888888, true)});
    std::u16string strLongestName;
    for (int i = 0; i < texts.GetEntryCount(); ++i)
    {
        const std::string strId = texts.GetEntry(i)->m_strId.GetString();
        if (strId.rfind("UnitName_", 0) == 0 &&
            GetLocalizedText(strId.c_str()).size() > strLongestName.size())
            strLongestName = GetLocalizedText(strId.c_str());
    }
    aCases.push_back({"BuildingOutput", Fill(GetLocalizedText("BuildingOutput"), u"@NAME@", strLongestName)});
    return aCases;
}

// The tooltips opened over a button where the panel puts its buttons (the bottom of the screen,
// from either edge): the box on the screen, the text inside it, no word cut.
void CheckTooltips(CFitCheck& check, CMenuTestBed& bed, const std::vector<STooltipCase>& aCases)
{
    CGUIDesktopWindow& root = bed.m_Bed.Root();
    const SRect rcScreen = root.GetScreenRect();
    for (const STooltipCase& tooltip : aCases)
        for (int32_t nX : {10, rcScreen.m_nRight - 60})
        {
            auto* pButton = new CGUIButtonWindow;
            const CSprite sprite("Overhead\\MainMenu\\Button.tga", 0, 0, 50, 50);
            const CSpriteAnimation anim(sprite);
            pButton->Create(&root, SAnchoredPoint{nX, rcScreen.m_nBottom - 70, SAnchoredPoint::apLEFT_TOP},
                            sprite, anim, anim, anim);
            pButton->m_bPixelExact = false;
            pButton->SetTooltip(tooltip.m_strText);
            bed.m_Bed.Frame(0.6f, nX + 25, rcScreen.m_nBottom - 45);
            auto* pFrame = pButton->GetTooltipFrame();
            auto* pText = static_cast<CGUIStaticTextWindow*>(pButton->GetTooltipText());
            const std::string strWhat = "tooltip of " + tooltip.m_strWhat + " at x " + std::to_string(nX);
            if (pFrame == nullptr || pText == nullptr)
                check.Fault(strWhat + " did not open");
            else
            {
                const SRect rcFrame = pFrame->GetScreenRect();
                check.CheckInside(strWhat, rcFrame, rcScreen);
                check.CheckInside(strWhat + " text", check.GlyphBounds(*pText), pText->GetScreenRect());
                check.CheckInside(strWhat + " text", pText->GetScreenRect(), rcFrame);
                const int32_t nWidth =
                    pText->GetWrapWidth() > 0 ? pText->GetWrapWidth() : pText->GetScreenRect().GetWidth();
                check.CheckWords(strWhat, pText->GetTextRef(), *pText->GetFont(), nWidth);
            }
            bed.m_Bed.Frame(0.6f, 1, 1);
            pButton->Destroy();
            pButton->Release();
        }
}

// The totals the panel's selection area shows while nothing is selected (people, workers, ...
// towers), in two columns of four where the panel's layout puts them for the screen's size class,
// each with a three-digit count: a text must end a space before the next column or the area's edge.
void CheckPanelTotals(CFitCheck& check, CGUIManager& manager, int32_t nWidth, int32_t nHeight)
{
    CTextTree layout("Data\\Misc\\Overhead.dat", CTextTree::ttREAD);
    static const char* const s_apszBlocks[4] = {"800", "1024", "1280", "1600"};
    const CTextTreeNode* pBlock = nullptr;
    for (int32_t n = COverhead::GetSizeClass(nWidth, nHeight); n >= 0 && pBlock == nullptr; --n)
        pBlock = layout.GetChild(s_apszBlocks[n]);
    if (pBlock == nullptr)
        return check.Fault("panel totals: no layout");
    const auto X = [pBlock](const std::string& strKey) { return pBlock->GetInt(strKey.c_str(), 0, 0); };
    // The area with nothing selected: the selection area less its inner panel's margins.
    const int32_t nAreaWidth =
        X("SelectedUnitRB") - X("SelectedUnitLT") - X("NoSelectedUnitLT") + X("NoSelectedUnitRB");
    static const char* const s_apszTotals[8] = {
        "TotalAllPeopleText", "TotalWorkersText",   "TotalFreeWorkersText", "TotalSoldiersText",
        "TotalTechnicsText",  "TotalBuildingsText", "TotalWallsText",       "TotalTowersText"};
    const CGUIFont& font = manager.GetFont(CGUIManager::gfUI);
    for (const char* pszTotal : s_apszTotals)
    {
        const int32_t nX = X(std::string(pszTotal) + "LT");
        int32_t nRight = nAreaWidth;
        for (const char* pszOther : s_apszTotals)
        {
            const int32_t nOther = X(std::string(pszOther) + "LT");
            if (nOther > nX)
                nRight = std::min(nRight, nOther);
        }
        const std::u16string strText = TextFormatInt(pszTotal, "@COUNT@", 888);
        const int32_t nTextWidth = font.MeasureText(strText).m_nWidth;
        if (nX + nTextWidth > nRight - font.GetSpaceWidth())
            check.Fault("panel total \"" + Narrow(strText) + "\" runs from " + std::to_string(nX) + " to " +
                        std::to_string(nX + nTextWidth) + ", into the next column or edge at " +
                        std::to_string(nRight));
    }
}

class InterfaceTextFitsTest : public ::testing::TestWithParam<std::tuple<const char*, int32_t, int32_t>>
{
};
} // namespace

// One screen of the table: how it is shown in a fresh menu manager.
struct SScreenCase
{
    const char* m_pszName;
    std::function<void(CMenuManager&)> m_Show;
    bool m_bGameBehind;
    // The text that rises over the shown screen, if it has one.
    std::function<const CGUIWindow*(CMenuScreen&)> m_Rising = nullptr;
};

TEST_P(InterfaceTextFitsTest, EveryTextFitsItsBoxAndNoControlsOverlap)
{
    const auto [pszLanguage, nWidth, nHeight] = GetParam();
    const SScreenCase aScreens[] = {
        {"main menu", [](CMenuManager& m) { m.ShowMainMenu(); }, false},
        {"main menu with a game behind", [](CMenuManager& m) { m.ShowMainMenu(); }, true},
        {"options", [](CMenuManager& m) { m.ShowOptions(); }, false},
        {"game options", [](CMenuManager& m) { m.ShowGameOptions(); }, true},
        {"audio options", [](CMenuManager& m) { m.ShowAudioOptions(); }, false},
        {"video options", [](CMenuManager& m) { m.ShowVideoOptions(); }, false},
        {"controls", [](CMenuManager& m) { m.ShowControls(); }, false},
        {"multiplayer", [](CMenuManager& m) { m.ShowMultiplayer(); }, false},
        {"skirmish lobby", [](CMenuManager& m) { m.ShowLobby(true, true); }, false},
        {"host's lobby", [](CMenuManager& m) { m.ShowLobby(true, false); }, false},
        {"joining lobby", [](CMenuManager& m) { m.ShowLobby(false, false); }, false},
        {"save", [](CMenuManager& m) { m.ShowSaveLoad(true); }, true},
        {"load", [](CMenuManager& m) { m.ShowSaveLoad(false); }, false},
        {"credits", [](CMenuManager& m) { m.ShowCredits(); }, false,
         [](CMenuScreen& s) -> const CGUIWindow* { return static_cast<CCreditsScreen&>(s).m_pCreditsText; }},
    };
    // The message boxes the menus and the game open with a text of the table.
    const struct
    {
        const char* m_pszKey;
        uint32_t m_dwFlags;
    } aBoxes[] = {
        {"Menu_IncorrectVideoSettings", mbfOK},   {"Menu_SL_DeleteDialog", mbfOK | mbfCANCEL},
        {"Menu_Multiplayer_NoArea", mbfOK},       {"Menu_Multiplayer_Version", mbfOK},
        {"Menu_Multiplayer_BadGameType", mbfOK},  {"Menu_Multiplayer_NotEnoughPlayers", mbfOK},
        {"Menu_Multiplayer_SiegePlayers", mbfOK}, {"Menu_Multiplayer_TooManyPlayers", mbfOK},
        {"Menu_Multiplayer_NotReady", mbfOK},     {"Multiplayer_ClientSessionTerminated", mbfOK},
        {"GUI_InvalidFileName", mbfOK},           {"GUI_InvalidEmptyString", mbfOK},
    };

    // The unit and upgrade tables the panel's tooltips are written from.
    CSampleGameTables tables;
    ASSERT_TRUE(tables.Loaded());
    CStringTable texts;
    CLobbyTestSession session;
    std::vector<std::string> aFaults;
    {
        // The test bed's application finds the data folder.
        CMenuTestBed bed(pszLanguage, nWidth, nHeight, &session);
        ASSERT_TRUE(texts.Load("Data\\Misc\\Strings.dat", "Data\\Misc\\Strings_Unicode.dat", pszLanguage));
        SetLocalizedTextTable(&texts);
        CGlobalWorld& world = CMenuTestBed::s_World;
        if (world.FindAreaByName("CastelonSkirmish") == nullptr)
        {
            auto* pArea = new CArea;
            pArea->m_strName = "CastelonSkirmish";
            pArea->m_nMaxPlayers = 3;
            world.AddArea(pArea);
        }
        CGUIManager& manager = *bed.m_Bed.m_pManager;
        CFitCheck check(manager);
        for (const SScreenCase& screen : aScreens)
        {
            CMenuTestBed::s_bSinglePlayerGame = screen.m_bGameBehind;
            screen.m_Show(*bed.m_pMenus);
            bed.Frame(0.1);
            check.m_strContext = std::string(screen.m_pszName) + ": ";
            if (bed.Screen() == nullptr)
                check.Fault("not shown");
            else
                CheckScreen(check, *bed.Screen(), manager,
                            screen.m_Rising ? screen.m_Rising(*bed.Screen()) : nullptr);
        }
        bed.m_pMenus->ShowMainMenu();
        check.m_strContext.clear();
        for (const auto& box : aBoxes)
            CheckMessageBox(check, manager,
                            {box.m_pszKey, u"", GetLocalizedText(box.m_pszKey), box.m_dwFlags});
        for (const SBoxCase& box : GameBoxes(texts, pszLanguage))
            CheckMessageBox(check, manager, box);
        CheckMessageBox(check, manager, GameOverTable(pszLanguage));
        CheckTooltips(check, bed, PanelTooltips(texts, tables.Units()));
        CheckPanelTotals(check, manager, nWidth, nHeight);
        aFaults = check.m_aFaults;
        CMenuTestBed::s_bSinglePlayerGame = false;
    }
    SetLocalizedTextTable(nullptr);
    std::string strAll;
    for (const std::string& strFault : aFaults)
        strAll += "\n  " + strFault;
    EXPECT_TRUE(aFaults.empty()) << aFaults.size() << " faults in " << pszLanguage << " at " << nWidth
                                 << " x " << nHeight << ":" << strAll;
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndSizes, InterfaceTextFitsTest,
                         ::testing::Values(std::make_tuple("English", 800, 600),
                                           std::make_tuple("English", 1280, 1024),
                                           std::make_tuple("Russian", 800, 600),
                                           std::make_tuple("Russian", 1280, 1024)));
