// The missile's flight step: homing (with lead, loft and probes that steer away from the ground
// ahead), random deflection, the move under gravity, the ground and the things in the way.

#include "units/CMissile.h"

#include "core/GameSession.h"
#include "core/Random.h"
#include "landscape/CLandscape.h"
#include "render/CModel.h"
#include "things/CThingGrid.h"
#include "things/RayFilters.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float PI = 3.14159265f;

// Null before there is a world; the callers then skip their ray casts, so nothing is probed or
// hit.
CThingGrid* MainGrid()
{
    CWorld* pWorld = g_pWorld;
    return pWorld != nullptr ? pWorld->GetThingGrid(GRID_KEY_MAIN, false) : nullptr;
}

// The ground height under the point; false off the map or without terrain.
bool GroundHeight(const CVector3& vPoint, float& fHeight)
{
    const CLandscape* pLandscape = g_pWorld != nullptr ? g_pWorld->m_pLandscape : nullptr;
    // The comparisons are negated so that a coordinate that is not a number is also turned away,
    // instead of reaching the height lookup.
    if (pLandscape == nullptr || !pLandscape->IsLoaded() || !(vPoint.x >= 0.0f) || !(vPoint.y >= 0.0f) ||
        !(vPoint.x <= pLandscape->GetMapSize()) || !(vPoint.y <= pLandscape->GetMapSize()))
        return false;
    fHeight = pLandscape->GetHeight(vPoint);
    return true;
}

CVector3 Normalized(CVector3 v)
{
    v.Normalize();
    return v;
}

float Clamp01(float f)
{
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}
} // namespace

// Row 0 takes vDirection as it is, so the caller must pass unit length; Fly divides the velocity
// by its speed first. A zero direction leaves the fresh matrix, with only the spin applied.
void CMissile::BuildOrientation(const CVector3& vDirection, CMatrix3& mOut) const
{
    mOut = CMatrix3();
    if (vDirection.LengthSquared() > 0.0f)
    {
        // World up serves as helper unless the flight is nearly vertical, where the cross product
        // would shrink to nothing. Flying along (1,0,0) gives side (0,1,0) and up (0,0,1);
        // straight up gives side (0,1,0) and up (-1,0,0).
        const CVector3 vHelper =
            std::fabs(vDirection.z) < 0.99f ? CVector3(0.0f, 0.0f, 1.0f) : CVector3(-1.0f, 0.0f, 0.0f);
        const CVector3 vSide = Normalized(vHelper.Cross(vDirection));
        const CVector3 vUp = Normalized(vDirection.Cross(vSide));
        mOut.SetRow(0, vDirection);
        mOut.SetRow(1, vSide);
        mOut.SetRow(2, vUp);
    }
    // The angle comes from the age, not from a running sum, so rebuilding the matrix twice in a
    // step does not spin it further.
    if (m_pMissileDesc != nullptr && m_pMissileDesc->m_fRotation != 0.0f)
    {
        CMatrix3 mSpin;
        mSpin.SetRotationX(m_pMissileDesc->m_fRotation * m_fAge);
        Matrix3Multiply(mOut, mSpin, mOut);
    }
}

bool CMissile::Fly(float fDt)
{
    // The time step must be above 0 because the target's velocity is found by dividing by it.
    if (m_bStuck != 0 || m_pMissileDesc == nullptr || !(fDt > 0.0f))
        return false;
    const SMissileDescription& desc = *m_pMissileDesc;
    const CVector3 vPosition = m_vOrigin;
    // Without gravity the velocity is rebuilt from the forward row on each step, so a turn lasts
    // only if the orientation is rebuilt too; that is what bTurned ensures. With gravity the
    // velocity itself carries over.
    if (std::fabs(desc.m_fGravity) < 0.0001f)
        m_vVelocity = m_mOrientation.GetRow(0) * desc.m_fSpeed;
    bool bTurned = false;
    float fLift = 0.0f;
    float fAngle = 0.0f;
    bool bHaveRemaining = false;
    float fRemaining = 0.0f;

    // Launch distance and what is left of it towards the aim point, for loft and deflection.
    const float fLaunchLength = m_vLaunchOffset.Length();
    // The way still to go, measured along the launch line: with a launch offset of (100,0,0) and
    // the missile 60 units along it, 40. Callers check first that the launch length is above 0, as
    // it divides. It reads the aim point at the time of the call.
    auto remaining = [&]() { return (m_vAimPoint - vPosition).Dot(m_vLaunchOffset) / fLaunchLength; };

    if (desc.m_fHomingAngle > 0.0f)
    {
        if (m_pTarget != nullptr)
        {
            const CVector3 vTargetPos = m_pTarget->m_vOrigin;
            // The start value of 1e10 fails this test, so the first look aims at the target
            // itself; there is no earlier position to take a velocity from.
            if (desc.m_fForesightTime > 0.0f && m_vLastTargetPos.Length() < 1e9f)
            {
                const CVector3 vTargetVelocity = (vTargetPos - m_vLastTargetPos) * (1.0f / fDt);
                const CVector3 vToTarget = vTargetPos - vPosition;
                const float fDistance = vToTarget.Length();
                // The floor keeps the division sound when the target draws away as fast as the
                // missile flies. At distance 60 and closing speed 20 the meeting is 3 seconds off;
                // a foresight time of 1 cuts the lead to 1 second of target movement.
                const float fClosing =
                    std::max(Normalized(vToTarget).Dot(m_vVelocity - vTargetVelocity), 0.001f);
                const float fLead = std::min(fDistance / fClosing, desc.m_fForesightTime);
                m_vAimPoint = vTargetPos + vTargetVelocity * fLead;
            }
            else
                m_vAimPoint = vTargetPos;
            if (desc.m_fForesightTime > 0.0f)
                m_vLastTargetPos = vTargetPos;
        }
        if (desc.m_fLoft > 0.0f && fLaunchLength > 0.0f)
        {
            fRemaining = remaining();
            bHaveRemaining = true;
            const float fCovered = 1.0f - fRemaining / fLaunchLength;
            if (fCovered < 0.75f)
            {
                // Full lift over the first half of the way, then a fade to nothing at three
                // quarters. With launch length 100 and loft 0.5: 60 left gives 0.5 * 60 = 30 units
                // of lift; 40 left gives a blend of 0.6 and 12 units.
                const float fBlend = fCovered <= 0.5f ? 1.0f : (fCovered - 0.75f) * -4.0f;
                if (fBlend > 0.0f)
                    fLift = fBlend * desc.m_fLoft * fRemaining;
            }
            m_vAimPoint.z += fLift;
        }

        const CVector3 vForward = m_mOrientation.GetRow(0);
        const CVector3 vToAim = m_vAimPoint - vPosition;
        const float fAlong = vForward.Dot(vToAim);
        const CVector3 vAlong = vForward * fAlong;
        CVector3 vLateral = vToAim - vAlong;

        // Close to the aim point the probes stop, otherwise the missile would swerve away from the
        // ground its target stands on.
        if (desc.m_fCollisionAvoidanceDistance > 0.0f &&
            vToAim.Length() > desc.m_fCollisionAvoidanceEndDistance)
        {
            if (CThingGrid* pGrid = MainGrid())
            {
                const CVector3 vSide = m_mOrientation.GetRow(1) * desc.m_fCollisionAvoidanceRadius;
                const CVector3 vUp = m_mOrientation.GetRow(2) * desc.m_fCollisionAvoidanceRadius;
                const CVector3 aStarts[5] = {vPosition, vPosition + vSide, vPosition + vUp, vPosition - vSide,
                                             vPosition - vUp};
                const CVector3 vProbe = vForward * desc.m_fCollisionAvoidanceDistance;
                float fNearest = 2.0f;
                CVector3 vNormal(0.0f, 0.0f, 0.0f);
                for (const CVector3& vStart : aStarts)
                {
                    float t = 2.0f;
                    CVector3 vHitNormal;
                    // Only ground facing the missile counts, and the nearest of the five hits
                    // decides. t is a fraction of the probe, so the starting 2 means nothing was
                    // met.
                    if (pGrid->RayCast(vStart, vStart + vProbe, RAY_LANDSCAPE, MakeRayFilterShot(this), &t,
                                       &vHitNormal, nullptr) &&
                        vHitNormal.Dot(vForward) < 0.0f && t < fNearest)
                    {
                        fNearest = t;
                        vNormal = vHitNormal;
                    }
                }
                if (fNearest <= 1.0f)
                {
                    // The part of the ground's normal across the flight: a 45 degree turn away.
                    const CVector3 vAway = Normalized(vAlong.Cross(vNormal.Cross(vAlong)));
                    // This replaces the pull towards the aim point for the step. It still passes
                    // the homing limits below: with the aim ahead, a homing angle under 45 degrees
                    // refuses the turn.
                    vLateral = vAway * vAlong.Length();
                }
            }
        }

        const float fLateral = vLateral.Length();
        const float fAlongLength = vAlong.Length();
        fAngle = std::atan2(fLateral, fAlongLength);
        // Both lengths are positive, so atan2 gives at most 90 degrees; an aim point behind is
        // mirrored, 30 becoming 150.
        if (fAlong < 0.0f)
            fAngle = PI - fAngle;
        // An aim point outside the homing angle is not followed in this step.
        if (desc.m_fHomingAngle >= fAngle)
        {
            float fTurn = fDt * desc.m_fHomingAngleSpeed;
            // When the step's turn exceeds the angle, the lateral part stays whole and the missile
            // points straight at the aim. Otherwise it is scaled to the tangent of the turn: 0.1
            // radians over 100 units along gives about 10. The cap keeps the tangent from running
            // away near 90 degrees.
            if (!(fTurn > fAngle))
            {
                fTurn = std::min(fTurn, MAX_HOMING_TURN);
                if (fLateral > 0.001f)
                    vLateral = vLateral * (std::tan(fTurn) / fLateral * fAlongLength);
            }
            // With the aim behind, vAlong points backwards; flipping it makes the turn start from
            // the present heading.
            const float fSign = fAngle > PI * 0.5f ? -1.0f : 1.0f;
            const CVector3 vDirection = Normalized(vLateral + vAlong * fSign);
            // Aim points straight across the flight give no direction: the missile flies on.
            if (vDirection.LengthSquared() > 0.0f)
            {
                m_vVelocity = vDirection * m_vVelocity.Length();
                bTurned = true;
            }
        }
    }

    if (desc.m_fDeflection > 0.0f && desc.m_fDeflectionMaxAngle > 0.0f && fLaunchLength > 0.0f)
    {
        // Measured before the loft raised the aim point.
        if (!bHaveRemaining)
            fRemaining = remaining();
        // The share falls from 1 at launch to 0 at the end part. With launch length 100, end part
        // 0.2 and 60 left: (60 - 20) / 80 = 0.5.
        const float fSpan = (1.0f - desc.m_fDeflectionEndPart) * fLaunchLength;
        // A table whose end part is 1 or more has no span to deflect over.
        const float fDistanceShare =
            fSpan > 0.0f ? Clamp01((fRemaining - fLaunchLength * desc.m_fDeflectionEndPart) / fSpan) : 0.0f;
        const float fAngleShare =
            Clamp01((desc.m_fDeflectionMaxAngle - std::fabs(fAngle)) / desc.m_fDeflectionMaxAngle);
        // The limit shrinks near the aim and in sharp turns, and the clamp below pulls the stored
        // deflection down with it.
        const float fLimit = fAngleShare * desc.m_fDeflection * fDistanceShare;
        for (float* pComponent : {&m_vDeflection.x, &m_vDeflection.y, &m_vDeflection.z})
        {
            *pComponent += fDt * (2.0f * float(NextRandom()) / 32768.0f - 1.0f) * desc.m_fDeflectionSpeed *
                           desc.m_fDeflection;
            *pComponent = std::clamp(*pComponent, -fLimit, fLimit);
        }
        // Caps the push at length 1, no longer than the unit heading it is added to.
        const float fScale = fDt * m_vDeflection.Length();
        if (fScale > 1.0f)
            m_vDeflection = m_vDeflection * (1.0f / fScale);
        const CVector3 vDirection = Normalized(Normalized(m_vVelocity) + m_vDeflection * fDt);
        m_vVelocity = vDirection * m_vVelocity.Length();
        bTurned = true;
    }

    CVector3 vEnd = vPosition + m_vVelocity * fDt;
    if (std::fabs(desc.m_fGravity) >= 0.0001f)
    {
        // The end point above used the velocity from before this change, so half g t squared
        // completes the fall. With gravity 10 and a step of 0.1 the speed drops by 1 and the end
        // point by 0.05.
        m_vVelocity.z -= fDt * desc.m_fGravity;
        vEnd.z -= 0.5f * desc.m_fGravity * fDt * fDt;
        bTurned = true;
    }
    bool bHit = false;
    float fGround = 0.0f;
    if (GroundHeight(vPosition, fGround) && vPosition.z <= fGround)
    {
        vEnd = CVector3(vPosition.x, vPosition.y, fGround);
        bHit = true;
    }
    // Runs even when the ground is already hit, because it also lets go of the thing held from the
    // step before.
    if (HitTest(vPosition, vEnd))
        bHit = true;

    CMatrix3 mOrientation = m_mOrientation;
    const float fSpeed = m_vVelocity.Length();
    if (fSpeed > 0.0f && (bTurned || std::fabs(desc.m_fRotation) >= 0.0001f))
        BuildOrientation(m_vVelocity * (1.0f / fSpeed), mOrientation);
    // Placement comes before the explosion, which centres its effect and damage on m_vOrigin.
    ApplyPlacement(vEnd, mOrientation);

    if (bHit)
    {
        StopAttachedFire(EVENT_MISSILE_FLIGHT, -1);
        if (desc.m_bSticky == 0)
        {
            Explode(false);
            return true;
        }
        // From here the check at the top ends each later step, so HitTest no longer runs and the
        // thing hit stays held.
        m_bStuck = 1;
        m_vVelocity = CVector3(0.0f, 0.0f, 0.0f);
        DirectHit();
    }
    // Takes the loft back out; a fixed aim point would otherwise climb a little more with each
    // step.
    m_vAimPoint.z -= fLift;
    return false;
}

// The old hit is released before anything can return, so a miss leaves no stale thing behind. vTo
// changes only on a hit.
bool CMissile::HitTest(const CVector3& vFrom, CVector3& vTo)
{
    ReleaseRef(m_pHitThing);
    m_pHitThing = nullptr;
    CThingGrid* pGrid = MainGrid();
    if (pGrid == nullptr)
        return false;
    // At the lowest computer strength missiles fly past small things and meet only large ones and
    // their own target.
    const bool bLargeOnly = GetAIPower() <= 0.1f;
    float t = 2.0f;
    CVector3 vNormal;
    CThing* pThing = nullptr;
    bool bHit = pGrid->RayCast(vFrom, vTo, RAY_LANDSCAPE | RAY_THINGS | RAY_CONFIRM,
                               bLargeOnly ? MakeRayFilterShotLarge(this) : MakeRayFilterShot(this), &t,
                               &vNormal, &pThing);
    // The large-only filter may leave the target out, so its model is tested on its own and wins
    // only when it is nearer than the first hit.
    if (bLargeOnly && m_pTarget != nullptr && !m_pTarget->IsRemoved())
    {
        CModel* pModel = m_pTarget->GetCurrentModel();
        float fFraction = 2.0f;
        CVector3 vModelNormal;
        if (pModel != nullptr &&
            pModel->IntersectSegment(vFrom, vTo, 4, &fFraction, &vModelNormal, nullptr) &&
            (!bHit || fFraction < t))
        {
            t = fFraction;
            vNormal = vModelNormal;
            pThing = m_pTarget;
            bHit = true;
        }
    }
    if (!bHit)
        return false;
    m_vHitNormal = vNormal;
    vTo = vFrom + (vTo - vFrom) * t;
    // This reference is the one given back at the top of the next call.
    AddRefTo(pThing);
    m_pHitThing = pThing;
    return true;
}
