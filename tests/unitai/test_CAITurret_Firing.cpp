// The turret's tick and its shots: an undermanned turret, a weapon without clip, two barrels, a
// weapon that is not movable, a stream's end, a shot at the ground, and a place behind the limits.
// Each test puts forces and a knight's brain of its own in place of the sample tables.

#include "TurretTestGame.h"

#include "effects/CFire.h"
#include "things/CThingRegistry.h"
#include "units/BehaviourCodes.h"
#include "units/SNavPoint.h"

#include <string>

namespace
{
// A knight's brain: three gears and one turret over the "Hand" slot, whose lines are given.
std::string KnightBrain(const char* pszHand, const char* pszTurret = "")
{
    return std::string(R"(
Brain
{
    AI = "Knight"
    SpeedInfo { Speed = "1"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "2"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    SpeedInfo { Speed = "4"  Turn_speed = "180" }
    AnimInfo { AnimSpeed = "1" }
    LandingTop { Name = "Hand"  )") +
           pszHand + R"( }
    Turret
    {
        LandingTop = "Hand"
        )" +
           pszTurret + R"(
    }
}
Brain { AI = "Worker"  SpeedInfo { Speed = "1"  Turn_speed = "180" }  AnimInfo { AnimSpeed = "1" } }
)";
}

constexpr const char* FIRING_FORCES = R"(
Force { ID = "Blade"  Type = "SideBySide"  ForcePowerMax = "40"  ForcePowerMin = "40"  RechargeTime = "1"  Distance_MAX = "3"  Movable = "1" }
Force { ID = "Club"  Type = "SideBySide"  ForcePowerMax = "40"  ForcePowerMin = "40"  RechargeTime = "1"  Distance_MAX = "3" }
Force { ID = "Volley"  Type = "Missile"  NameMissile = "Arrow"  ForcePowerMax = "10"  ForcePowerMin = "10"  RechargeTime = "2"  Distance_MAX = "40" }
Force { ID = "Flame"  Type = "Stream"  Effect = "Test/Empty.fir"  FireStreamTime = "0.5"  ForcePowerMax = "5"  ForcePowerMin = "5"  RechargeTime = "3"  Distance_MAX = "8" }
Force { ID = "Bolt"  Type = "Shot"  ForcePowerMax = "40"  ForcePowerMin = "40"  RechargeTime = "1"  Distance_MAX = "40" }
)";
} // namespace

class TurretFiring : public CTurretTestGame
{
protected:
    // The knight's brain with its hand slot and turret lines; the knight and an enemy 1.5 ahead.
    void Arm(const char* pszHand, const char* pszTurret = "", float fEnemyDistance = 1.5f)
    {
        ASSERT_TRUE(m_Tables.Load(FIRING_FORCES, KnightBrain(pszHand, pszTurret)));
        m_pKnight = Spawn("Aldor_Knight", 0, 60.0f, 60.0f);
        ASSERT_NE(m_pKnight, nullptr);
        m_pEnemy = Spawn("Aldor_Knight", 1, Ahead(fEnemyDistance).x, Ahead(fEnemyDistance).y);
        ASSERT_NE(m_pEnemy, nullptr);
        m_pTurret = &KnightTurret(m_pKnight);
        ASSERT_GE(m_pTurret->GetSlotCount(), 1);
        m_fEnemyHP = m_pEnemy->GetHP();
    }
    // The point that far along the knight's facing (its turret's rest axis) and that far to its
    // side, on the ground.
    CVector3 Ahead(float fDistance, float fSide = 0.0f) const
    {
        const CVector3 vAxis = m_pKnight->m_mOrientation.GetRow(0);
        const CVector3 vSide = m_pKnight->m_mOrientation.GetRow(1);
        return CEntity::OnGround(m_pKnight->m_vOrigin + vAxis * fDistance + vSide * fSide);
    }
    // The enemy as the scans list it.
    void SeeEnemy() { m_pKnight->GetAICinematic()->m_aEnemies.Add(m_pEnemy); }
    // The weapon of slot 0 chosen and in hand against the enemy, as the tick leaves it.
    void Ready()
    {
        m_pTurret->SetTarget(m_pEnemy);
        m_pTurret->m_nCurrentSlot = 0;
        m_pTurret->m_nSlotInHand = 0;
        m_pTurret->m_fDistToTarget = m_pTurret->GetDistanceTo(m_pEnemy);
    }
    bool EnemyHurt() const { return m_pEnemy->GetHP() < m_fEnemyHP; }
    void Tick(int nTicks = 1)
    {
        for (int i = 0; i < nTicks; ++i)
            m_pTurret->Update(TICK);
    }

    static constexpr float TICK = 0.05f;
    CEntity* m_pKnight = nullptr;
    CEntity* m_pEnemy = nullptr;
    CAITurret* m_pTurret = nullptr;
    float m_fEnemyHP = 0.0f;
};

TEST_F(TurretFiring, AnUndermannedTurretNeitherTakesAWeaponNorFires)
{
    Arm(R"(WeaponInfo { Weapon = "Blade" })", R"(GunnerInfo { }  GunnerInfo { })");
    CEntity* pGunner = Spawn("Aldor_Worker", 0, 58.0f, 58.0f);
    m_pTurret->AddGunner(pGunner);
    SeeEnemy();
    Tick(20);
    EXPECT_EQ(m_pTurret->m_nSlotInHand, -1);
    EXPECT_EQ(m_pTurret->m_bFireInProcess, 0);
    EXPECT_FALSE(EnemyHurt()) << "1 of 2 gunners";

    m_pTurret->AddGunner(Spawn("Aldor_Worker", 0, 58.0f, 62.0f));
    Tick(20);
    EXPECT_TRUE(EnemyHurt()) << "fully manned, the same turret fights";
}

// A weapon without clip: the tick that starts the attack fires it, reloads the weapon, and the
// next tick ends the attack.
TEST_F(TurretFiring, AWeaponWithoutClipFiresInTheTickThatStartsTheAttack)
{
    Arm(R"(WeaponInfo { Weapon = "Blade" })");
    SeeEnemy();
    int nTick = 0;
    while (m_pTurret->m_bFireInProcess == 0 && nTick < 40)
    {
        EXPECT_FALSE(EnemyHurt()) << "before the attack, tick " << nTick;
        Tick();
        ++nTick;
    }
    ASSERT_EQ(m_pTurret->m_bFireInProcess, 1) << "the attack started";
    EXPECT_TRUE(EnemyHurt()) << "in the same tick";
    EXPECT_EQ(m_pTurret->m_bFireEventSeen, 1);
    EXPECT_FLOAT_EQ(m_pTurret->GetSlot(0).m_fReloadTimer, 1.0f) << "RechargeTime x factor 1";
    const float fAfterOne = m_pEnemy->GetHP();
    Tick();
    EXPECT_EQ(m_pTurret->m_bFireInProcess, 0) << "ends in the next tick";
    EXPECT_EQ(m_pEnemy->GetHP(), fAfterOne) << "reloading";
}

// Two barrels in one fire frame: two missiles, one round; the frame comes as the model's event
// carrying the turret's block index.
TEST_F(TurretFiring, TwoBarrelsFireTwoShotsForOneRound)
{
    Arm(R"(FireFrame { Frame = "6"  Barrel = "Weapon", "Bip01" }  WeaponInfo { Weapon = "Volley"  Ammo = 5 })",
        "", 12.0f);
    ASSERT_TRUE(m_pTurret->AddAmmo(m_Tables.FindForce("Volley"), 5));
    Ready();
    CThingRegistry& registry = *m_Game.m_pApp->m_pThingRegistry;
    const uint32_t nIdBefore = registry.GetNextId();
    m_pKnight->HandleAnimationEvent(CAICinematic::TURRET_FIRE_EVENT, 6.0f,
                                    uint32_t(m_pTurret->m_nTurretIndex));
    EXPECT_EQ(registry.GetNextId() - nIdBefore, 2u) << "an arrow per barrel";
    EXPECT_EQ(m_pTurret->GetSlot(0).m_nLoadedAmmo, 4);
    EXPECT_FLOAT_EQ(m_pTurret->GetSlot(0).m_fReloadTimer, 2.0f);

    // A frame the slot does not have, and a turret index no turret has, fire nothing.
    m_pKnight->HandleAnimationEvent(CAICinematic::TURRET_FIRE_EVENT, 7.0f,
                                    uint32_t(m_pTurret->m_nTurretIndex));
    m_pKnight->HandleAnimationEvent(CAICinematic::TURRET_FIRE_EVENT, 6.0f, 5u);
    EXPECT_EQ(registry.GetNextId() - nIdBefore, 2u);
    EXPECT_EQ(m_pTurret->GetSlot(0).m_nLoadedAmmo, 4);
}

TEST_F(TurretFiring, AWeaponThatIsNotMovableWaitsUntilTheUnitStands)
{
    const struct
    {
        const char* m_pszHand;
        float m_fSpeed;
        bool m_bFires;
    } aCases[] = {
        {R"(WeaponInfo { Weapon = "Club" })", 1.0f, false},
        {R"(WeaponInfo { Weapon = "Club" })", 0.0f, true},
        {R"(WeaponInfo { Weapon = "Blade" })", 1.0f, true}, // movable
    };
    for (const auto& c : aCases)
    {
        Arm(c.m_pszHand);
        Ready();
        m_pKnight->GetAICinematic()->m_Unit.m_fVelocity = c.m_fSpeed;
        m_pTurret->Attack();
        EXPECT_EQ(m_pTurret->m_bFireInProcess, c.m_bFires ? 1 : 0) << c.m_pszHand << " at " << c.m_fSpeed;
        EXPECT_EQ(EnemyHurt(), c.m_bFires) << c.m_pszHand << " at " << c.m_fSpeed;
        EXPECT_EQ(m_pTurret->m_bFiredOnMove, c.m_bFires && c.m_fSpeed > 0.0f ? 1 : 0);
    }
}

TEST_F(TurretFiring, AStreamStopsAfterItsTime)
{
    Arm(R"(WeaponInfo { Weapon = "Flame" })", "", 4.0f);
    Ready();
    m_pTurret->OnFireEvent(-1.0f);
    ASSERT_EQ(m_pTurret->m_aFires.GetSize(), 1);
    CFire* pStream = m_pTurret->m_aFires[0];
    pStream->AddRef();
    EXPECT_FLOAT_EQ(m_pTurret->m_fStreamTime, 0.5f);
    m_pKnight->GetAICinematic()->m_bCalm = 1; // no new attack while the stream runs out
    Tick(9);
    EXPECT_EQ(m_pTurret->m_aFires.GetSize(), 1) << "0.45 s";
    Tick(2);
    EXPECT_EQ(m_pTurret->m_aFires.GetSize(), 0) << "0.55 s";
    pStream->Release();
}

// Fire at a place: a "Shot" at the ground hurts nobody; a place behind the turret's limits lets
// it search an ordinary target instead.
TEST_F(TurretFiring, FiringAtAPlace)
{
    Arm(R"(WeaponInfo { Weapon = "Bolt" })", "HAngleLeft = 45\n HAngleRight = -45", 3.0f);
    CAICinematic& ai = *m_pKnight->GetAICinematic();
    // The place lies 30 degrees to one side, the bystander to the other, the enemy ahead.
    const CVector3 vBeside = Ahead(4.0f, 6.0f);
    CEntity* pBystander = Spawn("Aldor_Knight", 0, vBeside.x, vBeside.y);
    const float fBystanderHP = pBystander->GetHP();
    ai.m_tubBehaviour = tubFIRE_ON_POINT;
    const CVector3 vPlace = Ahead(8.66f, -5.0f);
    ai.m_AimPoint = SNavPoint(vPlace.x, vPlace.y, vPlace.z);
    m_pTurret->m_nCurrentSlot = 0;
    m_pTurret->m_nSlotInHand = 0;
    m_pTurret->OnFireEvent(-1.0f);
    EXPECT_EQ(m_pTurret->m_bFireEventSeen, 1);
    EXPECT_GT(m_pTurret->GetSlot(0).m_fReloadTimer, 0.0f) << "the shot went off";
    EXPECT_EQ(ai.m_tubBehaviour, ai.m_tubDefaultBehaviour) << "and the order is done";
    EXPECT_FALSE(EnemyHurt());
    EXPECT_EQ(pBystander->GetHP(), fBystanderHP);

    // The enemy is seen; the place ahead keeps the turret on the place, one behind does not.
    const struct
    {
        float m_fAhead;
        bool m_bSearches;
    } aCases[] = {{8.66f, false}, {-8.66f, true}};
    for (const auto& c : aCases)
    {
        m_pTurret->ResetAttack();
        m_pTurret->SetTarget(nullptr);
        ai.m_tubBehaviour = tubFIRE_ON_POINT; // the shot above completed the order
        ai.m_aEnemies.RemoveAll();
        ai.m_aEnemies.Add(m_pEnemy);
        const CVector3 vAt = Ahead(c.m_fAhead, -5.0f);
        ai.m_AimPoint = SNavPoint(vAt.x, vAt.y, vAt.z);
        Tick();
        EXPECT_EQ(m_pTurret->m_pTarget == m_pEnemy, c.m_bSearches) << c.m_fAhead;
    }
}
