// The "CreateEntity" console line in the running game: a type name and an optional player number
// typed by anyone with the console. Whatever it makes is taken away again, so that the world does
// not fill up across inputs.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "control/CCursor.h"
#include "render/D3DWrapper.h"
#include "things/CThing.h"
#include "world/CWorld.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CApp* pGame = Fuzz::Game();
    // The middle of the screen looks at the ground.
    if (pGame->m_pCursor != nullptr && pGame->m_pD3DWrapper != nullptr)
        pGame->m_pCursor->SetPosition(static_cast<float>(pGame->m_pD3DWrapper->m_nWidth / 2),
                                      static_cast<float>(pGame->m_pD3DWrapper->m_nHeight / 2));
    Fuzz::AddSeed("known", "Box 1");
    Fuzz::AddSeed("unknown", "bo -7");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CApp* pGame = Fuzz::Game();
    // A typed line is a C string: what follows a zero byte is not part of it.
    const std::string sLine(reinterpret_cast<const char*>(pData), nSize);
    if (CThing* pMade = pGame->m_pWorld->CreateEntityAtCursor(sLine.c_str()))
        pMade->Destroy();
    return 0;
}
