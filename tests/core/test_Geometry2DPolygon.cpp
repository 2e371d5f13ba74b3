#include "core/Geometry2D.h"

#include "core/Geometry2DPrint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

// Polygon operations: point in polygon, clean-up, hull, offsets, self-crossings and clipping.

namespace
{
using Points = std::vector<SPoint2D>;

const Points SQUARE = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
// A U open at the top: the notch spans x 2..4, y 2..4.
const Points U_SHAPE = {{0, 0}, {6, 0}, {6, 4}, {4, 4}, {4, 2}, {2, 2}, {2, 4}, {0, 4}};
// A step: x 0..4 below y 2, x 0..6 above it.
const Points STEP = {{0, 0}, {4, 0}, {4, 2}, {6, 2}, {6, 4}, {0, 4}};
const Points DIAMOND = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

EPointPlace Place(const SPoint2D& p, const Points& polygon)
{
    return PointInPolygon(p, polygon.data(), static_cast<int>(polygon.size()));
}

TEST(Geometry2DPolygon, PointInPolygonTable)
{
    struct
    {
        const char* pszName;
        SPoint2D p;
        const Points& polygon;
        EPointPlace eExpected;
    } aCases[] = {
        {"centre", {5, 5}, SQUARE, ppINSIDE},
        {"first vertex", {0, 0}, SQUARE, ppON_VERTEX},
        {"other vertex", {10.0005f, 10}, SQUARE, ppON_VERTEX},
        {"vertical edge", {10, 5}, SQUARE, ppON_EDGE},
        {"horizontal edge", {5, 10}, SQUARE, ppON_EDGE},
        {"bottom edge", {5, 0}, SQUARE, ppON_EDGE},
        {"outside right", {11, 5}, SQUARE, ppOUTSIDE},
        {"outside left on a vertex's line", {-5, 10}, SQUARE, ppOUTSIDE},
        {"level with an edge's line beyond it", {10, 15}, SQUARE, ppOUTSIDE},
        {"ray through a vertex, inside", {0, 0}, DIAMOND, ppINSIDE},
        {"ray through two vertices, outside", {-2, 0}, DIAMOND, ppOUTSIDE},
        {"level with the top vertex", {0.5f, 1}, DIAMOND, ppOUTSIDE},
        {"run with sides apart", {1, 2}, STEP, ppINSIDE},
        {"on a run", {5, 2}, STEP, ppON_EDGE},
        {"run with sides alike", {1, 2}, U_SHAPE, ppINSIDE},
        {"in the notch", {3, 3}, U_SHAPE, ppOUTSIDE},
        {"right leg", {5, 3}, U_SHAPE, ppINSIDE},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(Place(c.p, c.polygon), c.eExpected) << c.pszName;

    // A flat polygon along the point's horizontal holds the span between its ends.
    const Points flat = {{0, 1}, {4, 1}, {8, 1.0005f}};
    EXPECT_EQ(Place({6, 1}, flat), ppINSIDE);
    EXPECT_EQ(Place({9, 1}, flat), ppOUTSIDE);
    EXPECT_EQ(Place({6, 2}, flat), ppOUTSIDE);

    const SRect2D bounds = {5, 0, 0, 5}; // a stated bounding rectangle is tested first
    EXPECT_EQ(PointInPolygon({7, 7}, SQUARE.data(), 4, &bounds), ppOUTSIDE);
    EXPECT_EQ(PointInPolygon({3, 3}, SQUARE.data(), 4, &bounds), ppINSIDE);
    EXPECT_EQ(PointInPolygon({3, 3}, nullptr, 0), ppOUTSIDE);
}

TEST(Geometry2DPolygon, SegmentCrossesPolygonIncludesTheClosingEdge)
{
    EXPECT_TRUE(SegmentCrossesPolygon({-5, 5}, {5, 5}, SQUARE.data(), 4));    // crosses x = 0, 3 -> 0
    EXPECT_TRUE(SegmentCrossesPolygon({10, 10}, {20, 20}, SQUARE.data(), 4)); // touches a vertex
    EXPECT_FALSE(SegmentCrossesPolygon({2, 2}, {8, 8}, SQUARE.data(), 4));
    EXPECT_FALSE(SegmentCrossesPolygon({2, 2}, {8, 8}, nullptr, 0));
}

TEST(Geometry2DPolygon, SelfCrossingsAreFoundAndOneLoopCut)
{
    EXPECT_FALSE(IsSelfIntersecting(SQUARE.data(), 4));
    EXPECT_FALSE(IsSelfIntersecting(U_SHAPE.data(), 8));
    const Points eight = {{0, 0}, {10, 11}, {10, 0}, {0, 11}};
    EXPECT_TRUE(IsSelfIntersecting(eight.data(), 4));

    CDynArray<SPoint2D> aCut(8);
    ASSERT_TRUE(CutSelfIntersection(eight.data(), 4, aCut));
    // Vertex 0, the crossing (5, 5.5) rounded to whole numbers, then the vertices after the
    // crossing edge.
    EXPECT_EQ(ToPoints(aCut), (Points{{0, 0}, {5, 6}, {0, 11}}));
    EXPECT_FALSE(CutSelfIntersection(SQUARE.data(), 4, aCut));
    EXPECT_EQ(aCut.GetSize(), 0);
}

TEST(Geometry2DPolygon, CleaningNormalisesAndDropsRedundantVertices)
{
    // Clockwise, starting mid-edge, with a repeated vertex and a vertex on a straight edge.
    const Points input = {{10, 5}, {10, 0}, {5, 0}, {0, 0}, {0, 0}, {0, 10}, {10, 10}};
    CDynArray<SPoint2D> aClean = CleanPolygon(input.data(), static_cast<int>(input.size()));
    // Counter-clockwise from the lowest vertex (the first of equal y in input order).
    const Points expected = {{10, 0}, {10, 10}, {0, 10}, {0, 0}};
    EXPECT_EQ(ToPoints(aClean), expected);

    Points polygon = {{0, 10}, {10, 10}, {10, 0}, {0, 0}};
    NormalizePolygonStart(polygon.data(), 4);
    EXPECT_EQ(polygon, (Points{{10, 0}, {10, 10}, {0, 10}, {0, 0}}));

    // Coincident vertices move apart by 0.1 along their bisectors; nothing else moves.
    Points twice = {{0, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}};
    SeparateCoincidentVertices(twice.data(), 5);
    EXPECT_EQ(twice[2], (SPoint2D{10, 10}));
    EXPECT_NEAR(std::hypot(twice[3].x - 10, twice[3].y - 10), 0.1f, 1e-5f);

    const SPoint2D bad[] = {{0, 0}, {std::numeric_limits<float>::quiet_NaN(), 1}, {1, 1}};
    EXPECT_EQ(CleanPolygon(bad, 3).GetSize(), 0);
}

TEST(Geometry2DPolygon, ConvexHullWrapsCounterClockwise)
{
    const Points points = {{0, 0}, {2, 0}, {2, 2}, {4, 4}, {0, 4}, {4, 0}, {1, 3}};
    CDynArray<SPoint2D> aHull = ConvexHull(points.data(), static_cast<int>(points.size()));
    // From the lowest point with the largest x; (2, 0) lies on a hull edge and is left out.
    EXPECT_EQ(ToPoints(aHull), (Points{{4, 0}, {4, 4}, {0, 4}, {0, 0}}));

    const Points triangle = {{0, 0}, {0, 5}, {5, 0}};
    EXPECT_EQ(ToPoints(ConvexHull(triangle.data(), 3)), (Points{{5, 0}, {0, 5}, {0, 0}}));
    EXPECT_EQ(ConvexHull(nullptr, 0).GetSize(), 0);
    const SPoint2D bad[] = {{0, 0}, {std::numeric_limits<float>::infinity(), 1}, {1, 1}};
    EXPECT_EQ(ConvexHull(bad, 3).GetSize(), 0);
}

TEST(Geometry2DPolygon, OffsetSquareGivesMiters)
{
    const float d = 1.5f;
    CDynArray<SPoint2D> aOut(8);
    ASSERT_TRUE(OffsetPolygon(true, SQUARE.data(), 4, d, aOut));
    // One miter per corner, starting with vertex 1, each d * sqrt(2) from its vertex.
    ASSERT_EQ(aOut.GetSize(), 4);
    const Points expected = {{11.5f, -1.5f}, {11.5f, 11.5f}, {-1.5f, 11.5f}, {-1.5f, -1.5f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(aOut[i].x, expected[i].x, 1e-4f) << i;
        EXPECT_NEAR(aOut[i].y, expected[i].y, 1e-4f) << i;
        EXPECT_NEAR(std::sqrt((aOut[i] - SQUARE[(i + 1) % 4]).LengthSq()), d * std::sqrt(2.0f), 1e-4f);
    }

    ASSERT_TRUE(OffsetPolygon(false, SQUARE.data(), 4, d, aOut));
    ASSERT_EQ(aOut.GetSize(), 4);
    EXPECT_NEAR(aOut[0].x, 8.5f, 1e-4f);
    EXPECT_NEAR(aOut[0].y, 1.5f, 1e-4f);

    // An outward offset by a negative distance lands inside: every vertex is refused.
    ASSERT_TRUE(OffsetPolygon(true, SQUARE.data(), 4, -1.0f, aOut));
    EXPECT_EQ(aOut.GetSize(), 0);
}

TEST(Geometry2DPolygon, OffsetBevelsASharpCorner)
{
    // An isosceles triangle, counter-clockwise, with a 50 degree apex at (0, 10): the miter there
    // would reach 1 / sin 25 = 2.37 d, past the 2 d limit. The 65 degree base corners stay mitred.
    const float fHalf = 25.0f / GEOM_DEGREES_PER_RADIAN;
    const Points triangle = {{-10 * std::sin(fHalf), 10 - 10 * std::cos(fHalf)},
                             {10 * std::sin(fHalf), 10 - 10 * std::cos(fHalf)},
                             {0, 10}};
    CDynArray<SPoint2D> aOut(8);
    ASSERT_TRUE(OffsetPolygon(true, triangle.data(), 3, 1.0f, aOut));
    ASSERT_EQ(aOut.GetSize(), 5); // base corner, three bevel points, base corner
    // The bevel's middle point lies d out along the apex's bisector.
    EXPECT_NEAR(aOut[2].x, 0.0f, 1e-4f);
    EXPECT_NEAR(aOut[2].y, 11.0f, 1e-4f);
    // Its outer points are the ends of the two shifted edges at the apex.
    EXPECT_NEAR(std::sqrt((aOut[1] - triangle[2]).LengthSq()), 1.0f, 1e-4f);
    EXPECT_NEAR(std::sqrt((aOut[3] - triangle[2]).LengthSq()), 1.0f, 1e-4f);
    for (int i = 0; i < aOut.GetSize(); ++i)
        EXPECT_EQ(Place(aOut[i], triangle), ppOUTSIDE) << i;

    EXPECT_FALSE(OffsetPolygon(true, triangle.data(), 2, 1.0f, aOut));
    EXPECT_FALSE(OffsetPolygon(true, triangle.data(), 3, std::numeric_limits<float>::infinity(), aOut));
    EXPECT_EQ(aOut.GetSize(), 0);
}

struct SClipCase
{
    const char* pszName;
    Points cutter;
    EClipResult eExpected;
    std::vector<Points> pieces;
};

TEST(Geometry2DPolygon, ClipPolygonTable)
{
    // A wall footprint 12 x 3, counter-clockwise.
    const Points wall = {{0, 0}, {12, 0}, {12, 3}, {0, 3}};
    const SClipCase aCases[] = {
        {"gate cut across",
         {{4, -3}, {8, -3}, {8, 6}, {4, 6}},
         cpPIECES,
         {{{0, 0}, {4, 0}, {4, 3}, {0, 3}}, {{8, 0}, {12, 0}, {12, 3}, {8, 3}}}},
        {"corner cut",
         {{10, 2}, {15, 2}, {15, 5}, {10, 5}},
         cpPIECES,
         {{{0, 0}, {12, 0}, {12, 2}, {10, 2}, {10, 3}, {0, 3}}}},
        {"hole", {{4, 1}, {6, 1}, {6, 2}, {4, 2}}, cpHOLE, {}},
        // In these two the centres of both outlines' bounds lie inside both outlines: only a vertex
        // tells which outline holds the other.
        {"covered", {{-1, -1}, {13, -1}, {13, 4}, {-1, 4}}, cpCOVERED, {}},
        {"hole at the centre", {{5, 1}, {7, 1}, {7, 2}, {5, 2}}, cpHOLE, {}},
        {"apart", {{20, 20}, {30, 20}, {30, 30}}, cpAPART, {}},
        {"empty cutter", {}, cpAPART, {}},
        {"non-finite cutter", {{4, -3}, {std::numeric_limits<float>::quiet_NaN(), -3}, {8, 6}}, cpAPART, {}},
    };
    for (const SClipCase& c : aCases)
    {
        CPolygonList aPieces;
        aPieces.emplace_back(4); // whatever the output held is replaced
        EXPECT_EQ(ClipPolygon(wall.data(), 4, c.cutter.data(), static_cast<int>(c.cutter.size()), aPieces),
                  c.eExpected)
            << c.pszName;
        ASSERT_EQ(aPieces.size(), c.pieces.size()) << c.pszName;
        for (size_t i = 0; i < aPieces.size(); ++i)
            EXPECT_EQ(ToPoints(aPieces[i]), c.pieces[i]) << c.pszName << " piece " << i;
    }
}
} // namespace

namespace
{
// A comb of nTeeth thin teeth standing on a back along x (bUpright), or lying on one along y.
Points Comb(int nTeeth, bool bUpright)
{
    Points comb;
    for (int i = 0; i < nTeeth; ++i)
    {
        float x = static_cast<float>(i) * 2.0f;
        comb.push_back({x, 0});
        comb.push_back({x, 100});
        comb.push_back({x + 1, 100});
        comb.push_back({x + 1, 0.5f});
    }
    comb.push_back({static_cast<float>(nTeeth) * 2.0f, -1});
    comb.push_back({0, -1});
    if (bUpright)
        std::reverse(comb.begin(), comb.end()); // counter-clockwise
    else
        for (SPoint2D& p : comb)
            p = {p.y, p.x}; // mirrored across x = y: counter-clockwise already
    return comb;
}

TEST(Geometry2DPolygon, ClipPolygonRefusesOutlinesNoFootprintHas)
{
    // Two combs across each other cross some 20000 times: refused, not walked.
    const Points across = Comb(50, true), along = Comb(50, false);
    CPolygonList aPieces;
    EXPECT_EQ(ClipPolygon(across.data(), static_cast<int>(across.size()), along.data(),
                          static_cast<int>(along.size()), aPieces),
              cpAPART);
    EXPECT_TRUE(aPieces.empty());

    const Points huge = Comb(300, true);
    const Points gate = {{4, -3}, {8, -3}, {8, 200}, {4, 200}};
    EXPECT_EQ(ClipPolygon(huge.data(), static_cast<int>(huge.size()), gate.data(), 4, aPieces), cpAPART);

    // A comb of ordinary size is clipped: the gate takes two teeth and splits the back.
    const Points small = Comb(6, true);
    EXPECT_EQ(ClipPolygon(small.data(), static_cast<int>(small.size()), gate.data(), 4, aPieces), cpPIECES);
    ASSERT_EQ(aPieces.size(), 2u);
    for (const CDynArray<SPoint2D>& aPiece : aPieces)
    {
        SRect2D bounds = BoundingRectOfPoints(aPiece.GetData(), aPiece.GetSize());
        EXPECT_TRUE(bounds.right <= 4.0f || bounds.left >= 8.0f) << bounds;
    }
}
} // namespace

namespace
{
float SignedArea(const SPoint2D* pPoints, int nCount)
{
    float fTwice = 0.0f;
    for (int i = 0; i < nCount; ++i)
        fTwice += pPoints[i].Cross(pPoints[(i + 1) % nCount]);
    return fTwice / 2.0f;
}

Points RectOutline(const SRect2D& r)
{
    return {{r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}, {r.left, r.top}};
}

TEST(Geometry2DPolygon, ClipPolygonKeepsWhatLiesOutsideTheCutter)
{
    // Outlines on a small whole-number grid, so shared edges, shared corners and touching sides
    // come up often. Sample points between the grid lines must lie in exactly one piece when they
    // lie in the subject and not in the cutter, and in none otherwise.
    std::mt19937 rng(101);
    std::uniform_int_distribution<int> coord(0, 6);
    auto randomRect = [&]
    {
        int x0 = coord(rng), x1 = coord(rng), y0 = coord(rng), y1 = coord(rng);
        if (x0 == x1)
            ++x1;
        if (y0 == y1)
            ++y1;
        return SRect2D{static_cast<float>(std::max(y0, y1)), static_cast<float>(std::min(x0, x1)),
                       static_cast<float>(std::min(y0, y1)), static_cast<float>(std::max(x0, x1))};
    };
    for (int nCase = 0; nCase < 3000; ++nCase)
    {
        const SRect2D s = randomRect(), c = randomRect();
        Points subject = RectOutline(s);
        // Every other case an L: the top right quarter of the rectangle is taken away.
        if (nCase % 2 == 1 && s.right - s.left >= 2 && s.top - s.bottom >= 2)
        {
            float fMidX = std::floor((s.left + s.right) / 2), fMidY = std::floor((s.bottom + s.top) / 2);
            subject = {{s.left, s.bottom}, {s.right, s.bottom}, {s.right, fMidY},
                       {fMidX, fMidY},     {fMidX, s.top},      {s.left, s.top}};
        }
        const Points cutter = RectOutline(c);
        const int nSubject = static_cast<int>(subject.size());

        CPolygonList aPieces;
        EClipResult eResult = ClipPolygon(subject.data(), nSubject, cutter.data(), 4, aPieces);
        for (const CDynArray<SPoint2D>& aPiece : aPieces)
            EXPECT_GT(SignedArea(aPiece.GetData(), aPiece.GetSize()), 0.0f) << "piece not counter-clockwise";
        for (float y = 0.25f; y < 7.0f; y += 0.5f)
            for (float x = 0.25f; x < 7.0f; x += 0.5f)
            {
                bool bInSubject = Place({x, y}, subject) == ppINSIDE;
                bool bInCutter = Place({x, y}, cutter) == ppINSIDE;
                int nInPieces = 0;
                for (const CDynArray<SPoint2D>& aPiece : aPieces)
                    nInPieces +=
                        PointInPolygon({x, y}, aPiece.GetData(), aPiece.GetSize()) == ppINSIDE ? 1 : 0;
                if (eResult == cpPIECES)
                {
                    EXPECT_EQ(nInPieces, bInSubject && !bInCutter ? 1 : 0) << x << ", " << y;
                }
                else if (eResult == cpCOVERED)
                {
                    EXPECT_FALSE(bInSubject && !bInCutter) << x << ", " << y;
                }
                else if (eResult == cpAPART)
                {
                    EXPECT_FALSE(bInSubject && bInCutter) << x << ", " << y;
                }
                else if (bInCutter)
                {
                    EXPECT_TRUE(bInSubject) << x << ", " << y;
                }
            }
        if (HasFailure())
        {
            ADD_FAILURE() << "subject " << ::testing::PrintToString(subject) << " cutter " << c << " code "
                          << eResult;
            return;
        }
    }
}
} // namespace
