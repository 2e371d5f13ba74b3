// JPEG pictures (libjpeg behind our reader), decoded to the RGBA picture the textures are made from.

#include "FuzzImage.h"
#include "FuzzSupport.h"
#include "render/ImageDecoder.h"

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("made-baseline-jpeg", MakeJpegSeed(9, 7, false));
    Fuzz::AddSeed("made-progressive-jpeg", MakeJpegSeed(9, 7, true));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    SImageInfo info;
    TouchPixels(DecodeJpeg(pData, nSize, &info));
    return 0;
}
