/*
 * Computes grey terrain from lists of simple shapes, writes a described picture to its target, and
 * loads a described picture back as plain grey bytes. DrawTerrain unpacks the shapes into flat
 * float lists through ReadShapes, then sums their effect at each grid vertex with the small
 * distance helpers. WriteHeightMap writes the picture before it removes the landscape file beside
 * it. ReadHeightPicture checks the path, the description and the picture's shape before it touches
 * its outputs.
 */
#include "datatool/HeightMapWriter.h"

#include "core/CTextTree.h"
#include "core/TextValues.h"
#include "datatool/DescriptionFile.h"
#include "datatool/TgaWriter.h"
#include "datatool/ToolFiles.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace DataTool
{

namespace
{
// 0 at the distance r and beyond, 1 at the centre, smooth in between.
float Bump(float fDistance, float fRadius)
{
    if (fRadius <= 0.0f || fDistance >= fRadius)
        return 0.0f;
    // Half a cosine wave: at half the radius the cosine is 0 and the result 0.5, so a hill of rise
    // 40 and radius 36 adds 20 at distance 18.
    return 0.5f + 0.5f * std::cos(std::numbers::pi_v<float> * fDistance / fRadius);
}

float DistanceToSegment(float x, float y, const float* s)
{
    const float dx = s[2] - s[0], dy = s[3] - s[1];
    const float fLength2 = dx * dx + dy * dy;
    float t = fLength2 > 0.0f ? ((x - s[0]) * dx + (y - s[1]) * dy) / fLength2 : 0.0f;
    // Clamping keeps the foot on the segment, so a point past an end is measured to that end and
    // the shape gets round ends; a segment of no length acts as a point.
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(x - (s[0] + t * dx), y - (s[1] + t * dy));
}

// Where (x, y) lies along the segment from its start, in pixels; the foot of the perpendicular.
float AlongSegment(float x, float y, const float* s)
{
    // Not clamped, unlike DistanceToSegment: the result is negative before the start and larger
    // than the length past the end.
    const float dx = s[2] - s[0], dy = s[3] - s[1];
    const float fLength = std::hypot(dx, dy);
    return fLength > 0.0f ? ((x - s[0]) * dx + (y - s[1]) * dy) / fLength : 0.0f;
}

bool ReadShapes(const CTextTreeNode& description, const char* pKey, int nValues, std::vector<float>& values,
                std::string& sError)
{
    const int nCount = description.GetCount(pKey);
    // Shape i starts at i * nValues. With no such key the list stays empty and the read succeeds.
    values.assign(static_cast<size_t>(nCount) * static_cast<size_t>(nValues), 0.0f);
    for (int i = 0; i < nCount; ++i)
        if (ParseFloatList(description.GetString(pKey, i, ""), &values[static_cast<size_t>(i * nValues)],
                           nValues) != nValues)
        {
            sError = std::string(pKey) + " " + std::to_string(i + 1) + " needs " + std::to_string(nValues) +
                     " numbers";
            return false;
        }
    return true;
}
} // namespace

bool DrawTerrain(const CTextTreeNode& description, STgaPicture& picture, std::string& sError)
{
    std::vector<float> hills, valleys, ridges;
    // All lists are read before the first pixel is written, so a bad shape leaves the picture as
    // it was.
    if (!ReadShapes(description, "Hill", 4, hills, sError) ||
        !ReadShapes(description, "Valley", 6, valleys, sError) ||
        !ReadShapes(description, "Ridge", 8, ridges, sError))
        return false;
    const float fPlain = description.GetFloat("Plain", 0, 128.0f);
    const size_t nStride = static_cast<size_t>(picture.m_nBits / 8);
    for (int32_t y = 0; y < picture.m_nHeight; ++y)
        for (int32_t x = 0; x < picture.m_nWidth; ++x)
        {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            float fGrey = fPlain;
            for (size_t i = 0; i < hills.size(); i += 4)
                fGrey += hills[i + 3] * Bump(std::hypot(fx - hills[i], fy - hills[i + 1]), hills[i + 2]);
            for (size_t i = 0; i < valleys.size(); i += 6)
                fGrey -= valleys[i + 5] * Bump(DistanceToSegment(fx, fy, &valleys[i]), valleys[i + 4]);
            // A ridge is a wall of rock: every vertex within half its width of the line stands at its
            // full height, so its sides fall within one cell, except in the pass (a stretch along the
            // line, both ends level).
            for (size_t i = 0; i < ridges.size(); i += 8)
            {
                // With a pass from 31 to 34 on a line going up from y = 160, the vertex at y = 192
                // lies 32 along and stays down, while y = 190 lies 30 along and rises. Both bounds
                // belong to the pass; a from above the to leaves no pass.
                const float fAlong = AlongSegment(fx, fy, &ridges[i]);
                if (DistanceToSegment(fx, fy, &ridges[i]) <= ridges[i + 4] &&
                    (fAlong < ridges[i + 6] || fAlong > ridges[i + 7]))
                    fGrey += ridges[i + 5];
            }
            // Rounded once, after all shapes are summed. The clamp must come before the cast,
            // since a float outside a byte's range has no defined conversion.
            const uint8_t nGrey = static_cast<uint8_t>(std::clamp(std::floor(fGrey + 0.5f), 0.0f, 255.0f));
            // Grid row y is picture row height - 1 - y: the picture's rows run top down.
            uint8_t* p = picture.m_aPixels.data() + (static_cast<size_t>(picture.m_nHeight - 1 - y) *
                                                         static_cast<size_t>(picture.m_nWidth) +
                                                     static_cast<size_t>(x)) *
                                                        nStride;
            std::fill(p, p + std::min<size_t>(nStride, 3), nGrey);
            if (nStride == 4)
                p[3] = 255;
        }
    return true;
}

bool WriteHeightMap(const std::string& sDescriptionPath, const std::string& sTargetPath, std::string& sError)
{
    if (!WriteTgaFile(sDescriptionPath, sTargetPath, sError))
        return false;
    const std::string sSuffix = "-HM.tga";
    // Needs a name before the suffix: "Area-HM.tga" leads to "Area.land"; for other targets
    // nothing is removed.
    if (sTargetPath.size() > sSuffix.size() && sTargetPath.ends_with(sSuffix))
    {
        const std::string sLand = sTargetPath.substr(0, sTargetPath.size() - sSuffix.size()) + ".land";
        if (Platform::FileExists(sLand) && !Platform::DeleteFile(sLand))
        {
            sError = sLand + ": the old landscape file cannot be removed";
            return false;
        }
    }
    return true;
}

bool ReadHeightPicture(const CTextTreeNode& step, const std::string& sSourceFolder, const char* pszStep,
                       std::vector<uint8_t>& aGrey, int& nSide, std::string& sError)
{
    const char* pszSource = step.GetString("Source", 0, nullptr);
    if (pszSource == nullptr || !IsSafeRelativePath(pszSource))
    {
        sError = std::string(pszStep) + ": Source or Fixture is needed";
        return false;
    }
    const std::string sPath = JoinPath(sSourceFolder, pszSource);
    CTextTree description;
    if (!DescriptionFile::Load(description, sPath, sError))
        return false;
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
    aGrey.resize(size_t(picture.m_nWidth) * picture.m_nHeight);
    // Takes the first byte of each pixel, which is the grey when all channels are equal, and keeps
    // the stored row order.
    for (size_t i = 0; i < aGrey.size(); ++i)
        aGrey[i] = picture.m_aPixels[i * nStride];
    nSide = picture.m_nWidth;
    return true;
}

} // namespace DataTool
