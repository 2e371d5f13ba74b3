#include "datatool/DataBuilder.h"

#include "core/CTextTree.h"
#include "datatool/BoundsWriter.h"
#include "datatool/DescriptionFile.h"
#include "datatool/FontWriter.h"
#include "datatool/HeightMapWriter.h"
#include "datatool/LightmapWriter.h"
#include "datatool/LogoWriter.h"
#include "datatool/MediaWriter.h"
#include "datatool/MinimapWriter.h"
#include "datatool/ModelSources.h"
#include "datatool/OverheadWriter.h"
#include "datatool/PackWriter.h"
#include "datatool/SampleFires.h"
#include "datatool/SampleTextures.h"
#include "datatool/Scrambler.h"
#include "datatool/TgaWriter.h"
#include "datatool/TileFileWriter.h"
#include "datatool/ToolFiles.h"
#include "datatool/WaterWriter.h"
#include "datatool/WaveWriter.h"
#include "platform/FileSystem.h"

#include <cstring>
#include <vector>

namespace DataTool
{

namespace
{
class CDataBuilder
{
public:
    CDataBuilder(const std::string& sSourceFolder, const std::string& sDataFolder)
        : m_sSourceFolder(sSourceFolder), m_sDataFolder(sDataFolder)
    {
    }

    bool Run(std::string& sError)
    {
        if (!CopyPlainFiles(sError))
            return false;
        const std::string manifestPath = JoinPath(m_sSourceFolder, MANIFEST_NAME);
        if (!Platform::FileExists(manifestPath))
            return true;
        CTextTree manifest;
        if (!DescriptionFile::Load(manifest, manifestPath, sError))
            return false;
        for (int g = 0; g < manifest.GetGroupCount(); ++g)
        {
            const STextTreeGroup& group = manifest.GetGroup(g);
            for (const CTextTreeNode* pStep : group.m_aChildren)
                if (!RunStep(group.m_strName.GetString(), *pStep, sError))
                {
                    sError = manifestPath + ": " + group.m_strName.GetString() + ": " + sError;
                    return false;
                }
        }
        return true;
    }

private:
    bool CopyPlainFiles(std::string& sError)
    {
        std::vector<std::string> files;
        if (!ListFilesBelow(m_sSourceFolder, files, sError))
            return false;
        for (const std::string& file : files)
        {
            if (file == "CMakeLists.txt" || file == MANIFEST_NAME ||
                file.starts_with(std::string(SOURCES_FOLDER) + "/"))
                continue;
            std::vector<uint8_t> data;
            if (!ReadWholeFile(JoinPath(m_sSourceFolder, file), data, sError) ||
                !WriteWholeFile(JoinPath(m_sDataFolder, file), data.data(), data.size(), sError))
                return false;
        }
        return true;
    }

    bool RunStep(const char* pKind, const CTextTreeNode& step, std::string& sError)
    {
        std::string target;
        if (!GetPath(step, "Target", m_sDataFolder, target, sError))
            return false;
        if (std::strcmp(pKind, "Scramble") == 0)
        {
            std::string source;
            return GetPath(step, "Source", m_sSourceFolder, source, sError) &&
                   ScrambleFile(source, target, sError);
        }
        if (std::strcmp(pKind, "Image") == 0)
        {
            std::string source;
            return GetPath(step, "Source", m_sSourceFolder, source, sError) &&
                   WriteTgaFile(source, target, sError);
        }
        if (std::strcmp(pKind, "HeightMap") == 0)
        {
            std::string source;
            return GetPath(step, "Source", m_sSourceFolder, source, sError) &&
                   WriteHeightMap(source, target, sError);
        }
        if (std::strcmp(pKind, "Pack") == 0)
            return MakePack(step, target, sError);
        if (std::strcmp(pKind, "Bounds") == 0)
        {
            std::vector<uint8_t> file;
            return MakeBoundsFile(step, m_sSourceFolder, file, sError) &&
                   WriteWholeFile(target, file.data(), file.size(), sError);
        }
        if (std::strcmp(pKind, "Tiles") == 0)
        {
            std::vector<uint8_t> file;
            return MakeTileFile(step, m_sSourceFolder, file, sError) &&
                   WriteWholeFile(target, file.data(), file.size(), sError);
        }
        if (std::strcmp(pKind, "Light") == 0)
        {
            std::vector<uint8_t> file;
            return MakeLightFile(step, m_sDataFolder, target, file, sError) &&
                   WriteWholeFile(target, file.data(), file.size(), sError);
        }
        if (std::strcmp(pKind, "Water") == 0)
        {
            std::string sText;
            return MakeWaterFile(step, m_sSourceFolder, sText, sError) &&
                   WriteWholeFile(target, sText.data(), sText.size(), sError);
        }
        if (std::strcmp(pKind, "Wave") == 0)
        {
            std::vector<uint8_t> file;
            return MakeWaveFile(step, file, sError) &&
                   WriteWholeFile(target, file.data(), file.size(), sError);
        }
        if (std::strcmp(pKind, "Music") == 0)
            return MakeMusicFile(step, target, sError);
        if (std::strcmp(pKind, "Video") == 0)
            return MakeVideoFile(step, target, sError);
        if (std::strcmp(pKind, "Logo") == 0)
            return MakeLogoFrames(step.GetInt("Frames", 0, 0), target, sError);
        if (std::strcmp(pKind, "AreaCopy") == 0)
            return CopyArea(step, target, sError);
        if (std::strcmp(pKind, "Fires") == 0)
            return MakeFires(m_sDataFolder, target, sError);
        if (std::strcmp(pKind, "Font") == 0)
            return MakeFonts(step, m_sDataFolder, target, sError);
        if (std::strcmp(pKind, "Overhead") == 0)
        {
            std::string source, sText;
            return GetPath(step, "Source", m_sSourceFolder, source, sError) &&
                   MakeOverheadFile(source, sText, sError) &&
                   WriteWholeFile(target, sText.data(), sText.size(), sError);
        }
        sError = "unknown step (Scramble, Image, HeightMap, Pack, Bounds, Tiles, Light, Water, Wave, Music, "
                 "Video, Logo, "
                 "AreaCopy, Fires, Font or Overhead)";
        return false;
    }

    // A finished area of the Data folder under another name: every file of "Areas/<Area>/" whose
    // name starts with the area's name goes to the target folder with the folder's own name in its
    // place (the area's files carry no name inside them). A file this folder gives for the new area
    // itself (its own parameters or scenery) stays: the copy fills in only what is missing.
    bool CopyArea(const CTextTreeNode& step, const std::string& target, std::string& sError)
    {
        const std::string area = step.GetString("Area", 0, "");
        const std::string newName = target.substr(target.find_last_of('/') + 1);
        if (area.empty() || area.find_first_of("/\\") != std::string::npos || !IsSafeRelativePath(area) ||
            newName.empty())
        {
            sError = "Area must be a plain area name and Target its new folder";
            return false;
        }
        const std::string source = JoinPath(m_sDataFolder, "Areas/" + area);
        std::vector<std::string> files;
        if (!ListFilesBelow(source, files, sError))
            return false;
        int nCopied = 0;
        for (const std::string& file : files)
        {
            if (!file.starts_with(area) || file.find('/') != std::string::npos)
                continue;
            const std::string newFile = newName + file.substr(area.size());
            if (Platform::FileExists(JoinPath(m_sSourceFolder, "Areas/" + newName + "/" + newFile)))
                continue;
            std::vector<uint8_t> data;
            if (!ReadWholeFile(JoinPath(source, file), data, sError) ||
                !WriteWholeFile(JoinPath(target, newFile), data.data(), data.size(), sError))
                return false;
            ++nCopied;
        }
        if (nCopied == 0)
        {
            sError = "the Data folder has no files of the area " + area;
            return false;
        }
        return true;
    }

    bool MakePack(const CTextTreeNode& step, const std::string& target, std::string& sError)
    {
        std::vector<SPackInput> entries;
        if (step.GetCount("Folder") > 0)
        {
            std::string folder;
            if (!GetPath(step, "Folder", m_sSourceFolder, folder, sError) ||
                !CollectPackFolder(folder, entries, sError))
                return false;
        }
        for (int i = 0; i < step.GetCount("Entry"); ++i)
        {
            const CTextTreeNode& entryStep = *step.GetChild("Entry", i);
            SPackInput entry;
            entry.m_sName = entryStep.GetString("Name", 0, "");
            std::string source;
            if (entryStep.GetCount("Image") > 0)
            {
                if (!GetPath(entryStep, "Image", m_sSourceFolder, source, sError) ||
                    !MakeTga(source, entry.m_aData, sError))
                    return false;
            }
            else if (entryStep.GetCount("Minimap") > 0)
            {
                if (!MakeMinimapEntry(entryStep, m_sSourceFolder, entry.m_aData, sError))
                    return false;
            }
            else if (entryStep.GetCount("Model") > 0)
            {
                if (!GetPath(entryStep, "Model", m_sSourceFolder, source, sError) ||
                    !MakeGeometryEntry(source, entry.m_aData, sError))
                    return false;
            }
            else if (!GetPath(entryStep, "File", m_sSourceFolder, source, sError) ||
                     !ReadWholeFile(source, entry.m_aData, sError))
                return false;
            entries.push_back(std::move(entry));
        }
        if (!AddSampleTextures(step, m_sSourceFolder, entries, sError))
            return false;
        std::vector<uint8_t> pack;
        return BuildPack(entries, pack, sError) && WriteWholeFile(target, pack.data(), pack.size(), sError);
    }

    // The attribute's path joined to its folder; refused unless it is a plain relative path.
    static bool GetPath(const CTextTreeNode& step, const char* pName, const std::string& folder,
                        std::string& path, std::string& sError)
    {
        const char* pRelative = step.GetString(pName, 0, nullptr);
        if (pRelative == nullptr || !IsSafeRelativePath(pRelative))
        {
            sError = std::string(pName) + (pRelative == nullptr
                                               ? " is missing"
                                               : " is not a plain relative path: " + std::string(pRelative));
            return false;
        }
        path = JoinPath(folder, pRelative);
        return true;
    }

    std::string m_sSourceFolder;
    std::string m_sDataFolder;
};
} // namespace

bool BuildDataFolder(const std::string& sSourceFolder, const std::string& sDataFolder, std::string& sError)
{
    CDataBuilder builder(sSourceFolder, sDataFolder);
    return builder.Run(sError);
}

} // namespace DataTool
