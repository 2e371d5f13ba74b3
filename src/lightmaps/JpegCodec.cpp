/*
 * Encodes and decodes pictures through libjpeg, and reads rectangles out of a stream held open.
 * Each public entry checks its arguments, sets up a library object with its error record, and
 * hands both to a helper that arms setjmp and does the coding. A library error jumps back into
 * that helper, which returns false, so the entry destroys the object and releases the file or
 * block it opened on one common path. Tables are made before the helper runs, because making them
 * runs library operations of its own. ReadRect makes none and relies on those Open had made.
 */
#include "lightmaps/JpegCodec.h"

#include "lightmaps/JpegStreams.h"

#include <cstdlib>
#include <cstring>

using JpegLibrary::SError;

namespace
{

// Writes to pFile when there is one, else into pOut through destination. The caller keeps
// ownership of the file and must destroy info on either result, since a jump can leave it half
// built.
bool EncodeInto(jpeg_compress_struct& info, SError& error, int32_t nWidth, int32_t nHeight,
                const uint8_t* pPixels, int32_t nPitch, std::FILE* pFile,
                JpegLibrary::SFixedDestination& destination, uint8_t* pOut, size_t nCapacity,
                bool bAbbreviated, int32_t nSubsampling, int32_t nQuality)
{
    if (setjmp(error.m_Return))
        return false;
    jpeg_create_compress(&info);
    if (pFile != nullptr)
        jpeg_stdio_dest(&info, pFile);
    else
        JpegLibrary::SetFixedDestination(info, destination, pOut, nCapacity);
    info.image_width = JDIMENSION(nWidth);
    info.image_height = JDIMENSION(nHeight);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    JpegStreams::ConfigureCompress(info, nSubsampling, nQuality);
    // The flag to jpeg_start_compress has to be the reverse of bAbbreviated: TRUE there marks
    // every table as unsent again, which would undo the suppression.
    if (bAbbreviated)
        jpeg_suppress_tables(&info, TRUE);
    jpeg_start_compress(&info, bAbbreviated ? FALSE : TRUE);
    while (info.next_scanline < info.image_height)
    {
        // The library counts next_scanline up as it takes rows, so it also gives the source row:
        // row 3 at a pitch of 100 starts at byte 300. The cast only suits the library's type.
        JSAMPROW pRow = const_cast<JSAMPROW>(pPixels + size_t(info.next_scanline) * size_t(nPitch));
        jpeg_write_scanlines(&info, &pRow, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

// Everything between the header read and the last row; the caller destroys the object.
bool DecodeInto(jpeg_decompress_struct& info, SError& error, const uint8_t* pData, size_t nSize,
                int32_t nWidth, int32_t nHeight, uint8_t* pPixels, int32_t nPitch, int32_t nLayout,
                bool bAbbreviated, bool bExchange, int32_t nSubsampling, int32_t nQuality)
{
    if (setjmp(error.m_Return))
        return false;
    if (!JpegStreams::StartRead(info, pData, nSize, nWidth, nHeight, bAbbreviated, nSubsampling, nQuality))
        return false;
    // In the layouts ending in X the library leaves the fourth byte undefined, so callers cannot
    // read it as alpha.
    if (nLayout == JPEG_LAYOUT_4BYTE)
        info.out_color_space = bExchange ? JCS_EXT_BGRX : JCS_EXT_RGBX;
    else
        info.out_color_space = bExchange ? JCS_EXT_RGB : JCS_EXT_BGR;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    if (info.output_width != JDIMENSION(nWidth) || info.output_height != JDIMENSION(nHeight))
        return false;
    JSAMPROW apRows[16];
    // A call may deliver fewer rows than it was offered, so each pass starts again from
    // output_scanline. With 20 rows, a first call offers 16; if 8 arrive, the next offers rows 8
    // to 19.
    while (info.output_scanline < info.output_height)
    {
        const JDIMENSION nFirst = info.output_scanline;
        JDIMENSION nCount = info.output_height - nFirst;
        if (nCount > 16)
            nCount = 16;
        for (JDIMENSION i = 0; i < nCount; ++i)
            apRows[i] = pPixels + size_t(nFirst + i) * size_t(nPitch);
        if (jpeg_read_scanlines(&info, apRows, nCount) == 0)
            return false;
    }
    jpeg_finish_decompress(&info);
    return true;
}

// Decodes from a fresh decompressor down to row r.y1 - 1 and copies the rectangle out through a
// one-row buffer. r must already lie inside the picture, which ReadRect checks.
bool ReadRegion(jpeg_decompress_struct& info, SError& error, const uint8_t* pData, size_t nSize,
                int32_t nWidth, int32_t nHeight, const SIntRect& r, uint8_t* pPixels, int32_t nPitch,
                int32_t nSubsampling, int32_t nQuality)
{
    if (setjmp(error.m_Return))
        return false;
    if (!JpegStreams::StartRead(info, pData, nSize, nWidth, nHeight, true, nSubsampling, nQuality))
        return false;
    info.out_color_space = JCS_EXT_BGR;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    // Smoothed chroma upsampling reads neighbouring units, so with subsampling a cropped or
    // skipped read would differ from a whole decode: those streams are read from the top and in
    // full width.
    const bool bExactCrop = info.comp_info[0].h_samp_factor == 1 && info.comp_info[0].v_samp_factor == 1;
    // The crop starts at a whole unit: the library moves the offset left and widens the width.
    JDIMENSION nOffset = JDIMENSION(r.x0);
    // Without subsampling a unit is 8 pixels wide. For x0 = 13 and x1 = 20 the library changes
    // offset 13 and width 7 into 8 and 12, so nSkip becomes 5: each row copy skips 15 bytes and
    // takes 21.
    JDIMENSION nCropWidth = JDIMENSION(r.x1 - r.x0);
    if (bExactCrop && (nOffset != 0 || nCropWidth != info.output_width))
        jpeg_crop_scanline(&info, &nOffset, &nCropWidth);
    if (!bExactCrop)
        nOffset = 0;
    const size_t nSkip = size_t(r.x0) - nOffset;
    // Allocated after the crop, which changes output_width to the widened width. The buffer
    // belongs to the library's image pool, so it needs no free here, even after a jump.
    JSAMPARRAY pRow = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * 3, 1);
    if (bExactCrop && r.y0 > 0 && jpeg_skip_scanlines(&info, JDIMENSION(r.y0)) != JDIMENSION(r.y0))
        return false;
    // After a successful skip output_scanline already equals r.y0 and this loop does nothing. With
    // subsampling it decodes and drops the rows above the rectangle.
    for (JDIMENSION y = info.output_scanline; y < JDIMENSION(r.y0); ++y)
        if (jpeg_read_scanlines(&info, pRow, 1) != 1)
            return false;
    const size_t nBytes = size_t(r.x1 - r.x0) * 3;
    // Stopping at r.y1 leaves rows unread, which jpeg_finish_decompress would report as an error;
    // the abort that follows ends the read without one.
    for (int32_t y = r.y0; y < r.y1; ++y)
    {
        if (jpeg_read_scanlines(&info, pRow, 1) != 1)
            return false;
        std::memcpy(pPixels + size_t(y - r.y0) * size_t(nPitch), pRow[0] + nSkip * 3, nBytes);
    }
    // The rows below the rectangle are not needed.
    jpeg_abort_decompress(&info);
    return true;
}

} // namespace

bool JpegEncode(int32_t nWidth, int32_t nHeight, const uint8_t* pPixels, int32_t nPitch, const char* pszFile,
                uint8_t* pOut, size_t nCapacity, size_t* pWritten, bool bAbbreviated, int32_t nSubsampling,
                int32_t nQuality)
{
    if (nWidth <= 0 || nHeight <= 0 || pPixels == nullptr || (pszFile == nullptr && pOut == nullptr))
        return false;
    if (bAbbreviated && !JpegStreams::PrepareTables(nSubsampling, nQuality))
        return false;
    // Opened only after the arguments and tables have passed, because mode "wb" empties an
    // existing file at once.
    std::FILE* pFile = nullptr;
    if (pszFile != nullptr)
    {
        pFile = std::fopen(pszFile, "wb");
        if (pFile == nullptr)
            return false;
    }
    SError error;
    jpeg_compress_struct info;
    JpegLibrary::PrepareCompress(info, error);
    JpegLibrary::SFixedDestination destination = {};
    bool bOk = EncodeInto(info, error, nWidth, nHeight, pPixels, nPitch, pFile, destination, pOut, nCapacity,
                          bAbbreviated, nSubsampling, nQuality);
    size_t nWritten = 0;
    if (bOk && pFile == nullptr)
        nWritten = JpegLibrary::WrittenBytes(destination);
    jpeg_destroy_compress(&info);
    if (pFile != nullptr)
    {
        if (bOk)
        {
            // The file was opened empty, so the position after the flush is the stream's size. A
            // failing ftell or fclose turns the result into false.
            std::fflush(pFile);
            long nEnd = std::ftell(pFile);
            bOk = nEnd >= 0;
            nWritten = size_t(nEnd < 0 ? 0 : nEnd);
        }
        if (std::fclose(pFile) != 0)
            bOk = false;
    }
    // On failure *pWritten keeps its old value.
    if (bOk && pWritten != nullptr)
        *pWritten = nWritten;
    return bOk;
}

bool JpegDecode(const char* pszFile, const uint8_t* pData, size_t nSize, int32_t nWidth, int32_t nHeight,
                uint8_t* pPixels, int32_t nPitch, int32_t nLayout, bool bAbbreviated, bool bExchange,
                int32_t nSubsampling, int32_t nQuality)
{
    if (pPixels == nullptr || nWidth <= 0 || nHeight <= 0)
        return false;
    // A width of 100 needs a pitch of at least 400 bytes in the 4-byte layout and 300 in the
    // other.
    const int32_t nPixelBytes = nLayout == JPEG_LAYOUT_4BYTE ? 4 : 3;
    if (nPitch < nWidth * nPixelBytes)
        return false;
    if (bAbbreviated && !JpegStreams::PrepareTables(nSubsampling, nQuality))
        return false;
    // Stays null for a stream given as bytes, so the free at the end releases only a block read
    // here. For a file, nSize is replaced by the file's length.
    uint8_t* pFileData = nullptr;
    if (pszFile != nullptr)
    {
        pFileData = JpegStreams::ReadWholeFile(pszFile, &nSize);
        if (pFileData == nullptr)
            return false;
        pData = pFileData;
    }
    if (pData == nullptr || nSize == 0)
        return false;
    SError error;
    jpeg_decompress_struct info;
    JpegLibrary::PrepareDecompress(info, error);
    const bool bOk = DecodeInto(info, error, pData, nSize, nWidth, nHeight, pPixels, nPitch, nLayout,
                                bAbbreviated, bExchange, nSubsampling, nQuality);
    jpeg_destroy_decompress(&info);
    std::free(pFileData);
    return bOk;
}

// Resets the fields without freeing, since the constructor calls it while m_pOwnedData still has
// no value. On a stream that may own a block, use Close.
void CJpegStream::Init()
{
    m_nWidth = -1;
    m_nHeight = -1;
    m_bOpen = false;
    m_pData = nullptr;
    m_nSize = 0;
    m_nSubsampling = 0;
    m_nQuality = 0;
    m_pOwnedData = nullptr;
}

// Closes first, so every failure leaves the object closed. The header is not looked at here: a
// wrong size or damaged data shows up only in ReadRect.
bool CJpegStream::Open(const char* pszFile, const uint8_t* pData, size_t nSize, int32_t nWidth,
                       int32_t nHeight, int32_t nSubsampling, int32_t nQuality)
{
    Close();
    if (nWidth <= 0 || nHeight <= 0 || !JpegStreams::PrepareTables(nSubsampling, nQuality))
        return false;
    if (pszFile != nullptr)
    {
        m_pOwnedData = JpegStreams::ReadWholeFile(pszFile, &nSize);
        if (m_pOwnedData == nullptr)
            return false;
        pData = m_pOwnedData;
    }
    if (pData == nullptr || nSize == 0)
    {
        Close();
        return false;
    }
    // m_pData points either at the block owned here or at the caller's bytes; only m_pOwnedData is
    // ever freed.
    m_pData = pData;
    m_nSize = nSize;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nSubsampling = nSubsampling;
    m_nQuality = nQuality;
    m_bOpen = true;
    return true;
}

// Keeps no decoder state between calls, so rectangles may be read in any order, each parsing the
// stream from its start. r.x1 and r.y1 are exclusive and may equal the picture's sides.
bool CJpegStream::ReadRect(const SIntRect& r, uint8_t* pPixels, int32_t nPitch)
{
    if (!m_bOpen || pPixels == nullptr || r.IsEmpty() || r.x0 < 0 || r.y0 < 0 || r.x1 > m_nWidth ||
        r.y1 > m_nHeight || nPitch < (r.x1 - r.x0) * 3)
        return false;
    SError error;
    jpeg_decompress_struct info;
    JpegLibrary::PrepareDecompress(info, error);
    const bool bOk = ReadRegion(info, error, m_pData, m_nSize, m_nWidth, m_nHeight, r, pPixels, nPitch,
                                m_nSubsampling, m_nQuality);
    jpeg_destroy_decompress(&info);
    return bOk;
}

// Harmless on a closed stream, as freeing null does nothing. After a file was opened by name, a
// pointer from GetData is dead once this returns.
void CJpegStream::Close()
{
    std::free(m_pOwnedData);
    Init();
}
