// The saved records of sounds and of the emitter registry, read by a manager without a device
// (sound off) as a headless load would.

#include "FuzzSupport.h"
#include "audio/CSound.h"
#include "audio/CSoundEmitterRegistry.h"
#include "audio/CSoundManager.h"
#include "core/CBinaryFile.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void AddSavedSeed()
{
    CSoundManager manager;
    CSound sound(&manager);
    sound.Init("FX\\Sound\\Boom.wav", true, false);
    sound.QueueFile("FX\\Sound\\Crackle.wav");
    sound.SetDistances(1.5f, 150.0f);
    sound.SetCone(90.0f, 180.0f, -800);
    const std::string sPath = Fuzz::WriteFile("seed.bin", nullptr, 0);
    {
        CSoundEmitterRegistry registry;
        CBinaryFile file;
        if (!file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE) || !sound.SaveLoad(file, true) ||
            !registry.SaveLoad(file, true) || !file.Close())
            return;
    }
    Fuzz::AddSeed("sound.bin", Fuzz::ReadFile(sPath));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    AddSavedSeed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static CSoundManager s_Manager;
    CBinaryFile file(Fuzz::WriteFile("input.bin", pData, nSize).c_str(), CBinaryFile::OPEN_READ);
    CSound sound(&s_Manager);
    if (sound.SaveLoad(file, false))
    {
        // Sound is off: nothing plays, whatever the record says.
        if (sound.IsPlaying() || sound.HasSource())
            std::abort();
        CSoundEmitterRegistry registry;
        if (registry.SaveLoad(file, false) && registry.GetCount() != 0)
            std::abort();
    }
    return 0;
}
