// Typed text: key presses and UTF-8 text (converted as the window converts its text events) into a
// file-name field and a plain field of the sample "UI" font, through the input manager as the window
// procedure and the keyboard hand them on; Enter, Escape and the boxes that refuse a name included.
// After every step: the caret lies within the text, the text within the field's width, no character
// below 32, surrogate half or replacement mark is held, the file-name field holds none of the
// characters a file name cannot, and no reserved name or refused empty text reaches a listener.

#include "FuzzSupport.h"
#include "GuiFuzz.h"
#include "app/CApp.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "platform/TextCodePage.h"
#include "platform/VirtualKeys.h"
#include "ui/CGUIDesktopWindow.h"
#include "ui/CGUIEditWindow.h"
#include "ui/UIServices.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace
{
void Fail(const char* pszWhat)
{
    std::fprintf(stderr, "text entry: %s\n", pszWhat);
    std::abort();
}

// What the listeners may be told: an accepted text is a name the field allows.
struct SListener
{
    void OnEdit(CGUIEditWindow* pEdit, bool bAccepted)
    {
        if (!bAccepted)
            return;
        if (pEdit->m_bFileName && !pEdit->IsValidFileName())
            Fail("a reserved name was accepted");
        if (pEdit->GetTypedText().empty() && !pEdit->m_bAllowEmpty)
            Fail("an empty text was accepted");
    }
};

struct SFields
{
    CGUIEditWindow* m_apEdits[2] = {};
    SListener m_Listener;
};

SFields& Fields()
{
    static SFields* s_pFields = nullptr;
    if (s_pFields == nullptr)
    {
        CGUIManager& manager = Fuzz::GuiManager();
        CApp* pApp = Fuzz::App();
        if (pApp->m_pInput == nullptr)
            pApp->m_pInput = new CInput;
        s_pFields = new SFields;
        for (int32_t i = 0; i < 2; ++i)
        {
            auto* pEdit = new CGUIEditWindow;
            pEdit->Create(manager.m_pDesktop, SAnchoredPoint{100, 100 + 40 * i, SAnchoredPoint::apLEFT_TOP},
                          200, u"", &manager.GetFont(CGUIManager::gfUI));
            pEdit->m_bFileName = i == 0;
            pEdit->AddListener(&s_pFields->m_Listener, &SListener::OnEdit);
            s_pFields->m_apEdits[i] = pEdit; // the root holds it too
        }
    }
    return *s_pFields;
}

void Check(CGUIEditWindow& edit)
{
    const std::u16string strText = edit.GetTypedText();
    if (edit.GetCaret() < 0 || edit.GetCaret() > static_cast<int32_t>(strText.size()))
        Fail("the caret left the text");
    if (edit.GetFont()->MeasureText(strText).m_nWidth > edit.m_nMaxTextWidth)
        Fail("the text is wider than the field");
    for (char16_t c : strText)
    {
        if (c < 32 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFD)
            Fail("a refused character was typed");
        if (edit.m_bFileName && CGUIEditWindow::IsRefusedInFileName(c))
            Fail("a file name took a character it cannot hold");
    }
}

// A key as the window and the keyboard hand it on: the window's key message to the input manager
// and, while a box is open, the box's key that the keyboard's item dispatches (Enter accepts, Space
// answers OK, Escape cancels).
void PressKey(CInput& input, uint32_t nKey, bool bDown, bool bRepeat)
{
    input.OnWindowsKey(nKey, 0, bDown, bRepeat);
    if (bRepeat || g_pGUIManager == nullptr || g_pGUIManager->m_pMessageBox == nullptr ||
        g_pInterfaceRouter == nullptr)
        return;
    if (nKey == Platform::VK_RETURN)
        g_pInterfaceRouter->MessageBoxKey(mbkACCEPT, bDown);
    else if (nKey == Platform::VK_SPACE)
        g_pInterfaceRouter->MessageBoxKey(mbkOK, bDown);
    else if (nKey == Platform::VK_ESCAPE)
        g_pInterfaceRouter->MessageBoxKey(mbkCANCEL, bDown);
}

constexpr uint32_t KEYS[] = {
    Platform::VK_BACK, Platform::VK_RETURN, Platform::VK_ESCAPE, Platform::VK_END,   Platform::VK_HOME,
    Platform::VK_LEFT, Platform::VK_RIGHT,  Platform::VK_DELETE, Platform::VK_SPACE, 'A',
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    // Width 100, file-name field: "nul", Enter, Enter on the box, then a name with a full stop, Home,
    // Delete, Enter; then the plain field with Cyrillic text, Backspace and Escape.
    static constexpr char SEED[] = "\x19\x00"
                                   "\x83nul\x01\x01\x86save.1\x04\x07\x01"
                                   "\x40\x8C\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\x00\x02";
    Fuzz::AddSeed("names", std::string(SEED, sizeof(SEED) - 1));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 2)
        return 0;
    SFields& fields = Fields();
    CGUIManager& manager = Fuzz::GuiManager();
    CInput& input = *g_pInput;
    input.SetMode(CInput::imMENU);
    // The first byte: the fields' width; the second: whether an empty text is allowed.
    for (CGUIEditWindow* pEdit : fields.m_apEdits)
    {
        pEdit->SetFocus(false);
        pEdit->SetText(u"");
        pEdit->m_nMaxTextWidth = pData[0] * 4;
        pEdit->m_bAllowEmpty = (pData[1] & 1) != 0;
    }
    int32_t nFocused = 0;
    fields.m_apEdits[0]->SetFocus(true);
    for (size_t i = 2; i < nSize;)
    {
        const uint8_t b = pData[i++];
        if (b < 0x40)
        {
            // A key: pressed (repeated with bit 5), then let go.
            const uint32_t nKey = KEYS[b % std::size(KEYS)];
            PressKey(input, nKey, true, false);
            if ((b & 0x20) != 0)
                PressKey(input, nKey, true, true);
            PressKey(input, nKey, false, false);
        }
        else if (b < 0x80)
        {
            // The other field takes the focus (its owner's doing: the first one lets go first).
            fields.m_apEdits[nFocused]->SetFocus(false);
            nFocused = 1 - nFocused;
            if (manager.m_pMessageBox == nullptr)
                fields.m_apEdits[nFocused]->SetFocus(true);
        }
        else
        {
            // Text, as the window hands its text events on: one character message per UTF-16 unit.
            const size_t nLength = std::min<size_t>(b & 0x3F, nSize - i);
            const std::string sUtf8(reinterpret_cast<const char*>(pData + i), nLength);
            i += nLength;
            for (char16_t nUnit : Platform::Utf8ToWide(sUtf8))
                input.OnWindowsChar(nUnit);
        }
        for (CGUIEditWindow* pEdit : fields.m_apEdits)
            Check(*pEdit);
    }
    // A box still open is answered, so that it lets the field it holds go.
    if (manager.m_pMessageBox != nullptr)
    {
        input.SetMode(CInput::imMESSAGE_BOX);
        PressKey(input, Platform::VK_RETURN, true, false);
        PressKey(input, Platform::VK_RETURN, false, false);
        if (manager.m_pMessageBox != nullptr)
            Fail("Enter did not close the box");
    }
    for (CGUIEditWindow* pEdit : fields.m_apEdits)
        pEdit->SetFocus(false);
    if (manager.m_pDesktop->m_bDisabled)
        Fail("the interface stayed shut to the mouse");
    return 0;
}
