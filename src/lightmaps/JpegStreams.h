#pragma once

// What the JPEG codec's files share: the settings every stream is made with, the cached tables of
// the abbreviated streams and the header read. The library's error handling and memory streams are
// core/JpegLibrary.h's. Only the codec's own sources include this.

#include "core/JpegLibrary.h"

#include <cstddef>
#include <cstdint>

namespace JpegStreams
{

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

} // namespace JpegStreams
