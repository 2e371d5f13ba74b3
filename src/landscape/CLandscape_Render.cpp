/*
 * Draws the terrain for a frame, then what lies on it and the overlays. The mesh is rebuilt first,
 * and the pass layout then follows from the number of texture stages, the stage blend and whether
 * vertices are processed in software. The helpers share g_TerrainDraw, which must hold the device,
 * camera and lightmap slots before they bind or draw anything. Two lists of switch records, keyed
 * by fan number, tell the draw loops when to change the lightmap page or the tile texture. In
 * software processing the texture coordinates come from the vertices; otherwise texture matrices
 * set at each bind produce them.
 */
#include "landscape/CLandscape.h"

#include "landscape/CHeightField.h"
#include "landscape/CTerrainDrawHost.h"
#include "landscape/CTileCache.h"
#include "landscape/TerrainDrawState.h"
#include "landscape/TerrainMesh.h"
#include "landscape/TerrainParameters.h"
#include "landscape/TerrainRenderStates.h"
#include "platform/d3d9/D3D9.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t FVF_TRANSFORMED = D3DFVF_XYZRHW | D3DFVF_TEX2;              // 0x204
constexpr uint32_t FVF_DIFFUSE = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2; // 0x244
// Position with rhw takes 16 bytes and the two coordinate sets 8 each, so they start at 16 and 24.
// The diffuse layout puts a 4-byte colour at 16 and moves the sets to 20 and 28.
constexpr uint32_t TRANSFORMED_STRIDE = 32;
constexpr uint32_t DIFFUSE_STRIDE = 36;

uint32_t ComplementColor(uint32_t dwColor)
{
    // Inverting the bits turns each 8-bit channel c into 255 - c, so a colour and its complement
    // add up to full weight: 0x40 gives 0xBF, 64 + 191 = 255.
    return ~dwColor;
}

struct SLightmapSet
{
    IDirect3DTexture9* const* m_apPages = nullptr;
    int32_t m_nCount = 0;
};

SLightmapSet GetLightmaps(CTerrainDrawHost& host, int32_t nStage)
{
    // A negative stage or a null page array ends as an empty set with count 0, so callers can test
    // the count alone.
    SLightmapSet set;
    if (nStage >= 0)
        set.m_apPages = host.GetLightmapPages(nStage, set.m_nCount);
    if (set.m_apPages == nullptr)
        set.m_nCount = 0;
    return set;
}
} // namespace

D3DTRANSFORMSTATETYPE GetTextureTransformState(uint32_t nStage)
{
    // Direct3D numbers the texture transforms consecutively, so the stage can simply be added.
    return static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + nStage);
}

void CLandscape::Render()
{
    // An unloaded landscape also skips the ground pass and the overlays, whereas a missing device
    // or buffer below skips the terrain alone.
    if (!m_bLoaded)
        return;
    CTerrainDrawHost* pHost = g_LandscapeLinks.pDrawHost;
    IDirect3DDevice9* pDevice = pHost != nullptr ? m_pDevice : nullptr;
    if (pDevice != nullptr && m_pPositionBuffer != nullptr && m_pIndexBuffer != nullptr)
    {
        Tessellate();
        if (m_bDrawTextureCache)
            g_TileCache.ClearUsedFlags();
        EmitMesh();
        DrawTerrainPasses(*pHost, pDevice);
    }
    // Things lying on the ground go right after the terrain, over it.
    if (m_pfnGroundPass != nullptr)
        m_pfnGroundPass(m_pGroundPassUser);
    if (pHost != nullptr)
        DrawOverlays(*pHost);
}

void CLandscape::DrawTerrainPasses(CTerrainDrawHost& host, IDirect3DDevice9* pDevice)
{
    // The coordinate, binding and fan-drawing helpers take the device from here and not from a
    // parameter, so this comes before any of them.
    g_TerrainDraw.m_pDevice = pDevice;
    g_TerrainDraw.SetCamera(host.GetViewMatrix());
    pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    SetTerrainBaseStates(pDevice);
    pDevice->SetVertexShader(nullptr);
    pDevice->SetFVF(D3DFVF_XYZ);
    // The stride of 12 is three floats. Software processing reads its input from this stream, so
    // it must be bound before TransformVertices.
    pDevice->SetStreamSource(0, m_pPositionBuffer, 0, 12);
    host.SetLandscapeViewAsWorld();

    const uint32_t dwBlend = m_dwStageBlend;
    m_bUseDiffuseBuffer = g_bSoftwareVertexProcessing && m_bSingleTexture && dwBlend != 0 ? 1 : 0;
    // Without the buffer the flag has to fall back to 0, because it selects the vertex layout, the
    // ProcessVertices target and, with one texture stage, the pass branch below.
    if (m_bUseDiffuseBuffer && m_pDiffuseBuffer == nullptr)
        m_bUseDiffuseBuffer = 0;
    // This replaces the stream and vertex format with the processed vertices; with hardware
    // processing the plain positions stay bound.
    if (g_bSoftwareVertexProcessing)
    {
        if (!TransformVertices(pDevice))
        {
            RestoreTerrainStates(pDevice);
            return;
        }
    }
    pDevice->SetIndices(m_pIndexBuffer);
    host.EnableFog(true);

    const SLightmapSet lightmapsA = GetLightmaps(host, m_nStageA);
    const SLightmapSet lightmapsB = GetLightmaps(host, m_nStageB);
    const SLightmapSet* pA = lightmapsA.m_nCount > 0 ? &lightmapsA : nullptr;
    const SLightmapSet* pB = lightmapsB.m_nCount > 0 ? &lightmapsB : nullptr;
    // Slot 0 starts with stage A and slot 1 with stage B. Passes that show one lightmap at a time
    // point slot 0 at the wanted stage and reuse the same draw calls.
    SetPassLightmaps(0, pA != nullptr ? pA->m_apPages : nullptr, pA != nullptr ? pA->m_nCount : 0);
    SetPassLightmaps(1, pB != nullptr ? pB->m_apPages : nullptr, pB != nullptr ? pB->m_nCount : 0);

    if (m_nStageA < 0)
    {
        UseTileCoordinates(0);
        SetTilePassStates(pDevice);
        DrawTiledFans(0, false, 0, false, 0);
    }
    else if (dwBlend == 0 || (m_nTextureStages == 1 && !m_bUseDiffuseBuffer))
    {
        // Without a blend one stage shows. A single-texture device with hardware vertex
        // processing cannot blend two stages either (its blend path writes vertex colours into
        // a buffer that exists only in software vertex processing): it shows the stage that
        // weighs more.
        if (dwBlend != 0 && (dwBlend >> 24) >= 128)
            SetPassLightmaps(0, pB != nullptr ? pB->m_apPages : nullptr, pB != nullptr ? pB->m_nCount : 0);
        // Two layers allow tile and lightmap in one pass. Otherwise the tiles are drawn first and
        // the lightmap pages go over the same fans in a second pass, after which blending must be
        // off again.
        if (m_nTextureLayers == 2)
        {
            SetTileLightmapStates(pDevice);
            UseTileCoordinates(0);
            UseLightmapCoordinates(1);
            DrawTiledFans(0, true, 1, false, 0);
        }
        else
        {
            SetTilePassStates(pDevice);
            UseTileCoordinates(0);
            DrawTiledFans(0, true, 1, false, 0);
            SetLightmapModulatePassStates(pDevice);
            UseLightmapCoordinates(0);
            DrawLightmapPages(true, false);
            pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        }
    }
    else if (m_nTextureStages >= 3)
    {
        // Both lightmaps and the tile fit in one pass: A on stage 0, B on stage 1, the tile on
        // stage 2.
        SetThreeStageBlendStates(pDevice, dwBlend);
        UseLightmapCoordinates(0);
        UseLightmapCoordinates(1);
        UseTileCoordinates(2);
        DrawTiledFans(2, true, 0, true, 1);
    }
    else if (m_nTextureStages == 2)
    {
        SetTwoStageBlendFirstStates(pDevice, dwBlend);
        UseTileCoordinates(0);
        UseLightmapCoordinates(1);
        // The first pass must not be fogged twice: the second adds the fog colour.
        pDevice->SetRenderState(D3DRS_FOGCOLOR, 0);
        DrawTiledFans(0, true, 1, false, 0);
        SetTwoStageBlendSecondStates(pDevice);
        UseTileCoordinates(0);
        UseLightmapCoordinates(1);
        pDevice->SetRenderState(D3DRS_FOGCOLOR, host.GetFogColor());
        // Both passes sample their lightmap through slot 0, so the identical draw call now shows
        // stage B.
        SetPassLightmaps(0, pB != nullptr ? pB->m_apPages : nullptr, pB != nullptr ? pB->m_nCount : 0);
        DrawTiledFans(0, true, 1, false, 0);
        pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }
    else
    {
        // Three passes: lightmap B with the blend colour that TransformVertices already put in the
        // vertices, lightmap A added with the complement, then the tiles over the sum. A blend of
        // 0x40 in a channel weighs B by 64 and A by 191 of 255. With one texture stage this branch
        // is reached only while the diffuse buffer is in use.
        SetLightmapDiffuseStates(pDevice);
        UseLightmapCoordinates(0);
        SetPassLightmaps(0, pB != nullptr ? pB->m_apPages : nullptr, pB != nullptr ? pB->m_nCount : 0);
        DrawLightmapPages(true, false);
        SetLightmapDiffuseAddStates(pDevice);
        WriteDiffuseColor(ComplementColor(dwBlend));
        SetPassLightmaps(0, pA != nullptr ? pA->m_apPages : nullptr, pA != nullptr ? pA->m_nCount : 0);
        DrawLightmapPages(true, false);
        SetTileModulateStates(pDevice);
        UseTileCoordinates(0);
        DrawTiledFans(0, false, 0, false, 0);
        pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }

    host.EnableFog(false);
    // Later draws would otherwise inherit the generated coordinates and texture matrices. The
    // coordinate index goes back to its default, the stage's own number.
    for (uint32_t nStage = 0; nStage <= 2; ++nStage)
    {
        pDevice->SetTexture(nStage, nullptr);
        pDevice->SetTextureStageState(nStage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        pDevice->SetTextureStageState(nStage, D3DTSS_TEXCOORDINDEX, nStage);
    }
    RestoreTerrainStates(pDevice);
}

// Runs the bound positions through ProcessVertices into the buffer that will be drawn and binds
// that buffer. D3DPV_DONOTCOPYDATA leaves the colour and coordinates already there untouched. With
// no vertices the processing is skipped but the buffer is still bound. False means the copy into
// the diffuse buffer failed; the states are already changed then, so the caller restores them.
bool CLandscape::TransformVertices(IDirect3DDevice9* pDevice)
{
    SetTransformOnlyStates(pDevice);
    if (g_nVertexCount > 0)
    {
        if (m_bUseDiffuseBuffer)
        {
            // The colour and both coordinate sets go in first: a discarding lock may hand out
            // fresh memory, which must not lose the positions processed into it.
            if (!CopyIntoDiffuseBuffer(m_dwStageBlend))
                return false;
            pDevice->ProcessVertices(0, 0, static_cast<uint32_t>(g_nVertexCount), m_pDiffuseBuffer, nullptr,
                                     D3DPV_DONOTCOPYDATA);
        }
        else
            pDevice->ProcessVertices(0, 0, static_cast<uint32_t>(g_nVertexCount), m_pTransformedBuffer,
                                     nullptr, D3DPV_DONOTCOPYDATA);
    }
    if (m_bUseDiffuseBuffer)
    {
        pDevice->SetFVF(FVF_DIFFUSE);
        pDevice->SetStreamSource(0, m_pDiffuseBuffer, 0, DIFFUSE_STRIDE);
    }
    else
    {
        pDevice->SetFVF(FVF_TRANSFORMED);
        pDevice->SetStreamSource(0, m_pTransformedBuffer, 0, TRANSFORMED_STRIDE);
    }
    return true;
}

bool CLandscape::CopyIntoDiffuseBuffer(uint32_t dwColor)
{
    const uint32_t nCount = static_cast<uint32_t>(g_nVertexCount);
    void* pFrom = nullptr;
    void* pTo = nullptr;
    if (FAILED(m_pTransformedBuffer->Lock(0, nCount * TRANSFORMED_STRIDE, &pFrom, D3DLOCK_READONLY)) ||
        pFrom == nullptr)
        return false;
    // The discard leaves the first 16 bytes of each vertex undefined until ProcessVertices writes
    // the position there.
    if (FAILED(m_pDiffuseBuffer->Lock(0, nCount * DIFFUSE_STRIDE, &pTo, D3DLOCK_DISCARD)) || pTo == nullptr)
    {
        m_pTransformedBuffer->Unlock();
        return false;
    }
    const uint8_t* pSource = static_cast<const uint8_t*>(pFrom);
    uint8_t* pDest = static_cast<uint8_t*>(pTo);
    for (uint32_t i = 0; i < nCount; ++i, pSource += TRANSFORMED_STRIDE, pDest += DIFFUSE_STRIDE)
    {
        std::memcpy(pDest + 16, &dwColor, 4);
        // Copies both coordinate sets at once, from behind the position to behind the colour.
        std::memcpy(pDest + 20, pSource + 16, 16);
    }
    m_pDiffuseBuffer->Unlock();
    m_pTransformedBuffer->Unlock();
    return true;
}

// Recolours every vertex between two passes over the same geometry. An empty mesh must return
// before the lock, since Direct3D takes a size of 0 as the whole buffer. If the lock fails, the
// former colour stays.
void CLandscape::WriteDiffuseColor(uint32_t dwColor)
{
    const uint32_t nCount = static_cast<uint32_t>(g_nVertexCount);
    void* pLocked = nullptr;
    // The positions stay: a plain lock, not a discarding one.
    if (nCount == 0 || FAILED(m_pDiffuseBuffer->Lock(0, nCount * DIFFUSE_STRIDE, &pLocked, 0)) ||
        pLocked == nullptr)
        return;
    uint8_t* pVertex = static_cast<uint8_t*>(pLocked);
    for (uint32_t i = 0; i < nCount; ++i, pVertex += DIFFUSE_STRIDE)
        std::memcpy(pVertex + 16, &dwColor, 4);
    m_pDiffuseBuffer->Unlock();
}

void CLandscape::UseTileCoordinates(uint32_t nStage)
{
    IDirect3DDevice9* pDevice = g_TerrainDraw.m_pDevice;
    if (g_bSoftwareVertexProcessing)
    {
        pDevice->SetTextureStageState(nStage, D3DTSS_TEXCOORDINDEX, 0);
        pDevice->SetTextureStageState(nStage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
    else
    {
        // The stage takes the camera-space position as its coordinate and the matrix set by
        // BindTile turns it into u and v. Processed vertices skip that step, so the branch above
        // reads set 0 as it is.
        pDevice->SetTextureStageState(nStage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
        pDevice->SetTextureStageState(nStage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    }
}

void CLandscape::UseLightmapCoordinates(uint32_t nStage)
{
    IDirect3DDevice9* pDevice = g_TerrainDraw.m_pDevice;
    if (g_bSoftwareVertexProcessing)
    {
        // Lightmaps use the second coordinate set; with hardware processing the matrix comes from
        // BindLightmapPage instead.
        pDevice->SetTextureStageState(nStage, D3DTSS_TEXCOORDINDEX, 1);
        pDevice->SetTextureStageState(nStage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
    else
    {
        pDevice->SetTextureStageState(nStage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
        pDevice->SetTextureStageState(nStage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    }
}

void CLandscape::SetPassLightmaps(int nSlot, IDirect3DTexture9* const* apPages, int32_t nCount)
{
    g_TerrainDraw.m_aLightmaps[nSlot] = apPages;
    // A count of 0 for null pages makes the range test in BindLightmapPage fail before the array
    // is read. The array is not copied, so it must outlive the passes.
    g_TerrainDraw.m_anLightmapCounts[nSlot] = apPages != nullptr ? nCount : 0;
}

void CLandscape::BindLightmapPage(int nSlot, uint32_t nStage, const SPageSwitch& page)
{
    IDirect3DDevice9* pDevice = g_TerrainDraw.m_pDevice;
    const int nPageLevel = g_wPageLevel;
    // Pages are stored column by column, with 2^(height levels - page level) in each. With 10
    // levels and page level 8, page (2, 1) is (2 << 2) | 1 = 9. An index out of range binds no
    // texture.
    const int32_t nIndex = (page.m_nX << (g_nHeightLevels - nPageLevel)) | page.m_nY;
    IDirect3DTexture9* pTexture = nullptr;
    if (nIndex >= 0 && nIndex < g_TerrainDraw.m_anLightmapCounts[nSlot])
        pTexture = g_TerrainDraw.m_aLightmaps[nSlot][nIndex];
    pDevice->SetTexture(nStage, pTexture);
    if (!g_bSoftwareVertexProcessing)
    {
        const float S = std::ldexp(1.0f, nPageLevel);
        // Maps a page of S cells to 1/S ... 1 - 1/S, leaving a margin at both edges. For S = 256
        // and page 2, the scale times S is 0.9921875 and the offset -1.98046875, so cell 512 gives
        // 1/256 and cell 768 gives 255/256.
        const float fScale = (1.0f - 2.0f / S) / S;
        const float fOffsetX = 1.0f / S - static_cast<float>(page.m_nX) * S * fScale;
        const float fOffsetY = 1.0f / S - static_cast<float>(page.m_nY) * S * fScale;
        const CMatrix4 m = g_TerrainDraw.GridTextureMatrix(fScale, fOffsetX, fOffsetY);
        pDevice->SetTransform(GetTextureTransformState(nStage), reinterpret_cast<const D3DMATRIX*>(&m));
    }
}

void CLandscape::BindTile(uint32_t nStage, const STileSwitch& tile)
{
    IDirect3DDevice9* pDevice = g_TerrainDraw.m_pDevice;
    pDevice->SetTexture(nStage, g_TileCache.GetTexture(tile.m_wLevel, tile.m_wX, tile.m_wY));
    if (!g_bSoftwareVertexProcessing)
    {
        // A tile spans 2^level cells and maps to 0 ... 1: at level 3, tile 5 starts at cell 40, 40
        // / 8 - 5 = 0, and ends at 48, which gives 1.
        const float fScale = std::ldexp(1.0f, -static_cast<int>(tile.m_wLevel));
        const CMatrix4 m = g_TerrainDraw.GridTextureMatrix(fScale, -static_cast<float>(tile.m_wX),
                                                           -static_cast<float>(tile.m_wY));
        pDevice->SetTransform(GetTextureTransformState(nStage), reinterpret_cast<const D3DMATRIX*>(&m));
    }
}

// Draws all fans in order while two cursors step through the switch lists. Each cursor advances by
// at most one record per fan and waits for an exact match, so both lists must rise strictly by fan
// number; a repeated or passed number would stall its cursor for the rest of the draw. Bindings
// last until the next switch.
void CLandscape::DrawTiledFans(uint32_t nTileStage, bool bLightmapsA, uint32_t nStageA, bool bLightmapsB,
                               uint32_t nStageB)
{
    int32_t nPage = 0;
    int32_t nTile = 0;
    for (int32_t nFan = 0; nFan < g_nFanCount; ++nFan)
    {
        if (nPage < g_nPageSwitchCount && g_aPageSwitches[nPage].m_nFan == nFan)
        {
            if (bLightmapsA)
                BindLightmapPage(0, nStageA, g_aPageSwitches[nPage]);
            if (bLightmapsB)
                BindLightmapPage(1, nStageB, g_aPageSwitches[nPage]);
            ++nPage;
        }
        if (nTile < g_nTileSwitchCount && g_aTileSwitches[nTile].m_wFan == nFan)
        {
            BindTile(nTileStage, g_aTileSwitches[nTile]);
            ++nTile;
        }
        DrawTerrainFan(g_TerrainDraw.m_pDevice, nFan);
    }
}

// Draws page by page without binding tiles, for passes that need lightmaps alone. Slot 0 goes to
// stage 0 and slot 1 to stage 1.
void CLandscape::DrawLightmapPages(bool bLightmapsA, bool bLightmapsB)
{
    for (int32_t nPage = 0; nPage < g_nPageSwitchCount; ++nPage)
    {
        const SPageSwitch& page = g_aPageSwitches[nPage];
        if (bLightmapsA)
            BindLightmapPage(0, 0, page);
        if (bLightmapsB)
            BindLightmapPage(1, 1, page);
        // The closing record behind the last one holds the fan count.
        const int32_t nEnd = g_aPageSwitches[nPage + 1].m_nFan;
        // With records at fans 0 and 12 and a closing value of 20, the first page draws fans 0 to
        // 11 and the second 12 to 19.
        for (int32_t nFan = page.m_nFan; nFan < nEnd; ++nFan)
            DrawTerrainFan(g_TerrainDraw.m_pDevice, nFan);
    }
}
