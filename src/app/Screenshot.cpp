/*
 * Builds the file names for saved pictures and turns back-buffer pixels into an uncompressed TGA
 * file. ConvertToBottomUpBgr produces the rows in the order that the header from MakeTgaHeader
 * promises, and WriteTgaFile puts header and pixels together. The pixel array must match the width
 * and height given to WriteTgaFile, which does not compare them.
 */
#include "app/Screenshot.h"

#include "core/CStr.h"
#include "platform/FileSystem.h"

#include <cstdio>
#include <cstring>

std::string MakeFileNamePart(const std::string& sUserName)
{
    std::string sPart = sUserName.substr(0, 64);
    for (char& c : sPart)
    {
        // As a signed char, a byte above 0x7F would be negative and pass the test for below 0x20;
        // unsigned, such bytes of non-English names stay as they are.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F)
            c = '_';
    }
    return sPart.empty() ? std::string("Player") : sPart;
}

std::string FindFreeNumberedName(const std::string& sFolder, const std::string& sName,
                                 const char* pszExtension)
{
    std::string sPath;
    for (int i = 0; i <= 9999; ++i)
    {
        sPath = sFolder + "\\" + sName + FormatString("%04d.", i) + pszExtension;
        if (!Platform::FileExists(sPath))
            break;
    }
    return sPath;
}

void MakeTgaHeader(int nWidth, int nHeight, uint8_t aHeader[18])
{
    // Bytes left at zero count too: a zero descriptor in byte 17 puts the first row at the bottom
    // of the picture.
    std::memset(aHeader, 0, 18);
    aHeader[2] = 2;
    // Sizes are stored low byte first: a width of 1024 (0x0400) gives 0x00, then 0x04.
    aHeader[12] = static_cast<uint8_t>(nWidth & 0xFF);
    aHeader[13] = static_cast<uint8_t>((nWidth >> 8) & 0xFF);
    aHeader[14] = static_cast<uint8_t>(nHeight & 0xFF);
    aHeader[15] = static_cast<uint8_t>((nHeight >> 8) & 0xFF);
    aHeader[16] = 24;
}

bool ConvertToBottomUpBgr(uint32_t nFormat, int nWidth, int nHeight, int32_t nPitch, const uint8_t* pBits,
                          std::vector<uint8_t>& aPixels)
{
    if (nWidth <= 0 || nHeight <= 0 || !pBits)
        return false;
    // The pixels go to a local buffer first, so aPixels keeps its old content when the conversion
    // fails.
    std::vector<uint8_t> aOut(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 3);
    if (!ConvertToBottomUpBgr(nFormat, nWidth, nHeight, nPitch, pBits, aOut.data()))
        return false;
    aPixels.swap(aOut);
    return true;
}

bool ConvertToBottomUpBgr(uint32_t nFormat, int nWidth, int nHeight, int32_t nPitch, const uint8_t* pBits,
                          uint8_t* pOut)
{
    if (nWidth <= 0 || nHeight <= 0 || !pBits || !pOut)
        return false;
    const bool b32 = nFormat == SCREENSHOT_A8R8G8B8 || nFormat == SCREENSHOT_X8R8G8B8;
    const bool b565 = nFormat == SCREENSHOT_R5G6B5;
    const bool b555 = nFormat == SCREENSHOT_X1R5G5B5 || nFormat == SCREENSHOT_A1R5G5B5;
    if (!b32 && !b565 && !b555)
        return false;
    for (int y = nHeight - 1; y >= 0; --y)
    {
        const uint8_t* pRow = pBits + static_cast<ptrdiff_t>(y) * nPitch;
        for (int x = 0; x < nWidth; ++x)
        {
            if (b32)
            {
                // In memory these pixels lie as blue, green, red and a fourth byte, so the first
                // three are copied in order and the fourth is dropped.
                std::memcpy(pOut, pRow + x * 4, 3);
            }
            else
            {
                const uint16_t p = static_cast<uint16_t>(pRow[x * 2] | (pRow[x * 2 + 1] << 8));
                pOut[0] = static_cast<uint8_t>((p & 0x1F) << 3);
                if (b565)
                {
                    // Green has six bits here and the others five. The shifts leave the low bits
                    // zero, so a full white 0xFFFF becomes 248, 252, 248.
                    pOut[1] = static_cast<uint8_t>(((p >> 5) & 0x3F) << 2);
                    pOut[2] = static_cast<uint8_t>((p >> 11) << 3);
                }
                else
                {
                    pOut[1] = static_cast<uint8_t>(((p >> 5) & 0x1F) << 3);
                    pOut[2] = static_cast<uint8_t>(((p >> 10) & 0x1F) << 3);
                }
            }
            pOut += 3;
        }
    }
    return true;
}

bool WriteTgaFile(const std::string& sPath, int nWidth, int nHeight, const std::vector<uint8_t>& aPixels)
{
    FILE* pFile = Platform::OpenFile(sPath, "w+b");
    if (!pFile)
        return false;
    uint8_t aHeader[18];
    MakeTgaHeader(nWidth, nHeight, aHeader);
    bool bOk = std::fwrite(aHeader, 1, sizeof(aHeader), pFile) == sizeof(aHeader);
    bOk = bOk && std::fwrite(aPixels.data(), 1, aPixels.size(), pFile) == aPixels.size();
    // fclose comes first in the expression so that the file is closed even after a failed write;
    // its own result counts because buffered bytes may fail only then.
    bOk = (std::fclose(pFile) == 0) && bOk;
    return bOk;
}
