#pragma once

// The terrain's lightmaps: stages through the day, the ".light" files, the JPEG raster store, the lighting
// computation and the incremental lightmap processor. It may use platform, core, render and landscape; the
// world's things that cast shadows are reached through reviewed ways up (scripts/upward-includes.txt).
//
// The lumels of one lightmap stage that no longer match the world, as a binary tree over a square
// of side × side lumels (side the smallest power of two covering width and height). A node's square
// is halved along x at even depths (the root is depth 0) and along y at odd depths. A slot holds
// nothing dirty, all of it dirty, or a node of two slots.
//
// Invariant: a node whose halves are both all-dirty is itself all-dirty, and no node has two empty
// halves. Nodes come from one program-wide pool, never given back to the system (the trees of a
// parked world still take nodes from it); main thread only.

#include "core/SIntRect.h"

#include <cstdint>

class CBinaryFile;
struct SCasterPlacement;
struct SDirtyNode;

class CDirtyTree
{
public:
    static constexpr int MAX_PLANES = 32;

    // A convex volume's plane: a point p is inside when normal · p < distance.
    struct SPlane
    {
        float m_afNormal[3];
        float m_fDistance;
    };

    CDirtyTree();
    ~CDirtyTree();
    CDirtyTree(const CDirtyTree&) = delete;
    CDirtyTree& operator=(const CDirtyTree&) = delete;

    // Sizes the tree and empties it.
    void Init(int32_t nWidth, int32_t nHeight);
    // Marks every lumel of r dirty (r is clipped to the tree). Nodes at most 4 lumels tall are marked
    // whole: below that the marking is coarse.
    void AddRect(const SIntRect& r);
    // Marks dirty every node whose terrain box may reach inside the convex volume (planes in world
    // units; at most MAX_PLANES). The terrain comes from the program-wide height grid and pyramid.
    void AddVolume(int nPlanes, const SPlane* pPlanes);
    // Marks the volume the caster's shadow can sweep along the unit travel direction d over the
    // length fLength. With pBoxMin/pBoxMax (world units) *pTouch tells whether that volume may
    // reach the box.
    void AddCasterShadow(const SCasterPlacement& caster, const float afDirection[3], float fLength,
                         const float* pBoxMin, const float* pBoxMax, bool* pTouch);
    // Removes a dirty square nearest the camera (world x, y) and gives its rectangle; a dirty node
    // at most nMinimum (raised to 4) lumels tall is taken whole. False when nothing is dirty.
    bool TakePiece(SIntRect& out, int32_t nMinimum, float fCameraX, float fCameraY);
    // The dirty lumel count; *pExpanded sums the dirty leaves cut into tiles of at most nTile,
    // each grown by nMargin inside the tree's width and height.
    int32_t CountDirty(int32_t nMargin, int32_t nTile, int32_t* pExpanded) const;
    void Clear();
    bool IsEmpty() const { return m_pRoot == nullptr; }
    // Section "CDirtyTree": width, height, side, then the slots in pre-order, second half first
    // (0 empty, -1 all dirty, anything else a node whose two slots follow). A load keeps this
    // tree's sizes, and refuses a tree deeper than the square allows or longer than the bytes
    // left; the tree read is made to keep the invariant. A failed load leaves the tree empty.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // Every node's square and each dirty square's terrain box on the debug drawing.
    void DrawDebug() const;

    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    int32_t GetSide() const { return m_nSide; }
    // Calls fn(rect, bAllDirty) for every slot that is a node or all dirty, in pre-order.
    template <class F>
    void ForEachSlot(F&& fn) const
    {
        VisitSlots(m_pRoot, {0, 0, m_nSide, m_nSide}, 0, fn);
    }

    // World units per lumel along x and y, from the lighting's ground extent.
    static void GetLumelSize(int32_t nResolution, float& fX, float& fY);

private:
    struct SVolume;

    void AddRectTo(SDirtyNode*& slot, SIntRect sq, int nDepth, const SIntRect& r);
    void AddVolumeTo(SDirtyNode*& slot, SIntRect sq, int nDepth, const SVolume& volume, uint32_t nMask);
    int TakeFrom(SDirtyNode*& slot, SIntRect& sq, int nDepth, int32_t nMinimum, int32_t nCamX, int32_t nCamY);
    bool LoadSlot(CBinaryFile& file, SDirtyNode*& slot, int nDepth, int nMaxDepth);
    bool SaveSlot(CBinaryFile& file, const SDirtyNode* slot) const;
    bool InsideArea(const SIntRect& sq) const { return sq.x1 <= m_nWidth && sq.y1 <= m_nHeight; }

    template <class F>
    static void VisitSlots(const SDirtyNode* slot, SIntRect sq, int nDepth, F& fn);

    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nSide;
    SDirtyNode* m_pRoot;
};

// A node: its two halves. A slot value of DirtyAll() means all of the square is dirty.
struct SDirtyNode
{
    SDirtyNode* m_apHalf[2];
};
inline SDirtyNode* DirtyAll()
{
    return reinterpret_cast<SDirtyNode*>(~uintptr_t(0));
}

// The two halves of a node's square at a depth.
inline void SplitDirtySquare(const SIntRect& sq, int nDepth, SIntRect& first, SIntRect& second)
{
    first = second = sq;
    if ((nDepth & 1) == 0)
        first.x1 = second.x0 = (sq.x0 + sq.x1) / 2;
    else
        first.y1 = second.y0 = (sq.y0 + sq.y1) / 2;
}

template <class F>
void CDirtyTree::VisitSlots(const SDirtyNode* slot, SIntRect sq, int nDepth, F& fn)
{
    if (slot == nullptr)
        return;
    fn(sq, slot == DirtyAll());
    if (slot == DirtyAll())
        return;
    SIntRect a, b;
    SplitDirtySquare(sq, nDepth, a, b);
    VisitSlots(slot->m_apHalf[0], a, nDepth + 1, fn);
    VisitSlots(slot->m_apHalf[1], b, nDepth + 1, fn);
}
