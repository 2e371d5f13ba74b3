#pragma once

// The one binary file stream: saved games, compiled caches, landscape, model and lightmap files and
// every class's SaveLoad read and write through it.
//
// SaveLoad convention: one operation per class serves both directions,
//     bool CFoo::SaveLoad(CBinaryFile& file, bool bSave)
//     {
//         return file.SaveLoadMarker("CFooStart", bSave) && file.SaveLoadInt(m_nCount, bSave) &&
//                file.SaveLoadString(m_strName, bSave) && file.SaveLoadMarker("CFooEnd", bSave);
//     }
// reading and writing the same fields in the same order, bracketed by section markers; a load stops
// at the first marker or field that does not match. Everything stored is little-endian with 32-bit
// integers: never store a pointer, a size_t or a long.
//
// A stream keeps its own buffer in the direction it was opened for: a saved game is thousands of
// 4-byte fields, and handing each to the C library one at a time cost more than the game's own
// work. Tell, Seek, GetRemaining and IsEof answer for the bytes the caller has read or written,
// not for what the buffer holds; data written is only certain to be in the file after Close.

#include "core/CStr.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

static_assert(std::endian::native == std::endian::little,
              "stored forms are the in-memory bytes of a little-endian machine");

constexpr uint32_t SECTION_MARKER_KEY = 0x97837572u;

// The 4 bytes stored for a section; a null name gives the key itself.
constexpr uint32_t SectionMarker(const char* pName)
{
    return HashString(pName) ^ SECTION_MARKER_KEY;
}

class CBinaryFile
{
public:
    // Open flags: bits 1 read, 2 write, 4 append, 8 create the missing folders of the path.
    enum : int32_t
    {
        OPEN_READ = 1,
        OPEN_WRITE = 2,
        OPEN_WRITE_FOLDERS = 10,
        OPEN_APPEND = 6,
        OPEN_APPEND_FOLDERS = 14,
    };

    CBinaryFile() = default;
    CBinaryFile(const char* pPath, int nFlags);
    ~CBinaryFile();
    CBinaryFile(const CBinaryFile&) = delete;
    CBinaryFile& operator=(const CBinaryFile&) = delete;

    // Only the five flag values above open anything. Every attempt is reported to the file-open
    // statistics (core/FileOpenLog.h), also a failing one.
    bool Open(const char* pPath, int nFlags);
    // False when the stream had an error, such as buffered data that could not be written out: a
    // save that ends here failed.
    bool Close();
    bool IsOpen() const { return m_pFile != nullptr; }
    int32_t GetMode() const { return m_nMode; }

    // Every read is false on a short read; ints and strings are then left unchanged.
    bool Read(void* pBuffer, size_t nCount)
    {
        if (nCount != 0 && nCount <= m_nBufferEnd - m_nBufferPos)
        {
            std::memcpy(pBuffer, m_pBuffer.get() + m_nBufferPos, nCount);
            m_nBufferPos += nCount;
            m_nReadPosition += static_cast<int64_t>(nCount);
            return true;
        }
        return ReadMore(pBuffer, nCount);
    }
    bool ReadInt(int32_t& nValue) { return ReadPlain(nValue); }
    bool ReadInt(uint32_t& nValue) { return ReadPlain(nValue); }
    // A count of records of at least nBytesEach bytes: refused when negative, above the maximum or
    // more than the bytes left could hold (where those are unknown, the maximum alone bounds it).
    bool ReadCount(int32_t& nCount, int32_t nMaximum, int64_t nBytesEach);
    bool ReadCount(uint32_t& dwCount, uint32_t dwMaximum, int64_t nBytesEach);
    // Lengths outside 0..MAX_STORED_STRING_LENGTH or beyond the bytes left in the file fail
    // before anything is allocated.
    bool ReadString(CStr& str);
    bool ReadScrambledString(CStr& str);
    bool ReadStdString(std::string& str);
    bool ReadScrambledStdString(std::string& str);
    // One text line of at most 9999 characters (a longer line comes in pieces), without its line
    // feed and a carriage return before it; false at the end of the file.
    bool ReadLine(CStr& line);
    // False on a short read or a different marker.
    bool CheckMarker(const char* pName);

    // Every write below counts its bytes into GetWritten(); Printf does not. A write that only
    // went into the buffer is true; a failure to write it out shows at a later write or at Close.
    bool Write(const void* pBuffer, size_t nCount)
    {
        if (m_bWriteBuffered && nCount <= BUFFER_SIZE - m_nWriteFill)
        {
            std::memcpy(m_pBuffer.get() + m_nWriteFill, pBuffer, nCount);
            m_nWriteFill += nCount;
            CountWritten(nCount);
            return true;
        }
        return WriteMore(pBuffer, nCount);
    }
    bool WriteInt(int32_t nValue) { return Write(&nValue, sizeof(nValue)); }
    // A string longer than MAX_STORED_STRING_LENGTH is refused: it could not be read back.
    bool WriteString(const CStr& str);
    bool WriteScrambledString(const CStr& str);
    bool WriteStdString(const std::string& str);
    bool WriteMarker(const char* pName);
    // Cut at 999 characters.
    bool Printf(const char* pFormat, ...) __attribute__((format(printf, 2, 3)));

    // The symmetric forms of the SaveLoad convention.
    bool SaveLoad(void* pData, size_t nCount, bool bSave)
    {
        return bSave ? Write(pData, nCount) : Read(pData, nCount);
    }
    bool SaveLoadInt(int32_t& nValue, bool bSave) { return bSave ? WriteInt(nValue) : ReadInt(nValue); }
    bool SaveLoadInt(uint32_t& nValue, bool bSave)
    {
        return bSave ? WriteInt(static_cast<int32_t>(nValue)) : ReadInt(nValue);
    }
    bool SaveLoadString(CStr& str, bool bSave) { return bSave ? WriteString(str) : ReadString(str); }
    bool SaveLoadScrambledString(CStr& str, bool bSave)
    {
        return bSave ? WriteScrambledString(str) : ReadScrambledString(str);
    }
    bool SaveLoadStdString(std::string& str, bool bSave)
    {
        return bSave ? WriteStdString(str) : ReadStdString(str);
    }
    bool SaveLoadMarker(const char* pName, bool bSave)
    {
        return bSave ? WriteMarker(pName) : CheckMarker(pName);
    }
    // A field or record as its in-memory bytes (floats, doubles, fixed records without pointers).
    template <class T>
    bool SaveLoadValue(T& value, bool bSave)
    {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>,
                      "only plain data is stored raw");
        return SaveLoad(&value, sizeof(T), bSave);
    }
    // One 60-byte record of the lightmap store as its raw bytes, in one call. The record's layout
    // is part of saved games: it must stay 60 bytes on every build.
    static constexpr size_t RECORD60_BYTES = 60;
    bool SaveLoadRecord60(void* pRecord, bool bSave) { return SaveLoad(pRecord, RECORD60_BYTES, bSave); }

    int64_t Tell() const;
    bool Seek(int64_t nPosition);
    // True once a read has hit the end of the file.
    bool IsEof() const;
    // Bytes from the current position to the end; -1 when unknown (closed, or not a regular file).
    int64_t GetRemaining() const;

    int32_t GetWritten() const { return m_nWritten; }
    // m_nWritten just before the last marker was written: the marker's offset when nothing went
    // through Printf.
    int32_t GetMarkerPos() const { return m_nMarkerPos; }

private:
    static constexpr size_t BUFFER_SIZE = 64 * 1024;

    template <class T>
    bool ReadPlain(T& value)
    {
        T read{};
        if (!Read(&read, sizeof(T)))
            return false;
        value = read;
        return true;
    }
    // Reads a stored string into a new block of length + 1 bytes with its NUL (null for the empty
    // string). The length is checked before anything is allocated.
    bool ReadStringBlock(std::unique_ptr<char[]>& pBlock, int32_t& nLength);
    bool ReadCStr(CStr& str, bool bScrambled);
    // The same straight into the string: a short one needs no block of its own.
    bool ReadStdStringBlock(std::string& str, bool bScrambled);
    // The slow halves of Read and Write: past the buffered bytes, or a stream without a buffer.
    bool ReadMore(void* pBuffer, size_t nCount);
    bool WriteMore(const void* pBuffer, size_t nCount);
    // Refills the read buffer; false at the end of the file or on an error.
    bool FillBuffer();
    // Hands the written buffer to the stream; false (and the stream's error set) when it failed.
    bool FlushBuffer();
    // Writes text that GetWritten does not count.
    bool WriteUncounted(const void* pBuffer, size_t nCount);
    void CountWritten(size_t nCount)
    {
        // The count is 32-bit as in the stored forms; it wraps rather than overflows past 2 GB.
        m_nWritten = static_cast<int32_t>(static_cast<uint32_t>(m_nWritten) + static_cast<uint32_t>(nCount));
    }

    FILE* m_pFile = nullptr;
    int32_t m_nMode = 0;
    int32_t m_nWritten = 0;
    int32_t m_nMarkerPos = 0;
    // A stream opened only for reading: its size at the open (-1 when not kept) and the bytes
    // consumed since, which GetRemaining uses in place of asking the system.
    int64_t m_nReadSize = -1;
    int64_t m_nReadPosition = 0;

    // The buffer, kept from one open to the next. Reading: bytes [m_nBufferPos, m_nBufferEnd) are
    // read from the stream but not yet given out, so the stream stands m_nBufferEnd - m_nBufferPos
    // bytes ahead of the caller. Writing: bytes [0, m_nWriteFill) are taken but not yet handed to
    // the stream, which stands that many bytes behind. Only one of the two is ever in use; each is
    // 0 when its direction has no buffer, so a read from a stream opened for writing never sees
    // the written bytes.
    std::unique_ptr<char[]> m_pBuffer;
    size_t m_nBufferPos = 0;
    size_t m_nBufferEnd = 0;
    size_t m_nWriteFill = 0;
    // Reads are buffered only from a regular file: reading ahead from a pipe or a device could
    // wait for bytes nobody asked for.
    bool m_bReadBuffered = false;
    bool m_bWriteBuffered = false;
    // A buffered read has come up short at the end of the file.
    bool m_bAtEnd = false;
};

// Size of a file opened as a stream (reported like every open); -1 when it cannot be opened or
// does not fit in 31 bits.
int32_t GetFileLength(const char* pPath);
