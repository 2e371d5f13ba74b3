// The sound manager without a device (headless machines): sound is off, nothing is created and
// nothing breaks; and its cache of WAV files, which works with or without a device.

#include "audio/CSound.h"
#include "audio/CSoundManager.h"
#include "audio/CWaveStream.h"
#include "core/CBinaryFile.h"
#include "support/SoundTestBed.h"

#include <gtest/gtest.h>

#include <string>

TEST(SoundManager, WithoutDeviceSoundIsOffAndNothingIsCreated)
{
    CSoundManager manager;
    EXPECT_FALSE(manager.IsSoundOn());
    EXPECT_EQ(manager.CreateSound("FX\\Sound\\Boom.wav", true, false), nullptr);
    EXPECT_EQ(manager.CreateSound("FX\\Sound\\Boom.wav", true, true), nullptr);
    manager.SuppressDoppler();
    EXPECT_FALSE(manager.IsDopplerOn());
    manager.RestoreDoppler();
    EXPECT_TRUE(manager.IsDopplerOn());
    manager.SoundOff();
    manager.Advance(0.5f);

    // A sound made directly (a saved effect reads its record into one) stays silent.
    CSound sound(&manager);
    sound.Init("FX\\Sound\\Missing.wav", true, false);
    sound.Start();
    sound.Update(0.1f);
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_EQ(manager.GetSoundCount(), 1);
    EXPECT_EQ(manager.GetPlayingCount(), 0);
}

TEST(SoundManager, LoadingAGameLetsTheDopplerEffectWorkAgain)
{
    CTempFolder folder;
    const std::string sPath = folder / "manager.bin";
    CSoundManager manager;
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(manager.SaveLoad(file, true));
        ASSERT_TRUE(file.Close());
    }
    manager.SuppressDoppler();
    CBinaryFile file;
    ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_READ));
    ASSERT_TRUE(manager.SaveLoad(file, false));
    EXPECT_TRUE(manager.IsDopplerOn());
}

TEST(SoundManager, CacheReadsEachFileOnceAndOnlyInsideTheSoundsFolder)
{
    CSoundTestBed bed;
    bed.WriteWave("FX/Sound/Tone.wav", MakeToneSamples(0.5f, 22050, 440.0f), 22050);
    bed.WriteFile("FX/Sound/Broken.wav", "RIFF....WAVEfmt ");
    bed.WriteWave("Outside.wav", MakeToneSamples(0.5f, 22050, 440.0f), 22050);
    CSoundManager& manager = bed.Manager();

    CWaveStream* pTone = manager.GetWave("FX\\Sound\\Tone.wav");
    EXPECT_TRUE(pTone->IsUsable());
    EXPECT_NEAR(pTone->GetDuration(), 0.5f, 1e-4f);
    EXPECT_EQ(manager.GetWave("fx/sound/TONE.WAV"), pTone);
    EXPECT_EQ(manager.GetCachedWaveCount(), 1);

    const char* const apRefused[] = {
        "FX\\Sound\\Missing.wav",  "FX\\Sound\\Broken.wav",
        "FX\\..\\..\\Outside.wav", "..\\Sounds\\Outside.wav",
        "\\Outside.wav",           "/Outside.wav",
        "C:Outside.wav",           "",
    };
    for (const char* pName : apRefused)
    {
        CWaveStream* pWave = manager.GetWave(pName);
        EXPECT_FALSE(pWave->IsUsable()) << pName;
        EXPECT_EQ(pWave->GetDuration(), 0.0f) << pName;
    }
    // Inside the folder the same file is fine.
    EXPECT_TRUE(manager.GetWave("Outside.wav")->IsUsable());
}
