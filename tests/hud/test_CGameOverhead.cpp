// The game part of the in-game interface: what it holds of the world each frame, what it lets go
// of, and its saved section.

#include "hud/CGameOverhead.h"

#include "SavedRefTable.h"
#include "effects/CFire.h"
#include "hud/CFlyingHits.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class GameOverheadTest : public HudTest::CSavedRefTableTest
{
protected:
    void SetUp() override
    {
        CSavedRefTableTest::SetUp();
        for (int i = 0; i < 3; ++i)
        {
            m_apUnits[i] = new CEntity;
            m_apUnits[i]->AddRef();
            m_apFires[i] = new CFire;
            m_apFires[i]->AddRef();
        }
        m_Part.Init();
    }
    void TearDown() override
    {
        m_Part.FreeReferences();
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(m_apUnits[i]->m_nRefCount, 1) << i;
            EXPECT_EQ(m_apFires[i]->m_nRefCount, 1) << i;
            m_apUnits[i]->Release();
            m_apFires[i]->Release();
        }
        CSavedRefTableTest::TearDown();
    }
    // A part holding the three units tinted, two counted, a hit on the first and the three marks.
    void Fill(CGameOverhead& part)
    {
        for (CEntity* pUnit : m_apUnits)
            part.m_vecTintedUnits.Add(pUnit);
        part.m_vecCounterUnits.Add(m_apUnits[1]);
        part.m_vecCounterUnits.Add(m_apUnits[2]);
        part.GetFlyingHits()->AddHit(7, 3, m_apUnits[0], 0xFF00FF00, false);
        for (CFire* pFire : m_apFires)
            part.AdoptMark(pFire);
    }

    CGameOverhead m_Part;
    CEntity* m_apUnits[3] = {};
    CFire* m_apFires[3] = {};
};

CGameOverhead::SFrame Frame(bool bKeyHeld, bool bMapShown, bool bScene = false)
{
    CGameOverhead::SFrame frame;
    frame.m_fDt = 0.1f;
    frame.m_bTintKeyHeld = bKeyHeld;
    frame.m_bMapShown = bMapShown;
    frame.m_bInScriptScene = bScene;
    return frame;
}
} // namespace

TEST_F(GameOverheadTest, EachFrameDropsReleasedTintsDeadCountedUnitsAndMarksOfAHiddenMap)
{
    Fill(m_Part);
    // Released key or a running scene: every tinted unit goes.
    m_Part.Update(Frame(false, true));
    EXPECT_EQ(m_Part.m_vecTintedUnits.GetSize(), 0);
    for (CEntity* pUnit : m_apUnits)
        m_Part.m_vecTintedUnits.Add(pUnit);
    m_Part.Update(Frame(true, true, true));
    EXPECT_EQ(m_Part.m_vecTintedUnits.GetSize(), 0);

    // A counted unit that dies leaves the count.
    m_apUnits[2]->m_dwEntityFlags |= efDEAD;
    m_Part.Update(Frame(false, true));
    ASSERT_EQ(m_Part.m_vecCounterUnits.GetSize(), 1);
    EXPECT_EQ(m_Part.m_vecCounterUnits.GetAt(0), m_apUnits[1]);

    // An ended mark goes; the others keep their order while the map is shown, and all go with it.
    m_apFires[1]->m_dwFlags |= tfREMOVED;
    m_Part.Update(Frame(false, true));
    ASSERT_EQ(m_Part.GetMarkCount(), 2);
    EXPECT_EQ(m_Part.GetMark(1), m_apFires[2]);
    m_Part.Update(Frame(false, false));
    EXPECT_EQ(m_Part.GetMarkCount(), 0);
    m_apFires[1]->m_dwFlags &= ~tfREMOVED;

    // No mark is made while the map is hidden, and drawing a hidden map's marks drops them.
    EXPECT_FALSE(m_Part.AddMapMark(100.0f, 100.0f, "UI/MapEvents/EnemySighted.fir", false, 1.0f, 1.0f));
    EXPECT_EQ(m_Part.GetMarkCount(), 0);
    m_Part.AdoptMark(m_apFires[0]);
    m_Part.DrawMapMarks(false);
    EXPECT_EQ(m_Part.GetMarkCount(), 0);
}

TEST_F(GameOverheadTest, FreeReferencesLeavesNothingAndANewGameOnlyDropsTheMarks)
{
    Fill(m_Part);
    m_Part.StartNewGame();
    EXPECT_EQ(m_Part.GetMarkCount(), 0);
    EXPECT_EQ(m_Part.m_vecTintedUnits.GetSize(), 3);
    EXPECT_EQ(m_Part.GetFlyingHits()->GetCount(), 1);

    Fill(m_Part);
    m_Part.FreeReferences();
    EXPECT_EQ(m_Part.GetMarkCount(), 0);
    EXPECT_EQ(m_Part.m_vecTintedUnits.GetSize(), 0);
    EXPECT_EQ(m_Part.m_vecCounterUnits.GetSize(), 0);
    EXPECT_EQ(m_Part.GetFlyingHits()->GetCount(), 0);
}

TEST_F(GameOverheadTest, TheSectionKeepsHitsUnitsAndMarksAndADamagedOneFailsTheLoad)
{
    HudTest::SavedObjects() = {m_apUnits[0], m_apUnits[1], m_apUnits[2],
                               m_apFires[0], m_apFires[1], m_apFires[2]};
    Fill(m_Part);
    const std::vector<uint8_t> aSaved = Save(m_Part);
    // The mark count 3 and the three references close the section, before its end marker.
    const size_t nMarks = aSaved.size() - 4 - 4 * 4;
    int32_t nCount = 0;
    std::memcpy(&nCount, aSaved.data() + nMarks, 4);
    EXPECT_EQ(nCount, 3);

    CGameOverhead loaded;
    ASSERT_TRUE(Load(loaded, aSaved));
    EXPECT_EQ(loaded.m_vecTintedUnits.GetSize(), 3);
    ASSERT_EQ(loaded.m_vecCounterUnits.GetSize(), 2);
    EXPECT_EQ(loaded.m_vecCounterUnits.GetAt(1), m_apUnits[2]);
    ASSERT_EQ(loaded.GetMarkCount(), 3);
    EXPECT_EQ(loaded.GetMark(2), m_apFires[2]);
    ASSERT_EQ(loaded.GetFlyingHits()->GetCount(), 1);
    EXPECT_STREQ(loaded.GetFlyingHits()->GetText(0).GetString(), "7Exp:3");
    EXPECT_EQ(Save(loaded), aSaved);
    loaded.FreeReferences();

    // Offsets from the end: the marks' references and count, then the counted units' list (marker,
    // count 2, two references, marker) and the tinted units' list before it.
    const size_t nCounted = nMarks - 4 * 4;
    const size_t nTinted = nCounted - 4 * 5;
    struct SCase
    {
        const char* m_pszWhat;
        size_t m_nOffset;
        std::vector<uint8_t> m_aBytes;
    };
    const SCase aCases[] = {
        {"a ticker line", nTinted - 8, {1, 0, 0, 0}},
        {"more than 100,000 tinted units", nTinted + 4, {0xA1, 0x86, 0x01, 0}},
        {"more counted units than bytes", nCounted + 4, {50, 0, 0, 0}},
        {"more than 64 marks", nMarks, {65, 0, 0, 0}},
        {"a negative mark count", nMarks, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"a mark that is a unit", nMarks + 4, {0, 0, 0, 0}},
        {"a mark that is no object", nMarks + 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"a wrong end marker", aSaved.size() - 4, {'X'}},
    };
    for (const SCase& c : aCases)
    {
        std::vector<uint8_t> aBad = aSaved;
        ASSERT_LE(c.m_nOffset + c.m_aBytes.size(), aBad.size()) << c.m_pszWhat;
        std::copy(c.m_aBytes.begin(), c.m_aBytes.end(),
                  aBad.begin() + static_cast<std::ptrdiff_t>(c.m_nOffset));
        CGameOverhead bad;
        EXPECT_FALSE(Load(bad, aBad)) << c.m_pszWhat;
        bad.FreeReferences();
    }
}
