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

// The one owner of the sound device: the listener on the game camera, the Doppler switch, the
// cache of decoded WAV files and the sounds that play. Sound is off when there is no output
// device (headless machines) or the audio options switch it off; then CreateSound returns null
// and callers treat a null sound as silence.
//
// A sound holds an output source only while it plays: a sound that could not get one (the
// library ran out) keeps counting its play time and tries again at the next update.
// Main thread only.
class CSoundManager
{
public:
    CSoundManager();
    ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // Reads the settings, opens the default device when the options want sound and registers the
    // console entries. Called once after construction.
    void RegisterDebugVariables();
    // Applies the audio options ("Options/Audio/Sound", "Options/Audio/EffectsLevel",
    // "Options/Audio/SpeechLevel"): switches sound on or off and sets the levels.
    void LoadSettings();
    // Switches sound on with the given device in place of the default one (tests: a loopback
    // device). A null device switches sound off.
    void UseDevice(std::unique_ptr<Platform::CAudioDevice> pDevice);

    // Per frame in every state, after the owner has placed the listener: Advance by the frame time.
    void Update();
    // The statistics line ("Sound/DebugVisualize" with a device), with the frame's debug text.
    void DrawStatistics() const;
    // Updates the sounds the manager owns and ages the cache by dt seconds.
    void Advance(float fDt);

    // A sound for the file (relative to "Data\Sounds\"), or null while sound is off. Positional
    // sounds are placed in the world; flat ones (bFlat) play in the listener's own space at
    // full level wherever they are said to be. The caller owns the sound and deletes it.
    CSound* CreateSound(std::string_view strName, bool bPositional, bool bFlat);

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

    // Levels 0..100 of effect and speech sounds.
    float GetEffectsLevel() const { return m_fEffectsLevel; }
    float GetSpeechLevel() const { return m_fSpeechLevel; }
    void SetLevels(float fSpeech, float fEffects);

    int GetSoundCount() const { return m_nSounds; }
    int GetPlayingCount() const { return m_nPlaying; }
    int GetCachedWaveCount() const { return static_cast<int>(m_Waves.size()); }

    // Its section of a saved game: stores nothing; a load lets the Doppler effect work again.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // Used by CSound.
    Platform::CAudioDevice* GetDevice() const { return m_pDevice.get(); }
    // The cache entry of the file, read and decoded on first use; never null (an unreadable
    // file gives an entry without samples).
    CWaveStream* GetWave(std::string_view strName);
    void OnSoundCreated(CSound* pSound);
    void OnSoundDestroyed(CSound* pSound);
    void OnStarted() { ++m_nPlaying; }
    void OnStopped() { --m_nPlaying; }
    // The time the manager counts in (the sum of the steps given to Advance), for the sounds'
    // velocity tracking.
    double GetTime() const { return m_dTime; }

private:
    void ApplyListener();
    void ReleaseAll();

    std::unique_ptr<Platform::CAudioDevice> m_pDevice;
    // Keyed by the normalised name (lower case, backslashes), so one file is decoded once however
    // its name is spelt.
    std::map<std::string, std::unique_ptr<CWaveStream>> m_Waves;
    std::vector<CSound*> m_aSounds; // every live sound, in creation order
    CVector3 m_vListener;
    CVector3 m_vListenerFront;
    CVector3 m_vListenerTop;
    double m_dTime;
    float m_fEffectsLevel;
    float m_fSpeechLevel;
    int32_t m_nSounds;
    int32_t m_nPlaying;
    bool m_bVisualize;
    bool m_bDopplerOn;
    bool m_bWantSound; // the options ask for sound
    bool m_bConsole;   // the console entries are registered
};
