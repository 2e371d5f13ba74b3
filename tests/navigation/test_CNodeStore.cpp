/*
 * Checks a store that owns the nodes of several maps in one shared pool of slots, with links kept
 * as pairs, one half in each node. Nodes are reached through handles, and a map must be registered
 * before nodes are made for it. Freeing a node or releasing a map also removes the twin links held
 * by the nodes that stay. Freed slots are handed out again, so a handle is good only while its
 * node lives. Each test uses a store of its own.
 */
#include "navigation/CNodeStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

TEST(NodeStore, HandlesAreSlotIndexPlusOneAndLinksNameTheIndex)
{
    CNodeStore store;
    uint32_t dwMap = store.RegisterMap();
    // The mark bits are passed in on purpose, to show that a new node drops them and keeps the
    // border bit.
    uint32_t a = store.NewNode(dwMap, {0.0f, 0.0f}, nfBORDER | nfMARK_MASK);
    uint32_t b = store.NewNode(dwMap, {3.0f, 4.0f}, 0);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(store.Get(a)->m_dwFlags, static_cast<uint32_t>(nfBORDER)) << "a new node has no mark";
    EXPECT_EQ(store.Get(a)->m_nPathSlot, -1);
    // Handles start at 1, which leaves 0 free to mean no node.
    EXPECT_EQ(store.Get(0), nullptr);
    ASSERT_TRUE(store.LinkPair(a, b, 5.0f, true));
    const SVectorMapLink& link = store.Get(a)->m_pLinks[0];
    EXPECT_EQ(link.m_dwTarget, 0x80000000u | 1u) << "index 1 with the blocked bit";
    // GetTarget strips the blocked bit and adds one, turning index 1 back into handle 2.
    EXPECT_EQ(link.GetTarget(), b);
    EXPECT_EQ(store.Get(b)->FindLink(CNodeStore::ToIndex(a)), 0);
    EXPECT_FALSE(store.Get(a)->HasFreeLink());
    // The link was made blocked from a's side and is opened here from b's side, so both halves
    // must change.
    store.SetLinkPairBlocked(b, 0, false);
    EXPECT_TRUE(store.Get(a)->HasFreeLink()) << "the twin follows";
    EXPECT_FALSE(store.LinkPair(a, a, 1.0f, false));
}

TEST(NodeStore, MarksAndSlotsAcceptNullHandles)
{
    CNodeStore store;
    uint32_t n = store.NewNode(store.RegisterMap(), {0.0f, 0.0f}, nfBORDER);
    // The negative marks must come back with their sign, and the final 0 clears the mark again.
    for (int nMark : {1, -1, -2, 0})
    {
        store.SetNodeMark(n, nMark);
        EXPECT_EQ(store.GetNodeMark(n), nMark);
        EXPECT_TRUE(store.Get(n)->IsBorder()) << "the mark leaves the kind bits alone";
    }
    store.SetNodeSlot(n, 12);
    EXPECT_EQ(store.GetNodeSlot(n), 12);
    EXPECT_EQ(store.GetNodeMark(0), 0);
    EXPECT_EQ(store.GetNodeSlot(0), -1);
    store.SetNodeSlot(0, 3); // ignored
}

TEST(NodeStore, RemovingAndFreeingTakeTheTwinsAlong)
{
    CNodeStore store;
    uint32_t dwMap = store.RegisterMap();
    uint32_t a = store.NewNode(dwMap, {0.0f, 0.0f}, 0);
    uint32_t b = store.NewNode(dwMap, {1.0f, 0.0f}, 0);
    uint32_t c = store.NewNode(dwMap, {2.0f, 0.0f}, 0);
    store.LinkPair(a, b, 1.0f, false);
    store.LinkPair(a, c, 2.0f, false);
    store.LinkPair(b, c, 1.0f, false);
    // Slot 0 of a is the link to b. Its twin goes too, which leaves a and b with one link each,
    // both to c.
    store.RemoveLink(a, 0);
    EXPECT_EQ(store.Get(a)->m_wLinks, 1);
    EXPECT_EQ(store.Get(b)->FindLink(CNodeStore::ToIndex(a)), SVectorMapNode::NO_LINK);
    store.FreeNode(c);
    EXPECT_EQ(store.Get(a)->m_wLinks, 0);
    EXPECT_EQ(store.Get(b)->m_wLinks, 0);
    EXPECT_FALSE(store.IsLive(c));
    EXPECT_EQ(store.GetNodeCount(dwMap), 2u);
}

TEST(NodeStore, ANodeAtTheLinkLimitRefusesANewLinkWithoutWrapping)
{
    CNodeStore store;
    uint32_t dwMap = store.RegisterMap();
    uint32_t hub = store.NewNode(dwMap, {0.0f, 0.0f}, 0);
    uint32_t other = store.NewNode(dwMap, {1.0f, 0.0f}, 0);
    SVectorMapNode* pHub = store.Get(hub);
    // Filled up to two short of the limit directly (the targets need not exist for the count),
    // then the last two links grow the array to the limit.
    const uint16_t wFull = SVectorMapNode::MAX_LINKS - 2;
    pHub->m_pLinks = static_cast<SVectorMapLink*>(std::calloc(wFull, sizeof(SVectorMapLink)));
    ASSERT_NE(pHub->m_pLinks, nullptr);
    pHub->m_wLinks = wFull;
    pHub->m_wLinkCapacity = wFull;
    // The array is already full, so this call has to grow it. Doubling 65532 would give 131064,
    // more than 16 bits can hold, so the capacity must stop at 65534.
    ASSERT_TRUE(pHub->AddLink(1000, 1.0f, false));
    ASSERT_TRUE(pHub->AddLink(1001, 1.0f, false));
    EXPECT_EQ(pHub->m_wLinkCapacity, 65534);
    EXPECT_EQ(pHub->m_wLinks, 65534);
    EXPECT_FALSE(pHub->AddLink(1, 1.0f, false));
    // Here the node with room comes first, so a refusal by the hub must leave nothing behind in
    // it.
    EXPECT_FALSE(store.LinkPair(other, hub, 1.0f, false));
    EXPECT_EQ(store.Get(other)->m_wLinks, 0) << "the twin is not left behind";
    EXPECT_EQ(pHub->m_wLinks, 65534);
    // The hub's links have no twins: the zeroed ones name index 0, the hub itself, and the last
    // two name nodes that were never made. They are dropped directly before the store goes away.
    pHub->FreeLinks();
}

TEST(NodeStore, ReleasingAMapFreesOnlyItsNodesAndCutsLinksIntoThem)
{
    CNodeStore store;
    uint32_t dwGround = store.RegisterMap();
    uint32_t dwWall = store.RegisterMap();
    uint32_t g = store.NewNode(dwGround, {0.0f, 0.0f}, 0);
    uint32_t w1 = store.NewNode(dwWall, {1.0f, 0.0f}, 0);
    uint32_t w2 = store.NewNode(dwWall, {2.0f, 0.0f}, 0);
    store.LinkPair(g, w1, 1.0f, false);
    store.LinkPair(w1, w2, 1.0f, false);
    store.ReleaseMap(dwWall);
    EXPECT_EQ(store.GetLiveCount(), 1u);
    EXPECT_EQ(store.GetNodeCount(dwWall), 0u);
    EXPECT_EQ(store.Get(g)->m_wLinks, 0);
    EXPECT_EQ(store.First(), g);
    // With both wall nodes gone the walk ends after g, and 0 marks the end.
    EXPECT_EQ(store.Next(g), 0u);
}

// A map that frees and makes nodes for a long time (slots reused by itself and by another map, its
// list tidied many times over) still releases exactly its live nodes, in slot order: the pool then
// hands the released slots out again highest first, as after a walk of the whole store.
TEST(NodeStore, ReleasingAMapAfterLongChurnFreesItsLiveNodesInSlotOrder)
{
    CNodeStore store;
    const uint32_t dwA = store.RegisterMap();
    const uint32_t dwB = store.RegisterMap();
    std::vector<uint32_t> aLiveA, aLiveB;
    // The maps take turns, so A starts with handles 1, 3, 5 and so on and B with 2, 4, 6; neither
    // owns a closed run of slots.
    for (int i = 0; i < 6; ++i)
    {
        aLiveA.push_back(store.NewNode(dwA, {float(i), 0.0f}, 0));
        aLiveB.push_back(store.NewNode(dwB, {float(i), 1.0f}, 0));
    }
    uint32_t dwSeed = 7;
    for (int nStep = 0; nStep < 600; ++nStep)
    {
        // A fixed seed makes every run the same. The first step gives 3429651764, which picks B's
        // entry 1, handle 4, to be freed and map A for the new node.
        dwSeed = dwSeed * 1103515245u + 12345u;
        std::vector<uint32_t>& aFrom = (dwSeed >> 16) % 3 == 0 ? aLiveB : aLiveA;
        // Neither list drops below two nodes; when the chosen one is that short, the step only
        // adds a node.
        if (aFrom.size() > 2)
        {
            const size_t i = (dwSeed >> 8) % aFrom.size();
            store.FreeNode(aFrom[i]);
            aFrom.erase(aFrom.begin() + static_cast<long>(i));
        }
        // The slot just freed goes to one map or the other.
        const bool bToA = (dwSeed >> 20) % 2 == 0;
        (bToA ? aLiveA : aLiveB).push_back(store.NewNode(bToA ? dwA : dwB, {0.0f, 2.0f}, 0));
    }
    ASSERT_EQ(store.GetNodeCount(dwA), aLiveA.size());
    store.ReleaseMap(dwA);
    EXPECT_EQ(store.GetNodeCount(dwA), 0u);
    EXPECT_EQ(store.GetLiveCount(), aLiveB.size());
    for (uint32_t h : aLiveB)
        EXPECT_NE(store.Get(h), nullptr);
    // If the release frees slots 1, 3 and 5 in that order and the last one freed is reused first,
    // new nodes get 5, 3 and 1, hence the descending sort.
    std::sort(aLiveA.begin(), aLiveA.end(), std::greater<uint32_t>());
    for (uint32_t h : aLiveA)
        EXPECT_EQ(store.NewNode(dwB, {0.0f, 3.0f}, 0), h);
}
