#pragma once

#include "core/CDynArray.h"
#include "core/Geometry2D.h"
#include "navigation/CNodeListSet.h"

#include <cstdint>

class CHandicap;

// One grid cell of a vector map.
struct SVectorMapCell
{
    // The cell's own nodes per class: the node at its lower-left grid corner, the border nodes on
    // its left and bottom sides and the nodes placed inside it.
    CNodeListSet m_Nodes;
    // The handicaps whose shape touches the cell (the map's pool owns them).
    CDynArray<CHandicap*> m_aHandicaps{10};
    // Per class, exit nodes of surface maps standing on the cell, linked into this cell's nodes;
    // on a surface map also its own exits' inner nodes.
    CNodeListSet m_ForeignNodes;
};

// One exit of a contour map: the stretch of contour points first..last (wrapping past the end when
// first > last) where units step between the surface and the map below.
struct SVectorMapExit
{
    int32_t m_nFirst = -1;
    int32_t m_nLast = -1;
    float m_fHeight = 0.0f; // surface height at the first point
    SRect2D m_rcBounds{0.0f, 0.0f, 0.0f, 0.0f};
    CNodeListSet m_InnerNodes; // per class, the exit's node inside the surface map
    CNodeListSet m_OuterNodes; // per class, its node outside, hooked into the map below

    // Whether the run first..last holds contour point k.
    bool Holds(int32_t k) const
    {
        return m_nFirst <= m_nLast ? (k >= m_nFirst && k <= m_nLast) : (k >= m_nFirst || k <= m_nLast);
    }
};
