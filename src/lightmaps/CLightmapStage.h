#pragma once

#include "core/CDynArray.h"
#include "core/CRectSet.h"
#include "lightmaps/CDirtyTree.h"
#include "lightmaps/CRasterStore.h"

#include <cstdint>

class CBinaryFile;
class LightmapsStorage;
class IDirect3DTexture9;

// A shadow caster's placement whose shadow must be recomputed: position, rotation (rows = the
// caster's local axes) and half extents along those axes. 60 bytes, also in saved games.
struct SCasterPlacement
{
    float m_afPosition[3];
    float m_afRotation[9];
    float m_afHalfExtents[3];
};
static_assert(sizeof(SCasterPlacement) == 60, "a caster placement is 60 bytes in saved games");

// One moment of the day: its lighting at full resolution (R x R lumels, compressed), its tile
// textures, and the rectangles whose texels must be rewritten before it is drawn again.
class CLightmapStage
{
public:
    // Creates the raster store (set up by the file reader) and the empty pending set over R x R.
    // The owner gives the device and the texture format.
    CLightmapStage(LightmapsStorage* pOwner, double dDisplayTime, double dLightingTime, int32_t nInnerSide,
                   int32_t nTiles);
    ~CLightmapStage();
    CLightmapStage(const CLightmapStage&) = delete;
    CLightmapStage& operator=(const CLightmapStage&) = delete;

    int32_t GetResolution() const { return m_nInnerSide * m_nTiles; }
    int32_t GetTiles() const { return m_nTiles; }
    int32_t GetInnerSide() const { return m_nInnerSide; }
    double GetDisplayTime() const { return m_dDisplayTime; }
    double GetLightingTime() const { return m_dLightingTime; }
    CRasterStore& GetRaster() { return m_Raster; }
    CRectSet& GetPending() { return m_Pending; }
    CDynArray<SCasterPlacement>& GetPendingCasters() { return m_aPendingCasters; }
    // The lumels whose lighting no longer matches the world (the lightmap processor's work).
    CDirtyTree& GetDirtyTree() { return m_DirtyTree; }

    // The texture array (index x x tiles + y), allocated on first need; with bCreate every tile
    // texture is created too (side x side, one level, the storage's format, managed pool). Null
    // when the array cannot be allocated.
    IDirect3DTexture9** EnsureTextures(bool bCreate);
    IDirect3DTexture9** GetTextures() const { return m_apTextures; }
    // Releases every tile texture (the array stays).
    void ReleaseTextures();
    // Creates the tile's texture when it does not exist; null without a device.
    IDirect3DTexture9* EnsureTexture(int32_t tx, int32_t ty);

    // A writable copy of r (the store's), and r pending.
    bool BeginWrite(const SIntRect& r, bool bForWrite, SRasterRegion& region);
    // Hands the written copy back to the store.
    bool EndWrite(SRasterRegion& region);

    // Adds r to the pending rectangles (clipped to the lightmap).
    void AddPending(const SIntRect& r);
    // The pending set emptied and made ready for the next rectangles.
    void ClearPending();
    // Every changed rectangle of the store becomes pending.
    void AddStoreChangesToPending();

    // Section "CLightmapStage". bSameFile: a load over the same lightmap file the running game uses.
    bool SaveLoad(CBinaryFile& file, bool bSave, bool bSameFile);

    void SetOwner(LightmapsStorage* pOwner) { m_pOwner = pOwner; }

private:
    LightmapsStorage* m_pOwner;
    IDirect3DTexture9** m_apTextures;
    CRasterStore m_Raster;
    int32_t m_nInnerSide;
    int32_t m_nTiles;
    double m_dDisplayTime;
    double m_dLightingTime;
    CDynArray<SCasterPlacement> m_aPendingCasters;
    CDirtyTree m_DirtyTree;
    CRectSet m_Pending;
};
