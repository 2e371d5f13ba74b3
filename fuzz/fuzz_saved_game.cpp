// The saved-game loader: a whole file read into the running sample game. A refused file must leave
// the running game as it was; an accepted one replaces it, and the game then runs a frame.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "core/CMatrix3.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAIInfo.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"

#include <string>

namespace
{
// Workers sent both ways through the gap in the crossing's wall (x = 380, y 515 to 517), saved
// while they walk: every part of the locomotion record is filled (a path, near obstacles with
// their give-way flags, a target point, speeds and gears), so mutations reach each field.
void AddCrossingSeed(CApp& app)
{
    for (int i = 0; i < 6; ++i)
    {
        const float fY = 512.0f + 2.0f * static_cast<float>(i);
        const bool bEastbound = i % 2 == 0;
        const CVector3 vFrom(bEastbound ? 372.0f : 388.0f, fY, 0.0f);
        const SNavPoint to(bEastbound ? 389.0f : 371.0f, fY, 0.0f);
        CEntity* pWorker = SpawnEntityByName("Aldor_Worker", 1, CEntity::OnGround(vFrom), CMatrix3(), false,
                                             false, false, false, false);
        if (pWorker != nullptr && pWorker->GetAICinematic() != nullptr)
            pWorker->GetAICinematic()->SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &to, 0, false, 0);
    }
    for (int i = 0; i < 40; ++i)
        app.RunOnePass();
    Fuzz::AddGameSeed("crossing-mid-step");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CApp* pApp = Fuzz::Game();
    Fuzz::AddGameSeed("sample-scene");
    // A second seed with a unit's AI (orders queued) and a building's AI links (an occupant).
    CEntity* pKnight = SpawnEntityByName("Aldor_Knight", 1, CEntity::OnGround(CVector3(70.0f, 60.0f, 0.0f)),
                                         CMatrix3(), false, false, false, false, false);
    CEntity* pWorkshop =
        SpawnEntityByName("Aldor_Workshop", 1, CEntity::OnGround(CVector3(80.0f, 60.0f, 0.0f)), CMatrix3(),
                          false, false, false, false, false);
    if (pKnight != nullptr && pWorkshop != nullptr && pKnight->GetAICinematic() != nullptr)
    {
        pKnight->GetAICinematic()->SetNewBehavior(tubGO_TO_POINT, false);
        pKnight->GetAICinematic()->SetNewBehavior(tubPATROL_STAY, true);
        pWorkshop->GetAIInfo()->SetOccupant(pKnight);
        Fuzz::AddGameSeed("units-with-ai");
        // And with the rest of the links' record filled: a unit coming to the door and one sent
        // to build, a visitor, the door open.
        CAIInfo* pLinks = pWorkshop->GetAIInfo();
        pLinks->GetVisitorQueue().Add(pKnight);
        pLinks->AddOrderedUnit(pKnight);
        pLinks->SetVisitor(pKnight);
        pLinks->OpenDoor();
        Fuzz::AddGameSeed("ai-links");
        // A knight mid-patrol: an order with its own point list, the AI's patrol route, an
        // attack order on the workshop and the workshop as an enemy, so the unit AI's record
        // carries every list form it has.
        CAICinematic& ai = *pKnight->GetAICinematic();
        SAIOrder patrol;
        patrol.m_tub = tubPATROL_PPM;
        patrol.m_Target = SNavPoint(80.0f, 70.0f, 0.0f);
        patrol.m_pPatrolPoints = new CDynArray<SNavPoint>(1);
        patrol.m_pPatrolPoints->Add(SNavPoint(70.0f, 60.0f, 0.0f));
        patrol.m_pPatrolPoints->Add(SNavPoint(80.0f, 70.0f, 0.0f));
        ai.m_aBehaviorPhase.Append(patrol);
        SAIOrder attack;
        attack.m_tub = tubKILL_HIM;
        pWorkshop->AddRef();
        attack.m_pEntity = pWorkshop;
        ai.m_aBehaviorPhase.Append(attack);
        ai.m_aPatrolPoints.Add(SNavPoint(70.0f, 60.0f, 0.0f));
        ai.m_aPatrolPoints.Add(SNavPoint(80.0f, 70.0f, 0.0f));
        ai.m_aEnemies.Add(pWorkshop);
        ai.m_tubBehaviour = tubPATROL_PPM;
        Fuzz::AddGameSeed("unit-ai-mid-patrol");
    }
    // Lives in the record: a wounded knight with its attacker on record, and a corpse lying in the
    // keeper of the dead.
    const CMatrix3 mOrientation;
    CEntity* pWounded = SpawnEntityByName("Aldor_Knight", 0, CVector3(60.0f, 60.0f, 0.0f), mOrientation,
                                          false, false, false, false, false);
    CEntity* pEnemy = SpawnEntityByName("Aldor_Knight", 1, CVector3(64.0f, 60.0f, 0.0f), mOrientation, false,
                                        false, false, false, false);
    CEntity* pFallen = SpawnEntityByName("Aldor_Worker", 0, CVector3(68.0f, 60.0f, 0.0f), mOrientation, false,
                                         false, false, false, false);
    if (pWounded != nullptr && pEnemy != nullptr && pFallen != nullptr)
    {
        pWounded->Damage(pEnemy, 0, 40.0f, &pEnemy->m_vOrigin, -1, 0, nullptr, nullptr, true);
        pFallen->Kill(true);
        for (int i = 0; i < 100; ++i)
            pApp->RunOnePass();
        Fuzz::AddGameSeed("wounded-knight");
    }
    AddCrossingSeed(*pApp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::LoadGameAndRun(pData, nSize);
    return 0;
}
