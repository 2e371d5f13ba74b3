// Feeds arbitrary bytes, as a saved game's stream, to the rectangle array and pixel block loaders.
// The first four bytes choose the block's size and whether the caller supplies the buffer.

#include "core/CBinaryFile.h"
#include "core/CIntRectArray.h"
#include "core/CRectSet.h"
#include "core/Raster.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The stream reads from a file: one per process, rewritten for every input.
const std::string& GetStreamPath()
{
    static const std::string s_sPath = []
    {
        std::string sTemplate = "/tmp/fuzz_rects-XXXXXX";
        int fd = mkstemp(sTemplate.data());
        if (fd >= 0)
            close(fd);
        return sTemplate;
    }();
    return s_sPath;
}

bool WriteStream(const uint8_t* pData, size_t nSize)
{
    FILE* pFile = std::fopen(GetStreamPath().c_str(), "wb");
    if (pFile == nullptr)
        return false;
    bool bOk = nSize == 0 || std::fwrite(pData, 1, nSize, pFile) == nSize;
    return std::fclose(pFile) == 0 && bOk;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 4 || !WriteStream(pData + 4, nSize - 4))
        return 0;
    const int nWidth = pData[0] % 70, nRows = pData[1] % 70, nBytesPerPixel = 1 + pData[2] % 4;
    const bool bCallerBuffer = (pData[3] & 1) != 0;

    {
        CBinaryFile file(GetStreamPath().c_str(), CBinaryFile::OPEN_READ);
        CIntRectArray aRects;
        if (aRects.SaveLoad(file, false))
        {
            // What loads must be usable: the rectangles go into a set, which refuses the ones
            // outside its range.
            CRectSet set;
            set.SetLevelIndex(CRectTree::GetLevelIndexForExtent(1024));
            for (const SIntRect& r : aRects)
                set.Add(r);
            CRectSetIterator it(set);
            SIntRect r;
            while (it.Next(r))
            {
            }
        }
    }
    {
        CBinaryFile file(GetStreamPath().c_str(), CBinaryFile::OPEN_READ);
        CIntRectArray aRects;
        aRects.SaveLoad(file, false, SIntRect{0, 0, 256, 256});
    }
    {
        CBinaryFile file(GetStreamPath().c_str(), CBinaryFile::OPEN_READ);
        const int nPitch = nWidth * nBytesPerPixel + 3;
        std::vector<uint8_t> aBuffer(bCallerBuffer ? static_cast<size_t>(nPitch) * nRows + 1 : 0);
        void* pPixels = bCallerBuffer ? aBuffer.data() : nullptr;
        int nGivenPitch = bCallerBuffer ? nPitch : 0;
        SaveLoadBitmap(file, false, nWidth, nRows, nBytesPerPixel, &pPixels, &nGivenPitch);
        if (!bCallerBuffer)
            std::free(pPixels);
    }
    return 0;
}
