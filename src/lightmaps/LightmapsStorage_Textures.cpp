// The stages' tile textures: filling them from the file's streams or from the lighting and the
// base colour, rewriting the texels of changed rectangles, and the pre-warm.

#include "lightmaps/LightmapsStorage.h"

#include "core/Raster.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/JpegCodec.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Both bounds are inclusive, so callers pass the last valid index, or a side length when clamping
// a half-open end.
int32_t Clamp(int32_t n, int32_t nLow, int32_t nHigh)
{
    return n < nLow ? nLow : (n > nHigh ? nHigh : n);
}

// Blue, green, red, fourth byte to 5-6-5.
void ConvertToR5G6B5(int32_t nWidth, int32_t nRows, const uint8_t* pSource, int32_t nSourcePitch,
                     uint8_t* pDest, int32_t nDestPitch)
{
    // Pitches count bytes, so rows are stepped on byte pointers before the cast to 16-bit texels.
    // Low bits are dropped, not rounded: blue 8, green 128, red 255 gives 1, 32 and 31, packed as
    // 0xFC01.
    for (int32_t y = 0; y < nRows; ++y)
    {
        const uint8_t* p = pSource + size_t(y) * size_t(nSourcePitch);
        uint16_t* pOut = reinterpret_cast<uint16_t*>(pDest + size_t(y) * size_t(nDestPitch));
        for (int32_t x = 0; x < nWidth; ++x, p += 4)
            pOut[x] = uint16_t((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3);
    }
}

} // namespace

// Multiplies the stage's lighting by the base colour for the given texels of one tile. pOut
// receives the rectangle's top-left texel first, not the tile's, which matches a lock of just that
// rectangle. The edge lumels repeat in the border, so pixels are gathered one by one into two
// equally wide rows before they are combined.
bool LightmapsStorage::ComposeTexels(CLightmapStage& stage, int32_t tx, int32_t ty, const SIntRect& texels,
                                     uint8_t* pOut, int32_t nPitch)
{
    if (m_pBaseImage == nullptr || m_pBaseImage->GetPixels() == nullptr)
        return false;
    const int32_t I = stage.GetInnerSide();
    const int32_t R = stage.GetResolution();
    // Texel u of the tile shows lumel tx I - 1 + u; outside the map the edge lumel repeats.
    auto lumelX = [&](int32_t u) { return Clamp(tx * I - 1 + u, 0, R - 1); };
    auto lumelY = [&](int32_t v) { return Clamp(ty * I - 1 + v, 0, R - 1); };
    // The end is taken from the last texel and then moved one on, which keeps the rectangle inside
    // the map and never empty. In tile 0, texels 0 to 1 give lumels 0 to 1, although texel 0 lies
    // at lumel -1.
    const SIntRect lumels = {lumelX(texels.x0), lumelY(texels.y0), lumelX(texels.x1 - 1) + 1,
                             lumelY(texels.y1 - 1) + 1};
    uint8_t* pLight = nullptr;
    int32_t nLightPitch = 0;
    bool bOwned = false;
    if (!stage.GetRaster().ReadRect(lumels, &pLight, &nLightPitch, &bOwned))
        return false;
    const int32_t nWidth = texels.GetWidth();
    std::vector<uint8_t> aLightRow(size_t(nWidth) * 3);
    std::vector<uint8_t> aBaseRow(size_t(nWidth) * 3);
    const uint8_t* pBase = m_pBaseImage->GetPixels();
    for (int32_t v = texels.y0; v < texels.y1; ++v)
    {
        const int32_t ly = lumelY(v);
        // The lighting buffer begins at the corner of lumels, while the base image is addressed
        // from the map's origin.
        const uint8_t* pLightRow = pLight + size_t(ly - lumels.y0) * size_t(nLightPitch);
        const uint8_t* pBaseRow = pBase + size_t(ly) * size_t(R) * 3;
        for (int32_t u = texels.x0; u < texels.x1; ++u)
        {
            const int32_t lx = lumelX(u);
            std::memcpy(&aLightRow[size_t(u - texels.x0) * 3], pLightRow + size_t(lx - lumels.x0) * 3, 3);
            std::memcpy(&aBaseRow[size_t(u - texels.x0) * 3], pBaseRow + size_t(lx) * 3, 3);
        }
        ModulateRGB(nWidth, 1, aLightRow.data(), nWidth * 3, aBaseRow.data(), nWidth * 3,
                    pOut + size_t(v - texels.y0) * size_t(nPitch), nPitch);
    }
    // ReadRect reports whether the buffer was handed over; if so it must be freed here.
    if (bOwned)
        std::free(pLight);
    return true;
}

// Fills part of one tile from a JPEG stream, or from lighting and base colour when pStream is
// null; the last three parameters matter to the stream path alone. False can mean that nothing was
// touched, or that the texels were blacked out.
bool LightmapsStorage::FillTileTexture(int nStage, int32_t tx, int32_t ty, const SIntRect& texels,
                                       const uint8_t* pStream, int32_t nSize, int32_t nSubsampling,
                                       int32_t nQuality)
{
    if (nStage < 0 || nStage >= GetStageCount() || tx < 0 || ty < 0 || tx >= m_nTiles || ty >= m_nTiles ||
        texels.IsEmpty() || !texels.IsInside({0, 0, m_nTileSide, m_nTileSide}))
        return false;
    CLightmapStage& stage = *m_apStages[nStage];
    IDirect3DTexture9* pTexture = stage.EnsureTexture(tx, ty);
    if (pTexture == nullptr)
        return false;
    const RECT rect = {texels.x0, texels.y0, texels.x1, texels.y1};
    D3DLOCKED_RECT locked = {};
    if (FAILED(pTexture->LockRect(0, &locked, &rect, 0)) || locked.pBits == nullptr)
        return false;
    const int32_t nWidth = texels.GetWidth();
    const int32_t nRows = texels.GetHeight();
    const bool bDirect = m_nFormat == D3DFMT_A8R8G8B8 || m_nFormat == D3DFMT_X8R8G8B8;
    std::vector<uint8_t> aTemporary;
    uint8_t* pTexels = static_cast<uint8_t*>(locked.pBits);
    int32_t nPitch = locked.Pitch;
    // Both sources write four bytes a texel. Any format other than the two 32-bit ones goes
    // through a temporary picture and is packed to 5-6-5 afterwards.
    if (!bDirect)
    {
        aTemporary.assign(size_t(nWidth) * size_t(nRows) * 4, 0);
        pTexels = aTemporary.data();
        nPitch = nWidth * 4;
    }
    bool bOk;
    if (pStream != nullptr)
        bOk = JpegDecode(nullptr, pStream, size_t(nSize > 0 ? nSize : 0), nWidth, nRows, pTexels, nPitch,
                         JPEG_LAYOUT_4BYTE, true, true, nSubsampling, nQuality);
    else
        bOk = ComposeTexels(stage, tx, ty, texels, pTexels, nPitch);
    if (!bOk)
    {
        // Whatever a failed decode left must not show: the texels go black.
        for (int32_t y = 0; y < nRows; ++y)
            std::memset(pTexels + size_t(y) * size_t(nPitch), 0, size_t(nWidth) * 4);
    }
    // Packing follows the blackening, so a failure reaches a 16-bit texture as black too.
    if (!bDirect)
        ConvertToR5G6B5(nWidth, nRows, pTexels, nPitch, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
    pTexture->UnlockRect(0);
    return bOk;
}

// Rewrites a changed lumel rectangle in each tile that shows part of it. Tiles are two texels
// wider than their inner part, so neighbours overlap. With a side of 64 the inner side is 62:
// lumels 62 to 72 are texels 1 to 11 of tile 1, and lumel 62 is also texel 63 of tile 0.
void LightmapsStorage::UploadChangedRect(int nStage, const SIntRect& r)
{
    if (nStage < 0 || nStage >= GetStageCount() || r.IsEmpty() || m_nTileSide <= 2)
        return;
    const int32_t I = m_nTileSide - 2;
    const int32_t T = m_nTiles;
    const int32_t side = m_nTileSide;
    // A rectangle that starts on a tile boundary also shows in the left neighbour's right border,
    // one that ends on a boundary in the right neighbour's left border.
    int32_t tx0 = r.x0 / I, tx1 = (r.x1 - 1) / I;
    int32_t ty0 = r.y0 / I, ty1 = (r.y1 - 1) / I;
    if (r.x0 % I == 0 && tx0 > 0)
        --tx0;
    if (r.x1 % I == 0 && tx1 + 1 < T)
        ++tx1;
    if (r.y0 % I == 0 && ty0 > 0)
        --ty0;
    if (r.y1 % I == 0 && ty1 + 1 < T)
        ++ty1;
    tx0 = Clamp(tx0, 0, T - 1);
    tx1 = Clamp(tx1, 0, T - 1);
    ty0 = Clamp(ty0, 0, T - 1);
    ty1 = Clamp(ty1, 0, T - 1);
    for (int32_t ty = ty0; ty <= ty1; ++ty)
        for (int32_t tx = tx0; tx <= tx1; ++tx)
        {
            // The lumel under the tile's texel 0; subtracting it turns map coordinates into tile
            // texels, and the clamp cuts off what other tiles show.
            const int32_t ox = tx * I - 1;
            const int32_t oy = ty * I - 1;
            SIntRect t = {Clamp(r.x0 - ox, 0, side), Clamp(r.y0 - oy, 0, side), Clamp(r.x1 - ox, 0, side),
                          Clamp(r.y1 - oy, 0, side)};
            // The border texels at the map's edges repeat the edge lumels and change with them.
            if (tx == 0 && t.x0 == 1)
                t.x0 = 0;
            if (ty == 0 && t.y0 == 1)
                t.y0 = 0;
            if (tx == T - 1 && t.x1 == side - 1)
                t.x1 = side;
            if (ty == T - 1 && t.y1 == side - 1)
                t.y1 = side;
            if (!t.IsEmpty())
                FillTileTexture(nStage, tx, ty, t, nullptr, 0, 0, 0);
        }
}

// Brings a stage's textures up to date and returns them. Composition reads the lighting and base
// colour as they are now, so changes made after SetRectPending but before this call are included.
IDirect3DTexture9** LightmapsStorage::FlushStageChanges(int nStage)
{
    if (nStage < 0 || nStage >= GetStageCount())
        return nullptr;
    CLightmapStage& stage = *m_apStages[nStage];
    // The rectangles are copied out first, so the iterator is finished before textures are touched
    // and the set is cleared.
    std::vector<SIntRect> aPending;
    CRectSetIterator it(stage.GetPending());
    SIntRect r;
    while (it.Next(r))
        aPending.push_back(r);
    for (const SIntRect& pending : aPending)
        UploadChangedRect(nStage, pending);
    stage.ClearPending();
    return stage.EnsureTextures(true);
}

void LightmapsStorage::PrewarmTextures()
{
    const int nStages = GetStageCount();
    if (nStages == 0)
        return;
    int nA = -1;
    int nB = -1;
    uint32_t nColor = 0;
    float fFactor = 0.0f;
    GetStagesForTime(0.0, m_dLastDayTime, &nA, &nB, &nColor, &fFactor);
    // The second stage of the pair is preferred, then the first, then stage 0 when the time yields
    // neither.
    const int nShown = nB >= 0 ? nB : (nA >= 0 ? nA : 0);
    std::vector<bool> abDone(size_t(nStages), false);
    auto warm = [&](int nStage)
    {
        abDone[size_t(nStage)] = true;
        IDirect3DTexture9** apTextures = FlushStageChanges(nStage);
        if (apTextures == nullptr || m_pDevice == nullptr)
            return;
        // Binding each tile in turn, without drawing, makes the device see it now instead of at
        // its first use.
        for (int i = 0; i < m_nTiles * m_nTiles; ++i)
            if (apTextures[i] != nullptr)
                m_pDevice->SetTexture(0, apTextures[i]);
    };
    // Every other stage first, in display order after the shown one, so that the shown stage's
    // tiles are the last ones uploaded. Stages of equal display time are reached afterwards.
    int nStage = nStages >= 2 ? GetNextStage(nShown) : nShown;
    // The walk ends at a stage already done. The shown stage is passed over without being marked,
    // so the count bound is what stops a walk that keeps returning to it.
    for (int i = 0; i < nStages && nStage >= 0 && !abDone[size_t(nStage)]; ++i)
    {
        if (nStage != nShown)
            warm(nStage);
        nStage = GetNextStage(nStage);
    }
    for (int s = 0; s < nStages; ++s)
        if (s != nShown && !abDone[size_t(s)])
            warm(s);
    warm(nShown);
    // The device holds a reference to a bound texture; clearing the slot releases the last tile.
    if (m_pDevice != nullptr)
        m_pDevice->SetTexture(0, nullptr);
}

// A negative nStage means all stages. Nothing is redrawn here; FlushStageChanges does that later.
void LightmapsStorage::SetRectPending(const SIntRect& r, int nStage)
{
    for (int s = 0; s < GetStageCount(); ++s)
        if (nStage < 0 || nStage == s)
            m_apStages[s]->AddPending(r);
}

// Hands out a pointer into the base image itself, with the pitch of a full row. For R = 256, a
// corner at x 10, y 2 lies at byte 1566. The rectangle is marked before the caller writes, so the
// writing must be finished before the next flush, which would otherwise compose the old colours.
bool LightmapsStorage::LockBaseImageRect(const SIntRect& r, uint8_t** ppPixels, int32_t* pPitch)
{
    const int32_t R = GetLightmapResolution();
    if (m_pBaseImage == nullptr || m_pBaseImage->GetPixels() == nullptr || r.IsEmpty() ||
        !r.IsInside({0, 0, R, R}))
        return false;
    *pPitch = R * 3;
    *ppPixels = m_pBaseImage->GetPixels() + size_t(r.y0) * size_t(R) * 3 + size_t(r.x0) * 3;
    SetRectPending(r, -1);
    m_ChangedColor.Add(r);
    return true;
}
