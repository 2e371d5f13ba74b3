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
// while it plays an output source of the manager's device. Positional sounds are placed in the
// world with distances and a cone; flat ones play in the listener's space.
//
// A sound counts its own play position: while it has no source (none free, sound switched off)
// the position runs on with the update's time step, and a sound that gets a source again starts
// at that position. The owner updates it once per frame and deletes it (the deleting destructor
// gives its source back).
//
// Invariant: the manager's sound count is raised by the constructor and lowered by the
// destructor; its playing count holds the sounds that own a playing source.
class CSound
{
public:
    // The manager may be null (no sound manager): the sound then never plays.
    explicit CSound(CSoundManager* pManager);
    virtual ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Names the file and the mode; the manager's CreateSound calls it.
    void Init(std::string_view strName, bool bPositional, bool bFlat);

    // The length of the sound's own file in seconds; 0 without a usable file.
    float GetLength() const { return m_fDuration; }
    // Where playing starts (seconds into the file) and whether it loops. A looping sound plays
    // its queue over and over.
    void SetLoop(float fStartOffset, bool bLoop);
    bool IsLooping() const { return m_bLoop; }
    // Full level up to fMin metres, falling off beyond it, silent beyond fMax. Positional only.
    void SetDistances(float fMin, float fMax);
    float GetMinDistance() const { return m_fMinDistance; }
    float GetMaxDistance() const { return m_fMaxDistance; }
    // The cone around the direction given to SetPosition: full level inside fInside degrees,
    // fading to the outside volume (hundredths of a decibel, 0 = full, -10000 = silent) at
    // fOutside degrees. Positional only.
    void SetCone(float fInside, float fOutside, int nOutsideVolume);
    // A file to play after the current one (and after those queued before it), on the same
    // source without a gap.
    void QueueFile(std::string_view strName);
    // Starts the sound; when it has played its queue to the end (or is stopped) it gives its
    // source back and IsPlaying turns false. The owner still deletes the object.
    void PlayAndRelease();
    // Stops at once and gives the source back.
    void Stop();
    // World position and cone direction; the velocity for the Doppler effect follows from the
    // positions given over time.
    void SetPosition(const CVector3& vPosition, const CVector3& vDirection);
    const CVector3& GetPosition() const { return m_vPosition; }
    // Once per frame by the owner, dt the frame time in seconds.
    void Update(float fDt);
    // True from PlayAndRelease until the sound has played to its end or was stopped; also while
    // it waits for a source.
    bool IsPlaying() const { return m_bWanted; }
    // Seconds from the start of the sound's own file; runs on through the queued files.
    float GetPlayPosition() const { return static_cast<float>(m_dElapsed); }
    // A muted sound plays silently (it still runs its time).
    bool IsMuted() const { return m_bMuted; }
    void SetMuted(bool bMuted);
    // Set by an owner that has just started the sound, so that the next Update only runs the
    // time and does not start it again; Update clears it.
    bool IsJustStarted() const { return m_bJustStarted; }
    void SetJustStarted(bool bJustStarted) { m_bJustStarted = bJustStarted; }

    bool IsPositional() const { return m_bPositional; }
    bool IsFlat() const { return m_bFlat; }
    const CStr& GetName() const { return m_strName; }
    // Whether the sound holds an output source now.
    bool HasSource() const { return m_nSource != 0; }

    // The sound's section of a saved game. A load names the file again and, with sound on, the
    // sound asks for a source at its saved play position; with sound off it does not play.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // The manager switches sound off: the source goes, the sound stops wanting to play.
    void DetachSource();

private:
    // Takes a source and starts it at the play position; false when none was free.
    bool StartSource();
    void ReleaseSource();
    void ApplyPlacement();
    void ApplyGain();
    void ReadWaveInfo();
    float GetQueueLength() const;

    CSoundManager* m_pManager;
    CStr m_strName;
    std::vector<CStr> m_aQueue;
    std::vector<CWaveStream*> m_apWaves; // the file's and the queued files' cache entries
    CVector3 m_vPosition;
    CVector3 m_vDirection;
    CVector3 m_vVelocity;
    CVector3 m_vLastPosition;
    double m_dLastPositionTime; // negative before the first position
    double m_dElapsed;          // logical play position in seconds
    float m_fDuration;
    float m_fStartOffset;
    float m_fMinDistance;
    float m_fMaxDistance;
    float m_fConeInside;
    float m_fConeOutside;
    int32_t m_nConeOutsideVolume;
    uint32_t m_nSource; // 0 while the sound has none
    int32_t m_nManagerIndex;
    bool m_bPositional;
    bool m_bFlat;
    bool m_bLoop;
    bool m_bMuted;
    bool m_bJustStarted;
    bool m_bWanted;

    friend class CSoundManager;
};
