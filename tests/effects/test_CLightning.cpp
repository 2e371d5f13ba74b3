// Lightning bolts: growth towards their targets, forks, the node limit, their lifetime, the
// segments they draw and their saved record.

#include "effects/CLightning.h"

#include "effects/CLightningSetting.h"
#include "effects/FireVertex.h"
#include "effects/GroundComponentBed.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Grows bolts from a test effect of four sections and checks their nodes, life, drawn vertices and
// saved bytes. Start binds a torch to the effect and makes the bolt of one section, which hangs in
// the torch's rlLIGHTNING list until it is deleted or an Update returns false. Growth fills
// m_aNodes, m_aDisplayNodes holds as many nodes for drawing, and BuildSegments turns those into
// vertices. Growth is random, so two tests rebuild the bolt many times and check rules rather than
// exact shapes.
class Lightning : public CGroundComponentBed
{
protected:
    // Tests pick a section by its place in this text: 0 single, 1 forked, 2 brief, 3 dense. A
    // section put in before another shifts those numbers, and one refused record relies on index 7
    // naming no section.
    Lightning()
        : CGroundComponentBed(
              {{"Test/Bolt.fir", "FIRE SETTINGS\n"
                                 "Lightning = \"single\"\nTargets = 1\nSplitPropability = 1\n"
                                 "LifeTime = -1\nVerticalNormal = 1\nStartHeight = 0\n"
                                 "Lightning = \"forked\"\nTargets = 3\nTargetDispersion = 3\n"
                                 "SplitPropability = 0.5\nLifeTime = -1\nVerticalNormal = 1\n"
                                 "Lightning = \"brief\"\nLifeTime = 0\nVerticalNormal = 1\n"
                                 "Lightning = \"dense\"\nTargets = 4\nSplitPropability = 1\n"
                                 "MainSegmentLength = 0.0001\nOffshootSegmentLength = 0.0001\n"
                                 "LifeTime = -1\nVerticalNormal = 1\n"}})
    {
    }

    CLightning* Start(CTorch& torch, int nComponent)
    {
        Bind(torch, "Test\\Bolt.fir");
        auto* pBolt = new CLightning(&torch);
        pBolt->Start(nComponent, torch.m_vPosition);
        return pBolt;
    }

    // Every child is -1 or a later node of the array.
    static void ExpectForwardTree(const CDynArray<SLightningNode>& aNodes)
    {
        // A child index above its parent's rules out loops: a walk from node 0 climbs through the
        // array and must end.
        for (int i = 0; i < aNodes.GetSize(); ++i)
            for (int32_t nChild : {aNodes[i].m_nChild1, aNodes[i].m_nChild2})
                EXPECT_TRUE(nChild == -1 || (nChild > i && nChild < aNodes.GetSize()))
                    << i << " -> " << nChild;
    }
    static int CountForks(const CDynArray<SLightningNode>& aNodes)
    {
        int n = 0;
        for (const SLightningNode& node : aNodes)
            n += node.m_nChild2 != -1 ? 1 : 0;
        return n;
    }
};

TEST_F(Lightning, OneTargetFallsFromTheSkyOntoTheSourceWithoutForks)
{
    CTorch torch;
    CLightning* pBolt = Start(torch, 0);
    EXPECT_EQ(torch.GetRuntimes(CTorch::rlLIGHTNING), pBolt);
    // The first pass checks the bolt as Start grew it, later ones after a Rebuild and a Tremor, so
    // the shaking must leave the last grown node exactly on the target and keep the number of
    // display nodes.
    for (int nRebuild = 0; nRebuild < 30; ++nRebuild)
    {
        ASSERT_EQ(pBolt->m_aTargets.GetSize(), 1);
        EXPECT_EQ(pBolt->m_vStart, CVector3(10.0f, 20.0f, 10.0f)) << "Length 10 above the source";
        EXPECT_EQ(pBolt->m_aTargets[0], CVector3(10.0f, 20.0f, 0.0f));
        EXPECT_EQ(pBolt->m_nMainTarget, 0);
        EXPECT_FLOAT_EQ(pBolt->m_fDistance, 10.0f);
        EXPECT_EQ(CountForks(pBolt->m_aNodes), 0) << "no other target to fork towards";
        ExpectForwardTree(pBolt->m_aNodes);
        const SLightningNode& last = pBolt->m_aNodes[pBolt->m_aNodes.GetSize() - 1];
        EXPECT_EQ(last.m_vPosition, pBolt->m_aTargets[0]) << "the branch ends on its target";
        EXPECT_EQ(last.m_nChild1, -1);
        EXPECT_EQ(pBolt->m_aDisplayNodes.GetSize(), pBolt->m_aNodes.GetSize());
        pBolt->Rebuild();
        pBolt->Tremor();
    }
    delete pBolt;
    EXPECT_EQ(torch.GetRuntimes(CTorch::rlLIGHTNING), nullptr);
}

TEST_F(Lightning, SeveralTargetsForkAndEveryWalkEnds)
{
    CTorch torch;
    CLightning* pBolt = Start(torch, 1);
    int nForked = 0;
    for (int nRebuild = 0; nRebuild < 40; ++nRebuild)
    {
        ASSERT_EQ(pBolt->m_aTargets.GetSize(), 3);
        // TargetDispersion 3 gives a limit of 3 x 1.25 x 1.5 + 0.5 = 6.125, measured from target
        // 0.
        for (const CVector3& p : pBolt->m_aTargets)
            EXPECT_LE((p - pBolt->m_aTargets[0]).Length(), 3.0f * 1.25f * 1.5f + 0.5f);
        ExpectForwardTree(pBolt->m_aNodes);
        // Counts bolts with a fork, not forks. With SplitPropability 0.5 a single bolt may have
        // none, so the test asks for just one forked bolt among the 40.
        nForked += CountForks(pBolt->m_aNodes) > 0 ? 1 : 0;
        // The box holds every node, with the jitter margin.
        for (const SLightningNode& node : pBolt->m_aNodes)
        {
            EXPECT_GE(node.m_vPosition.z, pBolt->GetBox().m_vMin.z);
            EXPECT_LE(node.m_vPosition.z, pBolt->GetBox().m_vMax.z);
        }
        pBolt->Rebuild();
    }
    EXPECT_GT(nForked, 0) << "some of 40 bolts fork";
    delete pBolt;
}

TEST_F(Lightning, GrowthStopsAtTheNodeLimit)
{
    CTorch torch;
    // At steps of 0.0001 even one unit of height would take about 10000 nodes, far more than a
    // bolt holds, so the limit has to end the growth before a target is reached.
    CLightning* pBolt = Start(torch, 3);
    EXPECT_LE(pBolt->m_aNodes.GetSize(), CLightning::MAX_NODES);
    EXPECT_GE(pBolt->m_aNodes.GetSize(), CLightning::MAX_NODES - 1) << "tiny steps fill the bolt";
    ExpectForwardTree(pBolt->m_aNodes);
    ExpectForwardTree(pBolt->m_aDisplayNodes);
    // BuildSegments gets a bare pointer and a budget in segments, so the buffer must hold
    // SEGMENT_VERTICES for each segment of the budget. The result counts segments too, not
    // vertices.
    std::vector<SFireVertex> aVertices(CLightning::MAX_DRAWN_SEGMENTS * CLightning::SEGMENT_VERTICES);
    const int32_t nWritten =
        pBolt->BuildSegments(aVertices.data(), CLightning::MAX_DRAWN_SEGMENTS, CVector3(0.0f, -50.0f, 5.0f));
    EXPECT_LE(nWritten, CLightning::MAX_DRAWN_SEGMENTS);
    EXPECT_GT(nWritten, 0);
    delete pBolt;
}

TEST_F(Lightning, LifeTimeEndsTheBoltAtItsSecondUpdate)
{
    {
        CTorch torch;
        CLightning* pBolt = Start(torch, 2);
        EXPECT_TRUE(pBolt->Update()) << "LifeTime 0 marks the bolt";
        EXPECT_TRUE(pBolt->m_bStopping);
        // Once Update has returned false the bolt is off the torch and pBolt must not be used
        // again, which is why nothing is deleted here.
        EXPECT_FALSE(pBolt->Update()) << "and the next update removes it";
        EXPECT_EQ(torch.GetRuntimes(CTorch::rlLIGHTNING), nullptr);
    }
    {
        CTorch torch;
        CLightning* pBolt = Start(torch, 0);
        for (int i = 0; i < 200; ++i)
        {
            s_dNow += 0.5;
            ASSERT_TRUE(pBolt->Update()) << "a negative LifeTime never ends, update " << i;
        }
        pBolt->Stop();
        EXPECT_FALSE(pBolt->Update()) << "a stopped bolt goes at its next update";
    }
}

TEST_F(Lightning, TheTargetAlongADirectionScoresItsDistanceFromTheLine)
{
    CTorch torch;
    CLightning* pBolt = Start(torch, 0);
    pBolt->m_aTargets.RemoveAll();
    for (const CVector3& p : {CVector3(10, 0, 0), CVector3(0, 10, 0), CVector3(-3, 0, 0)})
        pBolt->m_aTargets.Add(p);
    struct SCase
    {
        CVector3 vDirection;
        int32_t nTarget;
    };
    // Score: distance from the line times distance from the point, doubled behind the point.
    const SCase aCases[] = {
        {CVector3(1, 0, 0), 0},  // on the line
        {CVector3(0, 3, 0), 1},  // on the line; the direction need not be normalised
        {CVector3(-1, 0, 0), 0}, // both on the line (one behind): the first of the tie
        {CVector3(1, 1, 0), 2},  // 7.1 x 10 for both ahead, 2.1 x 3 x 2 for the near one behind
        {CVector3(0, 0, 0), 2},  // no direction: the nearest
    };
    // The lowest score wins. For direction (1, 1, 0) the two points ahead score 7.07 x 10 = 70.7
    // each, the near one behind 2.12 x 3 x 2 = 12.7.
    for (const SCase& c : aCases)
        EXPECT_EQ(pBolt->FindTargetAlong(CVector3(0, 0, 0), c.vDirection), c.nTarget)
            << c.vDirection.x << " " << c.vDirection.y;
    // The near point has to go: it would score 3 x 3 against 10 x 10 for the others and win, and
    // there would be no tie.
    pBolt->m_aTargets.RemoveAt(2);
    EXPECT_EQ(pBolt->FindTargetAlong(CVector3(0, 0, 0), CVector3(0, 0, 1)), 0) << "the first on a tie";
    pBolt->m_aTargets.RemoveAll();
    EXPECT_EQ(pBolt->FindTargetAlong(CVector3(0, 0, 0), CVector3(1, 0, 0)), -1) << "no targets";
    delete pBolt;
}

TEST_F(Lightning, SegmentsFaceTheCameraAndSideBranchesAreWalkedWhereTheyLeave)
{
    CTorch torch;
    CLightning* pBolt = Start(torch, 0);
    // BuildSegments reads the display nodes, so a hand-made tree put there fixes the drawing
    // whatever shape was grown.
    pBolt->m_aDisplayNodes.RemoveAll();
    // 0 -> 1 -> 2 down the z axis, and a side branch 1 -> 3.
    pBolt->m_aDisplayNodes.Add(SLightningNode{CVector3(0, 0, 10), 0.2f, 0.0f, 1, -1});
    pBolt->m_aDisplayNodes.Add(SLightningNode{CVector3(0, 0, 5), 0.15f, 5.0f, 2, 3});
    pBolt->m_aDisplayNodes.Add(SLightningNode{CVector3(0, 0, 0), 0.1f, 10.0f, -1, -1});
    pBolt->m_aDisplayNodes.Add(SLightningNode{CVector3(2, 0, 3), 0.1f, 7.0f, -1, -1});
    // Centre vertices take the middle of this range, (0.25 + 0.5) / 2 = 0.375, and the quad's
    // edges take its ends.
    pBolt->m_fU0 = 0.25f;
    pBolt->m_fU1 = 0.5f;
    pBolt->m_dwColor = 0xFF123456;
    std::vector<SFireVertex> aVertices(4 * CLightning::SEGMENT_VERTICES);
    // The links 0-1, 1-2 and 1-3 give three segments although the budget allows four. The camera
    // looks along y and the main branch runs along z, so its quads widen along x.
    ASSERT_EQ(pBolt->BuildSegments(aVertices.data(), 4, CVector3(0, -10, 5)), 3);
    const auto expectAt = [&](int nVertex, const CVector3& p, float u, float v)
    {
        const SFireVertex& x = aVertices[static_cast<size_t>(nVertex)];
        EXPECT_NEAR(x.x, p.x, 1e-5f) << nVertex;
        EXPECT_NEAR(x.y, p.y, 1e-5f) << nVertex;
        EXPECT_NEAR(x.z, p.z, 1e-5f) << nVertex;
        EXPECT_FLOAT_EQ(x.u, u) << nVertex;
        EXPECT_FLOAT_EQ(x.v, v) << nVertex;
        EXPECT_EQ(x.dwColor, 0xFF123456u) << nVertex;
    };
    // The first segment: its quad spans the side facing the camera (+x here).
    expectAt(0, CVector3(0, 0, 10), 0.375f, 0.0f);
    // A node's second value is the half width: 0.2 at node 0 puts the edges at x -0.2 and 0.2, and
    // the quad narrows to 0.15 at node 1. The third value becomes v.
    expectAt(3, CVector3(-0.2f, 0, 10), 0.25f, 0.0f);
    expectAt(4, CVector3(-0.15f, 0, 5), 0.25f, 5.0f);
    expectAt(5, CVector3(0.15f, 0, 5), 0.5f, 5.0f);
    expectAt(6, CVector3(0.2f, 0, 10), 0.5f, 0.0f);
    // Then node 1's segment along its first child, then its side branch.
    expectAt(7, CVector3(0, 0, 5), 0.375f, 5.0f);
    // A segment takes seven vertices, so this one starts at 7 and the side branch at 14. Vertex 11
    // is 7 + 4, the same corner as vertex 4 of the first segment.
    expectAt(11, CVector3(-0.1f, 0, 0), 0.25f, 10.0f);
    expectAt(14, CVector3(0, 0, 5), 0.375f, 5.0f);
    EXPECT_FLOAT_EQ(aVertices[18].v, 7.0f) << "the side quad ends at node 3";
    EXPECT_NEAR(aVertices[18].x + aVertices[19].x, 4.0f, 1e-5f) << "around node 3";

    EXPECT_EQ(pBolt->BuildSegments(aVertices.data(), 2, CVector3(0, -10, 5)), 2) << "the budget holds";
    delete pBolt;
}

TEST_F(Lightning, SaveLoadSaveGivesTheSameBytesAndABrokenTreeIsRefused)
{
    CTorch torch;
    CLightning* pBolt = Start(torch, 1);
    s_dNow += 0.3;
    ASSERT_TRUE(pBolt->Update());
    const std::string sFirst = SaveBytes([&](CBinaryFile& file) { return pBolt->SaveLoad(file, true); });
    // The byte offsets further down count on exactly three targets.
    ASSERT_EQ(pBolt->m_aTargets.GetSize(), 3);

    const auto load = [&](const std::string& sBytes, CLightning& bolt)
    {
        WriteBytes(sBytes);
        CBinaryFile file("Component.bin", CBinaryFile::OPEN_READ);
        return bolt.SaveLoad(file, false);
    };
    {
        CLightning copy(&torch);
        ASSERT_TRUE(load(sFirst, copy));
        EXPECT_EQ(copy.m_aNodes.GetSize(), pBolt->m_aNodes.GetSize());
        EXPECT_EQ(copy.m_aNodes.GetCapacity(), copy.m_aNodes.GetSize()) << "sized to exactly its count";
        EXPECT_EQ(SaveBytes([&](CBinaryFile& file) { return copy.SaveLoad(file, true); }), sFirst);
    }
    // marker, box, component, start, target count, three targets, node count, then node 0.
    const size_t nNodeCount = 4 + 24 + 4 + 12 + 4 + 3 * 12;
    // The node count sits at offset 84. Behind its 4 bytes come 12 of position, 4 of half width
    // and 4 of distance, so node 0's first child is at 84 + 24 = 108.
    const size_t nFirstChild = nNodeCount + 4 + 20;
    const auto patch = [&](size_t nAt, int32_t nValue)
    {
        std::string s = sFirst;
        std::memcpy(&s[nAt], &nValue, 4);
        return s;
    };
    struct SCase
    {
        size_t nAt;
        int32_t nValue;
        const char* pWhat;
    };
    const SCase aCases[] = {
        {nFirstChild, 0, "a node that is its own child"},
        {nFirstChild, 100000, "a child past the nodes"},
        {nFirstChild, -7, "a negative child other than -1"},
        {nNodeCount, 1002, "more nodes than a bolt holds"},
        {nNodeCount, -1, "a negative count"},
        {4 + 24 + 4 + 12, 1000000, "more targets than the bytes left"},
        {4 + 24, 7, "a component index of no lightning section"},
    };
    for (const SCase& c : aCases)
    {
        CLightning refused(&torch);
        EXPECT_FALSE(load(patch(c.nAt, c.nValue), refused)) << c.pWhat;
    }
    // The cuts start with an empty file and stay below the full length, which would load.
    for (size_t nLength = 0; nLength < sFirst.size(); nLength += 7)
    {
        CLightning cut(&torch);
        EXPECT_FALSE(load(sFirst.substr(0, nLength), cut)) << nLength;
    }
    delete pBolt;
}
} // namespace
