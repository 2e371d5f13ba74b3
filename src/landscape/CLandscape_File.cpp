#include "landscape/CLandscape.h"

#include "core/CBinaryFile.h"
#include "core/CTgaImage.h"
#include "landscape/CErrorMap.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/CTerrainLayerHost.h"
#include "landscape/CTileCache.h"
#include "landscape/LandFile.h"
#include "landscape/TerrainParameters.h"

#include <algorithm>

bool CLandscape::LoadArea(bool bRebuild, bool bFromSavedGame)
{
    FreeData();
    const CStr strPicture = m_strHeightMapFile.ChangeExtension("tga");
    const CStr strLand = m_strLandFile.ChangeExtension("land");
    CBinaryFile picture, land;
    const bool bPicture =
        !m_strHeightMapFile.IsEmpty() && picture.Open(strPicture.GetString(), CBinaryFile::OPEN_READ);
    const bool bLand = !m_strLandFile.IsEmpty() && land.Open(strLand.GetString(), CBinaryFile::OPEN_READ);
    if (!bPicture && !bLand)
        return false;

    const char* pszReason = "";
    if (bLand && !bRebuild)
    {
        if (!ReadLandFile(land, pszReason))
        {
            Report("Landscape file \"%s\" refused: %s\n", strLand.GetString(), pszReason);
            FreeData();
            return false;
        }
        RecomputeParameters();
    }
    else
    {
        if (!bPicture)
            return false;
        SLandHeader header;
        if (!RebuildFromPicture(picture, header, pszReason))
        {
            Report("Height map \"%s\" cannot be used: %s\n", strPicture.GetString(), pszReason);
            FreeData();
            return false;
        }
        g_LandHeader = header;
        // A saved game never decides which files are written: its terrain stays in memory only.
        land.Close();
        if (!bFromSavedGame && !m_strLandFile.IsEmpty() && !WriteLandFile(strLand.GetString()))
            Report("Landscape file \"%s\" could not be written\n", strLand.GetString());
    }
    m_bLoaded = 1;
    m_nSaveCount = 0;
    // An area without a lightmap file is drawn unlit.
    LoadAreaLightmaps(bFromSavedGame);
    // The ground's texture tiles; an area without a tile file is drawn without them.
    if (!m_strLandFile.IsEmpty())
        g_TileCache.Load(m_strLandFile.ChangeExtension("etl").GetString());
    // The area's morphs start empty.
    if (CTerrainLayerHost* pLayers = g_LandscapeLinks.pLayerHost)
        pLayers->CreateMorphs(*this);
    return true;
}

bool CLandscape::RebuildFromPicture(CBinaryFile& file, SLandHeader& header, const char*& pszReason)
{
    // The terrain is replaced whatever happens: no half of an old one may stay behind a failure.
    g_HeightField.Free();
    g_HeightPyramid.Free();
    g_ErrorMap.Free();
    g_nGridCells = 0;
    CTgaImage picture;
    pszReason = "it is not an uncompressed true-colour or grey TGA picture";
    if (picture.Load(file) != tgaLOADED || !picture.ConvertToGray())
        return false;
    const int32_t nSide = std::min<int32_t>(picture.GetWidth(), picture.GetHeight());
    // 2^k + 1 pixels give 2^k cells with every vertex from the picture; 2^k pixels give 2^k cells
    // with the last row and column repeated; any other size uses the largest power of two below it.
    const auto isPowerOfTwo = [](int32_t n) { return n >= 1 && (n & (n - 1)) == 0; };
    int32_t nCells = 1;
    bool bSquare = false;
    if (isPowerOfTwo(nSide - 1))
        nCells = nSide - 1;
    else if (isPowerOfTwo(nSide))
    {
        nCells = nSide;
        bSquare = true;
    }
    else
        while (nCells * 2 < nSide)
            nCells *= 2;
    const int32_t nLevels = GridLevelsOf(nCells);
    // A 2 x 2 picture would make a terrain of one cell, which has no level at all: the height grid,
    // its pyramid, the tessellation's page level and the reader all need at least level 1 (two
    // cells), so a one-cell file could not even be read back. Three pixels a side is the least.
    pszReason = "it is too small or too large for a terrain (3 to 32769 pixels a side)";
    if (nSide < 3 || nLevels < 0)
        return false;
    pszReason = "there is not enough memory for the terrain";
    g_nGridCells = nCells;
    header.m_nBaseLevel = static_cast<uint16_t>(std::min<int32_t>(header.m_nBaseLevel, nLevels));
    header.m_nSecondLevel = static_cast<uint16_t>(std::min<int32_t>(header.m_nSecondLevel, nLevels));
    header.m_nPageLevel = static_cast<uint16_t>(std::min<int32_t>(header.m_nPageLevel, nLevels));
    if (!g_HeightField.CreateFromPicture(nLevels, picture, bSquare) ||
        !g_HeightPyramid.Build(std::max<int32_t>(header.m_nBaseLevel, 1), nLevels) || !g_ErrorMap.Build())
    {
        g_nGridCells = 0;
        return false;
    }
    RecomputeParameters();
    return true;
}

void CLandscape::FreeData()
{
    g_HeightField.Free();
    g_HeightPyramid.Free();
    g_ErrorMap.Free();
    g_nGridCells = 0;
    CTerrainLayerHost* pLayers = g_LandscapeLinks.pLayerHost;
    if (pLayers != nullptr)
        pLayers->DeleteMorphs(m_pMorphManager, m_pBitmapMorphManager, m_pMorphScheduler);
    m_nSaveCount = 0;
    m_bLoaded = 0;
    // Only marked unloaded: reloading the same area keeps its tile textures.
    g_TileCache.Reset(false);
    if (pLayers != nullptr)
        pLayers->ResetLightmaps();
    RecomputeParameters();
}
