#pragma once

#include "core/CStr.h"
#include "core/CVector3.h"
#include "lights/CSunHalo.h"

#include <memory>
#include <vector>

class CLightManager;
class CLightSource;

// The flare description a light effect carries: the glow, the distances at which the flares,
// their spread and the glare give out, and its own flare row.
struct SLightFXDesc
{
    CStr m_strGlowTexture;
    IDirect3DTexture9* m_pGlowTexture = nullptr;
    float m_fGlowSize = 1.0f; // world units
    float m_fD1 = 100.0f;     // beyond it nothing is drawn
    float m_fD2 = 60.0f;      // beyond it the flares do not spread
    float m_fD3 = 30.0f;      // beyond it there is no glare
    std::vector<SLensFlare> m_aFlares;
};

// A point light of an effect: a device light that lights the things near it, and a flare row
// queued on the sun halo while it shines. Until effects exist the console's "TestLight" places
// one of these.
class CLightFX
{
public:
    CLightFX(CLightManager* pManager, CSunHalo* pHalo, const SLightFXDesc* pDesc);
    virtual ~CLightFX();
    CLightFX(const CLightFX&) = delete;
    CLightFX& operator=(const CLightFX&) = delete;

    // Moves the light, sets its colour (0 to 1) and reach, and queues its flares when it shines.
    void Place(const CVector3& vPosition, const float afColor[3], float fRange, float fIntensity);
    void Update();
    // Onto the head of the halo's queue; nothing when already queued.
    void LinkToHalo();
    // Out of the halo's queue, its neighbours joined; its own links cleared.
    void UnlinkFromHalo();
    bool IsQueued() const;

    CLightFX* m_pPrev;
    CLightFX* m_pNext;
    CVector3 m_vPosition;
    float m_fIntensity;
    float m_afColor[3];
    const SLightFXDesc* m_pDesc;
    CSunHalo* m_pHalo;
    std::unique_ptr<CLightSource> m_pLight;
};
