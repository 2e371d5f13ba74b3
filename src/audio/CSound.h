#pragma once

#include "core/CStr.h"
#include "core/CVector3.h"

#include <cstdint>
#include <string_view>
#include <vector>

class CBinaryFile;
class CSoundManager;
class CWaveStream;

// One sound: a WAV file (relative to "Data\Sounds\"), the files queued to play after it, and
// while it holds a voice an output source of the manager's device.
// - A positional sound is placed in the world with distances and a cone; its priority falls with
//   its distance and with the part of it left to play.
// - A speech sound (positional, bSpeech) has no place of its own: it is panned by the side of the
//   listener it is on, plays at the speech level and always has the top priority.
// - A non-positional sound (interface sounds) is panned by a screen x; the manager owns it and
//   deletes it when it ends.
//
// The manager gives at most its voice budget of sounds a source, by priority. A sound without one
// keeps counting its play time (it ends on time, a looping one wraps) and starts at that time when
// it wins a voice again. The owner updates it once per frame before the manager's update.
//
// Invariants: the manager's sound count is raised by the constructor and lowered by the
// destructor; its playing count holds the sounds that own a started source.
class CSound
{
public:
    // Play flag: the sound (with its queue) loops.
    static constexpr uint32_t PLAY_LOOPING = 1;
    // The saved record holds at most this many position samples.
    static constexpr int32_t MAX_SAMPLES = 5;

    // The 3D record of a positional sound as it is saved: positions and directions in the saved
    // axes (the world's with y negated), angles in degrees, the outside volume in hundredths of a
    // decibel. 64 bytes.
    struct SParams
    {
        uint32_t m_dwSize = 64;
        CVector3 m_vPosition;
        CVector3 m_vVelocity;
        uint32_t m_dwInsideConeAngle = 360;
        uint32_t m_dwOutsideConeAngle = 360;
        CVector3 m_vConeOrientation{0.0f, 0.0f, 1.0f};
        int32_t m_nConeOutsideVolume = 0;
        float m_fMinDistance = 1.0f;
        float m_fMaxDistance = 1.0e9f;
        uint32_t m_dwMode = 0;
    };
    static_assert(sizeof(SParams) == 64, "the saved 3D record");

    // A place of the sound at a time, for its velocity; saved as 24 bytes.
    struct SSample
    {
        CVector3 m_vPosition; // saved axes
        double m_dTime;
    };

    // The manager may be null (no sound manager): the sound then never plays.
    explicit CSound(CSoundManager* pManager);
    virtual ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Names the file and the mode; the manager's CreateSound calls it (a non-positional sound then
    // belongs to the manager). A speech sound whose file cannot be played takes
    // "Speech\TestSpeech.wav" instead.
    void Init(std::string_view strName, bool bPositional, bool bSpeech);

    // The length of the sound's own file in seconds; 0 without a usable file.
    float GetLength() const { return m_fDuration; }
    // The voice priority of the device (kept and saved) and the play flags (PLAY_LOOPING).
    void SetLoop(uint32_t dwPriority, uint32_t dwPlayFlags);
    bool IsLooping() const { return (m_dwPlayFlags & PLAY_LOOPING) != 0; }
    // Full level up to fMin metres, falling off beyond it, silent at fMax. Positional non-speech
    // sounds only.
    void SetDistances(float fMin, float fMax);
    float GetMinDistance() const { return m_Params.m_fMinDistance; }
    float GetMaxDistance() const { return m_Params.m_fMaxDistance; }
    // The cone around the direction given to SetPosition: full level inside fInside degrees,
    // fading to the outside volume (hundredths of a decibel, 0 = full, -10000 = silent) at
    // fOutside degrees. Positional non-speech sounds only, and only while the manager's cones are
    // on ("Options/Audio/DirectionalSound").
    void SetCone(float fInside, float fOutside, int nOutsideVolume);
    // A file to play after the current one (and after those queued before it), on the same
    // source without a gap.
    void QueueFile(std::string_view strName);
    // Wants to play from the present play position and asks for a voice at once.
    void Start();
    // Computes the priority and asks the manager for a voice: only a request for the next
    // arbitration, or a voice now (starting the source when granted).
    void Play(bool bRequestOnly);
    // Stops, gives the source back and no longer wants to play.
    void Stop();
    // World position and cone direction. A speech sound is panned by the side it is on; any other
    // positional sound is placed, its velocity following from its last five places.
    void SetPosition(const CVector3& vPosition, const CVector3& vDirection);
    // The pan of a non-positional sound by a screen x: centred for x below -1e10 or outside the
    // game state.
    void SetPan(float fScreenX);
    // Once per frame by the owner, dt the frame time in seconds.
    void Update(float fDt);
    // While waiting for a voice, whether it wants to play; with a source, whether that plays.
    bool IsPlaying() const;
    // Seconds from the start of the sound's own file; runs on through the queued files.
    float GetPlayPosition() const { return static_cast<float>(m_dElapsed); }
    // Where the next start begins (seconds from the start of the sound's own file).
    void SetPlayPosition(double dSeconds);
    // A muted sound is always silent and has the lowest priority.
    bool IsMuted() const { return m_bMuted; }
    void SetMuted(bool bMuted);
    // The next Update only runs the time and makes no voice request (an owner that has just
    // started the sound); Update clears it.
    void SetSkipRequest(bool bSkip) { m_bSkipRequest = bSkip; }

    bool IsPositional() const { return m_bPositional; }
    bool IsSpeech() const { return m_bSpeech; }
    bool IsWanted() const { return m_bWanted; }
    bool IsWaiting() const { return m_bWaiting; }
    float GetPriority() const { return m_fPriority; }
    const CStr& GetName() const { return m_strName; }
    // Whether the sound holds an output source now.
    bool HasSource() const { return m_nSource != 0; }
    // The last level (0..100), frequency factor and pan (-10000..10000) sent; -1 until sent.
    float GetVolume() const { return m_fVolume; }
    float GetFrequencyScale() const { return m_fFrequencyScale; }
    int32_t GetPan() const { return m_nPan; }
    const SParams& GetParams() const { return m_Params; }
    // The velocity in world axes from the position samples (zero while Doppler is off).
    CVector3 GetVelocity() const;

    // The level (0..100) as hundredths of a decibel: -10000 at 0.01 or below, 0 at 100.
    static int32_t LevelToVolume(float fLevel);

    // The sound's section of a saved game. A load names the file again and, with sound on, the
    // sound asks for a voice at its saved play position; with sound off it does not play. The
    // loaded sound stays its reader's, even when the record calls it non-positional.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // The manager switches sound off: the source goes, the sound stops wanting to play.
    void DetachBuffer();
    // The manager grants a voice: takes a source and starts it at the play position; false when
    // none could be had (the sound stays waiting).
    bool StartBuffer();

private:
    // Init without handing a non-positional sound to the manager.
    void Name(std::string_view strName, bool bPositional, bool bSpeech);
    void ReleaseSource();
    void ApplyPlacement();
    void ApplyVolume();
    void SetVolume(float fLevel);
    void SetFrequencyScale(float fFactor);
    void SetPanValue(int32_t nPan);
    void SendPan();
    void TrackVelocity(const CVector3& vSaved);
    void ReadWaveInfo();
    void ReleaseWaves();
    float GetQueueLength() const;
    void SumQueueLength();
    // The level factors of a positional sound: the game's pause and its place on the screen.
    float GetPauseFactor() const;
    float GetViewFactor() const;
    float GetWantedLevel() const;

    CSoundManager* m_pManager;
    SParams m_Params;
    uint32_t m_dwPriority;
    uint32_t m_dwPlayFlags;
    float m_fVolume;
    float m_fFrequencyScale;
    int32_t m_nPan;
    float m_fPriority;
    bool m_bPositional;
    bool m_bSpeech;
    CStr m_strName;
    bool m_bMuted;
    std::vector<CStr> m_aQueue;
    std::vector<CWaveStream*> m_apWaves; // the file's and the queued files' cache entries
    std::vector<SSample> m_aSamples;
    int32_t m_nSampleIndex;
    float m_fDuration;
    float m_fQueueLength = 0.0f; // the file's and the queued files' seconds
    int32_t m_nBytesPerSecond;
    double m_dElapsed; // logical play position in seconds
    bool m_bWanted;
    bool m_bWaiting;
    bool m_bSkipRequest;
    bool m_bResuming;           // put back by a load as playing, waiting for its first voice since
    bool m_bInVoices = false;   // in the manager's voices
    bool m_bInRequests = false; // in the manager's requests
    uint32_t m_nSource;         // 0 while the sound has none
    // The source was seen playing with its loop on: it cannot stop by itself, so a frame need not
    // ask the mixer whether it has.
    bool m_bSourceLoops = false;
    int32_t m_nManagerIndex;

    friend class CSoundManager;
};
