#include "units/CPhysics.h"

#include "core/CBinaryFile.h"
#include "core/Random.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "landscape/CLandscape.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "things/CThingGrid.h"
#include "things/RayFilters.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// The body's corners: four low ones at the sills, four at the roof.
const CVector3 COLLISION_POINTS[CPhysics::COLLISION_POINT_COUNT] = {
    CVector3(3.0f, 2.0f, -0.1f),   CVector3(-3.0f, 2.0f, -0.1f), CVector3(3.0f, -2.0f, -0.1f),
    CVector3(-3.0f, -2.0f, -0.1f), CVector3(2.0f, 1.5f, 1.3f),   CVector3(-2.5f, 1.5f, 1.3f),
    CVector3(2.0f, -1.5f, 1.3f),   CVector3(-2.5f, -1.5f, 1.3f)};

// A segment shorter than this is not cast: the corner did not move.
constexpr float MIN_CAST_LENGTH = 0.00001f;
// The cast starts this far behind the corner and ends this far beyond it, so that a corner resting
// on the ground still finds it; the contact time takes both back out.
constexpr float CAST_BACK = 0.0005f;
constexpr float CAST_AHEAD = 0.001f;
// A push out of the ground moves at most this far per corner and sub-step, and lifts a little more.
constexpr float MAX_PUSH = 0.1f;
constexpr float PUSH_LIFT = 0.001f;
// How far any corner or wheel reaches from the origin (the farthest corner is 3.8 away), and the
// margins on an update's travel: a landing's impulse and the pushes out of the ground (at most
// 0.1 a corner and sub-step) may move the body beyond what its speed alone gives.
constexpr float REACH = 6.0f;
constexpr float TRAVEL_MARGIN = 10.0f;
constexpr float PUSH_MARGIN = 8.5f;
// Beyond this the height range costs more than the casts it saves.
constexpr float MAX_RANGE_RADIUS = 200.0f;

float Random01()
{
    return float(NextRandom()) / 32768.0f;
}

// p x M: a local point or direction into world axes.
CVector3 ToWorld(const CVector3& v, const CMatrix3& m)
{
    return v * m;
}

// The world direction into the body's own axes (M is orthonormal: its transpose inverts it).
CVector3 ToLocal(const CVector3& v, const CMatrix3& m)
{
    return CVector3(v.Dot(m.GetRow(0)), v.Dot(m.GetRow(1)), v.Dot(m.GetRow(2)));
}

CVector3 Normalised(CVector3 v)
{
    v.Normalize();
    return v;
}

// The rotation of a sub-step: yaw a, pitch b, roll c.
CMatrix3 StepRotation(float a, float b, float c)
{
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const float cc = std::cos(c), sc = std::sin(c);
    CMatrix3 m;
    m.SetRow(0, CVector3(ca * cb, sa * cb, -sb));
    m.SetRow(1, CVector3(ca * sb * sc - sa * cc, sa * sb * sc + ca * cc, cb * sc));
    m.SetRow(2, CVector3(ca * sb * cc + sa * sc, sa * sb * cc - ca * sc, cb * cc));
    return m;
}

bool IsFinite(const CVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

D3DWrapper* DebugWrapper()
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    return pWrapper != nullptr && pWrapper->GetDrawDebug() ? pWrapper : nullptr;
}
} // namespace

CPhysics::CPhysics()
    : m_pOwner(nullptr), m_fMass(1000.0f), m_vInertia(1000.0f, 5000.0f, 8000.0f), m_nLastSubSteps(0),
      m_fGroundTop(FLT_MAX)
{
}

const CVector3* CPhysics::GetCollisionPoints()
{
    return COLLISION_POINTS;
}

void CPhysics::SetOwner(CEntity* pOwner)
{
    m_pOwner = pOwner;
    if (pOwner != nullptr)
        pOwner->m_dwEntityFlags |= efFAST_UPDATE;
}

CThingGrid* CPhysics::GetGrid()
{
    return g_pWorld != nullptr ? g_pWorld->m_pThingGrid : nullptr;
}

bool CPhysics::CastGround(const CVector3& vFrom, const CVector3& vTo, float& t, CVector3& vNormal) const
{
    CThingGrid* pGrid = GetGrid();
    if (pGrid == nullptr || std::min(vFrom.z, vTo.z) > m_fGroundTop)
        return false;
    t = 2.0f;
    CThing* pThing = nullptr;
    return pGrid->RayCast(vFrom, vTo, RAY_LANDSCAPE, MakeRayFilterRelated(m_pOwner), &t, &vNormal, &pThing);
}

CVector3 CPhysics::GetPosition() const
{
    return m_pOwner != nullptr ? m_pOwner->m_vOrigin : CVector3();
}

CMatrix3 CPhysics::GetOrientation() const
{
    return m_pOwner != nullptr ? m_pOwner->m_mOrientation : CMatrix3();
}

void CPhysics::Update(float fDt)
{
    m_nLastSubSteps = 0;
    if (!(fDt > 0.0f) || m_pOwner == nullptr)
        return;
    FindGroundTop(fDt);
    float fLeft = fDt;
    for (int nStep = 0; nStep < MAX_SUB_STEPS && fLeft > 0.0f; ++nStep)
    {
        ++m_nLastSubSteps;
        float fH = std::min(0.1f * fDt, fLeft);
        const CVector3 vPosition = GetPosition();
        const CMatrix3 mOrientation = GetOrientation();

        // 1. Where the body would be after the sub-step.
        CVector3 vNewPosition = vPosition + m_vVelocity * fH;
        CMatrix3 mNewOrientation;
        Matrix3Multiply(
            mNewOrientation, mOrientation,
            StepRotation(fH * m_vAngularVelocity.z, fH * m_vAngularVelocity.y, fH * m_vAngularVelocity.x));
        // 2. A corner meeting the ground ends the sub-step there.
        SContact contact;
        const bool bContact = CollideBody(vNewPosition, mNewOrientation, fH, contact);
        // 3.
        mNewOrientation.Orthonormalize();
        PushOutOfGround(vNewPosition, mNewOrientation);
        vNewPosition.z = std::clamp(vNewPosition.z, -MAX_HEIGHT, MAX_HEIGHT);
        m_pOwner->ApplyPlacement(vNewPosition, mNewOrientation);
        // 4.
        if (bContact)
            GroundCollisionDust(contact, ResolveCollision(contact));
        // 5.
        CVector3 vForce, vTorque;
        AddForces(vForce, vTorque, fH);
        ApplyImpulse(vForce * fH, vTorque * fH);
        fLeft -= fH;
    }
    m_fGroundTop = FLT_MAX;
}

void CPhysics::FindGroundTop(float fDt)
{
    m_fGroundTop = FLT_MAX;
    const CLandscape* pLandscape = g_pWorld != nullptr ? g_pWorld->m_pLandscape : nullptr;
    if (pLandscape == nullptr || !pLandscape->IsLoaded())
        return;
    // The body reaches REACH from its origin; within the update it may go as far as its speed (and
    // what gravity and the ground's pushes add to it) carries it.
    const float fTravel = (m_vVelocity.Length() + GRAVITY * fDt + TRAVEL_MARGIN) * fDt + PUSH_MARGIN;
    const float fRadius = REACH + fTravel;
    if (!std::isfinite(fRadius) || fRadius > MAX_RANGE_RADIUS)
        return;
    const CVector3 vPosition = GetPosition();
    float fLow = 0.0f, fHigh = 0.0f;
    pLandscape->GetHeightRange(vPosition - CVector3(fRadius, fRadius, 0.0f),
                               vPosition + CVector3(fRadius, fRadius, 0.0f), false, fLow, fHigh);
    if (fLow == -1.0f && fHigh == -1.0f)
        return; // off the map: no ground to skip
    m_fGroundTop = fHigh;
}

void CPhysics::AddForces(CVector3& vForce, CVector3&, float)
{
    vForce.z -= m_fMass * GRAVITY;
}

void CPhysics::ApplyImpulse(const CVector3& vLinear, const CVector3& vAngular)
{
    m_vVelocity += vLinear * (1.0f / m_fMass);
    const CMatrix3 mOrientation = GetOrientation();
    float* const afOmega[3] = {&m_vAngularVelocity.x, &m_vAngularVelocity.y, &m_vAngularVelocity.z};
    const float afAngular[3] = {vAngular.x, vAngular.y, vAngular.z};
    for (int k = 0; k < 3; ++k)
    {
        const CVector3 r = mOrientation.GetRow(k);
        const float fInertia =
            std::fabs(r.x) * m_vInertia.x + std::fabs(r.y) * m_vInertia.y + std::fabs(r.z) * m_vInertia.z;
        if (fInertia > 0.0f)
            *afOmega[k] += afAngular[k] / fInertia;
    }
}

bool CPhysics::CollideBody(CVector3& vPosition, const CMatrix3& mOrientation, float& fH,
                           SContact& contact) const
{
    const CVector3 vOldPosition = GetPosition();
    const CMatrix3 mOldOrientation = GetOrientation();
    D3DWrapper* pDebug = DebugWrapper();
    float fBest = 1e20f;
    for (const CVector3& vPoint : COLLISION_POINTS)
    {
        const CVector3 w0 = vOldPosition + ToWorld(vPoint, mOldOrientation);
        const CVector3 w1 = vPosition + ToWorld(vPoint, mOrientation);
        const CVector3 d = Normalised(w1 - w0);
        const CVector3 vFrom = w0 - d * CAST_BACK;
        const CVector3 vTo = w1 + d * CAST_AHEAD;
        if (pDebug != nullptr)
        {
            pDebug->DrawDebugCross(vFrom, 0.01f, 0xFFFF0000);
            pDebug->DrawDebugCross(vTo, 0.01f, 0xFF0000FF);
            pDebug->DrawDebugCross(w0, 0.01f, 0xFFFFFFFF);
        }
        const float fLength = (vTo - vFrom).Length();
        if (!(fLength >= MIN_CAST_LENGTH))
            continue;
        float f = 0.0f;
        CVector3 vNormal;
        if (!CastGround(vFrom, vTo, f, vNormal))
            continue;
        // The fraction of the corner's own path (without the margins) at which it met the ground.
        const float fDenominator = fLength - CAST_BACK - CAST_AHEAD;
        float t =
            fDenominator > 0.0f ? ((f - CAST_AHEAD / fLength) * fLength - CAST_BACK) / fDenominator : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        if (t < fBest)
        {
            fBest = t;
            contact.m_vPoint = vPoint;
            contact.m_vNormal = vNormal;
        }
    }
    if (fBest > 1.0f)
        return false;
    fH *= fBest;
    vPosition = vOldPosition * (1.0f - fBest) + vPosition * fBest;
    return true;
}

void CPhysics::PushOutOfGround(CVector3& vPosition, const CMatrix3& mOrientation) const
{
    const CVector3 vStart = vPosition;
    for (const CVector3& vPoint : COLLISION_POINTS)
    {
        const CVector3 o = ToWorld(vPoint, mOrientation);
        float f = 0.0f;
        CVector3 n;
        if (!CastGround(vStart, vStart + o, f, n))
            continue;
        const float fDepth = -((1.0f - f) * o.Dot(n));
        CVector3 vPush = n * fDepth;
        const float fLength = vPush.Length();
        if (fLength > MAX_PUSH)
            vPush *= MAX_PUSH / fLength;
        vPosition += vPush;
        vPosition.z += PUSH_LIFT;
    }
}

float CPhysics::ImpulseAlong(const CVector3& r, const CVector3& u, const CVector3& v, const CVector3& w) const
{
    const CVector3 vPerpendicular = r - u * r.Dot(u);
    CVector3 a = vPerpendicular.Cross(u);
    const float fApproach = -v.Dot(u);
    if (a.Length() <= 0.00001f)
        return fApproach * m_fMass;
    a.Normalize();
    const float fInertia =
        std::fabs(a.x) * m_vInertia.x + std::fabs(a.y) * m_vInertia.y + std::fabs(a.z) * m_vInertia.z;
    const float fArm = vPerpendicular.Length();
    // A plastic impact: the point's approach is taken away, nothing bounces back.
    return (fApproach - w.Dot(a) * fArm) * m_fMass * fInertia / (fArm * fArm * m_fMass + fInertia);
}

float CPhysics::ResolveCollision(const SContact& contact)
{
    const CMatrix3 mOrientation = GetOrientation();
    const CVector3 n = ToLocal(contact.m_vNormal, mOrientation);
    const CVector3 v = ToLocal(m_vVelocity, mOrientation);
    const CVector3 w = ToLocal(m_vAngularVelocity, mOrientation);
    const CVector3& r = contact.m_vPoint;

    const float fNormal = std::max(ImpulseAlong(r, n, v, w), 0.0f);
    // Now and then a corner digs in and holds.
    const float fFriction = Random01() < 0.01f ? 3.0f : 0.25f;
    CVector3 q;
    q.x = Random01();
    q.y = Random01();
    q.z = Random01();
    const CVector3 t1 = Normalised(n.Cross(q));
    const CVector3 t2 = n.Cross(t1);
    CVector3 vFriction = t1 * ImpulseAlong(r, t1, v, w) + t2 * ImpulseAlong(r, t2, v, w);
    const float fLimit = fFriction * fNormal;
    const float fLength = vFriction.Length();
    if (fLength > fLimit)
        vFriction *= fLength > 0.0f ? fLimit / fLength : 0.0f;
    const CVector3 vLocal = n * fNormal + vFriction;
    const CVector3 J = ToWorld(vLocal, mOrientation);
    ApplyImpulse(J, ToWorld(r, mOrientation).Cross(J));
    return J.Length();
}

void CPhysics::GroundCollisionDust(const SContact& contact, float fImpulse)
{
    const float fSpeed = 2.0f * fImpulse / m_fMass;
    const float k = fSpeed * fSpeed;
    if (!(k > 0.1f) || !(Random01() < k))
        return;
    CFireManager* pManager = g_pWorld != nullptr ? g_pWorld->m_pFireManager : nullptr;
    const int nEffect = g_GameTables.m_pFireSettings != nullptr
                            ? g_GameTables.m_pFireSettings->GetIndex("Car/GroundCollisionDust.fir")
                            : -1;
    if (pManager == nullptr || nEffect < 0)
        return;
    const CVector3 vAt = ToWorld(contact.m_vPoint, GetOrientation()) + GetPosition();
    pManager->CreateFire(nEffect, 0, vAt, contact.m_vNormal, CVector3(1.0f, 0.0f, 0.0f), nullptr, nullptr,
                         m_pOwner, 0.0f, 0.0f, -1.0f, 0, 0, nullptr);
}

void CPhysics::PutBackOnGround()
{
    if (m_pOwner == nullptr)
        return;
    const CLandscape* pLandscape = g_pWorld != nullptr ? g_pWorld->m_pLandscape : nullptr;
    CVector3 vPosition = GetPosition();
    const bool bOnMap = pLandscape != nullptr && vPosition.x > 0.0f && vPosition.x < pLandscape->m_fWidth &&
                        vPosition.y > 0.0f && vPosition.y < pLandscape->m_fHeight;
    if (bOnMap)
        vPosition.z += 1.0f;
    else
    {
        vPosition = CEntity::OnGround(CVector3(OFF_MAP_X, OFF_MAP_Y, 0.0f));
        vPosition.z += 1.0f;
    }
    CVector3 vForward = GetOrientation().GetRow(0);
    vForward.z = 0.0f;
    vForward.Normalize();
    if (vForward.LengthSquared() == 0.0f)
        vForward = CVector3(1.0f, 0.0f, 0.0f); // standing on its nose: any heading will do
    CMatrix3 mUpright;
    mUpright.SetRow(0, vForward);
    mUpright.SetRow(1, CVector3(-vForward.y, vForward.x, 0.0f));
    mUpright.SetRow(2, CVector3(0.0f, 0.0f, 1.0f));
    m_pOwner->ApplyPlacement(vPosition, mUpright);
    m_vVelocity = CVector3();
    m_vAngularVelocity = CVector3();
}

bool CPhysics::SaveLoad(CBinaryFile& file, bool bSave)
{
    float fMass = m_fMass;
    CVector3 vInertia = m_vInertia, vVelocity = m_vVelocity, vAngular = m_vAngularVelocity;
    if (!file.SaveLoadMarker("CPhysicsStart", bSave) || !file.SaveLoadValue(fMass, bSave) ||
        !file.SaveLoadValue(vInertia, bSave) || !file.SaveLoadValue(vVelocity, bSave) ||
        !file.SaveLoadValue(vAngular, bSave) || !file.SaveLoadMarker("CPhysicsEnd", bSave))
        return false;
    if (bSave)
        return true;
    // The body divides by its mass and inertia: a loaded body without them, or with values that are
    // not numbers, would fly off to infinity in its first step.
    if (!(fMass > 0.0f) || !std::isfinite(fMass) || !IsFinite(vInertia) || vInertia.x < 0.0f ||
        vInertia.y < 0.0f || vInertia.z < 0.0f || !IsFinite(vVelocity) || !IsFinite(vAngular))
        return false;
    m_fMass = fMass;
    m_vInertia = vInertia;
    m_vVelocity = vVelocity;
    m_vAngularVelocity = vAngular;
    return true;
}
