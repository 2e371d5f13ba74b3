// Mission scripts of calls to the callbacks for scenes, players and the campaign, run in the started
// sample game: each input byte pair picks a callback and its argument count, the following bytes
// pick each argument from a dictionary of ids, players, numbers that are no numbers or too large,
// file names that leave their folder, area, type, class and resource names. The script runs, then
// the game runs 20 frames. Nothing may crash or hang; every area's lair choice must name what the
// area has. What the script made, showed or queued goes again, so that inputs do not pile up.

#include "CallbackFuzz.h"
#include "FuzzSupport.h"
#include "app/CApp.h"
#include "core/CMatrix3.h"
#include "players/CAIRivalManager.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "things/CThingRegistry.h"
#include "ui/CGUIManager.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const char* const CALLBACKS[] = {
    "MessageBox",
    "CloseMessageBox",
    "CreateStaticSprite",
    "CreateStaticText",
    "DestroyWindow",
    "EntityTalk",
    "EntityStopTalking",
    "PlaySound2D",
    "SetMissionDescription",
    "SetTutorialScriptReminder",
    "Teletype",
    "CreateEffect",
    "LoadingScreenStart",
    "LoadingScreenProgress",
    "LoadingScreenEnd",
    "BlackScreen",
    "EndBlackScreen",
    "SetUnitsCounter",
    "SetGroupCounter",
    "MoveCameraToEntity",
    "UnbindCamera",
    "SetCameraBinding",
    "ReturnCameraToPlayer",
    "AddCameraTrajectory",
    "IsCameraMovingToPlace",
    "CameraFollowLandscapeHeight",
    "SetFreeCameraPosition",
    "GetFreeCameraPosition",
    "ScriptSceneStart",
    "ScriptSceneEnd",
    "SetPlayerCamera",
    "IsCameraNearPoint",
    "GetPlayerPosition",
    "SetGlobalAIMode",
    "SetPlayerMode",
    "IsPlayerUnderAttack",
    "TemporaryTransmutePlayerInto",
    "BackUpRealPlayer",
    "RotatePlayer",
    "GetPlayerLevel",
    "GetDragonColor",
    "AddPlayerSpeed",
    "SetResources",
    "GetResourceQuantity",
    "SetMaxNumberOfHouses",
    "SetBuildingAvailable",
    "SetBuildingUnavailable",
    "SetAllBuildingsUnavailable",
    "SetAllBuildingsAvailable",
    "SetUpgradeAvailable",
    "SetUpgradeUnavailable",
    "SetAllUpgradesUnavailable",
    "SetAllUpgradesAvailable",
    "SetBirthAvailable",
    "SetAdditionalObservationGroup",
    "AddAllies",
    "DeleteAllies",
    "AllUpgrades",
    "SetEndlessResource",
    "CreateAIPlayer",
    "AddBuildOrder",
    "AddMilitaryCustom",
    "SetDisableBuild",
    "SetBuildersCount",
    "SetDisableProvider",
    "SetDisableDefender",
    "SetDisableFortress",
    "SetGateDisable",
    "SetDisableGeneral",
    "AllUnitsToNewGeneral",
    "BuildBuilding",
    "BuildBuildingWithCrew",
    "BuildGate",
    "BuildWall",
    "GetNumberOfLairs",
    "GetNumberOfMonsters",
    "GetNumberOfHumans",
    "SetAreaAvailability",
    "SetAllAreasAvailability",
    "DisableAreaTravel",
    "EnableAreaTravel",
    "IsTownUnderAttack",
    "TeleportPlayerToArea",
    "GetTownLevel",
    "GetTownHealth",
    "GetCurrentArea",
    "OpenMap",
    "HostileTown",
    "FriendlyTown",
    "NeutralTown",
    "AreThereMonstersOrLairsInTheAreasWithOurTowns",
    "GetTownPosition",
    "CreateEntityInArea",
    "StoreInterMissionUnitsLongterm",
    "RestoreInterMissionUnitsLongterm",
    "GetInterMissionUnitsNumber",
    "RenameInterMissionUnit",
};

const char* const WORDS[] = {
    "\"\"",
    "0",
    "1",
    "-1",
    "2",
    "3",
    "9",
    "10",
    "255",
    "99999",
    "4294967295",
    "-2147483648",
    "\"1e39\"",
    "\"-1e39\"",
    "\"nan\"",
    "500",
    "520",
    "90",
    "270",
    "2.5",
    "x",
    "y",
    "\"1\"",
    "\"true\"",
    "\"CastelonTest\"",
    "\"Stonereach\"",
    "\"Nowhere\"",
    "\"../x\"",
    "\"/tmp/x\"",
    "\"C:\\\\x\"",
    "\"Aldor_Knight\"",
    "\"Aldor_Worker\"",
    "\"Wolf\"",
    "\"Wolf_Den\"",
    "\"Aldor_KeepGate\"",
    "\"Aldor_Wall\"",
    "\"NoSuchType\"",
    "\"Lumbermill\"",
    "\"Barrack_Keeper\"",
    "\"Farm\"",
    "\"Wood\"",
    "\"Gold\"",
    "\"Aldor\"",
    "\"monster\"",
    "\"human\"",
    "\"LoadLastSaveYesNo\"",
    "\"NoButtons\"",
    "\"Bottom\"",
    "\"Wide\"",
    "\"Scene_Title\"",
    "\"Overhead\\\\blackscreen.tga\"",
    "\"..\\\\..\\\\x.tga\"",
    "\"Fire\\\\CampFire.fir\"",
    "\"Test.wav\"",
    "\"Keeper\"",
    "\"1,2,3\"",
};

std::vector<std::string> s_aIdWords;
CMissionScriptManager* s_pManager = nullptr;

void CheckAreas()
{
    const CGlobalWorld* pMap = Fuzz::Game()->m_pGlobalWorld;
    for (int i = 0; pMap != nullptr && i < pMap->GetAreaCount(); ++i)
    {
        const CArea& area = *pMap->GetArea(i);
        if (area.m_nChosenLairType >= static_cast<int32_t>(area.m_aLairTypes.size()) ||
            area.m_nChosenPlacement >= static_cast<int32_t>(area.m_aLairPlacements.size()))
            std::abort();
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
    for (const char* pszType : {"Aldor_Knight", "Aldor_Worker"})
        if (CEntity* pEntity =
                SpawnEntityByName(pszType, 0, CEntity::OnGround(CVector3(500.0f, 500.0f, 0.0f)), CMatrix3(),
                                  false, false, true, false, false))
            s_aIdWords.push_back(std::to_string(pEntity->m_dwId));
    Fuzz::RunGameFor(0.5);
    // Seeds: every callback once with two plain numbers and an id, once with words that are refused.
    CallbackFuzz::AddCallSeeds(std::size(CALLBACKS), {5, uint8_t(std::size(WORDS)), 2, 15, 16, 12});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CApp* pApp = Fuzz::Game();
    if (s_pManager == nullptr)
    {
        s_pManager = new CMissionScriptManager;
        s_pManager->SetReportSink(CallbackFuzz::Drop, nullptr);
    }
    const std::vector<int32_t> aMade =
        CallbackFuzz::Run(*s_pManager, CallbackFuzz::MakeScript(pData, nSize, CALLBACKS, WORDS, s_aIdWords));
    CheckAreas();
    // A queued journey would load another area: the target checks names, not journeys.
    pApp->m_strPendingAreaFile.Empty();
    Fuzz::RunGameFor(2.0);
    CheckAreas();
    s_pManager->StopAllScripts();
    if (pApp->m_pGUIManager != nullptr && pApp->m_pGUIManager->m_pMessageBox != nullptr)
        pApp->m_pGUIManager->CloseMessageBox();
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    for (int32_t nId : aMade)
        if (CEntity* pEntity = static_cast<CEntity*>(pRegistry->FindEntity(static_cast<uint32_t>(nId))))
            if (!pEntity->IsRemoved())
                pEntity->Destroy();
    return 0;
}
