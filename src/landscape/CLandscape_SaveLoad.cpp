/*
 * Moves a loaded terrain to and from two places: a saved game, through SaveLoad, and an in-memory
 * CLandscapeData, through StoreToSnapshot and RestoreFromSnapshot. A saved game holds the area's
 * name, a few parameters, the heights and the layer data, and the rest is read again from the
 * area's files. A snapshot takes over the live data itself, leaving the landscape unloaded until
 * it is restored. In each case the scales and grid size are set before RecomputeParameters brings
 * the derived values into line.
 */
#include "core/CBinaryFile.h"
#include "core/PlainName.h"
#include "landscape/CErrorMap.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/CLandscape.h"
#include "landscape/CLandscapeData.h"
#include "landscape/CTerrainLayerHost.h"
#include "landscape/CTileCache.h"
#include "landscape/LandFile.h"
#include "landscape/TerrainParameters.h"
#include "platform/FileSystem.h"

#include <cmath>
#include <string>

namespace
{
const char* const AREAS_FOLDER = "Data/Areas/";

// Zero, negative, infinite and NaN values are all refused, as a scale also has to have a usable
// inverse.
bool IsScale(float f)
{
    return std::isfinite(f) && f > 0.0f;
}
} // namespace

// The tile cache is created here because both snapshot functions use it without a null check; the
// height and error arrays start empty.
CLandscapeData::CLandscapeData()
    : m_nGridCells(0), m_fGridScale(1.0f), m_fInvGridScale(1.0f), m_fHeightScale(0.01f),
      m_fInvHeightScale(100.0f), m_fGridEpsilon(0.0f), m_fHeightEpsilon(0.0f), m_fWidth(0.0f),
      m_fHeight(0.0f), m_fInvSize(0.0f), m_fInnerLimit(0.0f), m_pHeights(nullptr), m_nHeightCells(0),
      m_nHeightSide(0), m_nHeightLevels(0), m_fErrorScale1(1.0f), m_pErrorCodes(nullptr), m_nErrorCells(0),
      m_nErrorSide(0), m_fErrorScale0(0.0f), m_fTolerance(0.011f), m_pTileCache(new CTileCache),
      m_pLightmaps(nullptr), m_pMorphManager(nullptr), m_pBitmapMorphManager(nullptr),
      m_pMorphScheduler(nullptr), m_nStageA(-1), m_nStageB(-1), m_dwStageBlend(0), m_fStageBlend(-1.0f),
      m_nSaveCount(-1)
{
}

CLandscapeData::~CLandscapeData()
{
    delete[] m_pHeights;
    delete[] m_pErrorCodes;
    delete m_pTileCache;
    // The layer host does the deleting of lightmaps and morphs. A restore clears the three morph
    // pointers, so a snapshot destroyed later does not delete morphs the live landscape has taken
    // back.
    if (CTerrainLayerHost* pLayers = g_LandscapeLinks.pLayerHost)
    {
        pLayers->DeleteParkedLightmaps(m_pLightmaps);
        pLayers->DeleteMorphs(m_pMorphManager, m_pBitmapMorphManager, m_pMorphScheduler);
    }
}

CStr CLandscape::GetAreaName() const
{
    return m_strLandFile.GetFileTitle();
}

bool CLandscape::SetAreaPaths(const CStr& strArea)
{
    // On loading, the name comes from the saved game, so it is checked before it becomes part of a
    // path.
    if (!IsPlainName(strArea.GetString()))
        return false;
    const std::string sBase = std::string(AREAS_FOLDER) + strArea.GetString() + "/" + strArea.GetString();
    if (!Platform::FileExists(sBase + ".are"))
        return false;
    m_strLandFile = (sBase + ".land").c_str();
    m_strHeightMapFile = (sBase + "-HM.tga").c_str();
    return true;
}

// One routine serves both directions, so the order of the calls is the file format: a value added
// or moved here changes what older saves are read as. A failed load can return false with the area
// already loaded.
bool CLandscape::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (bSave && !m_bLoaded)
        return false;
    // Only the area's name is stored: the files read on loading always come from the areas folder,
    // whatever the saved game says.
    CStr strArea = bSave ? GetAreaName() : CStr();
    if (!file.SaveLoadMarker("Landscape", bSave) || !file.SaveLoadString(strArea, bSave))
        return false;
    // The area has to be loaded first: the saved parameters, heights and layers then replace what
    // its files gave.
    if (!bSave && (!SetAreaPaths(strArea) || !LoadArea(false, true)))
        return false;
    // These locals are the source when saving and the target when loading, so loaded values reach
    // the landscape only after the checks below.
    float afScales[3] = {g_fGridScale, g_fHeightScale, g_fTolerance};
    int32_t anStages[2] = {m_nStageA, m_nStageB};
    uint32_t dwBlend = m_dwStageBlend;
    float fBlend = m_fStageBlend;
    if (!file.SaveLoadValue(afScales, bSave) || !file.SaveLoadValue(anStages, bSave) ||
        !file.SaveLoadValue(dwBlend, bSave) || !file.SaveLoadValue(fBlend, bSave))
        return false;
    if (!bSave)
    {
        // A stage of -1 is allowed, anything lower is not. The tolerance need only be finite.
        if (!IsScale(afScales[0]) || !IsScale(afScales[1]) || !std::isfinite(afScales[2]) ||
            anStages[0] < -1 || anStages[1] < -1 || !std::isfinite(fBlend))
            return false;
        g_fGridScale = afScales[0];
        g_fHeightScale = afScales[1];
        g_fTolerance = afScales[2];
        m_nStageA = anStages[0];
        m_nStageB = anStages[1];
        m_dwStageBlend = dwBlend;
        m_fStageBlend = fBlend;
        RecomputeParameters();
    }
    // The saved heights never hold the running height morphs' partial deltas: the morphs come out
    // around the heights and are stored after them, and go back in whether or not the save worked.
    CTerrainLayerHost* pLayers = g_LandscapeLinks.pLayerHost;
    if (bSave && pLayers != nullptr)
        pLayers->RemoveHeightMorphsForSave(*this);
    // The layers are skipped once the heights have failed.
    bool bResult = g_HeightField.SaveLoad(file, bSave, g_LandHeader.m_nPageLevel) &&
                   (pLayers == nullptr || pLayers->SaveLoad(*this, file, bSave));
    if (pLayers != nullptr)
        pLayers->ReapplyHeightMorphs(*this, bSave, bResult);
    if (!bResult)
        return false;
    // Every third save lets the tile textures go, so that video memory does not creep up.
    if (bSave && ++m_nSaveCount % 3 == 0)
        g_TileCache.ReleasePool();
    return true;
}

// Does nothing without a loaded terrain, so a snapshot is never overwritten with an empty one.
// Plain values are copied, while the heights, pyramid, error map, tiles and morphs change hands.
void CLandscape::StoreToSnapshot(CLandscapeData* pData)
{
    if (pData == nullptr || !m_bLoaded)
        return;
    CLandscapeData& data = *pData;
    data.m_strLandFile = m_strLandFile;
    data.m_strHeightMapFile = m_strHeightMapFile;
    data.m_nGridCells = g_nGridCells;
    data.m_fGridScale = g_fGridScale;
    data.m_fInvGridScale = g_fInvGridScale;
    data.m_fHeightScale = g_fHeightScale;
    data.m_fInvHeightScale = g_fInvHeightScale;
    data.m_fGridEpsilon = g_fGridEpsilon;
    data.m_fHeightEpsilon = g_fHeightEpsilon;
    data.m_fWidth = m_fWidth;
    data.m_fHeight = m_fHeight;
    data.m_fInvSize = m_fInvSize;
    data.m_fInnerLimit = m_fInnerLimit;
    data.m_Header = g_LandHeader;
    g_HeightField.MoveToSnapshot(data);
    g_HeightPyramid.MoveTo(data.m_Pyramid);
    g_ErrorMap.MoveToSnapshot(data);
    data.m_fTolerance = g_fTolerance;
    g_TileCache.MoveTo(*data.m_pTileCache);
    if (CTerrainLayerHost* pLayers = g_LandscapeLinks.pLayerHost)
        pLayers->ParkLightmaps(data.m_pLightmaps);
    data.m_pMorphManager = m_pMorphManager;
    data.m_pBitmapMorphManager = m_pBitmapMorphManager;
    data.m_pMorphScheduler = m_pMorphScheduler;
    // The snapshot holds the morphs now; keeping the pointers here as well would give them two
    // owners.
    m_pMorphManager = nullptr;
    m_pBitmapMorphManager = nullptr;
    m_pMorphScheduler = nullptr;
    data.m_nStageA = m_nStageA;
    data.m_nStageB = m_nStageB;
    data.m_dwStageBlend = m_dwStageBlend;
    data.m_fStageBlend = m_fStageBlend;
    data.m_nSaveCount = m_nSaveCount;
    m_nSaveCount = 0;
    m_bLoaded = 0;
    // Parked: the map has no size until the terrain comes back.
    g_nGridCells = 0;
    // The snapshot already has its own copies of the sizes and scales, so recomputing for an empty
    // map cannot alter them.
    RecomputeParameters();
}

// A null or empty snapshot returns before FreeData, leaving the current terrain alone. The inverse
// scales, epsilons and map sizes are not copied back but left to RecomputeParameters, which
// therefore has to follow the grid size and scales.
void CLandscape::RestoreFromSnapshot(CLandscapeData* pData)
{
    if (pData == nullptr || !pData->IsFull())
        return;
    FreeData();
    CLandscapeData& data = *pData;
    m_strLandFile = data.m_strLandFile;
    m_strHeightMapFile = data.m_strHeightMapFile;
    g_nGridCells = data.m_nGridCells;
    g_fGridScale = data.m_fGridScale;
    g_fHeightScale = data.m_fHeightScale;
    g_LandHeader = data.m_Header;
    g_HeightField.MoveFromSnapshot(data);
    g_HeightPyramid.MoveFrom(data.m_Pyramid);
    g_ErrorMap.MoveFromSnapshot(data);
    g_fTolerance = data.m_fTolerance;
    data.m_pTileCache->MoveTo(g_TileCache);
    if (CTerrainLayerHost* pLayers = g_LandscapeLinks.pLayerHost)
        pLayers->RestoreLightmaps(data.m_pLightmaps);
    m_pMorphManager = data.m_pMorphManager;
    m_pBitmapMorphManager = data.m_pBitmapMorphManager;
    m_pMorphScheduler = data.m_pMorphScheduler;
    data.m_pMorphManager = nullptr;
    data.m_pBitmapMorphManager = nullptr;
    data.m_pMorphScheduler = nullptr;
    m_nStageA = data.m_nStageA;
    m_nStageB = data.m_nStageB;
    m_dwStageBlend = data.m_dwStageBlend;
    m_fStageBlend = data.m_fStageBlend;
    RecomputeParameters();
    m_nSaveCount = data.m_nSaveCount;
    // Set last, when everything is back in place: Tessellate, saving and StoreToSnapshot all
    // refuse to work without it.
    m_bLoaded = 1;
}
