/*
 * Simulates, draws and stores single particles of a fire or smoke system. A life runs in a loop:
 * Reset puts the particle in the waiting state with a start timer, Emit gives it a place and a
 * velocity and makes its first Step, further Steps move it, and Age hands it to Respawn and so
 * back to Reset. Settle derives size and frame from the age, and BuildQuad turns the result into
 * four vertices. With no current torch, Reset, Respawn, Emit and Step return without changing the
 * particle.
 */
#include "effects/CFireSmokeParticle.h"

#include "core/CBinaryFile.h"
#include "core/GameSession.h"
#include "core/Quaternion.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSetting.h"
#include "effects/CParticleSystemSetting.h"
#include "effects/CTorch.h"
#include "effects/FireVertex.h"
#include "effects/ParticleServices.h"
#include "render/CModel.h"
#include "things/CThingGrid.h"
#include "things/RayFilters.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using ParticleServices::RandomUnit;
using ParticleServices::RandomUnitClosed;

namespace
{
constexpr float TWO_PI = 6.2831853f;
// A random turn beyond this would send a particle backwards.
constexpr float MAX_TURN = 1.553343f;

float Length(const CVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The unit vector, or zero below a length of 1e-6.
CVector3 UnitOrZero(const CVector3& v)
{
    const float fLength = Length(v);
    return fLength >= 1e-6f ? v * (1.0f / fLength) : CVector3();
}

float Lerp(float a, float b, float t)
{
    return a * (1.0f - t) + b * t;
}

// v turned by a unit quaternion.
CVector3 Rotate(const SQuaternion& q, const CVector3& v)
{
    const CVector3 qv(q.x, q.y, q.z);
    const CVector3 t = qv.Cross(v) * 2.0f;
    return v + t * q.w + qv.Cross(t);
}

// The nearest probe hit of one segment: through the world's grid, or the terrain and the fire's
// target model when the AI power setting asks for the cheaper test.
struct SProbeHit
{
    // Hits count up to 1, the end of the segment, so 2 stands for no hit and loses to a real one.
    float m_fFraction = 2.0f;
    CVector3 m_vNormal;
    CThing* m_pThing = nullptr;
};

// Replaces best only with a nearer hit, so that Step can probe from two start points with one
// SProbeHit. A move of zero length never meets a surface.
void Probe(const CVector3& vFrom, const CVector3& vMove, const CParticleSystemSetting& system,
           const CFire* pFire, SProbeHit& best)
{
    CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr || pWorld->m_pThingGrid == nullptr)
        return;
    const CVector3 vTo = vFrom + vMove;
    const CFireManager* pManager = pWorld->m_pFireManager;
    // The full test asks the grid for things as well as terrain, except for sticky systems, which
    // meet only the landscape. The cheaper test asks for terrain and then tries the fire's target
    // by itself.
    const bool bFullTest = GetAIPower() > 0.1f;
    uint32_t dwFlags = RAY_LANDSCAPE;
    if (bFullTest && !system.m_bSticky)
        dwFlags = pManager != nullptr && pManager->m_nQuality == 2
                      ? (RAY_LANDSCAPE | RAY_THINGS | RAY_CONFIRM)
                      : (RAY_LANDSCAPE | RAY_THINGS);
    float t = 2.0f;
    CVector3 vNormal;
    CThing* pThing = nullptr;
    PFNRayIgnore pfnIgnore =
        bFullTest && pFire != nullptr ? MakeRayFilterMissiles(pFire->m_pAuthor) : nullptr;
    bool bHit = pWorld->m_pThingGrid->RayCast(vFrom, vTo, dwFlags, pfnIgnore, &t, &vNormal, &pThing);
    if (!bFullTest && pFire != nullptr && pFire->m_pTarget != nullptr)
    {
        CModel* pModel = pFire->m_pTarget->GetCurrentModel();
        float fModel = 2.0f;
        CVector3 vModelNormal;
        if (pModel != nullptr && pModel->IntersectSegment(vFrom, vTo, 0, &fModel, &vModelNormal, nullptr) &&
            (!bHit || fModel < t))
        {
            bHit = true;
            t = fModel;
            vNormal = vModelNormal;
            pThing = pFire->m_pTarget;
        }
    }
    // Only a surface the particle moves against stops it.
    if (!bHit || !(vNormal.Dot(vMove) < 0.0f) || !(t < best.m_fFraction))
        return;
    best.m_fFraction = t;
    best.m_vNormal = vNormal;
    best.m_pThing = pThing;
}

} // namespace

// The triangle place starts at (-1, -1), outside the triangle. In ChooseTrianglePoint that is a
// squared distance of at least 1 + 1 = 2 from a candidate, as far as two points of the triangle
// can be apart, so an unplaced particle does not sway the choice.
CFireSmokeParticle::CFireSmokeParticle()
    : m_vPosition(0.0f, 0.0f, 0.0f), m_vVelocity(0.0f, 0.0f, 0.0f), m_vOrigin(0.0f, 0.0f, 0.0f),
      m_vBaseVelocity(0.0f, 0.0f, 0.0f), m_fU(-1.0f), m_fV(-1.0f), m_nFrame(0), m_nAlpha(0), m_bFlipped(0),
      m_nInitialFrame(0), m_fLifeTime(0.0f), m_fSizeFactor(1.0f), m_fSize(0.0f), m_fAge(0.0f),
      m_fAgeFraction(0.0f), m_fPhase(0.0f), m_fAngle(0.0f), m_fSpin(0.0f), m_vStretch(0.0f, 0.0f, 0.0f),
      m_fTurnTimer(0.0f), m_nCollisions(0), m_fDrawnTurn(0.0f)
{
}

CFireSmokeParticle::~CFireSmokeParticle() {}

void CFireSmokeParticle::Reset(float fDelay)
{
    CTorch* pTorch = g_pCurrentTorch;
    const CParticleSystemSetting* pSystem = ParticleServices::CurrentSystem();
    if (pTorch == nullptr || pSystem == nullptr)
        return;
    const int32_t k = pTorch->m_nCurParticle;
    const float fLTD = pSystem->m_fParticleLifeTimeDeviation;
    // The factor is centred on 1: a deviation of 0.5 gives 0.75 for a draw of 0 and 1.25 for a
    // draw of 1.
    m_fLifeTime = (RandomUnitClosed() * fLTD + 1.0f - fLTD / 2.0f) * pSystem->m_fParticleLifeTime;
    // The age from which Step triples the friction, drawn anew for each life.
    m_fPhase = RandomUnit() * m_fLifeTime;
    // With a negative delay, m_fInitialPart is the share that starts almost at once: at 0.3 and a
    // life of 2, a draw of 0.5 waits (0.5 - 0.3) * 2 = 0.4, while draws up to 0.3 fall to the
    // floor of 0.01.
    pTorch->m_aStartTimers[k] =
        fDelay >= 0.0f ? fDelay : std::max(0.01f, (RandomUnit() - pSystem->m_fInitialPart) * m_fLifeTime);
    pTorch->m_bitsNoRespawn.Clear(k);
    pTorch->m_bitsDead.Clear(k);
    pTorch->m_bitsFastAging.Clear(k);
    pTorch->m_bitsWaiting.Set(k);
    const float fSD = pSystem->m_fSizeDeviation;
    m_fSizeFactor = RandomUnitClosed() * fSD + 1.0f - fSD / 2.0f;
    const float s = ParticleServices::Strength(pTorch);
    // Needed before Settle sets a size by age: Emit scales the first stretch by it, and the Step
    // inside Emit lowers its second probe by it.
    m_fSize = Lerp(pSystem->m_fSizeStart, pSystem->m_fSizeStartMax, s) * m_fSizeFactor;
    m_fSpin = 0.0f;
    m_fTurnTimer = 0.0f;
    m_bFlipped = pSystem->m_bFlipping ? (RandomUnit() >= 0.5f ? 1 : 0) : 0;
}

void CFireSmokeParticle::Respawn(float fExtraDelay)
{
    CTorch* pTorch = g_pCurrentTorch;
    if (pTorch == nullptr)
        return;
    if (pTorch->m_bitsNoRespawn.Test(pTorch->m_nCurParticle))
    {
        pTorch->m_bitsDead.Set(pTorch->m_nCurParticle);
        return;
    }
    // The random term can only shorten the extra delay: life 2, draw 0.5 and extra 1 give -0.2 + 1
    // = 0.8. The floor keeps the result positive, as Reset takes a negative delay as a request for
    // m_fInitialPart.
    Reset(std::max(0.01f, (0.2f * RandomUnit() - 0.2f) * m_fLifeTime + fExtraDelay));
}

void CFireSmokeParticle::Age(float fDt)
{
    m_fAge += fDt;
    // A life of no length (a "ParticleLifeTime" of 0) is over at once.
    m_fAgeFraction = m_fLifeTime > 0.0f ? m_fAge / m_fLifeTime : 1.0f;
    if (!(m_fAge >= m_fLifeTime))
        return;
    CTorch* pTorch = g_pCurrentTorch;
    // The fast-aging bit has to be read before Respawn, because Reset clears it. Life 2 and a draw
    // of 0.5 add 3 * 0.5 * 2 = 3 to the wait.
    float fExtra = 0.0f;
    if (pTorch != nullptr && pTorch->m_bitsFastAging.Test(pTorch->m_nCurParticle))
        fExtra = 3.0f * RandomUnit() * m_fLifeTime;
    Respawn(fExtra);
}

void CFireSmokeParticle::Emit(float fDt)
{
    CTorch* pTorch = g_pCurrentTorch;
    const CParticleSystemSetting* pSystem = ParticleServices::CurrentSystem();
    if (pTorch == nullptr || pSystem == nullptr)
        return;
    const CParticleSystemSetting& sys = *pSystem;
    const int32_t k = pTorch->m_nCurParticle;
    const float s = ParticleServices::Strength(pTorch);
    const CVector3 n = pTorch->GetEmitDirection();

    pTorch->m_bitsWaiting.Clear(k);
    pTorch->m_bitsResting.Clear(k);
    pTorch->m_bitsFastAging.Clear(k);
    const float fAlpha = (0.8f + 0.4f * RandomUnitClosed()) * sys.m_fOpacity * 255.0f;
    m_nAlpha = static_cast<uint8_t>(ParticleServices::RoundToNearest(std::clamp(fAlpha, 0.0f, 255.0f)));
    m_nFrame = 0;
    // A negative setting asks for a random frame: with 8 frames a draw of 16384 gives 8 * 16384 /
    // 32768 = 4.
    m_nInitialFrame = sys.m_nInitialTextureFrame >= 0
                          ? sys.m_nInitialTextureFrame
                          : static_cast<int32_t>(static_cast<float>(std::max(sys.m_nTextureFrames, 1)) *
                                                 static_cast<float>(NextRandom()) / 32768.0f);

    // Thinning by distance: the particle lives its life unseen.
    if (ParticleServices::IsInGameState() && sys.m_fSimplify > 0.0f && pTorch->m_fDensity < 1.0f &&
        RandomUnit() > pTorch->m_fDensity)
    {
        m_nAlpha = 0;
        pTorch->m_bitsVisible.Clear(k);
    }
    else
        pTorch->m_bitsVisible.Set(k);

    m_fAge = m_fAgeFraction = 0.0f;
    m_nCollisions = 0;
    m_fAngle = sys.m_fInitialAngle >= 0.0f ? sys.m_fInitialAngle : TWO_PI * RandomUnit();
    m_fDrawnTurn = 0.0f;

    const float R = Lerp(sys.m_fStartRadius, sys.m_fStartRadiusMax, s);
    const float Ri = Lerp(sys.m_fStartInternalRadius, sys.m_fStartInternalRadiusMax, s);
    float a = 0.0f, b = 0.0f, h = 0.0f;
    float rho = 0.0f;
    if (pTorch->m_bHasCorners)
    {
        ChooseTrianglePoint(pTorch);
        const CVector3& A = pTorch->m_vCorners[0];
        const CVector3 AB = pTorch->m_vCorners[1] - A;
        const CVector3 AC = pTorch->m_vCorners[2] - A;
        m_vPosition = A + AB * m_fU + AC * m_fV;
        m_vOrigin = A + AB * (1.0f / 3.0f) + AC * (1.0f / 3.0f);
        // The triangle has no axis to measure from, so the inner radius stands in for the distance
        // in the edge slowdown and the swirl below.
        rho = Ri;
    }
    else
    {
        CVector3 e1(1.0f, 0.0f, 0.0f), e2(0.0f, 0.0f, 1.0f);
        if (!sys.m_bScreen)
        {
            e1 = UnitOrZero(PerpendicularVector(n));
            e2 = UnitOrZero(n.Cross(e1));
        }
        if (sys.m_nEmitterShape == CParticleSystemSetting::esSPHERE)
        {
            if (R > 0.0f)
            {
                // Stretches the ball along n to the cylinder height: height 6 and radius 2 give
                // 1.5, so h reaches 2 * 1.5 = 3 either way.
                const float fK =
                    sys.m_fStartCylinderHeight > 0.0f ? sys.m_fStartCylinderHeight / R * 0.5f : 1.0f;
                float x, y, z;
                do
                {
                    x = 2.0f * RandomUnit() - 1.0f;
                    y = 2.0f * RandomUnit() - 1.0f;
                    z = 2.0f * RandomUnit() - 1.0f;
                } while (x * x + y * y + z * z > 1.0f);
                if (Ri == 0.0f)
                {
                    a = R * x;
                    b = R * y;
                    h = R * z * fK;
                }
                else
                {
                    // Dividing by the point's own length leaves a direction, which then gets a
                    // length between the two radii: 1 and 3 with a draw of 0.5 give about 2. The
                    // 0.0001 prevents a division by zero.
                    const float q =
                        (Ri + RandomUnit() * (R - Ri)) / std::sqrt(x * x + y * y + z * z + 0.0001f);
                    a = q * x;
                    b = q * y;
                    h = q * z * fK;
                }
            }
        }
        else
        {
            if (Ri != 0.0f)
            {
                const float fRho = Ri + RandomUnit() * (R - Ri);
                const float fPhi = TWO_PI * RandomUnit();
                a = fRho * std::sin(fPhi);
                b = fRho * std::cos(fPhi);
            }
            else
            {
                float x, y;
                do
                {
                    x = 2.0f * RandomUnit() - 1.0f;
                    y = 2.0f * RandomUnit() - 1.0f;
                } while (x * x + y * y > 1.0f);
                a = R * x;
                b = R * y;
            }
            h = RandomUnit() * sys.m_fStartCylinderHeight;
        }
        // With m_bMoveWithObject positions are relative to the torch, and the drawing adds its
        // place through m_vOffset; otherwise they are world positions.
        m_vOrigin = n * sys.m_fStartHeight;
        if (!sys.m_bMoveWithObject)
            m_vOrigin += pTorch->m_vPosition;
        m_vPosition = m_vOrigin + e1 * a + e2 * b + n * h;
        rho = std::sqrt(a * a + b * b);
    }

    float v = sys.m_fStartSpeed;
    // Speed falls evenly from the axis to the edge: an edge factor of 0.25 and R = 2 give 1 at the
    // centre, 0.625 at rho 1 and 0.25 at rho 2. The test on R keeps the division valid.
    if (R != 0.0f)
        v *= 1.0f - (1.0f - sys.m_fEdgeStartSpeedFactor) / R * rho;
    const float F = sys.m_fRandomStartSpeedFactor;
    if (F != 0.0f)
        v *= RandomUnitClosed() * F + 1.0f - F / 2.0f;
    m_vVelocity = n * v;
    // Taken before swirl and deviation are added. Step moves the origin with this velocity, so the
    // origin follows the undisturbed path and the particle's offset from it can drive the
    // channeling.
    m_vBaseVelocity = m_vVelocity;

    if (sys.m_fTornado != 0.0f)
    {
        const CVector3 vAxis = sys.m_bScreen ? CVector3(0.0f, 1.0f, 0.0f) : n;
        // The cross product is tangent to the circle round the axis, and the swirl grows with
        // distance: rho 2 and m_fTornado 3 add 6. On the axis the direction is zero and nothing is
        // added.
        const CVector3 w = UnitOrZero((m_vPosition - m_vOrigin).Cross(vAxis));
        if (!(w == CVector3()))
            m_vVelocity += w * (rho * sys.m_fTornado);
    }
    m_vVelocity.RandomizeInCone(sys.m_fStartDeviation);

    // Particles emitted in one update are spread along the path the torch moved.
    if (!sys.m_bMoveWithObject && !(pTorch->m_vPrevPosition == pTorch->m_vPosition))
    {
        const float t = RandomUnit();
        const CVector3 vBack = (pTorch->m_vPrevPosition - pTorch->m_vPosition) * t;
        m_vPosition += vBack;
        m_vOrigin += vBack;
    }
    // Step renews the stretch only when the particle moves, so one that starts still needs a
    // stretch from here; it then points up.
    if (sys.m_fDirectional >= 0.0f)
    {
        CVector3 vUnit = UnitOrZero(m_vVelocity);
        if (vUnit == CVector3())
            vUnit = CVector3(0.0f, 0.0f, 1.0f);
        m_vStretch = vUnit * (sys.m_fVerticalScale * m_fSize);
    }
    const float t = RandomUnit() * fDt;
    Step(t, t * sys.m_fG, nullptr);
}

void CFireSmokeParticle::ChooseTrianglePoint(const CTorch* pTorch)
{
    // The candidate farthest (in u, v) from the system's other particles spreads them evenly.
    int nCount = 0;
    // The count belongs to the array that is current on the torch. If none matches it stays 0,
    // each candidate scores 2000 and the first one wins.
    for (int i = 0; i < pTorch->m_aParticles.GetSize(); ++i)
        if (pTorch->m_aParticles[i] == pTorch->m_pCurParticles)
            nCount = std::max(pTorch->m_aParticleCounts[i], 0);
    const CFireSmokeParticle* pOthers = pTorch->m_pCurParticles;
    float fBest = -1.0f;
    float fBestU = 0.0f, fBestV = 0.0f;
    for (int nCandidate = 0; nCandidate < 10; ++nCandidate)
    {
        float x = RandomUnitClosed();
        float y = RandomUnitClosed();
        // Folds the far half of the unit square onto the triangle, which keeps the spread even
        // without drawing again: (0.8, 0.7) becomes (0.2, 0.3).
        if (x + y > 1.0f)
        {
            x = 1.0f - x;
            y = 1.0f - y;
        }
        float fNearest = 2000.0f;
        for (int j = 0; j < nCount && pOthers != nullptr; ++j)
        {
            if (&pOthers[j] == this)
                continue;
            const float du = pOthers[j].m_fU - x;
            const float dv = pOthers[j].m_fV - y;
            fNearest = std::min(fNearest, du * du + dv * dv);
        }
        if (fNearest > fBest)
        {
            fBest = fNearest;
            fBestU = x;
            fBestV = y;
        }
    }
    m_fU = fBestU;
    m_fV = fBestV;
}

// The velocity is changed first, the move is worked out from it, a collision may shorten the move,
// and only then do position and origin advance. Channeling and friction therefore see the offset
// from before this step.
void CFireSmokeParticle::Step(float fDt, float fLift, const SQuaternion* pRevolution)
{
    CTorch* pTorch = g_pCurrentTorch;
    const CParticleSystemSetting* pSystem = ParticleServices::CurrentSystem();
    if (pTorch == nullptr || pSystem == nullptr)
        return;
    const CParticleSystemSetting& sys = *pSystem;
    if (fLift != 0.0f)
    {
        m_vBaseVelocity.z += fLift;
        m_vVelocity.z += fLift;
    }
    const CVector3 d = m_vPosition - m_vOrigin;
    const float r = Length(d);
    if (sys.m_fChanneling != 0.0f)
    {
        // A pull back to the origin that fades with distance: at r = 1, inverse 0.5 and strength
        // 4, k is 0.5 * 4 = 2, and a step of 0.1 changes the velocity by 0.2. At r = 0 there is no
        // direction to pull in.
        const float k = std::clamp(1.0f - r * sys.m_fInvChanneling, 0.0f, 1.0f) * sys.m_fChanneling;
        if (r > 0.0f)
            m_vVelocity -= d * (k * fDt / r);
    }
    if (sys.m_fRandomSpeed != 0.0f)
    {
        // Time is gathered to at least 0.125 and the turn is scaled by it, so the turning depends
        // little on the step length: steps of 0.05 turn at the third, with 0.15.
        m_fTurnTimer += fDt;
        if (m_fTurnTimer >= 0.125f)
        {
            m_vVelocity.RandomizeInCone(std::min(m_fTurnTimer * sys.m_fRandomSpeed, MAX_TURN));
            m_fTurnTimer = 0.0f;
        }
    }
    if (sys.m_fFriction != 0.0f && fDt != 0.0f)
    {
        const float fSpeed = Length(m_vVelocity);
        const float m = fSpeed > 0.01f ? Length(d - m_vVelocity * (d.Dot(m_vVelocity) / fSpeed)) : r;
        float k = (10.0f * m + 1.0f) * sys.m_fFriction;
        if (m_fAge >= m_fPhase)
            k *= 3.0f;
        // Limits the loss to half the speed in one step, so friction cannot reverse a particle:
        // with a step of 0.1, k stops at 5.
        k = std::clamp(k, 0.0f, 0.5f / fDt);
        m_vVelocity *= 1.0f - k * fDt;
        m_vBaseVelocity *= 1.0f - k * fDt;
    }
    // Wind takes hold with the square of the age: a quarter of it at half the life, none at the
    // start. It is added to the move and not to the velocities, so it does not pile up from step
    // to step.
    const CVector3 vWind = ParticleServices::Wind() * (sys.m_fWindDrift * m_fAgeFraction * m_fAgeFraction);
    CVector3 vOriginMove = (m_vBaseVelocity + vWind) * fDt;
    CVector3 D = (m_vVelocity + vWind) * fDt;

    if (sys.m_nCollisions > 0 && m_nCollisions < sys.m_nCollisions)
    {
        const CFire* pFire = pTorch->m_pFire;
        SProbeHit hit;
        // The second probe starts 1.5 sizes lower and so meets ground that the centre would still
        // miss. Both share hit, so the nearer one decides.
        Probe(m_vPosition, D, sys, pFire, hit);
        Probe(m_vPosition - CVector3(0.0f, 0.0f, 1.5f * m_fSize), D, sys, pFire, hit);
        if (hit.m_fFraction <= 1.0f)
        {
            // Stop short of the surface.
            D *= 0.9f * hit.m_fFraction;
            vOriginMove *= 0.9f * hit.m_fFraction;
            const CVector3& nrm = hit.m_vNormal;
            if (sys.m_bSticky && m_nCollisions + 1 == sys.m_nCollisions)
            {
                m_vVelocity = m_vBaseVelocity = CVector3();
                pTorch->m_bitsResting.Set(pTorch->m_nCurParticle);
            }
            else
            {
                // Takes away the velocity into the surface and gives back m_fBounceFactor of it:
                // falling at -4 on level ground with 0.5 gives -4 + 4 * 1.5 = 2 upwards. A factor
                // of 0 slides along the surface.
                m_vVelocity -= nrm * (nrm.Dot(m_vVelocity) * (1.0f + sys.m_fBounceFactor));
                m_vBaseVelocity -= nrm * (nrm.Dot(m_vBaseVelocity) * (1.0f + sys.m_fBounceFactor));
                m_vVelocity.RandomizeInCone(sys.m_fBounceDeviation);
            }
            if (sys.m_bCollisionDamage && hit.m_pThing != nullptr && pFire != nullptr &&
                hit.m_pThing->HasClassBits(cbENTITY))
            {
                const CFireSetting* pSetting = pTorch->m_pSetting;
                const int32_t nDamaging = pSetting != nullptr ? pSetting->m_nDamagingParticles : 0;
                if (nDamaging > 0)
                {
                    CEntity* pAttacker =
                        pFire->m_pAuthor != nullptr && pFire->m_pAuthor->HasClassBits(cbENTITY)
                            ? static_cast<CEntity*>(pFire->m_pAuthor)
                            : nullptr;
                    // One hit's share of the fire's damage over a particle life: damage 10, life 2
                    // and 40 damaging particles give 0.5. The test above keeps the divisor
                    // positive.
                    const float fAmount =
                        pFire->m_fDamage * sys.m_fParticleLifeTime / static_cast<float>(nDamaging);
                    const CVector3 vPoint = m_vPosition;
                    static_cast<CEntity*>(hit.m_pThing)
                        ->Damage(pAttacker, pFire->m_nDamageArgB, fAmount, &vPoint, pFire->m_nDamageArgA, 0,
                                 nullptr, nullptr, true);
                }
            }
            ++m_nCollisions;
        }
    }
    if (sys.m_bExtrusionFromGround)
    {
        // How far the particle's lower edge is under the surface: surface 5, height 5.5 and size 1
        // give 5 - 4.5 = 0.5. Position and origin rise together, so their offset stays.
        const float L = ParticleServices::SurfaceHeightAt(m_vPosition) - (m_vPosition.z - m_fSize);
        if (L > 0.0f)
        {
            m_vPosition.z += L;
            m_vOrigin.z += L;
        }
    }
    m_vOrigin += vOriginMove;
    m_vPosition += D;
    const float fMove = Length(D);
    // The length comes out as m_fVerticalScale * m_fSize + fMove * m_fDirectional / 30: scale 1,
    // size 2, move 0.5 and directional 3 give 2.05. Without a move the old stretch stays.
    if (sys.m_fDirectional >= 0.0f && fMove > 0.0f)
        m_vStretch =
            D * ((sys.m_fVerticalScale * m_fSize * 30.0f + fMove * sys.m_fDirectional) / (fMove * 30.0f));
    if (sys.m_fRotationSpeed != 0.0f)
        m_fSpin = fDt * Length(m_vVelocity) * sys.m_fRotationSpeed;
    if (pRevolution != nullptr)
    {
        // The turn is about the torch, which is the zero point of relative positions. Velocities
        // are not turned.
        const CVector3 vCentre = sys.m_bMoveWithObject ? CVector3() : pTorch->m_vPosition;
        m_vPosition = vCentre + Rotate(*pRevolution, m_vPosition - vCentre);
        m_vOrigin = vCentre + Rotate(*pRevolution, m_vOrigin - vCentre);
    }
}

// The size is linear in the age: fSize0 1 and fSizeDelta 3 give 2.5 at half the life, times the
// particle's own factor. It is set before the early return, so a resting particle still changes
// size.
void CFireSmokeParticle::Settle(const CParticleSystemSetting& sys, float fSize0, float fSizeDelta,
                                bool bResting)
{
    const float a = m_fAgeFraction;
    m_fSize = (fSizeDelta * a + fSize0) * m_fSizeFactor;
    if (sys.m_bLieCalmly && bResting)
        return;
    // Rounded first, then wrapped: a frame that rounds up to the frame count is frame 0.
    const int32_t nFrames = std::max(sys.m_nTextureFrames, 1);
    // Speed 2 with 8 frames at age 0.3 from frame 6 gives 4.8 + 6 = 10.8, wrapped to 2.8 and later
    // rounded to 3.
    float fFrame = std::fmod(sys.m_fTextureFrameSpeed * a * static_cast<float>(nFrames) +
                                 static_cast<float>(m_nInitialFrame),
                             static_cast<float>(nFrames));
    if (fFrame < 0.0f)
        fFrame += static_cast<float>(nFrames);
    long nFrame = std::isfinite(fFrame) ? std::lround(fFrame) : 0;
    nFrame %= nFrames;
    m_nFrame = static_cast<uint8_t>(nFrame);
}

void CFireSmokeParticle::BuildQuad(SFireVertex* pOut, const SParticleQuadSetup& setup)
{
    const CParticleSystemSetting& sys = *setup.m_pSetting;
    CVector3 p = m_vPosition + setup.m_vOffset;
    if (sys.m_bScreenShift)
        p -= setup.m_vShift;
    const float a = m_fAgeFraction;
    float fOpacity = static_cast<float>(m_nAlpha);
    if (a < sys.m_fOpacityStartAge)
        fOpacity = static_cast<float>(m_nAlpha) * sys.m_fInvOpacityStart * a;
    else if (a > sys.m_fOpacityEndAge)
        fOpacity = (1.0f - a) * static_cast<float>(m_nAlpha) * sys.m_fInvOpacityEnd;
    // The clamp must come before the cast: past an age of 1 the fading value is negative, and
    // converting that to unsigned is undefined.
    const uint32_t dwAlpha =
        static_cast<uint32_t>(std::clamp(ParticleServices::RoundToNearest(fOpacity), 0.0f, 255.0f));

    CVector3 R, U;
    if (sys.m_fDirectional < 0.0f)
    {
        R = setup.m_vRight * m_fSize;
        U = setup.m_vUp * (m_fSize * sys.m_fVerticalScale);
    }
    else if (sys.m_bPerpendicular)
    {
        const CVector3 A = UnitOrZero(m_vStretch) * m_fSize;
        R = A;
        U = UnitOrZero(A.Cross(m_vStretch)) * (sys.m_fVerticalScale * m_fSize);
    }
    else
    {
        U = m_vStretch;
        // At right angles to both the stretch and the line to the camera, so the quad turns about
        // its long axis to face the viewer. Seen exactly end-on it has no width.
        R = UnitOrZero(m_vStretch.Cross(setup.m_vCameraPosition - p)) * m_fSize;
    }

    // m_bTurn keeps a second drawing without an update from turning the particle again; the size
    // test guards the division.
    if (m_fSpin != 0.0f && setup.m_bTurn && std::fabs(m_fSize) > 0.001f)
    {
        // The sideways distance to the origin, in sizes, sets speed and sense of the turn: an
        // origin 2 to the right at size 1 and spin 0.1 adds 0.2, one to the left takes 0.2 away.
        m_fDrawnTurn += (m_vOrigin + setup.m_vOffset - p).Dot(setup.m_vRight) / m_fSize * m_fSpin;
        // One turn's step is small: the turn leaves -pi..pi by less than a turn, if at all.
        if (m_fDrawnTurn > 3.1415927f || m_fDrawnTurn < -3.1415927f)
            m_fDrawnTurn = std::isfinite(m_fDrawnTurn) ? std::remainder(m_fDrawnTurn, TWO_PI) : 0.0f;
    }
    const float fAngle = m_fAngle + m_fDrawnTurn;
    float c = 1.0f, q = 0.0f;
    if (fAngle != 0.0f)
    {
        c = std::cos(fAngle);
        q = std::sin(fAngle);
    }
    // These turn the corners without a matrix: at angle 0 both are 1 and corner 0 is p + R - U; at
    // a quarter turn P is 1 and M is -1, and corner 0 moves to p + R + U.
    const float P = q + c;
    const float M = c - q;

    uint32_t dwColor = setup.m_dwStartColor;
    if (setup.m_bHasEndColor)
        dwColor = ParticleServices::BlendColor(setup.m_dwStartColor, setup.m_dwEndColor, a);
    if (sys.m_bLighting)
    {
        const float afTint[3] = {setup.m_vTint.z, setup.m_vTint.y, setup.m_vTint.x}; // blue, green, red
        uint32_t dwLit = 0;
        for (int i = 0; i < 3; ++i)
        {
            const float f = static_cast<float>((dwColor >> (8 * i)) & 0xFF) * afTint[i];
            dwLit |= static_cast<uint32_t>(std::clamp(f, 0.0f, 255.0f)) << (8 * i);
        }
        dwColor = dwLit;
    }
    // Opacity goes in last, because the lighting above leaves the top byte 0.
    dwColor = (dwColor & 0x00FFFFFF) | (dwAlpha << 24);

    const CVector3 aCorners[4] = {p + R * P - U * M, p + R * M + U * P, p - R * P + U * M, p - R * M - U * P};
    const float* pUV = sys.GetFrameUV(m_nFrame, m_bFlipped != 0);
    for (int i = 0; i < 4; ++i)
        pOut[i] =
            SFireVertex{aCorners[i].x, aCorners[i].y, aCorners[i].z, dwColor, pUV[2 * i], pUV[2 * i + 1]};
}

namespace
{
// The record in its stored order: markers, then the fields as their in-memory bytes.
constexpr size_t PARTICLE_RECORD_BYTES = 123;
constexpr uint32_t PARTICLE_START = SectionMarker("CFireSmokeParticleStart");
constexpr uint32_t PARTICLE_END = SectionMarker("CFireSmokeParticleEnd");

template <typename T>
void Pack(uint8_t*& p, const T& value)
{
    // The three single bytes of the record put later fields at odd offsets, where a direct store
    // would be misaligned.
    std::memcpy(p, &value, sizeof(T));
    p += sizeof(T);
}

template <typename T>
void Unpack(const uint8_t*& p, T& value)
{
    std::memcpy(&value, p, sizeof(T));
    p += sizeof(T);
}
} // namespace

// The record goes as one block: saved games hold tens of thousands of particles.
bool CFireSmokeParticle::SaveLoad(CBinaryFile& file, bool bSave)
{
    // Markers take 8 bytes, the four vectors 48, the triangle place 8, the single bytes 3, the
    // first frame 4, the eight floats 32, the stretch 12 and the last two fields 8, which makes
    // 123. A new field needs a larger PARTICLE_RECORD_BYTES, or Pack writes past the array.
    uint8_t aRecord[PARTICLE_RECORD_BYTES];
    if (bSave)
    {
        uint8_t* p = aRecord;
        Pack(p, PARTICLE_START);
        for (const CVector3* pVector : {&m_vPosition, &m_vVelocity, &m_vOrigin, &m_vBaseVelocity})
            Pack(p, *pVector);
        Pack(p, m_fU);
        Pack(p, m_fV);
        Pack(p, m_nFrame);
        Pack(p, m_nAlpha);
        Pack(p, m_bFlipped);
        Pack(p, m_nInitialFrame);
        for (float f :
             {m_fLifeTime, m_fSizeFactor, m_fSize, m_fAge, m_fAgeFraction, m_fPhase, m_fAngle, m_fSpin})
            Pack(p, f);
        Pack(p, m_vStretch);
        Pack(p, m_fTurnTimer);
        Pack(p, m_nCollisions);
        Pack(p, PARTICLE_END);
        return file.Write(aRecord, sizeof(aRecord));
    }
    uint32_t dwStart = 0, dwEnd = 0;
    if (!file.Read(aRecord, sizeof(aRecord)))
        return false;
    // Both markers are checked before a member is touched, so a failed load leaves the particle as
    // it was.
    std::memcpy(&dwStart, aRecord, 4);
    std::memcpy(&dwEnd, aRecord + PARTICLE_RECORD_BYTES - 4, 4);
    if (dwStart != PARTICLE_START || dwEnd != PARTICLE_END)
        return false;
    const uint8_t* p = aRecord + 4;
    // Has to follow the order of the Pack calls exactly, since nothing in the record tells one
    // field from another.
    for (CVector3* pVector : {&m_vPosition, &m_vVelocity, &m_vOrigin, &m_vBaseVelocity})
        Unpack(p, *pVector);
    Unpack(p, m_fU);
    Unpack(p, m_fV);
    Unpack(p, m_nFrame);
    Unpack(p, m_nAlpha);
    Unpack(p, m_bFlipped);
    Unpack(p, m_nInitialFrame);
    for (float* pf :
         {&m_fLifeTime, &m_fSizeFactor, &m_fSize, &m_fAge, &m_fAgeFraction, &m_fPhase, &m_fAngle, &m_fSpin})
        Unpack(p, *pf);
    Unpack(p, m_vStretch);
    Unpack(p, m_fTurnTimer);
    Unpack(p, m_nCollisions);
    m_fDrawnTurn = 0.0f;
    return true;
}
