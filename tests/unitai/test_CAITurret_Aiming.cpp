// A turret's aim on units of the sample game: the angles to a target, the aiming step of a walking
// unit and of a tower, the angle cache, and the shot direction with its dispersion draws.

#include "unitai/AimTestGame.h"

#include "core/Random.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"

#include <cmath>

namespace
{
constexpr float DEGREES = 57.29578f;

// The seed after nDraws draws from nSeed.
uint32_t SeedAfter(uint32_t nSeed, int nDraws)
{
    SetRandomSeed(nSeed);
    for (int i = 0; i < nDraws; ++i)
        NextRandom();
    return GetRandomSeed();
}

float AngleBetween(const CVector3& a, const CVector3& b)
{
    const float fCos = a.Dot(b) / (a.Length() * b.Length());
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, fCos))) * DEGREES;
}
} // namespace

using TurretAim = CAimTestGame;

TEST_F(TurretAim, StraightAheadGivesZeroAnglesAndAGoodAim)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 100.0f, 100.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", 2, 110.0f, 100.0f);
    ASSERT_TRUE(pKnight != nullptr && pEnemy != nullptr);
    // Level ground between the two, so that straight ahead is level too.
    pEnemy->m_vOrigin.z = pKnight->m_vOrigin.z;
    CAICinematic* pAI = pKnight->GetAICinematic();
    pAI->m_Unit.SetDirection(0.0f);
    CAITurret& turret = *pAI->GetTurret(0);
    turret.SetTarget(pEnemy);

    const CVector3 vAngles = turret.GetAimAngles();
    EXPECT_NEAR(vAngles.x, 0.0f, 1e-4f);
    EXPECT_NEAR(vAngles.y, 0.0f, 1e-4f);
    EXPECT_NEAR(vAngles.z, 0.0f, 1e-4f);
    EXPECT_TRUE(turret.Aim(true, false));
    EXPECT_FLOAT_EQ(turret.m_fHAngleOnTarget, vAngles.x);
    EXPECT_FLOAT_EQ(turret.m_fVAngleBurrel, 0.0f);

    // Left of the unit the horizontal angle is negative, above it the vertical one.
    pEnemy->m_vOrigin = pKnight->m_vOrigin + CVector3(10.0f, 10.0f, 10.0f * std::sqrt(2.0f));
    const CVector3 vUpLeft = turret.GetAimAngles();
    EXPECT_NEAR(vUpLeft.x, -45.0f, 1e-3f);
    EXPECT_NEAR(vUpLeft.y, -45.0f, 1e-3f);
    turret.SetTarget(nullptr);
}

TEST_F(TurretAim, AnUnchangedSituationAnswersFromTheCache)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 100.0f, 100.0f);
    ASSERT_NE(pKnight, nullptr);
    CAITurret& turret = *pKnight->GetAICinematic()->GetTurret(0);
    const CVector3 vBarrel(100.0f, 100.0f, 1.0f);
    const CVector3 vTarget(100.0f, 110.0f, 1.0f);
    const CVector3 vStill(0.0f, 0.0f, 0.0f);
    const CVector3 vFirst = turret.ComputeAimAngles(vBarrel, vTarget, vStill);
    EXPECT_NEAR(vFirst.x, -90.0f, 1e-3f);

    const CVector3 vMarked(1.0f, 2.0f, 3.0f);
    turret.m_vCachedAngles = vMarked;
    EXPECT_EQ(turret.ComputeAimAngles(vBarrel, vTarget, vStill), vMarked);
    // Any key that changes, even the unit's orientation, computes again.
    EXPECT_EQ(turret.ComputeAimAngles(vBarrel, vTarget, CVector3(0.0f, 0.0f, 1e-6f)), vFirst);
    turret.m_vCachedAngles = vMarked;
    pKnight->m_mOrientation.SetRotationZ(0.5f);
    EXPECT_NE(turret.ComputeAimAngles(vBarrel, vTarget, CVector3(0.0f, 0.0f, 1e-6f)), vMarked);
}

// A tower neither moves nor has an aiming controller: it never turns, and its aim is good within
// its limits; a target behind them is outside the horizontal limits.
TEST_F(TurretAim, AGearlessTowerNeverTurns)
{
    CEntity* pTower = Spawn("TestTower", 1, 100.0f, 100.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", 2, 110.0f, 103.0f);
    ASSERT_TRUE(pTower != nullptr && pEnemy != nullptr);
    CAICinematic* pAI = pTower->GetAICinematic();
    ASSERT_LT(pAI->GetSpeedLevelCount(), 2);
    CAITurret& turret = *pAI->GetTurret(0);
    ASSERT_EQ(turret.m_nAimController, 0);
    turret.m_fHAngleMin = -30.0f;
    turret.m_fHAngleMax = 30.0f;
    turret.SetTarget(pEnemy);
    const float fHeading = pAI->m_Unit.m_fDirection;
    const CMatrix3 mOrientation = pTower->m_mOrientation;

    EXPECT_TRUE(turret.IsWithinHorizontalLimits(pEnemy->m_vOrigin, CVector3(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(turret.Aim(true, false));
    EXPECT_FLOAT_EQ(turret.m_fVAngleBurrel, 0.0f);
    EXPECT_FLOAT_EQ(pAI->m_Unit.m_fDirection, fHeading);
    EXPECT_EQ(pTower->m_mOrientation.GetRow(0), mOrientation.GetRow(0));

    EXPECT_FALSE(turret.IsWithinHorizontalLimits(CVector3(90.0f, 110.0f, pEnemy->m_vOrigin.z),
                                                 CVector3(0.0f, 0.0f, 0.0f)));
    turret.SetTarget(nullptr);
}

// The shot direction by the weapon in hand: straight without one (and no draws), spread by the
// force's dispersion with exactly two draws, no spread at a crew bonus of 3, ballistic with lead for
// a missile, and straight again for a projectile of speed 0.
TEST_F(TurretAim, ShotDirectionByWeaponInHand)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, 100.0f, 100.0f);
    ASSERT_NE(pKnight, nullptr);
    CAICinematic* pAI = pKnight->GetAICinematic();
    CAITurret& turret = ArmWith(pKnight, {{"Bolt"}, {"ArrowShot"}});
    const CVector3 vBarrel(100.0f, 100.0f, 2.0f);
    const CVector3 vTarget(125.0f, 100.0f, 2.0f);
    const CVector3 vStraight(1.0f, 0.0f, 0.0f);
    const CVector3 vSideways(0.0f, 3.0f, 0.0f);
    const uint32_t nSeed = 4242;

    // No weapon in hand.
    turret.m_nSlotInHand = -1;
    SetRandomSeed(nSeed);
    EXPECT_EQ(turret.ComputeShotDirection(vBarrel, vTarget, true, vSideways), vStraight);
    EXPECT_EQ(GetRandomSeed(), nSeed);

    // A Bolt (dispersion 2 degrees) at level 1: two draws, within 2 degrees of each axis.
    turret.m_nSlotInHand = 0;
    pAI->m_nLevel = 1;
    SetRandomSeed(nSeed);
    const CVector3 vSpread = turret.ComputeShotDirection(vBarrel, vTarget, true, vSideways);
    EXPECT_EQ(GetRandomSeed(), SeedAfter(nSeed, 2));
    EXPECT_NEAR(vSpread.Length(), 1.0f, 1e-5f);
    EXPECT_LE(AngleBetween(vSpread, vStraight), 2.0f * std::sqrt(2.0f) + 1e-3f);
    // The same without dispersion: straight, and no draws.
    SetRandomSeed(nSeed);
    EXPECT_EQ(turret.ComputeShotDirection(vBarrel, vTarget, false, vSideways), vStraight);
    EXPECT_EQ(GetRandomSeed(), nSeed);

    // A crew level bonus of 3: no spread, but still both draws.
    pAI->m_nLevel = 4;
    ASSERT_EQ(turret.GetCrewLevelBonus(), 3);
    SetRandomSeed(nSeed);
    const CVector3 vTrained = turret.ComputeShotDirection(vBarrel, vTarget, true, vSideways);
    EXPECT_EQ(GetRandomSeed(), SeedAfter(nSeed, 2));
    EXPECT_NEAR(AngleBetween(vTrained, vStraight), 0.0f, 1e-2f);
    pAI->m_nLevel = 1;

    // An arrow: lofted against gravity and led towards where the target goes.
    turret.m_nSlotInHand = 1;
    CVector3 vAim;
    CVector3 vArrival;
    const CVector3 vArrow = turret.ComputeShotDirection(vBarrel, vTarget, false, vSideways, &vAim, &vArrival);
    EXPECT_GT(vArrow.z, 0.0f);
    EXPECT_GT(vArrow.y, 0.0f);
    EXPECT_GT(vAim.y, vTarget.y);
    EXPECT_GT(vArrival.z, 0.0f)
        << "the arrow comes down: the arrival direction, its negated velocity, points up";
    const CVector3 vLead = turret.ComputeAimAngles(vBarrel, vTarget, vSideways);
    EXPECT_LT(vLead.z, 0.0f) << "the lead turns the shot left, towards the target's way";

    // A projectile that does not fly: straight at the target.
    const SForceParams* pArrowShot = g_pApp->m_pAIDescriptions->GetForce(Force("ArrowShot"));
    ASSERT_NE(pArrowShot, nullptr);
    const SUnitDescription* pArrowType =
        g_pApp->m_pUnitDescriptions->GetDescription(pArrowShot->m_nMissileType);
    ASSERT_TRUE(pArrowType != nullptr && pArrowType->m_pMissile != nullptr);
    SMissileDescription& flight = *pArrowType->m_pMissile;
    const float fSpeed = flight.m_fSpeed;
    flight.m_fSpeed = 0.0f;
    const CVector3 vDead = turret.ComputeShotDirection(vBarrel, vTarget, false, vSideways, &vAim);
    flight.m_fSpeed = fSpeed;
    EXPECT_EQ(vDead, vStraight);
    EXPECT_EQ(vAim, vTarget);
}
