#pragma once

#include "core/Geometry2D.h"

#include <cstdint>

// One directed link: the target node's slot index in the low 31 bits, the blocked flag in bit 31,
// and the distance between the two nodes. Links come in pairs (A to B and B to A, same length,
// same blocked flag); whoever changes one changes its twin.
struct SVectorMapLink
{
    static constexpr uint32_t BLOCKED = 0x80000000u;
    static constexpr uint32_t INDEX_MASK = 0x7FFFFFFFu;

    uint32_t m_dwTarget;
    float m_fLength;

    uint32_t GetTargetIndex() const { return m_dwTarget & INDEX_MASK; }
    // The target as a node handle (index + 1).
    uint32_t GetTarget() const { return (m_dwTarget & INDEX_MASK) + 1; }
    bool IsBlocked() const { return (m_dwTarget & BLOCKED) != 0; }
    void SetBlocked(bool bBlocked)
    {
        m_dwTarget = bBlocked ? (m_dwTarget | BLOCKED) : (m_dwTarget & INDEX_MASK);
    }
};

// Bits of SVectorMapNode::m_dwFlags.
enum ENodeFlags : uint32_t
{
    nfBORDER = 0x1,    // on a cell border (a grid corner or a segment's crossing of a cell side)
    nfDUMPED = 0x2,    // the second kind bit, set only by the dump reader
    nfKIND_MASK = 0x3, // the signed 2-bit kind
    nfMARK_SHIFT = 2,
    nfMARK_MASK = 0xC, // the signed 2-bit mark of the path search
};

// One navigation node of one size class. Nodes live in the world's shared node store
// (CNodeStore) and are named by handle (slot index + 1, 0 none). The link array is the node's
// own heap block; counts are 16-bit and 0xFFFF is the "no link" index, so a node holds at most
// MAX_LINKS links.
struct SVectorMapNode
{
    static constexpr uint16_t NO_LINK = 0xFFFF;
    static constexpr uint16_t MAX_LINKS = 65534;

    uint32_t m_dwFlags;
    SPoint2D m_vPosition;
    uint16_t m_wLinks;
    uint16_t m_wLinkCapacity;
    SVectorMapLink* m_pLinks;
    int32_t m_nPathSlot; // the node's record in the path search, -1 none
    uint32_t m_dwMap;    // the store's id of the map that made the node

    SVectorMapNode()
        : m_dwFlags(0), m_vPosition{0.0f, 0.0f}, m_wLinks(0), m_wLinkCapacity(0), m_pLinks(nullptr),
          m_nPathSlot(-1), m_dwMap(0)
    {
    }
    // Frees the link array; the store unlinks a node before it frees it.
    ~SVectorMapNode();
    SVectorMapNode(const SVectorMapNode&) = delete;
    SVectorMapNode& operator=(const SVectorMapNode&) = delete;

    bool IsBorder() const { return (m_dwFlags & nfKIND_MASK) != 0; }
    // Bits 2-3 as a signed value (-2 to 1).
    int GetMark() const { return static_cast<int>(static_cast<int32_t>(m_dwFlags << 28) >> 30); }
    void SetMark(int nValue)
    {
        m_dwFlags = (m_dwFlags & ~nfMARK_MASK) | ((static_cast<uint32_t>(nValue) & 3u) << nfMARK_SHIFT);
    }
    void ClearMark() { m_dwFlags &= ~nfMARK_MASK; }

    // Index of the link to the node of that slot index, or NO_LINK.
    uint16_t FindLink(uint32_t dwTargetIndex) const;
    // True when any link is open.
    bool HasFreeLink() const;
    // Raises the capacity by 2 (never past MAX_LINKS), keeping the links. False when it cannot.
    bool GrowLinks();
    // Appends one link; false when the node already holds MAX_LINKS links or the heap is exhausted.
    bool AddLink(uint32_t dwTargetIndex, float fLength, bool bBlocked);
    // Deletes n links from an index, keeping the order of the rest.
    void RemoveLinksAt(uint16_t wIndex, uint16_t wCount);
    // Frees the link array; the caller has taken the twins away.
    void FreeLinks();
};
