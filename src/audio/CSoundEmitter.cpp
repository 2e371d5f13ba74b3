#include "audio/CSoundEmitter.h"

#include "audio/CSoundEmitterRegistry.h"
#include "core/CBinaryFile.h"
#include "core/Random.h"

#include <algorithm>
#include <cmath>

namespace
{
// The spread of first triggers: a new emitter far from the listener is looked at within this time.
constexpr double TRIGGER_PHASE = 2.0;
} // namespace

CSoundEmitter::CSoundEmitter(CSoundEmitterRegistry* pRegistry, const CVector3& vPosition, float fRadius)
    : m_pRegistry(pRegistry), m_vPosition(vPosition), m_fRadius(fRadius), m_nSerial(0), m_nHeapIndex(-1),
      m_nNearIndex(-1), m_nCellSlots{-1, -1, -1, -1}, m_anCells{0, 0, 0, 0}, m_nCells(0), m_nStamp(-1),
      m_dCreated(0.0), m_dNextTrigger(0.0), m_dLastTrigger(0.0)
{
    // The phase is drawn also without a registry: the draws must not depend on the world's state.
    const int nRandom = NextRandom();
    m_dCreated = m_pRegistry != nullptr ? m_pRegistry->Now() : 0.0;
    m_dNextTrigger = m_dCreated + TRIGGER_PHASE * (nRandom & 0x7fff) / 32768.0;
    m_dLastTrigger = m_dCreated;
    if (m_pRegistry != nullptr)
    {
        m_nSerial = m_pRegistry->NextSerial();
        m_pRegistry->Add(this, vPosition, fRadius);
    }
}

CSoundEmitter::~CSoundEmitter()
{
    if (m_pRegistry != nullptr && m_nHeapIndex >= 0)
        m_pRegistry->Remove(this);
}

void CSoundEmitter::Move(const CVector3& vPosition, float fRadius)
{
    if (m_pRegistry != nullptr)
        m_pRegistry->Move(this, vPosition, fRadius);
    else
    {
        m_vPosition = vPosition;
        m_fRadius = fRadius;
    }
}

bool CSoundEmitter::SaveLoad(CBinaryFile& file, bool bSave, const CVector3& vPosition, float fRadius)
{
    double dCreated = m_dCreated;
    double dNext = m_dNextTrigger;
    if (!file.SaveLoadValue(dCreated, bSave) || !file.SaveLoadValue(dNext, bSave))
        return false;
    if (bSave)
        return true;
    if (!std::isfinite(dCreated) || !std::isfinite(dNext))
        return false;
    m_dCreated = dCreated;
    m_dNextTrigger = dNext;
    // After each trigger the next one is 2 s on; before the first, the last trigger is the
    // creation.
    m_dLastTrigger = std::max(m_dCreated, m_dNextTrigger - TRIGGER_PHASE);
    Move(vPosition, fRadius);
    if (m_pRegistry != nullptr)
        m_pRegistry->Reschedule(this);
    return true;
}
