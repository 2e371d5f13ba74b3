#include "render/ImageDecoder.h"

#include "core/JpegLibrary.h"

#include <csetjmp>

namespace
{
// A sequential Huffman-coded picture spends at least two bits on every 8 x 8 block (a DC code and an
// end-of-block code, each at least one bit long), so a stream with fewer bytes left than a quarter
// of its blocks must run dry before the picture is complete, which is refused. Knowing it from the
// header spares making the picture first: a few hundred bytes can claim 8,000 x 8,000 pixels.
// Progressive and arithmetic-coded streams can cover many blocks with one code and are not judged.
bool HasDataForEveryBlock(const jpeg_decompress_struct& info)
{
    if (info.progressive_mode || info.arith_code || info.src == nullptr)
        return true;
    uint64_t nBlocks = 0;
    for (int i = 0; i < info.num_components; ++i)
        nBlocks += uint64_t(info.comp_info[i].width_in_blocks) * info.comp_info[i].height_in_blocks;
    return uint64_t(info.src->bytes_in_buffer) * 4 >= nBlocks;
}

// The part of the work between setjmp and the last library call, whose frame holds nothing that
// needs a destructor. False after a library error (a damaged-data warning among them: the file is
// refused at once rather than after decoding the whole picture, which from a few hundred bytes can
// claim 16384 x 16384 pixels of filled-in grey); the decompressor is destroyed by the caller in
// every case.
bool ReadJpeg(jpeg_decompress_struct& info, JpegLibrary::SError& error, const uint8_t* pData, size_t nSize,
              CImageRGBA*& pImage)
{
    if (setjmp(error.m_Return))
        return false;
    jpeg_create_decompress(&info);
    JpegLibrary::SetMemorySource(info, pData, nSize);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > MAX_IMAGE_SIDE ||
        info.image_height > MAX_IMAGE_SIDE)
        return false;
    if (!HasDataForEveryBlock(info))
        return false;
    // Bytes blue, green, red, alpha: one little-endian 0xAARRGGBB per pixel.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    pImage = MakeImage(info.output_width, info.output_height).release();
    if (pImage == nullptr)
        return false;
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW pRow = reinterpret_cast<JSAMPROW>(pImage->GetPixels() +
                                                   size_t(info.output_scanline) * pImage->GetWidth());
        jpeg_read_scanlines(&info, &pRow, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}
} // namespace

std::unique_ptr<CImageRGBA> DecodeJpeg(const uint8_t* pData, size_t nSize, SImageInfo* pInfo)
{
    if (pData == nullptr || nSize == 0)
        return nullptr;
    jpeg_decompress_struct info;
    JpegLibrary::SError error;
    JpegLibrary::PrepareDecompress(info, error);
    CImageRGBA* pRaw = nullptr;
    const bool bOk = ReadJpeg(info, error, pData, nSize, pRaw);
    jpeg_destroy_decompress(&info);
    std::unique_ptr<CImageRGBA> pImage(pRaw);
    if (!bOk)
        return nullptr;
    if (pInfo)
    {
        *pInfo = SImageInfo();
        pInfo->m_nWidth = static_cast<uint32_t>(pImage->GetWidth());
        pInfo->m_nHeight = static_cast<uint32_t>(pImage->GetHeight());
        pInfo->m_Format = D3DFMT_X8R8G8B8;
        pInfo->m_FileFormat = iffJPG;
    }
    return pImage;
}
