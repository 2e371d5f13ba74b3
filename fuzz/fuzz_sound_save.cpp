// The saved records of sounds and of the emitter registry, read by a manager without a device
// (sound off) as a headless load would.

#include "FuzzSupport.h"
#include "audio/CSound.h"
#include "audio/CSoundEmitterRegistry.h"
#include "audio/CSoundManager.h"
#include "core/CBinaryFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
void AddSavedSeed()
{
    CSoundManager manager;
    manager.RestoreDoppler();
    CSound sound(&manager);
    sound.Init("FX\\Sound\\Boom.wav", true, false);
    sound.SetLoop(3, CSound::PLAY_LOOPING);
    sound.SetDistances(1.5f, 150.0f);
    // Six places: the ring of five has wrapped.
    for (int i = 0; i < 6; ++i)
    {
        sound.SetPosition(CVector3(static_cast<float>(i), 2.0f * static_cast<float>(i), 1.0f),
                          CVector3(0, 0, 1));
        manager.Advance(0.1f);
    }
    const std::string sPath = Fuzz::WriteFile("seed.bin", nullptr, 0);
    {
        CSoundEmitterRegistry registry;
        CBinaryFile file;
        if (!file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE) || !sound.SaveLoad(file, true) ||
            !registry.SaveLoad(file, true) || !file.Close())
            return;
    }
    std::string bytes = Fuzz::ReadFile(sPath);
    Fuzz::AddSeed("sound.bin", bytes);
    // The same record claiming six samples (one more than the ring holds), the sixth's bytes
    // present: the reader must refuse it.
    const size_t nCountAt = 40 + std::string("FX\\Sound\\Boom.wav").size();
    if (bytes.size() > nCountAt + 4 && bytes[nCountAt] == 5)
    {
        bytes[nCountAt] = 6;
        bytes.insert(nCountAt + 4, 24, '\0');
        Fuzz::AddSeed("sound-count6.bin", bytes);
    }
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
        // Sound is off: nothing plays, whatever the record says; the record was bounded.
        if (sound.IsPlaying() || sound.HasSource() || sound.GetName().GetLength() > 260 ||
            !std::isfinite(sound.GetPlayPosition()) || sound.GetPlayPosition() < 0.0f)
            std::abort();
        CSoundEmitterRegistry registry;
        if (registry.SaveLoad(file, false) && registry.GetCount() != 0)
            std::abort();
    }
    return 0;
}
