// The two military leaders with the sample game's units: where the warriors end with and without
// a threat, when the Attacker attacks, when the Protector hands trainees over, the trainees a
// barracks takes, wishes that cannot be built, the wish order, and workers given up for crews.
// The threat is the test's own answer, and so are the units' strengths but in one case that weighs
// the knights by their own weapons.

#include "app/CApp.h"
#include "players/CAIDefender.h"
#include "players/CAIGeneral.h"
#include "support/UnitTestGame.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "units/UnitClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace
{

// Sets up a general with its Protector and Attacker and replaces the two function pointers through
// which the leaders ask for the threat and for a unit's strength. A test sets the static answers,
// gives units to the leaders, runs an update or a single call, and then looks at who holds which
// unit and what order it runs.
class MilitaryLeaders : public ::testing::Test
{
protected:
    static constexpr int PLAYER = 4;

    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        // The pointers are static and shared by all leaders in the process. They are saved before
        // being replaced and put back in TearDown, or later tests would get this fixture's
        // answers.
        m_pfnSavedThreat = CAIMilitaryLeader::s_pfnFindThreat;
        m_pfnSavedStrength = CAIMilitaryLeader::s_pfnCombatStrength;
        s_bThreat = false;
        s_ptThreat = SPoint2D{0.0f, 0.0f};
        s_fThreat = 0.0f;
        // The table is keyed by entity address, and a new entity may get the address of one from
        // an earlier test, so old entries must not survive.
        s_Strengths.clear();
        // A plain function pointer takes only a lambda without captures, which is why the answers
        // live in static members and not in the fixture object.
        CAIMilitaryLeader::s_pfnFindThreat = [](CAIGeneral*, SPoint2D& pt, float& f)
        {
            pt = s_ptThreat;
            // The strength is added to the caller's figure and does not replace it.
            f += s_fThreat;
            return s_bThreat;
        };
        CAIMilitaryLeader::s_pfnCombatStrength = [](const CEntity* pUnit)
        {
            const auto it = s_Strengths.find(pUnit);
            // A unit missing from the table weighs nothing, so enemies spawned directly through
            // the game do not disturb the sums.
            return it != s_Strengths.end() ? it->second : 0.0f;
        };
        // The guard points lie on a ring round the town, so the general needs a position for it
        // before any update.
        m_General.SetTownPosition(SPoint2D{TOWN_X, TOWN_Y});
    }
    void TearDown() override
    {
        CAIMilitaryLeader::s_pfnFindThreat = m_pfnSavedThreat;
        CAIMilitaryLeader::s_pfnCombatStrength = m_pfnSavedStrength;
        m_General.Clear();
    }

    CAIProtector& Protector() { return m_General.GetDefendChief().GetProtector(); }
    CAIAttacker& Attacker() { return m_General.GetDefendChief().GetAttacker(); }

    // Spawns a unit of the general's player and records its strength, 0 unless given. The unit
    // belongs to no leader until the test adds it.
    CEntity* Unit(const char* pszType, float x, float y, float fStrength = 0.0f)
    {
        CEntity* pUnit = m_Game.Spawn(pszType, PLAYER, x, y);
        EXPECT_NE(pUnit, nullptr) << pszType;
        if (pUnit != nullptr)
            s_Strengths[pUnit] = fStrength;
        return pUnit;
    }
    // A finished building of the general's.
    CEntity* Building(const char* pszType, float x, float y)
    {
        CEntity* pBuilding = Unit(pszType, x, y);
        if (pBuilding == nullptr)
            return nullptr;
        // The building is marked finished and entered in its class list by hand, without the
        // general's TakeEntity. This is enough for the leaders to find a barracks, and no order or
        // statistic comes with it.
        pBuilding->m_dwEntityFlags |= efBUILT;
        m_General.GetClassEntitiesOf(pBuilding).Add(pBuilding);
        return pBuilding;
    }
    // The order being carried out is the first in the list. The result is null when the unit has
    // no AI or nothing to do, and it points into the AI's own list, so it is only good until the
    // orders change.
    static const SAIOrder* Running(const CEntity* pUnit)
    {
        const CAICinematic* pAI = pUnit->GetAI();
        return pAI != nullptr && !pAI->GetOrders().IsEmpty() ? &pAI->GetOrders()[0] : nullptr;
    }
    // The coordinates are compared exactly. That works because the threat point reaches the order
    // unchanged; a target computed on the way, such as a guard point, needs a tolerance.
    static bool IsAssaulting(const CEntity* pUnit, const SPoint2D& pt)
    {
        const SAIOrder* pOrder = Running(pUnit);
        return pOrder != nullptr && pOrder->m_tub == tubASSAULT && pOrder->m_Target.x == pt.x &&
               pOrder->m_Target.y == pt.y;
    }

    static constexpr float TOWN_X = 600.0f;
    static constexpr float TOWN_Y = 300.0f;
    static bool s_bThreat;
    static SPoint2D s_ptThreat;
    static float s_fThreat;
    static std::map<const CEntity*, float> s_Strengths;

    CUnitTestGame m_Game;
    CAIGeneral m_General{PLAYER, 1};
    bool (*m_pfnSavedThreat)(CAIGeneral*, SPoint2D&, float&) = nullptr;
    float (*m_pfnSavedStrength)(const CEntity*) = nullptr;
};

bool MilitaryLeaders::s_bThreat = false;
SPoint2D MilitaryLeaders::s_ptThreat{0.0f, 0.0f};
float MilitaryLeaders::s_fThreat = 0.0f;
std::map<const CEntity*, float> MilitaryLeaders::s_Strengths;

TEST_F(MilitaryLeaders, WithoutAThreatEveryWarriorEndsWithTheProtectorAtItsGuardPoint)
{
    std::vector<CEntity*> apKnights;
    CEntityVector vecGiven;
    for (int i = 0; i < 3; ++i)
    {
        apKnights.push_back(Unit("Aldor_Knight", TOWN_X + 10.0f * float(i), TOWN_Y + 40.0f, 20.0f));
        vecGiven.Add(apKnights.back());
    }
    // The three knights start with the Attacker and the fourth with the Protector, so the update
    // has to move three of them for the Protector to end with four.
    Attacker().SetWarriors(vecGiven);
    ASSERT_TRUE(Protector().AddUnit(Unit("Aldor_Knight", TOWN_X - 30.0f, TOWN_Y, 20.0f)));

    m_General.GetDefendChief().Update();
    EXPECT_EQ(Attacker().GetWarriors().GetSize(), 0);
    ASSERT_EQ(Protector().GetWarriors().GetSize(), 4);
    for (int i = 0; i < 3; ++i)
    {
        // The Protector's own knight keeps place 0 and the three handed over follow it at 1 to 3.
        EXPECT_EQ(Protector().GetWarriors().GetAt(i + 1), apKnights[size_t(i)]) << "appended in order";
        const SAIOrder* pOrder = Running(apKnights[size_t(i)]);
        ASSERT_NE(pOrder, nullptr) << "sent to its guard point";
        EXPECT_EQ(pOrder->m_tub, tubASSAULT);
        // On the ring round the town, past the town's radius.
        const float dx = pOrder->m_Target.x - TOWN_X;
        const float dy = pOrder->m_Target.y - TOWN_Y;
        // The town's radius is asked from the build chief after the update, so the test does not
        // depend on a fixed figure for it.
        const float fRing = m_General.GetBuildChief().GetTownRadius() + 15.0f;
        // Squares are compared to do without a square root. The tolerance of 0.5 is therefore in
        // squared units and allows only a small error in the distance itself.
        EXPECT_NEAR(dx * dx + dy * dy, fRing * fRing, 0.5f);
    }
}

// Half the threat's strength against both leaders' armies together.
TEST_F(MilitaryLeaders, TheAttackerAttacksOnlyWhenHalfTheThreatIsBelowTheWholeArmy)
{
    struct SCase
    {
        float fThreat;
        float fProtector; // two knights of half this each
        float fAttacker;  // one knight
        bool bAttack;
    };
    const SCase aCases[] = {
        {100.0f, 40.0f, 20.0f, true},  // 50 < 60
        {100.0f, 20.0f, 20.0f, false}, // 50 < 40 fails
        {120.0f, 40.0f, 20.0f, false}, // 60 < 60 fails: strictly below
        {0.0f, 0.0f, 0.0f, false},     // nothing against nothing
    };
    for (const SCase& c : aCases)
    {
        // Takes the previous case's knights away from both leaders. They still stand in the world,
        // but without this their strength would count in the next sum.
        m_General.Clear();
        s_bThreat = true;
        s_fThreat = c.fThreat;
        s_ptThreat = SPoint2D{TOWN_X + 150.0f, TOWN_Y};
        // The Protector's strength is split over two knights at different distances: this one
        // stands 5 units from the threat, the other about 150.
        CEntity* pNear = Unit("Aldor_Knight", s_ptThreat.x - 5.0f, s_ptThreat.y, 0.5f * c.fProtector);
        CEntity* pFar = Unit("Aldor_Knight", TOWN_X, TOWN_Y + 20.0f, 0.5f * c.fProtector);
        CEntity* pOwn = Unit("Aldor_Knight", TOWN_X + 20.0f, TOWN_Y + 20.0f, c.fAttacker);
        ASSERT_TRUE(Protector().AddUnit(pNear) && Protector().AddUnit(pFar) && Attacker().AddUnit(pOwn));

        // Only the Attacker is updated, so every move of warriors seen below is its own doing.
        Attacker().Update();
        SCOPED_TRACE(c.fThreat);
        if (c.bAttack)
        {
            EXPECT_EQ(Protector().GetWarriors().GetSize(), 0);
            ASSERT_EQ(Attacker().GetWarriors().GetSize(), 3);
            // The Attacker's own knight stays at place 0, and the Protector's two come after it in
            // the order they had there.
            EXPECT_EQ(Attacker().GetWarriors().GetAt(1), pNear) << "the Protector's warriors follow";
            EXPECT_TRUE(IsAssaulting(pFar, s_ptThreat));
            EXPECT_TRUE(IsAssaulting(pOwn, s_ptThreat));
            EXPECT_FALSE(IsAssaulting(pNear, s_ptThreat)) << "within 12 units it stays";
        }
        else
        {
            EXPECT_EQ(Attacker().GetWarriors().GetSize(), 0);
            // When the attack is refused, the Attacker's one knight joins the Protector's two. The
            // Attacker keeps no waiting army of its own.
            EXPECT_EQ(Protector().GetWarriors().GetSize(), 3);
            EXPECT_FALSE(IsAssaulting(pOwn, s_ptThreat));
        }
    }
}

// The attack is weighed and ordered again every second. A warrior already on the assault with a
// living enemy in sight keeps the order it has: a new one would make its weapons drop their target
// each second, and an army in contact would never strike. The others are sent to the new point.
TEST_F(MilitaryLeaders, AWarriorFightingOnItsWayKeepsItsAssault)
{
    s_bThreat = true;
    s_fThreat = 10.0f;
    const SPoint2D ptOld{TOWN_X + 150.0f, TOWN_Y};
    CEntity* pEnemy = m_Game.Spawn("Aldor_Knight", PLAYER + 1, TOWN_X + 60.0f, TOWN_Y + 22.0f);
    CEntity* pFallen = m_Game.Spawn("Aldor_Knight", PLAYER + 1, TOWN_X + 60.0f, TOWN_Y - 22.0f);
    ASSERT_TRUE(pEnemy != nullptr && pFallen != nullptr);
    // Only the flag is set, so the entity still exists and can be listed as in sight. The leader
    // has to look at the flag itself.
    pFallen->m_dwEntityFlags |= efDEAD;

    struct SCase
    {
        const char* pszName;
        bool bAssaulting; // already on the assault to the old point
        CEntity* pInSight;
        bool bKeepsOldPoint;
    };
    // Keeping the order takes both conditions. The last three cases each break one of them: nobody
    // in sight, an enemy who is dead, and a knight not yet on the assault.
    const SCase aCases[] = {
        {"assaulting, a living enemy in sight", true, pEnemy, true},
        {"assaulting, nobody in sight", true, nullptr, false},
        {"assaulting, only a dead enemy in sight", true, pFallen, false},
        {"standing, a living enemy in sight", false, pEnemy, false},
    };
    std::vector<CEntity*> apKnights;
    for (const SCase& c : aCases)
    {
        // The four stand 10 apart, at y = 320, 310, 300 and 290, all at x = 660. That is some 90
        // units from the old point and further from the new one, so the rule that lets a warrior
        // near its target stay does not come into play.
        CEntity* pKnight =
            Unit("Aldor_Knight", TOWN_X + 60.0f, TOWN_Y + 20.0f - 10.0f * float(apKnights.size()), 40.0f);
        ASSERT_NE(pKnight, nullptr);
        CAICinematic* pAI = pKnight->GetAI();
        if (c.bAssaulting)
        {
            const SNavPoint point(ptOld.x, ptOld.y, 0.0f);
            // The assault is ordered before the knight joins the Attacker, as if an earlier update
            // had sent it.
            ASSERT_TRUE(pAI->SetNewBehaviorAtPoint(tubASSAULT, &point, 0, false, 0)) << c.pszName;
        }
        // The list of enemies in sight is filled by hand, so the result does not depend on sight
        // ranges or on the AI having run.
        if (c.pInSight != nullptr)
            pAI->m_aEnemies.Add(c.pInSight);
        ASSERT_TRUE(Attacker().AddUnit(pKnight));
        apKnights.push_back(pKnight);
    }

    s_ptThreat = SPoint2D{TOWN_X + 200.0f, TOWN_Y + 50.0f};
    // Half the threat is 5 and the four knights weigh 160, so the attack is never in doubt and
    // only the choice of order is tested.
    Attacker().Update();
    ASSERT_EQ(Attacker().GetWarriors().GetSize(), 4) << "the attack goes on";
    for (size_t i = 0; i < apKnights.size(); ++i)
    {
        SCOPED_TRACE(aCases[i].pszName);
        EXPECT_EQ(IsAssaulting(apKnights[i], ptOld), aCases[i].bKeepsOldPoint);
        // Each knight must be bound for exactly one of the two points. One with neither would fail
        // here even if the line above passed.
        EXPECT_EQ(IsAssaulting(apKnights[i], s_ptThreat), !aCases[i].bKeepsOldPoint);
        apKnights[i]->GetAI()->m_aEnemies.RemoveAll();
    }
}

// The same weighing with the knights' own strengths (their weapons'), not the test's figures: a
// knight's sword must count, or no army would ever attack.
TEST_F(MilitaryLeaders, TheKnightsOwnStrengthsDecideTheAttack)
{
    // Puts the game's own strength function back for this test, so the figures Unit stores in the
    // table are not used.
    CAIMilitaryLeader::s_pfnCombatStrength = m_pfnSavedStrength;
    CEntity* pProbe = Unit("Aldor_Knight", TOWN_X - 40.0f, TOWN_Y - 40.0f);
    ASSERT_NE(pProbe, nullptr);
    // The probe is only weighed and joins no leader. Measuring a knight here keeps the test
    // independent of the weapon figures in the sample data.
    const float fKnight = pProbe->GetCombatStrength();
    ASSERT_GT(fKnight, 0.0f);
    struct SCase
    {
        float fThreatInKnights;
        bool bAttack;
    };
    // Three knights against half the threat.
    const SCase aCases[] = {{5.0f, true}, {7.0f, false}};
    for (const SCase& c : aCases)
    {
        m_General.Clear();
        s_bThreat = true;
        s_fThreat = c.fThreatInKnights * fKnight;
        s_ptThreat = SPoint2D{TOWN_X + 150.0f, TOWN_Y};
        CEntity* pFirst = Unit("Aldor_Knight", TOWN_X, TOWN_Y + 20.0f);
        CEntity* pSecond = Unit("Aldor_Knight", TOWN_X + 10.0f, TOWN_Y + 20.0f);
        CEntity* pOwn = Unit("Aldor_Knight", TOWN_X + 20.0f, TOWN_Y + 20.0f);
        ASSERT_TRUE(Protector().AddUnit(pFirst) && Protector().AddUnit(pSecond) && Attacker().AddUnit(pOwn));
        // The sum is checked first, so a wrong weighing shows up here and not only as a wrong
        // decision.
        EXPECT_FLOAT_EQ(Protector().ArmyStrength() + Attacker().ArmyStrength(), 3.0f * fKnight);

        Attacker().Update();
        EXPECT_EQ(IsAssaulting(pOwn, s_ptThreat), c.bAttack) << c.fThreatInKnights;
        EXPECT_EQ(Attacker().GetWarriors().GetSize(), c.bAttack ? 3 : 0) << c.fThreatInKnights;
    }
}

TEST_F(MilitaryLeaders, TheProtectorHandsTraineesToTheAttackerByAQuarterOfTheThreat)
{
    // The stables are the barracks that train strikers. As the only one standing, they leave the
    // Attacker one class to train and the Protector none.
    Building("Aldor_Stables", TOWN_X + 40.0f, TOWN_Y - 40.0f);
    ASSERT_TRUE(Protector().AddUnit(Unit("Aldor_Knight", TOWN_X, TOWN_Y + 30.0f, 20.0f)));
    struct SCase
    {
        bool bThreat;
        float fThreat;
        bool bHanded;
    };
    const SCase aCases[] = {
        {true, 60.0f, true},   // 15 < 20
        {true, 80.0f, false},  // 20 < 20 fails
        {true, 100.0f, false}, // 25 < 20 fails
        {false, 0.0f, false},
    };
    // The Attacker keeps its trainees from case to case, so its list is compared with a running
    // total. Only the first case adds to it, and the total stays at 1.
    int nHanded = 0;
    for (const SCase& c : aCases)
    {
        s_bThreat = c.bThreat;
        s_fThreat = c.fThreat;
        CEntity* pWorker = Unit("Aldor_Worker", TOWN_X + 10.0f, TOWN_Y + 10.0f);
        // Without a Keepers' barracks the Protector trains none of its own.
        EXPECT_EQ(Protector().TakeWorker(pWorker), c.bHanded) << c.fThreat;
        nHanded += c.bHanded ? 1 : 0;
        EXPECT_EQ(Attacker().GetWorkers().GetSize(), nHanded) << c.fThreat;
        // A refused worker must not end up with the Protector either; it is left to whoever
        // offered it.
        EXPECT_EQ(Protector().GetWorkers().GetSize(), 0) << c.fThreat;
    }
    EXPECT_EQ(Attacker().GetWorkerTarget(0), ucSTRIKER);
}

TEST_F(MilitaryLeaders, ABarracksTakesAtMostFourTraineesOfOneLeader)
{
    Building("Aldor_Stables", TOWN_X + 40.0f, TOWN_Y - 40.0f);
    for (int i = 0; i < 5; ++i)
    {
        CEntity* pWorker = Unit("Aldor_Worker", TOWN_X + 3.0f * float(i), TOWN_Y + 10.0f);
        EXPECT_EQ(Attacker().TakeWorker(pWorker), i < 4) << "worker " << i;
        // Taking a worker also gives it the order to change its profession, and the fifth, which
        // is refused, must not get that order.
        EXPECT_EQ(pWorker->GetAI()->HasOrder(tubCHANGE_PROFESSION), i < 4) << "worker " << i;
    }
    ASSERT_EQ(Attacker().GetWorkers().GetSize(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Attacker().GetWorkerTarget(i), ucSTRIKER);
    // With false as the second argument the trainees are counted by the class they are to become,
    // so the four workers already count as strikers.
    EXPECT_EQ(Attacker().CountClass(ucSTRIKER, false, nullptr), 4u);
    // The stables are full and no other barracks stands, so no wish is left to choose. A null
    // pointer is accepted when the caller only wants the yes or no.
    EXPECT_FALSE(Attacker().ChooseWishedClass(nullptr));
    // The other leader's trainees are its own count.
    EXPECT_TRUE(Protector().CanTrainMore(ucSTRIKER));
}

TEST_F(MilitaryLeaders, AWishThatCannotBeBuiltBecomesNoneAndIsNeverChosen)
{
    Building("Aldor_Stables", TOWN_X + 40.0f, TOWN_Y - 40.0f);
    int nClass = ucNONE;
    ASSERT_TRUE(Attacker().ChooseWishedClass(&nClass));
    EXPECT_EQ(nClass, ucSTRIKER);

    // The general is told the class of the building that cannot be had, and the leader has to turn
    // that into the class trained there.
    m_General.OnClassUnavailable(ucBARRACK_STRIKER);
    int nWishes = 0;
    const int32_t* pWishes = Attacker().GetWishes(nWishes);
    // The wish becomes none in its place and the list keeps its length of five, so code that walks
    // the wishes must expect ucNONE among them.
    ASSERT_EQ(nWishes, 5);
    EXPECT_EQ(std::count(pWishes, pWishes + nWishes, int32_t(ucNONE)), 1);
    EXPECT_EQ(std::count(pWishes, pWishes + nWishes, int32_t(ucSTRIKER)), 0);
    EXPECT_FALSE(Attacker().ChooseWishedClass(&nClass)) << "the stables still stand";
    // An unavailable class must also stop a worker from being taken, although nobody is in
    // training and the stables have room.
    EXPECT_FALSE(Attacker().TakeWorker(Unit("Aldor_Worker", TOWN_X, TOWN_Y + 10.0f)));
    // The Protector wishes for nothing the stables train.
    const int32_t* pProtectorWishes = Protector().GetWishes(nWishes);
    EXPECT_EQ(std::count(pProtectorWishes, pProtectorWishes + nWishes, int32_t(ucNONE)), 0);
}

// Fewest first; equal counts are never exchanged.
TEST_F(MilitaryLeaders, WishesSortByCountAndEqualCountsKeepTheirOrder)
{
    const auto Wishes = [this]
    {
        int nCount = 0;
        const int32_t* p = Protector().GetWishes(nCount);
        return std::vector<int32_t>(p, p + nCount);
    };
    Protector().SortWishes();
    // With no units all counts are 0, so the sort must leave the list as the leader was built with
    // it.
    EXPECT_EQ(Wishes(), (std::vector<int32_t>{ucKEEPER, ucSHOOTER, ucARTILLERY}));
    ASSERT_TRUE(Protector().AddUnit(Unit("Aldor_Knight", TOWN_X, TOWN_Y + 30.0f)));
    Protector().SortWishes();
    // The knight is a keeper, so the counts are now 1, 0, 0. The keepers move to the end, while
    // shooters and artillery, equal at 0, stay in the order they had.
    EXPECT_EQ(Wishes(), (std::vector<int32_t>{ucSHOOTER, ucARTILLERY, ucKEEPER}));
    EXPECT_EQ(Protector().CountClass(ucKEEPER, true, nullptr), 1u);
}

TEST_F(MilitaryLeaders, GiveUpWorkersLooksAtTheWorkerAfterEachOneGiven)
{
    Building("Aldor_Stables", TOWN_X + 40.0f, TOWN_Y - 40.0f);
    std::vector<CEntity*> apWorkers;
    for (int i = 0; i < 4; ++i)
    {
        apWorkers.push_back(Unit("Aldor_Worker", TOWN_X + 3.0f * float(i), TOWN_Y + 10.0f));
        ASSERT_TRUE(Attacker().AddUnit(apWorkers.back()));
    }
    // The first stays: no AI of its own.
    CAICinematic* pFirstAI = apWorkers[0]->GetAI();
    // The pointer is taken away only for the call and put back right after it. The leader must
    // pass over a worker without an AI and leave it in the list.
    apWorkers[0]->m_pBrain = nullptr;
    CEntityVector vecOut;
    Attacker().GiveUpWorkers(2, vecOut);
    apWorkers[0]->m_pBrain = pFirstAI;
    ASSERT_EQ(vecOut.GetSize(), 2);
    EXPECT_EQ(vecOut.GetAt(0), apWorkers[1]);
    // Removing a worker moves the next one into its place, so the same index has to be looked at
    // again. Here worker 1 goes, worker 2 slides to index 1 and goes too; stepping on after each
    // removal would give workers 1 and 3 instead.
    EXPECT_EQ(vecOut.GetAt(1), apWorkers[2]) << "the neighbour of a given worker is given too";
    ASSERT_EQ(Attacker().GetWorkers().GetSize(), 2);
    EXPECT_EQ(Attacker().GetWorkers().GetAt(1), apWorkers[3]);
    // The wished classes lie in a list beside the workers and must lose the same entries, or the
    // workers left would take over the classes of those given away.
    EXPECT_EQ(Attacker().GetWorkerTarget(1), ucNONE) << "the classes moved with the workers";
}

TEST_F(MilitaryLeaders, AUnitKeptFromTheGeneralNeitherCountsNorAttacks)
{
    s_bThreat = true;
    s_fThreat = 10.0f;
    s_ptThreat = SPoint2D{TOWN_X + 150.0f, TOWN_Y};
    CEntity* pCalm = Unit("Aldor_Knight", TOWN_X, TOWN_Y + 20.0f, 100.0f);
    ASSERT_TRUE(Attacker().AddUnit(pCalm));
    // The flag alone takes the knight out of both the strength and the count, though it stays in
    // the Attacker's list and the table still gives it 100.
    pCalm->GetAI()->m_bCalm = 1;
    EXPECT_EQ(Attacker().ArmyStrength(), 0.0f);
    EXPECT_EQ(Attacker().CountClass(ucKEEPER, true, nullptr), 0u);
    Attacker().Update();
    // Although it counts for nothing, the knight is still handed over with the other warriors when
    // the attack is refused.
    EXPECT_EQ(Protector().GetWarriors().GetSize(), 1) << "5 < 0 fails: back to the Protector";
    pCalm->GetAI()->m_bCalm = 0;
}

TEST_F(MilitaryLeaders, AWorkerThatBecameASoldierJoinsTheWarriorsOnce)
{
    Building("Aldor_Stables", TOWN_X + 40.0f, TOWN_Y - 40.0f);
    CEntity* pWorker = Unit("Aldor_Worker", TOWN_X, TOWN_Y + 10.0f);
    ASSERT_TRUE(Attacker().TakeWorker(pWorker));
    CEntity* pKnight = Unit("Aldor_Knight", TOWN_X, TOWN_Y + 20.0f);
    ASSERT_TRUE(Attacker().AddUnit(pKnight));
    // A knight that was a worker in this leader's list.
    Attacker().OnEntityRemoved(pKnight, ucWORKER);
    // The knight is already among the warriors through AddUnit, and the call is made twice.
    // Neither call may enter it again, or its strength would count more than once.
    Attacker().OnEntityRemoved(pKnight, ucWORKER);
    EXPECT_EQ(Attacker().GetWarriors().GetSize(), 1);
    EXPECT_TRUE(Attacker().IsMine(pKnight, ucNONE));
    EXPECT_TRUE(Attacker().IsMine(pWorker, ucWORKER));
    // The class passed in decides which list is searched, so a worker asked for as a medic is not
    // found.
    EXPECT_FALSE(Attacker().IsMine(pWorker, ucMEDIC));
    EXPECT_TRUE(Attacker().RemoveUnit(pWorker));
    // The second call finds nothing to remove and must say so instead of failing.
    EXPECT_FALSE(Attacker().RemoveUnit(pWorker));
    pKnight->m_dwEntityFlags |= efDEAD;
    EXPECT_FALSE(Attacker().IsMine(pKnight, ucNONE)) << "the dying are nobody's";
    // A dead unit is no longer the leader's at once, but it stays in the list until Purge takes it
    // out.
    Attacker().Purge();
    EXPECT_EQ(Attacker().GetWarriors().GetSize(), 0);
    pKnight->m_dwEntityFlags &= ~efDEAD;
}

} // namespace
