#pragma once

#include "ui/CGUIFrameWindow.h"
#include "ui/MessageBoxFlags.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class CGUIButtonWindow;

// The program's one modal dialog: a frame over the whole interface with an optional title, a
// wrapped text and a row of picture buttons (OK, Yes, No, Cancel, Quit, left to right, each with its
// label as tooltip). The interface manager opens and closes it (CGUIManager::ShowMessageBox,
// CloseMessageBox) and holds its one reference.
//
// While open it answers every interface message as handled once its buttons had theirs, so nothing
// below it sees the mouse; it claims no hit test itself. The input is in message-box mode meanwhile
// and its keys arrive through OnAcceptKey, OnOkKey and OnCancelKey.
//
// A button fires the callback with its code when there is one (the callback closes the box itself);
// without a callback it closes the box, and Quit also ends the single-player game and leaves for
// the main menu. A box without buttons closes on any mouse release and on each of the three keys.
// A callback may close the box: the box lives until its own call returns.
//
// Main thread only.
class CGUIMessageBox : public CGUIFrameWindow
{
public:
    static constexpr int32_t WRAP_WIDTH = 400;
    static constexpr int32_t WIDE_WRAP_WIDTH = 600;
    // A text longer than this many characters wraps as a wide box's.
    static constexpr size_t LONG_TEXT = 500;
    // Between the title, the text and the row of buttons.
    static constexpr int32_t GAP = 20;
    static constexpr int32_t BUTTON_SPACING = 30;
    static constexpr uint32_t TEXT_COLOR = 0xFFFFFFFFu;

    // Keeps the texts and flags and puts the input into message-box mode, remembering its mode.
    CGUIMessageBox(std::u16string_view strTitle, std::u16string_view strText, uint32_t dwFlags);
    ~CGUIMessageBox() override;

    // Attaches the frame to the parent, measures the texts, makes the buttons of the flags and
    // places the box: centred, or at the bottom with mbfBOTTOM.
    void Build(CGUIWindow* pParent);
    // The callback and its user value; the cursor takes its interface shape at once.
    void Complete(PFNMessageBoxCallback pfnCallback, intptr_t nUser);

    // "Enter": OK, else Yes. "Space": OK. "Quit": Cancel, else OK, else No. Only on a press; a box
    // with buttons but none of those ignores the key, a box without buttons closes. Always true.
    bool OnAcceptKey(bool bDown);
    bool OnOkKey(bool bDown);
    bool OnCancelKey(bool bDown);

    // Puts the input back in the mode it had when the box opened, unless someone changed it since.
    void Destroy() override;
    void Draw() override;
    bool OnMessage(int32_t nKind, SGUIMessage& msg) override;

    const std::vector<CGUIButtonWindow*>& GetButtons() const { return m_vecButtons; }
    const std::vector<int32_t>& GetCodes() const { return m_aCodes; }
    uint32_t GetFlags() const { return m_dwFlags; }
    const std::u16string& GetTitle() const { return m_strTitle; }
    const std::u16string& GetText() const { return m_strText; }
    int32_t GetWrapWidth() const { return m_nWrapWidth; }
    int32_t GetTextWidth() const { return m_nTextWidth; }
    int32_t GetTextHeight() const { return m_nTextHeight; }
    int32_t GetTitleHeight() const { return m_nTitleHeight; }
    int32_t GetRowWidth() const { return m_nRowWidth; }
    int GetSavedInputMode() const { return m_nSavedInputMode; }

private:
    void OnButtonClick(CGUIButtonWindow* pButton);
    // What a click on the button of that code does.
    void Fire(int32_t nCode);
    // Fires the first of the codes the box has a button for; true when it had one.
    bool FireFirstOf(std::initializer_list<int32_t> codes);
    // A key press: a box without buttons closes, else the first of the codes it has fires.
    bool OnKey(bool bDown, std::initializer_list<int32_t> codes);
    // Closes the box through the manager, when it is the manager's open box.
    void Close();

    std::u16string m_strTitle;
    std::u16string m_strText;
    uint32_t m_dwFlags;
    PFNMessageBoxCallback m_pfnCallback = nullptr;
    intptr_t m_nUser = 0;
    int32_t m_nWrapWidth = 0;
    int32_t m_nContentWidth = 0;
    int32_t m_nContentHeight = 0;
    int32_t m_nRowWidth = 0;
    int32_t m_nTitleWidth = 0;
    int32_t m_nTitleHeight = 0;
    int32_t m_nTextWidth = 0;
    int32_t m_nTextHeight = 0;
    std::vector<CGUIButtonWindow*> m_vecButtons; // one reference each
    std::vector<int32_t> m_aCodes;               // the code of each button, same index
    int m_nSavedInputMode = 0;
};
