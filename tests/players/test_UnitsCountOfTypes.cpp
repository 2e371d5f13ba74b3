// The general's count of a player's usable units of a list of types (the panel's units counter),
// which walks each class record once for all the listed types it holds, against a plain walk over
// every entity of every record, through a game's changes: units made, killed and dying, handed to
// another player, entering and leaving a tower, a workshop and a ram, building states and a saved
// game loaded again.

#include "app/CApp.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace
{

constexpr float TICK = 0.05f;

class UnitsCountOfTypes : public ::testing::Test
{
protected:
    static constexpr int PLAYER = 1;
    static constexpr int OTHER = 2;

    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        m_Game.MakeSinglePlayer();
        ASSERT_NE(Rivals().GetOrCreateGeneral(PLAYER, 1), nullptr);
        ASSERT_NE(Rivals().GetOrCreateGeneral(OTHER, 1), nullptr);
        m_Game.ClearArea(100.0f, 100.0f, 60.0f);
    }

    CAIRivalManager& Rivals() { return *m_Game.m_pApp->m_pWorld->m_pAIRivalManager; }
    int TypeOf(const char* pszName) const
    {
        return m_Game.m_pApp->m_pUnitDescriptions->GetIndexByName(pszName);
    }
    CEntity* Spawn(const char* pszType, float x, float y)
    {
        CEntity* pEntity = m_Game.Spawn(pszType, PLAYER, x, y);
        EXPECT_NE(pEntity, nullptr) << pszType;
        if (pEntity != nullptr)
        {
            Rivals().GetGeneral(PLAYER)->TakeEntity(pEntity);
            m_aIds.push_back(pEntity->m_dwId);
        }
        return pEntity;
    }
    // Ticks the units and the generals for the seconds given.
    void Run(float fSeconds)
    {
        for (float t = 0.0f; t < fSeconds; t += TICK)
        {
            m_dTime += TICK;
            m_Game.SetGameTime(m_dTime);
            // By id: a loaded game's units are new objects.
            for (const uint32_t dwId : m_aIds)
            {
                CEntity* pEntity = static_cast<CEntity*>(m_Game.m_pApp->m_pThingRegistry->FindEntity(dwId));
                if (pEntity != nullptr && !pEntity->IsRemoved())
                    pEntity->Update(TICK, TICK);
            }
            Rivals().Update(TICK);
        }
    }
    static void ArriveAndEnter(CEntity* pWorker, CEntity* pHost, int nOrder)
    {
        CAICinematic& ai = *pWorker->GetAI();
        ai.HoldHost(pHost);
        ai.m_tubBehaviour = nOrder;
        ai.EnterHost();
    }

    // The count as its definition reads, walked plainly: for each listed type, every entity of
    // every class record of the general that is of that type and, with bUsable, operational with
    // its crew.
    static int Reference(const CAIGeneral& general, const std::vector<int32_t>& aTypes, bool bUsable)
    {
        int nCount = 0;
        for (const int32_t nType : aTypes)
            for (int r = 0; r < general.GetClassRecordCount(); ++r)
            {
                const CEntityDataVector& entities = general.GetClassRecordAt(r)->m_vecEntities;
                for (int i = 0; i < entities.GetSize(); ++i)
                {
                    CEntity* pEntity = entities.GetAt(i);
                    if (pEntity != nullptr && pEntity->m_nType == nType &&
                        (!bUsable || pEntity->IsOperational(true)))
                        ++nCount;
                }
            }
        return nCount;
    }
    // Every list of types against the plain walk, for both players, usable or not; the proxy
    // answers the usable count.
    void Check(const char* pszWhen)
    {
        const std::vector<std::vector<int32_t>> aLists = {
            {TypeOf("Aldor_Knight"), TypeOf("Aldor_Worker"), TypeOf("Rider"), TypeOf("Wolf")},
            {TypeOf("Aldor_Knight"), TypeOf("Rider"), TypeOf("Aldor_Knight")},
            {TypeOf("Aldor_LightTower"), TypeOf("Aldor_Workshop"), TypeOf("Aldor_Ram"),
             TypeOf("Aldor_Worker")},
            {-1, TypeOf("Aldor_Knight"), 1 << 20, TypeOf("Rider")},
            {},
        };
        for (const int nPlayer : {PLAYER, OTHER})
            for (size_t l = 0; l < aLists.size(); ++l)
            {
                const CAIGeneral& general = *Rivals().GetGeneral(nPlayer);
                const std::span<const int32_t> aTypes(aLists[l]);
                for (const bool bUsable : {false, true})
                    EXPECT_EQ(general.GetUnitsCountOfTypes(aTypes, bUsable),
                              Reference(general, aLists[l], bUsable))
                        << pszWhen << ": player " << nPlayer << ", list " << l << (bUsable ? ", usable" : "");
                EXPECT_EQ(Rivals().GetGeneralProxy().GetUnitsCountOfTypes(aTypes, nPlayer),
                          Reference(general, aLists[l], true))
                    << pszWhen << ": the proxy, player " << nPlayer << ", list " << l;
            }
    }
    int Usable(const std::vector<int32_t>& aTypes)
    {
        return Rivals().GetGeneral(PLAYER)->GetUnitsCountOfTypes(aTypes, true);
    }

    CUnitTestGame m_Game;
    std::vector<uint32_t> m_aIds;
    double m_dTime = 100.0;
};

} // namespace

TEST_F(UnitsCountOfTypes, TheWalkByRecordsCountsAsAPlainWalkThroughAGamesChanges)
{
    ASSERT_GE(TypeOf("Rider"), 0);
    ASSERT_GE(TypeOf("Wolf"), 0);
    std::vector<CEntity*> apKnights, apWorkers;
    for (int i = 0; i < 3; ++i)
        apKnights.push_back(Spawn("Aldor_Knight", 60.0f + 5.0f * float(i), 60.0f));
    CEntity* pRider = Spawn("Rider", 60.0f, 70.0f);
    Spawn("Rider", 65.0f, 70.0f);
    Spawn("Wolf", 70.0f, 70.0f);
    for (int i = 0; i < 6; ++i)
        apWorkers.push_back(Spawn("Aldor_Worker", 60.0f + 5.0f * float(i), 80.0f));
    CEntity* pTower = Spawn("Aldor_LightTower", 110.0f, 110.0f);
    CEntity* pShop = Spawn("Aldor_Workshop", 130.0f, 90.0f);
    CEntity* pRam = Spawn("Aldor_Ram", 100.0f, 130.0f);
    ASSERT_FALSE(::testing::Test::HasFailure());
    Check("made");
    const std::vector<int32_t> aFighters = {TypeOf("Aldor_Knight"), TypeOf("Aldor_Worker"), TypeOf("Rider"),
                                            TypeOf("Wolf")};
    EXPECT_EQ(Usable(aFighters), 3 + 6 + 2 + 1);

    // Building states: a site, a finished building, a preview.
    const std::vector<int32_t> aHosts = {TypeOf("Aldor_LightTower"), TypeOf("Aldor_Workshop"),
                                         TypeOf("Aldor_Ram")};
    pTower->m_dwEntityFlags &= ~efBUILT;
    pShop->m_dwEntityFlags &= ~efBUILT;
    Check("sites");
    pTower->m_dwEntityFlags |= efBUILT;
    pShop->m_dwEntityFlags |= efBUILT | efPREVIEW;
    Check("built, the workshop a preview");
    pShop->m_dwEntityFlags &= ~efPREVIEW;
    Check("built");
    const int nEmptyHosts = Usable(aHosts);

    // Crews going in: gunners into the tower's loopholes, a keeper into the workshop, a driver
    // into the ram; each host counts once its crew is whole.
    ArriveAndEnter(apWorkers[0], pTower, tubIN_GUNNER_PASSIVE);
    Check("one gunner");
    ArriveAndEnter(apWorkers[1], pTower, tubIN_GUNNER_PASSIVE);
    Check("two gunners");
    ArriveAndEnter(apWorkers[2], pShop, tubIN_WORKHOUSE);
    Check("a keeper");
    ArriveAndEnter(apWorkers[3], pRam, tubIN_DRIVE_PLACE);
    Check("a driver");
    Rivals().Update(TICK);
    Check("crewed, the generals' pass run");
    EXPECT_GT(Usable(aHosts), nEmptyHosts) << "crewed hosts count";

    // Crews coming out, and the units moving on.
    apWorkers[0]->GetAI()->SetNewBehaviorOnEntity(tubOUT_GUNNER_PASSIVE, pTower, false, 0, 0);
    apWorkers[3]->GetAI()->SetNewBehaviorOnEntity(tubOUT_DRIVE_PLACE, pRam, false, 0, 0);
    Run(3.0f);
    Check("a gunner and the driver out");

    // Deaths: one dying, one long dead, a unit with no life left at all.
    apKnights[0]->Kill(true);
    Check("a knight dying");
    Run(1.0f);
    Check("a second later");
    apWorkers[5]->m_dwEntityFlags |= efDEAD;
    Check("a worker marked dead");

    // Owner change: a knight and a rider go over to the other player.
    apKnights[1]->SetTeamNumber(OTHER);
    pRider->SetTeamNumber(OTHER);
    Rivals().Update(TICK);
    Check("handed over");

    // A saved game loaded again counts the same, before and after the units move on.
    const std::string strPath = ::testing::TempDir() + "units_count_of_types.sav";
    const int nBefore = Usable(aFighters) + Usable(aHosts);
    ASSERT_TRUE(m_Game.m_pApp->SaveLoadGame(strPath.c_str(), true));
    ASSERT_TRUE(m_Game.m_pApp->SaveLoadGame(strPath.c_str(), false));
    Check("loaded");
    EXPECT_EQ(Usable(aFighters) + Usable(aHosts), nBefore);
    Run(1.0f);
    Check("loaded and run");
}
