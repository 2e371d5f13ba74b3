// Every interface text of the sample data in the box its screen gives it, with the sample fonts, in
// English and in Russian, at 800 x 600 and at 1280 x 1024: the menu screens (their buttons, option
// rows, lobby rows and hint lines), the message boxes the program opens and the building tooltips.
// Each text is drawn as the screen draws it and its glyphs must stay in their box; a wrapped text
// must not break a word that would fit a line of its own; and no two controls of one screen may
// overlap, unless one lies wholly inside the other (a list inside its panel).

#include "core/CStringTable.h"
#include "core/LocalizedText.h"
#include "platform/TextCodePage.h"
#include "script/CArea.h"
#include "support/GuiTestBed.h"
#include "support/LobbyTestSession.h"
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
#include "ui/menus/CMenuScreen.h"
#include "ui/menus/CMenuTag.h"
#include "ui/menus/MenuTestBed.h"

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
// hint in the hint line, and the controls against each other and the screen.
void CheckScreen(CFitCheck& check, CMenuScreen& screen, CGUIManager& manager)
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

// The message box with the text, as the program opens it: on the screen, its texts inside it.
void CheckMessageBox(CFitCheck& check, CGUIManager& manager, const char* pszKey, uint32_t dwFlags)
{
    manager.ShowMessageBox(u"", GetLocalizedText(pszKey), dwFlags, nullptr, 0);
    CGUIMessageBox* pBox = manager.m_pMessageBox;
    if (pBox == nullptr)
        return check.Fault(std::string("message box ") + pszKey + " did not open");
    const std::string strWhat = std::string("message box ") + pszKey;
    const SRect rc = pBox->GetScreenRect();
    check.CheckInside(strWhat, rc, manager.m_pDesktop->GetScreenRect());
    check.CheckInside(strWhat + " text", check.GlyphBounds(*pBox), rc);
    check.CheckWords(strWhat, pBox->GetText(), manager.GetFont(CGUIManager::gfUI), pBox->GetWrapWidth());
    for (CGUIButtonWindow* pButton : pBox->GetButtons())
        check.CheckInside(strWhat + " button", pButton->GetScreenRect(), rc);
    manager.CloseMessageBox();
}

// A building's tooltip in its longest form, opened over a button where the build panel puts its
// buttons (the bottom of the screen, from either edge): the box on the screen, the text inside it.
void CheckBuildingTooltips(CFitCheck& check, CMenuTestBed& bed, const CStringTable& texts)
{
    CGUIDesktopWindow& root = bed.m_Bed.Root();
    const SRect rcScreen = root.GetScreenRect();
    const std::u16string strBuilding = GetLocalizedText("UnitName_Aldor_Barracks");
    std::u16string strUpgrade = GetLocalizedText("Masonry");
    strUpgrade.resize(std::min(strUpgrade.size(), strUpgrade.find(u'\n')));
    for (int i = 0; i < texts.GetEntryCount(); ++i)
    {
        const std::string strId = texts.GetEntry(i)->m_strId.GetString();
        if (strId.rfind("UnitDescription_", 0) != 0)
            continue;
        const std::string strType = strId.substr(16);
        // As the build panel writes it for a building the player cannot afford yet and that needs
        // another building and two upgrades.
        std::u16string strTooltip = GetLocalizedText(("UnitName_" + strType).c_str()) + u'\n' +
                                    GetLocalizedText("Build_CantBuildThisBuildingYet");
        for (const char* pszKey :
             {"BuildResources_WoodLow", "BuildResources_StoneOK", "BuildResources_IronLow"})
            strTooltip += Fill(GetLocalizedText(pszKey), u"@COST@", u"150");
        strTooltip += u'\n';
        strTooltip += Fill(GetLocalizedText("Build_RequiredBuildings"), u"@BUILDINGS@", strBuilding);
        strTooltip +=
            Fill(GetLocalizedText("Build_RequiredUpgrades"), u"@UPGRADES@",
                 strUpgrade + GetLocalizedText("Build_RequiredUpgrades_LastSeparator") + strUpgrade);
        strTooltip += GetLocalizedText(strId.c_str());
        for (int32_t nX : {10, rcScreen.m_nRight - 60})
        {
            auto* pButton = new CGUIButtonWindow;
            const CSprite sprite("Overhead\\MainMenu\\Button.tga", 0, 0, 50, 50);
            const CSpriteAnimation anim(sprite);
            pButton->Create(&root, SAnchoredPoint{nX, rcScreen.m_nBottom - 70, SAnchoredPoint::apLEFT_TOP},
                            sprite, anim, anim, anim);
            pButton->m_bPixelExact = false;
            pButton->SetTooltip(strTooltip);
            bed.m_Bed.Frame(0.6f, nX + 25, rcScreen.m_nBottom - 45);
            auto* pFrame = pButton->GetTooltipFrame();
            auto* pText = static_cast<CGUIStaticTextWindow*>(pButton->GetTooltipText());
            const std::string strWhat = "tooltip of " + strType + " at x " + std::to_string(nX);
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
                CheckScreen(check, *bed.Screen(), manager);
        }
        bed.m_pMenus->ShowMainMenu();
        check.m_strContext.clear();
        for (const auto& box : aBoxes)
            CheckMessageBox(check, manager, box.m_pszKey, box.m_dwFlags);
        CheckBuildingTooltips(check, bed, texts);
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
