// The vertical control of a flying unit: it climbs to, descends to and holds the altitude it must
// keep, and its speed over the ground gives way to its climb.

#include "unitai/CAICinematic.h"

#include "units/CEntity.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float RADIANS_PER_DEGREE = 0.017453292f;
// The hold band is a quarter of the height, at most this; heights below the next are the ground.
constexpr float MAX_HOLD_BAND = 1.0f;
constexpr float HOLD_BAND_SHARE = 0.25f;
constexpr float ON_GROUND = 0.1f;
// Under the ground by this much, the flyer brakes.
constexpr float BELOW_GROUND_BRAKE = -0.5f;
// A descent turns into a slowing climb when the height left would be passed within this speed.
constexpr float DESCENT_MARGIN = 0.5f;
// A ship mooring holds within this of its berth's height.
constexpr float BERTH_BAND = 0.1f;
} // namespace

CVector3 CAICinematic::UpdateFlight(const CVector3& vPosition, CMatrix3* pOrientation, float fDt)
{
    m_Unit.SetBraking(false);
    float w = m_fVerticalSpeed;
    float fMove = fDt * w;

    const float h = GetHeightAboveGround(vPosition.z, &m_fHeightToGo);
    m_fHeightAboveGround = h;
    float fBand = std::min(std::fabs(h) * HOLD_BAND_SHARE, MAX_HOLD_BAND);
    if (std::fabs(h) < ON_GROUND)
        m_fHeightAboveGround = 0.0f;
    if (std::fabs(m_fHeightToGo) < ON_GROUND)
        m_fHeightToGo = 0.0f;
    float h0 = h;

    float fTarget = m_Values.m_fAltitude;
    if (CEntity::IsNetClient())
    {
        fTarget = m_AddInfoForClientAI.GetAltitude();
    }
    else if (m_tubBehaviour == tubOUT_BIRTHHOUSE)
    {
        fTarget = 0.0f;
        h0 = m_fHeightAboveGround;
    }
    else if (m_bHasDrivePlace != 0 && m_pDriver == nullptr)
    {
        fTarget = 0.0f;
    }
    else if (m_tubBehaviour >= tubLOAD_SUBJECT && m_tubBehaviour <= tubUNLOAD_PASSENGER &&
             (m_nLoadPhase == 2 || (m_nLoadPhase == 1 && m_Unit.m_bMove == 0)))
    {
        fTarget = 0.0f;
    }
    else if (m_fSurfaceHeight > 0.0f)
    {
        fTarget = std::max(m_fSurfaceHeight, m_Values.m_fAltitude);
    }
    m_fTargetAltitude = fTarget;
    float fClimbLeft = fTarget - m_fHeightAboveGround;
    // Mooring: the ship goes down to its berth's height instead, and arrives once it is there.
    if (m_tubBehaviour == tubIN_BERTH && (m_nBerthPhase == 3 || m_nBerthPhase == 4))
    {
        h0 = m_fHeightAboveGround;
        fClimbLeft = GetBerthApproachPoint().z - vPosition.z;
        fBand = BERTH_BAND;
        if (m_nBerthPhase == 3 && fClimbLeft >= -BERTH_BAND)
            OnArrive();
    }

    const float fTop = GetMaxSpeed();
    if (!(fTop > 0.0f))
    {
        // Without two gears there is no top speed to climb or fly by: the flyer holds its height.
        m_fVerticalSpeed = 0.0f;
        m_fFlightSpeed = 0.0f;
        if (pOrientation != nullptr)
            *pOrientation = m_pOwner->m_mOrientation;
        return vPosition;
    }
    const float A = GetClimbSpeed();
    const float fFlyClimb = m_Values.m_fFlyClimb;
    if ((fClimbLeft > fBand || h0 <= 0.0f) && m_fHeightAboveGround < m_Values.m_fAltitudeSeaLevel)
    {
        const float fBrakeHeight = w * w / (4.0f * fFlyClimb + (4.0f / 3.0f) * fTop);
        if (w < 0.0f || fClimbLeft > fBrakeHeight)
            w += fDt * A;
        else
            w -= 2.0f * fDt * A;
    }
    else if (fClimbLeft < -fBand)
    {
        if (w >= 0.0f || (fClimbLeft / w) * A + w > DESCENT_MARGIN)
            w -= 2.0f * fDt * A;
        else
            w += fDt * A;
    }
    else
    {
        if (m_tubBehaviour == tubOUT_BERTH || m_tubBehaviour == tubFLY_OUT_FROM_ANGAR)
            OnArrive();
        fMove = 0.0f;
        if (w > 0.0f)
            w = std::max(w - 2.0f * fDt * A, 0.0f);
        else if (w < 0.0f)
            w = std::min(w + fDt * A, 0.0f);
    }
    w = std::clamp(w, -fTop, fTop);
    m_fVerticalSpeed = w;

    const float v = m_Unit.m_fVelocity;
    float fFlight = 0.0f;
    if (w > 0.0f)
        fFlight = w > v ? 0.0f : std::sqrt(v * v - w * w);
    else
        fFlight = v - (w / fTop) * v * 0.5f;
    m_fFlightSpeed = std::max(fFlight, 0.0f);
    if (m_fHeightAboveGround < BELOW_GROUND_BRAKE)
        m_Unit.SetBraking(true);

    if (pOrientation != nullptr)
    {
        const float fAngle = m_Unit.m_fDirection * RADIANS_PER_DEGREE;
        const float c = std::cos(fAngle);
        const float s = std::sin(fAngle);
        pOrientation->SetRow(0, CVector3(c, s, 0.0f));
        pOrientation->SetRow(1, CVector3(-s, c, 0.0f));
        pOrientation->SetRow(2, CVector3(0.0f, 0.0f, 1.0f));
    }
    return CVector3(vPosition.x, vPosition.y, vPosition.z + fMove);
}
