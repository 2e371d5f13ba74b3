/*
 * Holds the lighting of one time of day and tracks what has to be redrawn. Writers take a
 * rectangle through BeginWrite, which also marks it pending, and return it through EndWrite, so
 * the raster store and the pending set change together. Tile textures are created on demand
 * through the owner's device. SaveLoad runs the same sequence in both directions and turns the
 * changes in the store into pending rectangles after a load.
 */
#include "lightmaps/CLightmapStage.h"

#include "core/CBinaryFile.h"
#include "lightmaps/LightmapsStorage.h"
#include "platform/d3d9/D3D9.h"

#include <new>

CLightmapStage::CLightmapStage(LightmapsStorage* pOwner, double dDisplayTime, double dLightingTime,
                               int32_t nInnerSide, int32_t nTiles)
    : m_pOwner(pOwner), m_apTextures(nullptr), m_nInnerSide(nInnerSide), m_nTiles(nTiles),
      m_dDisplayTime(dDisplayTime), m_dLightingTime(dLightingTime), m_aPendingCasters(8150)
{
    m_DirtyTree.Init(GetResolution(), GetResolution());
    ClearPending();
}

// The textures go before the array, because ReleaseTextures walks the array to find them.
CLightmapStage::~CLightmapStage()
{
    ReleaseTextures();
    delete[] m_apTextures;
    m_Pending.Clear();
}

void CLightmapStage::ReleaseTextures()
{
    if (m_apTextures == nullptr)
        return;
    for (int i = 0; i < m_nTiles * m_nTiles; ++i)
        if (m_apTextures[i] != nullptr)
        {
            m_apTextures[i]->Release();
            m_apTextures[i] = nullptr;
        }
}

IDirect3DTexture9** CLightmapStage::EnsureTextures(bool bCreate)
{
    if (m_apTextures == nullptr)
    {
        // The trailing parentheses set every pointer to null, and null is what EnsureTexture takes
        // as "not created yet".
        m_apTextures = new (std::nothrow) IDirect3DTexture9*[size_t(m_nTiles) * size_t(m_nTiles)]();
        if (m_apTextures == nullptr)
            return nullptr;
    }
    // A tile that fails here leaves a null entry while the array is still returned, so callers
    // must check the entries.
    if (bCreate)
        for (int32_t tx = 0; tx < m_nTiles; ++tx)
            for (int32_t ty = 0; ty < m_nTiles; ++ty)
                EnsureTexture(tx, ty);
    return m_apTextures;
}

IDirect3DTexture9* CLightmapStage::EnsureTexture(int32_t tx, int32_t ty)
{
    if (EnsureTextures(false) == nullptr)
        return nullptr;
    // A reference, so that CreateTexture writes straight into the array. With 4 tiles a side, tile
    // (2, 1) is entry 2 * 4 + 1 = 9.
    IDirect3DTexture9*& pTexture = m_apTextures[tx * m_nTiles + ty];
    IDirect3DDevice9* pDevice = m_pOwner != nullptr ? m_pOwner->GetDevice() : nullptr;
    if (pTexture == nullptr && pDevice != nullptr)
    {
        // Two texels more than the inner side: 254 gives a texture of 256 x 256.
        const uint32_t nSide = uint32_t(m_nInnerSide + 2);
        if (FAILED(pDevice->CreateTexture(nSide, nSide, 1, 0, D3DFORMAT(m_pOwner->GetTextureFormat()),
                                          D3DPOOL_MANAGED, &pTexture)))
            pTexture = nullptr;
    }
    return pTexture;
}

bool CLightmapStage::BeginWrite(const SIntRect& r, bool bForWrite, SRasterRegion& region)
{
    // A refused rectangle must not become pending, so the store is asked first.
    if (!m_Raster.GetRect(r, bForWrite, region))
        return false;
    AddPending(r);
    return true;
}

bool CLightmapStage::EndWrite(SRasterRegion& region)
{
    // A buffer outside the store reaches it only here; until then a read still gives the old
    // pixels.
    return m_Raster.PutRect(region);
}

void CLightmapStage::AddPending(const SIntRect& r)
{
    const int32_t R = GetResolution();
    // With R = 1024, {-8, 0, 16, 16} becomes {0, 0, 16, 16}; a rectangle wholly outside is
    // dropped.
    const SIntRect clipped = r.Intersect({0, 0, R, R});
    if (!clipped.IsEmpty())
        m_Pending.Add(clipped);
}

void CLightmapStage::ClearPending()
{
    m_Pending.Clear();
    m_Pending.SetLevelIndex(CRectTree::GetLevelIndexForExtent(GetResolution()));
}

void CLightmapStage::AddStoreChangesToPending()
{
    m_Raster.CollectChangedRects(m_Pending);
}

bool CLightmapStage::SaveLoad(CBinaryFile& file, bool bSave, bool bSameFile)
{
    const bool bSameFileLoad = !bSave && bSameFile;
    double dLightingTime = m_dLightingTime;
    // Read and not applied: the lighting time of the file stays.
    if (!file.SaveLoadValue(dLightingTime, bSave))
        return false;
    if (bSameFileLoad)
    {
        // What the running game changed must be redrawn from the file again.
        AddStoreChangesToPending();
        // Must follow the collection above, since it empties the trees the rectangles are read
        // from.
        m_Raster.DiscardChanges();
    }
    if (!m_Raster.SaveLoad(file, bSave))
        return false;
    if (bSameFileLoad)
    {
        // The second collection adds what the loaded state changes, so pending covers the old and
        // the new changes together.
        AddStoreChangesToPending();
        m_aPendingCasters.RemoveAll();
    }
    int32_t nCasters = m_aPendingCasters.GetSize();
    if (!file.SaveLoadInt(nCasters, bSave))
        return false;
    if (bSave)
    {
        for (SCasterPlacement& caster : m_aPendingCasters)
            if (!file.SaveLoadRecord60(&caster, true))
                return false;
    }
    else
    {
        const int64_t nRemaining = file.GetRemaining();
        // Bounds the count by the bytes left: with 600 bytes left, more than 10 casters are
        // refused. A negative remainder skips this bound.
        if (nCasters < 0 || (nRemaining >= 0 && nCasters > nRemaining / int64_t(sizeof(SCasterPlacement))))
            return false;
        m_aPendingCasters.RemoveAll();
        for (int32_t i = 0; i < nCasters; ++i)
        {
            SCasterPlacement caster = {};
            if (!file.SaveLoadRecord60(&caster, false) || m_aPendingCasters.Add(caster) < 0)
                return false;
        }
    }
    if (bSameFileLoad)
        m_DirtyTree.Clear();
    if (!m_DirtyTree.SaveLoad(file, bSave))
        return false;
    // With another file nothing was collected before the load, so the loaded changes are added
    // once, here.
    if (!bSave && !bSameFile)
        AddStoreChangesToPending();
    return file.SaveLoadMarker("CLightmapStage", bSave);
}
