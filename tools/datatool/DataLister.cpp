#include "datatool/DataLister.h"

#include "core/CBinaryFile.h"
#include "core/CMappedFile.h"
#include "core/CParamFile.h"
#include "core/CResourcePack.h"
#include "core/CTextTree.h"
#include "core/CTgaImage.h"
#include "core/Scramble.h"
#include "datatool/ToolFiles.h"
#include "platform/FileSystem.h"
#include "render/ImageDecoder.h"

#include <vector>

namespace DataTool
{

namespace
{
// "1 entry", "2 entries".
std::string Count(int n, const char* pOne, const char* pMany)
{
    return std::to_string(n) + " " + (n == 1 ? pOne : pMany);
}

std::string GetExtension(const std::string& path)
{
    const size_t nDot = path.rfind('.');
    const size_t nSlash = path.rfind('/');
    if (nDot == std::string::npos || (nSlash != std::string::npos && nDot < nSlash))
        return std::string();
    std::string extension = path.substr(nDot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

bool IsScrambledFile(const std::string& path)
{
    CMappedFile file;
    const uint8_t* pData = file.Open(path.c_str());
    return pData != nullptr && IsScrambledText(pData, file.GetSize());
}

std::string DescribeTextTree(const std::string& path)
{
    CTextTree tree;
    if (!tree.Load(path.c_str(), CTextTree::ttREAD))
        return "text tree, refused: " + tree.GetLastError();
    int nBlocks = 0;
    for (int g = 0; g < tree.GetGroupCount(); ++g)
        nBlocks += tree.GetGroup(g).m_aChildren.GetSize();
    return std::string("text tree (") + (tree.IsWide() ? "UTF-16" : "8-bit") +
           (IsScrambledFile(path) ? ", scrambled" : "") +
           "), top level: " + Count(nBlocks, "block", "blocks") + ", " +
           Count(tree.GetAttributeCount(), "attribute", "attributes");
}

std::string DescribeParamFile(const std::string& path, const char* pHeader)
{
    CParamFile file;
    if (!file.Open(path.c_str(), pHeader, false))
        return std::string("parameter file, refused: the first line is not \"") + pHeader + "\"";
    int nPairs = 0;
    while (file.NextLine())
        ++nPairs;
    return std::string("parameter file \"") + pHeader + "\"" + (IsScrambledFile(path) ? " (scrambled)" : "") +
           ", " + Count(nPairs, "pair", "pairs");
}

std::string DescribeTga(const std::string& path)
{
    CBinaryFile file;
    CTgaImage image;
    file.Open(path.c_str(), CBinaryFile::OPEN_READ);
    if (image.Load(file) == tgaUNSUPPORTED)
    {
        // Run-length encoded pictures are textures only: the texture decoder reads them.
        std::vector<uint8_t> data;
        std::string sError;
        SImageInfo info;
        if (ReadWholeFile(path, data, sError) && data.size() > 16 && (data[2] == 10 || data[2] == 11) &&
            DecodeTga(data.data(), data.size(), &info) != nullptr)
            return "TGA " + std::to_string(info.m_nWidth) + " x " + std::to_string(info.m_nHeight) + ", " +
                   std::to_string(data[16]) + " bits" + (data[2] == 11 ? " grey" : "") +
                   ", run-length encoded";
    }
    if (image.GetStatus() != tgaLOADED)
        return "TGA, refused (status " + std::to_string(image.GetStatus()) + ")";
    return "TGA " + std::to_string(image.GetWidth()) + " x " + std::to_string(image.GetHeight()) + ", " +
           std::to_string(image.GetBitsPerPixel()) + " bits" + (image.GetType() == 3 ? " grey" : "");
}

std::string DescribePack(const std::string& path)
{
    CResourcePack pack;
    if (!pack.Open(path.c_str(), nullptr, nullptr))
        return "resource pack, refused";
    std::string text = "resource pack, " + Count(pack.GetEntryCount(), "entry", "entries");
    for (int i = 0; i < pack.GetEntryCount(); ++i)
    {
        const SPackEntry* pEntry = pack.GetEntry(i);
        text += "\n    " + std::string(pEntry->m_strName.GetString()) + "  " +
                std::to_string(pEntry->m_nSize) + " bytes";
    }
    return text;
}

std::string Describe(const std::string& path)
{
    const std::string extension = GetExtension(path);
    if (extension == "dat")
        return DescribeTextTree(path);
    if (extension == "fir")
        return DescribeParamFile(path, "FIRE SETTINGS");
    if (extension == "are")
        return DescribeParamFile(path, "AREA PARAMETERS");
    if (extension == "tga")
        return DescribeTga(path);
    if (extension == "res")
        return DescribePack(path);
    return std::string();
}
} // namespace

bool ListDataFolder(const std::string& sDataFolder, std::string& sListing, std::string& sError)
{
    std::vector<std::string> files;
    if (!ListFilesBelow(sDataFolder, files, sError))
        return false;
    sListing = sDataFolder + ": " + std::to_string(files.size()) + " files\n";
    for (const std::string& file : files)
    {
        const std::string path = JoinPath(sDataFolder, file);
        const std::string description = Describe(path);
        sListing += "  " + file + "  " + std::to_string(Platform::GetFileSize(path)) + " bytes" +
                    (description.empty() ? "" : "  " + description) + "\n";
    }
    return true;
}

} // namespace DataTool
