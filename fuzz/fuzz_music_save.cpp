// The music's section of a saved game (the streams' records and the director's levels), read by a
// player without a sound device, as a headless load would, then saved again.

#include "FuzzSupport.h"
#include "audio/AudioServices.h"
#include "audio/CDJ.h"
#include "audio/CDirectShowWrapper.h"
#include "core/CBinaryFile.h"
#include "core/CoreServices.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// A save with a cross-fade under way and an ambience: the records the reader must take.
void AddSavedSeed(CDirectShowWrapper& player)
{
    player.PlayMusic("MenuMusic.mp3", 5.0f);
    player.PlayMusic("Ambience2.mp3", 5.0f);
    SMediaStream* pAmbience = player.AddStream(false);
    pAmbience->m_bMusic = 0;
    pAmbience->OpenAudio(player, "Music\\Ambiance\\Wind.mp3", false);
    const std::string sPath = Fuzz::WriteFile("seed.bin", nullptr, 0);
    {
        CBinaryFile file;
        if (!file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE) || !player.SaveLoad(file, true) ||
            !file.Close())
            return;
    }
    Fuzz::AddSeed("music.bin", Fuzz::ReadFile(sPath));
    player.MusicOff();
    player.MusicOn();
}

CDirectShowWrapper* Player()
{
    static CDirectShowWrapper* s_pPlayer = []
    {
        auto* pPlayer = new CDirectShowWrapper;
        pPlayer->Init();
        pPlayer->MusicOn();
        return pPlayer;
    }();
    return s_pPlayer;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    g_AppClock.dTime = 100.0;
    AddSavedSeed(*Player());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CDirectShowWrapper& player = *Player();
    const std::string sPath = Fuzz::WriteFile("input.bin", pData, nSize);
    bool bLoaded = false;
    {
        CBinaryFile file;
        bLoaded = file.Open(sPath.c_str(), CBinaryFile::OPEN_READ) && player.SaveLoad(file, false);
    }
    if (bLoaded)
    {
        // What was taken is within the checked bounds and saves again.
        if (player.GetStreams().size() > static_cast<size_t>(CDirectShowWrapper::MAX_SAVED_STREAMS))
            std::abort();
        for (const SMediaStream& stream : player.GetStreams())
            if (stream.m_llPosition < 0 || !(stream.m_fFade >= 0.0f && stream.m_fFade <= 1.0f))
                std::abort();
        g_AppClock.dFrameTime = 0.05;
        g_AppClock.dTime += 0.05;
        player.Update();
        CBinaryFile out;
        const std::string sOut = Fuzz::WriteFile("output.bin", nullptr, 0);
        if (!out.Open(sOut.c_str(), CBinaryFile::OPEN_WRITE) || !player.SaveLoad(out, true) || !out.Close())
            std::abort();
    }
    player.MusicOff();
    player.MusicOn();
    return 0;
}
