/*
 * Builds the frame and the control column that the menu screens share and routes their events.
 * Create must run before any Add function that lays out a row, since it makes the root window they
 * attach to; each of these derives its row from the controls already stored, makes the window,
 * gives it a tag with its hint and binds the handlers. Clicks arrive at OnButton and slider moves
 * at OnSlider, while hovering looks the tag up again and writes its hint into the hint line. The
 * destructor removes the handlers, destroys the root and then drops the references.
 */
#include "ui/menus/CMenuScreen.h"

#include "core/LocalizedText.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIDropDownWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIPanelWindow.h"
#include "ui/CGUISliderWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"
#include "ui/menus/CMenuManager.h"
#include "ui/menus/CMenuTag.h"

#include <algorithm>

namespace
{
constexpr const char* BUTTON_TEXTURE = "Overhead\\MainMenu\\Button.tga";
constexpr const char* OK_TEXTURE = "Overhead\\MainMenu\\OK.tga";
constexpr const char* FRAMES_TEXTURE = "Overhead\\MainMenu\\Frames.tga";
constexpr const char* FRAMES_01_TEXTURE = "Overhead\\MainMenu\\Frames_01.tga";
constexpr const char* BACK_SOUND = "UI\\Out.wav";
constexpr const char* OK_SOUND = "UI\\Ok.wav";
constexpr const char* COLUMN_SOUND = "UI\\In.wav";
constexpr int32_t BUTTON_HEIGHT = 64;
constexpr int32_t BACK_WIDTH = 266;
constexpr int32_t OK_NEUTRAL_WIDTH = 160;
// The common buttons' row, from the bottom.
constexpr int32_t COMMON_ROW_Y = -100;
constexpr int32_t HINT_WRAP_WIDTH = 400;
// The slider's picture and its thumb's travel.
constexpr int32_t SLIDER_THUMB_MIN_X = 2;
constexpr int32_t SLIDER_THUMB_MAX_X = 298;
constexpr int32_t SLIDER_Y = 35;
// The short track (a narrow column's) and its thumb's travel.
constexpr int32_t SHORT_TRACK_WIDTH = 190;
// 190 - 52 = 138: the thumb is 50 pixels wide, so at the far end it stops at 188, 2 pixels short
// of the track's end, just as it starts 2 pixels in.
constexpr int32_t SHORT_THUMB_MAX_X = SHORT_TRACK_WIDTH - 52;
// A drop-down item's width, and the room its label keeps from either end when it is wider.
constexpr int32_t ITEM_WIDTH = 150;
constexpr int32_t ITEM_MARGIN = 8;
// The drop-down picture's arrow, at its right end: the label keeps clear of it.
constexpr int32_t DROP_DOWN_ARROW_WIDTH = 33;
constexpr int32_t SLIDER_LABEL_Y = 15;
// Label colours by colour index: inactive, normal, highlighted, pressed.
constexpr uint32_t MENU_LABEL_COLORS[CGUIButtonWindow::LABEL_COLORS] = {0xFF808080u, 0xFFFFFFFFu, 0xFFDCDCDCu,
                                                                        0xFFFFFFFFu};

CGUIManager* Manager()
{
    return g_pGUIManager;
}

// Gives 0 without an interface manager, so a caller that takes the larger of this and a minimum
// falls back to the minimum.
int32_t MeasureWidth(const std::u16string& strText, int32_t nFont)
{
    CGUIManager* pManager = Manager();
    return pManager != nullptr ? pManager->GetFont(nFont).MeasureText(strText).m_nWidth : 0;
}

// The font stays the manager's own; the caller gets a plain pointer, null when there is no
// manager.
CGUIFont* FontOf(int32_t nFont)
{
    CGUIManager* pManager = Manager();
    return pManager != nullptr ? &pManager->GetFont(nFont) : nullptr;
}

// The same cut for the neutral picture and the three state animations.
void CutAll(const char* pszTexture, int32_t nWidth, int32_t nHeight, CSprite& neutral, CSpriteAnimation& anim)
{
    // The cut starts at the picture's top-left corner, so width and height are also its right and
    // bottom edges. The animation is made from the neutral sprite, which must be loaded first.
    neutral.Load(pszTexture, 0, 0, nWidth, nHeight);
    anim = CSpriteAnimation(neutral);
}
} // namespace

// A new screen has no windows until Create runs. The destructor tests the pointers for null, so a
// screen that was never created can still be deleted.
CMenuScreen::CMenuScreen() {}

CMenuScreen::~CMenuScreen()
{
    // Nothing may call this screen once it is gone: the dispatch that deleted it (its own control's
    // handler) keeps the control alive and may still walk its handlers.
    for (CGUIButtonWindow* pButton : m_vecBound)
    {
        // The list also holds the drop-downs, which were bound for hovering only and have no click
        // handler of this screen to remove.
        pButton->RemoveClickHandler(this, &CMenuScreen::OnButton);
        pButton->GetHoverHandlers().RemoveAllOf(this);
    }
    UnbindSliders();
    // The references of this screen are dropped only after this, so the stored pointers stay valid
    // while the window tree is taken down.
    if (m_pRoot != nullptr)
        m_pRoot->Destroy();
    auto release = [](CGUIWindow* pWindow)
    {
        if (pWindow != nullptr)
            pWindow->Release();
    };
    // A column button is in two lists and loses two references: the one BindHover added and the
    // one it was created with. A drop-down's item is in the bound list alone and loses just the
    // added one.
    std::for_each(m_vecBound.begin(), m_vecBound.end(), release);
    std::for_each(m_vecButtons.begin(), m_vecButtons.end(), release);
    std::for_each(m_vecDropDowns.begin(), m_vecDropDowns.end(), release);
    std::for_each(m_vecSliderLabels.begin(), m_vecSliderLabels.end(), release);
    ReleaseSliders();
    // The casts give the list a single element type, which the loop needs to deduce it. Back,
    // Cancel and OK were released once already through the bound list; this drops their creation
    // reference.
    for (CGUIWindow* pWindow : {static_cast<CGUIWindow*>(m_pBack), static_cast<CGUIWindow*>(m_pCancel),
                                static_cast<CGUIWindow*>(m_pOK), static_cast<CGUIWindow*>(m_pHintText),
                                static_cast<CGUIWindow*>(m_pHintPanel),
                                static_cast<CGUIWindow*>(m_pBackground), static_cast<CGUIWindow*>(m_pRoot)})
        release(pWindow);
}

void CMenuScreen::Create(CMenuManager* pManager)
{
    m_pManager = pManager;
    CGUIManager* pGUI = Manager();
    CGUIWindow* pParent = pGUI != nullptr ? pGUI->m_pDesktop : nullptr;

    m_pRoot = new CGUIPanelWindow;
    m_pRoot->Create(pParent, SAnchoredPoint{0, 0, SAnchoredPoint::apLEFT_TOP},
                    SAnchoredPoint{0, 0, SAnchoredPoint::apRIGHT_BOTTOM});

    CSprite defaultSprite;
    if (pGUI != nullptr)
        pGUI->GetDefaultSprite(defaultSprite);
    m_pBackground = new CGUIStaticSpriteWindow;
    m_pBackground->Create(m_pRoot, SAnchoredPoint{0, 0, SAnchoredPoint::apLEFT_TOP}, defaultSprite);
    // With both corners pinned to the root's, the picture covers the whole root whatever its size.
    m_pBackground->m_bStretched = true;
    m_pBackground->m_ptBottomRight = SAnchoredPoint{0, 0, SAnchoredPoint::apRIGHT_BOTTOM};

    m_pHintPanel = new CGUIPanelWindow;
    // The panel is 64 pixels high, from 100 to 36 above the bottom edge, and 20 in from the left.
    m_pHintPanel->Create(m_pRoot, SAnchoredPoint{20, -100, SAnchoredPoint::apLEFT_BOTTOM},
                         SAnchoredPoint{20, -36, SAnchoredPoint::apLEFT_BOTTOM});
    m_pHintText = new CGUIStaticTextWindow;
    m_pHintText->Create(m_pHintPanel, SAnchoredPoint{0, 0, SAnchoredPoint::apLEFT_TOP}, std::u16string(),
                        FontOf(CGUIManager::gfUI));
    m_pHintText->m_bShadow = false;
    m_pHintText->m_bOutline = true;
    m_pHintText->SetWrapWidth(HINT_WRAP_WIDTH);
    // The bottom-left corner sits on the panel's, so a longer hint grows upward.
    m_pHintText->m_nAlign = SAnchoredPoint::apLEFT_BOTTOM;

    const std::u16string strOK = GetLocalizedText("Menu_OK");
    const std::u16string strCancel = GetLocalizedText("Menu_Cancel");
    // Every state as wide as the resting picture, so that a short label does not cut the button to a
    // strip of it.
    const int32_t nOKWidth = std::max(MeasureWidth(strOK, CGUIManager::gfMENU_HIGHLIGHTED), OK_NEUTRAL_WIDTH);
    // Measured in the highlighted font, which the label uses in every state but the pressed one.
    const int32_t nCancelWidth = MeasureWidth(strCancel, CGUIManager::gfMENU_HIGHLIGHTED);

    CSprite neutral;
    CSpriteAnimation anim;
    CutAll(BUTTON_TEXTURE, BACK_WIDTH, BUTTON_HEIGHT, neutral, anim);
    m_pBack = new CGUIButtonWindow;
    m_pBack->Create(m_pRoot, SAnchoredPoint{-BACK_WIDTH, COMMON_ROW_Y, SAnchoredPoint::apRIGHT_BOTTOM},
                    neutral, anim, anim, anim);
    SetUpMenuButton(m_pBack, GetLocalizedText("Menu_Back"), ID_BACK, GetLocalizedText("Menu_Back_Hint"),
                    BACK_SOUND);

    CutAll(BUTTON_TEXTURE, nCancelWidth, BUTTON_HEIGHT, neutral, anim);
    m_pCancel = new CGUIButtonWindow;
    // The 60 is the 40 that OK keeps from the right edge plus a gap of 20. With OK 160 and Cancel
    // 90 wide, Cancel runs from -310 to -220 and OK from -200 to -40.
    m_pCancel->Create(
        m_pRoot, SAnchoredPoint{-nCancelWidth - nOKWidth - 60, COMMON_ROW_Y, SAnchoredPoint::apRIGHT_BOTTOM},
        neutral, anim, anim, anim);
    // Cancel has the same id as Back, so one case in a screen's OnButton answers both.
    SetUpMenuButton(m_pCancel, strCancel, ID_CANCEL, GetLocalizedText("Menu_Cancel_Hint"), BACK_SOUND);

    // OK's neutral picture is a fixed cut; its states are as wide as its label.
    CutAll(OK_TEXTURE, nOKWidth, BUTTON_HEIGHT, neutral, anim);
    const CSprite okNeutral(OK_TEXTURE, 0, 0, OK_NEUTRAL_WIDTH, BUTTON_HEIGHT);
    m_pOK = new CGUIButtonWindow;
    m_pOK->Create(m_pRoot, SAnchoredPoint{-nOKWidth - 40, COMMON_ROW_Y, SAnchoredPoint::apRIGHT_BOTTOM},
                  okNeutral, anim, anim, anim);
    SetUpMenuButton(m_pOK, strOK, ID_OK, GetLocalizedText("Menu_OK_Hint"), OK_SOUND);

    // Escape presses a button only when it is visible, so a screen that shows neither Back nor
    // Cancel ignores the key by default.
    for (CGUIButtonWindow* pButton : {m_pBack, m_pCancel, m_pOK})
        pButton->SetHidden(true);
}

void CMenuScreen::Update() {}

void CMenuScreen::OnEscape()
{
    // Back wins when both are shown. OK is not considered, so Escape never confirms.
    CGUIButtonWindow* pButton = nullptr;
    if (m_pBack != nullptr && !m_pBack->IsHidden())
        pButton = m_pBack;
    else if (m_pCancel != nullptr && !m_pCancel->IsHidden())
        pButton = m_pCancel;
    if (pButton == nullptr)
        return;
    // As a click would: the button outlives the handler, which may switch screens and so delete
    // this one (nothing of it is touched afterwards).
    pButton->AddRef();
    OnButton(pButton);
    pButton->Release();
}

// The base ignores clicks. A screen that shows Back or Cancel has to override this, or neither a
// click nor Escape does anything.
void CMenuScreen::OnButton(CGUIButtonWindow*) {}

void CMenuScreen::OnSlider(CGUISliderWindow*, float) {}

int32_t CMenuScreen::GetNextRow() const
{
    // A slider and its label count as one row, and the items of a drop-down count as none. The Add
    // functions ask for the row before they store the new control; asking afterwards would leave a
    // row empty.
    return static_cast<int32_t>(m_vecButtons.size() + m_vecSliders.size() + m_vecDropDowns.size());
}

void CMenuScreen::SetUpMenuButton(CGUIButtonWindow* pButton, const std::u16string& strLabel, int32_t nID,
                                  const std::u16string& strHint, const char* pszClickSound)
{
    pButton->m_strClickSound = pszClickSound;
    pButton->SetText(strLabel, FontOf(CGUIManager::gfMENU_HIGHLIGHTED), false, false);
    // Indexed like the label colours: inactive, normal, highlighted, pressed. Only the pressed
    // state changes to the plain menu font.
    CGUIFont* const apFonts[CGUIButtonWindow::LABEL_COLORS] = {
        FontOf(CGUIManager::gfMENU_HIGHLIGHTED), FontOf(CGUIManager::gfMENU_HIGHLIGHTED),
        FontOf(CGUIManager::gfMENU_HIGHLIGHTED), FontOf(CGUIManager::gfMENU)};
    pButton->SetFonts(apFonts);
    pButton->SetTextColors(MENU_LABEL_COLORS);
    pButton->m_bPixelExact = false;
    // The tag is the only link from the window back to its command: OnButton receives just the
    // window, and the hover handler takes the hint from here.
    pButton->SetUserData(new CMenuTag(nID, strHint));
    BindButton(pButton);
}

void CMenuScreen::BindButton(CGUIButtonWindow* pButton)
{
    // The destructor removes exactly this pair of object and method, so a click handler added in
    // any other way would not be taken off there.
    pButton->AddClickHandler(this, &CMenuScreen::OnButton);
    BindHover(pButton);
}

void CMenuScreen::BindHover(CGUIButtonWindow* pButton)
{
    pButton->GetHoverHandlers().Add(this, &CMenuScreen::OnHintHover);
    // The reference keeps the button alive until the destructor has removed the handlers, even if
    // its parent lets go of it earlier, as the pop-up of a drop-down could.
    pButton->AddRef();
    m_vecBound.push_back(pButton);
}

CGUIButtonWindow* CMenuScreen::AddMenuButton(const std::u16string& strLabel, const std::u16string& strHint,
                                             int32_t nID, int32_t nRowHeight)
{
    // The column's x is negative, so its negation is the width: -266 gives 266. A label of 300
    // pixels makes the button 300 wide and moves its left edge to -300, so the right edge stays on
    // the screen's edge.
    const int32_t nWidth = std::max(-m_nColumnX, MeasureWidth(strLabel, CGUIManager::gfMENU_HIGHLIGHTED));
    CSprite neutral;
    CSpriteAnimation anim;
    // The picture is as high as the row, so neighbouring buttons touch without a gap.
    CutAll(BUTTON_TEXTURE, nWidth, nRowHeight, neutral, anim);
    auto* pButton = new CGUIButtonWindow;
    // The row height multiplies all rows above, so one column needs one height throughout. After
    // two rows of 42 from y 105, a third control added with 30 would land at 165, inside the
    // second row, which spans 147 to 189.
    pButton->Create(
        m_pRoot,
        SAnchoredPoint{-nWidth, m_nFirstRowY + GetNextRow() * nRowHeight, SAnchoredPoint::apRIGHT_TOP},
        neutral, anim, anim, anim);
    SetUpMenuButton(pButton, strLabel, nID, strHint, COLUMN_SOUND);
    // Storing the button is what moves the next control down a row.
    m_vecButtons.push_back(pButton);
    return pButton;
}

CGUIDropDownWindow* CMenuScreen::AddDropDown(const std::u16string& strLabel, const std::u16string& strHint,
                                             int32_t nRowHeight, bool bMenuButtonLook)
{
    // The pop-up's frame: corners 4 pixels wide, top edge 5 high, bottom edge 15.
    const CSprite aFrame[CGUIFrameWindow::PIECES] = {
        CSprite(FRAMES_TEXTURE, 806, 71, 810, 76),     CSprite(FRAMES_TEXTURE, 810, 71, 1018, 76),
        CSprite(FRAMES_TEXTURE, 1018, 71, 1022, 76),   CSprite(FRAMES_TEXTURE, 806, 76, 810, 102),
        CSprite(FRAMES_TEXTURE, 810, 76, 1018, 102),   CSprite(FRAMES_TEXTURE, 1018, 76, 1022, 102),
        CSprite(FRAMES_TEXTURE, 806, 131, 810, 146),   CSprite(FRAMES_TEXTURE, 810, 131, 1018, 146),
        CSprite(FRAMES_TEXTURE, 1018, 131, 1022, 146),
    };
    CSprite neutral;
    CSpriteAnimation anim;
    // The width is the column's alone; unlike a menu button, a drop-down does not grow with its
    // label.
    if (bMenuButtonLook)
        CutAll(BUTTON_TEXTURE, -m_nColumnX, nRowHeight, neutral, anim);
    else
    {
        neutral.Load(FRAMES_TEXTURE, 806, 0, 1023, 51);
        anim = CSpriteAnimation(CSprite(FRAMES_TEXTURE, 806, 0, 1022, 48));
    }
    auto* pDropDown = new CGUIDropDownWindow;
    pDropDown->Create(
        m_pRoot,
        SAnchoredPoint{m_nColumnX, m_nFirstRowY + GetNextRow() * nRowHeight, SAnchoredPoint::apRIGHT_TOP},
        neutral, anim, anim, anim, aFrame);
    pDropDown->SetText(strLabel, FontOf(CGUIManager::gfUI), true, false);
    pDropDown->m_bPixelExact = false;
    // With the menu-button look the picture comes from the button texture, so the label keeps its
    // full box.
    if (!bMenuButtonLook)
        pDropDown->m_rcLabel.m_nRight -= DROP_DOWN_ARROW_WIDTH;
    // The id -1 stands for no command. The tag is here for the hint, since a click on the
    // drop-down itself does not reach OnButton.
    pDropDown->SetUserData(new CMenuTag(-1, strHint));
    // No click handler: the drop-down opens its pop-up itself.
    BindHover(pDropDown);
    m_vecDropDowns.push_back(pDropDown);
    return pDropDown;
}

CGUIButtonWindow* CMenuScreen::AddDropDownItem(CGUIDropDownWindow* pDropDown, const std::u16string& strLabel,
                                               const std::u16string& strHint, int32_t nID)
{
    // A null drop-down gives a null item, so calls can be chained without a test in between.
    if (pDropDown == nullptr)
        return nullptr;
    // As wide as the label with a margin each side when that is wider than the usual 150.
    const int32_t nWidth = std::max(ITEM_WIDTH, MeasureWidth(strLabel, CGUIManager::gfUI) + 2 * ITEM_MARGIN);
    // A label of 140 pixels needs 140 + 16 = 156 and gets it, while one of 130 needs 146 and stays
    // at 150.
    const CSprite neutral(BUTTON_TEXTURE, 0, 0, nWidth, 30);
    const CSpriteAnimation anim(CSprite(BUTTON_TEXTURE, 0, 0, nWidth, 26));
    CGUIButtonWindow* pItem = pDropDown->AddItem(neutral, anim, anim, anim);
    if (pItem == nullptr)
        return nullptr;
    pItem->SetText(strLabel, FontOf(CGUIManager::gfUI), true, false);
    pItem->m_bPixelExact = false;
    pItem->SetUserData(new CMenuTag(nID, strHint));
    // The item is not stored among the column's buttons, so it takes no row. The bound list holds
    // the screen's only reference to it.
    BindButton(pItem);
    return pItem;
}

void CMenuScreen::SetButtonWidth(CGUIButtonWindow* pButton, int32_t nWidth)
{
    if (pButton == nullptr)
        return;
    // The height is read back from the button as it stands, so it must already have its size. Its
    // anchor is not changed here: a new width does not realign a button with the right edge.
    const int32_t nHeight = pButton->GetScreenRect().GetHeight();
    CSprite neutral;
    CSpriteAnimation anim;
    CutAll(BUTTON_TEXTURE, nWidth, nHeight, neutral, anim);
    pButton->SetSprites(neutral, anim, anim, anim);
    // The label box is set afresh, so an earlier trim, such as the room for a drop-down's arrow,
    // is lost.
    pButton->m_rcLabel = SRect{0, 0, nWidth, nHeight};
}

void CMenuScreen::SetHint(const std::u16string& strHint)
{
    // Without a hint window, as before Create, the text is dropped.
    if (m_pHintText != nullptr)
        m_pHintText->SetText(strHint);
}

// The order of events does not matter between two buttons. When the pointer moves from A to B and
// B's enter comes first, B is remembered and A's late leave no longer matches, so B's hint stays.
void CMenuScreen::OnHintHover(CGUIButtonWindow* pWindow, bool bEntered)
{
    if (bEntered)
    {
        m_pHintSource = pWindow;
        const CMenuTag* pTag = GetMenuTag(pWindow);
        // A control without a tag empties the line, so the hint of the previous control does not
        // linger.
        SetHint(pTag != nullptr ? pTag->m_strHint : std::u16string());
    }
    else if (pWindow == m_pHintSource)
    {
        m_pHintSource = nullptr;
        SetHint(std::u16string());
    }
}

CGUISliderWindow* CMenuScreen::AddSlider(const std::u16string& strHint, int32_t nID, float fValue,
                                         CGUIStaticTextWindow** ppLabel, int32_t nRowHeight, bool bShortTrack)
{
    // Taken once, before the slider is stored, so that slider and label share the row. The track
    // is 32 high and starts 35 down, so it ends 67 below the row's top and reaches into the next
    // row when rows are lower than that.
    const int32_t nRowY = m_nFirstRowY + GetNextRow() * nRowHeight;
    auto* pSlider = new CGUISliderWindow;
    const CSprite thumb(FRAMES_01_TEXTURE, 568, 157, 618, 189);
    if (bShortTrack)
        pSlider->Create(m_pRoot, SAnchoredPoint{m_nColumnX, nRowY + SLIDER_Y, SAnchoredPoint::apRIGHT_TOP},
                        CSprite(FRAMES_TEXTURE, 0, 830, SHORT_TRACK_WIDTH, 862), thumb, SLIDER_THUMB_MIN_X,
                        SHORT_THUMB_MAX_X);
    else
        pSlider->Create(m_pRoot, SAnchoredPoint{m_nSliderX, nRowY + SLIDER_Y, SAnchoredPoint::apRIGHT_TOP},
                        CSprite(FRAMES_TEXTURE, 678, 157, 1024, 189), thumb, SLIDER_THUMB_MIN_X,
                        SLIDER_THUMB_MAX_X);
    // Set before the listener is bound: the screen hears only the user's moves.
    pSlider->SetValue(fValue);

    auto* pLabel = new CGUIStaticTextWindow;
    pLabel->Create(m_pRoot, SAnchoredPoint{m_nColumnX, nRowY + SLIDER_LABEL_Y, SAnchoredPoint::apRIGHT_TOP},
                   std::u16string(), FontOf(CGUIManager::gfUI));
    pLabel->m_bShadow = true;
    pLabel->m_bOutline = true;

    pSlider->SetUserData(new CMenuTag(nID, strHint));
    pSlider->AddListener(this, &CMenuScreen::OnSlider);
    pSlider->AddHoverHandler(this, &CMenuScreen::OnSliderHintHover);
    // No reference is added for a slider, in contrast to the bound buttons, so one release each is
    // enough at the end.
    m_vecSliders.push_back(pSlider);
    m_vecSliderLabels.push_back(pLabel);
    // The label starts empty. The caller gets a plain pointer to fill it, while the screen keeps
    // the reference and releases it.
    if (ppLabel != nullptr)
        *ppLabel = pLabel;
    return pSlider;
}

void CMenuScreen::OnSliderHintHover(CGUISliderWindow* pSlider, bool bEntered)
{
    // Works as the buttons' handler does, with a remembered pointer of its own because the slider
    // is a different window type.
    if (bEntered)
    {
        m_pSliderHintSource = pSlider;
        const CMenuTag* pTag = GetMenuTag(pSlider);
        SetHint(pTag != nullptr ? pTag->m_strHint : std::u16string());
    }
    else if (pSlider == m_pSliderHintSource)
    {
        m_pSliderHintSource = nullptr;
        SetHint(std::u16string());
    }
}

// Must run before the root is destroyed and before ReleaseSliders, while the pointers are still
// backed by this screen's references. Handlers that other objects hung on a slider stay.
void CMenuScreen::UnbindSliders()
{
    for (CGUISliderWindow* pSlider : m_vecSliders)
    {
        pSlider->GetListeners().RemoveAllOf(this);
        pSlider->GetHoverHandlers().RemoveAllOf(this);
    }
}

// The pointers stay in the list after their release, so this may run only once and nothing may use
// the sliders afterwards; the destructor is its one caller.
void CMenuScreen::ReleaseSliders()
{
    for (CGUISliderWindow* pSlider : m_vecSliders)
        pSlider->Release();
}
