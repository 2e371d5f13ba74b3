// TGA pictures, from memory and from a file, and their conversion to grey (height maps).

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "core/CTgaImage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddPackSeeds("Data\\Textures.res", ".tga");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CTgaImage fromMemory;
    if (fromMemory.LoadFromMemory(pData, nSize) == tgaLOADED)
    {
        // Every pixel byte must be there: a short block would show here under the sanitizer.
        const uint8_t* pPixels = fromMemory.GetPixels();
        uint32_t nSum = 0;
        for (uint64_t i = 0; i < fromMemory.GetPixelBytes(); ++i)
            nSum += pPixels[i];
        (void)nSum;
        fromMemory.ConvertToGray();
    }

    CBinaryFile file(Fuzz::WriteFile("input.tga", pData, nSize).c_str(), CBinaryFile::OPEN_READ);
    CTgaImage fromFile;
    if (fromFile.Load(file) == tgaLOADED)
    {
        // Both readers take the same bytes to the same picture.
        if (fromMemory.GetStatus() != tgaLOADED || fromFile.GetWidth() != fromMemory.GetWidth() ||
            fromFile.GetHeight() != fromMemory.GetHeight())
            std::abort();
        fromFile.ConvertToGray();
    }
    return 0;
}
