#include "app/SavedGame.h"

#include "core/CStr.h"
#include "effects/CFire.h"
#include "morphs/CBitmapMorph.h"
#include "platform/FileSystem.h"
#include "platform/d3d9/D3D9Types.h"
#include "render/CEntityShadow.h"
#include "units/CEntity.h"
#include "units/CMissile.h"

#include <algorithm>
#include <cstring>

namespace SavedGame
{
bool IsClassId(int32_t nClassId)
{
    switch (nClassId)
    {
    case ciFIRE:
    case ciENTITY:
    case ciMISSILE:
    case ciENTITY_SHADOW:
    case ciCOLOR_MORPH:
    case ciLIGHT_MORPH:
        return true;
    default:
        return false;
    }
}

bool CanCreateObject(int32_t nClassId)
{
    return nClassId == ciFIRE || nClassId == ciENTITY || nClassId == ciMISSILE ||
           nClassId == ciENTITY_SHADOW || nClassId == ciCOLOR_MORPH || nClassId == ciLIGHT_MORPH;
}

CRefCounted* CreateObject(int32_t nClassId)
{
    switch (nClassId)
    {
    case ciFIRE:
        return new CFire;
    case ciENTITY:
        return new CEntity;
    case ciMISSILE:
        return new CMissile;
    case ciENTITY_SHADOW:
        return new CEntityShadow;
    case ciCOLOR_MORPH:
        return new CColorMorph;
    case ciLIGHT_MORPH:
        return new CLightMorph;
    default:
        return nullptr;
    }
}

namespace
{
// One screen pixel as blue, green, red with 8 bits each; false for a format without a reading.
bool ReadPixel(uint32_t dwFormat, const uint8_t* pRow, int x, uint32_t aBgr[3])
{
    switch (dwFormat)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        aBgr[0] = pRow[x * 4];
        aBgr[1] = pRow[x * 4 + 1];
        aBgr[2] = pRow[x * 4 + 2];
        return true;
    case D3DFMT_R5G6B5:
    {
        uint16_t w;
        std::memcpy(&w, pRow + x * 2, 2);
        aBgr[0] = (w & 0x1Fu) << 3;
        aBgr[1] = ((w >> 5) & 0x3Fu) << 2;
        aBgr[2] = ((w >> 11) & 0x1Fu) << 3;
        return true;
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    {
        uint16_t w;
        std::memcpy(&w, pRow + x * 2, 2);
        aBgr[0] = (w & 0x1Fu) << 3;
        aBgr[1] = ((w >> 5) & 0x1Fu) << 3;
        aBgr[2] = ((w >> 10) & 0x1Fu) << 3;
        return true;
    }
    default:
        return false;
    }
}

// Each picture pixel is the mean of the screen's box under it, both box ends included.
void BoxFilter(uint8_t* pOut, int w, int h, uint32_t dwFormat, int W, int H, int32_t nPitch,
               const uint8_t* pBits)
{
    for (int r = 0; r < h; ++r)
    {
        const int y0 = r * H / h, y1 = std::min((r + 1) * H / h, H - 1);
        for (int c = 0; c < w; ++c)
        {
            const int x0 = c * W / w, x1 = std::min((c + 1) * W / w, W - 1);
            uint32_t aSum[3] = {0, 0, 0}, nCount = 0;
            for (int y = y0; y <= y1; ++y)
            {
                const uint8_t* pRow = pBits + static_cast<int64_t>(y) * nPitch;
                for (int x = x0; x <= x1; ++x)
                {
                    uint32_t aBgr[3];
                    ReadPixel(dwFormat, pRow, x, aBgr);
                    aSum[0] += aBgr[0];
                    aSum[1] += aBgr[1];
                    aSum[2] += aBgr[2];
                    ++nCount;
                }
            }
            uint8_t* pPixel = pOut + (static_cast<size_t>(r) * w + c) * 4;
            for (int i = 0; i < 3; ++i)
                pPixel[i] = static_cast<uint8_t>(nCount != 0 ? aSum[i] / nCount : 0);
            pPixel[3] = 255;
        }
    }
}
} // namespace

void ClearPictures(uint8_t* pHeader)
{
    std::memset(pHeader + SMALL_PICTURE, 0, HEADER_SIZE - SMALL_PICTURE);
}

void FillPictures(uint8_t* pHeader, uint32_t dwFormat, int nWidth, int nHeight, int32_t nPitch,
                  const uint8_t* pBits)
{
    uint32_t aProbe[3];
    const uint8_t aZero[4] = {};
    if (pBits == nullptr || nWidth <= 0 || nHeight <= 0 || !ReadPixel(dwFormat, aZero, 0, aProbe))
    {
        ClearPictures(pHeader);
        return;
    }
    BoxFilter(pHeader + LARGE_PICTURE, LARGE_PICTURE_WIDTH, LARGE_PICTURE_HEIGHT, dwFormat, nWidth, nHeight,
              nPitch, pBits);
    BoxFilter(pHeader + SMALL_PICTURE, SMALL_PICTURE_SIDE, SMALL_PICTURE_SIDE, dwFormat, nWidth, nHeight,
              nPitch, pBits);
}

std::string RotatingName(std::string_view strBase, int n)
{
    return FormatString("%s%s%d%s", FOLDER, std::string(strBase).c_str(), n, EXTENSION);
}

namespace
{
// Moves the file when it exists; true when there was nothing to move.
bool MoveIfPresent(const std::string& strFrom, const std::string& strTo)
{
    return !Platform::FileExists(strFrom) || Platform::MoveFile(strFrom, strTo);
}
} // namespace

std::string TemporaryName(std::string_view strTarget)
{
    return std::string(strTarget) + ".tmp";
}

bool CommitFile(const std::string& strTemporary, const std::string& strTarget, std::string_view strRotation)
{
    if (strRotation.empty())
    {
        if (Platform::MoveFile(strTemporary, strTarget))
            return true;
        Platform::DeleteFile(strTemporary);
        return false;
    }
    // The third file is only put aside until the new first one is in place, so that a rotation
    // that cannot finish is undone with nothing lost.
    const std::string str3 = RotatingName(strRotation, 3), str2 = RotatingName(strRotation, 2),
                      str1 = RotatingName(strRotation, 1), strOld = str3 + ".old";
    bool bMoved3 = false, bMoved2 = false, bMoved1 = false;
    bool bDone = MoveIfPresent(str3, strOld);
    bMoved3 = bDone && Platform::FileExists(strOld);
    if (bDone)
    {
        bMoved2 = Platform::FileExists(str2);
        bDone = MoveIfPresent(str2, str3);
    }
    if (bDone)
    {
        bMoved1 = Platform::FileExists(str1);
        bDone = MoveIfPresent(str1, str2);
    }
    if (bDone && str1 == strTarget && Platform::MoveFile(strTemporary, strTarget))
    {
        if (bMoved3)
            Platform::DeleteFile(strOld);
        return true;
    }
    if (bMoved1 && !Platform::FileExists(str1))
        Platform::MoveFile(str2, str1);
    if (bMoved2 && !Platform::FileExists(str2))
        Platform::MoveFile(str3, str2);
    if (bMoved3 && !Platform::FileExists(str3))
        Platform::MoveFile(strOld, str3);
    Platform::DeleteFile(strTemporary);
    return false;
}

std::string FindLatest()
{
    const std::vector<Platform::SFoundFile> aFound =
        Platform::FindFiles(std::string(FOLDER) + "*" + EXTENSION);
    const Platform::SFoundFile* pLatest = nullptr;
    for (const Platform::SFoundFile& found : aFound)
        if (!found.m_bFolder && (pLatest == nullptr || found.m_nLastWrite > pLatest->m_nLastWrite))
            pLatest = &found;
    return pLatest != nullptr ? std::string(FOLDER) + pLatest->m_sName : std::string();
}
} // namespace SavedGame
