// PNG pictures (libpng behind our reader), decoded to the RGBA picture the textures are made from.

#include "FuzzImage.h"
#include "FuzzSupport.h"
#include "render/ImageDecoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::AddSeed("made-rgba-png", MakePngSeed(5, 3));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    SImageInfo info;
    TouchPixels(DecodePng(pData, nSize, &info));
    return 0;
}
