/*
 * Routes libjpeg's errors and warnings into a longjmp and connects the library to caller-owned
 * memory for input and output. A Prepare call installs the handlers before the library's create
 * call, which keeps the err pointer; source and destination are attached after it.
 */
#include "core/JpegLibrary.h"

#include <cstring>

#include <jerror.h>

namespace
{

void OnError(j_common_ptr pInfo)
{
    // The cast holds only while m_Manager is SError's first member.
    JpegLibrary::SError* pError = reinterpret_cast<JpegLibrary::SError*>(pInfo->err);
    pError->m_nCode = pInfo->err->msg_code != 0 ? pInfo->err->msg_code : -1;
    std::longjmp(pError->m_Return, 1);
}

void OnMessage(j_common_ptr) {}

// Level -1 is a warning (damaged data); 0 and up are trace messages.
void OnEmit(j_common_ptr pInfo, int nLevel)
{
    if (nLevel < 0)
        OnError(pInfo);
}

jpeg_error_mgr* InitError(JpegLibrary::SError& error)
{
    // Fills in the whole manager, so the overrides must follow it.
    jpeg_error_mgr* pManager = jpeg_std_error(&error.m_Manager);
    pManager->error_exit = OnError;
    pManager->output_message = OnMessage;
    pManager->emit_message = OnEmit;
    error.m_nCode = 0;
    return pManager;
}

void InitFixedDestination(j_compress_ptr) {}

// libjpeg calls this once the last free byte is used, so a stream exactly as long as the capacity
// fails too.
boolean OnFixedDestinationFull(j_compress_ptr pInfo)
{
    ERREXIT(pInfo, JERR_BUFFER_SIZE);
    return FALSE;
}

void TermFixedDestination(j_compress_ptr) {}

} // namespace

namespace JpegLibrary
{

void PrepareDecompress(jpeg_decompress_struct& info, SError& error)
{
    std::memset(&info, 0, sizeof(info));
    info.err = InitError(error);
}

void PrepareCompress(jpeg_compress_struct& info, SError& error)
{
    std::memset(&info, 0, sizeof(info));
    info.err = InitError(error);
}

void SetMemorySource(jpeg_decompress_struct& info, const uint8_t* pData, size_t nSize)
{
    // Null or empty input raises an error here, through the jump.
    jpeg_mem_src(&info, pData, static_cast<unsigned long>(nSize));
}

void SetFixedDestination(jpeg_compress_struct& info, SFixedDestination& destination, uint8_t* pOut,
                         size_t nCapacity)
{
    destination.m_pBuffer = pOut;
    destination.m_nCapacity = nCapacity;
    destination.m_Manager.next_output_byte = pOut;
    destination.m_Manager.free_in_buffer = nCapacity;
    destination.m_Manager.init_destination = InitFixedDestination;
    destination.m_Manager.empty_output_buffer = OnFixedDestinationFull;
    destination.m_Manager.term_destination = TermFixedDestination;
    info.dest = &destination.m_Manager;
}

size_t WrittenBytes(const SFixedDestination& destination)
{
    // Final only after jpeg_finish_compress: capacity 1000 with 400 free gives 600.
    return destination.m_nCapacity - destination.m_Manager.free_in_buffer;
}

} // namespace JpegLibrary
