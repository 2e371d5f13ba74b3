#pragma once

// The one door to libjpeg's error handling and memory streams, shared by the image decoder and the
// lightmaps' JPEG codec.
//
// The library reports a fatal error by calling error_exit, which must not return: it jumps back to
// the setjmp of the running operation, which the caller takes on the SError's m_Return in the frame
// that makes the library calls (a jump into a frame that has returned is undefined). Between the
// setjmp and the jump that frame may hold no object with a destructor. Warnings (damaged data: a
// stream that breaks off, bytes where a marker belongs) count as errors too, so a damaged stream is
// refused at once instead of decoding to filled-in grey; trace messages are ignored.
//
// A use: PrepareDecompress (or PrepareCompress) on a fresh object, setjmp, the library calls, and
// jpeg_destroy_* in every case afterwards (safe whatever point an error stopped at).

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace JpegLibrary
{

struct SError
{
    jpeg_error_mgr m_Manager;
    std::jmp_buf m_Return;
    int m_nCode; // the library's message code of the error that jumped (-1 when it gave none), else 0
};

// Zeroes the object and sets it up to report through error.
void PrepareDecompress(jpeg_decompress_struct& info, SError& error);
void PrepareCompress(jpeg_compress_struct& info, SError& error);

// Reads the stream from nSize bytes at pData (the caller keeps them until the object is destroyed).
// Inside the setjmp region, after the object is created.
void SetMemorySource(jpeg_decompress_struct& info, const uint8_t* pData, size_t nSize);

// A destination of fixed capacity: a stream that does not fit fails (through the error jump) instead
// of growing. Written bytes: WrittenBytes(destination).
struct SFixedDestination
{
    jpeg_destination_mgr m_Manager;
    uint8_t* m_pBuffer;
    size_t m_nCapacity;
};
void SetFixedDestination(jpeg_compress_struct& info, SFixedDestination& destination, uint8_t* pOut,
                         size_t nCapacity);
size_t WrittenBytes(const SFixedDestination& destination);

} // namespace JpegLibrary
