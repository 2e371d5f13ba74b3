#pragma once

// The sound of a running effect: attack, sustain and release, one file each of the variant drawn
// at the start. It is a sound emitter of the world's registry, which triggers it (every frame near
// the listener, about every 2 s elsewhere); the torch does not update it. It owns at most one
// sound at a time and deletes itself once the phases are done or no sound is left (sound off, a
// file that would not play), whether or not its torch still exists: when the torch goes first it
// lets go of the sound component, which plays out where it was.
//
// The speech effects carry their file in the fire's name: such a fire plays "Speech\" + that plain
// file as its attack, flat and without the wider distances of effect sounds. Other names are files
// of "FX\" of the sound folder and must stay inside it.

#include "audio/CSoundEmitter.h"
#include "core/CVector3.h"
#include "effects/CFireComponentRuntime.h"

#include <cstdint>
#include <string>

class CBinaryFile;
class CSound;
class CSoundFXSetting;

class CSoundFX : public CFireComponentRuntime, public CSoundEmitter
{
public:
    // Distances of effect sounds are this much wider than the section says; a speech's are not.
    static constexpr float EFFECT_DISTANCE_FACTOR = 1.5f;

    explicit CSoundFX(CTorch* pTorch);
    // Deletes the sound and unlinks from the torch; the emitter leaves the registry.
    ~CSoundFX() override;
    CSoundFX(const CSoundFX&) = delete;
    CSoundFX& operator=(const CSoundFX&) = delete;

    // Starts the first phase; a component that finds nothing to play deletes itself at once.
    void Start(int32_t nComponent);
    // The torch goes: the component keeps playing by itself from its last place (and ends at once
    // when no registry will trigger it).
    void DetachFromTorch();
    // Asks for the release phase (the torch's Stop); an attack without a sustain or release plays
    // out.
    void Release();
    bool Trigger(float fDt) override;
    // Tells the units within the notice radius of the start (none listens yet).
    void NotifyUnits();
    // A load checks that the component index names a sound section of the torch's definition.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    using CSoundEmitter::SaveLoad;

    // The file the current phase plays, relative to the sound folder; empty when there is none.
    std::string GetPhaseFile() const;
    void PlayPhase();
    int32_t GetPhase() const { return m_nPhase; }
    int32_t GetVariant() const { return m_nVariant; }
    CSound* GetSound() const { return m_pSound; }

    double m_dStartTime; // application time
    int32_t m_nPhase;    // CSoundFXSetting::EPhase
    int32_t m_nVariant;
    CSound* m_pSound; // owned

private:
    // What the component reads of its section and its fire, taken at Start and at a load, so that
    // it still plays when its torch and the definition's reading are gone.
    struct SValues
    {
        std::string m_asFiles[3]; // the variant's files, "FX\" included; empty for none
        std::string m_sSpeech;    // "Speech\" and the fire's plain speech file; empty for none
        float m_fMinDistance = 1.0f;
        float m_fMaxDistance = 100.0f;
        float m_fInsideCone = 360.0f;
        float m_fOutsideCone = 360.0f;
        int32_t m_nOutsideVolume = 0;
        float m_fLifeTime = 0.0f;
        float m_fStartHeight = 0.0f;
        float m_fNotificationForce = 0.0f;
        float m_fNotificationRadius = 0.0f;
    };

    const CSoundFXSetting* GetSetting() const;
    // Takes the section's values for the present variant.
    void TakeValues(const CSoundFXSetting& setting);
    // The emission point and direction: the torch's while it exists, else the last ones.
    void UpdatePlace();
    float GetDistanceFactor() const;
    void DeleteSound();
    void DrawDebug() const;

    SValues m_Values;
    CVector3 m_vPlace;
    CVector3 m_vDirection;
};
