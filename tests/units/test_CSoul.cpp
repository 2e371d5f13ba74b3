// The life component on units of the sample table in the running game: boosts, the minimum-HP
// limit, death and the overkilled corpse, the experience of a kill, healing, the hit numbers, the
// type change and the saved record.

#include "LifeGame.h"

#include "app/CApp.h"
#include "app/SavedGame.h"
#include "core/CBinaryFile.h"
#include "effects/CFire.h"
#include "effects/CFireSettings.h"
#include "effects/CGrimReaper.h"
#include "effects/CTorch.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/NetMessages.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "things/WorldLinks.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/CMissile.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "water/CNeptune.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include "platform/TempFolder.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace
{
class SoulTest : public CLifeGame
{
protected:
    // A knight of player 0 whose soul has a plain 100 of 100 and no armour.
    CEntity* PlainKnight(int nPlayer = 0, const CVector3& vAt = CVector3(60.0f, 60.0f, 0.0f))
    {
        CEntity* pKnight = Spawn("Aldor_Knight", nPlayer, vAt);
        EXPECT_NE(pKnight, nullptr);
        if (pKnight == nullptr || pKnight->m_pSoul == nullptr)
            return pKnight;
        CSoul& soul = *pKnight->m_pSoul;
        soul.m_fHP = soul.m_fMaxHP = 100.0f;
        soul.m_fArmorAbs = soul.m_fArmorAbsRear = 0.0f;
        soul.m_fArmorRel = soul.m_fArmorRelRear = 1.0f;
        soul.m_fRegeneration = 0.0f;
        return pKnight;
    }
    SUnitDescription& Knight() { return Type("Aldor_Knight"); }
    SUnitDescription& Type(const char* pszName)
    {
        return const_cast<SUnitDescription&>(*m_pApp->m_pUnitDescriptions->FindDescription(pszName));
    }
    CTempFolder m_Folder;
};
} // namespace

TEST_F(SoulTest, TheLifeBoostShowsHalfAgainAndAHitTakesItsShownAmount)
{
    CEntity* pKnight = PlainKnight();
    ASSERT_NE(pKnight, nullptr);
    CSoul& soul = *pKnight->m_pSoul;
    pKnight->GetAICinematic()->m_bLifeBoost = 1;
    EXPECT_FLOAT_EQ(soul.GetHP(), 150.0f);
    EXPECT_FLOAT_EQ(soul.GetMaxHP(), 150.0f);
    soul.Damage(nullptr, 30.0f, true);
    EXPECT_FLOAT_EQ(soul.GetHP(), 120.0f);
    EXPECT_FLOAT_EQ(soul.m_fHP, 80.0f);
    // The armour boost adds 2 to both absolute values; without the AI no boost counts.
    pKnight->GetAICinematic()->m_bArmorBoost = 1;
    float fFront = 0.0f, fRear = 0.0f;
    soul.GetArmor(fFront, fRear);
    EXPECT_FLOAT_EQ(fFront, 2.0f);
    EXPECT_FLOAT_EQ(fRear, 2.0f);
}

TEST_F(SoulTest, LevelsRaiseTheMaximumByAQuarterOfTheTypesEach)
{
    CEntity* pKnight = PlainKnight();
    ASSERT_NE(pKnight, nullptr);
    pKnight->GetAICinematic()->SetExperienceAndLevel(1500, 3);
    // 100 of the soul, plus 2 x 0.25 x the type's 120.
    EXPECT_FLOAT_EQ(pKnight->m_pSoul->GetMaxHP(), 160.0f);
}

// Damaged means shown maximum minus shown hit points of at least 0.0001, with the level's bonus
// and the life boost counted; a soul far below its stored maximum is answered without them,
// which must never differ, also for a type whose bonus would lower the maximum.
TEST_F(SoulTest, DamagedCountsTheLevelAndTheBoostHoweverFarBelowTheMaximum)
{
    struct SCase
    {
        const char* pszWhat;
        float fHP;
        int nLevel;
        bool bBoost;
        float fTypeMax;
        bool bDamaged;
    };
    const SCase aCases[] = {
        {"at the maximum", 100.0f, 1, false, 120.0f, false},
        {"a scratch below", 99.99995f, 1, false, 120.0f, false},
        {"a hundredth below", 99.99f, 1, false, 120.0f, true},
        {"a point below", 99.0f, 1, false, 120.0f, true},
        {"far below, boosted", 40.0f, 1, true, 120.0f, true},
        {"at the stored maximum of level 3", 100.0f, 3, false, 120.0f, true},
        {"above the stored maximum of level 3", 150.0f, 3, true, 120.0f, true},
        {"a point below, a type bonus that lowers it", 99.0f, 3, false, -120.0f, false},
        {"far below, a type bonus that lowers it", 30.0f, 3, false, -120.0f, true},
        {"below nothing", -5.0f, 1, false, 120.0f, true},
    };
    SUnitDescription& type = Knight();
    ASSERT_NE(type.m_pSoul, nullptr);
    const float fTypeMax = type.m_pSoul->m_fMaxHP;
    for (const SCase& c : aCases)
    {
        CEntity* pKnight = PlainKnight();
        ASSERT_NE(pKnight, nullptr);
        type.m_pSoul->m_fMaxHP = c.fTypeMax;
        pKnight->GetAICinematic()->SetExperienceAndLevel(0, c.nLevel);
        pKnight->GetAICinematic()->m_bLifeBoost = c.bBoost ? 1 : 0;
        pKnight->m_pSoul->m_fHP = c.fHP;
        EXPECT_EQ(pKnight->GetMaxHP() - pKnight->GetHP() >= 0.0001f, c.bDamaged) << c.pszWhat;
        EXPECT_EQ(pKnight->IsDamaged(), c.bDamaged) << c.pszWhat;
        // The wounded-friends pass keeps exactly the damaged.
        CEntityVector aWounded;
        aWounded.Add(pKnight);
        CEntity::DropUndamaged(aWounded, false);
        EXPECT_EQ(aWounded.GetSize() == 1, c.bDamaged) << c.pszWhat;
    }
    type.m_pSoul->m_fMaxHP = fTypeMax;
}

// The wounded-friends pass answers each friend by its own type however the types mix along the
// list: alternating, and three types, where the pass (from the list's end) meets a knight again
// after a third type came between (its answer kept from before the third must still be its own).
TEST_F(SoulTest, TheWoundedPassAsksEachFriendsTypeHoweverTheTypesMix)
{
    SUnitDescription& type = Knight();
    ASSERT_NE(type.m_pSoul, nullptr);
    const float fTypeMax = type.m_pSoul->m_fMaxHP;
    // A knight's level bonus lowers its maximum: a point below the stored maximum at level 3 is
    // no wound. The others' raises it: the same point is one.
    type.m_pSoul->m_fMaxHP = -120.0f;
    const char* const apszCases[] = {"KCKC", "KWKC", "CKWKCW"};
    for (const char* pszCase : apszCases)
    {
        CEntityVector aWounded;
        std::string strExpected;
        for (const char* p = pszCase; *p != '\0'; ++p)
        {
            const char* pszType = *p == 'K' ? "Aldor_Knight" : *p == 'C' ? "Aldor_CrossBow" : "Aldor_Worker";
            CEntity* pEntity = *p == 'K' ? PlainKnight() : Spawn(pszType, 0, CVector3(70.0f, 60.0f, 0.0f));
            ASSERT_NE(pEntity, nullptr) << pszType;
            ASSERT_NE(pEntity->m_pSoul, nullptr) << pszType;
            ASSERT_NE(pEntity->GetAICinematic(), nullptr) << pszType;
            pEntity->m_pSoul->m_fMaxHP = 100.0f;
            pEntity->m_pSoul->m_fHP = 99.0f;
            pEntity->GetAICinematic()->SetExperienceAndLevel(0, 3);
            EXPECT_EQ(pEntity->IsDamaged(), *p != 'K') << pszCase;
            aWounded.Add(pEntity);
            if (*p != 'K')
                strExpected += *p;
        }
        CEntity::DropUndamaged(aWounded, false);
        const int nCrossBow = m_pApp->m_pUnitDescriptions->GetIndexByName("Aldor_CrossBow");
        std::string strKept;
        for (int i = 0; i < aWounded.GetSize(); ++i)
            strKept += aWounded.GetAt(i)->m_nType == nCrossBow ? 'C' : 'W';
        EXPECT_EQ(strKept, strExpected) << pszCase;
    }
    type.m_pSoul->m_fMaxHP = fTypeMax;
}

TEST_F(SoulTest, TheMinimumHitPointsFlagHoldsHalfTheMaximum)
{
    CEntity* pKnight = PlainKnight();
    ASSERT_NE(pKnight, nullptr);
    pKnight->m_dwEntityFlags |= efMIN_HP_LIMIT;
    pKnight->m_pSoul->Damage(nullptr, 1000.0f, true);
    EXPECT_FLOAT_EQ(pKnight->m_pSoul->GetHP(), 50.0f);
    EXPECT_EQ(pKnight->m_dwEntityFlags & efDEAD, 0u);
    // Negative regeneration stops there too.
    pKnight->m_pSoul->m_fRegeneration = -30.0f;
    pKnight->m_pSoul->Update(1.0f, true);
    EXPECT_FLOAT_EQ(pKnight->m_pSoul->GetHP(), 50.0f);
}

TEST_F(SoulTest, ADeathPlaysTheFallThenTheCorpseLiesAndGoes)
{
    CEntity* pKnight = PlainKnight();
    ASSERT_NE(pKnight, nullptr);
    pKnight->AddRef();
    // The weapon bone, joined to the body a metre up, tells whether the body stands or lies.
    const int nWeaponBone = CUnitDescriptionManager::FindBoneByName("Weapon");
    CMatrix4 mWeapon;
    ASSERT_NE(pKnight->GetCurrentModel(), nullptr);
    ASSERT_TRUE(pKnight->GetCurrentModel()->GetAttachmentMatrix(nWeaponBone, &mWeapon));
    EXPECT_NEAR(mWeapon.m[3][2] - pKnight->m_vOrigin.z, 1.0f, 0.05f) << "standing";
    pKnight->m_pSoul->Damage(nullptr, 130.0f, true);
    EXPECT_NE(pKnight->m_dwEntityFlags & efDEAD, 0u);
    EXPECT_FLOAT_EQ(pKnight->m_pSoul->m_fHP, 0.0f);
    ASSERT_NE(pKnight->GetCurrentModel(), nullptr);
    EXPECT_TRUE(pKnight->GetCurrentModel()->IsAnimationPlaying(CSoul::ANIMATION_DEAD));
    EXPECT_EQ(pKnight->m_pSoul->m_bDeathPending, 1);
    EXPECT_EQ(pKnight->m_pSoul->m_bDeathDone, 0);
    EXPECT_FALSE(pKnight->GetCurrentModel()->IsAnimationPlaying(CEntity::ANIMATION_IDLE));
    // The fall takes a second; the unit's next updates finish the death and hand the corpse over.
    for (int i = 0; i < 6 && !pKnight->m_pSoul->m_bDeathDone; ++i)
    {
        Frames(5);
        pKnight->Update(0.25f, 0.25f);
    }
    EXPECT_EQ(pKnight->m_pSoul->m_bDeathDone, 1);
    // The corpse keeps the fall's last pose.
    CModel* pModel = pKnight->GetCurrentModel();
    EXPECT_FLOAT_EQ(pModel->GetAnimationWeight(CSoul::ANIMATION_DEAD), 1.0f);
    EXPECT_FLOAT_EQ(pModel->GetAnimationTime(CSoul::ANIMATION_DEAD),
                    pModel->GetAnimationLength(CSoul::ANIMATION_DEAD));
    EXPECT_EQ(pModel->GetAnimationWeight(CEntity::ANIMATION_IDLE), 0.0f);
    // The body lies on the ground: the bone a metre up when standing is now low, and the body's
    // length runs level. A turn about the upright would leave it a metre up.
    ASSERT_TRUE(pModel->GetAttachmentMatrix(nWeaponBone, &mWeapon));
    EXPECT_LT(mWeapon.m[3][2] - pKnight->m_vOrigin.z, 0.6f) << "fallen";
    EXPECT_LT(std::fabs(mWeapon.m[2][2]), 0.3f)
        << "the body's up axis lies level, give or take the ground's slope";
    EXPECT_TRUE(m_pApp->m_pWorld->m_pGrimReaper->Holds(pKnight));
    EXPECT_FALSE(pKnight->IsRemoved());
    // A dead soul neither heals nor regenerates.
    pKnight->m_pSoul->m_fRegeneration = 5.0f;
    pKnight->m_pSoul->Update(1.0f, true);
    pKnight->Heal(50.0f, true);
    EXPECT_FLOAT_EQ(pKnight->m_pSoul->m_fHP, 0.0f);
    // A soldier lies 42 seconds of game time untouched, fades over the last 8 and goes at 50.
    ASSERT_EQ(CGrimReaper::GetKind(pKnight, false), CGrimReaper::gkHUMAN);
    const double dHandedOver = ReadWorldClock().dGameTime;
    double dFading = -1.0, dGone = dHandedOver;
    float fLastOpacity = 1.0f;
    bool bRising = false;
    for (int i = 0; i < 3000 && !pKnight->IsRemoved(); ++i)
    {
        Frames(1);
        dGone = ReadWorldClock().dGameTime;
        const float fOpacity = pKnight->GetCurrentModel()->GetOpacity();
        if (dFading < 0.0 && fOpacity < 1.0f)
            dFading = dGone;
        bRising = bRising || fOpacity > fLastOpacity;
        fLastOpacity = fOpacity;
    }
    EXPECT_TRUE(pKnight->IsRemoved());
    EXPECT_NEAR(dFading - dHandedOver, 42.0, 0.2);
    EXPECT_NEAR(dGone - dHandedOver, 50.0, 0.2);
    EXPECT_FALSE(bRising);
    EXPECT_LT(fLastOpacity, 0.05f);
    EXPECT_FALSE(m_pApp->m_pWorld->m_pGrimReaper->Holds(pKnight));
    pKnight->Release();
}

TEST_F(SoulTest, AnOverkillOrAHitOnTheCorpseDestroysItUnlessImperishable)
{
    struct SCase
    {
        const char* m_pszName;
        bool m_bImperishable;
        float m_fFirst;  // the killing blow
        float m_fSecond; // a hit on the corpse (0: none)
        bool m_bGone;
    };
    const SCase aCases[] = {
        {"blow to -max", false, 200.0f, 0.0f, true},
        {"blow short of -max", false, 199.0f, 0.0f, false},
        {"imperishable, blow to -max", true, 250.0f, 0.0f, false},
        {"corpse hit of the maximum", false, 130.0f, 100.0f, true},
        {"corpse hit below the maximum", false, 130.0f, 99.0f, false},
        {"imperishable corpse hit", true, 130.0f, 500.0f, false},
    };
    for (const SCase& c : aCases)
    {
        Knight().m_bImperishableCorpse = c.m_bImperishable ? 1 : 0;
        CEntity* pKnight = PlainKnight();
        ASSERT_NE(pKnight, nullptr);
        pKnight->AddRef();
        pKnight->m_pSoul->Damage(nullptr, c.m_fFirst, true);
        EXPECT_NE(pKnight->m_dwEntityFlags & efDEAD, 0u) << c.m_pszName;
        if (c.m_fSecond > 0.0f)
            pKnight->m_pSoul->Damage(nullptr, c.m_fSecond, true);
        EXPECT_EQ(pKnight->IsRemoved(), c.m_bGone) << c.m_pszName;
        if (c.m_bGone)
        {
            EXPECT_EQ(pKnight->m_pSoul->m_bDeathDone, 1) << c.m_pszName;
        }
        pKnight->Release();
    }
    Knight().m_bImperishableCorpse = 0;
}

// A type that leaves no corpse and has no fall to play is destroyed inside its death. Whatever
// killed it (a blow, a blast, the console's "Harm 0", the water) still reads it when the death
// returns, and the unit is gone by the end of the tick. A neutral unit without an AI, once the
// computer players have taken note of it, is held by nobody but the scheduler (no general keeps
// it, nor the review of units with an AI); the drowning rider has an AI, so the review holds it.
TEST_F(SoulTest, AUnitThatLeavesNoCorpseGoesAfterEveryKindOfDeath)
{
    const CVector3 vAt(300.0f, 300.0f, 0.0f);
    struct SCase
    {
        const char* m_pszName;
        const char* m_pszType;
        std::function<void(CEntity&)> m_Kill;
        int m_nFrames; // at most, until the unit is gone
    };
    const SCase aCases[] = {
        {"a blow", "Car",
         [](CEntity& unit)
         {
             const CVector3 vFrom = unit.m_vOrigin + CVector3(2.0f, 0.0f, 1.0f);
             unit.Damage(nullptr, 0, 50.0f, &vFrom, -1, 0, &vFrom, nullptr, true);
         },
         1},
        {"a blast", "Car",
         [this](CEntity& unit)
         {
             CMissile* pPot = new CMissile;
             ASSERT_TRUE(pPot->Launch(m_pApp->m_pUnitDescriptions->GetIndexByName("FirePot"),
                                      m_pApp->m_pThingRegistry->NewId(),
                                      unit.m_vPosition + CVector3(0, 0, 0.5f), CVector3(0.0f, 0.0f, -1.0f),
                                      50.0f, 4.0f, 3, 0, nullptr, 0.5f));
             pPot->Explode(false);
         },
         1},
        {"Harm 0", "Car",
         [this](CEntity& unit) { m_pApp->m_pWorld->GetHost()->KillThing(&unit, unit.m_vOrigin); }, 1},
        {"the water", "Rider",
         [this](CEntity& unit)
         {
             // A pond over the rider, its surface far above the rider's head.
             const std::string sPath = m_Folder / "Pond.water";
             const int x = int(unit.m_vOrigin.x), y = int(unit.m_vOrigin.y);
             std::ofstream(sPath, std::ios::binary) << "Water { BaseLevel = " << int(unit.m_vOrigin.z) + 100
                                                    << "\nWaveAmplitude = 0\nRect = " << x - 20 << ", "
                                                    << y - 20 << ", " << x + 20 << ", " << y + 20 << "\n}\n";
             CStr sError;
             ASSERT_TRUE(m_pApp->m_pWorld->m_pNeptune->LoadWaterFile(sPath.c_str(), sError))
                 << sError.GetString();
         },
         400},
    };
    for (const SCase& c : aCases)
    {
        SUnitDescription& type = Type(c.m_pszType);
        type.m_bDestroyCorpseAfterDeath = 1;
        CEntity* pUnit = Spawn(c.m_pszType, -1, vAt);
        ASSERT_NE(pUnit, nullptr) << c.m_pszName;
        ASSERT_NE(pUnit->GetCurrentModel(), nullptr);
        ASSERT_FALSE(pUnit->GetCurrentModel()->HasAnimation(CSoul::ANIMATION_DEAD));
        const uint32_t dwId = pUnit->m_dwId;
        Frames(2);
        pUnit->m_pSoul->m_fHP = 1.0f;
        c.m_Kill(*pUnit);
        // The caller may still read what it killed until the tick is over.
        if (c.m_nFrames == 1)
        {
            EXPECT_TRUE(pUnit->IsRemoved()) << c.m_pszName;
        }
        CThingRegistry& registry = *m_pApp->m_pThingRegistry;
        for (int i = 0; i < c.m_nFrames && registry.FindEntity(dwId) != nullptr; ++i)
            Frames(1);
        EXPECT_EQ(registry.FindEntity(dwId), nullptr) << c.m_pszName;
        type.m_bDestroyCorpseAfterDeath = 0;
    }
}

// A corpse that vanishes shows where it went: an overkilled one at its feet, made by it and as wide
// as it is; a type that leaves no corpse above it, aimed at it and made by what it left behind.
TEST_F(SoulTest, AVanishingCorpseShowsItsEffect)
{
    const int nSparks = Effect("Fire\\Sparks.fir");
    const int nBurning = Effect("Fire\\Burning.fir");
    ASSERT_TRUE(nSparks >= 0 && nBurning >= 0);
    const CFireSetting* pSparks = m_pApp->m_pFireSettings->GetSetting(nSparks);
    const CFireSetting* pBurning = m_pApp->m_pFireSettings->GetSetting(nBurning);

    Knight().m_nCorpseDestroyEffect = nSparks;
    CEntity* pKnight = PlainKnight();
    ASSERT_NE(pKnight, nullptr);
    pKnight->AddRef();
    uint32_t nFirst = NextId();
    pKnight->m_pSoul->Damage(nullptr, 200.0f, true);
    ASSERT_TRUE(pKnight->IsRemoved());
    std::vector<CFire*> aFires = FiresSince(nFirst);
    ASSERT_EQ(aFires.size(), 1u);
    EXPECT_EQ(aFires[0]->m_pTorch->m_pSetting, pSparks);
    EXPECT_EQ(aFires[0]->GetPosition(), pKnight->m_vOrigin);
    EXPECT_EQ(aFires[0]->m_pAuthor, pKnight);
    EXPECT_EQ(aFires[0]->m_pTarget, nullptr);
    EXPECT_EQ(aFires[0]->GetTargetPoint(), pKnight->m_vOrigin + CVector3(0.0f, 0.0f, 10.0f));
    EXPECT_FLOAT_EQ(aFires[0]->m_fStrength, pKnight->GetHalfWidth());
    pKnight->Release();
    // A silent overkill shows nothing.
    pKnight = PlainKnight();
    nFirst = NextId();
    pKnight->m_pSoul->Damage(nullptr, 200.0f, false);
    EXPECT_TRUE(FiresSince(nFirst).empty());
    Knight().m_nCorpseDestroyEffect = -1;

    SUnitDescription& rider = Type("Rider");
    rider.m_bDestroyCorpseAfterDeath = 1;
    rider.m_nCorpseDestroyEffect = nBurning;
    rider.m_strPostMortemObject = "TestRock";
    CEntity* pRider = Spawn("Rider", 1, CVector3(300.0f, 300.0f, 0.0f));
    ASSERT_NE(pRider, nullptr);
    pRider->AddRef();
    nFirst = NextId();
    // Not an overkill: the rider dies and, having no corpse to leave, goes at once.
    pRider->m_pSoul->Damage(nullptr, pRider->GetHP() + 1.0f, true);
    EXPECT_TRUE(pRider->IsRemoved());
    aFires = FiresSince(nFirst);
    ASSERT_EQ(aFires.size(), 1u);
    CEntity* pRock = static_cast<CEntity*>(m_pApp->m_pThingRegistry->FindEntity(nFirst));
    ASSERT_NE(pRock, nullptr);
    EXPECT_STREQ(pRock->GetName(), "TestRock");
    EXPECT_EQ(aFires[0]->m_pTorch->m_pSetting, pBurning);
    EXPECT_EQ(aFires[0]->GetPosition(), pRider->m_vOrigin + CVector3(0.0f, 0.0f, 10.0f));
    EXPECT_EQ(aFires[0]->m_pTarget, pRider);
    EXPECT_EQ(aFires[0]->m_pAuthor, pRock);
    pRider->Release();
    rider.m_bDestroyCorpseAfterDeath = 0;
    rider.m_nCorpseDestroyEffect = -1;
    rider.m_strPostMortemObject = "";
}

TEST_F(SoulTest, AKillsExperienceIsSharedByDamageWithATenthToAlliesNearby)
{
    // Two attackers of player 1 deal 60 and 40; an ally stands 5 from the first, another 20 away;
    // a third attacker dies before the kill.
    CEntity* pVictim = PlainKnight(0, CVector3(100.0f, 100.0f, 0.0f));
    CEntity* pFirst = PlainKnight(1, CVector3(110.0f, 100.0f, 0.0f));
    CEntity* pSecond = PlainKnight(1, CVector3(130.0f, 130.0f, 0.0f));
    CEntity* pNear = PlainKnight(1, CVector3(115.0f, 100.0f, 0.0f));
    CEntity* pFar = PlainKnight(1, CVector3(110.0f, 125.0f, 0.0f));
    CEntity* pDead = PlainKnight(1, CVector3(90.0f, 80.0f, 0.0f));
    ASSERT_TRUE(pVictim && pFirst && pSecond && pNear && pFar && pDead);
    pVictim->GetAICinematic()->SetExperienceAndLevel(1000, 3);
    pVictim->m_pSoul->m_fHP = 100.0f;
    pVictim->m_pSoul->Damage(pDead, 10.0f, true);
    pDead->m_pSoul->Damage(nullptr, 500.0f, false);
    ASSERT_NE(pDead->m_dwEntityFlags & efDEAD, 0u);
    pVictim->m_pSoul->Damage(pFirst, 51.0f, true);
    ASSERT_EQ(pVictim->m_pSoul->GetDamageRecordCount(), 2);
    pVictim->m_pSoul->Damage(pSecond, 40.0f, true);
    EXPECT_NE(pVictim->m_dwEntityFlags & efDEAD, 0u);

    // A level-3 victim gives 1.25^2 x 30 = 46.875; the dead damager's 10 no longer count.
    const float fExperience = 30.0f * 1.25f * 1.25f;
    EXPECT_EQ(pFirst->GetExperience(), int(fExperience * 51.0f / 91.0f));
    EXPECT_EQ(pSecond->GetExperience(), int(fExperience * 40.0f / 91.0f));
    EXPECT_EQ(pNear->GetExperience(), int(0.1f * fExperience * 51.0f / 91.0f));
    EXPECT_EQ(pFar->GetExperience(), 0);
    EXPECT_EQ(pDead->GetExperience(), 0);
    // The local player's unit died: no experience number over it.
    for (const SHit& hit : s_aHits)
        EXPECT_EQ(hit.m_nExperience, 0);
}

TEST_F(SoulTest, AllyAndOwnDamageLeaveNoRecord)
{
    CEntity* pVictim = PlainKnight(0);
    CEntity* pFriend = PlainKnight(0, CVector3(62.0f, 60.0f, 0.0f));
    CEntity* pMissile = PlainKnight(1, CVector3(64.0f, 60.0f, 0.0f));
    CEntity* pShooter = PlainKnight(1, CVector3(66.0f, 60.0f, 0.0f));
    ASSERT_TRUE(pVictim && pFriend && pMissile && pShooter);
    pVictim->m_pSoul->Damage(pFriend, 5.0f, true);
    EXPECT_EQ(pVictim->m_pSoul->GetDamageRecordCount(), 0);
    // The record goes to the root of the author chain, once per attacker.
    pMissile->SetAuthor(pShooter);
    pVictim->m_pSoul->Damage(pMissile, 5.0f, true);
    pVictim->m_pSoul->Damage(pShooter, 7.0f, true);
    ASSERT_EQ(pVictim->m_pSoul->GetDamageRecordCount(), 1);
    EXPECT_EQ(pVictim->m_pSoul->GetDamageRecord(0).m_pAttacker, pShooter);
    EXPECT_FLOAT_EQ(pVictim->m_pSoul->GetDamageRecord(0).m_fDamage, 12.0f);
    pMissile->SetAuthor(nullptr);
}

TEST_F(SoulTest, HealingStopsAtTheMaximumAndNeverWakesTheDead)
{
    CEntity* pKnight = PlainKnight();
    ASSERT_NE(pKnight, nullptr);
    CSoul& soul = *pKnight->m_pSoul;
    soul.m_fHP = 90.0f;
    s_aHits.clear();
    soul.Heal(25.0f, true);
    EXPECT_FLOAT_EQ(soul.GetHP(), 100.0f);
    // The number shows the amount asked, not the amount gained.
    ASSERT_EQ(s_aHits.size(), 1u);
    EXPECT_EQ(s_aHits[0].m_nDamage, -25);
    soul.Damage(nullptr, 150.0f, false);
    ASSERT_NE(pKnight->m_dwEntityFlags & efDEAD, 0u);
    soul.Heal(50.0f, true);
    EXPECT_FLOAT_EQ(soul.m_fHP, 0.0f);
}

TEST_F(SoulTest, HitNumbersShowWholePointsButNotAScratchAtFullHealth)
{
    struct SCase
    {
        float m_fHP;
        float m_fHit;
        int m_nShown; // 0: no number
    };
    const SCase aCases[] = {
        {100.0f, 1.0f, 0},  // a one-point scratch at full health
        {100.0f, 0.5f, 0},  // no whole point lost
        {100.0f, 2.0f, 2},  //
        {99.0f, 1.0f, 1},   // below full health a point shows
        {50.5f, 0.75f, 1},  // 50 -> 49.75
        {10.0f, 40.0f, 40}, // a killing blow shows all of it
    };
    for (const SCase& c : aCases)
    {
        CEntity* pKnight = PlainKnight();
        ASSERT_NE(pKnight, nullptr);
        pKnight->m_pSoul->m_fHP = c.m_fHP;
        s_aHits.clear();
        pKnight->m_pSoul->Damage(nullptr, c.m_fHit, true);
        if (c.m_nShown == 0)
            EXPECT_TRUE(s_aHits.empty()) << c.m_fHP << " " << c.m_fHit;
        else
        {
            ASSERT_EQ(s_aHits.size(), 1u) << c.m_fHP << " " << c.m_fHit;
            EXPECT_EQ(s_aHits[0].m_nDamage, c.m_nShown);
        }
        // A silent hit shows nothing.
        s_aHits.clear();
        pKnight->m_pSoul->Damage(nullptr, 0.0f, true);
        EXPECT_TRUE(s_aHits.empty());
    }
}

TEST_F(SoulTest, TheHostSendsTheHitNumberToItsClients)
{
    m_pApp->m_pNetworkManager->m_pServer = new CNetServer;
    CEntity* pKnight = PlainKnight();
    ASSERT_NE(pKnight, nullptr);
    pKnight->m_pSoul->m_fHP = 80.0f;
    pKnight->m_pSoul->Damage(nullptr, 30.0f, true);
    const auto& aOutbox = m_pApp->m_pNetworkManager->m_pServer->GetOutbox();
    ASSERT_FALSE(aOutbox.empty());
    const CNetServer::SMessage& message = aOutbox.back();
    EXPECT_EQ(message.m_nType, MSG_SHOW_FLYING_HITS);
    ASSERT_EQ(message.m_aBytes.size(), SHOW_FLYING_HITS_SIZE);
    const uint8_t* p = message.m_aBytes.data();
    EXPECT_EQ(uint32_t(p[8] | p[9] << 8 | p[10] << 16 | uint32_t(p[11]) << 24), pKnight->m_dwId);
    EXPECT_EQ(int16_t(p[12] | p[13] << 8), 30);
    EXPECT_EQ(p[14], 128); // 50 of 100 left: 0.5 x 255 + 0.5
    EXPECT_EQ(p[15], 0);
    // A change beyond 16 bits is limited.
    const auto aBig = BuildShowFlyingHits(7, -32767, 0);
    EXPECT_EQ(int16_t(aBig[12] | aBig[13] << 8), -32767);
    delete m_pApp->m_pNetworkManager->m_pServer;
    m_pApp->m_pNetworkManager->m_pServer = nullptr;
}

TEST_F(SoulTest, ATypeChangeKeepsTheShareOfHealthAndWhatUpgradesAdded)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 0, CVector3(60.0f, 60.0f, 0.0f));
    ASSERT_NE(pKnight, nullptr);
    CSoul& soul = *pKnight->m_pSoul;
    const int nKnight = pKnight->m_nType;
    const int nWorker = m_pApp->m_pUnitDescriptions->GetIndexByName("Aldor_Worker");
    soul.m_fHP = 60.0f;       // half of the knight's 120
    soul.m_fArmorAbs += 1.0f; // an upgrade's +1
    soul.m_fArmorRel *= 0.5f; // and half the damage
    pKnight->m_nType = nWorker;
    soul.ChangeType(nKnight, nWorker);
    EXPECT_FLOAT_EQ(soul.m_fHP, 30.0f); // half of the worker's 60
    EXPECT_FLOAT_EQ(soul.m_fMaxHP, 60.0f);
    EXPECT_FLOAT_EQ(soul.m_fArmorAbs, 1.0f);
    EXPECT_FLOAT_EQ(soul.m_fArmorRel, 0.5f);
    EXPECT_FLOAT_EQ(soul.m_fArmorAbsRear, 0.0f);
    // An old type without hit points of its own gives the new type's full health.
    Knight().m_pSoul->m_fMaxHP = 0.0f;
    soul.ChangeType(nKnight, nWorker);
    EXPECT_FLOAT_EQ(soul.m_fHP, 60.0f);
    Knight().m_pSoul->m_fMaxHP = 120.0f;
    // A missing description changes nothing.
    soul.ChangeType(-1, nWorker);
    EXPECT_FLOAT_EQ(soul.m_fHP, 60.0f);
    pKnight->m_nType = nKnight;
}

namespace
{
// The soul's record alone, through the application's saved-game references (each attacker is one
// of the listed objects).
class SoulRecord : public SoulTest
{
protected:
    std::string Save(CSoul& soul, const std::vector<CRefCounted*>& aObjects)
    {
        const std::string sPath = m_Folder / "soul.bin";
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ListObjects(aObjects);
        m_pApp->IndexSaveObjects();
        EXPECT_TRUE(soul.SaveLoad(file, true));
        file.Close();
        m_pApp->ClearSaveObjects();
        return sPath;
    }
    // Read as a saved game of the version word given.
    bool Load(CSoul& soul, const std::string& sPath, const std::vector<CRefCounted*>& aObjects,
              int32_t nVersion = SavedGame::VERSION)
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        ListObjects(aObjects);
        m_pApp->m_nLoadedVersion = nVersion;
        const bool bLoaded = soul.SaveLoad(file, false);
        m_pApp->ClearSaveObjects();
        return bLoaded;
    }
    void ListObjects(const std::vector<CRefCounted*>& aObjects)
    {
        m_pApp->m_SaveObjects.RemoveAll();
        for (CRefCounted* pObject : aObjects)
            m_pApp->m_SaveObjects.Add(pObject);
    }
    static std::string Read(const std::string& sPath)
    {
        std::ifstream in(sPath, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void Write(const std::string& sPath, const std::string& sBytes)
    {
        std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
        out << sBytes;
    }
};
} // namespace

TEST_F(SoulRecord, AWoundedSoulWithAttackersComesBackTheSame)
{
    CEntity* pKnight = PlainKnight(0);
    CEntity* pEnemy = PlainKnight(1, CVector3(70.0f, 60.0f, 0.0f));
    ASSERT_TRUE(pKnight && pEnemy);
    pKnight->m_pSoul->Damage(pEnemy, 12.5f, true);
    pKnight->m_pSoul->m_fArmorStayAddition = 4.0f;
    const std::string sPath = Save(*pKnight->m_pSoul, {pKnight, pEnemy});

    CSoul loaded;
    loaded.SetOwner(pKnight);
    ASSERT_TRUE(Load(loaded, sPath, {pKnight, pEnemy}));
    EXPECT_FLOAT_EQ(loaded.m_fHP, 87.5f);
    EXPECT_FLOAT_EQ(loaded.m_fArmorStayAddition, 4.0f);
    ASSERT_EQ(loaded.GetDamageRecordCount(), 1);
    EXPECT_EQ(loaded.GetDamageRecord(0).m_pAttacker, pEnemy);
    // The hit's time comes back: repairers still wait out the time after it.
    EXPECT_EQ(loaded.m_dLastDamageTime, pKnight->m_pSoul->m_dLastDamageTime);
    EXPECT_GT(loaded.m_dLastDamageTime, -1e20);
    // Saved again, the bytes are the same.
    const std::string sFirst = Read(sPath);
    const std::string sAgain = Save(loaded, {pKnight, pEnemy});
    EXPECT_EQ(Read(sAgain), sFirst);
    loaded.FreeReferences();
}

TEST_F(SoulRecord, ADamagedRecordFailsTheLoad)
{
    CEntity* pKnight = PlainKnight(0);
    CEntity* pEnemy = PlainKnight(1, CVector3(70.0f, 60.0f, 0.0f));
    ASSERT_TRUE(pKnight && pEnemy);
    pKnight->m_pSoul->Damage(pEnemy, 10.0f, true);
    const std::string sPath = Save(*pKnight->m_pSoul, {pKnight, pEnemy});
    const std::string sGood = Read(sPath);
    // The marker, three floats, two bytes and five floats, then the last damage time at 38: the
    // count at 46, the reference at 54.
    const size_t TIME = 38, COUNT = 46, REFERENCE = 54;
    ASSERT_GT(sGood.size(), REFERENCE + 4);
    struct SCase
    {
        const char* m_pszName;
        size_t m_nAt;
        int32_t m_nValue;
    };
    const SCase aCases[] = {
        {"count beyond the bytes left", COUNT, 1000},
        {"count beyond any file", COUNT, 0x7fffffff},
        {"negative count", COUNT, -1},
        {"reference to no object", REFERENCE, 99},
        {"null reference", REFERENCE, -1},
        {"damage time that is no number", TIME + 4, -1},
    };
    for (const SCase& c : aCases)
    {
        std::string sBad = sGood;
        for (int i = 0; i < 4; ++i)
            sBad[c.m_nAt + i] = char(uint32_t(c.m_nValue) >> (8 * i));
        Write(sPath, sBad);
        CSoul loaded;
        loaded.SetOwner(pKnight);
        EXPECT_FALSE(Load(loaded, sPath, {pKnight, pEnemy})) << c.m_pszName;
        loaded.FreeReferences();
    }
    // A record cut short fails as well.
    Write(sPath, sGood.substr(0, sGood.size() - 2));
    CSoul cut;
    cut.SetOwner(pKnight);
    EXPECT_FALSE(Load(cut, sPath, {pKnight, pEnemy}));
    cut.FreeReferences();
}

// A saved game written before the last damage time was kept has no such field: its souls load as
// never hit, and the rest of the record is read in its place.
TEST_F(SoulRecord, ASoulFromBeforeTheDamageTimeLoadsAsNeverHit)
{
    CEntity* pKnight = PlainKnight(0);
    CEntity* pEnemy = PlainKnight(1, CVector3(70.0f, 60.0f, 0.0f));
    ASSERT_TRUE(pKnight && pEnemy);
    pKnight->m_pSoul->Damage(pEnemy, 10.0f, true);
    const std::string sPath = Save(*pKnight->m_pSoul, {pKnight, pEnemy});
    std::string sOld = Read(sPath);
    const size_t TIME = 38;
    ASSERT_GT(sOld.size(), TIME + 8);
    sOld.erase(TIME, 8);
    Write(sPath, sOld);

    CSoul loaded;
    loaded.SetOwner(pKnight);
    loaded.m_dLastDamageTime = 5.0;
    ASSERT_TRUE(Load(loaded, sPath, {pKnight, pEnemy}, SavedGame::VERSION & ~SavedGame::VERSION_DAMAGE_TIME));
    EXPECT_EQ(loaded.m_dLastDamageTime, -1e20);
    EXPECT_FLOAT_EQ(loaded.m_fHP, 90.0f);
    ASSERT_EQ(loaded.GetDamageRecordCount(), 1);
    EXPECT_EQ(loaded.GetDamageRecord(0).m_pAttacker, pEnemy);
    loaded.FreeReferences();
}
