#pragma once

// The cache of the terrain's colour textures: the ground's picture lives in the area's ".etl" tile
// file (CTileFile) and is drawn through square textures kept at up to 32 levels of detail. A tile
// of level L covers 2^L x 2^L grid cells; fine levels hold only the tiles around the camera, the
// coarsest levels hold the whole map. Every frame SelectLevels picks the finest level the camera's
// height calls for and the rectangles of tiles each level must supply; GetTexture then hands out
// the texture of a tile, filling it from the file into the least recently used record when it is
// not resident.
//
// One program-wide instance; main thread only. The textures are made on the device given to
// SetDevice; without one the cache keeps its records but has no textures.

#include "core/CMappedFile.h"
#include "core/CStr.h"
#include "landscape/CTileFile.h"
#include "landscape/CTileLevel.h"

#include <cstdint>
#include <vector>

class CLandscape;
class CTerrainDrawHost;
class CVector3;
struct STerrainMapView;
class IDirect3DDevice9;
class IDirect3DTexture9;

// A rectangle of tiles, both ends included; empty when x0 > x1.
struct STileRect
{
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = -1;
    int32_t y1 = -1;
    bool IsEmpty() const { return x0 > x1 || y0 > y1; }
};

class CTileCache
{
public:
    static constexpr int LEVEL_COUNT = 32;
    static constexpr int NO_LEVEL = 32;

    CTileCache();
    virtual ~CTileCache();
    CTileCache(const CTileCache&) = delete;
    CTileCache& operator=(const CTileCache&) = delete;

    // The device the textures are made on (not owned); null drops nothing, the caller releases
    // the pool first when the device goes away.
    void SetDevice(IDirect3DDevice9* pDevice) { m_pDevice = pDevice; }
    // "Debug/DisableLTexLevels": levels 5 and 6 keep the radius of the others. Takes effect at
    // the next load.
    void SetDisableLevels(bool bDisable) { m_bDisableLevels = bDisable; }

    // Loads the tile file. The file already loaded (compared ignoring case) is only marked loaded
    // again and keeps its textures. False on a missing, unmappable or malformed file, which leaves
    // the cache empty.
    bool Load(const char* pszFileName);
    // Full: drops everything (levels, file, textures, name). Not full: only marks the cache
    // unloaded, so that reloading the same area keeps its textures.
    void Reset(bool bFull);
    bool IsLoaded() const { return m_bLoaded != 0; }

    // The finest level and the tile rectangles for a camera at vCamera over the landscape.
    void SelectLevels(const CVector3& vCamera, const CLandscape& landscape);
    // The texture of tile (x, y) of a used level; null for a level not in use, a tile outside the
    // map or when no texture could be made.
    IDirect3DTexture9* GetTexture(int nLevel, int32_t nX, int32_t nY);
    void ClearUsedFlags();
    // Releases every pooled texture; every tile is filled again when next asked for.
    void ReleasePool();
    // Hands the whole cache to pOther (which is reset first and then marked loaded); this cache is
    // left empty.
    void MoveTo(CTileCache& other);
    // Debug overlays: every used level's resident tiles on the two-dimensional map, used ones
    // brighter; and each level's needed rectangle outlined on the ground.
    void DrawCacheOverlay(CTerrainDrawHost& host, const STerrainMapView& map) const;
    void DrawLevelsOverlay(CTerrainDrawHost& host, const CLandscape& landscape) const;

    uint16_t m_nFinestLevel; // NO_LEVEL when none
    uint16_t m_nTopLevel;
    int32_t m_bLoaded;
    CStr m_strFileName;
    CTileLevel m_aLevels[LEVEL_COUNT];
    CTileFile m_File;
    CMappedFile* m_pMappedFile;             // owned; null when nothing is mapped
    STileRect m_aNeeded[LEVEL_COUNT];       // tiles the camera needs at each level
    STileRect m_aFinerCovered[LEVEL_COUNT]; // tiles the finer used levels already cover
    STileRect m_aFinerNeeded[LEVEL_COUNT];  // the next finer used level's needed tiles, at this level
    D3DFORMAT m_PoolFormat;
    int32_t m_nPoolLog;
    std::vector<IDirect3DTexture9*> m_apPool; // owned

private:
    void SetupLevels();
    void SetPool(D3DFORMAT format, int nLog);
    bool IsDxt1Supported() const;
    float GetScreenHeight() const;
    // Fills a record's texture with tile (x, y) of the level, making the texture on first use.
    bool FillTile(CTileLevel& level, STileRecord& tile);
    void CopyWholeImage(const CTileLevel& level, const STileRecord& tile, uint8_t* pBits,
                        int32_t nPitch) const;
    void CopyIndexedImages(const CTileLevel& level, const STileRecord& tile, uint8_t* pBits,
                           int32_t nPitch) const;
    void SwapWith(CTileCache& other);

    IDirect3DDevice9* m_pDevice = nullptr;
    bool m_bDisableLevels = false;
};

extern CTileCache g_TileCache;
