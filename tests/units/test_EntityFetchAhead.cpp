// Fetching ahead of an update follows an entity's records several pointers deep (its AI record,
// the near units, the orders' entities, the turrets, their weapon slots and weapon entities) and
// must change none of them: every stage on a knight beside an enemy it attacks, on that enemy and
// on a house without an AI leaves the saved game byte for byte as it was.

#include "LifeGame.h"
#include "platform/TempFolder.h"

#include "app/CApp.h"
#include "things/CAgent.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAITurret.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"

#include <fstream>
#include <iterator>
#include <string>

namespace
{
std::string ReadAll(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EntityFetchAhead : public CLifeGame
{
protected:
    bool Save(const std::string& sPath) { return m_pApp->SaveLoadGame(sPath.c_str(), true); }

    CTempFolder m_Folder;
};

TEST_F(EntityFetchAhead, EveryStageLeavesTheSavedGameAsItWas)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 1, CVector3(320, 320, 0));
    CEntity* pEnemy = Spawn("Aldor_Knight", 2, CVector3(322, 320, 0));
    CEntity* pHouse = Spawn("Aldor_House", 1, CVector3(300, 300, 0));
    ASSERT_TRUE(pKnight != nullptr && pEnemy != nullptr && pHouse != nullptr);
    ASSERT_NE(pKnight->GetAICinematic(), nullptr);
    ASSERT_TRUE(pKnight->GetAICinematic()->SetNewBehaviorOnEntity(tubKILL_HIM, pEnemy, false, 0, 0));
    Frames(5);
    // What the deeper stages walk: near units, an order on an entity, a turret with its slots.
    ASSERT_GT(pKnight->GetAICinematic()->m_Unit.m_aObstacles.GetSize(), 0);
    ASSERT_GT(pKnight->GetAICinematic()->GetOrders().GetSize(), 0);
    ASSERT_GT(pKnight->GetAICinematic()->GetTurretCount(), 0);
    ASSERT_GT(pKnight->GetAICinematic()->GetTurret(0)->m_aWeaponSlots.GetSize(), 0);

    const std::string sBefore = m_Folder / "before.sav";
    const std::string sAfter = m_Folder / "after.sav";
    ASSERT_TRUE(Save(sBefore));
    for (const CEntity* pEntity : {pKnight, pEnemy, pHouse})
        for (int nStage = 0; nStage < CAgent::PREFETCH_STAGES; ++nStage)
            pEntity->PrefetchForUpdate(nStage);
    ASSERT_TRUE(Save(sAfter));
    EXPECT_EQ(ReadAll(sBefore), ReadAll(sAfter));
}
} // namespace
