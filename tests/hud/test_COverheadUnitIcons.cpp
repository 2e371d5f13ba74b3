// The icons of several selected units: columns by type and kind, packed closer when they do not fit,
// each with its stars, health bar and tooltip; a press keeps that unit alone selected.

#include "PanelGame.h"

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "hud/HudServices.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIProgressWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using Places = std::vector<std::pair<int32_t, int32_t>>;
using Keys = std::vector<std::pair<int32_t, int32_t>>;
constexpr int PLAYER = 0;
constexpr float X = 100.0f;
constexpr float Y = 100.0f;
} // namespace

TEST(COverheadIconColumns, EqualKeysStandInColumnsPackedCloserWhenTheyDoNotFit)
{
    const Keys aSixAndThree = {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 0}};
    const struct
    {
        const char* pszName;
        Keys aKeys;
        int32_t nAvailWidth, nAvailHeight;
        Places aPlaces;
    } aCases[] = {
        // Six of one type and three of another in room enough: two columns a whole icon apart.
        {"six and three",
         aSixAndThree,
         200,
         200,
         {{0, 0}, {0, 20}, {0, 40}, {0, 60}, {0, 80}, {0, 100}, {30, 0}, {30, 20}, {30, 40}}},
        // The six do not fit 50 pixels: 10 apart, the last at the far end; the three still fit.
        {"a tall column packs",
         aSixAndThree,
         200,
         50,
         {{0, 0}, {0, 10}, {0, 20}, {0, 30}, {0, 40}, {0, 50}, {30, 0}, {30, 20}, {30, 40}}},
        // Too little room for a whole pixel a step: spread by fractions, never past the room.
        {"tighter than a pixel", {{1, 0}, {1, 0}, {1, 0}, {1, 0}}, 200, 2, {{0, 0}, {0, 0}, {0, 1}, {0, 2}}},
        // The kinds of one type are columns of their own; three columns in 40 pixels: 20 apart.
        {"kinds and narrow room", {{1, 0}, {1, 1}, {2, 0}}, 40, 100, {{0, 0}, {20, 0}, {40, 0}}},
        {"one", {{3, 2}}, 0, 0, {{0, 0}}},
        {"none", {}, 10, 10, {}},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(COverhead::PlaceIconColumns(c.aKeys, 30, 20, c.nAvailWidth, c.nAvailHeight), c.aPlaces);
    }
}

namespace
{
class COverheadUnitIcons : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        HudTest::PreparePanelGame(m_Game, PLAYER, X, Y);
        if (HasFatalFailure())
            return;
        HudTest::ShowPanel();
    }
    void TearDown() override { Input().DeselectAll(); }
    static CAIInputManager& Input() { return HudTest::LocalInput(); }

    CUnitTestGame m_Game;
};
} // namespace

TEST_F(COverheadUnitIcons, SeveralUnitsShowSortedIconsAndAPressKeepsThatUnit)
{
    std::vector<CEntity*> aUnits;
    for (int i = 0; i < 3; ++i)
        aUnits.push_back(m_Game.Spawn("Aldor_Knight", PLAYER, X + 3.0f * static_cast<float>(i), Y));
    for (int i = 0; i < 2; ++i)
        aUnits.push_back(m_Game.Spawn("Aldor_Worker", PLAYER, X + 3.0f * static_cast<float>(i), Y + 4.0f));
    for (CEntity* pUnit : aUnits)
    {
        ASSERT_NE(pUnit, nullptr);
        Input().Select(pUnit);
    }
    g_pOverhead->Update();
    ASSERT_FALSE(g_pOverhead->m_pMultipleSelectedUnitsFrame->IsHidden());
    const auto& aIcons = g_pOverhead->m_aSelectedUnitButtons;
    ASSERT_EQ(aIcons.size(), aUnits.size());
    // Sorted by type, kind and thing id; each type a column of its own.
    const auto ExpectSorted = [&aIcons]
    {
        const auto Key = [](const COverhead::SUnitIcon& icon)
        { return std::make_tuple(icon.m_nShownType, icon.m_nShownKind, icon.m_dwEntityId); };
        for (size_t i = 1; i < aIcons.size(); ++i)
            EXPECT_LT(Key(aIcons[i - 1]), Key(aIcons[i])) << i;
    };
    ExpectSorted();
    std::set<int32_t> aColumns;
    for (const auto& icon : aIcons)
    {
        EXPECT_EQ(icon.m_pButton->m_nUserID, static_cast<int32_t>(icon.m_dwEntityId));
        aColumns.insert(icon.m_pButton->GetRectInParent().m_nLeft);
        EXPECT_FALSE(icon.m_pButton->GetTooltip().empty());
        EXPECT_GT(icon.m_pHealthBar->GetBar().GetFraction(), 0.99f);
    }
    EXPECT_EQ(aColumns.size(), 2u);
    // Drawn in that order too: the frame's children stand as the icons do.
    const auto ExpectDrawnInOrder = [&aIcons]
    {
        std::vector<CGUIWindow*> aOrder;
        for (const auto& icon : aIcons)
            aOrder.push_back(icon.m_pButton);
        EXPECT_EQ(g_pOverhead->m_pSelectedUnitsFrame->GetChildren(), aOrder);
    };
    ExpectDrawnInOrder();

    // A unit leaving the middle of the selection, and one coming back: the rest keep their
    // order, columns and drawing order, with the newcomer in its place among them.
    Input().Deselect(aUnits[1]);
    g_pOverhead->Update();
    ASSERT_EQ(aIcons.size(), aUnits.size() - 1);
    for (const auto& icon : aIcons)
        EXPECT_NE(icon.m_dwEntityId, aUnits[1]->m_dwId);
    ExpectDrawnInOrder();
    Input().Select(aUnits[1]);
    g_pOverhead->Update();
    ASSERT_EQ(aIcons.size(), aUnits.size());
    ExpectSorted();
    ExpectDrawnInOrder();

    // A press on the second knight's icon keeps it alone; its frame is an own unit's then.
    CEntity* pKept = aUnits[1];
    CGUIButtonWindow* pButton = nullptr;
    for (const auto& icon : aIcons)
        if (icon.m_dwEntityId == pKept->m_dwId)
            pButton = icon.m_pButton;
    ASSERT_NE(pButton, nullptr);
    g_pOverhead->OnSelectedUnitIcon(pButton);
    ASSERT_EQ(Input().m_Selection.GetSize(), 1);
    EXPECT_EQ(Input().m_Selection.GetAt(0), pKept);
    g_pOverhead->Update();
    EXPECT_TRUE(g_pOverhead->m_pMultipleSelectedUnitsFrame->IsHidden());
    // The others' icons went; the kept unit's stays, waiting for the frame to show again.
    ASSERT_EQ(aIcons.size(), 1u);
    EXPECT_EQ(aIcons[0].m_dwEntityId, pKept->m_dwId);

    // Selected again against the order of their ids, one of them hurt: the same sorted icons, and
    // each shows its own unit (only the hurt one's bar falls).
    for (auto it = aUnits.rbegin(); it != aUnits.rend(); ++it)
        Input().Select(*it);
    g_pOverhead->Update();
    aUnits[3]->SetSoulHP(aUnits[3]->GetMaxHP() * 0.5f);
    g_pOverhead->Update();
    ASSERT_EQ(aIcons.size(), aUnits.size());
    ExpectSorted();
    for (const auto& icon : aIcons)
        EXPECT_NEAR(icon.m_pHealthBar->GetBar().GetFraction(),
                    icon.m_dwEntityId == aUnits[3]->m_dwId ? 0.5f : 1.0f, 0.02f)
            << icon.m_dwEntityId;
    ExpectDrawnInOrder();
}

TEST_F(COverheadUnitIcons, StarsFollowTheLevelAndTheBarTheHitPoints)
{
    CEntity* pVeteran = m_Game.Spawn("Aldor_Knight", PLAYER, X, Y);
    CEntity* pRecruit = m_Game.Spawn("Aldor_Knight", PLAYER, X + 3.0f, Y);
    ASSERT_TRUE(pVeteran != nullptr && pRecruit != nullptr);
    pVeteran->AddExperience(100000.0f);
    // A soldier's experience stops at the third level: two stars, one a level above the first.
    ASSERT_EQ(pVeteran->GetLevel(), 3);
    ASSERT_EQ(pRecruit->GetLevel(), 1);
    COverhead::SUnitIcon icon;
    ASSERT_TRUE(g_pOverhead->CreateUnitIcon(pVeteran, g_pOverhead->m_pSelectedUnitsFrame, icon));
    EXPECT_NE(icon.m_apStars[0], nullptr);
    EXPECT_NE(icon.m_apStars[1], nullptr);
    EXPECT_EQ(icon.m_apStars[2], nullptr);

    // The tooltip an icon shows after an update is the one a new icon of the unit would show.
    const auto ExpectFreshTooltip = [&icon](CEntity* pUnit)
    {
        COverhead::SUnitIcon fresh;
        ASSERT_TRUE(g_pOverhead->CreateUnitIcon(pUnit, g_pOverhead->m_pSelectedUnitsFrame, fresh));
        EXPECT_EQ(icon.m_pButton->GetTooltip(), fresh.m_pButton->GetTooltip());
        g_pOverhead->ReleaseUnitIcon(fresh);
    };

    // The same record on a first-level unit: the star windows go.
    icon.m_dwEntityId = pRecruit->m_dwId;
    g_pOverhead->UpdateSelectedUnitIcon(icon);
    for (CGUIStaticSpriteWindow* pStar : icon.m_apStars)
        EXPECT_EQ(pStar, nullptr);
    ExpectFreshTooltip(pRecruit);

    // The bar's colour by the share of hit points; none left reads as a full black bar.
    const float fMax = pRecruit->GetMaxHP();
    const struct
    {
        float fShare;
        uint32_t dwColor;
        float fFraction;
    } aCases[] = {{1.0f, 0xFF00C000u, 1.0f},
                  {0.6f, 0xFFFFFF00u, 0.6f},
                  {0.2f, 0xFFFF0000u, 0.2f},
                  {0.0f, 0xFF000000u, 1.0f}};
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.fShare);
        pRecruit->SetSoulHP(fMax * c.fShare);
        g_pOverhead->UpdateSelectedUnitIcon(icon);
        EXPECT_EQ(icon.m_pHealthBar->m_dwColor, c.dwColor);
        EXPECT_NEAR(icon.m_pHealthBar->GetBar().GetFraction(), c.fFraction, 0.02f);
        ExpectFreshTooltip(pRecruit);
    }
    g_pOverhead->ReleaseUnitIcon(icon);
    EXPECT_EQ(icon.m_pButton, nullptr);
}
