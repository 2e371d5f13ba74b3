// The compiler: a source text into the flat operator list, then the linker.

#include "script/CScript.h"

#include "core/Scramble.h"

#include <algorithm>

namespace
{

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Line ends do not count here, unlike in IsBlank. The compiler uses this set between a name and
// the sign after it, so a '(' or '=' on the next line is not taken as belonging to the name.
bool IsBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

bool IsNameStart(char c)
{
    // Only ASCII letters and the underscore match, so a byte of 0x80 or above never starts or
    // continues a name, whatever the locale or the signedness of char.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

bool IsScriptIdentifier(std::string_view text)
{
    if (text.empty() || !IsNameStart(text[0]))
        return false;
    return std::all_of(text.begin(), text.end(), IsNameChar);
}

// An i already past the end comes back unchanged. Callers rely on this, because they pass the end
// of a statement plus one, which is size() + 1 when no end was found.
size_t SkipBlanks(std::string_view text, size_t i)
{
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return i;
}

size_t SkipBlanksAndTabs(std::string_view text, size_t i)
{
    while (i < text.size() && IsBlankOrTab(text[i]))
        ++i;
    return i;
}

// To the end of the line, then over every following line feed and carriage return.
size_t SkipLine(std::string_view text, size_t i)
{
    while (i < text.size() && text[i] != '\n' && text[i] != '\r')
        ++i;
    while (i < text.size() && (text[i] == '\n' || text[i] == '\r'))
        ++i;
    return i;
}

// Past a string literal whose opening quote is at i. The scanners step over literals silently:
// the expression compiler reads each literal once with its messages.
size_t SkipLiteral(std::string_view text, size_t i)
{
    return ReadStringLiteral(text, i + 1, nullptr, nullptr);
}

// Past a string literal, or where comments count a comment, that starts at i; i when neither does.
// Both always advance, so a scanner may loop on it.
size_t SkipLiteralOrComment(std::string_view text, size_t i, bool bComments)
{
    if (text[i] == '"')
        return SkipLiteral(text, i);
    if (bComments && text[i] == '#')
        return SkipLine(text, i);
    return i;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlankOrTab(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankOrTab(text.back()))
        text.remove_suffix(1);
    return text;
}

// Counts the compiler's nesting (blocks, bodies, calls inside arguments) for one scope: every level
// is a native call, and a source of ten thousand "{" must not exhaust the stack.
class CNestingGuard
{
public:
    explicit CNestingGuard(int& nNesting) : m_nNesting(nNesting) { ++m_nNesting; }
    ~CNestingGuard() { --m_nNesting; }
    CNestingGuard(const CNestingGuard&) = delete;
    CNestingGuard& operator=(const CNestingGuard&) = delete;
    // True from the 201st open level on. The level being tested has already been counted by the
    // constructor, and the destructor takes it off again on every way out, the early return
    // included.
    bool IsTooDeep() const { return m_nNesting > MAX_NESTING; }

private:
    static constexpr int MAX_NESTING = 200;
    // A reference to the compiler's own counter, shared by CompileStatements and
    // CompileExpression, so blocks and expressions nested in each other add up to one depth.
    int& m_nNesting;
};

// The name by which an expression's text reads a stack entry, counted down from the top: ___stack0
// is the top and ___stack1 the entry below it.
std::string SlotName(int nDepth)
{
    return "___stack" + CScript::MakeIntText(nDepth);
}

} // namespace

// Forgets the compiled program but keeps the registered externals. With m_nMain and m_nPC at -1, a
// source without a main function leaves no entry to start from.
void CScript::ResetProgram()
{
    m_aFunctions.clear();
    m_aLabels.clear();
    m_FunctionIndex.clear();
    m_LabelIndex.clear();
    m_aOperators.clear();
    m_aLoops.clear();
    m_nLabelCounter = 0;
    m_nDepth = 0;
    m_nMain = -1;
    m_nPC = -1;
}

// Compiles in two passes: ParseFunctions emits operators with jump and call targets still as
// names, then Link turns the names into indices. Errors go through ReportError and do not stop the
// second pass.
void CScript::CompileSource(const char* pszName, std::string_view source)
{
    m_strName = pszName;
    RegisterBuiltins();
    ResetProgram();
    std::string sText;
    // A source that begins with "==" is stored scrambled. Each byte is restored from its value and
    // its index counted after the two signs, so the first byte behind them has index 0.
    if (source.size() >= 2 && source[0] == '=' && source[1] == '=')
    {
        sText.assign(source.substr(2));
        for (size_t i = 0; i < sText.size(); ++i)
            sText[i] = static_cast<char>(ScrambleByte(static_cast<uint8_t>(sText[i]), i));
    }
    else
        sText.assign(source);
    // The source is a C text: it ends at its first NUL.
    const size_t nNul = sText.find('\0');
    if (nNul != std::string::npos)
        sText.resize(nNul);
    // m_Source only views the local sText, so it has to be emptied again before this method
    // returns. sText must not change from here on, since the line feed offsets are taken from it
    // too.
    m_Source = sText;
    m_aLineFeeds.clear();
    m_nLastLinePos = 0;
    m_nLastLine = 0;
    for (size_t i = 0; i < sText.size(); ++i)
        if (sText[i] == '\n')
            m_aLineFeeds.push_back(static_cast<int>(i));
    // Room for the operators at once: growing the list step by step moved every operator again
    // and again, and touched fresh pages each time. A script makes about one operator for every
    // six characters of source.
    m_aOperators.reserve(sText.size() / 6 + 16);
    ParseFunctions(sText);
    Link();
    m_Source = std::string_view();
    m_aLineFeeds.clear();
    m_pParameters = nullptr;
    m_sFunction.clear();
    // Execution is set to begin at main's first operator, or stays at -1 when no main was
    // compiled.
    m_nPC = m_nMain;
}

// The result is zero-based. With line feeds at offsets 3 and 8, offset 2 gives 0, offset 5 gives 1
// and offset 8 gives 2, as a line feed already counts towards the line after it.
int CScript::GetLineOfOffset(int nPos) const
{
    // The line feeds among the characters up to and including the one at nPos. Positions come
    // mostly in order, so the count goes on from the last answer.
    const auto first =
        m_aLineFeeds.begin() + static_cast<std::ptrdiff_t>(nPos < m_nLastLinePos ? 0 : m_nLastLine);
    size_t nSteps = 0;
    auto it = first;
    // Near positions are settled by up to four single steps. A larger jump uses all four and goes
    // on with a binary search over the rest, which works because the offsets were collected in
    // ascending order.
    while (it != m_aLineFeeds.end() && *it <= nPos && nSteps < 4)
        ++it, ++nSteps;
    if (nSteps == 4)
        it = std::upper_bound(it, m_aLineFeeds.end(), nPos);
    m_nLastLine = static_cast<size_t>(it - m_aLineFeeds.begin());
    m_nLastLinePos = nPos;
    return static_cast<int>(m_nLastLine);
}

// Appends one operator and returns its index. The line is worked out now, while m_aLineFeeds is
// filled; Link reports its errors later from the stored m_nLine.
int CScript::AddOperator(int32_t nCode, int32_t nOperand, std::string sText, int nPos)
{
    SScriptOperator& op = m_aOperators.emplace_back();
    op.m_nCode = nCode;
    op.m_nOperand = nOperand;
    op.m_sText = std::move(sText);
    op.m_nLine = GetLineOfOffset(nPos);
    return static_cast<int>(m_aOperators.size()) - 1;
}

std::string CScript::NewLabelName()
{
    return "___L" + MakeIntText(m_nLabelCounter++);
}

// Binds the label to the index of the operator that will be added next. Label names share one
// index for the whole source, so the same name in two functions is a duplicate.
void CScript::AddLabel(const std::string& sLabel, int nPos)
{
    // emplace does not overwrite, so jumps keep going to the first label of that name. The entry
    // is still appended below, which keeps m_aLabels.size() the right index for the next label.
    if (!m_LabelIndex.emplace(sLabel, static_cast<int>(m_aLabels.size())).second)
        ReportError("Duplicated label", GetLineOfOffset(nPos));
    m_aLabels.push_back({sLabel, m_sFunction, static_cast<int32_t>(m_aOperators.size())});
}

// Returns the parameter's place counted from one, and 0 when the name is no parameter or no
// function is being compiled. The one-based result is added directly to m_nDepth to form a slot.
int CScript::FindParameter(std::string_view name) const
{
    if (m_pParameters == nullptr)
        return 0;
    for (size_t k = 0; k < m_pParameters->size(); ++k)
        if ((*m_pParameters)[k] == name)
            return static_cast<int>(k) + 1;
    return 0;
}

// Turns a parameter into the stack slot it has at this moment, and leaves other names alone. The
// slot depends on m_nDepth, so the call must come after the pushes it has to look past: parameter
// 1 is ___stack1 at depth 0 and ___stack3 once two values are pushed.
std::string CScript::GetParameterName(std::string_view name) const
{
    const int k = FindParameter(name);
    return k > 0 ? SlotName(m_nDepth + k) : std::string(name);
}

int CScript::FindFunction(std::string_view name) const
{
    const auto it = m_FunctionIndex.find(name);
    return it != m_FunctionIndex.end() ? it->second : -1;
}

int CScript::FindExternal(std::string_view name) const
{
    const auto it = m_ExternalIndex.find(name);
    return it != m_ExternalIndex.end() ? it->second : -1;
}

// Expects i just behind the opening sign and returns the index of the matching closing one.
// Without a match it reports an error and returns text.size(), which callers test or clamp. nPos
// is the offset of text in the source and serves only the error's line.
size_t CScript::FindClosing(std::string_view text, size_t i, int nPos, char cOpen, char cClose,
                            bool bSkipComments)
{
    // The opening sign before i is already counted. In "a(b)c)" the inner pair goes to 2 and back
    // to 1, so the last ')' is the one returned.
    int nOpen = 1;
    while (i < text.size())
    {
        if (const size_t nPast = SkipLiteralOrComment(text, i, bSkipComments); nPast != i)
        {
            i = nPast;
            continue;
        }
        const char c = text[i];
        if (c == cOpen)
            ++nOpen;
        else if (c == cClose && --nOpen == 0)
            return i;
        ++i;
    }
    ReportError(std::string("'") + cClose + "' expected.",
                GetLineOfOffset(nPos + static_cast<int>(text.size())));
    return text.size();
}

// Comments are not stepped over between parentheses: a '#' there is an ordinary character, and a
// ')' behind it on the same line still closes.
size_t CScript::FindClosingParen(std::string_view text, size_t i, int nPos)
{
    return FindClosing(text, i, nPos, '(', ')', false);
}

size_t CScript::FindClosingBrace(std::string_view text, size_t i, int nPos)
{
    return FindClosing(text, i, nPos, '{', '}', true);
}

size_t CScript::FindClosingBracket(std::string_view text, size_t i, int nPos)
{
    return FindClosing(text, i, nPos, '[', ']', true);
}

// Finds the next ';' outside string literals and comments, without regard to brackets. On failure
// it returns text.size(), so a caller's nEnd + 1 lies past the end and finishes its loop.
size_t CScript::FindSemicolon(std::string_view text, size_t i, int nPos)
{
    while (i < text.size())
    {
        if (const size_t nPast = SkipLiteralOrComment(text, i, true); nPast != i)
        {
            i = nPast;
            continue;
        }
        const char c = text[i];
        if (c == ';')
            return i;
        ++i;
    }
    ReportError("';' expected.", GetLineOfOffset(nPos + static_cast<int>(text.size())));
    return text.size();
}

// Returns the index of a statement's last character: the first ';' outside parentheses, or the '}'
// that closes its first block. An "else" part is not included, so the "if" branch of
// CompileStatements looks for it on its own.
size_t CScript::FindStatementEnd(std::string_view text, size_t i, int nPos)
{
    while (i < text.size())
    {
        if (const size_t nPast = SkipLiteralOrComment(text, i, true); nPast != i)
        {
            i = nPast;
            continue;
        }
        const char c = text[i];
        // The parentheses are jumped as a whole, so the two semicolons in the head of "for (i = 0;
        // i < 3; i++) f(i);" do not end the statement.
        if (c == '(')
        {
            i = FindClosingParen(text, i + 1, nPos);
            if (i < text.size())
                ++i;
            continue;
        }
        if (c == '{')
            return FindClosingBrace(text, i + 1, nPos);
        if (c == ';')
            return i;
        ++i;
    }
    ReportError("';' expected.", GetLineOfOffset(nPos + static_cast<int>(text.size())));
    return text.size();
}

// Splits the source into functions of the form name, parameter list and braced body, and hands
// each body to CompileFunction. Characters between functions that cannot start a name are passed
// over without a message.
void CScript::ParseFunctions(std::string_view source)
{
    const int nSize = static_cast<int>(source.size());
    size_t i = 0;
    while (i < source.size())
    {
        const char c = source[i];
        if (c == '#')
        {
            i = SkipLine(source, i);
            continue;
        }
        if (!IsNameStart(c))
        {
            ++i;
            continue;
        }
        const size_t nHeader = i;
        while (i < source.size() && IsNameChar(source[i]))
            ++i;
        if (i >= source.size())
        {
            ReportError("End of file in function header", GetLineOfOffset(nSize));
            return;
        }
        const std::string sName(source.substr(nHeader, i - nHeader));
        i = SkipBlanksAndTabs(source, i);
        if (i >= source.size() || source[i] != '(')
        {
            ReportError("'(' expected in function header", GetLineOfOffset(static_cast<int>(i)));
            // The name has already been consumed, so the scan goes on behind it and cannot meet
            // the same error again.
            continue;
        }
        i = SkipBlanksAndTabs(source, i + 1);
        std::vector<std::string> asParameters;
        size_t nStart = i;
        bool bClosed = false;
        while (i < source.size())
        {
            // A parameter before a comma is kept even when empty, so that those after it keep
            // their place. An empty one before ')' is dropped, which makes "()" a list of no
            // parameters.
            if (source[i] == ',')
            {
                asParameters.emplace_back(Trimmed(source.substr(nStart, i - nStart)));
                nStart = i + 1;
            }
            else if (source[i] == ')')
            {
                const std::string_view last = Trimmed(source.substr(nStart, i - nStart));
                if (!last.empty())
                    asParameters.emplace_back(last);
                bClosed = true;
                ++i;
                break;
            }
            ++i;
        }
        if (!bClosed)
        {
            ReportError("')' expected in function header", GetLineOfOffset(nSize));
            ReportError("'{' expected in function definition", GetLineOfOffset(nSize));
            return;
        }
        i = SkipBlanks(source, i);
        if (i >= source.size() || source[i] != '{')
        {
            ReportError("'{' expected in function definition", GetLineOfOffset(static_cast<int>(i)));
            continue;
        }
        // The source is passed whole here, so offsets in it are already source positions and nPos
        // is 0.
        const size_t nClose = FindClosingBrace(source, i + 1, 0);
        CompileFunction(sName, std::move(asParameters), source.substr(i + 1, nClose - (i + 1)),
                        static_cast<int>(i + 1), static_cast<int>(nHeader));
        i = nClose + 1;
    }
}

// Registers the function at the next operator index, then compiles its body and a final return.
// The name is registered before the body, and calls are resolved by Link, so a function can call
// itself or a later one.
void CScript::CompileFunction(const std::string& sName, std::vector<std::string> asParameters,
                              std::string_view body, int nBodyPos, int nHeaderPos)
{
    m_sFunction = sName;
    // asParameters is this call's own copy, so the pointer is valid only until the method returns
    // and is cleared at its end.
    m_pParameters = &asParameters;
    if (FindFunction(sName) >= 0)
        ReportError("Duplicated function", GetLineOfOffset(nHeaderPos));
    if (FindExternal(sName) >= 0)
        ReportError("Duplicated function", GetLineOfOffset(nHeaderPos));
    // On a duplicate the index keeps the first function, and calls by name go there. The body is
    // compiled all the same, so its own errors are reported too.
    m_FunctionIndex.emplace(sName, static_cast<int>(m_aFunctions.size()));
    m_aFunctions.push_back(
        {sName, static_cast<int32_t>(m_aOperators.size()), static_cast<int32_t>(asParameters.size())});
    if (sName == "main")
        m_nMain = static_cast<int>(m_aOperators.size());
    // m_nDepth counts the values this function has pushed so far. At depth 0 parameter 1 is slot
    // 1, which leaves slot 0 for the argument count that CompileCall pushes last.
    m_nDepth = 0;
    m_aLoops.clear();
    CompileStatements(body, nBodyPos);
    // Every function ends returning the empty text.
    const int nEnd = nBodyPos + static_cast<int>(body.size());
    CompileExpression(std::string_view(), nEnd);
    AddOperator(soRETURN, 0, std::string(), nEnd);
    m_nDepth = 0;
    m_pParameters = nullptr;
}

// Compiles a list of statements, calling itself for blocks, loop bodies, branches and statements
// rewritten as text. Each complete statement leaves m_nDepth as it found it; otherwise the
// parameter slots of the statements after it would be wrong.
void CScript::CompileStatements(std::string_view text, int nPos)
{
    const CNestingGuard guard(m_nNesting);
    if (guard.IsTooDeep())
    {
        ReportError("Statements nested too deeply", GetLineOfOffset(nPos));
        return;
    }
    // Maps an index in text to a source position. For statements generated as text this is only
    // near the real place, since their characters do not stand in the source.
    const auto at = [nPos](size_t i) { return nPos + static_cast<int>(i); };
    size_t i = 0;
    while (i < text.size())
    {
        i = SkipBlanks(text, i);
        if (i >= text.size())
            return;
        const char c = text[i];
        if (c == '#')
        {
            i = SkipLine(text, i);
            continue;
        }
        if (c == ';')
        {
            ++i;
            continue;
        }
        if (c == '{')
        {
            // A block ends the list it stands in: what follows its '}' is not compiled.
            const size_t nClose = FindClosingBrace(text, i + 1, nPos);
            CompileStatements(text.substr(i + 1, nClose - (i + 1)), at(i + 1));
            return;
        }
        if (!IsNameStart(c))
        {
            ReportError("Unexpected symbol in function", GetLineOfOffset(at(i)));
            return;
        }
        const size_t nWord = i;
        while (i < text.size() && IsNameChar(text[i]))
            ++i;
        if (i >= text.size())
        {
            ReportError("End of file in statement", GetLineOfOffset(at(i)));
            return;
        }
        const std::string_view word = text.substr(nWord, i - nWord);
        i = SkipBlanksAndTabs(text, i);
        if (i >= text.size())
        {
            ReportError("End of file in statement", GetLineOfOffset(at(i)));
            return;
        }

        if (word == "for" || word == "while" || word == "if")
        {
            if (i >= text.size() || text[i] != '(')
            {
                ReportError("'(' expected after '" + std::string(word) + "'", GetLineOfOffset(at(i)));
                continue;
            }
            const size_t nOpen = i;
            const size_t nClose = FindClosingParen(text, nOpen + 1, nPos);
            const std::string_view head = text.substr(nOpen + 1, nClose - (nOpen + 1));
            const int nHeadPos = at(nOpen + 1);
            // This must come before the body is located: the index nClose + 1 is a valid start for
            // substr only while nClose lies inside the text.
            if (nClose >= text.size())
            {
                // The head runs to the end of the text: nothing after it to compile.
                return;
            }
            const size_t nBody = SkipBlanks(text, nClose + 1);
            const size_t nBodyEnd = FindStatementEnd(text, nBody, nPos);
            const std::string_view body = text.substr(nBody, std::min(nBodyEnd + 1, text.size()) - nBody);
            const int nBodyPos = at(nBody);
            if (word == "for")
            {
                // For the head "i = 0; i < 3; i++" the parts are "i = 0;", " i < 3" and " i++;".
                // The first keeps its semicolon and the last is given one, because both are
                // compiled as statements.
                const size_t nFirst = FindSemicolon(head, 0, nHeadPos);
                const size_t nSecond =
                    nFirst < head.size() ? FindSemicolon(head, nFirst + 1, nHeadPos) : head.size();
                const std::string_view init = head.substr(0, std::min(nFirst + 1, head.size()));
                const std::string_view cond = nFirst < head.size()
                                                  ? head.substr(nFirst + 1, nSecond - (nFirst + 1))
                                                  : std::string_view();
                // The step is a text of its own because of the added semicolon, and it must live
                // until it is compiled below, after the body.
                const std::string sStep =
                    std::string(nSecond < head.size() ? head.substr(nSecond + 1) : std::string_view()) + ";";
                // The operators stand in this order: start, label A, condition, jump to B when
                // false, body, continue label, step, jump to A, label B. The step is compiled
                // after the body although it is written before it.
                CompileStatements(init, nHeadPos);
                const std::string sA = NewLabelName();
                AddLabel(sA, nHeadPos);
                CompileExpression(cond, nHeadPos + static_cast<int>(std::min(nFirst + 1, head.size())));
                const std::string sB = NewLabelName();
                AddOperator(soJUMP_IF_FALSE, 0, sB, nHeadPos);
                // The jump takes the condition's value off the stack whether it jumps or not, so
                // the body and the code after the loop both begin at the old depth.
                --m_nDepth;
                const std::string sContinue = NewLabelName();
                // "continue" leads to the step, not to the condition, so that the counter still
                // moves on.
                m_aLoops.push_back({sB, sContinue});
                CompileStatements(body, nBodyPos);
                m_aLoops.pop_back();
                AddLabel(sContinue, nHeadPos);
                CompileStatements(sStep, nHeadPos + static_cast<int>(std::min(nSecond + 1, head.size())));
                AddOperator(soJUMP, 0, sA, nHeadPos);
                AddLabel(sB, nHeadPos);
            }
            else if (word == "while")
            {
                const std::string sA = NewLabelName();
                AddLabel(sA, nHeadPos);
                CompileExpression(head, nHeadPos);
                const std::string sB = NewLabelName();
                AddOperator(soJUMP_IF_FALSE, 0, sB, nHeadPos);
                --m_nDepth;
                // A while loop has no step, so "continue" goes straight back to label A, where the
                // condition is computed again.
                m_aLoops.push_back({sB, sA});
                CompileStatements(body, nBodyPos);
                m_aLoops.pop_back();
                AddOperator(soJUMP, 0, sA, nHeadPos);
                AddLabel(sB, nHeadPos);
            }
            else
            {
                CompileExpression(head, nHeadPos);
                const std::string sA = NewLabelName();
                AddOperator(soJUMP_IF_FALSE, 0, sA, nHeadPos);
                --m_nDepth;
                CompileStatements(body, nBodyPos);
                size_t j = SkipBlanks(text, nBodyEnd + 1);
                // The first test also protects the second: when the body has no end, j lies past
                // the text and substr would throw.
                if (nBodyEnd >= text.size() || text.substr(j, 4) != "else")
                {
                    AddLabel(sA, at(j));
                    i = nBodyEnd + 1;
                    continue;
                }
                const std::string sB = NewLabelName();
                // This jump takes the true branch over the else part. It has to be added before
                // label A, so that the false case lands behind it and enters the else part.
                AddOperator(soJUMP, 0, sB, at(j));
                AddLabel(sA, at(j));
                // Only four characters are compared: "elsewhere = 1;" is "else" and "where = 1;".
                // Each further body that again begins with "else" joins the else part, so that
                // the chains of "else if" nest.
                const size_t nElse = j + 4;
                // In "if (a) x = 1; else if (b) y = 1; else z = 1;" this first stops after "y =
                // 1;". The loop then sees another "else" and extends the part to "z = 1;", and the
                // nested call compiles the inner "if" with its own else.
                size_t nEnd = FindStatementEnd(text, SkipBlanks(text, nElse), nPos);
                while (nEnd < text.size())
                {
                    const size_t k = SkipBlanks(text, nEnd + 1);
                    if (text.substr(k, 4) != "else")
                        break;
                    nEnd = FindStatementEnd(text, SkipBlanks(text, k + 4), nPos);
                }
                const size_t nElseEnd = std::min(nEnd + 1, text.size());
                CompileStatements(text.substr(nElse, nElseEnd - nElse), at(nElse));
                AddLabel(sB, at(nElseEnd));
                i = nElseEnd;
                continue;
            }
            i = nBodyEnd + 1;
            continue;
        }
        if (word == "goto")
        {
            const size_t nEnd = FindSemicolon(text, i, nPos);
            // The label's name stays in the operator until Link, so a goto may lead forward to a
            // label not yet seen.
            AddOperator(soJUMP, 0, std::string(text.substr(i, nEnd - i)), at(nWord));
            i = nEnd + 1;
            continue;
        }
        if (word == "return")
        {
            const size_t nEnd = FindSemicolon(text, i, nPos);
            CompileExpression(text.substr(i, nEnd - i), at(i));
            AddOperator(soRETURN, 0, std::string(), at(nWord));
            // The return uses up the value, and statements behind it, reached through a label or
            // another branch, are compiled at the depth from before it.
            --m_nDepth;
            i = nEnd + 1;
            continue;
        }
        if (word == "wait")
        {
            AddOperator(soWAIT, 0, std::string(), at(nWord));
            i = FindSemicolon(text, i, nPos) + 1;
            continue;
        }
        if (word == "break" || word == "continue")
        {
            // A loop's condition left nothing on the stack when its body runs, so jumping out of
            // it or to its step keeps the stack as the loop found it.
            if (m_aLoops.empty())
                ReportError("'" + std::string(word) + "' outside a loop", GetLineOfOffset(at(nWord)));
            else
                AddOperator(soJUMP, 0,
                            word == "break" ? m_aLoops.back().m_sBreakLabel
                                            : m_aLoops.back().m_sContinueLabel,
                            at(nWord));
            i = FindSemicolon(text, i, nPos) + 1;
            continue;
        }
        // i is inside the text here, as checked after the name was read. The sign behind the name
        // alone decides which kind of statement this is.
        const char d = text[i];
        const char e = i + 1 < text.size() ? text[i + 1] : '\0';
        if (d == '=')
        {
            const size_t nEnd = FindSemicolon(text, i + 1, nPos);
            CompileExpression(text.substr(i + 1, nEnd - (i + 1)), at(i + 1));
            // The target's slot is named while the value to store is still counted. For parameter
            // 1 at depth 0 the expression raises the depth to 1, so the target is ___stack2.
            AddOperator(soSTORE, 0, GetParameterName(word), at(nWord));
            --m_nDepth;
            i = nEnd + 1;
        }
        else if (d == '(')
        {
            const size_t nEnd = FindSemicolon(text, i, nPos);
            // The text from the name up to the ';' is compiled as an expression, and its value is
            // then popped, since a call used as a statement still leaves a result.
            CompileExpression(text.substr(nWord, nEnd - nWord), at(nWord));
            AddOperator(soPOP, 0, std::string(), at(nWord));
            --m_nDepth;
            i = nEnd + 1;
        }
        else if (d == ':')
        {
            AddLabel(std::string(word), at(nWord));
            ++i;
        }
        else if ((d == '+' && e == '+') || (d == '-' && e == '-'))
        {
            // "n++" is compiled as the text "n=n+1;", so parameters are handled by the ordinary
            // assignment. The ';' written after it in the source is later skipped as an empty
            // statement.
            const std::string sStatement =
                std::string(word) + "=" + std::string(word) + (d == '+' ? "+1;" : "-1;");
            CompileStatements(sStatement, at(nWord));
            i += 2;
        }
        else if (d == '[')
        {
            const size_t nClose = FindClosingBracket(text, i + 1, nPos);
            const std::string_view index = text.substr(i + 1, nClose - (i + 1));
            size_t j = SkipBlanksAndTabs(text, std::min(nClose + 1, text.size()));
            if (j >= text.size() || text[j] != '=')
            {
                ReportError("'=' expected after ']'", GetLineOfOffset(at(j)));
                i = j;
                continue;
            }
            const size_t nEnd = FindSemicolon(text, j + 1, nPos);
            // "a[i] = v;" becomes the call ___SetArrayElement("a", i, v); with the array's name as
            // a string literal. Index and value are copied as text and compiled as ordinary
            // arguments.
            const std::string sStatement = "___SetArrayElement(\"" + std::string(word) + "\", " +
                                           std::string(index) + ", " +
                                           std::string(text.substr(j + 1, nEnd - (j + 1))) + ");";
            CompileStatements(sStatement, at(nWord));
            i = nEnd + 1;
        }
        else
            ReportError("Unexpected id termination", GetLineOfOffset(at(i)));
    }
}

// Compiles an expression so that it leaves exactly one value on the stack. Calls and array reads
// are lifted out and run first; the rest stays text, with a slot name in place of each call, and
// is evaluated by soPUSH_EXPRESSION. "f(x) + a[2]" becomes "___stack0 + ___stack1".
void CScript::CompileExpression(std::string_view text, int nPos)
{
    const CNestingGuard guard(m_nNesting);
    if (guard.IsTooDeep())
    {
        // The value is still pushed, so that the depth count stays right.
        ReportError("Expression nested too deeply", GetLineOfOffset(nPos));
        AddOperator(soPUSH_EXPRESSION, 0, std::string(), nPos);
        ++m_nDepth;
        return;
    }
    size_t i = SkipBlanksAndTabs(text, 0);
    std::string sOut;
    std::vector<SScriptCall> aCalls;
    // A name's final spelling depends on how many calls the whole expression holds, which is known
    // only after the scan. Until then just its offset in sOut is kept.
    std::vector<std::pair<std::string, size_t>> aNames; // plain names and where they go back
    bool bAfterItem = false; // a name, call or array read, then only blanks, literals, comments
    while (i < text.size())
    {
        const char c = text[i];
        if (c == '"')
        {
            std::vector<std::string> asMessages;
            const size_t nEnd = ReadStringLiteral(text, i + 1, nullptr, &asMessages);
            for (const std::string& sMessage : asMessages)
                ReportError(sMessage, GetLineOfOffset(nPos + static_cast<int>(i)));
            sOut.append(text.substr(i, nEnd - i));
            i = nEnd;
            continue;
        }
        if (c == '#')
        {
            i = SkipLine(text, i);
            continue;
        }
        if (IsBlank(c))
        {
            sOut += c;
            ++i;
            continue;
        }
        if (!IsNameStart(c) || (i > 0 && IsDigitChar(text[i - 1])))
        {
            // A letter right after a digit belongs to the number: 1e5, 0x1F.
            sOut += c;
            ++i;
            bAfterItem = false;
            continue;
        }
        const size_t nName = i;
        while (i < text.size() && IsNameChar(text[i]))
            ++i;
        const std::string sName(text.substr(nName, i - nName));
        // Two items with no operator between them, as in "a b", usually mean that a semicolon was
        // left out and the next line was read into this expression.
        if (bAfterItem)
            ReportError("Unexpected identifier. Missing ';'?",
                        GetLineOfOffset(nPos + static_cast<int>(nName)));
        bAfterItem = true;
        const size_t k = SkipBlanksAndTabs(text, i);
        // An array read is turned into a call of ___GetArrayElement with the array's name as a
        // literal and the index text as arguments. An index such as b[1] is compiled later by
        // CompileCall like other arguments.
        if (k < text.size() && text[k] == '[')
        {
            const size_t nClose = FindClosingBracket(text, k + 1, nPos);
            SScriptCall& call = aCalls.emplace_back();
            call.m_sName = "___GetArrayElement";
            call.m_asArguments.push_back("\"" + sName + "\"");
            call.m_asArguments.emplace_back(text.substr(k + 1, nClose - (k + 1)));
            call.m_nPosition = nPos + static_cast<int>(nName);
            sOut += SlotName(static_cast<int>(aCalls.size()) - 1);
            i = std::min(nClose + 1, text.size());
            continue;
        }
        if (k < text.size() && text[k] == '(')
        {
            SScriptCall call;
            call.m_sName = sName;
            call.m_nPosition = nPos + static_cast<int>(nName);
            size_t j = SkipBlanksAndTabs(text, k + 1);
            size_t nStart = j;
            // Parentheses opened inside an argument are counted, so that "f(a, g(b, c))" has the
            // two arguments "a" and " g(b, c)". The comma inside g is left for the compilation of
            // that argument.
            int nNested = 0;
            bool bClosed = false;
            while (j < text.size())
            {
                const char a = text[j];
                if (a == '"')
                {
                    j = SkipLiteral(text, j);
                    continue;
                }
                if (a == '(')
                    ++nNested;
                else if (a == ')' && nNested > 0)
                    --nNested;
                else if (a == ',' && nNested == 0)
                {
                    const std::string_view argument = text.substr(nStart, j - nStart);
                    if (Trimmed(argument).empty())
                        ReportError("Argument expected", GetLineOfOffset(nPos + static_cast<int>(j)));
                    call.m_asArguments.emplace_back(argument);
                    nStart = j + 1;
                }
                else if (a == ')')
                {
                    const std::string_view argument = text.substr(nStart, j - nStart);
                    // An empty text before the closing ')' is no argument, which gives "f()" a
                    // count of zero.
                    if (!Trimmed(argument).empty())
                        call.m_asArguments.emplace_back(argument);
                    bClosed = true;
                    ++j;
                    break;
                }
                ++j;
            }
            if (!bClosed)
            {
                ReportError("No close bracket in function call",
                            GetLineOfOffset(nPos + static_cast<int>(text.size())));
                const std::string_view argument = text.substr(std::min(nStart, text.size()));
                if (!Trimmed(argument).empty())
                    call.m_asArguments.emplace_back(argument);
            }
            aCalls.push_back(std::move(call));
            sOut += SlotName(static_cast<int>(aCalls.size()) - 1);
            i = j;
            continue;
        }
        aNames.emplace_back(sName, sOut.size());
    }
    // The last call first, so that when the expression runs the first call's result is on top.
    for (size_t n = aCalls.size(); n-- > 0;)
        CompileCall(aCalls[n]);
    // The call results are on the stack now, so a parameter's slot is counted past them.
    for (size_t n = aNames.size(); n-- > 0;)
        sOut.insert(aNames[n].second, GetParameterName(aNames[n].first));
    AddOperator(soPUSH_EXPRESSION, 0, std::move(sOut), nPos);
    ++m_nDepth;
    if (!aCalls.empty())
    {
        // Removes the call results from beneath the new value. With two calls the depth goes from
        // 0 to 2, to 3 with the value, and back to 1, the single value a caller expects.
        AddOperator(soDROP_UNDER, static_cast<int32_t>(aCalls.size()), std::string(), nPos);
        m_nDepth -= static_cast<int>(aCalls.size());
    }
}

// Pushes the arguments from last to first, then their count, then calls. The first argument thus
// lies right under the count, which fits parameter 1 being slot 1. The net effect on the depth is
// one result.
void CScript::CompileCall(const SScriptCall& call)
{
    const int nCount = static_cast<int>(call.m_asArguments.size());
    for (size_t n = call.m_asArguments.size(); n-- > 0;)
    {
        const std::string_view argument = Trimmed(call.m_asArguments[n]);
        if (argument.empty())
            continue;
        if (IsScriptIdentifier(argument))
        {
            // Plain names are passed by reference; a parameter passes its caller's slot on.
            const int k = FindParameter(argument);
            // The depth includes arguments already pushed. In f(p, q), with p and q as parameters
            // 1 and 2 at depth 0, q is pushed first from slot 2; the depth is then 1, so p is also
            // slot 2.
            if (k > 0)
                AddOperator(soPUSH_SLOT, m_nDepth + k, std::string(), call.m_nPosition);
            else
                AddOperator(soPUSH_REFERENCE, 0, std::string(argument), call.m_nPosition);
            ++m_nDepth;
        }
        else
            CompileExpression(argument, call.m_nPosition);
    }
    AddOperator(soPUSH_INT, nCount, std::string(), call.m_nPosition);
    ++m_nDepth;
    AddOperator(soCALL, nCount, call.m_sName, call.m_nPosition);
    // The call takes the arguments and the count and leaves a result: with two arguments the depth
    // rises by 3 and falls by 2, which leaves 1.
    m_nDepth -= nCount;
}

// Runs after all functions are compiled, when each label and function entry is known. A cleared
// m_sText marks a resolved operator; one that could not be resolved keeps its name.
void CScript::Link()
{
    for (SScriptOperator& op : m_aOperators)
    {
        if (op.m_nCode == soJUMP || op.m_nCode == soJUMP_IF_FALSE)
        {
            const auto it = m_LabelIndex.find(op.m_sText);
            if (it == m_LabelIndex.end())
            {
                // The jump keeps its text: the machine lets it fall through.
                ReportError("Undefined label '" + op.m_sText + "'.", op.m_nLine);
                continue;
            }
            // The index always has an operator behind it, even for a label at the very end of a
            // body, because CompileFunction appends a push and a return to each function.
            op.m_nOperand = m_aLabels[static_cast<size_t>(it->second)].m_nOperator;
            op.m_sText.clear();
        }
        else if (op.m_nCode == soCALL && !op.m_sText.empty())
        {
            const int nFunction = FindFunction(op.m_sText);
            if (nFunction >= 0)
            {
                // Until now the operand held the number of arguments; it is compared here, before
                // the next step overwrites it with the function's entry.
                if (op.m_nOperand != m_aFunctions[static_cast<size_t>(nFunction)].m_nParameters)
                    ReportError("Incorrect number of arguments for '" + op.m_sText + "'.", op.m_nLine);
                op.m_nOperand = m_aFunctions[static_cast<size_t>(nFunction)].m_nEntry;
                op.m_sText.clear();
                continue;
            }
            // Script functions are looked up first, so an external is used only when no script
            // function has the name. Its argument count is not compared here, but remains
            // available at run time as the value pushed before the call.
            const int nExternal = FindExternal(op.m_sText);
            if (nExternal >= 0)
            {
                op.m_nCode = soCALL_EXTERNAL;
                op.m_nOperand = nExternal;
                op.m_sText.clear();
                continue;
            }
            ReportError("Undefined function '" + op.m_sText + "'.", op.m_nLine);
        }
    }
}
