// The fortress plan: where its gate goes, the walk over its elements, when it is complete, the
// elements the builders are sent to, gaps planned again, and its saved form (a damaged one leaves
// the plan empty).

#include "TownTestGame.h"
#include "core/CBinaryFile.h"
#include "players/CAIBuilder.h"
#include "players/CFortressPlan.h"
#include "players/WallPieces.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/UnitClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

// Lays nElements sections end to end along y 0, each 15 long, so element i runs from x 15 * i to
// 15 * (i + 1) and shares its end with the next one's start. All are walls except nGapAt; the
// default of -1 matches no index and so gives no gap. The side's own ptStart and ptEnd are not
// set, so tests that need its corners fill them in themselves.
SFortressSide Side(int nElements, int nGapAt = -1)
{
    SFortressSide side;
    for (int i = 0; i < nElements; ++i)
    {
        SWallElementInfo& element = side.aElements.emplace_back();
        element.ptStart = {15.0f * float(i), 0.0f};
        element.ptEnd = {15.0f * float(i + 1), 0.0f};
        element.bWall = i == nGapAt ? 0 : 1;
    }
    return side;
}

// Returns the index of the first gate, or -1 for a side without one. A second gate on the same
// side goes unnoticed here, so a test that must rule that out counts the elements itself.
int GateAt(const SFortressSide& side)
{
    for (size_t i = 0; i < side.aElements.size(); ++i)
        if (side.aElements[i].bGate != 0)
            return int(i);
    return -1;
}

TEST(FortressPlan, ALongSideWithoutGapGetsItsMiddleAsGate)
{
    struct SCase
    {
        int nElements;
        int nGapAt;
        int nGate;
    };
    // Three elements are too few for a gate, four are enough. The middle is the size halved and
    // rounded down: 4 / 2 = 2 and 7 / 2 = 3. The last side is long enough, but its gap at 0
    // already lets units through, so it gets none.
    const SCase aCases[] = {{3, -1, -1}, {4, -1, 2}, {7, -1, 3}, {5, 0, -1}};
    for (const SCase& c : aCases)
    {
        SFortressSide side = Side(c.nElements, c.nGapAt);
        CFortressPlan::GateLongSide(side);
        EXPECT_EQ(GateAt(side), c.nGate) << c.nElements << " elements, gap " << c.nGapAt;
    }
}

TEST(FortressPlan, TheWalkGoesRoundAndComesBackToTheStart)
{
    CFortressPlan plan;
    // Before any side is set there is nothing to walk, and the default index stands for "no
    // element".
    EXPECT_EQ(plan.NextElement({0, 0}), SWallElementIndex{});
    std::vector<SFortressSide> aSides;
    aSides.push_back(Side(2));
    // An empty side in the middle: the walk has to step over it, from {0, 1} straight to {2, 0}.
    aSides.push_back(Side(0));
    aSides.push_back(Side(1));
    plan.SetSides(std::move(aSides));
    const SWallElementIndex aExpected[] = {{0, 0}, {0, 1}, {2, 0}, {0, 0}};
    // One step before the first element, so the first call to NextElement yields {0, 0}.
    SWallElementIndex index{-1, -1};
    for (const SWallElementIndex& expected : aExpected)
    {
        index = plan.NextElement(index);
        EXPECT_EQ(index, expected) << index.m_nSide << ", " << index.m_nElement;
    }
    EXPECT_EQ(plan.NextElement({7, -1}), (SWallElementIndex{0, 0})) << "a side out of range starts over";
    // Side 2 has a single element, so 5 is past its end; the lookup must still answer with a point
    // instead of reading beyond the vector.
    EXPECT_EQ(plan.GetElementPoint({2, 5}, true).x, 0.0f);
    // With false the far end is returned: element 1 runs from 15 to 30.
    EXPECT_EQ(plan.GetElementPoint({0, 1}, false).x, 30.0f);
}

TEST(FortressPlan, CompleteOnlyOncePlannedAndEveryElementFinished)
{
    CFortressPlan plan;
    EXPECT_FALSE(plan.IsFortressComplete()) << "not planned";
    std::vector<SFortressSide> aSides{Side(3, 0)};
    // Side(3, 0) leaves elements 1 and 2 as walls; clearing them too gives a planned fortress with
    // nothing to build, which counts as complete.
    for (SWallElementInfo& element : aSides[0].aElements)
        element.bWall = 0;
    plan.SetSides(aSides);
    EXPECT_TRUE(plan.IsFortressComplete()) << "all gaps";
    EXPECT_EQ(plan.FindWallElement(0), SWallElementIndex{});

    // The side now holds one of each kind: element 0 is a gap, 1 a plain wall and 2 a gate. A gate
    // keeps bWall set as well, so IsPlainWall has to look at both flags.
    aSides[0].aElements[1].bWall = 1;
    aSides[0].aElements[2].bWall = 1;
    aSides[0].aElements[2].bGate = 1;
    plan.SetSides(aSides);
    EXPECT_FALSE(plan.IsFortressComplete());
    EXPECT_EQ(plan.FindWallElement(0), (SWallElementIndex{0, 1}));
    EXPECT_EQ(plan.FindWallElement(1), SWallElementIndex{}) << "no piece stands unfinished";
    EXPECT_EQ(plan.FindWallElement(2), SWallElementIndex{});
    EXPECT_TRUE(plan.IsPlainWall({0, 1}));
    EXPECT_FALSE(plan.IsPlainWall({0, 2}));
    EXPECT_EQ(plan.FindFirstGap(0), 0);
    std::vector<SPoint2D> aOpenings;
    plan.GetFortressOpenings(aOpenings);
    // Must stop the test on a wrong size, since the next lines index up to 3. The gap fills
    // entries 0 and 1 (x 0 and 15), the gate entries 2 and 3 (x 30 and 45).
    ASSERT_EQ(aOpenings.size(), 4u) << "the gap and the gate, each start then end";
    EXPECT_FLOAT_EQ(aOpenings[2].x, 30.0f);
    EXPECT_FLOAT_EQ(aOpenings[3].x, 45.0f);
}

class FortressPlanInGame : public TownTest
{
protected:
    // The running test's name goes into the file name, so the tests of this fixture don't
    // overwrite each other's saves. The null check is needed because a std::string can't be built
    // from a null pointer.
    std::string Path() const
    {
        const char* pszFolder = std::getenv("XDG_CONFIG_HOME");
        return std::string(pszFolder != nullptr ? pszFolder : "/tmp") + "/fortress_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sav";
    }
    // Closing counts towards success, and it happens before the file is read back by Load or
    // Bytes.
    bool Save(CFortressPlan& plan)
    {
        CBinaryFile file(Path().c_str(), CBinaryFile::OPEN_WRITE);
        return plan.SaveLoad(file, true) && file.Close();
    }
    bool Load(CFortressPlan& plan)
    {
        CBinaryFile file(Path().c_str(), CBinaryFile::OPEN_READ);
        return plan.SaveLoad(file, false);
    }
    // Binary mode keeps the bytes exactly as written, which the byte comparison and the cuts at
    // given offsets rely on. A file that can't be opened gives an empty vector.
    std::vector<char> Bytes() const
    {
        std::ifstream in(Path(), std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A side along y 600 from x 585 to fEndX whose second section, from 600 to 615, rocks leave
    // none of its eighths free; the rocks go into aRocks.
    SFortressSide SideWithBlockedSecondSection(float fEndX, std::vector<CEntity*>& aRocks)
    {
        ClearArea(615.0f, 600.0f, 50.0f);
        // The rocks stand at x 600.9 to 614.1, inside the second section. An eighth is 1.875 wide
        // while the rocks are up to 3.8 apart, so it takes their width to cover the eighths
        // between them. They must be in place before PlanWall looks for blockers.
        for (float fAlong : {0.9f, 4.7f, 7.5f, 10.3f, 14.1f})
            aRocks.push_back(m_Game.Spawn("TestRock", -1, 600.0f + fAlong, 600.0f));
        SFortressSide side;
        side.ptStart = {585.0f, 600.0f};
        side.ptEnd = {fEndX, 600.0f};
        // Sections are 15 long, so an fEndX of 645 gives 60 / 15 = 4 elements and 630 gives 3: one
        // side long enough for its own gate, one too short.
        Rivals().PlanWall(side.ptStart, side.ptEnd, PLAYER, nullptr, nullptr, &side.aElements, true);
        return side;
    }
};

TEST_F(FortressPlanInGame, PlansAClosedWallRoundTheTown)
{
    ClearArea(600.0f, 600.0f, 90.0f);
    CFortressPlan plan;
    plan.PlanAround(Rivals(), {{580.0f, 580.0f}, {620.0f, 580.0f}, {620.0f, 620.0f}, {580.0f, 620.0f}},
                    PLAYER);
    ASSERT_TRUE(plan.IsPlanned());
    ASSERT_GE(plan.GetSideCount(), 4);
    int nGates = 0;
    for (int i = 0; i < plan.GetSideCount(); ++i)
    {
        const SFortressSide& side = plan.GetSide(i);
        // The modulo pairs the last side with the first, so the check covers the closing corner
        // too. Corners are compared exactly, as both sides must hold the same point.
        const SFortressSide& next = plan.GetSide((i + 1) % plan.GetSideCount());
        EXPECT_EQ(side.ptEnd.x, next.ptStart.x);
        EXPECT_EQ(side.ptEnd.y, next.ptStart.y);
        EXPECT_EQ(std::fmod(side.ptStart.x, 15.0f), 0.0f) << "corners on the wall grid";
        nGates += GateAt(side) >= 0 ? 1 : 0;
    }
    EXPECT_GE(nGates, 1);
    EXPECT_FALSE(plan.IsFortressComplete());
    // Planned once: a second call changes nothing.
    const int nSides = plan.GetSideCount();
    plan.PlanAround(Rivals(), {{0.0f, 0.0f}}, PLAYER);
    EXPECT_EQ(plan.GetSideCount(), nSides);
}

TEST_F(FortressPlanInGame, AGapWhoseBlockersWentBecomesAWall)
{
    std::vector<CEntity*> aRocks;
    SFortressSide side = SideWithBlockedSecondSection(645.0f, aRocks);
    ASSERT_EQ(side.aElements.size(), 4u);
    ASSERT_EQ(side.aElements[1].bWall, 0);
    ASSERT_FALSE(side.aElements[1].aNodes.empty()) << "the gap names its blockers";
    CFortressPlan::GateLongSide(side);
    ASSERT_EQ(GateAt(side), -1) << "a side with a gap gets no gate";
    CFortressPlan plan;
    plan.SetSides({side});
    plan.ReplanGaps(Rivals(), PLAYER);
    EXPECT_EQ(plan.GetSide(0).aElements[1].bWall, 0) << "still blocked";
    // Deleting the rocks is the sole change between the two ReplanGaps calls, so the different
    // outcome comes from the blockers being gone.
    for (CEntity* pRock : aRocks)
        pRock->Delete();
    plan.ReplanGaps(Rivals(), PLAYER);
    EXPECT_EQ(plan.GetSide(0).aElements[1].bWall, 1);
    EXPECT_TRUE(plan.GetSide(0).aElements[1].aNodes.empty());
    // With its gap closed, the side of four is long and whole, so it now gets the gate it was
    // refused before, at 4 / 2 = 2.
    EXPECT_EQ(GateAt(plan.GetSide(0)), 2);
}

// A compact town: its grown hull has eight sides of two or three elements, none long enough for
// a gate of its own, yet the ring gets one, in the middle of its longest side.
TEST_F(FortressPlanInGame, ACompactTownsRingStillGetsAGate)
{
    ClearArea(600.0f, 600.0f, 90.0f);
    std::vector<SPoint2D> aTown;
    for (int i = 0; i < 8; ++i)
    {
        // 0.7853982 is an eighth of a full turn, so the eight points lie evenly on a circle of
        // radius 10 round (600, 600). The added 0.39, about half a step, keeps them off the axes.
        const float fAngle = 0.7853982f * float(i) + 0.39f;
        aTown.push_back({600.0f + 10.0f * std::cos(fAngle), 600.0f + 10.0f * std::sin(fAngle)});
    }
    CFortressPlan plan;
    plan.PlanAround(Rivals(), aTown, PLAYER);
    ASSERT_TRUE(plan.IsPlanned());
    int nLongest = 0, nGates = 0;
    for (int i = 0; i < plan.GetSideCount(); ++i)
    {
        const SFortressSide& side = plan.GetSide(i);
        ASSERT_LE(side.aElements.size(), 3u) << "no side long enough for a gate of its own";
        ASSERT_EQ(plan.FindFirstGap(i), -1);
        // The strict comparison keeps the first of several equally long sides, and the gate is
        // expected on that one.
        if (side.aElements.size() > plan.GetSide(nLongest).aElements.size())
            nLongest = i;
        // Counts gates by element rather than by side, so two on one side would show up as well.
        for (const SWallElementInfo& element : side.aElements)
            nGates += element.bGate != 0 ? 1 : 0;
    }
    EXPECT_EQ(nGates, 1);
    const SFortressSide& longest = plan.GetSide(nLongest);
    EXPECT_EQ(GateAt(longest), int(longest.aElements.size() / 2));
}

// A short side's only gap, walled up once its blockers went, stays the ring's way through as its gate.
TEST_F(FortressPlanInGame, TheRingsLastGapWalledUpBecomesItsGate)
{
    std::vector<CEntity*> aRocks;
    const SFortressSide side = SideWithBlockedSecondSection(630.0f, aRocks);
    ASSERT_EQ(side.aElements.size(), 3u);
    ASSERT_EQ(side.aElements[1].bWall, 0);
    CFortressPlan plan;
    plan.SetSides({side});
    for (CEntity* pRock : aRocks)
        pRock->Delete();
    plan.ReplanGaps(Rivals(), PLAYER);
    EXPECT_EQ(plan.GetSide(0).aElements[1].bWall, 1);
    EXPECT_EQ(GateAt(plan.GetSide(0)), 1);
}

// A builder sent to an element raises its section and then the wall towers at both its ends, which
// stand as unbegun sites beside it; a slanting element gets the slanting section.
TEST_F(FortressPlanInGame, AnElementsBuilderRaisesItsSectionThenItsTowers)
{
    ClearArea(615.0f, 615.0f, 50.0f);
    SFortressSide side;
    side.ptStart = {600.0f, 600.0f};
    side.ptEnd = {615.0f, 615.0f};
    Rivals().PlanWall(side.ptStart, side.ptEnd, PLAYER, nullptr, nullptr, &side.aElements, true);
    ASSERT_EQ(side.aElements.size(), 1u);
    CAIBuilder& chief = General().GetBuildChief();
    // The sides go into the chief's own plan before AddUnit, because that call is where the worker
    // gets its job from the plan.
    chief.GetFortress().SetSides({side});
    CEntity* pWorker = m_Game.Spawn("Aldor_Worker", PLAYER, 590.0f, 590.0f);
    ASSERT_NE(pWorker, nullptr);
    General().GetClassEntities(ucWORKER).AddWithValue(pWorker, cnBUILDCHIEF);
    ASSERT_TRUE(chief.AddUnit(pWorker)) << "a job on the waiting element";

    const SWallElementInfo& element = chief.GetFortress().GetSide(0).aElements[0];
    ASSERT_TRUE(element.pPiece);
    EXPECT_EQ(element.pPiece->m_nType, Type("KeepWall01_Diagonal"));
    EXPECT_EQ(pWorker->GetAI()->GetHostEntity(), element.pPiece.Get()) << "the section first";
    std::vector<CEntity*> aTowers;
    for (const SPoint2D& ptNode : {side.ptStart, side.ptEnd})
    {
        std::vector<CEntity*> aNear;
        // The radius of 1 takes in what stands on the node itself; the section's middle is about
        // 10.6 away. The class check then drops any other piece found there.
        WallPieces::CollectAround(ptNode, 1.0f, aNear);
        for (CEntity* pEntity : aNear)
            if (pEntity->GetUnitClass() == ucWALLTOWER)
                aTowers.push_back(pEntity);
    }
    ASSERT_EQ(aTowers.size(), 2u) << "a tower site on each node";
    for (const CEntity* pTower : aTowers)
    {
        EXPECT_EQ(pTower->m_nType, Type("KeepWallTower"));
        EXPECT_TRUE(pWorker->GetAI()->HasOrderOnEntity(pTower, tubBUILD)) << "queued after the section";
    }
    // Empties the chief's plan again. The reference taken above points into it and must not be
    // used after this.
    chief.GetFortress().Clear();
}

TEST_F(FortressPlanInGame, SaveLoadSaveGivesTheSameBytes)
{
    CFortressPlan plan;
    // Two sides of different length, one with a gap that names blockers, so that counts, flags and
    // a node list of varying size all pass through the file.
    std::vector<SFortressSide> aSides{Side(4), Side(12, 3)};
    aSides[1].aElements[3].aNodes = {5, 6, 7};
    plan.SetSides(aSides);
    ASSERT_TRUE(Save(plan));
    const std::vector<char> aFirst = Bytes();
    CFortressPlan loaded;
    ASSERT_TRUE(Load(loaded));
    ASSERT_EQ(loaded.GetSideCount(), 2);
    EXPECT_EQ(loaded.GetSide(1).aElements.size(), 12u);
    EXPECT_EQ(loaded.GetSide(1).aElements[3].aNodes, (std::vector<int32_t>{5, 6, 7}));
    ASSERT_TRUE(Save(loaded));
    // Comparing whole files also catches a field that was lost or altered on loading but that no
    // check above reads.
    EXPECT_EQ(Bytes(), aFirst);
}

TEST_F(FortressPlanInGame, ADamagedSectionLeavesAnEmptyPlan)
{
    CFortressPlan plan;
    plan.SetSides({Side(4)});
    ASSERT_TRUE(Save(plan));
    const std::vector<char> aGood = Bytes();
    // Every cut, and a count raised past what the bytes can hold.
    for (size_t nCut = 0; nCut < aGood.size(); nCut += 7)
    {
        {
            // The inner block ends the stream's life, which flushes and closes the file before
            // Load opens it.
            std::ofstream out(Path(), std::ios::binary | std::ios::trunc);
            out.write(aGood.data(), std::streamsize(nCut));
        }
        CFortressPlan loaded;
        // The plan holds a side beforehand, so a failed load has to clear what was there, not
        // merely add nothing.
        loaded.SetSides({Side(2)});
        EXPECT_FALSE(Load(loaded)) << nCut;
        EXPECT_FALSE(loaded.IsPlanned());
        EXPECT_EQ(loaded.GetSideCount(), 0);
    }
    std::vector<char> aBig = aGood;
    // The side count follows the marker and the planned flag.
    const int32_t nHuge = 9999;
    // Marker and flag take four bytes each, which puts the count at offset 8. The rest of the file
    // stays intact, so the load must fail on the count alone.
    std::memcpy(&aBig[8], &nHuge, 4);
    {
        std::ofstream out(Path(), std::ios::binary | std::ios::trunc);
        out.write(aBig.data(), std::streamsize(aBig.size()));
    }
    CFortressPlan loaded;
    EXPECT_FALSE(Load(loaded));
    EXPECT_EQ(loaded.GetSideCount(), 0);
}

} // namespace
