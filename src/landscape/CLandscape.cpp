/*
 * Sets up the terrain object, takes in an area's scales and derives from them the map size, its
 * inverses and the split distances. Reading an area runs in three steps: defaults, then the
 * parameter lines, then one recomputation, and the derived values are out of date between the last
 * two. The scales are program-wide, while the derived sizes are members. Camera and layer services
 * are reached through g_LandscapeLinks, and each link is tested for null before use.
 */
#include "landscape/CLandscape.h"

#include "core/CConsole.h"
#include "core/CParamFile.h"
#include "core/Math.h"
#include "landscape/CErrorMap.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/CTerrainLayerHost.h"
#include "landscape/LandFile.h"
#include "landscape/TerrainMesh.h"
#include "landscape/TerrainParameters.h"
#include "render/LandscapeViewScale.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

SLandscapeLinks g_LandscapeLinks;

namespace
{
constexpr float DEFAULT_FIELD_OF_VIEW = 90.0f;
} // namespace

CLandscape::CLandscape()
    : m_pMorphManager(nullptr), m_pBitmapMorphManager(nullptr), m_pMorphScheduler(nullptr), m_bLoaded(0),
      m_dFillTime(-1.0), m_bDrawMesh(0), m_bDrawTextureCache(0), m_bDrawTextureLevels(0), m_fWidth(0.0f),
      m_fHeight(0.0f), m_fInvWidth(0.0f), m_fInvHeight(0.0f), m_fInvSize(0.0f), m_fInnerLimit(0.0f),
      m_fCameraZoom(-1.0f), m_pPositionBuffer(nullptr), m_bPositionBufferLocked(0),
      m_pTransformedBuffer(nullptr), m_bSingleTexture(0), m_pDiffuseBuffer(nullptr), m_bUseDiffuseBuffer(0),
      m_pIndexBuffer(nullptr), m_nPositionCapacity(TERRAIN_INITIAL_VERTICES),
      m_nIndexCapacity(TERRAIN_INITIAL_INDICES), m_nStageA(-1), m_nStageB(-1), m_dwStageBlend(0),
      m_fStageBlend(0.0f), m_nTextureLayers(-1), m_nTextureStages(-1), m_nSaveCount(0), m_pConsole(nullptr),
      m_pSettings(nullptr), m_pDevice(nullptr), m_bMeshLimitsReported(false), m_pfnGroundPass(nullptr),
      m_pGroundPassUser(nullptr)
{
    // The program-wide parameters are reset first because RecomputeParameters derives this
    // object's sizes from them. It also replaces the zeros and the zoom of -1 set above.
    ResetTerrainParameters();
    RecomputeParameters();
}

CLandscape::~CLandscape()
{
    FreeData();
    OnDeviceLost();
    CTerrainLayerHost* pLayers = g_LandscapeLinks.pLayerHost;
    // Init passed these settings to the layer host, so it is told to drop them when this object
    // goes.
    if (m_pSettings != nullptr && pLayers != nullptr)
        pLayers->ForgetSettings(m_pSettings);
}

void CLandscape::Init(CConsole* pConsole, CSettings* pSettings)
{
    m_pConsole = pConsole;
    m_pSettings = pSettings;
    if (CTerrainLayerHost* pLayers = g_LandscapeLinks.pLayerHost)
        pLayers->InitLightmaps(pSettings);
    if (pConsole != nullptr)
    {
        // The console receives addresses of members, and the commands below receive this object as
        // their context, so it must stay in place for as long as the console can use them.
        pConsole->AddVariable(CONSOLE_BOOL, "DrawLandscapeMesh", &m_bDrawMesh, false, nullptr, nullptr,
                              false);
        pConsole->AddVariable(CONSOLE_BOOL, "DrawLandscapeTextureCache", &m_bDrawTextureCache, false, nullptr,
                              nullptr, false);
        pConsole->AddVariable(CONSOLE_BOOL, "DrawLandscapeTextureLevels", &m_bDrawTextureLevels, false,
                              nullptr, nullptr, false);
        pConsole->AddCommand("RebuildLand", OnRebuildLand, this, false);
        pConsole->AddCommand("MorphSample", OnMorphSample, this, false);
    }
    OnDeviceReset();
}

void CLandscape::OnMorphSample(void*, void* pContext)
{
    if (CTerrainLayerHost* pLayers = g_LandscapeLinks.pLayerHost)
        pLayers->StartSampleMorph(*static_cast<CLandscape*>(pContext));
}

void CLandscape::OnRebuildLand(void*, void* pContext)
{
    CLandscape* pThis = static_cast<CLandscape*>(pContext);
    pThis->FreeData();
    pThis->LoadArea(true, false);
    if (pThis->m_pConsole != nullptr)
        pThis->m_pConsole->Print("Done.\n");
}

void CLandscape::Report(const char* pszFormat, ...) const
{
    // Longer messages are cut to 1023 characters and the closing zero.
    char acText[1024];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(acText, sizeof(acText), pszFormat, args);
    va_end(args);
    DebugTrace("%s", acText);
    if (m_pConsole != nullptr)
        m_pConsole->Print(acText);
}

void CLandscape::ResetParameters()
{
    m_strLandFile.Empty();
    m_strHeightMapFile.Empty();
    ResetTerrainParameters();
    if (CTerrainLayerHost* pLayers = g_LandscapeLinks.pLayerHost)
        pLayers->SetDefaultAreaParameters();
    RecomputeParameters();
}

void CLandscape::ReadAreaParameters(const CParamFile& file)
{
    // Shared by the three reads. Each use comes after GetFloat has succeeded, so a value left from
    // one key is not taken for the next.
    float fValue = 0.0f;
    // A scale of 0 or below (or not a number) would divide by zero in every conversion: such a line
    // is ignored.
    if (file.GetFloat("HScale", fValue) && fValue > 0.0f && std::isfinite(fValue))
        g_fGridScale = fValue;
    // The file gives the vertical scale in steps of 0.05 m: a VScale of 2 makes one height unit
    // 0.1 m.
    if (file.GetFloat("VScale", fValue) && fValue > 0.0f && std::isfinite(fValue))
        g_fHeightScale = fValue * 0.05f;
    // Zero and negative tolerances are accepted, unlike the scales, which are divided by.
    if (file.GetFloat("Tolerance", fValue) && std::isfinite(fValue))
        g_fTolerance = fValue;
    if (CTerrainLayerHost* pLayers = g_LandscapeLinks.pLayerHost)
        pLayers->ReadAreaParameters(file);
}

void CLandscape::OnParametersRead()
{
    RecomputeParameters();
}

void CLandscape::RecomputeParameters()
{
    DeriveTerrainParameters();
    const float fSize = static_cast<float>(g_nGridCells) * g_fGridScale;
    m_fWidth = m_fHeight = fSize;
    // Without cells the size is 0, and the inverses are set to 0 instead of dividing by it. With
    // 512 cells of 2 m the size is 1024 and the inner limit 1023.999.
    m_fInvWidth = m_fInvHeight = g_nGridCells > 0 ? 1.0f / fSize : 0.0f;
    m_fInvSize = g_nGridCells != 0 ? 1.0f / fSize : 0.0f;
    m_fInnerLimit = fSize - 0.001f;
    // A second pair of globals mirrors the scales and goes stale unless this method runs after
    // each change of them.
    g_fLandscapeHScale = g_fGridScale;
    g_fLandscapeVScale = g_fHeightScale;
    m_fCameraZoom = g_LandscapeLinks.pfnGetCameraZoom != nullptr ? g_LandscapeLinks.pfnGetCameraZoom() : 1.0f;
    const float fFieldOfView = g_LandscapeLinks.pfnGetFieldOfView != nullptr
                                   ? g_LandscapeLinks.pfnGetFieldOfView()
                                   : DEFAULT_FIELD_OF_VIEW;
    // The distances depend on zoom and field of view as well as on the terrain, so a change of
    // either calls for another run.
    ComputeSplitDistances(m_fCameraZoom, fFieldOfView);
}

void CLandscape::SetGroundPass(void (*pfnGroundPass)(void*), void* pUser)
{
    m_pfnGroundPass = pfnGroundPass;
    m_pGroundPassUser = pUser;
}

bool CLandscape::CheckPyramid() const
{
    return g_HeightPyramid.CheckConsistency();
}

bool CLandscape::CheckErrorMap() const
{
    return g_ErrorMap.Check(g_LandHeader.m_nPageLevel);
}

int CLandscape::GetGridDepth(float fSize) const
{
    int nCount = 1;
    if (fSize > 0.0f)
    {
        const float fQuotient = m_fWidth / fSize;
        // Converting a float too large for int is undefined, hence the cap. It also lies below
        // 2^30, so the shift further down ends at depth 30 at the latest.
        nCount = fQuotient < 1.0e9f ? static_cast<int>(fQuotient) : 1000000000;
        // A remainder of up to a tenth of a leaf is ignored. With fSize 100, a width of 805 counts
        // 8 leaves and gives depth 3, while 820 counts 9 and gives depth 4.
        if (fSize * 0.1f < m_fWidth - static_cast<float>(nCount) * fSize)
            ++nCount;
    }
    // A map without size counts 0 leaves; it gets depth 0, as does an fSize of 0 or below.
    if (nCount <= 0)
        nCount = 1;
    int nDepth = 0;
    while ((1 << nDepth) < nCount)
        ++nDepth;
    return nDepth;
}
