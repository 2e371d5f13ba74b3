#pragma once

// The minimap's arithmetic: world points to minimap pixels and back for the area's four map
// rotations, the two reveal masks, the soft circle that reveals the pictures, and the window's
// place inside its layout box. The minimap runs 0 to 256 along both axes; a mask holds one bit per
// pixel, bit (px mod 8) of byte (py x 256 + px) / 8.
//
// Points come from the world, saved games and scripts: a point that is not finite lies outside,
// and every pixel is clamped before a mask or picture is indexed. Main thread only.

#include <cstdint>

namespace Minimap
{
constexpr int32_t SIZE = 256;
constexpr int32_t MASK_BYTES = SIZE * SIZE / 8;
// The largest reveal radius in pixels: the minimap's diagonal. A larger one reveals nothing more.
constexpr int32_t MAX_REVEAL_RADIUS = 363;

// The map the minimap shows: the landscape's extent along world x and y and the area's rotation in
// whole degrees (0, 90, 180 or 270; any other shows nothing).
struct SExtent
{
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    int32_t m_nRotation = 0;

    bool IsEmpty() const { return !(m_fWidth > 0.0f) || !(m_fHeight > 0.0f); }
};

// A locked picture: its pitch in bytes and its first pixel (32-bit, alpha in the fourth byte).
struct SPixels
{
    int32_t m_nPitch = 0;
    uint8_t* m_pBits = nullptr;
};

// The minimap pixel (0..256) of a world point; (0, 0) and false for an unknown rotation, an empty
// extent or a point that is not finite.
bool WorldToMinimap(const SExtent& extent, float fX, float fY, float& fMapX, float& fMapY);
// The inverse; false (the outputs unchanged) for an unknown rotation or a point that is not finite.
bool MinimapToWorld(const SExtent& extent, float fMapX, float fMapY, float& fX, float& fY);
// The whole pixel of a minimap point (each coordinate + 0.5, truncated); false when either lies
// outside 0..255 or is not finite.
bool PixelOf(float fMapX, float fMapY, int32_t& nX, int32_t& nY);

bool IsBitSet(const uint8_t* pMask, int32_t nX, int32_t nY);
void SetBit(uint8_t* pMask, int32_t nX, int32_t nY);

// The soft circle round a world point of world radius fRadius on both pictures (either may be
// null) and their masks: full alpha inside half the radius' square, falling to 0 at the rim. A
// pixel's alpha never falls and a bit, once set, stays. Nothing for an empty extent or a point or
// radius that is not finite.
void Reveal(const SExtent& extent, float fX, float fY, float fRadius, const SPixels& bw, uint8_t* pBWMask,
            const SPixels& colour, uint8_t* pColourMask);

// The window's rectangle (left, top, right, bottom) inside the layout box (anLT, anRB) for a map
// part nMapWidth x nMapHeight pixels: as large as fits, keeping the map's proportions, centred.
// False for an empty map part.
bool PlaceWindow(const int32_t anLT[2], const int32_t anRB[2], int32_t nMapWidth, int32_t nMapHeight,
                 int32_t anRect[4]);
} // namespace Minimap
