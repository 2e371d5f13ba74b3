// The command input's map events: who may raise one, the rules that limit an event code by time,
// distance and live entries, the minimap marks and event places, the narrator, and how many units
// of a group answer a selection, an order or a refusal.

#include "OrdersTestGame.h"

#include "audio/Voices.h"
#include "effects/CFireManager.h"
#include "units/UnitLife.h"
#include "world/CGameTables.h"

namespace
{
constexpr int BIRTH = 0;
constexpr int SINGLE_SELECT = 1;
constexpr int GROUP_SELECT = 2;
constexpr int SINGLE_ATTACK = 3;
constexpr int GROUP_ATTACK = 4;
constexpr int CONFIRMATION = 5;
constexpr int IDLE = 20;
constexpr int DEATH = 21;
constexpr int UNIT_LOST = 24;

class CommandInputEvents : public OrdersTest
{
protected:
    const SMapEventRule& Rule(int nCode)
    {
        int nRule = -1;
        Input().IsMapEventAllowed(CVector3(), nCode, &nRule);
        EXPECT_GE(nRule, 0) << nCode;
        return *Input().m_aMapEventRules[nRule];
    }
};

TEST_F(CommandInputEvents, OnlyTheLocalPlayersLivingUnitsRaiseEventsAndTheDeadSayTheirDeath)
{
    CEntity* pKnight = Spawn("Aldor_Knight", PLAYER, 0.0f, 0.0f);
    CEntity* pEnemy = Spawn("Aldor_Knight", ENEMY, 10.0f, 0.0f);
    CEntity* pDead = Spawn("Aldor_Knight", PLAYER, -10.0f, 0.0f);
    pDead->m_dwEntityFlags |= efDEAD;
    const struct
    {
        CEntity* pUnit;
        int nCode;
        bool bHeard;
    } aCases[] = {
        {pKnight, BIRTH, true}, {pEnemy, BIRTH, false},  {pDead, BIRTH, false},
        {pDead, DEATH, true},   {nullptr, BIRTH, false},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.nCode);
        EXPECT_EQ(Input().RaiseMapEvent(c.pUnit, c.nCode), c.bHeard);
        EXPECT_EQ(TakeHeard().size(), c.bHeard ? 1u : 0u);
    }
    // The unit code reaches the command input through the units' links.
    UnitLife::RaiseMapEvent(pKnight, BIRTH);
    const std::vector<std::pair<CEntity*, int>> aHeard = TakeHeard();
    ASSERT_EQ(aHeard.size(), 1u);
    EXPECT_EQ(aHeard[0].first, pKnight);
}

// The "idle" rule: 60 s and 60 units. A second event is refused near a recorded one of the window.
TEST_F(CommandInputEvents, AnEventNearARecordedOneOfTheWindowIsRefused)
{
    const struct
    {
        float fApart;
        double dLater;
        bool bSecond;
    } aCases[] = {
        {50.0f, 10.0, false},
        {70.0f, 10.0, true},
        {50.0f, 61.0, true},
        {0.0f, 60.0, false}, // the window's last instant still counts
    };
    m_bSpeak = true;
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.fApart);
        SCOPED_TRACE(c.dLater);
        Input().Clear();
        m_Game.SetGameTime(100.0);
        CEntity* pFirst = Spawn("Aldor_Knight", PLAYER, -30.0f, 0.0f);
        CEntity* pSecond = Spawn("Aldor_Knight", PLAYER, -30.0f + c.fApart, 0.0f);
        EXPECT_TRUE(Input().RaiseMapEvent(pFirst, IDLE));
        ASSERT_EQ(Rule(IDLE).m_aEntries.GetSize(), 1);
        EXPECT_TRUE(pFirst->IsSpeaking());
        m_Game.SetGameTime(100.0 + c.dLater);
        EXPECT_EQ(Input().RaiseMapEvent(pSecond, IDLE), c.bSecond);
        EXPECT_EQ(Rule(IDLE).m_aEntries.GetSize(), c.bSecond ? 2 : 1);
        EXPECT_EQ(TakeHeard().size(), c.bSecond ? 2u : 1u);
        pFirst->Delete();
        pSecond->Delete();
    }
}

TEST_F(CommandInputEvents, FiveLiveEntriesRefuseASixthAnywhere)
{
    m_Game.ClearArea(X, Y, 200.0f);
    m_bSpeak = true;
    std::vector<CEntity*> aKnights;
    for (int i = 0; i < 6; ++i)
        aKnights.push_back(Spawn("Aldor_Knight", PLAYER, -180.0f + 70.0f * static_cast<float>(i), 0.0f));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Input().RaiseMapEvent(aKnights[i], IDLE)) << i;
    EXPECT_EQ(Rule(IDLE).m_aEntries.GetSize(), 5);
    // Long past the window: the entries still hold their speech, so they still count.
    m_Game.SetGameTime(1000.0);
    EXPECT_FALSE(Input().RaiseMapEvent(aKnights[5], IDLE));
    EXPECT_EQ(TakeHeard().size(), 5u);
    // A code without a rule is never limited.
    EXPECT_TRUE(Input().RaiseMapEvent(aKnights[5], BIRTH));
}

TEST_F(CommandInputEvents, AnEventWithoutAVoiceLeavesNoMarkAndNoPlace)
{
    m_bGamePanel = true;
    CEntity* pKnight = Spawn("Aldor_Knight", PLAYER, 5.0f, -5.0f);
    EXPECT_TRUE(Input().RaiseMapEvent(pKnight, IDLE));
    EXPECT_EQ(TakeHeard().size(), 1u);
    EXPECT_TRUE(m_aMarks.empty());
    EXPECT_EQ(Input().m_aEventPlaces.GetSize(), 0);
    EXPECT_EQ(Rule(IDLE).m_aEntries.GetSize(), 0);

    m_bSpeak = true;
    EXPECT_TRUE(Input().RaiseMapEvent(pKnight, IDLE));
    ASSERT_EQ(m_aMarks.size(), 1u);
    EXPECT_EQ(m_aMarks[0], "UI/MapEvents/Idle.fir");
    ASSERT_EQ(Input().m_aEventPlaces.GetSize(), 1);
    EXPECT_FLOAT_EQ(Input().m_aEventPlaces[0].m_fX, pKnight->m_vPosition.x);
    EXPECT_FLOAT_EQ(Input().m_aEventPlaces[0].m_fY, pKnight->m_vPosition.y);
    EXPECT_EQ(Rule(IDLE).m_aEntries.GetSize(), 1);
}

TEST_F(CommandInputEvents, TheEleventhPlaceReplacesTheNewest)
{
    // Without the game panel, and for an event without a mark, nothing is kept.
    Input().AddEventMark(1.0f, 1.0f, IDLE);
    m_bGamePanel = true;
    Input().AddEventMark(1.0f, 1.0f, SINGLE_SELECT);
    EXPECT_EQ(Input().m_aEventPlaces.GetSize(), 0);
    EXPECT_TRUE(m_aMarks.empty());

    for (int i = 0; i < 11; ++i)
    {
        m_Game.SetGameTime(static_cast<double>(i));
        Input().AddEventMark(static_cast<float>(i), 0.0f, IDLE);
    }
    ASSERT_EQ(Input().m_aEventPlaces.GetSize(), CAIInputManager::MAX_EVENT_PLACES);
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(Input().m_aEventPlaces[i].m_fX, static_cast<float>(i));
    EXPECT_FLOAT_EQ(Input().m_aEventPlaces[9].m_fX, 10.0f);
    EXPECT_DOUBLE_EQ(Input().m_aEventPlaces[9].m_dTime, 10.0);
    EXPECT_EQ(m_aMarks.size(), 11u);
}

TEST_F(CommandInputEvents, TheNarratorIsRecordedAndMarkedOnlyWhenItSpeaks)
{
    m_bGamePanel = true;
    const CVector3 vPoint(X, Y, 0.0f);
    EXPECT_FALSE(Input().RaiseNarratorEvent(vPoint, UNIT_LOST));
    g_CommandInputVoices.pfnNarratorMessage = [](const CVector3& p, int)
    { return g_pWorld->m_pFireManager->CreateNarratorFire(p, "Test.wav"); };
    EXPECT_TRUE(Input().RaiseNarratorEvent(vPoint, UNIT_LOST));
    EXPECT_EQ(Rule(UNIT_LOST).m_aEntries.GetSize(), 1);
    ASSERT_EQ(m_aMarks.size(), 1u);
    EXPECT_EQ(m_aMarks[0], "UI/MapEvents/Danger.fir");
    // The "unit_lost" rule: 60 units, 20 s.
    EXPECT_FALSE(Input().RaiseNarratorEvent(vPoint + CVector3(30.0f, 0.0f, 0.0f), UNIT_LOST));
    EXPECT_TRUE(Input().RaiseNarratorEvent(vPoint + CVector3(90.0f, 0.0f, 0.0f), UNIT_LOST));
}

// How many answer: one unless the event lets several speak (then 1 or 2 of a small group, 2 of
// up to five, 3 of more); a group's selection and attack are said as the group's own event.
TEST_F(CommandInputEvents, AGroupAnswersWithAsManyVoicesAsItsEventAllows)
{
    std::vector<CEntity*> aOwn, aEnemies;
    for (int i = 0; i < 7; ++i)
        aOwn.push_back(Spawn("Aldor_Knight", PLAYER, -30.0f + 8.0f * static_cast<float>(i), 0.0f));
    for (int i = 0; i < 5; ++i)
        aEnemies.push_back(Spawn("Aldor_Knight", ENEMY, -30.0f + 8.0f * static_cast<float>(i), 20.0f));
    const struct
    {
        int nOwn;
        int nEnemies;
        int nCode;
        size_t nSpeakers;
        int nSaid;
    } aCases[] = {
        {1, 0, SINGLE_SELECT, 1, SINGLE_SELECT},
        {4, 0, SINGLE_SELECT, 1, GROUP_SELECT},
        {7, 0, CONFIRMATION, 3, CONFIRMATION},
        {2, 0, CONFIRMATION, 2, CONFIRMATION},
        {5, 0, CONFIRMATION, 2, CONFIRMATION},
        {3, 0, SINGLE_ATTACK, 1, GROUP_ATTACK},
        {1, 0, SINGLE_ATTACK, 1, SINGLE_ATTACK},
        // Units that may not answer count as having answered.
        {2, 5, CONFIRMATION, 0, CONFIRMATION},
        {3, 1, CONFIRMATION, 1, CONFIRMATION},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.nOwn << " own, " << c.nEnemies << " enemies, event " << c.nCode);
        CEntityVector aList;
        for (int i = 0; i < c.nEnemies; ++i)
            aList.Add(aEnemies[i]);
        for (int i = 0; i < c.nOwn; ++i)
            aList.Add(aOwn[i]);
        Input().PlayReaction(aList, c.nCode);
        const std::vector<std::pair<CEntity*, int>> aHeard = TakeHeard();
        EXPECT_EQ(aHeard.size(), c.nSpeakers);
        for (size_t i = 0; i < aHeard.size(); ++i)
        {
            EXPECT_EQ(aHeard[i].second, c.nSaid);
            EXPECT_EQ(aHeard[i].first->m_nOwner, PLAYER);
            for (size_t k = 0; k < i; ++k)
                EXPECT_NE(aHeard[i].first, aHeard[k].first) << "each speaker once";
        }
    }
}
} // namespace

namespace
{
// With the game's own voices: a knight of the sample data answers its selection from the recordings
// of its voice set, and is heard speaking.
TEST_F(CommandInputEvents, ASelectedKnightAnswersWithTheSampleVoices)
{
    g_CommandInputVoices.pfnUnitVoice = PlayUnitVoice;
    CEntity* pKnight = Spawn("Aldor_Knight", PLAYER, 0.0f, 0.0f);
    CEntity* pWorker = Spawn("Aldor_Worker", PLAYER, 5.0f, 0.0f);
    CEntityVector aList;
    aList.Add(pKnight);
    Input().PlayReaction(aList, SINGLE_SELECT);
    EXPECT_TRUE(pKnight->IsSpeaking());
    // The worker has no refusal of its own: it stays silent.
    CEntityVector aWorkers;
    aWorkers.Add(pWorker);
    Input().PlayReaction(aWorkers, 8);
    EXPECT_FALSE(pWorker->IsSpeaking());
    Input().PlayReaction(aWorkers, CONFIRMATION);
    EXPECT_TRUE(pWorker->IsSpeaking());
}
} // namespace
