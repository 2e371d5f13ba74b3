#pragma once

// The world's fire manager: the buffers every effect draws through, the blend presets, the
// effects quality, the load factors by which the running effects thin their particles, the
// effects' debug switches, and the spawning operations, the one way the game starts an effect.
// The world creates it in its initialisation and keeps it; its buffers are released when the
// device is lost and made again after the reset. Main thread only.

#include "core/CStr.h"
#include "core/CVector3.h"

#include <cstdint>
#include <string_view>

class CBinaryFile;
class CConsole;
class CEntity;
class CFire;
class CSettings;
class CThing;
class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;
struct SFireVertex;

class CFireManager
{
public:
    // The shared buffers' sizes, in vertices, indices and quads or index groups.
    static constexpr uint32_t PARTICLE_VERTICES = 20000;
    static constexpr uint32_t PARTICLE_QUADS = 5000;
    static constexpr uint32_t PARTICLE_INDICES = PARTICLE_QUADS * 6;
    static constexpr uint32_t LIGHTNING_VERTICES = 7000;
    static constexpr uint32_t LIGHTNING_GROUPS = 1000;
    static constexpr uint32_t LIGHTNING_INDICES = LIGHTNING_GROUPS * 9;
    static constexpr uint32_t TRAIL_VERTICES = 10002;
    static constexpr int32_t BUFFER_COUNT = 5;

    CFireManager();
    virtual ~CFireManager();
    CFireManager(const CFireManager&) = delete;
    CFireManager& operator=(const CFireManager&) = delete;

    // Reads the debug switches and the effects quality from the settings (either may be null),
    // registers the switches on the console, reads the depth-bias capability and makes the buffers.
    void Init(CSettings* pSettings = nullptr, CConsole* pConsole = nullptr);
    // Reads "Options/Video/EffectsQuality" again, limited to 0..2.
    void ReadQualitySetting(CSettings* pSettings);
    // Makes whichever of the five buffers are missing and fills the index buffers; true when all
    // five exist. A failure leaves the effects undrawn and says so once on the console.
    bool CreateBuffers();
    void ReleaseBuffers();
    void OnDeviceReset() { CreateBuffers(); }
    bool HasBuffers() const;

    // Once per world update: the load factors from the particles counted since the last call.
    void Update();

    // The device state of a blend code; an unknown code changes nothing.
    void SetBlending(uint32_t dwCode);
    void ResetBlending();
    // Locks room for nVertices in the particle buffer: appended behind the vertices drawn since
    // the last restart (no-overwrite), or from the start with a discard when they do not fit.
    // Null (nothing locked) without a buffer, for 0 vertices or for more than the buffer holds.
    SFireVertex* ReserveVertices(uint32_t nVertices, uint32_t* pnFirstVertex);
    // Gives back the unwritten end of the last reservation.
    void ReturnVertices(uint32_t nVertices);

    // The spawning operations. Each returns the new fire (owned by the world), or null when the
    // effect index is not a listed effect. A fire with an id other than 0 is registered and, on a
    // network host, announced to the clients.
    CFire* CreateFire(int32_t nEffect, uint32_t dwId, const CVector3& vPosition, const CVector3& vDirection,
                      const CVector3& vUp, CThing* pTarget, const CVector3* pTargetPoint, CThing* pAuthor,
                      float fStrength, float fDamage, float fRadius, int32_t nDamageArgA, int32_t nDamageArgB,
                      const char* pszName);
    CFire* CreateFireOnThing(int32_t nEffect, uint32_t dwId, CThing* pThing, int32_t nBone, CThing* pTarget,
                             const CVector3* pTargetPoint, CThing* pAuthor, float fStrength, float fDamage,
                             float fRadius, int32_t nDamageArgA, int32_t nDamageArgB, const char* pszName);
    // On the surface of the entity's current model near a point; no id, never announced.
    CFire* CreateFireOnSurface(CEntity* pEntity, const CVector3& vPoint, const CVector3& vDirection,
                               int32_t nEffect, CThing* pTarget, const CVector3* pTargetPoint,
                               CThing* pAuthor, float fStrength, float fDamage, float fRadius,
                               int32_t nDamageArgA, int32_t nDamageArgB);
    // The speech effect playing a file of the speech folder, at the entity's eyes or at a place.
    // The file is relative to that folder and may name its subfolders (a language's voice sets),
    // but no drive, no ".." and no leading slash, so that a script cannot make the effect read
    // outside it: any other name gives null.
    CFire* CreateSpeechFire(CEntity* pEntity, const char* pszFile);
    CFire* CreateNarratorFire(const CVector3& vPosition, const char* pszFile);
    // A speech effect's name: "..\Speech\" and such a file. A loaded fire's name must be empty or
    // of this form.
    static CStr MakeSpeechName(const char* pszFile);
    static bool IsSpeechNameOrEmpty(const CStr& strName);
    // The file of a speech effect's name; empty for any other name.
    static std::string_view GetSpeechFile(const CStr& strName);

    // Its section of a saved game: the load factors.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // The fields of that section, taken and given back as a whole (a failed load of a saved game
    // puts back those of the running game).
    struct SSavedFields
    {
        float m_fDensityFactor;
        int32_t m_nParticles;
        float m_fApparentSize;
        float m_fSimplify;
        float m_fMeanParticles;
    };
    SSavedFields TakeSavedFields() const;
    void GiveSavedFields(const SSavedFields& fields);

    float m_fDensityFactor;
    int32_t m_nParticles;
    float m_fApparentSize;
    float m_fSimplify;
    float m_fMeanParticles;
    int32_t m_nSystemUpdates;
    bool m_bDepthBias;
    bool m_bDrawFX;
    IDirect3DVertexBuffer9* m_pParticleVB;
    IDirect3DIndexBuffer9* m_pParticleIB;
    uint32_t m_nParticleVBUsed;
    IDirect3DVertexBuffer9* m_pLightningVB;
    IDirect3DIndexBuffer9* m_pLightningIB;
    IDirect3DVertexBuffer9* m_pTrailVB;
    bool m_bDrawLightningInfo;
    bool m_bDrawFXSources;
    bool m_bDrawParticlesFactors;
    bool m_bDrawFXNames;
    int32_t m_nQuality;

private:
    CConsole* m_pConsole; // where the switches are registered; not owned
    bool m_bBufferFailureReported;
};

// The effects quality a setting value stands for: 0, 1 or 2.
int32_t ClampEffectsQuality(int32_t nQuality);
