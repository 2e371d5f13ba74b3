// DXT block levels of any size and pitch: the first bytes choose the format (DXT1 to DXT5), the
// width, the height and the pitch, the rest are the blocks.

#include "FuzzSupport.h"
#include "core/DxtDecoder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    FuzzedDataProvider input(pData, nSize);
    static const D3DFORMAT s_aFormats[] = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3,
                                           D3DFMT_DXT4, D3DFMT_DXT5, D3DFMT_A8R8G8B8};
    const D3DFORMAT format = input.PickValueInArray(s_aFormats);
    const uint32_t nWidth = input.ConsumeIntegralInRange<uint32_t>(0, 256);
    const uint32_t nHeight = input.ConsumeIntegralInRange<uint32_t>(0, 256);
    const size_t nPitch = input.ConsumeIntegralInRange<size_t>(0, 2048);
    // The decoder trusts its caller for the block bytes (the DDS reader checks the chain first):
    // hand it as many as the rows of blocks reach (16 bytes a block at most), from the input, padded.
    const size_t nRows = (nHeight + 3) / 4, nColumns = (nWidth + 3) / 4;
    std::vector<uint8_t> aBlocks = input.ConsumeRemainingBytes<uint8_t>();
    aBlocks.resize(nRows == 0 ? 0 : (nRows - 1) * nPitch + nColumns * 16);
    std::vector<uint32_t> aPixels(size_t(nWidth) * nHeight);
    DecodeDxtLevel(format, aBlocks.data(), nPitch, nWidth, nHeight, aPixels.data());
    return 0;
}
