// A general's section of a saved game, read into a fresh general against a scene of four entities,
// then used (purged, its entities taken and forgotten, saved again and cleared) so that whatever a
// damaged file gave is exercised. Every entity must end with exactly the reference the scene holds.

#include "EntityScene.h"
#include "FuzzSupport.h"
#include "players/CAIGeneral.h"
#include "things/AgentTestHarness.h"

#include <string>
#include <vector>

namespace
{

constexpr int PLAYER = 2;

std::string MakeSeed()
{
    const std::string sPath = Fuzz::Folder() + "/seed_general.sav";
    std::vector<CEntity*> apScene = Fuzz::MakeEntityScene(PLAYER);
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        world.m_nLoadedVersion = 1;
        CAIGeneral general(PLAYER, 1);
        general.GetClassEntities(21).AddWithValue(apScene[0], cnDEFENDCHIEF);
        general.GetClassEntities(1).AddWithValue(apScene[1], cnLUMBERCHIEF);
        general.GetChief(cnDEFENDCHIEF)->AddUnit(apScene[0]);
        general.GetChief(cnLUMBERCHIEF)->AddUnit(apScene[1]);
        general.GetGroup(1).AddWithValue(apScene[3], 2);
        general.AddToFreeUnits(apScene[3]);
        general.SetTownPosition(SPoint2D{5.0f, 6.0f});
        general.SetUpgradeAvailable(4, false);
        general.AddResource(2, 30, true);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        general.SaveLoad(file, true);
        file.Close();
    }
    Fuzz::ReleaseEntityScene(apScene);
    return Fuzz::ReadFile(sPath);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("general", MakeSeed());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("input_general.sav", pData, nSize);
    std::vector<CEntity*> apScene = Fuzz::MakeEntityScene(PLAYER);
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        world.m_nLoadedVersion = nSize % 2 == 0 ? 1 : 0;
        CAIGeneral general(PLAYER, 1);
        bool bLoaded = false;
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
            bLoaded = general.SaveLoad(file, false);
        }
        // Whatever was read, the general must work with it.
        general.StrategicUpdate();
        for (CEntity* pEntity : apScene)
        {
            general.OnUnitFree(pEntity);
            general.OnUnitBehaviourChanged(pEntity);
            general.TakeEntity(pEntity);
        }
        general.ForgetEntity(apScene[0]);
        if (bLoaded)
        {
            const std::string sOut = Fuzz::Folder() + "/output_general.sav";
            CBinaryFile file(sOut.c_str(), CBinaryFile::OPEN_WRITE);
            general.SaveLoad(file, true);
            file.Close();
        }
        general.Clear();
    }
    Fuzz::ReleaseEntityScene(apScene);
    return 0;
}
