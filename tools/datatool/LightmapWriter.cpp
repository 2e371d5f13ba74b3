#include "datatool/LightmapWriter.h"

#include "core/CTextTree.h"
#include "core/PlainName.h"
#include "datatool/GameLightmaps.h"
#include "lightmaps/LightFileWriter.h"

namespace DataTool
{

void DescribeSampleStages(SLightFileContent& content)
{
    content = SLightFileContent();
    content.m_nFormat = 21;
    // Lossless enough that the stored lighting reads back within 1 of its computation.
    content.m_nTileQuality = 100;
    content.m_nBaseQuality = 100;
    content.m_nBlockQuality = 100;
    content.m_nBlockWidth = 64;
    content.m_nBlockHeight = 64;
    // Each shown until its display time, lit for its lighting time: night under the moon, the
    // morning sun from the east, noon, the evening sun from the west.
    content.m_aStages = {{5.0, 1.0}, {10.0, 8.0}, {15.0, 12.5}, {20.0, 17.0}};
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

bool MakeLightFile(const CTextTreeNode& step, const std::string& sDataFolder, const std::string& sTarget,
                   std::vector<uint8_t>& file, std::string& sError)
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
    const std::string sArea = step.GetString("Area", 0, "");
    // The name becomes part of the game's paths.
    if (sArea.empty() || !IsPlainName(sArea))
    {
        sError = "Area is the plain name of an area";
        return false;
    }
    DescribeSampleStages(content);
    return WriteGameLightmaps(sDataFolder, sArea, sTarget, content, file, sError);
}

} // namespace DataTool
