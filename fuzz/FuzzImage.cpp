/*
 * Encodes small gradients as PNG and JPEG files in memory and returns their bytes in a string.
 * Both encoders take their pixels from one generator, which packs rows without padding, four
 * channels for PNG and three for JPEG. A failed PNG write gives an empty string, while a libjpeg
 * error ends the process through that library's standard handler.
 */
#include "FuzzImage.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace
{

std::vector<uint8_t> MakeGradient(uint32_t nWidth, uint32_t nHeight, int nChannels)
{
    std::vector<uint8_t> aPixels(size_t(nWidth) * nHeight * nChannels);
    // Values wrap at 256: pixel (3, 2) has 48 + 16 + 64 = 128 in channel 1, and 0 in channel 3.
    for (uint32_t y = 0; y < nHeight; ++y)
        for (uint32_t x = 0; x < nWidth; ++x)
            for (int c = 0; c < nChannels; ++c)
                aPixels[(size_t(y) * nWidth + x) * nChannels + c] = uint8_t(x * 16 + y * 8 + c * 64);
    return aPixels;
}

} // namespace

std::string MakePngSeed(uint32_t nWidth, uint32_t nHeight)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = nWidth;
    image.height = nHeight;
    image.format = PNG_FORMAT_RGBA;
    const std::vector<uint8_t> aPixels = MakeGradient(nWidth, nHeight, 4);
    png_alloc_size_t nSize = 0;
    // With no buffer, libpng only reports the size needed; the second call writes the file.
    if (!png_image_write_to_memory(&image, nullptr, &nSize, 0, aPixels.data(), 0, nullptr))
        return std::string();
    std::string sOut(nSize, '\0');
    if (!png_image_write_to_memory(&image, sOut.data(), &nSize, 0, aPixels.data(), 0, nullptr))
        return std::string();
    sOut.resize(nSize);
    return sOut;
}

std::string MakeJpegSeed(uint32_t nWidth, uint32_t nHeight, bool bProgressive)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* pOut = nullptr;
    unsigned long nSize = 0;
    jpeg_mem_dest(&info, &pOut, &nSize);
    info.image_width = nWidth;
    info.image_height = nHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    if (bProgressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> aPixels = MakeGradient(nWidth, nHeight, 3);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW pRow = aPixels.data() + size_t(info.next_scanline) * nWidth * 3;
        jpeg_write_scanlines(&info, &pRow, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied before the free, since jpeg_mem_dest leaves the malloc'd buffer to its caller.
    std::string sOut(reinterpret_cast<const char*>(pOut), nSize);
    std::free(pOut);
    return sOut;
}
