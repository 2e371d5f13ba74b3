// DDS files: the header, the block chain's size check and the top level decoded (DXT blocks or
// masked RGB / luminance pixels).

#include "FuzzImage.h"
#include "FuzzSupport.h"
#include "render/DdsReader.h"
#include "render/ImageDecoder.h"

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddPackSeeds("Data\\Textures.res", ".dds");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    SDdsHeader header;
    if (ReadDdsHeader(pData, nSize, header))
    {
        // The texture cache's check of a block file before it makes a texture of every level.
        (void)IsDdsBlockChainComplete(header, GetDdsBlockFormat(header.m_dwFourCC), nSize);
    }
    SImageInfo info;
    TouchPixels(DecodeDds(pData, nSize, &info));
    return 0;
}
