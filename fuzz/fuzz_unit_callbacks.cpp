// Mission scripts of calls to the unit callbacks, run in the started sample game: each input byte
// pair picks a callback and its argument count, the following bytes pick each argument from a
// dictionary of living, dead and missing ids, empty texts, "nan", "inf", huge and negative numbers
// and type, class and upgrade names. The script runs, then the game runs 20 frames. Nothing may
// crash, hang or leave a unit at a position that is not a finite number. What the script made is
// destroyed again, so the world stays the same size from one input to the next.

#include "CallbackFuzz.h"
#include "FuzzSupport.h"
#include "app/CApp.h"
#include "core/CMatrix3.h"
#include "players/CAIRivalManager.h"
#include "script/CMissionScriptManager.h"
#include "script/CScript.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const char* const CALLBACKS[] = {
    "CreateEntity",
    "CreateUnit",
    "CreateMineEngeneer",
    "CreateLadderEngeneer",
    "DestroyEntity",
    "DestroyMobileCorpsesAtPlace",
    "WreckUnitsInRect",
    "IsEntityAlive",
    "GetEntityType",
    "GetEntityHP",
    "GetEntityPosition",
    "GetEntityRallyPointPosition",
    "GetDistBetweenEntity",
    "GetNearestPassabilityPoint",
    "IsEntitysByTypePresent",
    "GetAppearancePosition",
    "IsUnitsNearPoint",
    "IsUnitThisTeamPresent",
    "GetUnitNearPoint",
    "IsTeamNearPoint",
    "GetUnitAndBuildingCount",
    "GetUnitsCountByType",
    "GetUnitsCountByClass",
    "IsUnitByClassPresent",
    "IsAnyUnitOfThisClassOnPath",
    "GetNumberAliveBuldingsAndPeopleTeam",
    "GetNearestUnitByClass",
    "GetNearestUnit",
    "GetUnitsByClass",
    "GetAllUnitsOfType",
    "GetUnitsByType",
    "GetUnitsOfTypeNearPoint",
    "CreateGroup",
    "ClearDeadUnits",
    "ClearDeadAndTeamNotPresentUnits",
    "IsGroupAllAlive",
    "GetGroupAliveMembersNumber",
    "GetFirstAliveUnitFromGroup",
    "GetAliveUnitFromGroupByNumber",
    "GetNearestUnitFromGroup",
    "SetUnitsGroup",
    "GetUnitsByGroup",
    "SetTeam",
    "SetColorIndex",
    "SetDamage",
    "UpgradeUnit",
    "UpgradeTeam",
    "TeleportUnit",
    "SetMinHPLimit",
    "ClearMinHPLimit",
    "GiveExperience",
    "GiveSpell",
    "GiveSpellSlot",
    "GoTo",
    "AddPatrol",
    "AssaultTo",
    "KillHim",
    "ExplodeHim",
    "ExplodePoint",
    "LadderOnWall",
    "SetTrackingEntity",
    "SetPlayAnimationEntity",
    "SetPlayAnimationPoint",
    "Reset",
    "SetCalmGroup",
    "SetCalm",
    "SetHoldPosition",
    "SetSpeed",
    "SetIgnoreBorder",
    "SkipCollision",
    "SetSpeedTogether",
    "OperateGate",
    "IsGateOpen",
    "Abandon",
    "SetEntityHerald",
    "EntityCommand",
    "SetEntityTarget",
    "AddEntityTarget",
    "CalmEntity",
    "SetMaster",
    "GetPrey",
    "GroupToTransport",
    "GroupToLandingShip",
    "GroupGoToTransport",
    "GroupGoToLandingShip",
    "UnitGoToDrivePlace",
    "UnloadPassengerFromTransport",
    "EjectionTroopsFromLandingShip",
    "IsLandingShipReadyLoad",
    "GetTransportPassangerCount",
};

// The dictionary's fixed words; the ids of the units made at start-up follow them.
const char* const WORDS[] = {
    "\"\"",
    "0",
    "1",
    "-1",
    "2",
    "7",
    "255",
    "666",
    "99999",
    "4294967295",
    "-2147483648",
    "1e30",
    "-1e30",
    "1.0/0",
    "0.0/0",
    "-1.0/0",
    "500",
    "520",
    "90",
    "2.5",
    "\"max\"",
    "\"open\"",
    "\"close\"",
    "\"Aldor_Knight\"",
    "\"Aldor_Worker\"",
    "\"Wolf\"",
    "\"TestTransport\"",
    "\"TestLandingShip\"",
    "\"TestGate\"",
    "\"Aldor_Wall\"",
    "\"NoSuchType\"",
    "\"Keeper\"",
    "\"Worker\"",
    "\"Gate\"",
    "\"Default\"",
    "\"Idle\"",
    "\"1,2,3\"",
    "\"12,,15\"",
    "x",
    "y",
};

std::vector<std::string> s_aIdWords;
CMissionScriptManager* s_pManager = nullptr;

CEntity* Spawn(const char* pszType, int nPlayer, float x, float y)
{
    return SpawnEntityByName(pszType, nPlayer, CEntity::OnGround(CVector3(x, y, 0.0f)), CMatrix3(), false,
                             false, true, false, false);
}

void CheckPositions()
{
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    for (const std::string& strId : s_aIdWords)
    {
        const CEntity* pEntity = static_cast<const CEntity*>(
            pRegistry->FindEntity(static_cast<uint32_t>(std::atoll(strId.c_str()))));
        if (pEntity != nullptr &&
            !(std::isfinite(pEntity->m_vOrigin.x) && std::isfinite(pEntity->m_vOrigin.y) &&
              std::isfinite(pEntity->m_vOrigin.z)))
        {
            std::fprintf(stderr, "unit %s stands at a position that is not a number\n", strId.c_str());
            std::abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CApp* pApp = Fuzz::Game();
    CAIRivalManager* pRivals = pApp->m_pWorld != nullptr ? pApp->m_pWorld->m_pAIRivalManager : nullptr;
    if (pRivals == nullptr)
        std::abort();
    pRivals->GetOrCreateGeneral(0, 1);
    pRivals->GetOrCreateGeneral(1, 1);
    struct SUnit
    {
        const char* pszType;
        int nPlayer;
        float x, y;
        bool bDead;
    };
    const SUnit UNITS[] = {
        {"Aldor_Knight", 0, 500.0f, 500.0f, false},    {"Aldor_Knight", 0, 503.0f, 500.0f, false},
        {"Aldor_Knight", 1, 506.0f, 500.0f, true},     {"Aldor_Worker", 0, 500.0f, 505.0f, false},
        {"Aldor_CrossBow", 0, 503.0f, 505.0f, false},  {"TestTransport", 0, 510.0f, 510.0f, false},
        {"TestLandingShip", 0, 530.0f, 510.0f, false}, {"TestGate", 0, 490.0f, 520.0f, false},
        {"Aldor_Wall", 1, 480.0f, 520.0f, false},      {"Wolf", -1, 520.0f, 490.0f, false},
        {"TestCart", 0, 515.0f, 495.0f, false},
    };
    for (const SUnit& unit : UNITS)
    {
        CEntity* pEntity = Spawn(unit.pszType, unit.nPlayer, unit.x, unit.y);
        if (pEntity == nullptr)
            continue;
        if (unit.bDead)
            pEntity->Kill(false);
        s_aIdWords.push_back(std::to_string(pEntity->m_dwId));
        if (s_aIdWords.size() > 1)
            s_aIdWords.push_back("\"" + s_aIdWords[s_aIdWords.size() - 2] + "," + s_aIdWords.back() + "\"");
    }
    Fuzz::RunGameFor(0.5);
    // Seeds: every callback once with the ids, once with bad numbers.
    CallbackFuzz::AddCallSeeds(std::size(CALLBACKS), {5, uint8_t(std::size(WORDS)), 13, 14, 9, 1});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (s_pManager == nullptr)
    {
        s_pManager = new CMissionScriptManager;
        s_pManager->SetReportSink(CallbackFuzz::Drop, nullptr);
    }
    const std::vector<int32_t> aMade =
        CallbackFuzz::Run(*s_pManager, CallbackFuzz::MakeScript(pData, nSize, CALLBACKS, WORDS, s_aIdWords));
    CheckPositions();
    Fuzz::RunGameFor(2.0);
    CheckPositions();
    // What the script made goes again.
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    for (int32_t nId : aMade)
        if (CEntity* pEntity = static_cast<CEntity*>(pRegistry->FindEntity(static_cast<uint32_t>(nId))))
            if (!pEntity->IsRemoved())
                pEntity->Destroy();
    return 0;
}
