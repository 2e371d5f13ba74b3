// The numbers rising over units: their texts, their ageing, and the drawing that skips what lies
// behind the camera.

#include "hud/CFlyingHits.h"

#include <gtest/gtest.h>

#include <string>

TEST(FlyingHits, TheTextJoinsTheDamageAndTheExperienceParts)
{
    struct SCase
    {
        int m_nDamage;
        int m_nExperience;
        const char* m_pszText;
    };
    const SCase aCases[] = {
        {25, 10, "25Exp:10"}, {-12, 0, "+12"}, {7, 0, "7"}, {0, 3, "Exp:3"}, {0, 0, ""}, {5, -4, "5"},
    };
    CFlyingHits hits;
    for (const SCase& c : aCases)
        hits.AddHit(c.m_nDamage, c.m_nExperience, nullptr, 0xff00ff00, false);
    ASSERT_EQ(hits.GetCount(), int(std::size(aCases)));
    for (int i = 0; i < hits.GetCount(); ++i)
    {
        EXPECT_EQ(std::string(hits.GetText(i).GetString()), aCases[i].m_pszText) << i;
        EXPECT_EQ(hits.GetColour(i), 0xff00ff00u);
    }
}

TEST(FlyingHits, ANumberRisesForItsLifeTimeAndGoes)
{
    CFlyingHits hits;
    hits.AddHit(14, 0, nullptr, 0xffffffff, false);
    hits.Update(0.5f);
    hits.AddHit(3, 0, nullptr, 0xffffffff, false);
    hits.Update(CFlyingHits::LIFE_TIME - 0.6f);
    ASSERT_EQ(hits.GetCount(), 2);
    EXPECT_FLOAT_EQ(hits.GetAge(0), CFlyingHits::LIFE_TIME - 0.1f);
    hits.Update(0.2f);
    ASSERT_EQ(hits.GetCount(), 1);
    EXPECT_STREQ(hits.GetText(0).GetString(), "3");
    // A paused game ages nothing.
    hits.Update(0.0f);
    EXPECT_EQ(hits.GetCount(), 1);
    hits.FreeReferences();
    EXPECT_EQ(hits.GetCount(), 0);
}
