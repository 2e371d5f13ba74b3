// A saved game's header block as the save and load screens read it: the list reads the block up to
// the thumbnail, a click reads the whole block, and each picture is copied into a private copy of
// its mask picture. Any file must be refused or read within the block, and the copies must stay
// within their textures. The seeds are a whole header with patterned pictures and one cut short.

#include "FuzzSupport.h"
#include "GuiFuzz.h"
#include "core/CBinaryFile.h"
#include "core/SavedGameHeader.h"
#include "platform/d3d9/D3D9.h"
#include "ui/menus/SavePreview.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::string MakeSeed(size_t nKeep)
{
    const std::string sPath = Fuzz::Folder() + "/seed.sav";
    CBinaryFile file;
    std::vector<uint8_t> aHeader(SavedGameHeader::SIZE);
    const uint32_t dwMagic = SavedGameHeader::MAGIC;
    std::memcpy(aHeader.data(), &dwMagic, sizeof(dwMagic));
    for (size_t i = SavedGameHeader::SMALL_PICTURE; i < aHeader.size(); ++i)
        aHeader[i] = static_cast<uint8_t>(i * 7);
    if (!file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE) || !file.WriteInt(15) ||
        !file.WriteMarker("CApp1") || !file.Write(aHeader.data(), aHeader.size()) || !file.Close())
        return std::string();
    std::string sBytes = Fuzz::ReadFile(sPath);
    if (nKeep != 0 && nKeep < sBytes.size())
        sBytes.resize(nKeep);
    return sBytes;
}

void Preview(const char* pszMask, const SRect& rc, bool bLarge, const std::vector<uint8_t>& aHeader)
{
    IDirect3DTexture9* pTexture = CopyPictureTexture(pszMask);
    if (pTexture == nullptr)
        return;
    CopyPictureToTexture(pTexture, rc, bLarge, aHeader.data(), aHeader.size());
    pTexture->Release();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::GuiManager();
    Fuzz::AddSeed("whole", MakeSeed(0));
    Fuzz::AddSeed("short", MakeSeed(20000));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::GuiManager();
    const std::string sPath = Fuzz::WriteFile("header.sav", pData, nSize);
    std::vector<uint8_t> aHeader(SavedGameHeader::SIZE);
    if (SavedGameHeader::Read(sPath.c_str(), false, aHeader.data()))
    {
        aHeader.resize(SavedGameHeader::PREVIEW_SIZE);
        Preview("Overhead\\MainMenu\\PreviewMask.tga", SRect{0, 0, 64, 64}, false, aHeader);
        aHeader.resize(SavedGameHeader::SIZE);
        if (SavedGameHeader::Read(sPath.c_str(), true, aHeader.data()))
            Preview("Overhead\\MainMenu\\BigPreviewMask.tga", SRect{0, 0, 320, 240}, true, aHeader);
    }
    return 0;
}
