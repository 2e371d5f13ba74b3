// The vertex program interpreter is the reference both devices are held to: its instructions must
// compute what the ARB form defines, refuse what the devices cannot run, and never read outside
// its registers whatever the address register holds.

#include "platform/d3d9/CVertexProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using Platform::CVertexProgram;

namespace
{

// Runs short ARB vertex program texts through CVertexProgram on the processor and compares the
// output registers with values worked out by hand. SProgramRun carries the inputs and outputs of a
// run, and RunBody wraps a body in the header and END, parses it for 16 environment registers and
// runs it at once, so the inputs have to be filled in before the call. Tests that need the error
// text of a refused program, the attribute mask or the written form call Parse, Write and Run
// themselves. The last test covers the static helpers that turn vertex elements into attribute
// values and numbers.
struct SProgramRun
{
    // Zeros by default, so a test sets just the registers its body reads.
    float m_aafAttributes[CVertexProgram::MAX_ATTRIBUTES][4] = {};
    float m_aafEnvironment[16][4] = {};
    // Starts as zeros too, so the defaults checked further down (position w = 1, white diffuse,
    // fog 1) have to be written by Run itself.
    SD3DProgramVertex m_Out = {};
};

// Runs "!!ARBvp1.0 <body> END" with attribute 0 = (a0) and env[0..] as given; the result is what
// the body left in result.position.
bool RunBody(const std::string& sBody, SProgramRun& run, std::string* pError = nullptr)
{
    CVertexProgram program;
    // 16 is the number of environment registers the text may name: env[15] is the last one
    // accepted. The joined string is a temporary that lives until Parse returns, so its c_str()
    // must not be kept.
    if (!program.Parse(("!!ARBvp1.0\n" + sBody + "\nEND\n").c_str(), 16, pError))
    {
        // A refused text leaves run as it was; the reason is in pError when the caller passed one.
        return false;
    }
    program.Run(run.m_aafAttributes, run.m_aafEnvironment, 16, run.m_Out);
    return true;
}

// A program body with the four components it has to leave in result.position. Components a write
// mask leaves out are expected at their defaults.
struct SInstructionCase
{
    const char* m_pszBody;
    float m_afExpected[4];
};

// Each body runs against the same three sources. MAD gives x = 1 * 4 + 2 = 6. DP3 sums 4 - 0.5 - 3
// = 0.5, and DP4 adds 0.5 * 2 for 1.5. EXP of 0.5 gives 2^0 = 1, the fraction 0.5 and 2^0.5 =
// 1.414. In the last case k[0] is the literal and k[1..2] are env[0..1], so x is 4 + 9 + 4 = 17.
TEST(CVertexProgram, InstructionsComputeTheArbResults)
{
    // Sources: env[0] = (1, -2, 3, 0.5), env[1] = (4, 0.25, -1, 2), attribute 0 = (2, 3, 4, 1).
    const SInstructionCase aCases[] = {
        {"MOV result.position, program.env[0];", {1, -2, 3, 0.5f}},
        {"ADD result.position, program.env[0], program.env[1];", {5, -1.75f, 2, 2.5f}},
        {"MUL result.position, program.env[0], program.env[1];", {4, -0.5f, -3, 1}},
        {"MAD result.position, program.env[0], program.env[1], vertex.attrib[0];", {6, 2.5f, 1, 2}},
        {"DP3 result.position, program.env[0], program.env[1];", {0.5f, 0.5f, 0.5f, 0.5f}},
        {"DP4 result.position, program.env[0], program.env[1];", {1.5f, 1.5f, 1.5f, 1.5f}},
        {"MAX result.position, program.env[0], program.env[1];", {4, 0.25f, 3, 2}},
        {"MIN result.position, program.env[0], program.env[1];", {1, -2, -1, 0.5f}},
        // RSQ takes the absolute value; RCP and the exponentials read one component.
        {"RSQ result.position, program.env[1].w;", {0.70710678f, 0.70710678f, 0.70710678f, 0.70710678f}},
        {"RSQ result.position, -program.env[1].x;", {0.5f, 0.5f, 0.5f, 0.5f}},
        {"RCP result.position, program.env[1].y;", {4, 4, 4, 4}},
        {"EX2 result.position, program.env[0].z;", {8, 8, 8, 8}},
        {"EXP result.position, program.env[1].w;", {4, 0, 4, 1}},
        {"EXP result.position, program.env[0].w;", {1, 0.5f, 1.41421356f, 1}},
        // LIT: (1, max(x, 0), x > 0 ? max(y, 0)^w : 0, 1).
        {"LIT result.position, {0.5, 4, 0, 2};", {1, 0.5f, 16, 1}},
        {"LIT result.position, {-0.5, 4, 0, 2};", {1, 0, 0, 1}},
        {"SGE result.position, program.env[0], {1, -3, 4, 0.5};", {1, 1, 0, 1}},
        {"SLT result.position, program.env[0], {1, -3, 4, 0.5};", {0, 0, 1, 0}},
        // Negation, swizzles and write masks.
        {"MOV result.position, -program.env[0].wzyx;", {-0.5f, -3, 2, -1}},
        {"MOV result.position, program.env[0].y;", {-2, -2, -2, -2}},
        {"MOV result.position.yw, program.env[1];", {0, 0.25f, 0, 2}},
        // Named declarations and arrays read the same registers.
        {"PARAM p = program.env[1]; PARAM k[] = { {9, 8, 7, 6}, program.env[0..1] };"
         "TEMP t; ADD t, p, k[0]; ADD result.position, t, k[2];",
         {17, 8.5f, 5, 10}},
    };
    for (const SInstructionCase& c : aCases)
    {
        // A new run for each case, so no output of one body can satisfy the next.
        SProgramRun run;
        const float afEnv0[4] = {1, -2, 3, 0.5f};
        const float afEnv1[4] = {4, 0.25f, -1, 2};
        const float afAttribute[4] = {2, 3, 4, 1};
        for (int i = 0; i < 4; ++i)
        {
            run.m_aafEnvironment[0][i] = afEnv0[i];
            run.m_aafEnvironment[1][i] = afEnv1[i];
            run.m_aafAttributes[0][i] = afAttribute[i];
        }
        std::string sError;
        // ASSERT rather than EXPECT: after a refused text the outputs would still be zeros and the
        // comparisons would mean nothing.
        ASSERT_TRUE(RunBody(c.m_pszBody, run, &sError)) << c.m_pszBody << ": " << sError;
        for (int i = 0; i < 4; ++i)
        {
            // A tolerance is needed because the roots in the table are rounded decimals and the
            // exponentials need not be exact.
            EXPECT_NEAR(run.m_Out.m_afPosition[i], c.m_afExpected[i], 1e-5f)
                << c.m_pszBody << " component " << i;
        }
    }
}

// Register i holds 10 + i in x, so the value read tells which register was used. Address 2.99 with
// offset 1 floors to 2 and reads a[3] = 13; address -0.5 with offset 1 floors to -1 and reads a[0]
// = 10, where truncation would have given a[1] = 11.
TEST(CVertexProgram, AddressRegisterFloorsAndNeverReadsOutsideItsArray)
{
    // ARL floors (-0.5 gives -1); relative reads past either end of the array give zeros.
    struct SCase
    {
        float m_fAddress;
        int m_nOffset;
        float m_fExpected;
    };
    // Converting 1e30 or NAN straight to an integer is undefined in C++, so these addresses must
    // be dealt with before any such conversion. Offset 63 is the largest used here; 64 is refused
    // as text in a later test.
    const SCase aCases[] = {
        {2.0f, 0, 12}, {2.99f, 1, 13}, {-0.5f, 1, 10},  {0.0f, 3, 13}, {3.0f, 1, 0},
        {-1.0f, 0, 0}, {1e30f, 0, 0},  {-1e30f, 63, 0}, {NAN, 0, 0},
    };
    for (const SCase& c : aCases)
    {
        SProgramRun run;
        for (int i = 0; i < 4; ++i)
        {
            run.m_aafEnvironment[i][0] = 10.0f + i;
        }
        run.m_aafAttributes[0][0] = c.m_fAddress;
        const std::string sBody = "PARAM a[] = { program.env[0..3] }; ADDRESS r; ARL r.x, vertex.attrib[0].x;"
                                  "MOV result.position, a[r.x + " +
                                  std::to_string(c.m_nOffset) + "];";
        ASSERT_TRUE(RunBody(sBody, run));
        // Exact comparison is right here: the values are small whole numbers and MOV copies them
        // unchanged.
        EXPECT_EQ(run.m_Out.m_afPosition[0], c.m_fExpected)
            << "address " << c.m_fAddress << " + " << c.m_nOffset;
    }
}

TEST(CVertexProgram, OutputsAndTheirDefaults)
{
    // The same run serves both programs below, so the second one starts with the outputs of the
    // first still in m_Out.
    SProgramRun run;
    run.m_aafAttributes[8][0] = 0.25f;
    run.m_aafAttributes[8][1] = 0.75f;
    ASSERT_TRUE(RunBody("OUTPUT o = result.texcoord[3]; MOV result.texcoord[0], vertex.attrib[8];"
                        "MOV o, {1, 2, 3, 4}; MOV result.color.secondary, {0.5, 0.5, 0.5, 0.5};",
                        run));
    EXPECT_EQ(run.m_Out.m_aafTexCoords[0][1], 0.75f);
    // Written through the name o, which stands for result.texcoord[3].
    EXPECT_EQ(run.m_Out.m_aafTexCoords[3][3], 4.0f);
    // Index 1 is the secondary colour and index 0 the primary one.
    EXPECT_EQ(run.m_Out.m_afColor[1][0], 0.5f);
    // Left alone: position (0, 0, 0, 1), white diffuse, no fog.
    EXPECT_EQ(run.m_Out.m_afPosition[3], 1.0f);
    EXPECT_EQ(run.m_Out.m_afColor[0][0], 1.0f);
    EXPECT_EQ(run.m_Out.m_fFog, 1.0f);

    // Fog takes the x component alone, so the 9s must not show up. The colour write masks out w,
    // which has to stay at the default of 1 while x drops to 0.
    ASSERT_TRUE(RunBody("MOV result.fogcoord, {0.25, 9, 9, 9}; MOV result.color.xyz, {0, 0, 0, 0};", run));
    EXPECT_EQ(run.m_Out.m_fFog, 0.25f);
    EXPECT_EQ(run.m_Out.m_afColor[0][0], 0.0f);
    EXPECT_EQ(run.m_Out.m_afColor[0][3], 1.0f) << "the write mask kept alpha";
}

TEST(CVertexProgram, RefusesWhatTheDevicesCannotRun)
{
    // Each body is wrapped like a normal program and must be refused for the reason beside it.
    // With 16 registers the valid range is env[0..15], so env[10..16] is one too far; an array of
    // four has a[3] as its last absolute index.
    const char* const apszBodies[] = {
        "SUB result.position, program.env[0], program.env[1];", // not in the subset
        "MOV result.position, result.color;",                   // reading an output
        "MOV result.position, program.env[16];",                // beyond the environment
        "PARAM a[] = { program.env[10..16] };",                 // the same, in an array
        "PARAM a[] = { program.env[0..3] }; ADDRESS r; MOV result.position, a[r.x + 64];", // offset
        "PARAM a[] = { program.env[0..3] }; MOV result.position, a[4];",                   // absolute index
        "RSQ result.position, program.env[0];",                                            // scalar operand
        "MOV result.position.yx, program.env[0];", // mask out of order
        "MOV result.position, program.env[0].xy;", // two-component swizzle
        "ADDRESS a; ADDRESS b;",                   // one address register
        "ADDRESS a; ARL a.y, program.env[0].x;",   // address has only x
        "TEMP t; ARL t.x, program.env[0].x;",      // ARL writes an address
        "ATTRIB p = vertex.position;",             // conventional attributes
        "ATTRIB p = vertex.attrib[16];",           // attribute range
        "TEMP t; TEMP t;",                         // declared twice
        "MOV result.position, unknown;",           // undeclared
        "OPTION ARB_position_invariant;",          // options
        "MOV result.position, {1, 2, 3, 4, 5};",   // five components
        "MOV result.position, program.env[0]",     // missing ';' then END
    };
    for (const char* pszBody : apszBodies)
    {
        CVertexProgram program;
        std::string sError;
        EXPECT_FALSE(program.Parse(("!!ARBvp1.0\n" + std::string(pszBody) + "\nEND\n").c_str(), 16, &sError))
            << pszBody;
        // A refusal has to come with a text, since that is what a caller can report.
        EXPECT_FALSE(sError.empty()) << pszBody;
        // Nothing parsed before the fault may remain, or a half-read program could be run.
        EXPECT_TRUE(program.IsEmpty());
    }
    // These calls pass no error string, so Parse must also cope with a null pointer there when it
    // refuses a text.
    CVertexProgram program;
    EXPECT_FALSE(program.Parse("!!ARBvp1.0\nMOV result.position, program.env[0];\n", 16, nullptr))
        << "no END";
    EXPECT_FALSE(program.Parse("!!ARBfp1.0\nEND\n", 16, nullptr));
    // A null text is refused, not read.
    EXPECT_FALSE(program.Parse(nullptr, 16, nullptr));
    std::string sError;
    EXPECT_FALSE(program.Parse("!!ARBvp1.0\n# comment\n\nFOO r;\nEND\n", 16, &sError));
    EXPECT_NE(sError.find("line 4"), std::string::npos) << sError;
    // No instructions at all is still a valid program, and a comment may follow the header on its
    // own line.
    EXPECT_TRUE(program.Parse("!!ARBvp1.0 # an empty program\nEND\n", 16, nullptr));
}

// Compares three programs: the parsed text, the text Write(0) makes of it, and the Write(6) form
// with two extra registers. With the inputs below pos is (0, 0.5, 1, 1), so a.x is 1 and MAD uses
// c[2] = (9, 10, 11, 12) less 0.25. That makes t = (-0.25, 4.75, 10.75, 11.75), and the position
// is (88.5, 4.75, 10.75, 11.75).
TEST(CVertexProgram, WrittenFormRunsTheSameAndAddsTheClipConversion)
{
    const char* pszText = "!!ARBvp1.0\n"
                          "ATTRIB pos = vertex.attrib[0];\n"
                          "PARAM c[] = { program.env[0..3], {0.5, 0.25, 2, 1} };\n"
                          "ADDRESS a;\n"
                          "TEMP t;\n"
                          "ARL a.x, pos.w;\n"
                          "MAD t, pos, c[a.x + 1], -c[4].y;\n"
                          "DP4 result.position.x, t, c[0];\n"
                          "MOV result.position.yzw, t;\n"
                          "MOV result.fogcoord.x, c[a.x - 1].z;\n"
                          "END\n";
    CVertexProgram original;
    ASSERT_TRUE(original.Parse(pszText, 8, nullptr));
    // Bit n stands for attribute n; this text reads attribute 0 alone, so the mask is 1.
    EXPECT_EQ(original.GetAttributeMask(), 1u);

    CVertexProgram rewritten;
    std::string sError;
    const std::string sWritten = original.Write(0);
    ASSERT_TRUE(rewritten.Parse(sWritten.c_str(), 8, &sError)) << sError << "\n" << sWritten;
    SProgramRun a;
    SProgramRun b;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            // Sixteen different values, 1 to 16, so a register or component mixed up in the
            // written text changes the result.
            a.m_aafEnvironment[i][j] = b.m_aafEnvironment[i][j] = 1.0f + i * 4 + j;
        }
        a.m_aafAttributes[0][i] = b.m_aafAttributes[0][i] = i == 3 ? 1.0f : 0.5f * i;
    }
    original.Run(a.m_aafAttributes, a.m_aafEnvironment, 8, a.m_Out);
    rewritten.Run(b.m_aafAttributes, b.m_aafEnvironment, 8, b.m_Out);
    for (int i = 0; i < 4; ++i)
    {
        // Exact equality: both programs are to do the same arithmetic on the same inputs.
        EXPECT_EQ(a.m_Out.m_afPosition[i], b.m_Out.m_afPosition[i]);
    }
    EXPECT_EQ(a.m_Out.m_fFog, b.m_Out.m_fFog);

    // The device form routes the position through env[6] and env[7] and fills the colours.
    const std::string sDevice = original.Write(6);
    EXPECT_NE(sDevice.find("program.env[6]"), std::string::npos);
    EXPECT_NE(sDevice.find("program.env[7]"), std::string::npos);
    EXPECT_NE(sDevice.find("result.color.primary"), std::string::npos);
    CVertexProgram device;
    ASSERT_TRUE(device.Parse(sDevice.c_str(), 8, &sError)) << sError << "\n" << sDevice;
    // Copied after b has run, so c has the same inputs while b keeps the unconverted position to
    // compare with.
    SProgramRun c = b;
    // The z pair turns Direct3D's depth range 0..w into OpenGL's -w..w through 2z - w. The offsets
    // are multiplied by w because the divide by w comes later.
    const float afScale[4] = {1, -1, 2, 1};
    const float afOffset[4] = {0.125f, 0.25f, -1, 0};
    for (int i = 0; i < 4; ++i)
    {
        c.m_aafEnvironment[6][i] = afScale[i];
        c.m_aafEnvironment[7][i] = afOffset[i];
    }
    device.Run(c.m_aafAttributes, c.m_aafEnvironment, 8, c.m_Out);
    const float* p = b.m_Out.m_afPosition;
    // With w = 11.75, x becomes 88.5 + 1.46875 = 89.96875, y becomes -4.75 + 2.9375 = -1.8125 and
    // z becomes 21.5 - 11.75 = 9.75.
    EXPECT_FLOAT_EQ(c.m_Out.m_afPosition[0], p[0] + p[3] * 0.125f);
    EXPECT_FLOAT_EQ(c.m_Out.m_afPosition[1], -p[1] + p[3] * 0.25f);
    EXPECT_FLOAT_EQ(c.m_Out.m_afPosition[2], 2 * p[2] - p[3]);
    EXPECT_FLOAT_EQ(c.m_Out.m_afPosition[3], p[3]);
}

TEST(CVertexProgram, ElementsLoadAsTheDevicesFeedThem)
{
    // A D3DCOLOR is stored B, G, R, A: the blue byte arrives in z, the green one in y.
    const uint8_t acColor[4] = {51, 102, 204, 255};
    float af[4];
    CVertexProgram::LoadElement(D3DDECLTYPE_D3DCOLOR, acColor, af);
    EXPECT_FLOAT_EQ(af[0], 204 / 255.0f);
    EXPECT_FLOAT_EQ(af[1], 102 / 255.0f);
    EXPECT_FLOAT_EQ(af[2], 51 / 255.0f);
    EXPECT_FLOAT_EQ(af[3], 1.0f);
    // Bone byte b scaled by 765.01 floors to 3 b for every byte value.
    for (int b = 0; b < 256; ++b)
    {
        const uint8_t acBones[4] = {uint8_t(b), 0, 0, 0};
        CVertexProgram::LoadElement(D3DDECLTYPE_D3DCOLOR, acBones, af);
        // A factor of exactly 765 could land just under a whole number after the rounding of b /
        // 255 and floor to one less. The extra 0.01 adds at most 0.01 in all, too little to reach
        // the next number: byte 255 gives 765.01 and floors to 765.
        EXPECT_EQ(std::floor(af[2] * 765.01f), 3.0f * b);
    }
    const float afPair[2] = {0.5f, -2.0f};
    // An element with fewer than four components is filled up from (0, 0, 0, 1), so z becomes 0
    // and w becomes 1.
    CVertexProgram::LoadElement(D3DDECLTYPE_FLOAT2, reinterpret_cast<const uint8_t*>(afPair), af);
    EXPECT_EQ(af[1], -2.0f);
    EXPECT_EQ(af[2], 0.0f);
    EXPECT_EQ(af[3], 1.0f);
    EXPECT_EQ(CVertexProgram::AttributeForUsage(D3DDECLUSAGE_BLENDINDICES, 0), 6);
    EXPECT_EQ(CVertexProgram::AttributeForUsage(D3DDECLUSAGE_TEXCOORD, 2), 10);
    // A usage that has no attribute gives -1, which must be tested before it is used as an index.
    EXPECT_EQ(CVertexProgram::AttributeForUsage(D3DDECLUSAGE_POSITIONT, 0), -1);
}

} // namespace
