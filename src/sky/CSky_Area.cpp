// The sky's part of an area: its reset, the area file's lines and the default stages.

#include "core/CParamFile.h"
#include "sky/CSky.h"
#include "sky/CSkyBody.h"

namespace
{
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

// Texture names stand here without a folder, because SetTexture puts "Sky\" in front.
struct SDefaultStage
{
    const char* m_pszTexture;
    float m_fEndTime;
    float m_fSubstitutionTime;
    uint32_t m_dwColor; // ARGB
};

// Night is shown alone until 5, changes from 5 to 7 and returns in the last change, from 21 to 23.
// The other three stages share picture and colour, so the changes between them do not show.
constexpr SDefaultStage DEFAULT_SKY[] = {
    {"Sky-NightBlack.tga", 6.0f, 2.0f, 0xFF000003u},
    {"Sky-Morning.tga", 11.0f, 2.0f, 0xFF6E8296u},
    {"Sky-Morning.tga", 18.0f, 2.0f, 0xFF6E8296u},
    {"Sky-Morning.tga", 22.0f, 2.0f, 0xFF6E8296u},
};
// The evening changes back to morning within a quarter of an hour, from 23.375 to 23.625.
constexpr SDefaultStage DEFAULT_SUN[] = {
    {"Sun-Morning.tga", 11.0f, 2.0f, 0xFF80786Eu},
    {"Sun-Day.tga", 18.0f, 2.0f, 0xFF9E9E9Eu},
    {"Sun-Evening.tga", 23.5f, 0.25f, 0xFF805A46u},
};
constexpr SDefaultStage DEFAULT_MOON[] = {
    {"Moon-Night.tga", 6.0f, 2.0f, 0xFF808080u},
    {"Moon-Morning.tga", 12.0f, 2.0f, 0xFF503232u},
    {"Moon-Day.tga", 18.0f, 2.0f, 0xFF000000u},
    {"Moon-Evening.tga", 21.0f, 2.0f, 0xFF503232u},
};
constexpr SDefaultStage DEFAULT_SELENA[] = {
    {"Selena-Night.tga", 6.0f, 2.0f, 0xFF282828u},
    {"Selena-Morning.tga", 12.0f, 2.0f, 0xFF281E1Eu},
    {"Selena-Day.tga", 18.0f, 2.0f, 0xFF000000u},
    {"Selena-Evening.tga", 21.0f, 2.0f, 0xFF281E1Eu},
};

// Adds behind whatever the list holds already and does not empty it.
template <size_t N>
void AppendStages(CSkyStageList& aStages, const SDefaultStage (&aDefaults)[N])
{
    for (const SDefaultStage& stage : aDefaults)
    {
        SSkyStage* pStage = new SSkyStage;
        pStage->m_fEndTime = stage.m_fEndTime;
        pStage->m_fSubstitutionTime = stage.m_fSubstitutionTime;
        pStage->m_dwColor = stage.m_dwColor;
        aStages.Add(pStage);
        pStage->SetTexture(stage.m_pszTexture);
    }
}

void ReadBody(const CParamFile& file, const char* pszName, CCelestialBody* pBody)
{
    if (pBody == nullptr)
        return;
    // Makes keys such as "SunAzimuth". The angles take effect only through UpdateDirection, which
    // FinishAreaLoad calls.
    const CStr strName(pszName);
    file.GetFloat((strName + "Azimuth").GetString(), pBody->m_fAzimuth);
    file.GetFloat((strName + "Altitude").GetString(), pBody->m_fAltitude);
    file.GetFloat((strName + "Diameter").GetString(), pBody->m_fDiameter);
}
} // namespace

// Has to run before an area is read: reading only appends stages, so those of the old area would
// stay in front of the new ones.
void CSky::ResetArea()
{
    m_bUnderground = false;
    m_fTilt = 3.14159265358979f / 4.0f;
    for (CCelestialBody* pBody : {m_pSun, m_pMoon, m_pSelena})
        if (pBody != nullptr)
            pBody->Reset();
    ResetCloudShape();
    // Cleared without a Release, together with the stages, so that no texture pointer of the old
    // area stays behind.
    m_pCurrentTexture = nullptr;
    m_pNextTexture = nullptr;
    m_aStages.DeleteAll();
}

void CSky::ReadAreaParameters(const CParamFile& file)
{
    file.GetBool("Underground", m_bUnderground);
    // Goes through a local because the file gives degrees and m_fTilt is in radians: 45 becomes
    // about 0.785. Without the key the tilt stays as it was.
    float fTilt = 0.0f;
    if (file.GetFloat("SkyTilt", fTilt))
        m_fTilt = fTilt * DEGREES_TO_RADIANS;
    ReadBody(file, "Sun", m_pSun);
    ReadBody(file, "Moon", m_pMoon);
    ReadBody(file, "Selena", m_pSelena);
    file.GetFloat("CloudsMaxDistance", m_fCloudsMaxDistance);
    file.GetFloat("CloudsFadeStart", m_fCloudsFadeStart);
    file.GetFloat("CloudsHorizonHeight", m_fCloudsHorizonHeight);
    file.GetFloat("CloudsFadeStartHeight", m_fCloudsFadeStartHeight);
    file.GetFloat("CloudsCenterHeight", m_fCloudsCenterHeight);
}

// Handles one line per call, with the list's last stage as the state between calls: a "Texture"
// line opens a stage and the lines after it fill that stage in. An empty or refused name still
// opens one, so its timing and colour do not land on the stage before.
void CSky::ReadStageLine(const CParamFile& file, CSkyStageList& aStages)
{
    CStr strTexture;
    if (file.GetString("Texture", strTexture))
    {
        SSkyStage* pStage = new SSkyStage;
        aStages.Add(pStage);
        pStage->SetTexture(strTexture.GetString());
        return;
    }
    // Timing and colour lines before the list's first "Texture" have no stage to go to.
    if (aStages.GetSize() == 0)
        return;
    SSkyStage* pLast = aStages[aStages.GetSize() - 1];
    file.GetFloat("EndTime", pLast->m_fEndTime);
    file.GetFloat("SubstitutionTime", pLast->m_fSubstitutionTime);
    file.GetColor("Color", pLast->m_dwColor);
}

void CSky::SetDefaultStages(bool bSky, bool bClouds, bool bSun, bool bMoon, bool bSelena)
{
    // A section that gave no stage counts as missing: every lookup needs at least one stage.
    if (bSky || m_aStages.GetSize() == 0)
        AppendStages(m_aStages, DEFAULT_SKY);
    // The clouds have no stage list to count, so the flag alone decides.
    if (bClouds)
        m_Clouds.SetDefaults();
    if (m_pSun != nullptr && (bSun || m_pSun->m_aStages.GetSize() == 0))
        AppendStages(m_pSun->m_aStages, DEFAULT_SUN);
    if (m_pMoon != nullptr && (bMoon || m_pMoon->m_aStages.GetSize() == 0))
        AppendStages(m_pMoon->m_aStages, DEFAULT_MOON);
    if (m_pSelena != nullptr && (bSelena || m_pSelena->m_aStages.GetSize() == 0))
        AppendStages(m_pSelena->m_aStages, DEFAULT_SELENA);
}

// Turns the settings into what is drawn, so it has to follow the last line and the defaults. The
// dome is rebuilt outright because BuildCloudDome compares only the opacity and would miss a new
// radius or height.
void CSky::FinishAreaLoad()
{
    for (CCelestialBody* pBody : {m_pSun, m_pMoon, m_pSelena})
        if (pBody != nullptr)
            pBody->UpdateDirection();
    m_Clouds.LoadTextures();
    RebuildCloudDome();
}
