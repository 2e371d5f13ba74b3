// Coefficient planes: the raster store keeps re-encoded blocks exact by moving quantised
// coefficients between streams instead of decoding to pixels and encoding again.

#include "lightmaps/JpegCodec.h"

#include "lightmaps/JpegStreams.h"

#include <cstring>

using JpegLibrary::SError;

namespace
{

// DCTSIZE is 8, the side of a transform block.
constexpr int BLOCK = DCTSIZE;

// Rounds up to a multiple of 8 for n above zero: 20 gives 27 / 8 = 3 blocks, so 24, while 16 gives
// 23 / 8 = 2 and stays 16.
int32_t RoundUp(int32_t n)
{
    return (n + BLOCK - 1) / BLOCK * BLOCK;
}

// Copies the stream's quantised coefficients into the planes with no dequantisation or transform,
// which is what keeps them exact. The caller destroys info on either result.
bool ReadCoefficients(jpeg_decompress_struct& info, SError& error, const uint8_t* pData, size_t nSize,
                      int32_t nWidth, int32_t nHeight, int32_t nQuality, int16_t* const apPlanes[3],
                      int32_t nPlanePitch)
{
    if (setjmp(error.m_Return))
        return false;
    if (!JpegStreams::StartRead(info, pData, nSize, nWidth, nHeight, true, JPEG_SUBSAMPLING_NONE, nQuality))
        return false;
    // The stream's own factors decide. Subsampled chroma would have fewer blocks than luminance
    // and could not fill planes of equal size.
    for (int c = 0; c < 3; ++c)
        if (info.comp_info[c].h_samp_factor != 1 || info.comp_info[c].v_samp_factor != 1)
            return false;
    jvirt_barray_ptr* pArrays = jpeg_read_coefficients(&info);
    if (pArrays == nullptr)
        return false;
    // A 20 x 10 picture has 3 x 2 blocks. Blocks at the right and bottom edge are copied whole,
    // including the part outside the picture.
    const JDIMENSION nBlocksX = JDIMENSION(RoundUp(nWidth) / BLOCK);
    const JDIMENSION nBlocksY = JDIMENSION(RoundUp(nHeight) / BLOCK);
    for (int c = 0; c < 3; ++c)
    {
        const jpeg_component_info& component = info.comp_info[c];
        if (component.width_in_blocks < nBlocksX || component.height_in_blocks < nBlocksY)
            return false;
        for (JDIMENSION by = 0; by < nBlocksY; ++by)
        {
            // Gives access to one row of blocks, for reading only (FALSE). The pointer is good
            // only until the next access to the same array, so it is fetched anew for each by.
            JBLOCKARRAY pRow = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info),
                                                               pArrays[c], by, 1, FALSE);
            // For by = 1, bx = 2 and k = 10 the value goes to plane row 8 + 1 = 9 and column 16 +
            // 2 = 18.
            for (JDIMENSION bx = 0; bx < nBlocksX; ++bx)
                for (int k = 0; k < DCTSIZE2; ++k)
                    apPlanes[c][size_t(by * BLOCK + k / BLOCK) * size_t(nPlanePitch) + bx * BLOCK +
                                k % BLOCK] = pRow[0][bx][k];
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

// The mirror of ReadCoefficients. The values are stored as they are, so nQuality has to be the one
// they were quantised with; nothing here can detect another.
bool WriteCoefficients(jpeg_compress_struct& info, SError& error, JpegLibrary::SFixedDestination& destination,
                       int32_t nWidth, int32_t nHeight, int16_t* const apPlanes[3], int32_t nPlanePitch,
                       int32_t nQuality, uint8_t* pOut, size_t nCapacity)
{
    if (setjmp(error.m_Return))
        return false;
    jpeg_create_compress(&info);
    JpegLibrary::SetFixedDestination(info, destination, pOut, nCapacity);
    info.image_width = JDIMENSION(nWidth);
    info.image_height = JDIMENSION(nHeight);
    info.input_components = 3;
    // Has to be set before ConfigureCompress, whose defaults depend on it. No pixels are passed
    // in, so no colour conversion takes place.
    info.in_color_space = JCS_YCbCr;
    JpegStreams::ConfigureCompress(info, JPEG_SUBSAMPLING_NONE, nQuality);
    const JDIMENSION nBlocksX = JDIMENSION(RoundUp(nWidth) / BLOCK);
    const JDIMENSION nBlocksY = JDIMENSION(RoundUp(nHeight) / BLOCK);
    // The library wants all arrays requested first, then realised together, and only then
    // accessed. They are not cleared beforehand (FALSE), because the loops below fill every block.
    jvirt_barray_ptr apArrays[3];
    for (int c = 0; c < 3; ++c)
        apArrays[c] = (*info.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                       FALSE, nBlocksX, nBlocksY, 1);
    (*info.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&info));
    for (int c = 0; c < 3; ++c)
        for (JDIMENSION by = 0; by < nBlocksY; ++by)
        {
            // TRUE announces that the row will be written, so the library keeps the changes if it
            // has to swap the array out.
            JBLOCKARRAY pRow = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info),
                                                               apArrays[c], by, 1, TRUE);
            for (JDIMENSION bx = 0; bx < nBlocksX; ++bx)
                for (int k = 0; k < DCTSIZE2; ++k)
                    pRow[0][bx][k] = apPlanes[c][size_t(by * BLOCK + k / BLOCK) * size_t(nPlanePitch) +
                                                 bx * BLOCK + k % BLOCK];
        }
    jpeg_write_coefficients(&info, apArrays);
    // Writing coefficients marks every table to be written; the frame's markers go out only at
    // the finish, so marking them sent again here leaves them out.
    jpeg_suppress_tables(&info, TRUE);
    // The blocks are entropy-coded in this call, so the arrays must stay filled until here, and a
    // pOut that is too small usually shows up here as a jump.
    jpeg_finish_compress(&info);
    return true;
}

} // namespace

// The pitch is checked against the rounded width, so a picture 20 wide needs at least 24 values
// per row. Each plane must also have room for the rounded height, which the caller has to ensure.
bool JpegDecodeRaw(const uint8_t* pData, size_t nSize, int32_t nWidth, int32_t nHeight, int32_t nQuality,
                   int16_t* apPlanes[3], int32_t nPlanePitch)
{
    if (pData == nullptr || nSize == 0 || nWidth <= 0 || nHeight <= 0 || nPlanePitch < RoundUp(nWidth))
        return false;
    if (!JpegStreams::PrepareTables(JPEG_SUBSAMPLING_NONE, nQuality))
        return false;
    SError error;
    jpeg_decompress_struct info;
    JpegLibrary::PrepareDecompress(info, error);
    const bool bOk =
        ReadCoefficients(info, error, pData, nSize, nWidth, nHeight, nQuality, apPlanes, nPlanePitch);
    jpeg_destroy_decompress(&info);
    return bOk;
}

// The encoder sets its own tables in ConfigureCompress; preparing the pair first refuses a quality
// whose tables could not be made for reading the stream back.
bool JpegEncodeRaw(int32_t nWidth, int32_t nHeight, int16_t* const apPlanes[3], int32_t nPlanePitch,
                   int32_t nQuality, uint8_t* pOut, size_t nCapacity, size_t* pWritten)
{
    if (pOut == nullptr || nWidth <= 0 || nHeight <= 0 || nPlanePitch < RoundUp(nWidth))
        return false;
    if (!JpegStreams::PrepareTables(JPEG_SUBSAMPLING_NONE, nQuality))
        return false;
    SError error;
    jpeg_compress_struct info;
    JpegLibrary::PrepareCompress(info, error);
    JpegLibrary::SFixedDestination destination = {};
    const bool bOk = WriteCoefficients(info, error, destination, nWidth, nHeight, apPlanes, nPlanePitch,
                                       nQuality, pOut, nCapacity);
    // As in JpegEncode, a failure leaves *pWritten alone.
    if (bOk && pWritten != nullptr)
        *pWritten = JpegLibrary::WrittenBytes(destination);
    jpeg_destroy_compress(&info);
    return bOk;
}
