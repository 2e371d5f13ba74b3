// The saved-game loader: a whole file read into the running sample game. A refused file must leave
// the running game as it was; an accepted one replaces it, and the game then runs a frame.

#include "FuzzSupport.h"
#include "app/CApp.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CApp* pApp = Fuzz::Game();
    const std::string sPath = Fuzz::Folder() + "/seed.sav";
    if (pApp->SaveLoadGame(sPath.c_str(), true))
        Fuzz::AddSeed("sample-scene", Fuzz::ReadFile(sPath));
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
