// PNG pictures (libpng behind our reader), decoded to the RGBA picture the textures are made from.

#include "FuzzImage.h"
#include "FuzzSupport.h"
#include "render/ImageDecoder.h"

#include <vector>

#include <zlib.h>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("made-rgba-png", MakePngSeed(5, 3));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    // Each whole chunk gets its right checksum, so that changed bytes reach the decoder instead of
    // stopping at libpng's checksum test.
    std::vector<uint8_t> aFile(pData, pData + nSize);
    for (size_t nPos = 8; nPos + 12 <= aFile.size();)
    {
        const uint32_t nLength = uint32_t(aFile[nPos]) << 24 | uint32_t(aFile[nPos + 1]) << 16 |
                                 uint32_t(aFile[nPos + 2]) << 8 | aFile[nPos + 3];
        if (nLength > aFile.size() - nPos - 12)
            break;
        const uint32_t nCrc = uint32_t(crc32(0, aFile.data() + nPos + 4, nLength + 4));
        for (int i = 0; i < 4; ++i)
            aFile[nPos + 8 + nLength + i] = uint8_t(nCrc >> (24 - 8 * i));
        nPos += 12 + nLength;
    }
    SImageInfo info;
    TouchPixels(DecodePng(aFile.data(), aFile.size(), &info));
    return 0;
}
