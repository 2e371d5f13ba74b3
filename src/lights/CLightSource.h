#pragma once

#include "platform/d3d9/D3D9Types.h"
#include "things/SGridEntry.h"

#include <cstdint>

class CBinaryFile;
class CLightManager;
class CLightSpots;
class IDirect3DTexture9;

// Bits of CLightSource::m_dwFlags.
enum : int32_t
{
    lsDISABLED = 1,   // the visible-light query skips the light
    lsDIRTY = 2,      // the device light must be set again
    lsCASTS_SPOT = 8, // the light throws a spot on the ground
};

class CLightSource;

// A light's registration in the manager's light tree.
struct SLightGridEntry : SGridEntry
{
    CLightSource* m_pLight;
};

// One point light of a running effect (the sky lights are directional ones). The effect writes
// m_Light's colours and position, then calls Changed; the manager gives it a device index when
// it is first seen.
class CLightSource
{
public:
    // Registers itself with the manager (null: a light that belongs to no world, for tests).
    explicit CLightSource(CLightManager* pManager);
    virtual ~CLightSource();
    CLightSource(const CLightSource&) = delete;
    CLightSource& operator=(const CLightSource&) = delete;

    void GetLight(D3DLIGHT9** ppLight) { *ppLight = &m_Light; }
    void SetEnabled(bool bEnabled);
    void SetCastsSpot(bool bCasts);
    // Intensity falls linearly from the near distance to fIntensity at the range; returns the range.
    float SetLinearFalloff(float fNear, float fRange, float fIntensity);
    // Intensity fPeak at fNear falling quadratically to fIntensity at fRange; true when it falls.
    bool SetQuadraticFalloff(float fNear, float fPeak, float fRange, float fIntensity);
    // After the effect wrote m_Light: a falloff that goes negative is refitted, the brightness is
    // recomputed and a moved light registers its new box.
    void Changed(bool bMoved, bool bFalloffChanged);
    float GetSpotAttenuation(int i) const { return m_afSpotAttenuation[i]; }
    // The spot rasters go back to their pool with the light's old place or falloff, and the
    // footprint is chosen afresh at the next drawing.
    void ReleaseSpot();
    void UpdateBrightness();
    // Leaves the manager for good: out of its tree, the tree references back in their pool, no
    // device index and no spot. The light stays usable but is found by no query.
    void Detach();

    // 124 bytes inside the effect's record; a loaded light registers again at its loaded place.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    CLightManager* m_pManager;
    SLightGridEntry m_Entry;
    bool m_bRegistered;
    int32_t m_nStamp; // visit stamp of the manager's last query
    int32_t m_dwFlags;
    int32_t m_nIndex; // device light index, -1 while none
    D3DLIGHT9 m_Light;
    float m_fBrightness;
    IDirect3DTexture9* m_pSpotA; // ambient raster, null when none
    IDirect3DTexture9* m_pSpotB; // diffuse raster
    float m_fSpotLumelSize;      // world units a lumel; -1 without a footprint
    int32_t m_nSpotSize;         // lumels a side, 1 to 254; -1 without a footprint
    CLightSpots* m_pSpotOwner;   // the spots whose pool the rasters came from
    float m_afSpotAttenuation[3];
};

// Luminance of a packed colour's red, green and blue, 0 to 1.
float ColorLuminance(uint32_t dwColor);

static_assert(sizeof(D3DLIGHT9) == 104, "saved games store the light record as it is");
