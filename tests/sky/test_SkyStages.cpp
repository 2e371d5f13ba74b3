// The sky's day: stage lookups and blends, the sky colour and the stars, the bodies' way across the
// sky and their light, with the default stages and with small hand-made lists.

#include "support/SkyTestApp.h"

#include "core/Math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float PI = 3.14159265f;

// The caller owns the stage; the tests that fill a list of their own free it with DeleteAll before
// the list goes out of scope. The change to the next stage is centred on fEnd, so an end of 6 with
// a substitution time of 2 runs from 5:00 to 7:00.
SSkyStage* NewStage(float fEnd, float fSubstitution, uint32_t dwColor)
{
    SSkyStage* pStage = new SSkyStage;
    pStage->m_fEndTime = fEnd;
    pStage->m_fSubstitutionTime = fSubstitution;
    pStage->m_dwColor = dwColor;
    return pStage;
}

class SkyDay : public ::testing::Test
{
protected:
    // A test that needs its own stages in the sky has to call ResetArea first, or they would join
    // these defaults.
    void SetUp() override { m_Sky.m_pSky->SetDefaultStages(true, true, true, true, true); }

    CSky& Sky() { return *m_Sky.m_pSky; }

    CSkyTestApp m_Sky;
};
} // namespace

TEST_F(SkyDay, DefaultSkyStagesBlendAsTheDayGoes)
{
    struct SCase
    {
        float m_fHour;
        int m_nIndex;
        uint32_t m_nBlendByte;
    };
    // Night until 5:00, half into the morning at 6:00; the last change ends at 23:00 and the night
    // shows alone from then until 5:00.
    const SCase aCases[] = {{0.0f, 0, 0},   {4.9f, 0, 0},    {6.0f, 0, 127}, {7.0f, 1, 0},
                            {10.5f, 1, 63}, {21.75f, 3, 95}, {23.0f, 0, 0},  {23.5f, 0, 0}};
    for (const SCase& c : aCases)
    {
        const SSkyStageLookup lookup = FindSkyStages(Sky().m_aStages, c.m_fHour);
        EXPECT_EQ(lookup.m_nIndex, c.m_nIndex) << c.m_fHour;
        // The blend byte is the elapsed share of the change times 255.999, truncated, then
        // repeated in all four bytes. 21.75 lies 0.375 into the change from 21:00 to 23:00, which
        // gives 95 and 0x5F5F5F5F.
        EXPECT_EQ(lookup.m_dwBlend, c.m_nBlendByte * 0x01010101u) << c.m_fHour;
        EXPECT_EQ(lookup.m_pCurrent, Sky().m_aStages[c.m_nIndex]) << c.m_fHour;
        // The list is a ring: while index 3 is current, the next stage is index 0.
        EXPECT_EQ(lookup.m_pNext, Sky().m_aStages[(c.m_nIndex + 1) % 4]) << c.m_fHour;
    }
}

TEST_F(SkyDay, MidnightNightHasFullStarsAndTheNightColour)
{
    m_Sky.SetHour(0.0);
    Sky().Update();
    EXPECT_EQ(Sky().GetStarBrightness(), 0xFFFFFFFFu);
    EXPECT_EQ(Sky().m_dwSkyColor, 0xFF000003u);
    EXPECT_EQ(Sky().m_dwStageBlend, 0u);
    EXPECT_EQ(m_Sky.m_pWrapper->m_dwFogColor, 0xFF000003u);

    // Half into the morning: the stars are half gone, the colour half way.
    m_Sky.SetHour(6.0);
    Sky().Update();
    // While the night gives way, the star brightness is the complement of the blend: 0x7F7F7F7F
    // leaves 0x80808080.
    EXPECT_EQ(Sky().GetStarBrightness(), ~(127u * 0x01010101u));
    EXPECT_EQ(Sky().m_dwSkyColor, LerpColor(0xFF000003u, 0xFF6E8296u, 127.0f / 255.0f));
    EXPECT_EQ(m_Sky.m_pWrapper->m_dwFogColor, Sky().m_dwSkyColor);

    // Daytime: no stars.
    m_Sky.SetHour(12.0);
    Sky().Update();
    EXPECT_EQ(Sky().GetStarBrightness(), 0u);
    EXPECT_EQ(Sky().m_dwSkyColor, 0xFF6E8296u);
}

TEST_F(SkyDay, ALastChangeAfterMidnightStillRunsAtQuarterPast)
{
    CSkyStageList aStages;
    aStages.Add(NewStage(6.0f, 2.0f, 0xFF000000u));
    aStages.Add(NewStage(23.5f, 2.0f, 0xFFFFFFFFu));
    // The change is centred on 23.5 and lasts 2 hours, so it runs from 22.5 to 0.5 on the next
    // day. At 0.25 it is 1.75 hours old, and 1.75 / 2 = 0.875. The lookup has to carry the hour
    // over midnight to find this, and the next stage is the first one again.
    const SSkyStageLookup lookup = FindSkyStages(aStages, 0.25f);
    EXPECT_EQ(lookup.m_nIndex, 1);
    EXPECT_EQ(lookup.m_pNext, aStages[0]);
    EXPECT_EQ(lookup.GetBlendByte(), 223u); // trunc(0.875 x 255.999)
    aStages.DeleteAll();
}

TEST_F(SkyDay, OneStageNeverBlendsAndShowsNoStars)
{
    Sky().ResetArea();
    CSkyStageList& aStages = Sky().m_aStages;
    aStages.Add(NewStage(12.0f, 4.0f, 0xFF102030u));
    // A change around 12:00 lasting 4 hours would cover 10:00 to 14:00, so 11.0, 12.0 and 13.5
    // would blend if there were a second stage to blend into.
    for (float fHour : {0.0f, 11.0f, 12.0f, 13.5f, 23.9f})
    {
        const SSkyStageLookup lookup = FindSkyStages(aStages, fHour);
        EXPECT_EQ(lookup.m_pCurrent, aStages[0]);
        EXPECT_EQ(lookup.m_pNext, nullptr);
        EXPECT_EQ(lookup.m_dwBlend, 0u);
        m_Sky.SetHour(fHour);
        Sky().Update();
        // A blend of 0 means full stars at midnight with the default stages, but a single stage
        // has no night to tell from day, so its stars stay dark.
        EXPECT_EQ(Sky().GetStarBrightness(), 0u) << fHour;
        EXPECT_EQ(Sky().m_dwSkyColor, 0xFF102030u);
    }
}

TEST_F(SkyDay, BadTimesFromAnAreaKeepTheBlendInRange)
{
    CSkyStageList aStages;
    // A length of 0 would divide by zero, a negative one would turn the change round, and the end
    // times run backwards from 6 to 5.
    aStages.Add(NewStage(6.0f, 0.0f, 0xFF000000u));
    aStages.Add(NewStage(5.0f, -3.0f, 0xFFFFFFFFu));
    // A quarter is exact in binary, so the 96 steps land on true quarter hours without drift.
    for (float fHour = 0.0f; fHour < 24.0f; fHour += 0.25f)
    {
        const SSkyStageLookup lookup = FindSkyStages(aStages, fHour);
        ASSERT_NE(lookup.m_pCurrent, nullptr);
        EXPECT_EQ(lookup.m_dwBlend, lookup.GetBlendByte() * 0x01010101u);
    }
    // This frees the stages and also leaves the empty list that the next lookup needs.
    aStages.DeleteAll();
    // An empty list answers no stage and transparent black.
    const SSkyStageLookup empty = FindSkyStages(aStages, 3.0f);
    EXPECT_EQ(empty.m_pCurrent, nullptr);
    EXPECT_EQ(MixStageColor(empty, CVector3(0.0f, 0.0f, 1.0f)), 0u);
}

TEST_F(SkyDay, ABodyRisesAlongPlusXAtSixAndSetsAlongMinusXAtEighteen)
{
    Sky().FinishAreaLoad();
    CCelestialBody& sun = *Sky().m_pSun;
    const float fTilt = Sky().m_fTilt;
    struct SCase
    {
        float m_fHour;
        CVector3 m_vExpected;
    };
    // The body turns 15 degrees an hour on a circle tilted about the x axis, with x = cos((hour -
    // 6) x 15 degrees). With a tilt of 45 degrees, noon is about (0, -0.707, 0.707) and midnight
    // the exact opposite.
    const SCase aCases[] = {{6.0f, CVector3(1.0f, 0.0f, 0.0f)},
                            {12.0f, CVector3(0.0f, -std::cos(fTilt), std::sin(fTilt))},
                            {18.0f, CVector3(-1.0f, 0.0f, 0.0f)},
                            {0.0f, CVector3(0.0f, std::cos(fTilt), -std::sin(fTilt))}};
    for (const SCase& c : aCases)
    {
        CVector3 v;
        uint32_t dwColor = 1;
        sun.GetCelestialLight(&v, c.m_fHour, &dwColor);
        EXPECT_NEAR(v.x, c.m_vExpected.x, 1e-5f) << c.m_fHour;
        EXPECT_NEAR(v.y, c.m_vExpected.y, 1e-5f) << c.m_fHour;
        EXPECT_NEAR(v.z, c.m_vExpected.z, 1e-5f) << c.m_fHour;
    }
    // Update carries the same direction into the frame and hangs the sprite 10 units out.
    m_Sky.SetCamera(CVector3(5.0f, 6.0f, 7.0f), 0.0f, 0.0f);
    m_Sky.SetHour(6.0);
    Sky().Update();
    EXPECT_NEAR(sun.m_vWorldDirection.x, 1.0f, 1e-5f);
    // The centre is relative to the camera: 5 + 10 x 1 = 15, while y and z stay the camera's own 6
    // and 7.
    EXPECT_NEAR(sun.m_vBillboardCenter.x, 15.0f, 1e-4f);
    EXPECT_NEAR(sun.m_vBillboardCenter.y, 6.0f, 1e-4f);
    EXPECT_NEAR(sun.m_vBillboardCenter.z, 7.0f, 1e-4f);
}

TEST_F(SkyDay, BodyLightFadesNearTheHorizonAndIsBlackOutsideTheGame)
{
    CCelestialBody& sun = *Sky().m_pSun;
    Sky().FinishAreaLoad();
    // Noon: well up, the day stage's colour as it is.
    CVector3 v;
    uint32_t dwColor = 0;
    // At 14:00 z is about 0.61 with a tilt of 45 degrees. The fade factor reaches 1 at z = 0.176,
    // roughly 10 degrees up, and is held there, so the colour comes through unchanged.
    sun.GetCelestialLight(&v, 14.0f, &dwColor);
    EXPECT_EQ(dwColor, 0xFF9E9E9Eu);

    // 5 degrees up: every byte, alpha too, times z x 5.681818 (about 0.495).
    SSkyStageLookup lookup;
    SSkyStage stage;
    stage.m_dwColor = 0xFF9E9E9Eu;
    lookup.m_pCurrent = &stage;
    const float z = std::sin(5.0f * PI / 180.0f);
    const float fFactor = z * 5.681818f;
    const uint32_t nAlpha = static_cast<uint32_t>(255.0f * fFactor);
    const uint32_t nGrey = static_cast<uint32_t>(158.0f * fFactor);
    // The products are truncated, not rounded: 255 x 0.4952 gives 126 and 158 x 0.4952 gives 78,
    // so the result is 0x7E4E4E4E.
    EXPECT_EQ(MixStageColor(lookup, CVector3(std::cos(5.0f * PI / 180.0f), 0.0f, z)),
              nAlpha << 24 | nGrey << 16 | nGrey << 8 | nGrey);
    EXPECT_EQ(nAlpha, 126u);
    EXPECT_EQ(MixStageColor(lookup, CVector3(1.0f, 0.0f, 0.0f)), 0u);
    // Below the horizon the factor stops at 0; a negative one must not reach the conversion to
    // unsigned bytes.
    EXPECT_EQ(MixStageColor(lookup, CVector3(0.9f, 0.0f, -0.3f)), 0u);

    m_Sky.LeaveGameState();
    sun.GetCelestialLight(&v, 14.0f, &dwColor);
    // Outside the game the light is opaque black, unlike the transparent 0 of a body below the
    // horizon.
    EXPECT_EQ(dwColor, 0xFF000000u);
    EXPECT_GT(v.z, 0.5f); // the direction still comes
    EXPECT_EQ(Sky().GetSkyColor(14.0f), 0u);
}

TEST_F(SkyDay, HighAltitudePointsStraightUpWhateverTheAzimuth)
{
    CCelestialBody& moon = *Sky().m_pMoon;
    for (float fAzimuth : {0.0f, 45.0f, 200.0f})
    {
        moon.m_fAzimuth = fAzimuth;
        moon.m_fAltitude = 89.0f;
        moon.UpdateDirection();
        // The comparison is exact, so 89 degrees has to snap to the vertical: plain trigonometry
        // would leave a sideways part of about 0.017. At -95 degrees it snaps straight down
        // instead of swinging past the nadir.
        EXPECT_EQ(moon.m_vLocalDirection, CVector3(0.0f, 0.0f, 1.0f));
        moon.m_fAltitude = -95.0f;
        moon.UpdateDirection();
        EXPECT_EQ(moon.m_vLocalDirection, CVector3(0.0f, 0.0f, -1.0f));
    }
    moon.m_fAzimuth = 90.0f;
    moon.m_fAltitude = 45.0f;
    moon.m_fDiameter = 10.0f;
    moon.UpdateDirection();
    EXPECT_NEAR(moon.m_vLocalDirection.x, 0.0f, 1e-6f);
    EXPECT_NEAR(moon.m_vLocalDirection.y, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(moon.m_vLocalDirection.z, std::sqrt(0.5f), 1e-6f);
    // The first 10 is the sprite's distance, the second its diameter in degrees. Half of that
    // angle is 5 degrees, so the radius is 10 x tan(5 degrees), about 0.875.
    EXPECT_NEAR(moon.m_fBillboardRadius, 10.0f * std::tan(10.0f * PI / 360.0f), 1e-6f);
}

TEST_F(SkyDay, SkyColourQueryBlendsWithoutTheHorizonFade)
{
    EXPECT_EQ(Sky().GetSkyColor(0.0f), 0xFF000003u);
    // Here the whole blend word is divided by 2^32, which gives practically the same 0.498 as 127
    // / 255.
    EXPECT_EQ(Sky().GetSkyColor(6.0f),
              LerpColor(0xFF000003u, 0xFF6E8296u, static_cast<float>(127u * 0x01010101u) / 4294967296.0f));
    // The model lighting's link answers for the three bodies and nothing else.
    Sky().FinishAreaLoad();
    CSkyLightLink link(&Sky());
    CVector3 v;
    uint32_t dwColor = 0;
    link.GetCelestialLight(CSkyLightSource::slSUN, 14.0f, v, dwColor);
    EXPECT_EQ(dwColor, 0xFF9E9E9Eu);
    // dwColor still holds the sun's grey here, so a 0 afterwards shows that the link writes the
    // colour even for a source it does not know.
    link.GetCelestialLight(CSkyLightSource::slCOUNT, 14.0f, v, dwColor);
    EXPECT_EQ(dwColor, 0u);
}

TEST_F(SkyDay, SteppedRotationOnlyFollowsMovesOfATenthOfADegree)
{
    CMatrix3 mRotation, mStepped;
    Sky().ComputeRotation(6.0f, &mRotation, &mStepped);
    EXPECT_NEAR(Sky().m_fSteppedAngle, 0.0f, 1e-6f);
    // 0.05 degrees is 12 seconds of the day.
    Sky().ComputeRotation(6.0f + 12.0f / 3600.0f, &mRotation, &mStepped);
    EXPECT_NEAR(Sky().m_fSteppedAngle, 0.0f, 1e-6f);
    EXPECT_NE(mRotation.m01, mStepped.m01);
    // 30 seconds are 0.125 degrees from the angle held since 6:00, but only 0.075 from the call
    // before. The step must be measured from the held angle, or many small moves would never add
    // up to one.
    Sky().ComputeRotation(6.0f + 30.0f / 3600.0f, &mRotation, &mStepped);
    EXPECT_NEAR(Sky().m_fSteppedAngle, -30.0f / 3600.0f * PI / 12.0f, 1e-6f);
    // On a step the held angle jumps to the current one, so both matrices agree again.
    EXPECT_FLOAT_EQ(mRotation.m01, mStepped.m01);
}
