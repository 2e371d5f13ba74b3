// The machine: the run loop, names and variables, the built-in functions, the debug texts and the
// error log.

#include "script/CScript.h"

#include "core/Math.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <unordered_set>

namespace
{

// A store operator whose text starts with this prefix writes through a stack entry instead of to a
// variable of that name. The digits behind the prefix are the depth below the top, so "___stack2"
// means the entry two below it.
constexpr char STACK_SLOT_PREFIX[] = "___stack";
// The least upper bound for a call's argument count: RunOperators cuts the count at this or at the
// stack size, whichever is larger, so a count the stack can really hold is not shortened.
constexpr int MAX_EXTERNAL_ARGUMENTS = 65536;
// The prefix's characters without the closing NUL. It serves as the length compared and as the
// offset of the digits, so it has to change together with the prefix.
constexpr size_t STACK_SLOT_PREFIX_LENGTH = 8;
constexpr size_t EXPECTED_EXTERNALS = 256;

bool IsSlotName(std::string_view name)
{
    // compare() shortens the range to the name's own length, so a name under eight characters
    // simply compares unequal. Only the prefix is tested; what follows it is read later by
    // ReadIntValue.
    return name.compare(0, STACK_SLOT_PREFIX_LENGTH, STACK_SLOT_PREFIX) == 0;
}

// A variable's name ends at its first NUL, as the names of the saved form and of CStr do.
std::string_view VariableKey(std::string_view name)
{
    // The result views the caller's characters and lives no longer than they do. Names are cut
    // here before they are hashed, so "ab" and "ab", NUL, "cd" reach the same variable.
    const size_t nNul = name.find('\0');
    return nNul == std::string_view::npos ? name : name.substr(0, nNul);
}

const std::string& Argument(const std::vector<std::string>& aArguments, size_t i)
{
    // A shared empty string lets the function return a reference even for an argument that was not
    // passed. The built-ins can therefore be called with too few arguments and read "" for the
    // rest.
    static const std::string s_sEmpty;
    return i < aArguments.size() ? aArguments[i] : s_sEmpty;
}

double ReadFloat(const std::string& sText)
{
    return CStr(sText.c_str()).GetFloat();
}

// Single precision, as the angle functions compute: a double beyond the float range becomes an
// infinity (converting it directly would be undefined).
float ToFloat(double f)
{
    // A NaN fails both comparisons and reaches the plain conversion, which keeps it a NaN.
    if (f > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    if (f < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(f);
}

std::string GeneralText(double f)
{
    std::string sText;
    AppendGeneralText(f, sText);
    return sText;
}

// Writes the number and returns the position after it (never past pEnd).
char* AppendNumber(char* p, char* pEnd, int nValue)
{
    // When the digits do not fit, to_chars leaves the rest of the buffer unspecified. Returning
    // the old position makes the next text overwrite whatever was left there.
    const std::to_chars_result result = std::to_chars(p, pEnd, nValue);
    return result.ec == std::errc() ? result.ptr : p;
}

char* AppendText(char* p, char* pEnd, const char* pszText)
{
    // Text that does not fit is cut at pEnd without a sign. No NUL is written here; the caller
    // ends the buffer once everything is appended.
    while (*pszText != '\0' && p < pEnd)
        *p++ = *pszText++;
    return p;
}

} // namespace

CScript::CScript() = default;

CScript::~CScript() = default;

std::string CScript::MakeIntText(int32_t nValue)
{
    std::string sText;
    AppendIntText(nValue, sText);
    return sText;
}

std::string CScript::MakeUnsignedText(uint32_t nValue)
{
    // The largest unsigned 32-bit value has ten digits, so the conversion cannot run out of room
    // and its error code needs no test.
    char acBuffer[16];
    const std::to_chars_result result = std::to_chars(acBuffer, acBuffer + sizeof(acBuffer), nValue);
    return std::string(acBuffer, result.ptr);
}

// Reads leading white space, one optional sign and then digits, stopping at the first other
// character. " -12abc" gives -12, "abc" gives 0 and "3000000000" is held at 2147483647.
int32_t CScript::ReadIntValue(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\v' ||
                               text[i] == '\f' || text[i] == '\r'))
        ++i;
    bool bNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        bNegative = text[i++] == '-';
    int64_t n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    {
        // The cap keeps the multiplication far from the 64-bit limit however many digits follow.
        // As 2^32 lies outside the 32-bit range with either sign, a capped number still ends at
        // INT32_MAX or INT32_MIN in the clamp below.
        n = std::min<int64_t>(n * 10 + (text[i] - '0'), int64_t{1} << 32);
        ++i;
    }
    n = bNegative ? -n : n;
    return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

// The first registration of a name wins; a null or repeated name returns false and changes
// nothing. A null function is accepted: calling it yields "". pUser is kept as a bare pointer and
// handed to each call, so its target must live as long as calls can come.
bool CScript::RegisterExternal(const char* pszName, ScriptExternalFn pfnFunction, void* pUser)
{
    if (pszName == nullptr)
        return false;
    // A mission script registers a couple of hundred: room for them at the first keeps the index
    // from rehashing and the list from moving while they come, and each name is hashed once.
    if (m_aExternals.empty())
    {
        m_aExternals.reserve(EXPECTED_EXTERNALS);
        m_ExternalIndex.reserve(EXPECTED_EXTERNALS);
    }
    std::string sName(pszName);
    // The index stored is the position the entry is about to take, so the push_back has to follow
    // directly. The name is moved only there, after the index has been given its key.
    if (!m_ExternalIndex.try_emplace(sName, static_cast<int>(m_aExternals.size())).second)
        return false;
    m_aExternals.push_back({std::move(sName), pfnFunction, pUser});
    return true;
}

// Load and SaveLoad both call this, possibly on a script that has the names already;
// RegisterExternal then refuses the repeats. The order matters on the first call, since an
// external call's operand is a position in this list and the cache's hash covers the names in
// sequence.
void CScript::RegisterBuiltins()
{
    RegisterExternal("trace", TraceCB, nullptr);
    RegisterExternal("floor", FloorCB, nullptr);
    RegisterExternal("sin", SinCB, nullptr);
    RegisterExternal("cos", CosCB, nullptr);
    RegisterExternal("StrAdd", StrAddCB, nullptr);
    RegisterExternal("___SetArrayElement", SetArrayElementCB, nullptr);
    RegisterExternal("___GetArrayElement", GetArrayElementCB, nullptr);
}

uint32_t CScript::GetExternalNamesHash() const
{
    std::string sNames;
    for (const SScriptExternal& external : m_aExternals)
    {
        sNames += external.m_sName;
        // The NUL after each name keeps the boundaries in the hash: "ab", "c" and "a", "bc" would
        // otherwise both hash "abc". ReadCache refuses a cache whose hash differs, because its
        // operands would point at other functions.
        sNames += '\0';
    }
    return HashBytes(sNames.data(), sNames.size());
}

int CScript::GetCurrentLine() const
{
    // Stored lines count from 0, and the texts shown to people add 1. The run loop moves m_nPC on
    // only after an operator has had its chance to report, so an error names the operator that
    // caused it.
    return m_nPC >= 0 && m_nPC < static_cast<int>(m_aOperators.size())
               ? m_aOperators[static_cast<size_t>(m_nPC)].m_nLine
               : 0;
}

// Depth 0 is the top: with three entries, depth 2 is the first of the vector. A depth outside the
// stack gives null. The pointer goes into m_aStack, so a push or pop may invalidate it.
CScript::SScriptValue* CScript::GetEntry(int nDepth)
{
    if (nDepth < 0 || static_cast<size_t>(nDepth) >= m_aStack.size())
        return nullptr;
    return &m_aStack[m_aStack.size() - 1 - static_cast<size_t>(nDepth)];
}

// With bReference set, the text is the name of a variable, not a value, and Dereference looks it
// up when the entry is read.
void CScript::PushValue(std::string sText, bool bReference)
{
    SScriptValue& entry = m_aStack.emplace_back();
    entry.m_bReference = bReference;
    entry.m_sText = std::move(sText);
}

void CScript::PushInt(int32_t nValue)
{
    SScriptValue& entry = m_aStack.emplace_back();
    entry.m_bInt = true;
    // The text is marked as still to be made, so integer work on the stack formats no digits. Code
    // that reads m_sText directly must test m_bInt first; GetText is the way to the text of any
    // entry.
    entry.m_bTextPending = true;
    entry.m_nInt = nValue;
}

// A missing entry reads 0. A reference is not followed here: the entry's own text is what gets
// parsed.
int32_t CScript::ReadEntryInt(int nDepth)
{
    const SScriptValue* pEntry = GetEntry(nDepth);
    if (pEntry == nullptr)
        return 0;
    return pEntry->m_bInt ? pEntry->m_nInt : ReadIntValue(pEntry->m_sText);
}

void CScript::PopTop()
{
    if (!m_aStack.empty())
        m_aStack.pop_back();
}

void CScript::RemoveUnderTop(int nCount)
{
    // Only a count that does not match what was pushed (a damaged or mismatched call) reaches
    // past the bottom: then everything under the top goes.
    if (m_aStack.empty() || nCount <= 0)
        return;
    const size_t nRemoved = std::min(static_cast<size_t>(nCount), m_aStack.size() - 1);
    const size_t nTop = m_aStack.size() - 1;
    // The top moves down over the entries to be dropped, and the resize cuts off what is left
    // above it. With a, b, c, d and a count of 2, d goes to index 1 and the stack becomes a, d.
    m_aStack[nTop - nRemoved] = std::move(m_aStack[nTop]);
    m_aStack.resize(nTop - nRemoved + 1);
}

SScriptVariable* CScript::FindVariable(const char* pszName, size_t nLength, uint32_t nHash) const
{
    return m_Variables.Find(std::string_view(pszName, nLength), nHash);
}

// Finds the variable or adds it, then gives it the value. The caller must pass the hash of exactly
// these nLength characters, as both the search and the insertion rely on it.
SScriptVariable* CScript::SetVariableHashed(const char* pszName, size_t nLength, uint32_t nHash,
                                            std::string_view value)
{
    SScriptVariable* pVariable = FindVariable(pszName, nLength, nHash);
    // The name need not end in a NUL at nLength, so it is copied to a string of its own before it
    // becomes a CStr.
    if (pVariable == nullptr)
        pVariable = m_Variables.Add(CStr(std::string(pszName, nLength).c_str()), nHash);
    pVariable->SetValue(value);
    return pVariable;
}

// Fills a separate table, so SaveLoad can still refuse the saved game with the live variables
// untouched. The strings of aVariables are moved out as they are taken, also when the result is
// false in the end.
bool CScript::TakeSavedVariables(std::vector<std::pair<CStr, std::string>>& aVariables,
                                 CScriptVariableTable& table)
{
    // Only a name with a NUL can share its variable with another name; such names are compared
    // whole first, the rest by the table as they go in.
    bool bNul = false;
    for (const auto& variable : aVariables)
        bNul = bNul || variable.first.GetView().find('\0') != std::string_view::npos;
    if (bNul)
    {
        // The set holds views into the names in aVariables. It is gone before the loop below
        // starts to move those names away.
        std::unordered_set<std::string_view> names;
        for (const auto& variable : aVariables)
            if (!names.insert(variable.first.GetView()).second)
                return false;
    }
    table.Reserve(static_cast<int>(aVariables.size()));
    for (auto& [strName, sValue] : aVariables)
    {
        const std::string_view key = VariableKey(strName.GetView());
        const uint32_t nHash = HashScriptName(key);
        SScriptVariable* pVariable = table.Find(key, nHash);
        // Once some name holds a NUL, whole names are already known to differ, so meeting the same
        // key again is legal: "a", NUL, "x" and "a", NUL, "y" share the variable "a", and the
        // later value stays.
        if (pVariable != nullptr && !bNul)
            return false;
        // An uncut name is moved into the table, a cut one is copied up to its NUL. The key may
        // view strName's own characters, so it must not be used after this.
        if (pVariable == nullptr)
            pVariable = key.size() == strName.GetView().size()
                            ? table.Add(std::move(strName), nHash)
                            : table.Add(CStr(std::string(key).c_str()), nHash);
        pVariable->SetValue(std::move(sValue));
    }
    return true;
}

// A variable that does not exist reads as "" and nothing is reported, unlike a name used in an
// expression.
std::string CScript::GetVariable(const char* pszName) const
{
    const std::string_view key = VariableKey(pszName);
    const SScriptVariable* pVariable = FindVariable(key.data(), key.size(), HashScriptName(key));
    return pVariable != nullptr ? pVariable->GetValue() : std::string();
}

void CScript::SetVariable(const char* pszName, std::string_view value)
{
    const std::string_view key = VariableKey(pszName);
    SetVariableHashed(key.data(), key.size(), HashScriptName(key), value);
}

// Operators and their tokens keep pointers to variables as well. A caller that goes on with a
// program must replace or reset it too, as SaveLoad does right after this call.
void CScript::ClearVariables()
{
    // The tokens kept may point at the variables.
    m_pEvaluated.reset();
    m_Variables.Clear();
}

// Gives the value behind an entry: a plain entry's own text, or the variable a reference names. A
// null entry and an undefined variable both give "", and only the latter is reported, unless
// bSilent is set.
std::string CScript::Dereference(const SScriptValue* pEntry, bool bSilent)
{
    if (pEntry == nullptr)
        return std::string();
    if (!pEntry->m_bReference)
        return pEntry->GetText();
    const std::string_view key = VariableKey(pEntry->m_sText);
    const SScriptVariable* pVariable = FindVariable(key.data(), key.size(), HashScriptName(key));
    if (pVariable != nullptr)
        return pVariable->GetValue();
    if (!bSilent)
        ReportError("Reference to undefined variable '" + pEntry->m_sText + "'.", GetCurrentLine());
    return std::string();
}

std::string CScript::GetStackValue(int nDepth, bool bDereference, bool bSilent)
{
    const SScriptValue* pEntry = GetEntry(nDepth);
    if (pEntry == nullptr)
        return std::string();
    // Without bDereference a reference yields the name of its variable, which lets a caller write
    // to that variable.
    return bDereference ? Dereference(pEntry, bSilent) : pEntry->GetText();
}

// Parses the variable's text at most once while m_bTyped stays set. The variable is const to the
// callers; only its cached typed form changes, never its value.
void CScript::EnsureTyped(const SScriptVariable& variable)
{
    if (!variable.m_bTyped)
    {
        variable.m_bTypeOk = ParseExprValueText(variable.m_sValue, variable.m_Typed);
        // The typed form drops its copy of the text, so a string is not held twice. TypeVariable
        // takes it from the variable when the type is a string.
        variable.m_Typed.m_sText.clear();
        variable.m_bTyped = true;
    }
}

bool CScript::TypeVariable(const SScriptVariable& variable, SExprValue& value)
{
    EnsureTyped(variable);
    value.m_nType = variable.m_Typed.m_nType;
    value.m_nInt = variable.m_Typed.m_nInt;
    value.m_fReal = variable.m_Typed.m_fReal;
    // For a number, value.m_sText keeps whatever it held before, so readers must go by m_nType.
    if (value.m_nType == etSTRING)
        value.m_sText = variable.GetValue();
    return variable.m_bTypeOk;
}

bool CScript::LookupName(const SExprToken& token, SExprValue& value)
{
    // Each name looked up is noted, so that EvaluateOperator can list the names with their values
    // if the evaluation fails. The pointers stay good because the tokens belong to the operator's
    // kept expression.
    m_aEvalNames.push_back(&token);
    if (token.m_nSlot >= 0)
    {
        // A slot token is a depth in the stack, not a name. An integer entry is answered directly,
        // and a reference to a known variable uses that variable's typed form.
        const SScriptValue* pEntry = GetEntry(token.m_nSlot);
        if (pEntry != nullptr && pEntry->m_bInt)
        {
            value.SetInt(pEntry->m_nInt);
            return true;
        }
        if (pEntry != nullptr && pEntry->m_bReference)
        {
            const std::string_view key = VariableKey(pEntry->m_sText);
            const SScriptVariable* pVariable = FindVariable(key.data(), key.size(), HashScriptName(key));
            if (pVariable != nullptr)
                return TypeVariable(*pVariable, value);
        }
        // What is left is plain text, a slot outside the stack, which reads "", or a reference to
        // an undefined variable, which Dereference reports.
        return ParseExprValueText(Dereference(pEntry, false), value);
    }
    // The variable found is kept in the token, so an expression in a loop searches the table once.
    // An undefined name leaves the pointer null and is searched again next time, so a variable
    // made meanwhile is found.
    if (token.m_pVariable == nullptr)
    {
        const std::string_view key = VariableKey(token.m_sName);
        token.m_pVariable = FindVariable(key.data(), key.size(), token.m_nHash);
    }
    if (token.m_pVariable == nullptr)
    {
        ReportError("Undefined variable '" + token.m_sName + "'.", GetCurrentLine());
        return ParseExprValueText(std::string_view(), value);
    }
    return TypeVariable(*token.m_pVariable, value);
}

// Used while an error text is put together. It reports nothing, as LookupName has already done so
// for an undefined name.
std::string CScript::ReadNameSilently(const SExprToken& token)
{
    if (token.m_nSlot >= 0)
        return Dereference(GetEntry(token.m_nSlot), true);
    const std::string_view key = VariableKey(token.m_sName);
    const SScriptVariable* pVariable = FindVariable(key.data(), key.size(), token.m_nHash);
    return pVariable != nullptr ? pVariable->GetValue() : std::string();
}

// Most operands are a variable already found and typed: that test stays in the loop, the rest is
// a call.
inline bool CScript::ReadIntegerOperand(const SExprToken& token, int32_t& nValue)
{
    const SScriptVariable* pVariable = token.m_pVariable;
    if (pVariable != nullptr && pVariable->m_bTyped && token.m_nSlot < 0)
    {
        // nValue is written even when the type is wrong; callers may use it only after a true
        // result.
        nValue = pVariable->m_Typed.m_nInt;
        return pVariable->m_bTypeOk && pVariable->m_Typed.m_nType == etINTEGER;
    }
    return ReadOtherIntegerOperand(token, nValue);
}

// False is no error here: it sends the caller to the general evaluation. Nothing is reported and
// no name is noted on this path, so that evaluation can start afresh without reporting twice.
bool CScript::ReadOtherIntegerOperand(const SExprToken& token, int32_t& nValue)
{
    if (token.m_nKind == SExprToken::tkVALUE)
    {
        nValue = token.m_Value.m_nInt;
        // A constant that carries messages is refused, which leaves them to the general
        // evaluation.
        return token.m_Value.m_nType == etINTEGER && token.m_asMessages.empty();
    }
    if (token.m_nKind != SExprToken::tkNAME)
        return false;
    if (token.m_nSlot >= 0)
    {
        const SScriptValue* pEntry = GetEntry(token.m_nSlot);
        // Text is refused even when it consists of digits; only an entry already held as an
        // integer is taken.
        if (pEntry == nullptr || !pEntry->m_bInt)
            return false;
        nValue = pEntry->m_nInt;
        return true;
    }
    // Finding the variable is what LookupName does first; an undefined name is left to it, as it
    // reports.
    if (token.m_pVariable == nullptr)
    {
        const std::string_view key = VariableKey(token.m_sName);
        token.m_pVariable = FindVariable(key.data(), key.size(), token.m_nHash);
        if (token.m_pVariable == nullptr)
            return false;
    }
    const SScriptVariable& variable = *token.m_pVariable;
    EnsureTyped(variable);
    nValue = variable.m_Typed.m_nInt;
    return variable.m_bTypeOk && variable.m_Typed.m_nType == etINTEGER;
}

// The short way for an expression of one integer operand, or of two joined by an operator. It
// writes a result only when every part is an integer and the operator accepts them; otherwise
// EvaluateOperator does the whole work.
bool CScript::EvaluateIntegerOperator(const SScriptOperator& op, int32_t& nValue)
{
    if (op.m_sText.empty())
        return false;
    // The expression is parsed on first use and stays with the operator, so a loop parses it once.
    if (op.m_pExpression == nullptr)
        op.m_pExpression = std::make_unique<CScriptExpression>(op.m_sText);
    const SExprToken* pLeft = nullptr;
    const SExprToken* pRight = nullptr;
    uint8_t nOperator = SExprToken::opNONE;
    if (!op.m_pExpression->GetSimpleForm(pLeft, nOperator, pRight))
        return false;
    int32_t nLeft = 0;
    if (!ReadIntegerOperand(*pLeft, nLeft))
        return false;
    if (pRight == nullptr)
    {
        nValue = nLeft;
        return true;
    }
    int32_t nRight = 0;
    return ReadIntegerOperand(*pRight, nRight) && ApplyIntegerOperator(nOperator, nLeft, nRight, nValue);
}

void CScript::ReportExprMessage(const std::string& sMessage)
{
    ReportError(sMessage, GetCurrentLine());
}

void CScript::EvaluateOperator(const SScriptOperator& op, SExprValue& value)
{
    // An operator without text is an empty value, not an error, and is never parsed.
    if (op.m_sText.empty())
    {
        value.m_nType = etSTRING;
        value.m_sText.clear();
        return;
    }
    if (op.m_pExpression == nullptr)
        op.m_pExpression = std::make_unique<CScriptExpression>(op.m_sText);
    m_aEvalNames.clear();
    if (!op.m_pExpression->Evaluate(*this, value))
    {
        // Builds the list for the report, for example a = "1", b = "x". A failure does not stop
        // the script: callers go on with whatever the evaluation left in value.
        std::string sNames;
        for (size_t i = 0; i < m_aEvalNames.size(); ++i)
        {
            sNames += m_aEvalNames[i]->m_sName + " = \"" + ReadNameSilently(*m_aEvalNames[i]) + "\"";
            if (i + 1 < m_aEvalNames.size())
                sNames += ", ";
        }
        ReportError("Evaluation error: '" + op.m_sText + "' (" + sNames + ").", GetCurrentLine());
    }
}

std::string CScript::Evaluate(std::string_view expression)
{
    // Callers evaluate the same text again and again: its tokens are kept until another comes.
    if (m_pEvaluated == nullptr || m_pEvaluated->m_sText != expression)
    {
        // The whole operator is replaced, not just its text, because the parsed expression kept in
        // the old one belongs to the old text.
        m_pEvaluated = std::make_unique<SScriptOperator>();
        m_pEvaluated->m_sText.assign(expression);
    }
    SExprValue value;
    EvaluateOperator(*m_pEvaluated, value);
    return ExprValueText(value);
}

// The first call finds or adds the variable, sets it to an empty text and keeps its address in the
// operator. The caller must therefore store the real value straight after.
SScriptVariable* CScript::GetStoreVariable(const SScriptOperator& op)
{
    if (op.m_pVariable == nullptr)
    {
        const std::string_view key = VariableKey(op.m_sText);
        op.m_pVariable = SetVariableHashed(key.data(), key.size(), HashScriptName(key), std::string_view());
    }
    return op.m_pVariable;
}

int CScript::Run()
{
    bool bOutOfBudget = false;
    // A budget of -1 means no limit, so the flag can never be set and is dropped.
    return RunOperators(-1, bOutOfBudget);
}

int CScript::Run(int64_t nBudget, bool& bOutOfBudget)
{
    // A negative budget becomes 0, since RunOperators would take it for no limit.
    return RunOperators(nBudget < 0 ? 0 : nBudget, bOutOfBudget);
}

// Runs from m_nPC until something stops it. It returns 0 when the script is finished or has
// nothing to run, -1 when the budget is used up, and after a wait the position to continue from,
// which is at least 1. Position and stacks stay in the object, so the next call resumes there.
int CScript::RunOperators(int64_t nBudget, bool& bOutOfBudget)
{
    bOutOfBudget = false;
    if (m_bFinished)
        return 0;
    // The count is taken once, and op below is a reference into the list. The list must therefore
    // stay as it is while the loop runs, also during calls to external functions.
    const int nCount = static_cast<int>(m_aOperators.size());
    std::string sText;
    for (;;)
    {
        // A script without main, or a loaded one that stood at the end.
        if (m_nPC < 0 || m_nPC >= nCount)
            return 0;
        if (nBudget >= 0)
        {
            // The budget is tested before the operator runs: with 3, three operators run and the
            // fourth stays at m_nPC untouched for the next call.
            if (nBudget == 0)
            {
                bOutOfBudget = true;
                return -1;
            }
            --nBudget;
        }
        const SScriptOperator& op = m_aOperators[static_cast<size_t>(m_nPC)];
        switch (op.m_nCode)
        {
        case soJUMP:
            // A jump whose label was never found keeps its text and falls through.
            m_nPC = op.m_sText.empty() ? op.m_nOperand : m_nPC + 1;
            break;
        case soJUMP_IF_FALSE:
        {
            const SScriptValue* pTop = GetEntry(0);
            // Only the integer 0 and the exact text "0" count as false. "", "00" and "0.0" are
            // true, and so is a missing entry, which reads "".
            bool bFalse = false;
            if (pTop != nullptr && pTop->m_bInt)
                bFalse = pTop->m_nInt == 0;
            else if (pTop != nullptr && !pTop->m_bReference)
                bFalse = pTop->m_sText == "0";
            else
                bFalse = Dereference(pTop, false) == "0";
            // The entry goes only now, as pTop points into the stack.
            PopTop();
            m_nPC = bFalse && op.m_sText.empty() ? op.m_nOperand : m_nPC + 1;
            break;
        }
        case soCALL:
            if (!op.m_sText.empty())
            {
                // Neither a function nor an external: the arguments and the count go, "" stays.
                const int nArguments = ReadEntryInt(0);
                PopTop();
                for (int i = 0; i < nArguments && !m_aStack.empty(); ++i)
                    PopTop();
                PushValue(std::string());
                ++m_nPC;
                break;
            }
            // The arguments and their count stay on the stack for the called function; its
            // soRETURN removes them.
            m_aCallStack.push_back(m_nPC + 1);
            m_nPC = op.m_nOperand;
            break;
        case soCALL_EXTERNAL:
        {
            // Empty arguments are counted but push nothing, so the count may reach below the
            // stack; those arguments read "". A count far beyond (damaged data) is cut.
            const int nArguments = std::clamp(
                ReadEntryInt(0), 0, std::max(MAX_EXTERNAL_ARGUMENTS, static_cast<int>(m_aStack.size())));
            // Depth 0 holds the count, and the first argument lies right below it. With a count of
            // 2, aArguments[0] comes from depth 1 and aArguments[1] from depth 2.
            std::vector<std::string> aArguments(static_cast<size_t>(nArguments));
            // Read silently: an undefined variable may be passed just to receive a value, and the
            // loop after the call then creates it.
            for (int i = 1; i <= nArguments; ++i)
                aArguments[static_cast<size_t>(i - 1)] = Dereference(GetEntry(i), true);
            // Both stay null for an operand outside the list. An external that a saved game names
            // but nobody registered has a null function too; either way the result is "".
            ScriptExternalFn pfnFunction = nullptr;
            void* pUser = nullptr;
            if (op.m_nOperand >= 0 && op.m_nOperand < static_cast<int>(m_aExternals.size()))
            {
                pfnFunction = m_aExternals[static_cast<size_t>(op.m_nOperand)].m_pfnFunction;
                pUser = m_aExternals[static_cast<size_t>(op.m_nOperand)].m_pUser;
            }
            // The function gets the arguments by reference and may change them or resize the
            // vector, so the loop below checks the size again.
            std::string sResult =
                pfnFunction != nullptr ? pfnFunction(*this, pUser, aArguments) : std::string();
            // Plain names were passed by reference: what the function left in their places goes
            // back into the variables, made when absent.
            for (int i = 1; i <= nArguments && static_cast<size_t>(i) <= aArguments.size(); ++i)
            {
                // The entry is fetched anew because the function had the script in its hands. Each
                // reference is written back, whether its text changed or not.
                const SScriptValue* pEntry = GetEntry(i);
                if (pEntry != nullptr && pEntry->m_bReference)
                    SetVariable(pEntry->m_sText.c_str(), aArguments[static_cast<size_t>(i - 1)]);
            }
            // One pop more than there are arguments, for the count itself. Arguments that pushed
            // nothing do no harm, as PopTop ignores an empty stack.
            for (int i = 0; i <= nArguments; ++i)
                PopTop();
            PushValue(std::move(sResult));
            ++m_nPC;
            break;
        }
        case soRETURN:
        {
            // With no caller left, the return ends the script. m_bFinished makes later runs return
            // at once, and it is saved with the game.
            if (m_aCallStack.empty())
            {
                m_bFinished = true;
                return 0;
            }
            // The result is on top, the count under it, then the arguments. A count of 2 removes
            // three entries and leaves the result in their place. The sum is made in 64 bits, so
            // the largest count plus one cannot overflow before the clamp.
            const int64_t nArguments = ReadEntryInt(1);
            RemoveUnderTop(static_cast<int>(std::clamp<int64_t>(nArguments + 1, 0, INT32_MAX)));
            m_nPC = m_aCallStack.back();
            m_aCallStack.pop_back();
            break;
        }
        case soPUSH_EXPRESSION:
        {
            int32_t nValue = 0;
            // The integer path comes first and reports nothing when it declines, so the general
            // path below starts clean.
            if (EvaluateIntegerOperator(op, nValue))
            {
                ++m_nPC;
                // A conditional jump or a store to a named variable next takes the integer off the
                // stack at once: it goes straight there. Neither can report anything then, and the
                // budget counts both operators.
                const SScriptOperator* pNext =
                    m_nPC < nCount && nBudget != 0 ? &m_aOperators[static_cast<size_t>(m_nPC)] : nullptr;
                // The following operator is merged only while budget remains; -1, no limit, passes
                // that test too. It keeps its place in the list, so a jump straight to it still
                // runs it by its own case.
                if (pNext != nullptr && pNext->m_nCode == soJUMP_IF_FALSE)
                {
                    // Only a positive budget is counted down, which keeps -1 meaning no limit.
                    nBudget -= nBudget > 0 ? 1 : 0;
                    // m_nPC already stands on the jump, so adding 1 steps past it. The value 0
                    // takes the jump; any other falls through.
                    m_nPC = nValue == 0 && pNext->m_sText.empty() ? pNext->m_nOperand : m_nPC + 1;
                    break;
                }
                // A store through a slot is left to its own case, because its depth is counted
                // with the value lying on the stack. A variable already found shows that the name
                // is no slot and saves the comparison.
                if (pNext != nullptr && pNext->m_nCode == soSTORE &&
                    (pNext->m_pVariable != nullptr || !IsSlotName(pNext->m_sText)))
                {
                    nBudget -= nBudget > 0 ? 1 : 0;
                    if (SScriptVariable* pVariable = GetStoreVariable(*pNext))
                        pVariable->SetInt(nValue);
                    ++m_nPC;
                    break;
                }
                PushInt(nValue);
                break;
            }
            EvaluateOperator(op, m_Result);
            // Integers stay integers on the stack, while reals are kept as text. Something is
            // pushed even after a failed evaluation, so the operators that follow find the depth
            // they expect.
            if (m_Result.m_nType == etINTEGER)
                PushInt(m_Result.m_nInt);
            else if (m_Result.m_nType == etREAL)
                PushValue(ExprValueText(m_Result));
            else
                PushValue(std::move(m_Result.m_sText));
            ++m_nPC;
            break;
        }
        case soSTORE:
        {
            SScriptValue* pTop = GetEntry(0);
            if (op.m_pVariable == nullptr && IsSlotName(op.m_sText))
            {
                // The value is still on the stack while the target is looked up, so it takes depth
                // 0 itself: "___stack3" is the third entry under it.
                const std::string sValue = Dereference(pTop, false);
                const SScriptValue* pTarget =
                    GetEntry(ReadIntValue(std::string_view(op.m_sText).substr(STACK_SLOT_PREFIX_LENGTH)));
                if (pTarget == nullptr || !pTarget->m_bReference)
                    ReportError("Reference required.", op.m_nLine);
                if (pTarget != nullptr)
                    SetVariable(pTarget->GetText().c_str(), sValue);
            }
            else if (SScriptVariable* pVariable = GetStoreVariable(op))
            {
                // An integer is stored without making its text, and plain text is moved out, as
                // the entry is popped next. A reference stores the value of its variable, not the
                // name.
                if (pTop != nullptr && pTop->m_bInt)
                    pVariable->SetInt(pTop->m_nInt);
                else if (pTop != nullptr && !pTop->m_bReference)
                    pVariable->SetValue(std::move(pTop->m_sText));
                else
                    pVariable->SetValue(Dereference(pTop, false));
            }
            PopTop();
            ++m_nPC;
            break;
        }
        case soPUSH_REFERENCE:
            // The name is copied, since the operator must keep it for the next time it runs.
            PushValue(op.m_sText, true);
            ++m_nPC;
            break;
        case soPUSH_SLOT:
        {
            const SScriptValue* pEntry = GetEntry(op.m_nOperand);
            // The entry is copied before the push, because growing the vector could move the one
            // pEntry points at. A slot outside the stack pushes an empty entry, so the depth grows
            // by one either way.
            SScriptValue copy = pEntry != nullptr ? *pEntry : SScriptValue();
            m_aStack.push_back(std::move(copy));
            ++m_nPC;
            break;
        }
        case soPUSH_INT:
            PushInt(op.m_nOperand);
            ++m_nPC;
            break;
        case soPOP:
            PopTop();
            ++m_nPC;
            break;
        case soDROP_UNDER:
            RemoveUnderTop(op.m_nOperand);
            ++m_nPC;
            break;
        case soWAIT:
            // Moving on before the return makes the next run continue behind the wait instead of
            // waiting again.
            ++m_nPC;
            return m_nPC;
        default:
            // Only damaged data carries another code, and the loaders refuse it.
            ++m_nPC;
            break;
        }
    }
}

void CScript::ReportError(std::string_view message, int nLine)
{
    // Counted before anything can fail, so the number also covers entries that never reach the
    // log.
    ++m_nReportCount;
    std::string sEntry(m_strName.GetView());
    if (nLine >= 0)
        sEntry += "(" + MakeIntText(nLine + 1) + ")";
    sEntry += " : ";
    sEntry += message;
    if (m_pfnReportSink != nullptr)
    {
        m_pfnReportSink(m_pReportUser, sEntry);
        return;
    }

    // The names come from these tables, so the stamp does not depend on the locale.
    static const char* const s_apszDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const s_apszMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The entry's stamp is the wall clock for the reader of the log; it never reaches the game.
    const std::time_t nNow = std::time(nullptr);
    // Zeroed first, so the fields hold defined values even if the conversion fails. The clamps
    // below keep the table indices in range in any case.
    std::tm time{};
    localtime_r(&nNow, &time);
    char acTime[64];
    std::snprintf(acTime, sizeof(acTime), "%.3s %.3s%3d %.2d:%.2d:%.2d %d",
                  s_apszDays[std::clamp(time.tm_wday, 0, 6)], s_apszMonths[std::clamp(time.tm_mon, 0, 11)],
                  time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec, time.tm_year + 1900);

    FILE* pFile = Platform::OpenFile("Error.log", "ab");
    // A log that cannot be opened drops the entry, and the script goes on.
    if (pFile == nullptr)
        return;
    const std::string sText = std::string("\n") + acTime + "\n\t" + sEntry + "\n";
    std::fwrite(sText.data(), 1, sText.size(), pFile);
    std::fclose(pFile);
}

std::string CScript::GetDebugText() const
{
    std::string sText = "Name: '" + std::string(m_strName.GetView()) +
                        "', current line: " + MakeIntText(GetCurrentLine() + 1) +
                        ", total operators: " + MakeIntText(static_cast<int>(m_aOperators.size())) +
                        "\nStack: ";
    // The current line comes first, then the return positions from the outermost call inwards.
    sText += MakeIntText(GetCurrentLine() + 1);
    for (const int32_t nReturn : m_aCallStack)
    {
        // A return position may equal the operator count when the call was the last operator. It
        // has no line then and is shown as 1.
        const int nLine = nReturn >= 0 && nReturn < static_cast<int>(m_aOperators.size())
                              ? m_aOperators[static_cast<size_t>(nReturn)].m_nLine
                              : 0;
        sText += ", " + MakeIntText(nLine + 1);
    }
    sText += "\n";
    return sText;
}

std::string CScript::GetVariablesText() const
{
    std::string sText;
    size_t nLineLength = 0;
    const int nCount = m_Variables.GetSize();
    for (int i = 0; i < nCount; ++i)
    {
        const SScriptVariable& variable = *m_Variables[i];
        const std::string& sFull = variable.GetValue();
        // Fifteen bytes are shown as they are; a longer value becomes its first 12 and three dots,
        // which is 15 again.
        const std::string sValue = sFull.size() > 15 ? sFull.substr(0, 12) + "..." : sFull;
        const std::string sItem =
            std::string(variable.m_strName.GetView()) + "='" + sValue + "'" + (i + 1 < nCount ? "," : "");
        // A line breaks before the item that would take it beyond 100 bytes. An item is never
        // split, so one longer than that stands on a line of its own.
        if (nLineLength + sItem.size() > 100)
        {
            sText += "\n";
            nLineLength = 0;
        }
        sText += sItem;
        nLineLength += sItem.size();
    }
    sText += "\n";
    return sText;
}

const char* CScript::GetCallStackText() const
{
    // One shared buffer, as the crash handler may call this when the heap is not to be trusted.
    static char s_acText[1024];
    char* p = s_acText;
    // One byte is held back for the closing NUL, which therefore fits however much was cut.
    char* const pEnd = s_acText + sizeof(s_acText) - 1;
    p = AppendText(p, pEnd, "\t");
    p = AppendText(p, pEnd, m_strName.GetString());
    p = AppendText(p, pEnd, ": ");
    p = AppendNumber(p, pEnd, GetCurrentLine() + 1);
    const int nOperators = static_cast<int>(m_aOperators.size());
    for (const int32_t nReturn : m_aCallStack)
    {
        const int nLine =
            nReturn >= 0 && nReturn < nOperators ? m_aOperators[static_cast<size_t>(nReturn)].m_nLine : 0;
        p = AppendText(p, pEnd, ", ");
        p = AppendNumber(p, pEnd, nLine + 1);
    }
    p = AppendText(p, pEnd, "\n");
    *p = '\0';
    // The next call overwrites this text, for whichever script it is made, so a caller that keeps
    // it must copy it.
    return s_acText;
}

std::string CScript::TraceCB(CScript& script, void*, std::vector<std::string>& aArguments)
{
    const std::string sLine =
        "'" + std::string(script.m_strName.GetFileName().GetView()) + "': " + Argument(aArguments, 0) + "\n";
    // A sink takes the line, and the trace file is not touched. Without one the line is appended
    // to the file, or dropped if that cannot be opened.
    if (script.m_pfnTraceSink != nullptr)
    {
        script.m_pfnTraceSink(script.m_pTraceUser, sLine);
        return std::string();
    }
    // A mission's debug lines are for its author, not the player's terminal: a script tracing every
    // death would fill it in a long game.
    if (FILE* pFile = Platform::OpenFile(cszTraceLog, "ab"))
    {
        std::fwrite(sLine.data(), 1, sLine.size(), pFile);
        std::fclose(pFile);
    }
    return std::string();
}

std::string CScript::FloorCB(CScript&, void*, std::vector<std::string>& aArguments)
{
    // Beyond 32 bits, or not a number at all, the result is the lowest integer: converting such a
    // double would be undefined.
    const double f = std::floor(ReadFloat(Argument(aArguments, 0)));
    // A NaN fails both comparisons, so it needs no test of its own. "2.7" gives 2 and "-2.5" gives
    // -3.
    const int32_t n = f >= -2147483648.0 && f <= 2147483647.0 ? static_cast<int32_t>(f) : INT32_MIN;
    return MakeIntText(n);
}

std::string CScript::SinCB(CScript&, void*, std::vector<std::string>& aArguments)
{
    // The argument is in degrees, and the factor is pi / 180: 90 becomes about 1.5708, whose sine
    // is 1. An argument too large for a float becomes infinite and its sine a NaN.
    const float fRadians = ToFloat(ReadFloat(Argument(aArguments, 0))) * 0.017453292f;
    return GeneralText(static_cast<double>(std::sin(fRadians)));
}

std::string CScript::CosCB(CScript&, void*, std::vector<std::string>& aArguments)
{
    // Degrees and single precision as in SinCB; 60 gives about 0.5.
    const float fRadians = ToFloat(ReadFloat(Argument(aArguments, 0))) * 0.017453292f;
    return GeneralText(static_cast<double>(std::cos(fRadians)));
}

std::string CScript::StrAddCB(CScript&, void*, std::vector<std::string>& aArguments)
{
    return Argument(aArguments, 0) + Argument(aArguments, 1);
}

std::string CScript::SetArrayElementCB(CScript& script, void*, std::vector<std::string>& aArguments)
{
    // An array is a set of ordinary variables named by array and index: "a" and "3" make "a[3]".
    // The index is used as text, so "3" and "03" are different elements.
    const std::string sName = Argument(aArguments, 0) + "[" + Argument(aArguments, 1) + "]";
    script.SetVariable(sName.c_str(), Argument(aArguments, 2));
    return std::string();
}

std::string CScript::GetArrayElementCB(CScript& script, void*, std::vector<std::string>& aArguments)
{
    // The name must be built exactly as SetArrayElementCB builds it. An element never set reads ""
    // without a report.
    const std::string sName = Argument(aArguments, 0) + "[" + Argument(aArguments, 1) + "]";
    return script.GetVariable(sName.c_str());
}
