/*
 * Parses ARB vertex program text into a list of instructions, runs that list on the CPU for one
 * vertex at a time, and writes it out again as ARB text for OpenGL. Parsing resolves names to
 * indices, so running and writing never look a name up. Literal constants and parameter arrays sit
 * in tables on the program, and instructions refer to them by index. Running reports no errors and
 * relies on the bounds that parsing has checked. Two small helpers match Direct3D vertex
 * declarations to the attribute slots and float values that a program reads.
 */
#include "platform/d3d9/CVertexProgram.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace Platform
{

namespace
{

// One row for each opcode, shared by both directions: the parser looks up the name and takes the
// operand count and form from here, and Write takes the name back out. Run keeps room for three
// operands, so a larger m_nSources would need a bigger buffer there too.
struct SOpcodeInfo
{
    const char* m_pszName;
    uint8_t m_nSources;
    bool m_bScalar; // the source takes a one-component swizzle
};

// In the order of CVertexProgram's opcodes.
const SOpcodeInfo g_aOpcodes[] = {
    {"MOV", 1, false}, {"ADD", 2, false}, {"MUL", 2, false}, {"MAD", 3, false},
    {"DP3", 2, false}, {"DP4", 2, false}, {"ARL", 1, true},  {"MAX", 2, false},
    {"MIN", 2, false}, {"RSQ", 1, true},  {"RCP", 1, true},  {"EXP", 1, true},
    {"EX2", 1, true},  {"LIT", 1, false}, {"SGE", 2, false}, {"SLT", 2, false},
};

// The position of a letter is its component number, so the same string serves to parse (letter to
// number) and to write (number to letter).
const char g_acComponents[] = "xyzw";

// Gives 0 to 3 for x, y, z, w and -1 for other characters. The test for c != 0 is needed because
// strchr also finds the terminating zero, which would otherwise come back as component 4.
int ComponentOf(char c)
{
    const char* p = std::strchr(g_acComponents, c);
    return c != 0 && p ? static_cast<int>(p - g_acComponents) : -1;
}

} // namespace

// Each supported usage and index pair gets its own attribute slot, so two elements of a
// declaration share a slot only if they repeat the same pair. The second colour goes to 4 and
// texture coordinate set 3 to 11. Pairs without a slot give -1, which the caller has to test
// before using the result as an index.
int CVertexProgram::AttributeForUsage(uint8_t nUsage, uint8_t nUsageIndex)
{
    switch (nUsage)
    {
    case D3DDECLUSAGE_POSITION:
        return nUsageIndex == 0 ? 0 : -1;
    case D3DDECLUSAGE_BLENDWEIGHT:
        return nUsageIndex == 0 ? 1 : -1;
    case D3DDECLUSAGE_NORMAL:
        return nUsageIndex == 0 ? 2 : -1;
    case D3DDECLUSAGE_COLOR:
        return nUsageIndex < 2 ? 3 + nUsageIndex : -1;
    case D3DDECLUSAGE_FOG:
        return nUsageIndex == 0 ? 5 : -1;
    case D3DDECLUSAGE_BLENDINDICES:
        return nUsageIndex == 0 ? 6 : -1;
    case D3DDECLUSAGE_PSIZE:
        return nUsageIndex == 0 ? 7 : -1;
    case D3DDECLUSAGE_TEXCOORD:
        return nUsageIndex < 8 ? 8 + nUsageIndex : -1;
    default:
        break;
    }
    return -1;
}

// Expands one vertex element to four floats. The defaults 0, 0, 0, 1 are set first and each case
// overwrites just the components its type holds, so a FLOAT2 of (5, 6) becomes (5, 6, 0, 1). A
// type without a case leaves the defaults as they are.
void CVertexProgram::LoadElement(uint8_t nType, const uint8_t* pData, float afOut[4])
{
    afOut[0] = afOut[1] = afOut[2] = 0.0f;
    afOut[3] = 1.0f;
    switch (nType)
    {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_FLOAT3:
    case D3DDECLTYPE_FLOAT4:
        // The four float types have consecutive values, so their distance from FLOAT1 plus one is
        // the number of floats to copy. memcpy also copes with vertex data that is not aligned for
        // floats.
        std::memcpy(afOut, pData, (nType - D3DDECLTYPE_FLOAT1 + 1) * sizeof(float));
        break;
    case D3DDECLTYPE_D3DCOLOR:
        // A D3DCOLOR lies in memory as blue, green, red, alpha, so the first and third bytes
        // change places. The colour 0xFF804020 is stored as 20 40 80 FF and gives about (0.502,
        // 0.251, 0.125, 1).
        afOut[0] = pData[2] / 255.0f;
        afOut[1] = pData[1] / 255.0f;
        afOut[2] = pData[0] / 255.0f;
        afOut[3] = pData[3] / 255.0f;
        break;
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N:
    {
        // UBYTE4 keeps whole numbers from 0 to 255, as needed for indices, while the normalised
        // form scales them to the range 0 to 1.
        const float fScale = nType == D3DDECLTYPE_UBYTE4N ? 1.0f / 255.0f : 1.0f;
        for (int i = 0; i < 4; ++i)
        {
            afOut[i] = pData[i] * fScale;
        }
        break;
    }
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT4:
        // Shorts are converted without scaling, so -300 becomes -300.0. SHORT2 stops after two
        // components and keeps the default z and w.
        for (int i = 0; i < (nType == D3DDECLTYPE_SHORT2 ? 2 : 4); ++i)
        {
            int16_t n;
            std::memcpy(&n, pData + i * 2, sizeof(n));
            afOut[i] = static_cast<float>(n);
        }
        break;
    default:
        break;
    }
}

// The text is scanned character by character; every failure records the first message and
// makes the rest of the parse fail too.
class CVertexProgram::CParser
{
public:
    // The parser fills the given program directly and keeps the text pointer without copying, so
    // both must outlive it. The size is the number of program.env registers that the text may
    // name.
    CParser(CVertexProgram& program, const char* pszText, uint32_t nEnvironmentSize)
        : m_Program(program), m_pszText(pszText), m_nEnvironmentSize(nEnvironmentSize)
    {
    }

    bool Run(std::string* pError);

private:
    enum ESymbolKind
    {
        syATTRIBUTE,
        syPARAMETER, // a single parameter: m_Source says where it reads
        syARRAY,
        syTEMPORARY,
        syADDRESS,
        syOUTPUT,
    };

    // What a declared name stands for. m_Kind has no default, so each declaration sets it before
    // calling Declare. For an address register the index stays 0, since there can be just one.
    struct SSymbol
    {
        ESymbolKind m_Kind;
        int32_t m_nIndex = 0; // attribute, array, temporary or output
        SSource m_Source;     // a single parameter
    };

    // Returns false every time, so that a caller can record the message and leave in one
    // statement.
    bool Fail(const char* pszWhat);
    void SkipSpace();
    bool TryChar(char c);
    bool ExpectChar(char c);
    bool ReadIdentifier(std::string& out);
    bool PeekIdentifier(std::string& out);
    bool ReadInteger(int32_t& n);
    bool ReadFloat(float& f);
    bool ReadBinding(const char* pszSpace, const char* pszMember, int32_t& nIndex);
    bool ReadConstantVector(int32_t& nConstant);
    bool Declare(const std::string& sName, const SSymbol& symbol);
    // "<name> = <space>" of an ATTRIB or OUTPUT declaration; another space fails with pszWrongSpace.
    bool ReadDeclarationHead(std::string& sName, const char* pszSpace, const char* pszWrongSpace);
    bool ParseAttribute();
    bool ParseParameter();
    bool ParseArrayElements(std::vector<SArrayElement>& aElements);
    bool ParseTemporaries();
    bool ParseAddress();
    bool ParseOutputBinding(int32_t& nOutput);
    bool ParseOutput();
    bool ParseInstruction(int nOpcode);
    bool ParseDest(SDest& dest, bool bAddress);
    bool ParseSource(SSource& source, bool bScalar);
    bool ParseSwizzle(SSource& source, bool bScalar);

    CVertexProgram& m_Program;
    const char* m_pszText;
    // The next character to read. Look-ahead by one character is within bounds as long as the
    // current one is not the terminating zero, which is why the tests for ".." check the first dot
    // before the second.
    size_t m_nPos = 0;
    int m_nLine = 1;
    uint32_t m_nEnvironmentSize;
    std::map<std::string, SSymbol> m_Symbols;
    std::string m_sError;
};

// Keeps the first message, since a later one would come from a caller reacting to the same
// failure. The line number is the one the scan has reached, which may be past the start of the
// faulty statement when it spans several lines.
bool CVertexProgram::CParser::Fail(const char* pszWhat)
{
    if (m_sError.empty())
    {
        char szLine[32];
        std::snprintf(szLine, sizeof(szLine), "line %d: ", m_nLine);
        m_sError = std::string(szLine) + pszWhat;
    }
    return false;
}

// Skips blanks, line ends and comments. Line counting happens here alone, which works because
// names and numbers cannot contain a line end.
void CVertexProgram::CParser::SkipSpace()
{
    for (;;)
    {
        const char c = m_pszText[m_nPos];
        if (c == '\n')
        {
            ++m_nLine;
            ++m_nPos;
        }
        else if (c == ' ' || c == '\t' || c == '\r')
        {
            ++m_nPos;
        }
        else if (c == '#')
        {
            // Stops in front of the line end and leaves it to the next turn of the outer loop, so
            // that the line is counted. A comment on the last line stops at the terminating zero.
            while (m_pszText[m_nPos] != 0 && m_pszText[m_nPos] != '\n')
            {
                ++m_nPos;
            }
        }
        else
        {
            return;
        }
    }
}

// Takes the character if it comes next. When it does not, the blanks before it stay skipped, so a
// caller that wants to go back to the exact place must save the position and the line itself.
bool CVertexProgram::CParser::TryChar(char c)
{
    SkipSpace();
    if (m_pszText[m_nPos] != c)
    {
        return false;
    }
    ++m_nPos;
    return true;
}

bool CVertexProgram::CParser::ExpectChar(char c)
{
    if (TryChar(c))
    {
        return true;
    }
    char szWhat[32];
    std::snprintf(szWhat, sizeof(szWhat), "'%c' expected", c);
    return Fail(szWhat);
}

// Reads a name without taking it. Blanks are skipped for good, so the position is then at the
// name's first character and a caller accepts the name by adding its length. The result is empty
// when no name follows. The dollar sign counts as a letter, and a digit may not come first.
bool CVertexProgram::CParser::PeekIdentifier(std::string& out)
{
    SkipSpace();
    out.clear();
    size_t n = m_nPos;
    const char c = m_pszText[n];
    if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'))
    {
        return false;
    }
    while (std::isalnum(static_cast<unsigned char>(m_pszText[n])) || m_pszText[n] == '_' ||
           m_pszText[n] == '$')
    {
        out += m_pszText[n++];
    }
    return true;
}

bool CVertexProgram::CParser::ReadIdentifier(std::string& out)
{
    if (!PeekIdentifier(out))
    {
        return Fail("name expected");
    }
    m_nPos += out.size();
    return true;
}

// Reads an unsigned number. A sign is refused, so the callers need to test indices against an
// upper bound only.
bool CVertexProgram::CParser::ReadInteger(int32_t& n)
{
    SkipSpace();
    if (!std::isdigit(static_cast<unsigned char>(m_pszText[m_nPos])))
    {
        return Fail("number expected");
    }
    int64_t nValue = 0;
    while (std::isdigit(static_cast<unsigned char>(m_pszText[m_nPos])))
    {
        nValue = nValue * 10 + (m_pszText[m_nPos++] - '0');
        // Tested after every digit, so the 64-bit sum stays far from overflowing however long the
        // number is. 2147483647 is the largest value accepted.
        if (nValue > 0x7FFFFFFF)
        {
            return Fail("number too large");
        }
    }
    n = static_cast<int32_t>(nValue);
    return true;
}

// Collects the number in a string for strtod and keeps the sign apart, because blanks may stand
// between the sign and the digits. Forms such as "2", ".5", "3." and "1.5e-3" are accepted, while
// a lone dot is not.
bool CVertexProgram::CParser::ReadFloat(float& f)
{
    SkipSpace();
    bool bNegative = false;
    if (m_pszText[m_nPos] == '-' || m_pszText[m_nPos] == '+')
    {
        bNegative = m_pszText[m_nPos] == '-';
        ++m_nPos;
        SkipSpace();
    }
    // Digits, a fraction unless the dot starts "..", an exponent.
    std::string sNumber;
    auto digits = [&]()
    {
        while (std::isdigit(static_cast<unsigned char>(m_pszText[m_nPos])))
        {
            sNumber += m_pszText[m_nPos++];
        }
    };
    digits();
    if (m_pszText[m_nPos] == '.' && m_pszText[m_nPos + 1] != '.')
    {
        sNumber += m_pszText[m_nPos++];
        digits();
    }
    if (sNumber.empty() || sNumber == ".")
    {
        return Fail("number expected");
    }
    if (m_pszText[m_nPos] == 'e' || m_pszText[m_nPos] == 'E')
    {
        sNumber += m_pszText[m_nPos++];
        if (m_pszText[m_nPos] == '-' || m_pszText[m_nPos] == '+')
        {
            sNumber += m_pszText[m_nPos++];
        }
        // Remembers the length so that an exponent without digits, such as "1e" or "1e+", is
        // noticed. strtod would quietly read just the part before the e.
        const size_t nBefore = sNumber.size();
        digits();
        if (sNumber.size() == nBefore)
        {
            return Fail("exponent expected");
        }
    }
    const double d = std::strtod(sNumber.c_str(), nullptr);
    // The limit lies slightly below the largest float, so the conversion that follows cannot give
    // infinity. Values too small for a float are not refused and become zero or a denormal.
    if (!std::isfinite(d) || std::fabs(d) > 3.4e38)
    {
        return Fail("number out of range");
    }
    f = static_cast<float>(bNegative ? -d : d);
    return true;
}

// "<space>.<member>[n]", the space name already read.
bool CVertexProgram::CParser::ReadBinding(const char* pszSpace, const char* pszMember, int32_t& nIndex)
{
    std::string sMember;
    if (!ExpectChar('.') || !ReadIdentifier(sMember))
    {
        return false;
    }
    // The caller chooses the one member it supports, such as "attrib" for "vertex". Checking the
    // index range is left to the caller too, since the limits differ.
    if (sMember != pszMember)
    {
        return Fail((std::string(pszSpace) + "." + sMember + " is not supported").c_str());
    }
    return ExpectChar('[') && ReadInteger(nIndex) && ExpectChar(']');
}

// "{a[, b[, c[, d]]]}" after the brace, or a lone number; missing components are 0, 0, 1 as
// for the other vectors. A lone number is replicated.
bool CVertexProgram::CParser::ReadConstantVector(int32_t& nConstant)
{
    // The starting values fill in whatever the braces leave out: {1, 2} becomes (1, 2, 0, 1),
    // while a lone 3 becomes (3, 3, 3, 3).
    SConstant constant = {{0.0f, 0.0f, 0.0f, 1.0f}};
    if (TryChar('{'))
    {
        int n = 0;
        do
        {
            // Checked before reading, so that a fifth component is refused before it could be
            // stored past the end of the array.
            if (n == 4)
            {
                return Fail("more than four components");
            }
            if (!ReadFloat(constant.m_af[n++]))
            {
                return false;
            }
        } while (TryChar(','));
        if (!ExpectChar('}'))
        {
            return false;
        }
    }
    else
    {
        float f = 0.0f;
        if (!ReadFloat(f))
        {
            return false;
        }
        constant = {{f, f, f, f}};
    }
    // The index is taken before the push, so it names the new entry. Equal constants are not
    // merged, and each literal in the text adds an entry of its own.
    nConstant = static_cast<int32_t>(m_Program.m_aConstants.size());
    m_Program.m_aConstants.push_back(constant);
    return true;
}

bool CVertexProgram::CParser::Declare(const std::string& sName, const SSymbol& symbol)
{
    // ParseSource takes "vertex" and "program", and ParseDest takes "result", as bindings before
    // they look in the symbol table, so a symbol with such a name could never be reached.
    static const char* const s_apszReserved[] = {"vertex", "program", "result", "state", "fragment"};
    for (const char* pszReserved : s_apszReserved)
    {
        if (sName == pszReserved)
        {
            return Fail(("reserved name " + sName).c_str());
        }
    }
    // emplace leaves an existing entry alone and reports it, which makes the second declaration
    // fail. All kinds of symbol share one table, so a temporary and a parameter cannot have the
    // same name either.
    if (!m_Symbols.emplace(sName, symbol).second)
    {
        return Fail((sName + " declared twice").c_str());
    }
    return true;
}

bool CVertexProgram::CParser::ReadDeclarationHead(std::string& sName, const char* pszSpace,
                                                  const char* pszWrongSpace)
{
    std::string sSpace;
    if (!ReadIdentifier(sName) || !ExpectChar('=') || !ReadIdentifier(sSpace))
    {
        return false;
    }
    return sSpace == pszSpace ? true : Fail(pszWrongSpace);
}

// Declares a name for an attribute slot. The slot is not marked as used here. That happens in
// ParseSource, so an attribute that is declared but never read stays out of the mask.
bool CVertexProgram::CParser::ParseAttribute()
{
    std::string sName;
    SSymbol symbol;
    symbol.m_Kind = syATTRIBUTE;
    if (!ReadDeclarationHead(sName, "vertex", "only vertex.attrib[n] attributes are supported") ||
        !ReadBinding("vertex", "attrib", symbol.m_nIndex))
    {
        return false;
    }
    if (symbol.m_nIndex >= static_cast<int32_t>(MAX_ATTRIBUTES))
    {
        return Fail("attribute index out of range");
    }
    return Declare(sName, symbol) && ExpectChar(';');
}

// Appends the elements of a braced list in order. An element is a register, a range of registers
// or a literal, and a range is expanded at once: program.env[4..6] adds registers 4, 5 and 6.
// Afterwards each entry stands for exactly one vector, which lets the array be indexed directly.
bool CVertexProgram::CParser::ParseArrayElements(std::vector<SArrayElement>& aElements)
{
    if (!ExpectChar('{'))
    {
        return false;
    }
    do
    {
        std::string sSpace;
        if (PeekIdentifier(sSpace))
        {
            m_nPos += sSpace.size();
            int32_t nFirst = 0;
            std::string sMember;
            if (sSpace != "program" || !ExpectChar('.') || !ReadIdentifier(sMember) || sMember != "env")
            {
                return Fail("only program.env registers and constants may fill a parameter array");
            }
            if (!ExpectChar('[') || !ReadInteger(nFirst))
            {
                return false;
            }
            // A single register is treated as a range of one, so the bounds check and the loop
            // below serve both forms.
            int32_t nLast = nFirst;
            SkipSpace();
            if (m_pszText[m_nPos] == '.' && m_pszText[m_nPos + 1] == '.')
            {
                m_nPos += 2;
                if (!ReadInteger(nLast))
                {
                    return false;
                }
            }
            if (!ExpectChar(']'))
            {
                return false;
            }
            // The parser's integers are never negative, so the cast is harmless and testing the
            // last register covers the whole range. A reversed range such as [6..4] is refused.
            if (nLast < nFirst || static_cast<uint32_t>(nLast) >= m_nEnvironmentSize)
            {
                return Fail("program.env range out of bounds");
            }
            for (int32_t n = nFirst; n <= nLast; ++n)
            {
                aElements.push_back({false, n});
            }
        }
        else
        {
            int32_t nConstant = 0;
            if (!ReadConstantVector(nConstant))
            {
                return false;
            }
            aElements.push_back({true, nConstant});
        }
        // Tested after each list entry. A range can overshoot the limit before it is noticed, but
        // by no more than the size of the environment.
        if (aElements.size() > 1024)
        {
            return Fail("parameter array too long");
        }
    } while (TryChar(','));
    return ExpectChar('}');
}

bool CVertexProgram::CParser::ParseParameter()
{
    std::string sName;
    if (!ReadIdentifier(sName))
    {
        return false;
    }
    if (TryChar('['))
    {
        // -1 marks empty brackets, where the length comes from the list. A written size has to
        // match the number of elements after ranges are expanded, so [4] goes with
        // program.env[0..3].
        int32_t nSize = -1;
        SkipSpace();
        if (m_pszText[m_nPos] != ']' && !ReadInteger(nSize))
        {
            return false;
        }
        std::vector<SArrayElement> aElements;
        if (!ExpectChar(']') || !ExpectChar('=') || !ParseArrayElements(aElements))
        {
            return false;
        }
        if (nSize >= 0 && static_cast<size_t>(nSize) != aElements.size())
        {
            return Fail("parameter array size does not match its elements");
        }
        SSymbol symbol;
        symbol.m_Kind = syARRAY;
        // The index is taken before the array is added. If Declare fails afterwards, the array is
        // left behind, which does no harm because Parse then clears the whole program.
        symbol.m_nIndex = static_cast<int32_t>(m_Program.m_aArrays.size());
        m_Program.m_aArrays.push_back(std::move(aElements));
        return Declare(sName, symbol) && ExpectChar(';');
    }
    if (!ExpectChar('='))
    {
        return false;
    }
    SSymbol symbol;
    // A single parameter is just another name for a register or a constant. Its source is kept in
    // the symbol and copied into each instruction that uses it, so the name itself leaves no trace
    // in the parsed program.
    symbol.m_Kind = syPARAMETER;
    std::string sSpace;
    if (PeekIdentifier(sSpace))
    {
        m_nPos += sSpace.size();
        if (sSpace != "program")
        {
            return Fail("only program.env registers and constants may bind a parameter");
        }
        if (!ReadBinding("program", "env", symbol.m_Source.m_nIndex))
        {
            return false;
        }
        if (static_cast<uint32_t>(symbol.m_Source.m_nIndex) >= m_nEnvironmentSize)
        {
            return Fail("program.env register out of bounds");
        }
        symbol.m_Source.m_Kind = skEnvironment;
    }
    else
    {
        if (!ReadConstantVector(symbol.m_Source.m_nIndex))
        {
            return false;
        }
        symbol.m_Source.m_Kind = skConstant;
    }
    return Declare(sName, symbol) && ExpectChar(';');
}

// Handles a comma-separated list and numbers temporaries in the order they are declared, over all
// TEMP statements together. The limit is tested before the number is handed out because Run keeps
// its temporaries in an array of MAX_TEMPORARIES.
bool CVertexProgram::CParser::ParseTemporaries()
{
    do
    {
        std::string sName;
        if (!ReadIdentifier(sName))
        {
            return false;
        }
        if (m_Program.m_nTemporaries >= MAX_TEMPORARIES)
        {
            return Fail("too many temporaries");
        }
        SSymbol symbol;
        symbol.m_Kind = syTEMPORARY;
        symbol.m_nIndex = static_cast<int32_t>(m_Program.m_nTemporaries++);
        if (!Declare(sName, symbol))
        {
            return false;
        }
    } while (TryChar(','));
    return ExpectChar(';');
}

bool CVertexProgram::CParser::ParseAddress()
{
    std::string sName;
    if (!ReadIdentifier(sName))
    {
        return false;
    }
    // Run holds a single address value and Write declares a single address register, so a second
    // one would need changes in both.
    if (m_Program.m_bAddress)
    {
        return Fail("only one address register is supported");
    }
    m_Program.m_bAddress = true;
    SSymbol symbol;
    symbol.m_Kind = syADDRESS;
    return Declare(sName, symbol) && ExpectChar(';');
}

// The part after "result".
bool CVertexProgram::CParser::ParseOutputBinding(int32_t& nOutput)
{
    std::string sName;
    if (!ExpectChar('.') || !ReadIdentifier(sName))
    {
        return false;
    }
    if (sName == "position")
    {
        nOutput = ouPOSITION;
    }
    else if (sName == "fogcoord")
    {
        nOutput = ouFOG;
    }
    else if (sName == "color")
    {
        nOutput = ouCOLOR0;
        // ".primary" or ".secondary" may follow; a write mask may follow instead.
        const size_t nSaved = m_nPos;
        const int nSavedLine = m_nLine;
        std::string sWhich;
        if (TryChar('.') && PeekIdentifier(sWhich) && (sWhich == "primary" || sWhich == "secondary"))
        {
            m_nPos += sWhich.size();
            nOutput = sWhich == "primary" ? ouCOLOR0 : ouCOLOR1;
        }
        else
        {
            m_nPos = nSaved;
            m_nLine = nSavedLine;
        }
    }
    else if (sName == "texcoord")
    {
        // The set number is optional, and plain result.texcoord means set 0.
        int32_t nUnit = 0;
        if (TryChar('[') && (!ReadInteger(nUnit) || !ExpectChar(']')))
        {
            return false;
        }
        if (nUnit >= 8)
        {
            return Fail("texture coordinate set out of range");
        }
        nOutput = ouTEXCOORD0 + nUnit;
    }
    else
    {
        return Fail(("result." + sName + " is not supported").c_str());
    }
    return true;
}

bool CVertexProgram::CParser::ParseOutput()
{
    std::string sName;
    SSymbol symbol;
    symbol.m_Kind = syOUTPUT;
    return ReadDeclarationHead(sName, "result", "an output binds a result register") &&
           ParseOutputBinding(symbol.m_nIndex) && Declare(sName, symbol) && ExpectChar(';');
}

// Reads the destination and its write mask. bAddress tells whether the instruction is ARL.
// Attributes, parameters and arrays can be found by name but are refused, as they are read-only.
bool CVertexProgram::CParser::ParseDest(SDest& dest, bool bAddress)
{
    std::string sName;
    if (!ReadIdentifier(sName))
    {
        return false;
    }
    if (sName == "result")
    {
        dest.m_Kind = dkOutput;
        if (!ParseOutputBinding(dest.m_nIndex))
        {
            return false;
        }
    }
    else
    {
        auto it = m_Symbols.find(sName);
        if (it == m_Symbols.end())
        {
            return Fail(("unknown name " + sName).c_str());
        }
        switch (it->second.m_Kind)
        {
        case syTEMPORARY:
            dest.m_Kind = dkTemporary;
            break;
        case syOUTPUT:
            dest.m_Kind = dkOutput;
            break;
        case syADDRESS:
            dest.m_Kind = dkAddress;
            break;
        default:
            return Fail((sName + " cannot be written").c_str());
        }
        dest.m_nIndex = it->second.m_nIndex;
    }
    // Tested in both directions: ARL may write nothing but an address register, and the other
    // opcodes may not write one. Run depends on this, since it handles an address destination in
    // the ARL case alone.
    if ((dest.m_Kind == dkAddress) != bAddress)
    {
        return Fail(bAddress ? "ARL writes an address register" : "only ARL writes an address register");
    }
    // Without a mask the whole vector is written, or just x for an address register.
    dest.m_nMask = bAddress ? 1 : 0xF;
    SkipSpace();
    if (m_pszText[m_nPos] == '.')
    {
        ++m_nPos;
        std::string sMask;
        if (!ReadIdentifier(sMask))
        {
            return false;
        }
        uint8_t nMask = 0;
        int nLast = -1;
        for (char c : sMask)
        {
            const int n = ComponentOf(c);
            // One test refuses three mistakes. Letters must follow the order x, y, z, w, so "zx"
            // fails, a repeated letter fails, and an unknown letter gives -1, which is never above
            // the last one. "xz" passes and gives the mask 1 + 4 = 5.
            if (n <= nLast)
            {
                return Fail("bad write mask");
            }
            nMask |= static_cast<uint8_t>(1 << n);
            nLast = n;
        }
        if (bAddress && nMask != 1)
        {
            return Fail("an address register has only x");
        }
        dest.m_nMask = nMask;
    }
    if (dest.m_Kind == dkOutput && dest.m_nIndex == ouFOG && (dest.m_nMask & 0xE))
    {
        // The fog coordinate has one component; writes to the others are dropped.
        dest.m_nMask &= 1;
    }
    return true;
}

// Fills in which component each of the four lanes reads. Without a swizzle the source keeps the
// order it started with, but a scalar operand has to name its component.
bool CVertexProgram::CParser::ParseSwizzle(SSource& source, bool bScalar)
{
    SkipSpace();
    if (m_pszText[m_nPos] != '.')
    {
        return bScalar ? Fail("a scalar operand needs one component") : true;
    }
    ++m_nPos;
    std::string sSwizzle;
    if (!ReadIdentifier(sSwizzle))
    {
        return false;
    }
    if (sSwizzle.size() != 1 && (sSwizzle.size() != 4 || bScalar))
    {
        return Fail(bScalar ? "a scalar operand needs one component"
                            : "a swizzle has one or four components");
    }
    // A single letter is copied to all four lanes: ".w" becomes 3, 3, 3, 3 and ".yxzw" becomes 1,
    // 0, 2, 3. Scalar opcodes therefore find their value in lane 0, which is the one Run reads.
    for (size_t i = 0; i < 4; ++i)
    {
        const int n = ComponentOf(sSwizzle[sSwizzle.size() == 1 ? 0 : i]);
        if (n < 0)
        {
            return Fail("bad swizzle");
        }
        source.m_anSwizzle[i] = static_cast<uint8_t>(n);
    }
    return true;
}

// Reads one operand: a sign, then a literal, a direct binding or a declared name, then the
// swizzle. Names are replaced by what they stand for, so the result has one of the five source
// kinds that Run and WriteSource handle.
bool CVertexProgram::CParser::ParseSource(SSource& source, bool bScalar)
{
    SkipSpace();
    // The sign is stored as a flag and also applies to registers and vectors. For the literal -2
    // this means that the constant 2 is stored and negated when it is read.
    if (m_pszText[m_nPos] == '-' || m_pszText[m_nPos] == '+')
    {
        source.m_bNegate = m_pszText[m_nPos] == '-';
        ++m_nPos;
        SkipSpace();
    }
    std::string sName;
    // No name at this place means a literal, either braced or a lone number. It joins the same
    // table as the declared constants.
    if (!PeekIdentifier(sName))
    {
        source.m_Kind = skConstant;
        return ReadConstantVector(source.m_nIndex) && ParseSwizzle(source, bScalar);
    }
    m_nPos += sName.size();
    if (sName == "vertex")
    {
        source.m_Kind = skAttribute;
        if (!ReadBinding("vertex", "attrib", source.m_nIndex))
        {
            return false;
        }
        if (source.m_nIndex >= static_cast<int32_t>(MAX_ATTRIBUTES))
        {
            return Fail("attribute index out of range");
        }
    }
    else if (sName == "program")
    {
        source.m_Kind = skEnvironment;
        if (!ReadBinding("program", "env", source.m_nIndex))
        {
            return false;
        }
        if (static_cast<uint32_t>(source.m_nIndex) >= m_nEnvironmentSize)
        {
            return Fail("program.env register out of bounds");
        }
    }
    else
    {
        auto it = m_Symbols.find(sName);
        if (it == m_Symbols.end())
        {
            return Fail(sName == "result" ? "result registers cannot be read"
                                          : ("unknown name " + sName).c_str());
        }
        const SSymbol& symbol = it->second;
        switch (symbol.m_Kind)
        {
        case syATTRIBUTE:
            source.m_Kind = skAttribute;
            source.m_nIndex = symbol.m_nIndex;
            break;
        case syTEMPORARY:
            source.m_Kind = skTemporary;
            source.m_nIndex = symbol.m_nIndex;
            break;
        case syPARAMETER:
            source.m_Kind = symbol.m_Source.m_Kind;
            source.m_nIndex = symbol.m_Source.m_nIndex;
            break;
        case syARRAY:
        {
            const std::vector<SArrayElement>& aElements = m_Program.m_aArrays[symbol.m_nIndex];
            if (!ExpectChar('['))
            {
                return false;
            }
            std::string sAddress;
            // A name in the brackets is the address register and makes the element depend on the
            // vertex. A number is resolved now.
            if (PeekIdentifier(sAddress))
            {
                m_nPos += sAddress.size();
                auto address = m_Symbols.find(sAddress);
                std::string sComponent;
                if (address == m_Symbols.end() || address->second.m_Kind != syADDRESS)
                {
                    return Fail("address register expected");
                }
                if (!ExpectChar('.') || !ReadIdentifier(sComponent) || sComponent != "x")
                {
                    return Fail("an address register has only x");
                }
                int32_t nOffset = 0;
                // The sign is read separately because ReadInteger accepts none. Without a sign the
                // offset stays 0.
                const bool bPlus = TryChar('+');
                const bool bMinus = !bPlus && TryChar('-');
                if ((bPlus || bMinus) && !ReadInteger(nOffset))
                {
                    return false;
                }
                // The offsets the ARB form allows.
                if ((bPlus && nOffset > 63) || (bMinus && nOffset > 64))
                {
                    return Fail("relative offset out of range");
                }
                source.m_Kind = skRelative;
                source.m_nIndex = symbol.m_nIndex;
                source.m_nOffset = bMinus ? -nOffset : nOffset;
            }
            else
            {
                int32_t nElement = 0;
                if (!ReadInteger(nElement))
                {
                    return false;
                }
                if (static_cast<size_t>(nElement) >= aElements.size())
                {
                    return Fail("parameter array index out of bounds");
                }
                // With a fixed index the array drops out: element 2 of an array over
                // program.env[4..7] becomes a plain read of register 6. That keeps it a direct
                // read in the sense of ReadsDirectly.
                source.m_Kind = aElements[nElement].m_bConstant ? skConstant : skEnvironment;
                source.m_nIndex = aElements[nElement].m_nIndex;
            }
            if (!ExpectChar(']'))
            {
                return false;
            }
            break;
        }
        default:
            return Fail((sName + " cannot be read").c_str());
        }
    }
    if (source.m_Kind == skAttribute)
    {
        // Collects the slots that instructions really read, whether named directly or through an
        // ATTRIB name. The index was checked against MAX_ATTRIBUTES on both ways here.
        m_Program.m_dwAttributeMask |= 1u << source.m_nIndex;
    }
    return ParseSwizzle(source, bScalar);
}

bool CVertexProgram::CParser::ParseInstruction(int nOpcode)
{
    if (m_Program.m_aInstructions.size() >= MAX_INSTRUCTIONS)
    {
        return Fail("too many instructions");
    }
    const SOpcodeInfo& info = g_aOpcodes[nOpcode];
    // Clears the operands that the opcode does not use, so that every stored instruction has
    // defined contents.
    SInstruction instruction = {};
    instruction.m_Opcode = static_cast<EOpcode>(nOpcode);
    instruction.m_nSources = info.m_nSources;
    if (!ParseDest(instruction.m_Dest, nOpcode == opARL))
    {
        return false;
    }
    for (int i = 0; i < info.m_nSources; ++i)
    {
        if (!ExpectChar(',') || !ParseSource(instruction.m_aSources[i], info.m_bScalar))
        {
            return false;
        }
    }
    // Marks the output as written even if the mask covers only some of its components. Write looks
    // at these bits to decide which outputs need a default.
    if (instruction.m_Dest.m_Kind == dkOutput)
    {
        m_Program.m_dwOutputMask |= 1u << instruction.m_Dest.m_nIndex;
    }
    m_Program.m_aInstructions.push_back(instruction);
    return ExpectChar(';');
}

// Checks the header and then handles one statement per turn, chosen by its first word. Names have
// to be declared before they are used, because there is a single pass. Text after END is not
// looked at, and text that stops without END fails with "name expected".
bool CVertexProgram::CParser::Run(std::string* pError)
{
    bool bOk = true;
    // The header must be followed by a blank or the end of the text, so a longer version number
    // such as "!!ARBvp1.01" is refused. Reading the character at 10 is within bounds because the
    // first ten have just matched.
    if (std::strncmp(m_pszText, "!!ARBvp1.0", 10) != 0 ||
        (m_pszText[10] != 0 && !std::isspace(static_cast<unsigned char>(m_pszText[10]))))
    {
        bOk = Fail("\"!!ARBvp1.0\" expected");
    }
    m_nPos = 10;
    while (bOk)
    {
        std::string sWord;
        if (!ReadIdentifier(sWord))
        {
            bOk = false;
            break;
        }
        if (sWord == "END")
        {
            break;
        }
        if (sWord == "ATTRIB")
        {
            bOk = ParseAttribute();
        }
        else if (sWord == "PARAM")
        {
            bOk = ParseParameter();
        }
        else if (sWord == "TEMP")
        {
            bOk = ParseTemporaries();
        }
        else if (sWord == "ADDRESS")
        {
            bOk = ParseAddress();
        }
        else if (sWord == "OUTPUT")
        {
            bOk = ParseOutput();
        }
        else
        {
            int nOpcode = -1;
            // Opcode names are compared exactly, including their case. The position in the table
            // is the opcode itself, so the table and the enumeration must stay in step.
            for (size_t i = 0; i < sizeof(g_aOpcodes) / sizeof(g_aOpcodes[0]); ++i)
            {
                if (sWord == g_aOpcodes[i].m_pszName)
                {
                    nOpcode = static_cast<int>(i);
                }
            }
            bOk = nOpcode >= 0 ? ParseInstruction(nOpcode) : Fail((sWord + " is not supported").c_str());
        }
    }
    if (!bOk && pError)
    {
        *pError = m_sError.empty() ? std::string("bad program") : m_sError;
    }
    return bOk;
}

// Starts from an empty program, so an object can be parsed again without keeping anything old, and
// returns to empty on failure, so a half-read program is never left behind. pError may be null,
// and it is not touched on success.
bool CVertexProgram::Parse(const char* pszText, uint32_t nEnvironmentSize, std::string* pError)
{
    *this = CVertexProgram();
    if (!pszText)
    {
        if (pError)
        {
            *pError = "no program";
        }
        return false;
    }
    CParser parser(*this, pszText, nEnvironmentSize);
    if (!parser.Run(pError))
    {
        *this = CVertexProgram();
        return false;
    }
    return true;
}

// Runs the program for one vertex. aafAttributes is indexed by slot without a check and must have
// a row for each slot in the attribute mask. All registers live on the stack and the program is
// not changed, so nothing carries over from one vertex to the next.
void CVertexProgram::Run(const float (*aafAttributes)[4], const float (*pafEnvironment)[4],
                         uint32_t nEnvironment, SD3DProgramVertex& out) const
{
    static const float s_afZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Temporaries start at zero, so reading one before it is written gives a defined value.
    float aafTemps[MAX_TEMPORARIES][4] = {};
    float aafOutputs[ouCOUNT][4] = {};
    // What an output the program leaves alone gives (Write makes the device give the same).
    aafOutputs[ouPOSITION][3] = 1.0f;
    for (int i = 0; i < 4; ++i)
    {
        aafOutputs[ouCOLOR0][i] = 1.0f;
    }
    aafOutputs[ouFOG][0] = 1.0f;
    // Far outside every array, so that a wild address reads zeros.
    constexpr int32_t nInvalidAddress = -0x40000000;
    int32_t nAddress = 0;

    // Finds the vector that an operand names, then applies the swizzle and the sign. The result
    // goes into a copy, so the registers stay untouched.
    auto fetch = [&](const SSource& source, float afOut[4])
    {
        const float* pf = s_afZero;
        switch (source.m_Kind)
        {
        case skTemporary:
            pf = aafTemps[source.m_nIndex];
            break;
        case skAttribute:
            pf = aafAttributes[source.m_nIndex];
            break;
        case skEnvironment:
            // Parsing checked the index against the size it was given. The caller may pass fewer
            // registers here, and those beyond the end read as zeros.
            pf = static_cast<uint32_t>(source.m_nIndex) < nEnvironment ? pafEnvironment[source.m_nIndex]
                                                                       : s_afZero;
            break;
        case skConstant:
            pf = m_aConstants[source.m_nIndex].m_af;
            break;
        case skRelative:
        {
            const std::vector<SArrayElement>& aElements = m_aArrays[source.m_nIndex];
            // The index is known only now, so it is checked against the array. With address 3 and
            // offset -4 it is -1, no element is chosen, and the operand reads as zeros.
            const int64_t n = static_cast<int64_t>(nAddress) + source.m_nOffset;
            if (n >= 0 && n < static_cast<int64_t>(aElements.size()))
            {
                const SArrayElement& element = aElements[static_cast<size_t>(n)];
                if (element.m_bConstant)
                {
                    pf = m_aConstants[element.m_nIndex].m_af;
                }
                else if (static_cast<uint32_t>(element.m_nIndex) < nEnvironment)
                {
                    pf = pafEnvironment[element.m_nIndex];
                }
            }
            break;
        }
        }
        for (int i = 0; i < 4; ++i)
        {
            const float f = pf[source.m_anSwizzle[i]];
            afOut[i] = source.m_bNegate ? -f : f;
        }
    };

    for (const SInstruction& instruction : m_aInstructions)
    {
        // All operands are copied before anything is written, since the destination may also be a
        // source. For ADD r, r.yxzw, r with r = (1, 2, ...) both x and y become 3. Writing x in
        // place first would make y 5.
        float aafIn[3][4];
        for (int i = 0; i < instruction.m_nSources; ++i)
        {
            fetch(instruction.m_aSources[i], aafIn[i]);
        }
        const float* a = aafIn[0];
        const float* b = aafIn[1];
        const float* c = aafIn[2];
        float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        auto replicate = [&r](float f) { r[0] = r[1] = r[2] = r[3] = f; };
        switch (instruction.m_Opcode)
        {
        case opMOV:
            std::memcpy(r, a, sizeof(r));
            break;
        case opADD:
            for (int i = 0; i < 4; ++i)
            {
                r[i] = a[i] + b[i];
            }
            break;
        case opMUL:
            for (int i = 0; i < 4; ++i)
            {
                r[i] = a[i] * b[i];
            }
            break;
        case opMAD:
            for (int i = 0; i < 4; ++i)
            {
                r[i] = a[i] * b[i] + c[i];
            }
            break;
        case opDP3:
            replicate(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
            break;
        case opDP4:
            replicate(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]);
            break;
        case opARL:
        {
            const float f = std::floor(a[0]);
            // Converting a float that does not fit an int is undefined, so large values are caught
            // before the cast. A NaN fails both comparisons and also ends up as the invalid
            // address. Otherwise the value is rounded down, so -2.5 gives -3.
            nAddress = f >= -1.0e6f && f <= 1.0e6f ? static_cast<int32_t>(f) : nInvalidAddress;
            // Skips the common write at the end of the loop, which knows just temporaries and
            // outputs.
            continue;
        }
        case opMAX:
            for (int i = 0; i < 4; ++i)
            {
                // When either side is a NaN the comparison is false and the second operand is
                // taken. MIN behaves the same way.
                r[i] = a[i] > b[i] ? a[i] : b[i];
            }
            break;
        case opMIN:
            for (int i = 0; i < 4; ++i)
            {
                r[i] = a[i] < b[i] ? a[i] : b[i];
            }
            break;
        case opRSQ:
            // The sign is ignored, so -4 gives 0.5. Zero gives infinity, as it does for RCP, and
            // no error is raised.
            replicate(1.0f / std::sqrt(std::fabs(a[0])));
            break;
        case opRCP:
            replicate(1.0f / a[0]);
            break;
        case opEXP:
        {
            // Splits the power into a whole and a fractional part. For 2.5 the result is (4, 0.5,
            // about 5.657, 1). Rounding down keeps the fraction at or above zero for negative
            // input: -1.25 splits into -2 and 0.75.
            const float fFloor = std::floor(a[0]);
            r[0] = std::exp2(fFloor);
            r[1] = a[0] - fFloor;
            r[2] = std::exp2(a[0]);
            r[3] = 1.0f;
            break;
        }
        case opEX2:
            replicate(std::exp2(a[0]));
            break;
        case opLIT:
        {
            // Lighting terms: x is the diffuse dot product, y the specular one and w the exponent.
            // The input (0.5, 0.8, 0, 2) gives (1, 0.5, 0.64, 1).
            const float fDiffuse = a[0] > 0.0f ? a[0] : 0.0f;
            const float fSpecular = a[1] > 0.0f ? a[1] : 0.0f;
            const float fPower = a[3] < -127.9961f ? -127.9961f : (a[3] > 127.9961f ? 127.9961f : a[3]);
            r[0] = 1.0f;
            r[1] = fDiffuse;
            // A surface turned away from the light gets no highlight, whatever y holds. The base
            // is clamped to zero or more above, so pow does not see a negative one.
            r[2] = a[0] > 0.0f ? std::pow(fSpecular, fPower) : 0.0f;
            r[3] = 1.0f;
            break;
        }
        case opSGE:
            for (int i = 0; i < 4; ++i)
            {
                r[i] = a[i] >= b[i] ? 1.0f : 0.0f;
            }
            break;
        case opSLT:
            for (int i = 0; i < 4; ++i)
            {
                r[i] = a[i] < b[i] ? 1.0f : 0.0f;
            }
            break;
        }
        // An output index points into aafOutputs by its ou value, the same numbering that the
        // output mask and OutputName use.
        float* pDest = instruction.m_Dest.m_Kind == dkTemporary ? aafTemps[instruction.m_Dest.m_nIndex]
                                                                : aafOutputs[instruction.m_Dest.m_nIndex];
        for (int i = 0; i < 4; ++i)
        {
            if (instruction.m_Dest.m_nMask & (1 << i))
            {
                pDest[i] = r[i];
            }
        }
    }

    std::memcpy(out.m_afPosition, aafOutputs[ouPOSITION], sizeof(out.m_afPosition));
    std::memcpy(out.m_afColor[0], aafOutputs[ouCOLOR0], sizeof(out.m_afColor[0]));
    std::memcpy(out.m_afColor[1], aafOutputs[ouCOLOR1], sizeof(out.m_afColor[1]));
    // Fog is a single value, so just the x component of its register is passed on.
    out.m_fFog = aafOutputs[ouFOG][0];
    for (int i = 0; i < 8; ++i)
    {
        std::memcpy(out.m_aafTexCoords[i], aafOutputs[ouTEXCOORD0 + i], sizeof(out.m_aafTexCoords[i]));
    }
}

const char* CVertexProgram::OutputName(int nOutput)
{
    // The order must match the ou values, because the output number is used as the index without a
    // check.
    static const char* const s_apszNames[ouCOUNT] = {
        "result.position",    "result.color.primary", "result.color.secondary", "result.fogcoord",
        "result.texcoord[0]", "result.texcoord[1]",   "result.texcoord[2]",     "result.texcoord[3]",
        "result.texcoord[4]", "result.texcoord[5]",   "result.texcoord[6]",     "result.texcoord[7]",
    };
    return s_apszNames[nOutput];
}

// A full mask is written as nothing, which means the same in the language. The mask 5 becomes
// ".xz".
void CVertexProgram::WriteMask(std::string& out, uint8_t nMask)
{
    if (nMask == 0xF)
    {
        return;
    }
    out += '.';
    for (int i = 0; i < 4; ++i)
    {
        if (nMask & (1 << i))
        {
            out += g_acComponents[i];
        }
    }
}

// Tells whether none of the given environment registers can be reached through a relative read.
// WriteSource can turn a direct read into an attribute read, but an array declaration still names
// program.env, so a register reached that way cannot be moved. The elements of the whole array
// count, as the address is not known here.
bool CVertexProgram::ReadsDirectly(uint32_t nBegin, uint32_t nCount) const
{
    for (const SInstruction& instruction : m_aInstructions)
    {
        for (int i = 0; i < instruction.m_nSources; ++i)
        {
            const SSource& source = instruction.m_aSources[i];
            if (source.m_Kind != skRelative)
            {
                continue;
            }
            for (const SArrayElement& element : m_aArrays[static_cast<size_t>(source.m_nIndex)])
            {
                const uint32_t nIndex = static_cast<uint32_t>(element.m_nIndex);
                // Subtracting instead of adding nBegin and nCount avoids an overflow, and the test
                // before it prevents a wrap below zero. With begin 10 and count 4, register 13 is
                // inside and 14 is outside.
                if (!element.m_bConstant && nIndex >= nBegin && nIndex - nBegin < nCount)
                {
                    return false;
                }
            }
        }
    }
    return true;
}

// Writes one operand under generated names. With pRegisters given, environment registers in its
// range are written as the vertex attributes that take their place: with begin 10, register 11
// uses m_anAttributes[1]. A null pointer leaves all of them as they are.
void CVertexProgram::WriteSource(std::string& out, const SSource& source, const char* pszAddress,
                                 const SAttributeRegisters* pRegisters)
{
    char szBuffer[64];
    if (source.m_bNegate)
    {
        out += '-';
    }
    switch (source.m_Kind)
    {
    case skTemporary:
        std::snprintf(szBuffer, sizeof(szBuffer), "_t%d", source.m_nIndex);
        break;
    case skAttribute:
        std::snprintf(szBuffer, sizeof(szBuffer), "vertex.attrib[%d]", source.m_nIndex);
        break;
    case skEnvironment:
    {
        const uint32_t nIndex = static_cast<uint32_t>(source.m_nIndex);
        if (pRegisters && nIndex >= pRegisters->m_nBegin &&
            nIndex - pRegisters->m_nBegin < pRegisters->m_nCount)
        {
            std::snprintf(szBuffer, sizeof(szBuffer), "vertex.attrib[%d]",
                          pRegisters->m_anAttributes[nIndex - pRegisters->m_nBegin]);
        }
        else
        {
            std::snprintf(szBuffer, sizeof(szBuffer), "program.env[%d]", source.m_nIndex);
        }
        break;
    }
    case skConstant:
        std::snprintf(szBuffer, sizeof(szBuffer), "_k%d", source.m_nIndex);
        break;
    case skRelative:
        // The sign is written apart from the number, so an offset of -3 gives "- 3" and no offset
        // gives "+ 0".
        std::snprintf(szBuffer, sizeof(szBuffer), "_p%d[%s.x %c %d]", source.m_nIndex, pszAddress,
                      source.m_nOffset < 0 ? '-' : '+', std::abs(source.m_nOffset));
        break;
    }
    out += szBuffer;
    const uint8_t* s = source.m_anSwizzle;
    // The natural order needs no swizzle and is left out.
    if (s[0] == 0 && s[1] == 1 && s[2] == 2 && s[3] == 3)
    {
        return;
    }
    out += '.';
    // Four equal components are written as one letter. For scalar opcodes this form is required,
    // as ParseSwizzle refuses four letters there.
    if (s[0] == s[1] && s[1] == s[2] && s[2] == s[3])
    {
        out += g_acComponents[s[0]];
        return;
    }
    for (int i = 0; i < 4; ++i)
    {
        out += g_acComponents[s[i]];
    }
}

std::string CVertexProgram::Write(uint32_t nClipRegister) const
{
    return Write(nClipRegister, nullptr);
}

// Writes the declarations first, then the instructions, then the additions for clipping.
// Constants, arrays, temporaries and the address register are numbered as in the tables, and the
// names of the source text are not kept.
std::string CVertexProgram::Write(uint32_t nClipRegister, const SAttributeRegisters* pRegisters) const
{
    std::string out = "!!ARBvp1.0\n";
    char szBuffer[160];
    // Register 0 stands for no clip adjustment, so it cannot serve as the first of the two clip
    // registers.
    const bool bClip = nClipRegister > 0;
    for (size_t i = 0; i < m_aConstants.size(); ++i)
    {
        const float* pf = m_aConstants[i].m_af;
        // Nine significant digits are enough to get exactly the same float back when the text is
        // read.
        std::snprintf(szBuffer, sizeof(szBuffer), "PARAM _k%zu = {%.9g, %.9g, %.9g, %.9g};\n", i, pf[0],
                      pf[1], pf[2], pf[3]);
        out += szBuffer;
    }
    for (size_t i = 0; i < m_aArrays.size(); ++i)
    {
        const std::vector<SArrayElement>& aElements = m_aArrays[i];
        std::snprintf(szBuffer, sizeof(szBuffer), "PARAM _p%zu[%zu] = {", i, aElements.size());
        out += szBuffer;
        // Runs of consecutive registers are written as ranges.
        for (size_t n = 0; n < aElements.size();)
        {
            out += n == 0 ? " " : ", ";
            if (aElements[n].m_bConstant)
            {
                // The values are written out in place, even though the same constant is also
                // declared as a _k parameter above.
                const float* pf = m_aConstants[aElements[n].m_nIndex].m_af;
                std::snprintf(szBuffer, sizeof(szBuffer), "{%.9g, %.9g, %.9g, %.9g}", pf[0], pf[1], pf[2],
                              pf[3]);
                ++n;
            }
            else
            {
                // Extends the run while the next element is a register whose number is one higher.
                // The registers 4, 5, 6, 9 become program.env[4..6], program.env[9..9]. The order
                // and number of elements stay the same, so relative indices remain valid.
                size_t nEnd = n + 1;
                while (nEnd < aElements.size() && !aElements[nEnd].m_bConstant &&
                       aElements[nEnd].m_nIndex == aElements[nEnd - 1].m_nIndex + 1)
                {
                    ++nEnd;
                }
                std::snprintf(szBuffer, sizeof(szBuffer), "program.env[%d..%d]", aElements[n].m_nIndex,
                              aElements[nEnd - 1].m_nIndex);
                n = nEnd;
            }
            out += szBuffer;
        }
        out += " };\n";
    }
    for (uint32_t i = 0; i < m_nTemporaries; ++i)
    {
        std::snprintf(szBuffer, sizeof(szBuffer), "TEMP _t%u;\n", i);
        out += szBuffer;
    }
    if (bClip)
    {
        // The position goes through a temporary because the final step has to read it, and a
        // result register cannot be read.
        out += "TEMP _position, _positionW;\n";
    }
    if (m_bAddress)
    {
        out += "ADDRESS _a;\n";
    }
    for (const SInstruction& instruction : m_aInstructions)
    {
        out += g_aOpcodes[instruction.m_Opcode].m_pszName;
        out += ' ';
        const SDest& dest = instruction.m_Dest;
        switch (dest.m_Kind)
        {
        case dkTemporary:
            std::snprintf(szBuffer, sizeof(szBuffer), "_t%d", dest.m_nIndex);
            out += szBuffer;
            break;
        case dkOutput:
            // Every write to the position is redirected, including partial ones, so that the
            // adjustment at the end sees the complete value.
            out += bClip && dest.m_nIndex == ouPOSITION ? "_position" : OutputName(dest.m_nIndex);
            break;
        case dkAddress:
            out += "_a";
            break;
        }
        WriteMask(out, dest.m_nMask);
        for (int i = 0; i < instruction.m_nSources; ++i)
        {
            out += ", ";
            WriteSource(out, instruction.m_aSources[i], "_a", pRegisters);
        }
        out += ";\n";
    }
    if (bClip)
    {
        // The values Run gives outputs the program leaves alone; OpenGL leaves them undefined.
        if (!(m_dwOutputMask & (1u << ouCOLOR0)))
        {
            out += "MOV result.color.primary, {1, 1, 1, 1};\n";
        }
        if (!(m_dwOutputMask & (1u << ouCOLOR1)))
        {
            out += "MOV result.color.secondary, {0, 0, 0, 0};\n";
        }
        if (!(m_dwOutputMask & (1u << ouFOG)))
        {
            out += "MOV result.fogcoord.x, {1, 1, 1, 1};\n";
        }
    }
    // Comes after all instructions, when the position is final. A program that never writes the
    // position gets no adjustment, as _position would hold nothing.
    if (bClip && (m_dwOutputMask & (1u << ouPOSITION)))
    {
        // Computes position * env[n] + position.w * env[n + 1], where n is nClipRegister. Because
        // the second term is scaled by w, it becomes a constant shift after the division by w.
        // With x = 2, w = 2, a scale of 1 and a shift of 0.5, x becomes 3, and after the division
        // 1 has moved to 1.5.
        std::snprintf(szBuffer, sizeof(szBuffer),
                      "MUL _positionW, _position.w, program.env[%u];\n"
                      "MAD result.position, _position, program.env[%u], _positionW;\n",
                      nClipRegister + 1, nClipRegister);
        out += szBuffer;
    }
    out += "END\n";
    return out;
}

} // namespace Platform
