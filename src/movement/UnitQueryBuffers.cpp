#include "movement/UnitQueryBuffers.h"

#include "navigation/CEntityContourMaps.h"
#include "units/CEntity.h"

#include <cstring>
#include <memory>

namespace
{
template <class T>
struct SFlagBuffer
{
    std::unique_ptr<T[]> m_pData;
    int m_nCapacity = 0;

    void Make(int nCapacity)
    {
        m_pData = std::make_unique<T[]>(static_cast<size_t>(nCapacity));
        m_nCapacity = nCapacity;
    }
    // Grows to twice the need, dropping the contents, then zeroes the whole buffer.
    void Clear(int nNeeded, int nInitial)
    {
        if (m_pData == nullptr)
            Make(nInitial);
        if (nNeeded > m_nCapacity)
            Make(2 * nNeeded);
        std::memset(m_pData.get(), 0, sizeof(T) * static_cast<size_t>(m_nCapacity));
    }
    void Free()
    {
        m_pData.reset();
        m_nCapacity = 0;
    }
};

constexpr int OBSTACLE_FLAGS = 20;
constexpr int HANDICAP_FLAGS = 40;
constexpr int NODE_FLAGS = 10;
constexpr int BYTE_FLAGS = 20;
// Flags past this many would be a damaged map, not a real surface.
constexpr int64_t MAX_SURFACE_FLAGS = 1 << 28;

SFlagBuffer<int32_t> s_ObstacleFlags;
SFlagBuffer<int32_t> s_HandicapFlags;
SFlagBuffer<int32_t> s_NodeFlags;
SFlagBuffer<uint8_t> s_ByteFlags;

// The highest live slot of the surface's shape pool (its holes); -1 without shapes.
int64_t GetHighestHoleSlot(const CEntityContourMaps& maps, uint32_t dwSurface)
{
    int64_t nHighest = -1;
    for (int32_t n = maps.GetFirstHandicapIndex(dwSurface); n >= 0;
         n = maps.GetNextHandicapIndex(dwSurface, n))
        nHighest = n;
    return nHighest;
}
} // namespace

void AllocUnitQueryBuffers()
{
    s_ObstacleFlags.Make(OBSTACLE_FLAGS);
    s_HandicapFlags.Make(HANDICAP_FLAGS);
    s_NodeFlags.Make(NODE_FLAGS);
    s_ByteFlags.Make(BYTE_FLAGS);
}

void FreeUnitQueryBuffers()
{
    s_ObstacleFlags.Free();
    s_HandicapFlags.Free();
    s_NodeFlags.Free();
    s_ByteFlags.Free();
}

void ClearByteFlags(int nCount)
{
    s_ByteFlags.Clear(nCount, BYTE_FLAGS);
}

void ClearVisitFlags(int nObstacles, const CEntity* pPlatform, int nSurface)
{
    s_ObstacleFlags.Clear(nObstacles, OBSTACLE_FLAGS);
    if (pPlatform == nullptr || pPlatform->m_pContourMaps == nullptr || nSurface < 0)
        return;
    const CEntityContourMaps& maps = *pPlatform->m_pContourMaps;
    const uint32_t dwSurface = static_cast<uint32_t>(nSurface);
    // The surface's edges are its "handicap" flags, one per edge; its holes the "node" flags, one
    // per slot up to the highest live one. A slot beyond any sane count is left to the query's own
    // bounds.
    const uint32_t dwEdges = maps.GetBorderSegmentCount(dwSurface);
    s_HandicapFlags.Clear(dwEdges < MAX_SURFACE_FLAGS ? static_cast<int>(dwEdges) : 0, HANDICAP_FLAGS);
    const int64_t nHighest = GetHighestHoleSlot(maps, dwSurface);
    if (s_NodeFlags.m_pData == nullptr)
        s_NodeFlags.Make(NODE_FLAGS);
    if (nHighest >= s_NodeFlags.m_nCapacity && nHighest < MAX_SURFACE_FLAGS)
        s_NodeFlags.Make(static_cast<int>(2 * nHighest));
    s_NodeFlags.Clear(0, NODE_FLAGS);
}

int32_t* GetObstacleFlags()
{
    return s_ObstacleFlags.m_pData.get();
}

int32_t* GetHandicapFlags()
{
    return s_HandicapFlags.m_pData.get();
}

int32_t* GetNodeFlags()
{
    return s_NodeFlags.m_pData.get();
}

uint8_t* GetByteFlags()
{
    return s_ByteFlags.m_pData.get();
}

int GetObstacleFlagCapacity()
{
    return s_ObstacleFlags.m_nCapacity;
}

int GetHandicapFlagCapacity()
{
    return s_HandicapFlags.m_nCapacity;
}

int GetNodeFlagCapacity()
{
    return s_NodeFlags.m_nCapacity;
}

int GetByteFlagCapacity()
{
    return s_ByteFlags.m_nCapacity;
}
