// Placement and heights: a unit on flat ground, aligned to a slope as a Spider or a Horse at every
// heading (90 and 270 included), on a deck whose surface may lie below the ground, off the deck,
// towers that never ride a surface, flyers held at their altitude (an unmanned flying machine on
// the ground), a flyer's height above the ground under and ahead of it, and the climb speed.

#include "core/CMatrix3.h"
#include "navigation/CEntityContourMaps.h"
#include "render/CModel.h"
#include "unitai/AnimPlaceTestGame.h"
#include "units/UnitClasses.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using MovementFixtures::SQUARE_CELLS;

// Checks where CAICinematic puts a unit and how it turns it, by shaping the ground or spawning a
// deck and then passing points straight to the placement methods. A wanted point goes in; the
// ground or deck height lands in the unit's own position, while the returned position is shifted
// by the model's base offset and the matrix rows give forward, side and up. Ground nodes must be
// set before the call that reads them. The determinant tells a turn, +1, from a mirror, -1, which
// checks on lengths and right angles alone would miss.
float Determinant(const CMatrix3& m)
{
    const CVector3 a = m.GetRow(0), b = m.GetRow(1), c = m.GetRow(2);
    return a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
}

// The vectors compared here have a length near 1, so a result of 0 within the tolerance means that
// they are at right angles.
float Dot(const CVector3& a, const CVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

class UnitPlacement : public CAnimPlaceTestGame
{
protected:
    // The ground rises by fRise per metre along x over the whole square.
    void TiltSquareAlongX(float fRise)
    {
        // A row of cells has one node more than it has cells, hence the inclusive end. With a rise
        // of 0.5 the node at x = 20 lies at 10, the height the slope test expects.
        for (int y = 0; y <= SQUARE_CELLS; ++y)
            for (int x = 0; x <= SQUARE_CELLS; ++x)
                m_World.SetGroundNode(x, y, fRise * static_cast<float>(x));
    }
    // Both corners are included, so 13 to 16 raises four columns of nodes. A point has its full
    // height only when the nodes around it are all raised, as at x = 14.5.
    void RaiseGround(int x0, int y0, int x1, int y1, float fMetres)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                m_World.SetGroundNode(x, y, fMetres);
    }
};

TEST_F(UnitPlacement, OnFlatGroundAUnitStandsUprightOnTheGround)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 20.0f, 20.0f);
    ASSERT_NE(pKnight, nullptr);
    CAICinematic& ai = AI(pKnight);
    ai.m_Unit.SetDirection(30.0f);
    CVector3 vPosition;
    CMatrix3 mOrientation;
    // The height passed in, 5, is not used: the unit's own position ends at the ground, 0. The
    // returned position is for the model's origin and lies lower by the base offset.
    ai.ComputePlacement(CVector3(21.0f, 22.0f, 5.0f), vPosition, &mOrientation);
    const float fBase = pKnight->GetCurrentModel()->GetBaseOffset();
    EXPECT_FLOAT_EQ(ai.m_vPosition.z, 0.0f);
    EXPECT_FLOAT_EQ(vPosition.x, 21.0f);
    EXPECT_FLOAT_EQ(vPosition.y, 22.0f);
    EXPECT_FLOAT_EQ(vPosition.z, -fBase);
    CMatrix3 mExpected;
    // SetRotationZ takes radians, so 30 degrees is about 0.5236.
    mExpected.SetRotationZ(30.0f * 0.017453292f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(mOrientation.GetRow(i).x, mExpected.GetRow(i).x, 1e-5f) << i;
        EXPECT_NEAR(mOrientation.GetRow(i).y, mExpected.GetRow(i).y, 1e-5f) << i;
        EXPECT_NEAR(mOrientation.GetRow(i).z, mExpected.GetRow(i).z, 1e-5f) << i;
    }
    EXPECT_NEAR(ai.m_vUp.z, 1.0f, 1e-6f);
}

TEST_F(UnitPlacement, ASpiderLeansWithTheSlopeAndAHorseOnlyPitchesAtEveryHeading)
{
    TiltSquareAlongX(0.5f);
    CEntity* pKnight = Spawn("Aldor_Knight", 20.0f, 20.0f);
    ASSERT_NE(pKnight, nullptr);
    CAICinematic& ai = AI(pKnight);
    const float fBase = pKnight->GetCurrentModel()->GetBaseOffset();
    // The plane z = 0.5 x has the normal (-0.5, 0, 1) / |...|.
    const CVector3 vNormal(-0.4472136f, 0.0f, 0.8944272f);

    // Kind 1 leans fully with the ground, kind 2 pitches along its heading but does not roll.
    for (const int nKind : {1, 2})
    {
        // At 90 and 270 the cosine is 0 and the forward vector has no x part, so a tilt worked out
        // by dividing by it would break down there.
        for (const float fHeading : {0.0f, 45.0f, 90.0f, 135.0f, 180.0f, 270.0f, 300.0f})
        {
            ai.m_Values.m_nSetAtNormale = nKind;
            ai.m_Unit.SetDirection(fHeading);
            CVector3 vPosition;
            CMatrix3 m;
            ai.ComputePlacement(CVector3(20.0f, 20.0f, 0.0f), vPosition, &m);
            SCOPED_TRACE(testing::Message() << (nKind == 1 ? "Spider" : "Horse") << " heading " << fHeading);
            EXPECT_NEAR(ai.m_vPosition.z, 10.0f, 1e-3f);
            const CVector3 f = m.GetRow(0), side = m.GetRow(1), up = m.GetRow(2);
            // Forward runs along the heading across the ground, also at 90 and 270.
            const float c = std::cos(fHeading * 0.017453292f), s = std::sin(fHeading * 0.017453292f);
            // Forward also climbs, so its flat part is shorter than 1 and is scaled before it is
            // compared with the heading. At heading 0 forward is about (0.894, 0, 0.447), and
            // 0.894 / 0.894 gives the expected cosine of 1.
            const float fFlat = std::sqrt(f.x * f.x + f.y * f.y);
            ASSERT_GT(fFlat, 0.0f);
            EXPECT_NEAR(f.x / fFlat, c, 1e-4f);
            EXPECT_NEAR(f.y / fFlat, s, 1e-4f);
            // Forward must lie in the slope for both kinds. At heading 0 this is 0.894 * -0.447 +
            // 0.447 * 0.894 = 0.
            EXPECT_NEAR(Dot(f, vNormal), 0.0f, 1e-4f);
            EXPECT_NEAR(f.Length(), 1.0f, 1e-4f);
            EXPECT_NEAR(Determinant(m), 1.0f, 1e-3f) << "a turn, never a mirror";
            EXPECT_NEAR(Dot(up, f), 0.0f, 1e-4f);
            EXPECT_NEAR(Dot(side, f), 0.0f, 1e-4f);
            if (nKind == 1)
            {
                EXPECT_NEAR(up.x, vNormal.x, 1e-4f);
                EXPECT_NEAR(up.z, vNormal.z, 1e-4f);
            }
            else
            {
                EXPECT_NEAR(side.z, 0.0f, 1e-5f) << "a horse never rolls";
            }
            // The model's foot goes down its own up axis by the base offset.
            EXPECT_NEAR(vPosition.x, 20.0f - up.x * fBase, 1e-4f);
            // The offset follows the tilted up axis and not the world's vertical. For a spider
            // up.x is -0.447, so the model also moves along x, by 0.447 of the offset.
            EXPECT_NEAR(vPosition.z, 10.0f - up.z * fBase, 1e-3f);
        }
    }

    // Across the slope (heading 90) the horse stands straight up, the spider leans.
    ai.m_Unit.SetDirection(90.0f);
    CVector3 vPosition;
    CMatrix3 m;
    // Heading 90 runs along y, where the plane z = 0.5 x does not rise. The horse has nothing to
    // pitch against, while the spider keeps the normal's z of 0.894 at any heading.
    ai.m_Values.m_nSetAtNormale = 2;
    ai.ComputePlacement(CVector3(20.0f, 20.0f, 0.0f), vPosition, &m);
    EXPECT_NEAR(m.GetRow(2).z, 1.0f, 1e-5f);
    EXPECT_NEAR(m.GetRow(0).y, 1.0f, 1e-5f);
    ai.m_Unit.SetDirection(270.0f);
    ai.ComputePlacement(CVector3(20.0f, 20.0f, 0.0f), vPosition, &m);
    EXPECT_NEAR(m.GetRow(0).y, -1.0f, 1e-5f);
    ai.m_Values.m_nSetAtNormale = 1;
    ai.ComputePlacement(CVector3(20.0f, 20.0f, 0.0f), vPosition, &m);
    EXPECT_NEAR(m.GetRow(2).z, vNormal.z, 1e-4f);
}

TEST_F(UnitPlacement, ADeckCarriesTheUnitButNeverSinksItBelowTheGround)
{
    CEntity* pDeck = m_World.SpawnDeck(20.0f, 20.0f);
    // The knight is spawned away from the deck. The points tested are passed to ComputePlacement,
    // so it never has to walk there.
    CEntity* pKnight = Spawn("Aldor_Knight", 44.0f, 44.0f);
    ASSERT_TRUE(pDeck != nullptr && pKnight != nullptr);
    ASSERT_NE(pDeck->m_pContourMaps, nullptr);
    ASSERT_GT(pDeck->m_pContourMaps->GetMapCount(), 0u);
    // The ramp's low end lies under raised ground.
    RaiseGround(13, 17, 16, 23, 1.0f);
    CAICinematic& ai = AI(pKnight);
    ai.SetWalkOnEntity(pDeck, 0);
    ASSERT_EQ(ai.m_WalkOnEntity.Get(), pDeck);

    CVector3 vPosition;
    // The orientation may be null when only the position is wanted.
    ai.ComputePlacement(CVector3(25.0f, 20.0f, 0.0f), vPosition, nullptr);
    EXPECT_GT(ai.m_vPosition.z, 3.0f) << "high on the ramp";
    EXPECT_LT(ai.m_vPosition.z, 4.01f);
    // The higher of deck surface and ground wins. The raised ground gives 1 here, and the unit
    // still keeps its hold on the deck, since it is within the surface.
    ai.ComputePlacement(CVector3(14.5f, 20.0f, 0.0f), vPosition, nullptr);
    EXPECT_FLOAT_EQ(ai.m_vPosition.z, 1.0f) << "the surface there is lower than the ground";
    EXPECT_EQ(ai.m_WalkOnEntity.Get(), pDeck);

    // Off the ramp, with nothing under the unit: the ground, and the deck is let go.
    ai.ComputePlacement(CVector3(44.0f, 44.0f, 0.0f), vPosition, nullptr);
    EXPECT_FLOAT_EQ(ai.m_vPosition.z, 0.0f);
    // The deck and the contour number are let go together, and -1 stands for no contour.
    EXPECT_EQ(ai.m_WalkOnEntity.Get(), nullptr);
    EXPECT_EQ(ai.m_nWalkOnContour, -1);

    ai.SetWalkOnEntity(pDeck, 0);
    ai.LeaveWalkSurface();
    EXPECT_EQ(ai.m_WalkOnEntity.Get(), nullptr);
    EXPECT_EQ(ai.m_nWalkOnContour, -1);
    // Leaving the surface also clears the stored surface height, so no old deck height is left
    // behind.
    EXPECT_EQ(ai.m_fSurfaceHeight, 0.0f);
}

TEST_F(UnitPlacement, TowersAndStationaryGunsNeverTakeAWalkSurface)
{
    CEntity* pDeck = m_World.SpawnDeck(20.0f, 20.0f);
    CEntity* pKnight = Spawn("Aldor_Knight", 44.0f, 44.0f);
    ASSERT_TRUE(pDeck != nullptr && pKnight != nullptr);
    struct SCase
    {
        int nClass;
        bool bTakes;
    };
    for (const SCase& c : {SCase{ucLIGHTTOWER, false}, SCase{ucHEAVYTOWER, false},
                           SCase{ucSTATIONARYARTILLERY, false}, SCase{ucKEEPER, true}})
    {
        // The same knight is given one class after another, so the class alone accounts for the
        // different results.
        ForceUnitClass(pKnight, c.nClass);
        CAICinematic& ai = AI(pKnight);
        ai.SetWalkOnEntity(pDeck, 0);
        EXPECT_EQ(ai.m_WalkOnEntity.Get() == pDeck, c.bTakes) << "class " << c.nClass;
        EXPECT_EQ(ai.m_nWalkOnContour, c.bTakes ? 0 : -1) << "class " << c.nClass;
        // Without an entity the contour number passed in, 3, is dropped and -1 is stored. This
        // also takes the keeper off the deck.
        ai.SetWalkOnEntity(nullptr, 3);
        EXPECT_EQ(ai.m_nWalkOnContour, -1);
    }
}

TEST_F(UnitPlacement, AFlyerHoversAtItsAltitudeAndAnUnmannedFlyingMachineStandsOnTheGround)
{
    CEntity* pBalloon = Spawn("TestBalloon", 20.0f, 20.0f);
    CEntity* pPilot = Spawn("Aldor_Knight", 30.0f, 30.0f);
    ASSERT_TRUE(pBalloon != nullptr && pPilot != nullptr);
    CAICinematic& ai = AI(pBalloon);

    CVector3 vPosition(20.0f, 20.0f, 100.0f);
    const CVector3 vSouth(0.0f, -2.0f, 0.0f);
    // The position is both input and result: its height of 100 is replaced by the altitude of 8.
    // The direction (0, -2) points along negative y, which is heading 270, and its length does not
    // matter.
    ai.SetPlacement(false, &vPosition, &vSouth);
    EXPECT_FLOAT_EQ(vPosition.z, 8.0f);
    EXPECT_FLOAT_EQ(ai.m_fStayDirection, 270.0f);
    EXPECT_FLOAT_EQ(ai.m_Unit.m_fDirection, 270.0f);

    // The drive place is switched on by hand with no driver set, which turns the balloon into an
    // unmanned machine, and its height drops from 8 to 0.
    ai.m_bHasDrivePlace = 1;
    vPosition = CVector3(20.0f, 20.0f, 100.0f);
    ai.SetPlacement(false, &vPosition, nullptr);
    EXPECT_FLOAT_EQ(vPosition.z, 0.0f) << "no driver";
    AddRefTo(pPilot);
    ai.m_pDriver = pPilot;
    vPosition = CVector3(20.0f, 20.0f, 100.0f);
    ai.SetPlacement(false, &vPosition, nullptr);
    EXPECT_FLOAT_EQ(vPosition.z, 8.0f);
    // This gives back the reference taken for the pilot above. It comes before the pointer is
    // cleared, since the pointer is what names the pilot to release.
    ReleaseRef(ai.m_pDriver);
    ai.m_pDriver = nullptr;
    ai.m_bHasDrivePlace = 0;

    // Climb: FlyClimb plus a third of the top speed (3 x the speed factor 1).
    EXPECT_FLOAT_EQ(ai.GetClimbSpeed(), 1.5f + 1.0f);
}

TEST_F(UnitPlacement, AFlyersHeightCountsTheGroundUnderItAndAheadWhileItMoves)
{
    CEntity* pBalloon = Spawn("TestBalloon", 20.0f, 20.0f);
    ASSERT_NE(pBalloon, nullptr);
    CAICinematic& ai = AI(pBalloon);
    ai.m_vPosition = CVector3(20.0f, 20.0f, 8.0f);
    // High ground well ahead along the heading (x), out of reach of the balloon's own shape.
    RaiseGround(30, 10, 60, 30, 3.0f);
    // The method takes the height of the unit's origin, so the origin's height over its foot is
    // added to get 8 m of clearance above flat ground.
    const float fZ = 8.0f + pBalloon->m_fOriginHeight;

    float fPresent = -1.0f;
    ai.m_Unit.m_fVelocity = 0.0f;
    EXPECT_NEAR(ai.GetHeightAboveGround(fZ, &fPresent), 8.0f, 1e-4f);
    EXPECT_NEAR(fPresent, 8.0f, 1e-4f);

    ai.m_Unit.SetDirection(0.0f);
    ai.m_Unit.m_fVelocity = 10.0f;
    // The stretch ahead is taken from the step quad, so it is rebuilt after heading and velocity
    // have changed. The raised ground starts 10 m ahead and is 3 m high, which leaves 8 - 3 = 5.
    ai.m_Unit.UpdateStepQuad(20.0f, 20.0f, 10.0f, 0.0f, 30.0f);
    EXPECT_NEAR(ai.GetHeightAboveGround(fZ, &fPresent), 5.0f, 1e-4f);
    EXPECT_NEAR(fPresent, 8.0f, 1e-4f) << "the present height counts only what is under it";
}

TEST_F(UnitPlacement, TheGroundContactPointIsUnderTheModelsFoot)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 20.0f, 20.0f);
    ASSERT_NE(pKnight, nullptr);
    RaiseGround(19, 19, 22, 22, 2.0f);
    // x and y are kept, and the height passed in, 7, gives way to the ground's 2.
    const CVector3 vContact = AI(pKnight).GetGroundContactPoint(CVector3(20.5f, 20.5f, 7.0f));
    EXPECT_FLOAT_EQ(vContact.x, 20.5f);
    EXPECT_FLOAT_EQ(vContact.y, 20.5f);
    EXPECT_FLOAT_EQ(vContact.z, 2.0f);
}

} // namespace
