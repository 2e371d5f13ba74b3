// The defend chief's section of a saved game ("CAIDefender" with its custom orders, crew hosts and
// the two military leaders' sections) read into a fresh general against a scene of four entities,
// then used (updated, asked for workers, handed every entity, told of class changes, saved again,
// cleared) so that whatever a damaged file gave is exercised. Every entity must end with exactly
// the reference the scene holds.

#include "EntityScene.h"
#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "players/CAIGeneral.h"
#include "things/AgentTestHarness.h"
#include "units/CEntityDataVector.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr int PLAYER = 2;

bool WriteWishes(CBinaryFile& file, const std::vector<int32_t>& aWishes)
{
    bool bOk = file.WriteInt(int32_t(aWishes.size()));
    for (const int32_t nWish : aWishes)
        bOk = bOk && file.WriteInt(nWish);
    return bOk;
}

// A leader's section written field by field: the scene's plain entities have no class, so no
// leader would take them through its own operations.
bool WriteLeader(CBinaryFile& file, const std::vector<CEntity*>& apScene, const std::vector<int32_t>& aWishes)
{
    CEntityVector medics, warriors;
    medics.Add(apScene[1]);
    warriors.Add(apScene[0]);
    warriors.Add(apScene[3]);
    CEntityDataVector workers(37);
    workers.AddWithValue(apScene[2], 21);
    workers.AddWithValue(apScene[3], 37);
    CAISquadron squad;
    squad.m_vecUnits.Add(apScene[0]);
    int32_t nSquads = 1;
    return file.SaveLoadMarker("CAIMilitaryLeader", true) && medics.SaveLoad(file, true) &&
           warriors.SaveLoad(file, true) && workers.SaveLoad(file, true) && file.SaveLoadInt(nSquads, true) &&
           squad.SaveLoad(file, true, 10000) && WriteWishes(file, aWishes) &&
           file.SaveLoadMarker("CAIMilitaryLeader", true);
}

bool WriteSection(CBinaryFile& file, CAIGeneral& general, const std::vector<CEntity*>& apScene)
{
    CAICommander base(&general);
    base.Init(&general, cnDEFENDCHIEF);
    base.AddUnit(apScene[0]);
    base.AddUnit(apScene[3]);
    uint8_t bDisabled = 0;
    int32_t nOrders = 1, nClass = 21, nCount = 3, nGroup = 4, nDone = 1, nHosts = 1;
    CEntityVector trainees, crew, scratch;
    trainees.Add(apScene[1]);
    crew.Add(apScene[3]);
    CEntity* pHost = apScene[0];
    return file.SaveLoadMarker("CAIDefender", true) && base.SaveLoad(&general, file, true) &&
           file.SaveLoadValue(bDisabled, true) && file.SaveLoadInt(nOrders, true) &&
           file.SaveLoadInt(nClass, true) && file.SaveLoadInt(nCount, true) &&
           file.SaveLoadInt(nGroup, true) && file.SaveLoadInt(nDone, true) && trainees.SaveLoad(file, true) &&
           file.SaveLoadInt(nHosts, true) && EntityRefs::SaveLoad(pHost, file, true) &&
           crew.SaveLoad(file, true) && scratch.SaveLoad(file, true) &&
           WriteLeader(file, apScene, {21, 23, 25}) && WriteLeader(file, apScene, {22, 24, 27, 28, 29}) &&
           file.SaveLoadMarker("CAIDefender", true);
}

std::string MakeSeed()
{
    const std::string sPath = Fuzz::Folder() + "/seed_ai_defender.sav";
    std::vector<CEntity*> apScene = Fuzz::MakeEntityScene(PLAYER);
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        CAIGeneral general(PLAYER, 1);
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
            WriteSection(file, general, apScene);
        }
        general.Clear();
    }
    Fuzz::ReleaseEntityScene(apScene);
    return Fuzz::ReadFile(sPath);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("ai_defender", MakeSeed());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("input_ai_defender.sav", pData, nSize);
    std::vector<CEntity*> apScene = Fuzz::MakeEntityScene(PLAYER);
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        CAIGeneral general(PLAYER, 1);
        general.SetTownPosition(SPoint2D{5.0f, 6.0f});
        CAIDefender& chief = general.GetDefendChief();
        bool bLoaded = false;
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
            bLoaded = chief.SaveLoad(&general, file, false);
        }
        if (!bLoaded && (chief.GetUnitCount() != 0 || chief.GetCustomOrderCount() != 0 ||
                         chief.GetCrewHosts().GetSize() != 0))
            std::abort(); // a failed load must leave empty lists
        // Whatever was read, the chief and its leaders must work with it.
        chief.Update();
        chief.NeedsWorkers();
        chief.WantsUnits();
        chief.HasArmyBuildings(2);
        chief.StartLeaderUpgrades();
        for (CEntity* pEntity : apScene)
        {
            chief.OnUnitFree(pEntity);
            chief.OnEntityRemoved(pEntity, 1);
            chief.OnMachineBuilt(pEntity);
            chief.AddUnit(pEntity);
            chief.SendToGuardPoint(pEntity);
        }
        chief.Update();
        if (bLoaded)
        {
            const std::string sOut = Fuzz::Folder() + "/output_ai_defender.sav";
            CBinaryFile file(sOut.c_str(), CBinaryFile::OPEN_WRITE);
            chief.SaveLoad(&general, file, true);
            file.Close();
        }
        general.Clear();
    }
    Fuzz::ReleaseEntityScene(apScene);
    return 0;
}
