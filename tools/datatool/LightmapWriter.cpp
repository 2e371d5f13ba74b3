#include "datatool/LightmapWriter.h"

#include "core/CTextTree.h"
#include "datatool/TgaWriter.h"
#include "datatool/ToolFiles.h"
#include "environment/LightFileWriter.h"

#include <algorithm>
#include <cmath>

namespace DataTool
{

namespace
{

constexpr double PI = 3.14159265358979323846;

// One stage of the sample day: when its display ends, the hour its light is for, the sun's and
// the ambient light's colours (blue, green, red, 0 to 255 for a face turned to the sun).
struct SSampleStage
{
    double m_dDisplayTime;
    double m_dLightingTime;
    float m_afSun[3];
    float m_afAmbient[3];
};

const SSampleStage SAMPLE_STAGES[] = {
    {5.0, 1.0, {0, 0, 0}, {70, 50, 40}},        // night: a bluish glow only
    {10.0, 8.0, {150, 175, 200}, {55, 50, 45}}, // morning sun from the east, warm
    {15.0, 12.5, {185, 195, 200}, {60, 60, 60}},
    {20.0, 17.0, {120, 150, 195}, {50, 45, 45}}, // evening sun from the west, warmer
};

// Heights in metres at grid vertices, grid row 0 at the bottom.
class CHeights
{
public:
    CHeights(const std::vector<uint8_t>& aGrey, int nSide, float fVScale)
        : m_nSide(nSide), m_aHeights(aGrey.size())
    {
        for (int y = 0; y < nSide; ++y)
            for (int x = 0; x < nSide; ++x)
                m_aHeights[size_t(y) * nSide + x] = aGrey[size_t(nSide - 1 - y) * nSide + x] * fVScale;
    }

    // Bilinear between vertices; (x, y) in cells, clamped to the map.
    float At(float x, float y) const
    {
        const float fMax = float(m_nSide - 1);
        x = std::clamp(x, 0.0f, fMax);
        y = std::clamp(y, 0.0f, fMax);
        const int x0 = std::min(int(x), m_nSide - 2);
        const int y0 = std::min(int(y), m_nSide - 2);
        const float fx = x - float(x0);
        const float fy = y - float(y0);
        auto h = [&](int i, int j) { return m_aHeights[size_t(j) * m_nSide + i]; };
        return (h(x0, y0) * (1 - fx) + h(x0 + 1, y0) * fx) * (1 - fy) +
               (h(x0, y0 + 1) * (1 - fx) + h(x0 + 1, y0 + 1) * fx) * fy;
    }

private:
    int m_nSide;
    std::vector<float> m_aHeights;
};

// The sun's direction (toward it) at an hour: up from the east at 6 h, highest at noon, down in
// the west at 18 h, leaning a little south; null below the horizon.
bool GetSunDirection(double dHour, float afDir[3])
{
    const double a = PI * (dHour - 6.0) / 12.0;
    if (a <= 0.0 || a >= PI)
        return false;
    const double x = std::cos(a);
    const double y = -0.35 * std::sin(a);
    const double z = 0.9 * std::sin(a);
    const double len = std::sqrt(x * x + y * y + z * z);
    afDir[0] = float(x / len);
    afDir[1] = float(y / len);
    afDir[2] = float(z / len);
    return true;
}

// True when the terrain hides the sun from (x, y, h): a march toward the sun of at most 96 cells.
bool IsShadowed(const CHeights& heights, float fHScale, float x, float y, float h, const float afDir[3])
{
    const float fHorizontal = std::sqrt(afDir[0] * afDir[0] + afDir[1] * afDir[1]);
    if (fHorizontal < 1e-4f)
        return false;
    const float fRise = afDir[2] / fHorizontal * fHScale; // metres per cell walked
    const float dx = afDir[0] / fHorizontal;
    const float dy = afDir[1] / fHorizontal;
    for (int i = 1; i <= 96; ++i)
    {
        const float px = x + dx * float(i);
        const float py = y + dy * float(i);
        const float fRay = h + fRise * float(i) + 0.05f;
        if (heights.At(px, py) > fRay)
            return true;
    }
    return false;
}

} // namespace

bool DescribeAreaLightmaps(const std::vector<uint8_t>& aGrey, int nSide, float fHScale, float fVScale,
                           SLightFileContent& content, std::string& sError)
{
    const int N = nSide - 1;
    if (nSide < 3 || (N & (N - 1)) != 0 || aGrey.size() != size_t(nSide) * nSide || fHScale <= 0.0f)
    {
        sError = "Light: the height picture must be 2^n + 1 pixels a side";
        return false;
    }
    // Two lumels a cell on small maps, one on larger; one tile per landscape page (256 cells).
    const int32_t R = N <= 128 ? 2 * N : std::min(N, 4096);
    content.m_nTiles = std::max(1, N / 256);
    content.m_nTileSide = R / content.m_nTiles + 2;
    content.m_nFormat = 21;
    content.m_nTileQuality = 90;
    content.m_nBaseQuality = 90;
    content.m_nBlockQuality = 90;
    content.m_nBlockWidth = std::min(64, R);
    content.m_nBlockHeight = std::min(64, R);
    content.m_aStages.clear();
    content.m_aaLighting.clear();
    content.m_aBase.assign(size_t(R) * R * 3, 128);

    const CHeights heights(aGrey, nSide, fVScale);
    const float fCellsPerLumel = float(N) / float(R);
    for (const SSampleStage& stage : SAMPLE_STAGES)
    {
        content.m_aStages.push_back({stage.m_dDisplayTime, stage.m_dLightingTime});
        float afSun[3] = {0.0f, 0.0f, 1.0f};
        const bool bSun = GetSunDirection(stage.m_dLightingTime, afSun);
        std::vector<uint8_t> aLight(size_t(R) * R * 3);
        for (int32_t ly = 0; ly < R; ++ly)
            for (int32_t lx = 0; lx < R; ++lx)
            {
                const float x = (float(lx) + 0.5f) * fCellsPerLumel;
                const float y = (float(ly) + 0.5f) * fCellsPerLumel;
                // The ground's normal from the height differences over one cell.
                const float dhdx = (heights.At(x + 0.5f, y) - heights.At(x - 0.5f, y)) / fHScale;
                const float dhdy = (heights.At(x, y + 0.5f) - heights.At(x, y - 0.5f)) / fHScale;
                const float fLen = std::sqrt(dhdx * dhdx + dhdy * dhdy + 1.0f);
                const float n[3] = {-dhdx / fLen, -dhdy / fLen, 1.0f / fLen};
                float fSun = 0.0f;
                if (bSun)
                {
                    fSun = std::max(0.0f, n[0] * afSun[0] + n[1] * afSun[1] + n[2] * afSun[2]);
                    if (fSun > 0.0f && IsShadowed(heights, fHScale, x, y, heights.At(x, y), afSun))
                        fSun = 0.0f;
                }
                uint8_t* pLumel = &aLight[(size_t(ly) * R + lx) * 3];
                for (int c = 0; c < 3; ++c)
                    pLumel[c] =
                        uint8_t(std::clamp(stage.m_afAmbient[c] + stage.m_afSun[c] * fSun, 0.0f, 255.0f));
            }
        content.m_aaLighting.push_back(std::move(aLight));
    }
    return true;
}

void DescribeMinimalLightmaps(SLightFileContent& content)
{
    content = SLightFileContent();
    content.m_nTileSide = 34;
    content.m_nTiles = 1;
    content.m_nFormat = 21;
    content.m_aStages = {{6.0, 6.0}, {18.0, 18.0}};
    const int32_t R = content.GetResolution();
    content.m_aaLighting = {std::vector<uint8_t>(size_t(R) * R * 3, 110),
                            std::vector<uint8_t>(size_t(R) * R * 3, 90)};
    content.m_aBase.assign(size_t(R) * R * 3, 128);
}

bool MakeLightFile(const CTextTreeNode& step, const std::string& sSourceFolder, std::vector<uint8_t>& file,
                   std::string& sError)
{
    SLightFileContent content;
    const std::string sFixture = step.GetString("Fixture", 0, "");
    if (!sFixture.empty())
    {
        if (sFixture != "minimal")
        {
            sError = "Light: Fixture is minimal";
            return false;
        }
        DescribeMinimalLightmaps(content);
        return EncodeLightFile(content, file, sError);
    }
    const char* pszSource = step.GetString("Source", 0, nullptr);
    if (pszSource == nullptr || !IsSafeRelativePath(pszSource))
    {
        sError = "Light: Source or Fixture is needed";
        return false;
    }
    const std::string sPath = JoinPath(sSourceFolder, pszSource);
    CTextTree description;
    if (!description.Load(sPath.c_str(), CTextTree::ttREAD))
    {
        sError = sPath + ": " + description.GetLastError();
        return false;
    }
    STgaPicture picture;
    if (!DescribePicture(description, picture, sError))
    {
        sError = sPath + ": " + sError;
        return false;
    }
    if (picture.m_nWidth != picture.m_nHeight)
    {
        sError = sPath + ": the height picture is not square";
        return false;
    }
    const size_t nStride = size_t(picture.m_nBits / 8);
    std::vector<uint8_t> aGrey(size_t(picture.m_nWidth) * picture.m_nHeight);
    for (size_t i = 0; i < aGrey.size(); ++i)
        aGrey[i] = picture.m_aPixels[i * nStride];
    const float fHScale = step.GetFloat("HScale", 0, 1.0f);
    const float fVScale = step.GetFloat("VScale", 0, 1.0f);
    return DescribeAreaLightmaps(aGrey, picture.m_nWidth, fHScale, fVScale, content, sError) &&
           EncodeLightFile(content, file, sError);
}

} // namespace DataTool
