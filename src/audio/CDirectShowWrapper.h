#pragma once

#include "audio/CDJ.h"
#include "audio/SMediaStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CBinaryFile;

// The music and video player: compressed music and ambience that loop and cross-fade, and the
// full-screen videos, each playing file a stream record. The music director (CDJ) decides what
// plays; the player owns it. A video's end is posted to the main window as WM_APP + 1 with the
// stream's notification id and OnGraphNotify ends the video state (without a window the id waits
// for the next Update); music and ambience at their end loop in the same frame.
//
// Levels are percent. Music is off from Init until LoadSettings finds a level of at least 1; while
// it is off no stream exists. Main thread only.
class CDirectShowWrapper
{
public:
    static constexpr int GROW_STEP = 10;
    // The most streams a saved game may hold: two fading tracks, the ambience and room to spare.
    static constexpr int32_t MAX_SAVED_STREAMS = 32;
    static constexpr uint32_t NOTIFY_MESSAGE = 0x8001;

    CDirectShowWrapper();
    ~CDirectShowWrapper();
    CDirectShowWrapper(const CDirectShowWrapper&) = delete;
    CDirectShowWrapper& operator=(const CDirectShowWrapper&) = delete;

    // Once at start-up: the director, the settings and the console entries.
    void Init();
    // The audio options: the music and ambience levels, music on or off, the director's ambience.
    void LoadSettings();
    void SetMusicLevel(float fLevel);
    void MusicOn();
    void MusicOff();
    void ApplyMusicLevel(float fLevel);
    // Applies the current level to every stream while music is on.
    void ApplyVolume();

    // A fresh stream at the end of the array; valid until the array changes.
    SMediaStream* AddStream(bool bVideo);
    void RemoveStream(SMediaStream* pStream);
    SMediaStream* FindAmbience();
    // Cross-fades to "Music\" + track over fFade seconds.
    void PlayMusic(std::string_view strTrack, float fFade);
    // A video stream for "Data\Video\" + name; false when it cannot be played.
    bool PlayVideo(std::string_view strName);
    // Entering and leaving the video state.
    void PauseForVideo();
    void ResumeAfterVideo();
    void OnGraphNotify(int32_t nId);
    // Per frame in every state.
    void Update();
    // A mission starts: the excitement levels fall back to 0.
    void ResetPlaylist();
    // The sound device is about to close: every stream goes on without it.
    void OnDeviceClosing();

    // The music's section of a saved game.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // The running streams (stopped where they are), the director's saved fields and the section's
    // flag, set aside while a saved game is read: given back when the load fails, dropped when it
    // is accepted.
    struct SParked
    {
        std::vector<SMediaStream> m_aStreams;
        CDJ::SSaved m_DJ;
        uint8_t m_bSavedFlag = 0;
    };
    void TakeSavedState(SParked& parked);
    void GiveSavedState(SParked& parked);
    void DropSavedState(SParked& parked);

    bool IsMusicOn() const { return m_bMusicOn != 0; }
    float GetMusicLevel() const { return m_fMusicLevel; }
    float GetAmbienceLevel() const { return m_fAmbienceLevel; }
    bool IsVisualizeOn() const { return m_bVisualize != 0; }
    void SetVisualize(bool bOn) { m_bVisualize = bOn ? 1 : 0; }
    std::vector<SMediaStream>& GetStreams() { return m_aStreams; }
    const std::vector<SMediaStream>& GetStreams() const { return m_aStreams; }
    CDJ* GetDJ() const { return m_pDJ.get(); }
    // The playing video's picture (BGRA rows from the top), null when none; the serial changes with
    // every new picture.
    const std::vector<uint8_t>* GetVideoPicture(int& nWidth, int& nHeight, uint32_t& nSerial) const;
    // The statistics line's text ("MusicVisualize").
    std::string GetStatisticsText() const;

    // The application's running time, seconds: fade times are in it.
    static double GetTime();

private:
    void ReleaseStreams();
    void PostNotify(int32_t nId);
    // Reads the streams' records and checks them; nothing changes on failure.
    bool LoadStreams(CBinaryFile& file, std::vector<SMediaStream>& aLoaded);

    uint8_t m_bMusicOn;
    std::vector<SMediaStream> m_aStreams;
    uint8_t m_bVisualize;
    float m_fMusicLevel;
    float m_fAmbienceLevel;
    uint8_t m_bInitialised;
    uint8_t m_bSavedFlag;
    std::unique_ptr<CDJ> m_pDJ;
    bool m_bConsole;
    std::vector<int32_t> m_aPendingNotify; // ends seen without a window to post them to
};
