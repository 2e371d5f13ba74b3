#pragma once

// Dynamic lights: device light slots, light spots on the ground, the sun halo and lens flares, the
// console's test light. It may use the folders below it; the world's things it lights are reached through
// reviewed ways up (scripts/upward-includes.txt).

#include "core/CStr.h"
#include "core/CVector3.h"
#include "lights/CSunHalo.h"

#include <vector>

// What a light's halo looks like: the glow sprite and its size, the distances at which the glow,
// the spread of the flares and the glare give out, and the flare row.
struct SHaloDesc
{
    CStr m_strGlowTexture;
    IDirect3DTexture9* m_pGlowTexture = nullptr; // not owned
    float m_fGlowSize = 1.0f;                    // world units
    float m_fD1 = 100.0f;                        // beyond it nothing is drawn
    float m_fD2 = 60.0f;                         // beyond it the flares do not spread
    float m_fD3 = 30.0f;                         // beyond it there is no glare
    std::vector<SLensFlare> m_aFlares;
};

// The record the sun halo draws a light's glow and flares from: where the light is, how strong its
// halo shows this frame and in what colour. A light queues itself for the frame with LinkToHalo;
// the halo draws it and takes it out again (UnlinkFromHalo).
class CHaloLight
{
public:
    CHaloLight(CSunHalo* pHalo, const SHaloDesc* pDesc);
    ~CHaloLight();
    CHaloLight(const CHaloLight&) = delete;
    CHaloLight& operator=(const CHaloLight&) = delete;

    // Onto the head of the halo's queue; nothing when already queued or without a halo.
    void LinkToHalo();
    // Out of the halo's queue, its neighbours joined; its own links cleared.
    void UnlinkFromHalo();
    bool IsQueued() const;

    CHaloLight* m_pHaloPrev;
    CHaloLight* m_pHaloNext;
    CVector3 m_vPosition;
    float m_fHaloAlpha; // 0 to 1
    CVector3 m_vColor;  // 0 to 1 a channel
    const SHaloDesc* m_pDesc;
    CSunHalo* m_pHalo;
};
