#pragma once

// The music player on its own: a game folder with short tone MP3s, the application's clock and
// state moved by the test, the audio's host answered by the test, and a sound manager that a
// test may give the loopback device. Every global it replaces is put back.

#include "audio/AudioServices.h"
#include "audio/CDJ.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CSoundManager.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "platform/Mp3Writer.h"
#include "support/FakeAppHost.h"
#include "support/FakeAudioHost.h"
#include "support/MusicGlobals.h"
#include "support/SoundTestBed.h"
#include "support/TestSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

class MusicTestBed : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Settings.Open("Software\\Tarvel\\Castelon"));
        m_Audio.m_bComputerPlayers = true;
        m_Audio.m_bArea = true;
        m_Audio.m_aAreaTracks = {"A.mp3", "B.mp3"};
        m_Audio.m_strAmbience = "Wind.mp3";
        m_pGlobals = std::make_unique<CMusicGlobals>(m_Settings, m_Host, m_Bed.Manager(), m_Audio);
        m_Host.m_nKind = askMENU;
        // Distinct notes, so that a listener tells the tracks apart.
        WriteTone("Music/MenuMusic.mp3", 220.0f);
        WriteTone("Music/A.mp3", 330.0f);
        WriteTone("Music/B.mp3", 495.0f);
        WriteTone("Music/Ambiance/Wind.mp3", 660.0f);
        WriteTone("Music/Ambiance/Rain.mp3", 770.0f);
    }

    void TearDown() override
    {
        m_pPlayer.reset();
        m_pGlobals.reset();
    }

    // A two-second note at the level, written where the game reads music.
    void WriteTone(const std::string& sName, float fFrequency, float fSeconds = 2.0f)
    {
        const size_t nFrames = static_cast<size_t>(fSeconds * 44100.0f);
        std::vector<int16_t> aStereo(nFrames * 2);
        for (size_t i = 0; i < nFrames; ++i)
            aStereo[2 * i] = aStereo[2 * i + 1] =
                static_cast<int16_t>(12000.0 * std::sin(2.0 * 3.14159265358979 * fFrequency * i / 44100.0));
        m_Bed.WriteFile(sName, "");
        std::string sError;
        ASSERT_TRUE(
            Platform::WriteMp3File("Data/Sounds/" + sName, aStereo.data(), nFrames, 44100, 128000, sError))
            << sError;
    }

    // The player as the application makes it at start-up.
    CDirectShowWrapper& Start()
    {
        m_pPlayer = std::make_unique<CDirectShowWrapper>();
        g_pDirectShow = m_pPlayer.get();
        m_pPlayer->Init();
        return *m_pPlayer;
    }

    // One frame of dt seconds.
    void Frame(double dDt = 0.05)
    {
        g_AppClock.dFrameTime = dDt;
        g_AppClock.dTime += dDt;
        m_pPlayer->Update();
    }
    void Frames(double dSeconds, double dDt = 0.05)
    {
        for (double t = 0.0; t < dSeconds - 1e-9; t += dDt)
            Frame(dDt);
    }

    SMediaStream* Find(const std::string& sName)
    {
        for (SMediaStream& stream : m_pPlayer->GetStreams())
            if (stream.GetName() == sName)
                return &stream;
        return nullptr;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> aNames;
        for (const SMediaStream& stream : m_pPlayer->GetStreams())
            aNames.emplace_back(stream.GetName());
        return aNames;
    }

    CTestSettingsFolder m_SettingsFolder;
    CSettings m_Settings;
    CSoundTestBed m_Bed;
    CFakeAppHost m_Host;
    // What the player's host answers and was told.
    CFakeAudioHost m_Audio;
    std::unique_ptr<CDirectShowWrapper> m_pPlayer;

private:
    std::unique_ptr<CMusicGlobals> m_pGlobals;
};
