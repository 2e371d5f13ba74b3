#pragma once

// The reader of an area's ".etl" tile file (TileFileFormat.h) over a mapped copy of the file. The
// file comes from outside: every size and offset is checked against the bytes present, A - B >= 2
// (the index table is cut in 4 x 4 blocks), every index against the number of images, and a file
// without an index packing is refused.

#include "platform/d3d9/D3D9Types.h"

#include <cstdint>
#include <vector>

class CTileFile
{
public:
    static constexpr int MAX_MIPS = 9; // mips 0 ... C with C <= 8

    CTileFile() = default;
    virtual ~CTileFile() = default;

    // Reads the mapped file. bDxt1 keeps the images as DXT1 inside the mapping; otherwise every
    // mip is decompressed to R5G6B5 here and the two smallest (2 x 2 and 1 x 1) are filtered from
    // the one before. False with pszReason at the first thing that is wrong; the reader is then
    // reset. The bytes must stay mapped while the reader is used.
    bool Read(const uint8_t* pData, uint32_t nSize, bool bDxt1, const char*& pszReason);
    void Reset();
    // Exchanges two readers; the decompressed images move with their pointers.
    void Swap(CTileFile& other);

    // The unique image k at mip m: DXT1 blocks or R5G6B5 pixels, rows tightly packed.
    const uint8_t* GetImage(int nMip, uint32_t nIndex) const
    {
        return m_apMips[nMip] + static_cast<size_t>(nIndex) * (size_t(1) << m_anImageLog[nMip]);
    }
    // The index table's entry for finest tile (x, y); both inside 0 ... 2^(A - B) - 1.
    uint32_t GetIndex(uint32_t nX, uint32_t nY) const;
    // The whole-level image of tile (x, y) of level nLevel (B + 7 ... A), DXT1.
    const uint8_t* GetWholeImage(int nLevel, uint32_t nX, uint32_t nY) const;

    int m_nA = 0;
    int m_nB = 0;
    int m_nC = 0;
    D3DFORMAT m_Format = D3DFMT_DXT1;
    uint32_t m_nImages = 0; // F
    int m_nIndexMode = 0;   // 1: packed 12-bit, 2: 16-bit
    const uint8_t* m_pIndexTable = nullptr;
    const uint8_t* m_pWholeImages = nullptr; // the first (coarsest) whole-level image
    const uint8_t* m_apMips[MAX_MIPS] = {};
    int m_anImageLog[MAX_MIPS] = {}; // log2 of one image's bytes per mip
    int m_nLevelSpan = 0;            // A - B
    bool m_bDxt1 = true;

private:
    bool CheckIndices(const char*& pszReason) const;
    void DecompressMips(int nStored);

    // R5G6B5 copies of every mip when the device lacks DXT1.
    std::vector<uint8_t> m_aaDecoded[MAX_MIPS];
};
