#pragma once

// One particle of a particle system. The torch allocates a system's particles as one array and
// keeps their state bits (waiting, dead, resting, ...) itself; the particle routines read their
// torch and settings through g_pCurrentTorch and g_pCurrentFireComponent and their own global
// number through the torch's m_nCurParticle.

#include "core/CVector3.h"

#include <cstdint>

class CBinaryFile;
struct SQuaternion;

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
};
