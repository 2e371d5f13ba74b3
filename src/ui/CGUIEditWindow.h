#pragma once

#include "ui/CGUICallback.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/CSprite.h"

#include <cstdint>
#include <string>
#include <string_view>

// A one-line text field. While it has the keyboard focus the input's text callback brings it the
// keys and typed characters, the whole interface is shut to the mouse (the root is disabled), and a
// red caret shows where the next character goes. Enter and Escape are reported to the listeners:
// true for an accepted Enter, false for Escape.
//
// A proposed text can be given selected (SelectAll): it stands out, the first character typed
// replaces it, Backspace or Delete clears it, and a caret key lets it go and moves the caret.
//
// Editing keys come as key presses (the virtual key decides); characters come as character
// messages, so a letter is typed once although its key press arrives too. A character is taken when
// it is printable (32 or above, not half of a surrogate pair, not the replacement mark that stands
// for undecodable input), the font has a glyph for it, and the text stays within the maximum width.
//
// File-name mode refuses the characters a file name cannot hold and, on Enter, the reserved device
// names; Enter on a reserved name, or on an empty text unless that is allowed, shows a message box
// instead of reporting, and the field takes the focus back when the box is closed.
//
// A listener may destroy the window: it lives until the listeners' call returns.
//
// Main thread only.
class CGUIEditWindow : public CGUIStaticTextWindow
{
public:
    // The caret sprite's picture, its cut and colour.
    static constexpr const char* CARET_PICTURE = "Overhead\\caret.tga";
    static constexpr int32_t CARET_SIZE = 16;
    static constexpr uint32_t CARET_COLOR = 0xFFFF0000u;
    // The band behind a selected text.
    static constexpr uint32_t SELECTION_COLOR = 0x806080C0u;
    // The virtual keys the field edits with.
    enum EEditKey : uint32_t
    {
        ekBACKSPACE = 8,
        ekENTER = 13,
        ekESCAPE = 27,
        ekEND = 35,
        ekHOME = 36,
        ekLEFT = 37,
        ekRIGHT = 39,
        ekDELETE = 46,
    };

    using Listeners = CGUICallbackList<CGUIEditWindow*, bool>;

    CGUIEditWindow() = default;
    ~CGUIEditWindow() override;

    // The static text in the font, the caret's sprite, and the widest the text may become.
    void Create(CGUIWindow* pParent, const SAnchoredPoint& ptPos, int32_t nMaxTextWidth,
                const std::u16string& strText, const CGUIFont* pFont);

    // Takes or drops the keyboard focus (nothing when it does not change); the caret goes to the end.
    void SetFocus(bool bFocus);
    bool HasFocus() const { return m_bFocused; }
    // Selects the whole text until the next key that edits or moves; losing the focus or a new
    // text drops the selection.
    void SelectAll() { m_bAllSelected = !GetTypedText().empty(); }
    bool IsAllSelected() const { return m_bAllSelected; }
    int32_t GetCaret() const { return m_nCaret; }

    // False when the text is a reserved device name (CON, PRN, AUX, CLOCK$, NUL, COM1 to COM9,
    // LPT1 to LPT9, in any letter case).
    bool IsValidFileName() const;
    static bool IsReservedName(std::u16string_view strText);
    // The characters file-name mode refuses: " . / : < > \ |
    static bool IsRefusedInFileName(char16_t c);

    // The handler of the input's text callback, with the window as the user value.
    static void KeyCallback(uint32_t nVirtualKey, uint32_t nScanCode, uint32_t nChar, bool bDown,
                            bool bRepeat, void* pUser);
    // One key press (nVirtualKey not 0) or typed character (nVirtualKey 0); releases do nothing.
    void OnKey(uint32_t nVirtualKey, uint32_t nChar, bool bDown);

    // A listener without an object or a method is not added.
    template <typename TObject>
    void AddListener(TObject* pObject, void (TObject::*pMethod)(CGUIEditWindow*, bool))
    {
        m_Listeners.Add(pObject, pMethod);
    }
    template <typename TObject>
    bool RemoveListener(const TObject* pObject, void (TObject::*pMethod)(CGUIEditWindow*, bool))
    {
        return m_Listeners.Remove(pObject, pMethod);
    }

    // Replaces the text; a caret beyond its end comes back to it.
    void SetText(const std::u16string& strText) override;
    // The text; in file-name mode a reserved name comes with an underscore before and after it, so
    // that it can stand in a path.
    std::u16string GetText() const override;
    // The text as typed.
    const std::u16string& GetTypedText() const { return GetTextRef(); }

    // Drops a held focus first.
    void Destroy() override;
    void Draw() override;
    int32_t GetType() const override { return GWT_EDIT; }

    CSprite m_CaretSprite;
    int32_t m_nMaxTextWidth = 0;
    bool m_bFileName = false;
    bool m_bAllowEmpty = false;

private:
    // False when the character is refused (the text stays as it was).
    bool InsertChar(char16_t c);
    void EraseAt(int32_t nIndex);
    // Enter: the listeners, or the box that explains why not.
    void Validate();
    void ShowInvalidBox(const char* pszTextKey);
    static void OnInvalidBoxClosed(int32_t nCode, intptr_t nUser);
    void CallListeners(bool bAccepted);
    int32_t MeasureWidth(std::u16string_view strText) const;

    bool m_bFocused = false;
    bool m_bAllSelected = false;
    int32_t m_nCaret = 0;
    Listeners m_Listeners;
};
