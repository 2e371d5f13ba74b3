#pragma once

// The developer console: a one-line command interpreter with a scrolling, coloured text log.
//
// Every subsystem registers named entries at start-up: commands (a callback) and typed variables
// (integer, string, logical, float, vector) that the user shows by typing the name and assigns by
// typing the name and a value. Entries are public or hidden; hidden ones answer only while the
// console's own variable "Debug" is on. The console is also the program's text log (Print), keeps a
// command history in the settings, completes names with Tab and highlights a known name as it is
// typed. In a network game every typed line is chat, and only a line whose first word is "cheat"
// runs (locally, without that word).
//
// Main thread only; no lock. Key presses arrive through the input manager's text callback while it
// holds its input lock.

#include "core/CDynArray.h"
#include "core/CStr.h"
#include "core/CVector3.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>

class CConsoleHost;
class CConsoleReader;
class CConsoleRenderer;
class CSettings;

// Entry kinds.
enum EConsoleKind : int32_t
{
    CONSOLE_COMMAND = 0,
    CONSOLE_INT = 1,
    CONSOLE_STRING = 2,
    CONSOLE_BOOL = 3,
    CONSOLE_FLOAT = 4,
    CONSOLE_VECTOR = 5,
};

// Token types of CConsole::NextToken.
enum EConsoleToken : int
{
    TOKEN_OTHER = 0,      // any other character, or an unterminated quoted string
    TOKEN_ENTRY = 1,      // a word naming an entry usable now
    TOKEN_WORD = 2,       // a word naming no usable entry
    TOKEN_EQUALS = 3,     // '='
    TOKEN_INT = 4,        // an integral number within 32 bits
    TOKEN_FLOAT = 5,      // a number with a fraction, or an integral one beyond 32 bits
    TOKEN_BAD_NUMBER = 6, // 19 characters or more, a sign without a number, or no finite value
    TOKEN_STRING = 7,     // a string in double or single quotes
    TOKEN_OPEN = 8,       // '('
    TOKEN_CLOSE = 9,      // ')'
    TOKEN_COMMA = 10,     // ','
    TOKEN_END = 11,       // only white space left
};

// Colour attributes of characters (one byte per character of a line or of the input).
constexpr uint8_t CONSOLE_ATTR_PROMPT = 1;
constexpr uint8_t CONSOLE_ATTR_NAME = 2;        // recognised entry names
constexpr uint8_t CONSOLE_ATTR_NUMBER = 11;     // numbers of the completion list
constexpr uint8_t CONSOLE_ATTR_COMPLETED = 254; // characters added by completion
constexpr uint8_t CONSOLE_ATTR_NORMAL = 255;    // normal text (yellow)

// The callback of a command (value null) or the change callback of a held variable (value points
// to the stored value: int32_t, float, uint8_t, char* or CVector3). pContext is the registration's
// context.
typedef void (*PFNConsoleCallback)(void* pValue, void* pContext);

// A value given at registration. The kind of the entry decides how it is taken, so a float bound
// may be written as 0 or 0.0f alike.
struct SConsoleValue
{
    enum EType
    {
        TYPE_NONE,
        TYPE_INT,
        TYPE_FLOAT,
        TYPE_TEXT,
        TYPE_VECTOR,
    };

    SConsoleValue() : m_nType(TYPE_NONE), m_nInt(0) {}
    SConsoleValue(std::nullptr_t) : m_nType(TYPE_NONE), m_nInt(0) {} // NOLINT: implicit on purpose
    // Any integer (bool gives 0 or 1) or floating-point number.
    template <std::integral T>
    SConsoleValue(T nValue)
        : m_nType(TYPE_INT), m_nInt(static_cast<int32_t>(nValue)) // NOLINT: implicit on purpose
    {
    }
    template <std::floating_point T>
    SConsoleValue(T fValue) : m_nType(TYPE_FLOAT), m_fFloat(static_cast<float>(fValue)) // NOLINT
    {
    }
    SConsoleValue(const char* pszText) : m_nType(TYPE_TEXT), m_pszText(pszText) {} // NOLINT
    // A vector handed to CConsole::AddEntry is taken over by the entry (heap object).
    SConsoleValue(CVector3* pVector) : m_nType(TYPE_VECTOR), m_pVector(pVector) {} // NOLINT

    int GetInt() const;
    float GetFloat() const;

    EType m_nType;
    union
    {
        int32_t m_nInt;
        float m_fFloat;
        const char* m_pszText;
        CVector3* m_pVector;
    };
};

// The value slot of an entry. Widened to hold a pointer on 64-bit builds.
union UConsoleSlot
{
    int32_t m_nInt;      // CONSOLE_INT
    float m_fFloat;      // CONSOLE_FLOAT
    uint8_t m_bBool;     // CONSOLE_BOOL, 0 or 1
    char* m_pszText;     // CONSOLE_STRING: owned copy (C heap)
    CVector3* m_pVector; // CONSOLE_VECTOR: owned
};

// One registered command or variable.
struct SConsoleEntry
{
    SConsoleEntry();
    ~SConsoleEntry();
    SConsoleEntry(const SConsoleEntry&) = delete;
    SConsoleEntry& operator=(const SConsoleEntry&) = delete;

    int32_t m_nKind;
    CStr m_strName; // as registered; look-ups ignore case
    UConsoleSlot m_Value;
    PFNConsoleCallback m_pfnCallback; // null for bound variables
    uint8_t m_bHasRange;
    UConsoleSlot m_Min; // CONSOLE_INT, CONSOLE_FLOAT; CONSOLE_VECTOR: owned per-component bounds
    UConsoleSlot m_Max;
    void* m_pBound; // the caller's variable (AddVariable); null for held entries
    void* m_pCallbackContext;
    uint8_t m_bPublic;
};

class CConsole
{
public:
    static constexpr int MAX_LINES = 300;
    static constexpr int MAX_HISTORY = 100; // elements, the edited line included
    static constexpr int LINE_WIDTH = 61;
    static constexpr int VISIBLE_ROWS = 12; // output rows under the input row
    static constexpr int SAVED_HISTORY = 10;

    enum EState : int32_t
    {
        STATE_OPEN = 0,
        STATE_CLOSED = 1,
        STATE_OPENING = 2,
        STATE_CLOSING = 3,
    };

    CConsole();
    virtual ~CConsole();
    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;

    // Sizes the tables, loads the history from the settings and registers the console's own entries
    // ("Quit", "Exit", "Commands", "Debug"). The settings store and the host must outlive the
    // console; a null host means a program without network, units or fonts.
    void Init(CSettings* pSettings, CConsoleHost* pHost);
    // The drawing target; null draws nothing. Not owned.
    void SetRenderer(CConsoleRenderer* pRenderer) { m_pRenderer = pRenderer; }

    // Registration. Nothing happens when an entry of the name exists (compared without case): the
    // first registration stays. A held string is copied; a held vector and vector bounds (given as
    // CVector3 heap pointers) are taken over, and deleted at once when the name exists.
    void AddEntry(int nKind, const char* pszName, SConsoleValue value, PFNConsoleCallback pfnCallback,
                  bool bHasRange, SConsoleValue min, SConsoleValue max, void* pCallbackContext, bool bPublic);
    // Short form for a command.
    void AddCommand(const char* pszName, PFNConsoleCallback pfnCallback, void* pCallbackContext,
                    bool bPublic);
    // A variable read and written in place: int32_t (CONSOLE_INT), bool or uint8_t (CONSOLE_BOOL),
    // float (CONSOLE_FLOAT), CStr (CONSOLE_STRING), CVector3 (CONSOLE_VECTOR). Bounds as for AddEntry;
    // vector bounds are taken over.
    void AddVariable(int nKind, const char* pszName, void* pVariable, bool bHasRange, SConsoleValue min,
                     SConsoleValue max, bool bPublic);
    bool HasEntry(const char* pszName) const { return FindEntry(pszName) != nullptr; }
    SConsoleEntry* FindEntry(const char* pszName) const;
    void RemoveEntry(const char* pszName);
    int GetEntryCount() const { return m_aEntries.GetSize(); }
    const SConsoleEntry* GetEntry(int nIndex) const { return m_aEntries[nIndex]; }

    // Output, from anywhere on the main thread.
    void Print(const char* pszText);
    void Print(const CStr& strText) { Print(strText.GetString()); }
    void PrintColored(const CStr& strText, uint8_t nAttribute);
    // Text that came from another player: shown as it is, never interpreted.
    void PrintRemoteText(const CStr& strText);
    // Text with one attribute byte per character (both of the same length).
    void AddText(const CStr& strText, const CStr& strColors);

    // Life cycle and input.
    void Open();
    void Close();
    void Update();
    void Render();
    // The input manager's text callback; pUser is the console. A message without a virtual key is
    // a typed character (OnChar).
    static void KeyCallback(uint32_t nVirtualKey, uint32_t nScanCode, uint32_t nChar, bool bDown,
                            bool bRepeat, void* pUser);
    void OnKey(uint32_t nVirtualKey, uint32_t nScanCode);
    // A character the window's text input gave (one UTF-16 unit, in the user's keyboard layout):
    // typed like a key's own character. Where the window sends these, the host's key translation
    // gives none, so that nothing is typed twice.
    void OnChar(char16_t nChar);

    // Parses and runs one line that the local user typed. Text from the network never comes here.
    void Execute(const char* pszLine);
    // While a command's callback runs: the rest of its line after the name, white space skipped;
    // "" at any other time.
    const char* GetCommandArguments() const { return m_pszCommandArguments; }
    // Reads one token, sets the token members, returns its type (EConsoleToken).
    int NextToken(CConsoleReader& reader);
    // Completes the word before the cursor; with bList, lists several candidates first.
    void Complete(bool bList);
    void HighlightCommand();
    // The "Commands" listing.
    void ListEntries();

    // State, for the input manager, the application and tests.
    int GetState() const { return m_nState; }
    bool IsDebug() const { return m_bDebug != 0; }
    const CStr& GetInput() const { return m_strInput; }
    const CStr& GetInputColors() const { return m_strInputColors; }
    int GetCursor() const { return m_nCursor; }
    int GetCursorColumn() const { return m_nCursorColumn; }
    int GetScroll() const { return m_nScroll; }
    bool IsInsertMode() const { return m_bInsert != 0; }
    // Output lines, 0 the newest.
    int GetLineCount() const { return m_aLines.GetSize(); }
    const CStr& GetLine(int nIndex) const { return *m_aLines[nIndex]; }
    const CStr& GetLineColors(int nIndex) const { return *m_aLineColors[nIndex]; }
    // History lines, 0 the newest (the edited line is not counted).
    int GetHistoryCount() const { return m_aHistory.GetSize() > 0 ? m_aHistory.GetSize() - 1 : 0; }
    const CStr& GetHistoryLine(int nIndex) const { return *m_aHistory[nIndex + 1]; }
    // The ARGB colour of an attribute.
    static uint32_t GetAttributeColor(uint8_t nAttribute);

private:
    // Entries and running lines (CConsole.cpp).
    bool IsUsable(const SConsoleEntry* pEntry) const;
    bool IsListed(const SConsoleEntry* pEntry) const;
    void PrintValue(const SConsoleEntry* pEntry);
    void AssignValue(SConsoleEntry* pEntry, CConsoleReader& reader, int nToken);
    bool ReadVectorComponent(const SConsoleEntry* pEntry, int nToken, int i, float& fValue);
    void PrintRangeError(float fMin, float fMax);
    void RegisterOwnEntries();
    static void OnQuit(void* pValue, void* pContext);
    static void OnCommands(void* pValue, void* pContext);

    // The line store and drawing (CConsole_Text.cpp).
    void StartLine();
    void AddChars(const char* pText, const uint8_t* pColors, int nLength);
    void RenderDebugFont();
    void RenderChatFont(int nChatX, int nChatY);

    // The input line (CConsole_Keys.cpp).
    void OnEnter();
    void RunNetworkLine(const CStr& strLine);
    void EnterHistory(const CStr& strLine);
    void LoadHistory();
    void SaveHistory();
    void HistoryBack();
    void HistoryForward();
    void ShowHistoryElement(int nIndex);
    void TypeKey(uint32_t nVirtualKey, uint32_t nScanCode, bool bShift, bool bCtrl);
    void TypeChar(char c);
    void Paste();
    // Types the text at the cursor (inserting, or overwriting in overwrite mode).
    void InsertText(const std::string& sText);
    void DeleteInput(int nStart, int nEnd);
    int FindWordStartBefore(int nPos);
    int FindWordStartAfter(int nPos);
    void MoveColumnBack(int nDelta);
    void MoveColumnForward(int nDelta);
    void ScrollBy(int nDelta);
    bool IsCtrlDown() const;
    bool IsShiftDown() const;

    int32_t m_nState;
    float m_fSlide;
    CDynArray<CStr*> m_aLines;      // newest first
    CDynArray<CStr*> m_aLineColors; // one attribute byte per character of the line
    int32_t m_nMaxLines;
    CStr m_strInput;
    CStr m_strInputColors;
    int32_t m_nCursor;
    int32_t m_nCursorColumn; // 0 to m_nWidth - 1
    int32_t m_nScroll;
    uint8_t m_bInsert;
    CDynArray<CStr*> m_aHistory; // 0: the edited line saved while browsing; 1 on: newest first
    int32_t m_nHistoryIndex;
    uint8_t m_bBrowsing;
    int32_t m_nWidth;
    bool m_bDebug; // bound to the "Debug" variable
    int32_t m_nTokenStart;
    CStr m_strToken;
    const char* m_pszCommandArguments = "";
    CStr m_strTokenString;
    SConsoleEntry* m_pTokenEntry;
    float m_fTokenFloat;
    int32_t m_nTokenInt;
    CDynArray<SConsoleEntry*> m_aEntries; // registration order until the first listing sorts them

    CSettings* m_pSettings;
    CConsoleHost* m_pHost;
    CConsoleHost* m_pOwnHost; // the default host when Init was given none
    CConsoleRenderer* m_pRenderer;
};
