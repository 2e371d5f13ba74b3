// The strategic map's and the mission script manager's sections of a saved game, one after the
// other, read into a map of the sample areas and a manager whose scripts run on a budget; an
// accepted pair saves again, reads back, and its scripts run a few frames and take some events.

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "script/CGlobalWorld.h"
#include "script/CMissionScriptManager.h"
#include "script/ScriptServices.h"

#include <cstdlib>

namespace
{
// Builds a seed from a running map and manager, then puts each input through load, save, reload
// and a few rounds of script events. Refusing the input is a normal end, but once both sections
// are accepted, a failed save or reload aborts. The map lives for the whole process while the
// managers are made anew for each input, and g_pGlobalWorld is set to that map at the start of an
// input and cleared on both normal exits.
void Drop(void*, const std::string&) {}

void Prepare(CMissionScriptManager& manager)
{
    manager.SetReportSink(Drop, nullptr);
    manager.SetRunBudget(20000);
}

bool SaveBoth(CGlobalWorld& map, CMissionScriptManager& manager, const std::string& strPath)
{
    CBinaryFile file;
    // The map's section goes first and the manager's second, the order in which they are read
    // back; a failed close counts as a failed save.
    return file.Open(strPath.c_str(), CBinaryFile::OPEN_WRITE) && map.SaveLoad(file, true) &&
           manager.SaveLoad(file, true) && file.Close();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CGlobalWorld map;
    map.ReadGlobalWorldFile();
    if (!map.LoadArea("CastelonTest"))
        return 0;
    CMissionScriptManager manager;
    Prepare(manager);
    manager.StartScript("Data\\Scripts\\CastelonTest.dsc");
    manager.StartScript("Data\\Scripts\\Samples\\Waits.dsc");
    manager.OnEntityKilled(5, 1);
    manager.UpdateWaits();
    manager.m_aLongTermUnits.push_back(std::make_unique<SInterMissionUnit>());
    manager.m_aLongTermUnits.back()->m_mapAmmunition[3] = 7;
    const std::string strPath = Fuzz::Folder() + "/seed.sav";
    if (SaveBoth(map, manager, strPath))
        Fuzz::AddSeed("two-scripts", Fuzz::ReadFile(strPath));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // Made on the first input and kept, so the world file is read once a process; the map is not
    // made anew between inputs.
    static CGlobalWorld* s_pMap = []
    {
        CGlobalWorld* pMap = new CGlobalWorld;
        pMap->ReadGlobalWorldFile();
        return pMap;
    }();
    CGlobalWorld& map = *s_pMap;
    g_pGlobalWorld = &map;
    const std::string strPath = Fuzz::WriteFile("sections.sav", pData, nSize);
    CMissionScriptManager manager;
    Prepare(manager);
    {
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_READ);
        if (!map.SaveLoad(file, false) || !manager.SaveLoad(file, false))
        {
            g_pGlobalWorld = nullptr;
            return 0;
        }
    }
    const std::string strAgain = Fuzz::Folder() + "/again.sav";
    if (!SaveBoth(map, manager, strAgain))
        std::abort();
    {
        CMissionScriptManager reloaded;
        Prepare(reloaded);
        CBinaryFile file(strAgain.c_str(), CBinaryFile::OPEN_READ);
        // These bytes come from our own save, so a refusal here means that writer and reader
        // disagree.
        if (!map.SaveLoad(file, false) || !reloaded.SaveLoad(file, false))
            std::abort();
    }
    // The events go to the first manager, not the reloaded one; OnEntityKilled gets 1, 2 and 3 in
    // turn.
    for (int i = 0; i < 3; ++i)
    {
        manager.UpdateWaits();
        manager.OnAnyKey();
        manager.OnEntityKilled(i + 1, 0);
        manager.OnMessageBoxClosed();
    }
    (void)manager.GetWaitsText();
    char szState[512];
    (void)manager.GetStateText(szState, sizeof(szState));
    g_pGlobalWorld = nullptr;
    return 0;
}
