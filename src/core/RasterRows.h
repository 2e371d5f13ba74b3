#pragma once

#include <cstddef>
#include <cstdint>

// Row addressing shared by the raster operations: row y of a raster at a byte pitch.
inline uint8_t* RasterRow(void* pFirst, int nPitch, int y)
{
    return static_cast<uint8_t*>(pFirst) + static_cast<ptrdiff_t>(nPitch) * y;
}
inline const uint8_t* RasterRow(const void* pFirst, int nPitch, int y)
{
    return static_cast<const uint8_t*>(pFirst) + static_cast<ptrdiff_t>(nPitch) * y;
}
