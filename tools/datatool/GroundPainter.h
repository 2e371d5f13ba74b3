#pragma once

// The sample areas' ground pictures: four kinds of ground (grass, earth, rock, sand) weighted at
// every grid vertex by the height picture's height and slope, and painted at 32 pixels a cell
// (8 per metre at the areas' 4 m cells) with the weights blended across the cells, so that a
// border between two kinds winds through the cells instead of stepping along them.
//
// Each kind's own picture repeats every PATTERN_PIXELS in both directions and is the same function
// of the map pixel in every tile, so a tile of one kind only (most of the map) is one of few shared
// images and joins its neighbours without a seam; a tile where kinds meet gets its own picture.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DataTool
{

enum EGround
{
    GROUND_GRASS,
    GROUND_EARTH,
    GROUND_ROCK,
    GROUND_SAND,
    GROUND_COUNT
};

constexpr int GROUND_PIXELS_PER_CELL = 32;

// A well-mixed 32-bit hash: the source of every noise the sample pictures use.
uint32_t MixBits(uint32_t n);
// The kinds' pictures repeat every 16 cells: 64 m, more than a screen's width of near ground.
constexpr int PATTERN_PIXELS = 512;

// Weights of the kinds at every vertex of the height picture, summing to 1.
class CGroundWeights
{
public:
    // aGrey: nSide x nSide grey heights, row 0 at the top (as pictures are stored).
    CGroundWeights(const std::vector<uint8_t>& aGrey, int nSide);

    // At vertex (x, y) of the grid (grid row 0 is the picture's bottom row).
    float Get(int nX, int nY, int nKind) const
    {
        return m_aWeights[(size_t(nY) * m_nSide + nX) * GROUND_COUNT + nKind];
    }
    // The kind that covers all of cells x0 .. x1 - 1, y0 .. y1 - 1 alone, or -1.
    int SoleKind(int nX0, int nY0, int nX1, int nY1) const;
    int GetSide() const { return m_nSide; }

private:
    int m_nSide;
    std::vector<float> m_aWeights;
};

class CGroundPainter
{
public:
    explicit CGroundPainter(const CGroundWeights& weights);

    // The square of nPixels a side whose first pixel is map pixel (nX0, nY0), row 0 at the
    // smallest y, 0xFFRRGGBB. Pixel (x, y) covers grid point ((x + 0.5) / 32, (y + 0.5) / 32).
    std::vector<uint32_t> Paint(int nX0, int nY0, int nPixels) const;

private:
    const CGroundWeights& m_Weights;
    // Each kind's repeating picture, PATTERN_PIXELS a side.
    std::vector<uint32_t> m_aaPatterns[GROUND_COUNT];
};

} // namespace DataTool
