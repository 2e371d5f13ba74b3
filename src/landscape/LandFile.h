#pragma once

#include <cstdint>

class CBinaryFile;

// Format flags of a landscape file. The program writes LAND_FLAGS_CURRENT; the others are older
// variants that the reader converts.
enum : uint32_t
{
    LAND_PAGE_LEVEL = 0x01,      // the header holds the page level
    LAND_LEGACY_BLOCK = 0x02,    // a 516-byte block follows the header: refused after reading
    LAND_NO_CELL_EXTRA = 0x04,   // clear: 4 ignored bytes follow the cell count
    LAND_NO_LEGACY_VALUE = 0x08, // clear: a 4-byte value follows the levels
    LAND_NO_OBSOLETE = 0x10,     // clear: an obsolete section follows the pyramid
    LAND_SIXTEEN_BIT = 0x20,     // clear: 8-bit heights and pyramid, two floats in the error map
    LAND_CURRENT_ERRORS = 0x40,  // clear: the error map is recomputed after reading
    LAND_FLAGS_CURRENT = 0x7D,
};

// The header of a landscape file; one program-wide copy describes the current terrain.
struct SLandHeader
{
    SLandHeader();

    // Reads the header's fields as the flags say; false on a short read or a wrong magic.
    bool Read(CBinaryFile& file);
    // Writes magic, flags, reserved bytes and the three levels.
    bool Write(CBinaryFile& file) const;

    char m_acMagic[10]; // "DeroreRizi"
    uint32_t m_nFlags;  // LAND_...
    uint8_t m_acReserved[8];
    uint16_t m_nBaseLevel;   // finest pyramid level (log2 of its block side in cells)
    uint16_t m_nSecondLevel; // kept, not used
    uint16_t m_nPageLevel;   // log2 of a lightmap page side in cells; local variance levels
};

extern SLandHeader g_LandHeader;

// Reads a whole landscape file into the program-wide terrain: header, height grid, pyramid and error
// map. The file is untrusted: N must be 2^n with 1 <= n <= 15, every section agree with N, the
// pyramid run from 1 <= b to n, the page level lie in 1 ... n, and every section fit in the file.
// On false nothing of the terrain is left loaded and pszReason says what was wrong.
bool ReadLandFile(CBinaryFile& file, const char*& pszReason);

// Writes the current terrain as a current-format file. The file is written beside the target under
// a temporary name and renamed over it at the end, so a failed write leaves the old file (or none).
bool WriteLandFile(const char* pszPath);
