// The console's camera jump reads up to five numbers with the separators' own quirks, and turns
// pitch and heading into a view direction.

#include "world/TeleportText.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TeleportText, ReadsNumbersUpToTheFirstEmptyRun)
{
    struct SCase
    {
        const char* pszText;
        float afExpected[5];
    };
    const float NO_Z = -1e20f;
    const SCase aCases[] = {
        {"100 200", {100, 200, NO_Z, 0, 0}},
        {"100,200,50,30,90", {100, 200, 50, 30, 90}},
        {"100;200 50", {100, 200, 50, 0, 0}},
        {"100  200", {100, 0, NO_Z, 0, 0}}, // the second space ends the reading
        {" 100", {0, 0, NO_Z, 0, 0}},       // so does a leading separator
        {"abc 20", {0, 20, NO_Z, 0, 0}},    // no number reads as 0
        {"1 2 3 4 5 6", {1, 2, 3, 4, 5}},   // a sixth number is ignored
        {"", {0, 0, NO_Z, 0, 0}},
    };
    for (const SCase& c : aCases)
    {
        const STeleportPlace place = ParseTeleportText(c.pszText);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(place.m_afValues[i], c.afExpected[i]) << '"' << c.pszText << "\" value " << i;
    }
    EXPECT_FALSE(ParseTeleportText("100 200").HasHeight());
    EXPECT_TRUE(ParseTeleportText("100 200 -5").HasHeight());
    EXPECT_FALSE(ParseTeleportText(nullptr).HasHeight());
}

// Letters still read as 0; numbers that are not finite, typed or beyond the float range, refuse
// the place wherever they stand.
TEST(TeleportText, ANumberThatIsNotFiniteRefusesThePlace)
{
    struct SCase
    {
        const char* pszText;
        bool bRefused;
    };
    const SCase aCases[] = {
        {"nan 200", true},
        {"100 inf", true},
        {"100 200 -INFINITY", true},
        {"1e39 0", true},
        {"0 0 0 0 NaN", true},
        {"0 0 0 1e999", true},
        {"abc 20", false},
        {"1e38 -1e38 5", false},
        {"100 200 50 30 90 nan", false}, // past the fifth number nothing is read
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(ParseTeleportText(c.pszText).m_bRefused, c.bRefused) << '"' << c.pszText << '"';
}

TEST(TeleportText, PitchLooksDownAndHeadingTurnsTowardsY)
{
    const CVector3 vLevel = ParseTeleportText("0 0").GetDirection();
    EXPECT_NEAR(vLevel.x, 1.0f, 1e-6f);
    EXPECT_NEAR(vLevel.y, 0.0f, 1e-6f);
    EXPECT_NEAR(vLevel.z, 0.0f, 1e-6f);

    const CVector3 v = ParseTeleportText("100,200,50,30,90").GetDirection();
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, std::cos(30.0f * 0.017453292f), 1e-6f);
    EXPECT_NEAR(v.z, -0.5f, 1e-6f);
}
