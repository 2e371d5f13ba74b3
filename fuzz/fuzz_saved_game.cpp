// The saved-game loader: a whole file read into the running game. The seeds are saves of the sample
// scene and of the skirmish area (both computer players' towns with their generals, workers on
// their paths, effects running). A refused file must leave the running game as it was, which the
// load checks by saving before and after; an accepted one replaces it, and the game then runs a
// frame.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "core/CMatrix3.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "things/CAgent.h"
#include "things/CThingGrid.h"
#include "things/CUpdateManager.h"
#include "unitai/CAICinematic.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include <cstdio>
#include <cstring>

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

// The running game saved with its world section's list of player grids damaged: a size over the
// list's capacity, and the main grid's key. Both once ended the program when their load was
// refused. The list is the "SaveLoad" section (marker, capacity, step, size, presence) holding
// the world's keys in their order; a player's grid is made first, so that it holds one.
void AddDamagedGridListSeeds(CApp& app)
{
    CWorld& world = *app.m_pWorld;
    world.GetThingGrid(1, true);
    std::string sKeys;
    int32_t nKey = 0;
    for (CThingGrid** ppGrid = world.m_PlayerGrids.First(&nKey); ppGrid != nullptr;
         ppGrid = world.m_PlayerGrids.Next(&nKey))
        sKeys.append(reinterpret_cast<const char*>(&nKey), 4);
    const std::string sPath = Fuzz::Folder() + "/grids.sav";
    if (!app.SaveLoadGame(sPath.c_str(), true))
        return;
    const std::string sSave = Fuzz::ReadFile(sPath);
    const uint32_t dwMarker = SectionMarker("SaveLoad");
    const std::string sMarker(reinterpret_cast<const char*>(&dwMarker), 4);
    const int32_t anHead[2] = {static_cast<int32_t>(sKeys.size() / 4), 1};
    const std::string sHead(reinterpret_cast<const char*>(anHead), 8);
    for (size_t n = sSave.find(sMarker); n != std::string::npos; n = sSave.find(sMarker, n + 1))
    {
        if (sKeys.empty() || sSave.compare(n + 12, 8, sHead) != 0 ||
            sSave.compare(n + 20, sKeys.size(), sKeys) != 0)
            continue;
        int32_t nCapacity = 0;
        std::memcpy(&nCapacity, sSave.data() + n + 4, 4);
        std::string sDamaged = sSave;
        const int32_t nOver = nCapacity + 1;
        std::memcpy(sDamaged.data() + n + 12, &nOver, 4);
        Fuzz::AddSeed("grid-list-over-capacity", sDamaged);
        sDamaged = sSave;
        std::memcpy(sDamaged.data() + n + 20, &GRID_KEY_MAIN, 4);
        Fuzz::AddSeed("grid-list-main-key", sDamaged);
        return;
    }
}

// The skirmish area entered as a new game enters it, run for some seconds of game time on the
// fuzz clock: the generals have given their first orders and the workers walk their paths. One
// worker of each side burns (as a damage area's burning sets it), so that effects are saved too.
void AddSkirmishSeeds(CApp& app)
{
    CGlobalWorld* pMap = app.m_pGlobalWorld;
    if (pMap == nullptr)
        return;
    pMap->m_strStartArea = "CastelonSkirmish";
    pMap->LoadArea("CastelonSkirmish");
    CWorld& world = *app.m_pWorld;
    if (!world.IsLoaded() || world.m_pAIRivalManager == nullptr)
    {
        std::fprintf(stderr, "fuzz: the skirmish area did not load; no skirmish seeds\n");
        return;
    }
    Fuzz::RunGameFor(5.0);
    Fuzz::AddGameSeed("skirmish-5s");
    const int nBurning = app.m_pFireSettings->GetIndex("Fire\\Burning.fir");
    for (int nPlayer : {1, 2})
    {
        CAIGeneral* pGeneral = world.m_pAIRivalManager->GetGeneral(nPlayer);
        if (pGeneral == nullptr || pGeneral->GetClassEntities(ucWORKER).GetSize() == 0 || nBurning < 0)
            continue;
        CEntity* pWorker = pGeneral->GetClassEntities(ucWORKER).GetAt(0);
        world.m_pFireManager->CreateFireOnSurface(pWorker, pWorker->m_vPosition + CVector3(3.0f, 0.0f, 0.0f),
                                                  CVector3(1.0f, 0.0f, 0.0f), nBurning, nullptr, nullptr,
                                                  nullptr, 1.0f, 2.0f, 0.0f, 0, 0);
    }
    Fuzz::RunGameFor(20.0);
    Fuzz::AddGameSeed("skirmish-25s");
    CDynArray<CAgent*> aAgents(1024);
    world.m_pUpdateManager->GetAllAgents(aAgents);
    int nFires = 0;
    for (CAgent* pAgent : aAgents)
        nFires += pAgent->HasClassBits(cbFIRE) ? 1 : 0;
    int nLeading = 0;
    for (int nPlayer : {1, 2})
        if (CAIGeneral* pGeneral = world.m_pAIRivalManager->GetGeneral(nPlayer))
            nLeading += pGeneral->IsAIOff() ? 0 : 1;
    std::fprintf(stderr, "fuzz: skirmish seeds made with %d entities, %d effects and %d generals leading\n",
                 world.m_pUpdateManager->GetEntityCount(), nFires, nLeading);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CApp* pApp = Fuzz::Game();
    Fuzz::AddGameSeed("sample-scene");
    AddDamagedGridListSeeds(*pApp);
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
        // The damage's number still rising over the knight: the interface's hits record is saved.
        for (int i = 0; i < 5; ++i)
            pApp->RunOnePass();
        Fuzz::AddGameSeed("rising-hit");
        for (int i = 0; i < 95; ++i)
            pApp->RunOnePass();
        Fuzz::AddGameSeed("wounded-knight");
    }
    AddCrossingSeed(*pApp);
    AddSkirmishSeeds(*pApp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    Fuzz::LoadGameAndRun(pData, nSize);
    return 0;
}
