#pragma once

// Texture files made by the tests themselves (TGA and DDS bytes), and a graphics application whose
// texture pack is a loose folder in the test's temp folder, so that each test writes exactly the
// files it needs.

#include "support/RenderTestApp.h"

#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace TextureFixtures
{

// An uncompressed TGA (type 2) of 0xAARRGGBB pixels given top row first. 24 or 32 bits; the rows
// are stored bottom-up unless bTopDown, and 32 bits declare 8 alpha bits.
inline std::vector<uint8_t> MakeTga(uint32_t nWidth, uint32_t nHeight, uint32_t nBits,
                                    const std::vector<uint32_t>& pixels, bool bTopDown = false)
{
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 2;
    tga[12] = static_cast<uint8_t>(nWidth);
    tga[13] = static_cast<uint8_t>(nWidth >> 8);
    tga[14] = static_cast<uint8_t>(nHeight);
    tga[15] = static_cast<uint8_t>(nHeight >> 8);
    tga[16] = static_cast<uint8_t>(nBits);
    tga[17] = static_cast<uint8_t>((nBits == 32 ? 8 : 0) | (bTopDown ? 0x20 : 0));
    for (uint32_t i = 0; i < nHeight; ++i)
    {
        const uint32_t y = bTopDown ? i : nHeight - 1 - i;
        for (uint32_t x = 0; x < nWidth; ++x)
            for (uint32_t b = 0; b < nBits / 8; ++b)
                tga.push_back(static_cast<uint8_t>(pixels[y * nWidth + x] >> (8 * b)));
    }
    return tga;
}

inline std::vector<uint8_t> MakeSolidTga(uint32_t nWidth, uint32_t nHeight, uint32_t nBits, uint32_t dwColor)
{
    return MakeTga(nWidth, nHeight, nBits, std::vector<uint32_t>(size_t(nWidth) * nHeight, dwColor));
}

inline void PutU32(std::vector<uint8_t>& data, size_t nOffset, uint32_t n)
{
    std::memcpy(data.data() + nOffset, &n, 4);
}

inline uint16_t To565(uint32_t c)
{
    return static_cast<uint16_t>((((c >> 16) & 0xFF) >> 3) << 11 | (((c >> 8) & 0xFF) >> 2) << 5 |
                                 (c & 0xFF) >> 3);
}

// A DDS header: nMipCount as stored (0 allowed), a four-character code, no levels yet.
inline std::vector<uint8_t> MakeDdsHeader(uint32_t nWidth, uint32_t nHeight, uint32_t nMipCount,
                                          const char* pszFourCC)
{
    std::vector<uint8_t> dds(128, 0);
    PutU32(dds, 0, 0x20534444);
    PutU32(dds, 4, 124);
    PutU32(dds, 12, nHeight);
    PutU32(dds, 16, nWidth);
    PutU32(dds, 28, nMipCount);
    PutU32(dds, 76, 32);
    PutU32(dds, 80, 0x4);
    std::memcpy(dds.data() + 84, pszFourCC, 4);
    return dds;
}

// One block of one colour: DXT1 (8 bytes) or DXT5 (16 bytes, the alpha of the colour).
inline void AppendSolidBlock(std::vector<uint8_t>& dds, uint32_t dwColor, bool bDxt5)
{
    if (bDxt5)
    {
        const uint8_t a = static_cast<uint8_t>(dwColor >> 24);
        const uint8_t aAlpha[8] = {a, a, 0, 0, 0, 0, 0, 0};
        dds.insert(dds.end(), aAlpha, aAlpha + 8);
    }
    const uint16_t c = To565(dwColor);
    const uint8_t aColor[8] = {static_cast<uint8_t>(c),
                               static_cast<uint8_t>(c >> 8),
                               static_cast<uint8_t>(c),
                               static_cast<uint8_t>(c >> 8),
                               0,
                               0,
                               0,
                               0};
    dds.insert(dds.end(), aColor, aColor + 8);
}

// A block-compressed DDS of one colour per level: nLevels levels stored, nMipCount in the header.
inline std::vector<uint8_t> MakeSolidDds(uint32_t nWidth, uint32_t nHeight, uint32_t nMipCount,
                                         uint32_t nLevels, bool bDxt5,
                                         const std::vector<uint32_t>& levelColors)
{
    std::vector<uint8_t> dds = MakeDdsHeader(nWidth, nHeight, nMipCount, bDxt5 ? "DXT5" : "DXT1");
    for (uint32_t i = 0; i < nLevels; ++i)
    {
        const uint32_t w = std::max(1u, nWidth >> i), h = std::max(1u, nHeight >> i);
        for (uint32_t b = 0; b < ((w + 3) / 4) * ((h + 3) / 4); ++b)
            AppendSolidBlock(dds, levelColors[i % levelColors.size()], bDxt5);
    }
    return dds;
}

// The graphics application of the texture tests: a wrapper on the null device (or OpenGL) whose
// texture pack is the loose folder "Textures" of the temp folder.
class CTextureApp : public CRenderTestApp
{
public:
    explicit CTextureApp(bool bNullDevice = true) : CRenderTestApp(bNullDevice) {}

    // Writes "Textures/<name>" ('\' becomes '/').
    void Write(std::string sName, const std::vector<uint8_t>& data)
    {
        for (char& c : sName)
            if (c == '\\')
                c = '/';
        m_Folder.Write("Textures/" + sName, std::string(data.begin(), data.end()));
    }
    // The wrapper, reading textures from the loose folder only.
    D3DWrapper* Start()
    {
        D3DWrapper* pWrapper = CreateWrapper();
        pWrapper->OpenTexturePack((m_Folder / "NoPack.res").c_str(), (m_Folder / "Textures").c_str());
        return pWrapper;
    }
};

inline D3DSURFACE_DESC LevelDesc(IDirect3DTexture9* pTexture, uint32_t nLevel = 0)
{
    D3DSURFACE_DESC desc = {};
    pTexture->GetLevelDesc(nLevel, &desc);
    return desc;
}

// Texel (x, y) of an A8R8G8B8 or X8R8G8B8 level.
inline uint32_t ReadTexel(IDirect3DTexture9* pTexture, uint32_t nLevel, uint32_t x, uint32_t y)
{
    D3DLOCKED_RECT locked;
    if (FAILED(pTexture->LockRect(nLevel, &locked, nullptr, D3DLOCK_READONLY)))
        return 0;
    uint32_t dwTexel;
    std::memcpy(&dwTexel, static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + x * 4, 4);
    pTexture->UnlockRect(nLevel);
    return dwTexel;
}

// The reference count of an object, without changing it.
inline uint32_t RefCount(IUnknown* p)
{
    p->AddRef();
    return p->Release();
}

} // namespace TextureFixtures
