// A unit's damage, healing, killing and experience in the running game: the armour from the front
// and the rear, scaffolding, sectioned buildings, riders, the difficulty, the experience caps and
// levels.

#include "LifeGame.h"

#include "app/CApp.h"
#include "effects/CFire.h"
#include "effects/CFireSettings.h"
#include "effects/CTorch.h"
#include "net/CNetClient.h"
#include "net/CNetworkManager.h"
#include "render/CModel.h"
#include "render/CModelTemplate.h"
#include "render/SModelDescription.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"

#include <string>
#include <vector>

namespace
{
// These tests put real units into a running game, send them damage, kills, healing and experience,
// and read the outcome back from their souls, flags and recorded hits. Knights come from one
// helper with round hit points and chosen armour, so each expected loss can be worked out by hand.
// Losses add up on a unit within a test, so the order of the blows matters wherever one knight is
// struck more than once. Type descriptions and mesh sets are shared by all units that use them, so
// a test that changes one sets it back once it is done with it.
class EntityLife : public CLifeGame
{
protected:
    // A knight of the player facing +x with 100 of 100 hit points and the given armour.
    CEntity* Knight(int nPlayer, const CVector3& vAt, float fFrontAbs = 0.0f, float fFrontRel = 1.0f,
                    float fRearAbs = 0.0f, float fRearRel = 1.0f)
    {
        CEntity* pKnight = Spawn("Aldor_Knight", nPlayer, vAt);
        // A gtest ASSERT can only stand in a function returning void, so the helper records the
        // failure here and returns null; the caller's own ASSERT then ends the test.
        EXPECT_NE(pKnight, nullptr);
        if (pKnight == nullptr)
            return nullptr;
        CSoul& soul = *pKnight->m_pSoul;
        // Current and maximum are both 100, so a loss in points is also a percentage of the
        // maximum. The defaults of 0 absolute and 1 relative let a hit through unchanged.
        soul.m_fHP = soul.m_fMaxHP = 100.0f;
        soul.m_fArmorAbs = fFrontAbs;
        soul.m_fArmorRel = fFrontRel;
        soul.m_fArmorAbsRear = fRearAbs;
        soul.m_fArmorRelRear = fRearRel;
        return pKnight;
    }
    // Meaningful only for a unit that started at 100, as those from Knight() do.
    static float Lost(const CEntity* pEntity) { return 100.0f - pEntity->m_pSoul->m_fHP; }
    SUnitDescription& Type(const char* pszName)
    {
        // The result is dereferenced at once, so the name must be that of a known type. What is
        // written here applies to the type, not to one unit.
        return const_cast<SUnitDescription&>(*m_pApp->m_pUnitDescriptions->FindDescription(pszName));
    }
};
} // namespace

// The loss is (damage - absolute) x relative, with both armour values chosen by the angle between
// the knight's facing and the direction to the place the hit came from.
TEST_F(EntityLife, ArmourComesFromTheFrontOrTheRearByWhereTheHitCameFrom)
{
    // Front: 4 absolute, half the damage; rear: 10 absolute, all of it. The knight faces +x.
    struct SCase
    {
        const char* m_pszName;
        bool m_bHasPlace;
        CVector3 m_vFrom; // relative to the knight
        bool m_bBuilt;
        float m_fLost;
    };
    // With a hit of 50 the rear gives 40 and the front 23. The offset (-1, 3.873) has length 4, so
    // its cosine with +x is -1 / 4 = -0.25; the blended armour is 7 and 0.75, which gives 43 x
    // 0.75 = 32.25.
    const SCase aCases[] = {
        {"from straight behind: the rear alone", true, CVector3(-5.0f, 0.0f, 0.0f), true,
         (50.0f - 10.0f) * 1.0f},
        {"from the side: the front alone", true, CVector3(0.0f, 5.0f, 0.0f), true, (50.0f - 4.0f) * 0.5f},
        {"from the front", true, CVector3(5.0f, 0.0f, 0.0f), true, (50.0f - 4.0f) * 0.5f},
        // d . forward = -0.25: halfway between the rear's 10 and 1 and the front's 4 and 0.5.
        {"from behind the side", true, CVector3(-1.0f, 3.8729835f, 0.0f), true, (50.0f - 7.0f) * 0.75f},
        {"from nowhere: the front", false, CVector3(0.0f, 0.0f, 0.0f), true, (50.0f - 4.0f) * 0.5f},
        {"scaffolding has no absolute armour", true, CVector3(5.0f, 0.0f, 0.0f), false, 50.0f * 0.5f},
    };
    for (const SCase& c : aCases)
    {
        // A fresh knight for each case, so that losses do not add up from one case to the next.
        CEntity* pKnight = Knight(0, CVector3(60.0f, 60.0f, 0.0f), 4.0f, 0.5f, 10.0f, 1.0f);
        ASSERT_NE(pKnight, nullptr);
        // Without efBUILT the absolute 4 is skipped but the relative half still counts: 25 is lost
        // instead of 23.
        if (!c.m_bBuilt)
            pKnight->m_dwEntityFlags &= ~efBUILT;
        const CVector3 vFrom = pKnight->m_vOrigin + c.m_vFrom;
        // A null place is the "from nowhere" case, which must be told apart from a place at the
        // knight's own origin.
        pKnight->Damage(nullptr, 0, 50.0f, c.m_bHasPlace ? &vFrom : nullptr, -1, 0, nullptr, nullptr, true);
        EXPECT_NEAR(Lost(pKnight), c.m_fLost, 1e-4f) << c.m_pszName;
    }
}

// Three knights differ in one thing at a time: the first two share the stance and differ in
// movement, the first and third both stand and differ in stance.
TEST_F(EntityLife, TheStandsArmourIsForAUnitHoldingStill)
{
    // 10 more absolute armour while standing in hold position; a hit of 50 from the side.
    CEntity* pStanding = Knight(0, CVector3(60.0f, 60.0f, 0.0f));
    CEntity* pWalking = Knight(0, CVector3(60.0f, 80.0f, 0.0f));
    CEntity* pFree = Knight(0, CVector3(60.0f, 100.0f, 0.0f));
    ASSERT_TRUE(pStanding && pWalking && pFree);
    for (CEntity* pKnight : {pStanding, pWalking, pFree})
        pKnight->m_pSoul->m_fArmorStayAddition = 10.0f;
    pStanding->GetAICinematic()->SetAggressive(agHOLD_POSITION);
    pWalking->GetAICinematic()->SetAggressive(agHOLD_POSITION);
    const SNavPoint place(100.0f, 80.0f, 0.0f);
    // The order is given after the stance; the check of the stance below makes sure that the
    // patrol did not change it.
    ASSERT_TRUE(pWalking->GetAICinematic()->SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &place, 0, false, 0));
    // Gives the walker time to pick up speed. The three checks that follow establish the setup,
    // without which equal or unequal losses would prove nothing about the rule.
    Frames(25);
    ASSERT_EQ(pStanding->GetAICinematic()->m_vVelocity, CVector3(0.0f, 0.0f, 0.0f));
    ASSERT_GT(pWalking->GetAICinematic()->m_vVelocity.Length(), 0.5f) << "on its way";
    ASSERT_EQ(pWalking->GetAICinematic()->GetAggressive(), agHOLD_POSITION);
    for (CEntity* pKnight : {pStanding, pWalking, pFree})
    {
        // Row 1 of the orientation is the sideways axis. It is read after the walk, because the
        // walker may have turned, and a fixed world offset might then no longer be its side.
        const CVector3 vSide = pKnight->m_vOrigin + pKnight->m_mOrientation.GetRow(1) * 5.0f;
        pKnight->Damage(nullptr, 0, 50.0f, &vSide, -1, 0, nullptr, nullptr, true);
    }
    // Only the first knight gets the addition: 50 - 10 = 40. The other two have no armour at all
    // and lose the full 50.
    EXPECT_FLOAT_EQ(Lost(pStanding), 40.0f);
    EXPECT_FLOAT_EQ(Lost(pWalking), 50.0f);
    EXPECT_FLOAT_EQ(Lost(pFree), 50.0f) << "standing, but free to fight";
}

TEST_F(EntityLife, TheDifficultyWeighsAttackersBySide)
{
    // Tutorial factors: 1.5 for a friendly or human attacker, 0.5 for a computer's unit.
    s_afDifficulty[UnitLife::dfFRIENDLY_DAMAGE] = 1.5f;
    s_afDifficulty[UnitLife::dfHOSTILE_DAMAGE] = 0.5f;
    CEntity* pVictim = Knight(0, CVector3(60.0f, 60.0f, 0.0f));
    CEntity* pOwn = Knight(0, CVector3(65.0f, 60.0f, 0.0f));
    CEntity* pEnemy = Knight(1, CVector3(70.0f, 60.0f, 0.0f));
    ASSERT_TRUE(pVictim && pOwn && pEnemy);
    const CVector3 vFront = pVictim->m_vOrigin + CVector3(5.0f, 0.0f, 0.0f);
    // The losses run on through the test: 10 x 1.5 = 15, then 10 x 0.5 = 5 more makes 20, then an
    // unweighted 10 makes 30.
    pVictim->Damage(pOwn, 0, 10.0f, &vFront, -1, 0, nullptr, nullptr, true);
    EXPECT_FLOAT_EQ(Lost(pVictim), 15.0f);
    pVictim->Damage(pEnemy, 0, 10.0f, &vFront, -1, 0, nullptr, nullptr, true);
    EXPECT_FLOAT_EQ(Lost(pVictim), 20.0f);
    // Without an attacker no factor applies.
    pVictim->Damage(nullptr, 0, 10.0f, &vFront, -1, 0, nullptr, nullptr, true);
    EXPECT_FLOAT_EQ(Lost(pVictim), 30.0f);
}

TEST_F(EntityLife, ASectionedBuildingSharesAHitAmongItsParts)
{
    // A wall tower names its family and holds the sections beside it as its parts.
    CEntity* pWall = Spawn("Aldor_WallTower", 0, CVector3(80.0f, 80.0f, 0.0f));
    ASSERT_NE(pWall, nullptr);
    // -1 would mean no family, and the building would then not be one that hands its hits to its
    // parts.
    ASSERT_NE(pWall->GetDescription()->m_nWallTower, -1);
    std::vector<CEntity*> aParts;
    for (int i = 0; i < 4; ++i)
    {
        CEntity* pPart = Spawn("Rider", 0, CVector3(80.0f + 2.0f * float(i), 84.0f, 0.0f));
        ASSERT_NE(pPart, nullptr);
        pWall->AddPart(pPart);
        aParts.push_back(pPart);
    }
    const float fWallHP = pWall->m_pSoul->m_fHP;
    const CVector3 vFrom = pWall->m_vOrigin + CVector3(5.0f, 0.0f, 0.0f);
    // Four parts share the 100, so each loses 25 of its 200, while the building's own hit points
    // stay as they were.
    pWall->Damage(nullptr, 0, 100.0f, &vFrom, -1, 0, nullptr, nullptr, true);
    for (CEntity* pPart : aParts)
        EXPECT_FLOAT_EQ(pPart->m_pSoul->m_fHP, 200.0f - 25.0f);
    EXPECT_FLOAT_EQ(pWall->m_pSoul->m_fHP, fWallHP);
    // A part destroyed by its share does not cost the next one its share.
    aParts[1]->m_pSoul->m_fHP = 1.0f;
    // The part is about to be destroyed and removed; this reference keeps the object alive so that
    // its state can still be read, until the Release below.
    aParts[1]->AddRef();
    // Each share is 4000 / 4 = 1000, more than any part has left. Part 2 comes after the destroyed
    // part 1, so its death shows that the sharing went on past the removal.
    pWall->Damage(nullptr, 0, 4000.0f, &vFrom, -1, 0, nullptr, nullptr, true);
    EXPECT_TRUE(aParts[1]->IsRemoved());
    EXPECT_NE(aParts[2]->m_dwEntityFlags & efDEAD, 0u);
    aParts[1]->Release();
    // Healing goes to the parts that can take it: none here.
    pWall->Heal(10.0f, true);
}

TEST_F(EntityLife, RidersAndPartsOnAParentTakeTheirShare)
{
    CEntity* pTower = Knight(0, CVector3(60.0f, 60.0f, 0.0f));
    CEntity* pGunner = Knight(0, CVector3(60.0f, 60.0f, 0.0f));
    ASSERT_TRUE(pTower && pGunner);
    pGunner->AttachToBone(pTower, 0, true);
    // The visible gunner hit directly takes half.
    const CVector3 vFront = pGunner->m_vOrigin + CVector3(5.0f, 0.0f, 0.0f);
    // Both knights have neutral armour, so the direction is of no account in this test and the
    // same point serves for hits on the tower too.
    pGunner->Damage(nullptr, 0, 20.0f, &vFront, -1, 0, nullptr, nullptr, true);
    EXPECT_FLOAT_EQ(Lost(pGunner), 10.0f);
    // A hit on the tower passes a tenth to a rider that does not show, none to one that shows.
    pTower->Damage(nullptr, 0, 20.0f, &vFront, -1, 0, nullptr, nullptr, true);
    EXPECT_FLOAT_EQ(Lost(pTower), 20.0f);
    EXPECT_FLOAT_EQ(Lost(pGunner), 10.0f);
    // Anything short of full opacity is meant here: at one half the gunner counts as a rider that
    // does not show.
    pGunner->GetCurrentModel()->SetOpacity(0.5f);
    // The tower loses 20 again and stands at 40. The gunner is passed 20 / 10 = 2, of which it
    // takes 2 / 10 = 0.2.
    pTower->Damage(nullptr, 0, 20.0f, &vFront, -1, 0, nullptr, nullptr, true);
    // A tenth of 20, and as a hidden rider on a live parent a tenth of that again.
    EXPECT_FLOAT_EQ(Lost(pGunner), 10.0f + 0.2f);
    // A part that hands its hits on: the whole hit goes to its parent.
    Type("Aldor_Knight").m_bAITransmitDamage = 1;
    // The flag is on the type, which the tower shares, but only the gunner has a parent to hand
    // the hit to. The tower goes from 40 to 50 and the gunner stays at 10.2, so nothing is halved
    // on the way.
    pGunner->Damage(nullptr, 0, 10.0f, &vFront, -1, 0, nullptr, nullptr, true);
    Type("Aldor_Knight").m_bAITransmitDamage = 0;
    EXPECT_FLOAT_EQ(Lost(pTower), 50.0f);
    EXPECT_FLOAT_EQ(Lost(pGunner), 10.2f);
}

TEST_F(EntityLife, KillDealsTheHitPointsAndThreeTenthsAndANegativeHitHeals)
{
    CEntity* pKnight = Knight(0, CVector3(60.0f, 60.0f, 0.0f));
    ASSERT_NE(pKnight, nullptr);
    // The blow is the current hit points plus three tenths of the maximum: 100 + 30 = 130.
    pKnight->Kill(true);
    ASSERT_EQ(s_aHits.size(), 1u);
    EXPECT_EQ(s_aHits[0].m_nDamage, 130);
    EXPECT_TRUE(s_aHits[0].m_bDead);
    EXPECT_NE(pKnight->m_dwEntityFlags & efDEAD, 0u);

    // An armoured knight survives the first blow and takes a second.
    CEntity* pArmoured = Knight(0, CVector3(70.0f, 60.0f, 0.0f), 0.0f, 0.5f, 0.0f, 0.5f);
    ASSERT_NE(pArmoured, nullptr);
    // Drops the first knight's hit, so that the list shows only what the next kill reports.
    s_aHits.clear();
    // The first blow is 130 x 0.5 = 65 and leaves 35. The second adds 30 again, three tenths of
    // the maximum and not of the 35 left, so (35 + 30) x 0.5 = 32.5 is taken.
    pArmoured->Kill(false);
    EXPECT_TRUE(s_aHits.empty());
    EXPECT_NE(pArmoured->m_dwEntityFlags & efQUIET_HIT, 0u);
    // 65 then (35 + 30) x 0.5: 2.5 left.
    EXPECT_FLOAT_EQ(pArmoured->m_pSoul->m_fHP, 2.5f);

    CEntity* pHealed = Knight(0, CVector3(80.0f, 60.0f, 0.0f));
    ASSERT_NE(pHealed, nullptr);
    pHealed->m_pSoul->m_fHP = 50.0f;
    s_aHits.clear();
    // Starting at 50 leaves room below the maximum of 100. The heal is reported as a hit with its
    // sign kept.
    pHealed->Damage(nullptr, 0, -10.0f, nullptr, -1, 0, nullptr, nullptr, true);
    EXPECT_FLOAT_EQ(pHealed->m_pSoul->m_fHP, 60.0f);
    ASSERT_EQ(s_aHits.size(), 1u);
    EXPECT_EQ(s_aHits[0].m_nDamage, -10);
}

TEST_F(EntityLife, ExperienceRaisesLevelsWithinTheCaps)
{
    struct SCase
    {
        const char* m_pszName;
        int m_nHero;
        float m_fAmount;
        int m_nExperience;
        int m_nLevel;
    };
    // Level 2 needs more than 300, so 300 and 301 stand on either side of the limit. The cap of
    // 2700 holds a soldier at level 3, while 5000 takes a hero to level 5.
    const SCase aCases[] = {
        {"nothing for nothing", hpNONE, 0.0f, 0, 1},
        {"at 300 the level stays", hpNONE, 300.0f, 300, 1},
        {"past 300 level 2", hpNONE, 301.0f, 301, 2},
        {"1500 is level 3", hpNONE, 1500.0f, 1500, 3},
        {"a soldier stops at 2700", hpNONE, 5000.0f, 2700, 3},
        {"a hero keeps gaining", hpPOWER, 5000.0f, 5000, 5},
    };
    for (const SCase& c : aCases)
    {
        // Set before the spawn and the award, since the cap depends on whether the type is a hero.
        Type("Aldor_Knight").m_nHero = c.m_nHero;
        CEntity* pKnight = Spawn("Aldor_Knight", 0, CVector3(60.0f, 60.0f, 0.0f));
        ASSERT_NE(pKnight, nullptr);
        pKnight->AddExperience(c.m_fAmount);
        EXPECT_EQ(pKnight->GetExperience(), c.m_nExperience) << c.m_pszName;
        EXPECT_EQ(pKnight->GetLevel(), c.m_nLevel) << c.m_pszName;
        // A second award tests that the cap holds for a unit already at it: the soldier stays at
        // 2700, the hero may reach 5000 + 100.
        pKnight->AddExperience(100.0f);
        EXPECT_LE(pKnight->GetExperience(), c.m_nHero == hpNONE ? 2700 : 5100) << c.m_pszName;
    }
    Type("Aldor_Knight").m_nHero = hpNONE;

    // A rise heals half the new maximum on top of the share kept; a missile's experience goes to
    // its shooter; nobody dead on the way gets any.
    CEntity* pShooter = Spawn("Aldor_Knight", 0, CVector3(60.0f, 60.0f, 0.0f));
    CEntity* pMissile = Spawn("Aldor_Knight", 0, CVector3(62.0f, 60.0f, 0.0f));
    ASSERT_TRUE(pShooter && pMissile);
    // Half of the level 1 maximum of 120. At level 2 that share becomes 75 of 150, and the added
    // half of 150 fills it up exactly.
    pShooter->m_pSoul->m_fHP = 60.0f;
    pMissile->SetAuthor(pShooter);
    pMissile->AddExperience(400.0f);
    EXPECT_EQ(pShooter->GetExperience(), 400);
    EXPECT_EQ(pMissile->GetExperience(), 0);
    // 60 x 150 / 120 + 75, at most the new 150.
    EXPECT_FLOAT_EQ(pShooter->m_pSoul->GetMaxHP(), 150.0f);
    EXPECT_FLOAT_EQ(pShooter->m_pSoul->GetHP(), 150.0f);
    // Only the flag is set, without a blow, so the unchanged 400 below is due to the shooter being
    // dead.
    pShooter->m_dwEntityFlags |= efDEAD;
    pMissile->AddExperience(10.0f);
    EXPECT_EQ(pShooter->GetExperience(), 400);
    pMissile->SetAuthor(nullptr);
}

TEST_F(EntityLife, AMachinesExperienceIsSharedByItsWholeCrew)
{
    CEntity* pTower = Spawn("Aldor_LightTower", 0, CVector3(60.0f, 60.0f, 0.0f));
    ASSERT_NE(pTower, nullptr);
    CAICinematic& ai = *pTower->GetAICinematic();
    // Two places are needed, or the loops below could not fill the crew that the shares are worked
    // out for.
    ASSERT_GE(ai.GetGunnerPlaceCount(), 2);
    std::vector<CEntity*> aGunners;
    // The inner condition stops at two gunners in all, not two per turret; later turrets are still
    // visited but add nobody.
    for (int t = 0; t < ai.GetTurretCount(); ++t)
        for (int i = 0; i < ai.GetTurret(t)->GetGunnerPlaceCount() && aGunners.size() < 2; ++i)
        {
            CEntity* pGunner =
                Spawn("Aldor_Knight", 0, CVector3(64.0f + 2.0f * float(aGunners.size()), 60.0f, 0.0f));
            ASSERT_NE(pGunner, nullptr);
            ai.GetTurret(t)->AddGunner(pGunner);
            aGunners.push_back(pGunner);
        }
    ASSERT_EQ(ai.GetGunnerCount(), 2);
    // 300 / 2 = 150 for each gunner.
    pTower->AddExperience(300.0f);
    for (const CEntity* pGunner : aGunners)
        EXPECT_EQ(pGunner->GetExperience(), 150);
    EXPECT_EQ(pTower->GetExperience(), 0) << "a tower keeps none";
    // A dead gunner still counts among the crew but gains nothing.
    aGunners[1]->m_dwEntityFlags |= efDEAD;
    // Still divided by two: the living gunner gets 50 and reaches 200, and the dead one's 50 goes
    // to nobody.
    pTower->AddExperience(100.0f);
    EXPECT_EQ(aGunners[0]->GetExperience(), 200);
    EXPECT_EQ(aGunners[1]->GetExperience(), 150);
    aGunners[1]->m_dwEntityFlags &= ~efDEAD;
}

TEST_F(EntityLife, AHitShowsItsEffectWhereItStruckSizedByItsShare)
{
    const int nSparks = Effect("Fire\\Sparks.fir");
    const int nBurning = Effect("Fire\\Burning.fir");
    const int nCampFire = Effect("Fire\\CampFire.fir");
    ASSERT_TRUE(nSparks >= 0 && nBurning >= 0 && nCampFire >= 0);
    SUnitDescription& knight = Type("Aldor_Knight");
    knight.m_nDamageEffect = nSparks;
    knight.m_nMissileDamageEffect = nBurning;
    struct SCase
    {
        const char* m_pszName;
        int m_nHitKind;
        float m_fAmount;
        bool m_bHitPoint;
        bool m_bNormal;
        bool m_bFeedback;
        bool m_bRiding;
        bool m_bMeshSetEffect;
        int m_nEffect;  // -1: none
        float m_fShare; // of the full size
    };
    // The share is the damage left after the armour, measured against half the maximum (50) and
    // capped at 1: 30 - 5 = 25 gives 0.5, 15 - 5 = 10 gives 0.2, and 85 - 5 = 80 is cut to 1. A
    // blow of 4 leaves nothing and shows no effect.
    const SCase aCases[] = {
        {"a blow", 0, 30.0f, true, true, true, false, false, nSparks, 0.5f},
        {"a missile", 1, 30.0f, true, true, true, false, false, nBurning, 0.5f},
        {"half the maximum or more: full size", 0, 85.0f, true, true, true, false, false, nSparks, 1.0f},
        {"no normal: straight up", 0, 15.0f, true, false, true, false, false, nSparks, 0.2f},
        {"the mesh set's own effect first", 0, 15.0f, true, true, true, false, true, nCampFire, 0.2f},
        {"nowhere struck", 0, 30.0f, false, true, true, false, false, -1, 0.0f},
        {"a silent hit", 0, 30.0f, true, true, false, false, false, -1, 0.0f},
        {"all taken by the armour", 0, 4.0f, true, true, true, false, false, -1, 0.0f},
        {"riding on another", 0, 30.0f, true, true, true, true, false, -1, 0.0f},
    };
    for (const SCase& c : aCases)
    {
        // Absolute armour 5: a blow of 30 does 25, half the maximum of 100.
        CEntity* pKnight = Knight(0, CVector3(60.0f, 60.0f, 0.0f), 5.0f, 1.0f, 5.0f, 1.0f);
        ASSERT_NE(pKnight, nullptr);
        if (c.m_bRiding)
        {
            CEntity* pCarrier = Knight(0, CVector3(60.0f, 60.0f, 0.0f));
            ASSERT_NE(pCarrier, nullptr);
            pKnight->AttachToBone(pCarrier, 0, true);
        }
        // This description belongs to the model's template, not to the one knight, so a change to
        // it would carry over into later cases.
        SMeshSetDescription& meshSet = const_cast<SMeshSetDescription&>(
            pKnight->GetCurrentModel()->GetTemplate()->GetVariant()->m_aMeshSets[size_t(
                pKnight->GetCurrentModel()->GetMeshSet())]);
        if (c.m_bMeshSetEffect)
            meshSet.m_nDamageEffect = nCampFire;
        const CVector3 vPoint = pKnight->m_vOrigin + CVector3(0.5f, 0.0f, 1.0f);
        const CVector3 vNormal(1.0f, 0.0f, 0.0f);
        // Taken just before the hit, so that the search below finds only the effects this hit made
        // and not those of earlier cases.
        const uint32_t nFirst = NextId();
        // The place the hit came from is given in each case, even when the struck point is null;
        // the effect therefore hangs on the struck point alone.
        pKnight->Damage(nullptr, c.m_nHitKind, c.m_fAmount, &vPoint, -1, 0, c.m_bHitPoint ? &vPoint : nullptr,
                        c.m_bNormal ? &vNormal : nullptr, c.m_bFeedback);
        // Back to none before any check, because a failing ASSERT leaves the test at once.
        meshSet.m_nDamageEffect = -1;
        const std::vector<CFire*> aFires = FiresSince(nFirst);
        if (c.m_nEffect < 0)
        {
            EXPECT_TRUE(aFires.empty()) << c.m_pszName;
            continue;
        }
        // Must stop the test on failure, since the first element is read next.
        ASSERT_EQ(aFires.size(), 1u) << c.m_pszName;
        const CFire& fire = *aFires[0];
        EXPECT_EQ(fire.m_pTorch->m_pSetting, m_pApp->m_pFireSettings->GetSetting(c.m_nEffect)) << c.m_pszName;
        EXPECT_EQ(fire.GetPosition(), vPoint) << c.m_pszName;
        const CVector3 vDirection = c.m_bNormal ? vNormal : CVector3(0.0f, 0.0f, 1.0f);
        EXPECT_EQ(fire.m_pTorch->m_vDirection, vDirection) << c.m_pszName;
        EXPECT_EQ(fire.m_pTorch->m_vUp, PerpendicularVector(vDirection)) << c.m_pszName;
        // The size grows with the unit: half its width times the share, over 13.
        EXPECT_FLOAT_EQ(fire.m_fStrength, pKnight->GetHalfWidth() * c.m_fShare / 13.0f) << c.m_pszName;
        EXPECT_EQ(fire.m_pAuthor, nullptr) << c.m_pszName;
    }
    knight.m_nDamageEffect = knight.m_nMissileDamageEffect = -1;
}

TEST_F(EntityLife, ANetworkClientLeavesTheLifeToTheHost)
{
    CEntity* pKnight = Knight(0, CVector3(60.0f, 60.0f, 0.0f));
    ASSERT_NE(pKnight, nullptr);
    // Having a client object is what makes the game act as a network client here.
    m_pApp->m_pNetworkManager->m_pClient = new CNetClient;
    pKnight->Damage(nullptr, 0, 50.0f, nullptr, -1, 0, nullptr, nullptr, true);
    // Removed and cleared before the check, so that the game does not end the test still holding
    // the client.
    delete m_pApp->m_pNetworkManager->m_pClient;
    m_pApp->m_pNetworkManager->m_pClient = nullptr;
    // Without the client this hit would have cost the unarmoured knight 50.
    EXPECT_FLOAT_EQ(pKnight->m_pSoul->m_fHP, 100.0f);
}
