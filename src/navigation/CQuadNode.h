#pragma once

#include "core/Geometry2D.h"

#include <cstdint>

// One node of an obstacle map's quadtree. Nodes live in their map's node pool and name each other
// by pool index (NONE for none); the tree operations are the map's (CObstacleMap), which owns the
// pools and the node -> obstacles table. A node's square is derived from its parent's: half the
// side, the right half for x index 1, the lower half for y index 1.
class CQuadNode
{
public:
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    enum EFlags : uint32_t
    {
        qnFREE = 0x1,     // passable and touched by no obstacle (kept for leaves)
        qnPASSABLE = 0x2, // the terrain may be walked
        qnX_SHIFT = 2,    // bits 2-3: x index within the parent (0 left, 1 right)
        qnY_SHIFT = 4,    // bits 4-5: y index (0 top, 1 bottom)
    };

    CQuadNode() = default;
    virtual ~CQuadNode() = default;

    bool IsLeaf() const { return m_dwChildren == NONE; }
    bool IsPassable() const { return (m_dwFlags & qnPASSABLE) != 0; }
    bool HasFreeFlag() const { return (m_dwFlags & qnFREE) != 0; }
    int GetXIndex() const { return static_cast<int>((m_dwFlags >> qnX_SHIFT) & 3u); }
    int GetYIndex() const { return static_cast<int>((m_dwFlags >> qnY_SHIFT) & 3u); }
    // {top, left, top - size, left + size}.
    SRect2D GetRect() const { return {m_fTop, m_fLeft, m_fTop - m_fSize, m_fLeft + m_fSize}; }
    SPoint2D GetCentre() const { return {m_fLeft + m_fSize / 2.0f, m_fTop - m_fSize / 2.0f}; }
    // Closed square test.
    bool ContainsPoint(SPoint2D p) const
    {
        return p.x >= m_fLeft && p.x <= m_fLeft + m_fSize && p.y >= m_fTop - m_fSize && p.y <= m_fTop;
    }

    uint32_t m_dwFlags = qnFREE | qnPASSABLE;
    float m_fTop = 0.0f;
    float m_fLeft = 0.0f;
    float m_fSize = 0.0f;
    uint32_t m_dwParent = NONE;
    uint32_t m_dwChildren = NONE; // the map's children block (four node indexes), NONE for a leaf
    int32_t m_nHeapIndex = 0;     // 1-based place in the path search's heap, 0 when not queued
    uint32_t m_dwSearch = 0;      // the path search that reached the node last
    uint32_t m_dwSearchParent = NONE;
    float m_fCost = -1.0f;
};
