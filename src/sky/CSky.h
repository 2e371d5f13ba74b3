#pragma once

// The sky: dome, sun, moons, stars, clouds, rainbow, the time of day and the fog colour that everything lit
// follows. It may use platform, core and render; the world's things are reached through reviewed ways up
// (scripts/upward-includes.txt).

#include "core/CMatrix3.h"
#include "render/CModelManager.h"
#include "sky/CSkyClouds.h"
#include "sky/CSkyStage.h"

#include <cstdint>

class CBinaryFile;
class CCelestialBody;
class CParamFile;
class CRainbow;
class CSky;
class D3DWrapper;
class IDirect3DIndexBuffer9;
class IDirect3DTexture9;
class IDirect3DVertexBuffer9;

// Hands the sky's bodies to the model lighting.
class CSkyLightLink : public CSkyLightSource
{
public:
    explicit CSkyLightLink(const CSky* pSky) : m_pSky(pSky) {}
    void GetCelestialLight(int nBody, float fHour, CVector3& vDirection, uint32_t& dwColor) const override;

private:
    const CSky* m_pSky;
};

// Everything behind the landscape, and the time-of-day model the lighting uses: a dome whose
// picture changes through the stages of the day, stars and the Milky Way at night, the sun, the
// moon and selena, a horizon band, two cloud layers drifting with the wind and now and then a
// rainbow. It sets the fog colour to the sky colour every frame.
//
// The world owns one, updates it after the scheduler and draws it first. The area reader fills
// it per area: ResetArea, the "[SKY]", stage and "CloudsPlanes" lines, SetDefaultStages,
// FinishAreaLoad. Outside the game state Update does nothing and the lighting queries answer
// black. Main thread only.
class CSky
{
public:
    static constexpr int DOME_COLUMNS = 20;
    static constexpr int DOME_ROWS = 15;
    static constexpr int DOME_VERTICES = DOME_COLUMNS * DOME_ROWS;
    static constexpr int DOME_INDICES = (DOME_ROWS - 1) * (DOME_COLUMNS - 1) * 6;
    static constexpr int STARS = 5000;
    static constexpr int BAND_VERTICES = 40;
    static constexpr int CLOUD_FAN_VERTICES = 21;
    static constexpr int CLOUD_RING_VERTICES = 42;
    static constexpr int DOME_RADII = 51;

    CSky();
    virtual ~CSky();
    CSky(const CSky&) = delete;
    CSky& operator=(const CSky&) = delete;

    // Once: bodies, settings, the two band textures, console entries, device buffers and the
    // first automatic rainbow time.
    void Init();
    void Update();
    void Render();
    // The "CSkyStart" ... "CSkyEnd" section of the world's saved game: rotations, sky colour,
    // cloud drift and the next rainbow time. Stages and area keys come from the area file again.
    // It is the last section of the world's part.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // The fields of that section, taken and given back as a whole (a failed load of a saved game
    // puts back those of the running game).
    struct SSavedFields
    {
        float m_fTilt;
        CMatrix3 m_mRotation;
        CMatrix3 m_mRotationStepped;
        uint32_t m_dwSkyColor;
        float m_afCloudOffsets[4]; // u and v of the two cloud planes
        float m_fCloudAlpha;
        double m_dNextRainbowTime;
    };
    SSavedFields TakeSavedFields() const;
    void GiveSavedFields(const SSavedFields& fields);
    void OnDeviceLost();
    void OnDeviceReset();

    // The area reader's calls, in this order.
    void ResetArea();
    void ReadAreaParameters(const CParamFile& file);
    // One line of a stage section into the list.
    static void ReadStageLine(const CParamFile& file, CSkyStageList& aStages);
    // Each flag true when the file lacked that section; a list left empty (a section without a
    // "Texture" line) gets its defaults as well.
    void SetDefaultStages(bool bSky, bool bClouds, bool bSun, bool bMoon, bool bSelena);
    void FinishAreaLoad();

    // The lighting's queries.
    uint32_t GetSkyColor(float fHour) const;
    // The rotation of the sky at fHour (no stepping).
    void ComputeHourRotation(float fHour, CMatrix3& mOut) const;
    void ComputeRotation(float fHour, CMatrix3* pOut, CMatrix3* pOutStepped);
    // The stepped rotation of a spin angle under the current tilt.
    void SteppedRotation(float fAngle, CMatrix3& mOut) const;
    // The spin angle that makes the stepped rotation (NO_STEPPED_ANGLE's value when none does).
    float FindSteppedAngle(const CMatrix3& mStepped) const;

    // The application's and the wrapper's calls.
    void ReadCloudsQuality();
    // The cloud dome's radius follows the far plane.
    void RebuildCloudDome();

    // The console's "Rainbow" and "RainbowKill".
    void StartRainbow();
    void KillRainbow();
    // The stars' brightness (low byte) as the last UpdateStage left it.
    uint32_t GetStarBrightness() const { return m_dwStarBrightness; }
    void UpdateStage();
    // The kept dome rows of the last frame (for the frame's draw and the tests).
    int GetDomeRows() const { return m_nDomeRows; }

    bool m_bUnderground; // area key "Underground": no stars, sun, moons, clouds or wind
    float m_fTilt;       // radians
    CMatrix3 m_mRotation;
    CMatrix3 m_mRotationStepped; // moves in steps of at least 0.1 degrees; only saved
    CCelestialBody* m_pSun;
    CCelestialBody* m_pMoon;
    CCelestialBody* m_pSelena;
    CRainbow* m_pRainbow;
    int32_t m_nCloudsQuality; // cloud planes drawn, 0 to 2
    bool m_bCloudsFullscreen; // a setting kept for the console; nothing draws it
    bool m_bDrawHorizon;
    uint32_t m_dwSkyColor; // the frame is cleared with it and the fog takes it
    CSkyStageList m_aStages;
    CCloudLayers m_Clouds;
    IDirect3DVertexBuffer9* m_pDomeBuffer;
    IDirect3DIndexBuffer9* m_pDomeIndices;
    IDirect3DTexture9* m_pCurrentTexture; // the stages' own
    IDirect3DTexture9* m_pNextTexture;
    uint32_t m_dwStageBlend;
    IDirect3DVertexBuffer9* m_pStarBuffer;
    uint32_t m_dwStarBrightness;
    float m_fSteppedAngle;
    IDirect3DTexture9* m_pMilkyWayTexture;
    IDirect3DVertexBuffer9* m_pMilkyWayBuffer;
    IDirect3DTexture9* m_pHorizonTexture;
    IDirect3DVertexBuffer9* m_pHorizonBuffer;
    IDirect3DVertexBuffer9* m_pQuadBuffer;
    IDirect3DVertexBuffer9* m_pCloudFanBuffer;
    IDirect3DVertexBuffer9* m_pCloudRingBuffer;
    float m_afDomeRadius[DOME_RADII];
    float m_fCloudsMaxDistance;
    float m_fCloudsFadeStart;
    float m_fCloudsHorizonHeight;
    float m_fCloudsFadeStartHeight;
    float m_fCloudsCenterHeight;
    float m_fCloudAlpha;
    double m_dNextRainbowTime;

private:
    void ResetCloudShape();
    void ScheduleRainbow(double dGameTime);
    void UpdateClouds();
    void BuildCloudDome(float fAlpha);
    void BuildDome();
    void BuildStars();
    static void BuildBand(IDirect3DVertexBuffer9* pBuffer, float fTop, float fBottom, float fRepeatU,
                          float fRepeatV);
    void FillDomeIndices();
    void RenderStars();
    void RenderMilkyWay();
    void RenderHorizon();
    void RenderClouds();
    void RenderRainbow();
    void DrawClock() const;
    static void OnRainbow(void* pValue, void* pContext);
    static void OnRainbowKill(void* pValue, void* pContext);

public:
    // What the dome's vertices follow: the view and the screen. The dome is written again only
    // when one of them changes (or its buffer is new).
    struct SDomeView
    {
        CVector3 m_vCamera, m_vForward, m_vRight, m_vUp;
        float m_fPixelTanX, m_fPixelTanY;
        int32_t m_nWidth, m_nHeight;
    };

private:
    static SDomeView GetDomeView(const D3DWrapper& wrapper);

    int m_nDomeRows;
    SDomeView m_DomeView;
    bool m_bDomeBuilt;
    CSkyLightLink m_LightLink;
};

// The world's sky while the game state is current, else null.
bool IsSkyGameState();
