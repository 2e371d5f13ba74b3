// The console's entries: registration, the tokenizer, running a line and the listing.

#include "core/CConsole.h"

#include "core/CConsoleHost.h"
#include "core/CConsoleReader.h"
#include "core/TextValues.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// The token fields' value while they hold nothing.
constexpr int32_t NO_VALUE = -2001;

// Numbers of this many characters or more are refused before they are read.
constexpr int MAX_NUMBER_LENGTH = 19;

char* CopyText(const char* pszText)
{
    if (pszText == nullptr)
        pszText = "";
    const size_t nLength = std::strlen(pszText);
    char* pszCopy = static_cast<char*>(std::malloc(nLength + 1));
    if (pszCopy != nullptr)
        std::memcpy(pszCopy, pszText, nLength + 1);
    return pszCopy;
}

bool IsWordStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Orders names without regard to ASCII case.
int CompareNoCase(const CStr& a, const CStr& b)
{
    const int nLength = a.GetLength() < b.GetLength() ? a.GetLength() : b.GetLength();
    for (int i = 0; i < nLength; ++i)
    {
        const int ca = std::tolower(static_cast<unsigned char>(a.GetAt(i)));
        const int cb = std::tolower(static_cast<unsigned char>(b.GetAt(i)));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.GetLength() - b.GetLength();
}

// Stores an assigned value, then tells the callback, or, without one, writes the bound variable.
template <typename T>
void StoreValue(SConsoleEntry* pEntry, T& slot, T value)
{
    slot = value;
    if (pEntry->m_pfnCallback != nullptr)
        pEntry->m_pfnCallback(&slot, pEntry->m_pCallbackContext);
    else if (pEntry->m_pBound != nullptr)
        *static_cast<T*>(pEntry->m_pBound) = value;
}

// Takes over a vector given at registration; null when the value holds none.
CVector3* TakeVector(const SConsoleValue& value)
{
    return value.m_nType == SConsoleValue::TYPE_VECTOR ? value.m_pVector : nullptr;
}

} // namespace

int SConsoleValue::GetInt() const
{
    if (m_nType == TYPE_INT)
        return m_nInt;
    if (m_nType == TYPE_FLOAT)
    {
        // A float outside the 32-bit range has no integer value; keep to the range's ends.
        if (!(m_fFloat > -2147483648.0f))
            return m_fFloat != m_fFloat ? 0 : INT32_MIN;
        if (m_fFloat >= 2147483648.0f)
            return INT32_MAX;
        return static_cast<int>(m_fFloat);
    }
    return 0;
}

float SConsoleValue::GetFloat() const
{
    if (m_nType == TYPE_INT)
        return static_cast<float>(m_nInt);
    if (m_nType == TYPE_FLOAT)
        return m_fFloat;
    return 0.0f;
}

SConsoleEntry::SConsoleEntry()
    : m_nKind(CONSOLE_COMMAND), m_pfnCallback(nullptr), m_bHasRange(0), m_pBound(nullptr),
      m_pCallbackContext(nullptr), m_bPublic(0)
{
    // The pointer member spans the whole slot: this zeroes it.
    m_Value.m_pVector = nullptr;
    m_Min.m_pVector = nullptr;
    m_Max.m_pVector = nullptr;
}

SConsoleEntry::~SConsoleEntry()
{
    if (m_nKind == CONSOLE_STRING)
        std::free(m_Value.m_pszText);
    else if (m_nKind == CONSOLE_VECTOR)
    {
        delete m_Value.m_pVector;
        delete m_Min.m_pVector;
        delete m_Max.m_pVector;
    }
}

CConsole::CConsole()
    : m_nState(STATE_CLOSED), m_fSlide(0.0f), m_nMaxLines(MAX_LINES), m_nCursor(0), m_nCursorColumn(0),
      m_nScroll(0), m_bInsert(1), m_nHistoryIndex(NO_VALUE), m_bBrowsing(0), m_nWidth(LINE_WIDTH),
      m_bDebug(false), m_nTokenStart(NO_VALUE), m_pTokenEntry(nullptr),
      m_fTokenFloat(static_cast<float>(NO_VALUE)), m_nTokenInt(NO_VALUE), m_pSettings(nullptr),
      m_pHost(nullptr), m_pOwnHost(new CConsoleHost), m_pRenderer(nullptr)
{
    m_pHost = m_pOwnHost;
    // Element 0 of the history is the line being edited, saved while the user browses.
    m_aHistory.Add(new CStr);
}

CConsole::~CConsole()
{
    delete m_pOwnHost;
}

void CConsole::Init(CSettings* pSettings, CConsoleHost* pHost)
{
    m_pSettings = pSettings;
    if (pHost != nullptr)
        m_pHost = pHost;
    m_aLines.SetCapacity(m_nMaxLines);
    m_aLineColors.SetCapacity(m_nMaxLines);
    m_aHistory.SetCapacity(MAX_HISTORY);
    LoadHistory();
    RegisterOwnEntries();
}

void CConsole::RegisterOwnEntries()
{
    AddCommand("Quit", OnQuit, this, true);
    AddCommand("Exit", OnQuit, this, true);
    AddCommand("Commands", OnCommands, this, true);
    AddVariable(CONSOLE_BOOL, "Debug", &m_bDebug, false, 0, 0, true);
}

void CConsole::OnQuit(void* /*pValue*/, void* pContext)
{
    static_cast<CConsole*>(pContext)->m_pHost->RequestClose();
}

void CConsole::OnCommands(void* /*pValue*/, void* pContext)
{
    static_cast<CConsole*>(pContext)->ListEntries();
}

void CConsole::AddEntry(int nKind, const char* pszName, SConsoleValue value, PFNConsoleCallback pfnCallback,
                        bool bHasRange, SConsoleValue min, SConsoleValue max, void* pCallbackContext,
                        bool bPublic)
{
    CVector3* pValue = TakeVector(value);
    CVector3* pMin = TakeVector(min);
    CVector3* pMax = TakeVector(max);
    if (pszName == nullptr || *pszName == '\0' || nKind < CONSOLE_COMMAND || nKind > CONSOLE_VECTOR ||
        HasEntry(pszName))
    {
        // The vectors were handed over: they go, whatever becomes of the registration.
        delete pValue;
        delete pMin;
        delete pMax;
        return;
    }

    SConsoleEntry* pEntry = new SConsoleEntry;
    pEntry->m_nKind = nKind;
    pEntry->m_strName = pszName;
    pEntry->m_pfnCallback = pfnCallback;
    pEntry->m_bHasRange = bHasRange ? 1 : 0;
    pEntry->m_pCallbackContext = pCallbackContext;
    pEntry->m_bPublic = bPublic ? 1 : 0;
    switch (nKind)
    {
    case CONSOLE_INT:
        pEntry->m_Value.m_nInt = value.GetInt();
        pEntry->m_Min.m_nInt = min.GetInt();
        pEntry->m_Max.m_nInt = max.GetInt();
        break;
    case CONSOLE_FLOAT:
        pEntry->m_Value.m_fFloat = value.GetFloat();
        pEntry->m_Min.m_fFloat = min.GetFloat();
        pEntry->m_Max.m_fFloat = max.GetFloat();
        break;
    case CONSOLE_BOOL:
        pEntry->m_Value.m_bBool = value.GetInt() != 0 ? 1 : 0;
        break;
    case CONSOLE_STRING:
        pEntry->m_Value.m_pszText =
            CopyText(value.m_nType == SConsoleValue::TYPE_TEXT ? value.m_pszText : nullptr);
        break;
    case CONSOLE_VECTOR:
        pEntry->m_Value.m_pVector = pValue != nullptr ? pValue : new CVector3;
        pValue = nullptr;
        pEntry->m_Min.m_pVector = pMin;
        pEntry->m_Max.m_pVector = pMax;
        pMin = pMax = nullptr;
        // A range needs both bounds.
        if (pEntry->m_Min.m_pVector == nullptr || pEntry->m_Max.m_pVector == nullptr)
            pEntry->m_bHasRange = 0;
        break;
    default:
        break;
    }
    delete pValue;
    delete pMin;
    delete pMax;
    m_aEntries.Add(pEntry);
}

void CConsole::AddCommand(const char* pszName, PFNConsoleCallback pfnCallback, void* pCallbackContext,
                          bool bPublic)
{
    AddEntry(CONSOLE_COMMAND, pszName, SConsoleValue(), pfnCallback, false, SConsoleValue(), SConsoleValue(),
             pCallbackContext, bPublic);
}

void CConsole::AddVariable(int nKind, const char* pszName, void* pVariable, bool bHasRange, SConsoleValue min,
                           SConsoleValue max, bool bPublic)
{
    if (pVariable == nullptr || nKind == CONSOLE_COMMAND)
    {
        delete TakeVector(min);
        delete TakeVector(max);
        return;
    }
    const int nCount = m_aEntries.GetSize();
    // The held value is only a copy; shows and assignments go through the variable.
    SConsoleValue value;
    if (nKind == CONSOLE_STRING)
        value = SConsoleValue(static_cast<const CStr*>(pVariable)->GetString());
    AddEntry(nKind, pszName, value, nullptr, bHasRange, min, max, nullptr, bPublic);
    if (m_aEntries.GetSize() == nCount)
        return;
    SConsoleEntry* pEntry = m_aEntries[nCount];
    pEntry->m_pBound = pVariable;
    if (nKind == CONSOLE_VECTOR)
    {
        // A bound vector lives in the caller's variable, not in the entry.
        delete pEntry->m_Value.m_pVector;
        pEntry->m_Value.m_pVector = nullptr;
    }
}

SConsoleEntry* CConsole::FindEntry(const char* pszName) const
{
    if (pszName == nullptr)
        return nullptr;
    const CStr strName(pszName);
    for (SConsoleEntry* pEntry : m_aEntries)
        if (pEntry->m_strName.EqualNoCase(strName))
            return pEntry;
    return nullptr;
}

void CConsole::RemoveEntry(const char* pszName)
{
    SConsoleEntry* pEntry = FindEntry(pszName);
    if (pEntry == nullptr)
        return;
    m_aEntries.RemoveValue(pEntry);
    if (m_pTokenEntry == pEntry)
        m_pTokenEntry = nullptr;
    delete pEntry;
}

bool CConsole::IsUsable(const SConsoleEntry* pEntry) const
{
    return pEntry->m_bPublic != 0 || m_bDebug;
}

bool CConsole::IsListed(const SConsoleEntry* pEntry) const
{
    // "Debug" itself is public, yet shown only to those who already know it.
    return m_bDebug || (pEntry->m_bPublic != 0 && pEntry->m_strName != "Debug");
}

int CConsole::NextToken(CConsoleReader& reader)
{
    if (reader.SkipSpaces())
        return TOKEN_END;
    m_nTokenStart = reader.GetPos();
    const char c = reader.NextChar();
    std::string sToken(1, c);

    if (c == '"' || c == '\'')
    {
        std::string sContent;
        for (;;)
        {
            const char d = reader.NextChar();
            if (d == 0)
            {
                m_strToken = sToken.c_str();
                m_strTokenString = sContent.c_str();
                return TOKEN_OTHER;
            }
            sToken += d;
            if (d == c)
                break;
            sContent += d;
        }
        m_strToken = sToken.c_str();
        m_strTokenString = sContent.c_str();
        return TOKEN_STRING;
    }

    switch (c)
    {
    case '(':
        m_strToken = sToken.c_str();
        return TOKEN_OPEN;
    case ')':
        m_strToken = sToken.c_str();
        return TOKEN_CLOSE;
    case ',':
        m_strToken = sToken.c_str();
        return TOKEN_COMMA;
    case '=':
        m_strToken = sToken.c_str();
        return TOKEN_EQUALS;
    default:
        break;
    }

    if (IsWordStart(c))
    {
        for (char d = reader.NextChar(); d != 0; d = reader.NextChar())
        {
            if (!IsWordChar(d))
            {
                reader.Unread();
                break;
            }
            sToken += d;
        }
        m_strToken = sToken.c_str();
        m_pTokenEntry = FindEntry(m_strToken.GetString());
        return m_pTokenEntry != nullptr && IsUsable(m_pTokenEntry) ? TOKEN_ENTRY : TOKEN_WORD;
    }

    if (IsDigit(c) || c == '+' || c == '-')
    {
        // Sign, digits, optionally '.' and digits, optionally an exponent mark with a sign and
        // digits; the first character that does not fit stays unread.
        enum
        {
            DIGITS,
            FRACTION,
            EXPONENT_SIGN,
            EXPONENT,
        } nPart = DIGITS;
        for (char d = reader.NextChar(); d != 0; d = reader.NextChar())
        {
            bool bTaken = false;
            if (IsDigit(d))
            {
                bTaken = true;
                if (nPart == EXPONENT_SIGN)
                    nPart = EXPONENT;
            }
            else if (d == '.' && nPart == DIGITS)
            {
                bTaken = true;
                nPart = FRACTION;
            }
            else if ((d == 'e' || d == 'E') && (nPart == DIGITS || nPart == FRACTION))
            {
                bTaken = true;
                nPart = EXPONENT_SIGN;
            }
            else if ((d == '+' || d == '-') && nPart == EXPONENT_SIGN && sToken.back() != '+' &&
                     sToken.back() != '-')
            {
                bTaken = true;
            }
            if (!bTaken)
            {
                reader.Unread();
                break;
            }
            sToken += d;
        }
        m_strToken = sToken.c_str();
        if (static_cast<int>(sToken.size()) >= MAX_NUMBER_LENGTH)
            return TOKEN_BAD_NUMBER;
        double dValue = 0.0;
        if (!ParseDecimalFloat(sToken.c_str(), dValue))
            return TOKEN_BAD_NUMBER;
        // Numbers are read as 32-bit floats: 16777217 is 16777216.
        const float fValue = static_cast<float>(dValue);
        // An infinity would go on into every sum that uses the variable.
        if (!std::isfinite(fValue))
            return TOKEN_BAD_NUMBER;
        // An integral value beyond 32 bits has no integer: it is a plain number, which integer and
        // logical variables refuse.
        if (fValue - std::floor(fValue) < 1e-8f && fValue >= -2147483648.0f && fValue < 2147483648.0f)
        {
            m_nTokenInt = static_cast<int32_t>(fValue);
            return TOKEN_INT;
        }
        m_fTokenFloat = fValue;
        return TOKEN_FLOAT;
    }

    m_strToken = sToken.c_str();
    return TOKEN_OTHER;
}

void CConsole::Execute(const char* pszLine)
{
    if (pszLine == nullptr)
        return;
    CConsoleReader reader(pszLine);
    const int nToken = NextToken(reader);
    switch (nToken)
    {
    case TOKEN_OTHER:
    case TOKEN_BAD_NUMBER:
        Print(m_strToken + ": command expected\n");
        return;
    case TOKEN_EQUALS:
    case TOKEN_INT:
    case TOKEN_FLOAT:
        Print(m_strToken + ": missing variable name\n");
        return;
    case TOKEN_WORD:
        Print(m_strToken + ": unknown command\n");
        return;
    case TOKEN_STRING:
        Print(m_strTokenString + ": unknown command\n");
        return;
    case TOKEN_ENTRY:
        break;
    default:
        return;
    }

    SConsoleEntry* pEntry = m_pTokenEntry;
    if (pEntry->m_nKind == CONSOLE_COMMAND)
    {
        // The rest of the line is the command's to read while its callback runs.
        reader.SkipSpaces();
        const char* pszOuter = m_pszCommandArguments;
        m_pszCommandArguments = reader.GetText() + reader.GetPos();
        if (pEntry->m_pfnCallback != nullptr)
            pEntry->m_pfnCallback(nullptr, pEntry->m_pCallbackContext);
        m_pszCommandArguments = pszOuter;
        return;
    }
    int nValueToken = NextToken(reader);
    if (nValueToken == TOKEN_EQUALS)
        nValueToken = NextToken(reader);
    if (nValueToken == TOKEN_END)
        PrintValue(pEntry);
    else
        AssignValue(pEntry, reader, nValueToken);
}

void CConsole::PrintRangeError(float fMin, float fMax)
{
    Print(m_strToken +
          FormatString(": must be in range %f...%f\n", static_cast<double>(fMin), static_cast<double>(fMax))
              .c_str());
}

bool CConsole::ReadVectorComponent(const SConsoleEntry* pEntry, int nToken, int i, float& fValue)
{
    if (nToken != TOKEN_INT && nToken != TOKEN_FLOAT)
    {
        Print(m_strToken + ": bad value, number expected\n");
        return false;
    }
    fValue = nToken == TOKEN_INT ? static_cast<float>(m_nTokenInt) : m_fTokenFloat;
    if (pEntry->m_bHasRange != 0)
    {
        const float* pMin = &pEntry->m_Min.m_pVector->x;
        const float* pMax = &pEntry->m_Max.m_pVector->x;
        if (fValue < pMin[i] || fValue > pMax[i])
        {
            PrintRangeError(pMin[i], pMax[i]);
            return false;
        }
    }
    return true;
}

void CConsole::AssignValue(SConsoleEntry* pEntry, CConsoleReader& reader, int nToken)
{
    void* pContext = pEntry->m_pCallbackContext;
    switch (pEntry->m_nKind)
    {
    case CONSOLE_INT:
    {
        if (nToken != TOKEN_INT)
        {
            Print(m_strToken + ": bad value, integer number expected\n");
            return;
        }
        if (pEntry->m_bHasRange != 0 &&
            (m_nTokenInt < pEntry->m_Min.m_nInt || m_nTokenInt > pEntry->m_Max.m_nInt))
        {
            Print(m_strToken +
                  FormatString(": must be in range %i...%i\n", pEntry->m_Min.m_nInt, pEntry->m_Max.m_nInt)
                      .c_str());
            return;
        }
        StoreValue(pEntry, pEntry->m_Value.m_nInt, m_nTokenInt);
        return;
    }
    case CONSOLE_BOOL:
    {
        if (nToken != TOKEN_INT)
        {
            Print(m_strToken + ": bad value, 0 or 1 expected\n");
            return;
        }
        // A bound logical is a one-byte bool or flag.
        StoreValue(pEntry, pEntry->m_Value.m_bBool, static_cast<uint8_t>(m_nTokenInt != 0 ? 1 : 0));
        return;
    }
    case CONSOLE_FLOAT:
    {
        if (nToken != TOKEN_INT && nToken != TOKEN_FLOAT)
        {
            Print(m_strToken + ": bad value, number expected\n");
            return;
        }
        const float fValue = nToken == TOKEN_INT ? static_cast<float>(m_nTokenInt) : m_fTokenFloat;
        if (pEntry->m_bHasRange != 0 && (fValue < pEntry->m_Min.m_fFloat || fValue > pEntry->m_Max.m_fFloat))
        {
            PrintRangeError(pEntry->m_Min.m_fFloat, pEntry->m_Max.m_fFloat);
            return;
        }
        StoreValue(pEntry, pEntry->m_Value.m_fFloat, fValue);
        return;
    }
    case CONSOLE_STRING:
    {
        // A quoted string gives its content; anything else the rest of the line as it stands.
        const char* pszText =
            nToken == TOKEN_STRING ? m_strTokenString.GetString() : reader.GetText() + m_nTokenStart;
        char* pszCopy = CopyText(pszText);
        if (pszCopy == nullptr)
            return;
        std::free(pEntry->m_Value.m_pszText);
        pEntry->m_Value.m_pszText = pszCopy;
        if (pEntry->m_pfnCallback != nullptr)
            pEntry->m_pfnCallback(&pEntry->m_Value.m_pszText, pContext);
        else if (pEntry->m_pBound != nullptr)
            *static_cast<CStr*>(pEntry->m_pBound) = pszCopy;
        return;
    }
    case CONSOLE_VECTOR:
    {
        if (nToken == TOKEN_OPEN)
            nToken = NextToken(reader);
        float aValues[3];
        for (int i = 0; i < 3; ++i)
        {
            if (i > 0)
            {
                nToken = NextToken(reader);
                if (nToken == TOKEN_COMMA)
                    nToken = NextToken(reader);
            }
            if (!ReadVectorComponent(pEntry, nToken, i, aValues[i]))
                return;
        }
        CVector3* pVector = pEntry->m_pBound != nullptr ? static_cast<CVector3*>(pEntry->m_pBound)
                                                        : pEntry->m_Value.m_pVector;
        *pVector = CVector3(aValues[0], aValues[1], aValues[2]);
        if (pEntry->m_pfnCallback != nullptr)
            pEntry->m_pfnCallback(pVector, pContext);
        return;
    }
    default:
        return;
    }
}

void CConsole::PrintValue(const SConsoleEntry* pEntry)
{
    const void* pBound = pEntry->m_pBound;
    CStr strLine = pEntry->m_strName + " is ";
    switch (pEntry->m_nKind)
    {
    case CONSOLE_INT:
        strLine += FormatString("%i\n", pBound != nullptr ? *static_cast<const int32_t*>(pBound)
                                                          : pEntry->m_Value.m_nInt)
                       .c_str();
        break;
    case CONSOLE_STRING:
        strLine += pBound != nullptr ? *static_cast<const CStr*>(pBound) : CStr(pEntry->m_Value.m_pszText);
        strLine += "\n";
        break;
    case CONSOLE_BOOL:
    {
        const bool bOn = pBound != nullptr ? *static_cast<const unsigned char*>(pBound) != 0
                                           : pEntry->m_Value.m_bBool != 0;
        strLine += bOn ? "1\n" : "0\n";
        break;
    }
    case CONSOLE_FLOAT:
        strLine +=
            FormatString("%f\n", static_cast<double>(pBound != nullptr ? *static_cast<const float*>(pBound)
                                                                       : pEntry->m_Value.m_fFloat))
                .c_str();
        break;
    case CONSOLE_VECTOR:
    {
        const CVector3& v =
            pBound != nullptr ? *static_cast<const CVector3*>(pBound) : *pEntry->m_Value.m_pVector;
        strLine += FormatString("(%6.3f, %6.3f, %6.3f)\n", static_cast<double>(v.x), static_cast<double>(v.y),
                                static_cast<double>(v.z))
                       .c_str();
        break;
    }
    default:
        return;
    }
    Print(strLine);
}

void CConsole::ListEntries()
{
    // Repeated passes over neighbouring pairs until one swaps nothing; the table stays sorted.
    for (bool bSwapped = true; bSwapped;)
    {
        bSwapped = false;
        for (int i = 0; i + 1 < m_aEntries.GetSize(); ++i)
            if (CompareNoCase(m_aEntries[i]->m_strName, m_aEntries[i + 1]->m_strName) > 0)
            {
                SConsoleEntry* pSwap = m_aEntries[i];
                m_aEntries[i] = m_aEntries[i + 1];
                m_aEntries[i + 1] = pSwap;
                bSwapped = true;
            }
    }

    Print("Name                  Type     Value\n");
    Print((std::string(50, '=') + "\n").c_str());
    for (const SConsoleEntry* pEntry : m_aEntries)
    {
        if (!IsListed(pEntry))
            continue;
        PrintColored(pEntry->m_strName, CONSOLE_ATTR_NAME);
        if (pEntry->m_strName.GetLength() < 22)
            Print(std::string(static_cast<size_t>(22 - pEntry->m_strName.GetLength()), ' ').c_str());
        const void* pBound = pEntry->m_pBound;
        switch (pEntry->m_nKind)
        {
        case CONSOLE_COMMAND:
            Print("command  \n");
            break;
        case CONSOLE_INT:
            Print(FormatString("integer  %i\n", pBound != nullptr ? *static_cast<const int32_t*>(pBound)
                                                                  : pEntry->m_Value.m_nInt)
                      .c_str());
            break;
        case CONSOLE_STRING:
            Print(CStr("string   ") +
                  (pBound != nullptr ? *static_cast<const CStr*>(pBound) : CStr(pEntry->m_Value.m_pszText)) +
                  "\n");
            break;
        case CONSOLE_BOOL:
        {
            const bool bOn = pBound != nullptr ? *static_cast<const unsigned char*>(pBound) != 0
                                               : pEntry->m_Value.m_bBool != 0;
            Print(bOn ? "logical  1\n" : "logical  0\n");
            break;
        }
        case CONSOLE_FLOAT:
            Print(FormatString("float    %f\n",
                               static_cast<double>(pBound != nullptr ? *static_cast<const float*>(pBound)
                                                                     : pEntry->m_Value.m_fFloat))
                      .c_str());
            break;
        case CONSOLE_VECTOR:
        {
            const CVector3& v =
                pBound != nullptr ? *static_cast<const CVector3*>(pBound) : *pEntry->m_Value.m_pVector;
            Print(FormatString("vector   (%5.2f,%5.2f,%5.2f)\n", static_cast<double>(v.x),
                               static_cast<double>(v.y), static_cast<double>(v.z))
                      .c_str());
            break;
        }
        default:
            break;
        }
    }
}
