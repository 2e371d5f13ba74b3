#include "core/SavedGameHeader.h"

#include "core/CBinaryFile.h"

#include <cstring>

namespace SavedGameHeader
{
bool Read(const char* pszFile, bool bWithLargePicture, uint8_t* pBuffer, int32_t* pnVersion)
{
    if (pszFile == nullptr || pBuffer == nullptr)
        return false;
    CBinaryFile file;
    int32_t nVersion = 0;
    if (!file.Open(pszFile, CBinaryFile::OPEN_READ) || !file.ReadInt(nVersion))
        return false;
    if (pnVersion != nullptr)
        *pnVersion = nVersion;
    if (!file.CheckMarker("CApp1") || !file.Read(pBuffer, bWithLargePicture ? SIZE : PREVIEW_SIZE))
        return false;
    uint32_t dwMagic = 0;
    std::memcpy(&dwMagic, pBuffer, sizeof(dwMagic));
    return dwMagic == MAGIC;
}
} // namespace SavedGameHeader
