// The console's command line in the running game: each line of the input is tokenized and run
// against every entry the game registers (variables of each kind, ranges, commands such as
// TeleportToPlace, the computer players' switches and developer entries once "Debug 1" is typed),
// and shown as a remote player's text would be.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "core/CConsole.h"
#include "core/CConsoleReader.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::Game();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CApp* pGame = Fuzz::Game();
    CConsole* pConsole = pGame->m_pConsole;
    const std::string sInput(reinterpret_cast<const char*>(pData), nSize);
    size_t nStart = 0;
    while (nStart <= sInput.size())
    {
        size_t nEnd = sInput.find('\n', nStart);
        if (nEnd == std::string::npos)
            nEnd = sInput.size();
        // A line is a C string: what follows a zero byte is not part of it.
        const std::string sLine = sInput.substr(nStart, nEnd - nStart);
        pConsole->Execute(sLine.c_str());
        CConsoleReader reader(sLine.c_str());
        for (int i = 0; i <= int(sLine.size()) && pConsole->NextToken(reader) != TOKEN_END; ++i)
        {
        }
        pConsole->PrintRemoteText(CStr(sLine.c_str()));
        nStart = nEnd + 1;
    }
    // "Quit" only asks; the game goes on for the next input.
    pGame->m_bCloseRequested = false;
    return 0;
}
