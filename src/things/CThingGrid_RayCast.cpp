// Segment casts against the terrain and the grid's entities: the tree is walked front to back
// along the segment, each entity's oriented box is tested once, and box hits wait in a heap by
// their t until no cell still to come can hold a nearer one.

#include "core/CMatrix3.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "things/IThingWorld.h"
#include "things/RayFilters.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <emmintrin.h>
#include <limits>
#include <vector>
#include <xmmintrin.h>

namespace
{

struct SRayCandidate
{
    float m_fT;
    bool m_bAccepted;
    CThing* m_pThing;
    CVector3 m_vHit;
    int m_nPart;
};

// The box pre-test's allowances: a relative one on the box's sphere, an absolute one (squared
// world units), and one for the rounding of the distance itself, relative to the squared distance
// from the segment's start to the box.
constexpr float BOX_SPHERE_SLACK = 1.01f;
constexpr float BOX_SPHERE_MARGIN_SQ = 0.01f;
constexpr float ROUNDING_SLACK = 1e-4f;
// The band pre-test's allowances on the squared reach: a relative one, and one relative to the
// segment's squared length. MayMeetBox's rounding allowance lets a centre off the segment's far
// end lie up to two parts in ten thousand of the squared length beyond the reach (one part beside
// the segment), and its own rounding adds a few parts in a million: these are over twice that.
constexpr float BAND_SLACK = 1.001f;
constexpr float BAND_LENGTH_SLACK = 5e-4f;

// The band pre-test's side distance stays finite, its square included, while the segment's start
// and the centres it meets lie within this distance of the origin on both axes: the band is left
// off for a start beyond it, and the box copy of a centre beyond it has an endless reach.
constexpr float BAND_REACH = 1e18f;

bool IsWithinBandReach(float x, float y)
{
    return std::fabs(x) <= BAND_REACH && std::fabs(y) <= BAND_REACH;
}

// What the walk's pre-test reads of a thing: the centre of its box and the squared reach of the
// sphere round it with the allowances; without a thing a reach that no segment meets.
void FillRayBox(const CThing* pThing, float afBox[4])
{
    if (pThing == nullptr)
    {
        afBox[0] = afBox[1] = afBox[2] = 0.0f;
        afBox[3] = std::numeric_limits<float>::quiet_NaN();
        return;
    }
    const CVector3& p = pThing->m_vPosition;
    const CVector3& e = pThing->m_vExtents;
    afBox[0] = p.x;
    afBox[1] = p.y;
    afBox[2] = p.z;
    afBox[3] = (e.x * e.x + e.y * e.y + e.z * e.z) * BOX_SPHERE_SLACK + BOX_SPHERE_MARGIN_SQ;
    // A centre beyond the band's reach (or not a number) gets a reach no pre-test refuses: the
    // slab test alone decides such a box.
    if (!IsWithinBandReach(p.x, p.y))
        afBox[3] = std::numeric_limits<float>::infinity();
}

bool HeapLess(const SRayCandidate& a, const SRayCandidate& b)
{
    return a.m_fT > b.m_fT; // std heaps keep the largest on top: reversed for a min-heap
}

// A parameter range of the segment.
struct SSpan
{
    double m_dT0;
    double m_dT1;
    bool IsEmpty() const { return m_dT0 > m_dT1; }
};

SSpan Intersect(const SSpan& a, const SSpan& b)
{
    return SSpan{std::max(a.m_dT0, b.m_dT0), std::min(a.m_dT1, b.m_dT1)};
}

// One coordinate of the segment, p0 + t d, with 1 / d taken once per cast.
struct SRayAxis
{
    double m_dP0 = 0.0;
    double m_dInv = 0.0;
    bool m_bFlat = true; // d is 0: the coordinate never changes

    void Set(double dP0, double dP1)
    {
        const double dD = dP1 - dP0;
        m_dP0 = dP0;
        m_bFlat = std::fabs(dD) < 1e-12;
        m_dInv = m_bFlat ? 0.0 : 1.0 / dD;
    }
    // Where the coordinate lies in [lo, hi].
    SSpan Span(double dLo, double dHi) const
    {
        if (m_bFlat)
            return (m_dP0 >= dLo && m_dP0 <= dHi) ? SSpan{-DBL_MAX, DBL_MAX} : SSpan{1.0, 0.0};
        const double dA = (dLo - m_dP0) * m_dInv;
        const double dB = (dHi - m_dP0) * m_dInv;
        return m_dInv >= 0.0 ? SSpan{dA, dB} : SSpan{dB, dA};
    }
};

// Lanes 0, 1 and 2 of a register as three floats of one vector, and their sum as x + y + z rounds
// it (x + y first): the box test takes three products side by side and adds them in that order.
__m128 LoadVector(const CVector3& v)
{
    return _mm_setr_ps(v.x, v.y, v.z, 0.0f);
}

float SumOfThree(__m128 v)
{
    const __m128 vSecond = _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), 1));
    const __m128 vThird = _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), 2));
    return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(v, vSecond), vThird));
}

// The walk's band pre-test: the segment's course in the plane as a unit normal (nx, ny) and the
// start (ox, oy), each pair twice in a register (lanes 0 and 1, again in 2 and 3: two entries are
// tested side by side), and an allowance on the squared side distance. As built it is off: no
// entry lies outside.
struct SRayBand
{
    __m128 m_vNormal = _mm_setzero_ps();
    __m128 m_vOrigin = _mm_setzero_ps();
    float m_fMarginSq = std::numeric_limits<float>::infinity();

    void Set(float fNx, float fNy, float fOx, float fOy, float fMarginSq)
    {
        m_vNormal = _mm_setr_ps(fNx, fNy, fNx, fNy);
        m_vOrigin = _mm_setr_ps(fOx, fOy, fOx, fOy);
        m_fMarginSq = fMarginSq;
    }

    // True only when the centre lies so far to the side of the segment's course in the plane that
    // MayMeetBox would refuse the entry as well: the distance to the infinite line is at most the
    // distance to the segment, and the allowances cover both tests' rounding and MayMeetBox's own
    // allowances. Four products against MayMeetBox's dozen, and it refuses most entries of a cell
    // the segment crosses. With the start and the centre within BAND_REACH the square stays
    // finite (the normal is shorter than a unit); a centre that is not a number is left to
    // MayMeetBox.
    // The side distance is nx (x - ox) + ny (y - oy), each product rounded as a float and the two
    // added: the products are taken side by side in one register (the upper lanes are unused), so
    // the pre-test reads the copy once and costs fewer instructions for the same value.
    bool IsOutside(const float afBox[4]) const
    {
        const __m128 vProducts = _mm_mul_ps(m_vNormal, _mm_sub_ps(_mm_loadu_ps(afBox), m_vOrigin));
        const __m128 vSecond = _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(vProducts), 1));
        const float fSide = _mm_cvtss_f32(_mm_add_ss(vProducts, vSecond));
        return fSide * fSide > afBox[3] + m_fMarginSq;
    }

    // IsOutside of two entries at once: bits 0 and 1 for the first, 2 and 3 for the second, so
    // OUTSIDE_BOTH when both lie outside. The first's centre sits in lanes 0 and 1, the second's in
    // 2 and 3, and each lane takes the same float operations as IsOutside (a sum of two products is
    // the same either way round), so the answers are IsOutside's, for fewer instructions.
    static constexpr int OUTSIDE_FIRST = 3;
    static constexpr int OUTSIDE_SECOND = 12;
    static constexpr int OUTSIDE_BOTH = OUTSIDE_FIRST | OUTSIDE_SECOND;
    int OutsideOfTwo(const float afFirst[4], const float afSecond[4]) const
    {
        const __m128 vFirst = _mm_loadu_ps(afFirst);
        const __m128 vSecond = _mm_loadu_ps(afSecond);
        const __m128 vProducts = _mm_mul_ps(m_vNormal, _mm_sub_ps(_mm_movelh_ps(vFirst, vSecond), m_vOrigin));
        const __m128 vSwapped =
            _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(vProducts), _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128 vSides = _mm_add_ps(vProducts, vSwapped);
        const __m128 vReach =
            _mm_add_ps(_mm_shuffle_ps(vFirst, vSecond, _MM_SHUFFLE(3, 3, 3, 3)), _mm_set1_ps(m_fMarginSq));
        return _mm_movemask_ps(_mm_cmpgt_ps(_mm_mul_ps(vSides, vSides), vReach));
    }
};

// One walk of the tree for one segment. Each node's cell comes down from its parent's (the tree's
// own halving, so maps whose size is not a power of two need no special care); nothing walks up
// the parent chain.
class CRayWalk
{
public:
    CRayWalk(CThingGrid& grid, const CVector3& vFrom, const CVector3& vTo, uint32_t dwFlags,
             PFNRayIgnore pfnIgnore, PFNRayHitTest pfnHitTest)
        : m_vFrom(vFrom), m_vTo(vTo), m_dwFlags(dwFlags), m_pfnIgnore(pfnIgnore), m_pfnHitTest(pfnHitTest)
    {
        const IThingWorld* pWorld = grid.GetWorld();
        const float fMapSize = pWorld != nullptr ? pWorld->GetTerrainSize() : 0.0f;
        // Grid units to world units. Without terrain everything is filed at the corner cell, so
        // every cell is taken to hold the whole segment.
        m_bScaled = fMapSize > 0.0f;
        if (m_bScaled)
            m_dScale = static_cast<double>(fMapSize) / CGridTree::GRID_SIZE;
        m_vDirection = vTo - vFrom;
        m_fLengthSq = m_vDirection.LengthSquared();
        m_vFrom4 = LoadVector(vFrom);
        m_vTo4 = LoadVector(vTo);
        m_vDirection4 = LoadVector(m_vDirection);
        m_X.Set(vFrom.x, vTo.x);
        m_Y.Set(vFrom.y, vTo.y);
        m_Z.Set(vFrom.z, vTo.z);
        SetHeightCover(vFrom, vTo);
        m_bFinite =
            std::isfinite(vFrom.x) && std::isfinite(vFrom.y) && std::isfinite(vTo.x) && std::isfinite(vTo.y);
        m_bCopies = grid.IsMainGrid();
        SetBand(vFrom, vTo);
        m_nStamp = grid.GetTree().NextStamp();
        BeginRayFilterCast();
        // The heap is shared: a hit test or an ignore predicate must not cast again.
        assert(!s_bWalking && "ray casts do not nest");
        s_bWalking = true;
        s_aHeap.clear();
    }
    ~CRayWalk()
    {
        s_aHeap.clear();
        s_bWalking = false;
    }

    // True once the answer is known (m_Answer); false when the walk ended without one.
    bool Run(const SGridNode& root)
    {
        if (root.m_pFirst == nullptr)
            return false;
        const SSpan span = CellSpan(CGridTree::GetRootRect());
        if (span.IsEmpty())
            return false;
        if (Visit(&root, 0, 0, 0, span))
            return true;
        return Drain(DBL_MAX);
    }

    SRayCandidate m_Answer{};

private:
    // The part of the segment (within [0, 1]) inside the cell. A cell on the grid's edge reaches
    // on beyond it: things past the map's edge are filed there.
    SSpan CellSpan(const SGridRect& r) const
    {
        SSpan span{0.0, 1.0};
        if (!m_bScaled)
            return span;
        const double dX0 = r.m_nX0 == 0 ? -DBL_MAX : r.m_nX0 * m_dScale;
        const double dX1 = r.m_nX1 >= CGridTree::GRID_SIZE ? DBL_MAX : r.m_nX1 * m_dScale;
        const double dY0 = r.m_nY0 == 0 ? -DBL_MAX : r.m_nY0 * m_dScale;
        const double dY1 = r.m_nY1 >= CGridTree::GRID_SIZE ? DBL_MAX : r.m_nY1 * m_dScale;
        span = Intersect(span, m_X.Span(dX0, dX1));
        return Intersect(span, m_Y.Span(dY0, dY1));
    }

    // The part of the parent's span (the segment's stretch in the parent's cell) in one child's
    // cell: the same as the parent's span intersected with the child's CellSpan. The child's cell
    // shares every side but the split one with its parent, whose span lies within those sides
    // already, so only the split side can narrow it. A segment with an end that is not finite
    // takes the whole computation.
    SSpan ChildSpan(const SSpan& span, const SGridRect& child, int nDepth, bool bUpper) const
    {
        if (!m_bScaled)
            return span;
        if (!m_bFinite)
            return Intersect(span, CellSpan(child));
        const bool bAlongX = (nDepth & 1) == 0;
        const SRayAxis& axis = bAlongX ? m_X : m_Y;
        // The split side in world units, mapped as CellSpan maps the cell's sides.
        const uint32_t nLow = bAlongX ? child.m_nX0 : child.m_nY0;
        const uint32_t nHigh = bAlongX ? child.m_nX1 : child.m_nY1;
        const double dSplit = bUpper ? (nLow == 0 ? -DBL_MAX : nLow * m_dScale)
                                     : (nHigh >= CGridTree::GRID_SIZE ? DBL_MAX : nHigh * m_dScale);
        if (axis.m_bFlat)
        {
            const bool bInside = bUpper ? axis.m_dP0 >= dSplit : axis.m_dP0 <= dSplit;
            return bInside ? span : SSpan{1.0, 0.0};
        }
        const double dT = (dSplit - axis.m_dP0) * axis.m_dInv;
        // The split side is where the segment enters the upper child when the coordinate grows
        // along it, and where it leaves the lower one.
        if (bUpper == (axis.m_dInv >= 0.0))
            return SSpan{std::max(span.m_dT0, dT), span.m_dT1};
        return SSpan{span.m_dT0, std::min(span.m_dT1, dT)};
    }

    // ChildSpan of each child, their cells made from the parent's corner and the split. Out of
    // line: the walk's loop rarely comes here.
    __attribute__((noinline)) void SplitSpanByChildren(const SSpan& span, uint32_t nX0, uint32_t nY0,
                                                       int nDepth, uint32_t nSplit, SSpan& lower,
                                                       SSpan& upper) const
    {
        const bool bAlongX = (nDepth & 1) == 0;
        const uint32_t nX1 = nX0 + CellSizeX(nDepth);
        const uint32_t nY1 = nY0 + CellSizeY(nDepth);
        lower = ChildSpan(span, bAlongX ? SGridRect{nX0, nY0, nSplit, nY1} : SGridRect{nX0, nY0, nX1, nSplit},
                          nDepth, false);
        upper = ChildSpan(span, bAlongX ? SGridRect{nSplit, nY0, nX1, nY1} : SGridRect{nX0, nSplit, nX1, nY1},
                          nDepth, true);
    }

    // Both children's ChildSpan at once, the node's cell given by its lower corner (nX0, nY0) at
    // nDepth and split at nSplit. Inside the grid the split side is one line for both children,
    // crossed at one t; a split on the grid's edge (only a cell one unit wide has one) and a
    // segment with an end that is not finite go through ChildSpan.
    void SplitSpan(const SSpan& span, uint32_t nX0, uint32_t nY0, int nDepth, uint32_t nSplit, SSpan& lower,
                   SSpan& upper) const
    {
        const bool bAlongX = (nDepth & 1) == 0;
        if (!m_bScaled || !m_bFinite || nSplit == 0)
        {
            SplitSpanByChildren(span, nX0, nY0, nDepth, nSplit, lower, upper);
            return;
        }
        const SRayAxis& axis = bAlongX ? m_X : m_Y;
        const double dSplit = nSplit * m_dScale;
        if (axis.m_bFlat)
        {
            lower = axis.m_dP0 <= dSplit ? span : SSpan{1.0, 0.0};
            upper = axis.m_dP0 >= dSplit ? span : SSpan{1.0, 0.0};
            return;
        }
        const double dT = (dSplit - axis.m_dP0) * axis.m_dInv;
        const SSpan before{span.m_dT0, std::min(span.m_dT1, dT)};
        const SSpan after{std::max(span.m_dT0, dT), span.m_dT1};
        lower = axis.m_dInv >= 0.0 ? before : after;
        upper = axis.m_dInv >= 0.0 ? after : before;
    }

    // A node's height range (tenths of a unit) in world units, widened by half a tenth.
    static double LowOfHeights(int nMinZ) { return nMinZ * 0.1 - 0.05; }
    static double HighOfHeights(int nMaxZ) { return nMaxZ * 0.1 + 0.05; }

    // Whether the segment's stretch in the cell meets the subtree's height range. A range that
    // holds the whole segment's heights with the cover's allowance meets every stretch: the
    // crowd's nodes mostly hold the heights of a line of sight, and two comparisons answer them.
    bool MeetsHeights(const SGridNode* pNode, const SSpan& span) const
    {
        if (pNode->m_nMinZ > pNode->m_nMaxZ)
            return false;
        if (pNode->m_nMinZ <= m_nCoverMinZ && pNode->m_nMaxZ >= m_nCoverMaxZ)
            return true;
        const SSpan heights = m_Z.Span(LowOfHeights(pNode->m_nMinZ), HighOfHeights(pNode->m_nMaxZ));
        return !Intersect(span, heights).IsEmpty();
    }

    // The bounds of the cover MeetsHeights reads: a node whose minimum is at most m_nCoverMinZ and
    // whose maximum is at least m_nCoverMaxZ has a widened range reaching beyond both ends' heights
    // by a billionth of the segment's rise. Its height span then starts at or before t = 0 and
    // ends at or after t = 1 however the division and products round (each by a part in 2^53),
    // or holds the start of a level segment, so every stretch of the segment meets it. Neither
    // bound is met by any node for an end that is not finite or when no tenth reaches that far.
    void SetHeightCover(const CVector3& vFrom, const CVector3& vTo)
    {
        m_nCoverMinZ = std::numeric_limits<int32_t>::min();
        m_nCoverMaxZ = std::numeric_limits<int32_t>::max();
        if (!std::isfinite(vFrom.z) || !std::isfinite(vTo.z))
            return;
        const double dZ0 = vFrom.z;
        const double dZ1 = vTo.z;
        const double dMargin = std::fabs(dZ1 - dZ0) * 1e-9;
        const double dLow = std::min(dZ0, dZ1) - dMargin;
        const double dHigh = std::max(dZ0, dZ1) + dMargin;
        constexpr int MIN_Z = std::numeric_limits<int16_t>::min();
        constexpr int MAX_Z = std::numeric_limits<int16_t>::max();
        // The largest tenth whose low bound is at most dLow: a guess from the division, then
        // steps (the bounds grow with the tenth, however they round).
        int nLow =
            static_cast<int>(std::clamp(std::floor((dLow + 0.05) / 0.1), double(MIN_Z), double(MAX_Z)));
        while (nLow > MIN_Z && LowOfHeights(nLow) > dLow)
            --nLow;
        while (nLow < MAX_Z && LowOfHeights(nLow + 1) <= dLow)
            ++nLow;
        if (LowOfHeights(nLow) <= dLow)
            m_nCoverMinZ = nLow;
        // The smallest tenth whose high bound is at least dHigh.
        int nHigh =
            static_cast<int>(std::clamp(std::ceil((dHigh - 0.05) / 0.1), double(MIN_Z), double(MAX_Z)));
        while (nHigh < MAX_Z && HighOfHeights(nHigh) < dHigh)
            ++nHigh;
        while (nHigh > MIN_Z && HighOfHeights(nHigh - 1) >= dHigh)
            --nHigh;
        if (HighOfHeights(nHigh) >= dHigh)
            m_nCoverMaxZ = nHigh;
    }

    // The node's subtree, its cell given by the lower corner (nX0, nY0) at nDepth, over the
    // segment's stretch in the cell. The node's own entries come first, then the children, the one
    // the segment reaches first before the other; the second child is taken by the loop instead
    // of a call.
    bool Visit(const SGridNode* pNode, uint32_t nX0, uint32_t nY0, int nDepth, SSpan span)
    {
        for (;;)
        {
            if (!MeetsHeights(pNode, span))
                return false;
            if (TestOwnEntries(pNode))
                return true;
            const SGridNode* pLower = pNode->m_pLower;
            const SGridNode* pUpper = pNode->m_pUpper;
            if (pLower == nullptr && pUpper == nullptr)
                return Drain(span.m_dT1);
            // Even depths split x, odd ones y, at the middle of the cell: the upper child's
            // corner moves to the split, the lower child's stays.
            const bool bAlongX = (nDepth & 1) == 0;
            const uint32_t nSplit = bAlongX ? nX0 + (CellSizeX(nDepth) >> 1) : nY0 + (CellSizeY(nDepth) >> 1);
            const uint32_t nUpperX0 = bAlongX ? nSplit : nX0;
            const uint32_t nUpperY0 = bAlongX ? nY0 : nSplit;
            SSpan lower{1.0, 0.0};
            SSpan upper{1.0, 0.0};
            SplitSpan(span, nX0, nY0, nDepth, nSplit, lower, upper);
            if (pLower == nullptr)
                lower = SSpan{1.0, 0.0};
            if (pUpper == nullptr)
                upper = SSpan{1.0, 0.0};
            ++nDepth;
            if (upper.m_dT0 < lower.m_dT0)
            {
                if (!upper.IsEmpty() && Visit(pUpper, nUpperX0, nUpperY0, nDepth, upper))
                    return true;
                if (lower.IsEmpty())
                    return false;
                pNode = pLower;
                span = lower;
                continue;
            }
            if (!lower.IsEmpty() && Visit(pLower, nX0, nY0, nDepth, lower))
                return true;
            if (upper.IsEmpty())
                return false;
            pNode = pUpper;
            nX0 = nUpperX0;
            nY0 = nUpperY0;
            span = upper;
        }
    }

    // The node's own entries; true when the ray stops at one (first-hit mode).
    bool TestOwnEntries(const SGridNode* pNode)
    {
        if (m_bCopies)
        {
            // The main grid's copy of the box rejects most entries; only the few near the segment
            // have their thing read. The band pre-test ends most of them: it runs here, in a loop
            // of its own with the band's values at hand, and MayMeetBox the few near the course.
            // The copy's tests give the same answer every time the walk meets the entry, so only
            // an entry that passes them needs the stamp that has it tested once.
            // The band takes the entries two at a time, in list order: the second's answer does not
            // depend on what testing the first does, as the tests only read the copies.
            const SRayBand band = m_Band;
            const SGridRef* pRef = pNode->m_pFirst;
            while (pRef != nullptr && pRef->m_pNode == pNode)
            {
                // A filed reference always has its entry (the tree reads it as well).
                SGridEntry* pEntry = pRef->m_pEntry;
                assert(pEntry != nullptr);
                const SGridRef* pSecond = pRef->m_pNext;
                if (pSecond == nullptr || pSecond->m_pNode != pNode)
                    return !band.IsOutside(pEntry->m_afRayBox) && TestNearBand(pEntry);
                SGridEntry* pSecondEntry = pSecond->m_pEntry;
                assert(pSecondEntry != nullptr);
                const int nOutside = band.OutsideOfTwo(pEntry->m_afRayBox, pSecondEntry->m_afRayBox);
                if (nOutside != SRayBand::OUTSIDE_BOTH)
                {
                    if ((nOutside & SRayBand::OUTSIDE_FIRST) == 0 && TestNearBand(pEntry))
                        return true;
                    if ((nOutside & SRayBand::OUTSIDE_SECOND) == 0 && TestNearBand(pSecondEntry))
                        return true;
                }
                pRef = pSecond->m_pNext;
            }
            return false;
        }
        for (const SGridRef* pRef = pNode->m_pFirst; pRef != nullptr && pRef->m_pNode == pNode;
             pRef = pRef->m_pNext)
        {
            SGridEntry* pEntry = pRef->m_pEntry;
            if (pEntry != nullptr && pEntry->m_nStamp != m_nStamp && TestThing(pEntry))
                return true;
        }
        return false;
    }

    // The tests of a main grid's entry that the band pre-test has not refused; true when the ray
    // stops at it (first-hit mode).
    bool TestNearBand(SGridEntry* pEntry)
    {
        // The few entries past the band read their copy again: the loop then keeps no copy of the
        // values it read in registers for them.
        asm volatile("" ::: "memory");
        return MayMeetBox(pEntry->m_afRayBox) && pEntry->m_nStamp != m_nStamp && TestThing(pEntry);
    }

    // A cell's sides in grid units at a depth: the tree halves x at even depths and y at odd ones.
    static uint32_t CellSizeX(int nDepth) { return CGridTree::GRID_SIZE >> ((nDepth + 1) >> 1); }
    static uint32_t CellSizeY(int nDepth) { return CGridTree::GRID_SIZE >> (nDepth >> 1); }

    // The band pre-test's line: the unit normal of the segment's course in the plane and where it
    // starts. Off (a bound no entry exceeds) for a segment without a course in the plane or with
    // an end that is not finite.
    void SetBand(const CVector3& vFrom, const CVector3& vTo)
    {
        m_Band = SRayBand{};
        if (!m_bCopies || !IsFinite(vFrom) || !IsFinite(vTo) || !IsWithinBandReach(vFrom.x, vFrom.y))
            return;
        const double dDx = static_cast<double>(vTo.x) - vFrom.x;
        const double dDy = static_cast<double>(vTo.y) - vFrom.y;
        const double dLength = std::sqrt(dDx * dDx + dDy * dDy);
        if (!(dLength > 0.0))
            return;
        // The normal is shortened by the root of the relative allowance, which so sits in the side
        // distance squared instead of in every entry's bound.
        const double dScale = 1.0 / (dLength * std::sqrt(static_cast<double>(BAND_SLACK)));
        m_Band.Set(static_cast<float>(-dDy * dScale), static_cast<float>(dDx * dScale), vFrom.x, vFrom.y,
                   BAND_LENGTH_SLACK * m_fLengthSq);
    }

    static bool IsFinite(const CVector3& v)
    {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }

    // The box test of an entry met for the first time in this walk (a main grid's entry after its
    // copy's tests); true when the ray stops here (first-hit mode). Out of line: few entries come
    // this far.
    __attribute__((noinline)) bool TestThing(SGridEntry* pEntry)
    {
        pEntry->m_nStamp = m_nStamp;
        CThing* pThing = pEntry->m_pThing;
        if (pThing == nullptr || !pThing->HasAnyClassBit(cbENTITY))
            return false;
        if (!m_bCopies)
        {
            float afBox[4];
            FillRayBox(pThing, afBox);
            if (!MayMeetBox(afBox))
                return false;
        }
        // The predicate only reads, so it may come first: it passes over most of the things near
        // a line of sight or fire (the side's own units), each of which would cost a box test.
        if (m_pfnIgnore != nullptr && m_pfnIgnore(pThing))
            return false;
        float t = 0.0f;
        CVector3 vHit;
        if (!CThingGrid::IntersectBox(*pThing, m_vFrom, m_vTo, t, vHit))
            return false;
        SRayCandidate candidate{t, (m_dwFlags & RAY_CONFIRM) == 0, pThing, vHit, -1};
        if (m_dwFlags & RAY_FIRST_HIT)
        {
            if (!candidate.m_bAccepted && !Confirm(candidate))
                return false;
            m_Answer = candidate;
            return true;
        }
        s_aHeap.push_back(candidate);
        std::push_heap(s_aHeap.begin(), s_aHeap.end(), HeapLess);
        return false;
    }

    // False only when the segment passes clear of the sphere round the thing's box, which holds
    // the box as the thing's orientation is a rotation (the grid files it on the same premise).
    // Most boxes a walk meets lie well aside of the segment: this spares them the slab test and
    // its divisions. The margins keep every box the slab test could still touch, rounding
    // included, so the answers are those of the slab test alone.
    // The box is the entry's copy: the centre and the squared reach with its allowances. The
    // differences, squares and products of the three axes are taken side by side and added as
    // the vector operations add them.
    bool MayMeetBox(const float afBox[4]) const
    {
        const __m128 vCentre = _mm_loadu_ps(afBox);
        const __m128 vToCentre = _mm_sub_ps(vCentre, m_vFrom4);
        const float fToCentreSq = SumOfThree(_mm_mul_ps(vToCentre, vToCentre));
        const float fAlong = SumOfThree(_mm_mul_ps(vToCentre, m_vDirection4));
        float fMissSq = 0.0f;
        if (fAlong <= 0.0f)
            fMissSq = fToCentreSq;
        else if (fAlong >= m_fLengthSq)
        {
            const __m128 vFromEnd = _mm_sub_ps(vCentre, m_vTo4);
            fMissSq = SumOfThree(_mm_mul_ps(vFromEnd, vFromEnd));
        }
        else
            fMissSq = fToCentreSq - fAlong * (fAlong / m_fLengthSq);
        return fMissSq <= afBox[3] + ROUNDING_SLACK * fToCentreSq;
    }

    bool Confirm(SRayCandidate& candidate) const
    {
        // Without a hit test the box decides.
        if (m_pfnHitTest == nullptr)
            return true;
        return m_pfnHitTest(candidate.m_pThing, m_vFrom, m_vTo, candidate.m_fT, candidate.m_vHit,
                            candidate.m_nPart);
    }

    // Settles the candidates no later cell can beat: those at or before dExit.
    bool Drain(double dExit)
    {
        while (!s_aHeap.empty() && s_aHeap.front().m_fT <= dExit)
        {
            std::pop_heap(s_aHeap.begin(), s_aHeap.end(), HeapLess);
            SRayCandidate candidate = s_aHeap.back();
            s_aHeap.pop_back();
            if (candidate.m_bAccepted)
            {
                m_Answer = candidate;
                return true;
            }
            if (!Confirm(candidate))
                continue;
            candidate.m_bAccepted = true;
            s_aHeap.push_back(candidate);
            std::push_heap(s_aHeap.begin(), s_aHeap.end(), HeapLess);
        }
        return false;
    }

    CVector3 m_vFrom;
    CVector3 m_vTo;
    CVector3 m_vDirection; // m_vTo - m_vFrom
    float m_fLengthSq = 0.0f;
    // The three as MayMeetBox reads them: x, y and z in lanes 0 to 2, lane 3 zero.
    __m128 m_vFrom4;
    __m128 m_vTo4;
    __m128 m_vDirection4;
    SRayBand m_Band; // the band pre-test: see SetBand
    SRayAxis m_X, m_Y, m_Z;
    int32_t m_nCoverMinZ = 0; // see SetHeightCover
    int32_t m_nCoverMaxZ = 0;
    uint32_t m_dwFlags;
    PFNRayIgnore m_pfnIgnore;
    PFNRayHitTest m_pfnHitTest;
    bool m_bScaled = false;
    bool m_bFinite = false; // both ends' x and y are finite
    bool m_bCopies = false; // the grid's entries hold copies of their things' boxes
    double m_dScale = 0.0;
    int32_t m_nStamp = 0;
    // Shared by every walk: casts do not nest (a hit test must not cast on the same thread).
    static std::vector<SRayCandidate> s_aHeap;
    static bool s_bWalking;
};

std::vector<SRayCandidate> CRayWalk::s_aHeap;
bool CRayWalk::s_bWalking = false;

} // namespace

void SGridEntry::SetRayBox(const CThing* pThing)
{
    FillRayBox(pThing, m_afRayBox);
}

bool CThingGrid::IntersectBox(const CThing& thing, const CVector3& vFrom, const CVector3& vTo, float& t,
                              CVector3& vHit)
{
    float fMin = 0.0f;
    float fMax = 1.0f;
    CVector3 vEntry = vFrom - vTo; // the start lies inside: the hit faces back along the ray
    const CVector3 vFromRel = vFrom - thing.m_vPosition;
    const CVector3 vToRel = vTo - thing.m_vPosition;
    const float afExtents[3] = {thing.m_vExtents.x, thing.m_vExtents.y, thing.m_vExtents.z};
    // The box's axes are the orientation's rows.
    const CMatrix3& m = thing.m_mOrientation;
    const CVector3 avAxes[3] = {CVector3(m.m00, m.m01, m.m02), CVector3(m.m10, m.m11, m.m12),
                                CVector3(m.m20, m.m21, m.m22)};
    for (int i = 0; i < 3; ++i)
    {
        const CVector3& vAxis = avAxes[i];
        const float e = afExtents[i];
        float s0 = vFromRel.Dot(vAxis);
        float s1 = vToRel.Dot(vAxis);
        float fSign = 1.0f;
        if (s0 > s1)
        {
            s0 = -s0;
            s1 = -s1;
            fSign = -1.0f;
        }
        if (s1 < -e || s0 > e)
            return false;
        const float d = s1 - s0;
        if (d <= 0.0f)
            continue; // parallel to this slab and inside it
        const float fIn = (-e - s0) / d;
        if (fIn > fMin)
        {
            fMin = fIn;
            vEntry = vAxis * -fSign;
        }
        const float fOut = (e - s0) / d;
        if (fOut < fMax)
            fMax = fOut;
        if (fMin > fMax)
            return false;
    }
    vEntry.Normalize();
    t = fMin;
    vHit = vEntry;
    return true;
}

bool CThingGrid::RayCastThings(const CVector3& vFrom, const CVector3& vTo, uint32_t dwFlags,
                               PFNRayIgnore pfnIgnore, float& t, CVector3& vHit, CThing*& pThing,
                               PFNRayHitTest pfnHitTest, int& nPart)
{
    CRayWalk walk(*this, vFrom, vTo, dwFlags, pfnIgnore, pfnHitTest);
    if (!walk.Run(m_Tree.GetRoot()))
        return false;
    t = walk.m_Answer.m_fT;
    vHit = walk.m_Answer.m_vHit;
    pThing = walk.m_Answer.m_pThing;
    nPart = walk.m_Answer.m_nPart;
    return true;
}

bool CThingGrid::RayCast(const CVector3& vFrom, const CVector3& vTo, uint32_t dwFlags, PFNRayIgnore pfnIgnore,
                         float* pT, CVector3* pHit, CThing** ppThing, PFNRayHitTest pfnHitTest, int* pPart)
{
    float fBest = FLT_MAX;
    CVector3 vBest(0.0f, 0.0f, 0.0f);
    CThing* pBest = nullptr;
    int nBestPart = -1;
    if (dwFlags & RAY_LANDSCAPE)
    {
        float t = 0.0f;
        CVector3 vNormal;
        if (m_pWorld != nullptr && m_pWorld->IntersectTerrain(vFrom, vTo, t, vNormal))
        {
            if (dwFlags & RAY_FIRST_HIT)
                return true;
            fBest = t;
            vBest = vNormal;
        }
    }
    if (dwFlags & RAY_THINGS)
    {
        float t = 0.0f;
        CVector3 vHit;
        CThing* pThing = nullptr;
        int nPart = -1;
        if (RayCastThings(vFrom, vTo, dwFlags, pfnIgnore, t, vHit, pThing, pfnHitTest, nPart))
        {
            if (dwFlags & RAY_FIRST_HIT)
                return true;
            if (t < fBest)
            {
                fBest = t;
                vBest = vHit;
                pBest = pThing;
                nBestPart = nPart;
            }
        }
    }
    if (fBest == FLT_MAX)
        return false;
    if (pT != nullptr)
        *pT = fBest;
    if (pHit != nullptr)
        *pHit = vBest;
    if (ppThing != nullptr)
        *ppThing = pBest;
    if (pPart != nullptr)
        *pPart = nBestPart;
    return true;
}
