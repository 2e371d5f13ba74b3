// The military leaders' saved sections: the input is read as the Attacker's section, and what is
// left of it as the Protector's, into the defend chief of a fresh general against a scene of four
// entities. Whatever was read is then used (updated, asked for a class and for workers, saved
// again and cleared). Every entity must end with exactly the reference the scene holds.

#include "EntityScene.h"
#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "players/CAIGeneral.h"
#include "things/AgentTestHarness.h"
#include "units/UnitClasses.h"

#include <string>
#include <vector>

namespace
{

constexpr int PLAYER = 2;

bool WriteList(CBinaryFile& file, const std::vector<int32_t>& aIndices)
{
    bool bOk = file.WriteMarker("CEntityVector") && file.WriteInt(int32_t(aIndices.size()));
    for (const int32_t nIndex : aIndices)
        bOk = bOk && file.WriteInt(nIndex);
    return bOk && file.WriteMarker("CEntityVector");
}

// A leader's section with a medic, two warriors, two workers (one heading for the Striker class)
// and two squads, then its wishes, written field by field: the leaders have no way to take plain
// entities as workers.
bool WriteLeader(CBinaryFile& file, int32_t nTarget, const std::vector<int32_t>& aWishes)
{
    bool bOk = file.WriteMarker("CAIMilitaryLeader") && WriteList(file, {0}) && WriteList(file, {1, 3}) &&
               file.WriteMarker("CEntityDataVector") && WriteList(file, {0, 2}) &&
               file.WriteMarker("SaveLoad") && file.WriteInt(10) && file.WriteInt(10) && file.WriteInt(2) &&
               file.WriteInt(1);
    for (int i = 0; i < 10; ++i)
        bOk = bOk && file.WriteInt(i == 0 ? nTarget : int32_t(ucNONE));
    bOk = bOk && file.WriteMarker("SaveLoad") && file.WriteMarker("CEntityDataVector") && file.WriteInt(2);
    for (const std::vector<int32_t>& aSquad : {std::vector<int32_t>{1}, std::vector<int32_t>{}})
        bOk = bOk && file.WriteMarker("CAISquadron") && WriteList(file, aSquad) &&
              file.WriteMarker("CAISquadron");
    bOk = bOk && file.WriteInt(int32_t(aWishes.size()));
    for (const int32_t nWish : aWishes)
        bOk = bOk && file.WriteInt(nWish);
    return bOk && file.WriteMarker("CAIMilitaryLeader");
}

std::string MakeSeed()
{
    const std::string sPath = Fuzz::Folder() + "/seed_ai_military.sav";
    std::vector<CEntity*> apScene = Fuzz::MakeEntityScene(PLAYER);
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        WriteLeader(file, ucSTRIKER, {ucSHOOTER, ucNONE, ucKEEPER});
        WriteLeader(file, ucKEEPER, {ucRAM, ucSTRIKER, ucNONE, ucNONE, ucNONE});
        file.Close();
    }
    Fuzz::ReleaseEntityScene(apScene);
    return Fuzz::ReadFile(sPath);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("ai_military", MakeSeed());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("input_ai_military.sav", pData, nSize);
    std::vector<CEntity*> apScene = Fuzz::MakeEntityScene(PLAYER);
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        CAIGeneral general(PLAYER, 1);
        CAIDefender& chief = general.GetDefendChief();
        bool bLoaded = false;
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
            bLoaded = chief.GetAttacker().SaveLoad(&chief, file, false) &&
                      chief.GetProtector().SaveLoad(&chief, file, false);
        }
        // Whatever was read, the leaders must work with it.
        for (CAIMilitaryLeader* pLeader : {static_cast<CAIMilitaryLeader*>(&chief.GetProtector()),
                                           static_cast<CAIMilitaryLeader*>(&chief.GetAttacker())})
        {
            pLeader->Update();
            int nClass = ucNONE;
            pLeader->ChooseWishedClass(&nClass);
            pLeader->OnClassUnavailable(ucBARRACK_KEEPER);
            for (CEntity* pEntity : apScene)
            {
                pLeader->IsMine(pEntity, ucNONE);
                pLeader->OnEntityRemoved(pEntity, ucWORKER);
            }
            CEntityVector vecOut;
            pLeader->GiveUpWorkers(3, vecOut);
            pLeader->RemoveUnit(apScene[3]);
        }
        if (bLoaded)
        {
            const std::string sOut = Fuzz::Folder() + "/output_ai_military.sav";
            CBinaryFile file(sOut.c_str(), CBinaryFile::OPEN_WRITE);
            chief.GetAttacker().SaveLoad(&chief, file, true);
            chief.GetProtector().SaveLoad(&chief, file, true);
            file.Close();
        }
        general.Clear();
    }
    Fuzz::ReleaseEntityScene(apScene);
    return 0;
}
