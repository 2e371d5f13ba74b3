// Sizes of formats and vertex layouts that data files and buffer sizes depend on, and the
// texts of result codes.

#include "platform/d3d9/D3D9ErrorText.h"
#include "platform/d3d9/D3D9Formats.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Platform;

namespace
{

// Holds the format helpers to fixed tables: vertex strides and declarations derived from FVF
// codes, byte sizes and pitches of texture levels, mip counts, packed colours and the texts of
// result codes. The functions keep no state between calls, and each test goes through its own
// cases. Formats that are invalid or cannot be packed are covered too, by a size of 0 or a false
// result.
TEST(D3D9Formats, VertexFormatStrides)
{
    struct SCase
    {
        uint32_t m_dwFVF;
        uint32_t m_nStride;
    };
    // The layouts the game's buffers are sized for; 0 for formats that are not valid.
    const SCase aCases[] = {
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE, 16},
        {D3DFVF_XYZRHW | D3DFVF_TEX1, 24},
        {D3DFVF_XYZRHW | D3DFVF_TEX2, 32},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2, 36},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32},
        {D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), 24},
        {D3DFVF_XYZB2 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_NORMAL | D3DFVF_TEX1, 40},
        {D3DFVF_DIFFUSE, 0},
        {D3DFVF_XYZ | D3DFVF_LASTBETA_UBYTE4, 0},
        {D3DFVF_XYZ | 0x01000000, 0},
    };
    for (const SCase& test : aCases)
    {
        // The stride is the sum of the parts: XYZRHW 16 + DIFFUSE 4 + TEX1 8 = 28. XYZB2 is 12 + 2
        // * 4 = 20, and a normal of 12 and coordinates of 8 make 40. TEXCOORDSIZE3 turns the 8
        // bytes of a coordinate set into 12.
        EXPECT_EQ(GetFVFStride(test.m_dwFVF), test.m_nStride) << std::hex << test.m_dwFVF;
    }
}

TEST(D3D9Formats, DeclarationOfAVertexFormat)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    // The LASTBETA flag turns the second of the two blend values into packed indices, which leaves
    // one float weight at offset 12 and the indices at 16.
    ASSERT_TRUE(
        FVFToDeclaration(D3DFVF_XYZB2 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_NORMAL | D3DFVF_TEX1, &elements));
    // The model vertex: position, one weight, packed blend indices, normal, coordinates.
    const D3DVERTEXELEMENT9 aExpected[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                           {0, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
                                           {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_BLENDINDICES, 0},
                                           {0, 20, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                           {0, 32, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                           D3DDECL_END()};
    // The end marker counts as an element, so six are expected. A mismatch must stop the test, as
    // the loop below indexes aExpected by the size of elements.
    ASSERT_EQ(elements.size(), std::size(aExpected));
    for (size_t i = 0; i < elements.size(); ++i)
    {
        // The structure is two 16-bit and four 8-bit fields, 8 bytes without padding, so comparing
        // raw memory compares the fields.
        EXPECT_EQ(std::memcmp(&elements[i], &aExpected[i], sizeof(D3DVERTEXELEMENT9)), 0) << "element " << i;
    }
    // The vector still holds the layout from above; a refused format has to empty it.
    EXPECT_FALSE(FVFToDeclaration(D3DFVF_NORMAL, &elements));
    EXPECT_TRUE(elements.empty());
}

TEST(D3D9Formats, LevelSizes)
{
    struct SCase
    {
        D3DFORMAT m_Format;
        uint32_t m_nWidth;
        uint32_t m_nHeight;
        // 64 bits wide because the largest case, 65536 x 65536 at 8 bytes a pixel, is 2^35 bytes.
        uint64_t m_nBytes;
        uint32_t m_nPitch;
    };
    const SCase aCases[] = {
        {D3DFMT_DXT1, 4, 4, 8, 8},
        {D3DFMT_DXT1, 2, 2, 8, 8},
        {D3DFMT_DXT1, 1, 1, 8, 8},
        {D3DFMT_DXT5, 4, 4, 16, 16},
        {D3DFMT_DXT3, 10, 6, 96, 48},
        {D3DFMT_A8R8G8B8, 100, 60, 24000, 400},
        {D3DFMT_A4R4G4B4, 8, 8, 128, 16},
        {D3DFMT_R5G6B5, 3, 1, 6, 6},
        {D3DFMT_UNKNOWN, 4, 4, 0, 0},
        {D3DFMT_A16B16G16R16, 65536, 65536, 65536ull * 65536 * 8, 65536 * 8},
    };
    for (const SCase& test : aCases)
    {
        // Compressed sizes go by 4 x 4 blocks rounded up: DXT3 at 10 x 6 is 3 x 2 blocks of 16
        // bytes, 96 in all with a pitch of 48, and a 1 x 1 DXT1 level still takes a full block of
        // 8.
        EXPECT_EQ(GetLevelBytes(test.m_Format, test.m_nWidth, test.m_nHeight), test.m_nBytes)
            << test.m_Format << " " << test.m_nWidth << "x" << test.m_nHeight;
        // Rows are not padded: three 16-bit pixels have a pitch of 6.
        EXPECT_EQ(GetRowPitch(test.m_Format, test.m_nWidth), test.m_nPitch);
    }
    // The larger side decides: 100, 50, 25, 12, 6, 3, 1 makes seven levels.
    EXPECT_EQ(GetFullMipCount(100, 60), 7u);
    EXPECT_EQ(GetFullMipCount(1, 1), 1u);
    EXPECT_EQ(GetMipSize(100, 3), 12u);
    // Level 40 is more than the width of a 32-bit shift, which C++ leaves undefined, and the size
    // must still bottom out at 1.
    EXPECT_EQ(GetMipSize(100, 40), 1u);
}

TEST(D3D9Formats, PackedColours)
{
    struct SCase
    {
        D3DFORMAT m_Format;
        D3DCOLOR m_Color;
        uint32_t m_nPacked;
    };
    const SCase aCases[] = {{D3DFMT_R5G6B5, 0xFFFF0000, 0xF800},
                            {D3DFMT_R5G6B5, 0xFF00FF00, 0x07E0},
                            {D3DFMT_A1R5G5B5, 0x80FFFFFF, 0xFFFF},
                            {D3DFMT_A4R4G4B4, 0x80FF8000, 0x8F80},
                            {D3DFMT_X8R8G8B8, 0x12345678, 0x12345678}};
    for (const SCase& test : aCases)
    {
        uint8_t aPixel[4] = {};
        // Each channel keeps its top bits: 0x80FF8000 in A4R4G4B4 becomes 8, F, 8, 0, or 0x8F80.
        // In A1R5G5B5 an alpha of 0x80 is just enough to set the single bit.
        ASSERT_TRUE(PackColor(test.m_Format, test.m_Color, aPixel));
        uint32_t nPacked = 0;
        std::memcpy(&nPacked, aPixel, 4);
        SFormatInfo info;
        GetFormatInfo(test.m_Format, &info);
        if (info.m_nBytesPerPixel == 2)
        {
            // PackColor is held to the two bytes of a 16-bit format; what lies in the upper half
            // is not compared.
            nPacked &= 0xFFFF;
        }
        EXPECT_EQ(nPacked, test.m_nPacked) << std::hex << test.m_Color;
    }
    uint8_t aPixel[16];
    // A block format has no bytes for a single pixel, so the call must fail.
    EXPECT_FALSE(PackColor(D3DFMT_DXT1, 0, aPixel));
}

TEST(D3D9Formats, ResultTexts)
{
    EXPECT_NE(std::strstr(GetD3DErrorText(D3DERR_DEVICELOST), "D3DERR_DEVICELOST"), nullptr);
    EXPECT_NE(std::strstr(GetD3DErrorText(D3DERR_INVALIDCALL), "D3DERR_INVALIDCALL"), nullptr);
    EXPECT_NE(std::strstr(GetD3DErrorText(E_OUTOFMEMORY), "E_OUTOFMEMORY"), nullptr);
    // An unknown code gets a fixed text, never null, so callers can print the result directly.
    EXPECT_STREQ(GetD3DErrorText(static_cast<HRESULT>(0x8876FFFFu)), "Unknown error");
}

} // namespace
