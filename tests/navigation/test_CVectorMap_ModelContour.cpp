// The vector map of a building's walkable contour: one cell over the placed outline, the node pairs
// across its exits, border segments along the rest of the outline and its holes as ownerless
// polygons, all moved by the entity's placement.
#include "VectorMapTestBed.h"
#include "navigation/CEntityContourMaps.h"
#include "navigation/ModelContour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
class VectorMapModelContour : public ::testing::Test
{
protected:
    // A map built from the contour on the bed's store, at the position with the heading angle.
    CVectorMap& Build(const SModelContour& contour, SPoint2D vPosition, float fHeading = 0.0f,
                      int32_t nContour = 0)
    {
        SMatrix2 mRotation;
        Matrix2SetRotation(mRotation, fHeading);
        // A fresh map each time: Init is for a new map.
        m_pMap = std::make_unique<CVectorMap>();
        m_pMap->Init(&m_Bed.m_Store);
        m_pMap->BuildFromContour(contour, &m_Owner, nContour, vPosition, mRotation);
        return *m_pMap;
    }

    CVectorMapTestBed m_Bed;
    CEntityContourMaps m_Owner{nullptr};
    std::unique_ptr<CVectorMap> m_pMap;
};

// The 12 x 3 deck of a ramp, its long side along the heading.
SModelContour Deck()
{
    SModelContour contour;
    contour.aOutline = {{-6.0f, -1.5f}, {6.0f, -1.5f}, {6.0f, 1.5f}, {-6.0f, 1.5f}};
    return contour;
}

void ExpectNear(SPoint2D a, SPoint2D b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
}
} // namespace

TEST_F(VectorMapModelContour, ALongContourGetsOneCellOfItsLongerSideAtItsLowerLeftCorner)
{
    // Along x, then turned a quarter: the longer side is the height then.
    const struct
    {
        float fHeading;
        SPoint2D vOrigin;
    } aCases[] = {{0.0f, {94.0f, 48.5f}}, {1.5707964f, {98.5f, 44.0f}}};
    for (const auto& c : aCases)
    {
        const CVectorMap& map = Build(Deck(), {100.0f, 50.0f}, c.fHeading);
        ASSERT_EQ(map.GetCellCount(), 1) << c.fHeading;
        EXPECT_NEAR(map.m_vSize.x, 12.0f, 1e-4f);
        EXPECT_NEAR(map.m_vCellSize.x, 12.0f, 1e-4f);
        ExpectNear(map.m_vOrigin, c.vOrigin);
        ASSERT_EQ(map.m_Contour.m_dwCount, 4u);
        // The contour is placed: its first point is the deck's (-6, -1.5) turned and moved.
        const float fC = std::cos(c.fHeading), fS = std::sin(c.fHeading);
        ExpectNear(map.m_Contour.m_pPoints[0],
                   {100.0f - 6.0f * fC + 1.5f * fS, 50.0f - 6.0f * fS - 1.5f * fC});
        EXPECT_EQ(map.m_nContourIndex, 0);
        EXPECT_EQ(map.m_pOwner, &m_Owner);
        // A one-cell grid has no corner nodes, only the contour's nodes inside the outline.
        for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
            for (uint32_t h : *map.GetCell(0)->m_Nodes.GetList(k))
                EXPECT_TRUE(map.IsInsideContour(m_Bed.m_Store.Get(h)->m_vPosition)) << k;
    }
    // Once linked, the narrow class keeps its nodes on a deck 3 wide; the widest cannot stand there.
    m_pMap->BuildLinksForLandscape();
    EXPECT_GT(m_pMap->GetCell(0)->m_Nodes.GetList(0)->GetSize(), 0);
    EXPECT_EQ(m_pMap->GetCell(0)->m_Nodes.GetList(2)->GetSize(), 0);
}

TEST_F(VectorMapModelContour, WithoutExitsEveryOutlineEdgeIsABorderSegmentFromItsFarEndBack)
{
    const CVectorMap& map = Build(Deck(), {10.0f, 20.0f});
    EXPECT_EQ(map.m_dwExits, 0u);
    ASSERT_EQ(map.m_dwBorderSegments, 4u);
    for (uint32_t k = 0; k < 4; ++k)
    {
        const SPoint2D* pSegment = map.GetBorderSegment(k);
        ASSERT_NE(pSegment, nullptr);
        EXPECT_EQ(pSegment[0], map.m_Contour.m_pPoints[(k + 1) % 4]) << k;
        EXPECT_EQ(pSegment[1], map.m_Contour.m_pPoints[k]) << k;
    }
}

TEST_F(VectorMapModelContour, AnExitAcrossTheEndOfTheOutlineHoldsBothEndsAndLeavesTheOtherEdges)
{
    // Six points; the exit runs 5..0 across the end (the west side), a second one 2..3.
    SModelContour contour;
    contour.aOutline = {{-6.0f, -1.5f}, {0.0f, -1.5f}, {6.0f, -1.5f},
                        {6.0f, 1.5f},   {0.0f, 1.5f},  {-6.0f, 1.5f}};
    contour.aExits = {{5, 0}, {2, 3}};
    m_Bed.m_fGround = 0.5f;
    const CVectorMap& map = Build(contour, {0.0f, 0.0f});
    ASSERT_EQ(map.m_dwExits, 2u);
    const SVectorMapExit& exit = map.m_pExits[0];
    EXPECT_EQ(exit.m_nFirst, 5);
    EXPECT_EQ(exit.m_nLast, 0);
    // Off any surface (no owner's model here) the exit stands at the ground's height.
    EXPECT_EQ(exit.m_fHeight, 0.5f);
    EXPECT_EQ(exit.m_rcBounds.left, -6.0f);
    EXPECT_EQ(exit.m_rcBounds.right, -6.0f);
    EXPECT_EQ(exit.m_rcBounds.bottom, -1.5f);
    EXPECT_EQ(exit.m_rcBounds.top, 1.5f);
    // Six edges, two of them in exits.
    EXPECT_EQ(map.m_dwBorderSegments, 4u);
    for (uint32_t e = 0; e < 2; ++e)
        for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
        {
            EXPECT_EQ(map.m_pExits[e].m_InnerNodes.GetList(k)->GetSize(), 1) << e << k;
            EXPECT_EQ(map.m_pExits[e].m_OuterNodes.GetList(k)->GetSize(), 1) << e << k;
        }
    // The outer node of the west exit lies outside, to the west.
    const uint32_t dwOuter = (*exit.m_OuterNodes.GetList(0))[0];
    EXPECT_LT(m_Bed.m_Store.Get(dwOuter)->m_vPosition.x, -6.0f);
}

TEST_F(VectorMapModelContour, AnExitNamingAPointPastTheOutlineStaysEmpty)
{
    SModelContour contour = Deck();
    contour.aExits = {{3, 9}};
    const CVectorMap& map = Build(contour, {0.0f, 0.0f});
    ASSERT_EQ(map.m_dwExits, 1u);
    EXPECT_EQ(map.m_pExits[0].m_nFirst, -1);
    EXPECT_EQ(map.m_pExits[0].m_InnerNodes.GetList(0)->GetSize(), 0);
    EXPECT_EQ(map.m_dwBorderSegments, 4u);
}

TEST_F(VectorMapModelContour, AHoleBecomesAnOwnerlessPolygonPlacedWithTheOutline)
{
    SModelContour contour = Deck();
    contour.aInner = {{{2.0f, 0.6f}, {2.5f, 0.6f}, {2.5f, 1.1f}, {2.0f, 1.1f}}, {}};
    const CVectorMap& map = Build(contour, {100.0f, 50.0f});
    // The empty hole gives nothing.
    ASSERT_EQ(map.m_HandicapPool.GetUsed(), 1u);
    const CHandicap* pHole = map.GetHandicapSlot(map.m_HandicapPool.First());
    EXPECT_EQ(pHole->m_nOwnerId, -1);
    ASSERT_EQ(pHole->m_dwPoints, 4u);
    ExpectNear(pHole->m_pPoints[0], {102.0f, 50.6f});
    // No links yet: linking comes later.
    EXPECT_EQ(pHole->m_bRegistered, 0);
    EXPECT_EQ(map.GetCell(0)->m_aHandicaps.GetSize(), 1);
}

TEST_F(VectorMapModelContour, NoContourOrNoOwnerLeavesTheMapEmpty)
{
    Build(Deck(), {0.0f, 0.0f}, 0.0f, -1);
    EXPECT_EQ(m_pMap->GetCellCount(), 0);
    EXPECT_EQ(m_pMap->m_Contour.m_dwCount, 0u);
    CVectorMap other;
    other.Init(&m_Bed.m_Store);
    other.BuildFromContour(Deck(), nullptr, 0, {0.0f, 0.0f}, SMatrix2{});
    EXPECT_EQ(other.GetCellCount(), 0);
    other.BuildFromModelContour(nullptr, 0, {0.0f, 0.0f}, SMatrix2{});
    EXPECT_EQ(other.GetCellCount(), 0);
}
