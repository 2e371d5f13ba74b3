// Missiles in the running game: launch, steady flight and gravity, homing within its cone and its
// turn limit, targets that leave, the ground, the things in the way, the splash and the charges
// it sets off, and the saved record.

#include "LifeGame.h"

#include "app/CApp.h"
#include "platform/TempFolder.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/CMissile.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{
// Multiplying by this turns degrees into radians, the unit of the angle fields and of std::cos;
// dividing turns a measured angle back into degrees.
constexpr float DEGREE = 0.017453292f;

// Binary mode keeps the bytes as they lie on disk, so two saves can be compared exactly. A file
// that cannot be opened reads as an empty string, so the saving must be asserted before two
// results are compared.
std::string ReadAll(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tests edit the flight block of a type in the loaded table, launch a missile of that type,
// then step it by hand with Fly, Update, HitTest or SplashDamage and read its public state.
// Missiles read the block in the table itself, so an edit also reaches those already launched.
class Missiles : public CLifeGame
{
protected:
    // The table hands out const descriptions, but the block hangs on a pointer, so it can still be
    // changed through it. The type must exist and have a flight block: neither pointer is checked
    // here.
    SMissileDescription& Flight(const char* pszType)
    {
        const SUnitDescription* pType = m_pApp->m_pUnitDescriptions->FindDescription(pszType);
        return *pType->m_pMissile;
    }
    // The arrow made plain: no gravity, homing, deflection or probes unless a test asks.
    SMissileDescription& PlainArrow()
    {
        // The speed is left as the table gives it; tests compare with m_fSpeed and not with a
        // number of their own.
        SMissileDescription& m = Flight("Arrow");
        m.m_fGravity = 0.0f;
        m.m_fHomingAngle = 0.0f;
        m.m_fDeflection = 0.0f;
        m.m_fCollisionAvoidanceDistance = 0.0f;
        m.m_fForesightTime = 0.0f;
        m.m_fLoft = 0.0f;
        m.m_fLifeTime = 100.0f;
        m.m_bSticky = 0;
        return m;
    }
    // A point fHeight above the ground.
    static CVector3 Above(float x, float y, float fHeight)
    {
        CVector3 v = CEntity::OnGround(CVector3(x, y, 0.0f));
        v.z += fHeight;
        return v;
    }
    // Returns null when the launch is refused, after giving the missile up through Delete, so
    // callers assert on the result. The fixed 3 comes back as m_nWeapon and the 0.5 as
    // GetMissileValue.
    CMissile* Launch(const char* pszType, const CVector3& vAt, const CVector3& vDirection,
                     float fDamage = 10.0f, float fSplash = 0.0f, CEntity* pAuthor = nullptr)
    {
        CMissile* pMissile = new CMissile;
        if (!pMissile->Launch(m_pApp->m_pUnitDescriptions->GetIndexByName(pszType),
                              m_pApp->m_pThingRegistry->NewId(), vAt, vDirection, fDamage, fSplash, 3, 0,
                              pAuthor, 0.5f))
        {
            pMissile->Delete();
            return nullptr;
        }
        return pMissile;
    }
    CEntity* Knight(int nPlayer, const CVector3& vAt)
    {
        CEntity* pKnight = Spawn("Aldor_Knight", nPlayer, vAt);
        if (pKnight != nullptr)
        {
            CSoul& soul = *pKnight->m_pSoul;
            // 1000 points outlast the small damages used here, and the loss reads directly as 1000
            // minus what is left.
            soul.m_fHP = soul.m_fMaxHP = 1000.0f;
            // Front and rear armour are made equal, so the side a blow comes from makes no
            // difference to the damage.
            soul.m_fArmorAbs = soul.m_fArmorAbsRear = 0.0f;
            soul.m_fArmorRel = soul.m_fArmorRelRear = 1.0f;
        }
        return pKnight;
    }
    static float AngleBetween(const CVector3& a, const CVector3& b)
    {
        // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN,
        // hence the clamp. A zero vector gives 0/0, which fmin drops in favour of 1, so the angle
        // reads as 0: check the length separately, as the homing test does.
        const float f = a.Dot(b) / (a.Length() * b.Length());
        return std::acos(std::fmax(-1.0f, std::fmin(1.0f, f)));
    }
};

TEST_F(Missiles, OnlyATypeWithAFlightBlockLaunches)
{
    PlainArrow();
    CMissile* pArrow = Launch("Arrow", Above(300, 300, 30), CVector3(1, 0, 0));
    ASSERT_NE(pArrow, nullptr);
    // The saved game knows it by its class bits: a unit and a missile.
    EXPECT_EQ(pArrow->m_dwClassBits, 0x2Bu);
    EXPECT_EQ(pArrow->m_nHitKind, 1);
    EXPECT_EQ(pArrow->m_nWeapon, 3);
    EXPECT_EQ(pArrow->GetMissileValue(), 0.5f);
    EXPECT_EQ(m_pApp->m_pThingRegistry->FindEntity(pArrow->m_dwId), pArrow);

    CMissile* pBox = new CMissile;
    const int nBoxes = m_pApp->m_pUnitDescriptions->GetIndexByName("Box");
    // Launched directly, since the helper would delete the refused missile before its description
    // could be looked at.
    EXPECT_FALSE(pBox->Launch(nBoxes, 0, Above(300, 300, 30), CVector3(1, 0, 0), 1, 0, 0, 0, nullptr, 0));
    EXPECT_EQ(pBox->GetMissileDescription(), nullptr);
    pBox->Delete();
}

TEST_F(Missiles, WithoutGravityTheSpeedStaysWithGravityTheFacingFollows)
{
    SMissileDescription& m = PlainArrow();
    CMissile* pArrow = Launch("Arrow", Above(300, 300, 40), CVector3(1, 0, 0));
    ASSERT_NE(pArrow, nullptr);
    for (int i = 0; i < 5; ++i)
        ASSERT_FALSE(pArrow->Fly(0.1f));
    // Exact equality: with no gravity and no homing the steps must not touch the velocity at all.
    EXPECT_EQ(pArrow->m_vVelocity.Length(), m.m_fSpeed);
    EXPECT_EQ(pArrow->m_mOrientation.GetRow(0).x, 1.0f);
    EXPECT_NEAR(pArrow->m_vOrigin.x, 300.0f + 5 * 0.1f * m.m_fSpeed, 1e-3f);

    // The first arrow shares this block, but it is not flown again, so its checks above stay
    // valid.
    m.m_fGravity = 9.8f;
    CMissile* pFalling = Launch("Arrow", Above(300, 320, 40), CVector3(1, 0, 0));
    ASSERT_NE(pFalling, nullptr);
    const float fStartZ = pFalling->m_vOrigin.z;
    ASSERT_FALSE(pFalling->Fly(0.1f));
    EXPECT_NEAR(pFalling->m_vVelocity.z, -0.98f, 1e-5f);
    // The fall within a step is g·t²/2: 0.5 · 9.8 · 0.01 = 0.049. Moving by the end velocity would
    // give 0.098 and by the start velocity 0, both well outside the tolerance.
    EXPECT_NEAR(pFalling->m_vOrigin.z, fStartZ - 0.5f * 9.8f * 0.01f, 1e-4f);
    EXPECT_GT(pFalling->m_vVelocity.Length(), m.m_fSpeed);
    CVector3 vHeading = pFalling->m_vVelocity;
    vHeading.Normalize();
    EXPECT_NEAR(AngleBetween(pFalling->m_mOrientation.GetRow(0), vHeading), 0.0f, 1e-3f);
}

TEST_F(Missiles, AHomingStepTurnsWithinItsConeAndNeverPast89Degrees)
{
    struct SCase
    {
        const char* m_pszName;
        float m_fTargetDegrees; // the aim point's angle from the facing, in the horizontal plane
        // Measured from the facing to the edge: a target at 30 degrees is inside a cone of 60, one
        // at 70 is outside.
        float m_fCone;
        float m_fTurnSpeed; // degrees a second, for one step of 0.1 s
        float m_fTurned;    // degrees
    };
    // The step is turn speed times 0.1 s. 100 gives 10 degrees of the 30 wanted; 1000 gives 100,
    // which stops at the 30 needed; 950 gives 95, short of the target at 100 but cut to 89. In the
    // last row the step of 130 exceeds the angle of 120, and the turn is 180 - 120 = 60.
    const SCase aCases[] = {
        {"a slow turn towards it", 30, 60, 100, 10},
        {"a fast turn lands on it", 30, 60, 1000, 30},
        {"outside the cone: straight on", 70, 60, 1000, 0},
        {"far round: at most 89", 100, 180, 950, 89},
        {"behind, turn larger than the angle: away from the back", 120, 180, 1300, 60},
    };
    SMissileDescription& m = PlainArrow();
    float y = 260.0f;
    for (const SCase& c : aCases)
    {
        m.m_fHomingAngle = c.m_fCone * DEGREE;
        m.m_fHomingAngleSpeed = c.m_fTurnSpeed * DEGREE;
        CMissile* pArrow = Launch("Arrow", Above(300, y, 60), CVector3(1, 0, 0));
        // The earlier arrows stay in the game, so the next one starts 10 further along y, clear of
        // them.
        y += 10.0f;
        ASSERT_NE(pArrow, nullptr) << c.m_pszName;
        const float a = c.m_fTargetDegrees * DEGREE;
        // The aim point lies at the arrow's own height, so the whole turn is horizontal and the
        // angle from the x axis is the angle from the facing.
        pArrow->SetTargetPoint(pArrow->m_vOrigin + CVector3(std::cos(a), std::sin(a), 0.0f) * 30.0f);
        const CVector3 vBefore = pArrow->m_vVelocity;
        ASSERT_FALSE(pArrow->Fly(0.1f)) << c.m_pszName;
        EXPECT_NEAR(AngleBetween(vBefore, pArrow->m_vVelocity) / DEGREE, c.m_fTurned, 0.05f) << c.m_pszName;
        EXPECT_NEAR(pArrow->m_vVelocity.Length(), m.m_fSpeed, 1e-3f) << c.m_pszName;
    }
}

TEST_F(Missiles, ARemovedTargetLeavesTheLastAimPoint)
{
    SMissileDescription& m = PlainArrow();
    m.m_fHomingAngle = 90.0f * DEGREE;
    m.m_fHomingAngleSpeed = 10.0f * DEGREE;
    CEntity* pKnight = Knight(1, CVector3(340, 300, 0));
    ASSERT_NE(pKnight, nullptr);
    CMissile* pArrow = Launch("Arrow", Above(300, 300, 30), CVector3(1, 0, 0));
    ASSERT_NE(pArrow, nullptr);
    pArrow->SetTarget(pKnight);
    EXPECT_EQ(pArrow->m_vLaunchOffset.x, pKnight->m_vOrigin.x - pArrow->m_vOrigin.x);
    // Copied before the knight goes, because the comparison below must show that the update left
    // the point exactly as it was.
    const CVector3 vAim = pArrow->m_vAimPoint;
    pKnight->Delete();
    // The target is checked after an update, the step in which the missile lets go of a removed
    // one.
    pArrow->Update(0.05f, 0.05f);
    EXPECT_EQ(pArrow->GetTarget(), nullptr);
    EXPECT_TRUE(pArrow->m_vAimPoint == vAim);
}

TEST_F(Missiles, BelowTheGroundItHitsTheGroundPointUnderIt)
{
    SMissileDescription& m = PlainArrow();
    // PlainArrow has cleared this; set again, the arrow stays where it strikes.
    m.m_bSticky = 1;
    CMissile* pArrow = Launch("Arrow", Above(300, 300, 30), CVector3(1, 0, 0));
    ASSERT_NE(pArrow, nullptr);
    const CVector3 vGround = CEntity::OnGround(CVector3(310, 305, 0));
    // Placed 2 below the ground and away from the launch point, so the expected position can come
    // only from the ground above the arrow's present place.
    pArrow->ApplyPlacement(vGround - CVector3(0, 0, 2), pArrow->m_mOrientation);
    // Fly answers false here too, as it does in free flight, so sticking has to be read from
    // m_bStuck.
    EXPECT_FALSE(pArrow->Fly(0.1f));
    EXPECT_EQ(pArrow->m_bStuck, 1);
    EXPECT_TRUE(pArrow->m_vOrigin == vGround);
    EXPECT_EQ(pArrow->m_vVelocity.LengthSquared(), 0.0f);
    // Stuck, it flies no more.
    EXPECT_FALSE(pArrow->Fly(0.1f));
    EXPECT_TRUE(pArrow->m_vOrigin == vGround);
}

TEST_F(Missiles, AtTheLowestComputerStrengthSmallThingsArePassed)
{
    PlainArrow();
    CEntity* pBox = Spawn("Box", 2, CVector3(320, 300, 0));
    ASSERT_NE(pBox, nullptr);
    CMissile* pArrow = Launch("Arrow", Above(300, 300, 30), CVector3(1, 0, 0));
    ASSERT_NE(pArrow, nullptr);
    // Straight down onto its centre, which stands above the ground.
    ASSERT_LT(pBox->m_vExtents.x, 2.0f);
    const CVector3 vFrom = pBox->m_vPosition + CVector3(0, 0, 6);
    // The passing case comes second on purpose: GetHitThing must then be null although the call
    // before it had found the box. It also leaves the strength at 0.1 for the check of the arrow's
    // own target.
    for (float fPower : {0.5f, 0.1f})
    {
        m_pApp->SetAIPower(fPower);
        // HitTest moves the end point to the place of the hit, so it is set anew before a call.
        CVector3 vTo = pBox->m_vPosition;
        const bool bHit = pArrow->HitTest(vFrom, vTo);
        EXPECT_EQ(bHit, fPower > 0.1f) << fPower;
        EXPECT_EQ(pArrow->GetHitThing(), bHit ? pBox : nullptr) << fPower;
        if (bHit)
        {
            // The segment comes from above, so the hit lies on the box's upper side and not at its
            // centre.
            EXPECT_GT(vTo.z, pBox->m_vPosition.z);
        }
    }
    // Its own target is still met.
    pArrow->SetTarget(pBox);
    CVector3 vTo = pBox->m_vPosition;
    EXPECT_TRUE(pArrow->HitTest(vFrom, vTo));
    EXPECT_EQ(pArrow->GetHitThing(), pBox);
}

TEST_F(Missiles, ASplashReachesBoxSurfacesWithFullDamage)
{
    SMissileDescription& m = Flight("FirePot");
    m.m_fLifeTime = 100.0f;
    CEntity* pNear = Knight(1, CVector3(300, 300, 0));
    ASSERT_NE(pNear, nullptr);
    // The three knights are of one type, so one measurement places the others. With a length of 1,
    // the edge knight would stand at 4.5 and the far one at 7 from the first, against a radius of
    // 4.
    const float fHalf = pNear->m_vExtents.Length();
    // The blast centre lies beyond the radius from this one's centre, but its box reaches in.
    CEntity* pEdge = Knight(1, CVector3(300 + 4.0f + fHalf * 0.5f, 300, 0));
    CEntity* pFar = Knight(1, CVector3(300 + 4.0f + fHalf * 3.0f, 300, 0));
    ASSERT_NE(pEdge, nullptr);
    ASSERT_NE(pFar, nullptr);
    CMissile* pPot =
        Launch("FirePot", pNear->m_vPosition + CVector3(0, 0, 0.5f), CVector3(0, 0, -1), 40.0f, 4.0f);
    ASSERT_NE(pPot, nullptr);
    // Guards the set-up: were this centre within the radius, the test would no longer show that
    // the box counts.
    ASSERT_GT((pEdge->m_vPosition - pPot->m_vOrigin).Length(), 4.0f);
    pPot->SplashDamage();
    const float fNear = 1000.0f - pNear->m_pSoul->m_fHP;
    EXPECT_GT(fNear, 0.0f);
    // Equal loss at different distances: the damage does not fall off towards the rim.
    EXPECT_EQ(1000.0f - pEdge->m_pSoul->m_fHP, fNear);
    EXPECT_EQ(pFar->m_pSoul->m_fHP, 1000.0f);
}

TEST_F(Missiles, ChargesSetEachOtherOffButNotOnAMinimumHitPointsCarrier)
{
    SMissileDescription& m = Flight("FirePot");
    m.m_fLifeTime = 50.0f;
    CEntity* pCarrier = Knight(1, CVector3(300, 300, 0));
    ASSERT_NE(pCarrier, nullptr);
    pCarrier->m_dwEntityFlags |= efMIN_HP_LIMIT;
    const CVector3 vAt = pCarrier->m_vPosition;
    CMissile* pBlast = Launch("FirePot", vAt + CVector3(0, 0, 1), CVector3(1, 0, 0), 5.0f, 6.0f);
    CMissile* pLoose = Launch("FirePot", vAt + CVector3(2, 0, 1), CVector3(1, 0, 0), 5.0f, 6.0f);
    // At distance 1 the held charge is nearer to the blast than the loose one at 2, and both are
    // inside the radius of 6, so distance cannot explain why it is spared.
    CMissile* pHeld = Launch("FirePot", vAt + CVector3(0, 1, 1), CVector3(1, 0, 0), 5.0f, 6.0f);
    ASSERT_TRUE(pBlast != nullptr && pLoose != nullptr && pHeld != nullptr);
    pHeld->AttachToBone(pCarrier, 0, true);
    // With the fuses stopped, a change in ageing or age can come only from the blast.
    pLoose->SetFuse(false, false);
    pHeld->SetFuse(false, false);
    pBlast->SplashDamage();
    EXPECT_EQ(pLoose->m_bAgeing, 1);
    // Being set off means ageing again with the age already at the life time of 50.
    EXPECT_EQ(pLoose->m_fAge, 50.0f);
    EXPECT_EQ(pHeld->m_bAgeing, 0);
    EXPECT_EQ(pHeld->m_fAge, 0.0f);
    // Set off, it ends at its next update.
    pLoose->AddRef();
    pLoose->Update(0.05f, 0.05f);
    EXPECT_TRUE(pLoose->IsRemoved());
    pLoose->Release();
}

TEST_F(Missiles, ASavedMissileComesBackAndOneWithoutItsFlightBlockIsDestroyed)
{
    SMissileDescription& m = PlainArrow();
    m.m_fHomingAngle = 45.0f * DEGREE;
    CEntity* pKnight = Knight(1, CVector3(360, 300, 0));
    ASSERT_NE(pKnight, nullptr);
    // The knight is author and target at once, so the load must bring both links back to the same
    // entity.
    CMissile* pArrow = Launch("Arrow", Above(300, 300, 30), CVector3(1, 0, 0), 12.0f, 0.0f, pKnight);
    ASSERT_NE(pArrow, nullptr);
    pArrow->SetTarget(pKnight);
    pArrow->SetFuse(false, false);
    ASSERT_FALSE(pArrow->Fly(0.05f));
    // Loading replaces the things in the game, so the ids and values are kept here and the old
    // pointers are not used afterwards.
    const uint32_t dwId = pArrow->m_dwId;
    const uint32_t dwKnight = pKnight->m_dwId;
    const CVector3 vVelocity = pArrow->m_vVelocity;

    CTempFolder folder;
    const std::string sFirst = folder / "first.sav";
    const std::string sSecond = folder / "second.sav";
    ASSERT_TRUE(m_pApp->SaveLoadGame(sFirst.c_str(), true));
    ASSERT_TRUE(m_pApp->SaveLoadGame(sFirst.c_str(), false));
    auto* pLoaded = dynamic_cast<CMissile*>(m_pApp->m_pThingRegistry->FindEntity(dwId));
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_TRUE(pLoaded->m_vVelocity == vVelocity);
    EXPECT_EQ(pLoaded->m_fDamage, 12.0f);
    EXPECT_EQ(pLoaded->m_bAgeing, 0);
    // The loaded missile finds its block again through its type; the unit table stays in place
    // during a load.
    EXPECT_EQ(pLoaded->GetMissileDescription(), &m);
    ASSERT_NE(pLoaded->GetTarget(), nullptr);
    EXPECT_EQ(pLoaded->GetTarget()->m_dwId, dwKnight);
    EXPECT_EQ(pLoaded->GetAuthor(), pLoaded->GetTarget());
    // Save, load, save: the same bytes.
    ASSERT_TRUE(m_pApp->SaveLoadGame(sSecond.c_str(), true));
    EXPECT_EQ(ReadAll(sFirst), ReadAll(sSecond));

    // The table lost the flight block: the loaded missile cannot fly and leaves at its update.
    auto& type =
        const_cast<SUnitDescription&>(*m_pApp->m_pUnitDescriptions->GetDescription(pLoaded->m_nType));
    // The move leaves the type's pointer null while pKept keeps the block alive, so it can be put
    // back at the end.
    std::unique_ptr<SMissileDescription> pKept = std::move(type.m_pMissile);
    ASSERT_TRUE(m_pApp->SaveLoadGame(sFirst.c_str(), false));
    pLoaded = dynamic_cast<CMissile*>(m_pApp->m_pThingRegistry->FindEntity(dwId));
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetMissileDescription(), nullptr);
    pLoaded->AddRef();
    pLoaded->Update(0.05f, 0.05f);
    EXPECT_TRUE(pLoaded->IsRemoved());
    pLoaded->Release();
    type.m_pMissile = std::move(pKept);
}
} // namespace
