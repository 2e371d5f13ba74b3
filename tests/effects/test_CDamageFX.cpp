// The damage component in the started sample game: when units in reach are first hit and by how
// much, whom it never hurts, how it forgets and ends, its section's keys and its saved record.

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "core/CParamFile.h"
#include "effects/CDamageFX.h"
#include "effects/CDamageFXSetting.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSetting.h"
#include "effects/CFireSettings.h"
#include "effects/CTorch.h"
#include "platform/TempFolder.h"
#include "support/UnitTestGame.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
class DamageFX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.SetGameTime(100.0);
        m_pDamage = new CDamageFXSetting;
        m_pDamage->m_fRadius = m_pDamage->m_fRadiusMax = 6.0f;
        m_pDamage->m_fInterval = m_pDamage->m_fIntervalMax = 1.0f;
        m_pDamage->m_fLifeTime = 10.0f;
        m_Setting.m_aComponents.Add(m_pDamage);
        m_Torch.m_pSetting = &m_Setting;
        m_Torch.m_pFire = &m_Fire;
        m_Torch.m_vDirection = CVector3(0, 0, 1);
        m_Torch.m_vPosition = Ground(60, 60);
        m_Fire.m_fStrength = 1.0f;
        m_Fire.m_fDamage = 50.0f;
    }
    void TearDown() override { m_Fire.SetAuthor(nullptr); }

    CVector3 Ground(float x, float y)
    {
        return CVector3(x, y, m_Game.m_pApp->m_pWorld->SurfaceHeightAt(CVector3(x, y, 0.0f)));
    }
    CDamageFX* StartDamage()
    {
        auto* pDamage = new CDamageFX(&m_Torch);
        pDamage->Start(0);
        return pDamage;
    }
    // Steps the game clock from now in steps of dStep, doing the damage each time; the first time
    // the unit lost hit points, or -1.
    double FirstHit(CDamageFX* pDamage, CEntity* pUnit, double dFrom, double dTo, double dStep = 0.01)
    {
        const float fHP = pUnit->GetHP();
        for (double t = dFrom; t <= dTo; t += dStep)
        {
            m_Game.SetGameTime(t);
            pDamage->DoDamage();
            if (pUnit->GetHP() < fHP)
                return t;
        }
        return -1.0;
    }

    CUnitTestGame m_Game;
    CFireSetting m_Setting{"test\\damage.fir"};
    CDamageFXSetting* m_pDamage = nullptr; // the setting's
    CFire m_Fire;
    CTorch m_Torch;
};

// The target record of the unit, or null.
const SDamageTarget* FindTarget(const CDamageFX& damage, const CEntity* pUnit)
{
    for (int i = 0; i < damage.GetTargetCount(); ++i)
        if (damage.GetTarget(i).m_pUnit == pUnit)
            return &damage.GetTarget(i);
    return nullptr;
}

std::string Write(CDamageFX& damage, const std::string& sPath)
{
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        if (!damage.SaveLoad(file, true) || !file.Close())
            return std::string();
    }
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Read(CDamageFX& damage, const CTempFolder& folder, const std::string& sBytes)
{
    folder.Write("in.bin", sBytes);
    CBinaryFile file((folder / "in.bin").c_str(), CBinaryFile::OPEN_READ);
    return damage.SaveLoad(file, false);
}
} // namespace

// A unit that enters is hit first about one interval later, and each hit spreads the fire's
// damage over the life time: 50 over 10 s at one hit a second is about 5 a hit.
TEST_F(DamageFX, AnEnteringUnitIsFirstHitAboutOneIntervalLater)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 62.0f, 60.0f);
    ASSERT_NE(pKnight, nullptr);
    CDamageFX* pDamage = StartDamage();
    m_Game.SetGameTime(100.0);
    pDamage->DoDamage();
    const SDamageTarget* pTarget = FindTarget(*pDamage, pKnight);
    ASSERT_NE(pTarget, nullptr);
    const double dInterval = pTarget->m_dHitInterval;
    EXPECT_GE(dInterval, 0.75);
    EXPECT_LE(dInterval, 1.25);
    const float fHP = pKnight->GetHP();
    const double dHit = FirstHit(pDamage, pKnight, 100.0, 102.0);
    EXPECT_NEAR(dHit, 100.0 + dInterval, 0.011);
    EXPECT_GT(fHP - pKnight->GetHP(), 0.0f);
    EXPECT_LT(fHP - pKnight->GetHP(), 2.0f * 5.0f * 1.25f);
}

// The author, everything attached to it and units out of reach are never hit; a unit that
// leaves is forgotten and starts its timers again when it comes back.
TEST_F(DamageFX, TheAuthorIsNeverHitAndALeavingUnitIsForgotten)
{
    CEntity* pAuthor = m_Game.Spawn("Aldor_Knight", 1, 61.0f, 60.0f);
    CEntity* pOther = m_Game.Spawn("Aldor_Knight", 2, 59.0f, 60.0f);
    CEntity* pFar = m_Game.Spawn("Aldor_Knight", 2, 80.0f, 60.0f);
    ASSERT_TRUE(pAuthor != nullptr && pOther != nullptr && pFar != nullptr);
    m_Fire.SetAuthor(pAuthor);
    CDamageFX* pDamage = StartDamage();
    const float fAuthorHP = pAuthor->GetHP();
    const float fFarHP = pFar->GetHP();
    EXPECT_GT(FirstHit(pDamage, pOther, 100.0, 103.0), 0.0);
    EXPECT_EQ(pAuthor->GetHP(), fAuthorHP);
    EXPECT_EQ(pFar->GetHP(), fFarHP);
    EXPECT_NE(FindTarget(*pDamage, pOther), nullptr);
    EXPECT_EQ(FindTarget(*pDamage, pAuthor), nullptr);

    const int nTargets = pDamage->GetTargetCount();
    pOther->ApplyPlacement(Ground(90, 90), pOther->m_mOrientation);
    pDamage->DoDamage();
    EXPECT_EQ(FindTarget(*pDamage, pOther), nullptr);
    EXPECT_EQ(pDamage->GetTargetCount(), nTargets - 1);
}

// Without a life time every hit deals the fire's whole damage (times the share of the interval
// that passed); a stopped component ends at its next update, long before its life time.
TEST_F(DamageFX, ALifeTimeOfZeroHitsWithTheWholeDamageAndAStopEndsAtTheNextUpdate)
{
    m_pDamage->m_fLifeTime = 0.0f;
    m_Fire.m_fDamage = 30.0f;
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 62.0f, 60.0f);
    ASSERT_NE(pKnight, nullptr);
    CDamageFX* pDamage = StartDamage();
    const float fHP = pKnight->GetHP();
    ASSERT_GT(FirstHit(pDamage, pKnight, 100.0, 102.0), 0.0);
    EXPECT_GT(fHP - pKnight->GetHP(), 10.0f) << "the whole damage, less only the armour";

    m_pDamage->m_fLifeTime = 10.0f;
    CDamageFX* pStopped = StartDamage();
    pStopped->Stop();
    EXPECT_FALSE(pStopped->Update());
    EXPECT_EQ(m_Torch.GetRuntimes(CTorch::rlDAMAGE), pDamage);
}

// The section's keys: a MAX key counts wherever it stands, and one not given equals its base key.
TEST_F(DamageFX, AMaxKeyBeforeItsBaseKeyStillCounts)
{
    CTempFolder folder;
    const std::string sPath = folder / "d.fir";
    {
        std::FILE* pFile = std::fopen(sPath.c_str(), "wb");
        ASSERT_NE(pFile, nullptr);
        std::fputs("FIRE SETTINGS\nDamage = \"d\"\nRadiusMAX = 8\nRadius = 2\nInterval = 0.5\n"
                   "BurningEffect = \"Fire\\Sparks.fir\"\nBurningDamage = 3\n",
                   pFile);
        std::fclose(pFile);
    }
    CFireSetting setting("d.fir");
    ASSERT_TRUE(setting.Read(sPath.c_str()));
    ASSERT_EQ(setting.GetComponentCount(), 1);
    const auto& damage = static_cast<const CDamageFXSetting&>(*setting.GetComponent(0));
    EXPECT_EQ(damage.m_fRadius, 2.0f);
    EXPECT_EQ(damage.m_fRadiusMax, 8.0f);
    EXPECT_EQ(damage.m_fIntervalMax, 0.5f);
    EXPECT_EQ(damage.GetValues(0.5f).m_fRadius, 5.0f);
    EXPECT_EQ(damage.m_nBurningEffect, m_Game.m_pApp->m_pFireSettings->GetIndex("Fire\\Sparks.fir"));
    EXPECT_EQ(damage.m_fBurningDamage, 3.0f);
}

// Outside a saved game a unit is saved as no object, so the record of a target reads back as
// damaged; a target-free record reads back the same bytes, and a count the bytes left cannot hold
// or a component that is no damage section fails the load. (The saved game's own round trip with
// targets is in test_EffectComponentsSaved.cpp.)
TEST_F(DamageFX, TheRecordRefusesImpossibleCountsAndForeignComponents)
{
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 1, 62.0f, 60.0f);
    ASSERT_NE(pKnight, nullptr);
    CDamageFX* pDamage = StartDamage();
    pDamage->DoDamage();
    ASSERT_NE(FindTarget(*pDamage, pKnight), nullptr);
    CTempFolder folder;
    const std::string sWithTarget = Write(*pDamage, folder / "1.bin");
    pDamage->FreeReferences();
    const std::string sEmpty = Write(*pDamage, folder / "2.bin");

    auto* pLoaded = new CDamageFX(&m_Torch);
    pLoaded->LinkAtHead(m_Torch.m_apRuntimes[CTorch::rlDAMAGE]);
    EXPECT_FALSE(Read(*pLoaded, folder, sWithTarget)) << "a target that names nothing";
    ASSERT_TRUE(Read(*pLoaded, folder, sEmpty));
    EXPECT_EQ(Write(*pLoaded, folder / "3.bin"), sEmpty);

    // After the marker: the index (4), two times (8), the flag (12), the count (13).
    for (const uint32_t nCount : {0x7fffffffu, 1u, 0xffffffffu})
    {
        std::string sDamaged = sEmpty;
        std::memcpy(&sDamaged[4 + 13], &nCount, 4);
        EXPECT_FALSE(Read(*pLoaded, folder, sDamaged)) << nCount;
    }
    for (const int32_t nComponent : {-1, 1, 5})
    {
        std::string sDamaged = sEmpty;
        std::memcpy(&sDamaged[4], &nComponent, 4);
        EXPECT_FALSE(Read(*pLoaded, folder, sDamaged)) << nComponent;
    }
}

// A unit within the burning radius is set on fire about one burning interval after it entered:
// the flames sit on its model (no bone, no id), hold the fire's author, and follow the unit.
TEST_F(DamageFX, AUnitInTheBurningRadiusCatchesFireOnItsModel)
{
    m_pDamage->m_fBurningRadius = m_pDamage->m_fBurningRadiusMax = 5.0f;
    m_pDamage->m_fBurningInterval = m_pDamage->m_fBurningIntervalMax = 1.5f;
    m_pDamage->m_nBurningEffect = m_Game.m_pApp->m_pFireSettings->GetIndex("Fire\\Burning.fir");
    m_pDamage->m_fBurningDamage = 2.0f;
    ASSERT_GE(m_pDamage->m_nBurningEffect, 0);
    CEntity* pAuthor = m_Game.Spawn("Aldor_Knight", 1, 70.0f, 70.0f);
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", 2, 61.0f, 60.0f);
    ASSERT_TRUE(pAuthor != nullptr && pKnight != nullptr);
    m_Fire.SetAuthor(pAuthor);
    CDamageFX* pDamage = StartDamage();
    auto burning = [pKnight]() -> CFire*
    {
        for (int i = 0; i < pKnight->m_aChildren.GetSize(); ++i)
            if (pKnight->m_aChildren[i]->HasClassBits(cbFIRE))
                return static_cast<CFire*>(pKnight->m_aChildren[i]);
        return nullptr;
    };
    double dLit = -1.0;
    for (double t = 100.0; t <= 103.0 && dLit < 0.0; t += 0.01)
    {
        m_Game.SetGameTime(t);
        pDamage->DoDamage();
        if (burning() != nullptr)
            dLit = t;
    }
    ASSERT_GT(dLit, 0.0);
    EXPECT_GE(dLit, 100.0 + 0.75 * 1.5 - 0.011);
    EXPECT_LE(dLit, 100.0 + 1.25 * 1.5 + 0.011);
    CFire* pFlames = burning();
    ASSERT_NE(pFlames->m_pSurface, nullptr);
    EXPECT_EQ(pFlames->m_nBone, -1);
    EXPECT_EQ(pFlames->m_nId, 0);
    EXPECT_EQ(pFlames->m_pAuthor, pAuthor);
    EXPECT_EQ(pFlames->m_fDamage, 2.0f);
    ASSERT_NE(pFlames->m_pTorch, nullptr);
    const float fReach = pKnight->m_vExtents.Length() + 0.01f;
    EXPECT_LE((pFlames->m_pTorch->m_vPosition - pKnight->m_vPosition).Length(), fReach);

    // The knight is carried 20 m away: the flames' next update finds them on it there.
    pKnight->ApplyPlacement(Ground(81, 60), pKnight->m_mOrientation);
    pFlames->Update(0.05f, 0.05f);
    EXPECT_LE((pFlames->m_pTorch->m_vPosition - pKnight->m_vPosition).Length(), fReach);
    EXPECT_GT(pFlames->m_pTorch->m_vPosition.x, 75.0f);
}
