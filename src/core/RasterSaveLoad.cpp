#include "core/CBinaryFile.h"
#include "core/Raster.h"
#include "core/RasterRows.h"

#include <cstdlib>

bool SaveLoadBitmap(CBinaryFile& file, bool bSave, int nWidth, int nRows, int nBytesPerPixel, void** ppPixels,
                    int* pPitch)
{
    if (nWidth < 0 || nRows < 0 || nBytesPerPixel < 1)
        return false;
    const int64_t nRowBytes = int64_t{nWidth} * nBytesPerPixel;
    const int64_t nBytes = nRowBytes * nRows;
    if (nRowBytes > INT32_MAX)
        return false;

    if (bSave)
    {
        int32_t nPresent = *ppPixels != nullptr ? 1 : 0;
        if (!file.WriteInt(nPresent))
            return false;
        for (int y = 0; nPresent != 0 && y < nRows; ++y)
            if (!file.Write(RasterRow(*ppPixels, *pPitch, y), static_cast<size_t>(nRowBytes)))
                return false;
        return file.WriteMarker("SaveLoadBitmap");
    }

    int32_t nPresent = 0;
    if (!file.ReadInt(nPresent))
        return false;
    if (nPresent == 0)
        return file.CheckMarker("SaveLoadBitmap");
    // The size comes from the caller, the bytes from outside: a short stream fails before anything
    // is allocated.
    int64_t nRemaining = file.GetRemaining();
    if (nRemaining >= 0 && nBytes > nRemaining)
        return false;
    void* pPixels = *ppPixels;
    int nPitch = pPitch != nullptr ? *pPitch : 0;
    void* pAllocated = nullptr;
    if (pPixels == nullptr)
    {
        pAllocated = std::malloc(nBytes > 0 ? static_cast<size_t>(nBytes) : 1);
        if (pAllocated == nullptr)
            return false;
        pPixels = pAllocated;
        nPitch = static_cast<int>(nRowBytes);
    }
    for (int y = 0; y < nRows; ++y)
        if (!file.Read(RasterRow(pPixels, nPitch, y), static_cast<size_t>(nRowBytes)))
        {
            std::free(pAllocated);
            return false;
        }
    if (!file.CheckMarker("SaveLoadBitmap"))
    {
        std::free(pAllocated);
        return false;
    }
    if (pAllocated != nullptr)
    {
        *ppPixels = pAllocated;
        if (pPitch != nullptr)
            *pPitch = nPitch;
    }
    return true;
}
