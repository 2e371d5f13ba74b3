// The frame of one selected entity in the started sample game: an own unit's level, stars, rank,
// armour, attack and hit points; an own building's costs against the stock, product and workers;
// another entity's name, hit points and, for a resource source, what is left in it.

#include "PanelGame.h"

#include "hud/COverhead.h"

#include "control/CAIInputManager.h"
#include "core/LocalizedText.h"
#include "hud/HudServices.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "support/UnitTestGame.h"
#include "ui/CGUIButtonWindow.h"
#include "ui/CGUIManager.h"
#include "ui/CGUIProgressWindow.h"
#include "ui/CGUISliderWindow.h"
#include "ui/CGUIStaticSpriteWindow.h"
#include "ui/CGUIStaticTextWindow.h"
#include "ui/UIServices.h"
#include "units/CEntity.h"
#include "units/CSoul.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int PLAYER = 0;
// A player other than the local one, so that its units are shown in the enemy frame and not in the
// friendly one.
constexpr int ENEMY = 2;
constexpr float X = 100.0f;
constexpr float Y = 100.0f;

// Widens char by char, which is right for ASCII. The digits, slashes and signs compared here are
// no more than that.
std::u16string U(const char* psz)
{
    return std::u16string(psz, psz + std::char_traits<char>::length(psz));
}

// An empty part counts as contained, as find gives 0 for it.
bool Contains(const std::u16string& strText, const std::u16string& strPart)
{
    return strText.find(strPart) != std::u16string::npos;
}

// The tests put one entity into the selection with Show, which also updates the panel, and then
// read the frame's windows from g_pOverhead. Which frame appears depends on the entity: the
// friendly unit or building frame for the player's own, the enemy frame for other players' units
// and for resource sources. Expected texts are mostly built from the same string keys and from the
// entity's present values, so they follow the sample data.
class COverheadFrameTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        HudTest::PreparePanelGame(m_Game, PLAYER, X, Y);
        // A fatal failure in PreparePanelGame comes back here as an ordinary return, so it is
        // checked before the panel is shown.
        if (HasFatalFailure())
            return;
        HudTest::ShowPanel();
    }
    // The selection belongs to the input manager, so a test's entity would stay in it if it were
    // not taken out.
    void TearDown() override { Input().m_Selection.RemoveAll(); }

    static CAIInputManager& Input() { return HudTest::LocalInput(); }
    // The entity alone in the selection (put there as a script would) and the panel brought up to date.
    static void Show(CEntity* pEntity)
    {
        // Emptied first, because the frame of a single entity needs a selection of exactly one.
        Input().m_Selection.RemoveAll();
        Input().m_Selection.Add(pEntity);
        g_pOverhead->Update();
    }
    // A slot without a window counts as not shown, the same as a hidden star.
    static int ShownStars()
    {
        int nShown = 0;
        for (const CGUIStaticSpriteWindow* pStar : g_pOverhead->m_apExperienceStars)
            nShown += pStar != nullptr && !pStar->IsHidden() ? 1 : 0;
        return nShown;
    }

    CUnitTestGame m_Game;
};
} // namespace

TEST(COverheadFrameText, AttackFiguresShowTheRangeAndTheBonusOnlyWhereTheyAre)
{
    const struct
    {
        int32_t a, b, c;
        const char* pszText;
    } aCases[] = {
        {5, 9, 2, "5-9+2"}, {5, 9, 0, "5-9"}, {7, 7, 3, "7+3"}, {7, 7, 0, "7"}, {-4, -6, 0, "-4--6"},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(COverhead::FormatAttackText(c.a, c.b, c.c), c.pszText);
}

TEST(COverheadFrameText, TheExperienceTooltipNamesTheNextLevelUnlessThePlainUnitIsAtTheTop)
{
    EXPECT_EQ(COverhead::GetLevelExperience(0), 0);
    // A level's end is its square times 300: level 2 gives 4 * 300 = 1200 and level 5 gives 25 *
    // 300 = 7500.
    EXPECT_EQ(COverhead::GetLevelExperience(2), 1200);
    EXPECT_EQ(COverhead::GetLevelExperience(5), 7500);
    // The square of 1000000 times 300 is 3 * 10^14, far beyond 32 bits. Computed in int32_t it
    // would overflow and could come out negative.
    EXPECT_GT(COverhead::GetLevelExperience(1000000), 0) << "a claimed level never wraps the number";
    const struct
    {
        int32_t nLevel, nExperience;
        // Level 4 is the top for a plain unit but not for a hero, so the two rows with level 4 and
        // 3000 differ in this flag alone.
        bool bHero, bTop;
    } aCases[] = {{1, 100, false, false},
                  {3, 2000, false, false},
                  {4, 3000, false, true},
                  {4, 3000, true, false},
                  {5, 5000, true, false}};
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.nLevel);
        const std::u16string strText = COverhead::GetExperienceTooltip(c.nLevel, c.nExperience, c.bHero);
        std::u16string strExpected;
        if (c.bTop)
            TextFormat(strExpected, "LevelAndExperienceMaxLevelTooltip", "@LEVEL@", "%d", c.nLevel, "@EXP@",
                       "%d", c.nExperience, nullptr);
        else
        {
            // A hero at level 4 with 3000 has 4 * 4 * 300 = 4800 as the next mark and 1800 left.
            // At level 1 with 100 it is 300 and 200.
            const int32_t nNext = c.nLevel * c.nLevel * 300;
            // The arguments are groups of placeholder, format and value, and the null pointer ends
            // the list.
            TextFormat(strExpected, "LevelAndExperienceTooltip", "@LEVEL@", "%d", c.nLevel, "@EXP@", "%d",
                       c.nExperience, "@NEXT@", "%d", nNext, "@LEFT@", "%d", nNext - c.nExperience, nullptr);
        }
        EXPECT_EQ(strText, strExpected);
        EXPECT_FALSE(Contains(strText, u"@")) << "every placeholder is filled";
    }
}

TEST(COverheadFrameText, IndicatorsAreADarkerGreenAndBlackAndFullAtNothingLeft)
{
    const struct
    {
        float fShare;
        uint32_t dwColor;
        // The share expected after the call. It differs from the one passed in at 0 alone: there
        // the bar is drawn full in black, as an empty bar would show no colour.
        float fShown;
    } aCases[] = {{1.0f, 0xFF00C000u, 1.0f},
                  {0.8f, 0xFF00C000u, 0.8f},
                  {0.5f, 0xFFFFFF00u, 0.5f},
                  {0.2f, 0xFFFF0000u, 0.2f},
                  {0.0f, 0xFF000000u, 1.0f}};
    for (const auto& c : aCases)
    {
        // A copy, because GetFrameHealthColor takes the share by reference and may change it,
        // while the case itself is const.
        float fShare = c.fShare;
        EXPECT_EQ(COverhead::GetFrameHealthColor(fShare), c.dwColor) << c.fShare;
        EXPECT_EQ(fShare, c.fShown);
    }
}

TEST_F(COverheadFrameTexts, AnOwnKnightShowsItsRankStarsExperienceArmourAttackAndHitPoints)
{
    COverhead& panel = *g_pOverhead;
    const struct
    {
        // The level is read back from the knight and not written here, so the amounts just have to
        // move it through the levels.
        float fExperience;
    } aCases[] = {{0.0f}, {1500.0f}, {3000.0f}, {6000.0f}};
    for (const auto& c : aCases)
    {
        CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, X, Y);
        ASSERT_NE(pKnight, nullptr);
        if (c.fExperience > 0.0f)
            pKnight->AddExperience(c.fExperience);
        Show(pKnight);
        const int32_t nLevel = pKnight->GetLevel();
        SCOPED_TRACE(nLevel);
        ASSERT_FALSE(panel.m_pFriendlyUnitFrame->IsHidden());
        // Level 1 has no star, level 2 one and level 3 two. From level 4 on it stays at three, the
        // number of stars there are to show.
        EXPECT_EQ(ShownStars(), std::min(nLevel - 1, 3));
        // The last argument says that the knight is no hero, so at level 4 the text for the top
        // level is expected.
        const std::u16string strTooltip =
            COverhead::GetExperienceTooltip(nLevel, pKnight->GetExperience(), false);
        EXPECT_EQ(panel.m_pUnitExperienceProgress->GetTooltip(), strTooltip);
        EXPECT_FALSE(panel.m_pUnitExperienceProgress->IsHidden());
        for (const CGUIStaticSpriteWindow* pStar : panel.m_apExperienceStars)
        {
            if (!pStar->IsHidden())
            {
                EXPECT_EQ(pStar->GetTooltip(), strTooltip);
            }
        }

        // The key is built from the level, so a rank left over from the round before would not
        // match.
        char szRank[32];
        std::snprintf(szRank, sizeof(szRank), "Level%dRankTooltip", nLevel);
        const std::u16string strName = panel.m_pUnitNameText->GetText();
        EXPECT_TRUE(Contains(strName, GetLocalizedText(szRank))) << "the rank follows the level";
        EXPECT_TRUE(Contains(strName, GetLocalizedText("UnitName_Aldor_Knight")));
        for (CGUIStaticTextWindow* pText :
             {panel.m_pUnitNameText, panel.m_pUnitArmorText, panel.m_pUnitAttackText, panel.m_pUnitHPText})
        {
            EXPECT_FALSE(pText->GetText().empty());
            EXPECT_FALSE(Contains(pText->GetText(), u"@")) << "every placeholder is filled";
            // An unset text would still hold the name the window was made with, which begins with
            // m_p.
            EXPECT_FALSE(Contains(pText->GetText(), u"m_p")) << "the window's own name is gone";
        }
        EXPECT_FALSE(panel.m_pUnitAttackText->IsHidden());
        EXPECT_TRUE(panel.m_pUnitCureText->IsHidden()) << "a knight is no healer";
        // A level raises the hit points; the text shows them whole.
        const std::string sHP = std::to_string(static_cast<int>(pKnight->GetHP())) + "/" +
                                std::to_string(static_cast<int>(pKnight->GetMaxHP()));
        EXPECT_EQ(panel.m_pUnitHPText->GetText(), U(sHP.c_str()));
        EXPECT_TRUE(panel.m_pUnitRequirementsText->GetText().empty()) << "a knight needs no crew";
        // The next round spawns its knight on the same spot, so this one is removed first.
        pKnight->Delete();
    }
}

TEST_F(COverheadFrameTexts, HitPointsOfAThousandAndMoreShowOnlyWhatIsLeft)
{
    COverhead& panel = *g_pOverhead;
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, X, Y);
    CEntity* pEnemy = m_Game.Spawn("Aldor_Knight", ENEMY, X + 10.0f, Y);
    ASSERT_TRUE(pKnight != nullptr && pEnemy != nullptr && pKnight->m_pSoul != nullptr &&
                pEnemy->m_pSoul != nullptr);
    const struct
    {
        // The maximum decides the form of the text: at 999 both numbers are shown, from 1000 on
        // just the present one. The colour follows the share: 500 of 1000 is 0.5 and yellow, 300
        // of 1500 is 0.2 and red.
        float fMax, fHP;
        const char* pszText;
        uint32_t dwColor;
    } aCases[] = {
        {999.0f, 999.0f, "999/999", 0xFF00C000u},
        {1000.0f, 500.0f, "500", 0xFFFFFF00u},
        {1500.0f, 300.0f, "300", 0xFFFF0000u},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszText);
        for (CEntity* pEntity : {pKnight, pEnemy})
        {
            // The new maximum is in place before SetHP runs, so the hit points are not set against
            // the old one.
            pEntity->m_pSoul->m_fMaxHP = c.fMax;
            pEntity->m_pSoul->SetHP(c.fHP);
            Show(pEntity);
            const bool bOwn = pEntity == pKnight;
            // Own and enemy units have separate windows, yet the same text and colour are expected
            // in both.
            CGUIStaticTextWindow* pText = bOwn ? panel.m_pUnitHPText : panel.m_pEnemyUnitHPText;
            CGUIProgressWindow* pIndicator = bOwn ? panel.m_pUnitHPIndicator : panel.m_pEnemyUnitHPIndicator;
            EXPECT_EQ(pText->GetText(), U(c.pszText)) << (bOwn ? "own" : "enemy");
            EXPECT_EQ(pIndicator->m_dwColor, c.dwColor);
            EXPECT_NEAR(pIndicator->GetBar().GetFraction(), c.fHP / c.fMax, 0.01f);
        }
    }
    // The enemy knight was shown last in the loop, so its frame is the one still on the panel.
    EXPECT_FALSE(panel.m_pEnemyUnitFrame->IsHidden());
    EXPECT_TRUE(panel.m_pEnemyUnitResourceText->IsHidden()) << "a knight holds no resource";
    EXPECT_EQ(panel.m_pEnemyUnitNameText->GetText(), GetLocalizedText("UnitName_Aldor_Knight"));
}

TEST_F(COverheadFrameTexts, ABuildingsCostsTurnRedWhereTheStockIsShortAndItsProductShows)
{
    COverhead& panel = *g_pOverhead;
    CEntity* pBarracks = m_Game.Spawn("Barracks", PLAYER, X, Y);
    ASSERT_NE(pBarracks, nullptr);
    CAIGeneral* pGeneral = g_pWorld->m_pAIRivalManager->GetOrCreateGeneral(PLAYER, 1);
    ASSERT_NE(pGeneral, nullptr);
    // The stock is kept here and put back after the loop. Stone and iron stay at these values, so
    // wood alone decides the colour.
    int nWood = 0, nStone = 0, nIron = 0;
    pGeneral->GetResources(nWood, nStone, nIron);
    // The barracks' product takes 30 wood.
    const struct
    {
        // 29 and 30 stand on either side of the price. A stock equal to the cost is enough, so 30
        // is already white.
        int nWood;
        uint32_t dwColor;
    } aCases[] = {{29, 0xFFFF0000u}, {30, 0xFFFFFFFFu}, {500, 0xFFFFFFFFu}};
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.nWood);
        pGeneral->SetResources(c.nWood, nStone, nIron);
        Show(pBarracks);
        ASSERT_FALSE(panel.m_pFriendlyBuildingFrame->IsHidden());
        // The need slots have fixed meanings: 1 is wood, 2 stone, 3 iron and 4 the product. A
        // resource that the product does not take has its icon hidden.
        EXPECT_FALSE(panel.m_apBuildingNeedIcons[1]->IsHidden());
        EXPECT_EQ(panel.m_apBuildingNeedTexts[1]->GetText(), U("30"));
        EXPECT_EQ(panel.m_apBuildingNeedTexts[1]->m_dwColor, c.dwColor);
        EXPECT_EQ(panel.m_apBuildingNeedIcons[1]->GetTooltip(),
                  TextFormatInt("BuildingReceiveWood", "@COUNT@", 30));
        EXPECT_TRUE(panel.m_apBuildingNeedIcons[2]->IsHidden()) << "no stone";
        EXPECT_TRUE(panel.m_apBuildingNeedIcons[3]->IsHidden()) << "no iron";
    }
    pGeneral->SetResources(nWood, nStone, nIron);
    // The frame still shows the barracks from the last round. Giving the stock back does not
    // change it, as there is no Update after it.
    EXPECT_FALSE(panel.m_apBuildingNeedIcons[4]->IsHidden()) << "the product";
    std::u16string strOutput;
    TextFormat(strOutput, "BuildingOutput", "@NAME@", "%ls", GetLocalizedText("UnitName_TestCart").c_str(),
               nullptr);
    EXPECT_EQ(panel.m_apBuildingNeedIcons[4]->GetTooltip(), strOutput);
    EXPECT_FALSE(panel.m_pBuildingNameText->GetText().empty());
    EXPECT_FALSE(Contains(panel.m_pBuildingNameText->GetText(), u"m_p"));
    EXPECT_FALSE(Contains(panel.m_pBuildingHPText->GetText(), u"@"));
}

TEST_F(COverheadFrameTexts, AResourceSourceShowsItsPictureAndWhatIsLeft)
{
    COverhead& panel = *g_pOverhead;
    const struct
    {
        const char* pszType;
        const char* pszTexKey;
    } aCases[] = {{"Tree_Oak", "EnemyUnitResourceWoodTex"},
                  {"BigRock", "EnemyUnitResourceStoneTex"},
                  {"IronMine", nullptr}};
    float x = X - 30.0f;
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszType);
        // Player -1 stands for no owner. The sources are placed 20 apart, at x = 70, 90 and 110,
        // so that they do not overlap.
        CEntity* pSource = m_Game.Spawn(c.pszType, -1, x, Y + 20.0f);
        x += 20.0f;
        ASSERT_NE(pSource, nullptr);
        Show(pSource);
        ASSERT_FALSE(panel.m_pEnemyUnitFrame->IsHidden());
        EXPECT_FALSE(panel.m_pEnemyUnitResourceText->IsHidden());
        EXPECT_FALSE(panel.m_pEnemyUnitResourceIndicator->IsHidden());
        const int nLeft = pSource->m_wResourceQuantity;
        // With nothing left the bar could not be above 0, and a text of 0 would prove little.
        ASSERT_GT(nLeft, 0);
        const std::u16string strLeft = U(std::to_string(nLeft).c_str());
        EXPECT_EQ(panel.m_pEnemyUnitResourceText->GetText(), strLeft);
        EXPECT_GT(panel.m_pEnemyUnitResourceIndicator->GetBar().GetFraction(), 0.0f);
        // The tooltip over it tells the same amount.
        panel.UpdateEntityTooltip(pSource);
        // The space before the number keeps it from matching the end of a longer one, as 50 would
        // in 150.
        EXPECT_TRUE(Contains(panel.m_pEntityTooltipText->GetText(), u" " + strLeft));
        EXPECT_FALSE(panel.m_pEnemyUnitIconButton->IsHidden());
        if (c.pszTexKey != nullptr)
        {
            // The layout's picture of the resource, not the type's portrait.
            int32_t anRect[4];
            // The rectangle holds left, top, right and bottom, so the width is the third number
            // less the first. The portrait is told from the resource picture by this width.
            panel.GetLayoutRect(c.pszTexKey, anRect);
            EXPECT_EQ(panel.m_pEnemyUnitIconButton->m_NeutralSprite.m_nWidth, anRect[2] - anRect[0]);
        }
    }
}

namespace
{
// Everything the own-unit frame and the panel's per-frame tooltips show as text.
std::vector<std::u16string> ShownTexts(const COverhead& panel)
{
    // The order is fixed, so the lists of two calls can be compared entry by entry.
    std::vector<std::u16string> aTexts;
    for (const CGUIStaticTextWindow* pText :
         {panel.m_pUnitNameText, panel.m_pUnitArmorText, panel.m_pUnitAttackText, panel.m_pUnitCureText,
          panel.m_pUnitHPText, panel.m_pUnitRequirementsText, panel.m_pUnitDescriptionText})
        aTexts.push_back(pText->GetText());
    aTexts.push_back(panel.m_pUnitIconButton->GetTooltip());
    aTexts.push_back(panel.m_pUnitExperienceProgress->GetTooltip());
    // A hidden star is entered as a mark and not by its tooltip. A change in visibility then
    // counts as a difference, while an old text under a hidden star does not.
    for (const CGUIStaticSpriteWindow* pStar : panel.m_apExperienceStars)
        aTexts.push_back(pStar->IsHidden() ? u"(hidden)" : pStar->GetTooltip());
    aTexts.push_back(panel.m_pSpeedSlider->GetTooltip());
    aTexts.push_back(panel.m_pCameraMode4Button->GetTooltip());
    return aTexts;
}
} // namespace

// The panel makes a text again only when what it shows changed; frame by frame, through changes of
// hit points, experience, the unit shown and the panel's own state, every text equals the one made
// afresh from the same inputs.
TEST_F(COverheadFrameTexts, TheOwnUnitsTextsFollowEveryChangeFrameByFrame)
{
    COverhead& panel = *g_pOverhead;
    ASSERT_NE(panel.m_pSpeedSlider, nullptr);
    ASSERT_NE(panel.m_pCameraMode4Button, nullptr);
    CEntity* pKnight = m_Game.Spawn("Aldor_Knight", PLAYER, X, Y);
    CEntity* pWorker = m_Game.Spawn("Aldor_Worker", PLAYER, X + 4.0f, Y);
    CEntity* pMedic = m_Game.Spawn("Aldor_Medic", PLAYER, X + 8.0f, Y);
    ASSERT_TRUE(pKnight != nullptr && pWorker != nullptr && pMedic != nullptr && pKnight->m_pSoul != nullptr);
    // This value, the side panel's state and the slider's value are changed by the frames below
    // and are put back at the end.
    const float fMaxHP = pKnight->GetMaxHP();
    const bool bSidePanel = panel.m_bSidePanelHidden;
    const float fSpeed = panel.m_pSpeedSlider->GetValue();

    const struct
    {
        const char* pszChange;
        // The lambdas capture nothing and so convert to plain function pointers. They reach the
        // panel through g_pOverhead, as the local reference is not theirs to use.
        void (*pfnChange)(CEntity* pKnight, CEntity* pWorker, CEntity* pMedic);
        int nShown; // 0 knight, 1 worker, 2 medic
    } aFrames[] = {
        {"first frame", [](CEntity*, CEntity*, CEntity*) {}, 0},
        {"unchanged", [](CEntity*, CEntity*, CEntity*) {}, 0},
        {"hit", [](CEntity* p, CEntity*, CEntity*) { p->m_pSoul->SetHP(p->GetMaxHP() - 7.0f); }, 0},
        {"hit again", [](CEntity* p, CEntity*, CEntity*) { p->m_pSoul->SetHP(p->GetMaxHP() - 8.0f); }, 0},
        {"experience", [](CEntity* p, CEntity*, CEntity*) { p->AddExperience(100.0f); }, 0},
        {"a level", [](CEntity* p, CEntity*, CEntity*) { p->AddExperience(1500.0f); }, 0},
        {"two levels", [](CEntity* p, CEntity*, CEntity*) { p->AddExperience(5000.0f); }, 0},
        {"more hit points", [](CEntity* p, CEntity*, CEntity*) { p->m_pSoul->m_fMaxHP += 1000.0f; }, 0},
        {"a worker", [](CEntity*, CEntity*, CEntity*) {}, 1},
        {"the worker hit", [](CEntity*, CEntity* p, CEntity*) { p->m_pSoul->SetHP(1.0f); }, 1},
        {"a healer", [](CEntity*, CEntity*, CEntity*) {}, 2},
        {"the knight again", [](CEntity*, CEntity*, CEntity*) {}, 0},
        {"the speed", [](CEntity*, CEntity*, CEntity*) { g_pOverhead->m_pSpeedSlider->SetValue(0.0f); }, 0},
        {"the side panel",
         [](CEntity*, CEntity*, CEntity*)
         { g_pOverhead->m_bSidePanelHidden = !g_pOverhead->m_bSidePanelHidden; },
         0},
        {"the knight nearly dead", [](CEntity* p, CEntity*, CEntity*) { p->m_pSoul->SetHP(1.0f); }, 0},
    };
    // In the order that nShown counts them.
    CEntity* const apUnits[3] = {pKnight, pWorker, pMedic};
    Show(pKnight);
    for (const auto& frame : aFrames)
    {
        SCOPED_TRACE(frame.pszChange);
        frame.pfnChange(pKnight, pWorker, pMedic);
        CEntity* pShown = apUnits[frame.nShown];
        // The selection is rebuilt just when the shown unit changes. In the other frames a plain
        // Update has to notice the change by itself, which is the case where a kept text could be
        // out of date.
        if (Input().m_Selection.GetSize() != 1 || Input().m_Selection.GetAt(0) != pShown)
            Show(pShown);
        else
            panel.Update();
        ASSERT_FALSE(panel.m_pFriendlyUnitFrame->IsHidden());
        // Taken before the texts are forgotten, because the second Update writes into the same
        // windows.
        const std::vector<std::u16string> aShown = ShownTexts(panel);
        // The same frame with every text made afresh.
        panel.ForgetFrameTexts();
        panel.Update();
        EXPECT_EQ(aShown, ShownTexts(panel));
        // And the texts do say the unit's present state.
        const std::string sHP = std::to_string(static_cast<int>(pShown->GetHP())) + "/" +
                                std::to_string(static_cast<int>(pShown->GetMaxHP()));
        // Comparing with a fresh copy would not show a text that is wrong both times, so the hit
        // points are also checked against the unit, in the form that its maximum calls for.
        if (pShown->GetMaxHP() < 1000.0f)
            EXPECT_EQ(panel.m_pUnitHPText->GetText(), U(sHP.c_str()));
        else
            EXPECT_EQ(panel.m_pUnitHPText->GetText(),
                      U(std::to_string(static_cast<int>(pShown->GetHP())).c_str()));
        EXPECT_EQ(panel.m_pUnitExperienceProgress->GetTooltip(),
                  COverhead::GetExperienceTooltip(pShown->GetLevel(), pShown->GetExperience(), false));
        EXPECT_TRUE(Contains(panel.m_pUnitNameText->GetText(),
                             GetLocalizedText((std::string("UnitName_") + pShown->GetName()).c_str())));
        EXPECT_EQ(panel.m_pUnitCureText->IsHidden(), pShown != pMedic);
    }
    // If the added experience had not raised the level, the frames meant to change rank and stars
    // would have tested nothing.
    EXPECT_GT(pKnight->GetLevel(), 2) << "the frames went through levels";
    pKnight->m_pSoul->m_fMaxHP = fMaxHP;
    panel.m_bSidePanelHidden = bSidePanel;
    panel.m_pSpeedSlider->SetValue(fSpeed);
}
