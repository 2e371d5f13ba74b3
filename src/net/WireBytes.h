#pragma once

// Little-endian reads and writes of the network forms: every message field is one of these, at a
// fixed offset the caller has checked against the message's size. On a little-endian machine a
// word's bytes are already in wire order and go as one copy.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr bool WIRE_IS_NATIVE = std::endian::native == std::endian::little;

inline void PutWireU32(uint8_t* pOut, uint32_t dwValue)
{
    if constexpr (WIRE_IS_NATIVE)
        std::memcpy(pOut, &dwValue, sizeof(dwValue));
    else
        for (int i = 0; i < 4; ++i)
            pOut[i] = static_cast<uint8_t>(dwValue >> (8 * i));
}

inline void PutWireI32(uint8_t* pOut, int32_t nValue)
{
    PutWireU32(pOut, static_cast<uint32_t>(nValue));
}

inline void PutWireU16(uint8_t* pOut, uint16_t wValue)
{
    if constexpr (WIRE_IS_NATIVE)
        std::memcpy(pOut, &wValue, sizeof(wValue));
    else
    {
        pOut[0] = static_cast<uint8_t>(wValue);
        pOut[1] = static_cast<uint8_t>(wValue >> 8);
    }
}

inline void PutWireFloat(uint8_t* pOut, float fValue)
{
    uint32_t dwBits = 0;
    std::memcpy(&dwBits, &fValue, sizeof(dwBits));
    PutWireU32(pOut, dwBits);
}

inline uint32_t GetWireU32(const uint8_t* p)
{
    if constexpr (WIRE_IS_NATIVE)
    {
        uint32_t dwValue = 0;
        std::memcpy(&dwValue, p, sizeof(dwValue));
        return dwValue;
    }
    else
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline int32_t GetWireI32(const uint8_t* p)
{
    return static_cast<int32_t>(GetWireU32(p));
}

inline uint16_t GetWireU16(const uint8_t* p)
{
    if constexpr (WIRE_IS_NATIVE)
    {
        uint16_t wValue = 0;
        std::memcpy(&wValue, p, sizeof(wValue));
        return wValue;
    }
    else
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline float GetWireFloat(const uint8_t* p)
{
    const uint32_t dwBits = GetWireU32(p);
    float fValue = 0.0f;
    std::memcpy(&fValue, &dwBits, sizeof(fValue));
    return fValue;
}

// nCount words in a row.
inline void PutWireU32s(uint8_t* pOut, const uint32_t* pValues, size_t nCount)
{
    if constexpr (WIRE_IS_NATIVE)
        std::memcpy(pOut, pValues, nCount * sizeof(uint32_t));
    else
        for (size_t i = 0; i < nCount; ++i)
            PutWireU32(pOut + 4 * i, pValues[i]);
}

inline void GetWireU32s(const uint8_t* p, uint32_t* pValues, size_t nCount)
{
    if constexpr (WIRE_IS_NATIVE)
        std::memcpy(pValues, p, nCount * sizeof(uint32_t));
    else
        for (size_t i = 0; i < nCount; ++i)
            pValues[i] = GetWireU32(p + 4 * i);
}
