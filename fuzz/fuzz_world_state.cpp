// The world's part of a saved game: the scheduler's section, then each object's record (things and
// agents: flags, schedule slot, parent, children, creator, placement), loaded into a scene of
// empty objects as a loading game makes them and run for a few ticks; then a thing grid's section.

#include "FuzzSupport.h"
#include "things/AgentTestHarness.h"
#include "things/CThingGrid.h"

#include <string>
#include <vector>

namespace
{

// The objects of a saved scene, made empty, each with one reference of the caller's.
std::vector<CTestThing*> MakeScene()
{
    std::vector<CTestThing*> apScene = {
        new CTestThing("tank", prSECOND, cbENTITY), new CTestThing("turret", prSECOND, cbENTITY),
        new CTestThing("shell", prEVERY_TICK, cbENTITY | cbMISSILE), new CTestThing("wreck", prHALF)};
    for (CTestThing* pThing : apScene)
        pThing->AddRef();
    return apScene;
}

bool SaveLoadWorld(CAgentTestWorld& world, CBinaryFile& file, bool bSave)
{
    bool bOk = world.m_pManager->SaveLoad(file, bSave);
    for (CRefCounted* pObject : world.m_aObjects)
        bOk = bOk && pObject->SaveLoad(file, bSave);
    return bOk;
}

// A tank with an attached turret, a shell the turret fired and a removed wreck the turret holds.
std::string MakeSeed()
{
    const std::string sPath = Fuzz::Folder() + "/seed.sav";
    std::vector<CTestThing*> apScene = MakeScene();
    {
        CAgentTestWorld world;
        CMatrix3 mTurned;
        mTurned.SetRotationZ(0.5f);
        apScene[0]->AddToWorld(CVector3(10, 20, 3), mTurned, CVector3(2, 3, 1), true);
        apScene[1]->AddToWorld(CVector3(10, 20, 5), CMatrix3(), CVector3(1, 1, 1), false);
        apScene[1]->AttachTo(apScene[0]);
        apScene[2]->AddToWorld(CVector3(11, 20, 6), CMatrix3(), CVector3(0.2f, 0.2f, 0.2f), false);
        apScene[2]->SetCreator(apScene[1]);
        apScene[3]->AddToWorld(CVector3(-4, 0, 0), CMatrix3(), CVector3(1, 1, 1), false);
        apScene[1]->SetCreator(apScene[3]);
        apScene[3]->Delete();
        for (int i = 0; i < 3; ++i)
            world.Tick(0.03);
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        SaveLoadWorld(world, file, true);
        CThingGrid grid;
        grid.SaveLoad(file, true);
        file.Close();
        for (CTestThing* pThing : apScene)
            pThing->FreeReferences();
    }
    for (CTestThing* pThing : apScene)
        pThing->Release();
    return Fuzz::ReadFile(sPath);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::AddSeed("saved-scene", MakeSeed());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sPath = Fuzz::WriteFile("input.sav", pData, nSize);
    std::vector<CTestThing*> apScene = MakeScene();
    {
        CAgentTestWorld world;
        world.m_aObjects.assign(apScene.begin(), apScene.end());
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        if (SaveLoadWorld(world, file, false) && world.m_pManager->CheckCount())
        {
            for (int i = 0; i < 3; ++i)
                world.Tick(0.03);
            // The grid goes on from its loaded values: a thing filed down to its depth, a sort key.
            CThingGrid grid;
            if (grid.SaveLoad(file, false))
            {
                (void)grid.CheckCounters();
                (void)grid.NextAutoSortKey();
                grid.Register(apScene[0]);
                grid.Unregister(apScene[0]);
            }
        }
        for (CTestThing* pThing : apScene)
            pThing->FreeReferences();
        TestEventLog().clear();
    }
    for (CTestThing* pThing : apScene)
        pThing->Release();
    return 0;
}
