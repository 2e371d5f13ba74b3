#pragma once

// The pictures of the terrain-morph effects: uncompressed 32-bit TGA files in
// "Data\Fires\Terramorph\", read through the application's file cache. Width and height are the
// 16-bit values at bytes 12 and 14; the pixels follow at byte 18, four bytes each (blue, green,
// red, alpha), rows as stored. A file is taken only when its type byte is 2, its depth 32 bits,
// both sides at least 1 and all its pixels lie within the file; a name must be a plain file name,
// so an effect file cannot make the game read outside that folder.

#include "core/CFileCache.h"

#include <cstddef>
#include <cstdint>

struct STerramorphImage
{
    static constexpr size_t HEADER_BYTES = 18;
    static constexpr char FOLDER[] = "Data\\Fires\\Terramorph\\";

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    const uint8_t* m_pPixels = nullptr; // m_nWidth x m_nHeight x 4 bytes, inside m_Data
    CFileCache::CData m_Data;           // keeps the bytes alive

    // Checks the header of nSize bytes; on success the sides and the pixels' place.
    static bool Parse(const uint8_t* pBytes, size_t nSize, int32_t& nWidth, int32_t& nHeight);
    // Reads a picture by its plain name; false (and the picture empty) for anything not taken.
    bool Load(const char* pName);
};
