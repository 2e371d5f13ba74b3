#include "datatool/GroundPainter.h"

#include <algorithm>
#include <cmath>

namespace DataTool
{

uint32_t MixBits(uint32_t n)
{
    n ^= n >> 16;
    n *= 0x7FEB352Du;
    n ^= n >> 15;
    n *= 0x846CA68Bu;
    n ^= n >> 16;
    return n;
}

namespace
{

float SmoothStep(float fLow, float fHigh, float f)
{
    const float t = std::clamp((f - fLow) / (fHigh - fLow), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Smooth noise in 0 ... 1 over map pixels: values on a lattice of nCell pixels, eased between.
// With nPeriod > 0 the lattice repeats every nPeriod of its points.
float ValueNoise(uint32_t nSeed, int nX, int nY, int nCell, int nPeriod)
{
    const int ix = nX / nCell, iy = nY / nCell;
    const float fx = SmoothStep(0.0f, 1.0f, (float(nX - ix * nCell) + 0.5f) / float(nCell));
    const float fy = SmoothStep(0.0f, 1.0f, (float(nY - iy * nCell) + 0.5f) / float(nCell));
    const auto lattice = [&](int i, int j)
    {
        if (nPeriod > 0)
        {
            i %= nPeriod;
            j %= nPeriod;
        }
        return float(MixBits(nSeed ^ (uint32_t(i) * 73856093u) ^ (uint32_t(j) * 19349663u)) >> 8) /
               16777216.0f;
    };
    const float a = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * fx;
    const float b = lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * fx;
    return a + (b - a) * fy;
}

struct SKindLook
{
    uint32_t m_nDark, m_nLight; // the two tones the large blotches move between
    int m_nGrain;               // +- this much per pixel
    int m_nCrack;               // darkening along the thin lines of a noise's middle value (rock)
    int m_nSpeck;               // lightening of scattered pixels (pebbles in the earth)
};

constexpr SKindLook KIND_LOOKS[GROUND_COUNT] = {
    {0x3A5A28, 0x587634, 16, 0, 0},  // grass
    {0x644830, 0x7C5E42, 14, 0, 36}, // earth
    {0x5E5C57, 0x7E7B74, 12, 26, 0}, // rock
    {0xA8966C, 0xBCAA82, 10, 0, 0},  // sand
};

// One kind's repeating picture: blotches of 16, 8 and 4 m (each size's lattice shifted against
// the others, so that their squares do not line up), fine mottling of half a metre, grain.
std::vector<uint32_t> MakePattern(int nKind)
{
    const SKindLook& look = KIND_LOOKS[nKind];
    const uint32_t nSeed = MixBits(uint32_t(nKind) * 131u + 17u);
    std::vector<uint32_t> aPixels(size_t(PATTERN_PIXELS) * PATTERN_PIXELS);
    for (int y = 0; y < PATTERN_PIXELS; ++y)
        for (int x = 0; x < PATTERN_PIXELS; ++x)
        {
            const float fBlotch = 0.4f * ValueNoise(nSeed, x, y, 128, PATTERN_PIXELS / 128) +
                                  0.35f * ValueNoise(nSeed + 1, x + 37, y + 21, 64, PATTERN_PIXELS / 64) +
                                  0.25f * ValueNoise(nSeed + 2, x + 11, y + 45, 32, PATTERN_PIXELS / 32);
            const float fMix = SmoothStep(0.2f, 0.8f, fBlotch);
            const float fMottle = ValueNoise(nSeed + 3, x, y, 4, PATTERN_PIXELS / 4) - 0.5f;
            const uint32_t nHash = MixBits(nSeed + 4 + uint32_t(y * PATTERN_PIXELS + x));
            int nShade = int(fMottle * 2.0f * float(look.m_nGrain)) +
                         int(nHash % uint32_t(2 * look.m_nGrain + 1)) - look.m_nGrain;
            if (look.m_nCrack > 0)
            {
                const float fLine =
                    std::fabs(ValueNoise(nSeed + 5, x + 19, y + 7, 64, PATTERN_PIXELS / 64) - 0.5f);
                if (fLine < 0.015f)
                    nShade -= int(float(look.m_nCrack) * (1.0f - fLine / 0.015f));
            }
            if (look.m_nSpeck > 0 && (nHash >> 24) < 6)
                nShade += look.m_nSpeck;
            uint32_t c = 0xFF000000u;
            for (int nShift = 0; nShift < 24; nShift += 8)
            {
                const float a = float((look.m_nDark >> nShift) & 0xFF),
                            b = float((look.m_nLight >> nShift) & 0xFF);
                const int v = int(a + (b - a) * fMix) + nShade;
                c |= uint32_t(std::clamp(v, 0, 255)) << nShift;
            }
            aPixels[size_t(y) * PATTERN_PIXELS + x] = c;
        }
    return aPixels;
}

// One pass of a [1 2 1] / 4 blur along x and along y, the edges repeated.
void Blur(std::vector<float>& aField, int nSide)
{
    std::vector<float> aTemp(aField.size());
    const auto at = [&](const std::vector<float>& a, int x, int y)
    { return a[size_t(std::clamp(y, 0, nSide - 1)) * nSide + std::clamp(x, 0, nSide - 1)]; };
    for (int y = 0; y < nSide; ++y)
        for (int x = 0; x < nSide; ++x)
            aTemp[size_t(y) * nSide + x] =
                0.25f * at(aField, x - 1, y) + 0.5f * at(aField, x, y) + 0.25f * at(aField, x + 1, y);
    for (int y = 0; y < nSide; ++y)
        for (int x = 0; x < nSide; ++x)
            aField[size_t(y) * nSide + x] =
                0.25f * at(aTemp, x, y - 1) + 0.5f * at(aTemp, x, y) + 0.25f * at(aTemp, x, y + 1);
}

// Weights below this count as none and above 1 minus it as all, so that ground of one kind is
// exactly that kind's picture.
constexpr float WEIGHT_SNAP = 0.02f;

} // namespace

CGroundWeights::CGroundWeights(const std::vector<uint8_t>& aGrey, int nSide) : m_nSide(nSide)
{
    const auto height = [&](int x, int y)
    {
        x = std::clamp(x, 0, nSide - 1);
        y = std::clamp(y, 0, nSide - 1);
        return float(aGrey[size_t(nSide - 1 - y) * nSide + x]);
    };
    std::vector<float> aaFields[GROUND_COUNT];
    for (std::vector<float>& field : aaFields)
        field.resize(size_t(nSide) * nSide);
    for (int y = 0; y < nSide; ++y)
        for (int x = 0; x < nSide; ++x)
        {
            const float h = height(x, y);
            // Grey steps per cell: steep ground (a rise of 1 m over 4 m and more) is bare rock,
            // hollows hold sand, high ground is earth, the rest grass.
            const float gx = 0.5f * (height(x + 1, y) - height(x - 1, y));
            const float gy = 0.5f * (height(x, y + 1) - height(x, y - 1));
            const float fRock = SmoothStep(1.0f, 2.2f, std::sqrt(gx * gx + gy * gy));
            const float fSand = 1.0f - SmoothStep(104.0f, 114.0f, h);
            const float fEarth = SmoothStep(146.0f, 156.0f, h);
            const size_t i = size_t(y) * nSide + x;
            aaFields[GROUND_ROCK][i] = fRock;
            aaFields[GROUND_SAND][i] = fSand * (1.0f - fRock);
            aaFields[GROUND_EARTH][i] = fEarth * (1.0f - fRock);
            aaFields[GROUND_GRASS][i] = (1.0f - fSand - fEarth) * (1.0f - fRock);
        }
    // Two passes spread a border over about three cells.
    for (std::vector<float>& field : aaFields)
    {
        Blur(field, nSide);
        Blur(field, nSide);
    }
    m_aWeights.resize(size_t(nSide) * nSide * GROUND_COUNT);
    for (size_t i = 0; i < size_t(nSide) * nSide; ++i)
    {
        float fSum = 0.0f;
        for (int k = 0; k < GROUND_COUNT; ++k)
        {
            const float w = aaFields[k][i] < WEIGHT_SNAP ? 0.0f : aaFields[k][i];
            m_aWeights[i * GROUND_COUNT + k] = w;
            fSum += w;
        }
        for (int k = 0; k < GROUND_COUNT; ++k)
        {
            float& w = m_aWeights[i * GROUND_COUNT + k];
            w = fSum > 0.0f ? w / fSum : (k == GROUND_GRASS ? 1.0f : 0.0f);
        }
        for (int k = 0; k < GROUND_COUNT; ++k)
            if (m_aWeights[i * GROUND_COUNT + k] > 1.0f - WEIGHT_SNAP)
                for (int j = 0; j < GROUND_COUNT; ++j)
                    m_aWeights[i * GROUND_COUNT + j] = j == k ? 1.0f : 0.0f;
    }
}

int CGroundWeights::SoleKind(int nX0, int nY0, int nX1, int nY1) const
{
    int nKind = -1;
    for (int y = nY0; y <= nY1; ++y)
        for (int x = nX0; x <= nX1; ++x)
        {
            int nHere = -1;
            for (int k = 0; k < GROUND_COUNT; ++k)
                if (Get(x, y, k) == 1.0f)
                    nHere = k;
            if (nHere < 0 || (nKind >= 0 && nHere != nKind))
                return -1;
            nKind = nHere;
        }
    return nKind;
}

CGroundPainter::CGroundPainter(const CGroundWeights& weights) : m_Weights(weights)
{
    for (int k = 0; k < GROUND_COUNT; ++k)
        m_aaPatterns[k] = MakePattern(k);
}

std::vector<uint32_t> CGroundPainter::Paint(int nX0, int nY0, int nPixels) const
{
    std::vector<uint32_t> aPixels(size_t(nPixels) * nPixels);
    const int nLastCell = m_Weights.GetSide() - 2;
    for (int j = 0; j < nPixels; ++j)
        for (int i = 0; i < nPixels; ++i)
        {
            const int px = nX0 + i, py = nY0 + j;
            const float u = (float(px) + 0.5f) / float(GROUND_PIXELS_PER_CELL);
            const float v = (float(py) + 0.5f) / float(GROUND_PIXELS_PER_CELL);
            const int cx = std::clamp(int(u), 0, nLastCell), cy = std::clamp(int(v), 0, nLastCell);
            const float fx = u - float(cx), fy = v - float(cy);
            float afWeights[GROUND_COUNT];
            float fSum = 0.0f;
            for (int k = 0; k < GROUND_COUNT; ++k)
            {
                const float w0 = m_Weights.Get(cx, cy, k), w1 = m_Weights.Get(cx + 1, cy, k);
                const float w2 = m_Weights.Get(cx, cy + 1, k), w3 = m_Weights.Get(cx + 1, cy + 1, k);
                const float fBottom = w0 + (w1 - w0) * fx, fTop = w2 + (w3 - w2) * fx;
                float w = fBottom + (fTop - fBottom) * fy;
                // Where a kind is partly present its share wanders with noise of 3 and 1 m, then
                // the shares are sharpened: a winding border, soft over a metre or so.
                if (w > 0.0f && w < 1.0f)
                {
                    const uint32_t nSeed = MixBits(uint32_t(k) + 977u);
                    const float e = 0.65f * ValueNoise(nSeed, px, py, 24, 0) +
                                    0.35f * ValueNoise(nSeed + 1, px, py, 8, 0);
                    w = std::max(0.0f, w + 1.6f * (2.0f * e - 1.0f) * w * (1.0f - w));
                    w = w * w * w * w;
                }
                afWeights[k] = w;
                fSum += w;
            }
            // Shares that all fell to nothing (several kinds meeting): the grass takes the spot.
            if (fSum <= 0.0f)
            {
                afWeights[GROUND_GRASS] = 1.0f;
                fSum = 1.0f;
            }
            const size_t nPattern =
                size_t(py % PATTERN_PIXELS) * PATTERN_PIXELS + size_t(px % PATTERN_PIXELS);
            uint32_t c = 0xFF000000u;
            for (int nShift = 0; nShift < 24; nShift += 8)
            {
                float fChannel = 0.0f;
                for (int k = 0; k < GROUND_COUNT; ++k)
                    if (afWeights[k] > 0.0f)
                        fChannel += afWeights[k] * float((m_aaPatterns[k][nPattern] >> nShift) & 0xFF);
                c |= uint32_t(std::clamp(int(fChannel / fSum + 0.5f), 0, 255)) << nShift;
            }
            aPixels[size_t(j) * nPixels + i] = c;
        }
    return aPixels;
}

} // namespace DataTool
