#pragma once

// One particle of a particle system. The torch allocates a system's particles as one array and
// keeps their state bits (waiting, dead, resting, ...) itself; the particle routines read their
// torch and settings through g_pCurrentTorch and g_pCurrentFireComponent and their own global
// number through the torch's m_nCurParticle.

#include "core/CVector3.h"

#include <cstdint>

class CBinaryFile;
class CTorch;
class CParticleSystemSetting;
struct SFireVertex;
struct SQuaternion;

// What the drawing of one system gives each of its particles' quads.
struct SParticleQuadSetup
{
    const CParticleSystemSetting* m_pSetting = nullptr;
    CVector3 m_vRight, m_vUp;    // the quad's axes
    CVector3 m_vCameraPosition;  // for directional particles facing the camera
    CVector3 m_vOffset;          // added to every position (the torch's, for "MoveWithObject")
    CVector3 m_vShift;           // "ScreenShift": the screen offset in view units
    bool m_bTurn = false;        // the torch was updated since it was last drawn
    uint32_t m_dwStartColor = 0; // "Color", blended towards "ColorMAX" by the strength
    uint32_t m_dwEndColor = 0;   // the end colour at the strength (when the system has one)
    bool m_bHasEndColor = false;
    CVector3 m_vTint; // "Lighting": the light colour by which red, green and blue scale
};

class CFireSmokeParticle
{
public:
    CFireSmokeParticle();
    virtual ~CFireSmokeParticle();

    // A new life for a waiting particle; a negative delay starts it by "InitialPart".
    void Reset(float fDelay);
    // A new life after the last, unless the particle may not respawn (it is then dead).
    void Respawn(float fExtraDelay);
    // Ages by fDt; at the end of its life respawns.
    void Age(float fDt);
    // Gives a waiting particle its place, velocity and looks, and moves it by a random part of fDt.
    void Emit(float fDt);
    // One physics step; pRevolution null for none.
    void Step(float fDt, float fLift, const SQuaternion* pRevolution);

    // The size and the texture frame that follow from the age, set with every step so that the
    // saved record never depends on how often the particle was drawn. A resting "LieCalmly"
    // particle keeps its frame.
    void Settle(const CParticleSystemSetting& sys, float fSize0, float fSizeDelta, bool bResting);
    // Writes the particle's four vertices with its size, frame, angle and colour. Only the drawing's
    // own turn (m_fDrawnTurn) changes: nothing of the saved record does.
    void BuildQuad(SFireVertex* pOut, const SParticleQuadSetup& setup);

    // The particle's record: 123 bytes, its two markers included.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    CVector3 m_vPosition;
    CVector3 m_vVelocity;
    CVector3 m_vOrigin;
    CVector3 m_vBaseVelocity;
    float m_fU;
    float m_fV;
    uint8_t m_nFrame;
    uint8_t m_nAlpha;
    uint8_t m_bFlipped;
    int32_t m_nInitialFrame;
    float m_fLifeTime;
    float m_fSizeFactor;
    float m_fSize;
    float m_fAge;
    float m_fAgeFraction;
    float m_fPhase;
    float m_fAngle;
    float m_fSpin;
    CVector3 m_vStretch;
    float m_fTurnTimer;
    int32_t m_nCollisions;
    // How far the drawing turned a spinning particle beyond its saved angle m_fAngle: a view's
    // turn, not saved (a loaded particle starts again from its angle).
    float m_fDrawnTurn;

private:
    // Picks (m_fU, m_fV) in the torch's triangle, away from the system's other particles.
    void ChooseTrianglePoint(const CTorch* pTorch);
};
