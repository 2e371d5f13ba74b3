#pragma once

// The runtime of a "Light" component: its colours each frame from two colour sets, a blinking
// wave, a fade-in and a fade-out; a light source of the lighting (made once the delay is over,
// none for a range of 0 or less); and its halo, handed to the sun halo while the camera sees it.
// Delayed (black) -> fading in -> lit -> stopping -> faded out -> removed once the halo is gone.
// It reads its settings through g_pCurrentFireComponent, which the torch sets before every call.

#include "core/SBoundingBox.h"
#include "effects/CFireComponentRuntime.h"
#include "lights/CHaloLight.h"

#include <cstdint>

class CBinaryFile;
class CLightFXSetting;
class CLightSource;

class CLightFX : public CFireComponentRuntime, public CHaloLight
{
public:
    explicit CLightFX(CTorch* pTorch);
    // Unlinks it from the torch and the halo; the light source goes with it.
    ~CLightFX();
    CLightFX(const CLightFX&) = delete;
    CLightFX& operator=(const CLightFX&) = delete;

    // Links at the head of the torch's lights; age -Delay; the first colours and light.
    void Start(int32_t nComponent);
    void Stop();
    // One frame of fDt seconds; false when the light has ended and deleted itself.
    bool Update(float fDt);
    // The halo's part: visibility, and the queue of the sun halo when it shows.
    void Render();
    bool SaveLoad(CBinaryFile& file, bool bSave);

    void UpdateColors();
    void UpdateLight();
    // Whether the halo is seen this frame, and its fade towards that.
    void UpdateHaloVisibility(float fDt);

    SBoundingBox m_Box;
    CVector3 m_vAmbient;
    float m_fAge; // seconds since the delay ended; negative while delayed
    float m_fBlinkPeriod;
    bool m_bBlinkOn;
    float m_fNextBlink;
    float m_fHaloFade; // 0..1
    bool m_bStopping;
    float m_fStopEnd;
    CLightSource* m_pLightSource; // owned; null while none
    bool m_bHaloVisible;
    int32_t m_nVisibilityCountdown; // renders until the next occlusion ray
    double m_dLastRenderTime;       // application time
    float m_fAppliedCenterDistance;
    float m_fAppliedCenterAttenuation;
    float m_fAppliedRangeAttenuation;
    bool m_bAppliedHyperbola;

private:
    // The torch's place lifted by StartHeight along the emit direction.
    void UpdatePosition();
    // Whether nothing lies between the camera and the light.
    bool IsInSight() const;
    void DeleteLightSource();
};
