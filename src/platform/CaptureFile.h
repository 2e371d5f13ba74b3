#pragma once

// The video capture's temporary file: fixed-size frame blocks written one after another by a writer
// thread while the next block is filled. The file is created afresh (an old file or link of the
// name is removed, and the new one must not exist when it is created, so a planted link cannot
// redirect the writes), and its space is reserved up front.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace Platform
{
class CCaptureFile
{
public:
    CCaptureFile();
    ~CCaptureFile();
    CCaptureFile(const CCaptureFile&) = delete;
    CCaptureFile& operator=(const CCaptureFile&) = delete;

    // Creates the file and reserves nReserve bytes; false (no file left) when either fails.
    bool Create(const std::string& sPath, uint64_t nReserve);
    // Page-aligned block memory (4096) of nSize bytes, zeroed; free with FreeBlock.
    static uint8_t* AllocateBlock(size_t nSize);
    static void FreeBlock(uint8_t* pBlock);
    // Waits for the previous write, then hands the block to the writer thread for the offset. The
    // block must stay untouched until the next Write or Finish returns.
    bool Write(const uint8_t* pBlock, size_t nSize, uint64_t nOffset);
    // Waits for the last write; false when any write failed.
    bool Finish();
    // Reads back (after Finish).
    bool Read(uint8_t* pOut, size_t nSize, uint64_t nOffset) const;
    // Closes the file; bRemove deletes it.
    void Close(bool bRemove);

private:
    void WriterLoop();
    bool WaitIdle();

    std::string m_sPath;
    int m_nFd;
    std::thread m_Thread;
    std::mutex m_Lock;
    std::condition_variable m_Signal;
    const uint8_t* m_pPending;
    size_t m_nPendingSize;
    uint64_t m_nPendingOffset;
    bool m_bStop;
    bool m_bFailed;
};
} // namespace Platform
