#pragma once

// A vertex program in the ARB text form ("!!ARBvp1.0 ... END"), parsed once into a list of
// instructions that every device shares: the OpenGL device compiles the program as Write gives
// it back (with its own last instructions for the clip-space conversion), the null device and the
// tests run it on the processor with Run. Both devices refuse the same texts, so a program that
// one device takes runs on the other too.
//
// The subset understood:
// - declarations ATTRIB (vertex.attrib[n] only: the devices feed declaration elements as generic
//   attributes, see AttributeForUsage), PARAM (program.env[n], program.env[a..b] in arrays,
//   literal constants), TEMP, ADDRESS (one register), OUTPUT;
// - instructions MOV, ADD, MUL, MAD, DP3, DP4, ARL, MAX, MIN, RSQ, RCP, EXP, EX2, LIT, SGE, SLT
//   with negation, one- and four-component swizzles, write masks and relative addressing into a
//   parameter array ("c[A0.x + 22]");
// - outputs result.position, result.color (primary and secondary), result.fogcoord and
//   result.texcoord[0..7].
// Anything else is refused with a message, as is an instruction that reads a result register.
//
// Reads outside a parameter array or beyond the environment given to Run give (0, 0, 0, 0): a
// program can never read outside its memory, whatever its address register holds.
//
// Nothing here throws; Parse reports failure by returning false.

#include "platform/d3d9/D3D9.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Platform
{

class CVertexProgram
{
public:
    static constexpr uint32_t MAX_ATTRIBUTES = 16;
    static constexpr uint32_t MAX_TEMPORARIES = 32;
    static constexpr uint32_t MAX_INSTRUCTIONS = 256;

    // The generic attribute a declaration element feeds: position 0, blend weight 1, normal 2,
    // colour 0 and 1 3 and 4, fog 5, blend indices 6, point size 7, texture coordinates n 8 + n.
    // -1 for elements no program reads.
    static int AttributeForUsage(uint8_t nUsage, uint8_t nUsageIndex);
    // The four floats an element of the given type gives a program: missing components are 0
    // (y, z) and 1 (w); D3DCOLOR reads its B, G, R, A bytes as (R, G, B, A) / 255, so that the
    // blue byte lands in z and the green one in y.
    static void LoadElement(uint8_t nType, const uint8_t* pData, float afOut[4]);

    // False, with a message naming the line, for a text outside the subset or one that reads
    // program.env beyond nEnvironmentSize. The program is left empty then.
    bool Parse(const char* pszText, uint32_t nEnvironmentSize, std::string* pError);

    // Runs the program for one vertex: aafAttributes[n] is generic attribute n, pafEnvironment
    // holds nEnvironment registers.
    void Run(const float (*aafAttributes)[4], const float (*pafEnvironment)[4], uint32_t nEnvironment,
             SD3DProgramVertex& out) const;

    // The program in the ARB form again. With nClipRegister above 0 (the OpenGL device's form)
    // every write to result.position goes to a temporary instead, and the last instructions write
    // result.position = p x program.env[nClipRegister] + p.w x program.env[nClipRegister + 1]
    // (component by component), the device's own conversion of the clip space; colours and fog
    // the program leaves alone get the values Run gives them (white, black, 1).
    std::string Write(uint32_t nClipRegister) const;

    // Environment registers [m_nBegin, m_nBegin + m_nCount) read from generic attributes
    // instead: register m_nBegin + i from vertex.attrib[m_anAttributes[i]] (per-instance data).
    struct SAttributeRegisters
    {
        uint32_t m_nBegin = 0;
        uint32_t m_nCount = 0;
        uint8_t m_anAttributes[MAX_ATTRIBUTES] = {};
    };
    // Whether the program reads registers [nBegin, nBegin + nCount) only by their numbers, never
    // through the address register, so that Write may take them from attributes.
    bool ReadsDirectly(uint32_t nBegin, uint32_t nCount) const;
    std::string Write(uint32_t nClipRegister, const SAttributeRegisters* pRegisters) const;

    // Bit n: generic attribute n is read.
    uint32_t GetAttributeMask() const { return m_dwAttributeMask; }
    bool IsEmpty() const { return m_aInstructions.empty(); }

private:
    enum EOpcode : uint8_t
    {
        opMOV,
        opADD,
        opMUL,
        opMAD,
        opDP3,
        opDP4,
        opARL,
        opMAX,
        opMIN,
        opRSQ,
        opRCP,
        opEXP,
        opEX2,
        opLIT,
        opSGE,
        opSLT,
    };

    // Where a source operand reads from.
    enum ESourceKind : uint8_t
    {
        skTemporary,   // m_nIndex: temporary
        skAttribute,   // m_nIndex: generic attribute
        skEnvironment, // m_nIndex: program.env register
        skConstant,    // m_nIndex: literal constant
        skRelative,    // m_nIndex: parameter array, m_nOffset added to the address register
    };

    enum EOutput : uint8_t
    {
        ouPOSITION,
        ouCOLOR0,
        ouCOLOR1,
        ouFOG,
        ouTEXCOORD0,
        ouCOUNT = ouTEXCOORD0 + 8,
    };

    enum EDestKind : uint8_t
    {
        dkTemporary,
        dkOutput,
        dkAddress,
    };

    struct SSource
    {
        ESourceKind m_Kind = skTemporary;
        bool m_bNegate = false;
        uint8_t m_anSwizzle[4] = {0, 1, 2, 3};
        int32_t m_nIndex = 0;
        int32_t m_nOffset = 0;
    };

    struct SDest
    {
        EDestKind m_Kind = dkTemporary;
        uint8_t m_nMask = 0xF; // bit 0 x .. bit 3 w
        int32_t m_nIndex = 0;
    };

    struct SInstruction
    {
        EOpcode m_Opcode;
        uint8_t m_nSources;
        SDest m_Dest;
        SSource m_aSources[3];
    };

    // One element of a parameter array: an environment register or a literal constant.
    struct SArrayElement
    {
        bool m_bConstant;
        int32_t m_nIndex;
    };

    struct SConstant
    {
        float m_af[4];
    };

    class CParser;
    friend class CParser;

    static void WriteSource(std::string& out, const SSource& source, const char* pszAddress,
                            const SAttributeRegisters* pRegisters);
    static void WriteMask(std::string& out, uint8_t nMask);
    static const char* OutputName(int nOutput);

    std::vector<SInstruction> m_aInstructions;
    std::vector<std::vector<SArrayElement>> m_aArrays;
    std::vector<SConstant> m_aConstants;
    uint32_t m_nTemporaries = 0;
    uint32_t m_dwAttributeMask = 0;
    uint32_t m_dwOutputMask = 0;
    bool m_bAddress = false;
};

} // namespace Platform
