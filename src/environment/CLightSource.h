#pragma once

#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

class CBinaryFile;
class CLightManager;

// Bits of CLightSource::m_dwFlags.
enum : int32_t
{
    lsDISABLED = 1,   // the visible-light query skips the light
    lsDIRTY = 2,      // the device light must be set again
    lsCASTS_SPOT = 8, // the light throws a spot on the ground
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
    // The spot rasters go with the light's old place or falloff.
    void ReleaseSpot();
    void UpdateBrightness();

    // 124 bytes inside the effect's record; a loaded light registers again at its loaded place.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    CLightManager* m_pManager;
    bool m_bRegistered;
    int32_t m_nStamp; // visit stamp of the manager's last query
    int32_t m_dwFlags;
    int32_t m_nIndex; // device light index, -1 while none
    D3DLIGHT9 m_Light;
    float m_fBrightness;
    float m_fSpotLumelSize;
    int32_t m_nSpotSize;
    float m_afSpotAttenuation[3];
};

// Luminance of a packed colour's red, green and blue, 0 to 1.
float ColorLuminance(uint32_t dwColor);

static_assert(sizeof(D3DLIGHT9) == 104, "saved games store the light record as it is");
