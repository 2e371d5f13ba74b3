/*
 * Builds a scene of sample windows under the manager's desktop and ties it to a console command.
 * The command's callback calls Show or Hide; Show removes an earlier scene, creates the panel and
 * has Build fill it, and Update then keeps one picture fading into the next. Each window is
 * created with one reference, which is dropped once its parent holds it, so most pointers kept by
 * the scene are borrowed and end with the tree. The exceptions are the shown scene, the picture
 * now fading and each click picture's label, which are held with a reference of their own.
 */
#include "ui/CGUITestScene.h"

#include "core/CConsole.h"
#include "core/CoreServices.h"
#include "core/LocalizedText.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIFont.h"
#include "ui/CGUIFrameWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIScrollWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"

#include <cstdlib>

namespace
{
constexpr const char* COMMAND_NAME = "TestInterface";
constexpr const char* FOLDER = "Overhead\\TestInterface\\";

// The scene shown now, with one reference.
CGUITestScene* s_pShown = nullptr;

CSprite LoadSprite(const char* pszName, int32_t nWidth, int32_t nHeight)
{
    const std::string strPath = std::string(FOLDER) + pszName;
    return CSprite(strPath.c_str(), 0, 0, nWidth, nHeight);
}

void Drop(CGUIWindow* pWindow)
{
    if (pWindow != nullptr)
        pWindow->Release();
}

// The returned pointer is borrowed: the creator's reference is released here and the parent's
// child list keeps the text alive. The parent must therefore not be null, or the text would be
// gone before the return.
CGUIStaticTextWindow* AddText(CGUIWindow* pParent, const SAnchoredPoint& ptPos, const std::u16string& strText,
                              const CGUIFont& font, uint32_t dwColor = 0xFFFFFFFF)
{
    auto* pText = new CGUIStaticTextWindow;
    pText->Create(pParent, ptPos, strText, &font);
    pText->m_dwColor = dwColor;
    pText->Release();
    return pText;
}

// A picture that counts the clicks it takes (only on its opaque pixels) in a label of its own.
class CClickPicture : public CGUIStaticSpriteWindow
{
public:
    // The label belongs to the scene's tree, not to this picture. The extra reference keeps it
    // valid for ShowCount even after it has left the tree.
    ~CClickPicture() override { Drop(m_pLabel); }

    void SetLabel(CGUIStaticTextWindow* pLabel, const std::u16string& strName)
    {
        // The new label is held before the old one is let go, so passing the same label again
        // cannot delete it in between.
        pLabel->AddRef();
        Drop(m_pLabel);
        m_pLabel = pLabel;
        m_strName = strName;
        ShowCount();
    }

    bool OnMessage(int32_t nKind, SGUIMessage& msg) override
    {
        // Only the press counts, not the release. Returning true ends the dispatch, so a picture
        // below does not count the same click; a press on a hole falls through to the base class,
        // which turns it down.
        if (nKind == GM_BUTTON && msg.m_bDown && IsOpaqueAtScreen(msg.m_nX, msg.m_nY))
        {
            ++m_nClicks;
            ShowCount();
            return true;
        }
        return CGUIStaticSpriteWindow::OnMessage(nKind, msg);
    }

    // Starts at 0 with each new scene, since Show creates new pictures.
    int32_t m_nClicks = 0;

private:
    void ShowCount()
    {
        // Clicks count even before a label is set; SetLabel then shows the number reached so far.
        if (m_pLabel != nullptr)
            m_pLabel->SetText(m_strName + TextFormatInt("TestInterface_Clicks", "@COUNT@", m_nClicks));
    }

    CGUIStaticTextWindow* m_pLabel = nullptr;
    std::u16string m_strName;
};

// No argument shows the scene, and so does a number other than 0. Since atoi gives 0 for text that
// is no number, "off" hides the scene just as "0" does.
void OnTestInterface(void*, void*)
{
    const char* pszArguments = g_pConsole != nullptr ? g_pConsole->GetCommandArguments() : "";
    if (pszArguments[0] != 0 && std::atoi(pszArguments) == 0)
    {
        CGUITestScene::Hide();
        return;
    }
    if (g_pGUIManager != nullptr)
        CGUITestScene::Show(*g_pGUIManager);
}
} // namespace

CGUITestScene* CGUITestScene::Show(CGUIManager& manager)
{
    // Comes before the desktop check, so an earlier scene goes away even when no new one can be
    // built.
    Hide();
    if (manager.m_pDesktop == nullptr)
        return nullptr;
    auto* pScene = new CGUITestScene;
    // The corners are anchored to opposite corners of the desktop, so the panel follows the
    // desktop's size.
    pScene->Create(manager.m_pDesktop, SAnchoredPoint{0, 0, SAnchoredPoint::apLEFT_TOP},
                   SAnchoredPoint{0, 0, SAnchoredPoint::apRIGHT_BOTTOM});
    pScene->Build(manager);
    // The creator's reference passes to s_pShown and is released in Hide; the caller gets a
    // borrowed pointer.
    s_pShown = pScene;
    return pScene;
}

void CGUITestScene::Hide()
{
    if (s_pShown == nullptr)
        return;
    CGUITestScene* pScene = s_pShown;
    // Cleared before the teardown, so GetShown does not hand out a scene that is being destroyed.
    s_pShown = nullptr;
    Drop(pScene->m_pFading);
    pScene->m_pFading = nullptr;
    // Destroy takes the children and the panel out of the tree; the Release after it gives back
    // the reference s_pShown had. The other way round would leave the last reference to the
    // desktop.
    pScene->Destroy();
    pScene->Release();
}

CGUITestScene* CGUITestScene::GetShown()
{
    return s_pShown;
}

void CGUITestScene::RegisterConsoleCommand(CConsole& console)
{
    console.AddCommand(COMMAND_NAME, OnTestInterface, nullptr, true);
}

void CGUITestScene::UnregisterConsoleCommand(CConsole& console)
{
    const SConsoleEntry* pEntry = console.FindEntry(COMMAND_NAME);
    // Removes the entry only while it still leads to this callback, so a command registered by
    // others under the same name stays.
    if (pEntry != nullptr && pEntry->m_pfnCallback == OnTestInterface)
        console.RemoveEntry(COMMAND_NAME);
}

// The order of creation is the stacking order: children are drawn first to last and offered
// messages last to first, so a window added later lies on top.
void CGUITestScene::Build(CGUIManager& manager)
{
    const CGUIFont& ui = manager.GetFont(CGUIManager::gfUI);
    const CGUIFont& small = manager.GetFont(CGUIManager::gfUI_SMALL);

    // The title, centred at the top.
    CGUIStaticTextWindow* pTitle = AddText(this, SAnchoredPoint{0, 8, SAnchoredPoint::apCENTER_TOP},
                                           GetLocalizedText("TestInterface_Title"),
                                           manager.GetFont(CGUIManager::gfMENU_HIGHLIGHTED), 0xFFFFE080);
    // The left edge comes from the text's width instead of the x offset: a text 200 wide in a
    // parent 800 wide starts at 300.
    pTitle->m_bCenterX = true;
    pTitle->m_bOutline = true;
    CGUIStaticTextWindow* pHelp = AddText(this, SAnchoredPoint{0, 36, SAnchoredPoint::apCENTER_TOP},
                                          GetLocalizedText("TestInterface_Help"), small, 0xFFE0E0E0);
    pHelp->m_bCenterX = true;
    pHelp->m_bShadow = true;

    // A panel in each corner: a stretched picture with its label, and a tooltip (the top ones open
    // below, having no room above).
    const CSprite panel = LoadSprite("Panel.tga", 32, 32);
    constexpr int32_t PANEL_WIDTH = 150, PANEL_HEIGHT = 34, PANEL_MARGIN = 8;
    // Clockwise from the top left. Offsets name a panel's top left corner, so right and bottom
    // panels also subtract their size: x is -8 - 150 = -158, which puts the right edge at -158 +
    // 150 = -8.
    const int32_t aCornerX[4] = {PANEL_MARGIN, -PANEL_MARGIN - PANEL_WIDTH, -PANEL_MARGIN - PANEL_WIDTH,
                                 PANEL_MARGIN};
    const int32_t aCornerY[4] = {PANEL_MARGIN, PANEL_MARGIN, -PANEL_MARGIN - PANEL_HEIGHT,
                                 -PANEL_MARGIN - PANEL_HEIGHT};
    for (int32_t i = 0; i < 4; ++i)
    {
        // Relies on the four corner anchors being numbered in the same clockwise order as the two
        // arrays.
        const int32_t nAnchor = SAnchoredPoint::apLEFT_TOP + i;
        auto* pCorner = new CGUIPanelWindow;
        pCorner->Create(this, SAnchoredPoint{aCornerX[i], aCornerY[i], nAnchor},
                        SAnchoredPoint{aCornerX[i] + PANEL_WIDTH, aCornerY[i] + PANEL_HEIGHT, nAnchor});
        auto* pBack = new CGUIStaticSpriteWindow;
        pBack->Create(pCorner, SAnchoredPoint{}, panel);
        pBack->m_bStretched = true;
        // A stretched picture takes its lower right corner from here, so it reaches the panel's
        // own corner whatever the panel's size.
        pBack->m_ptBottomRight = SAnchoredPoint{0, 0, SAnchoredPoint::apRIGHT_BOTTOM};
        const std::string strKey = "TestInterface_Corner" + std::to_string(i + 1);
        pBack->SetTooltip(GetLocalizedText((strKey + "_Tooltip").c_str()));
        CGUIStaticTextWindow* pLabel =
            AddText(pCorner, SAnchoredPoint{}, GetLocalizedText(strKey.c_str()), ui, 0xFFFFFFFF);
        pLabel->m_bCenterX = true;
        pLabel->m_bCenterY = true;
        // The label lies over the picture and would otherwise win the hit test, and the picture's
        // tooltip would not open with the pointer on the text.
        pLabel->m_bMouseTransparent = true;
        m_apCorners[i] = pCorner;
        pBack->Release();
        pCorner->Release();
    }

    // The paragraph in a nine-piece frame.
    CSprite aPieces[CGUIFrameWindow::PIECES];
    for (int32_t i = 0; i < CGUIFrameWindow::PIECES; ++i)
    {
        // The pieces lie in rows of three, 16 pixels square: piece 5 has x = 32 and y = 16 and
        // ends at 48, 32.
        const int32_t x = (i % 3) * 16, y = (i / 3) * 16;
        aPieces[i] = CSprite((std::string(FOLDER) + "Frame.tga").c_str(), x, y, x + 16, y + 16);
    }
    constexpr int32_t PARAGRAPH_WIDTH = 340;
    auto* pFrame = new CGUIFrameWindow;
    pFrame->Create(this, SAnchoredPoint{20, 64, SAnchoredPoint::apLEFT_TOP}, aPieces);
    pFrame->SetMargins(4, 4, 4, 4);
    CGUIStaticTextWindow* pParagraph =
        AddText(pFrame, SAnchoredPoint{}, GetLocalizedText("TestInterface_Paragraph"), ui, 0xFFF0F0F0);
    // The wrap width has to be set before the size is asked for: the height depends on it, and the
    // frame is fitted to that size.
    pParagraph->SetWrapWidth(PARAGRAPH_WIDTH);
    int32_t nWidth = 0, nHeight = 0;
    pParagraph->GetSize(nWidth, nHeight);
    pFrame->FitToSize(nWidth, nHeight);
    // This is the frame; the text window is its child.
    m_pParagraph = pFrame;
    pFrame->Release();

    // One line in each interface font, right of the paragraph.
    const char16_t* const apszNumbers = u"0123456789 +-/%:";
    int32_t nLineY = 64;
    for (int32_t i = 0; i < CGUIManager::FONT_COUNT; ++i)
    {
        const bool bNumbers = i == CGUIManager::gfUI_SMALL_NUMBERS || i == CGUIManager::gfUI_MEDIUM_NUMBERS;
        // Widens the name one char at a time, which is right only for plain ASCII names.
        std::u16string strLine(CGUIManager::s_apszFontNames[i],
                               CGUIManager::s_apszFontNames[i] +
                                   std::char_traits<char>::length(CGUIManager::s_apszFontNames[i]));
        strLine += u": ";
        strLine += bNumbers ? std::u16string(apszNumbers) : GetLocalizedText("TestInterface_FontSample");
        const CGUIFont& font = manager.GetFont(i);
        AddText(this, SAnchoredPoint{-400, nLineY, SAnchoredPoint::apRIGHT_TOP}, strLine, font, 0xFFFFFFFF)
            ->m_bShadow = true;
        // Lines are at least 16 pixels apart, even for a font without height; a height of 14 with
        // a distance of 2 gives 22.
        nLineY += std::max(font.GetMaxHeight() + font.GetLineDistance(), 10) + 6;
    }

    // The list: 40 rows in a scroll window with a bar, at the bottom left.
    auto* pList = new CGUIScrollWindow;
    pList->Create(this, SAnchoredPoint{20, -250, SAnchoredPoint::apLEFT_BOTTOM},
                  SAnchoredPoint{240, -60, SAnchoredPoint::apLEFT_BOTTOM});
    pList->SetScrollBar(LoadSprite("ScrollTop.tga", 16, 16), LoadSprite("ScrollTrack.tga", 16, 16),
                        LoadSprite("ScrollBottom.tga", 16, 16), LoadSprite("ScrollThumb.tga", 16, 24), 0, 0);
    // At least 5, so rows stay apart and the scroll step is not 0. A font of height 12 with
    // distance 2 gives 18, and 40 rows then make 720 pixels of content in a window 190 high.
    const int32_t nRowHeight = std::max(ui.GetMaxHeight() + ui.GetLineDistance(), 1) + 4;
    for (int32_t i = 0; i < LIST_ROWS; ++i)
        AddText(pList, SAnchoredPoint{4, i * nRowHeight, SAnchoredPoint::apLEFT_TOP},
                TextFormatInt("TestInterface_Row", "@ROW@", i + 1), ui, i % 2 == 0 ? 0xFFFFFFFF : 0xFFB0D0FF);
    pList->SetScrollStep(nRowHeight);
    pList->SetContentHeight(LIST_ROWS * nRowHeight);
    m_pList = pList;
    pList->Release();

    // Three overlapping pictures in the middle, bottom to top: an opaque square and two with holes.
    // Only the topmost opaque pixel under the pointer counts a click.
    constexpr int32_t PICTURE_SIDE = 96;
    const char* const apszPictures[3] = {"Square.tga", "Holes.tga", "Ring.tga"};
    for (int32_t i = 0; i < 3; ++i)
    {
        auto* pPicture = new CClickPicture;
        // Each picture is 50 pixels right of and 36 below the one before, so neighbours share 46
        // by 60 pixels. The first ends 4 pixels left of the third, so those two do not overlap.
        pPicture->Create(this, SAnchoredPoint{-100 + 50 * i, -250 + 36 * i, SAnchoredPoint::apCENTER_BOTTOM},
                         LoadSprite(apszPictures[i], PICTURE_SIDE, PICTURE_SIDE));
        const std::string strKey = "TestInterface_Picture" + std::to_string(i + 1);
        pPicture->SetTooltip(GetLocalizedText((strKey + "_Tooltip").c_str()));
        // Created empty, since SetLabel writes the name and a count of 0 at once. At x = 110 the
        // labels stand clear of the last picture, which ends at 96.
        CGUIStaticTextWindow* pLabel =
            AddText(this, SAnchoredPoint{110, -250 + 20 * i, SAnchoredPoint::apCENTER_BOTTOM}, u"", ui);
        pPicture->SetLabel(pLabel, GetLocalizedText(strKey.c_str()));
        m_aClickPictures[i] = pPicture;
        pPicture->Release();
    }

    m_nFadeIndex = 0;
    StartNextFade();
}

void CGUITestScene::StartNextFade()
{
    if (m_pFading != nullptr)
    {
        // The old picture stays in the tree and destroys itself once faded, so dropping the
        // reference here does not cut its fade short. It overlaps the new picture meanwhile: after
        // 0.25 of its 1 second its alpha is 0.75 * 255, cut to 191.
        static_cast<CGUIStaticSpriteWindow*>(m_pFading)->FadeOut(FADE_OUT_SECONDS);
        Drop(m_pFading);
        m_pFading = nullptr;
    }
    const char* const apszFading[2] = {"FadeA.tga", "FadeB.tga"};
    auto* pPicture = new CGUIStaticSpriteWindow;
    pPicture->Create(this, SAnchoredPoint{-200, -200, SAnchoredPoint::apRIGHT_BOTTOM},
                     LoadSprite(apszFading[m_nFadeIndex % 2], 128, 128));
    pPicture->FadeIn(FADE_IN_SECONDS);
    pPicture->SetTooltip(GetLocalizedText("TestInterface_Fading_Tooltip"));
    m_pFading = pPicture; // the creator's reference
    ++m_nFadeIndex;
    // Counted from now, not from the time that was due, so a long frame leads to one change of
    // picture and not to several in a row.
    m_dNextFade = g_AppClock.dTime + FADE_PERIOD;
}

int32_t CGUITestScene::GetClickCount(int32_t nPicture) const
{
    if (nPicture < 0 || nPicture >= 3 || m_aClickPictures[nPicture] == nullptr)
        return 0;
    // The cast holds because Build stores only CClickPicture objects in this array.
    return static_cast<const CClickPicture*>(m_aClickPictures[nPicture])->m_nClicks;
}

void CGUITestScene::Update(float fSeconds)
{
    CGUIPanelWindow::Update(fSeconds);
    // Runs before UpdateTree walks the children, so a picture added here already gets its first
    // update in the same frame.
    if (g_AppClock.dTime >= m_dNextFade)
        StartNextFade();
}
