// The unit record inside a saved game, read into the running sample game: the seeds are saved
// games whose units carry every part the record knows (a soul, a production queue, an upgrade
// state, a rally point, AI links and an AI, a parts list, a car's four wheels, script group numbers) and a
// flying missile with its target. A refused file must leave the running game as it was; an accepted one
// replaces it, and the game then runs a frame.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "core/CMatrix3.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/CMissile.h"
#include "units/CUnitDescriptionManager.h"
#include "units/CUpgradeState.h"
#include "units/EntitySpawn.h"

#include <string>

namespace
{
CEntity* Spawn(const char* pszType, int nPlayer, float x, float y)
{
    return SpawnEntityByName(pszType, nPlayer, CEntity::OnGround(CVector3(x, y, 0.0f)), CMatrix3(), false,
                             false, false, false, false);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CApp* pApp = Fuzz::Game();
    CEntity* pHouse = Spawn("Aldor_House", 1, 70.0f, 60.0f);
    CEntity* pCar = Spawn("Car", 1, 80.0f, 70.0f);
    CEntity* pKnight = Spawn("Aldor_Knight", 2, 75.0f, 75.0f);
    if (pHouse == nullptr || pCar == nullptr || pKnight == nullptr)
        return 0;
    pHouse->m_pUpgradeState = new CUpgradeState;
    pHouse->m_pUpgradeState->AddFinished(0);
    pHouse->m_pUpgradeState->m_nUpgradeInProgress = 1;
    pHouse->m_pUpgradeState->m_fRemainingTime = 2.0f;
    pHouse->SetRallyPoint(72.0f, 58.0f, 0.0f);
    pHouse->GetAIInfo();
    pHouse->AddPart(pKnight);
    // A script's group number, and a negative one: any value is one the record must carry.
    pKnight->m_nUnitGroup = 7;
    pCar->m_nUnitGroup = -3;
    Fuzz::AddGameSeed("units-with-parts");
    CMissile* pArrow = new CMissile;
    CVector3 vAt = CEntity::OnGround(CVector3(60.0f, 75.0f, 0.0f));
    vAt.z += 20.0f;
    if (!pArrow->Launch(pApp->m_pUnitDescriptions->GetIndexByName("Arrow"), pApp->m_pThingRegistry->NewId(),
                        vAt, CVector3(1.0f, 0.0f, 0.0f), 5.0f, 0.0f, 0, 0, pKnight, 0.0f))
    {
        pArrow->Delete();
        return 0;
    }
    pArrow->SetTarget(pKnight);
    for (int i = 0; i < 3; ++i)
        pApp->RunOnePass();
    Fuzz::AddGameSeed("units-and-missile");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::LoadGameAndRun(pData, nSize);
    return 0;
}
