/*
 * Turns the bytes of a lightmap file into a layout that tells where each JPEG stream lies, without
 * decoding one. ParseLightFile walks the header front to back through one CLightReader, whose
 * position moves with each read, so the reads must keep the file's order. Counts are checked
 * against limits or the bytes left before arrays are sized from them. Stream offsets are not
 * stored in the file; they come from adding up the size table.
 */
#include "lightmaps/LightFile.h"

#include <cstring>

namespace
{

// Reads little-endian values in order and remembers whether any read ran past the end.
class CLightReader
{
public:
    CLightReader(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}

    bool Read(void* pOut, size_t nBytes)
    {
        // The position never passes the size, so this subtraction cannot wrap, whereas adding
        // nBytes to the position could.
        if (m_nSize - m_nPos < nBytes)
        {
            // The flag stays set: a failed read moves nothing, so a later, smaller read may still
            // succeed and hide the gap.
            m_bShort = true;
            return false;
        }
        std::memcpy(pOut, m_pData + m_nPos, nBytes);
        m_nPos += nBytes;
        return true;
    }
    int32_t ReadInt()
    {
        // Stays 0 on a short read, so a caller may read several values and ask IsShort once
        // afterwards.
        int32_t n = 0;
        Read(&n, 4);
        return n;
    }
    bool IsShort() const { return m_bShort; }
    size_t GetPosition() const { return m_nPos; }
    size_t GetRemaining() const { return m_nSize - m_nPos; }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
    bool m_bShort = false;
};

bool Fail(CStr* pError, const char* pszText)
{
    if (pError != nullptr)
        *pError = pszText;
    return false;
}

} // namespace

bool ParseLightFile(const uint8_t* pData, size_t nSize, SLightFileLayout& layout, CStr* pError)
{
    layout = SLightFileLayout();
    if (pData == nullptr || nSize < LightFile::HEADER_BYTES ||
        std::memcmp(pData, LightFile::MAGIC, LightFile::MAGIC_LENGTH) != 0)
        return Fail(pError, "not a lightmap file");
    // Positions count from behind the magic, so the stream offsets below add its length again. The
    // size check above covers the next five integers: 11 + 5 x 4 = 31 bytes.
    CLightReader reader(pData + LightFile::MAGIC_LENGTH, nSize - LightFile::MAGIC_LENGTH);
    layout.m_nFlags = uint32_t(reader.ReadInt());
    if ((layout.m_nFlags & LightFile::FLAG_REQUIRED) == 0)
        return Fail(pError, "lightmap file of an unknown kind (flag 0x20 clear)");
    layout.m_nTileSide = reader.ReadInt();
    layout.m_nTiles = reader.ReadInt();
    layout.m_nFormat = reader.ReadInt();
    const int32_t nStages = reader.ReadInt();
    // A side of 2 or less leaves no lumels inside the border.
    if (layout.m_nTileSide <= 2 || layout.m_nTiles <= 0 ||
        int64_t{layout.m_nTileSide - 2} * layout.m_nTiles > LightFile::MAX_RESOLUTION)
        return Fail(pError, "lightmap file with a bad tile side or tile count");
    // Each stage takes two doubles, 16 bytes, so the resize below cannot ask for more stages than
    // the file holds.
    if (nStages < 0 || nStages > LightFile::MAX_STAGES || size_t(nStages) * 16 > reader.GetRemaining())
        return Fail(pError, "lightmap file with a bad stage count");
    layout.m_nResolution = (layout.m_nTileSide - 2) * layout.m_nTiles;
    const int32_t R = layout.m_nResolution;
    layout.m_aStages.resize(size_t(nStages));
    for (SLightStageTimes& stage : layout.m_aStages)
    {
        reader.Read(&stage.m_dDisplayTime, 8);
        reader.Read(&stage.m_dLightingTime, 8);
    }
    layout.m_nTileSubsampling = reader.ReadInt();
    layout.m_nTileQuality = reader.ReadInt();
    layout.m_nBaseSubsampling = reader.ReadInt();
    layout.m_nBaseQuality = reader.ReadInt();
    layout.m_nBlockSubsampling = reader.ReadInt();
    layout.m_nBlockQuality = reader.ReadInt();
    layout.m_nBlockWidth = R;
    layout.m_nBlockHeight = R;
    if (layout.m_nFlags & LightFile::FLAG_BLOCK_SIZE)
    {
        layout.m_nBlockWidth = reader.ReadInt();
        layout.m_nBlockHeight = reader.ReadInt();
    }
    if (reader.IsShort())
        return Fail(pError, "lightmap file cut short in its header");
    if (layout.m_nBlockWidth <= 0 || layout.m_nBlockHeight <= 0 || layout.m_nBlockWidth > R ||
        layout.m_nBlockHeight > R)
        return Fail(pError, "lightmap file with a bad block size");
    // Rounds up: R = 128 with blocks 48 wide gives 175 / 48 = 3, the last block covering 32
    // lumels.
    layout.m_nBlocksX = (R + layout.m_nBlockWidth - 1) / layout.m_nBlockWidth;
    layout.m_nBlocksY = (R + layout.m_nBlockHeight - 1) / layout.m_nBlockHeight;

    const uint64_t nTileCount = uint64_t(nStages) * uint64_t(layout.m_nTiles) * uint64_t(layout.m_nTiles);
    const uint64_t nBlockCount =
        uint64_t(nStages) * uint64_t(layout.m_nBlocksX) * uint64_t(layout.m_nBlocksY);
    // The 1 is the base colour stream. The sum needs 64 bits: 64 stages of 8192 x 8192 tiles are
    // already 2^32 entries.
    const uint64_t nEntries = nTileCount + 1 + nBlockCount;
    if (nEntries * 4 > reader.GetRemaining())
        return Fail(pError, "lightmap file cut short in its size table");
    // The streams start right after the table and follow each other in its order.
    uint64_t nOffset = LightFile::MAGIC_LENGTH + reader.GetPosition() + nEntries * 4;
    auto take = [&](SLightStream& stream)
    {
        uint32_t nBytes = 0;
        reader.Read(&nBytes, 4);
        stream.m_nOffset = uint32_t(nOffset);
        stream.m_nSize = nBytes;
        nOffset += nBytes;
        return nOffset <= nSize;
    };
    layout.m_aTileStreams.resize(size_t(nTileCount));
    layout.m_aBlockStreams.resize(size_t(nBlockCount));
    bool bFits = true;
    // take stands before && so that its entry is read, and the position moves on, even after an
    // earlier stream did not fit.
    for (SLightStream& stream : layout.m_aTileStreams)
        bFits = take(stream) && bFits;
    bFits = take(layout.m_BaseStream) && bFits;
    for (SLightStream& stream : layout.m_aBlockStreams)
        bFits = take(stream) && bFits;
    if (!bFits || reader.IsShort())
        return Fail(pError, "lightmap file whose streams reach past its end");
    return true;
}
