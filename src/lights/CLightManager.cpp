/*
 * Keeps the world's lights and decides which of them light each thing. Lights are filed in a grid
 * tree by position and reach. Render turns the sky's bodies into candidates and an ambient colour,
 * CollectVisibleLights offers visible lights to the things near them, and SelectLightsForThing
 * then adds the sky candidates to the thing's record. ApplyThingLights, GetThingLights and
 * GetLightsForOwner read that record until EndFrame hands the record pool back. One index names a
 * light in the light list, on the device and in both caches; those below FIRST_EFFECT_INDEX are
 * sky lights.
 */
#include "lights/CLightManager.h"

#include "core/CBinaryFile.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/SBoundingBox.h"
#include "core/SPlane.h"
#include "landscape/CLandscape.h"
#include "landscape/CTerrainDrawHost.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/LightmapsStorage.h"
#include "lights/CLightSource.h"
#include "lights/CLightSpots.h"
#include "lights/CTestLight.h"
#include "platform/d3d9/D3D9.h"
#include "render/CModelDrawQueue.h"
#include "render/CModelManager.h"
#include "render/CModelOwner.h"
#include "render/RenderServices.h"
#include "sky/CSky.h"
#include "sky/CSkyBody.h"
#include "sky/CSkyBuffers.h"
#include "things/CThing.h"
#include "things/CThingQuery.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
// The record pool starts at this size and grows by the same step, so most frames need no
// allocation once it has settled.
constexpr int RECORD_GROWTH = 768;
// What the lighting uses while no lightmaps were read (the lightmaps' own defaults).
constexpr float DEFAULT_SHADOW_DISTANCE = 40.0f;
constexpr int DEFAULT_AMBIENT = 30;
constexpr float DEFAULT_SKY_AMBIENT_FACTOR = 0.1f;
constexpr float DEFAULT_SKY_COLOR_FACTOR = 0.2f;

// Scales all four bytes of a packed colour on their own, truncating and stopping at 255. A byte of
// 128 at factor 0.2 becomes 25 (from 25.6); a negative product becomes 0.
uint32_t ScaleColor(uint32_t dwColor, float fFactor)
{
    uint32_t dwOut = 0;
    for (int nShift = 0; nShift < 32; nShift += 8)
    {
        const float f = static_cast<float>((dwColor >> nShift) & 0xFF) * fFactor;
        const uint32_t n = std::min<uint32_t>(255, f > 0.0f ? static_cast<uint32_t>(f) : 0);
        dwOut |= n << nShift;
    }
    return dwOut;
}

// A height in tenths of a unit for the light tree: truncated, then widened by one outward, and
// kept inside 16 bits.
int16_t LightTenths(float fZ, bool bMinimum)
{
    // The float is clamped before the cast because converting one that does not fit an integer is
    // undefined; a height that is not finite counts as 0.
    const float fTenths = std::isfinite(fZ) ? std::clamp(10.0f * fZ, -40000.0f, 40000.0f) : 0.0f;
    int32_t n = static_cast<int32_t>(fTenths);
    // Truncation moves toward zero, which is inward for a negative minimum and a positive maximum,
    // so just those two are widened. A minimum of -1.25 gives -12.5, then -12, then -13; a minimum
    // of 1.25 gives 12, which is already below it.
    if (bMinimum && fZ < 0.0f)
        --n;
    if (!bMinimum && fZ > 0.0f)
        ++n;
    return static_cast<int16_t>(std::clamp(n, -32768, 32767));
}

// The entry a new weight may replace: the smallest |weight|, the first of equals.
int WeakestEntry(const SThingLightRecord& record)
{
    // An empty record also yields 0, so callers check the count before they use the entry.
    int nWeakest = 0;
    for (int i = 1; i < record.m_nCount; ++i)
        if (std::fabs(record.m_aEntries[i].m_fWeight) < std::fabs(record.m_aEntries[nWeakest].m_fWeight))
            nWeakest = i;
    return nWeakest;
}

// The lights filed in a tree, each once (a light filed in several cells has several references).
std::vector<CLightSource*> FiledLights(CGridTree& tree)
{
    // The result is a separate list, so a caller can take lights out of the tree while it loops
    // without losing its place in the reference chain.
    std::vector<CLightSource*> apLights;
    for (SGridRef* pRef = tree.GetFirst(); pRef != nullptr; pRef = pRef->m_pNext)
    {
        CLightSource* pLight = static_cast<SLightGridEntry*>(pRef->m_pEntry)->m_pLight;
        if (std::find(apLights.begin(), apLights.end(), pLight) == apLights.end())
            apLights.push_back(pLight);
    }
    return apLights;
}
} // namespace

// The -2000 values mark sky lighting that has not been worked out yet: UpdateThingLighting takes a
// negative m_fThingScale as the sign to call PrepareThingLighting. A tree depth of -1 means none
// is set, and -1 candidates means no frame is under way.
CLightManager::CLightManager()
    : m_afLitColor{0.0f, 0.0f, 0.0f}, m_bDrawLightSources(false), m_bDrawLightSpots(true), m_nMaxLights(8),
      m_nTreeDepth(-1), m_nQueryStamp(0), m_nRectStamp(0), m_pLitThing(nullptr), m_nSkyCandidates(-1),
      m_dwAmbient(0), m_afSkyIntensity{-2000.0f, -2000.0f, -2000.0f}, m_fThingAmbient(-2000.0f),
      m_fThingScale(-2000.0f), m_nLights(0), m_nSavedLights(0), m_nVisibleLights(0),
      m_bSpotsThisPass(0), m_rcInvalidate{0.0f, 0.0f, 0.0f, 0.0f}, m_pQueryGrid(nullptr), m_nRecords(0),
      m_pSky(nullptr), m_pLandscape(nullptr), m_pLightmaps(nullptr), m_pHalo(nullptr)
{
    for (auto& candidate : m_aSkyCandidates)
        candidate = {-1.0f, -1};
    for (auto& vRay : m_avSkyRay)
        vRay = CVector3(-2000.0f, -2000.0f, -2000.0f);
    m_aLights.reserve(128);
    m_aRecords.resize(RECORD_GROWTH);
}

// The draw queue lets go of the light table first, since it holds a pointer to this object.
// Detaching needs the tree and the spots, so it comes before Clear and before the members are
// destroyed.
CLightManager::~CLightManager()
{
    SetModelLightTable(false);
    UnregisterConsoleEntries();
    ClearTestLights();
    ReleaseEffectLightIndices();
    // Effect lights outlive the manager only in their effects: they give their rasters back while
    // the spots exist, and must not reach back afterwards.
    DetachLights();
    if (m_pSpots != nullptr)
        m_pSpots->UnregisterVariables();
    Clear(0);
}

void CLightManager::SetWorldLinks(CSky* pSky, CLandscape* pLandscape, const LightmapsStorage* pLightmaps)
{
    // These are borrowed pointers and may be null; the code below has a fallback for each. The
    // spots may not exist yet, in which case Init passes them the landscape later.
    m_pSky = pSky;
    m_pLandscape = pLandscape;
    m_pLightmaps = pLightmaps;
    if (m_pSpots != nullptr)
        m_pSpots->SetLandscape(pLandscape);
}

// Yields 0 to 2 whatever the setting. A device limit of 0 or less means unknown and does not
// restrict: a setting of 8 with no known limit gives 2, a device limit of 1 gives 1, and a
// negative setting gives 0, which turns off both the collecting of lights and the sky candidates.
int CLightManager::ClampMaxLights(int nSetting, int nDeviceMax)
{
    int n = nSetting;
    if (nDeviceMax > 0 && n > nDeviceMax)
        n = nDeviceMax;
    if (n > 8)
        n = 8;
    // One effect light and one sky light per thing is what the frame's light slots allow.
    if (n > 2)
        n = 2;
    return std::max(n, 0);
}

void CLightManager::Init()
{
    int nSetting = 8;
    if (g_pSettings != nullptr)
        nSetting = g_pSettings->GetInt("Graphics/Lighting/MaxLights", 8);
    RegisterConsoleEntries();
    // The device's own limit counts only when it does lighting in hardware; otherwise this stays 0
    // and ClampMaxLights ignores it.
    int nDeviceMax = 0;
    if (IDirect3DDevice9* pDevice = GetSkyDevice())
    {
        D3DCAPS9 caps{};
        if (pDevice->GetDeviceCaps(&caps) == D3D_OK && (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0)
            nDeviceMax = static_cast<int>(caps.MaxActiveLights);
    }
    m_nMaxLights = ClampMaxLights(nSetting, nDeviceMax);
    // The spots are made once, so a repeated Init keeps them and does not register their variables
    // again.
    if (m_pSpots == nullptr)
    {
        m_pSpots = std::make_unique<CLightSpots>();
        m_pSpots->SetHost(GetDefaultLightSpotHost());
        m_pSpots->SetLandscape(m_pLandscape);
        m_pSpots->RegisterVariables();
    }
    ResetDeviceLights();
    SetModelLightTable(true);
}

void CLightManager::CreateSkyLights(int)
{
    // Slot 0 stands for the whole set, since the sky lights are made and deleted together.
    if (!m_aLights.empty() && m_aLights[0] != nullptr)
        return; // the sky lights are there already
    // The depth is set before any light is made because InsertLight files lights at this depth.
    // Without a landscape it is 0.
    m_nTreeDepth = m_pLandscape != nullptr ? m_pLandscape->GetGridDepth(16.0f) : 0;
    if (m_aLights.size() < static_cast<size_t>(FIRST_EFFECT_INDEX))
        m_aLights.resize(FIRST_EFFECT_INDEX, nullptr);
    for (int i = 0; i < SKY_LIGHTS; ++i)
    {
        // Filed in the light tree at the origin like any light, and counted with the lights a
        // saved game's count holds; disabled, so the visible-light query passes over them.
        CLightSource* pLight = new CLightSource(this);
        // Each sky light sits in two slots. The second one, SKY_LIGHTS further on, stands for the
        // same light at half strength and is what darkened things use; m_nIndex holds the first.
        m_aLights[i] = pLight;
        m_aLights[i + SKY_LIGHTS] = pLight;
        pLight->m_nIndex = i;
        pLight->m_Light.Type = D3DLIGHT_DIRECTIONAL;
        pLight->m_Light.Attenuation0 = 1.0f;
        pLight->m_Light.Attenuation1 = 0.0f;
        pLight->m_Light.Attenuation2 = 0.0f;
        pLight->Changed(false, true);
        pLight->m_dwFlags |= lsDISABLED;
    }
}

// Empties the light list but leaves the tree's effect lights filed. A light that loses its index
// here gets a new one from ProcessVisibleLight the next time it is visible, and lsDIRTY then makes
// it send its parameters to the device under that index.
void CLightManager::Clear(int)
{
    // The test lights stand in for effects, which go with the world; their registrations come
    // from the world's pools, which are emptied next.
    ClearTestLights();
    // The free indices refer to slots of m_aLights, so they must go whenever that list is emptied;
    // a leftover one would point past the end of the new list.
    m_aFreeIndices.clear();
    // Effect lights lose their index: their effects own them and may still run.
    for (size_t i = FIRST_EFFECT_INDEX; i < m_aLights.size(); ++i)
        if (m_aLights[i] != nullptr)
        {
            m_aLights[i]->m_nIndex = -1;
            m_aLights[i]->m_dwFlags |= lsDIRTY;
        }
    // Only the first range is deleted, because the second holds the same pointers and would free
    // them twice.
    if (m_aLights.size() >= static_cast<size_t>(FIRST_EFFECT_INDEX))
        for (int i = 0; i < SKY_LIGHTS; ++i)
            delete m_aLights[i];
    m_aLights.clear();
    m_nTreeDepth = -1;
}

void CLightManager::DetachLights()
{
    // This walks the tree, not m_aLights, so that it also reaches lights that have never been
    // visible and so have no index.
    for (CLightSource* pLight : FiledLights(m_Tree))
        pLight->Detach();
}

void SLightSnapshot::DetachLights()
{
    for (CLightSource* pLight : FiledLights(m_Tree))
    {
        // Filed here, not in the manager's tree: they leave this one before letting go.
        m_Tree.Remove(&pLight->m_Entry);
        // With this flag cleared, RemoveLight would return at once and neither touch the manager's
        // tree nor lower its count for a light that is filed in the snapshot.
        pLight->m_bRegistered = false;
        pLight->m_pManager = nullptr;
        pLight->Detach();
        // The snapshot's count moves back to the manager in RestoreSnapshot, so it has to follow
        // each light that leaves.
        --m_nLights;
    }
}

void CLightManager::ResetDeviceLights()
{
    IDirect3DDevice9* pDevice = GetSkyDevice();
    if (pDevice == nullptr)
        return;
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction = {0.0f, 0.0f, -1.0f};
    light.Attenuation0 = 1.0f;
    // Covers both ranges of sky indices. Each light ends switched off, and EnableSkyLights later
    // turns on just the ones that are candidates.
    for (uint32_t i = 0; i < FIRST_EFFECT_INDEX; ++i)
    {
        pDevice->SetLight(i, &light);
        pDevice->LightEnable(i, true);
        pDevice->LightEnable(i, false);
    }
}

// Takes the indices away while the lights stay filed and registered. Every freed slot goes on the
// free heap, so the list keeps its length and the same indices are given out again.
void CLightManager::ReleaseEffectLightIndices()
{
    for (size_t i = FIRST_EFFECT_INDEX; i < m_aLights.size(); ++i)
        if (CLightSource* pLight = m_aLights[i])
        {
            pLight->m_dwFlags |= lsDIRTY;
            pLight->m_nIndex = -1;
            FreeLightIndex(static_cast<int>(i));
        }
}

void CLightManager::InsertLight(CLightSource* pLight)
{
    // The flag keeps the count and the tree in step: a second insert would count the light twice
    // and file an entry that is already linked.
    if (pLight->m_bRegistered)
        return;
    pLight->m_bRegistered = true;
    ++m_nLights;
    const D3DLIGHT9& l = pLight->m_Light;
    const float r = l.Range;
    // The light is filed under the square of its range around its position. Without a landscape
    // all corners stay 0, so every light lands in the same corner cell and is still found.
    uint32_t nX0 = 0, nY0 = 0, nX1 = 0, nY1 = 0;
    if (m_pLandscape != nullptr)
    {
        nX0 = m_pLandscape->WorldToGridX(l.Position.x - r);
        nY0 = m_pLandscape->WorldToGridY(l.Position.y - r);
        nX1 = m_pLandscape->WorldToGridX(l.Position.x + r);
        nY1 = m_pLandscape->WorldToGridY(l.Position.y + r);
    }
    SLightGridEntry& entry = pLight->m_Entry;
    entry.m_nMinZ = LightTenths(l.Position.z - r, true);
    entry.m_nMaxZ = LightTenths(l.Position.z + r, false);
    // A light the pools have no room for stays counted but is found by no query.
    m_Tree.Insert(&entry, nX0, nY0, nX1, nY1, std::max(m_nTreeDepth, 0));
}

void CLightManager::RemoveLight(CLightSource* pLight)
{
    // Does nothing for a light that is not filed, so it can be called twice. The entry belongs to
    // the light and is only unlinked, not freed.
    if (!pLight->m_bRegistered)
        return;
    pLight->m_bRegistered = false;
    m_Tree.Remove(&pLight->m_Entry);
    --m_nLights;
}

// Moves the filed lights, their count and the stamps into the snapshot and leaves the manager
// empty. The test light positions are copied first because Clear removes those lights.
void CLightManager::StoreSnapshot(SLightSnapshot& snapshot)
{
    // The test lights' registrations come from the pools about to move: they go, their places kept.
    snapshot.m_aTestLights.clear();
    for (const auto& pTestLight : m_apTestLights)
        snapshot.m_aTestLights.push_back(pTestLight->m_vPosition);
    for (size_t i = FIRST_EFFECT_INDEX; i < m_aLights.size(); ++i)
        if (CLightSource* pLight = m_aLights[i])
        {
            pLight->m_nIndex = -1;
            pLight->m_dwFlags |= lsDIRTY;
            m_aLights[i] = nullptr;
        }
    // Clear resets the depth to -1, so the value for the snapshot has to be read before it.
    const int32_t nDepth = m_nTreeDepth;
    Clear(0);
    snapshot.m_nTreeDepth = nDepth;
    snapshot.m_nQueryStamp = m_nQueryStamp;
    snapshot.m_nRectStamp = m_nRectStamp;
    m_Tree.TransferTo(snapshot.m_Tree);
    snapshot.m_nLights = m_nLights;
    // The lights now belong to the snapshot's tree, and keeping the count here as well would count
    // them twice after a restore.
    m_nLights = 0;
}

// Takes the tree back before anything new is filed, then makes the sky lights, which did not
// travel with the snapshot's light list. The depth is set after CreateSkyLights because that call
// works out one of its own. The test lights come last, when the tree and the depth are back in
// place.
void CLightManager::RestoreSnapshot(SLightSnapshot& snapshot)
{
    snapshot.m_Tree.TransferTo(m_Tree);
    m_nLights = snapshot.m_nLights;
    snapshot.m_nLights = 0;
    CreateSkyLights(0);
    m_nTreeDepth = snapshot.m_nTreeDepth;
    m_nQueryStamp = snapshot.m_nQueryStamp;
    m_nRectStamp = snapshot.m_nRectStamp;
    for (const CVector3& vPosition : snapshot.m_aTestLights)
        PlaceTestLight(vPosition);
    snapshot.m_aTestLights.clear();
}

// Hands out the smallest free index, or a new one at the end of the list when none is free.
// Reusing low indices keeps the list and the caches sized by it short: with 17 and 20 free, 17
// goes first.
int CLightManager::AllocLightIndex(CLightSource* pLight)
{
    int nIndex;
    if (m_aFreeIndices.empty())
    {
        // Effect indices start past the sky lights, sky lights present or not.
        if (m_aLights.size() < static_cast<size_t>(FIRST_EFFECT_INDEX))
            m_aLights.resize(FIRST_EFFECT_INDEX, nullptr);
        nIndex = static_cast<int>(m_aLights.size());
        m_aLights.push_back(pLight);
    }
    else
    {
        // With std::greater the heap has its smallest value on top; pop_heap moves that value to
        // the back, where it can be taken off.
        std::pop_heap(m_aFreeIndices.begin(), m_aFreeIndices.end(), std::greater<int32_t>());
        nIndex = m_aFreeIndices.back();
        m_aFreeIndices.pop_back();
        m_aLights[nIndex] = pLight;
    }
    pLight->m_nIndex = nIndex;
    return nIndex;
}

// Sky indices and indices past the end are ignored. The light's own m_nIndex is left as it is, so
// the caller resets it, and an index must be freed just once or two lights would later share it.
void CLightManager::FreeLightIndex(int nIndex)
{
    if (nIndex < FIRST_EFFECT_INDEX || nIndex >= static_cast<int>(m_aLights.size()))
        return;
    m_aLights[nIndex] = nullptr;
    m_aFreeIndices.push_back(nIndex);
    std::push_heap(m_aFreeIndices.begin(), m_aFreeIndices.end(), std::greater<int32_t>());
}

// Null for an index out of range or a freed slot, so callers can pass on indices from a record
// without checking them first.
CLightSource* CLightManager::GetLightSource(int nIndex) const
{
    return nIndex >= 0 && nIndex < static_cast<int>(m_aLights.size()) ? m_aLights[nIndex] : nullptr;
}

float CLightManager::AmbientLevel(int nChannel) const
{
    // Channel 0 is red (shift 16), 1 green (shift 8) and 2 blue (shift 0). A byte of 30 gives
    // about 0.118.
    return static_cast<float>((m_dwAmbient >> (16 - 8 * nChannel)) & 0xFF) / 255.0f;
}

const LightmapsStorage* CLightManager::ActiveLightmaps() const
{
    // Lightmaps without day stages were not read: their parameters are not set either.
    return m_pLightmaps != nullptr && m_pLightmaps->GetStageCount() > 0 ? m_pLightmaps : nullptr;
}

// The lighting hour that things are shaded for. While a blend runs this is already the hour of the
// stage being blended to, not a mix of the two; an invalid target falls back to the current stage,
// and without usable stages it is noon.
float CLightManager::CurrentHour() const
{
    if (ActiveLightmaps() == nullptr)
        return 12.0f;
    int nStage = m_pLightmaps->GetBlendTarget();
    if (nStage < 0 || nStage >= m_pLightmaps->GetStageCount())
        nStage = m_pLightmaps->GetCurrentStage();
    if (nStage < 0 || nStage >= m_pLightmaps->GetStageCount())
        return 12.0f;
    return static_cast<float>(m_pLightmaps->GetStage(nStage)->GetLightingTime());
}

// A negative intensity means the body gives no light now, and UpdateThingLighting then casts no
// ray for it.
void CLightManager::SetSkyRay(int nBody, const CVector3& vRay, float fIntensity)
{
    m_avSkyRay[nBody] = vRay;
    m_afSkyIntensity[nBody] = fIntensity;
}

// Must follow the SetSkyRay calls, since it sums their intensities. The scale makes a thing that
// nothing shades come out at exactly full light: ambient 0.2 and one body of 0.6 total 0.8, so the
// scale is 1.25.
void CLightManager::SetThingAmbient(float fAmbient)
{
    m_fThingAmbient = fAmbient;
    float fTotal = m_fThingAmbient;
    for (float fIntensity : m_afSkyIntensity)
        if (fIntensity > 0.0f)
            fTotal += fIntensity;
    // A total of zero gives 0 and not a negative value, so the lighting still counts as prepared.
    m_fThingScale = fTotal > 0.0f ? 1.0f / fTotal : 0.0f;
}

void CLightManager::PrepareThingLighting()
{
    const LightmapsStorage* pLightmaps = ActiveLightmaps();
    const float fHour = CurrentHour();
    const float fShadowDistance =
        pLightmaps != nullptr ? pLightmaps->GetShadowDistance() : DEFAULT_SHADOW_DISTANCE;
    const float fColorFactor =
        pLightmaps != nullptr ? pLightmaps->GetSkyColorFactor() : DEFAULT_SKY_COLOR_FACTOR;
    if (m_pSky == nullptr || m_pSky->m_pSun == nullptr)
    {
        // Without a sky no ray is cast, and an ambient of 1 gives a scale of 1, so every thing
        // comes out fully lit.
        for (int i = 0; i < 3; ++i)
            SetSkyRay(i, CVector3(), -1.0f);
        SetThingAmbient(1.0f);
        return;
    }
    const CCelestialBody* apBodies[3] = {m_pSky->m_pSun, m_pSky->m_pMoon, m_pSky->m_pSelena};
    for (int i = 0; i < 3; ++i)
    {
        CVector3 vDirection;
        uint32_t dwColor = 0;
        apBodies[i]->GetCelestialLight(&vDirection, fHour, &dwColor);
        if ((dwColor & 0xFFFFFF) == 0)
            SetSkyRay(i, CVector3(), -1.0f);
        else
            SetSkyRay(i, vDirection * fShadowDistance, ColorLuminance(dwColor));
    }
    SetThingAmbient(ColorLuminance(m_pSky->GetSkyColor(fHour)) * fColorFactor);
}

void CLightManager::UpdateThingLighting(CThing* pThing)
{
    // A thing placed before the first frame is lit all the same.
    if (m_fThingScale < 0.0f)
        PrepareThingLighting();
    // The old value is kept because SelectLightsForThing fades from it to the new one.
    pThing->m_fPrevLight = pThing->m_fLight;
    float s = 0.0f;
    const CVector3& p = pThing->m_vPosition;
    for (int i = 0; i < 3; ++i)
    {
        const float fIntensity = m_afSkyIntensity[i];
        if (fIntensity < 0.0f)
            continue;
        float t = 1.0f;
        // A ray that hits the landscape lets through the cube of t, so near obstacles darken far
        // more than distant ones. With ambient 0.2, a body of 0.6 and scale 1.25, a hit at t = 0.5
        // adds 0.075 and gives (0.075 + 0.2) * 1.25, about 0.34.
        if (m_pLandscape != nullptr && m_pLandscape->IntersectRay(p, p + m_avSkyRay[i], t, nullptr))
            s += t * t * t * fIntensity;
        else
            s += fIntensity;
    }
    pThing->m_fLight = (s + m_fThingAmbient) * m_fThingScale;
}

// Growing the pool can move the records, so a reference or pointer to one holds only until the
// next allocation. The count is reset here because the slot may still hold entries from an earlier
// frame.
int CLightManager::AllocThingRecord()
{
    if (m_nRecords >= static_cast<int>(m_aRecords.size()))
        m_aRecords.resize(m_aRecords.size() + RECORD_GROWTH);
    m_aRecords[m_nRecords].m_nCount = 0;
    return m_nRecords++;
}

SThingLightRecord* CLightManager::RecordOf(CThing* pThing, bool bCreate)
{
    // A slot counts as taken only while it lies below m_nRecords, the number handed out since
    // EndFrame.
    if (pThing->m_nLightSlot < 0 || pThing->m_nLightSlot >= m_nRecords)
    {
        if (!bCreate)
            return nullptr;
        pThing->m_nLightSlot = AllocThingRecord();
    }
    return &m_aRecords[pThing->m_nLightSlot];
}

const SThingLightRecord* CLightManager::GetRecord(const CThing* pThing) const
{
    return pThing->m_nLightSlot >= 0 && pThing->m_nLightSlot < m_nRecords ? &m_aRecords[pThing->m_nLightSlot]
                                                                          : nullptr;
}

void CLightManager::CacheDeviceLight(int nIndex, const D3DLIGHT9& light)
{
    if (nIndex >= static_cast<int>(m_aDeviceCache.size()))
    {
        const size_t nSize = m_aDeviceCache.size();
        // Grows to the largest of one and a half times the old size, the size the index needs, and
        // 256. With 256 entries, index 256 brings it to 384. Growth can move the array, which ends
        // the life of a pointer handed out by GetThingLights.
        m_aDeviceCache.resize(std::max({nSize * 3 / 2, static_cast<size_t>(nIndex) + 1, size_t{256}}));
    }
    m_aDeviceCache[nIndex] = light;
}

void CLightManager::SetDeviceLight(int nIndex, const D3DLIGHT9& light)
{
    if (IDirect3DDevice9* pDevice = GetSkyDevice())
        pDevice->SetLight(static_cast<uint32_t>(nIndex), &light);
}

bool CLightManager::AreSpotsDrawn() const
{
    if (!m_bDrawLightSpots || m_pSpots == nullptr || ActiveLightmaps() == nullptr)
        return false;
    // When no draw host is linked the landscape is taken to be drawn.
    return g_LandscapeLinks.pDrawHost == nullptr || g_LandscapeLinks.pDrawHost->IsLandscapeDrawn();
}

// Finds the lights in view, draws their spots and offers them to the things in pGrid. Null planes
// mean every filed light counts as visible; a null grid still draws spots and gives out indices
// but lights no things.
void CLightManager::CollectVisibleLights(float fMargin, CThingGrid* pGrid, const SPlane* pPlanes)
{
    if (m_nMaxLights == 0)
        return;
    m_bSpotsThisPass = AreSpotsDrawn() ? 1 : 0;
    if (m_bSpotsThisPass)
        m_pSpots->Begin();
    m_nVisibleLights = 0;
    // Room for the worst case, in which every filed light gets a new index during this pass.
    // GetLight cannot enlarge the table later, because pointers into it are already in use then.
    if (m_aModelLights.size() < m_aLights.size() + static_cast<size_t>(m_nLights))
        m_aModelLights.resize(m_aLights.size() + static_cast<size_t>(m_nLights));
    m_pQueryGrid = pGrid;
    // The stamp must be new before the walk starts, as VisitVisibleRun takes a light that carries
    // it for one already handled.
    m_nQueryStamp = m_Tree.NextStamp();
    if (pPlanes != nullptr)
    {
        // The tree's units: x and y in 30-bit grid units, z in tenths; inside is below d, so the
        // margin widens the view.
        const float fScale =
            m_pLandscape != nullptr ? m_pLandscape->GetMapSize() / CGridTree::GRID_SIZE : 0.0f;
        SPlane aTreePlanes[6];
        for (int i = 0; i < 6; ++i)
        {
            const CVector3& n = pPlanes[i].m_vNormal;
            // The normal is scaled in place of the coordinates: a height of 50 tenths times n.z *
            // 0.1 is the same as 5 units times n.z. Without a landscape x and y drop out and only
            // the height is tested.
            aTreePlanes[i].m_vNormal = CVector3(n.x * fScale, n.y * fScale, n.z * 0.1f);
            aTreePlanes[i].m_fDist = pPlanes[i].m_fDist + fMargin;
        }
        m_Tree.QueryFrustum(aTreePlanes, VisitVisibleRun, this);
    }
    else if (m_Tree.GetFirst() != nullptr)
    {
        const SGridRun all = {m_Tree.GetFirst(), nullptr, nullptr, CGridTree::FRUSTUM_INSIDE, true};
        VisitVisibleRun(all, this);
    }
    m_pQueryGrid = nullptr;
    if (m_bSpotsThisPass)
        m_pSpots->End();
    m_bSpotsThisPass = 0;
}

void CLightManager::VisitVisibleRun(const SGridRun& run, void* pUser)
{
    auto* pThis = static_cast<CLightManager*>(pUser);
    for (SGridRef* pRef = run.m_pFirst; pRef != nullptr; pRef = run.Next(pRef))
    {
        CLightSource* pLight = static_cast<SLightGridEntry*>(pRef->m_pEntry)->m_pLight;
        // A light filed in several cells turns up once for each. Without the stamp its spot would
        // be drawn and the light counted every time.
        if (pLight->m_nStamp == pThis->m_nQueryStamp)
            continue;
        pLight->m_nStamp = pThis->m_nQueryStamp;
        pThis->ProcessVisibleLight(pLight);
    }
}

// Releases the spots that overlap the given ground rectangle; the heights of the two corners are
// not used. The rectangle goes to the visitor through m_rcInvalidate as min x, min y, max x, max
// y.
void CLightManager::InvalidateSpotsInRect(const CVector3& vMin, const CVector3& vMax)
{
    m_rcInvalidate[0] = vMin.x;
    m_rcInvalidate[1] = vMin.y;
    m_rcInvalidate[2] = vMax.x;
    m_rcInvalidate[3] = vMax.y;
    m_nRectStamp = m_Tree.NextStamp();
    if (m_pLandscape == nullptr)
    {
        // With no landscape to convert the corners, all filed lights are visited and the exact
        // test in the visitor does the sorting.
        if (m_Tree.GetFirst() != nullptr)
            VisitInvalidatedRun({m_Tree.GetFirst(), nullptr, nullptr, CGridTree::RECT_INSIDE, true}, this);
        return;
    }
    // The query's maxima are exclusive: one more unit keeps a light filed on the edge.
    const uint32_t nX1 = m_pLandscape->WorldToGridX(vMax.x), nY1 = m_pLandscape->WorldToGridY(vMax.y);
    m_Tree.QueryRect(m_pLandscape->WorldToGridX(vMin.x), m_pLandscape->WorldToGridY(vMin.y),
                     std::min(nX1, CGridTree::GRID_MAX) + 1, std::min(nY1, CGridTree::GRID_MAX) + 1,
                     VisitInvalidatedRun, this);
}

void CLightManager::VisitInvalidatedRun(const SGridRun& run, void* pUser)
{
    auto* pThis = static_cast<CLightManager*>(pUser);
    const float* rc = pThis->m_rcInvalidate;
    for (SGridRef* pRef = run.m_pFirst; pRef != nullptr; pRef = run.Next(pRef))
    {
        CLightSource* pLight = static_cast<SLightGridEntry*>(pRef->m_pEntry)->m_pLight;
        if (pLight->m_nStamp == pThis->m_nRectStamp)
            continue;
        pLight->m_nStamp = pThis->m_nRectStamp;
        if (pLight->m_pSpotA == nullptr && pLight->m_pSpotB == nullptr)
            continue;
        // Half the width of the spot on the ground: 32 lumels of 0.5 units give 8, so a light at x
        // = 100 covers 92 to 108. The tree returns lights by cell and range, so the spot's own
        // square is tested here; touching edges count as an overlap.
        const float h = static_cast<float>(pLight->m_nSpotSize) * pLight->m_fSpotLumelSize * 0.5f;
        const float X = pLight->m_Light.Position.x, Y = pLight->m_Light.Position.y;
        if (X - h <= rc[2] && X + h >= rc[0] && Y - h <= rc[3] && Y + h >= rc[1])
            pLight->ReleaseSpot();
    }
}

// Runs once for each light in a pass. The index must be there before the light is offered, since
// the things' records, the cache and the device all name the light by it.
void CLightManager::ProcessVisibleLight(CLightSource* pLight)
{
    if (pLight->m_dwFlags & lsDISABLED)
        return;
    ++m_nVisibleLights;
    if (m_bSpotsThisPass && (pLight->m_dwFlags & lsCASTS_SPOT) != 0)
        m_pSpots->DrawSpot(*pLight);
    if (pLight->m_nIndex < 0)
        AllocLightIndex(pLight);
    if (m_pQueryGrid == nullptr)
        return;
    const CVector3 vLight(pLight->m_Light.Position.x, pLight->m_Light.Position.y, pLight->m_Light.Position.z);
    const float r = pLight->m_Light.Range;
    SBoundingBox box;
    // The box around the light's sphere only narrows the search; OfferLightToThing does the exact
    // test.
    box.AddSphere(vLight, r);
    // Only the things near the light are asked, whatever the number of visible things; those that
    // are not drawn this frame have no use for a light.
    CThingQuery query(box, m_pQueryGrid);
    while (CThing* pThing = query.Next(cbTHING))
        if (pThing->IsVisible() && (pThing->m_dwFlags & tfLIGHTING_PAUSED) == 0)
            OfferLightToThing(pLight, pThing, vLight, r * r);
}

void CLightManager::OfferLightToThing(CLightSource* pLight, CThing* pThing, const CVector3& vLight,
                                      float fRangeSq)
{
    const float e2 = pThing->m_vExtents.LengthSquared();
    const float d2 = (pThing->m_vPosition - vLight).LengthSquared();
    const float q = d2 - e2 - fRangeSq;
    // Tests d > e + r without square roots: that is q > 2er, and both sides are squared. The sign
    // is checked first because squaring would lose it. With e = 3 and r = 4, d = 8 gives q = 39
    // and 1521 > 576, so they are apart; d = 6 gives q = 11 and 121, so they meet.
    if (q > 0.0f && q * q > 4.0f * e2 * fRangeSq)
        return; // the thing's sphere and the light's do not meet
    // Nearer lights weigh more: about 9999 at distance 10 and 2500 at 20. The 0.01 avoids a
    // division by zero when the light sits at the thing's centre.
    const float w = 1000000.0f / (d2 + 0.01f);
    SThingLightRecord& record = *RecordOf(pThing, true);
    // The count grows only from empty, so during collection a thing keeps a single effect light,
    // the nearest one offered. The other slot is left for a sky light.
    if (record.m_nCount == 0)
        record.m_aEntries[record.m_nCount++] = {w, pLight->m_nIndex};
    else
    {
        const int nWeakest = WeakestEntry(record);
        // On equal weights the light that came first stays.
        if (!(w > record.m_aEntries[nWeakest].m_fWeight))
            return;
        record.m_aEntries[nWeakest] = {w, pLight->m_nIndex};
    }
    CacheDeviceLight(pLight->m_nIndex, pLight->m_Light);
    // The device keeps a light's parameters between frames, so they are sent only after a change
    // or under a new index.
    if (pLight->m_dwFlags & lsDIRTY)
    {
        SetDeviceLight(pLight->m_nIndex, pLight->m_Light);
        pLight->m_dwFlags &= ~lsDIRTY;
    }
}

// Adds one candidate and sends its light to the device. Render must have reset m_nSkyCandidates to
// 0, since EndFrame leaves it at -1, and the sky lights must have been made. Black lights are left
// out so that they take no slot from one that shines.
void CLightManager::SetSkyLight(uint32_t dwColor, const CVector3& vDirection, int nIndex)
{
    if ((dwColor & 0xFFFFFF) == 0 || m_nMaxLights <= 0 || nIndex >= static_cast<int>(m_aLights.size()))
        return;
    m_aSkyCandidates[m_nSkyCandidates++] = {ColorLuminance(dwColor), nIndex};
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {static_cast<float>((dwColor >> 16) & 0xFF) / 255.0f,
                     static_cast<float>((dwColor >> 8) & 0xFF) / 255.0f,
                     static_cast<float>(dwColor & 0xFF) / 255.0f, 0.0f};
    // The vector passed in points toward the body, while a Direct3D light direction points the way
    // the light travels.
    light.Direction = {-vDirection.x, -vDirection.y, -vDirection.z};
    light.Attenuation0 = 1.0f;
    SetDeviceLight(nIndex, light);
    CacheDeviceLight(nIndex, light);
    CLightSource* pLight = m_aLights[nIndex];
    pLight->m_Light.Diffuse = light.Diffuse;
    pLight->m_Light.Direction = light.Direction;
    // The device was given these values just above, so nothing is left to send. The brightness is
    // renewed because ApplyThingLights divides by it.
    pLight->m_dwFlags &= ~lsDIRTY;
    pLight->UpdateBrightness();
}

void CLightManager::Render()
{
    for (auto& pTestLight : m_apTestLights)
        pTestLight->Update();
    const LightmapsStorage* pLightmaps = ActiveLightmaps();
    // Starts the frame's candidate list; SetSkyLight uses this count as its write position.
    m_nSkyCandidates = 0;
    const int nAmbient = (pLightmaps != nullptr ? pLightmaps->GetAmbient() : DEFAULT_AMBIENT) & 0xFF;
    uint32_t aAmbient[3] = {static_cast<uint32_t>(nAmbient), static_cast<uint32_t>(nAmbient),
                            static_cast<uint32_t>(nAmbient)};
    float afHours[2] = {12.0f, 12.0f};
    float fWeight1 = 1.0f;
    bool bSecond = false;
    if (pLightmaps != nullptr)
    {
        const int nStages = pLightmaps->GetStageCount();
        const int nFirst = std::clamp(pLightmaps->GetCurrentStage(), 0, nStages - 1);
        afHours[0] = static_cast<float>(pLightmaps->GetStage(nFirst)->GetLightingTime());
        const int nTarget = pLightmaps->GetBlendTarget();
        if (nTarget >= 0 && nTarget < nStages && nTarget != nFirst && pLightmaps->GetBlendTime() > 0.0f)
        {
            bSecond = true;
            afHours[1] = static_cast<float>(pLightmaps->GetStage(nTarget)->GetLightingTime());
            const float fRemaining = static_cast<float>(pLightmaps->GetBlendRemaining());
            // The weight of the current stage, falling from 1 to 0 as the blend runs out. With a
            // blend time of 10 and 4 remaining, the current stage gets 0.4 and the target 0.6.
            fWeight1 = std::clamp(fRemaining / pLightmaps->GetBlendTime(), 0.0f, 1.0f);
        }
    }
    const float fColorFactor =
        pLightmaps != nullptr ? pLightmaps->GetSkyColorFactor() : DEFAULT_SKY_COLOR_FACTOR;
    const float fAmbientFactor =
        pLightmaps != nullptr ? pLightmaps->GetSkyAmbientFactor() : DEFAULT_SKY_AMBIENT_FACTOR;
    // At full weight the second set would be black, so it is skipped.
    const int nSets = bSecond && fWeight1 < 1.0f ? 2 : 1;
    for (int nSet = 0; nSet < nSets && m_pSky != nullptr && m_pSky->m_pSun != nullptr; ++nSet)
    {
        const float fHour = afHours[nSet];
        const float w = nSet == 0 ? fWeight1 : 1.0f - fWeight1;
        // The first stage takes sky indices 0 to 3 and the blend target 4 to 7: three bodies and
        // then the sky itself, which shines straight down.
        const int nBase = nSet * 4;
        const CCelestialBody* apBodies[3] = {m_pSky->m_pSun, m_pSky->m_pMoon, m_pSky->m_pSelena};
        for (int i = 0; i < 3; ++i)
        {
            CVector3 vDirection;
            uint32_t dwColor = 0;
            apBodies[i]->GetCelestialLight(&vDirection, fHour, &dwColor);
            SetSkyLight(ScaleColor(dwColor, w), vDirection, nBase + i);
        }
        const uint32_t dwSky = m_pSky->GetSkyColor(fHour);
        SetSkyLight(ScaleColor(dwSky, fColorFactor * w), CVector3(0.0f, 0.0f, 1.0f), nBase + 3);
        const uint32_t dwAmbientPart = ScaleColor(dwSky, fAmbientFactor * w);
        // The sky's share is added to the lightmaps' grey, channel by channel, and stops at 255. A
        // sky channel of 205 with factor 0.1 and weight 0.4 adds 8, so an ambient of 30 becomes
        // 38.
        for (int c = 0; c < 3; ++c)
            aAmbient[c] = std::min<uint32_t>(255, aAmbient[c] + ((dwAmbientPart >> (16 - 8 * c)) & 0xFF));
    }
    m_dwAmbient = (aAmbient[0] << 16) | (aAmbient[1] << 8) | aAmbient[2];
    if (IDirect3DDevice9* pDevice = GetSkyDevice())
        pDevice->SetRenderState(D3DRS_AMBIENT, m_dwAmbient);
}

void CLightManager::EnableSkyLights()
{
    IDirect3DDevice9* pDevice = GetSkyDevice();
    if (pDevice == nullptr)
        return;
    // After EndFrame the count is -1 and the loop does nothing.
    for (int i = 0; i < m_nSkyCandidates; ++i)
        pDevice->LightEnable(static_cast<uint32_t>(m_aSkyCandidates[i].m_nIndex), true);
    pDevice->SetRenderState(D3DRS_AMBIENT, m_dwAmbient);
}

// Has to run before EndFrame, which drops the candidate list and with it the knowledge of which
// lights were switched on.
void CLightManager::DisableSkyLights()
{
    if (IDirect3DDevice9* pDevice = GetSkyDevice())
        for (int i = 0; i < m_nSkyCandidates; ++i)
            pDevice->LightEnable(static_cast<uint32_t>(m_aSkyCandidates[i].m_nIndex), false);
}

// Completes a thing's record with sky lights. Effect lights must have been offered before, because
// once the sky lights fill the record an effect light can only replace an entry.
void CLightManager::SelectLightsForThing(CThing* pThing)
{
    if (pThing->m_dwFlags & tfLIGHTING_PAUSED)
        return;
    SThingLightRecord& record = *RecordOf(pThing, true);
    const float fTimer = std::clamp(pThing->m_fRelightTimer, 0.0f, 1.0f);
    const float fTimer2 = fTimer * fTimer;
    // Fades from the previous light to the current one as the timer runs from 1 down to 0. The
    // fourth power makes most of the change come early: from 1.0 to 0.4, a timer of 0.5 leaves
    // 0.0625 of the difference and gives 0.4375.
    const float b = pThing->m_fLight + fTimer2 * fTimer2 * (pThing->m_fPrevLight - pThing->m_fLight);
    const bool bDimmed = b <= 0.999f;
    if (bDimmed)
        pThing->m_dwFlags |= tfDARKENED;
    else
        pThing->m_dwFlags &= ~tfDARKENED;
    for (int i = 0; i < m_nSkyCandidates; ++i)
    {
        const float v = b * m_aSkyCandidates[i].m_fWeight;
        // A darkened thing takes the index from the second range, which names the same sky light
        // at half strength.
        const int32_t nIndex = m_aSkyCandidates[i].m_nIndex + (bDimmed ? 8 : 0);
        // Free slots are filled first; after that a candidate must beat the weakest entry. An
        // effect light's weight is usually thousands of times a sky light's, so in practice the
        // sky lights compete among themselves for the remaining slot.
        if (record.m_nCount < m_nMaxLights)
        {
            record.m_aEntries[record.m_nCount++] = {v, nIndex};
            continue;
        }
        if (record.m_nCount == 0)
            continue;
        const int nWeakest = WeakestEntry(record);
        if (v > record.m_aEntries[nWeakest].m_fWeight)
            record.m_aEntries[nWeakest] = {v, nIndex};
    }
}

void CLightManager::ApplyThingLights(CThing* pThing, int, int)
{
    // Repeated calls for the same thing keep the colour already worked out. EndFrame clears
    // m_pLitThing, so the next frame works it out again.
    if (pThing == m_pLitThing)
        return;
    m_pLitThing = pThing;
    const SThingLightRecord* pRecord = GetRecord(pThing);
    if (pRecord == nullptr)
        return;
    for (int c = 0; c < 3; ++c)
        m_afLitColor[c] = AmbientLevel(c);
    for (int i = 0; i < pRecord->m_nCount; ++i)
    {
        const CLightSource* pLight = GetLightSource(pRecord->m_aEntries[i].m_nIndex);
        // A brightness of zero would divide by zero below, and a freed index has no light at all.
        if (pLight == nullptr || pLight->m_fBrightness == 0.0f)
            continue;
        const float f = pRecord->m_aEntries[i].m_fWeight / pLight->m_fBrightness;
        const D3DLIGHT9& l = pLight->m_Light;
        m_afLitColor[0] += (l.Diffuse.r * 0.5f + l.Ambient.r) * f;
        m_afLitColor[1] += (l.Diffuse.g * 0.5f + l.Ambient.g) * f;
        m_afLitColor[2] += (l.Diffuse.b * 0.5f + l.Ambient.b) * f;
    }
}

// Returns the thing's record, or null if it has none; the ambient and the cache pointer are filled
// in either way. For a darkened thing it first writes the half-strength sky lights to the device
// and the cache.
const SThingLightRecord* CLightManager::GetThingLights(CThing* pThing, int, const D3DLIGHT9** ppCache,
                                                       float afAmbient[3])
{
    for (int c = 0; c < 3; ++c)
        afAmbient[c] = AmbientLevel(c);
    const SThingLightRecord* pRecord = GetRecord(pThing);
    if (pRecord != nullptr && (pThing->m_dwFlags & tfDARKENED) != 0)
        for (int i = 0; i < pRecord->m_nCount; ++i)
        {
            const int nIndex = pRecord->m_aEntries[i].m_nIndex;
            // Effect lights are passed over here and keep their full strength.
            const CLightSource* pLight = nIndex < FIRST_EFFECT_INDEX ? GetLightSource(nIndex) : nullptr;
            if (pLight == nullptr)
                continue;
            D3DLIGHT9 light{};
            light.Type = D3DLIGHT_DIRECTIONAL;
            light.Diffuse = {pLight->m_Light.Diffuse.r * 0.5f, pLight->m_Light.Diffuse.g * 0.5f,
                             pLight->m_Light.Diffuse.b * 0.5f, 0.0f};
            light.Direction = pLight->m_Light.Direction;
            light.Attenuation0 = 1.0f;
            // A darkened thing's sky entries carry indices of the second range, so the
            // full-strength lights that other things use are not overwritten.
            SetDeviceLight(nIndex, light);
            CacheDeviceLight(nIndex, light);
        }
    *ppCache = m_aDeviceCache.empty() ? nullptr : m_aDeviceCache.data();
    return pRecord;
}

// Does nothing until the model manager and its queue exist. The queue keeps a plain pointer, so
// the destructor has to take it back.
void CLightManager::SetModelLightTable(bool bSet)
{
    if (g_pModelManager != nullptr && g_pModelManager->GetDrawQueue() != nullptr)
        g_pModelManager->GetDrawQueue()->SetLightTable(bSet ? this : nullptr);
}

int CLightManager::GetLightsForOwner(const CModelOwner* pOwner, CVector3& vAmbient, int32_t* pnLights,
                                     int nMax) const
{
    vAmbient = CVector3(AmbientLevel(0), AmbientLevel(1), AmbientLevel(2));
    // Model owners that stand in the world are things; others have no record.
    const auto* pThing = dynamic_cast<const CThing*>(pOwner);
    const SThingLightRecord* pRecord = pThing != nullptr ? GetRecord(pThing) : nullptr;
    if (pRecord == nullptr)
        return 0;
    // The entries are sorted in a copy, as the method is const and the record's own order decides
    // ties.
    SThingLightRecord::SEntry aEntries[8];
    const int nCount = std::clamp(pRecord->m_nCount, 0, 8);
    std::copy(pRecord->m_aEntries, pRecord->m_aEntries + nCount, aEntries);
    // Strongest first, equal weights in record order. An insertion sort of at most eight entries:
    // this runs for every model drawn, and std::stable_sort asks the heap for a buffer each time.
    for (int i = 1; i < nCount; ++i)
    {
        const SThingLightRecord::SEntry entry = aEntries[i];
        int j = i;
        // The strict comparison stops at an equal weight, which keeps equal entries in their
        // order.
        for (; j > 0 && std::fabs(aEntries[j - 1].m_fWeight) < std::fabs(entry.m_fWeight); --j)
            aEntries[j] = aEntries[j - 1];
        aEntries[j] = entry;
    }
    int nOut = 0;
    // An entry without a usable light takes up none of the nMax places. The GetLight call also
    // refreshes the light's table entry.
    for (int i = 0; i < nCount && nOut < nMax; ++i)
        if (GetLight(aEntries[i].m_nIndex) != nullptr)
            pnLights[nOut++] = aEntries[i].m_nIndex;
    return nOut;
}

// Rewrites the table entry from the light's present state on each call, so an earlier pointer for
// the same index sees the new values. Null if the slot is empty or the index lies past the table.
const SModelLight* CLightManager::GetLight(int32_t nIndex) const
{
    const CLightSource* pSource = GetLightSource(nIndex);
    // The table is sized outside the draw (CollectVisibleLights), so that the pointers handed out
    // during one draw stay valid.
    if (pSource == nullptr || nIndex >= static_cast<int32_t>(m_aModelLights.size()))
        return nullptr;
    const D3DLIGHT9& l = pSource->m_Light;
    // Indices in the second sky range mean half strength. The two indices of a sky light have
    // separate table entries, so a darkened and a fully lit thing can use it in the same draw.
    const float fScale = nIndex >= SKY_LIGHTS && nIndex < FIRST_EFFECT_INDEX ? 0.5f : 1.0f;
    SModelLight& light = m_aModelLights[nIndex];
    light.m_nKind = l.Type == D3DLIGHT_DIRECTIONAL ? SModelLight::lkDIRECTIONAL : SModelLight::lkPOINT;
    light.m_vColor = CVector3(l.Diffuse.r, l.Diffuse.g, l.Diffuse.b) * fScale;
    light.m_vPosition = CVector3(l.Position.x, l.Position.y, l.Position.z);
    light.m_vDirection = CVector3(l.Direction.x, l.Direction.y, l.Direction.z);
    light.m_fRange = l.Range;
    return &light;
}

void CLightManager::EndFrame()
{
    m_pLitThing = nullptr;
    // Unlike 0, which means a frame without sky light, -1 means Render has not run yet.
    m_nSkyCandidates = -1;
    // Gives all records back at once; the memory stays for the next frame.
    m_nRecords = 0;
}

bool CLightManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    // Both values are read into locals, so a failed read or a rejected file leaves the manager as
    // it was.
    int32_t nDepth = m_nTreeDepth;
    int32_t nLights = m_nLights;
    if (!file.SaveLoadInt(nDepth, bSave) || !file.SaveLoadInt(nLights, bSave))
        return false;
    if (bSave)
    {
        m_nSavedLights = nLights;
        return true;
    }
    // The count holds the sky lights, which the load makes again, and the effect lights, each a
    // 124-byte record of the effects that follow; a count those bytes cannot hold, or a tree
    // deeper than a grid coordinate has bits, is not a saved game's.
    if (nDepth < -1 || nDepth > 30 || nLights < 0 ||
        (file.GetRemaining() >= 0 && nLights - SKY_LIGHTS > file.GetRemaining() / 124))
        return false;
    m_nTreeDepth = nDepth;
    m_nSavedLights = nLights;
    CreateSkyLights(0);
    return true;
}
