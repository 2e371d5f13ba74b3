#include "effects/TerramorphImage.h"

#include "core/CoreServices.h"
#include "core/PlainName.h"

#include <string>

bool STerramorphImage::Parse(const uint8_t* pBytes, size_t nSize, int32_t& nWidth, int32_t& nHeight)
{
    if (pBytes == nullptr || nSize < HEADER_BYTES || pBytes[2] != 2 || pBytes[16] != 32)
        return false;
    const int32_t w = pBytes[12] | (pBytes[13] << 8);
    const int32_t h = pBytes[14] | (pBytes[15] << 8);
    if (w < 1 || h < 1 || HEADER_BYTES + static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4 > nSize)
        return false;
    nWidth = w;
    nHeight = h;
    return true;
}

bool STerramorphImage::Load(const char* pName)
{
    *this = STerramorphImage();
    if (pName == nullptr || !IsPlainName(pName) || g_pFileCache == nullptr)
        return false;
    const std::string sPath = std::string(FOLDER) + pName;
    CFileCache::CData data;
    int32_t w = 0, h = 0;
    if (!g_pFileCache->ReadFile(sPath.c_str(), data) || !Parse(data.GetData(), data.GetSize(), w, h))
        return false;
    m_nWidth = w;
    m_nHeight = h;
    m_Data = std::move(data);
    m_pPixels = m_Data.GetData() + HEADER_BYTES;
    return true;
}
