/*
 * Turns script expression texts into tokens and evaluates them over integer, real and string
 * values. Tokenise reads a text once into a list that ends with an END or a FAIL token; Evaluate
 * can then run on that list again and again. The constructor marks two simple shapes, a lone
 * operand and two operands round one operator, which Evaluate works out directly; other texts go
 * through CEvaluation, which climbs the operator precedences. Both ways ask IExprHost for names
 * and combine values in ApplyBinary, so they agree. A failure is a false return. The text
 * conversions at the end also serve comparisons with strings.
 */
#include "script/ScriptExpression.h"

#include "core/CStr.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace
{

// The character tests compare ASCII codes directly: the C library's versions follow the locale and
// must not be given the negative values a plain char may hold for bytes above 127.
bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameStartChar(char c)
{
    return IsLetter(c) || c == '_';
}

bool IsNameChar(char c)
{
    return IsNameStartChar(c) || IsDigit(c);
}

// 99 is above every base used here, so a test "DigitValue(c) < base" also rejects characters that
// are no digits at all.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// An unsigned integer with automatic base (decimal; a leading 0 octal; a leading 0x or 0X
// hexadecimal), read from nPos until the first character that is not a digit of the base. False
// when the value does not fit in 32 bits; nPos is then past the digits all the same.
bool ReadUnsignedAutoBase(std::string_view text, size_t& nPos, uint32_t& nValue)
{
    int nBase = 10;
    if (nPos < text.size() && text[nPos] == '0')
    {
        // A lone "0" comes through here too and reads as octal 0. "017" gives 15, and "09" stops
        // before the 9 with the value 0.
        nBase = 8;
        // The "x" counts as a prefix only when a hexadecimal digit follows. In "0xg" the base
        // stays 8 and reading stops at the "x".
        if (nPos + 2 < text.size() && (text[nPos + 1] == 'x' || text[nPos + 1] == 'X') &&
            DigitValue(text[nPos + 2]) < 16)
        {
            nBase = 16;
            nPos += 2;
        }
    }
    uint64_t nResult = 0;
    bool bFits = true;
    while (nPos < text.size() && DigitValue(text[nPos]) < nBase)
    {
        nResult = nResult * static_cast<uint64_t>(nBase) + static_cast<uint64_t>(DigitValue(text[nPos]));
        // Holding the result at the 32-bit maximum keeps the next step (at most times 16 plus 15)
        // far inside 64 bits, however many digits follow. bFits stays false from here on.
        if (nResult > 0xFFFFFFFFull)
        {
            bFits = false;
            nResult = 0xFFFFFFFFull;
        }
        ++nPos;
    }
    nValue = static_cast<uint32_t>(nResult);
    return bFits;
}

// The length of a real in decimal notation at the start of the text (digits with an optional
// fraction, or a fraction alone, then an optional exponent with digits); 0 when there is none.
// Only such texts are handed to from_chars, so "nan", "inf" or a hexadecimal real never become
// numbers.
size_t DecimalRealLength(std::string_view text)
{
    size_t i = 0;
    size_t nDigits = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i, ++nDigits;
    if (i < text.size() && text[i] == '.')
    {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i, ++nDigits;
    }
    // A lone "." has no digit on either side and is no real, while "1." and ".5" both are.
    if (nDigits == 0)
        return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        // The exponent is tried with a second index and taken only when it has a digit. "2e+"
        // therefore measures 1 character and leaves "e+" to the caller.
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && IsDigit(text[j]))
        {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

// The real of a decimal-notation text (as DecimalRealLength measured it). False when it overflows
// or underflows.
bool ReadDecimalReal(std::string_view text, double& fValue)
{
    // from_chars ignores the locale, so the decimal sign is always a point. It reports an
    // out-of-range text such as "1e999" through ec.
    const std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), fValue);
    return result.ec == std::errc() && std::isfinite(fValue);
}

// A higher number binds tighter. CEvaluation relies on the exact values at the low end: a "?"
// branch is read with limit 1, which stops at ":" (1) but takes in a nested "?" (2). Unary
// operators are read with limit 13, above every value here.
int Precedence(uint8_t nOperator)
{
    switch (nOperator)
    {
    case SExprToken::opMUL:
    case SExprToken::opDIV:
    case SExprToken::opMOD:
        return 12;
    case SExprToken::opADD:
    case SExprToken::opSUB:
        return 11;
    case SExprToken::opSHL:
    case SExprToken::opSHR:
        return 10;
    case SExprToken::opLT:
    case SExprToken::opGT:
    case SExprToken::opLE:
    case SExprToken::opGE:
        return 9;
    case SExprToken::opEQ:
    case SExprToken::opNE:
        return 8;
    case SExprToken::opBITAND:
        return 7;
    case SExprToken::opBITXOR:
        return 6;
    case SExprToken::opBITOR:
        return 5;
    case SExprToken::opAND:
        return 4;
    case SExprToken::opOR:
        return 3;
    case SExprToken::opQUESTION:
        return 2;
    case SExprToken::opCOLON:
        return 1;
    // "!", "~", parentheses and the comma have no place between two operands; the negative value
    // keeps them out of IsBinaryOperator.
    default:
        return -1;
    }
}

// "-" and "+" pass here even where they are signs, since both uses share one code. Their position
// decides: EvalNested tests for a unary operator before it looks for a binary one.
bool IsBinaryOperator(const SExprToken& token)
{
    return token.m_nKind == SExprToken::tkOPERATOR && Precedence(token.m_nOperator) > 0;
}

bool IsEndingToken(const SExprToken& token)
{
    return token.m_nKind == SExprToken::tkEND ||
           (token.m_nKind == SExprToken::tkOPERATOR &&
            (token.m_nOperator == SExprToken::opCLOSE || token.m_nOperator == SExprToken::opCOMMA));
}

bool IsNumber(const SExprValue& value)
{
    return value.m_nType == etINTEGER || value.m_nType == etREAL;
}

// Only for numbers: any type other than a real is read from m_nInt. A 32-bit integer fits a double
// exactly.
double AsReal(const SExprValue& value)
{
    return value.m_nType == etREAL ? value.m_fReal : static_cast<double>(value.m_nInt);
}

// "&&", "||" and "?" take a real as 0 or 1; false for a string.
bool ToTruth(SExprValue& value)
{
    if (value.m_nType == etSTRING)
        return false;
    // An integer is left as it is, so 5 stays 5; callers test it against 0 and don't expect
    // exactly 1.
    if (value.m_nType == etREAL)
        value.SetInt(value.m_fReal != 0.0 ? 1 : 0);
    return true;
}

// Keeps the 32 bits and reads them as signed: 4294967295 becomes -1. Arithmetic is done unsigned
// and brought back through here, because signed overflow is undefined in C++.
int32_t Wrap(uint32_t n)
{
    return static_cast<int32_t>(n);
}

// Integer division rounding toward negative infinity, remainder with the divisor's sign. The
// divisor is not 0; INT_MIN / -1 gives INT_MIN and its remainder 0, as 32-bit wrapping would.
void FloorDivide(int32_t a, int32_t b, int32_t& nQuotient, int32_t& nRemainder)
{
    // INT_MIN / -1 does not fit in 32 bits and is undefined in C++, so this divisor never reaches
    // the native division.
    if (b == -1)
    {
        nQuotient = Wrap(0u - static_cast<uint32_t>(a));
        nRemainder = 0;
        return;
    }
    int32_t q = a / b;
    int32_t r = a % b;
    // C++ rounds toward zero, so a remainder whose sign differs from the divisor's needs one step
    // down. For -7 / 2 the native result is -3 remainder -1, which becomes -4 remainder 1. For 7 /
    // -2 it is -3 remainder 1, which becomes -4 remainder -1.
    if (r != 0 && ((r < 0) != (b < 0)))
    {
        --q;
        r += b;
    }
    nQuotient = q;
    nRemainder = r;
}

// Compares two values for the comparison operators: <0, 0 or >0.
int CompareValues(const SExprValue& left, const SExprValue& right)
{
    // One string is enough to make the comparison textual, with the number written out first. So
    // 10 < "9" holds, because "1" sorts before "9". The integer 2 equals "2", but the real 2.0 is
    // written "2.0" and does not.
    if (left.m_nType == etSTRING || right.m_nType == etSTRING)
    {
        std::string sLeft;
        std::string sRight;
        const std::string* pLeft = &left.m_sText;
        const std::string* pRight = &right.m_sText;
        if (left.m_nType != etSTRING)
        {
            if (left.m_nType == etINTEGER)
                AppendIntText(left.m_nInt, sLeft);
            else
                AppendRealText(left.m_fReal, sLeft);
            pLeft = &sLeft;
        }
        if (right.m_nType != etSTRING)
        {
            if (right.m_nType == etINTEGER)
                AppendIntText(right.m_nInt, sRight);
            else
                AppendRealText(right.m_fReal, sRight);
            pRight = &sRight;
        }
        // std::string compares its bytes as unsigned characters.
        const int n = pLeft->compare(*pRight);
        return n < 0 ? -1 : (n > 0 ? 1 : 0);
    }
    if (left.m_nType == etINTEGER && right.m_nType == etINTEGER)
        return left.m_nInt < right.m_nInt ? -1 : (left.m_nInt > right.m_nInt ? 1 : 0);
    const double a = AsReal(left);
    const double b = AsReal(right);
    // A NaN compares unequal and neither less nor greater.
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    // 2 stands for unordered. ApplyBinary tests for exactly -1, 0 and 1, so with a NaN only "!="
    // comes out true.
    return a == b ? 0 : 2;
}

} // namespace

// False, with nResult untouched, for a zero divisor and for any operator without a case here, such
// as "&&", "||" and "?", which need CEvaluation to skip operands.
bool ApplyIntegerOperator(uint8_t nOperator, int32_t nLeft, int32_t nRight, int32_t& nResult)
{
    // The unsigned copies make overflow wrap: 2147483647 + 1 gives -2147483648. Division, right
    // shift and ordering use the signed values, where the sign matters.
    const uint32_t a = static_cast<uint32_t>(nLeft);
    const uint32_t b = static_cast<uint32_t>(nRight);
    switch (nOperator)
    {
    case SExprToken::opMUL:
        nResult = Wrap(a * b);
        return true;
    case SExprToken::opDIV:
    case SExprToken::opMOD:
    {
        if (nRight == 0)
            return false;
        int32_t q = 0;
        int32_t r = 0;
        FloorDivide(nLeft, nRight, q, r);
        nResult = nOperator == SExprToken::opDIV ? q : r;
        return true;
    }
    case SExprToken::opADD:
        nResult = Wrap(a + b);
        return true;
    case SExprToken::opSUB:
        nResult = Wrap(a - b);
        return true;
    case SExprToken::opSHL:
        // The count is cut to 0..31, since a shift by 32 or more is undefined in C++. A shift by
        // 32 therefore changes nothing, and 1 << 33 gives 2.
        nResult = Wrap(a << (b & 31u));
        return true;
    case SExprToken::opSHR:
        // Arithmetic: the sign is kept.
        nResult = nLeft >> (b & 31u);
        return true;
    case SExprToken::opBITAND:
        nResult = Wrap(a & b);
        return true;
    case SExprToken::opBITXOR:
        nResult = Wrap(a ^ b);
        return true;
    case SExprToken::opBITOR:
        nResult = Wrap(a | b);
        return true;
    case SExprToken::opLT:
        nResult = nLeft < nRight ? 1 : 0;
        return true;
    case SExprToken::opGT:
        nResult = nLeft > nRight ? 1 : 0;
        return true;
    case SExprToken::opLE:
        nResult = nLeft <= nRight ? 1 : 0;
        return true;
    case SExprToken::opGE:
        nResult = nLeft >= nRight ? 1 : 0;
        return true;
    case SExprToken::opEQ:
        nResult = nLeft == nRight ? 1 : 0;
        return true;
    case SExprToken::opNE:
        nResult = nLeft != nRight ? 1 : 0;
        return true;
    default:
        return false;
    }
}

namespace
{

// Applies a binary operator other than "&&", "||" and "?"; false on a type error or division by 0.
bool ApplyBinary(uint8_t nOperator, SExprValue& left, const SExprValue& right)
{
    switch (nOperator)
    {
    case SExprToken::opMUL:
    case SExprToken::opDIV:
    case SExprToken::opADD:
    case SExprToken::opSUB:
    {
        // Strings take no part in arithmetic; "+" does not join them but fails the evaluation.
        if (!IsNumber(left) || !IsNumber(right))
            return false;
        // One real operand makes the whole operation real: 7 / 2 gives 3, while 7 / 2.0 gives 3.5.
        if (left.m_nType == etREAL || right.m_nType == etREAL)
        {
            const double a = AsReal(left);
            const double b = AsReal(right);
            double f = 0.0;
            switch (nOperator)
            {
            case SExprToken::opMUL:
                f = a * b;
                break;
            case SExprToken::opDIV:
                // A real division by zero fails just as the integer one does, instead of giving an
                // infinity.
                if (b == 0.0)
                    return false;
                f = a / b;
                break;
            case SExprToken::opADD:
                f = a + b;
                break;
            default:
                f = a - b;
                break;
            }
            left.SetReal(f);
            return true;
        }
        int32_t n = 0;
        if (!ApplyIntegerOperator(nOperator, left.m_nInt, right.m_nInt, n))
            return false;
        left.SetInt(n);
        return true;
    }
    case SExprToken::opMOD:
    case SExprToken::opSHL:
    case SExprToken::opSHR:
    case SExprToken::opBITAND:
    case SExprToken::opBITXOR:
    case SExprToken::opBITOR:
    {
        // These operators don't convert a real, even a whole one: 7.0 % 2 fails.
        if (left.m_nType != etINTEGER || right.m_nType != etINTEGER)
            return false;
        int32_t n = 0;
        if (!ApplyIntegerOperator(nOperator, left.m_nInt, right.m_nInt, n))
            return false;
        left.SetInt(n);
        return true;
    }
    case SExprToken::opLT:
    case SExprToken::opGT:
    case SExprToken::opLE:
    case SExprToken::opGE:
    case SExprToken::opEQ:
    case SExprToken::opNE:
    {
        const int n = CompareValues(left, right);
        bool b = false;
        switch (nOperator)
        {
        case SExprToken::opLT:
            b = n == -1;
            break;
        case SExprToken::opGT:
            b = n == 1;
            break;
        case SExprToken::opLE:
            b = n == -1 || n == 0;
            break;
        case SExprToken::opGE:
            b = n == 1 || n == 0;
            break;
        case SExprToken::opEQ:
            b = n == 0;
            break;
        default:
            b = n != 0;
            break;
        }
        // The left value may have been a string. Its text is dropped so that the integer result
        // does not carry it along.
        left.m_sText.clear();
        left.SetInt(b ? 1 : 0);
        return true;
    }
    default:
        return false;
    }
}

// The evaluation of one expression: the tokens, the current one, and the count of nested
// skipped operands (short-circuit), 0 outside any skip.
class CEvaluation
{
public:
    // Both references are kept, so the tokens and the host must outlive the object. One object
    // serves one evaluation, as m_nCurrent never goes back to the start.
    CEvaluation(const std::vector<SExprToken>& aTokens, IExprHost& host) : m_aTokens(aTokens), m_Host(host) {}

    // The longest expression from the current token whose operators bind tighter than nPrecedence;
    // on return m_nCurrent is the token that ended it.
    bool Eval(int nPrecedence, SExprValue& value)
    {
        // Each parenthesis, unary operator and right operand is a native call: a text of ten
        // thousand "(" fails instead of exhausting the stack.
        if (m_nNesting >= MAX_NESTING)
            return false;
        // The count goes down again on failure as well as on success, so it always equals the
        // number of Eval calls in progress.
        ++m_nNesting;
        const bool bOk = EvalNested(nPrecedence, value);
        --m_nNesting;
        return bOk;
    }

    // Meaningful only after the first Next. The reference stays valid through the evaluation
    // because the token list does not change.
    const SExprToken& Current() const { return m_aTokens[m_nCurrent]; }

private:
    static constexpr int MAX_NESTING = 1000;

    // On entry the current token is the one before the operand, or none has been read yet; Next
    // steps onto the operand. First one operand is read, with its parentheses or sign, then the
    // loop takes in operators for as long as they bind tighter than nPrecedence.
    bool EvalNested(int nPrecedence, SExprValue& value)
    {
        if (!Next(value))
            return false;
        const SExprToken* pToken = &Current();
        if (pToken->m_nKind == SExprToken::tkOPERATOR && pToken->m_nOperator == SExprToken::opOPEN)
        {
            // The limit -1 lets every binary operator in, so the inner expression runs until a
            // token that can end it. The check below then demands that this token is ")" and not
            // the end or a comma.
            if (!Eval(-1, value))
                return false;
            const SExprToken& close = Current();
            if (close.m_nKind != SExprToken::tkOPERATOR || close.m_nOperator != SExprToken::opCLOSE)
                return false;
            if (!Next(m_Scratch))
                return false;
        }
        else if (pToken->m_nKind == SExprToken::tkOPERATOR &&
                 (pToken->m_nOperator == SExprToken::opSUB || pToken->m_nOperator == SExprToken::opADD ||
                  pToken->m_nOperator == SExprToken::opNOT ||
                  pToken->m_nOperator == SExprToken::opCOMPLEMENT))
        {
            const uint8_t nUnary = pToken->m_nOperator;
            // 13 is above every binary precedence, so a sign takes only the operand next to it: -2
            // * 3 is (-2) * 3. Several unary operators in a row nest through this call.
            if (!Eval(13, value))
                return false;
            // While skipping, nothing is computed and so nothing can fail on its type; the operand
            // is only read past.
            if (m_nSkip == 0 && !ApplyUnary(nUnary, value))
                return false;
        }
        else if (pToken->m_nKind == SExprToken::tkVALUE || pToken->m_nKind == SExprToken::tkNAME)
        {
            // Next() put the value in place.
            if (!Next(m_Scratch))
                return false;
        }
        else
            return false;

        for (;;)
        {
            const SExprToken& op = Current();
            // After a complete operand only a binary operator or an ending token may follow. "1 2"
            // fails here, as does an unknown token.
            if (!IsBinaryOperator(op))
                return IsEndingToken(op);
            const int nOpPrecedence = Precedence(op.m_nOperator);
            // Stopping at equal precedence makes operators group from the left. In 10 - 4 - 3 the
            // right operand of the first "-" is read with limit 11 and ends at the second "-", so
            // 6 is formed first and then 3.
            if (nOpPrecedence <= nPrecedence)
                return true;
            const uint8_t nOperator = op.m_nOperator;
            // The branches of "?" stop at their ":" by the limit above. One that gets here belongs
            // to no "?".
            if (nOperator == SExprToken::opCOLON)
                return false;
            if (nOperator == SExprToken::opAND || nOperator == SExprToken::opOR)
            {
                if (m_nSkip == 0 && !ToTruth(value))
                    return false;
                // "&&" is settled by a left side of 0, "||" by one that is not 0. Inside a skipped
                // operand nothing is settled, because value holds no computed result there.
                const bool bDecided =
                    m_nSkip == 0 && ((nOperator == SExprToken::opAND) == (value.m_nInt == 0));
                SExprValue right;
                if (bDecided)
                {
                    // The right side must still be read to find where it ends, but its operators
                    // are not applied: with x = 0, x != 0 && 10 / x > 1 gives 0 and no division
                    // failure. Next still looks up the names in it, and a failed look-up or bad
                    // syntax fails the whole expression.
                    ++m_nSkip;
                    const bool bOk = Eval(nOpPrecedence, right);
                    --m_nSkip;
                    if (!bOk)
                        return false;
                    value.SetInt(nOperator == SExprToken::opAND ? 0 : 1);
                }
                else
                {
                    if (!Eval(nOpPrecedence, right))
                        return false;
                    if (m_nSkip == 0)
                    {
                        if (!ToTruth(right))
                            return false;
                        // The result is 0 or 1 and not the operand itself: 2 && 3 gives 1.
                        value.SetInt(right.m_nInt != 0 ? 1 : 0);
                    }
                }
                continue;
            }
            if (nOperator == SExprToken::opQUESTION)
            {
                if (m_nSkip == 0 && !ToTruth(value))
                    return false;
                // When this "?" itself lies in a skipped operand, both branches are read as not
                // chosen.
                const bool bFirst = m_nSkip == 0 && value.m_nInt != 0;
                SExprValue first;
                SExprValue second;
                if (!EvalBranch(m_nSkip == 0 && bFirst, first))
                    return false;
                // The first branch may end at ")", a comma or the end as well, so the ":" has to
                // be checked before the second branch steps past it.
                const SExprToken& colon = Current();
                if (colon.m_nKind != SExprToken::tkOPERATOR || colon.m_nOperator != SExprToken::opCOLON)
                    return false;
                // The second branch takes in a following "?", so a ? b : c ? d : e groups as a ? b
                // : (c ? d : e).
                if (!EvalBranch(m_nSkip == 0 && !bFirst, second))
                    return false;
                // The chosen branch keeps its own type; the two branches need not match.
                if (m_nSkip == 0)
                    value = bFirst ? std::move(first) : std::move(second);
                continue;
            }
            SExprValue right;
            if (!Eval(nOpPrecedence, right))
                return false;
            const SExprToken& after = Current();
            if (!IsBinaryOperator(after) && !IsEndingToken(after) && after.m_nKind != SExprToken::tkVALUE &&
                after.m_nKind != SExprToken::tkNAME)
                return false;
            if (m_nSkip == 0 && !ApplyBinary(nOperator, value, right))
                return false;
        }
    }

    // Both branches pass through here in the order of the text, so the current token ends up after
    // the whole "?:" whichever is chosen. m_nSkip is a count and not a flag, so leaving an inner
    // skip does not end an outer one.
    bool EvalBranch(bool bChosen, SExprValue& value)
    {
        if (bChosen)
            return Eval(1, value);
        ++m_nSkip;
        const bool bOk = Eval(1, value);
        --m_nSkip;
        return bOk;
    }

    // The caller passes only "-", "+", "!" and "~"; the last is the default case. "+" changes
    // nothing but still refuses a string, and "!" turns any number into 0 or 1.
    static bool ApplyUnary(uint8_t nOperator, SExprValue& value)
    {
        switch (nOperator)
        {
        case SExprToken::opSUB:
            // Negating through unsigned lets INT_MIN wrap to itself.
            if (value.m_nType == etINTEGER)
                value.SetInt(Wrap(0u - static_cast<uint32_t>(value.m_nInt)));
            else if (value.m_nType == etREAL)
                value.SetReal(-value.m_fReal);
            else
                return false;
            return true;
        case SExprToken::opADD:
            return IsNumber(value);
        case SExprToken::opNOT:
            if (!IsNumber(value))
                return false;
            value.SetInt(AsReal(value) == 0.0 ? 1 : 0);
            return true;
        default:
            if (value.m_nType != etINTEGER)
                return false;
            value.SetInt(~value.m_nInt);
            return true;
        }
    }

    // Advances to the next token. A token just read is the pending value of a value token; the
    // first call of an evaluation reads the first token. The value of a value or name token is
    // put into `value`; false when the token fails (or the name's text does not type).
    bool Next(SExprValue& value)
    {
        if (m_bStarted)
        {
            // END and FAIL are never stepped past. As every token list ends with one of them,
            // m_nCurrent stays inside the list however often Next is called.
            if (m_aTokens[m_nCurrent].m_nKind != SExprToken::tkEND &&
                m_aTokens[m_nCurrent].m_nKind != SExprToken::tkFAIL)
                ++m_nCurrent;
        }
        m_bStarted = true;
        const SExprToken& token = m_aTokens[m_nCurrent];
        // Messages were collected while tokenising and go out here, so they appear again at each
        // evaluation that reads the token, in skipped operands too.
        for (const std::string& sMessage : token.m_asMessages)
            m_Host.ReportExprMessage(sMessage);
        switch (token.m_nKind)
        {
        case SExprToken::tkFAIL:
            return false;
        case SExprToken::tkVALUE:
            value.m_nType = token.m_Value.m_nType;
            value.m_nInt = token.m_Value.m_nInt;
            value.m_fReal = token.m_Value.m_fReal;
            // The text is copied only for a string. A number may leave old text behind in value,
            // so m_sText has meaning only together with etSTRING.
            if (value.m_nType == etSTRING)
                value.m_sText = token.m_Value.m_sText;
            return true;
        case SExprToken::tkNAME:
            return m_Host.LookupName(token, value);
        default:
            return true;
        }
    }

    const std::vector<SExprToken>& m_aTokens;
    IExprHost& m_Host;
    size_t m_nCurrent = 0;
    bool m_bStarted = false;
    // Above 0, operands are read but no operator is applied.
    int m_nSkip = 0;
    int m_nNesting = 0;
    // Where the token after a value puts what it reads: the loop looks at the token itself, and a
    // value there fails the evaluation.
    SExprValue m_Scratch;
};

void AddOperatorToken(std::vector<SExprToken>& aTokens, uint8_t nOperator)
{
    SExprToken& token = aTokens.emplace_back();
    token.m_nKind = SExprToken::tkOPERATOR;
    token.m_nOperator = nOperator;
}

} // namespace

namespace
{

// Unlike IsNumber, this looks at the token and says nothing of the type: a string literal is an
// operand too, and a name's type is known only once the host has looked it up.
bool IsOperand(const SExprToken& token)
{
    return token.m_nKind == SExprToken::tkVALUE || token.m_nKind == SExprToken::tkNAME;
}

// Reads an operand token as the evaluator's token reader does: its messages, then its value.
bool ReadOperand(const SExprToken& token, IExprHost& host, SExprValue& value)
{
    for (const std::string& sMessage : token.m_asMessages)
        host.ReportExprMessage(sMessage);
    if (token.m_nKind == SExprToken::tkNAME)
        return host.LookupName(token, value);
    value.m_nType = token.m_Value.m_nType;
    value.m_nInt = token.m_Value.m_nInt;
    value.m_fReal = token.m_Value.m_fReal;
    if (value.m_nType == etSTRING)
        value.m_sText = token.m_Value.m_sText;
    return true;
}

} // namespace

// The 32-bit FNV-1a hash. The cast to an unsigned byte matters: a negative char would be
// sign-extended and change the upper bits too.
uint32_t HashScriptName(std::string_view name)
{
    uint32_t nHash = 2166136261u;
    for (const char c : name)
        nHash = (nHash ^ static_cast<uint8_t>(c)) * 16777619u;
    return nHash;
}

// Judges only the start of the text: blanks, a sign, digits, and that no fraction or exponent
// follows. "12abc" passes, so a caller must check where its own reading stops.
bool IsIntegerText(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsWhiteSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i >= text.size() || !IsDigit(text[i]))
        return false;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    // "1.5" and "1e5" are left to the real reader. "0x1E" passes, because its run of decimal
    // digits ends at the "x".
    return i >= text.size() || (text[i] != '.' && text[i] != 'e' && text[i] != 'E');
}

// Gives a plain text the type it looks like: " 12" becomes an integer, "-1.5" a real, and "12abc"
// or "5 " stays a string with its blanks. False only for a text in the form of a number that is
// out of range.
bool ParseExprValueText(std::string_view text, SExprValue& value)
{
    value.m_sText.clear();
    if (text.empty())
    {
        value.m_nType = etSTRING;
        return true;
    }
    size_t i = 0;
    while (i < text.size() && IsWhiteSpace(text[i]))
        ++i;
    if (IsIntegerText(text))
    {
        bool bNegative = false;
        if (text[i] == '-' || text[i] == '+')
        {
            bNegative = text[i] == '-';
            ++i;
        }
        uint32_t nValue = 0;
        const bool bFits = ReadUnsignedAutoBase(text, i, nValue);
        // The number must reach the end of the text. "09" passes IsIntegerText, but octal reading
        // stops at the 9, so it becomes the string "09".
        if (i == text.size())
        {
            if (!bFits)
                return false;
            // The sign is applied in unsigned arithmetic, so "-2147483648" comes out right
            // although 2147483648 is no int32_t. A text up to 4294967295 is accepted and wraps:
            // that one gives -1.
            value.SetInt(Wrap(bNegative ? 0u - nValue : nValue));
            return true;
        }
        value.m_nType = etSTRING;
        value.m_sText.assign(text);
        return true;
    }
    // The sign is taken off by hand, since from_chars accepts no "+"; it is put back when the
    // value is set.
    size_t j = i;
    if (j < text.size() && (text[j] == '+' || text[j] == '-'))
        ++j;
    const size_t nLength = DecimalRealLength(text.substr(j));
    if (nLength > 0 && j + nLength == text.size())
    {
        double f = 0.0;
        if (!ReadDecimalReal(text.substr(j), f))
            return false;
        value.SetReal(text[i] == '-' ? -f : f);
        return true;
    }
    value.m_nType = etSTRING;
    value.m_sText.assign(text);
    return true;
}

void AppendIntText(int32_t nValue, std::string& sText)
{
    // The longest value, -2147483648, takes 11 characters. to_chars writes no terminating zero, so
    // the length comes from result.ptr.
    char acBuffer[16];
    const std::to_chars_result result = std::to_chars(acBuffer, acBuffer + sizeof(acBuffer), nValue);
    sText.append(acBuffer, result.ptr);
}

void AppendGeneralText(double fValue, std::string& sText)
{
    // General notation with 6 significant digits writes at most about 13 characters.
    char acBuffer[32];
    const std::to_chars_result result =
        std::to_chars(acBuffer, acBuffer + sizeof(acBuffer), fValue, std::chars_format::general, 6);
    if (result.ec == std::errc())
        sText.append(acBuffer, result.ptr);
}

// Marks a whole real as real: 2.0 is written "2.0", where AppendGeneralText gives "2". A text with
// a point or a letter, such as "1e+06" or "inf", is left alone.
void AppendRealText(double fValue, std::string& sText)
{
    const size_t nStart = sText.size();
    AppendGeneralText(fValue, sText);
    // The search starts at the part just added; a point already in sText must not count.
    for (size_t i = nStart; i < sText.size(); ++i)
        if (sText[i] == '.' || IsLetter(sText[i]))
            return;
    sText += ".0";
}

// Here a whole real loses its fraction: 2.0 gives "2", unlike the text CompareValues uses.
std::string ExprValueText(const SExprValue& value)
{
    std::string sText;
    switch (value.m_nType)
    {
    case etINTEGER:
        AppendIntText(value.m_nInt, sText);
        return sText;
    case etREAL:
        AppendGeneralText(value.m_fReal, sText);
        return sText;
    default:
        return value.m_sText;
    }
}

// nPos is the position just after the opening quote, and the result is where reading goes on:
// after the closing quote, at an unescaped line end, or at the end of the text. Either pointer may
// be null, so the same scan can be used just to find the end of a literal.
size_t ReadStringLiteral(std::string_view text, size_t nPos, std::string* psValue,
                         std::vector<std::string>* pMessages)
{
    while (nPos < text.size())
    {
        const char c = text[nPos];
        if (c == '"')
            return nPos + 1;
        // A line end closes the literal with a message and not a failure; what was read so far
        // remains its value.
        if (c == '\n' || c == '\r')
        {
            if (pMessages != nullptr)
                pMessages->push_back("EOL in string.");
            return nPos;
        }
        if (c != '\\')
        {
            if (psValue != nullptr)
                *psValue += c;
            ++nPos;
            continue;
        }
        ++nPos;
        if (nPos >= text.size())
        {
            if (pMessages != nullptr)
                pMessages->push_back("EOF in escape sequence.");
            return nPos;
        }
        const char e = text[nPos];
        if (e == '\n' || e == '\r')
        {
            // A line continuation: the line end and every blank after it are dropped.
            while (nPos < text.size() &&
                   (text[nPos] == '\n' || text[nPos] == '\r' || text[nPos] == ' ' || text[nPos] == '\t'))
                ++nPos;
            continue;
        }
        // An escape stands for its own character unless a case below replaces it. That covers the
        // quotes and the backslash, and also an unknown one: "\q" gives "q" and a message.
        char cValue = e;
        switch (e)
        {
        case 'a':
            cValue = 7;
            break;
        case 'b':
            cValue = 8;
            break;
        case 'f':
            cValue = 12;
            break;
        case 'n':
            cValue = 10;
            break;
        case 'r':
            cValue = 13;
            break;
        case 't':
            cValue = 9;
            break;
        case 'v':
            cValue = 11;
            break;
        case '"':
        case '\'':
        case '\\':
            break;
        default:
            if (pMessages != nullptr)
                pMessages->push_back(std::string("Unrecognized character escape sequence: '") + e + "'");
            break;
        }
        if (psValue != nullptr)
            *psValue += cValue;
        ++nPos;
    }
    return nPos;
}

// Besides tokenising, picks the short way for the commonest simple shapes. The END token is
// counted, so a lone operand has 2 tokens and "a + b" has 4. A negative number such as "-5" has 3
// and takes the general way.
CScriptExpression::CScriptExpression(std::string_view text)
{
    Tokenise(text);
    const size_t n = m_aTokens.size();
    const auto IsEnd = [this](size_t i) { return m_aTokens[i].m_nKind == SExprToken::tkEND; };
    if (n == 2 && IsOperand(m_aTokens[0]) && IsEnd(1))
        m_nShape = shOPERAND;
    else if (n == 4 && IsOperand(m_aTokens[0]) && IsOperand(m_aTokens[2]) && IsEnd(3) &&
             m_aTokens[1].m_nKind == SExprToken::tkOPERATOR && Precedence(m_aTokens[1].m_nOperator) >= 5)
        m_nShape = shBINARY;
}

// Reads the text to its end or to the first token that cannot be read. It reports nothing itself:
// a bad text shows as a FAIL or UNKNOWN token and fails when evaluated. Each way out leaves END or
// FAIL as the last token, which Next and the constructor depend on.
void CScriptExpression::Tokenise(std::string_view text)
{
    size_t i = 0;
    for (;;)
    {
        while (i < text.size() && IsWhiteSpace(text[i]))
            ++i;
        if (i >= text.size())
        {
            m_aTokens.emplace_back().m_nKind = SExprToken::tkEND;
            return;
        }
        const char c = text[i];
        // The zero at the end of the text matches no second character of an operator.
        const char n = i + 1 < text.size() ? text[i + 1] : '\0';
        // The integer test must come before the real one, which would accept "12" as well.
        // IsIntegerText also allows a sign, so signs are kept out here: in "a-1" the "-" must
        // become an operator, not part of the number.
        if (c != '+' && c != '-' && IsIntegerText(text.substr(i)))
        {
            SExprToken& token = m_aTokens.emplace_back();
            uint32_t nValue = 0;
            if (!ReadUnsignedAutoBase(text, i, nValue))
            {
                token.m_nKind = SExprToken::tkFAIL;
                return;
            }
            token.m_nKind = SExprToken::tkVALUE;
            // Literals up to 4294967295 are accepted and wrap, so 0xFFFFFFFF is -1.
            token.m_Value.SetInt(Wrap(nValue));
            continue;
        }
        if (const size_t nLength = DecimalRealLength(text.substr(i)); nLength > 0)
        {
            SExprToken& token = m_aTokens.emplace_back();
            double f = 0.0;
            if (!ReadDecimalReal(text.substr(i, nLength), f))
            {
                token.m_nKind = SExprToken::tkFAIL;
                return;
            }
            token.m_nKind = SExprToken::tkVALUE;
            token.m_Value.SetReal(f);
            i += nLength;
            continue;
        }
        if (c == '"')
        {
            SExprToken& token = m_aTokens.emplace_back();
            token.m_nKind = SExprToken::tkVALUE;
            token.m_Value.m_nType = etSTRING;
            i = ReadStringLiteral(text, i + 1, &token.m_Value.m_sText, &token.m_asMessages);
            continue;
        }
        if (IsNameStartChar(c))
        {
            const size_t nStart = i;
            while (i < text.size() && IsNameChar(text[i]))
                ++i;
            SExprToken& token = m_aTokens.emplace_back();
            token.m_nKind = SExprToken::tkNAME;
            token.m_sName.assign(text.substr(nStart, i - nStart));
            // Hash and slot are worked out once, with the token, and are at hand each time the
            // host looks the name up.
            token.m_nHash = HashScriptName(token.m_sName);
            // For a name that begins with these 8 characters, the number after them is kept in
            // m_nSlot.
            if (token.m_sName.compare(0, 8, "___stack") == 0)
                token.m_nSlot = CStr(token.m_sName.c_str() + 8).GetInt();
            continue;
        }
        uint8_t nOperator = SExprToken::opNONE;
        size_t nLength = 1;
        // Where two characters form an operator, the pair wins over the single one, so "<<" is one
        // shift and not two "<".
        switch (c)
        {
        case '!':
            nOperator = n == '=' ? SExprToken::opNE : SExprToken::opNOT;
            nLength = n == '=' ? 2 : 1;
            break;
        case '&':
            nOperator = n == '&' ? SExprToken::opAND : SExprToken::opBITAND;
            nLength = n == '&' ? 2 : 1;
            break;
        case '|':
            nOperator = n == '|' ? SExprToken::opOR : SExprToken::opBITOR;
            nLength = n == '|' ? 2 : 1;
            break;
        case '<':
            nOperator = n == '<' ? SExprToken::opSHL : (n == '=' ? SExprToken::opLE : SExprToken::opLT);
            nLength = n == '<' || n == '=' ? 2 : 1;
            break;
        case '>':
            nOperator = n == '>' ? SExprToken::opSHR : (n == '=' ? SExprToken::opGE : SExprToken::opGT);
            nLength = n == '>' || n == '=' ? 2 : 1;
            break;
        case '=':
            // A single "=" is no operator here; it leaves opNONE and becomes an unknown token.
            if (n == '=')
            {
                nOperator = SExprToken::opEQ;
                nLength = 2;
            }
            break;
        case '*':
            nOperator = SExprToken::opMUL;
            break;
        case '/':
            nOperator = SExprToken::opDIV;
            break;
        case '%':
            nOperator = SExprToken::opMOD;
            break;
        case '+':
            nOperator = SExprToken::opADD;
            break;
        case '-':
            nOperator = SExprToken::opSUB;
            break;
        case '^':
            nOperator = SExprToken::opBITXOR;
            break;
        case '~':
            nOperator = SExprToken::opCOMPLEMENT;
            break;
        case '?':
            nOperator = SExprToken::opQUESTION;
            break;
        case ':':
            nOperator = SExprToken::opCOLON;
            break;
        case '(':
            nOperator = SExprToken::opOPEN;
            break;
        case ')':
            nOperator = SExprToken::opCLOSE;
            break;
        case ',':
            nOperator = SExprToken::opCOMMA;
            break;
        case '$':
        case '[':
        case '{':
            m_aTokens.emplace_back().m_nKind = SExprToken::tkFAIL;
            return;
        default:
            break;
        }
        if (nOperator == SExprToken::opNONE)
        {
            // An unknown token fails wherever it is met, so nothing after it is ever read.
            m_aTokens.emplace_back().m_nKind = SExprToken::tkUNKNOWN;
            // Keeps the rule that a token list ends with END or FAIL.
            m_aTokens.emplace_back().m_nKind = SExprToken::tkFAIL;
            return;
        }
        AddOperatorToken(m_aTokens, nOperator);
        i += nLength;
    }
}

// Drops only the pointer kept on each token. Name, hash and slot depend on the text alone, so the
// expression can be evaluated again without tokenising it anew.
void CScriptExpression::ClearVariableLinks() const
{
    for (const SExprToken& token : m_aTokens)
        token.m_pVariable = nullptr;
}

bool CScriptExpression::Evaluate(IExprHost& host, SExprValue& value) const
{
    // What a failed read leaves is the empty string, as for the general evaluator.
    value.m_nType = etSTRING;
    value.m_nInt = 0;
    value.m_fReal = 0.0;
    value.m_sText.clear();
    if (m_nShape == shOPERAND)
        return ReadOperand(m_aTokens[0], host, value);
    // Follows the general evaluator's order: the left operand with its messages, then the right,
    // then the operator. A host therefore sees the same calls either way.
    if (m_nShape == shBINARY)
    {
        if (!ReadOperand(m_aTokens[0], host, value))
            return false;
        SExprValue right;
        if (!ReadOperand(m_aTokens[2], host, right))
            return false;
        return ApplyBinary(m_aTokens[1].m_nOperator, value, right);
    }
    // All the state of a run lives in this local object, so the expression itself stays const and
    // can be used again.
    CEvaluation evaluation(m_aTokens, host);
    return evaluation.Eval(-1, value);
}

// Tokenises the text on every call; code that evaluates the same text repeatedly can keep a
// CScriptExpression and call Evaluate on it.
bool EvalExpressionText(std::string_view text, IExprHost& host, SExprValue& value)
{
    const CScriptExpression expression(text);
    return expression.Evaluate(host, value);
}
