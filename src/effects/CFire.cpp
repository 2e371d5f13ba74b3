/*
 * Makes a running effect a thing in the world and passes its life on to the CTorch it owns. A
 * start call places the thing, creates the torch and registers a non-zero id. Update then moves
 * the torch along with the parent, steps it, fits the thing's grid box to what the torch reports
 * and destroys the thing once the torch has finished. Stop only tells the torch to end, so the
 * fire stays until then. Author and target are counted references that are dropped when their
 * things are removed. Saving and loading share one routine, whose order of calls is the format.
 */
#include "effects/CFire.h"

#include "audio/AudioServices.h"
#include "audio/CSoundManager.h"
#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "core/CMatrix4.h"
#include "core/Random.h"
#include "core/SBoundingBox.h"
#include "effects/CFireManager.h"
#include "effects/CFireSetting.h"
#include "effects/CFireSettings.h"
#include "effects/CParticleSystemSetting.h"
#include "effects/CTorch.h"
#include "effects/FireRuntimeSupport.h"
#include "effects/SpeechListener.h"
#include "effects/WorldEvents.h"
#include "render/CModel.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "render/SModelHit.h"
#include "things/CThingGrid.h"
#include "things/CThingRegistry.h"
#include "things/SavedRefs.h"
#include "things/WorldLinks.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// May stay null; RemoveFromWorld checks it before the call.
ISpeechListener* g_pSpeechListener = nullptr;

namespace
{
CFireManager* GetManager()
{
    return g_pWorld != nullptr ? g_pWorld->m_pFireManager : nullptr;
}

// A loaded surface record names a triangle by non-negative positions (the model checks them against
// its mesh when it places the fire) at finite weights inside it, with a frame of unit rows.
bool IsSaneSurface(const SModelHit& hit)
{
    // The slack lets rounding errors through: a weight of 1.005 passes and 1.02 does not.
    constexpr float SLACK = 0.01f;
    auto inUnit = [](float f) { return std::isfinite(f) && f >= -SLACK && f <= 1.0f + SLACK; };
    // Only the model index may be -1. The sum is tested as well, because weights of 0.7 and 0.6
    // are each in range but name a point outside the triangle.
    if (hit.m_nModelIndex < -1 || hit.m_nMeshSet < 0 || hit.m_nPart < 0 || hit.m_nIndex < 0 ||
        !inUnit(hit.m_fU) || !inUnit(hit.m_fV) || !inUnit(hit.m_fU + hit.m_fV))
        return false;
    for (int i = 0; i < 3; ++i)
    {
        const CVector3 vRow = hit.m_mFrame.GetRow(i);
        // No component of a unit row can exceed 1 in size, so larger or non-finite numbers show a
        // damaged frame. The length of the row is not tested.
        for (float f : {vRow.x, vRow.y, vRow.z})
            if (!std::isfinite(f) || std::fabs(f) > 1.0f + SLACK)
                return false;
    }
    return true;
}

CThingRegistry* GetRegistry()
{
    return g_GameTables.m_pThingRegistry;
}

bool SaveLoadVector(CBinaryFile& file, CVector3& v, bool bSave)
{
    return file.SaveLoadValue(v.x, bSave) && file.SaveLoadValue(v.y, bSave) && file.SaveLoadValue(v.z, bSave);
}

// Components that change the world or follow their own motion step with every tick; the rest
// may be stepped less often while unseen.
bool NeedsEveryStep(const CFireSetting& setting)
{
    for (int i = 0; i < setting.GetComponentCount(); ++i)
    {
        const CFireComponentSetting* pComponent = setting.GetComponent(i);
        switch (pComponent->GetType())
        {
        case fctSOUND:
        case fctOBJECT:
        case fctTERRAMORPH:
            return true;
        case fctSYSTEM:
        {
            const auto* pSystem = static_cast<const CParticleSystemSetting*>(pComponent);
            // A particle system needs each tick only when one of these two is in use.
            if (pSystem->m_fTornado != 0.0f || pSystem->m_fChanneling != 0.0f)
                return true;
            // This leaves the switch only; the loop goes on to the next component, which may still
            // need every step.
            break;
        }
        default:
            break;
        }
    }
    return false;
}

// The effect pass's device state, set before the effect draws and put back after it.
void SetEffectStates(IDirect3DDevice9* d, bool bDrawing)
{
    // Depth is tested but not written while drawing: solid things in front hide the effect, yet
    // its own pieces do not block what is drawn after them.
    d->SetRenderState(D3DRS_ZWRITEENABLE, bDrawing ? 0 : 1);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, bDrawing ? 1 : 0);
    // With a reference of 0, GREATER discards pixels that are fully transparent.
    d->SetRenderState(D3DRS_ALPHAFUNC, bDrawing ? D3DCMP_GREATER : D3DCMP_ALWAYS);
    d->SetRenderState(D3DRS_ALPHAREF, 0);
    // Without culling a flat piece is visible from both sides.
    d->SetRenderState(D3DRS_CULLMODE, bDrawing ? D3DCULL_NONE : D3DCULL_CW);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, bDrawing ? 1 : 0);
    d->SetRenderState(D3DRS_LIGHTING, bDrawing ? 0 : 1);
    d->SetRenderState(D3DRS_SPECULARENABLE, 0);
    d->SetRenderState(D3DRS_CLIPPING, 1);
    d->SetRenderState(D3DRS_LOCALVIEWER, 0);
    d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, bDrawing ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    d->SetSamplerState(0, D3DSAMP_MIPFILTER, bDrawing ? D3DTEXF_LINEAR : D3DTEXF_NONE);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, bDrawing ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    // The first four wrap states have consecutive values in Direct3D 9, so they can be counted up
    // from D3DRS_WRAP0.
    for (int i = 0; i < 4; ++i)
        d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(D3DRS_WRAP0 + i), 0);
    // In stage 0 the current colour is the vertex's diffuse colour, so the texture is tinted by
    // it, while alpha comes from the texture alone.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // An alpha of 0.25 mixes a quarter of the effect with three quarters of the background. ONE
    // and ZERO afterwards make drawing overwrite again.
    d->SetRenderState(D3DRS_SRCBLEND, bDrawing ? D3DBLEND_SRCALPHA : D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, bDrawing ? D3DBLEND_INVSRCALPHA : D3DBLEND_ZERO);
}
} // namespace

// The forced update makes the first Update step the torch even while game time stands still. An id
// of 0 means that the fire is not in the registry.
CFire::CFire()
    : m_nId(0), m_pTorch(nullptr), m_pAuthor(nullptr), m_fStrength(0.0f), m_fDamage(0.0f), m_fRadius(-1.0f),
      m_nDamageArgA(0), m_nDamageArgB(0), m_nBone(-1), m_nTag(-1), m_nTag2(-1), m_pTarget(nullptr),
      m_vTarget(NO_TARGET, NO_TARGET, NO_TARGET), m_bForceUpdate(true), m_bRegistered(false)
{
    m_dwClassBits |= cbFIRE;
}

CFire::~CFire()
{
    // A speech muted the listener's Doppler shift while it played.
    if (IsSpeech() && g_pSoundManager != nullptr)
        g_pSoundManager->RestoreDoppler();
    // The speech test above reads the setting through the torch, so the torch may go only after
    // it.
    delete m_pTorch;
    m_pTorch = nullptr;
    ReleaseRef(m_pAuthor);
    ReleaseRef(m_pTarget);
    // The entry is removed only if the id still leads to this fire; otherwise it belongs to
    // another one and must stay.
    if (m_bRegistered && m_nId != 0)
        if (CThingRegistry* pRegistry = GetRegistry())
            if (pRegistry->FindFire(static_cast<uint32_t>(m_nId)) == this)
                pRegistry->RemoveFire(static_cast<uint32_t>(m_nId));
}

void CFire::RegisterId()
{
    CThingRegistry* pRegistry = GetRegistry();
    // The result is remembered so that the destructor removes only an entry that was really made.
    m_bRegistered =
        m_nId != 0 && pRegistry != nullptr && pRegistry->AddFire(this, static_cast<uint32_t>(m_nId));
}

bool CFire::Start(const CVector3& vPosition, int32_t nEffect, const CVector3& vDirection, const CVector3& vUp,
                  const CVector3* pCornerA, const CVector3* pCornerB, const CVector3* pCornerC, uint32_t dwId)
{
    AddToWorld(vPosition, CMatrix3(), CVector3(1.0f, 1.0f, 1.0f), false);
    SetSortKey(false, 0.0f);
    delete m_pTorch;
    m_pTorch = new CTorch;
    // A failed start returns after AddToWorld has been called, but before an id is set, so such a
    // fire never gets into the registry from here.
    if (!m_pTorch->Start(this, nEffect, vDirection, vUp, pCornerA, pCornerB, pCornerC))
        return false;
    m_nId = static_cast<int32_t>(dwId);
    if (m_nId != 0)
        RegisterId();
    const CFireSetting* pSetting = m_pTorch->m_pSetting;
    if (pSetting != nullptr && !pSetting->m_bVisible)
        SetHiddenFromGrid(true);
    if (pSetting != nullptr && !pSetting->m_bLit)
        SetLightingPaused(true);
    return true;
}

bool CFire::StartOnBone(CThing* pThing, int32_t nBone, int32_t nEffect, uint32_t dwId)
{
    m_nBone = nBone;
    CVector3 vPosition = pThing != nullptr ? pThing->m_vPosition : CVector3();
    CVector3 vFirst(0.0f, 0.0f, 1.0f), vSecond(1.0f, 0.0f, 0.0f);
    // The thing is passed in because the fire need not have a parent yet. If the bone is not
    // found, the thing's position and the two default axes remain.
    GetAttachPlacement(vPosition, vFirst, vSecond, pThing);
    return Start(vPosition, nEffect, vFirst, vSecond, nullptr, nullptr, nullptr, dwId);
}

bool CFire::StartOnSurface(CThing* pThing, int32_t nEffect, const SModelHit& hit)
{
    // A negative bone is what sends GetAttachPlacement to the surface record, so both must be set
    // before it is called.
    m_nBone = -1;
    m_pSurface = std::make_unique<SModelHit>(hit);
    CVector3 vPosition = pThing != nullptr ? pThing->m_vPosition : CVector3();
    CVector3 vFirst(0.0f, 0.0f, 1.0f), vSecond(1.0f, 0.0f, 0.0f);
    GetAttachPlacement(vPosition, vFirst, vSecond, pThing);
    return Start(vPosition, nEffect, vFirst, vSecond, nullptr, nullptr, nullptr, 0);
}

// Finds where the fire sits on its thing, from a bone or from a point on the surface. On false the
// three outputs are left as they were, and the start methods rely on this for their defaults.
bool CFire::GetAttachPlacement(CVector3& vPosition, CVector3& vFirst, CVector3& vSecond, CThing* pThing)
{
    // The parent's class bits are tested through CAgent first, since it need not be a thing.
    if (pThing == nullptr && m_pParent != nullptr && static_cast<CAgent*>(m_pParent)->HasClassBits(cbTHING))
        pThing = static_cast<CThing*>(m_pParent);
    if (pThing == nullptr)
        return false;
    if (m_nBone < 0)
        return m_pSurface != nullptr && GetSurfacePlacement(*pThing, vPosition, vFirst, vSecond);
    // Locals take the bone's answer, so a failed lookup cannot spoil the caller's values.
    CVector3 vBone;
    CMatrix3 mBone;
    if (!pThing->GetBonePosition(m_nBone, vBone, mBone))
        return false;
    vPosition = vBone;
    vFirst = mBone.GetRow(0);
    vSecond = mBone.GetRow(1);
    return true;
}

void CFire::Update(float fGameDt, float fAppDt)
{
    // The scope object lives to the end of the method and so covers the torch's step too.
    const CDrawingRandomScope drawing((m_dwFlags & tfDRAWING_ONLY) != 0);
    // Removed things are let go before the torch steps. Without its target thing, GetTargetPoint
    // falls back to the point stored when the target was set.
    if (m_pTarget != nullptr && m_pTarget->IsRemoved())
    {
        m_pTarget->Release();
        m_pTarget = nullptr;
    }
    if (m_pAuthor != nullptr && m_pAuthor->IsRemoved())
    {
        m_pAuthor->Release();
        m_pAuthor = nullptr;
    }
    CFireManager* pManager = GetManager();
    if (m_pParent != nullptr && m_pTorch != nullptr)
    {
        CVector3 vPosition, vFirst, vSecond;
        // The placement is renewed even when no time passes. If the bone or surface can no longer
        // be found, the torch is told to stop instead of burning on at the old place.
        if (GetAttachPlacement(vPosition, vFirst, vSecond, nullptr))
        {
            m_pTorch->m_vPosition = vPosition;
            m_pTorch->m_vDirection = vFirst;
            m_pTorch->m_vUp = vSecond;
            if (pManager != nullptr && pManager->m_bDrawFXSources)
                DrawSources(vPosition, vFirst);
        }
        else
            Stop();
    }
    const CFireSetting* pSetting = m_pTorch != nullptr ? m_pTorch->m_pSetting : nullptr;
    const bool bRealTime = pSetting != nullptr && pSetting->m_bRealTime;
    bool bAlive = true;
    if (m_pTorch != nullptr && (fGameDt > 0.0f || bRealTime || m_bForceUpdate))
    {
        // Real time is held to a usable step: a frame of 0.5 s counts as 0.1, and one of 0 as a
        // millionth of a second.
        const float fDt = bRealTime ? std::clamp(fAppDt, 1e-6f, 0.1f) : fGameDt;
        SBoundingBox box;
        // The box starts inside out, so that the first point added sets both corners. If the torch
        // adds nothing, the minimum stays above the maximum and the thing is not moved.
        box.m_vMin = CVector3(1e20f, 1e20f, 1e20f);
        box.m_vMax = CVector3(-1e20f, -1e20f, -1e20f);
        bAlive = m_pTorch->Update(fDt, false, &box);
        if (box.m_vMin.x <= box.m_vMax.x)
        {
            // The margin gives flat boxes a thickness: a single point at 5 spans 4.999 to 5.001,
            // with a half size of 0.001.
            box.m_vMin -= CVector3(0.001f, 0.001f, 0.001f);
            box.m_vMax += CVector3(0.001f, 0.001f, 0.001f);
            const CVector3 vCentre = (box.m_vMin + box.m_vMax) * 0.5f;
            const CVector3 vHalf = (box.m_vMax - box.m_vMin) * 0.5f;
            CThingGrid* pGrid = GetWorldMainGrid();
            if ((m_dwFlags & tfUNPLACED) == 0 && pGrid != nullptr && (m_dwFlags & tfREMOVED) == 0)
            {
                pGrid->MoveThing(this, &vCentre, nullptr, &vHalf);
            }
            // The shift grows with the effect's size: a box diagonal of 10 and a bias of 0.5 give
            // a key of -2.5.
            if (pSetting != nullptr && pSetting->m_fRenderOrderBias > 0.0f)
                SetSortKey(true, -0.5f * (box.m_vMax - box.m_vMin).Length() * pSetting->m_fRenderOrderBias);
        }
        m_bForceUpdate = false;
    }
    CThing::Update(fGameDt, fAppDt);
    // Only an update with game time destroys the fire, so a real-time effect that ends during a
    // pause is not removed in that update. This comes last because nothing may use the fire
    // afterwards.
    if (fGameDt > 0.0f && (m_pTorch == nullptr || !bAlive) && (m_dwFlags & tfREMOVED) == 0)
        Destroy();
}

int CFire::GetUpdatePeriod()
{
    if (m_pTorch == nullptr || m_pTorch->m_pSetting == nullptr)
        return prEVERY_TICK;
    return NeedsEveryStep(*m_pTorch->m_pSetting) ? prEVERY_TICK : prSECOND;
}

void CFire::RemoveFromWorld()
{
    if (m_nId != 0)
        WorldEvents::Raise(SFireRemovedEvent{static_cast<uint32_t>(m_nId)});
    // The answer is taken before the base class removes the thing, and the listener is told only
    // once that is done.
    const bool bSpeech = IsSpeech();
    CThing::RemoveFromWorld();
    if (bSpeech && g_pSpeechListener != nullptr)
        g_pSpeechListener->OnSpeechOver();
}

void CFire::FreeReferences()
{
    if (m_pTorch != nullptr)
        m_pTorch->FreeReferences();
    ReleaseRef(m_pTarget);
    ReleaseRef(m_pAuthor);
    // Cleared pointers keep the destructor from releasing the same references twice.
    m_pTarget = m_pAuthor = nullptr;
    CThing::FreeReferences();
}

void CFire::Delete()
{
    // Outside the game state nothing would wait for the effect to fade, so the thing goes at once.
    // In a game it is stopped and detached, and Update destroys it when the torch has finished.
    if (!(IsInGameState()))
    {
        Destroy();
        return;
    }
    Stop();
    Detach();
}

// Takes the placement from the hit's matrix, where row 3 is the position and rows 0 and 1 are the
// direction and the up vector. It needs a surface record, which GetAttachPlacement checks.
bool CFire::GetSurfacePlacement(CThing& thing, CVector3& vPosition, CVector3& vFirst, CVector3& vSecond)
{
    CModel* pModel = thing.GetCurrentModel();
    CMatrix4 m;
    if (pModel == nullptr || !pModel->GetHitTransform(*m_pSurface, m))
        return false;
    vPosition = CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    vFirst = CVector3(m.m[0][0], m.m[0][1], m.m[0][2]);
    vSecond = CVector3(m.m[1][0], m.m[1][1], m.m[1][2]);
    return true;
}

void CFire::Detach()
{
    // Both kinds of attachment are forgotten, so the fire no longer follows a bone or a surface
    // point.
    m_nBone = -1;
    m_pSurface.reset();
    CThing::Detach();
}

void CFire::Stop()
{
    if (m_pTorch != nullptr)
        m_pTorch->Stop();
    // The event is raised on every call, also without a torch or with an id of 0.
    WorldEvents::Raise(SFireStoppedEvent{static_cast<uint32_t>(m_nId)});
}

void CFire::KillMovingParticles()
{
    if (m_pTorch == nullptr)
        return;
    // The torch's call may change these two globals. They are put back so that a caller in the
    // middle of another component's work finds its own again.
    CTorch* pTorch = g_pCurrentTorch;
    CFireComponentSetting* pComponent = g_pCurrentFireComponent;
    m_pTorch->KillMovingParticles();
    g_pCurrentTorch = pTorch;
    g_pCurrentFireComponent = pComponent;
}

CVector3 CFire::GetPosition() const
{
    // The torch holds the emission point, whereas the grid is given the centre of the drawn box,
    // so the two can lie apart.
    return m_pTorch != nullptr ? m_pTorch->m_vPosition : m_vPosition;
}

void CFire::SetPosition(const CVector3& vPosition)
{
    // Only the emission point moves here; the grid box follows at the next update that steps the
    // torch. While the fire is attached, Update overwrites this position.
    if (m_pTorch != nullptr)
        m_pTorch->m_vPosition = vPosition;
}

void CFire::SetUpVector(const CVector3& vUp)
{
    if (m_pTorch != nullptr)
        m_pTorch->m_vUp = vUp;
}

void CFire::SetOrientation(const CVector3& vDirection, const CVector3& vUp)
{
    if (m_pTorch != nullptr)
    {
        m_pTorch->m_vDirection = vDirection;
        m_pTorch->m_vUp = vUp;
    }
}

void CFire::MoveVertically(float fHeight)
{
    if (m_pTorch != nullptr)
        m_pTorch->m_vPosition.z += fHeight;
}

CVector3 CFire::GetTargetPoint() const
{
    // A target thing is followed as it moves; without one the stored point holds, which is
    // NO_TARGET in all three coordinates until it is set.
    return m_pTarget != nullptr ? m_pTarget->m_vPosition : m_vTarget;
}

void CFire::SetTargetThing(CThing* pThing)
{
    // The new reference is taken before the old one is released: if both are the same thing and
    // this was its last reference, the other order would free it.
    AddRefTo(pThing);
    ReleaseRef(m_pTarget);
    m_pTarget = pThing;
    if (pThing != nullptr)
        m_vTarget = pThing->m_vPosition;
}

void CFire::SetTargetPoint(const CVector3& vPoint)
{
    ReleaseRef(m_pTarget);
    m_pTarget = nullptr;
    m_vTarget = vPoint;
}

void CFire::SetAuthor(CThing* pAuthor)
{
    // As with the target, taking first keeps the thing alive when the same author is set again.
    AddRefTo(pAuthor);
    ReleaseRef(m_pAuthor);
    m_pAuthor = pAuthor;
}

void CFire::Render()
{
    CFireManager* pManager = GetManager();
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pManager == nullptr || !pManager->m_bDrawFX || pWrapper == nullptr || pWrapper->m_pDevice == nullptr)
        return;
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    pWrapper->EnableFog();
    SetEffectStates(pDevice, true);
    if (m_pTorch != nullptr)
        m_pTorch->Render();
    // The states are put back before the name is drawn, so the debug text does not get the
    // effect's blending.
    SetEffectStates(pDevice, false);
    if (pManager->m_bDrawFXNames)
        DrawName();
    pWrapper->DisableFog();
}

void CFire::DrawName()
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    const CVector3 vScreen = pWrapper->ProjectToScreen(GetPosition());
    // Written as a negation so that a NaN depth is rejected along with points that are not in
    // front of the viewer.
    if (!(vScreen.z > 0.0f))
        return;
    pWrapper->DrawDebugRect(vScreen.x - 1.0f, vScreen.y - 1.0f, vScreen.x + 1.0f, vScreen.y + 1.0f,
                            0xFF00FF00);
    // Names of fires close together fan out downwards.
    const int nOffset = static_cast<int>(static_cast<uint32_t>(m_nId) & 15u);
    // The low four bits of the id give 0 to 15 pixels: id 35 moves the text down by 3, to 11 below
    // the point.
    pWrapper->DrawDebugText(static_cast<int>(vScreen.x) + 5, static_cast<int>(vScreen.y) + 8 + nOffset,
                            0xFFFFFF00, GetEffectTitle().GetString());
}

void CFire::DrawSources(const CVector3& vPosition, const CVector3& vFirst)
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr)
        return;
    pWrapper->DrawDebugLine(vPosition, vPosition + vFirst, 0xFF0000FF);
    pWrapper->DrawDebugCross(vPosition, 0.1f, 0xFF00FF00);
    if (m_pParent != nullptr && static_cast<CAgent*>(m_pParent)->HasClassBits(cbTHING))
    {
        const CThing* pParent = static_cast<const CThing*>(m_pParent);
        pWrapper->DrawDebugAxes(pParent->m_vPosition, &pParent->m_mOrientation, 1.0f);
    }
}

bool CFire::IsSpeech() const
{
    return m_pTorch != nullptr && m_pTorch->m_pSetting != nullptr &&
           m_pTorch->m_pSetting->m_nIndex == CFireSettings::SPEECH_INDEX;
}

CStr CFire::GetEffectTitle() const
{
    if (m_pTorch == nullptr || m_pTorch->m_pSetting == nullptr)
        return CStr();
    const char* pszName = m_pTorch->m_pSetting->m_strName.GetString();
    // The title is what follows the last separator: "a/b/smoke" gives "smoke", a name without
    // separators stays whole, and one that ends in a separator gives an empty title.
    const char* pszTitle = pszName;
    for (const char* p = pszName; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/')
            pszTitle = p + 1;
    return CStr(pszTitle);
}

bool CFire::SaveLoad(CBinaryFile& file, bool bSave)
{
    return CThing::SaveLoad(file, bSave) && SaveLoadFireRecord(file, bSave);
}

bool CFire::SaveLoadFireRecord(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadMarker("CFireStart", bSave) || !file.SaveLoadInt(m_nId, bSave) ||
        !SaveLoadRefOf(m_pAuthor, file, bSave) || !file.SaveLoadValue(m_fStrength, bSave) ||
        !file.SaveLoadValue(m_fDamage, bSave) || !file.SaveLoadValue(m_fRadius, bSave) ||
        !file.SaveLoadInt(m_nDamageArgA, bSave) || !file.SaveLoadInt(m_nDamageArgB, bSave))
        return false;
    if (!bSave)
    {
        delete m_pTorch;
        m_pTorch = new CTorch;
        // The torch must know its fire before its own record is read, as it would after a normal
        // start.
        m_pTorch->m_pFire = this;
    }
    if (m_pTorch == nullptr || !m_pTorch->SaveLoad(file, bSave) || !file.SaveLoadInt(m_nBone, bSave) ||
        !file.SaveLoadInt(m_nTag, bSave) || !file.SaveLoadInt(m_nTag2, bSave))
        return false;
    uint8_t bySurface = m_pSurface != nullptr ? 1 : 0;
    // The byte is a flag, so a loaded value above 1 means a damaged record.
    if (!file.SaveLoadValue(bySurface, bSave) || bySurface > 1)
        return false;
    // A load creates an empty record to read into or drops the old one; a save leaves the surface
    // as it is.
    if (!bSave)
        m_pSurface.reset(bySurface != 0 ? new SModelHit : nullptr);
    if (m_pSurface != nullptr &&
        (!m_pSurface->SaveLoad(file, bSave) || (!bSave && !IsSaneSurface(*m_pSurface))))
        return false;
    if (!SaveLoadRefOf(m_pTarget, file, bSave) || !SaveLoadVector(file, m_vTarget, bSave) ||
        !file.SaveLoadMarker("CFireMiddle", bSave) || !file.SaveLoadString(m_strName, bSave) ||
        !file.SaveLoadMarker("CFireEnd", bSave))
        return false;
    // A loaded name has to pass this check, so a file cannot bring in an arbitrary one.
    if (!bSave && !CFireManager::IsSpeechNameOrEmpty(m_strName))
        return false;
    if (!bSave)
    {
        // A loaded torch already has its state, so no extra step is forced while the game is
        // paused.
        m_bForceUpdate = false;
        // Registration waits until the whole record has been accepted, so a failed load leaves no
        // entry behind.
        if (m_nId != 0)
            RegisterId();
        // This pairs with RestoreDoppler in the destructor, which asks the same question.
        if (IsSpeech() && g_pSoundManager != nullptr)
            g_pSoundManager->SuppressDoppler();
    }
    return true;
}

bool CFire::GetBonePosition(int nBone, CVector3& vPosition, CMatrix3& mOrientation)
{
    // The torch answers for its own objects. Without a torch the result is false and the outputs
    // are not touched.
    return m_pTorch != nullptr && m_pTorch->GetObjectPlacement(nBone, vPosition, mOrientation);
}
