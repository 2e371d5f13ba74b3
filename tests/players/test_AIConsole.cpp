// The computer players' console entries in the running sample game: their order and which are
// hidden, the statistics commands, the developer entries (upgrades, nations, armies handed over
// and swapped, units made under the cursor with the "Try:" line for an unknown name), texts that
// do not parse or name no general changing nothing, every developer entry refused in a network
// game, and a unit made for a host announced where it stands before its crew.

#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "core/CConsole.h"
#include "core/Random.h"
#include "net/CNetServer.h"
#include "net/NetMessages.h"
#include "net/WireBytes.h"
#include "players/AIStatistics.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "world/CWorld.h"

#include "app/CApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr int PLAYER_A = 3;
constexpr int PLAYER_B = 4;

class AIConsole : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Game.Started());
        Run("Debug 1");
        m_Game.ClearArea(60.0f, 60.0f, 30.0f);
    }

    void Run(const char* pszLine) { m_Game.m_pApp->m_pConsole->Execute(pszLine); }
    // The newest console lines joined, oldest first: a long line is wrapped over several, the
    // wrapped part padded with blanks, which are taken out again (one blank stays).
    std::string LastOutput(int nLines = 3) const
    {
        const CConsole& console = *m_Game.m_pApp->m_pConsole;
        std::string strText;
        for (int i = std::min(nLines, console.GetLineCount()) - 1; i >= 0; --i)
            for (char c : std::string(console.GetLine(i).GetString()))
                if (c != ' ' || strText.empty() || strText.back() != ' ')
                    strText += c;
        return strText;
    }
    CAIRivalManager& Rivals() { return *m_Game.m_pApp->m_pWorld->m_pAIRivalManager; }
    CUnitDescriptionManager& Types() { return *m_Game.m_pApp->m_pUnitDescriptions; }
    // A unit of the player, taken by the player's general (made when it has none).
    CEntity* Unit(const char* pszType, int nPlayer)
    {
        m_fX += 6.0f;
        CEntity* pUnit = m_Game.Spawn(pszType, nPlayer, m_fX, 60.0f);
        Rivals().Update(0.0f);
        return pUnit;
    }
    std::vector<CEntity*> LivingUnits(int nPlayer)
    {
        std::vector<CEntity*> aUnits;
        if (CAIGeneral* pGeneral = Rivals().GetGeneral(nPlayer))
            pGeneral->GetLivingUnits(aUnits);
        return aUnits;
    }
    // The upgrades every set of the table offers.
    std::set<int> EveryOfferedUpgrade()
    {
        std::set<int> aUpgrades;
        for (int i = 0; i < Types().GetUpgradeSetCount(); ++i)
            for (const SUpgradeButton& button : Types().GetUpgradeSetAt(i)->m_aButtons)
                aUpgrades.insert(button.m_nUpgrade);
        return aUpgrades;
    }
    // Looks straight down at the point and puts the pointer in the middle of the view.
    bool PointAt(const CVector3& vTarget, CVector3& vPicked)
    {
        CApp& app = *m_Game.m_pApp;
        app.m_pCamera->BindToThing(nullptr, false);
        app.m_pCamera->LookAt(vTarget + CVector3(-30.0f, -20.0f, 40.0f), vTarget, CVector3(0.0f, 0.0f, 1.0f),
                              true);
        if (!app.RunOnePass())
            return false;
        app.m_pCursor->SetPosition(static_cast<float>(app.m_pD3DWrapper->m_nWidth / 2),
                                   static_cast<float>(app.m_pD3DWrapper->m_nHeight / 2));
        return app.m_pCursor->Pick(&vPicked, nullptr, nullptr, false, true, nullptr);
    }

    CUnitTestGame m_Game;
    float m_fX = 40.0f;
};

TEST_F(AIConsole, TheEntriesComeInTheirOrderAndTheDeveloperOnesAreHidden)
{
    struct
    {
        const char* pszName;
        bool bPublic;
    } const aEntries[] = {
        {"DrawContour2D", true},
        {"DrawVision", true},
        {"DrawAIInfo", true},
        {"DrawAIStatistics", true},
        {"StartAIStatistics", true},
        {"DrawReviewManager", true},
        {"DrawAIBehavior", true},
        {"DrawUnitsCount", true},
        {"AIMoving", true},
        {"AIBehaviour", true},
        {"DebugTrace", true},
        {"Upgrade", false},
        {"AllUpgrades", false},
        {"SwitchOnOffWeapon", false},
        {"CreateUnit", false},
        {"SetNation", false},
        {"AllUnitsToNewGeneral", false},
        {"SwapUnitsOfGenerals", false},
        {"StartTestFunction", false},
        {"GiveHeroSpell", false},
    };
    const CConsole& console = *m_Game.m_pApp->m_pConsole;
    auto fnIndexOf = [&](const char* pszName)
    {
        for (int i = 0; i < console.GetEntryCount(); ++i)
            if (std::string(console.GetEntry(i)->m_strName.GetString()) == pszName)
                return i;
        return -1;
    };
    int nPrevious = -1;
    for (const auto& entry : aEntries)
    {
        const int nIndex = fnIndexOf(entry.pszName);
        ASSERT_GE(nIndex, 0) << entry.pszName;
        EXPECT_GT(nIndex, nPrevious) << entry.pszName;
        EXPECT_EQ(console.GetEntry(nIndex)->m_bPublic != 0, entry.bPublic) << entry.pszName;
        nPrevious = nIndex;
    }
}

TEST_F(AIConsole, TheStatisticsCommandsReachTheWorldsBlock)
{
    AIStatistics& statistics = *Rivals().GetStatistics();
    Run("DrawAIStatistics");
    EXPECT_TRUE(statistics.IsDrawn());
    Run("StartAIStatistics");
    ASSERT_TRUE(statistics.IsMeasuring());
    // The unit AI's reports reach the world's block.
    AIStatistics::AddUpdateSteps(4);
    AIStatistics::AddUpdateSteps(8);
    EXPECT_EQ(statistics.GetAverageSteps(), 6.0f);
    Run("StartAIStatistics");
    EXPECT_FALSE(statistics.IsMeasuring());
    Run("DrawAIStatistics");
    EXPECT_FALSE(statistics.IsDrawn());
}

TEST_F(AIConsole, UpgradesAndNationsGoToTheNamedGeneralOnly)
{
    CEntity* pKnight = Unit("Aldor_Knight", PLAYER_A);
    ASSERT_NE(pKnight, nullptr);
    ASSERT_NE(pKnight->m_pSoul, nullptr);
    CAIGeneral& general = *Rivals().GetGeneral(PLAYER_A);
    const int nDrill = Types().GetUpgradeIndex("Drill");
    ASSERT_GE(nDrill, 0);
    const float fMaxHP = pKnight->m_pSoul->GetMaxHP();

    Run("AllUpgrades 3 Aldor_Knight");
    EXPECT_TRUE(general.HasResearched(nDrill));
    for (int nUpgrade : EveryOfferedUpgrade())
        EXPECT_EQ(general.HasResearched(nUpgrade), nUpgrade == nDrill) << nUpgrade;
    // Without a name (or with one that is no type) every set's upgrades; each applied once.
    Run("AllUpgrades 3");
    Run("AllUpgrades 3 NoSuchType");
    for (int nUpgrade : EveryOfferedUpgrade())
        EXPECT_TRUE(general.HasResearched(nUpgrade)) << nUpgrade;
    EXPECT_EQ(pKnight->m_pSoul->GetMaxHP(), fMaxHP + 100.0f);

    Run("SetNation Tesmar 3");
    EXPECT_EQ(general.GetNation(), 2);
    Run("SetNation Nowhere 3");
    EXPECT_EQ(general.GetNation(), 0);
    Run("Upgrade Fortify 3");
    EXPECT_TRUE(general.HasResearched(Types().GetUpgradeIndex("Fortify")));
    Run("Upgrade NoSuchUpgrade 3");
    EXPECT_FALSE(general.HasResearched(-1));
}

// A text that does not parse, or names a player without a general (or the swap's scratch general),
// changes nothing and draws nothing.
TEST_F(AIConsole, TextsThatDoNotParseOrNameNoGeneralChangeNothing)
{
    CEntity* pKnight = Unit("Aldor_Knight", PLAYER_A);
    Unit("Aldor_Knight", PLAYER_B);
    ASSERT_NE(pKnight, nullptr);
    CAIGeneral* pScratch = Rivals().GetOrCreateGeneral(666, 1);
    ASSERT_NE(pScratch, nullptr);
    CAIGeneral& general = *Rivals().GetGeneral(PLAYER_A);
    general.SetNation(1);
    const int nDrill = Types().GetUpgradeIndex("Drill");
    CVector3 vPicked;
    ASSERT_TRUE(PointAt(CVector3(60.0f, 40.0f, 0.0f), vPicked));
    const char* const apszLines[] = {
        "Upgrade Drill",
        "Upgrade Drill 3x",
        "Upgrade Drill 99999999999",
        "Upgrade Drill 7",
        "Upgrade Drill 666",
        "AllUpgrades",
        "AllUpgrades x3",
        "AllUpgrades -1",
        "AllUpgrades 666",
        "SetNation Tesmar",
        "SetNation Tesmar 666",
        "SetNation Tesmar 3.5",
        "AllUnitsToNewGeneral 3",
        "AllUnitsToNewGeneral 3 5",
        "AllUnitsToNewGeneral 3 666",
        "AllUnitsToNewGeneral 3 4x",
        "AllUnitsToNewGeneral  ",
        "SwapUnitsOfGenerals 3 666",
        "SwapUnitsOfGenerals 666 3",
        "SwapUnitsOfGenerals 3 9",
        "SwapUnitsOfGenerals 3;",
        "CreateUnit",
        "CreateUnit Aldor_Knight 7",
        "CreateUnit Aldor_Knight 666",
        "CreateUnit Aldor_Knight x",
        "SwitchOnOffWeapon Sword",
        "StartTestFunction nan",
        "StartTestFunction 1e99",
    };
    const uint32_t nNextId = m_Game.m_pApp->m_pThingRegistry->GetNextId();
    const uint32_t nSeed = GetRandomSeed();
    const std::vector<CEntity*> aUnitsA = LivingUnits(PLAYER_A), aUnitsB = LivingUnits(PLAYER_B);
    for (const char* pszLine : apszLines)
    {
        SCOPED_TRACE(pszLine);
        Run(pszLine);
        EXPECT_FALSE(general.HasResearched(nDrill));
        EXPECT_EQ(general.GetNation(), 1);
        EXPECT_EQ(pKnight->m_nOwner, PLAYER_A);
        EXPECT_EQ(LivingUnits(PLAYER_A), aUnitsA);
        EXPECT_EQ(LivingUnits(PLAYER_B), aUnitsB);
        EXPECT_EQ(m_Game.m_pApp->m_pThingRegistry->GetNextId(), nNextId);
        EXPECT_EQ(GetRandomSeed(), nSeed);
    }
}

TEST_F(AIConsole, ArmiesAreHandedOverAndSwappedThroughAnEmptyScratchGeneral)
{
    CEntity* pA = Unit("Aldor_Knight", PLAYER_A);
    CEntity* pB = Unit("Aldor_Knight", PLAYER_B);
    ASSERT_TRUE(pA != nullptr && pB != nullptr);
    // A knight's army is the knight and the parts it carries; sorted, since a general lists its
    // units by thing id and the swap gives them new generals in another order.
    auto fnSorted = [](std::vector<CEntity*> aUnits)
    {
        std::sort(aUnits.begin(), aUnits.end(), [](CEntity* p, CEntity* q) { return p->m_dwId < q->m_dwId; });
        return aUnits;
    };
    const std::vector<CEntity*> aArmyA = fnSorted(LivingUnits(PLAYER_A)),
                                aArmyB = fnSorted(LivingUnits(PLAYER_B));
    ASSERT_FALSE(aArmyA.empty());

    Run("SwapUnitsOfGenerals 3 4");
    EXPECT_EQ(pA->m_nOwner, PLAYER_B);
    EXPECT_EQ(pB->m_nOwner, PLAYER_A);
    EXPECT_EQ(fnSorted(LivingUnits(PLAYER_A)), aArmyB);
    EXPECT_EQ(fnSorted(LivingUnits(PLAYER_B)), aArmyA);
    ASSERT_NE(Rivals().GetGeneral(666), nullptr);
    EXPECT_TRUE(LivingUnits(666).empty());

    // The two players apart at the first blank, comma or semicolon, each as "%i" reads it.
    for (const char* pszLine :
         {"AllUnitsToNewGeneral 4,3", "AllUnitsToNewGeneral 0x3;4", "AllUnitsToNewGeneral 4 3"})
    {
        SCOPED_TRACE(pszLine);
        Run(pszLine);
    }
    EXPECT_EQ(pA->m_nOwner, PLAYER_A);
    EXPECT_EQ(pB->m_nOwner, PLAYER_A);
    EXPECT_TRUE(LivingUnits(PLAYER_B).empty());
}

TEST_F(AIConsole, CreateUnitMakesTheUnitUnderTheCursorOrSuggestsTypeNames)
{
    Unit("Aldor_Knight", 1);
    CVector3 vPicked;
    ASSERT_TRUE(PointAt(CVector3(60.0f, 40.0f, 0.0f), vPicked));
    CThingRegistry& registry = *m_Game.m_pApp->m_pThingRegistry;

    // An unknown name draws its heading all the same (one draw), and prints one line.
    const uint32_t nSeed = GetRandomSeed();
    Run("CreateUnit Aldor_Kni 1");
    const uint32_t nAfter = GetRandomSeed();
    SetRandomSeed(nSeed);
    NextRandom();
    EXPECT_EQ(GetRandomSeed(), nAfter);
    const std::string strLine = LastOutput();
    ASSERT_NE(strLine.find("Aldor_Kni "), std::string::npos) << strLine;
    EXPECT_EQ(strLine.substr(strLine.find("Aldor_Kni ")),
              "Aldor_Kni not found in UnitDescription.dat. Try: Aldor_Knight.\n");
    Run("CreateUnit Nothing_Like_This 1");
    EXPECT_NE(LastOutput().find("Nothing_Like_This not found in UnitDescription.dat.\n"), std::string::npos);
    EXPECT_EQ(LastOutput().find("Try:"), std::string::npos);

    const uint32_t nFirstId = registry.GetNextId();
    Run("CreateUnit Aldor_Knight 1");
    CEntity* pKnight = static_cast<CEntity*>(registry.FindEntity(nFirstId));
    ASSERT_NE(pKnight, nullptr);
    EXPECT_STREQ(pKnight->GetName(), "Aldor_Knight");
    EXPECT_EQ(pKnight->m_nOwner, 1);
    EXPECT_NEAR(pKnight->m_vOrigin.x, vPicked.x, 0.01f);
    EXPECT_NEAR(pKnight->m_vOrigin.y, vPicked.y, 0.01f);
    EXPECT_NEAR(pKnight->m_mOrientation.GetRow(2).z, 1.0f, 1e-6f);
}

TEST_F(AIConsole, ATowerMadeOnAHostIsAnnouncedWhereItStandsBeforeItsCrew)
{
    Unit("Aldor_Knight", 1);
    CNetServer* pServer = m_Game.MakeHost();
    pServer->ClearOutbox();
    CEntity* pTower = Rivals().CreateUnit("TestGunnerTower", CEntity::OnGround(CVector3(70.0f, 70.0f, 0.0f)),
                                          CMatrix3(), 1);
    ASSERT_NE(pTower, nullptr);
    const std::vector<CNetServer::SMessage>& aOutbox = pServer->GetOutbox();
    auto itPosition = std::find_if(aOutbox.begin(), aOutbox.end(),
                                   [&](const CNetServer::SMessage& message)
                                   {
                                       return message.m_nType == MSG_SET_ENTITY_POSITION &&
                                              GetWireU32(message.m_aBytes.data() + 8) == pTower->m_dwId;
                                   });
    ASSERT_NE(itPosition, aOutbox.end());
    EXPECT_EQ(itPosition->m_aBytes[24], sepREGISTER_IN_AI_MAP | sepRELEASE_MOVING_REF);
    EXPECT_EQ(GetWireFloat(itPosition->m_aBytes.data() + 20), pTower->m_vOrigin.z);
    // Every crewman is made (and announced) after it.
    int nCrew = 0;
    for (auto it = aOutbox.begin(); it != aOutbox.end(); ++it)
    {
        if (it->m_nType != MSG_ENTITY_CREATED)
            continue;
        const CThing* pThing =
            m_Game.m_pApp->m_pThingRegistry->FindEntity(GetWireU32(it->m_aBytes.data() + 12));
        const CEntity* pMade = static_cast<const CEntity*>(pThing);
        if (pMade == nullptr || pMade->GetUnitClass() != ucWORKER)
            continue;
        EXPECT_GT(it, itPosition);
        ++nCrew;
    }
    EXPECT_GT(nCrew, 0);
    EXPECT_EQ(Rivals().CreateUnit("NoSuchType", CVector3(70.0f, 70.0f, 0.0f), CMatrix3(), 1), nullptr);
}

// A building with a work place is made manned: its new worker sits inside at once (made in the
// middle of the footprint, it could not walk in), and the mine follows it to the player.
TEST_F(AIConsole, AMineMadeForAPlayerHasItsWorkerInsideAtOnce)
{
    Unit("Aldor_Knight", 1);
    CEntity* pMine =
        Rivals().CreateUnit("IronMine", CEntity::OnGround(CVector3(70.0f, 70.0f, 0.0f)), CMatrix3(), 1);
    ASSERT_NE(pMine, nullptr);
    ASSERT_NE(pMine->GetAIInfo(), nullptr);
    const CEntity* pKeeper = pMine->GetAIInfo()->GetOccupant();
    ASSERT_NE(pKeeper, nullptr);
    EXPECT_EQ(pKeeper->GetUnitClass(), ucWORKER);
    EXPECT_EQ(pKeeper->m_nOwner, 1);
    EXPECT_EQ(pKeeper->GetAI()->GetBehaviour(), tubWORK_IN_HOUSE);
    EXPECT_EQ(pMine->m_nOwner, 1);

    // Its own general knows it as an iron source, though no scan of its units ever reports it.
    Rivals().Update(0.0f);
    CAIGeneral* pGeneral = Rivals().GetGeneral(1);
    ASSERT_NE(pGeneral, nullptr);
    EXPECT_GE(pGeneral->GetClassEntities(ucIRONMINE).Find(pMine), 0);
    EXPECT_GE(pGeneral->GetGroup(3).Find(pMine), 0);
}

// In a network game every developer entry says it is refused and changes nothing; the debug
// switches still work.
TEST_F(AIConsole, DeveloperEntriesAreRefusedInANetworkGame)
{
    CEntity* pA = Unit("Aldor_Knight", PLAYER_A);
    Unit("Aldor_Knight", PLAYER_B);
    ASSERT_NE(pA, nullptr);
    CAIGeneral& general = *Rivals().GetGeneral(PLAYER_A);
    general.SetNation(1);
    CVector3 vPicked;
    ASSERT_TRUE(PointAt(CVector3(60.0f, 40.0f, 0.0f), vPicked));
    struct
    {
        const char* pszLine;
        const char* pszEntry;
    } const aCases[] = {
        {"CreateUnit Aldor_Knight 3", "CreateUnit"},
        {"Upgrade Drill 3", "Upgrade"},
        {"AllUpgrades 3", "AllUpgrades"},
        {"SetNation Tesmar 3", "SetNation"},
        {"AllUnitsToNewGeneral 3 4", "AllUnitsToNewGeneral"},
        {"SwapUnitsOfGenerals 3 4", "SwapUnitsOfGenerals"},
        {"SwitchOnOffWeapon Sword 0", "SwitchOnOffWeapon"},
        {"StartTestFunction 5", "StartTestFunction"},
        {"GiveHeroSpell Heal 2", "GiveHeroSpell"},
    };
    const int nDrill = Types().GetUpgradeIndex("Drill");
    for (bool bHost : {true, false})
    {
        if (bHost)
            m_Game.MakeHost();
        else
            m_Game.MakeClient();
        const uint32_t nNextId = m_Game.m_pApp->m_pThingRegistry->GetNextId();
        const uint32_t nSeed = GetRandomSeed();
        for (const auto& c : aCases)
        {
            SCOPED_TRACE(std::string(c.pszLine) + (bHost ? " on a host" : " on a client"));
            Run(c.pszLine);
            EXPECT_NE(LastOutput().find(std::string(c.pszEntry) + " is not available in a network game.\n"),
                      std::string::npos);
            EXPECT_EQ(m_Game.m_pApp->m_pThingRegistry->GetNextId(), nNextId);
            EXPECT_EQ(GetRandomSeed(), nSeed);
            EXPECT_FALSE(general.HasResearched(nDrill));
            EXPECT_EQ(general.GetNation(), 1);
            EXPECT_EQ(pA->m_nOwner, PLAYER_A);
        }
    }
    m_Game.MakeSinglePlayer();
}
} // namespace

TEST_F(AIConsole, GiveHeroSpellGivesTheSelectedOwnHeroesTheSpellWithItsNumber)
{
    CAIInputManager& input = *GetInputManager(&Rivals());
    input.m_nPlayer = PLAYER_A;
    CEntity* pHero = Unit("Aldor_Hero", PLAYER_A);
    CEntity* pKnight = Unit("Aldor_Knight", PLAYER_A);
    CEntity* pForeign = Unit("Aldor_Hero", PLAYER_B);
    ASSERT_TRUE(pHero != nullptr && pKnight != nullptr && pForeign != nullptr);
    input.DeselectAll();
    for (CEntity* pUnit : {pHero, pKnight, pForeign})
        input.Select(pUnit);
    const auto Spells = [&input](const CEntity* pUnit)
    {
        const auto it = input.m_HeroSpells.find(pUnit->m_dwId);
        return it != input.m_HeroSpells.end() ? it->second : std::vector<SHeroSpell>();
    };
    struct
    {
        const char* pszLine;
        std::vector<SHeroSpell> aSpells; // the hero's spells afterwards
    } const aCases[] = {
        {"GiveHeroSpell Lightning", {{2, 1}}},
        {"GiveHeroSpell Fireball 7", {{0, 7}, {2, 1}}},
        {"GiveHeroSpell Fireball 0", {{0, 0}, {2, 1}}},
        // Texts that do not parse change nothing.
        {"GiveHeroSpell Frostbite 3", {{0, 0}, {2, 1}}},
        {"GiveHeroSpell Heal many", {{0, 0}, {2, 1}}},
        {"GiveHeroSpell", {{0, 0}, {2, 1}}},
        {"GiveHeroSpell Lightning -1", {{0, 0}}},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszLine);
        Run(c.pszLine);
        EXPECT_EQ(Spells(pHero), c.aSpells);
        // Neither a soldier that is no hero nor another player's hero gets any.
        EXPECT_TRUE(Spells(pKnight).empty());
        EXPECT_TRUE(Spells(pForeign).empty());
    }
    std::vector<SHeroSpells> aHeroes;
    input.GetHeroSpells(aHeroes);
    ASSERT_EQ(aHeroes.size(), 1u);
    EXPECT_EQ(aHeroes[0].m_pHero, pHero);
    EXPECT_EQ(aHeroes[0].m_aSpells, (std::vector<SHeroSpell>{{0, 0}}));
    input.DeselectAll();
    input.m_HeroSpells.clear();
}
