#include "sky/CSky.h"

#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "core/Math.h"
#include "core/Random.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "sky/CSkyBody.h"
#include "sky/CSkyBuffers.h"
#include "sky/CSkyRainbow.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float PI = 3.14159265358979f;
constexpr float DEFAULT_TILT = PI / 4.0f;
// The stepped rotation only follows the hour angle once it has moved by 0.1 degrees.
constexpr float ROTATION_STEP = 0.0017453292f;
// No hour angle is this large: the first stepped rotation always takes the hour's angle.
constexpr float NO_STEPPED_ANGLE = 100.0f;
// Automatic rainbows come this seldom: in practice only the console starts one.
constexpr double RAINBOW_INTERVAL = 1e20;

const char* const CONSOLE_VARIABLES[] = {"CloudsPlanes", "CloudsFullscreen", "DrawFon"};
const char* const CONSOLE_COMMANDS[] = {"Rainbow", "RainbowKill"};

CStateClock* GetAppState()
{
    return GetRunningState();
}

double GetGameTime()
{
    const CStateClock* pState = GetAppState();
    return pState != nullptr ? pState->GetGameTime() : 0.0;
}

float GetCurrentHour()
{
    const CStateClock* pState = GetAppState();
    return DayTimeToHour(pState != nullptr ? pState->GetDayTime() : 0.0);
}

CConsole* GetConsole()
{
    return g_pConsole;
}

void Print(const char* pszText)
{
    if (CConsole* pConsole = GetConsole())
        pConsole->Print(pszText);
}
} // namespace

bool IsSkyGameState()
{
    return GetRunningStateKind() == askGAME;
}

void CSkyLightLink::GetCelestialLight(int nBody, float fHour, CVector3& vDirection, uint32_t& dwColor) const
{
    const CCelestialBody* apBodies[slCOUNT] = {m_pSky->m_pSun, m_pSky->m_pMoon, m_pSky->m_pSelena};
    vDirection = CVector3();
    dwColor = 0;
    if (nBody >= 0 && nBody < slCOUNT && apBodies[nBody] != nullptr)
        apBodies[nBody]->GetCelestialLight(&vDirection, fHour, &dwColor);
}

CSky::CSky()
    : m_bUnderground(false), m_fTilt(DEFAULT_TILT), m_pSun(nullptr), m_pMoon(nullptr), m_pSelena(nullptr),
      m_pRainbow(nullptr), m_nCloudsQuality(2), m_bCloudsFullscreen(true), m_bDrawHorizon(true),
      m_dwSkyColor(0xFF000000u), m_pDomeBuffer(nullptr), m_pDomeIndices(nullptr), m_pCurrentTexture(nullptr),
      m_pNextTexture(nullptr), m_dwStageBlend(0), m_pStarBuffer(nullptr), m_dwStarBrightness(0),
      m_fSteppedAngle(NO_STEPPED_ANGLE), m_pMilkyWayTexture(nullptr), m_pMilkyWayBuffer(nullptr),
      m_pHorizonTexture(nullptr), m_pHorizonBuffer(nullptr), m_pQuadBuffer(nullptr),
      m_pCloudFanBuffer(nullptr), m_pCloudRingBuffer(nullptr), m_afDomeRadius(), m_fCloudAlpha(1.0f),
      m_dNextRainbowTime(0.0), m_nDomeRows(0), m_DomeView(), m_bDomeBuilt(false), m_LightLink(this)
{
    // The dome picture's radius by elevation: the zenith at the centre, the horizon at 0.5.
    for (int k = 0; k < DOME_RADII - 1; ++k)
        m_afDomeRadius[k] = 0.5f * std::pow(static_cast<float>(2 * k) / 49.0f * 0.5f, 1.5f);
    m_afDomeRadius[DOME_RADII - 1] = m_afDomeRadius[DOME_RADII - 2];
    ResetCloudShape();
    ResetArea();
}

CSky::~CSky()
{
    if (g_pModelManager != nullptr)
        g_pModelManager->SetSkyLightSource(nullptr);
    if (CConsole* pConsole = GetConsole())
    {
        // Only the entries that point at this sky: another sky may have registered first.
        for (const char* pszName : CONSOLE_VARIABLES)
        {
            const SConsoleEntry* pEntry = pConsole->FindEntry(pszName);
            if (pEntry != nullptr &&
                (pEntry->m_pBound == &m_nCloudsQuality || pEntry->m_pBound == &m_bCloudsFullscreen ||
                 pEntry->m_pBound == &m_bDrawHorizon))
                pConsole->RemoveEntry(pszName);
        }
        for (const char* pszName : CONSOLE_COMMANDS)
        {
            const SConsoleEntry* pEntry = pConsole->FindEntry(pszName);
            if (pEntry != nullptr && pEntry->m_pCallbackContext == this)
                pConsole->RemoveEntry(pszName);
        }
    }
    // The buffers first: the rainbow's goes with them.
    OnDeviceLost();
    m_pCurrentTexture = nullptr;
    m_pNextTexture = nullptr;
    m_aStages.DeleteAll();
    delete m_pSun;
    delete m_pMoon;
    delete m_pSelena;
    delete m_pRainbow;
    ReleaseSkyTexture(&m_pMilkyWayTexture);
    ReleaseSkyTexture(&m_pHorizonTexture);
    m_Clouds.ReleaseTextures();
}

void CSky::Init()
{
    m_pSun = new CCelestialBody(this);
    m_pMoon = new CCelestialBody(this);
    m_pSelena = new CCelestialBody(this);
    if (g_pSettings != nullptr)
    {
        CSettings& settings = *g_pSettings;
        m_bCloudsFullscreen = settings.GetBool("Debug/CloudsFullscreen", true);
        m_bDrawHorizon = settings.GetBool("Debug/DrawFon", true);
    }
    ReadCloudsQuality();
    m_pMilkyWayTexture = LoadSkyTexture("Sky/MilkyWay.tga");
    m_pHorizonTexture = LoadSkyTexture("Sky/Horizon.tga");
    if (CConsole* pConsole = GetConsole())
    {
        pConsole->AddVariable(CONSOLE_INT, "CloudsPlanes", &m_nCloudsQuality, true, SConsoleValue(0),
                              SConsoleValue(2), false);
        pConsole->AddCommand("Rainbow", OnRainbow, this, false);
        pConsole->AddCommand("RainbowKill", OnRainbowKill, this, false);
        pConsole->AddVariable(CONSOLE_BOOL, "CloudsFullscreen", &m_bCloudsFullscreen, false, nullptr, nullptr,
                              false);
        pConsole->AddVariable(CONSOLE_BOOL, "DrawFon", &m_bDrawHorizon, false, nullptr, nullptr, false);
    }
    if (g_pModelManager != nullptr)
        g_pModelManager->SetSkyLightSource(&m_LightLink);
    OnDeviceReset();
    ScheduleRainbow(GetGameTime());
}

void CSky::ReadCloudsQuality()
{
    const int nQuality = g_pSettings != nullptr ? g_pSettings->GetInt("Options/Video/CloudsQuality", 2) : 2;
    // A hand-edited setting outside the console's range draws as the nearest it allows.
    m_nCloudsQuality = nQuality < 0 ? 0 : (nQuality > 2 ? 2 : nQuality);
}

void CSky::ScheduleRainbow(double dGameTime)
{
    const double r = static_cast<double>(NextRandom());
    m_dNextRainbowTime = dGameTime + (0.75 + r / 65534.0) * RAINBOW_INTERVAL;
}

void CSky::ResetCloudShape()
{
    m_fCloudsMaxDistance = 1000.0f;
    m_fCloudsFadeStart = 0.25f;
    m_fCloudsHorizonHeight = 50.0f;
    m_fCloudsFadeStartHeight = 200.0f;
    m_fCloudsCenterHeight = 250.0f;
}

void CSky::ComputeHourRotation(float fHour, CMatrix3& mOut) const
{
    // 15 degrees an hour; at 6 h the hour angle is 0 and a body at azimuth 0 rises along +X.
    const float fAngle = PI / 2.0f - fHour * (PI / 12.0f);
    CMatrix3 mSpin, mTilt;
    mSpin.SetRotationZ(fAngle);
    mTilt.SetRotationX(-m_fTilt);
    Matrix3Multiply(mOut, mSpin, mTilt);
}

void CSky::ComputeRotation(float fHour, CMatrix3* pOut, CMatrix3* pOutStepped)
{
    ComputeHourRotation(fHour, *pOut);
    const float fAngle = PI / 2.0f - fHour * (PI / 12.0f);
    float d = m_fSteppedAngle - fAngle;
    if (d > PI)
        d -= 2.0f * PI;
    else if (d <= -PI)
        d += 2.0f * PI;
    if (std::fabs(d) >= ROTATION_STEP)
        m_fSteppedAngle = fAngle;
    SteppedRotation(m_fSteppedAngle, *pOutStepped);
}

void CSky::SteppedRotation(float fAngle, CMatrix3& mOut) const
{
    CMatrix3 mSpin, mTilt;
    mSpin.SetRotationZ(fAngle);
    mTilt.SetRotationX(-m_fTilt);
    Matrix3Multiply(mOut, mSpin, mTilt);
}

float CSky::FindSteppedAngle(const CMatrix3& mStepped) const
{
    // The spin's cosine and minus its sine stand unchanged in the first column (the tilt turns about
    // x). The arc tangent may miss the stored angle by a few units in the last place: the angle
    // taken is the nearest one that makes the very same matrix; with none, the sky steps at once,
    // as a new one does.
    const float fBase = std::atan2(-mStepped.m10, mStepped.m00);
    if (!std::isfinite(fBase))
        return NO_STEPPED_ANGLE;
    float fUp = fBase, fDown = fBase;
    CMatrix3 m;
    for (int i = 0; i < 8; ++i)
    {
        for (const float fTry : {fUp, fDown})
        {
            SteppedRotation(fTry, m);
            if (std::memcmp(&m, &mStepped, sizeof(m)) == 0)
                return fTry;
        }
        fUp = std::nextafter(fUp, 10.0f);
        fDown = std::nextafter(fDown, -10.0f);
    }
    return NO_STEPPED_ANGLE;
}

uint32_t CSky::GetSkyColor(float fHour) const
{
    if (!IsSkyGameState())
        return 0;
    return BlendStageColors(FindSkyStages(m_aStages, fHour));
}

void CSky::UpdateStage()
{
    const SSkyStageLookup lookup = FindSkyStages(m_aStages, GetCurrentHour());
    m_pCurrentTexture = lookup.m_pCurrent != nullptr ? lookup.m_pCurrent->m_pTexture : nullptr;
    m_pNextTexture = lookup.m_pNext != nullptr ? lookup.m_pNext->m_pTexture : nullptr;
    m_dwStageBlend = lookup.m_dwBlend;
    if (lookup.m_pCurrent != nullptr)
        m_dwSkyColor = lookup.m_pNext != nullptr
                           ? LerpColor(lookup.m_pCurrent->m_dwColor, lookup.m_pNext->m_dwColor,
                                       static_cast<float>(lookup.GetBlendByte()) / 255.0f)
                           : lookup.m_pCurrent->m_dwColor;
    if (D3DWrapper* pWrapper = g_pD3DWrapper)
        pWrapper->SetFogColor(m_dwSkyColor);
    // Stars fade in while the last stage turns into the first and out while the first turns into
    // the second. A single stage is both first and last, with no blend: no stars.
    const int nLast = m_aStages.GetSize() - 1;
    if (lookup.m_pCurrent == nullptr)
        m_dwStarBrightness = 0;
    else if (lookup.m_nIndex == nLast)
        m_dwStarBrightness = lookup.m_dwBlend;
    else if (lookup.m_nIndex == 0)
        m_dwStarBrightness = ~lookup.m_dwBlend;
    else
        m_dwStarBrightness = 0;
}

void CSky::Update()
{
    if (!IsSkyGameState())
        return;
    UpdateStage();
    const float fHour = GetCurrentHour();
    ComputeRotation(fHour, &m_mRotation, &m_mRotationStepped);
    const D3DWrapper* pWrapper = g_pD3DWrapper;
    const CVector3 vCamera = pWrapper != nullptr ? pWrapper->m_vCameraPos : CVector3();
    for (CCelestialBody* pBody : {m_pSun, m_pMoon, m_pSelena})
        if (pBody != nullptr)
            pBody->Update(m_mRotation, vCamera, fHour, true);
    if (m_nCloudsQuality > 0)
        UpdateClouds();

    const double dGameTime = GetGameTime();
    if (m_pRainbow != nullptr)
    {
        m_pRainbow->Update(dGameTime);
        if (m_pRainbow->IsOver())
        {
            delete m_pRainbow;
            m_pRainbow = nullptr;
        }
    }
    else if (dGameTime >= m_dNextRainbowTime)
    {
        StartRainbow();
        ScheduleRainbow(dGameTime);
    }
}

void CSky::StartRainbow()
{
    if (m_pRainbow != nullptr)
        return;
    m_pRainbow = new CRainbow;
    m_pRainbow->Start(GetGameTime());
}

void CSky::KillRainbow()
{
    if (m_pRainbow != nullptr)
        m_pRainbow->Kill();
}

void CSky::OnRainbow(void*, void* pContext)
{
    CSky* pThis = static_cast<CSky*>(pContext);
    if (pThis->m_pRainbow != nullptr)
        Print("Look for it, it must be there!\n");
    else
        pThis->StartRainbow();
}

void CSky::OnRainbowKill(void*, void* pContext)
{
    CSky* pThis = static_cast<CSky*>(pContext);
    if (pThis->m_pRainbow == nullptr)
        Print("There is no rainbow to kill.\n");
    else
        pThis->KillRainbow();
}

CSky::SSavedFields CSky::TakeSavedFields() const
{
    return {m_fTilt,
            m_mRotation,
            m_mRotationStepped,
            m_dwSkyColor,
            {m_Clouds.m_aPlanes[0].m_fOffsetU, m_Clouds.m_aPlanes[0].m_fOffsetV,
             m_Clouds.m_aPlanes[1].m_fOffsetU, m_Clouds.m_aPlanes[1].m_fOffsetV},
            m_fCloudAlpha,
            m_dNextRainbowTime};
}

void CSky::GiveSavedFields(const SSavedFields& fields)
{
    m_fTilt = fields.m_fTilt;
    m_mRotation = fields.m_mRotation;
    m_mRotationStepped = fields.m_mRotationStepped;
    // The angle the stepped rotation was made with is not stored; left as it was, a loaded sky
    // would step on from the angle of the game that ran before the load.
    m_fSteppedAngle = FindSteppedAngle(fields.m_mRotationStepped);
    m_dwSkyColor = fields.m_dwSkyColor;
    m_Clouds.m_aPlanes[0].m_fOffsetU = fields.m_afCloudOffsets[0];
    m_Clouds.m_aPlanes[0].m_fOffsetV = fields.m_afCloudOffsets[1];
    m_Clouds.m_aPlanes[1].m_fOffsetU = fields.m_afCloudOffsets[2];
    m_Clouds.m_aPlanes[1].m_fOffsetV = fields.m_afCloudOffsets[3];
    m_fCloudAlpha = fields.m_fCloudAlpha;
    m_dNextRainbowTime = fields.m_dNextRainbowTime;
}

bool CSky::SaveLoad(CBinaryFile& file, bool bSave)
{
    // Read into a copy: a section that breaks off leaves the sky as it was.
    SSavedFields f = TakeSavedFields();
    if (!file.SaveLoadMarker("CSkyStart", bSave) || !file.SaveLoadValue(f.m_fTilt, bSave) ||
        !file.SaveLoadValue(f.m_mRotation, bSave) || !file.SaveLoadValue(f.m_mRotationStepped, bSave) ||
        !file.SaveLoadInt(f.m_dwSkyColor, bSave) || !file.SaveLoadValue(f.m_afCloudOffsets, bSave) ||
        !file.SaveLoadValue(f.m_fCloudAlpha, bSave) || !file.SaveLoadValue(f.m_dNextRainbowTime, bSave) ||
        !file.SaveLoadMarker("CSkyEnd", bSave))
        return false;
    if (bSave)
        return true;
    // The writer never stores these: a damaged file would turn into NaN rotations or an
    // undefined cloud opacity.
    for (float x : f.m_afCloudOffsets)
        if (!std::isfinite(x))
            return false;
    if (!std::isfinite(f.m_fTilt) || !(f.m_fCloudAlpha >= 0.0f && f.m_fCloudAlpha <= 1.0f))
        return false;
    GiveSavedFields(f);
    return true;
}
