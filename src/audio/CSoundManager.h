#pragma once

#include "core/CVector3.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CBinaryFile;
class CSound;
class CWaveStream;
namespace Platform
{
class CAudioDevice;
}

// The one owner of the sound device: the listener on the game camera, three levels, the voice
// budget, the interface sounds it owns, the cache of WAV files, a silent looping sound and the
// ducking of effects while scripted speech plays. Sound is off when there is no output device
// (headless machines) or the audio options switch it off; then CreateSound and PlaySound2D return
// null and callers treat a null sound as silence.
//
// Voices: every frame the sounds that want to play ask for a voice (CSound::Play); the manager
// keeps the highest priorities, at most the budget (the device's mono sources - 2, clamped to
// 4..30). A displaced sound keeps counting its play time and resumes there when it wins again.
// Positional effect sounds get no voice outside the game state or while the game stands still.
// Main thread only.
class CSoundManager
{
public:
    static constexpr int MIN_VOICES = 4;
    static constexpr int MAX_VOICES = 30;
    // Seconds a file's samples stay on the device after its last use by no sound.
    static constexpr double WAVE_LIFETIME = 120.0;

    CSoundManager();
    ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // Reads the settings, opens the default device when the options want sound and registers the
    // console entries. Called once after construction.
    void RegisterDebugVariables();
    // Applies the audio options ("Options/Audio/Sound", "Options/Audio/EffectsLevel",
    // "Options/Audio/SpeechLevel", ...): switches sound on or off and sets the levels.
    void LoadSettings();
    // Switches sound on with the given device in place of the default one (tests: a loopback
    // device). A null device switches sound off.
    void UseDevice(std::unique_ptr<Platform::CAudioDevice> pDevice);

    // Per frame in the game, menu and video states, after the owner has placed the listener and
    // the sounds' owners have updated them: Advance by the frame time.
    void Update();
    // The statistics line ("Sound/DebugVisualize" with a device), with the frame's debug text.
    void DrawStatistics() const;
    // One frame of dt seconds: ducking, the silent sound, the voice arbitration, the owned
    // sounds, the cache's ageing.
    void Advance(float fDt);

    // A sound for the file (relative to "Data\Sounds\"), or null while sound is off. A
    // non-positional sound belongs to the manager (it deletes it when it ends); a positional one
    // to the caller, who deletes it.
    CSound* CreateSound(std::string_view strName, bool bPositional, bool bSpeech);
    // Plays a non-positional sound once, panned by the screen x (below -1e10: centred). Null while
    // sound is off or when the file cannot be played; the manager deletes the sound when it ends.
    CSound* PlaySound2D(std::string_view strName, float fScreenX, bool bSpeech = false);

    bool IsSoundOn() const { return m_pDevice != nullptr; }
    void SoundOn();
    void SoundOff();

    // The listener: world position and axes, the game camera's as its owner gives them each frame.
    // Without a camera the listener stays far away (SetListenerAway), as it starts.
    void SetListener(const CVector3& vPosition, const CVector3& vFront, const CVector3& vTop);
    void SetListenerAway();
    const CVector3& GetListenerPosition() const { return m_vListener; }
    const CVector3& GetListenerFront() const { return m_vListenerFront; }
    const CVector3& GetListenerTop() const { return m_vListenerTop; }

    // The listener's Doppler factor 0 (while a saved speech plays again) or 1.0.
    void SuppressDoppler();
    void RestoreDoppler();
    bool IsDopplerOn() const { return m_bDopplerOn; }

    // "Sound/DebugVisualize": the effects draw their sound circles.
    bool IsVisualizeOn() const { return m_bVisualize; }
    void SetVisualize(bool bOn) { m_bVisualize = bOn; }
    // "Options/Audio/DirectionalSound": the sounds' cones are used.
    bool AreConesOn() const { return m_bCones; }
    void SetCones(bool bOn) { m_bCones = bOn; }

    // Levels 0..100: positional effects (the console's "SoundVolume"), non-positional effects and
    // speech.
    float GetPositionalLevel() const { return m_fPositionalLevel; }
    float GetEffectsLevel() const { return m_fEffectsLevel; }
    float GetSpeechLevel() const { return m_fSpeechLevel; }
    // The audio options screen: speech and effects (positional and not); switches sound on for a
    // level of 1 or more, never off.
    void SetLevels(float fSpeech, float fEffects);
    // The level a sound plays at: 0 while the scripts' loading screen shows, else the speech
    // level, the ducked positional level or the effects level.
    float GetLevel(bool bPositional, bool bSpeech) const;
    // Set by the mission scripts while a scripted speech plays: positional effects fall to 33 %
    // within about a third of a second and come back over about one second after it.
    void SetSpeechPlaying(bool bPlaying) { m_bSpeechPlaying = bPlaying; }
    float GetDuckFactor() const { return m_fDuckFactor; }
    float GetScreenPanFactor() const { return m_fScreenPanFactor; }

    // The voice budget: set from the device when it opens.
    int GetMaxVoices() const { return m_nMaxVoices; }
    static int VoiceBudget(int nMonoSources);
    // The sounds holding a voice after the last arbitration, highest priority first.
    const std::vector<CSound*>& GetVoices() const { return m_aVoices; }
    const std::vector<CSound*>& GetRequests() const { return m_aRequests; }
    // A request for the next arbitration; false when the sound may not have a voice or its
    // priority does not reach the budget.
    bool RequestVoice(CSound* pSound);
    // A voice now: the lowest holder of a full budget is displaced (it stops and waits).
    bool GrantVoice(CSound* pSound);

    int GetSoundCount() const { return m_nSounds; }
    int GetPlayingCount() const { return m_nPlaying; }
    int GetCachedWaveCount() const { return static_cast<int>(m_Waves.size()); }
    int GetOwnedSoundCount() const { return static_cast<int>(m_aOwnedSounds.size()); }
    const CSound* GetSilence() const { return m_pSilence; }
    // "Sound/SilenceBung": the silent looping sound is made at the next update.
    void SetSilenceWanted(bool bWanted) { m_bSilenceWanted = bWanted; }

    // Its section of a saved game: stores nothing; a load lets the Doppler effect work again.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // Used by CSound.
    Platform::CAudioDevice* GetDevice() const { return m_pDevice.get(); }
    // The cache entry of the file, read on first use; never null (an unreadable file gives an
    // entry without samples).
    CWaveStream* GetWave(std::string_view strName);
    void OnSoundCreated(CSound* pSound);
    void OnSoundDestroyed(CSound* pSound);
    void OnOwnedSoundCreated(CSound* pSound);
    void OnStarted() { ++m_nPlaying; }
    void OnStopped() { --m_nPlaying; }
    // The sound leaves the voices and the requests.
    void ForgetVoice(CSound* pSound);
    // The time the manager counts in (the sum of the steps given to Advance), for the sounds'
    // velocity tracking.
    double GetTime() const { return m_dTime; }
    // The game's speed (0 while paused, 1 outside the game).
    static double GetGameSpeed();
    // A world point on the screen (pixels, depth below 0 behind the camera) and the screen's
    // size, by the link or the graphics wrapper; false without a screen.
    static bool ProjectToScreen(const CVector3& vPoint, CVector3& vScreen, float& fWidth, float& fHeight);
    // The graphics wrapper's projection, false while it has no screen: the application's answer
    // and that of a null door.
    static bool ProjectWithWrapper(const CVector3& vPoint, CVector3& vScreen, float& fWidth, float& fHeight);

private:
    void ApplyListener();
    void ReleaseAll();
    void UpdateSilence();
    bool Admit(CSound* pSound, std::vector<CSound*>& aList, bool CSound::*pbIn, bool bGrant);
    // Takes the sound out of the list when its flag says it is in.
    static void RemoveFrom(std::vector<CSound*>& aList, CSound* pSound, bool CSound::*pbIn);

    std::unique_ptr<Platform::CAudioDevice> m_pDevice;
    // Keyed by the normalised name (lower case, backslashes), so one file is read once however
    // its name is spelt.
    std::map<std::string, std::unique_ptr<CWaveStream>> m_Waves;
    std::vector<CSound*> m_aSounds;      // every live sound, no order that matters
    std::vector<CSound*> m_aOwnedSounds; // the non-positional sounds, in creation order
    std::vector<CSound*> m_aVoices;
    std::vector<CSound*> m_aRequests;
    CSound* m_pSilence;
    CVector3 m_vListener;
    CVector3 m_vListenerFront;
    CVector3 m_vListenerTop;
    double m_dTime;
    float m_fScreenPanFactor;
    float m_fPositionalLevel;
    float m_fEffectsLevel;
    float m_fSpeechLevel;
    float m_fDuckFactor;
    int32_t m_nSounds;
    int32_t m_nPlaying;
    int32_t m_nMaxVoices;
    int32_t m_nSampleRate;
    bool m_bVisualize;
    bool m_bCones;
    bool m_b3DSound;
    bool m_bSilenceWanted;
    bool m_bSpeechPlaying;
    bool m_bDopplerOn;
    bool m_bConsole; // the console entries are registered
};
