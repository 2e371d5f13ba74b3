#pragma once

// Set-ups shared by the movement tests and benchmarks: the started sample game with a clear, flat
// square of ground at the map's corner, an L-shaped wall standing on it, shapes of our own for a
// unit (a disc of a chosen radius, or a footprint of one or more polygons), and a deck: a ramp,
// whose walkable surface rises from the ground at its low end to 4 at its high end.
//
// The square is 64 x 64 m from (0, 0): the height field under it is swapped for a flat one of
// 1 m cells at height 0 (a test may raise single nodes), and the scene's things standing on it are
// taken out of the world, so a test sees only what it puts there.

#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "core/Geometry2D.h"
#include "core/SBoundingBox.h"
#include "support/TestHeightField.h"
#include "support/UnitTestGame.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace MovementFixtures
{
using CPolygon = std::vector<SPoint2D>;

// The clear square's side in metres and its cells.
constexpr float SQUARE_SIDE = 64.0f;
constexpr int SQUARE_CELLS = 64;

// The L wall: a leg along x at y = 40 from x = 16 to 40, then a leg along y at x = 38.5 from
// y = 38.5 down to 14.5, each of two 12 x 3 "TestWall" pieces. Its inside corner is at
// (37, 38.5); a unit at (20, 20) reaches (44, 44) only round the wall's ends.
constexpr float L_WALL_Y = 40.0f;
constexpr float L_WALL_X = 38.5f;

// A square polygon counter-clockwise from its lower left corner.
inline CPolygon Square(float cx, float cy, float fHalf)
{
    return {{cx - fHalf, cy - fHalf},
            {cx + fHalf, cy - fHalf},
            {cx + fHalf, cy + fHalf},
            {cx - fHalf, cy + fHalf}};
}

// An axis-aligned rectangle polygon counter-clockwise from its lower left corner.
inline CPolygon Box(float fLeft, float fBottom, float fRight, float fTop)
{
    return {{fLeft, fBottom}, {fRight, fBottom}, {fRight, fTop}, {fLeft, fTop}};
}

// The rectangle record of the same box (top, left, bottom, right).
inline SRect2D Rect(float fLeft, float fBottom, float fRight, float fTop)
{
    return SRect2D{fTop, fLeft, fBottom, fRight};
}

// A row of a disc-against-shape table: where the disc is, its centre and radius, and the answer.
struct SDiscCase
{
    const char* pszWhere;
    SPoint2D c;
    float r;
    bool bOverlaps;
};

// The entity becomes polygonal with exactly these polygons (world coordinates) as its footprint,
// kept until the entity moves or changes its model; call it after placing the entity.
inline void SetFootprint(CEntity& entity, std::initializer_list<CPolygon> polygons)
{
    SEntityFootprint& footprint = entity.m_Footprint;
    footprint.RemoveAll();
    for (const CPolygon& polygon : polygons)
    {
        for (const SPoint2D& p : polygon)
            footprint.aPoints.Add(p);
        footprint.aCounts.Add(static_cast<int32_t>(polygon.size()));
    }
    // The polygon pointers go in after every point, so the point array no longer moves.
    int nAt = 0;
    for (int i = 0; i < footprint.aCounts.GetSize(); ++i)
    {
        footprint.aPolygons.Add(footprint.aPoints.GetData() + nAt);
        nAt += footprint.aCounts[i];
    }
    footprint.rcBounds =
        nAt > 0 ? BoundingRectOfPoints(footprint.aPoints.GetData(), nAt) : SRect2D{0.0f, 0.0f, 0.0f, 0.0f};
    entity.m_nFootprintBuiltRevision = entity.m_nFootprintRevision;
    entity.m_bExplicitRadius = 0;
}

// The entity becomes round: a disc of the radius around its position.
inline void MakeRound(CEntity& entity, float fRadius)
{
    entity.m_bExplicitRadius = 1;
    entity.m_fRadius = fRadius;
}

// The orientation of a thing turned fDegrees about the vertical from the x axis.
inline CMatrix3 Heading(float fDegrees)
{
    const float fRadians = fDegrees * 0.017453292f;
    const float c = std::cos(fRadians), s = std::sin(fRadians);
    CMatrix3 m;
    m.SetRow(0, CVector3(c, s, 0.0f));
    m.SetRow(1, CVector3(-s, c, 0.0f));
    m.SetRow(2, CVector3(0.0f, 0.0f, 1.0f));
    return m;
}

// The started game with the clear flat square.
class CMovementWorld
{
public:
    CMovementWorld() : m_Flat(SQUARE_CELLS, SQUARE_SIDE / SQUARE_CELLS, FlatMetres())
    {
        if (m_Game.Started())
            ClearSquare();
    }
    bool Started() const { return m_Game.Started(); }

    // A thing of the type standing on the ground at (x, y), turned by fHeading degrees, for the
    // player; null when it cannot be made.
    CEntity* Spawn(const char* pszType, int nPlayer, float x, float y, float fHeading = 0.0f)
    {
        return SpawnEntityByName(pszType, nPlayer, CEntity::OnGround(CVector3(x, y, 0.0f)), Heading(fHeading),
                                 false, false, true, false, false);
    }
    // The four pieces of the L wall (see L_WALL_X and L_WALL_Y), in the AI map.
    std::vector<CEntity*> BuildLWall()
    {
        return {Spawn("TestWall", -1, 22.0f, L_WALL_Y), Spawn("TestWall", -1, 34.0f, L_WALL_Y),
                Spawn("TestWall", -1, L_WALL_X, 32.5f, 90.0f), Spawn("TestWall", -1, L_WALL_X, 20.5f, 90.0f)};
    }
    // A deck: a 12 x 3 "TestRamp" along its heading, centred at (x, y); its surface is at the
    // ground at the low end (6 behind the centre) and 4 at the high end (6 ahead).
    CEntity* SpawnDeck(float x, float y, float fHeading = 0.0f)
    {
        return Spawn("TestRamp", -1, x, y, fHeading);
    }
    // Raises the flat ground's node (x, y) (whole metres inside the square) to fMetres.
    void SetGroundNode(int x, int y, float fMetres)
    {
        m_Flat.m_aHeights[static_cast<size_t>(y * (SQUARE_CELLS + 1) + x)] =
            static_cast<int16_t>(std::lround(fMetres / CTestHeightField::HEIGHT_SCALE));
    }

    CUnitTestGame m_Game;
    CTestHeightField m_Flat;

private:
    static std::vector<float> FlatMetres()
    {
        return std::vector<float>(static_cast<size_t>((SQUARE_CELLS + 1) * (SQUARE_CELLS + 1)), 0.0f);
    }
    // Takes the scene's entities on the square out of the world (collected first: a removal must
    // not run inside the query).
    void ClearSquare()
    {
        SBoundingBox box;
        box.m_vMin = CVector3(-4.0f, -4.0f, -1000.0f);
        box.m_vMax = CVector3(SQUARE_SIDE + 4.0f, SQUARE_SIDE + 4.0f, 1000.0f);
        std::vector<CThing*> aFound;
        {
            CThingQuery query(box, GRID_KEY_MAIN);
            while (CThing* pThing = query.Next(cbENTITY))
                if (pThing->m_pParent == nullptr)
                    aFound.push_back(pThing);
        }
        for (CThing* pThing : aFound)
            if (!pThing->IsRemoved())
                pThing->RemoveFromWorld();
    }
};
} // namespace MovementFixtures
