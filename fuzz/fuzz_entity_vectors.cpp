// Saved entity lists: a list of entities and lists of records (build orders, places, gunner slots),
// read in turn from one stream against a scene of four entities, then used (purged, sorted, saved
// again) so that whatever a damaged file gave is exercised. Every entity must end with exactly the
// reference the scene holds.

#include "EntityScene.h"
#include "FuzzSupport.h"
#include "things/AgentTestHarness.h"
#include "units/CEntityVector.h"

#include <string>
#include <vector>

namespace
{

struct SLists
{
    CEntityVector m_Entities;
    CDataEntityVector<SBuildOrder> m_Orders;
    CDataEntityVector<CVector3> m_Places;
    CDataEntityVector<SGunnerSlot> m_Gunners;

    bool SaveLoad(CBinaryFile& file, bool bSave)
    {
        return m_Entities.SaveLoad(file, bSave) && m_Orders.SaveLoad(file, bSave) &&
               m_Places.SaveLoad(file, bSave) && m_Gunners.SaveLoad(file, bSave);
    }
};

std::string MakeSeed()
{
    const std::string sPath = Fuzz::Folder() + "/seed_lists.sav";
    std::vector<CEntity*> apScene = Fuzz::MakeEntityScene(-1);
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        SLists lists;
        lists.m_Entities.Add(apScene[1]);
        lists.m_Entities.Add(apScene[3]);
        SBuildOrder order;
        order.m_nCount = 2;
        lists.m_Orders.AddData(order);
        lists.m_Orders.SetEntity(0, apScene[2]);
        lists.m_Orders.AddData(SBuildOrder());
        lists.m_Places.AddData(CVector3(1.0f, 2.0f, 3.0f));
        lists.m_Gunners.AddData(SGunnerSlot());
        lists.m_Gunners.SetEntity(0, apScene[0]);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        lists.SaveLoad(file, true);
        file.Close();
    }
    Fuzz::ReleaseEntityScene(apScene);
    return Fuzz::ReadFile(sPath);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("entity-lists", MakeSeed());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("input_lists.sav", pData, nSize);
    std::vector<CEntity*> apScene = Fuzz::MakeEntityScene(-1);
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        SLists lists;
        bool bLoaded = false;
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
            bLoaded = lists.SaveLoad(file, false);
        }
        lists.m_Entities.SortByDistance(CVector3(2.0f, 0.0f, 0.0f));
        lists.m_Entities.PurgeDead(true);
        lists.m_Orders.PurgeDead();
        lists.m_Places.PurgeDead();
        lists.m_Gunners.PurgeDead();
        if (bLoaded)
        {
            const std::string sOut = Fuzz::Folder() + "/output_lists.sav";
            CBinaryFile file(sOut.c_str(), CBinaryFile::OPEN_WRITE);
            lists.SaveLoad(file, true);
            file.Close();
        }
    }
    Fuzz::ReleaseEntityScene(apScene);
    return 0;
}
