#pragma once

// The terrain's lightmaps for the stages of the day: one global object for the whole run (a world
// snapshot holds a second one that the global one is moved into and back).
//
// Each stage (CLightmapStage) holds its lighting at full resolution in a compressed raster store
// and its tile textures; every texel shows the stage's lighting times the base colour image
// (ModulateRGB). The storage reads the area's lightmap file, chooses the stages to show and runs
// the cross-fade between them, keeps the textures in step with changed lighting and colour, and
// saves its state in the saved-game section "LightmapsStorage".
//
// Lumel (x, y) covers the world square [x W/R, (x+1) W/R) x [y H/R, (y+1) H/R). Tile (tx, ty) of
// side S shows lumels tx (S - 2) - 1 ... tx (S - 2) + S - 2 along x (likewise y): its own lumels
// and a border lumel from each neighbour; at the map's edges the border repeats the edge lumel.
//
// Main thread only.

#include "core/CDynArray.h"
#include "core/CImageRGB.h"
#include "core/CMappedFile.h"
#include "core/CRectSet.h"
#include "core/CStr.h"
#include "core/CVector3.h"
#include "lightmaps/LightFile.h"
#include "platform/d3d9/D3D9.h"

#include <cstdint>
#include <memory>

class CBinaryFile;
class CLandscapeRect;
class CLightmapProcessor;
class CLightmapStage;
class CParamFile;
class CSettings;
class CShadowCache;

class LightmapsStorage
{
public:
    // The resolution reported while no stage is loaded.
    static constexpr int32_t DEFAULT_RESOLUTION = 128;

    LightmapsStorage();
    virtual ~LightmapsStorage();
    LightmapsStorage(const LightmapsStorage&) = delete;
    LightmapsStorage& operator=(const LightmapsStorage&) = delete;

    // Creates the processor and the shadow cache, reads "Graphics/Lighting/LightmapBlendTime" and
    // the quality cap. The settings are kept for ReadShadowQuality; null reads the defaults.
    void Init(CSettings* pSettings);
    // The settings store goes away before this program-wide object: forget it if it is ours.
    void ForgetSettings(const CSettings* pSettings)
    {
        if (m_pSettings == pSettings)
            m_pSettings = nullptr;
    }
    // The device the tile textures are made on; without one the storage keeps its data but has
    // no textures. A new device drops the textures made so far and marks every stage pending, so
    // the next flush makes and fills them from the stages' lighting.
    void SetDevice(IDirect3DDevice9* pDevice);
    IDirect3DDevice9* GetDevice() const { return m_pDevice; }
    // Re-reads "Options/Video/StaticShadowsQuality" into the quality cap; returns value + 1.
    int ReadShadowQuality();
    // The quality cap of a "Options/Video/StaticShadowsQuality" value: value + 1, no cap for 2.
    void SetShadowQuality(int nValue) { m_nQualityCap = nValue == 2 ? 1000000 : nValue + 1; }
    int32_t GetQualityCap() const { return m_nQualityCap; }

    // Area parameters of the "[LANDSCAPE]" section.
    void SetDefaultAreaParameters();
    void ReadAreaKey(const CParamFile& file);
    float GetShadowDistance() const { return m_fShadowDistance; }
    int32_t GetSubsampling() const { return m_nSubsampling; }
    int32_t GetAmbient() const { return m_nAmbient; }
    float GetSkyAmbientFactor() const { return m_fSkyAmbientFactor; }
    float GetSkyColorFactor() const { return m_fSkyColorFactor; }
    float GetBlur() const { return m_fBlur; }
    float GetBlurMinDifference() const { return m_fBlurMinDifference; }

    // The area's file: pszLandFile with its extension replaced by "light". Resets the storage and
    // returns the shared pools' memory first.
    bool LoadForArea(const char* pszLandFile);
    // The lightmap file beside a landscape file: its extension replaced by "light".
    static CStr GetLightFileName(const char* pszLandFile);
    // Reads a lightmap file; a bad file is refused with a message on the debug output.
    bool LoadFile(const char* pszFile);
    // With true: forgets the file and the stages and starts a new shadow cache (returned).
    CShadowCache* Reset(bool bFull);
    void FreeStages();
    // Moves everything into other (reset first) and resets this storage.
    void TransferTo(LightmapsStorage& other);

    // Advances the cross-fade by dFrameTime (real seconds, before the game-speed scaling) and
    // chooses the stages to draw for the day time (seconds): A, B (-1 none), the blend as a
    // packed ARGB colour and as a factor.
    void GetStagesForTime(double dFrameTime, double dDayTime, int* pStageA, int* pStageB,
                          uint32_t* pBlendColor, float* pBlendFactor);
    // The stage shown at the hour and the one before it (pPrevious may be null).
    void FindStagesAroundTime(double dHour, int* pNext, int* pPrevious) const;
    int GetNextStage(int nStage) const;
    int GetPreviousStage(int nStage) const;
    // Rewrites the pending rectangles' texels and returns the stage's textures (created as needed).
    IDirect3DTexture9** FlushStageChanges(int nStage);
    // Binds every tile of every stage once so that the driver uploads it; the shown stage last.
    void PrewarmTextures();
    // nStage -1: every stage.
    void SetRectPending(const SIntRect& r, int nStage);
    // Points at the base colour image at r's first pixel (pitch R x 3), marks r pending in every
    // stage and changed in colour. False without a base image or for r outside it.
    bool LockBaseImageRect(const SIntRect& r, uint8_t** ppPixels, int32_t* pPitch);
    bool ReloadBaseImage();
    // Releases every entry of the current shadow cache (their things' references with them).
    void ClearShadowCache();
    // Makes the shadow cache of this hour current (a new one when the current one is of another
    // hour) and starts a computation's model-shadow count: with bLimit, one new shadow at most.
    void SelectShadowCache(double dTime, bool bLimit);

    // Section "LightmapsStorage". pszLandFile names the current landscape's .land file.
    bool SaveLoad(CBinaryFile& file, bool bSave, const char* pszLandFile);

    // Negotiates the tile format with the device; true when the format stays or becomes its
    // 32-bit twin. DXT1 counts as unsupported: the tiles are rewritten piecewise, which the
    // device layer does not compress.
    bool ChooseTextureFormat(int32_t* pFormat);
    void UploadChangedRect(int nStage, const SIntRect& r);
    // Writes the texel rectangle of a tile from the stream, or without one from the stage's
    // lighting and the base colour image.
    bool FillTileTexture(int nStage, int32_t tx, int32_t ty, const SIntRect& texels, const uint8_t* pStream,
                         int32_t nSize, int32_t nSubsampling, int32_t nQuality);

    // Lighting computation (the ground's links in LightingLinks.h).
    // One light of the table: shadow-ray flags (0 none), direction toward the light, the shadow ray
    // (direction x ShadowDistance), colour (red, green, blue, 0 to 255), depth vector
    // (-direction / ShadowDistance).
    struct SLight
    {
        int32_t m_nShadowMask;
        CVector3 m_vDirection;
        CVector3 m_vRay;
        float m_afColor[3];
        CVector3 m_vDepth;
    };
    static constexpr int MAX_LIGHTS = 4;
    // The light table and ambient for an hour: sun, moon and selena where the sky has them, the
    // sky's colour as ambient share and as a light from straight above.
    void SetupLights(double dHour, int32_t nShadowMask);
    int GetLightCount() const { return m_nLights; }
    const SLight& GetLight(int i) const { return m_aLights[i]; }
    const float* GetAmbientColor() const { return m_afAmbient; }
    // Samples per lumel side of the incremental computation: Subsampling, bounded by the quality cap.
    int32_t GetSampleCount() const;
    // Lights lumels of r in row order from index nStart (row x width + column) into pOut (one
    // packed colour per lumel: red bits 16-23, green 8-15, blue 0-7; pitch in bytes), at most
    // nMax of them; *pNext is the index after the last one done. Model shadows are made one per
    // call unless bRetry: a lumel that needs a second new one ends the call uncounted (it is done
    // again once the first is cached), and so does a shadow that could not be kept; the call also
    // ends after the lumel that made a shadow. pModels and pShadows (may be null) receive the
    // things tested and the shadows made or put off. With pNormals (covering r's world area) the
    // samples blend its vertex normals, else they take the triangles' normals.
    void ComputeLumels(double dTime, const SIntRect& r, uint32_t* pOut, int32_t nPitch, int32_t nStart,
                       int32_t nMax, int32_t* pNext, bool bRetry = false, int32_t* pModels = nullptr,
                       int32_t* pShadows = nullptr, const CLandscapeRect* pNormals = nullptr);
    // Computes a whole rectangle at once: nMask the shadow-ray flags, one sample per lumel or
    // Subsampling per side, and with bSmooth the result smoothed (Blur, BlurMinDifference) over a
    // margin of one lumel. The samples blend the vertex normals of pNormals, or with bMakeNormals
    // of a CLandscapeRect made for the rectangle; else they take the triangles' normals.
    bool RelightRect(double dTime, int32_t nMask, bool bSingleSample, const SIntRect& r, uint32_t* pOut,
                     int32_t nPitch, bool bSmooth, bool bMakeNormals = false,
                     const CLandscapeRect* pNormals = nullptr);
    // The stage's stored lighting against a fresh computation for its lighting time: true when no
    // channel differs by more than 1.
    bool CheckLightmap(int nStage);
    // Terrain grid cells to the lumels covering them, with a margin (nCells cells a side).
    static SIntRect GridRectToLumels(const SIntRect& cells, int32_t nCells, int32_t nResolution);

    int32_t GetLightmapResolution() const;
    int GetStageCount() const { return m_apStages.GetSize(); }
    CLightmapStage* GetStage(int nStage) const { return m_apStages[nStage]; }
    int32_t GetTileSide() const { return m_nTileSide; }
    int32_t GetTiles() const { return m_nTiles; }
    int32_t GetTextureFormat() const { return m_nFormat; }
    const CStr& GetFileName() const { return m_strFileName; }
    CImageRGB* GetBaseImage() const { return m_pBaseImage.get(); }
    const CRectSet& GetChangedColorRects() const { return m_ChangedColor; }
    int32_t GetCurrentStage() const { return m_nCurrentStage; }
    int32_t GetBlendTarget() const { return m_nBlendTarget; }
    double GetBlendRemaining() const { return m_dBlendRemaining; }
    float GetBlendTime() const { return m_fBlendTime; }
    void SetBlendTime(float fSeconds) { m_fBlendTime = fSeconds; }

    // Null when no lightmaps are being computed.
    CLightmapProcessor* GetProcessor() const { return m_pProcessor; }
    // The model-shadow cache of the current lightmap set; null when none.
    CShadowCache* GetShadowCache() const { return m_pShadowCache; }

    CLightmapProcessor* m_pProcessor; // owned
    CShadowCache* m_pShadowCache;     // owned

private:
    // Stage index by display time order (see FindStagesAroundTime).
    int FindNextAfter(double dTime) const;
    bool DecodeBaseImage();
    void ResetChangedColor();
    void ReplaceProcessor();
    // The lighting of the texel rectangle combined with the base colour, 4 bytes per texel.
    bool ComposeTexels(CLightmapStage& stage, int32_t tx, int32_t ty, const SIntRect& texels, uint8_t* pOut,
                       int32_t nPitch);

    // One sample point's colour.
    void LightPoint(const CVector3& vPoint, const CVector3& vNormal, float afColor[3]);
    // Lumel (x, y) with n x n samples, packed; normals blended from pNormals when given.
    uint32_t ComputeLumel(int32_t x, int32_t y, int32_t n, float fCellX, float fCellY,
                          const CLandscapeRect* pNormals);

    SLight m_aLights[MAX_LIGHTS];
    int m_nLights = 0;
    float m_afAmbient[3] = {};
    // The light whose shadow is being tested and the point being lit, for the shadow callbacks.
    int m_nTestedLight = 0;
    CVector3 m_vSamplePoint;
    int32_t m_nTileSide;
    int32_t m_nTiles;
    int32_t m_nFormat;
    CStr m_strFileName;
    int32_t m_nSubsampling;
    float m_fShadowDistance;
    int32_t m_nAmbient;
    float m_fSkyAmbientFactor;
    float m_fSkyColorFactor;
    float m_fBlur;
    float m_fBlurMinDifference;
    double m_dBlendRemaining;
    int32_t m_nCurrentStage;
    int32_t m_nBlendTarget;
    float m_fBlendTime;
    int32_t m_nQualityCap;
    CDynArray<CLightmapStage*> m_apStages;
    std::unique_ptr<CImageRGB> m_pBaseImage;
    CRectSet m_ChangedColor;
    std::unique_ptr<CMappedFile> m_pMappedFile;
    SLightFileLayout m_Layout;
    CSettings* m_pSettings;
    IDirect3DDevice9* m_pDevice;
    double m_dLastDayTime;
};

extern LightmapsStorage g_LightmapsStorage;
