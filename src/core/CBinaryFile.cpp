#include "core/CBinaryFile.h"

#include "core/FileOpenLog.h"
#include "core/Scramble.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace
{
// Text lines come in pieces of at most this many characters.
constexpr size_t LINE_LIMIT = 9999;
// Printf output is cut at this many characters.
constexpr size_t PRINTF_LIMIT = 999;

const char* ModeOf(int nFlags)
{
    switch (nFlags)
    {
    case CBinaryFile::OPEN_READ:
        return "rb";
    case CBinaryFile::OPEN_WRITE:
    case CBinaryFile::OPEN_WRITE_FOLDERS:
        return "wb";
    case CBinaryFile::OPEN_APPEND:
    case CBinaryFile::OPEN_APPEND_FOLDERS:
        return "ab";
    default:
        return nullptr;
    }
}

// Creates every missing folder of the path; the last element is the file and stays as it is.
bool CreateFoldersOf(std::string_view path)
{
    const size_t nLast = path.find_last_of("\\/");
    if (nLast == std::string_view::npos)
        return true;
    const std::string_view folder = path.substr(0, nLast);
    if (folder.find_first_not_of("\\/") == std::string_view::npos)
        return true; // the root, or only separators
    return Platform::CreateFolder(folder);
}

bool IsFolder(FILE* pFile)
{
    struct stat info;
    return fstat(fileno(pFile), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(FILE* pFile, int64_t* pSize)
{
    struct stat info;
    if (fstat(fileno(pFile), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (pSize != nullptr)
        *pSize = static_cast<int64_t>(info.st_size);
    return true;
}
} // namespace

CBinaryFile::CBinaryFile(const char* pPath, int nFlags)
{
    Open(pPath, nFlags);
}

CBinaryFile::~CBinaryFile()
{
    Close();
}

bool CBinaryFile::Open(const char* pPath, int nFlags)
{
    Close();
    m_nMode = nFlags;
    m_nWritten = 0;
    m_nMarkerPos = 0;

    const char* pMode = ModeOf(nFlags);
    bool bOk = pMode != nullptr && pPath != nullptr && pPath[0] != '\0';
    if (bOk && (nFlags & 10) == 10)
        bOk = CreateFoldersOf(pPath);
    if (bOk)
    {
        m_pFile = Platform::OpenFile(pPath, pMode);
        // fopen opens a folder for reading on this system; a stream over one is of no use.
        if (m_pFile != nullptr && IsFolder(m_pFile))
            Close();
        // A stream only read from keeps its size and position itself: the bound checks before
        // every count and string of a saved game would otherwise cost two system calls each.
        m_nReadSize = -1;
        m_nReadPosition = 0;
        if (m_pFile != nullptr && nFlags == OPEN_READ && !IsRegularFile(m_pFile, &m_nReadSize))
            m_nReadSize = -1;
        bOk = m_pFile != nullptr;
    }
    if (bOk)
    {
        m_bReadBuffered = nFlags == OPEN_READ && m_nReadSize >= 0;
        m_bWriteBuffered = nFlags != OPEN_READ;
        if (m_pBuffer == nullptr)
            m_pBuffer.reset(new char[BUFFER_SIZE]);
        // Ours is the only buffer: the library's own would copy every byte a second time.
        if (m_bReadBuffered || m_bWriteBuffered)
            std::setvbuf(m_pFile, nullptr, _IONBF, 0);
    }
    ReportFileOpen(pPath, FILE_OPEN_STREAM);
    return bOk;
}

bool CBinaryFile::Close()
{
    if (m_pFile == nullptr)
        return true;
    const bool bFlushed = FlushBuffer();
    const bool bOk = std::ferror(m_pFile) == 0;
    const bool bClosed = std::fclose(m_pFile) == 0;
    m_pFile = nullptr;
    m_nBufferPos = 0;
    m_nBufferEnd = 0;
    m_nWriteFill = 0;
    m_bReadBuffered = false;
    m_bWriteBuffered = false;
    m_bAtEnd = false;
    return bFlushed && bOk && bClosed;
}

bool CBinaryFile::FillBuffer()
{
    m_nBufferPos = 0;
    m_nBufferEnd = std::fread(m_pBuffer.get(), 1, BUFFER_SIZE, m_pFile);
    return m_nBufferEnd != 0;
}

bool CBinaryFile::ReadMore(void* pBuffer, size_t nCount)
{
    if (m_pFile == nullptr)
        return false;
    if (nCount == 0)
        return true;
    if (!m_bReadBuffered)
    {
        // Not a regular file, or opened for writing (where the read fails as the stream decides).
        const size_t nRead = std::fread(pBuffer, 1, nCount, m_pFile);
        m_nReadPosition += static_cast<int64_t>(nRead);
        return nRead == nCount;
    }
    // As a short fread would, a short read gives out the bytes there were.
    char* pOut = static_cast<char*>(pBuffer);
    size_t nDone = 0;
    while (nDone < nCount)
    {
        if (m_nBufferPos == m_nBufferEnd)
        {
            // A large block goes straight from the stream, not through the buffer.
            if (nCount - nDone >= BUFFER_SIZE)
            {
                const size_t nRead = std::fread(pOut + nDone, 1, nCount - nDone, m_pFile);
                nDone += nRead;
                m_nReadPosition += static_cast<int64_t>(nRead);
                break;
            }
            if (!FillBuffer())
                break;
        }
        const size_t nTake = std::min(nCount - nDone, m_nBufferEnd - m_nBufferPos);
        std::memcpy(pOut + nDone, m_pBuffer.get() + m_nBufferPos, nTake);
        m_nBufferPos += nTake;
        nDone += nTake;
        m_nReadPosition += static_cast<int64_t>(nTake);
    }
    if (nDone != nCount)
        m_bAtEnd = true;
    return nDone == nCount;
}

bool CBinaryFile::ReadStringBlock(std::unique_ptr<char[]>& pBlock, int32_t& nLength)
{
    int32_t nStored = 0;
    if (!ReadInt(nStored) || nStored < 0 || nStored > MAX_STORED_STRING_LENGTH)
        return false;
    // A length beyond the end of the file is corrupt: refuse it before allocating.
    const int64_t nRemaining = GetRemaining();
    if (nRemaining >= 0 && nStored > nRemaining)
        return false;
    std::unique_ptr<char[]> pRead;
    if (nStored > 0)
    {
        pRead.reset(new char[static_cast<size_t>(nStored) + 1]);
        if (!Read(pRead.get(), static_cast<size_t>(nStored)))
            return false;
        pRead[nStored] = '\0';
    }
    pBlock = std::move(pRead);
    nLength = nStored;
    return true;
}

bool CBinaryFile::ReadCStr(CStr& str, bool bScrambled)
{
    std::unique_ptr<char[]> pBlock;
    int32_t nLength = 0;
    if (!ReadStringBlock(pBlock, nLength))
        return false;
    // The stored length governs: a character that scrambles to a zero byte is still read.
    if (bScrambled)
        ScrambleData(pBlock.get(), static_cast<size_t>(nLength));
    str.Attach(pBlock.release(), nLength);
    return true;
}

bool CBinaryFile::ReadString(CStr& str)
{
    return ReadCStr(str, false);
}

bool CBinaryFile::ReadScrambledString(CStr& str)
{
    return ReadCStr(str, true);
}

bool CBinaryFile::ReadStdStringBlock(std::string& str, bool bScrambled)
{
    int32_t nStored = 0;
    if (!ReadInt(nStored) || nStored < 0 || nStored > MAX_STORED_STRING_LENGTH)
        return false;
    // A length beyond the end of the file is corrupt: refuse it before allocating.
    const int64_t nRemaining = GetRemaining();
    if (nRemaining >= 0 && nStored > nRemaining)
        return false;
    std::string sRead(static_cast<size_t>(nStored), '\0');
    if (nStored > 0 && !Read(sRead.data(), sRead.size()))
        return false;
    if (bScrambled)
        ScrambleData(sRead.data(), sRead.size());
    str = std::move(sRead);
    return true;
}

bool CBinaryFile::ReadStdString(std::string& str)
{
    return ReadStdStringBlock(str, false);
}

bool CBinaryFile::ReadScrambledStdString(std::string& str)
{
    return ReadStdStringBlock(str, true);
}

bool CBinaryFile::ReadLine(CStr& line)
{
    if (m_pFile == nullptr)
        return false;
    // Reads as fgets with a 10000-byte buffer would, but keeps NUL bytes inside the line.
    std::string text;
    if (m_bReadBuffered)
    {
        while (text.size() < LINE_LIMIT)
        {
            if (m_nBufferPos == m_nBufferEnd && !FillBuffer())
            {
                m_bAtEnd = true;
                break;
            }
            const char* pStart = m_pBuffer.get() + m_nBufferPos;
            const size_t nScan = std::min(LINE_LIMIT - text.size(), m_nBufferEnd - m_nBufferPos);
            const char* pFeed = static_cast<const char*>(std::memchr(pStart, '\n', nScan));
            const size_t nTake = pFeed != nullptr ? static_cast<size_t>(pFeed - pStart) + 1 : nScan;
            text.append(pStart, nTake);
            m_nBufferPos += nTake;
            m_nReadPosition += static_cast<int64_t>(nTake);
            if (pFeed != nullptr)
                break;
        }
    }
    else
    {
        int c = 0;
        while (text.size() < LINE_LIMIT && (c = std::getc(m_pFile)) != EOF)
        {
            ++m_nReadPosition;
            text.push_back(static_cast<char>(c));
            if (c == '\n')
                break;
        }
    }
    if (text.empty())
        return false;
    if (text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    line.Assign(text.data(), text.size());
    return true;
}

bool CBinaryFile::CheckMarker(const char* pName)
{
    uint32_t nStored = 0;
    return ReadInt(nStored) && nStored == SectionMarker(pName);
}

bool CBinaryFile::FlushBuffer()
{
    if (!m_bWriteBuffered || m_nWriteFill == 0)
        return true;
    const size_t nWritten = std::fwrite(m_pBuffer.get(), 1, m_nWriteFill, m_pFile);
    const bool bOk = nWritten == m_nWriteFill;
    // What did not go out is dropped: the stream's error stays set and Close reports it.
    m_nWriteFill = 0;
    return bOk;
}

bool CBinaryFile::WriteUncounted(const void* pBuffer, size_t nCount)
{
    if (m_pFile == nullptr)
        return false;
    if (nCount == 0)
        return true;
    if (m_bWriteBuffered && nCount <= BUFFER_SIZE - m_nWriteFill)
    {
        std::memcpy(m_pBuffer.get() + m_nWriteFill, pBuffer, nCount);
        m_nWriteFill += nCount;
        return true;
    }
    if (!FlushBuffer())
        return false;
    if (m_bWriteBuffered && nCount < BUFFER_SIZE)
    {
        std::memcpy(m_pBuffer.get(), pBuffer, nCount);
        m_nWriteFill = nCount;
        return true;
    }
    // A block as large as the buffer goes straight to the stream, as does a write to a stream
    // opened for reading (which fails as the stream decides).
    return std::fwrite(pBuffer, 1, nCount, m_pFile) == nCount;
}

bool CBinaryFile::WriteMore(const void* pBuffer, size_t nCount)
{
    if (!WriteUncounted(pBuffer, nCount))
        return false;
    CountWritten(nCount);
    return true;
}

bool CBinaryFile::WriteString(const CStr& str)
{
    if (str.GetLength() > MAX_STORED_STRING_LENGTH)
        return false;
    return WriteInt(str.GetLength()) && Write(str.GetString(), static_cast<size_t>(str.GetLength()));
}

bool CBinaryFile::WriteScrambledString(const CStr& str)
{
    if (str.GetLength() > MAX_STORED_STRING_LENGTH)
        return false;
    std::string scrambled(str.GetView());
    ScrambleData(scrambled.data(), scrambled.size());
    return WriteInt(static_cast<int32_t>(scrambled.size())) && Write(scrambled.data(), scrambled.size());
}

bool CBinaryFile::WriteStdString(const std::string& str)
{
    if (str.size() > static_cast<size_t>(MAX_STORED_STRING_LENGTH))
        return false;
    return WriteInt(static_cast<int32_t>(str.size())) && Write(str.data(), str.size());
}

bool CBinaryFile::WriteMarker(const char* pName)
{
    m_nMarkerPos = m_nWritten;
    return WriteInt(static_cast<int32_t>(SectionMarker(pName)));
}

bool CBinaryFile::Printf(const char* pFormat, ...)
{
    if (m_pFile == nullptr)
        return false;
    char aBuffer[PRINTF_LIMIT + 1];
    va_list args;
    va_start(args, pFormat);
    const int n = std::vsnprintf(aBuffer, sizeof(aBuffer), pFormat, args);
    va_end(args);
    if (n < 0)
        return false;
    const size_t nLength = std::min(static_cast<size_t>(n), PRINTF_LIMIT);
    return WriteUncounted(aBuffer, nLength);
}

int64_t CBinaryFile::Tell() const
{
    if (m_pFile == nullptr)
        return -1;
    const int64_t nStream = static_cast<int64_t>(ftello(m_pFile));
    if (nStream < 0)
        return -1;
    if (m_bWriteBuffered)
        return nStream + static_cast<int64_t>(m_nWriteFill);
    return nStream - static_cast<int64_t>(m_nBufferEnd - m_nBufferPos);
}

bool CBinaryFile::Seek(int64_t nPosition)
{
    if (m_pFile == nullptr || nPosition < 0)
        return false;
    if (!FlushBuffer())
        return false;
    if (fseeko(m_pFile, static_cast<off_t>(nPosition), SEEK_SET) != 0)
    {
        m_nReadSize = -1; // the position is not known any more: ask the stream
        return false;
    }
    // The bytes read ahead belonged to the old position.
    if (m_bReadBuffered)
    {
        m_nBufferPos = 0;
        m_nBufferEnd = 0;
    }
    m_bAtEnd = false;
    m_nReadPosition = nPosition;
    return true;
}

bool CBinaryFile::IsEof() const
{
    if (m_pFile == nullptr)
        return true;
    // Reading ahead meets the end of the file before the caller does.
    return m_bReadBuffered ? m_bAtEnd : std::feof(m_pFile) != 0;
}

bool CBinaryFile::ReadCount(int32_t& nCount, int32_t nMaximum, int64_t nBytesEach)
{
    if (!ReadInt(nCount) || nCount < 0 || nCount > nMaximum)
        return false;
    const int64_t nRemaining = GetRemaining();
    return nRemaining < 0 || int64_t(nCount) * nBytesEach <= nRemaining;
}

bool CBinaryFile::ReadCount(uint32_t& dwCount, uint32_t dwMaximum, int64_t nBytesEach)
{
    int32_t nCount = 0;
    const int32_t nMaximum = int32_t(std::min<uint32_t>(dwMaximum, uint32_t(INT32_MAX)));
    if (!ReadCount(nCount, nMaximum, nBytesEach))
        return false;
    dwCount = uint32_t(nCount);
    return true;
}

int64_t CBinaryFile::GetRemaining() const
{
    if (m_pFile != nullptr && m_nReadSize >= 0)
        return std::max<int64_t>(0, m_nReadSize - m_nReadPosition);
    int64_t nSize = 0;
    if (m_pFile == nullptr || !IsRegularFile(m_pFile, &nSize))
        return -1;
    const int64_t nPosition = Tell();
    if (nPosition < 0)
        return -1;
    return std::max<int64_t>(0, nSize - nPosition);
}

int32_t GetFileLength(const char* pPath)
{
    CBinaryFile file;
    if (!file.Open(pPath, CBinaryFile::OPEN_READ))
        return -1;
    const int64_t nSize = file.GetRemaining();
    if (nSize < 0 || nSize > INT32_MAX)
        return -1;
    return static_cast<int32_t>(nSize);
}
