#include "core/Scramble.h"

#include <cstdint>
#include <cstring>

void ScrambleData(void* pData, size_t nCount, size_t nKeyPos)
{
    static_assert(SCRAMBLE_KEY_LENGTH == sizeof(uint64_t));
    uint8_t* pBytes = static_cast<uint8_t*>(pData);
    size_t i = 0;
    for (; i < nCount && (nKeyPos + i) % SCRAMBLE_KEY_LENGTH != 0; ++i)
        pBytes[i] = ScrambleByte(pBytes[i], nKeyPos + i);
    // From the key's start on, a word holds the whole key: eight bytes a step, each the same.
    uint64_t nKey = 0;
    std::memcpy(&nKey, SCRAMBLE_KEY, sizeof(nKey));
    for (; i + sizeof(nKey) <= nCount; i += sizeof(nKey))
    {
        uint64_t nWord = 0;
        std::memcpy(&nWord, pBytes + i, sizeof(nWord));
        nWord ^= nKey;
        std::memcpy(pBytes + i, &nWord, sizeof(nWord));
    }
    for (; i < nCount; ++i)
        pBytes[i] = ScrambleByte(pBytes[i], nKeyPos + i);
}

bool IsScrambledText(const void* pData, size_t nSize)
{
    return pData != nullptr && nSize >= SCRAMBLED_FILE_MARKER_LENGTH &&
           std::memcmp(pData, SCRAMBLED_FILE_MARKER, SCRAMBLED_FILE_MARKER_LENGTH) == 0;
}
