#pragma once

// The narrow string of names, keys, paths and every text that is not shown to the player.
// Characters are bytes of the program's single-byte code page (see platform/TextCodePage.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CBinaryFile;

// The string hash of the hash tables, the file cache and the section markers. It is part of
// stored data (saved games hold markers made from it), so it must stay bit-exact: every byte is
// taken as a signed char, so bytes 0x80..0xFF enter as negative values.
constexpr uint32_t HashBytes(const char* pText, size_t nLength)
{
    int32_t h = 0;
    for (size_t i = 0; i < nLength; ++i)
    {
        const int32_t c = static_cast<signed char>(pText[i]);
        // Unsigned arithmetic for the wrap-around; the shift right stays arithmetic on purpose.
        h = static_cast<int32_t>((static_cast<uint32_t>(c) ^ (static_cast<uint32_t>(h) << 2)) +
                                 static_cast<uint32_t>(h >> 30));
    }
    return static_cast<uint32_t>(h ^ (h >> 16));
}

// Hash of the bytes up to the NUL; 0 for a null pointer.
constexpr uint32_t HashString(const char* pText)
{
    if (pText == nullptr)
        return 0;
    size_t n = 0;
    while (pText[n] != '\0')
        ++n;
    return HashBytes(pText, n);
}

// Longest string the binary forms accept on reading (and therefore write): a corrupt length in a
// saved game must fail the read instead of asking for gigabytes.
constexpr int32_t MAX_STORED_STRING_LENGTH = 100000;

class CStr
{
public:
    CStr() = default;
    CStr(const CStr& other);
    CStr(CStr&& other) noexcept;
    CStr(const char* pText); // NOLINT: implicit on purpose, C strings are used as names everywhere
    explicit CStr(char c);
    // Four-character code: the four bytes of the value, low byte first.
    explicit CStr(unsigned int nFourCC);
    // The integer through a printf format ("%d" when the format is null). The format is the
    // caller's constant, never outside text.
    CStr(int nValue, const char* pFormat);
    ~CStr();

    CStr& operator=(const CStr& other);
    CStr& operator=(CStr&& other) noexcept;
    CStr& operator=(const char* pText);
    CStr& operator=(char c);
    void Empty();

    bool operator==(const CStr& other) const;
    bool operator==(const char* pText) const;
    bool operator!=(const CStr& other) const { return !(*this == other); }
    bool operator!=(const char* pText) const { return !(*this == pText); }
    // ASCII letters compare without case; every other byte exactly.
    bool EqualNoCase(const CStr& other) const;

    // Never null: the empty string reads as "".
    const char* GetString() const { return m_pData != nullptr ? m_pData : ""; }
    std::string_view GetView() const { return {GetString(), static_cast<size_t>(m_nLength)}; }
    int GetLength() const { return m_nLength; }
    bool IsEmpty() const { return m_nLength == 0; }

    // 0 at or past the end.
    char GetAt(int nIndex) const;
    // Ignored outside 0..length-1.
    void SetAt(int nIndex, char c);
    // Leading white space and a sign accepted; 0 when no number starts the text. Does not depend
    // on the C locale; a value beyond 32 bits saturates.
    int GetInt() const;
    // '.' is the decimal point whatever the locale; optional exponent; 0 when no number.
    double GetFloat() const;
    uint32_t GetHash() const
    {
        return m_nLength == 0 ? 0 : HashBytes(m_pData, static_cast<size_t>(m_nLength));
    }

    CStr& operator+=(const CStr& other);
    // Characters [nStart, nEnd), both clamped to the string.
    CStr SubString(int nStart, int nEnd) const;
    void Insert(int nPos, const char* pText);
    void Insert(int nPos, char c);
    void Delete(int nIndex);
    // Removes blanks and tabs at both ends (and NULs at the end).
    void Trim();
    void MakeLower();
    CStr GetLetters() const;
    // printf-style; the result is cut at 9999 characters.
    void Format(const char* pFormat, ...) __attribute__((format(printf, 2, 3)));

    // Path helpers: '\' and '/' both separate.
    CStr ChangeExtension(const char* pExtension) const;
    CStr GetFileName() const;
    CStr GetFileTitle() const;
    CStr GetDirectory() const;

    // Binary form: int32 length, then the bytes without terminator.
    bool Save(CBinaryFile& file) const;
    // Empties the string first; lengths outside 0..MAX_STORED_STRING_LENGTH fail.
    bool Load(CBinaryFile& file);
    // The same form from memory. On success pNext points past the characters; on failure the
    // string stays empty and pNext is untouched.
    bool ReadFromMemory(const void* pBuffer, size_t nSize, const uint8_t*& pNext);

private:
    friend class CBinaryFile;
    friend CStr operator+(const CStr& left, const CStr& right);

    void Assign(const char* pText, size_t nLength);
    void InsertBytes(int nPos, const char* pText, size_t nCount);
    // Takes over a block of nLength + 1 bytes allocated with new[] (its NUL in place).
    void Attach(char* pBlock, int nLength);

    char* m_pData = nullptr; // nLength + 1 bytes with a NUL at the end; null when empty
    int32_t m_nLength = 0;
};

CStr operator+(const CStr& left, const CStr& right);

// Two texts equal but for the case of ASCII letters; every other byte must match exactly. For the
// fixed name tables, whose names are ASCII.
bool EqualNoCaseAscii(const char* pA, const char* pB);

// printf-style formatting cut at 9999 characters (narrow) or 9999 16-bit units (wide). Safe to call
// from any thread. The wide form follows platform/TextCodePage.h: %s takes narrow text, %ls wide.
std::string FormatString(const char* pFormat, ...) __attribute__((format(printf, 1, 2)));
std::u16string FormatWideString(const char16_t* pFormat, ...);
