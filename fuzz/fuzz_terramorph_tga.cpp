// The pictures of the terrain-morph effects: any bytes checked as an uncompressed 32-bit TGA, and
// a picture that is taken placed onto a small height raster and a colour raster, turned and
// scaled, as an effect's start places it. Nothing may read outside the file or the rasters.

#include "FuzzSupport.h"
#include "core/SIntRect.h"
#include "core/SMatrix2.h"
#include "effects/CTerramorphFX.h"
#include "effects/TerramorphImage.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
std::string MakeSeed(int w, int h, uint8_t nCentre)
{
    std::string s(STerramorphImage::HEADER_BYTES, '\0');
    s[2] = 2;
    s[12] = static_cast<char>(w);
    s[14] = static_cast<char>(h);
    s[16] = 32;
    for (int i = 0; i < w * h; ++i)
    {
        const char v = static_cast<char>(i == (h / 2) * w + w / 2 ? nCentre : 128);
        s += {v, v, v, static_cast<char>(255)};
    }
    return s;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("bump-8x8.tga", MakeSeed(8, 8, 200));
    Fuzz::AddSeed("one-pixel.tga", MakeSeed(1, 1, 0));
    Fuzz::AddSeed("wide-32x2.tga", MakeSeed(32, 2, 255));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    int32_t w = 0, h = 0;
    if (!STerramorphImage::Parse(pData, nSize, w, h))
        return 0;
    const uint8_t* pPixels = pData + STerramorphImage::HEADER_BYTES;
    // A turn and a scale from the picture's own first byte, onto a raster of at most 48 x 48.
    SMatrix2 m;
    Matrix2SetRotation(m, static_cast<float>(pPixels[0]) * 0.05f);
    const float fScale = 0.1f + static_cast<float>(pPixels[1] % 16) * 0.25f;
    m.m00 *= fScale;
    m.m01 *= fScale;
    m.m10 *= fScale;
    m.m11 *= fScale;
    float fMinX = 0.0f, fMinY = 0.0f, fMaxX = 0.0f, fMaxY = 0.0f;
    CTerramorphFX::GetCoveredArea(m, w, h, 24.0f, 24.0f, fMinX, fMinY, fMaxX, fMaxY);
    const SIntRect rc = {std::clamp(static_cast<int32_t>(fMinX), 0, 48),
                         std::clamp(static_cast<int32_t>(fMinY), 0, 48),
                         std::clamp(static_cast<int32_t>(fMaxX) + 1, 0, 48),
                         std::clamp(static_cast<int32_t>(fMaxY) + 1, 0, 48)};
    if (rc.IsEmpty())
        return 0;
    const size_t nCount = static_cast<size_t>(rc.GetWidth()) * static_cast<size_t>(rc.GetHeight());
    std::vector<int32_t> aBase(nCount, 7), aHeights(nCount, 7), aColours(nCount, 0);
    const float aBiasScale[2] = {128.0f, 20.0f};
    CTerramorphFX::ResamplePicture(pPixels, w, h, m, 24.0f, 24.0f, 1.0f, rc, aHeights.data(), aBase.data(), 1,
                                   aBiasScale);
    CTerramorphFX::ResamplePicture(pPixels, w, h, m, 24.0f, 24.0f, 1.0f, rc, aColours.data(), nullptr, 0,
                                   nullptr);
    return 0;
}
