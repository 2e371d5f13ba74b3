// The saved-game loader: a whole file read into the running sample game. A refused file must leave
// the running game as it was; an accepted one replaces it, and the game then runs a frame.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "unitai/CAICinematic.h"
#include "unitai/CAIInfo.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CApp* pApp = Fuzz::Game();
    const std::string sPath = Fuzz::Folder() + "/seed.sav";
    if (pApp->SaveLoadGame(sPath.c_str(), true))
        Fuzz::AddSeed("sample-scene", Fuzz::ReadFile(sPath));
    // A second seed with a unit's AI (orders queued) and a building's AI links (an occupant).
    CEntity* pKnight = SpawnEntityByName("Aldor_Knight", 1, CEntity::OnGround(CVector3(70.0f, 60.0f, 0.0f)),
                                         CMatrix3(), false, false, false, false, false);
    CEntity* pWorkshop =
        SpawnEntityByName("Aldor_Workshop", 1, CEntity::OnGround(CVector3(80.0f, 60.0f, 0.0f)), CMatrix3(),
                          false, false, false, false, false);
    if (pKnight != nullptr && pWorkshop != nullptr && pKnight->GetAICinematic() != nullptr)
    {
        pKnight->GetAICinematic()->SetNewBehavior(tubGOTO_POINT, false);
        pKnight->GetAICinematic()->SetNewBehavior(tubPATROL_STAY, true);
        pWorkshop->GetAIInfo()->SetOccupant(pKnight);
        if (pApp->SaveLoadGame(sPath.c_str(), true))
            Fuzz::AddSeed("units-with-ai", Fuzz::ReadFile(sPath));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CApp* pApp = Fuzz::Game();
    const std::string sPath = Fuzz::WriteFile("input.sav", pData, nSize);
    (void)pApp->SaveLoadGame(sPath.c_str(), false);
    pApp->RunOnePass();
    return 0;
}
