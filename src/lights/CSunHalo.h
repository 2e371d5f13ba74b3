#pragma once

#include "core/CStr.h"
#include "core/CVector3.h"

#include <cstdint>
#include <vector>

class CHaloLight;
class CSky;
class IThingWorld;
class IDirect3DTexture9;
class IDirect3DVertexBuffer9;

// One sprite of a flare row: where it sits on the line from the source through the screen centre
// (1 at the source, 0 at the centre, negative beyond), its size as a fraction of the screen width.
struct SLensFlare
{
    SLensFlare();
    ~SLensFlare();
    SLensFlare(const SLensFlare& other);
    SLensFlare& operator=(const SLensFlare& other);

    float m_fPosition;
    float m_fSize;
    float m_fBrightness;
    CStr m_strTexture;
    IDirect3DTexture9* m_pTexture; // a counted reference while loaded
};

// One sprite the halo draws: screen centre, half size in pixels, texture coordinates and colour.
struct SHaloQuad
{
    float m_fX;
    float m_fY;
    float m_fHalf;
    float m_fLow;
    float m_fHigh;
    uint32_t m_dwColor;
    IDirect3DTexture9* m_pTexture;
};

// What a source of flares looks like on screen, worked out before anything is drawn.
struct SFlareSource
{
    float m_fIntensity; // 0 to 1
    float m_fScreenX;   // the source's pixel
    float m_fScreenY;
    bool m_bSun; // the sun's seven flares; else a light with its own description
    const CHaloLight* m_pLight;
    float m_fDistance; // a light's distance to the camera over the camera zoom
    float m_fZoom;
    float m_fPixelFactor; // the wrapper's horizontal pixel factor
};

// The glow around the sun, its lens flares and the glare as it nears the screen centre, drawn in
// screen space after the rest of the world; light effects with a flare description queue
// themselves here to be drawn the same way.
class CSunHalo
{
public:
    static constexpr int SUN_FLARES = 7;

    CSunHalo();
    virtual ~CSunHalo();
    CSunHalo(const CSunHalo&) = delete;
    CSunHalo& operator=(const CSunHalo&) = delete;

    // The sky whose sun it follows and the world whose terrain and things hide it (null: nothing
    // hides the sun).
    void SetLinks(CSky* pSky, IThingWorld* pWorld)
    {
        m_pSky = pSky;
        m_pWorld = pWorld;
    }
    // Sprites drawn by the last Render, the glare included.
    int GetSpritesDrawn() const { return m_nSpritesDrawn; }
    void Init();
    void LoadFlares();
    void Update();
    // Draws the sun's part only while the sky is drawn; the queued lights always.
    void Render(bool bDrawSky);
    void OnDeviceLost();
    void OnDeviceReset();

    // The queue of lights whose halos show this frame (CHaloLight's LinkToHalo and UnlinkFromHalo keep it).
    CHaloLight* m_pFirstQueuedLight;

    // How many of the five sun samples are visible (0 to 5) and the sun's height give the
    // visibility the intensity moves to.
    static float VisibilityTarget(int nVisible, float fSunZ);
    // The smoothed intensity one frame later: up by 10/3 a second, down by 2, never past the target.
    static float StepIntensity(float fCurrent, float fTarget, double dFrameTime);
    // The sprites of one source on a W x H screen, the glare last; none when the intensity is 0.
    void ComputeFlares(const SFlareSource& source, float fWidth, float fHeight,
                       std::vector<SHaloQuad>& aQuads) const;
    // The glare over the whole screen for a source at (x, y) with intensity i; false when none.
    bool ComputeShine(float fX, float fY, float fIntensity, float fWidth, float fHeight,
                      SHaloQuad& quad) const;

    bool m_bDrawSunHalo;
    SLensFlare m_aFlares[SUN_FLARES];
    float m_fIntensity;
    double m_dFrameTime;

private:
    void UpdateVisibility();
    void DrawFlares(const SFlareSource& source);
    void DrawQuad(const SHaloQuad& quad);
    bool MakeSunSource(SFlareSource& source) const;
    bool MakeLightSource(const CHaloLight& light, SFlareSource& source) const;
    void ReleaseTextures();

    CSky* m_pSky;
    IThingWorld* m_pWorld;
    int m_nSpritesDrawn;
    IDirect3DVertexBuffer9* m_pQuadBuffer;
    IDirect3DTexture9* m_pShineTexture;
    std::vector<SHaloQuad> m_aQuads; // the frame's sprites, kept to spare allocations
};
