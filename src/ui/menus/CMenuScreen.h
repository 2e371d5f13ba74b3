#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGUIButtonWindow;
class CGUIDropDownWindow;
class CGUIPanelWindow;
class CGUISliderWindow;
class CGUIStaticSpriteWindow;
class CGUIStaticTextWindow;
class CGUIWindow;
class CMenuManager;

// The base of every menu screen: a screen-sized root under the interface manager's root, a
// stretched background, a hint line at the bottom left and the Back, Cancel and OK buttons (hidden
// until a screen shows the ones it uses). A screen lays its controls out in one column of rows near
// the right edge with the Add* operations; every click reaches OnButton and every slider move
// OnSlider, so a screen answers all its controls in one place.
//
// A screen is deleted by its manager's next switch, which may run inside the screen's own OnButton:
// code there must touch nothing of the screen after calling a switch. The screen's controls never
// call it once it is gone.
//
// Main thread only.
class CMenuScreen
{
public:
    // The command ids every screen shares.
    static constexpr int32_t ID_BACK = 100;
    static constexpr int32_t ID_CANCEL = 100;
    static constexpr int32_t ID_OK = 101;

    CMenuScreen();
    CMenuScreen(const CMenuScreen&) = delete;
    CMenuScreen& operator=(const CMenuScreen&) = delete;
    // Destroys the root (which detaches the screen from the interface) and releases every window.
    virtual ~CMenuScreen();

    // Builds the common frame; a screen's own Create calls it first.
    virtual void Create(CMenuManager* pManager);
    // Every frame of the menu state.
    virtual void Update();
    // The Escape key: presses Back when it is shown, else Cancel when it is shown, else nothing.
    virtual void OnEscape();
    // A control was clicked; its CMenuTag gives the id.
    virtual void OnButton(CGUIButtonWindow* pButton);
    // A slider moved to the value (0 to 1).
    virtual void OnSlider(CGUISliderWindow* pSlider, float fValue);

    // Column controls, in rows from the top: the row of a new control is the number of buttons,
    // sliders and drop-downs added so far. Labels and hints are already localized.
    //
    // A button of the column width, or as wide as its label when that is wider, right-aligned.
    CGUIButtonWindow* AddMenuButton(const std::u16string& strLabel, const std::u16string& strHint,
                                    int32_t nID, int32_t nRowHeight);
    // A slider with a label above it (returned through pLabel when given) that the screen fills; the
    // short track (190 pixels) sits in the column under its label, the long one at the sliders' x.
    CGUISliderWindow* AddSlider(const std::u16string& strHint, int32_t nID, float fValue,
                                CGUIStaticTextWindow** ppLabel, int32_t nRowHeight, bool bShortTrack = false);
    // A drop-down selector; with the menu-button look it is cut from the menu button picture.
    CGUIDropDownWindow* AddDropDown(const std::u16string& strLabel, const std::u16string& strHint,
                                    int32_t nRowHeight, bool bMenuButtonLook);
    // The button cut again from the menu button picture at that width (its height kept), its label
    // box with it.
    static void SetButtonWidth(CGUIButtonWindow* pButton, int32_t nWidth);
    // An item of the drop-down's pop-up; its click reaches OnButton with the id.
    CGUIButtonWindow* AddDropDownItem(CGUIDropDownWindow* pDropDown, const std::u16string& strLabel,
                                      const std::u16string& strHint, int32_t nID);

    // Hover handlers of the hint line: entering shows the control's hint and remembers the
    // control; only the remembered control's leave empties the line.
    void OnHintHover(CGUIButtonWindow* pWindow, bool bEntered);
    void OnSliderHintHover(CGUISliderWindow* pSlider, bool bEntered);
    // Sets the hint line's text.
    void SetHint(const std::u16string& strHint);

    CMenuManager* m_pManager = nullptr;
    CGUIPanelWindow* m_pRoot = nullptr;
    CGUIStaticSpriteWindow* m_pBackground = nullptr;
    std::vector<CGUIButtonWindow*> m_vecButtons;
    CGUIPanelWindow* m_pHintPanel = nullptr;
    CGUIStaticTextWindow* m_pHintText = nullptr;
    CGUIButtonWindow* m_pHintSource = nullptr;
    CGUIButtonWindow* m_pBack = nullptr;
    CGUIButtonWindow* m_pCancel = nullptr;
    CGUIButtonWindow* m_pOK = nullptr;
    // The column's x from the root's top-right corner (so a control is at least this wide), the
    // first row's y from the top, and the sliders' x from the top-right corner.
    int32_t m_nColumnX = -266;
    int32_t m_nFirstRowY = 105;
    int32_t m_nSliderX = -350;
    std::vector<CGUIStaticTextWindow*> m_vecSliderLabels;
    std::vector<CGUISliderWindow*> m_vecSliders;
    CGUISliderWindow* m_pSliderHintSource = nullptr;
    std::vector<CGUIDropDownWindow*> m_vecDropDowns;

private:
    int32_t GetNextRow() const;
    // The frame's and the column's buttons: fonts, colours, whole-rectangle hits, tag and handlers.
    void SetUpMenuButton(CGUIButtonWindow* pButton, const std::u16string& strLabel, int32_t nID,
                         const std::u16string& strHint, const char* pszClickSound);
    // Binds the button's click to OnButton and its hover to the hint line.
    void BindButton(CGUIButtonWindow* pButton);
    void BindHover(CGUIButtonWindow* pButton);
    // The sliders' handlers bound to this screen removed; the sliders' references let go.
    void UnbindSliders();
    void ReleaseSliders();

    // Every button this screen hangs a handler on (one reference each), so that the handlers go
    // with the screen.
    std::vector<CGUIButtonWindow*> m_vecBound;
};
