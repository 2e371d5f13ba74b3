// The numbers rising over units: their texts, their ageing, where and how faint they are drawn,
// and their saved section.

#include "hud/CFlyingHits.h"

#include "SavedRefTable.h"
#include "effects/CFire.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

// An added hit's text is fixed by its two numbers: a positive damage stands plain, a negative one
// shows its size after a plus, zero shows nothing, and only an experience above zero adds its
// part.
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
    // The loop below indexes the cases by the list's count, so a wrong count has to end the test
    // here. It also shows that the hit with the empty text is kept.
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
    // The ages are now LIFE_TIME - 0.1 and LIFE_TIME - 0.6. The next 0.2 carries only the first
    // past its end, so the later number moves to index 0.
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

namespace
{
// A unit standing at a point, counted by the test.
CEntity* MakeUnit(const CVector3& vAt)
{
    CEntity* pUnit = new CEntity;
    // This reference belongs to the caller, who must Release it. A count of 1 later in a test
    // therefore means that no number holds the unit any more.
    pUnit->AddRef();
    pUnit->m_vOrigin = vAt;
    return pUnit;
}
} // namespace

TEST(FlyingHits, ANumberRisesAndFadesWithItsAgeAndItsDistance)
{
    struct SCase
    {
        const char* m_pszWhat;
        float m_fAge;
        int m_nExperience;
        float m_fDistance; // from the eye
        float m_fZoom;
        float m_fDepth; // of the projected point
        uint32_t m_dwColour;
        bool m_bDrawn;
        int32_t m_nX, m_nY;
        uint32_t m_dwTextAlpha, m_dwShadowAlpha;
    };
    // The unit's point projects to (200, 300).
    const SCase aCases[] = {
        {"new", 0.0f, 0, 10.0f, 1.0f, 0.5f, 0xFF102030, true, 185, 270, 255, 255},
        {"experience is 13 lower", 1.0f, 3, 10.0f, 1.0f, 0.5f, 0xFF102030, true, 170, 253, 255, 255},
        {"full for half its life", 1.5f, 0, 10.0f, 1.0f, 0.5f, 0xFF102030, true, 162, 225, 255, 255},
        {"half at 2.25 s", 2.25f, 0, 10.0f, 1.0f, 0.5f, 0xFF102030, true, 151, 202, 127, 127},
        {"half at 450", 0.0f, 0, 450.0f, 1.0f, 0.5f, 0xFF102030, true, 185, 270, 127, 127},
        {"the zoom brings it nearer", 0.0f, 0, 900.0f, 2.0f, 0.5f, 0xFF102030, true, 185, 270, 127, 127},
        {"the shadow takes the colour's alpha", 0.0f, 0, 10.0f, 1.0f, 0.5f, 0x80102030, true, 185, 270, 255,
         128},
        {"beyond 500", 0.0f, 0, 501.0f, 1.0f, 0.5f, 0xFF102030, false, 0, 0, 0, 0},
        {"behind the eye", 0.0f, 0, 10.0f, 1.0f, -0.5f, 0xFF102030, false, 0, 0, 0, 0},
    };
    CEntity* pUnit = MakeUnit(CVector3(1000.0f, 0.0f, 0.0f));
    for (const SCase& c : aCases)
    {
        CFlyingHits hits;
        hits.AddHit(25, c.m_nExperience, pUnit, c.m_dwColour, false);
        hits.Update(c.m_fAge);
        ASSERT_EQ(hits.GetCount(), 1) << c.m_pszWhat;
        EXPECT_EQ(hits.HasExperience(0), c.m_nExperience > 0) << c.m_pszWhat;
        CFlyingHits::SPlacement placement;
        // The eye lies on the unit's x axis, so the distance between them is exactly the row's
        // value.
        const CVector3 vEye(1000.0f - c.m_fDistance, 0.0f, 0.0f);
        ASSERT_EQ(hits.Place(0, vEye, c.m_fZoom, CVector3(200.0f, 300.0f, c.m_fDepth), placement), c.m_bDrawn)
            << c.m_pszWhat;
        // A number that is not drawn has no placement to compare; the zeros in those rows only
        // fill the fields.
        if (!c.m_bDrawn)
            continue;
        EXPECT_EQ(placement.m_nX, c.m_nX) << c.m_pszWhat;
        EXPECT_EQ(placement.m_nY, c.m_nY) << c.m_pszWhat;
        // The text takes its colour from the hit but its alpha from the fade alone, while the
        // shadow is black and starts from the colour's own alpha.
        EXPECT_EQ(placement.m_dwColour, (c.m_dwTextAlpha << 24) | 0x102030u) << c.m_pszWhat;
        EXPECT_EQ(placement.m_dwShadow, c.m_dwShadowAlpha << 24) << c.m_pszWhat;
    }
    // A point that is not a number is drawn nowhere.
    CFlyingHits hits;
    hits.AddHit(5, 0, pUnit, 0xFFFFFFFF, false);
    CFlyingHits::SPlacement placement;
    // The eye is 10 away and the depth is positive, so the NaN alone must cause the refusal.
    EXPECT_FALSE(hits.Place(0, CVector3(990.0f, 0.0f, 0.0f), 1.0f,
                            CVector3(std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f), placement));
    hits.FreeReferences();
    // This also needs the lists made in the loop to have let go of the unit when they were
    // destroyed.
    EXPECT_EQ(pUnit->m_nRefCount, 1);
    pUnit->Release();
}

TEST(FlyingHits, ANumberOfAUnitThatDiesRisesOnFromWhereItFellUntilItsEnd)
{
    CEntity* pUnit = MakeUnit(CVector3(10.0f, 20.0f, 30.0f));
    CFlyingHits hits;
    hits.AddHit(0, 0, pUnit, 0xFFFFFFFF, false); // an empty text lives all the same
    hits.AddHit(12, 0, pUnit, 0xFFFFFFFF, false);
    // One reference is the test's and one belongs to each of the two numbers.
    EXPECT_EQ(pUnit->m_nRefCount, 3);
    hits.Update(1.0f);
    pUnit->m_dwEntityFlags |= efDEAD;
    hits.Update(0.5f);
    ASSERT_EQ(hits.GetCount(), 2);
    // The update that finds the unit dead drops the reference and keeps the unit's last origin, so
    // the number no longer depends on the unit.
    EXPECT_EQ(hits.GetEntity(1), nullptr);
    EXPECT_EQ(pUnit->m_nRefCount, 1);
    // The body moves (or goes): the number stays where the unit fell.
    pUnit->m_vOrigin = CVector3(500.0f, 500.0f, 0.0f);
    EXPECT_EQ(hits.GetOrigin(1), CVector3(10.0f, 20.0f, 30.0f));
    // The age comes to 1.0 + 0.5 + 1.49 = 2.99 s, just short of the 3 s life; the next 0.01 ends
    // both numbers together.
    hits.Update(1.49f);
    EXPECT_EQ(hits.GetCount(), 2);
    hits.Update(0.01f);
    EXPECT_EQ(hits.GetCount(), 0);
    pUnit->Release();
}

TEST(FlyingHits, FreeReferencesLetsGoOfEveryUnitAndLeavesNoNumber)
{
    CEntity* pUnit = MakeUnit(CVector3(0.0f, 0.0f, 0.0f));
    CFlyingHits hits;
    for (int i = 0; i < 3; ++i)
        hits.AddHit(i + 1, 0, pUnit, 0xFFFFFFFF, false);
    hits.FreeReferences();
    EXPECT_EQ(hits.GetCount(), 0);
    EXPECT_EQ(pUnit->m_nRefCount, 1);
    // A text too long for a saved game keeps its first 64 bytes.
    hits.Add(CStr(std::string(100, '7').c_str()), nullptr, 0xFFFFFFFF, false);
    EXPECT_EQ(hits.GetText(0).GetLength(), CFlyingHits::MAX_TEXT);
    pUnit->Release();
}

namespace
{
class FlyingHitsSave : public HudTest::CSavedRefTableTest
{
};
} // namespace

TEST_F(FlyingHitsSave, TheNumbersSurviveASaveAndADamagedSectionFailsTheLoad)
{
    CEntity* pUnit = MakeUnit(CVector3(1.0f, 2.0f, 3.0f));
    // The table stores a bare pointer and takes no reference. The unit is saved as index 0, and
    // the second hit's null as -1.
    HudTest::SavedObjects().push_back(pUnit);
    CFlyingHits hits;
    hits.AddHit(30, 0, pUnit, 0xFF112233, false);
    hits.AddHit(-12, 0, nullptr, 0xFF445566, false);
    hits.Update(0.75f);
    const std::vector<uint8_t> aSaved = Save(hits);

    CFlyingHits loaded;
    ASSERT_TRUE(Load(loaded, aSaved));
    ASSERT_EQ(loaded.GetCount(), 2);
    EXPECT_STREQ(loaded.GetText(0).GetString(), "30");
    EXPECT_EQ(loaded.GetEntity(0), pUnit);
    EXPECT_FLOAT_EQ(loaded.GetAge(1), 0.75f);
    EXPECT_EQ(loaded.GetColour(1), 0xFF445566u);
    // Saving the loaded list again must give the same bytes, which also covers fields not compared
    // one by one.
    EXPECT_EQ(Save(loaded), aSaved);
    EXPECT_EQ(pUnit->m_nRefCount, 3);

    // Offsets: the list's marker and count, then the first hit: its marker, the text (count and two
    // bytes), the reference, the start, the age, the colour and its end marker.
    const size_t nCount = 4, nText = 4 + 4 + 4, nRef = nText + 4 + 2, nStart = nRef + 4, nAge = nStart + 12;
    const size_t nEnd = nAge + 4 + 4;
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    std::vector<uint8_t> aNaN(4);
    std::memcpy(aNaN.data(), &fNaN, 4);
    struct SCase
    {
        const char* m_pszWhat;
        size_t m_nOffset;
        std::vector<uint8_t> m_aBytes;
    };
    // Values are little-endian and mostly lie just past a limit: 0x2711 is 10,001, and index 1
    // follows the table's single entry. For the negative age, only the top byte of 0.75
    // (0x3F400000) changes, giving 0x80400000, a tiny number below zero.
    const SCase aCases[] = {
        {"more than 10,000 hits", nCount, {0x11, 0x27, 0, 0}},
        {"more hits than bytes", nCount, {3, 0, 0, 0}},
        {"a text of 65 bytes", nText, {65, 0, 0, 0}},
        {"a reference past the table", nRef, {1, 0, 0, 0}},
        {"a start that is not a number", nStart, aNaN},
        {"an age that is not a number", nAge, aNaN},
        {"a negative age", nAge + 3, {0x80}},
        {"a wrong end marker", nEnd, {'X'}},
    };
    for (const SCase& c : aCases)
    {
        std::vector<uint8_t> aBad = aSaved;
        // The bytes are overwritten in place, so the section keeps its length and differs from a
        // good one only in the tested field.
        std::copy(c.m_aBytes.begin(), c.m_aBytes.end(),
                  aBad.begin() + static_cast<std::ptrdiff_t>(c.m_nOffset));
        CFlyingHits bad;
        EXPECT_FALSE(Load(bad, aBad)) << c.m_pszWhat;
        // A load can fail after hits have already taken their units, so whatever was read is let
        // go before the final count.
        bad.FreeReferences();
    }
    // A reference to an object that is not a unit fails the load too.
    CFire* pFire = new CFire;
    pFire->AddRef();
    // The saved bytes stay valid, but index 0 now leads to a fire, so only the object's type can
    // fail this load.
    HudTest::SavedObjects()[0] = pFire;
    CFlyingHits bad;
    EXPECT_FALSE(Load(bad, aSaved));
    // The table adds a reference before the type is known, so the failed load has to give it back
    // itself; the list is still alive here.
    EXPECT_EQ(pFire->m_nRefCount, 1);
    pFire->Release();

    loaded.FreeReferences();
    hits.FreeReferences();
    EXPECT_EQ(pUnit->m_nRefCount, 1);
    pUnit->Release();
}
