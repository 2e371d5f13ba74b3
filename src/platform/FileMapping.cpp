#include "platform/FileMapping.h"

#include "platform/FileSystem.h"
#include "platform/ResolveExisting.h"

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Platform
{
namespace
{
// What an empty file maps to: a valid pointer that may be read as a few zero bytes.
alignas(8) const uint8_t g_aEmptyFile[8] = {};
} // namespace

CFileMapping::CFileMapping() : m_pData(nullptr), m_nSize(0), m_bMapped(false) {}

CFileMapping::~CFileMapping()
{
    Close();
}

CFileMapping::CFileMapping(CFileMapping&& other) noexcept
    : m_pData(std::exchange(other.m_pData, nullptr)), m_nSize(std::exchange(other.m_nSize, 0)),
      m_bMapped(std::exchange(other.m_bMapped, false))
{
}

CFileMapping& CFileMapping::operator=(CFileMapping&& other) noexcept
{
    if (this != &other)
    {
        Close();
        m_pData = std::exchange(other.m_pData, nullptr);
        m_nSize = std::exchange(other.m_nSize, 0);
        m_bMapped = std::exchange(other.m_bMapped, false);
    }
    return *this;
}

bool CFileMapping::Open(std::string_view path)
{
    Close();
    // A missing file is not opened: the look-up has already found it missing.
    std::string resolved = ResolveExistingPath(path);
    if (resolved.empty())
        return false;
    int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
    {
        close(fd);
        return false;
    }
    if (st.st_size == 0)
    {
        close(fd);
        m_pData = g_aEmptyFile;
        return true;
    }
    void* pView = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd); // the mapping keeps its own reference to the file
    if (pView == MAP_FAILED)
        return false;
    m_pData = static_cast<const uint8_t*>(pView);
    m_nSize = uint64_t(st.st_size);
    m_bMapped = true;
    return true;
}

void CFileMapping::Close()
{
    if (m_bMapped)
        munmap(const_cast<uint8_t*>(m_pData), size_t(m_nSize));
    m_pData = nullptr;
    m_nSize = 0;
    m_bMapped = false;
}

} // namespace Platform
