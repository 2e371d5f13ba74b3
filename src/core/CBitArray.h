#pragma once

// A resizable array of bits that can be stored in a binary stream. Users set, clear and test bits
// directly on the words: bit i lives in word i / 32 under the mask 1 << (i % 32).

#include <cstdint>

class CBinaryFile;

class CBitArray
{
public:
    CBitArray() = default;
    ~CBitArray();
    CBitArray(const CBitArray&) = delete;
    CBitArray& operator=(const CBitArray&) = delete;

    // Storage always holds n / 32 + 1 words (one more than needed when n is a multiple of 32); an
    // array of 0 bits has none. The leading words are kept; words that are new are NOT cleared, so
    // call ClearAll or SetAll before reading them. False (array unchanged) for a negative n or when
    // the words cannot be allocated.
    bool SetSize(int32_t nBits);
    // Every stored word, the spare bits past n included.
    void SetAll();
    void ClearAll();
    // Set bits among bits 0 to n - 1 (the spare bits of the last word do not count).
    int32_t CountSet() const;
    void RemoveAll();

    // Stored form: int32 n, then, when n is not 0, the n / 32 + 1 words.
    bool Save(CBinaryFile& file) const;
    // A count that is negative or needs more words than the stream has left is refused before
    // anything is allocated; on any failure the array keeps its old contents.
    bool Load(CBinaryFile& file);

    // Bit i, 0 <= i < GetSize().
    bool Test(int32_t i) const { return (m_pWords[i >> 5] & (1u << (i & 31))) != 0; }
    void Set(int32_t i) { m_pWords[i >> 5] |= 1u << (i & 31); }
    void Clear(int32_t i) { m_pWords[i >> 5] &= ~(1u << (i & 31)); }

    int32_t GetSize() const { return m_nBits; }
    int32_t GetWordCount() const { return m_nBits == 0 ? 0 : m_nBits / 32 + 1; }
    uint32_t* GetWords() { return m_pWords; }
    const uint32_t* GetWords() const { return m_pWords; }

private:
    uint32_t* m_pWords = nullptr;
    int32_t m_nBits = 0;
};
