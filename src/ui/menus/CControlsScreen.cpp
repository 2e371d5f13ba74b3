/*
 * Builds the key binding and mouse sensitivity screen and keeps its rows in step with the input.
 * Create lays out the controls, fills the list and registers for binding changes. From then on, a
 * change reported by the input comes back through OnBindingsChanged to RebuildKeyList, which
 * throws the rows away and makes them anew. A click on a key goes the other way: the button's tag
 * names the action and slot, and the input is asked to capture a key for them. Key edits stay with
 * the input until OK commits them, while the sensitivity waits in m_nSensitivity as a percentage.
 */
#include "ui/menus/CControlsScreen.h"

#include "control/CInput.h"
#include "control/ControlServices.h"
#include "core/LocalizedText.h"
#include "platform/TextCodePage.h"
#include "ui/CGUIButtonWindow.h"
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
#include "ui/menus/OptionSettings.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr const char* FRAMES_TEXTURE = "Overhead\\MainMenu\\Frames.tga";
constexpr const char* SENSITIVITY_KEY = "Options/Control/MouseSensitivity";
constexpr int32_t DEFAULT_ROW_HEIGHT = 40;
constexpr int32_t SLIDER_ROW_HEIGHT = 55;
constexpr int32_t FIRST_STRIPE_Y = 463;
constexpr int32_t NAME_WIDTH = 246;
constexpr int32_t FIRST_KEY_RIGHT = 348;
constexpr int32_t SECOND_KEY_RIGHT = 445;

// Null while there is no GUI manager; callers pass that null on to SetText as it is.
CGUIFont* UIFont()
{
    return g_pGUIManager != nullptr ? &g_pGUIManager->GetFont(CGUIManager::gfUI) : nullptr;
}

// A row's button cut from its stripe of the frames picture, all four pictures alike.
CGUIButtonWindow* MakeRowButton(CGUIWindow* pParent, int32_t nX1, int32_t nX2, int32_t nY, int32_t nStripe,
                                const std::u16string& strLabel)
{
    // The same x range cuts the picture and places the button, so the columns in the texture and
    // in the list have to agree. The caller receives a reference it must release.
    const CSprite sprite(FRAMES_TEXTURE, nX1, nStripe, nX2, nStripe + CControlsScreen::ROW_STEP);
    const CSpriteAnimation anim(sprite);
    auto* pButton = new CGUIButtonWindow;
    pButton->Create(pParent, SAnchoredPoint{nX1, nY, SAnchoredPoint::apLEFT_TOP}, sprite, anim, anim, anim);
    pButton->SetText(strLabel, UIFont(), true, false);
    pButton->m_bPixelExact = false;
    return pButton;
}

// The first and third pictures are the neutral one, the second and fourth the other, which lies 32
// pixels further right in the texture (524 to 550 against 556 to 582). The caller releases the
// button.
CGUIButtonWindow* MakeArrow(CGUIWindow* pParent, const SAnchoredPoint& ptPos, int32_t nY1, int32_t nY2)
{
    auto* pButton = new CGUIButtonWindow;
    const CSprite neutral(FRAMES_TEXTURE, 524, nY1, 550, nY2);
    const CSpriteAnimation other(CSprite(FRAMES_TEXTURE, 556, nY1, 582, nY2));
    pButton->Create(pParent, ptPos, neutral, other, CSpriteAnimation(neutral), other);
    return pButton;
}
} // namespace

// Two straight pieces that meet at 1.0, which gives 50. Below it, 0.5 becomes (0.5 - 0.25) *
// 0.6666667 = 0.167 and so 17; above it, 1.5 becomes 75. Adding 0.5 before the cast rounds to the
// nearest percent.
int32_t CControlsScreen::SensitivityToPercent(float fSensitivity)
{
    const float fPart = fSensitivity < 1.0f ? (fSensitivity - 0.25f) * 0.6666667f : fSensitivity * 0.5f;
    return std::clamp(static_cast<int32_t>(fPart * 100.0f + 0.5f), 0, 100);
}

float CControlsScreen::PercentToSensitivity(int32_t nPercent)
{
    const float x = static_cast<float>(std::clamp(nPercent, 0, 100)) * 0.01f;
    return x < 0.5f ? x * 1.5f + 0.25f : x * 2.0f;
}

CControlsScreen::~CControlsScreen()
{
    // The input holds a bare pointer to this screen, so it has to be taken back before the screen
    // goes. The flag keeps this to a registration that Create really made.
    if (m_bListening && g_pInput != nullptr)
        g_pInput->RemoveBindingsListener(&CControlsScreen::OnBindingsChanged, this);
    if (m_pKeyList != nullptr)
    {
        // Buttons may outlive the list's release if something else still refers to them, so their
        // handlers on this screen are removed first.
        for (CGUIWindow* pChild : std::vector<CGUIWindow*>(m_pKeyList->GetChildren()))
            if (auto* pButton = dynamic_cast<CGUIButtonWindow*>(pChild))
                pButton->RemoveClickHandler(this, &CControlsScreen::OnKeyButton);
        m_pKeyList->Release();
    }
    if (m_pKeyListFrame != nullptr)
        m_pKeyListFrame->Release();
}

void CControlsScreen::Create(CMenuManager* pManager)
{
    CMenuScreen::Create(pManager);
    SetMenuBackground(*this, "Overhead\\MainMenu\\optionsBack.tga");

    const std::u16string strDefault = GetLocalizedText("Menu_Control_Default");
    CGUIButtonWindow* pDefault = AddMenuButton(strDefault, GetLocalizedText("Menu_Control_Default_Hint"),
                                               ID_DEFAULT, DEFAULT_ROW_HEIGHT);
    const int32_t nTextWidth =
        g_pGUIManager != nullptr
            ? g_pGUIManager->GetFont(CGUIManager::gfMENU_HIGHLIGHTED).MeasureText(strDefault).m_nWidth
            : 0;
    const int32_t nWidth = std::max(266, nTextWidth);
    // Halfway between Cancel's place and the label's width, but never past the screen's right edge:
    // at 800 x 600 the halfway place put a column-wide button 28 pixels off the screen.
    int32_t nButtonWidth = 0, nButtonHeight = 0;
    pDefault->GetSize(nButtonWidth, nButtonHeight);
    // Offsets count from the right edge and are negative, so std::min picks the place further
    // left.
    const int32_t nX = std::min((m_pCancel->m_ptPos.m_nX - nWidth - 40) / 2, -nButtonWidth);
    pDefault->m_ptPos = SAnchoredPoint{nX, -140, SAnchoredPoint::apRIGHT_BOTTOM};
    pDefault->BringToFront();

    m_nSensitivity = SensitivityToPercent(OptionSettings::ReadFloat(SENSITIVITY_KEY, 1.0f, 0.25f, 2.0f));
    m_nFirstRowY = 380;
    CGUIStaticTextWindow* pLabel = nullptr;
    CGUISliderWindow* pSlider =
        AddSlider(GetLocalizedText("Menu_Control_Mouse_Hint"), ID_SENSITIVITY,
                  static_cast<float>(m_nSensitivity) * 0.01f, &pLabel, SLIDER_ROW_HEIGHT);
    // Both get fixed places here, whatever row AddSlider chose for them.
    pSlider->m_ptPos = SAnchoredPoint{50, -125, SAnchoredPoint::apLEFT_BOTTOM};
    pLabel->m_ptPos = SAnchoredPoint{185, -145, SAnchoredPoint::apLEFT_BOTTOM};
    m_pCancel->SetHidden(false);
    m_pOK->SetHidden(false);

    auto* pFrame = new CGUIStaticSpriteWindow;
    pFrame->Create(m_pRoot, SAnchoredPoint{-256, 15, SAnchoredPoint::apCENTER_TOP},
                   CSprite(FRAMES_TEXTURE, 0, 0, 512, 440));
    m_pKeyListFrame = pFrame;
    m_pKeyList = new CGUIScrollWindow;
    m_pKeyList->Create(m_pRoot, SAnchoredPoint{-232, 35, SAnchoredPoint::apCENTER_TOP},
                       SAnchoredPoint{239, 435, SAnchoredPoint::apCENTER_TOP});
    m_pKeyList->SetScrollBar(
        CSprite(FRAMES_TEXTURE, 450, 450, 472, 492), CSprite(FRAMES_TEXTURE, 450, 450, 472, 460),
        CSprite(FRAMES_TEXTURE, 450, 450, 472, 480), CSprite(FRAMES_TEXTURE, 558, 61, 580, 94), 0, 0);
    CGUIButtonWindow* pUp = MakeArrow(m_pRoot, SAnchoredPoint{214, 36, SAnchoredPoint::apCENTER_TOP}, 20, 46);
    CGUIButtonWindow* pDown =
        MakeArrow(m_pRoot, SAnchoredPoint{214, 411, SAnchoredPoint::apCENTER_TOP}, 109, 135);
    m_pKeyList->SetButtons(pUp, pDown);
    // The screen keeps no pointer to the arrows and so gives up its own references; the frame and
    // the list are kept in members and released by the destructor.
    pUp->Release();
    pDown->Release();

    // The first fill is done directly, as no binding change has been reported yet.
    RebuildKeyList();
    if (g_pInput != nullptr)
    {
        g_pInput->AddBindingsListener(&CControlsScreen::OnBindingsChanged, this);
        m_bListening = true;
    }
}

void CControlsScreen::OnBindingsChanged(void* pUser)
{
    static_cast<CControlsScreen*>(pUser)->RebuildKeyList();
}

// Runs after each reported binding change and each slider move, so it must bear being called
// repeatedly. The label is written before the list is tested and is refreshed even without a list.
void CControlsScreen::RebuildKeyList()
{
    if (!m_vecSliderLabels.empty())
        m_vecSliderLabels[0]->SetText(OptionSettings::FillLabel(
            "Menu_Control_Mouse", "@SENS@", Platform::NarrowToWide(std::to_string(m_nSensitivity))));
    if (m_pKeyList == nullptr)
        return;
    // Walks a copy of the children, since destroying a button may change the list's own vector
    // during the loop.
    for (CGUIWindow* pChild : std::vector<CGUIWindow*>(m_pKeyList->GetChildren()))
        if (auto* pButton = dynamic_cast<CGUIButtonWindow*>(pChild))
        {
            pButton->RemoveClickHandler(this, &CControlsScreen::OnKeyButton);
            pButton->Destroy();
        }

    std::vector<int32_t> aActions;
    if (g_pInput != nullptr)
        g_pInput->GetRebindableActions(aActions);
    // The loop body uses g_pInput without a test: without an input aActions is empty and the body
    // never runs.
    for (size_t j = 0; j < aActions.size(); ++j)
    {
        const int32_t nAction = aActions[j];
        const int32_t y = ROW_STEP * static_cast<int32_t>(j);
        // The stripes repeat after 18 rows: row 17 is cut at 463 + 340 = 803, row 18 at 463 again,
        // although it stands at y 360 in the list.
        const int32_t nStripe = FIRST_STRIPE_Y + ROW_STEP * static_cast<int32_t>(j % STRIPES);
        // The action's name is its key in the text table (a key without a text shows itself).
        const std::string strNameKey = Platform::WideToNarrow(g_pInput->GetActionName(nAction));
        CGUIButtonWindow* pName =
            MakeRowButton(m_pKeyList, 0, NAME_WIDTH, y, nStripe, GetLocalizedText(strNameKey.c_str()));
        // Clicks are handled by the two key buttons alone; the name gets no handler.
        pName->m_bMouseTransparent = true;
        pName->Release();
        for (int32_t nSlot = 0; nSlot < 2; ++nSlot)
        {
            CGUIButtonWindow* pKey = MakeRowButton(m_pKeyList, nSlot == 0 ? NAME_WIDTH : FIRST_KEY_RIGHT,
                                                   nSlot == 0 ? FIRST_KEY_RIGHT : SECOND_KEY_RIGHT, y,
                                                   nStripe, g_pInput->GetKeyName(nAction, nSlot));
            // OnKeyButton finds out from this tag which action and slot were clicked. Slot 0 fills
            // the column from 246 to 348, slot 1 the one from 348 to 445.
            pKey->SetUserData(new CKeyBindingTag(nAction, nSlot));
            pKey->AddClickHandler(this, &CControlsScreen::OnKeyButton);
            pKey->Release();
        }
    }
    m_pKeyList->SetScrollStep(ROW_STEP);
    m_pKeyList->SetContentHeight(ROW_STEP * static_cast<int32_t>(aActions.size()));
}

void CControlsScreen::OnKeyButton(CGUIButtonWindow* pButton)
{
    const auto* pTag =
        pButton != nullptr ? dynamic_cast<const CKeyBindingTag*>(pButton->GetUserData()) : nullptr;
    if (pTag == nullptr)
        return;
    // The waiting text lasts until the next RebuildKeyList, which replaces the button with one
    // showing the current key.
    pButton->SetText(GetLocalizedText("Menu_Control_Wait"), UIFont(), true, false);
    if (g_pInput != nullptr)
        g_pInput->StartCapture(pTag->m_nAction, pTag->m_nBinding);
}

void CControlsScreen::OnButton(CGUIButtonWindow* pButton)
{
    switch (GetMenuID(pButton))
    {
    case ID_DEFAULT:
        // The rows are not rebuilt here; they follow when the input reports the change to
        // OnBindingsChanged.
        if (g_pInput != nullptr)
            g_pInput->ResetToDefaults();
        return;
    case ID_BACK:
        if (g_pInput != nullptr)
            g_pInput->CancelEdit();
        m_pManager->ShowOptions();
        return;
    case ID_OK:
        if (g_pInput != nullptr)
            g_pInput->CommitEdit();
        // Written before the host is told to apply the options, so that an apply which reads the
        // setting finds the new value. ShowOptions comes last because switching screens can delete
        // this one.
        OptionSettings::WriteFloat(SENSITIVITY_KEY, PercentToSensitivity(m_nSensitivity));
        if (g_pMenuHost != nullptr)
            g_pMenuHost->ApplyControlOptions();
        m_pManager->ShowOptions();
        return;
    default:
        return;
    }
}

void CControlsScreen::OnSlider(CGUISliderWindow* pSlider, float fValue)
{
    if (GetMenuID(pSlider) != ID_SENSITIVITY)
        return;
    // Truncates where SensitivityToPercent rounds: 0.559 gives 55. The value is only shown until
    // OK stores it.
    m_nSensitivity = static_cast<int32_t>(std::clamp(fValue, 0.0f, 1.0f) * 100.0f);
    RebuildKeyList();
}
