#include "effects/CFireSmokeParticle.h"

#include "core/CBinaryFile.h"
#include "effects/CTorch.h"

CFireSmokeParticle::CFireSmokeParticle()
    : m_vPosition(0.0f, 0.0f, 0.0f), m_vVelocity(0.0f, 0.0f, 0.0f), m_vOrigin(0.0f, 0.0f, 0.0f),
      m_vBaseVelocity(0.0f, 0.0f, 0.0f), m_fU(-1.0f), m_fV(-1.0f), m_nFrame(0), m_nAlpha(0), m_bFlipped(0),
      m_nInitialFrame(0), m_fLifeTime(0.0f), m_fSizeFactor(1.0f), m_fSize(0.0f), m_fAge(0.0f),
      m_fAgeFraction(0.0f), m_fPhase(0.0f), m_fAngle(0.0f), m_fSpin(0.0f), m_vStretch(0.0f, 0.0f, 0.0f),
      m_fTurnTimer(0.0f), m_nCollisions(0)
{
}

CFireSmokeParticle::~CFireSmokeParticle() {}

// The life cycle of a particle is filled in with the particle physics; until then a particle waits
// without ever being emitted.
void CFireSmokeParticle::Reset(float)
{
    CTorch* pTorch = g_pCurrentTorch;
    pTorch->m_bitsNoRespawn.Clear(pTorch->m_nCurParticle);
    pTorch->m_bitsDead.Clear(pTorch->m_nCurParticle);
    pTorch->m_bitsFastAging.Clear(pTorch->m_nCurParticle);
    pTorch->m_bitsWaiting.Set(pTorch->m_nCurParticle);
}

void CFireSmokeParticle::Respawn(float) {}

void CFireSmokeParticle::Age(float fDt)
{
    m_fAge += fDt;
}

void CFireSmokeParticle::Emit(float) {}

void CFireSmokeParticle::Step(float, float, const SQuaternion*) {}

bool CFireSmokeParticle::SaveLoad(CBinaryFile& file, bool bSave)
{
    auto vector = [&](CVector3& v)
    {
        return file.SaveLoadValue(v.x, bSave) && file.SaveLoadValue(v.y, bSave) &&
               file.SaveLoadValue(v.z, bSave);
    };
    return file.SaveLoadMarker("CFireSmokeParticleStart", bSave) && vector(m_vPosition) &&
           vector(m_vVelocity) && vector(m_vOrigin) && vector(m_vBaseVelocity) &&
           file.SaveLoadValue(m_fU, bSave) && file.SaveLoadValue(m_fV, bSave) &&
           file.SaveLoadValue(m_nFrame, bSave) && file.SaveLoadValue(m_nAlpha, bSave) &&
           file.SaveLoadValue(m_bFlipped, bSave) && file.SaveLoadValue(m_nInitialFrame, bSave) &&
           file.SaveLoadValue(m_fLifeTime, bSave) && file.SaveLoadValue(m_fSizeFactor, bSave) &&
           file.SaveLoadValue(m_fSize, bSave) && file.SaveLoadValue(m_fAge, bSave) &&
           file.SaveLoadValue(m_fAgeFraction, bSave) && file.SaveLoadValue(m_fPhase, bSave) &&
           file.SaveLoadValue(m_fAngle, bSave) && file.SaveLoadValue(m_fSpin, bSave) && vector(m_vStretch) &&
           file.SaveLoadValue(m_fTurnTimer, bSave) && file.SaveLoadValue(m_nCollisions, bSave) &&
           file.SaveLoadMarker("CFireSmokeParticleEnd", bSave);
}
