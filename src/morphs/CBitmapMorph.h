#pragma once

// Colour and light morphs: a timed change of one rectangle of the terrain's lightmap. A colour morph
// (CColorMorph) changes the base colour image, a light morph (CLightMorph) the lighting of the stage
// being shown. While a morph runs it is drawn as an overlay that fades in with its progress; when its
// end time comes the landscape's BitmapMorphManager writes it into its layer and removes it.
//
// Coordinates are lumels of the landscape lightmap (R x R, R = GetLightmapResolution). A morph's
// pixels are 4 bytes: blue, green, red, alpha. The base colour image and a stage's lighting are 3
// bytes: blue, green, red.

#include "core/SIntRect.h"
#include "things/CThing.h"

#include <cstdint>
#include <vector>

class BitmapMorphManager;
class CBinaryFile;
class IDirect3DTexture9;

// The lightmap's side in lumels: the loaded stages' (tile side - 2) x tiles, or 128 without stages.
int32_t GetLightmapResolution();
// World metres to lumels (floats, not rounded).
void WorldToLightmap(float& fOutX, float& fOutY, float fX, float fY);
// Metres a lumel covers.
float GetLumelSize();

// A morph's overlay for one lightmap stage. The texture holds the morph's w x h lumels at texels
// (1, 1) to (w, h); its border stays as the pool cleared it. A morph wider than the pool's largest
// side gets a texture of its own size from the device, released rather than pooled when it goes.
// Records come from one pool of blocks that is never given back while the program runs.
struct SMorphStageTexture
{
    IDirect3DTexture9* m_pTexture; // from the wrapper's scratch pool; null until first drawn
    int32_t m_nSide;               // the texture's side, a power of two >= max(w + 2, h + 2)
    SIntRect m_rcDirty;            // lumels to rebuild; {1, 1, 0, 0} when none
    int32_t m_bConvert;            // the texture is not 32-bit: texels are built aside and loaded
};

class CBitmapMorph : public CThing
{
public:
    // A morph for loading: nothing set.
    CBitmapMorph();
    // A running morph from now to dEndTime over rc with the given pixels (bOwns: freed with the
    // morph, std::free). One overlay record per loaded lightmap stage, each wholly dirty.
    CBitmapMorph(const SIntRect& rc, uint8_t* pData, int32_t nPitch, bool bOwns, double dEndTime,
                 int32_t nId);
    ~CBitmapMorph() override;

    // The thing, the rectangle, the times and number, both pixel blocks and the overlay record
    // count. Loading checks the rectangle against the lightmap and the sizes against the bytes
    // left, and refuses a morph its manager did not list with the same times.
    bool SaveLoad(CBinaryFile& file, bool bSave) override;
    void Update(float fGameDt, float fAppDt) override;
    // The grid's render pass: queues the morph in its manager's draw heap.
    void Render() override;

    // Writes the finished morph into its layer.
    virtual void Apply() = 0;
    // The other factor of stage nStage's overlay over rc (inside the morph's rectangle): 3-byte
    // pixels, their pitch, and whether the caller frees them (std::free). False when unavailable.
    virtual bool ReadBase(int nStage, const SIntRect& rc, uint8_t** ppPixels, int32_t* pPitch,
                          bool* pOwned) = 0;

    // Progress at dNow: 0 at the start, 1 at the end (1 at once when the two are equal).
    double GetProgress(double dNow) const;
    // The lumel's final pixel (the morph's pixels with later ones folded in, else its own).
    const uint8_t* GetFinalPixel(int32_t x, int32_t y) const;
    // The final pixels at rc's first lumel and their pitch.
    const uint8_t* GetFinalData(int32_t& nPitch) const;
    uint8_t* GetDataAt(int32_t x, int32_t y) const
    {
        return m_pData + static_cast<ptrdiff_t>(y - m_rcLumels.y0) * m_nPitch + (x - m_rcLumels.x0) * 4;
    }
    bool IsColor() const { return HasClassBits(cbCOLOR_MORPH); }
    // The light spots over the rectangle, widened by half a lumel, are rasterized again: a colour
    // morph changes the ground colour they were computed from.
    void InvalidateSpots() const;
    bool IsSameKind(const CBitmapMorph& other) const { return IsColor() == other.IsColor(); }

    // Overlays (CBitmapMorph_Overlay.cpp).
    // Adds rc to every stage's dirty rectangle.
    void InvalidateRect(const SIntRect& rc);
    // Builds the overlay texels of stage nStage over rc (inside the morph) into pOut (4 bytes a
    // texel, nPitch a row): what the lightmap texel will be once the morph is complete, with this
    // morph's alpha.
    bool BuildStageTexels(int nStage, const SIntRect& rc, uint8_t* pOut, int32_t nPitch);
    // Stage nStage's overlay texture, made and rebuilt where stale; null when none can be had.
    IDirect3DTexture9* GetStageTexture(int nStage, uint32_t& nSide);
    // Draws the overlay over the terrain for the shown stages (nStageB -1: no cross-fade).
    void Draw(int nStageA, int nStageB);
    // Gives the overlay textures back to the wrapper (the records stay, wholly dirty).
    void ReturnTextures();

    CBitmapMorph* m_pNextByEnd;
    CBitmapMorph* m_pPrevCreated;
    CBitmapMorph* m_pNextCreated;
    SIntRect m_rcLumels;
    double m_dEndTime;
    double m_dStartTime;
    int32_t m_nId;
    std::vector<SMorphStageTexture*> m_aStageTextures;
    uint8_t* m_pData;
    int32_t m_nPitch;
    int32_t m_bOwnsData;
    uint8_t* m_pFinalData;          // pitch w x 4; null until a later morph is folded in
    BitmapMorphManager* m_pManager; // the manager that lists the morph; not counted

protected:
    // One wholly dirty record per loaded stage (nCount of them).
    void MakeStageRecords(int32_t nCount);
    void FreeStageRecords();
};

class CColorMorph : public CBitmapMorph
{
public:
    CColorMorph();
    CColorMorph(const SIntRect& rc, uint8_t* pData, int32_t nPitch, bool bOwns, int16_t** ppDeltaOut,
                int32_t bRestore, double dEndTime, int32_t nId);

    // The base record, the restore flag, the delta destination as a colour-frame link number and
    // "CColorMorph". Loading refuses a link that names no colour frame.
    bool SaveLoad(CBinaryFile& file, bool bSave) override;
    // Blends the own pixels into the base colour image; with a delta destination the per-channel
    // changes go there (w x h x 3 signed 16-bit values, std::malloc) and the destination is cleared.
    void Apply() override;
    // Stage nStage's lighting.
    bool ReadBase(int nStage, const SIntRect& rc, uint8_t** ppPixels, int32_t* pPitch, bool* pOwned) override;

    int32_t m_bRestore;
    int16_t** m_ppDeltaOut; // a colour frame's delta field; null when nothing is recorded
};

class CLightMorph : public CBitmapMorph
{
public:
    CLightMorph();
    CLightMorph(const SIntRect& rc, uint8_t* pData, int32_t nPitch, bool bOwns, double dEndTime, int32_t nId);

    bool SaveLoad(CBinaryFile& file, bool bSave) override;
    // Blends the own pixels into the lighting of the first stage the landscape shows.
    void Apply() override;
    // The base colour image.
    bool ReadBase(int nStage, const SIntRect& rc, uint8_t** ppPixels, int32_t* pPitch, bool* pOwned) override;
};
