/*
 * Owns the vertex and index buffers that effects are drawn from, sets the device's blend states
 * for them, and works out how far effects should be thinned out under load. Init reads the
 * switches and the quality, binds the switches to the console and makes the buffers; the
 * destructor undoes the last two. Between two calls of Update the particle count, apparent size
 * and system update count describe the current load; Update turns them into factors and then
 * clears them. The particle vertex buffer is shared as a ring, with m_nParticleVBUsed as its fill
 * mark.
 */
#include "effects/CFireManager.h"

#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "effects/FireVertex.h"
#include "render/D3DWrapper.h"
#include "render/VertexRing.h"
#include "sky/CSkyBuffers.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace
{
// Quad q of the particle buffer is the two triangles (a, a+1, a+3) and (a+3, a+1, a+2) of its
// four vertices from a = 4q.
void FillParticleIndices(uint16_t* pIndices)
{
    // Quad 2 starts at vertex 8 and writes entries 12 to 17 as 8, 9, 11, 11, 9, 10. Indices are 16
    // bits wide, so PARTICLE_QUADS may not exceed 16384 or the vertex numbers would wrap.
    for (uint32_t q = 0; q < CFireManager::PARTICLE_QUADS; ++q)
    {
        const uint16_t a = static_cast<uint16_t>(4 * q);
        uint16_t* p = pIndices + 6 * q;
        p[0] = a;
        p[1] = static_cast<uint16_t>(a + 1);
        p[2] = static_cast<uint16_t>(a + 3);
        p[3] = static_cast<uint16_t>(a + 3);
        p[4] = static_cast<uint16_t>(a + 1);
        p[5] = static_cast<uint16_t>(a + 2);
    }
}

// Group g of the lightning buffer: a fan of three triangles over its seven vertices from b = 7g.
void FillLightningIndices(uint16_t* pIndices)
{
    // The pattern is one separate triangle (0, 1, 2) and a quad of vertices 3 to 6 split into (3,
    // 4, 6) and (6, 4, 5). Group 1 adds 7 to each entry and gives 7, 8, 9, 10, 11, 13, 13, 11, 12.
    static constexpr uint16_t s_aPattern[9] = {0, 1, 2, 3, 4, 6, 6, 4, 5};
    for (uint32_t g = 0; g < CFireManager::LIGHTNING_GROUPS; ++g)
        for (int i = 0; i < 9; ++i)
            pIndices[9 * g + i] = static_cast<uint16_t>(7 * g + s_aPattern[i]);
}

bool FillIndexBuffer(IDirect3DIndexBuffer9* pBuffer, void (*pfnFill)(uint16_t*))
{
    // Offset 0 with size 0 locks the whole buffer, so the fill function must write within the size
    // the buffer was created with.
    void* pData = nullptr;
    if (FAILED(pBuffer->Lock(0, 0, &pData, D3DLOCK_DISCARD)) || pData == nullptr)
        return false;
    pfnFill(static_cast<uint16_t*>(pData));
    return SUCCEEDED(pBuffer->Unlock());
}

IDirect3DDevice9* GetDevice()
{
    return GetSkyDevice();
}

bool ReadSwitch(CSettings* pSettings, const char* pszKey, bool bDefault)
{
    return pSettings != nullptr ? pSettings->GetBool(pszKey, bDefault) : bDefault;
}
} // namespace

int32_t ClampEffectsQuality(int32_t nQuality)
{
    // The result indexes the three-row limit tables in Update, so it has to stay within 0 to 2.
    return std::clamp(nQuality, 0, 2);
}

// Touches no device: the buffers stay null until Init. The factors set here hold until the first
// Update replaces them.
CFireManager::CFireManager()
    : m_fDensityFactor(1.0f), m_nParticles(0), m_fApparentSize(0.0f), m_fSimplify(1.0f),
      m_fMeanParticles(1.0f), m_nSystemUpdates(0), m_bDepthBias(false), m_bDrawFX(true),
      m_pParticleVB(nullptr), m_pParticleIB(nullptr), m_nParticleVBUsed(0), m_pLightningVB(nullptr),
      m_pLightningIB(nullptr), m_pTrailVB(nullptr), m_bDrawLightningInfo(false), m_bDrawFXSources(false),
      m_bDrawParticlesFactors(false), m_bDrawFXNames(false), m_nQuality(1), m_pConsole(nullptr),
      m_bBufferFailureReported(false)
{
}

CFireManager::~CFireManager()
{
    ReleaseBuffers();
    // The application's console may be gone before the world: only a console still there is asked.
    if (m_pConsole == nullptr || g_pConsole != m_pConsole)
        return;
    // Only the entries bound to this manager's switches: another world's may have come first.
    const void* apSwitches[] = {&m_bDrawLightningInfo, &m_bDrawFX, &m_bDrawFXSources,
                                &m_bDrawParticlesFactors, &m_bDrawFXNames};
    for (const char* pszName :
         {"DrawLightningInfo", "DrawFX", "DrawFXSources", "DrawParticlesFactors", "DrawFXNames"})
    {
        // The entry is looked up by name but removed only if it points into this object. Left
        // behind, it would let the console write to a destroyed manager; removed on the name
        // alone, it could take away another manager's switch.
        const SConsoleEntry* pEntry = m_pConsole->FindEntry(pszName);
        if (pEntry != nullptr &&
            std::find(std::begin(apSwitches), std::end(apSwitches), pEntry->m_pBound) != std::end(apSwitches))
            m_pConsole->RemoveEntry(pszName);
    }
}

void CFireManager::Init(CSettings* pSettings, CConsole* pConsole)
{
    m_bDrawLightningInfo = ReadSwitch(pSettings, "Debug/DrawLightningInfo", false);
    m_bDrawFX = ReadSwitch(pSettings, "Debug/DrawFX", true);
    m_bDrawFXSources = ReadSwitch(pSettings, "Debug/DrawFXSources", false);
    m_bDrawParticlesFactors = ReadSwitch(pSettings, "Debug/DrawParticlesFactors", false);
    m_bDrawFXNames = ReadSwitch(pSettings, "Debug/DrawFXNames", false);
    ReadQualitySetting(pSettings);
    // Kept so that the destructor can compare it with g_pConsole before using it. The console
    // holds the addresses of the members below, so the manager must stay at one address while they
    // are registered.
    m_pConsole = pConsole;
    if (pConsole != nullptr)
    {
        pConsole->AddVariable(CONSOLE_BOOL, "DrawLightningInfo", &m_bDrawLightningInfo, false, nullptr,
                              nullptr, false);
        pConsole->AddVariable(CONSOLE_BOOL, "DrawFX", &m_bDrawFX, false, nullptr, nullptr, false);
        pConsole->AddVariable(CONSOLE_BOOL, "DrawFXSources", &m_bDrawFXSources, false, nullptr, nullptr,
                              false);
        pConsole->AddVariable(CONSOLE_BOOL, "DrawParticlesFactors", &m_bDrawParticlesFactors, false, nullptr,
                              nullptr, false);
        pConsole->AddVariable(CONSOLE_BOOL, "DrawFXNames", &m_bDrawFXNames, false, nullptr, nullptr, false);
    }
    D3DWrapper* pWrapper = GetSkyWrapper();
    m_bDepthBias = pWrapper != nullptr && (pWrapper->m_Caps.RasterCaps & D3DPRASTERCAPS_DEPTHBIAS) != 0;
    CreateBuffers();
}

void CFireManager::ReadQualitySetting(CSettings* pSettings)
{
    // Without settings the middle quality, 1, is used.
    m_nQuality =
        ClampEffectsQuality(pSettings != nullptr ? pSettings->GetInt("Options/Video/EffectsQuality", 1) : 1);
}

bool CFireManager::HasBuffers() const
{
    return m_pParticleVB != nullptr && m_pParticleIB != nullptr && m_pLightningVB != nullptr &&
           m_pLightningIB != nullptr && m_pTrailVB != nullptr;
}

// Makes the buffers and returns true only if all of them are ready. A failed call can leave some
// made and others null, which HasBuffers detects.
bool CFireManager::CreateBuffers()
{
    if (GetDevice() == nullptr)
        return false;
    m_nParticleVBUsed = 0;
    // Noted before creation, so that only an index buffer made by this call is filled below; one
    // that already existed keeps its contents.
    const bool bParticleIB = m_pParticleIB != nullptr;
    const bool bLightningIB = m_pLightningIB != nullptr;
    bool bMade =
        CreateSkyVertexBuffer(PARTICLE_VERTICES * sizeof(SFireVertex), FIRE_VERTEX_FVF, &m_pParticleVB);
    // The call stands before "&& bMade" so that it runs even after an earlier failure; the other
    // way round, one failed buffer would stop the rest from being tried.
    bMade = CreateSkyIndexBuffer(PARTICLE_INDICES * sizeof(uint16_t), &m_pParticleIB) && bMade;
    bMade =
        CreateSkyVertexBuffer(LIGHTNING_VERTICES * sizeof(SFireVertex), FIRE_VERTEX_FVF, &m_pLightningVB) &&
        bMade;
    bMade = CreateSkyIndexBuffer(LIGHTNING_INDICES * sizeof(uint16_t), &m_pLightningIB) && bMade;
    bMade =
        CreateSkyVertexBuffer(TRAIL_VERTICES * sizeof(SFireVertex), FIRE_VERTEX_FVF, &m_pTrailVB) && bMade;
    // An index buffer that cannot be filled is as good as none.
    if (!bParticleIB && m_pParticleIB != nullptr && !FillIndexBuffer(m_pParticleIB, FillParticleIndices))
    {
        ReleaseSkyBuffer(&m_pParticleIB);
        bMade = false;
    }
    if (!bLightningIB && m_pLightningIB != nullptr && !FillIndexBuffer(m_pLightningIB, FillLightningIndices))
    {
        ReleaseSkyBuffer(&m_pLightningIB);
        bMade = false;
    }
    // The message is printed once per manager, however often creation is retried. With no console
    // the flag stays clear, so a later failure can still be reported.
    if (!bMade && !m_bBufferFailureReported && g_pConsole != nullptr)
    {
        m_bBufferFailureReported = true;
        g_pConsole->Print("Effects: the device could not make the effect buffers; effects are not drawn");
    }
    return bMade;
}

void CFireManager::ReleaseBuffers()
{
    ReleaseSkyBuffer(&m_pParticleVB);
    ReleaseSkyBuffer(&m_pParticleIB);
    ReleaseSkyBuffer(&m_pLightningVB);
    ReleaseSkyBuffer(&m_pLightningIB);
    ReleaseSkyBuffer(&m_pTrailVB);
    // The mark is a position in the buffer just released and means nothing for the next one.
    m_nParticleVBUsed = 0;
}

SFireVertex* CFireManager::ReserveVertices(uint32_t nVertices, uint32_t* pnFirstVertex)
{
    // On failure the result is null and *pnFirstVertex is left as it was, so the caller must test
    // the pointer before using the index.
    uint32_t nFirst = 0, dwFlags = 0;
    void* pData = LockVertexRing(m_pParticleVB, m_nParticleVBUsed, PARTICLE_VERTICES, nVertices,
                                 sizeof(SFireVertex), nFirst, dwFlags);
    if (pData == nullptr)
        return nullptr;
    if (pnFirstVertex != nullptr)
        *pnFirstVertex = nFirst;
    return static_cast<SFireVertex*>(pData);
}

void CFireManager::ReturnVertices(uint32_t nVertices)
{
    // Moves the fill mark back, so it suits only the unused tail of the latest reservation: after
    // reserving 400 and writing 360, return 40. The minimum keeps the unsigned mark from wrapping
    // below zero.
    m_nParticleVBUsed -= std::min(nVertices, m_nParticleVBUsed);
}

void CFireManager::SetBlending(uint32_t dwCode)
{
    IDirect3DDevice9* pDevice = GetDevice();
    if (pDevice == nullptr)
        return;
    // These starting values are ordinary alpha blending with unscaled colour; the cases below
    // change only what differs.
    uint32_t dwDestBlend = D3DBLEND_INVSRCALPHA;
    uint32_t dwColorOp = D3DTOP_MODULATE;
    uint32_t dwAlphaOp = D3DTOP_MODULATE;
    switch (dwCode)
    {
    case MakeBlendCode('P', 'a', 'r', 't'):
    case MakeBlendCode('T', 'r', 'a', 'i'):
    case MakeBlendCode('S', 'c', 'o', 'r'):
    case MakeBlendCode('P', 'r', 't', 'X'):
        break;
    case MakeBlendCode('P', 'r', 't', '2'):
        dwColorOp = D3DTOP_MODULATE2X;
        break;
    case MakeBlendCode('P', 'r', 't', '4'):
        dwColorOp = D3DTOP_MODULATE4X;
        break;
    // A destination factor of ONE adds the effect to the picture instead of covering it, so the
    // "Lig" codes can only brighten.
    case MakeBlendCode('L', 'i', 'g', '0'):
        dwDestBlend = D3DBLEND_ONE;
        break;
    case MakeBlendCode('L', 'i', 'g', '2'):
        dwDestBlend = D3DBLEND_ONE;
        dwColorOp = D3DTOP_MODULATE2X;
        break;
    // The digit is not the colour factor: "Lig1" multiplies by four, while "Lig2" multiplies by
    // two.
    case MakeBlendCode('L', 'i', 'g', '1'):
        dwDestBlend = D3DBLEND_ONE;
        dwColorOp = D3DTOP_MODULATE4X;
        break;
    // Colour as for "Lig1", but alpha comes from the stage's first argument alone instead of the
    // product of both.
    case MakeBlendCode('L', 'i', 'g', 'h'):
        dwDestBlend = D3DBLEND_ONE;
        dwColorOp = D3DTOP_MODULATE4X;
        dwAlphaOp = D3DTOP_SELECTARG1;
        break;
    default:
        // An unknown code changes no state, so drawing goes on with whatever blending was set
        // before.
        return;
    }
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pDevice->SetRenderState(D3DRS_DESTBLEND, dwDestBlend);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, dwColorOp);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, dwAlphaOp);
}

void CFireManager::ResetBlending()
{
    IDirect3DDevice9* pDevice = GetDevice();
    if (pDevice == nullptr)
        return;
    // ONE and ZERO make the source replace the destination. Like SetBlending, this leaves the
    // switch that enables alpha blending alone.
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

void CFireManager::Update()
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    // Drawn before the recalculation, so the text pairs the load counted since the last call with
    // the factors worked out in that call.
    if (m_bDrawParticlesFactors && pWrapper != nullptr)
    {
        char szText[128];
        snprintf(szText, sizeof(szText), "FireMan:: N=%4i, FN=%2.3f; A=%2.3f, FA=%2.3f", m_nParticles,
                 static_cast<double>(m_fDensityFactor), static_cast<double>(m_fApparentSize),
                 static_cast<double>(m_fSimplify));
        pWrapper->DrawDebugText(300, 200, 0xFFFF0000, szText);
    }
    static constexpr float s_aCountLimits[3][2] = {{750.0f, 1000.0f}, {1500.0f, 2000.0f}, {3000.0f, 4000.0f}};
    static constexpr float s_aSizeLimits[3][2] = {{15.0f, 150.0f}, {100.0f, 500.0f}, {500.0f, 1000.0f}};
    const int nQuality = ClampEffectsQuality(m_nQuality);
    const float fLow = s_aCountLimits[nQuality][0];
    const float fHigh = s_aCountLimits[nQuality][1];
    const float fParticles = static_cast<float>(m_nParticles);
    // Density falls linearly from 1 to 0.2 between the two limits. At quality 1, 1750 particles
    // lie halfway between 1500 and 2000 and give 1 - 0.8 * 250 / 500 = 0.6.
    if (fParticles <= fLow)
        m_fDensityFactor = 1.0f;
    else if (fParticles >= fHigh)
        m_fDensityFactor = 0.2f;
    else
        m_fDensityFactor = 1.0f - 0.8f * (fParticles - fLow) / (fHigh - fLow);

    // The size limits are meant for 800 by 600 and scale inversely with the pixel count: 1600 by
    // 1200 gives 0.25, so 100 and 500 become 25 and 125. A size of zero or UINT32_MAX is ignored,
    // which also avoids a division by zero.
    float fScale = 1.0f;
    if (pWrapper != nullptr && pWrapper->m_nWidth != 0 && pWrapper->m_nHeight != 0 &&
        pWrapper->m_nWidth != UINT32_MAX && pWrapper->m_nHeight != UINT32_MAX)
        fScale = 800.0f / static_cast<float>(pWrapper->m_nWidth) * 600.0f /
                 static_cast<float>(pWrapper->m_nHeight);
    const float fFrom = s_aSizeLimits[nQuality][0] * fScale;
    const float fTo = s_aSizeLimits[nQuality][1] * fScale;
    // Rises from 0 to 0.9 between the scaled limits. At quality 1 and scale 1, a size of 300 gives
    // 0.9 * 200 / 400 = 0.45.
    if (m_fApparentSize <= fFrom)
        m_fSimplify = 0.0f;
    else if (m_fApparentSize >= fTo)
        m_fSimplify = 0.9f;
    else
        m_fSimplify = 0.9f * (m_fApparentSize - fFrom) / (fTo - fFrom);

    // 600 particles over 30 system updates give 21. With no updates the result is 1, which avoids
    // dividing by zero.
    m_fMeanParticles = m_nSystemUpdates > 0
                           ? static_cast<float>(m_nParticles) / static_cast<float>(m_nSystemUpdates) + 1.0f
                           : 1.0f;
    // Cleared last, because everything above reads these totals.
    m_nParticles = 0;
    m_fApparentSize = 0.0f;
    m_nSystemUpdates = 0;
}

CFireManager::SSavedFields CFireManager::TakeSavedFields() const
{
    // The values are matched by position, so their order has to follow the member order of
    // SSavedFields.
    return {m_fDensityFactor, m_nParticles, m_fApparentSize, m_fSimplify, m_fMeanParticles};
}

void CFireManager::GiveSavedFields(const SSavedFields& fields)
{
    // m_nSystemUpdates is not among the saved fields and keeps its current value.
    m_fDensityFactor = fields.m_fDensityFactor;
    m_nParticles = fields.m_nParticles;
    m_fApparentSize = fields.m_fApparentSize;
    m_fSimplify = fields.m_fSimplify;
    m_fMeanParticles = fields.m_fMeanParticles;
}

bool CFireManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    // The order of this chain is the record's layout, and it stops at the first failure. Values
    // load straight into the members, so a failed load can leave some of them changed; a caller
    // can put them back with fields taken beforehand through TakeSavedFields.
    return file.SaveLoadMarker("CFireManagerStart", bSave) && file.SaveLoadValue(m_fDensityFactor, bSave) &&
           file.SaveLoadInt(m_nParticles, bSave) && file.SaveLoadValue(m_fApparentSize, bSave) &&
           file.SaveLoadValue(m_fSimplify, bSave) && file.SaveLoadValue(m_fMeanParticles, bSave) &&
           file.SaveLoadMarker("CFireManagerEnd", bSave);
}
