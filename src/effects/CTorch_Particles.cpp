/*
 * Ages, moves, thins out and draws the particles of a torch's particle systems. The update and the
 * drawing walk the components in the same order and give the particles one running number across
 * all systems, which indexes the torch's bit arrays and start timers. Before working on a system,
 * both point g_pCurrentFireComponent at its settings, and RenderParticleSystem reads them from
 * there. The update also adds to the fire manager's totals and clears the active bit of a finished
 * system, which later updates and drawing then skip. Drawing packs the visible particles into a
 * shared vertex buffer, one quad each.
 */
#include "effects/CTorch.h"

#include "core/Quaternion.h"
#include "core/SBoundingBox.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSetting.h"
#include "effects/CFireSmokeParticle.h"
#include "effects/CParticleSystemSetting.h"
#include "effects/FireVertex.h"
#include "effects/ParticleServices.h"
#include "lights/CLightManager.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>

using ParticleServices::RandomUnit;

namespace
{
CVector3 UnitOrZero(const CVector3& v)
{
    // Vectors shorter than 1e-6 have no usable direction and are not divided by their length.
    const float fLength = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return fLength >= 1e-6f ? v * (1.0f / fLength) : CVector3();
}

D3DWrapper* GetDrawingWrapper()
{
    // A wrapper without a device counts as no wrapper, so callers need a single null test.
    D3DWrapper* pWrapper = g_pD3DWrapper;
    return pWrapper != nullptr && pWrapper->m_pDevice != nullptr ? pWrapper : nullptr;
}
} // namespace

bool CTorch::UpdateParticleSystems(float fDt, bool bPrewarm, SBoundingBox* pBox)
{
    CFireManager* pManager = ParticleServices::FireManager();
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    float fDistance = 0.0f;
    float fInverse = 1.0f;
    if (pWrapper != nullptr)
    {
        const CVector3 d = pWrapper->m_vCameraPos - m_vPosition;
        fDistance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / GetCameraZoom();
        // At 0.01 or nearer the inverse stays 1, so it cannot grow without bound.
        fInverse = fDistance > 0.01f ? 1.0f / fDistance : 1.0f;
    }
    const bool bInGame = ParticleServices::IsInGameState();
    const bool bDrawn = m_pFire != nullptr && m_pFire->WasRendered();
    bool bAlive = false;
    int32_t k = 0; // the global number of the system's first particle
    for (int i = 0; i < m_aParticleCounts.GetSize(); ++i)
    {
        const int32_t nCount = std::max(m_aParticleCounts[i], 0);
        const CParticleSystemSetting* pSystem = GetSystemSetting(i);
        CFireSmokeParticle* pParticles = m_aParticles[i];
        const int32_t kFirst = k;
        // The number advances before any skip, otherwise later systems would use the wrong bits.
        // Counts of -1, 5 and 3 start at 0, 0 and 5, since a negative count was raised to zero.
        k += nCount;
        if (nCount == 0 || pSystem == nullptr || pParticles == nullptr || !m_bitsActive.Test(i))
            continue;
        const CParticleSystemSetting& sys = *pSystem;
        // A component that starts later than the warm-up has reached waits, alive.
        if (bPrewarm && -sys.m_fDelay < m_fAge)
        {
            bAlive = true;
            continue;
        }
        g_pCurrentFireComponent = const_cast<CParticleSystemSetting*>(pSystem);
        m_pCurParticles = pParticles;
        const float fStep = sys.m_bScreen ? ParticleServices::RealFrameTime() : fDt;
        // Past its delay and lifetime the system stops respawning: waiting particles die at once,
        // while those in flight live on. A delay of -2 and a lifetime of 5 end it at age 7.
        if (std::fabs(sys.m_fDelay) + sys.m_fLifeTime <= m_fAge)
            for (int32_t j = 0; j < nCount; ++j)
            {
                m_bitsNoRespawn.Set(kFirst + j);
                if (m_bitsWaiting.Test(kFirst + j))
                    m_bitsDead.Set(kFirst + j);
            }
        float w = 0.0f;
        // The chance per update that a particle is marked for fast aging. With 50 particles, a
        // mean of 100, a manager factor of 0.5 and a system factor of 0.4, it is 50 / 100 * 0.5 *
        // 0.4 = 0.1.
        if (!bPrewarm && !sys.m_bScreen && bInGame && sys.m_fSimplify > 0.0f && bDrawn && pManager != nullptr)
            w = static_cast<float>(nCount) / pManager->m_fMeanParticles * pManager->m_fSimplify *
                sys.m_fSimplify;
        if (pManager != nullptr)
            ++pManager->m_nSystemUpdates;
        // The remaining life above which fast aging applies. Stronger thinning shortens it: the
        // blend gives 0.5 at w = 0 and 0.1 at w = 1, and the clamp keeps larger weights from
        // taking it below 0.1.
        const float fTau =
            std::clamp((0.75f + static_cast<float>(NextRandom()) / 65534.0f) * ((1.0f - w) * 0.5f + 0.1f * w),
                       0.1f, 0.5f);
        SQuaternion revolution;
        const bool bRevolve = sys.m_fRevolution != 0.0f && fStep > 0.0f;
        if (bRevolve)
        {
            const CVector3 vAxis = GetEmitDirection();
            // A quaternion holds half the turning angle: a revolution of 2 over a step of 0.1
            // stores 0.1 and turns by 0.2.
            const float fHalf = sys.m_fRevolution * fStep * 0.5f;
            const float fSin = std::sin(fHalf);
            revolution = SQuaternion{vAxis.x * fSin, vAxis.y * fSin, vAxis.z * fSin, std::cos(fHalf)};
        }
        const bool bThinning = bInGame && sys.m_fSimplify > 0.0f && m_fFade < 1.0f;
        const float s = ParticleServices::Strength(this);
        // Strength blends the plain and the maximum size. A start of 2 with a maximum of 6 gives 3
        // at strength 0.25.
        const float fSize0 = sys.m_fSizeStart * (1.0f - s) + sys.m_fSizeStartMax * s;
        const float fSizeDelta = (sys.m_fSizeEnd * (1.0f - s) + sys.m_fSizeEndMax * s) - fSize0;
        const CVector3 vBoxOffset = sys.m_bMoveWithObject ? m_vPosition : CVector3();
        bool bSystemAlive = false;
        for (int32_t j = 0; j < nCount; ++j)
        {
            const int32_t kk = kFirst + j;
            m_nCurParticle = kk;
            CFireSmokeParticle& particle = pParticles[j];
            if (m_bitsDead.Test(kk))
                continue;
            // Waiting and resting particles also keep the system alive; only dead ones do not.
            bSystemAlive = true;
            if (m_bitsWaiting.Test(kk))
            {
                m_aStartTimers[kk] -= fStep;
                if (m_aStartTimers[kk] > 0.0f)
                    continue;
                // While the torch is faded, a due particle may be put off by a whole particle
                // lifetime. At a fade of 0.25 about three starts in four are postponed.
                if (bThinning && RandomUnit() > m_fFade)
                {
                    m_aStartTimers[kk] = sys.m_fParticleLifeTime;
                    continue;
                }
                m_aStartTimers[kk] = 0.0f;
                // There is no skip after emission, so a new particle is aged and settled in this
                // same pass.
                particle.Emit(fStep);
            }
            float fAgeStep = fStep;
            const float fRemaining = particle.m_fLifeTime - particle.m_fAge;
            // The speed-up follows the remaining life and fades out as that nears fTau. With 3
            // left, an fTau of 0.3 and a step of 0.02, the particle ages by 0.2; at fTau or below
            // it ages normally.
            if (m_bitsFastAging.Test(kk) && fRemaining > fTau)
                fAgeStep = fRemaining / fTau * fStep;
            particle.Age(fAgeStep);
            // The bits are read after Emit and Age, so a particle that either of them marked dead,
            // waiting or resting is not moved.
            if (!m_bitsResting.Test(kk) && !m_bitsDead.Test(kk) && !m_bitsWaiting.Test(kk))
                particle.Step(fStep, fStep * sys.m_fG, bRevolve ? &revolution : nullptr);
            particle.Settle(sys, fSize0, fSizeDelta, m_bitsResting.Test(kk));
            const bool bFast = m_bitsFastAging.Test(kk);
            if (!bFast && pManager != nullptr)
                ++pManager->m_nParticles;
            const float fRadius = (std::fabs(sys.m_fVerticalScale) + 1.0f) * std::fabs(particle.m_fSize);
            if (bPrewarm || sys.m_bScreen || bDrawn)
            {
                // Sums radius over distance as a measure of size on screen: a radius of 2 at
                // distance 40 adds 0.05. Fast-aging particles are already on their way out and are
                // not counted.
                if (fDistance > 0.01f && !bFast && pManager != nullptr)
                    pManager->m_fApparentSize += fRadius * fInverse;
                if (w > 0.0f && RandomUnit() < w)
                {
                    m_bitsFastAging.Set(kk);
                    continue;
                }
            }
            // Screen systems are drawn in front of the camera, so they must not stretch the
            // torch's box in the world.
            if (pBox != nullptr && !sys.m_bScreen)
                pBox->AddSphere(particle.m_vPosition + vBoxOffset, fRadius);
        }
        if (!bSystemAlive)
            m_bitsActive.Clear(i);
        bAlive = bAlive || bSystemAlive;
    }
    // No particle is current outside the loop, so the pointer and number are reset together.
    m_pCurParticles = nullptr;
    m_nCurParticle = -1;
    return bAlive;
}

void CTorch::RenderParticleSystems()
{
    CFireManager* pManager = ParticleServices::FireManager();
    D3DWrapper* pWrapper = GetDrawingWrapper();
    if (pManager == nullptr || pWrapper == nullptr || pManager->m_pParticleVB == nullptr ||
        pManager->m_pParticleIB == nullptr)
        return;
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    pDevice->SetIndices(pManager->m_pParticleIB);
    // Without a vertex shader the device uses its fixed pipeline, which takes the vertex layout
    // from the FVF code.
    pDevice->SetVertexShader(nullptr);
    pDevice->SetFVF(FIRE_VERTEX_FVF);
    const CLightManager* pLights = g_pWorld != nullptr ? g_pWorld->m_pLightManager : nullptr;
    const CVector3 vLight = pLights != nullptr ? pLights->GetEffectLightColour() : CVector3(1.0f, 1.0f, 1.0f);
    int32_t k = 0;
    for (int i = 0; i < m_aParticleCounts.GetSize(); ++i)
    {
        const int32_t nCount = std::max(m_aParticleCounts[i], 0);
        const CParticleSystemSetting* pSystem = GetSystemSetting(i);
        const int32_t kFirst = k;
        k += nCount;
        if (nCount == 0 || pSystem == nullptr || m_aParticles[i] == nullptr || !m_bitsActive.Test(i))
            continue;
        g_pCurrentFireComponent = const_cast<CParticleSystemSetting*>(pSystem);
        pManager->SetBlending(pSystem->m_dwBlending);
        // The blend doubles or quadruples the colour: the tint makes up for it.
        const char cLast = GetBlendCodeLastChar(pSystem->m_dwBlending);
        // The tint and the blend's own factor multiply to the same total: 1 * 2 for a code ending
        // in '2' and 0.5 * 4 for '4'.
        const float fTint = cLast == '2' ? 1.0f : cLast == '4' ? 0.5f : 2.0f;
        RenderParticleSystem(m_aParticles[i], nCount, kFirst, vLight * fTint);
    }
    g_pCurrentFireComponent = nullptr;
}

uint32_t CTorch::BuildParticleQuads(CFireSmokeParticle* pParticles, int32_t nCount, int32_t nFirstParticle,
                                    const SParticleQuadSetup& setup, SFireVertex* pOut) const
{
    uint32_t nWritten = 0;
    for (int32_t j = 0; j < nCount; ++j)
    {
        const int32_t k = nFirstParticle + j;
        if (m_bitsWaiting.Test(k) || !m_bitsVisible.Test(k) || m_bitsDead.Test(k))
            continue;
        // The output position follows the quads written, not j, so skipped particles leave no
        // gaps. The buffer must have room for four vertices per particle in the system.
        pParticles[j].BuildQuad(pOut + 4 * nWritten, setup);
        ++nWritten;
    }
    return nWritten;
}

void CTorch::RenderParticleSystem(CFireSmokeParticle* pParticles, int32_t nCount, int32_t nFirstParticle,
                                  const CVector3& vTint)
{
    CFireManager* pManager = ParticleServices::FireManager();
    D3DWrapper* pWrapper = GetDrawingWrapper();
    const CParticleSystemSetting* pSystem = ParticleServices::CurrentSystem();
    if (pManager == nullptr || pWrapper == nullptr || pSystem == nullptr || nCount <= 0)
        return;
    const CParticleSystemSetting& sys = *pSystem;
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;

    SParticleQuadSetup setup;
    setup.m_pSetting = pSystem;
    if (sys.m_bScreen)
    {
        setup.m_vRight = CVector3(1.0f, 0.0f, 0.0f);
        setup.m_vUp = CVector3(0.0f, 0.0f, 1.0f);
    }
    else if (sys.m_bPerpendicular && sys.m_fDirectional < 0.0f)
    {
        // Such quads lie across the emission direction instead of facing the camera; the cross
        // product gives the second axis in that plane.
        const CVector3 n = GetEmitDirection();
        setup.m_vRight = UnitOrZero(PerpendicularVector(n));
        setup.m_vUp = UnitOrZero(n.Cross(setup.m_vRight));
    }
    else
    {
        setup.m_vRight = pWrapper->m_vRight;
        setup.m_vUp = pWrapper->m_vUp;
    }
    setup.m_vCameraPosition = pWrapper->m_vCameraPos;
    setup.m_vOffset = sys.m_bMoveWithObject ? m_vPosition : CVector3();
    float fTanX = 0.0f, fTanY = 0.0f;
    pWrapper->GetPixelTangents(fTanX, fTanY);
    setup.m_vShift = CVector3(42.0f * fTanX, 0.0f, 38.0f * fTanY);
    const float s = ParticleServices::Strength(this);
    setup.m_bTurn = m_bUpdated;
    setup.m_bHasEndColor = sys.m_bHasEndColor;
    if (sys.m_bHasEndColor && s > 0.0f)
    {
        setup.m_dwStartColor = sys.m_bHasColorMax
                                   ? ParticleServices::BlendColor(sys.m_dwColor, sys.m_dwColorMax, s)
                                   : sys.m_dwColor;
        setup.m_dwEndColor = sys.m_bHasEndColorMax
                                 ? ParticleServices::BlendColor(sys.m_dwEndColor, sys.m_dwEndColorMax, s)
                                 : sys.m_dwEndColor;
    }
    else if (sys.m_bHasEndColor)
    {
        setup.m_dwStartColor = sys.m_dwColor;
        setup.m_dwEndColor = sys.m_dwEndColor;
    }
    else
        setup.m_dwStartColor = sys.m_bHasColorMax
                                   ? ParticleServices::BlendColor(sys.m_dwColor, sys.m_dwColorMax, s)
                                   : sys.m_dwColor;
    setup.m_vTint = vTint;

    // The number of visible particles is not known yet, so room for all is reserved and the rest
    // handed back. Ten particles reserve 40 vertices; if seven are built, 12 are returned.
    const uint32_t nReserved = 4 * static_cast<uint32_t>(nCount);
    uint32_t nFirstVertex = 0;
    SFireVertex* pVertices = pManager->ReserveVertices(nReserved, &nFirstVertex);
    if (pVertices == nullptr)
        return;
    const uint32_t nWritten = BuildParticleQuads(pParticles, nCount, nFirstParticle, setup, pVertices);
    // The buffer must be unlocked before drawing, and this comes ahead of the early return so that
    // it is also released when no quad was written.
    pManager->m_pParticleVB->Unlock();
    pManager->ReturnVertices(nReserved - 4 * nWritten);
    if (nWritten == 0)
        return;

    pDevice->SetTexture(0, sys.m_pTexture);
    pDevice->SetStreamSource(0, pManager->m_pParticleVB, 0, sizeof(SFireVertex));
    if (sys.m_bScreen)
    {
        // A frame two units in front of the camera, its axes the camera's.
        CMatrix3 axes;
        axes.SetRow(0, -pWrapper->m_vRight);
        axes.SetRow(1, pWrapper->m_vForward);
        axes.SetRow(2, pWrapper->m_vUp);
        pWrapper->SetObjectTransform(pWrapper->m_vCameraPos + pWrapper->m_vForward * 2.0f, axes);
    }
    // Each quad has four vertices, six indices and two triangles. Seven quads from vertex 40 start
    // at index 60 and draw 28 vertices as 14 triangles. The base vertex is 0, so the indices must
    // count from the buffer's start, and the first vertex must be a multiple of four.
    pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, nFirstVertex, 4 * nWritten, nFirstVertex / 4 * 6,
                                  2 * nWritten);
    if (sys.m_bScreen)
        pWrapper->SetViewAsWorld();
    // Unbinding makes the device drop its reference to the texture.
    pDevice->SetTexture(0, nullptr);
}
