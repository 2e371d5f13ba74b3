#include "datatool/LogoWriter.h"

#include "datatool/TgaWriter.h"
#include "datatool/ToolFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace DataTool
{

namespace
{
constexpr float PI = 3.14159265f;
constexpr float RADIUS = 56.0f;        // the emblem's disc, in pixels
constexpr float RIM = 6.0f;            // its gold rim
constexpr int32_t SUBSAMPLES = 3;      // per side: the edges are smoothed by 3 x 3 samples a pixel
constexpr float MIN_HALF_WIDTH = 2.0f; // edge-on, the disc still shows as a thin upright line

struct SRgba
{
    float r, g, b, a;
};

// The emblem's face at (u, v), its own coordinates from the centre (v downwards): a gold rim, a
// blue field and a tower between two walls, all battlemented, with a dark gate.
SRgba FaceColor(float u, float v)
{
    const float fDistance = std::sqrt(u * u + v * v);
    if (fDistance > RADIUS)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    if (fDistance > RADIUS - RIM)
        return {222.0f, 180.0f, 84.0f, 255.0f};
    const SRgba stone = {226.0f, 220.0f, 204.0f, 255.0f};
    const float au = std::abs(u);
    const bool bGate =
        au < 6.0f && v > 12.0f && v < 30.0f && (v > 18.0f || au * au + (v - 18.0f) * (v - 18.0f) < 36.0f);
    const bool bTower = au < 14.0f && v > -22.0f && v < 30.0f;
    const bool bTowerTop =
        au < 16.0f && v > -30.0f && v <= -22.0f && static_cast<int>((u + 16.0f) / 6.4f) % 2 == 0;
    const bool bWall = au < 36.0f && v > 2.0f && v < 30.0f;
    const bool bWallTop =
        au >= 14.0f && au < 36.0f && v > -4.0f && v <= 2.0f && static_cast<int>((au - 14.0f) / 5.5f) % 2 == 1;
    if (bGate)
        return {40.0f, 30.0f, 24.0f, 255.0f};
    if (bTower || bTowerTop || bWall || bWallTop)
        return stone;
    // A flat field, so that the frames' rows pack into long runs.
    return {52.0f, 80.0f, 150.0f, 255.0f};
}

uint8_t ToByte(float f)
{
    return static_cast<uint8_t>(std::clamp(std::floor(f + 0.5f), 0.0f, 255.0f));
}
} // namespace

void LogoGround(int32_t y, float afColor[3])
{
    // The menu background's dusk runs from the first stop at the top row to the second at the
    // middle row of its 600; the logo's top row lies 15 rows above the screen's.
    static const float s_afTop[3] = {28.0f, 36.0f, 58.0f}, s_afMiddle[3] = {14.0f, 16.0f, 24.0f};
    const float t = std::clamp(static_cast<float>(y - 15) * 2.0f / 599.0f, 0.0f, 1.0f);
    for (int c = 0; c < 3; ++c)
        afColor[c] = s_afTop[c] + (s_afMiddle[c] - s_afTop[c]) * t;
}

void DrawLogoFrame(int32_t nFrame, int32_t nFrames, STgaPicture& picture)
{
    picture.m_nWidth = LOGO_WIDTH;
    picture.m_nHeight = LOGO_HEIGHT;
    picture.m_nBits = 24;
    picture.m_aPixels.assign(static_cast<size_t>(LOGO_WIDTH) * LOGO_HEIGHT * 3, 0);
    for (int32_t y = 0; y < LOGO_HEIGHT; ++y)
    {
        float afGround[3];
        LogoGround(y, afGround);
        for (int32_t x = 0; x < LOGO_WIDTH; ++x)
        {
            uint8_t* p = picture.m_aPixels.data() + (static_cast<size_t>(y) * LOGO_WIDTH + x) * 3;
            p[0] = ToByte(afGround[2]);
            p[1] = ToByte(afGround[1]);
            p[2] = ToByte(afGround[0]);
        }
    }
    const float fAngle = 2.0f * PI * static_cast<float>(nFrame) / static_cast<float>(std::max(1, nFrames));
    const float fCos = std::cos(fAngle);
    // The back of the emblem is the front seen through: mirrored and darker.
    const float fHalfWidth = std::max(RADIUS * std::abs(fCos), MIN_HALF_WIDTH);
    const float fSquash = fHalfWidth / RADIUS;
    const float fLight = 0.45f + 0.55f * std::abs(fCos) * (fCos >= 0.0f ? 1.0f : 0.7f);
    const float fCentreX = 0.5f * LOGO_WIDTH, fCentreY = 0.5f * LOGO_HEIGHT;
    for (int32_t y = 0; y < LOGO_HEIGHT; ++y)
        for (int32_t x = 0; x < LOGO_WIDTH; ++x)
        {
            // Only the columns the turned disc covers need their samples.
            if (std::abs(static_cast<float>(x) + 0.5f - fCentreX) > fHalfWidth + 1.0f)
                continue;
            float afSum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int32_t sy = 0; sy < SUBSAMPLES; ++sy)
                for (int32_t sx = 0; sx < SUBSAMPLES; ++sx)
                {
                    const float fX = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / SUBSAMPLES;
                    const float fY = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / SUBSAMPLES;
                    const float u = (fX - fCentreX) / fSquash * (fCos >= 0.0f ? 1.0f : -1.0f);
                    const SRgba c = FaceColor(u, fY - fCentreY);
                    // Colours weighted by their cover, so the edges blend into the clear ground.
                    afSum[0] += c.r * c.a;
                    afSum[1] += c.g * c.a;
                    afSum[2] += c.b * c.a;
                    afSum[3] += c.a;
                }
            if (afSum[3] <= 0.0f)
                continue;
            // The emblem over the ground by its cover.
            const float fCover = afSum[3] / (255.0f * SUBSAMPLES * SUBSAMPLES);
            float afGround[3];
            LogoGround(y, afGround);
            uint8_t* p = picture.m_aPixels.data() + (static_cast<size_t>(y) * LOGO_WIDTH + x) * 3;
            for (int c = 0; c < 3; ++c)
                p[2 - c] = ToByte(afSum[c] / afSum[3] * fLight * fCover + afGround[c] * (1.0f - fCover));
        }
}

bool MakeLogoFrames(int32_t nFrames, const std::string& sTargetFolder, std::string& sError)
{
    if (nFrames < 1 || nFrames > MAX_LOGO_FRAMES)
    {
        sError = "Frames must be 1 to " + std::to_string(MAX_LOGO_FRAMES);
        return false;
    }
    STgaPicture picture;
    std::vector<uint8_t> tga;
    for (int32_t i = 0; i < nFrames; ++i)
    {
        DrawLogoFrame(i, nFrames, picture);
        char szName[32];
        std::snprintf(szName, sizeof(szName), "Logo_%05d.tga", i);
        if (!EncodeTga(picture, tga, sError, true) ||
            !WriteWholeFile(JoinPath(sTargetFolder, szName), tga.data(), tga.size(), sError))
            return false;
    }
    return true;
}

} // namespace DataTool
