// The computer players' economy sections of a saved game: the three resource chiefs' sections
// ("CAIProvider", wood, stone, iron in that order) read into a fresh general against a scene of
// four entities, then used (updated, gathering resumed, stocks moved, workers handed over, houses
// assigned, saved again, cleared) so that whatever a damaged file gave is exercised. Every entity
// must end with exactly the reference the scene holds.

#include "EntityScene.h"
#include "FuzzSupport.h"
#include "players/CAIGeneral.h"
#include "things/AgentTestHarness.h"
#include "units/SNavPoint.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr int PLAYER = 2;

bool SaveLoadProviders(CAIGeneral& general, CBinaryFile& file, bool bSave)
{
    for (int nResource = 1; nResource <= 3; ++nResource)
        if (!general.GetProvider(nResource)->SaveLoad(&general, file, bSave))
            return false;
    return true;
}

std::string MakeSeed()
{
    const std::string sPath = Fuzz::Folder() + "/seed_ai_economy.sav";
    std::vector<CEntity*> apScene = Fuzz::MakeEntityScene(PLAYER);
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        CAIGeneral general(PLAYER, 1);
        general.SetTownPosition(SPoint2D{5.0f, 6.0f});
        general.GetProvider(1)->CAICommander::AddUnit(apScene[0]);
        general.GetProvider(1)->CAICommander::AddUnit(apScene[1]);
        general.GetProvider(2)->CAICommander::AddUnit(apScene[3]);
        general.GetProvider(1)->OnBuildingComplete(3, apScene[3]);
        general.GetProvider(3)->SetDisabled(true);
        general.SetResources(120, 7, 3);
        SNavPoint place;
        general.GetProvider(2)->FindWaitingPlace(place);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        SaveLoadProviders(general, file, true);
        file.Close();
        general.Clear();
    }
    Fuzz::ReleaseEntityScene(apScene);
    return Fuzz::ReadFile(sPath);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("ai_economy", MakeSeed());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("input_ai_economy.sav", pData, nSize);
    std::vector<CEntity*> apScene = Fuzz::MakeEntityScene(PLAYER);
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        CAIGeneral general(PLAYER, 1);
        general.SetTownPosition(SPoint2D{5.0f, 6.0f});
        bool bLoaded = false;
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
            bLoaded = SaveLoadProviders(general, file, false);
        }
        // Whatever was read, the chiefs must work with it.
        for (int nResource = 1; nResource <= 3; ++nResource)
        {
            CAIProvider& chief = *general.GetProvider(nResource);
            chief.Update();
            chief.GatherAll();
            chief.ResumeGathering();
            chief.StartStorageUpgrades();
            chief.AddResource(0x7fffffffu);
            chief.TakeResource(3);
            SNavPoint place;
            chief.FindWaitingPlace(place);
            for (CEntity* pEntity : apScene)
                chief.OnUnitFree(pEntity);
        }
        CEntityVector workers;
        general.TakeWorkersFromProviders(10, nullptr, nullptr, workers);
        general.AssignHouses();
        int nWood = 0, nStone = 0, nIron = 0;
        general.GetResources(nWood, nStone, nIron);
        if (nWood < 0 || nStone < 0 || nIron < 0)
            std::abort(); // a stock read as a signed number must stay positive
        if (bLoaded)
        {
            const std::string sOut = Fuzz::Folder() + "/output_ai_economy.sav";
            CBinaryFile file(sOut.c_str(), CBinaryFile::OPEN_WRITE);
            SaveLoadProviders(general, file, true);
            file.Close();
        }
        workers.RemoveAll();
        general.Clear();
    }
    Fuzz::ReleaseEntityScene(apScene);
    return 0;
}
