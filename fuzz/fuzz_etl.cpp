// An area's texture tile file: the reader with DXT1 kept and with every image decompressed, then
// every index it accepted and the first and last byte of every image it points at.

#include "FuzzSupport.h"
#include "landscape/CTileFile.h"
#include "landscape/TileFileFormat.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    // The reader gets a block of exactly the input's size, so a read past its end is seen.
    const std::vector<uint8_t> aCopy(pData, pData + nSize);
    for (bool bDxt1 : {true, false})
    {
        CTileFile file;
        const char* pszReason = "";
        if (!file.Read(aCopy.data(), uint32_t(aCopy.size()), bDxt1, pszReason))
            continue;
        uint32_t nSum = 0;
        const uint32_t nSide = 1u << file.m_nLevelSpan;
        for (uint32_t y = 0; y < nSide; ++y)
            for (uint32_t x = 0; x < nSide; ++x)
                if (file.GetIndex(x, y) >= file.m_nImages)
                    std::abort();
        const int nLastMip = bDxt1 ? file.m_nC - 2 : file.m_nC;
        for (int m = 0; m <= nLastMip; ++m)
        {
            const size_t nBytes = size_t(1) << file.m_anImageLog[m];
            nSum += file.GetImage(m, 0)[0];
            nSum += file.GetImage(m, file.m_nImages - 1)[nBytes - 1];
        }
        for (int nLevel = file.m_nA; nLevel >= file.m_nB + TileFileFormat::WHOLE_LEVEL_START; --nLevel)
        {
            const uint32_t nLast = (1u << (file.m_nA - nLevel)) - 1;
            nSum += file.GetWholeImage(nLevel, nLast, nLast)[TileFileFormat::WHOLE_IMAGE_BYTES - 1];
        }
        volatile uint32_t nSink = nSum;
        (void)nSink;
    }
    return 0;
}
