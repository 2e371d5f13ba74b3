#pragma once

#include "core/CRectSet.h"
#include "core/CStr.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/LandFile.h"

#include <cstdint>

class BitmapMorphManager;
class CTileCache;
class LightmapsStorage;
class MorphManager;
class MorphScheduler;

// A landscape parked in a world snapshot: everything the program-wide terrain state and the
// landscape object held, moved here without copying and moved back on restore. Deleting a snapshot
// that still holds a terrain frees it.
class CLandscapeData
{
public:
    CLandscapeData();
    virtual ~CLandscapeData();
    CLandscapeData(const CLandscapeData&) = delete;
    CLandscapeData& operator=(const CLandscapeData&) = delete;

    bool IsFull() const { return m_pHeights != nullptr; }

    CStr m_strLandFile;
    CStr m_strHeightMapFile;
    int32_t m_nGridCells;
    float m_fGridScale;
    float m_fInvGridScale;
    float m_fHeightScale;
    float m_fInvHeightScale;
    float m_fGridEpsilon;
    float m_fHeightEpsilon;
    float m_fWidth;
    float m_fHeight;
    float m_fInvSize;
    float m_fInnerLimit;
    SLandHeader m_Header;
    // The height grid and its changed rectangles.
    int16_t* m_pHeights; // owned
    int32_t m_nHeightCells;
    int32_t m_nHeightSide;
    int32_t m_nHeightLevels;
    CRectSet m_ChangedRects;
    CHeightPyramidData m_Pyramid;
    // The error map.
    float m_fErrorScale1;
    uint8_t* m_pErrorCodes; // owned
    int32_t m_nErrorCells;
    int32_t m_nErrorSide;
    float m_fErrorScale0;
    float m_fTolerance;
    CTileCache* m_pTileCache; // owned: the parked texture tiles, their textures kept
    LightmapsStorage*
        m_pLightmaps; // owned: the parked lightmap stages, their textures kept; null until parked
    MorphManager* m_pMorphManager; // owned
    BitmapMorphManager* m_pBitmapMorphManager;
    MorphScheduler* m_pMorphScheduler;
    int32_t m_nStageA;
    int32_t m_nStageB;
    uint32_t m_dwStageBlend;
    float m_fStageBlend;
    int32_t m_nSaveCount;
};
