/*
 * Runs one effect from start to end: builds its particle arrays and component runtimes from a
 * library definition, advances and draws them, and lets them die out. Start must come first; each
 * Update then moves the particle systems, then the runtime lists, and reports whether something is
 * still alive. Both Update and Render first compare the definition's revision with the one the
 * torch was built for, and only Update rebuilds on a new layout. Particles are reached by one
 * running number over all systems, which indexes the state bits and start timers, so each loop
 * over components has to count it the same way. The two global pointers tell component code which
 * torch and component it is working for.
 */
#include "effects/CTorch.h"

#include "audio/AudioServices.h"
#include "audio/CSoundManager.h"
#include "core/SBoundingBox.h"
#include "effects/CFire.h"
#include "effects/CFireComponentRuntime.h"
#include "effects/CFireManager.h"
#include "effects/CFireSetting.h"
#include "effects/CFireSettings.h"
#include "effects/CFireSmokeParticle.h"
#include "effects/CParticleSystemSetting.h"
#include "landscape/CLandscape.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>

CTorch* g_pCurrentTorch = nullptr;
CFireComponentSetting* g_pCurrentFireComponent = nullptr;

namespace
{
// Keeps the caller's context pointers and puts them back: Start and Update run inside other
// effect operations (a component may start an effect).
class CTorchContext
{
public:
    // Saves both pointers but sets only the torch; the component pointer keeps the caller's value
    // until the operation sets its own.
    explicit CTorchContext(CTorch* pTorch) : m_pTorch(g_pCurrentTorch), m_pComponent(g_pCurrentFireComponent)
    {
        g_pCurrentTorch = pTorch;
    }
    // Runs on every way out of the scope, so the early returns in Start restore the caller's
    // pointers too.
    ~CTorchContext()
    {
        g_pCurrentTorch = m_pTorch;
        g_pCurrentFireComponent = m_pComponent;
    }
    CTorchContext(const CTorchContext&) = delete;
    CTorchContext& operator=(const CTorchContext&) = delete;

private:
    CTorch* m_pTorch;
    CFireComponentSetting* m_pComponent;
};

CFireManager* GetFireManager()
{
    return g_pWorld != nullptr ? g_pWorld->m_pFireManager : nullptr;
}

CFireSettings* GetLibrary()
{
    return g_GameTables.m_pFireSettings;
}

// Without a sound manager there is no sound, and a speech lasts its silent time.
bool IsSoundOn()
{
    return g_pSoundManager != nullptr && g_pSoundManager->IsSoundOn();
}

// The squared length below which a vector has no direction.
constexpr float LEAST_LENGTH_SQUARED = 1e-12f;

// The negated test also sends a NaN length to the zero vector. The limit is on the square, so
// vectors shorter than about 0.000001 count as having no direction.
CVector3 NormalisedOrZero(const CVector3& v)
{
    const float fLengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(fLengthSquared >= LEAST_LENGTH_SQUARED))
        return CVector3(0.0f, 0.0f, 0.0f);
    return v * (1.0f / std::sqrt(fLengthSquared));
}

// The order of the arguments decides the sign: x cross y gives +z, y cross x gives -z.
CVector3 Cross(const CVector3& a, const CVector3& b)
{
    return CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

} // namespace

CTorch::CTorch()
    : m_pSetting(nullptr), m_fDensity(0.0f), m_fFade(0.0f), m_pFire(nullptr), m_vPosition(0.0f, 0.0f, 0.0f),
      m_vPrevPosition(0.0f, 0.0f, 0.0f), m_bUpdated(false), m_vLightColour(1.0f, 1.0f, 1.0f),
      m_aParticleCounts(10), m_aParticles(10), m_pCurParticles(nullptr), m_nCurParticle(-1),
      m_aStartTimers(10), m_apRuntimes{}, m_vDirection(0.0f, 0.0f, 0.0f), m_vUp(0.0f, 0.0f, 0.0f),
      m_bHasCorners(false), m_fAge(0.0f)
{
    for (CVector3& vCorner : m_vCorners)
        vCorner = CVector3(0.0f, 0.0f, 0.0f);
}

// The torch is made current while its particles are destroyed. If it was already current, the
// pointer ends as null, so it never names a destroyed torch.
CTorch::~CTorch()
{
    CTorch* pPrevious = g_pCurrentTorch;
    g_pCurrentTorch = this;
    DeleteParticles();
    g_pCurrentTorch = pPrevious == this ? nullptr : pPrevious;
    DeleteRuntimes();
}

// Emptying the array afterwards makes a second call do nothing; the null entries of other
// component types are harmless to delete[].
void CTorch::DeleteParticles()
{
    for (CFireSmokeParticle* pParticles : m_aParticles)
        delete[] pParticles;
    m_aParticles.RemoveAll();
}

float CTorch::GetStrength() const
{
    return m_pFire != nullptr ? m_pFire->m_fStrength : 0.0f;
}

// Only the upper bound is checked, so the index must not be negative. The type test comes before
// the cast because only fctSYSTEM components are particle settings.
const CParticleSystemSetting* CTorch::GetSystemSetting(int nComponent) const
{
    if (m_pSetting == nullptr || nComponent >= m_pSetting->GetComponentCount())
        return nullptr;
    const CFireComponentSetting* pComponent = m_pSetting->GetComponent(nComponent);
    return pComponent->GetType() == fctSYSTEM ? static_cast<const CParticleSystemSetting*>(pComponent)
                                              : nullptr;
}

int CTorch::CountPrewarmSteps(float fLead)
{
    if (!(fLead > 0.0f))
        return 0;
    // The running total is kept in single precision, as it accumulates in Start: rounding may add
    // one step. Past MAX_PREWARM_LEAD the steps would no longer move a float total at all.
    const float fLimit = std::min(fLead, MAX_PREWARM_LEAD) + PREWARM_STEP;
    int nSteps = 0;
    for (float fTotal = 0.0f; fTotal < fLimit; fTotal += PREWARM_STEP)
        ++nSteps;
    return nSteps;
}

// Expects m_pSetting to be set. On failure some of the arrays may already have their new size, so
// the caller has to give up the start.
bool CTorch::AllocateParticles(float fStrength)
{
    const int nComponents = m_pSetting->GetComponentCount();
    int32_t nTotal = 0;
    // Start asks each system for its count again with the same strength; the two must agree, or
    // its running particle number would leave these arrays.
    for (int i = 0; i < nComponents; ++i)
        if (const CParticleSystemSetting* pSystem = GetSystemSetting(i))
            nTotal += pSystem->GetParticleCount(fStrength);
    // All of these hold one entry per particle except m_bitsActive, which holds one per component.
    if (!m_bitsNoRespawn.SetSize(nTotal) || !m_bitsDead.SetSize(nTotal) || !m_bitsWaiting.SetSize(nTotal) ||
        !m_bitsVisible.SetSize(nTotal) || !m_bitsResting.SetSize(nTotal) ||
        !m_bitsFastAging.SetSize(nTotal) || !m_bitsActive.SetSize(nComponents) ||
        !m_aStartTimers.SetCapacity(nTotal))
        return false;
    m_bitsVisible.SetAll();
    m_bitsResting.SetAll();
    m_bitsNoRespawn.ClearAll();
    m_bitsDead.ClearAll();
    m_bitsWaiting.ClearAll();
    m_bitsFastAging.ClearAll();
    m_bitsActive.ClearAll();
    m_aStartTimers.RemoveAll();
    for (int32_t k = 0; k < nTotal; ++k)
        m_aStartTimers.Add(0.0f);
    return true;
}

bool CTorch::Start(CFire* pFire, int nIndex, const CVector3& vDirection, const CVector3& vUp,
                   const CVector3* pCornerA, const CVector3* pCornerB, const CVector3* pCornerC)
{
    m_pFire = pFire;
    CTorchContext context(this);
    m_fAge = 0.0f;
    m_vDirection = vDirection;
    m_vUp = vUp;
    // False leaves out the doubled distance for a fire that was not rendered, which applies only
    // to regular updates.
    UpdateDetail(false);
    const CFireSettings* pLibrary = GetLibrary();
    m_pSetting = pLibrary != nullptr ? pLibrary->GetSetting(nIndex) : nullptr;
    if (m_pSetting == nullptr)
        return false;
    // Recorded before the warm-up below, because Update compares revisions and an old value could
    // send it into Restart from within Start.
    m_nSettingRevision = m_pSetting->m_nRevision;
    // Without a fire the torch keeps the position it already has. Setting both positions alike
    // means no movement is seen across the start.
    if (pFire != nullptr)
        m_vPosition = m_vPrevPosition = pFire->m_vPosition;

    const float fStrength = GetStrength();
    if (!AllocateParticles(fStrength))
        return false;
    float fLead = 0.0f;
    int32_t k = 0; // the global particle number
    // Each component appends exactly one count and one array pointer, whatever its type, so both
    // arrays can be indexed by component number.
    for (int i = 0; i < m_pSetting->GetComponentCount(); ++i)
    {
        // Set before the runtime starts or the particles reset, since both read their settings
        // through this pointer.
        g_pCurrentFireComponent = m_pSetting->GetComponent(i);
        const CParticleSystemSetting* pSystem = GetSystemSetting(i);
        if (pSystem == nullptr)
        {
            StartRuntime(i);
            m_aParticleCounts.Add(-1);
            m_aParticles.Add(nullptr);
            continue;
        }
        const int32_t nCount = pSystem->GetParticleCount(fStrength);
        // A system of no particles stays inactive, yet keeps its count of 0, which still tells it
        // apart from the -1 of other types.
        if (nCount > 0)
            m_bitsActive.Set(i);
        m_aParticleCounts.Add(nCount);
        CFireSmokeParticle* pParticles =
            nCount > 0 ? new CFireSmokeParticle[static_cast<size_t>(nCount)] : nullptr;
        m_aParticles.Add(pParticles);
        m_pCurParticles = pParticles;
        // j restarts with each system while k runs on: systems of 3 and 2 particles use the
        // numbers 0 to 2 and 3 to 4.
        for (int32_t j = 0; j < nCount; ++j, ++k)
        {
            m_nCurParticle = k;
            pParticles[j].Reset(-1.0f);
            // Added after the reset, on top of whatever the timer holds by then.
            if (pSystem->m_fDelay > 0.0f)
                m_aStartTimers[k] += pSystem->m_fDelay;
        }
        // The longest lead among the particle systems wins: delays of -2 and -5 give a lead of 5.
        // Other component types have already left the loop and add nothing to it.
        if (!(pSystem->m_fDelay > 0.0f))
            fLead = std::max(fLead, -pSystem->m_fDelay);
    }
    g_pCurrentFireComponent = nullptr;
    m_pCurParticles = nullptr;
    m_nCurParticle = -1;
    if (pCornerA != nullptr && pCornerB != nullptr && pCornerC != nullptr)
    {
        // Stored after the particle resets above but before the warm-up, so only the warm-up and
        // later updates see the triangle.
        m_vCorners[0] = *pCornerA;
        m_vCorners[1] = *pCornerB;
        m_vCorners[2] = *pCornerC;
        m_bHasCorners = true;
    }
    // A component with a negative delay starts as if it had run that long before.
    const int nSteps = CountPrewarmSteps(fLead);
    // Each step advances the whole torch, not only the component that asked for the lead. No box
    // is passed, so the warm-up adds nothing to the covered area.
    for (int i = 0; i < nSteps; ++i)
        Update(PREWARM_STEP, true, nullptr);
    // The warm-up steps have raised the age; it goes back to zero so that time limits count from
    // the real start.
    m_fAge = 0.0f;
    return true;
}

// A torch without a definition counts as matching: there is nothing to rebuild, and Restart needs
// a definition to read its index from.
bool CTorch::MatchesSetting()
{
    if (m_pSetting == nullptr)
        return true;
    if (m_pSetting->m_nRevision == m_nSettingRevision)
        return true;
    if (m_pSetting->GetComponentCount() != m_aParticleCounts.GetSize())
        return false;
    // A stored count of 0 or more marks a particle system and -1 another type, so an empty system
    // is still recognised as a system.
    for (int i = 0; i < m_aParticleCounts.GetSize(); ++i)
        if ((GetSystemSetting(i) != nullptr) != (m_aParticleCounts[i] >= 0))
            return false;
    // Taking over the new revision lets later calls return at the quick test above.
    m_nSettingRevision = m_pSetting->m_nRevision;
    return true;
}

// Start appends to the counts, arrays and timers, so they must be empty before it runs again, or
// the component numbers would no longer fit.
void CTorch::ClearParticleState()
{
    DeleteParticles();
    m_aParticleCounts.RemoveAll();
    m_aStartTimers.RemoveAll();
    for (CBitArray* pBits : {&m_bitsActive, &m_bitsNoRespawn, &m_bitsDead, &m_bitsWaiting, &m_bitsVisible,
                             &m_bitsResting, &m_bitsFastAging})
        pBits->RemoveAll();
}

// Called only after MatchesSetting has returned false, which guarantees a definition. The torch
// returns to its fire's position and plays from the beginning, warm-up included.
void CTorch::Restart()
{
    ClearParticleState();
    DeleteRuntimes();
    const bool bHasCorners = m_bHasCorners;
    const CVector3 aCorners[3] = {m_vCorners[0], m_vCorners[1], m_vCorners[2]};
    // Start then resets the particles as for a new torch, without corners, and sets the flag again
    // from the copies. If it fails early, the flag stays false.
    m_bHasCorners = false;
    if (!Start(m_pFire, m_pSetting->m_nIndex, m_vDirection, m_vUp, bHasCorners ? &aCorners[0] : nullptr,
               bHasCorners ? &aCorners[1] : nullptr, bHasCorners ? &aCorners[2] : nullptr))
    {
        // Without its definition or its memory the torch runs nothing, and ends.
        ClearParticleState();
        // With no definition, later updates skip the runtimes and MatchesSetting no longer asks
        // for a restart.
        m_pSetting = nullptr;
    }
}

bool CTorch::Update(float fDt, bool bPrewarm, SBoundingBox* pBox)
{
    // Done before any component is touched, since a restart replaces the arrays and lists that the
    // passes below walk.
    if (!MatchesSetting())
        Restart();
    bool bAlive = false;
    bool bMarksOnly = false;
    {
        // The inner scope gives the caller its context back before the fire is called further
        // down.
        CTorchContext context(this);
        const bool bParticlesAlive = UpdateParticleSystems(fDt, bPrewarm, pBox);
        bAlive = bParticlesAlive;
        // A list keeps its effect alive by not being empty when its turn comes.
        bool abListed[rlCOUNT] = {};
        if (m_pSetting != nullptr)
            UpdateRuntimes(fDt, pBox, abListed);
        for (const bool bListed : abListed)
            bAlive = bAlive || bListed;
        // Living particles, lightning or air trails rule this out; the remaining lists are not
        // asked.
        bMarksOnly = bAlive && !bParticlesAlive && !abListed[rlLIGHTNING] && !abListed[rlAIRTRAIL] &&
                     abListed[rlSCORCHEDEARTH];
        // Comes after the passes, so they ran with the detail worked out by the update before.
        UpdateDetail(true);
        m_bUpdated = true;
    }
    // Only ground marks are left: they are drawn in order from the grid's sorted heap, and their
    // light no longer changes.
    if (bMarksOnly && m_pFire != nullptr && (m_pFire->m_dwFlags & tfGROUND_HEAP) == 0)
    {
        m_pFire->SetLightingPaused(true);
        m_pFire->SetInSortHeap(true, true, 0.0f);
    }
    m_fAge += fDt;
    m_vPrevPosition = m_vPosition;
    // A box whose minimum still exceeds its maximum has received nothing. A visible effect then
    // adds its own position, so the box is not left empty.
    if (pBox != nullptr && !(pBox->m_vMin.x <= pBox->m_vMax.x) && m_pSetting != nullptr &&
        m_pSetting->m_bVisible)
        pBox->AddPoint(m_vPosition);
    // A speech without sound still lasts its silent time.
    if (m_pSetting != nullptr && m_pSetting->m_nIndex == CFireSettings::SPEECH_INDEX &&
        m_fAge < SILENT_SPEECH_TIME && !IsSoundOn())
        return true;
    return bAlive;
}

// Unlike Update, this does not restore the caller's pointers but leaves both null, so it must not
// be called from inside another effect operation that still needs them.
void CTorch::Render()
{
    g_pCurrentTorch = this;
    if (MatchesSetting())
    {
        // The ground marks go first, so that particles, lightning, trails and lights are drawn
        // over them.
        RenderScorches();
        if (m_bitsActive.GetSize() > 0 && m_bitsActive.CountSet() > 0)
            RenderParticleSystems();
        RenderRuntimes(rlLIGHTNING);
        RenderRuntimes(rlAIRTRAIL);
        RenderRuntimes(rlLIGHT);
    }
    m_bUpdated = false;
    g_pCurrentTorch = nullptr;
    g_pCurrentFireComponent = nullptr;
}

// Living particles finish their lives but do not come back. Those still waiting are marked dead at
// once, as they have nothing to finish and would otherwise keep the effect alive.
void CTorch::Stop()
{
    int32_t k = 0;
    // A count of -1 makes the inner loop run zero times, so k advances only over real particles.
    for (int i = 0; i < m_aParticleCounts.GetSize(); ++i)
        for (int32_t j = 0; j < m_aParticleCounts[i]; ++j, ++k)
        {
            m_bitsNoRespawn.Set(k);
            if (m_bitsWaiting.Test(k))
                m_bitsDead.Set(k);
        }
    if (m_pSetting != nullptr)
        StopRuntimes();
    g_pCurrentFireComponent = nullptr;
}

void CTorch::KillMovingParticles()
{
    int32_t k = 0;
    for (int i = 0; i < m_aParticleCounts.GetSize(); ++i)
    {
        const CParticleSystemSetting* pSystem = GetSystemSetting(i);
        // The count comes from the built array, not from the definition, because the bits were
        // sized for it; -1 becomes 0 so that k never steps back.
        const int32_t nCount = std::max(m_aParticleCounts[i], 0);
        if (pSystem != nullptr && pSystem->m_bMoveWithObject)
            for (int32_t j = 0; j < nCount; ++j)
                m_bitsDead.Set(k + j);
        // Advances past skipped systems too: with counts 3, -1 and 2, the third component's bits
        // start at 3.
        k += nCount;
    }
}

void CTorch::FreeReferences()
{
    // The particle systems hold none.
    for (int nList = 0; nList < rlCOUNT; ++nList)
        for (CFireComponentRuntime* pRuntime = m_apRuntimes[nList]; pRuntime != nullptr;
             pRuntime = pRuntime->m_pNext)
            FreeRuntimeReferences(nList, pRuntime);
}

// A far plane below 500 counts as 500. Quality 1 with a far plane of 1000 gives 300 to 500; with
// 200 the scale is 0.5 and the range 150 to 250.
void CTorch::GetDetailRange(int nQuality, float fFarPlane, float& fNear, float& fFar)
{
    static constexpr float RANGES[3][2] = {{150.0f, 300.0f}, {300.0f, 500.0f}, {500.0f, 900.0f}};
    const int nRow = std::clamp(nQuality, 0, 2);
    const float fScale = 0.001f * std::max(fFarPlane, 500.0f);
    fNear = RANGES[nRow][0] * fScale;
    fFar = RANGES[nRow][1] * fScale;
}

// Both fall linearly, density only to 0.9 and fade to 0. With a range of 300 to 500, a distance of
// 400 gives t = 0.5, density 0.95 and fade 0.5.
void CTorch::GetDetailFactors(float fDistance, float fNear, float fFar, float& fDensity, float& fFade)
{
    if (!(fDistance > fNear))
    {
        fDensity = fFade = 1.0f;
        return;
    }
    if (!(fDistance < fFar))
    {
        fDensity = 0.9f;
        fFade = 0.0f;
        return;
    }
    // Reached only when the distance lies strictly between the two, so the divisor is above zero.
    const float t = (fDistance - fNear) / (fFar - fNear);
    fDensity = 1.0f - 0.1f * t;
    fFade = 1.0f - t;
}

void CTorch::UpdateDetail(bool bFromUpdate)
{
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    const CFireManager* pManager = GetFireManager();
    if (pWrapper == nullptr || m_pFire == nullptr)
    {
        // Without a camera or a fire there is no distance to measure, so full detail is taken,
        // scaled by the manager's factor if there is one.
        m_fDensity = m_fFade = pManager != nullptr ? pManager->m_fDensityFactor : 1.0f;
        return;
    }
    const CVector3 d = pWrapper->m_vCameraPos - m_pFire->m_vPosition;
    float fDistance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / GetCameraZoom();
    // A fire that was not drawn counts as twice as far away: at 200 units it gets the detail of
    // 400.
    if (bFromUpdate && !m_pFire->WasRendered())
        fDistance *= 2.0f;
    float fNear = 0.0f;
    float fFar = 0.0f;
    GetDetailRange(pManager != nullptr ? pManager->m_nQuality : 1, pWrapper->GetFarPlane(), fNear, fFar);
    GetDetailFactors(fDistance, fNear, fFar, m_fDensity, m_fFade);
    const float fFactor = pManager != nullptr ? pManager->m_fDensityFactor : 1.0f;
    m_fDensity *= fFactor;
    m_fFade *= fFactor;
}

CVector3 CTorch::GetTargetPoint() const
{
    return m_pFire != nullptr ? m_pFire->GetTargetPoint()
                              : CVector3(CFire::NO_TARGET, CFire::NO_TARGET, CFire::NO_TARGET);
}

// Aiming at the target comes before every other choice. Otherwise the base is the torch's
// direction for 0, the ground normal for 2 when there is a landscape, and straight up in the
// remaining cases.
CVector3 CTorch::GetEmitDirection() const
{
    const CFireComponentSetting* pComponent = g_pCurrentFireComponent;
    if (pComponent == nullptr)
        return m_vDirection;
    if (pComponent->GetType() == fctSYSTEM &&
        static_cast<const CParticleSystemSetting*>(pComponent)->m_bAimToTarget)
        return NormalisedOrZero(GetTargetPoint() - m_vPosition);
    CVector3 n(0.0f, 0.0f, 1.0f);
    if (pComponent->m_nVerticalNormal == 0)
        n = m_vDirection;
    else if (pComponent->m_nVerticalNormal == 2 && g_pWorld != nullptr && g_pWorld->m_pLandscape != nullptr)
        g_pWorld->m_pLandscape->GetSmoothNormal(n, CVector3(m_vPosition.x, m_vPosition.y, 0.0f));
    if (!pComponent->m_bTilted)
        return n;
    // Tilts first towards the up vector, then sideways. With n = (0,0,1), up = (0,1,0), an X tilt
    // of cosine 0.8 and sine 0.6 and no Y tilt, the result is (0, 0.6, 0.8).
    const CVector3 v = n * pComponent->m_fCosTiltX + m_vUp * pComponent->m_fSinTiltX;
    // Zero when the up vector is zero or parallel to n; the sideways tilt then adds nothing.
    const CVector3 s = NormalisedOrZero(Cross(n, m_vUp));
    return NormalisedOrZero(v * pComponent->m_fCosTiltY + s * pComponent->m_fSinTiltY);
}
