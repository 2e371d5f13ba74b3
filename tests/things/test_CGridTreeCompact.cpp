/*
 * Fills a grid tree with entries, compacts its reference records and checks that nothing a caller
 * can observe has changed. Three snapshots are taken before and after: the linked list, the first
 * reference at each node, and the result of a rectangle query. They hold entry and node pointers
 * instead of reference addresses, so they stay comparable once the records have moved. Removals
 * and fresh insertions then exercise the compacted tree until it is empty.
 */
#include "things/CGridTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace
{
// Leaves out the address of the reference itself, since compaction may change it while the entry
// and node must stay the same.
struct SRefRecord
{
    const SGridEntry* m_pEntry;
    const SGridNode* m_pNode;
    bool operator==(const SRefRecord& other) const
    {
        return m_pEntry == other.m_pEntry && m_pNode == other.m_pNode;
    }
};

// The reference list as (entry, node) pairs, checking the links both ways on the way.
std::vector<SRefRecord> ListOf(const CGridTree& tree)
{
    std::vector<SRefRecord> aList;
    const SGridRef* pPrevious = nullptr;
    for (const SGridRef* pRef = tree.GetFirst(); pRef != nullptr; pRef = pRef->m_pNext)
    {
        EXPECT_EQ(pRef->m_pPrev, pPrevious);
        aList.push_back({pRef->m_pEntry, pRef->m_pNode});
        pPrevious = pRef;
    }
    // On an empty list the loop never runs, so this expects a null tail.
    EXPECT_EQ(tree.GetTail(), pPrevious);
    return aList;
}

// Every node's first reference, depth first.
void CollectFirsts(const SGridNode* pNode, std::vector<std::pair<const SGridEntry*, const SGridNode*>>& aOut)
{
    // A node without references still adds a null pair, so a first pointer that is lost or gained
    // shows up at its own position in the comparison.
    aOut.push_back({pNode->m_pFirst ? pNode->m_pFirst->m_pEntry : nullptr,
                    pNode->m_pFirst ? pNode->m_pFirst->m_pNode : nullptr});
    if (pNode->m_pLower != nullptr)
        CollectFirsts(pNode->m_pLower, aOut);
    if (pNode->m_pUpper != nullptr)
        CollectFirsts(pNode->m_pUpper, aOut);
}

// What a rectangle query hands over: each run's references in order, with the run's flags.
std::vector<std::pair<const SGridEntry*, uint32_t>> QueryOf(CGridTree& tree, uint32_t nX0, uint32_t nY0,
                                                            uint32_t nX1, uint32_t nY1)
{
    std::vector<std::pair<const SGridEntry*, uint32_t>> aSeen;
    tree.QueryRect(
        nX0, nY0, nX1, nY1,
        [](const SGridRun& run, void* pUser)
        {
            // The callback captures nothing, so the vector arrives through the user pointer and
            // this cast must match the type of aSeen.
            auto* pSeen = static_cast<std::vector<std::pair<const SGridEntry*, uint32_t>>*>(pUser);
            // Stepping with run.Next keeps the walk inside this run, whereas m_pNext would follow
            // the whole tree's list.
            for (SGridRef* pRef = run.m_pFirst; pRef != nullptr; pRef = run.Next(pRef))
                pSeen->push_back({pRef->m_pEntry, run.m_dwFlags});
        },
        &aSeen);
    return aSeen;
}
} // namespace

TEST(CGridTreeCompact, ReferencesMoveInListOrderAndTheTreeAnswersAsBefore)
{
    CGridTree tree;
    EXPECT_TRUE(tree.CompactRefs()) << "an empty tree";
    EXPECT_TRUE(tree.IsEmpty());

    // Entries of every size, filed in random order, some spanning several cells.
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> place(0, CGridTree::GRID_MAX);
    std::uniform_int_distribution<uint32_t> size(0, 1u << 24);
    // Sized once and never resized, because the references point at these entries by address.
    std::deque<SGridEntry> aEntries(600);
    for (SGridEntry& entry : aEntries)
    {
        entry = SGridEntry{};
        const uint32_t nX = place(random), nY = place(random);
        const uint32_t nX1 = std::min(CGridTree::GRID_MAX, nX + size(random));
        const uint32_t nY1 = std::min(CGridTree::GRID_MAX, nY + size(random));
        ASSERT_TRUE(tree.Insert(&entry, nX, nY, nX1, nY1, 12));
    }
    std::set<const SGridRef*> oldRefs;
    for (const SGridRef* pRef = tree.GetFirst(); pRef != nullptr; pRef = pRef->m_pNext)
        oldRefs.insert(pRef);
    const std::vector<SRefRecord> aBefore = ListOf(tree);
    std::vector<std::pair<const SGridEntry*, const SGridNode*>> aFirstsBefore;
    CollectFirsts(&tree.GetRoot(), aFirstsBefore);
    // The rectangle spans x from 1u << 27 to 6u << 27 and y from 2u << 27 to 5u << 27; the same
    // numbers must be used again after compaction.
    const auto queryBefore = QueryOf(tree, 1u << 27, 1u << 28, 3u << 28, 5u << 27);

    ASSERT_TRUE(tree.CompactRefs());

    EXPECT_EQ(ListOf(tree), aBefore);
    std::vector<std::pair<const SGridEntry*, const SGridNode*>> aFirstsAfter;
    CollectFirsts(&tree.GetRoot(), aFirstsAfter);
    EXPECT_EQ(aFirstsAfter, aFirstsBefore);
    EXPECT_EQ(QueryOf(tree, 1u << 27, 1u << 28, 3u << 28, 5u << 27), queryBefore);
    // Entries hold the new records, which belong to them.
    std::set<const SGridRef*> newRefs;
    for (const SGridRef* pRef = tree.GetFirst(); pRef != nullptr; pRef = pRef->m_pNext)
        newRefs.insert(pRef);
    // Checks the way back from entry to reference: each filled slot must name a record that is now
    // in the list, and unused slots are null.
    for (const SGridEntry& entry : aEntries)
        for (const SGridRef* pRef : entry.m_apRefs)
            if (pRef != nullptr)
            {
                EXPECT_EQ(newRefs.count(pRef), 1u);
                EXPECT_EQ(pRef->m_pEntry, &entry);
            }
    // The tree works on: things leave and come again (the sanitizer build sees any old record read).
    for (size_t i = 0; i < aEntries.size(); i += 2)
        tree.Remove(&aEntries[i]);
    // Half of the 600 entries were removed and every second one of those returns, so 450 are
    // filed: entries 0 and 4 are back, 2 and 6 stay out.
    for (size_t i = 0; i < aEntries.size(); i += 4)
        ASSERT_TRUE(tree.Insert(&aEntries[i], 1000, 1000, 5000, 5000, 12));
    // Called only for its link and tail checks; the returned list is not needed.
    ListOf(tree);
    // An empty first slot marks an entry that is not filed, such as entry 2, and it is skipped.
    for (SGridEntry& entry : aEntries)
        if (entry.m_apRefs[0] != nullptr)
            tree.Remove(&entry);
    EXPECT_TRUE(tree.IsEmpty());
}
