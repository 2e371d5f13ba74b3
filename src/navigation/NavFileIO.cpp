/*
 * Moves whole files between disk and a byte vector in one call, counting a short transfer as
 * failure.
 */
#include "navigation/NavFileIO.h"

#include "platform/FileSystem.h"

#include <cstdio>

bool ReadNavFile(std::string_view path, size_t nMaxBytes, std::vector<uint8_t>& out)
{
    out.clear();
    const int64_t nSize = Platform::GetFileSize(path);
    if (nSize < 0 || static_cast<uint64_t>(nSize) > nMaxBytes)
        return false;
    FILE* pFile = Platform::OpenFile(path, "rb");
    if (pFile == nullptr)
        return false;
    out.resize(static_cast<size_t>(nSize));
    // An empty file skips fread and still succeeds, since 0 bytes read equals its size.
    const size_t nRead = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), pFile);
    // A file that grew since its size was taken is read no further than that size.
    std::fclose(pFile);
    if (nRead != out.size())
    {
        out.clear();
        return false;
    }
    return true;
}

bool WriteNavFile(std::string_view path, const std::vector<uint8_t>& data)
{
    FILE* pFile = Platform::OpenFile(path, "wb");
    if (pFile == nullptr)
        return false;
    const bool bWritten = data.empty() || std::fwrite(data.data(), 1, data.size(), pFile) == data.size();
    // fclose writes out what is still buffered, so a full disk may show only here; it runs even
    // after a short write.
    const bool bClosed = std::fclose(pFile) == 0;
    return bWritten && bClosed;
}
