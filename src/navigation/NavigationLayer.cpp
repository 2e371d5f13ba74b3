/*
 * Turns the nodes, links, cell lists, exit lists and handicaps of a set of vector maps into a
 * plain record, and fills the same maps from such a record again. Capture replaces each node
 * handle by a number counted from 0 in order of first sight; Restore creates the nodes in that
 * order and turns numbers back into handles through one table. IsConsistent checks the record by
 * itself and Fits checks it against the maps. Restore indexes by the record's numbers without
 * testing them, so both checks have to pass before it runs. All maps of a set share one node
 * store.
 */
#include "navigation/NavigationLayer.h"

#include "navigation/CHandicap.h"
#include "navigation/CNodeStore.h"
#include "navigation/CVectorMap.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace
{
// Numbers the nodes of a capture in order of first appearance.
class CNumbering
{
public:
    explicit CNumbering(const CNodeStore& store) : m_Store(store) {}

    // The node's number, given now when it has none; NONE for a handle that is not live.
    uint32_t Of(uint32_t dwHandle)
    {
        if (!m_Store.IsLive(dwHandle))
            return NONE;
        // The next number is the count of handles so far, so a number is also the handle's
        // position in m_aHandles, and emplace leaves a known handle's entry alone. Handles 70, 12,
        // 70 get the numbers 0, 1, 0.
        const auto [it, bNew] = m_Numbers.emplace(dwHandle, static_cast<uint32_t>(m_aHandles.size()));
        if (bNew)
            m_aHandles.push_back(dwHandle);
        return it->second;
    }
    // Keeps the order and any duplicates. On false, out holds only the numbers ahead of the dead
    // handle, and the whole capture fails with it.
    bool List(const CDynArray<uint32_t>& in, std::vector<uint32_t>& out)
    {
        out.clear();
        out.reserve(static_cast<size_t>(in.GetSize()));
        for (const uint32_t dwHandle : in)
        {
            const uint32_t dwNumber = Of(dwHandle);
            if (dwNumber == NONE)
                return false;
            out.push_back(dwNumber);
        }
        return true;
    }
    // List k of the set goes to element k of the record, so the position alone tells the size
    // class.
    bool Lists(const CNodeListSet& in, SNavLayerLists& out)
    {
        for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
            if (!List(*in.GetList(k), out[size_t(k)]))
                return false;
        return true;
    }
    const std::vector<uint32_t>& Handles() const { return m_aHandles; }

    static constexpr uint32_t NONE = 0xFFFFFFFFu;

private:
    const CNodeStore& m_Store;
    // The two containers are inverse to each other and grow together: handle to number here,
    // number to handle in m_aHandles.
    std::unordered_map<uint32_t, uint32_t> m_Numbers;
    std::vector<uint32_t> m_aHandles;
};

// Records what fills a map, not the map itself: contour and placement are left out, so a restore
// needs a map that already has its cells and exits. The numbering is shared by all maps of the
// capture, so a node listed by two maps gets one number.
bool CaptureMap(const CVectorMap& map, CNumbering& numbers, SNavLayerMap& out)
{
    out.aCells.resize(static_cast<size_t>(map.GetCellCount()));
    for (int32_t c = 0; c < map.GetCellCount(); ++c)
    {
        const SVectorMapCell& cell = map.m_pCells[c];
        SNavLayerCell& record = out.aCells[size_t(c)];
        if (!numbers.Lists(cell.m_Nodes, record.aNodes) ||
            !numbers.Lists(cell.m_ForeignNodes, record.aForeign))
            return false;
        // A handicap is named by its pool slot, which RestorePool gives back to it, so the
        // reference holds across a restore.
        for (const CHandicap* pHandicap : cell.m_aHandicaps)
            record.aHandicaps.push_back(pHandicap->m_dwSlot);
    }
    out.aExits.resize(map.m_dwExits);
    for (uint32_t e = 0; e < map.m_dwExits; ++e)
        if (!numbers.Lists(map.m_pExits[e].m_InnerNodes, out.aExits[e].aInner) ||
            !numbers.Lists(map.m_pExits[e].m_OuterNodes, out.aExits[e].aOuter))
            return false;
    const CPagedPool<CHandicap>& pool = map.m_HandicapPool;
    out.dwSlots = pool.GetSlotCount();
    for (uint32_t i = 0; i < pool.GetFreeCount(); ++i)
        out.aFreeSlots.push_back(pool.GetFreeSlot(i));
    // IsMapConsistent accepts these records only in rising slot order.
    for (uint32_t s = pool.First(); s != CPagedPool<CHandicap>::NONE; s = pool.Next(s))
    {
        const CHandicap& handicap = *pool.GetSlot(s);
        SNavLayerHandicap record{s,
                                 handicap.m_fRadius,
                                 handicap.m_vCentre,
                                 handicap.m_rcBounds,
                                 handicap.m_nOwnerId,
                                 handicap.m_bRegistered,
                                 {},
                                 {}};
        record.aPoints.assign(handicap.m_pPoints, handicap.m_pPoints + handicap.m_dwPoints);
        if (!numbers.List(handicap.m_aNodes, record.aNodes))
            return false;
        out.aHandicaps.push_back(std::move(record));
    }
    return true;
}

// False for NaN as well as for either infinity.
bool IsFinite(SPoint2D p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Numbers count from 0, so n equal to nNodes is already out of range; an empty list passes.
bool AreNodes(const std::vector<uint32_t>& list, size_t nNodes)
{
    return std::all_of(list.begin(), list.end(), [nNodes](uint32_t n) { return n < nNodes; });
}

bool AreNodes(const SNavLayerLists& lists, size_t nNodes)
{
    return std::all_of(lists.begin(), lists.end(),
                       [nNodes](const auto& list) { return AreNodes(list, nNodes); });
}

// Nodes a map made itself: its cells' own nodes and its handicaps' rings. A node of another map
// there, or a node in two rings, would be freed twice as the handicaps go.
bool AreOwnNodes(const SNavLayerMap& map, uint32_t dwMap, const std::vector<SNavLayerNode>& aNodes)
{
    // Indexes aNodes without a test, so IsMapConsistent has to have proved the numbers in range
    // first, as the order of the calls in IsConsistent ensures.
    auto ownedHere = [&](uint32_t n) { return aNodes[n].dwMap == dwMap; };
    for (const SNavLayerCell& cell : map.aCells)
        for (const auto& list : cell.aNodes)
            if (!std::all_of(list.begin(), list.end(), ownedHere))
                return false;
    std::vector<uint32_t> aRing;
    for (const SNavLayerHandicap& h : map.aHandicaps)
        aRing.insert(aRing.end(), h.aNodes.begin(), h.aNodes.end());
    // Sorting brings equal numbers side by side, where adjacent_find sees them: rings holding 4, 9
    // and 4 become 4, 4, 9 and fail.
    std::sort(aRing.begin(), aRing.end());
    return std::all_of(aRing.begin(), aRing.end(), ownedHere) &&
           std::adjacent_find(aRing.begin(), aRing.end()) == aRing.end();
}

bool IsMapConsistent(const SNavLayerMap& map, size_t nNodes)
{
    // The slot limit is tested before dwSlots sizes the vectors below, and the free count before
    // it is subtracted, as the unsigned difference would wrap. With 5 slots of which 2 are free,
    // exactly 3 handicaps must be recorded.
    if (map.dwSlots > NavigationLayer::MAX_HANDICAP_SLOTS || map.aFreeSlots.size() > map.dwSlots ||
        map.aHandicaps.size() != map.dwSlots - map.aFreeSlots.size())
        return false;
    // Each slot is live or freed, once.
    std::vector<uint8_t> aSeen(map.dwSlots, 0);
    // Free slots and handicaps together number dwSlots, so if all are in range and none repeats,
    // no slot is left out.
    for (const uint32_t s : map.aFreeSlots)
        if (s >= map.dwSlots || aSeen[s]++ != 0)
            return false;
    uint32_t dwLast = 0;
    for (size_t i = 0; i < map.aHandicaps.size(); ++i)
    {
        const SNavLayerHandicap& h = map.aHandicaps[i];
        // Slots must also rise from one handicap to the next. The first is exempt, because dwLast
        // starts at 0 and slot 0 is a valid first slot.
        if (h.dwSlot >= map.dwSlots || aSeen[h.dwSlot]++ != 0 || (i > 0 && h.dwSlot <= dwLast))
            return false;
        dwLast = h.dwSlot;
        // A radius is either exactly -1 or finite and at least 0, so -0.5 and NaN are both
        // refused.
        if ((h.fRadius != -1.0f && !(h.fRadius >= 0.0f && std::isfinite(h.fRadius))) ||
            !IsFinite(h.vCentre) || !std::isfinite(h.rcBounds.top) || !std::isfinite(h.rcBounds.left) ||
            !std::isfinite(h.rcBounds.bottom) || !std::isfinite(h.rcBounds.right) || h.bRegistered > 1 ||
            h.aPoints.size() > NavigationLayer::MAX_POINTS ||
            !std::all_of(h.aPoints.begin(), h.aPoints.end(), IsFinite) || !AreNodes(h.aNodes, nNodes))
            return false;
    }
    // aSeen cannot serve here, since it marks the freed slots as well.
    std::vector<uint8_t> aLive(map.dwSlots, 0);
    for (const SNavLayerHandicap& h : map.aHandicaps)
        aLive[h.dwSlot] = 1;
    for (const SNavLayerCell& cell : map.aCells)
    {
        if (!AreNodes(cell.aNodes, nNodes) || !AreNodes(cell.aForeign, nNodes))
            return false;
        // A cell lists live handicaps only.
        for (const uint32_t s : cell.aHandicaps)
            if (s >= map.dwSlots || aLive[s] == 0)
                return false;
    }
    // Exit lists may name nodes of other maps, so only the range of the numbers is tested.
    return std::all_of(map.aExits.begin(), map.aExits.end(),
                       [nNodes](const SNavLayerExit& exit)
                       { return AreNodes(exit.aInner, nNodes) && AreNodes(exit.aOuter, nNodes); });
}

// Every link a to b has a link b to a with the same blocked flag: sorted once, each twin is found
// by a binary search, so a node with thousands of links costs no more than its share.
bool AreLinksPaired(const std::vector<SNavLayerNode>& aNodes)
{
    std::vector<uint64_t> aLinks;
    // Packs a link into one integer that sorts and compares as a whole: source from bit 33 up,
    // target from bit 1, blocked flag in bit 0. A blocked link from 3 to 5 becomes (3 << 33) + 11.
    // The source keeps all its bits as long as node numbers stay below 2^31.
    auto key = [](uint64_t a, uint64_t b, bool bBlocked)
    { return (a << 33) | (b << 1) | (bBlocked ? 1 : 0); };
    for (size_t n = 0; n < aNodes.size(); ++n)
        for (const uint32_t dwLink : aNodes[n].aTargets)
            aLinks.push_back(
                key(n, dwLink & SVectorMapLink::INDEX_MASK, (dwLink & SVectorMapLink::BLOCKED) != 0));
    std::sort(aLinks.begin(), aLinks.end());
    // Each link is looked up with its ends exchanged and its flag kept: a blocked link from 3 to 5
    // asks for the key of a blocked link from 5 to 3.
    for (size_t n = 0; n < aNodes.size(); ++n)
        for (const uint32_t dwLink : aNodes[n].aTargets)
            if (!std::binary_search(
                    aLinks.begin(), aLinks.end(),
                    key(dwLink & SVectorMapLink::INDEX_MASK, n, (dwLink & SVectorMapLink::BLOCKED) != 0)))
                return false;
    return true;
}

// Relies on IsConsistent for numbers within aHandles. A negative answer from Add means the element
// was not stored and ends the fill.
bool FillLists(const SNavLayerLists& in, const std::vector<uint32_t>& aHandles, CNodeListSet& out)
{
    for (int k = 0; k < SIZE_CLASS_COUNT; ++k)
    {
        CDynArray<uint32_t>& list = *out.GetList(k);
        list.RemoveAll();
        for (const uint32_t n : in[size_t(k)])
            if (list.Add(aHandles[n]) < 0)
                return false;
    }
    return true;
}

// Leaves the map without nodes, list entries or handicaps but keeps its cells and exits, which
// Restore fills by index. It serves both to clear the old content and to undo a restore that
// failed halfway.
void EmptyMap(CVectorMap& map)
{
    map.ReleaseNodes();
    for (int32_t c = 0; c < map.GetCellCount(); ++c)
    {
        map.m_pCells[c].m_Nodes.Clear();
        map.m_pCells[c].m_ForeignNodes.Clear();
        map.m_pCells[c].m_aHandicaps.RemoveAll();
    }
    for (uint32_t e = 0; e < map.m_dwExits; ++e)
    {
        map.m_pExits[e].m_InnerNodes.Clear();
        map.m_pExits[e].m_OuterNodes.Clear();
    }
    // Cleared after the cells' handicap lists, which hold pointers into this pool.
    map.m_HandicapPool.Clear();
}

// The order is fixed: take every slot, fill the live ones, free the others, and only then give the
// cells their pointers. With 4 slots and the free list 3, 1, all four are taken, 0 and 2 get their
// handicaps, then 3 and 1 are freed in that order.
bool RestorePool(const SNavLayerMap& record, const std::vector<uint32_t>& aHandles, CVectorMap& map)
{
    CPagedPool<CHandicap>& pool = map.m_HandicapPool;
    // Slots are handed out from 0 up on an empty pool; freeing them in the saved order gives the
    // free list back as it was, so the next handicaps take the slots they took in the saved game.
    for (uint32_t s = 0; s < record.dwSlots; ++s)
        if (pool.Alloc() != s)
            return false;
    for (const SNavLayerHandicap& h : record.aHandicaps)
    {
        CHandicap& handicap = *pool.GetSlot(h.dwSlot);
        if (!handicap.SetPoints(h.aPoints.data(), static_cast<uint32_t>(h.aPoints.size())))
            return false;
        // Written after SetPoints, so the saved radius, centre and bounds stand whatever that call
        // sets.
        handicap.m_fRadius = h.fRadius;
        handicap.m_vCentre = h.vCentre;
        handicap.m_rcBounds = h.rcBounds;
        handicap.m_nOwnerId = h.nOwnerId;
        handicap.m_bRegistered = h.bRegistered;
        handicap.m_dwSlot = h.dwSlot;
        handicap.m_aNodes.RemoveAll();
        for (const uint32_t n : h.aNodes)
            if (handicap.m_aNodes.Add(aHandles[n]) < 0)
                return false;
    }
    for (const uint32_t s : record.aFreeSlots)
        pool.Free(s);
    // Cells receive pointers to the pool's own handicaps, not copies; IsMapConsistent has limited
    // the slots to live ones.
    for (size_t c = 0; c < record.aCells.size(); ++c)
        for (const uint32_t s : record.aCells[c].aHandicaps)
            if (map.m_pCells[c].m_aHandicaps.Add(pool.GetSlot(s)) < 0)
                return false;
    return true;
}
} // namespace

namespace NavigationLayer
{
// Works in two passes: the maps' lists hand out the first numbers, then a walk over the numbered
// nodes records each with its links. No maps give an empty layer and true. On false, out may be
// partly filled.
bool Capture(const std::vector<SNavMapRef>& maps, SNavigationLayer& out)
{
    out = SNavigationLayer();
    if (maps.empty())
        return true;
    const CNodeStore& store = maps[0].pMap->GetNodeStore();
    // A node names its map by id, while the record names it by position in maps, so that Restore
    // can give the node whatever id the map has then.
    std::unordered_map<uint32_t, uint32_t> mapOfId;
    for (size_t i = 0; i < maps.size(); ++i)
    {
        // A handle identifies a node only within its own store, so one numbering cannot cover two
        // stores.
        if (&maps[i].pMap->GetNodeStore() != &store)
            return false;
        mapOfId.emplace(maps[i].pMap->GetMapId(), static_cast<uint32_t>(i));
    }
    CNumbering numbers(store);
    out.aMaps.resize(maps.size());
    for (size_t i = 0; i < maps.size(); ++i)
    {
        out.aMaps[i].nOwnerId = maps[i].nOwnerId;
        out.aMaps[i].nContour = maps[i].nContour;
        if (!CaptureMap(*maps[i].pMap, numbers, out.aMaps[i]))
            return false;
    }
    // Link targets outside every list are numbered as they come; the walk takes them in too.
    for (size_t n = 0; n < numbers.Handles().size(); ++n)
    {
        // Numbering a link target may add a handle, so the loop reads the size anew each round and
        // ends once links lead to nothing new. If the lists gave 0 to 9 and node 4 links to an
        // unlisted node, that node becomes 10 and is visited last. Records are appended in step,
        // so node n lands at aNodes[n].
        const SVectorMapNode& node = *store.Get(numbers.Handles()[n]);
        const auto it = mapOfId.find(node.m_dwMap);
        // A node of a map outside the set could not be assigned to any map on restore, so the
        // capture fails.
        if (it == mapOfId.end())
            return false;
        SNavLayerNode record{it->second, node.m_dwFlags, node.m_vPosition, {}, {}};
        for (uint16_t i = 0; i < node.m_wLinks; ++i)
        {
            const SVectorMapLink& link = node.m_pLinks[i];
            const uint32_t dwTarget = numbers.Of(link.GetTarget());
            if (dwTarget == CNumbering::NONE)
                return false;
            // Number and blocked flag share one word, to be taken apart with INDEX_MASK and
            // BLOCKED.
            record.aTargets.push_back(dwTarget | (link.IsBlocked() ? SVectorMapLink::BLOCKED : 0u));
            record.aLengths.push_back(link.m_fLength);
        }
        out.aNodes.push_back(std::move(record));
    }
    return true;
}

// Reads the record alone and changes nothing, so a bad layer can be refused while the maps still
// hold their old content.
bool IsConsistent(const SNavigationLayer& layer)
{
    const size_t nNodes = layer.aNodes.size();
    if (layer.aMaps.size() > MAX_MAPS || nNodes > MAX_NODES)
        return false;
    for (size_t n = 0; n < nNodes; ++n)
    {
        const SNavLayerNode& node = layer.aNodes[n];
        // Targets and lengths are parallel arrays, read with one index, so their sizes must agree.
        if (node.dwMap >= layer.aMaps.size() || !IsFinite(node.vPosition) ||
            node.aTargets.size() != node.aLengths.size() || node.aTargets.size() > SVectorMapNode::MAX_LINKS)
            return false;
        for (size_t i = 0; i < node.aTargets.size(); ++i)
        {
            const uint32_t dwTarget = node.aTargets[i] & SVectorMapLink::INDEX_MASK;
            // Links join two distinct nodes.
            if (dwTarget >= nNodes || dwTarget == n || !std::isfinite(node.aLengths[i]))
                return false;
        }
    }
    for (size_t i = 0; i < layer.aMaps.size(); ++i)
        if (!IsMapConsistent(layer.aMaps[i], nNodes) ||
            !AreOwnNodes(layer.aMaps[i], static_cast<uint32_t>(i), layer.aNodes))
            return false;
    return AreLinksPaired(layer.aNodes);
}

// Compares by position, so the maps must come in the same order as at the capture. Cell and exit
// counts must match because Restore uses the record's indices on the map's arrays. Two empty sets
// fit, as maps[0] is read only inside the loop.
bool Fits(const SNavigationLayer& layer, const std::vector<SNavMapRef>& maps)
{
    if (layer.aMaps.size() != maps.size())
        return false;
    for (size_t i = 0; i < maps.size(); ++i)
    {
        const SNavLayerMap& record = layer.aMaps[i];
        const CVectorMap& map = *maps[i].pMap;
        if (record.nOwnerId != maps[i].nOwnerId || record.nContour != maps[i].nContour ||
            record.aCells.size() != static_cast<size_t>(map.GetCellCount()) ||
            record.aExits.size() != map.m_dwExits || &map.GetNodeStore() != &maps[0].pMap->GetNodeStore())
            return false;
    }
    return true;
}

// Replaces whatever the maps held. Each stage needs the one before: empty the maps, create all
// nodes, link them, then fill lists and pools with their handles. The old content is gone even
// when the restore fails.
bool Restore(const SNavigationLayer& layer, const std::vector<SNavMapRef>& maps)
{
    for (const SNavMapRef& ref : maps)
        EmptyMap(*ref.pMap);
    if (maps.empty())
        return true;
    // Only an exhausted heap stops the restore: then nothing of it stays half made.
    auto fail = [&maps]()
    {
        // Empties every map, including those already finished, since their nodes may link to nodes
        // of the others.
        for (const SNavMapRef& ref : maps)
            EmptyMap(*ref.pMap);
        return false;
    };
    CNodeStore& store = maps[0].pMap->GetNodeStore();
    std::vector<uint32_t> aHandles(layer.aNodes.size(), 0);
    for (size_t n = 0; n < layer.aNodes.size(); ++n)
    {
        const SNavLayerNode& node = layer.aNodes[n];
        // The node gets the map's present id, which may differ from the one it had at the capture.
        // A handle of 0 means no node was made.
        aHandles[n] = store.NewNode(maps[node.dwMap].pMap->GetMapId(), node.vPosition, node.dwFlags);
        if (aHandles[n] == 0)
            return fail();
        // The store clears the search mark of a new node; the picture keeps whatever it held.
        store.Get(aHandles[n])->m_dwFlags = node.dwFlags;
    }
    // Each node's links in their own order: the twin of a link is written by its own node.
    for (size_t n = 0; n < layer.aNodes.size(); ++n)
    {
        const SNavLayerNode& node = layer.aNodes[n];
        // All nodes exist before the first link is added, so node 2 can link to node 7. AddLink
        // takes a store index, not a handle, hence the ToIndex.
        SVectorMapNode& target = *store.Get(aHandles[n]);
        for (size_t i = 0; i < node.aTargets.size(); ++i)
            if (!target.AddLink(CNodeStore::ToIndex(aHandles[node.aTargets[i] & SVectorMapLink::INDEX_MASK]),
                                node.aLengths[i], (node.aTargets[i] & SVectorMapLink::BLOCKED) != 0))
                return fail();
    }
    for (size_t i = 0; i < maps.size(); ++i)
    {
        const SNavLayerMap& record = layer.aMaps[i];
        CVectorMap& map = *maps[i].pMap;
        for (size_t c = 0; c < record.aCells.size(); ++c)
            if (!FillLists(record.aCells[c].aNodes, aHandles, map.m_pCells[c].m_Nodes) ||
                !FillLists(record.aCells[c].aForeign, aHandles, map.m_pCells[c].m_ForeignNodes))
                return fail();
        for (size_t e = 0; e < record.aExits.size(); ++e)
            if (!FillLists(record.aExits[e].aInner, aHandles, map.m_pExits[e].m_InnerNodes) ||
                !FillLists(record.aExits[e].aOuter, aHandles, map.m_pExits[e].m_OuterNodes))
                return fail();
        // Comes once the node handles are known, because the handicaps' rings are stored as
        // handles too.
        if (!RestorePool(record, aHandles, map))
            return fail();
    }
    return true;
}
} // namespace NavigationLayer
