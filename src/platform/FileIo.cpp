#include "platform/FileIo.h"

#include <cerrno>
#include <unistd.h>

namespace Platform
{
bool WriteAllAt(int nFd, const void* pData, size_t nSize, uint64_t nOffset)
{
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    while (nSize > 0)
    {
        const ssize_t n = pwrite(nFd, p, nSize, static_cast<off_t>(nOffset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        nSize -= static_cast<size_t>(n);
        nOffset += static_cast<uint64_t>(n);
    }
    return true;
}

bool ReadAllAt(int nFd, void* pData, size_t nSize, uint64_t nOffset)
{
    uint8_t* p = static_cast<uint8_t*>(pData);
    while (nSize > 0)
    {
        const ssize_t n = pread(nFd, p, nSize, static_cast<off_t>(nOffset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        nSize -= static_cast<size_t>(n);
        nOffset += static_cast<uint64_t>(n);
    }
    return true;
}
} // namespace Platform
