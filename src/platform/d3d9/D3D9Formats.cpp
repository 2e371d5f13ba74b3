/*
 * Answers size and layout questions about texture, index and vertex data by pure computation, with
 * no stored state. GetFormatInfo is the root for pixel formats: compression, row pitch, row count
 * and level size derive from its answer, so a format added there reaches them together.
 * GetDeclTypeSize plays the same part for vertices: FVFToDeclaration uses it to place elements one
 * after another, and GetFVFStride measures the declaration that results. Unknown input comes back
 * as false or 0.
 */
#include "platform/d3d9/D3D9Formats.h"

#include <algorithm>

namespace Platform
{

// On success exactly one of the two sizes is non-zero, which is how callers tell blocks from
// pixels. pInfo may be null when just the yes or no matters, and it is left untouched on failure.
bool GetFormatInfo(D3DFORMAT format, SFormatInfo* pInfo)
{
    SFormatInfo info = {0, 0, false};
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_INDEX32:
        info.m_nBytesPerPixel = 4;
        break;
    case D3DFMT_R8G8B8:
        info.m_nBytesPerPixel = 3;
        break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_INDEX16:
        info.m_nBytesPerPixel = 2;
        break;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_L8:
        info.m_nBytesPerPixel = 1;
        break;
    case D3DFMT_A16B16G16R16:
        info.m_nBytesPerPixel = 8;
        break;
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
        info.m_nBytesPerPixel = 2;
        info.m_bDepth = true;
        break;
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
        info.m_nBytesPerPixel = 4;
        info.m_bDepth = true;
        break;
    case D3DFMT_DXT1:
        info.m_nBlockBytes = 8;
        break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        info.m_nBlockBytes = 16;
        break;
    default:
        return false;
    }
    if (pInfo)
    {
        *pInfo = info;
    }
    return true;
}

bool IsCompressedFormat(D3DFORMAT format)
{
    SFormatInfo info;
    // The order of the test matters: info is uninitialised until GetFormatInfo succeeds.
    return GetFormatInfo(format, &info) && info.m_nBlockBytes != 0;
}

uint32_t GetMipSize(uint32_t nSize, uint32_t nLevel)
{
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such levels are answered
    // before the shift.
    if (nLevel >= 32)
    {
        return 1;
    }
    // A side of 256 gives 32 at level 3; at level 9 the shift gives 0, which is raised to 1.
    return std::max<uint32_t>(1, nSize >> nLevel);
}

uint32_t GetFullMipCount(uint32_t nWidth, uint32_t nHeight)
{
    // The longer side decides, since the shorter one stays at 1 once it gets there: 256x64 has 9
    // levels.
    uint32_t nSide = std::max(nWidth, nHeight);
    uint32_t nLevels = 1;
    while (nSide > 1)
    {
        nSide >>= 1;
        ++nLevels;
    }
    return nLevels;
}

uint32_t GetRowPitch(D3DFORMAT format, uint32_t nWidth)
{
    SFormatInfo info;
    if (!GetFormatInfo(format, &info))
    {
        return 0;
    }
    if (info.m_nBlockBytes != 0)
    {
        // A partial block counts as a whole one: a DXT1 row 10 pixels wide takes (10 + 3) / 4 = 3
        // blocks, or 24 bytes.
        return std::max<uint32_t>(1, (nWidth + 3) / 4) * info.m_nBlockBytes;
    }
    return nWidth * info.m_nBytesPerPixel;
}

uint32_t GetRowCount(D3DFORMAT format, uint32_t nHeight)
{
    return IsCompressedFormat(format) ? std::max<uint32_t>(1, (nHeight + 3) / 4) : nHeight;
}

uint64_t GetLevelBytes(D3DFORMAT format, uint32_t nWidth, uint32_t nHeight)
{
    // The cast comes before the product: 65536x65536 at 4 bytes per pixel is 2 to the power of 34
    // bytes, beyond 32 bits.
    return static_cast<uint64_t>(GetRowPitch(format, nWidth)) * GetRowCount(format, nHeight);
}

bool PackColor(D3DFORMAT format, D3DCOLOR color, uint8_t* pPixel)
{
    const uint32_t a = color >> 24;
    const uint32_t r = (color >> 16) & 0xFF;
    const uint32_t g = (color >> 8) & 0xFF;
    const uint32_t b = color & 0xFF;
    uint32_t nValue;
    uint32_t nBytes;
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        nValue = color;
        nBytes = 4;
        break;
    case D3DFMT_R8G8B8:
        nValue = color & 0xFFFFFF;
        nBytes = 3;
        break;
    case D3DFMT_R5G6B5:
        // Narrow channels keep their high bits: 0xFF8040C0 gives 16, 16 and 24, packed as 0x8218.
        nValue = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        nBytes = 2;
        break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        // Alpha shrinks to one bit, set from 128 up.
        nValue = ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        nBytes = 2;
        break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        nValue = ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
        nBytes = 2;
        break;
    case D3DFMT_A8:
        nValue = a;
        nBytes = 1;
        break;
    case D3DFMT_L8:
        // The weights add up to 256, so the shift by 8 brings white back to exactly 255.
        nValue = (r * 77 + g * 150 + b * 29) >> 8;
        nBytes = 1;
        break;
    default:
        return false;
    }
    for (uint32_t i = 0; i < nBytes; ++i)
    {
        // Low byte first whatever the host's byte order: 0x8218 is stored as 0x18, 0x82.
        pPixel[i] = static_cast<uint8_t>(nValue >> (8 * i));
    }
    return true;
}

// Lists use fresh vertices for each primitive, while strips and fans share them: 10 triangles take
// 30 vertices as a list and 12 as a strip.
uint32_t GetPrimitiveVertexCount(D3DPRIMITIVETYPE type, uint32_t nPrimitives)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        return nPrimitives;
    case D3DPT_LINELIST:
        return nPrimitives * 2;
    case D3DPT_LINESTRIP:
        return nPrimitives + 1;
    case D3DPT_TRIANGLELIST:
        return nPrimitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return nPrimitives + 2;
    }
    return 0;
}

uint32_t GetDeclTypeSize(uint8_t type)
{
    switch (type)
    {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_UBYTE4N:
        return 4;
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_SHORT4:
        return 8;
    case D3DDECLTYPE_FLOAT3:
        return 12;
    case D3DDECLTYPE_FLOAT4:
        return 16;
    }
    return 0;
}

namespace
{

// Float type of n components (1 to 4).
uint8_t FloatType(uint32_t n)
{
    // Relies on the enumerators from FLOAT1 to FLOAT4 being consecutive.
    return static_cast<uint8_t>(D3DDECLTYPE_FLOAT1 + (n - 1));
}

// Coordinates of texture set i from the size bits above the texture count.
uint32_t TexCoordComponents(uint32_t dwFVF, uint32_t i)
{
    // Set 0 has its two-bit code at bits 16 and 17, set 1 at 18 and 19. Code 0 is the default of
    // two floats, which is why one float has to be code 3.
    switch ((dwFVF >> (16 + i * 2)) & 3)
    {
    case 0:
        return 2;
    case 1:
        return 3;
    case 2:
        return 4;
    default:
        return 1;
    }
}

} // namespace

bool FVFToDeclaration(uint32_t dwFVF, std::vector<D3DVERTEXELEMENT9>* pElements)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    uint16_t nOffset = 0;
    auto add = [&](uint8_t type, uint8_t usage, uint8_t usageIndex)
    {
        elements.push_back(D3DVERTEXELEMENT9{0, nOffset, type, D3DDECLMETHOD_DEFAULT, usage, usageIndex});
        nOffset = static_cast<uint16_t>(nOffset + GetDeclTypeSize(type));
    };
    if (pElements)
    {
        // Cleared before the checks, so that every early return leaves the caller an empty result.
        pElements->clear();
    }

    const uint32_t nTexSets = (dwFVF & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // Size bits are known just for the sets counted: two sets give 0xF at bits 16 to 19, so a code
    // for a third set is refused. Zero sets is a case of its own because the shift would then be
    // by 32, which is undefined.
    const uint32_t dwKnown = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
                             D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 |
                             D3DFVF_LASTBETA_D3DCOLOR |
                             (nTexSets ? (0xFFFFFFFFu >> (32 - nTexSets * 2)) << 16 : 0);
    if ((dwFVF & ~dwKnown) != 0 || nTexSets > 8)
    {
        return false;
    }
    const bool bUByte4 = (dwFVF & D3DFVF_LASTBETA_UBYTE4) != 0;
    const bool bColor = (dwFVF & D3DFVF_LASTBETA_D3DCOLOR) != 0;
    if (bUByte4 && bColor)
    {
        return false;
    }

    const uint32_t dwPosition = dwFVF & D3DFVF_POSITION_MASK;
    if (dwPosition == D3DFVF_XYZ)
    {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    }
    else if (dwPosition == D3DFVF_XYZRHW)
    {
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
    }
    else if (dwPosition >= D3DFVF_XYZB1 && dwPosition <= D3DFVF_XYZB5)
    {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        // The position codes step by 2, so D3DFVF_XYZB5 gives (14 - 6) / 2 + 1 = 5 betas.
        uint32_t nBetas = (dwPosition - D3DFVF_XYZB1) / 2 + 1;
        if (bUByte4 || bColor)
        {
            // The last beta holds the blend indices.
            if (nBetas > 1)
            {
                // With five betas, the four weights start at offset 12 and the indices follow at
                // 28.
                add(FloatType(nBetas - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
            }
            add(bColor ? D3DDECLTYPE_D3DCOLOR : D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0);
        }
        else if (nBetas <= 4)
        {
            add(FloatType(nBetas), D3DDECLUSAGE_BLENDWEIGHT, 0);
        }
        else
        {
            // Five plain weights would need a five-float element, and no declaration type has one.
            return false;
        }
    }
    else
    {
        return false;
    }
    if ((bUByte4 || bColor) && (dwPosition < D3DFVF_XYZB1 || dwPosition > D3DFVF_XYZB5))
    {
        return false;
    }

    if (dwFVF & D3DFVF_NORMAL)
    {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    }
    if (dwFVF & D3DFVF_PSIZE)
    {
        add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    }
    if (dwFVF & D3DFVF_DIFFUSE)
    {
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    }
    if (dwFVF & D3DFVF_SPECULAR)
    {
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    }
    for (uint32_t i = 0; i < nTexSets; ++i)
    {
        add(FloatType(TexCoordComponents(dwFVF, i)), D3DDECLUSAGE_TEXCOORD, static_cast<uint8_t>(i));
    }
    elements.push_back(D3DDECL_END());
    if (pElements)
    {
        *pElements = std::move(elements);
    }
    return true;
}

uint32_t GetFVFStride(uint32_t dwFVF)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    if (!FVFToDeclaration(dwFVF, &elements))
    {
        return 0;
    }
    uint32_t nStride = 0;
    for (const D3DVERTEXELEMENT9& element : elements)
    {
        if (element.Stream != 0xFF)
        {
            // Position, normal, diffuse and one two-float set end at 12, 24, 28 and 36, so that
            // vertex has a stride of 36.
            nStride = std::max<uint32_t>(nStride, element.Offset + GetDeclTypeSize(element.Type));
        }
    }
    return nStride;
}

} // namespace Platform
