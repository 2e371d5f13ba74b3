// Walls on the grid: the planner's towers and sections, eighths round an obstacle, gaps where a
// section stands already or another player's lies, the placer's piece types, and the building
// place test with its slope and blockers; a light tower ordered on a wall tower grows out of it.

#include "TownTestGame.h"
#include "landscape/CLandscape.h"
#include "net/CNetServer.h"
#include "net/NetMessages.h"
#include "players/WallGrid.h"
#include "players/WallPlan.h"
#include "units/SUnitDescription.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Open ground of the sample area, cleared by each test that builds there.
constexpr float SITE_X = 600.0f;
// 600 is 40 steps of 15, so the site is itself a node and offsets in multiples of 15 land on nodes
// too.
constexpr float SITE_Y = 600.0f;

// Writes one character for each placement, in order: T for a tower, S for a whole section (a
// negative eighth) and the digit of the eighth for a partial one. The tower flag is tested first,
// so a tower's eighth has no influence.
std::string Pattern(const std::vector<SWallPlacement>& aPlacements)
{
    std::string str;
    for (const SWallPlacement& p : aPlacements)
        str += p.m_bTower != 0 ? 'T' : (p.m_nEighth < 0 ? 'S' : char('0' + p.m_nEighth));
    return str;
}

using WallPlanning = TownTest;

// 45 units are three steps, which gives three sections between four towers. A section carries the
// node it starts from, so placements 2 and 3, a tower and the section after it, both belong to
// node 1; hence i / 2. Towers and sections have different headings even on the same line.
TEST_F(WallPlanning, AStraightWallAlternatesTowersAndSections)
{
    std::vector<SWallPlacement> aPlacements;
    std::vector<SWallElementInfo> aElements;
    EXPECT_TRUE(
        Rivals().PlanWall({0.0f, 0.0f}, {45.0f, 0.0f}, PLAYER, &aPlacements, nullptr, &aElements, false));
    ASSERT_EQ(Pattern(aPlacements), "TSTSTST");
    for (size_t i = 0; i < aPlacements.size(); ++i)
    {
        EXPECT_EQ(aPlacements[i].m_nHeading, aPlacements[i].m_bTower != 0 ? 270 : 0) << i;
        EXPECT_EQ(aPlacements[i].m_nNodeX, int(i / 2)) << i;
        EXPECT_EQ(aPlacements[i].m_nNodeY, 0) << i;
    }
    ASSERT_EQ(aElements.size(), 3u);
    EXPECT_FLOAT_EQ(aElements[2].ptStart.x, 30.0f);
    EXPECT_FLOAT_EQ(aElements[2].ptEnd.x, 45.0f);
    EXPECT_EQ(aElements[2].bWall, 1);
}

// 603 / 15 is 40.2 and 602 / 15 is 40.13, so both ends snap to node (40, 40) and there is no step
// between them. The planner still answers with one tower, but BuildWall hands back no piece for
// it.
TEST_F(WallPlanning, OneNodeIsALoneTowerAndBuildWallPlacesNothing)
{
    std::vector<SWallPlacement> aPlacements;
    Rivals().PlanWall({SITE_X, SITE_Y}, {SITE_X + 3.0f, SITE_Y + 2.0f}, PLAYER, &aPlacements, nullptr,
                      nullptr, false);
    EXPECT_EQ(Pattern(aPlacements), "T");
    CEntityVector pieces;
    Rivals().BuildWall({SITE_X, SITE_Y}, {SITE_X + 3.0f, SITE_Y + 2.0f}, PLAYER, 32, pieces);
    EXPECT_EQ(pieces.GetSize(), 0);
}

TEST_F(WallPlanning, ADiagonalWallUsesTheDiagonalSection)
{
    ClearArea(SITE_X + 15.0f, SITE_Y + 15.0f, 40.0f);
    std::vector<SWallPlacement> aPlacements;
    // Both coordinates advance 30, so the line takes two diagonal steps rather than four straight
    // ones.
    Rivals().PlanWall({SITE_X, SITE_Y}, {SITE_X + 30.0f, SITE_Y + 30.0f}, PLAYER, &aPlacements, nullptr,
                      nullptr, true);
    ASSERT_EQ(Pattern(aPlacements), "TSTST");
    EXPECT_EQ(aPlacements[1].m_nHeading, 45);
    CEntityVector pieces;
    // The placer is given the straight section's type and picks the form for each placement
    // itself: the tower type for towers and the diagonal type for a heading of 45.
    Rivals().PlaceWall(aPlacements, Type("KeepWall01"), PLAYER, pieces, true, false);
    // Previews keep the towers in the list.
    ASSERT_EQ(pieces.GetSize(), 5);
    EXPECT_EQ(pieces.GetAt(0)->m_nType, Type("KeepWallTower"));
    EXPECT_EQ(pieces.GetAt(1)->m_nType, Type("KeepWall01_Diagonal"));
    EXPECT_EQ(pieces.GetAt(1)->m_dwId, 0u) << "a preview has no thing id";
    // The next call moves the same previews rather than making new ones.
    CEntity* pFirstSection = pieces.GetAt(1);
    // The vector is input as well as output here: the previews it holds from the first call are
    // taken up again, so a caller must pass the same vector back while dragging.
    Rivals().PlaceWall(aPlacements, Type("KeepWall01"), PLAYER, pieces, true, false);
    EXPECT_EQ(pieces.GetAt(1), pFirstSection);
    // The previews are still held in the test's vector at the end, so the test deletes them
    // itself.
    for (int i = 0; i < pieces.GetSize(); ++i)
        pieces.GetAt(i)->Delete();
}

// The build chief and the player's wall drag build by class: the nation's first wall and gate in
// the table must have a form for every grid direction, or a slanting element of a fortress can
// never get its piece.
TEST_F(WallPlanning, TheNationsWallAndGateByClassStandInEveryGridDirection)
{
    struct SCase
    {
        float dx, dy;
        const char* pszSection;
        const char* pszGate;
    };
    const SCase aCases[] = {
        {15.0f, 0.0f, "KeepWall01", "Aldor_KeepGate"},
        {0.0f, 15.0f, "KeepWall01", "Aldor_KeepGate"},
        {15.0f, 15.0f, "KeepWall01_Diagonal", "Aldor_KeepGateDiagonal"},
        {15.0f, -15.0f, "KeepWall01_Diagonal", "Aldor_KeepGateDiagonal"},
    };
    ClearArea(SITE_X + 45.0f, SITE_Y + 30.0f, 75.0f);
    // The loop adds 30 before each use, so the cases stand at x 615, 645, 675 and 705. A piece is
    // at most 15 wide, which leaves neighbouring cases without a common node that could change
    // each other's plan.
    float x = SITE_X - 15.0f;
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszSection + std::string(" ") + std::to_string(c.dx) + "," + std::to_string(c.dy));
        x += 30.0f;
        const SPoint2D ptWall{x, SITE_Y + 15.0f};
        CEntityVector pieces;
        Rivals().BuildWall(ptWall, ptWall + SPoint2D{c.dx, c.dy}, PLAYER, ucWALLLIGHT, pieces);
        // Only the section is counted, although towers are placed at its ends too.
        ASSERT_EQ(pieces.GetSize(), 1) << "the section; its towers stand beside it";
        EXPECT_EQ(pieces.GetAt(0)->m_nType, Type(c.pszSection));
        // Gates start at y 660 and walls at y 615. The slanting ones come closest, a wall reaching
        // up to 630 and a gate down to 645, and still share no node.
        const SPoint2D ptGate{x, SITE_Y + 60.0f};
        const CEntity* pGate = Rivals().BuildGate(ptGate, ptGate + SPoint2D{c.dx, c.dy}, PLAYER);
        ASSERT_NE(pGate, nullptr);
        EXPECT_EQ(pGate->m_nType, Type(c.pszGate));
    }
}

TEST_F(WallPlanning, ASectionBlockedInItsMiddleIsBuiltAsItsFreeEighths)
{
    ClearArea(SITE_X + 7.5f, SITE_Y, 30.0f);
    // The rock stands at the middle of the section from 600 to 615. An eighth is 1.875 long, so
    // eighths 3 and 4 meet at 607.5, right under the rock, and are the two that drop out.
    CEntity* pRock = m_Game.Spawn("TestRock", -1, SITE_X + 7.5f, SITE_Y);
    ASSERT_NE(pRock, nullptr);
    std::vector<SWallPlacement> aPlacements;
    // The 10 is not a starting size: after one blocker is found GetSize is 1.
    CDynArray<CEntity*> aBlockers(10);
    std::vector<SWallElementInfo> aElements;
    Rivals().PlanWall({SITE_X, SITE_Y}, {SITE_X + 15.0f, SITE_Y}, PLAYER, &aPlacements, &aBlockers,
                      &aElements, true);
    // The towers stay: eighths 0 and 7 touch them.
    EXPECT_EQ(Pattern(aPlacements), "T012567T");
    // The rock stops two eighths but is listed once.
    ASSERT_EQ(aBlockers.GetSize(), 1);
    EXPECT_EQ(aBlockers[0], pRock);
    ASSERT_EQ(aElements.size(), 1u);
    // An element counts as wall as soon as some of its eighths can be built, not just when the
    // section is whole.
    EXPECT_EQ(aElements[0].bWall, 1);
}

TEST_F(WallPlanning, ASectionThatStandsAlreadyBecomesAGapWithItsId)
{
    ClearArea(SITE_X + 15.0f, SITE_Y, 40.0f);
    std::vector<SWallPlacement> aPlacements;
    Rivals().PlanWall({SITE_X, SITE_Y}, {SITE_X + 30.0f, SITE_Y}, PLAYER, &aPlacements, nullptr, nullptr,
                      true);
    ASSERT_EQ(Pattern(aPlacements), "TSTST");
    CEntityVector pieces;
    // With the preview flag off the pieces are real and the vector receives the two sections
    // without the three towers; the previews of the diagonal test came back as all five.
    Rivals().PlaceWall(aPlacements, Type("KeepWall01"), PLAYER, pieces, false, false);
    ASSERT_EQ(pieces.GetSize(), 2) << "the caller gets the sections";

    std::vector<SWallElementInfo> aElements;
    Rivals().PlanWall({SITE_X, SITE_Y}, {SITE_X + 30.0f, SITE_Y}, PLAYER, &aPlacements, nullptr, &aElements,
                      true);
    // The list still held TSTST from the first plan, so the planner must empty it before it fills
    // it. The towers that stand already are not planned again either.
    EXPECT_EQ(Pattern(aPlacements), "") << "nothing is placed twice";
    ASSERT_EQ(aElements.size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        // Each gap holds the id of the one section standing in it, in the order of the line, so
        // the caller can find the existing pieces by element.
        EXPECT_EQ(aElements[size_t(i)].bWall, 0);
        ASSERT_EQ(aElements[size_t(i)].aNodes.size(), 1u);
        EXPECT_EQ(uint32_t(aElements[size_t(i)].aNodes[0]), pieces.GetAt(i)->m_dwId);
    }
}

// Another player's section lying along the line leaves the planner no eighth to build there: the
// town's wall keeps a gap instead of placing a piece over it.
TEST_F(WallPlanning, AnotherPlayersSectionOnTheLineLeavesAGap)
{
    ClearArea(SITE_X + 7.5f, SITE_Y, 30.0f);
    CEntity* pForeign = m_Game.Spawn("KeepWall01", 0, SITE_X + 7.5f, SITE_Y);
    ASSERT_NE(pForeign, nullptr);
    std::vector<SWallPlacement> aPlacements;
    std::vector<SWallElementInfo> aElements;
    Rivals().PlanWall({SITE_X, SITE_Y}, {SITE_X + 15.0f, SITE_Y}, PLAYER, &aPlacements, nullptr, &aElements,
                      true);
    // Unlike the rock, which leaves six eighths free, this section covers the whole step, and a
    // tower is kept only when something is built beside it.
    EXPECT_EQ(Pattern(aPlacements), "") << "no section, so neither tower stays";
    ASSERT_EQ(aElements.size(), 1u);
    EXPECT_EQ(aElements[0].bWall, 0);
}

TEST_F(WallPlanning, TheBuildingPlaceTestNamesWhatStandsInTheWayOnce)
{
    ClearArea(SITE_X, SITE_Y, 40.0f);
    const int nFarm = Type("Aldor_Farm");
    ASSERT_GE(nFarm, 0);
    // The flag starts as the opposite of the expected answer, so the check also proves that the
    // call writes it.
    bool bMapFree = false;
    EXPECT_TRUE(Rivals().CheckBuildingPlace(nFarm, {SITE_X, SITE_Y}, nullptr, &bMapFree));
    EXPECT_TRUE(bMapFree);

    CEntity* pHouse = Rivals().BuildBuilding(nFarm, SITE_X, SITE_Y, CMatrix3(), PLAYER, false);
    ASSERT_NE(pHouse, nullptr);
    CDynArray<CEntity*> aBlockers(10);
    EXPECT_FALSE(Rivals().CheckBuildingPlace(nFarm, {SITE_X + 2.0f, SITE_Y}, &aBlockers, nullptr));
    // The same test is repeated with the same array, which is not emptied in between: the farm is
    // found twice but added once.
    EXPECT_FALSE(Rivals().CheckBuildingPlace(nFarm, {SITE_X + 2.0f, SITE_Y}, &aBlockers, nullptr));
    ASSERT_EQ(aBlockers.GetSize(), 1);
    EXPECT_EQ(aBlockers[0], pHouse);
    // A type of -1 stands for no type and is refused, here on top of the ground the farm already
    // takes.
    EXPECT_FALSE(Rivals().CheckBuildingPlace(-1, {SITE_X, SITE_Y}, nullptr, nullptr));
}

TEST_F(WallPlanning, SteepGroundTakesNoBuilding)
{
    const CLandscape* pLandscape = m_Game.m_pApp->m_pWorld->m_pLandscape;
    const int nFarm = Type("Aldor_Farm");
    const float fRadius = m_Game.m_pApp->m_pUnitDescriptions->GetBuildingRadius(nFarm);
    ASSERT_GT(fRadius, 0.0f);
    // The first point of a coarse scan whose ground rises more than 8 over the radius.
    SPoint2D ptSteep{-1.0f, -1.0f};
    // The break below leaves only the inner loop, so the outer one also stops once ptSteep.x is no
    // longer negative. A negative x means that nothing was found yet.
    for (float y = 40.0f; y < 1000.0f && ptSteep.x < 0.0f; y += 20.0f)
        for (float x = 40.0f; x < 1000.0f; x += 20.0f)
        {
            float fLow = 0.0f, fHigh = 0.0f;
            pLandscape->GetHeightRange(CVector3(x - fRadius, y - fRadius, 0.0f),
                                       CVector3(x + fRadius, y + fRadius, 0.0f), true, fLow, fHigh);
            // The range is taken over the square reaching fRadius to each side of the point, and
            // its highest and lowest ground must differ by more than 8.5.
            if (fHigh - fLow > 8.5f)
            {
                ptSteep = {x, y};
                break;
            }
        }
    ASSERT_GE(ptSteep.x, 0.0f) << "the sample area has steep ground";
    // With the area cleared, a refusal can come only from the ground and not from something
    // standing there.
    ClearArea(ptSteep.x, ptSteep.y, fRadius + 12.0f);
    bool bMapFree = true;
    EXPECT_FALSE(Rivals().CheckBuildingPlace(nFarm, ptSteep, nullptr, &bMapFree));
    // The flag speaks of the ground alone, which is how a caller tells a slope from a blocker that
    // could be removed.
    EXPECT_FALSE(bMapFree);
}

TEST_F(WallPlanning, ALightTowerSiteOnAWallTowerUpgradesIt)
{
    // The site is a node already, so this gives (600, 600); snapping keeps the test right if the
    // site is moved.
    const SPoint2D ptNode = SnapToGridNode({SITE_X, SITE_Y});
    ClearArea(ptNode.x, ptNode.y, 20.0f);
    CEntity* pTower =
        Rivals().BuildBuilding(Type("KeepWallTower"), ptNode.x, ptNode.y, CMatrix3(), PLAYER, false);
    ASSERT_NE(pTower, nullptr);
    ASSERT_NE(pTower->m_dwEntityFlags & efBUILT, 0u);
    const int nBefore = m_Game.m_pApp->m_pThingRegistry->GetCount();
    CEntity* pSite =
        Rivals().BuildBuilding(Type("Aldor_LightTower"), ptNode.x, ptNode.y, CMatrix3(), PLAYER, true);
    // The upgrade keeps the entity: the caller gets the tower's own pointer back and the registry
    // grows by nothing, so a returned site is not always a new one.
    EXPECT_EQ(pSite, pTower);
    EXPECT_EQ(m_Game.m_pApp->m_pThingRegistry->GetCount(), nBefore) << "no second building";
    // Another player's tower, or one too far from the node, is left alone.
    CEntity* pFar =
        Rivals().BuildBuilding(Type("Aldor_LightTower"), ptNode.x + 4.0f, ptNode.y, CMatrix3(), PLAYER, true);
    EXPECT_NE(pFar, pTower);
}

TEST_F(WallPlanning, TheHostTellsClientsWhereItsBuildingsStand)
{
    CNetServer* pServer = m_Game.MakeHost();
    ClearArea(SITE_X, SITE_Y, 30.0f);
    // Clearing the ground may have sent messages of its own; after this the outbox holds only what
    // the building causes.
    pServer->ClearOutbox();
    CEntity* pHouse = Rivals().BuildBuilding(Type("Aldor_Farm"), SITE_X, SITE_Y, CMatrix3(), PLAYER, false);
    ASSERT_NE(pHouse, nullptr);
    const CNetServer::SMessage* pPosition = nullptr;
    // Keeps the last matching message. The pointer leads into the outbox, so nothing may be sent
    // or cleared until the checks below are done.
    for (const CNetServer::SMessage& message : pServer->GetOutbox())
        if (message.m_nType == MSG_SET_ENTITY_POSITION)
            pPosition = &message;
    ASSERT_NE(pPosition, nullptr);
    ASSERT_EQ(pPosition->m_aBytes.size(), SET_ENTITY_POSITION_SIZE);
    EXPECT_EQ(pPosition->m_aBytes[24], 5);
    EXPECT_TRUE(pPosition->m_bGuaranteed);
    // Ends the hosting begun above before the fixture is torn down; pServer and pPosition are not
    // used after it.
    m_Game.MakeSinglePlayer();
}

} // namespace
