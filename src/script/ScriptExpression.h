#pragma once

// The expression evaluator of the mission scripts. Every value of a script is a text; an
// expression gives texts their numeric meaning while it is computed: "12" is an integer, "-0x10"
// the integer -16, "1.5" a real, "12 " and "12abc" strings. Integers are 32-bit and wrap; reals
// are doubles; a real becomes a text with six significant digits whenever an expression yields it.
//
// An expression text is split into tokens once (CScriptExpression) and computed from the tokens
// at every run; names are resolved through the host at every run, so a variable's text is typed
// anew at each use.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct SScriptVariable;

enum EExprType : int32_t
{
    etINTEGER = 0,
    etREAL = 1,
    etSTRING = 2,
};

struct SExprValue
{
    int32_t m_nType = etSTRING;
    int32_t m_nInt = 0;
    double m_fReal = 0.0;
    std::string m_sText;

    void SetInt(int32_t n)
    {
        m_nType = etINTEGER;
        m_nInt = n;
    }
    void SetReal(double f)
    {
        m_nType = etREAL;
        m_fReal = f;
    }
};

// The hash by which a script finds its variables (FNV-1a). The string hash of the name tables gives
// array elements ("a[0]" ... "a[99999]") a few thousand values in all; this one spreads them. In
// memory only.
uint32_t HashScriptName(std::string_view name);

// After leading white space and an optional sign, at least one digit followed by a character
// other than '.', 'e' and 'E' (the end of the text counts as such a character).
bool IsIntegerText(std::string_view text);
// Types a name's text: "" the empty string, an integer text (decimal, octal "0..", hexadecimal
// "0x..") whose whole text is consumed, a real in decimal notation, else a string. False when a
// number does not fit (beyond 32 bits, a real that overflows or underflows).
bool ParseExprValueText(std::string_view text, SExprValue& value);
// "%d" and "%g" (six significant digits), appended.
void AppendIntText(int32_t nValue, std::string& sText);
void AppendGeneralText(double fValue, std::string& sText);
// "%g", then ".0" when the text holds neither a '.' nor a letter: the text a real shows when it
// is compared with a string ("5.0").
void AppendRealText(double fValue, std::string& sText);
// The value as a text: an integer "%d", a real "%g", a string as it is.
std::string ExprValueText(const SExprValue& value);

// One token of an expression text.
struct SExprToken
{
    enum EKind : uint8_t
    {
        tkEND,     // the end of the text
        tkFAIL,    // a character that fails the token ("$", "[", "{"), a number that does not fit
        tkUNKNOWN, // a lone "=", any other character
        tkVALUE,   // a number or a string literal
        tkNAME,    // a name, looked up at every run
        tkOPERATOR,
    };
    enum EOperator : uint8_t
    {
        opNONE,
        opMUL,
        opDIV,
        opMOD,
        opADD,
        opSUB,
        opSHL,
        opSHR,
        opLT,
        opGT,
        opLE,
        opGE,
        opEQ,
        opNE,
        opBITAND,
        opBITXOR,
        opBITOR,
        opAND,
        opOR,
        opQUESTION,
        opCOLON,
        opNOT,
        opCOMPLEMENT,
        opOPEN,
        opCLOSE,
        opCOMMA,
    };

    uint8_t m_nKind = tkEND;
    uint8_t m_nOperator = opNONE;
    SExprValue m_Value;   // tkVALUE
    std::string m_sName;  // tkNAME
    uint32_t m_nHash = 0; // tkNAME: the name's hash, for the variable table
    // tkNAME: the depth of a "___stack<d>" slot name, -1 for a variable.
    int32_t m_nSlot = -1;
    // tkNAME: the variable the name found last time. Variables are never removed while the script
    // lives, so the pointer stays good; the host clears it with the variables.
    mutable SScriptVariable* m_pVariable = nullptr;
    // The string literal's messages ("EOL in string." ...), reported each time the token is read.
    std::vector<std::string> m_asMessages;
};

// What the evaluator asks of the script that runs it.
class IExprHost
{
public:
    // The value of a name, typed; false when its text does not type (a number beyond 32 bits).
    virtual bool LookupName(const SExprToken& token, SExprValue& value) = 0;
    // A message of a string literal, at the current line.
    virtual void ReportExprMessage(const std::string& sMessage) = 0;

protected:
    ~IExprHost() = default;
};

// One expression text split into tokens. The tokens end with tkEND, or with the first token that
// fails: the text after it is never read, as a computation stops there too.
class CScriptExpression
{
public:
    explicit CScriptExpression(std::string_view text);

    const std::vector<SExprToken>& GetTokens() const { return m_aTokens; }
    // Forgets the variables the names found (the script's variables were replaced).
    void ClearVariableLinks() const;

    // Computes the expression. False on failure; the value is then what the evaluation held (for
    // a failing binary operator its left operand). Text after a complete expression that begins
    // with ")" or "," is ignored.
    bool Evaluate(IExprHost& host, SExprValue& value) const;

    // An expression of one operand gives it and opNONE; of two operands around an operator that
    // needs no short-circuit, both and the operator. False for any other expression.
    bool GetSimpleForm(const SExprToken*& pLeft, uint8_t& nOperator, const SExprToken*& pRight) const
    {
        if (m_nShape == shGENERAL)
            return false;
        pLeft = &m_aTokens[0];
        nOperator = m_nShape == shBINARY ? m_aTokens[1].m_nOperator : uint8_t{SExprToken::opNONE};
        pRight = m_nShape == shBINARY ? &m_aTokens[2] : nullptr;
        return true;
    }

private:
    // Most expressions are one operand, or two operands around an operator that needs no
    // short-circuit ("i < 10", "s + i"); those are computed without the general evaluator, in the
    // same order of reads and with the same results.
    enum EShape : uint8_t
    {
        shGENERAL,
        shOPERAND,
        shBINARY,
    };

    void Tokenise(std::string_view text);

    std::vector<SExprToken> m_aTokens;
    uint8_t m_nShape = shGENERAL;
};

// A binary operator other than "&&", "||" and "?" on two integers, with the result Evaluate gives
// them; false where Evaluate fails (a division or remainder by 0) and for any other operator.
bool ApplyIntegerOperator(uint8_t nOperator, int32_t a, int32_t b, int32_t& nResult);

// Splits and computes a text in one go (tests, the fuzz target).
bool EvalExpressionText(std::string_view text, IExprHost& host, SExprValue& value);

// Reads a string literal after its opening quote, with the script's escapes. Returns the position
// after the literal; the text is appended to psValue when it is given, and each message to
// pMessages when it is given.
size_t ReadStringLiteral(std::string_view text, size_t nPos, std::string* psValue,
                         std::vector<std::string>* pMessages);
