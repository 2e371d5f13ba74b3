// The spell frame's buttons: a column for each hero, leftward from the frame's right edge, its spells
// below it with their numbers; buttons follow the heroes and spells listed, a press selects the hero
// and arms the spell.

#include "PanelGame.h"

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "core/LocalizedText.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/SHeroSpells.h"
#include "script/CGlobalWorld.h"
#include "script/ScriptServices.h"
#include "support/UnitTestGame.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIManager.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"
#include "units/SpellTable.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int PLAYER = 0;
constexpr float X = 100.0f;
constexpr float Y = 100.0f;
constexpr int32_t RT = SAnchoredPoint::apRIGHT_TOP;

class COverheadSpells : public ::testing::Test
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
    void TearDown() override
    {
        Input().DeselectAll();
        Input().m_HeroSpells.clear();
        Refresh();
    }
    static CAIInputManager& Input() { return HudTest::LocalInput(); }
    // A unit held by its player's general, as the heroes the panel lists are.
    CEntity* Spawn(const char* pszType, float fX)
    {
        CEntity* pUnit = m_Game.Spawn(pszType, PLAYER, fX, Y);
        if (pUnit != nullptr)
            g_pWorld->m_pAIRivalManager->GetOrCreateGeneral(PLAYER, 1)->TakeEntity(pUnit);
        return pUnit;
    }
    static void Refresh()
    {
        std::vector<SHeroSpells> aHeroes;
        Input().GetHeroSpells(aHeroes);
        g_pOverhead->RefreshSpellButtons(aHeroes, Input());
    }
    static const COverhead::SSpellButton* FindSpell(const CEntity* pHero, int32_t nSpell)
    {
        for (const auto& entry : g_pOverhead->m_aSpellButtons)
            if (entry.m_dwHeroId == pHero->m_dwId && entry.m_nSpell == nSpell)
                return &entry;
        return nullptr;
    }
    static std::string Label(const COverhead::SSpellButton* pEntry)
    {
        const std::u16string& str = pEntry->m_pButton->GetText();
        return std::string(str.begin(), str.end());
    }

    CUnitTestGame m_Game;
};
} // namespace

TEST_F(COverheadSpells, TwoHeroesWithThreeSpellsEachStandInTwoColumnsAtTheRightEdge)
{
    CEntity* pFirst = Spawn("Aldor_Hero", X);
    CEntity* pSecond = Spawn("Aldor_Hero", X + 4.0f);
    // A knight is no hero: it gets no button and no spell.
    CEntity* pKnight = Spawn("Aldor_Knight", X + 8.0f);
    ASSERT_TRUE(pFirst != nullptr && pSecond != nullptr && pKnight != nullptr);
    ASSERT_LT(pFirst->m_dwId, pSecond->m_dwId);
    EXPECT_FALSE(Input().GiveHeroSpell(pKnight, 0, 1));
    EXPECT_FALSE(Input().GiveHeroSpell(pFirst, SpellTable::SPELL_COUNT, 1));
    // Given out of order: the buttons still go by spell id.
    for (CEntity* pHero : {pSecond, pFirst})
        for (int32_t nSpell : {2, 0, 1})
            ASSERT_TRUE(Input().GiveHeroSpell(pHero, nSpell, 10 * nSpell + 3));
    Refresh();

    const auto& aHeroes = g_pOverhead->m_aHeroButtons;
    const auto& aSpells = g_pOverhead->m_aSpellButtons;
    ASSERT_EQ(aHeroes.size(), 2u);
    ASSERT_EQ(aSpells.size(), 6u);
    int32_t nWidth = 0, nHeight = 0, nSpellWidth = 0, nSpellHeight = 0;
    aHeroes[0].m_pButton->GetSize(nWidth, nHeight);
    aSpells[0].m_pButton->GetSize(nSpellWidth, nSpellHeight);
    ASSERT_GT(nWidth, 0);
    ASSERT_GT(nSpellHeight, 0);
    // The heroes by thing id from the right edge leftward, each named by its type.
    EXPECT_EQ(aHeroes[0].m_dwHeroId, pFirst->m_dwId);
    EXPECT_EQ(aHeroes[1].m_dwHeroId, pSecond->m_dwId);
    for (int j = 0; j < 2; ++j)
    {
        const SAnchoredPoint& pt = aHeroes[j].m_pButton->m_ptPos;
        EXPECT_EQ(pt.m_nX, -(j + 1) * nWidth) << j;
        EXPECT_EQ(pt.m_nY, 0) << j;
        EXPECT_EQ(pt.m_nAnchor, RT) << j;
        EXPECT_EQ(aHeroes[j].m_pButton->GetParent(), g_pOverhead->m_pSpellFrame);
        EXPECT_EQ(aHeroes[j].m_pButton->GetTooltip(), GetLocalizedText("UnitName_Aldor_Hero"));
    }
    // Each hero's spells in its column, one below the other, labelled with their numbers.
    for (int j = 0; j < 2; ++j)
        for (int32_t nSpell = 0; nSpell < 3; ++nSpell)
        {
            SCOPED_TRACE(std::to_string(j) + "/" + std::to_string(nSpell));
            const COverhead::SSpellButton* pEntry = FindSpell(j == 0 ? pFirst : pSecond, nSpell);
            ASSERT_NE(pEntry, nullptr);
            EXPECT_EQ(pEntry->m_pButton->m_ptPos.m_nX, -(j + 1) * nSpellWidth);
            EXPECT_EQ(pEntry->m_pButton->m_ptPos.m_nY, (nSpell + 1) * nSpellHeight);
            EXPECT_EQ(Label(pEntry), std::to_string(10 * nSpell + 3));
            EXPECT_EQ(pEntry->m_pButton->GetTooltip(),
                      GetLocalizedText(("Spell_" + std::string(SpellTable::GetSpellName(nSpell))).c_str()));
            EXPECT_FALSE(pEntry->m_pButton->IsChecked());
        }
    // The picture comes from the spell's layout keys.
    EXPECT_EQ(nSpellWidth,
              g_pOverhead->GetLayoutSprite("Spell_FireballTex0", "Overhead\\800\\Spells.tga").m_nWidth);
}

TEST_F(COverheadSpells, ButtonsFollowTheListAndANumberZeroIsRelabelledInPlace)
{
    CEntity* pFirst = Spawn("Aldor_Hero", X);
    CEntity* pSecond = Spawn("Aldor_Hero", X + 4.0f);
    ASSERT_TRUE(pFirst != nullptr && pSecond != nullptr);
    ASSERT_TRUE(Input().GiveHeroSpell(pFirst, 0, 3));
    ASSERT_TRUE(Input().GiveHeroSpell(pFirst, 1, 2));
    ASSERT_TRUE(Input().GiveHeroSpell(pSecond, 2, 1));
    Refresh();
    ASSERT_EQ(g_pOverhead->m_aSpellButtons.size(), 3u);
    const CGUIButtonWindow* pFireball = FindSpell(pFirst, 0)->m_pButton;
    CGUIButtonWindow* pLightning = FindSpell(pSecond, 2)->m_pButton;

    // Used up: the same button shows 0; another number relabels it again.
    ASSERT_TRUE(Input().GiveHeroSpell(pFirst, 0, 0));
    Refresh();
    ASSERT_NE(FindSpell(pFirst, 0), nullptr);
    EXPECT_EQ(FindSpell(pFirst, 0)->m_pButton, pFireball);
    EXPECT_EQ(Label(FindSpell(pFirst, 0)), "0");
    ASSERT_TRUE(Input().GiveHeroSpell(pFirst, 0, 12));
    Refresh();
    EXPECT_EQ(FindSpell(pFirst, 0)->m_pButton, pFireball);
    EXPECT_EQ(Label(FindSpell(pFirst, 0)), "12");

    // A spell taken away loses its button; the rest keep theirs.
    ASSERT_TRUE(Input().GiveHeroSpell(pFirst, 1, -1));
    Refresh();
    EXPECT_EQ(FindSpell(pFirst, 1), nullptr);
    EXPECT_EQ(g_pOverhead->m_aSpellButtons.size(), 2u);

    // A hero that leaves the list takes its button and its spells' buttons with it; the other hero
    // moves to the first column.
    pFirst->Damage(nullptr, 0, 1e6f, nullptr, -1, 0, nullptr, nullptr, false);
    ASSERT_NE(pFirst->m_dwEntityFlags & efDEAD, 0u);
    Refresh();
    ASSERT_EQ(g_pOverhead->m_aHeroButtons.size(), 1u);
    EXPECT_EQ(g_pOverhead->m_aHeroButtons[0].m_dwHeroId, pSecond->m_dwId);
    ASSERT_EQ(g_pOverhead->m_aSpellButtons.size(), 1u);
    EXPECT_EQ(g_pOverhead->m_aSpellButtons[0].m_pButton, pLightning);
    int32_t nWidth = 0, nHeight = 0;
    pLightning->GetSize(nWidth, nHeight);
    EXPECT_EQ(pLightning->m_ptPos.m_nX, -nWidth);
}

TEST_F(COverheadSpells, APressSelectsTheHeroAndArmsTheSpellWhichShowsChecked)
{
    CEntity* pHero = Spawn("Aldor_Hero", X);
    CEntity* pOther = Spawn("Aldor_Hero", X + 4.0f);
    ASSERT_TRUE(pHero != nullptr && pOther != nullptr);
    ASSERT_TRUE(Input().GiveHeroSpell(pHero, 1, 2));
    ASSERT_TRUE(Input().GiveHeroSpell(pOther, 1, 2));
    Refresh();

    g_pOverhead->OnPanelEntityIcon(FindSpell(pHero, 1)->m_pButton);
    ASSERT_EQ(Input().m_Selection.GetSize(), 1);
    EXPECT_EQ(Input().m_Selection.GetAt(0), pHero);
    EXPECT_EQ(Input().m_nSpell, 1);
    Refresh();
    // Only the selected hero's armed spell is checked, not the same spell of the other hero.
    EXPECT_TRUE(FindSpell(pHero, 1)->m_pButton->IsChecked());
    EXPECT_FALSE(FindSpell(pOther, 1)->m_pButton->IsChecked());

    // The hero's own button selects it with no spell armed.
    CGUIButtonWindow* pOtherButton = nullptr;
    for (const auto& entry : g_pOverhead->m_aHeroButtons)
        if (entry.m_dwHeroId == pOther->m_dwId)
            pOtherButton = entry.m_pButton;
    ASSERT_NE(pOtherButton, nullptr);
    g_pOverhead->OnPanelUnitIcon(pOtherButton);
    ASSERT_EQ(Input().m_Selection.GetSize(), 1);
    EXPECT_EQ(Input().m_Selection.GetAt(0), pOther);
    EXPECT_EQ(Input().m_nSpell, -1);
    Refresh();
    EXPECT_FALSE(FindSpell(pHero, 1)->m_pButton->IsChecked());

    // Nothing selected: nothing checked.
    g_pOverhead->OnPanelEntityIcon(FindSpell(pHero, 1)->m_pButton);
    Input().DeselectAll();
    Refresh();
    for (const auto& entry : g_pOverhead->m_aSpellButtons)
        EXPECT_FALSE(entry.m_pButton->IsChecked());
}

TEST_F(COverheadSpells, TheMinimapsRefreshBringsTheButtonsAndARebuiltLayoutStartsWithout)
{
    CEntity* pHero = Spawn("Aldor_Hero", X);
    ASSERT_NE(pHero, nullptr);
    ASSERT_TRUE(Input().GiveHeroSpell(pHero, 0, 1));
    if (g_pGlobalWorld == nullptr || g_pGlobalWorld->m_pCurrentArea == nullptr || g_pGUIManager == nullptr)
        GTEST_SKIP() << "the sample game has no area";
    g_pOverhead->LoadAreaMaps(g_pGlobalWorld->m_pCurrentArea);
    ASSERT_TRUE(g_pOverhead->IsMapShown());
    g_pOverhead->m_dLastRevealTime = -10.0;
    g_pGUIManager->Begin2D();
    g_pOverhead->DrawMinimap();
    g_pGUIManager->End2D();
    ASSERT_EQ(g_pOverhead->m_aHeroButtons.size(), 1u);
    ASSERT_EQ(g_pOverhead->m_aSpellButtons.size(), 1u);
    EXPECT_EQ(g_pOverhead->m_aSpellButtons[0].m_dwHeroId, pHero->m_dwId);

    g_pOverhead->RebuildLayout();
    HudTest::ShowPanel();
    EXPECT_TRUE(g_pOverhead->m_aHeroButtons.empty());
    EXPECT_TRUE(g_pOverhead->m_aSpellButtons.empty());
}
