#include "units/CCarPhysics.h"

#include "core/CBinaryFile.h"

#include <algorithm>
#include <cmath>

namespace
{
// Steering rates per second: back towards the centre against the held key, and when let go.
constexpr float RETURN_RATE = 5.0f;
constexpr float RELEASE_RATE = 4.0f;
// The rate factor falls from 2 at rest to 1 from 100 km/h on.
constexpr float SPEED_FACTOR = 0.036f;
} // namespace

CCarPhysics::CCarPhysics() : m_bSteerLeft(0), m_bSteerRight(0), m_bForward(0), m_bBackward(0) {}

void CCarPhysics::SetOwner(CEntity* pOwner)
{
    CWaggonPhysics::SetOwner(pOwner);
    m_bSteerLeft = m_bSteerRight = m_bForward = m_bBackward = 0;
}

void CCarPhysics::Update(float fDt)
{
    UpdateSteering(fDt);
    UpdateBraking();
    CWaggonPhysics::Update(fDt);
}

void CCarPhysics::UpdateSteering(float fDt)
{
    float P = float(std::max(int(m_bSteerLeft) - int(m_bSteerRight), 0));
    float N = float(std::max(int(m_bSteerRight) - int(m_bSteerLeft), 0));
    if (m_fSteering > 0.0f)
    {
        if (N != 0.0f)
            N *= RETURN_RATE;
        else if (P == 0.0f)
            N = RELEASE_RATE;
    }
    else if (m_fSteering < 0.0f)
    {
        if (P != 0.0f)
            P *= RETURN_RATE;
        else if (N == 0.0f)
            P = RELEASE_RATE;
    }
    const float x = std::min(std::fabs(GetForwardSpeed()) * SPEED_FACTOR, 1.0f);
    const float fDelta = (2.0f - x) * (P - N) * fDt;
    // Coming back to the centre stops there instead of swinging through to the other side.
    if ((m_fSteering < 0.0f && -m_fSteering < fDelta) || (m_fSteering > 0.0f && -m_fSteering > fDelta))
        m_fSteering = 0.0f;
    else
        m_fSteering += fDelta;
    m_fSteering = std::clamp(m_fSteering, -1.0f, 1.0f);
}

void CCarPhysics::UpdateBraking()
{
    const float s = GetForwardSpeed();
    m_bBraking = ((m_bForward != 0 && m_bBackward == 0 && s <= -BRAKE_SPEED) ||
                  (m_bBackward != 0 && m_bForward == 0 && s >= BRAKE_SPEED))
                     ? 1
                     : 0;
}

float CCarPhysics::GetEngineForce() const
{
    if (m_bBraking != 0 || m_bForward == m_bBackward)
        return 0.0f;
    const float s = GetForwardSpeed();
    const float fTop = (s >= 0.0f ? 100.0f : 50.0f) * KMH;
    const float h = std::clamp(1.0f - std::fabs(s / fTop), 0.0f, 1.0f);
    return m_bForward != 0 ? h * FORWARD_FORCE : -h * BACKWARD_FORCE;
}

bool CCarPhysics::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!CWaggonPhysics::SaveLoad(file, bSave) || !file.SaveLoadMarker("CPhysicsStart", bSave) ||
        !file.SaveLoadMarker("CPhysicsEnd", bSave))
        return false;
    // The keys held when the game was saved are not held now.
    if (!bSave)
        m_bSteerLeft = m_bSteerRight = m_bForward = m_bBackward = 0;
    return true;
}
