#pragma once

// What the JPEG codec's files share about the library: its error handling and the settings every
// stream is made with. Only the codec's own sources include this.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include <jerror.h>

namespace JpegLibrary
{

// The library reports a fatal error by calling error_exit, which must not return: it jumps back
// to the setjmp of the running operation. Warnings (damaged data: a stream that breaks off, bytes
// where a marker belongs) count as errors too, so a damaged stream fails instead of decoding to
// filled-in grey. Between setjmp and the jump the operations hold no object with a destructor.
struct SError
{
    jpeg_error_mgr m_Manager;
    std::jmp_buf m_Return;
    int m_nCode;
};

// A destination of fixed capacity: a stream that does not fit fails instead of growing. Written
// bytes: capacity - m_Manager.free_in_buffer.
struct SFixedDestination
{
    jpeg_destination_mgr m_Manager;
    uint8_t* m_pBuffer;
    size_t m_nCapacity;
};
void SetFixedDestination(jpeg_compress_struct& info, SFixedDestination& destination, uint8_t* pOut,
                         size_t nCapacity);

// Sets up the error manager of a compress or decompress object.
jpeg_error_mgr* InitError(SError& error);

// Subsampling code to sampling factors of the first (luminance) component; other codes act as 0.
void GetSamplingFactors(int32_t nSubsampling, int* pH, int* pV);

// Defaults, YCbCr, the code's sampling, the quality with baseline tables, standard Huffman
// tables. The image size and input colour space are the caller's.
void ConfigureCompress(jpeg_compress_struct& info, int32_t nSubsampling, int32_t nQuality);

// Loads the cached tables of the pair into a decompress object just created; false when they
// cannot be made. Must not run between a setjmp and its jump.
bool PrepareTables(int32_t nSubsampling, int32_t nQuality);
// Creates the decompressor on the stream's bytes (with the prepared tables of the pair for an
// abbreviated stream) and reads its header; false unless it is a three-component picture of
// exactly the expected size. Inside the setjmp region; the caller destroys the object.
bool StartRead(jpeg_decompress_struct& info, const uint8_t* pData, size_t nSize, int32_t nWidth,
               int32_t nHeight, bool bAbbreviated, int32_t nSubsampling, int32_t nQuality);

// A whole file read into a new block (free with std::free); null when it cannot be read.
uint8_t* ReadWholeFile(const char* pszFile, size_t* pSize);

} // namespace JpegLibrary
