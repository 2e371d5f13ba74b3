#include "platform/CaptureFile.h"

#include "platform/FileIo.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Platform
{
CCaptureFile::CCaptureFile()
    : m_nFd(-1), m_pPending(nullptr), m_nPendingSize(0), m_nPendingOffset(0), m_bStop(false), m_bFailed(false)
{
}

CCaptureFile::~CCaptureFile()
{
    Close(false);
}

bool CCaptureFile::Create(const std::string& sPath, uint64_t nReserve)
{
    Close(false);
    // Whatever has the name goes (a link is removed, not followed); the new file must then be ours.
    const std::string sResolved = ResolvePath(sPath);
    unlink(sResolved.c_str());
    m_nFd = open(sResolved.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_nFd < 0)
        return false;
    m_sPath = sResolved;
    if (posix_fallocate(m_nFd, 0, static_cast<off_t>(nReserve)) != 0)
    {
        Close(true);
        return false;
    }
    m_bStop = false;
    m_bFailed = false;
    m_pPending = nullptr;
    m_Thread = std::thread(&CCaptureFile::WriterLoop, this);
    return true;
}

uint8_t* CCaptureFile::AllocateBlock(size_t nSize)
{
    void* p = nullptr;
    if (posix_memalign(&p, 4096, nSize) != 0)
        return nullptr;
    std::memset(p, 0, nSize);
    return static_cast<uint8_t*>(p);
}

void CCaptureFile::FreeBlock(uint8_t* pBlock)
{
    std::free(pBlock);
}

void CCaptureFile::WriterLoop()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;)
    {
        m_Signal.wait(lock, [this] { return m_bStop || m_pPending != nullptr; });
        if (m_pPending == nullptr && m_bStop)
            return;
        const uint8_t* p = m_pPending;
        const size_t nLeft = m_nPendingSize;
        const uint64_t nOffset = m_nPendingOffset;
        lock.unlock();
        const bool bOk = WriteAllAt(m_nFd, p, nLeft, nOffset);
        lock.lock();
        if (!bOk)
            m_bFailed = true;
        m_pPending = nullptr;
        m_Signal.notify_all();
    }
}

bool CCaptureFile::WaitIdle()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Signal.wait(lock, [this] { return m_pPending == nullptr; });
    return !m_bFailed;
}

bool CCaptureFile::Write(const uint8_t* pBlock, size_t nSize, uint64_t nOffset)
{
    if (m_nFd < 0 || !WaitIdle())
        return false;
    std::lock_guard<std::mutex> lock(m_Lock);
    m_pPending = pBlock;
    m_nPendingSize = nSize;
    m_nPendingOffset = nOffset;
    m_Signal.notify_all();
    return true;
}

bool CCaptureFile::Finish()
{
    if (m_nFd < 0)
        return false;
    const bool bOk = WaitIdle();
    if (m_Thread.joinable())
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_bStop = true;
            m_Signal.notify_all();
        }
        m_Thread.join();
    }
    return bOk;
}

bool CCaptureFile::Read(uint8_t* pOut, size_t nSize, uint64_t nOffset) const
{
    return ReadAllAt(m_nFd, pOut, nSize, nOffset);
}

void CCaptureFile::Close(bool bRemove)
{
    if (m_Thread.joinable())
        Finish();
    if (m_nFd >= 0)
        close(m_nFd);
    m_nFd = -1;
    if (bRemove && !m_sPath.empty())
        unlink(m_sPath.c_str());
    m_sPath.clear();
}
} // namespace Platform
