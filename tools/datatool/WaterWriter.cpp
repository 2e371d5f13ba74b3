#include "datatool/WaterWriter.h"

#include "core/CTextTreeNode.h"
#include "datatool/HeightMapWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace DataTool
{

namespace
{

// A grey value's height in metres, as the landscape converts its picture.
float GreyToMetres(int nGrey, float fVScale)
{
    return static_cast<float>(nGrey * 20 - 2550) * fVScale * 0.05f;
}

} // namespace

bool FindLake(const std::vector<uint8_t>& aGrey, int nSide, float fHScale, float fVScale, int nFill,
              float& fLevel, int32_t aRect[4], std::string& sError)
{
    if (nSide < 2 || aGrey.size() < static_cast<size_t>(nSide) * nSide)
    {
        sError = "Water: the height picture is too small";
        return false;
    }
    const int nLowest = *std::min_element(aGrey.begin(), aGrey.begin() + size_t(nSide) * nSide);
    const int nLevel = nLowest + std::max(1, nFill);
    int x0 = nSide, y0 = nSide, x1 = -1, y1 = -1;
    for (int nRow = 0; nRow < nSide; ++nRow)
        for (int x = 0; x < nSide; ++x)
            if (aGrey[size_t(nRow) * nSide + x] < nLevel)
            {
                // Pictures are stored top row first; the world's y grows upwards from the bottom row.
                const int y = nSide - 1 - nRow;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0)
    {
        sError = "Water: no ground lies below the lake's level";
        return false;
    }
    fLevel = GreyToMetres(nLevel, fVScale);
    // The box reaches one cell past the last low vertex on every side, so the shore is covered.
    const int nLast = nSide - 1;
    aRect[0] = static_cast<int32_t>(std::floor(std::max(0, x0 - 1) * fHScale));
    aRect[1] = static_cast<int32_t>(std::floor(std::max(0, y0 - 1) * fHScale));
    aRect[2] = static_cast<int32_t>(std::ceil(std::min(nLast, x1 + 1) * fHScale));
    aRect[3] = static_cast<int32_t>(std::ceil(std::min(nLast, y1 + 1) * fHScale));
    return true;
}

bool MakeWaterFile(const CTextTreeNode& step, const std::string& sSourceFolder, std::string& sText,
                   std::string& sError)
{
    std::vector<uint8_t> aGrey;
    int nSide = 0;
    if (!ReadHeightPicture(step, sSourceFolder, "Water", aGrey, nSide, sError))
        return false;
    float fLevel = 0.0f;
    int32_t aRect[4] = {};
    if (!FindLake(aGrey, nSide, step.GetFloat("HScale", 0, 1.0f), step.GetFloat("VScale", 0, 1.0f),
                  step.GetInt("Fill", 0, 16), fLevel, aRect, sError))
        return false;
    char szText[1024];
    std::snprintf(szText, sizeof(szText),
                  "# The sample lake, made by the data tool from the area's height picture.\r\n"
                  "Water\r\n"
                  "{\r\n"
                  "    BaseLevel = %.3f\r\n"
                  "    WaveAmplitude = 0.4\r\n"
                  "    WaveBaseStep = 0.5\r\n"
                  "    ReflectionOpacity = 0.5\r\n"
                  "    SurfaceTexture = \"WaterSurface.tga\"\r\n"
                  "    SurfaceTextureSize = 40\r\n"
                  "    TransparencyDepth = 4\r\n"
                  "    TransparencyViewDepth = 60\r\n"
                  "    MinOpacity = 0.2\r\n"
                  "    MaxOpacity = 0.9\r\n"
                  "    Rect = %d, %d, %d, %d\r\n"
                  "}\r\n",
                  fLevel, aRect[0], aRect[1], aRect[2], aRect[3]);
    sText = szText;
    return true;
}

} // namespace DataTool
