// The avoidance advice: a free way, room on both sides, a gap blocked both ways, the sign rule of a
// bypass point straight ahead, the per-record bypass points, and the bound on the search's rounds.

#include "movement/Avoidance.h"

#include "movement/AvoidanceChain.h"
#include "movement/MovementFixtures.h"
#include "things/CRefCounted.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace MovementFixtures;

namespace
{
constexpr float UNIT_RADIUS = 0.5f;
constexpr float LOOK = 5.0f;

class Avoidance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_World.Started());
        m_pUnit = m_World.Spawn("Aldor_Knight", 1, 10.0f, 10.0f);
        ASSERT_NE(m_pUnit, nullptr);
        MakeRound(*m_pUnit, UNIT_RADIUS);
    }
    void TearDown() override
    {
        for (SNearObstacle& record : m_aObstacles)
            ReleaseRef(record.m_pEntity);
        m_aObstacles.RemoveAll();
    }

    void AddRect(float fLeft, float fBottom, float fRight, float fTop)
    {
        SNearObstacle record;
        record.m_Rect = Rect(fLeft, fBottom, fRight, fTop);
        m_aObstacles.Add(record);
    }
    // A round or polygonal entity of our own shape (no AI) as a record.
    CEntity* AddEntity(float x, float y)
    {
        CEntity* pEntity = m_World.Spawn("TestRock", -1, x, y);
        EXPECT_NE(pEntity, nullptr);
        if (pEntity == nullptr)
            return nullptr;
        SNearObstacle record;
        record.m_pEntity = pEntity;
        AddRefTo(pEntity);
        m_aObstacles.Add(record);
        return pEntity;
    }
    SAvoidance Advise(float fHeading = 0.0f, float fLook = LOOK)
    {
        return ComputeAvoidanceAdvice(m_pUnit, Position(), fLook, fHeading, nullptr, m_aObstacles, nullptr,
                                      -1);
    }
    SPoint2D Position() const { return SPoint2D{m_pUnit->m_vOrigin.x, m_pUnit->m_vOrigin.y}; }

    CMovementWorld m_World;
    CEntity* m_pUnit = nullptr;
    CDynArray<SNearObstacle> m_aObstacles{10};
};

TEST_F(Avoidance, NothingToAvoidWithoutAUnitALookOrAnythingNear)
{
    AddRect(11.0f, 9.0f, 12.0f, 11.0f); // straight ahead
    EXPECT_EQ(
        ComputeAvoidanceAdvice(nullptr, Position(), LOOK, 0.0f, nullptr, m_aObstacles, nullptr, -1).m_nKind,
        avNOTHING);
    const float afLooks[] = {0.0f, 0.05f, 0.0999f, -5.0f, std::nanf("")};
    for (float fLook : afLooks)
        EXPECT_EQ(Advise(0.0f, fLook).m_nKind, avNOTHING) << fLook;
    m_aObstacles.RemoveAll();
    EXPECT_EQ(Advise().m_nKind, avNOTHING);
}

TEST_F(Avoidance, AFreeCorridorGivesNothingWhateverTheListHolds)
{
    AddRect(11.0f, 12.0f, 14.0f, 13.0f); // beside the corridor on the left
    AddRect(11.0f, 7.0f, 14.0f, 8.0f);   // and on the right
    AddRect(4.0f, 9.0f, 9.0f, 11.0f);    // behind
    AddRect(16.0f, 9.0f, 17.0f, 11.0f);  // past its end
    const SAvoidance advice = Advise();
    EXPECT_EQ(advice.m_nKind, avNOTHING);
    EXPECT_EQ(advice.m_fAngleA, 0.0f);
    EXPECT_EQ(advice.m_fAngleB, 0.0f);
    // Turned round, the one behind blocks.
    EXPECT_NE(Advise(180.0f).m_nKind, avNOTHING);
}

TEST_F(Avoidance, AnObstacleAheadWithRoomOnBothSidesGivesBothAngles)
{
    struct SCase
    {
        const char* pszShape;
        float fHeading;
    };
    const SCase aCases[] = {
        {"rect", 0.0f}, {"disc", 0.0f}, {"polygon", 0.0f}, {"disc", 90.0f}, {"polygon", 225.0f}};
    for (const SCase& c : aCases)
    {
        TearDown();
        const float fRadians = c.fHeading * 0.017453292f;
        const SPoint2D vAhead{10.0f + 3.0f * std::cos(fRadians), 10.0f + 3.0f * std::sin(fRadians)};
        if (std::string(c.pszShape) == "rect")
            AddRect(vAhead.x - 0.5f, vAhead.y - 0.5f, vAhead.x + 0.5f, vAhead.y + 0.5f);
        else if (CEntity* pEntity = AddEntity(vAhead.x, vAhead.y))
        {
            if (std::string(c.pszShape) == "disc")
                MakeRound(*pEntity, 0.5f);
            else
                SetFootprint(*pEntity, {Square(vAhead.x, vAhead.y, 0.5f)});
        }
        const SAvoidance advice = Advise(c.fHeading);
        EXPECT_EQ(advice.m_nKind, avBOTH_SIDES) << c.pszShape << " " << c.fHeading;
        EXPECT_LT(advice.m_fAngleB, 0.0f) << c.pszShape << " " << c.fHeading;
        EXPECT_GT(advice.m_fAngleA, 0.0f) << c.pszShape << " " << c.fHeading;
        EXPECT_LT(advice.m_fAngleA, 90.0f) << c.pszShape << " " << c.fHeading;
        EXPECT_GT(advice.m_fAngleB, -90.0f) << c.pszShape << " " << c.fHeading;
        // The points lie at the look distance on their sides of the heading.
        const SPoint2D vDirection{std::cos(fRadians), std::sin(fRadians)};
        EXPECT_NEAR(std::sqrt((advice.m_vPointA - Position()).LengthSq()), LOOK, 1e-3f);
        EXPECT_GT(vDirection.Cross(advice.m_vPointA - Position()), 0.0f) << c.pszShape;
        EXPECT_LT(vDirection.Cross(advice.m_vPointB - Position()), 0.0f) << c.pszShape;
    }
}

TEST_F(Avoidance, ANarrowGapBlockedOnBothSidesGivesBlocked)
{
    // Both walls reach into the unit's disc, so neither has a corner to pass: each side's bypass
    // point is the goal mirrored behind the unit. Side B then lies straight behind (s = -0, on side
    // A's side): it fails; side A's corridor behind meets the other wall, whose mirror lies straight
    // ahead (s = +0, side B's side): it fails too.
    AddRect(5.0f, 10.4f, 20.0f, 11.0f);
    AddRect(5.0f, 9.0f, 20.0f, 9.6f);
    const SAvoidance advice = Advise();
    EXPECT_EQ(advice.m_nKind, avBLOCKED);
    EXPECT_EQ(advice.m_fAngleA, 0.0f);
    EXPECT_EQ(advice.m_fAngleB, 0.0f);
}

TEST(AvoidancePoint, EachKindOfRecordIsPassedOnTheAskedSideOrMirrored)
{
    const SPoint2D P{10.0f, 10.0f};
    const SPoint2D G{15.0f, 10.0f};
    const SPoint2D vMirror{5.0f, 10.0f};
    struct SCase
    {
        SRect2D rect;
        int nSide;
        bool bMirror;
    };
    const SCase aCases[] = {
        {Rect(12.0f, 9.5f, 13.0f, 10.5f), 1, false}, {Rect(12.0f, 9.5f, 13.0f, 10.5f), 0, false},
        {Rect(12.0f, 9.5f, 13.0f, 10.5f), 2, false}, // any side but 1 is side B
        {Rect(10.2f, 9.0f, 13.0f, 11.0f), 1, true},  // the disc reaches it: no corner to pass
        {Rect(10.2f, 9.0f, 13.0f, 11.0f), 0, true},
    };
    for (const SCase& c : aCases)
    {
        SNearObstacle record;
        record.m_Rect = c.rect;
        const SPoint2D vOut = GetAvoidancePoint(record, 0, P, G, UNIT_RADIUS, LOOK, 1.0f / LOOK, c.nSide);
        if (c.bMirror)
        {
            EXPECT_EQ(vOut, vMirror) << c.nSide;
            continue;
        }
        EXPECT_NEAR(std::sqrt((vOut - P).LengthSq()), LOOK, 1e-3f);
        const float fCross = (G - P).Cross(vOut - P);
        if (c.nSide == 1)
            EXPECT_GT(fCross, 0.0f);
        else
            EXPECT_LT(fCross, 0.0f);
    }
}

TEST_F(Avoidance, AWayOnlyStraightBackIsNoWay)
{
    // Only the wall on the left reaches into the unit's disc: side B fails at once (its mirrored
    // point lies straight behind, s = -0), and side A finds the way straight back free, half a
    // turn away. Neither side is usable, and no failure marker is left as an angle.
    AddRect(5.0f, 10.4f, 20.0f, 11.0f);
    const SAvoidance advice = Advise();
    EXPECT_EQ(advice.m_nKind, avBLOCKED);
    EXPECT_EQ(advice.m_fAngleA, 0.0f);
    EXPECT_EQ(advice.m_fAngleB, 0.0f);
}

TEST_F(Avoidance, EntityRecordsArePassedByTheirShapeOrMirrored)
{
    const SPoint2D P = Position();
    const SPoint2D G = P + SPoint2D{LOOK, 0.0f};
    const SPoint2D vMirror = P - SPoint2D{LOOK, 0.0f};
    CEntity* pEntity = AddEntity(13.0f, 10.0f);
    ASSERT_NE(pEntity, nullptr);
    const SNearObstacle& record = m_aObstacles[0];

    MakeRound(*pEntity, 1.0f);
    SPoint2D vLeft = GetAvoidancePoint(record, 0, P, G, UNIT_RADIUS, LOOK, 1.0f / LOOK, 1);
    // The tangent past the disc grown by the unit's radius: 1.5 from its centre.
    const SPoint2D vDirection = (vLeft - P) * (1.0f / LOOK);
    EXPECT_NEAR(std::fabs(vDirection.Cross(SPoint2D{3.0f, 0.0f})), 1.5f, 1e-3f);
    EXPECT_GT(vLeft.y, P.y);

    // Inside the disc of the unit's radius: mirrored.
    pEntity->m_vOrigin.x = 10.2f;
    EXPECT_EQ(GetAvoidancePoint(record, 0, P, G, UNIT_RADIUS, LOOK, 1.0f / LOOK, 1), vMirror);
    pEntity->m_vOrigin.x = 13.0f;

    SetFootprint(*pEntity, {Square(13.0f, 9.0f, 0.5f), Square(13.0f, 10.5f, 0.5f)});
    const SPoint2D vRight = GetAvoidancePoint(record, 1, P, G, UNIT_RADIUS, LOOK, 1.0f / LOOK, 0);
    EXPECT_LT(vRight.y, P.y);
    EXPECT_NEAR(std::sqrt((vRight - P).LengthSq()), LOOK, 1e-3f);
    // A polygon index the footprint does not have passes nothing.
    const int anBad[] = {-1, 2, 1000};
    for (int nPolygon : anBad)
        EXPECT_EQ(GetAvoidancePoint(record, nPolygon, P, G, UNIT_RADIUS, LOOK, 1.0f / LOOK, 0), vMirror)
            << nPolygon;
}

// Side B needs as many rounds as the chain has links (AvoidanceChain.h).
using AvoidanceRounds = Avoidance;

TEST_F(AvoidanceRounds, BothSidesShareTenThousandRoundsAndAnUnfinishedSideKeepsAngleZero)
{
    BuildBypassChain(m_aObstacles, Position(), UNIT_RADIUS, 100.0f, AVOIDANCE_MAX_ROUNDS);
    SAvoidance advice = Advise(0.0f, 100.0f);
    // Side B finishes in its 10000th round; side A has no round left.
    EXPECT_EQ(advice.m_nKind, avBOTH_SIDES);
    EXPECT_LT(advice.m_fAngleB, -1.0f);
    EXPECT_GT(advice.m_fAngleB, -90.0f);
    EXPECT_EQ(advice.m_fAngleA, 0.0f);

    TearDown();
    BuildBypassChain(m_aObstacles, Position(), UNIT_RADIUS, 100.0f, AVOIDANCE_MAX_ROUNDS + 1);
    advice = Advise(0.0f, 100.0f);
    EXPECT_EQ(advice.m_nKind, avBOTH_SIDES);
    EXPECT_EQ(advice.m_fAngleB, 0.0f);
    EXPECT_EQ(advice.m_fAngleA, 0.0f);
}
} // namespace
