/*
 * Converts between world points and a 256-pixel square map and paints what has been seen into it.
 * Reveal finds its centre with WorldToMinimap, then raises the alpha of the pixels round it in two
 * pictures through Raise, which also sets the mask bit of a pixel it has changed. MinimapToWorld
 * goes the other way, and PlaceWindow fits the map into a layout box. No state is kept here; the
 * pictures and masks belong to the caller.
 */
#include "hud/Minimap.h"

#include <algorithm>
#include <cmath>

namespace Minimap
{
namespace
{
constexpr float SIDE = static_cast<float>(SIZE);
// Minimap points beyond this are far off the map; the clamp keeps the conversion to int defined.
constexpr float FAR_OFF = 1e6f;

int32_t ToPixel(float fValue)
{
    // Truncation goes toward zero, so points down to just above -1.5 also land on pixel 0: -1.2 +
    // 0.5 is -0.7, which becomes 0.
    return static_cast<int32_t>(std::clamp(fValue + 0.5f, -FAR_OFF, FAR_OFF));
}

// Raises a pixel's alpha to a (never lowers it) and marks it seen.
void Raise(const SPixels& pixels, uint8_t* pMask, int32_t nX, int32_t nY, uint8_t byAlpha)
{
    // Without a picture the mask bit is not set either. The pixel must lie on the map, as the
    // index is not checked here.
    if (pixels.m_pBits == nullptr)
        return;
    uint8_t& byPixelAlpha =
        pixels.m_pBits[static_cast<int64_t>(nY) * pixels.m_nPitch + static_cast<int64_t>(nX) * 4 + 3];
    if (byPixelAlpha >= byAlpha)
        return;
    byPixelAlpha = byAlpha;
    if (pMask != nullptr)
        SetBit(pMask, nX, nY);
}
} // namespace

bool WorldToMinimap(const SExtent& extent, float fX, float fY, float& fMapX, float& fMapY)
{
    fMapX = 0.0f;
    fMapY = 0.0f;
    if (extent.IsEmpty() || !std::isfinite(fX) || !std::isfinite(fY))
        return false;
    const float fW = extent.m_fWidth, fH = extent.m_fHeight;
    // Rotations 0 and 180 swap the axes, so world y runs along the map's x. At 90 with a width of
    // 1000, x = 250 gives 256 * 250 / 1000 = 64.
    switch (extent.m_nRotation)
    {
    case 0:
        fMapX = SIDE * (fH - fY) / fH;
        fMapY = SIDE * (fW - fX) / fW;
        return true;
    case 90:
        fMapX = SIDE * fX / fW;
        fMapY = SIDE * (fH - fY) / fH;
        return true;
    case 180:
        fMapX = SIDE * fY / fH;
        fMapY = SIDE * fX / fW;
        return true;
    case 270:
        fMapX = SIDE * (fW - fX) / fW;
        fMapY = SIDE * fY / fH;
        return true;
    default:
        return false;
    }
}

bool MinimapToWorld(const SExtent& extent, float fMapX, float fMapY, float& fX, float& fY)
{
    if (!std::isfinite(fMapX) || !std::isfinite(fMapY))
        return false;
    const float fW = extent.m_fWidth, fH = extent.m_fHeight;
    switch (extent.m_nRotation)
    {
    case 0:
        fX = fW - fW * fMapY / SIDE;
        fY = fH - fH * fMapX / SIDE;
        return true;
    case 90:
        fX = fW * fMapX / SIDE;
        fY = fH - fH * fMapY / SIDE;
        return true;
    case 180:
        fX = fW * fMapY / SIDE;
        fY = fH * fMapX / SIDE;
        return true;
    case 270:
        fX = fW - fW * fMapX / SIDE;
        fY = fH * fMapY / SIDE;
        return true;
    default:
        return false;
    }
}

bool PixelOf(float fMapX, float fMapY, int32_t& nX, int32_t& nY)
{
    if (!std::isfinite(fMapX) || !std::isfinite(fMapY))
        return false;
    nX = ToPixel(fMapX);
    nY = ToPixel(fMapY);
    return nX >= 0 && nX < SIZE && nY >= 0 && nY < SIZE;
}

bool IsBitSet(const uint8_t* pMask, int32_t nX, int32_t nY)
{
    // Pixel (10, 1) is bit 266: byte 33, bit 2.
    const int32_t nBit = nY * SIZE + nX;
    return (pMask[nBit / 8] & (1u << (nBit % 8))) != 0;
}

void SetBit(uint8_t* pMask, int32_t nX, int32_t nY)
{
    const int32_t nBit = nY * SIZE + nX;
    pMask[nBit / 8] = static_cast<uint8_t>(pMask[nBit / 8] | (1u << (nBit % 8)));
}

void Reveal(const SExtent& extent, float fX, float fY, float fRadius, const SPixels& bw, uint8_t* pBWMask,
            const SPixels& colour, uint8_t* pColourMask)
{
    float fMapX = 0.0f, fMapY = 0.0f;
    if (!WorldToMinimap(extent, fX, fY, fMapX, fMapY) || !std::isfinite(fRadius))
        return;
    const int32_t nCentreX = ToPixel(fMapX);
    const int32_t nCentreY = ToPixel(fMapY);
    // The radius in pixels, at least the centre pixel, at most the diagonal.
    const double dPixels = static_cast<double>(fRadius) * 512.0 / extent.m_fWidth + 0.5;
    // The map's width sets the scale for both axes: a radius of 50 on a width of 1000 gives 25.6 +
    // 0.5, so 26. The upper limit also keeps the squares below well inside 32 bits.
    const int32_t nRadius =
        static_cast<int32_t>(std::clamp(dPixels, 1.0, static_cast<double>(MAX_REVEAL_RADIUS)));
    const int32_t nRadius2 = nRadius * nRadius;
    const int32_t nHalf = nRadius2 / 2;
    const float fScale = 512.0f / static_cast<float>(nRadius2);

    // Only the offsets whose pixels lie on the map are visited.
    const int32_t nFirstX = std::max(-nRadius, -nCentreX),
                  nLastX = std::min(nRadius - 1, SIZE - 1 - nCentreX);
    // With the centre at 3 and a radius of 26 the offsets start at -3. A centre far outside leaves
    // the first offset past the last, and the loops do nothing.
    const int32_t nFirstY = std::max(-nRadius, -nCentreY),
                  nLastY = std::min(nRadius - 1, SIZE - 1 - nCentreY);
    // Row by row: each pixel is raised on its own, so the order changes nothing but the memory
    // walked.
    for (int32_t nDY = nFirstY; nDY <= nLastY; ++nDY)
        for (int32_t nDX = nFirstX; nDX <= nLastX; ++nDX)
        {
            const int32_t nD2 = nDX * nDX + nDY * nDY;
            if (nD2 >= nRadius2)
                continue;
            // Beyond half the squared radius the alpha falls from just under 256 to just above 0,
            // so it fits a byte: for a radius of 10, a squared distance of 75 gives 512 - 75 *
            // 5.12 = 128.
            const uint8_t byAlpha =
                nD2 <= nHalf ? 255 : static_cast<uint8_t>(512.0f - static_cast<float>(nD2) * fScale);
            Raise(colour, pColourMask, nCentreX + nDX, nCentreY + nDY, byAlpha);
            Raise(bw, pBWMask, nCentreX + nDX, nCentreY + nDY, byAlpha);
        }
}

bool PlaceWindow(const int32_t anLT[2], const int32_t anRB[2], int32_t nMapWidth, int32_t nMapHeight,
                 int32_t anRect[4])
{
    if (nMapWidth <= 0 || nMapHeight <= 0)
        return false;
    const int64_t nBoxWidth = int64_t(anRB[0]) - anLT[0], nBoxHeight = int64_t(anRB[1]) - anLT[1];
    // Compares the proportions by cross products, in 64 bits so that they neither round nor
    // overflow.
    if (int64_t(nMapHeight) * nBoxWidth < int64_t(nMapWidth) * nBoxHeight)
    {
        // The box is taller than the map: full width, centred vertically (the height follows the
        // width, so the map keeps its proportions).
        const int64_t nTall = int64_t(nMapHeight) * nBoxWidth / nMapWidth;
        anRect[0] = anLT[0];
        anRect[2] = anRB[0];
        anRect[1] = static_cast<int32_t>((int64_t(anLT[1]) + anRB[1] - nTall) / 2);
        anRect[3] = static_cast<int32_t>((int64_t(anLT[1]) + anRB[1] + nTall) / 2);
    }
    else
    {
        // For a box of 200 by 100 at the origin and a square map this gives 100, so the map runs
        // from 50 to 150.
        const int64_t nWide = int64_t(nMapWidth) * nBoxHeight / nMapHeight;
        anRect[1] = anLT[1];
        anRect[3] = anRB[1];
        anRect[0] = static_cast<int32_t>((int64_t(anLT[0]) + anRB[0] - nWide) / 2);
        anRect[2] = static_cast<int32_t>((int64_t(anLT[0]) + anRB[0] + nWide) / 2);
    }
    return true;
}
} // namespace Minimap
