/*
 * Loads and saves the terrain as one binary file whose sections follow each other in a fixed
 * order: header, cell count, heights, pyramid, error map. The header's flags decide which optional
 * fields and sections are present, so they are read before anything that depends on them. Reading
 * fills the program-wide terrain objects as it goes and frees them all if a section fails. Writing
 * produces the current format in a temporary file that replaces the target at the end.
 */
#include "landscape/LandFile.h"

#include "core/CBinaryFile.h"
#include "landscape/CErrorMap.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/TerrainParameters.h"
#include "platform/FileSystem.h"
#include "platform/Timer.h"

#include <algorithm>
#include <cstring>
#include <string>

SLandHeader g_LandHeader;

namespace
{
constexpr char LAND_MAGIC[10] = {'D', 'e', 'r', 'o', 'r', 'e', 'R', 'i', 'z', 'i'};
constexpr int64_t LEGACY_BLOCK_BYTES = 516;

bool ReadU16(CBinaryFile& file, uint16_t& nValue)
{
    return file.Read(&nValue, sizeof(nValue));
}

// Checks the bytes left before seeking, so a truncated file fails here and not at a later read.
bool Skip(CBinaryFile& file, int64_t nBytes)
{
    const int64_t nHere = file.Tell();
    return nHere >= 0 && file.GetRemaining() >= nBytes && file.Seek(nHere + nBytes);
}

// An obsolete section of old files: levels and 4-byte entries, passed over.
bool SkipObsoleteSection(CBinaryFile& file, int32_t nLevels)
{
    uint16_t nBase = 0, nTop = 0;
    if (!file.CheckMarker(nullptr) || !ReadU16(file, nBase) || !ReadU16(file, nTop) || nBase > nTop ||
        nTop > nLevels)
        return false;
    // Each level has four times the entries of the one before: base 1 and top 3 give 1 + 4 + 16 =
    // 21 entries, or 84 bytes. The sum is 64-bit because a wide span of levels would overflow 32
    // bits once turned into bytes.
    int64_t nEntries = 0;
    for (int32_t k = 0; k <= nTop - nBase; ++k)
        nEntries += int64_t(1) << (2 * k);
    return Skip(file, nEntries * 4) && file.CheckMarker(nullptr);
}

// Everything after the header; pszReason names the first part that is wrong.
bool ReadSections(CBinaryFile& file, SLandHeader& header, const char*& pszReason)
{
    // A copy of the flags as the file has them: header.m_nFlags changes below once the error map
    // is rebuilt, while the later tests must still see what the file said.
    const uint32_t nFlags = header.m_nFlags;
    uint16_t nCells = 0;
    pszReason = "the cell count is missing";
    if (!ReadU16(file, nCells) || (!(nFlags & LAND_NO_CELL_EXTRA) && !Skip(file, 4)))
        return false;
    // A negative result marks a cell count that is refused. Otherwise this is the exponent, 10 for
    // 1024 cells, and it bounds the level checks that follow.
    const int32_t nLevels = GridLevelsOf(nCells);
    pszReason = "the cell count is not a power of two from 2 to 32768";
    if (nLevels < 0)
        return false;
    pszReason = "a level of the header is out of range";
    if (header.m_nBaseLevel < 1 || header.m_nBaseLevel > nLevels)
        return false;
    if (header.m_nFlags & LAND_PAGE_LEVEL)
    {
        if (header.m_nPageLevel < 1 || header.m_nPageLevel > nLevels)
            return false;
    }
    else
    {
        // Kept from memory, which may come from a larger or an unloaded terrain: brought into this
        // one's levels, since the page level sizes the pages and the variance levels.
        header.m_nPageLevel = static_cast<uint16_t>(std::clamp<int32_t>(header.m_nPageLevel, 1, nLevels));
    }
    if (header.m_nSecondLevel > nLevels)
        header.m_nSecondLevel = static_cast<uint16_t>(nLevels);
    // From here on the program-wide terrain is being overwritten, so a failure below relies on
    // ReadLandFile to free what was loaded.
    g_nGridCells = nCells;

    const bool bSixteenBit = (nFlags & LAND_SIXTEEN_BIT) != 0;
    pszReason = "the heights section is damaged or does not match the cell count";
    if (!g_HeightField.Read(file, !bSixteenBit, nCells))
        return false;
    pszReason = "the pyramid section is damaged or its levels are out of range";
    if (!(bSixteenBit ? g_HeightPyramid.Read(file, nLevels) : g_HeightPyramid.ReadEightBit(file, nLevels)))
        return false;
    pszReason = "the obsolete section is damaged";
    if (!(nFlags & LAND_NO_OBSOLETE) && !SkipObsoleteSection(file, nLevels))
        return false;
    pszReason = "the error map section is damaged or does not match the cell count";
    if (!g_ErrorMap.Read(file, !bSixteenBit, (nFlags & LAND_CURRENT_ERRORS) != 0))
        return false;
    // The stored section is still read above, which checks it and moves the file past it. Build
    // then replaces its content, and it needs the heights that were loaded earlier.
    if (!(nFlags & LAND_CURRENT_ERRORS))
    {
        // The old encoding is not worth converting: the heights give the current codes.
        header.m_nFlags |= LAND_CURRENT_ERRORS;
        pszReason = "the error map cannot be rebuilt";
        if (!g_ErrorMap.Build())
            return false;
    }
    pszReason = "the file carries an unsupported legacy block";
    // Tested last, so a file that is also damaged is reported for its damage first.
    return !(nFlags & LAND_LEGACY_BLOCK);
}
} // namespace

SLandHeader::SLandHeader()
    : m_nFlags(LAND_FLAGS_CURRENT), m_acReserved{}, m_nBaseLevel(4), m_nSecondLevel(1), m_nPageLevel(8)
{
    std::memcpy(m_acMagic, LAND_MAGIC, sizeof(m_acMagic));
}

bool SLandHeader::Read(CBinaryFile& file)
{
    if (!file.Read(m_acMagic, sizeof(m_acMagic)) ||
        std::memcmp(m_acMagic, LAND_MAGIC, sizeof(LAND_MAGIC)) != 0 || !file.ReadInt(m_nFlags) ||
        !file.Read(m_acReserved, sizeof(m_acReserved)) || !ReadU16(file, m_nBaseLevel) ||
        !ReadU16(file, m_nSecondLevel))
        return false;
    // Without the flag m_nPageLevel is left as it was, which lets ReadLandFile preset it before
    // the call.
    if ((m_nFlags & LAND_PAGE_LEVEL) && !ReadU16(file, m_nPageLevel))
        return false;
    if (!(m_nFlags & LAND_NO_LEGACY_VALUE) && !Skip(file, 4))
        return false;
    return !(m_nFlags & LAND_LEGACY_BLOCK) || Skip(file, LEGACY_BLOCK_BYTES);
}

bool SLandHeader::Write(CBinaryFile& file) const
{
    // No legacy value is written, so the flag saying so is forced on; a reader would otherwise
    // skip 4 bytes of the cell count and heights.
    const uint32_t nFlags = m_nFlags | LAND_NO_LEGACY_VALUE;
    return file.Write(m_acMagic, sizeof(m_acMagic)) && file.Write(&nFlags, sizeof(nFlags)) &&
           file.Write(m_acReserved, sizeof(m_acReserved)) && file.Write(&m_nBaseLevel, 2) &&
           file.Write(&m_nSecondLevel, 2) && (!(nFlags & LAND_PAGE_LEVEL) || file.Write(&m_nPageLevel, 2));
}

bool ReadLandFile(CBinaryFile& file, const char*& pszReason)
{
    // Read into a local copy, so g_LandHeader changes only after all the sections have been
    // accepted.
    SLandHeader header;
    // A file without the page level field keeps the page level the terrain in memory has.
    header.m_nPageLevel = g_LandHeader.m_nPageLevel;
    pszReason = "it is not a landscape file";
    bool bRead = header.Read(file);
    if (bRead)
    {
        bRead = ReadSections(file, header, pszReason);
        if (bRead)
            g_LandHeader = header;
    }
    if (!bRead)
    {
        // Some sections may have loaded before the failure; freeing all three and zeroing the cell
        // count avoids a terrain of mixed parts.
        g_HeightField.Free();
        g_HeightPyramid.Free();
        g_ErrorMap.Free();
        g_nGridCells = 0;
    }
    return bRead;
}

bool WriteLandFile(const char* pszPath)
{
    if (pszPath == nullptr || *pszPath == '\0' || g_pHeights == nullptr || !g_HeightPyramid.IsBuilt() ||
        !g_ErrorMap.IsBuilt())
        return false;
    // The current flags include all but LAND_LEGACY_BLOCK, so the header written promises a page
    // level, 16-bit data and current error codes, whatever format the terrain was loaded from.
    g_LandHeader.m_nFlags = LAND_FLAGS_CURRENT;
    // Several copies of the program may write the same area at once (tests run side by side): each
    // writes its own temporary, and the last rename wins with a whole file.
    const std::string sTemp = std::string(pszPath) + "." + std::to_string(Platform::GetCounter()) + ".tmp";
    CBinaryFile file;
    if (!file.Open(sTemp.c_str(), CBinaryFile::OPEN_WRITE))
        return false;
    // The largest count the reader accepts, 32768, still fits 16 bits.
    const uint16_t nCells = static_cast<uint16_t>(g_nHeightCells);
    bool bWritten = g_LandHeader.Write(file) && file.Write(&nCells, sizeof(nCells)) &&
                    g_HeightField.Write(file) && g_HeightPyramid.Write(file) && g_ErrorMap.Write(file);
    // Close stands first so that it runs even after a failed write; its own failure also counts,
    // and the file is closed before it is renamed or deleted.
    bWritten = file.Close() && bWritten;
    if (!bWritten || !Platform::MoveFile(sTemp, pszPath))
    {
        Platform::DeleteFile(sTemp);
        return false;
    }
    return true;
}
