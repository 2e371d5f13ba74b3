// A recording played back through the running game, as "PlaySession" or the start-up's
// Debug/AutoLog/Play plays it: the log is opened (its sessions parsed and every frame record
// checked), its last session plays for a few whole frames (the recorded frame times drive the
// clocks, the recorded keys reach the window procedure and the console, the snapshot answers the
// settings), and the recorder is closed again. Seeds are the game's own recordings, made from
// LLVMFuzzerInitialize with the recorder of the started game.

#include "FuzzSupport.h"
#include "app/AutoLog.h"
#include "app/CApp.h"
#include "core/CConsole.h"
#include "core/CSettings.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace
{

// Frames of a session played per input: enough for keys, frame times and the snapshot to act on
// the game, few enough for many inputs a second.
constexpr int FRAMES = 6;

// The game as the next input must find it: no log, no capture, no close pending, and no frame
// limit that recorded keys may have typed into the console.
void Settle(CApp* pGame)
{
    pGame->m_pAutoLog->Close();
    if (pGame->IsCapturingVideo())
        pGame->ToggleVideoCapture();
    pGame->m_bCloseRequested = false;
    pGame->m_pConsole->Execute("MaxFPS 0");
}

// Records nFrames frames of the started game into a log of the private folder, with the keys
// posted before the first frame, and gives the log.
std::string Record(const char* pszName, const uint32_t* pKeys, int nKeys, int nFrames)
{
    CApp* pGame = Fuzz::Game();
    AutoLog& log = *pGame->m_pAutoLog;
    const std::string sPath = Fuzz::Folder() + "/" + pszName;
    std::remove(sPath.c_str());
    if (!log.OpenLog(sPath.c_str()) || !log.StartRecording())
    {
        std::fprintf(stderr, "fuzz: the recorder did not start\n");
        std::abort();
    }
    for (int i = 0; i < nKeys; ++i)
        Platform::CWindow::PostMessage(Platform::WM_KEYDOWN, pKeys[i], 1);
    for (int i = 0; i < nKeys + nFrames; ++i)
        pGame->RunOnePass();
    Settle(pGame);
    return Fuzz::ReadFile(sPath);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    {
        // A playback's F11 would capture the window into files beside the game.
        CSettings settings;
        settings.Open("Software\\Tarvel\\Castelon");
        settings.SetBool("Debug/DisableCapture", true);
    }
    // The game standing still; the console opened, "Debug 1" typed and the console closed again.
    Fuzz::AddSeed("game-standing", Record("standing.log", nullptr, 0, 4));
    const uint32_t aTyped[] = {
        Platform::VK_OEM_3, 0x44u, 0x45u, 0x42u, 0x55u, 0x47u, Platform::VK_SPACE, 0x31u, Platform::VK_RETURN,
        Platform::VK_OEM_3};
    Fuzz::AddSeed("game-typing", Record("typing.log", aTyped, int(std::size(aTyped)), 4));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CApp* pGame = Fuzz::Game();
    AutoLog& log = *pGame->m_pAutoLog;
    const std::string sPath = Fuzz::WriteFile("input.log", pData, nSize);
    if (log.OpenLog(sPath.c_str()) && log.GetSessionCount() > 0)
    {
        log.SeekSession(log.GetSessionCount() - 1);
        log.ReadFrame();
        for (int i = 0; i < FRAMES && log.IsPlayingBack(); ++i)
            pGame->RunOnePass();
    }
    Settle(pGame);
    return 0;
}
