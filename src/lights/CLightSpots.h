#pragma once

#include "core/CVector3.h"
#include "core/SIntRect.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

class CLandscape;
class CLightSource;
class IDirect3DDevice9;
class IDirect3DTexture9;

// What the spots need of the graphics wrapper and the lighting: the device, the camera, the
// pooled raster textures, the fog, the debug text and the ground's base colour as it looks now.
// The game's host (CLightSpots_Host.cpp) serves them from the wrapper and the lightmaps; tests
// bring their own.
class CLightSpotHost
{
public:
    virtual ~CLightSpotHost() = default;
    // Null while nothing can be drawn.
    virtual IDirect3DDevice9* GetDevice() = 0;
    virtual CVector3 GetCameraPosition() = 0;
    // Back buffer height in pixels / tan(vertical field of view / 2).
    virtual float GetProjectionScale() = 0;
    virtual bool IsBoxInFrustum(const CVector3& vCentre, const CVector3& vHalfExtents) = 0;
    // A cleared square texture of at least nSize texels a side (its side in *pnSide), 16-bit
    // A4R4G4B4 or 32-bit A8R8G8B8 as *pb16Bit says; false when there is none.
    virtual bool TakeTexture(uint32_t nSize, IDirect3DTexture9** ppTexture, bool* pb16Bit,
                             uint32_t* pnSide) = 0;
    virtual void ReturnTexture(IDirect3DTexture9* pTexture, uint32_t nUsedSize) = 0;
    // On: fog with colour 0 (an added spot fades to nothing); off: fog off, its colour put back.
    virtual void SetSpotFog(bool bOn) = 0;
    virtual void DrawText(const CVector3& vWorld, uint32_t dwColor, const char* pszText) = 0;
    // The side of the square base colour image (0: none) and a rectangle of it as the ground under
    // pLandscape looks now, running colour morphs blended in, as 3-byte pixels (blue, green, red);
    // *pbOwned says the caller must release the pixels with std::free.
    virtual int32_t GetColorImageSize() = 0;
    virtual bool GetVisibleColor(const CLandscape* pLandscape, const SIntRect& rect, const uint8_t** ppPixels,
                                 int32_t* pnPitch, bool* pbOwned) = 0;
};

// The game's host on the graphics wrapper and the global lightmaps.
CLightSpotHost* GetDefaultLightSpotHost();

// A locked raster: the address of raster texel (0, 0) and the row pitch in bytes.
struct SSpotRaster
{
    uint8_t* m_pBits;
    int32_t m_nPitch;
};

// Light spots: the light an effect's point light throws on the ground, computed on the processor
// into one or two small rasters per light (A: the ambient part, by distance only; B: the diffuse
// part, by distance and the ground's slope) and added onto the terrain through patches. A raster
// is kept until the light moves, changes its falloff, the ground under it changes or a finer one
// is wanted; the light's colours are applied at drawing time. The light manager draws spots only
// while the lightmaps have stages and the landscape is drawn (CLightManager::AreSpotsDrawn).
class CLightSpots
{
public:
    CLightSpots();
    virtual ~CLightSpots() = default;
    CLightSpots(const CLightSpots&) = delete;
    CLightSpots& operator=(const CLightSpots&) = delete;

    void SetHost(CLightSpotHost* pHost) { m_pHost = pHost; }
    CLightSpotHost* GetHost() const { return m_pHost; }
    void SetLandscape(const CLandscape* pLandscape) { m_pLandscape = pLandscape; }
    void RegisterVariables();
    void UnregisterVariables();

    // Around a visible-light query: the render states of the spots and the frame's factors.
    void Begin();
    void End();
    // Chooses the raster size, builds the missing rasters and draws them.
    void DrawSpot(CLightSource& light);
    // Fills the given rasters (either may be null) of the light's current footprint.
    void Rasterize(const CLightSource& light, const SSpotRaster* pA, const SSpotRaster* pB, bool b16Bit);
    // Gives the light's raster textures back to the pool.
    void ReleaseRasters(CLightSource& light);

    // Which arithmetic Rasterize uses: -1 the processor's and the "SSE" switch's choice, 0 the
    // scalar path, 1 the SIMD path.
    static void SetSimdChoice(int nChoice) { s_nSimdChoice = nChoice; }
    static bool UsesSimd();

    float m_fMinLumelFactor;
    float m_fBestDistFactor;
    float m_fWorstDistFactor;
    float m_fSpotMinLumelPar;
    float m_fSpotWorstDistPar;
    float m_fSpotBestDistPar;
    float m_fSpotQuality;
    uint8_t m_bSpotDebug;

private:
    bool ChooseFootprint(CLightSource& light, float fLumelSize) const;
    void DrawRasters(const CLightSource& light, uint32_t dwAmbient, uint32_t dwDiffuse);

    CLightSpotHost* m_pHost;
    const CLandscape* m_pLandscape;
    static int s_nSimdChoice;
};

// The rasterizer family. Flags: 0x10 raster A, 0x08 raster B, 0x04 16-bit texels, 0x02 no linear
// attenuation term, 0x01 SIMD; flags - 8 indexes the 24 members.
enum : int
{
    srfRASTER_A = 0x10,
    srfRASTER_B = 0x08,
    srf16BIT = 0x04,
    srfNO_LINEAR = 0x02,
    srfSIMD = 0x01,
};

// Everything one light's rasterization reads, in grid units (cells across, height units up).
struct SSpotRasterJob
{
    int32_t m_nColumn0, m_nColumn1; // the window of lumels, end exclusive
    int32_t m_nRow0, m_nRow1;
    float m_fGridX0, m_fGridY0; // grid position of lumel (0, 0)'s centre
    float m_fCellsPerLumel;
    float m_fLightX, m_fLightY, m_fLightZ; // the light in grid units
    float m_fHeightToCells;                // cells per height unit
    float m_fRangeSq;                      // (range in cells)^2
    float m_fCellSizeSq;                   // HScale^2: cells^2 to world units^2
    float m_fCellSize;                     // HScale
    float m_fNormalZ;                      // 2 HScale / height unit
    float m_afAttenuation[3];
    const int16_t* m_pHeights; // vertex (0, 0); rows of m_nHeightStride heights
    int32_t m_nHeightStride;
    int32_t m_nLastInnerCell; // N - 2: the last cell whose normals have all their neighbours
    const uint8_t* m_pColor;  // the fetched base colour rectangle, 3 bytes a pixel
    int32_t m_nColorPitch;
    int32_t m_nColorX0, m_nColorY0; // its first pixel in the image
    int32_t m_nColorX1, m_nColorY1; // its end, exclusive
    float m_fColorX0, m_fColorY0;   // image position of lumel (0, 0)'s centre
    float m_fColorPerLumel;
    SSpotRaster m_A, m_B;
};

// Runs the member of the family the flags choose (8 to 31).
void RunSpotRasterizer(int nFlags, const SSpotRasterJob& job);
