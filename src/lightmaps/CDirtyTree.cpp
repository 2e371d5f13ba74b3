/*
 * Keeps a set of dirty lumels as a binary tree over a power-of-two square, halved along x at even
 * depths and along y at odd ones. A slot is null (clean), the DirtyAll() mark, or a node with two
 * halves. After Init sets the area, the Add methods mark parts of it, TakePiece removes them piece
 * by piece on the camera's side, CountDirty measures the rest and SaveLoad stores the tree. The
 * trees share one node pool.
 */
#include "lightmaps/CDirtyTree.h"

#include "core/CBinaryFile.h"
#include "core/CBlockPool.h"
#include "core/CIntRectArray.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/TerrainParameters.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/LightingLinks.h"

#include <algorithm>
#include <cmath>

namespace
{

// Never freed: trees of the global lightmap storage give their nodes back during static
// destruction, after any pool object of our own could have gone.
CBlockPool<SDirtyNode, 1023>& NodePool()
{
    static auto* s_pPool = new CBlockPool<SDirtyNode, 1023>;
    return *s_pPool;
}

SDirtyNode* NewNode(SDirtyNode* pFirst, SDirtyNode* pSecond)
{
    SDirtyNode* pNode = NodePool().Alloc();
    if (pNode != nullptr)
    {
        pNode->m_apHalf[0] = pFirst;
        pNode->m_apHalf[1] = pSecond;
    }
    return pNode;
}

// Depth is at most twice the side's exponent, so the recursion stays shallow.
void FreeSlot(SDirtyNode*& slot)
{
    // DirtyAll() is a mark and not a pool node, so it must be neither followed nor freed.
    if (slot != nullptr && slot != DirtyAll())
    {
        FreeSlot(slot->m_apHalf[0]);
        FreeSlot(slot->m_apHalf[1]);
        NodePool().Free(slot);
    }
    slot = nullptr;
}

// Keeps the invariant after a node's halves changed: two empty halves make an empty slot, two
// all-dirty halves an all-dirty one.
void Settle(SDirtyNode*& slot)
{
    if (slot == nullptr || slot == DirtyAll())
        return;
    SDirtyNode* a = slot->m_apHalf[0];
    SDirtyNode* b = slot->m_apHalf[1];
    if (a == nullptr && b == nullptr)
        FreeSlot(slot);
    else if (a == DirtyAll() && b == DirtyAll())
    {
        NodePool().Free(slot);
        slot = DirtyAll();
    }
}

// The smallest power of two covering both sides: 100 x 60 gives 128, 0 x 0 gives 1. It stops at
// 2^30 because another doubling would overflow.
int32_t SideFor(int32_t nWidth, int32_t nHeight)
{
    int32_t nSide = 1;
    while (nSide < nWidth || nSide < nHeight)
    {
        if (nSide >= (1 << 30))
            break;
        nSide <<= 1;
    }
    return nSide;
}

int Log2Floor(int32_t n)
{
    int k = -1;
    while (n > 0)
    {
        n >>= 1;
        ++k;
    }
    return k;
}

// The lowest and highest terrain height over the vertices [nX0, nX1) × [nY0, nY1) in height units,
// from the pyramid where its blocks are small enough, else read exactly. {0, 0} without terrain.
SHeightRange TerrainRange(int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1, bool bExact)
{
    if (g_pHeights == nullptr || g_nGridCells <= 0)
        return {0, 0};
    const int32_t nLast = g_nGridCells;
    nX0 = std::clamp(nX0, 0, nLast);
    nY0 = std::clamp(nY0, 0, nLast);
    nX1 = std::clamp(nX1, nX0 + 1, nLast + 1);
    nY1 = std::clamp(nY1, nY0 + 1, nLast + 1);
    SHeightRange range = EMPTY_HEIGHT_RANGE;
    // Blocks are at most half the shorter side, which limits how far they reach past the
    // rectangle: 17 x 17 vertices give level 3, blocks of 8.
    const int nLevel = Log2Floor(std::min(nX1 - nX0, nY1 - nY0)) - 1;
    if (bExact || !g_HeightPyramid.IsBuilt() || nLevel < g_HeightPyramid.GetBase())
    {
        for (int32_t y = nY0; y < nY1; ++y)
        {
            const int16_t* pRow = g_pHeights + static_cast<ptrdiff_t>(y) * g_nHeightSide;
            for (int32_t x = nX0; x < nX1; ++x)
                range.Widen(pRow[x]);
        }
        return range;
    }
    const int L = std::min(nLevel, g_HeightPyramid.GetTop());
    const int32_t nBlocks = 1 << (g_HeightPyramid.GetTop() - L);
    // The map's last vertex can fall one past the last block and is clamped into it: with top 8
    // and L = 3 there are 32 blocks, and 256 >> 3 = 32 becomes 31.
    const int32_t c1 = std::min((nX1 - 1) >> L, nBlocks - 1), r1 = std::min((nY1 - 1) >> L, nBlocks - 1);
    for (int32_t r = std::min(nY0 >> L, r1); r <= r1; ++r)
        for (int32_t c = std::min(nX0 >> L, c1); c <= c1; ++c)
            range.Merge(g_HeightPyramid.Entry(L, c, r));
    return range;
}

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

// The planes of one AddVolume call, scaled once to tree units for the whole descent. Inside means
// normal · point <= distance for each plane.
struct CDirtyTree::SVolume
{
    int m_nPlanes;
    uint32_t m_nAllMask;
    SPlane m_aPlanes[MAX_PLANES]; // in lumels along x and y, height units along z
    float m_fCellsPerLumel;
    int32_t m_nGridLimit;
};

CDirtyTree::CDirtyTree() : m_nWidth(0), m_nHeight(0), m_nSide(1), m_pRoot(nullptr) {}

CDirtyTree::~CDirtyTree()
{
    Clear();
}

// Drops the old dirt first: a node's square follows only from m_nSide and its path from the root,
// so it would move with a new side.
void CDirtyTree::Init(int32_t nWidth, int32_t nHeight)
{
    Clear();
    m_nWidth = std::max(nWidth, 0);
    m_nHeight = std::max(nHeight, 0);
    m_nSide = SideFor(m_nWidth, m_nHeight);
}

void CDirtyTree::Clear()
{
    FreeSlot(m_pRoot);
}

void CDirtyTree::GetLumelSize(int32_t nResolution, float& fX, float& fY)
{
    float fWidth = 0.0f, fHeight = 0.0f;
    if (g_LightingLinks.pfnGetExtent != nullptr)
        g_LightingLinks.pfnGetExtent(fWidth, fHeight);
    else
        fWidth = fHeight = static_cast<float>(g_nGridCells) * g_fGridScale;
    if (!(fWidth > 0.0f) || !(fHeight > 0.0f))
        fWidth = fHeight = 1.0f;
    const float fR = static_cast<float>(nResolution > 0 ? nResolution : 1);
    fX = fWidth / fR;
    fY = fHeight / fR;
}

void CDirtyTree::AddRect(const SIntRect& r)
{
    const SIntRect clipped = r.Intersect({0, 0, m_nWidth, m_nHeight});
    if (!clipped.IsEmpty())
        AddRectTo(m_pRoot, {0, 0, m_nSide, m_nSide}, 0, clipped);
}

// A square at most 4 lumels high is marked whole if r touches it: on a side of 256, (5, 5)-(6, 6)
// dirties (4, 4)-(8, 8). One crossing the area's edge is split further instead.
void CDirtyTree::AddRectTo(SDirtyNode*& slot, SIntRect sq, int nDepth, const SIntRect& r)
{
    if (slot == DirtyAll() || !sq.Overlaps(r))
        return;
    if (sq.IsInside(r) || (sq.GetHeight() <= 4 && InsideArea(sq)))
    {
        FreeSlot(slot);
        slot = DirtyAll();
        return;
    }
    if (slot == nullptr && (slot = NewNode(nullptr, nullptr)) == nullptr)
        return;
    SIntRect a, b;
    SplitDirtySquare(sq, nDepth, a, b);
    AddRectTo(slot->m_apHalf[0], a, nDepth + 1, r);
    AddRectTo(slot->m_apHalf[1], b, nDepth + 1, r);
    Settle(slot);
}

// Marks the lumels whose terrain may lie inside a convex volume with outward normals. With no
// planes the whole area becomes dirty, as the empty mask already matches.
void CDirtyTree::AddVolume(int nPlanes, const SPlane* pPlanes)
{
    if (nPlanes < 0 || nPlanes > MAX_PLANES || m_nWidth <= 0 || m_nHeight <= 0)
        return;
    SVolume volume;
    volume.m_nPlanes = nPlanes;
    volume.m_nAllMask = nPlanes == 32 ? 0xFFFFFFFFu : (1u << nPlanes) - 1u;
    float fLumelX, fLumelY;
    GetLumelSize(m_nWidth, fLumelX, fLumelY);
    for (int i = 0; i < nPlanes; ++i)
    {
        const SPlane& in = pPlanes[i];
        SPlane& out = volume.m_aPlanes[i];
        // Scaling the normal lets the distance stay as it is: with 0.5 m lumels, x <= 10 m becomes
        // 0.5 * x <= 10, or x <= 20 lumels.
        out.m_afNormal[0] = in.m_afNormal[0] * fLumelX;
        out.m_afNormal[1] = in.m_afNormal[1] * fLumelY;
        out.m_afNormal[2] = in.m_afNormal[2] * g_fHeightScale;
        out.m_fDistance = in.m_fDistance;
    }
    volume.m_fCellsPerLumel = static_cast<float>(g_nGridCells) / static_cast<float>(m_nWidth);
    volume.m_nGridLimit = g_nGridCells + 1;
    AddVolumeTo(m_pRoot, {0, 0, m_nSide, m_nSide}, 0, volume, 0);
}

// nMask holds the planes that have an ancestor's box wholly on their inner side. A half's box lies
// within that box, so those planes are not tested again.
void CDirtyTree::AddVolumeTo(SDirtyNode*& slot, SIntRect sq, int nDepth, const SVolume& volume,
                             uint32_t nMask)
{
    if (slot == DirtyAll() || sq.x0 >= m_nWidth || sq.y0 >= m_nHeight)
        return;
    // The node's box: a lumel of margin, and the terrain's heights under it.
    const float fBox[2][3] = {{static_cast<float>(sq.x0 - 1), static_cast<float>(sq.y0 - 1), 0.0f},
                              {static_cast<float>(sq.x1 + 1), static_cast<float>(sq.y1 + 1), 0.0f}};
    float afLow[3] = {fBox[0][0], fBox[0][1], 0.0f};
    float afHigh[3] = {fBox[1][0], fBox[1][1], 0.0f};
    {
        const float g = volume.m_fCellsPerLumel;
        // The far edge gets + 1 to make an exclusive end: with 2 cells per lumel, a square from 8
        // to 12 widens to 7 to 13 and reads vertices 14 to 26.
        const auto cell = [&](float f) { return std::clamp(std::lround(f), 0L, long{volume.m_nGridLimit}); };
        const SHeightRange range = TerrainRange(int32_t(cell(afLow[0] * g)), int32_t(cell(afLow[1] * g)),
                                                int32_t(cell(afHigh[0] * g + 1.0f)),
                                                int32_t(cell(afHigh[1] * g + 1.0f)), sq.GetHeight() <= 4);
        afLow[2] = range.m_nMin;
        afHigh[2] = range.m_nMax;
    }
    for (int i = 0; i < volume.m_nPlanes; ++i)
    {
        if (nMask & (1u << i))
            continue;
        const SPlane& plane = volume.m_aPlanes[i];
        float fMin = 0.0f, fMax = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            // The normal's sign picks the end of each axis that gives the box's extremes along it:
            // n = -2 over 3 to 5 adds -10 to fMin and -6 to fMax.
            const float n = plane.m_afNormal[k];
            fMin += n * (n > 0.0f ? afLow[k] : afHigh[k]);
            fMax += n * (n > 0.0f ? afHigh[k] : afLow[k]);
        }
        if (fMin >= plane.m_fDistance)
            return; // wholly outside this plane
        if (fMax <= plane.m_fDistance)
            nMask |= 1u << i;
    }
    // Small squares are marked even when only partly inside, which ends the descent; those
    // crossing the area's edge go on splitting.
    if ((nMask == volume.m_nAllMask || sq.GetHeight() <= 4) && InsideArea(sq))
    {
        FreeSlot(slot);
        slot = DirtyAll();
        return;
    }
    // The node is made before either half is known to be hit; Settle removes it again if both stay
    // empty.
    if (slot == nullptr && (slot = NewNode(nullptr, nullptr)) == nullptr)
        return;
    SIntRect a, b;
    SplitDirtySquare(sq, nDepth, a, b);
    AddVolumeTo(slot->m_apHalf[0], a, nDepth + 1, volume, nMask);
    AddVolumeTo(slot->m_apHalf[1], b, nDepth + 1, volume, nMask);
    Settle(slot);
}

// Encloses the caster's box, swept along the light, between two caps and one plane per silhouette
// edge. pTouch is written only if both box corners are given too. It is tested against the
// shadow's planes alone, so a near miss can still count as a touch.
void CDirtyTree::AddCasterShadow(const SCasterPlacement& caster, const float afDirection[3], float fLength,
                                 const float* pBoxMin, const float* pBoxMax, bool* pTouch)
{
    const float* c = caster.m_afPosition;
    const float* d = afDirection;
    const float* axes[3] = {&caster.m_afRotation[0], &caster.m_afRotation[3], &caster.m_afRotation[6]};
    const float* e = caster.m_afHalfExtents;
    float afSide[3]; // +1 where the axis points along the light's travel
    for (int k = 0; k < 3; ++k)
        afSide[k] = Dot(axes[k], d) >= 0.0f ? 1.0f : -1.0f;
    const auto corner = [&](const float s[3], float out[3])
    {
        for (int j = 0; j < 3; ++j)
            out[j] = c[j] + s[0] * e[0] * axes[0][j] + s[1] * e[1] * axes[1][j] + s[2] * e[2] * axes[2][j];
    };
    float afNear[3], afFar[3];
    const float afNearSide[3] = {-afSide[0], -afSide[1], -afSide[2]};
    corner(afNearSide, afNear);
    corner(afSide, afFar);

    SPlane aPlanes[MAX_PLANES];
    int nPlanes = 0;
    const float fDD = Dot(d, d);
    // The far cap lies fLength * d past the far corner, so the length of d counts: d = (0, 0, -2)
    // with fLength 5 reaches 10 further.
    aPlanes[nPlanes++] = {{d[0], d[1], d[2]}, Dot(d, afFar) + fLength * fDD};
    aPlanes[nPlanes++] = {{-d[0], -d[1], -d[2]}, -Dot(d, afNear)};

    // Silhouette edges: one of the two faces meeting there faces the light.
    for (int k = 0; k < 3; ++k)
    {
        // The edge runs along axis k; the bits of n choose the sides of i and j, so n = 2 is the
        // edge at -i, +j.
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        for (int n = 0; n < 4; ++n)
        {
            const float si = (n & 1) ? 1.0f : -1.0f, sj = (n & 2) ? 1.0f : -1.0f;
            // A face is lit when its outward normal runs against the light. With an upright box
            // and light straight down only the top is lit, so its four edges qualify and the
            // volume has 2 + 4 planes.
            const int nLit = (si * Dot(axes[i], d) < -0.001f) + (sj * Dot(axes[j], d) < -0.001f);
            if (nLit != 1)
                continue;
            float afNormal[3] = {axes[k][1] * d[2] - axes[k][2] * d[1], axes[k][2] * d[0] - axes[k][0] * d[2],
                                 axes[k][0] * d[1] - axes[k][1] * d[0]};
            const float fLength2 = Dot(afNormal, afNormal);
            if (!(fLength2 > 1e-12f))
                continue;
            const float fInv = 1.0f / std::sqrt(fLength2);
            for (float& f : afNormal)
                f *= fInv;
            float s[3];
            s[k] = -1.0f;
            s[i] = si;
            s[j] = sj;
            float afPoint[3];
            corner(s, afPoint);
            float fDistance = Dot(afNormal, afPoint);
            // The cross product may point either way. The box's centre lies inside the shadow, so
            // a normal facing it is turned round together with its distance.
            if (Dot(afNormal, c) > fDistance)
            {
                for (float& f : afNormal)
                    f = -f;
                fDistance = -fDistance;
            }
            if (nPlanes < MAX_PLANES)
                aPlanes[nPlanes++] = {{afNormal[0], afNormal[1], afNormal[2]}, fDistance};
        }
    }
    AddVolume(nPlanes, aPlanes);

    if (pTouch != nullptr && pBoxMin != nullptr && pBoxMax != nullptr)
    {
        bool bTouch = true;
        for (int p = 0; p < nPlanes && bTouch; ++p)
        {
            float fMin = 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                const float n = aPlanes[p].m_afNormal[k];
                fMin += n * (n > 0.0f ? pBoxMin[k] : pBoxMax[k]);
            }
            if (fMin >= aPlanes[p].m_fDistance)
                bTouch = false;
        }
        *pTouch = bTouch;
    }
}

// Hands out one piece per call and removes it from the tree: a dirty 128 x 128 square with
// nMinimum 32 yields 32 x 32 pieces. False means nothing was dirty.
bool CDirtyTree::TakePiece(SIntRect& out, int32_t nMinimum, float fCameraX, float fCameraY)
{
    if (m_pRoot == nullptr)
        return false;
    float fLumelX, fLumelY;
    GetLumelSize(m_nWidth, fLumelX, fLumelY);
    const auto toLumel = [](float f, float fSize)
    {
        // NaN becomes 0 and far values are clamped, because converting a float outside the
        // integer's range is undefined.
        const float v = std::nearbyint(f / fSize);
        return v != v ? 0 : static_cast<int32_t>(std::clamp(v, -1e9f, 1e9f));
    };
    SIntRect sq = {0, 0, m_nSide, m_nSide};
    if (TakeFrom(m_pRoot, sq, 0, std::max(nMinimum, 4), toLumel(fCameraX, fLumelX),
                 toLumel(fCameraY, fLumelY)) == 0)
        return false;
    out = sq;
    return true;
}

// Returns 0 if nothing was taken, 1 if the piece emptied this slot, 2 if dirt remains in it. On
// the way down sq shrinks to the piece's square.
int CDirtyTree::TakeFrom(SDirtyNode*& slot, SIntRect& sq, int nDepth, int32_t nMinimum, int32_t nCamX,
                         int32_t nCamY)
{
    if (slot == nullptr)
        return 0;
    if (slot == DirtyAll())
    {
        if (sq.GetHeight() <= nMinimum)
        {
            slot = nullptr;
            return 1;
        }
        SDirtyNode* pNode = NewNode(DirtyAll(), DirtyAll());
        if (pNode == nullptr)
        {
            slot = nullptr; // out of memory: hand out the whole square
            return 1;
        }
        slot = pNode;
    }
    SIntRect a, b;
    SplitDirtySquare(sq, nDepth, a, b);
    const bool bAlongX = (nDepth & 1) == 0;
    const int32_t nMiddle = bAlongX ? (sq.x0 + sq.x1) / 2 : (sq.y0 + sq.y1) / 2;
    const int32_t nCam = bAlongX ? nCamX : nCamY;
    // Takes the only dirty half, or of two the one on the camera's side: between 0 and 256 a
    // camera at 200 picks half 1. Choosing level by level does not guarantee the nearest piece.
    const int k = slot->m_apHalf[0] == nullptr || (slot->m_apHalf[1] != nullptr && nCam >= nMiddle) ? 1 : 0;
    sq = k == 1 ? b : a;
    const int nResult = TakeFrom(slot->m_apHalf[k], sq, nDepth + 1, nMinimum, nCamX, nCamY);
    if (nResult != 1)
        return nResult;
    if (slot->m_apHalf[1 - k] != nullptr)
        return 2;
    // Both halves are empty now. Returning 1 lets the parent clear itself the same way, so no
    // Settle is needed.
    NodePool().Free(slot);
    slot = nullptr;
    return 1;
}

// pExpanded receives the lumels of the tiles grown by nMargin, with overlaps counted repeatedly.
// An inner 64 x 64 square in tiles of 32 with margin 2 counts 4096 dirty and 4 * 36 * 36 = 5184
// expanded.
int32_t CDirtyTree::CountDirty(int32_t nMargin, int32_t nTile, int32_t* pExpanded) const
{
    int64_t nDirty = 0, nExpanded = 0;
    const SIntRect area = {0, 0, m_nWidth, m_nHeight};
    CIntRectArray aTiles;
    ForEachSlot(
        [&](const SIntRect& sq, bool bAll)
        {
            if (!bAll)
                return;
            const SIntRect r = sq.Intersect(area);
            if (r.IsEmpty())
                return;
            nDirty += int64_t{r.GetWidth()} * r.GetHeight();
            aTiles.RemoveAll();
            SplitIntoTiles(r, nTile, nTile, aTiles);
            for (const SIntRect& t : aTiles)
            {
                const SIntRect grown =
                    SIntRect{t.x0 - nMargin, t.y0 - nMargin, t.x1 + nMargin, t.y1 + nMargin}.Intersect(area);
                nExpanded += int64_t{grown.GetWidth()} * grown.GetHeight();
            }
        });
    if (pExpanded != nullptr)
        *pExpanded = static_cast<int32_t>(std::min<int64_t>(nExpanded, INT32_MAX));
    return static_cast<int32_t>(std::min<int64_t>(nDirty, INT32_MAX));
}

bool CDirtyTree::SaveSlot(CBinaryFile& file, const SDirtyNode* slot) const
{
    // The node's value only says "a node follows": any value but 0 and -1 will do.
    int32_t nValue = slot == nullptr ? 0 : slot == DirtyAll() ? -1 : 1;
    if (!file.SaveLoadInt(nValue, true))
        return false;
    if (nValue != 1)
        return true;
    // The second half is written first, and LoadSlot has to read in the same order.
    return SaveSlot(file, slot->m_apHalf[1]) && SaveSlot(file, slot->m_apHalf[0]);
}

// A failure leaves the partly read branch attached, its unread halves null, so that SaveLoad's
// Clear can free it.
bool CDirtyTree::LoadSlot(CBinaryFile& file, SDirtyNode*& slot, int nDepth, int nMaxDepth)
{
    int32_t nValue = 0;
    if (!file.SaveLoadInt(nValue, false))
        return false;
    if (nValue == 0 || nValue == -1)
    {
        slot = nValue == 0 ? nullptr : DirtyAll();
        return true;
    }
    // A node splits its square: below single lumels there is nothing left to split.
    if (nDepth >= nMaxDepth || (slot = NewNode(nullptr, nullptr)) == nullptr)
        return false;
    if (!LoadSlot(file, slot->m_apHalf[1], nDepth + 1, nMaxDepth) ||
        !LoadSlot(file, slot->m_apHalf[0], nDepth + 1, nMaxDepth))
        return false;
    Settle(slot);
    return true;
}

// The sizes read from a file are not applied: the tree is read against the side set by Init, which
// must match the saved one. Failing on the sizes keeps the old dirt; failing later leaves the tree
// empty.
bool CDirtyTree::SaveLoad(CBinaryFile& file, bool bSave)
{
    int32_t nWidth = m_nWidth, nHeight = m_nHeight, nSide = m_nSide;
    if (!file.SaveLoadInt(nWidth, bSave) || !file.SaveLoadInt(nHeight, bSave) ||
        !file.SaveLoadInt(nSide, bSave))
        return false;
    if (bSave)
    {
        if (!SaveSlot(file, m_pRoot))
            return false;
    }
    else
    {
        Clear();
        // Halving both axes takes two levels, so a side of 256 allows 16, which bounds the
        // recursion whatever the file holds.
        if (!LoadSlot(file, m_pRoot, 0, 2 * Log2Floor(m_nSide)))
        {
            Clear();
            return false;
        }
    }
    if (!file.SaveLoadMarker("CDirtyTree", bSave))
    {
        if (!bSave)
            Clear();
        return false;
    }
    return true;
}
