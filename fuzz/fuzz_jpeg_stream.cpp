// The lightmaps' abbreviated JPEG streams: the first four bytes choose the picture's width and
// height, the subsampling code and the quality; the rest is the stream. Whole decodes in both
// layouts, a region read and the coefficient planes.

#include "FuzzSupport.h"
#include "lightmaps/JpegCodec.h"

#include <vector>

namespace
{

std::string MakeSeed(int nWidth, int nHeight, int nSubsampling, int nQuality)
{
    std::vector<uint8_t> aPixels(size_t(nWidth) * nHeight * 3);
    for (size_t i = 0; i < aPixels.size(); ++i)
        aPixels[i] = uint8_t(i * 5 % 241);
    std::vector<uint8_t> aStream(aPixels.size() * 2 + 2000);
    size_t nWritten = 0;
    if (!JpegEncode(nWidth, nHeight, aPixels.data(), nWidth * 3, nullptr, aStream.data(), aStream.size(),
                    &nWritten, true, nSubsampling, nQuality))
        return {};
    std::string sSeed = {char(nWidth - 1), char(nHeight - 1), char(nSubsampling), char(nQuality)};
    sSeed.append(reinterpret_cast<const char*>(aStream.data()), nWritten);
    return sSeed;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("made-24x16-none", MakeSeed(24, 16, 0, 80));
    Fuzz::AddSeed("made-33x17-both", MakeSeed(33, 17, 1, 60));
    Fuzz::AddSeed("made-16x16-horizontal", MakeSeed(16, 16, 2, 100));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::Init();
    if (nSize < 4)
        return 0;
    const int nWidth = 1 + pData[0] % 64;
    const int nHeight = 1 + pData[1] % 64;
    const int nSubsampling = pData[2] % 4;
    const int nQuality = pData[3] % 101;
    // The stream in a block of exactly its size, so a read past its end is seen.
    const std::vector<uint8_t> aStream(pData + 4, pData + nSize);
    std::vector<uint8_t> aPixels(size_t(nWidth) * nHeight * 4);
    JpegDecode(nullptr, aStream.data(), aStream.size(), nWidth, nHeight, aPixels.data(), nWidth * 3,
               JPEG_LAYOUT_3BYTE, true, false, nSubsampling, nQuality);
    JpegDecode(nullptr, aStream.data(), aStream.size(), nWidth, nHeight, aPixels.data(), nWidth * 4,
               JPEG_LAYOUT_4BYTE, true, true, nSubsampling, nQuality);
    CJpegStream stream;
    if (stream.Open(nullptr, aStream.data(), aStream.size(), nWidth, nHeight, nSubsampling, nQuality))
        stream.ReadRect({nWidth / 3, nHeight / 4, nWidth, nHeight}, aPixels.data(), nWidth * 3);
    const int nPlaneWidth = (nWidth + 7) / 8 * 8;
    std::vector<int16_t> aPlanes(size_t(nPlaneWidth) * ((nHeight + 7) / 8 * 8) * 3);
    const size_t nPlane = aPlanes.size() / 3;
    int16_t* apPlanes[3] = {&aPlanes[0], &aPlanes[nPlane], &aPlanes[nPlane * 2]};
    JpegDecodeRaw(aStream.data(), aStream.size(), nWidth, nHeight, nQuality, apPlanes, nPlaneWidth);
    return 0;
}
