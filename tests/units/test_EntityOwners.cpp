// Each player's entities as the owner lists keep them, put in the order of a walk over the whole
// main grid, against that walk itself in the started game: the units of several players spread
// over many cells, hidden ones, parts, missiles, and units that moved, changed hands, died or went.

#include "app/CApp.h"
#include "core/SBoundingBox.h"
#include "support/SharedUnitTestGame.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "units/CMissile.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntityOwners.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
constexpr int PLAYERS = 4;

class EntityOwnersTest : public CSharedUnitTestGame
{
protected:
    void SetUp() override { ASSERT_TRUE(s_pGame->Started()); }
    CApp& App() { return *s_pGame->m_pApp; }
    CThingGrid& Grid() { return *App().m_pWorld->m_pThingGrid; }

    static SBoundingBox WholeMap()
    {
        SBoundingBox box;
        box.AddCube(CVector3(0.0f, 0.0f, 0.0f), 50000.0f);
        return box;
    }

    // The walk over the whole main grid: the player's living entities as it meets them.
    static std::vector<CEntity*> Walked(int nPlayer)
    {
        std::vector<CEntity*> aEntities;
        CThingQuery query(WholeMap(), GRID_KEY_MAIN);
        while (CThing* pThing = query.Next(cbENTITY))
        {
            CEntity* pEntity = static_cast<CEntity*>(pThing);
            if (pEntity->m_nOwner == nPlayer && !EntityRefs::IsDeadOrDying(pEntity))
                aEntities.push_back(pEntity);
        }
        return aEntities;
    }

    // Every player's list against the walk.
    void ExpectWalkOrder(const char* pszWhen)
    {
        ASSERT_TRUE(CThingQuery::CoversGrid(WholeMap(), Grid()));
        for (int nPlayer = 0; nPlayer < PLAYERS; ++nPlayer)
            EXPECT_EQ(EntityOwners::LivingInWalkOrder(nPlayer, Grid()), Walked(nPlayer))
                << pszWhen << ", player " << nPlayer;
    }

    CMissile* Launch(CEntity* pAuthor, float x, float y)
    {
        CMissile* pMissile = new CMissile;
        CVector3 vAt = CEntity::OnGround(CVector3(x, y, 0.0f));
        vAt.z += 30.0f;
        if (!pMissile->Launch(App().m_pUnitDescriptions->GetIndexByName("Arrow"),
                              App().m_pThingRegistry->NewId(), vAt, CVector3(1.0f, 0.0f, 0.0f), 10.0f, 0.0f,
                              3, 0, pAuthor, 0.5f))
        {
            pMissile->Delete();
            return nullptr;
        }
        return pMissile;
    }
};

TEST_F(EntityOwnersTest, APlayersEntitiesComeInTheOrderOfTheWholeGridWalk)
{
    s_pGame->ClearArea(300.0f, 300.0f, 200.0f);
    std::mt19937 random(74);
    std::uniform_real_distribution<float> place(120.0f, 480.0f);
    const char* const apszTypes[] = {"Aldor_Knight", "Aldor_Worker", "Aldor_Knight", "Aldor_House"};
    std::vector<CEntity*> aUnits;
    for (int i = 0; i < 120; ++i)
    {
        const float x = place(random), y = place(random);
        CEntity* pUnit = s_pGame->Spawn(apszTypes[i % 4], i % PLAYERS, x, y);
        ASSERT_NE(pUnit, nullptr) << i;
        aUnits.push_back(pUnit);
    }
    ExpectWalkOrder("made");

    // The kinds a player's own grid leaves out still count: a hidden unit, a part hung at a house
    // and missiles in flight.
    CEntity* pHidden = aUnits[4];
    pHidden->Hide();
    CEntity* pPart = aUnits[5];
    pPart->AttachToBone(aUnits[3], 0, true);
    std::vector<CEntity*> aMissiles;
    for (int i = 0; i < 6; ++i)
    {
        CEntity* pAuthor = aUnits[size_t(i * 2)];
        CMissile* pMissile = Launch(pAuthor, pAuthor->m_vOrigin.x, pAuthor->m_vOrigin.y);
        ASSERT_NE(pMissile, nullptr);
        if (pMissile->m_nOwner != pAuthor->m_nOwner)
            pMissile->SetTeamNumber(pAuthor->m_nOwner);
        aMissiles.push_back(pMissile);
    }
    ExpectWalkOrder("hidden, hung and flying");
    for (CEntity* pEntity : {pHidden, pPart, aMissiles[0], aMissiles[1]})
    {
        const std::vector<CEntity*> aWalked = Walked(pEntity->m_nOwner);
        EXPECT_NE(std::find(aWalked.begin(), aWalked.end(), pEntity), aWalked.end()) << pEntity->m_dwId;
    }

    // Moves across cells, changes of hands, deaths, a unit gone from the world, then the grid's
    // records laid out afresh.
    for (size_t i = 8; i < aUnits.size(); i += 5)
    {
        const CVector3 vTo = CEntity::OnGround(CVector3(place(random), place(random), 0.0f));
        aUnits[i]->SetPosition(&vTo, nullptr, true);
    }
    ExpectWalkOrder("moved");
    for (size_t i = 9; i < aUnits.size(); i += 7)
        aUnits[i]->SetTeamNumber(int(i + 1) % PLAYERS);
    ExpectWalkOrder("changed hands");
    for (size_t i = 10; i < aUnits.size(); i += 11)
        aUnits[i]->Kill(false);
    s_pGame->ClearArea(200.0f, 200.0f, 30.0f);
    ExpectWalkOrder("killed and gone");
    ASSERT_TRUE(Grid().CompactEntries());
    ExpectWalkOrder("laid out afresh");

    // A player's loss: all of the list killed in its order, and one who never had anything.
    for (CEntity* pEntity : EntityOwners::LivingInWalkOrder(3, Grid()))
        pEntity->Kill(false);
    ExpectWalkOrder("player 3 killed");
    EXPECT_TRUE(EntityOwners::LivingInWalkOrder(7, Grid()).empty());
    s_pGame->ClearArea(300.0f, 300.0f, 200.0f);
}

// A saved game read back lists every entity under the owner it was saved with.
TEST_F(EntityOwnersTest, ALoadedGameListsEachEntityUnderItsSavedOwner)
{
    s_pGame->ClearArea(300.0f, 300.0f, 100.0f);
    for (int i = 0; i < 12; ++i)
        ASSERT_NE(s_pGame->Spawn("Aldor_Knight", i % PLAYERS, 240.0f + 8.0f * float(i), 300.0f), nullptr);
    const std::string sPath = ::testing::TempDir() + "EntityOwners.sav";
    ASSERT_TRUE(App().SaveLoadGame(sPath.c_str(), true));
    ASSERT_TRUE(App().SaveLoadGame(sPath.c_str(), false));
    ExpectWalkOrder("loaded");
    for (int nPlayer = 0; nPlayer < PLAYERS; ++nPlayer)
        EXPECT_FALSE(Walked(nPlayer).empty()) << nPlayer;
    std::remove(sPath.c_str());
    s_pGame->ClearArea(300.0f, 300.0f, 100.0f);
}
} // namespace
