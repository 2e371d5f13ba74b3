// The saved game's order of the thing grids' cells: the input is the block that closes the file,
// put after the rest of a whole save of the running sample game with three knights on one spot,
// and the file is read into the running game, which then runs a frame. A refused block must leave
// the running game as it was.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "core/CMatrix3.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"

#include <string>

namespace
{
// The save up to the block.
std::string g_sPrefix;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CApp* pApp = Fuzz::Game();
    const CVector3 vSpot(70.0f, 60.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        SpawnEntityByName("Aldor_Knight", 1, CEntity::OnGround(vSpot), CMatrix3(), false, false, true, false,
                          false);
    pApp->RunOnePass();
    const std::string sPath = Fuzz::Folder() + "/whole.sav";
    if (!pApp->SaveLoadGame(sPath.c_str(), true))
        return 0;
    const std::string sWhole = Fuzz::ReadFile(sPath);
    const uint32_t dwMarker = SectionMarker("CThingGridOrder");
    const size_t nBlock = sWhole.find(std::string(reinterpret_cast<const char*>(&dwMarker), 4));
    if (nBlock == std::string::npos)
        return 0;
    g_sPrefix = sWhole.substr(0, nBlock);
    Fuzz::AddSeed("grid-order", sWhole.substr(nBlock));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (g_sPrefix.empty())
        return 0;
    std::string sFile = g_sPrefix;
    sFile.append(reinterpret_cast<const char*>(pData), nSize);
    Fuzz::LoadGameAndRun(reinterpret_cast<const uint8_t*>(sFile.data()), sFile.size());
    return 0;
}
