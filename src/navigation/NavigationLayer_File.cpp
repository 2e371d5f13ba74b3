// The navigation picture in a saved game. All numbers are 32-bit little-endian, floats raw:
//   map count; per map: owner id, contour, cell count, exit count
//   node count; per node: map, flags, x, y, link count, per link (target | blocked bit, length)
//   per map: per cell three own node lists, three foreign lists, the handicap slots; per exit three
//   inner and three outer lists; the slots handed out, the freed slots, then per live slot in slot
//   order: slot, radius, centre, bounds (top, left, bottom, right), owner, a registered byte, the
//   points, the ring's node numbers
// Every list is a count and its entries.
#include "navigation/NavigationLayer.h"

#include "core/CBinaryFile.h"
#include "navigation/SVectorMapNode.h"

#include <vector>

namespace
{
constexpr const char* MARKER = "CNavigation";

// The fewest bytes a record of each kind takes, for bounding counts by the bytes left.
constexpr int64_t MAP_HEAD_BYTES = 16;
constexpr int64_t NODE_BYTES = 20;
constexpr int64_t LINK_BYTES = 8;
constexpr int64_t LIST_BYTES = 4;
constexpr int64_t HANDICAP_BYTES = 49;

template <class T>
bool Put(CBinaryFile& file, T value)
{
    static_assert(sizeof(T) == 4 || sizeof(T) == 1);
    return file.SaveLoadValue(value, true);
}

template <class T>
bool Get(CBinaryFile& file, T& value)
{
    static_assert(sizeof(T) == 4 || sizeof(T) == 1);
    return file.SaveLoadValue(value, false);
}

bool PutList(CBinaryFile& file, const std::vector<uint32_t>& list)
{
    bool bDone = Put(file, static_cast<uint32_t>(list.size()));
    for (size_t i = 0; bDone && i < list.size(); ++i)
        bDone = Put(file, list[i]);
    return bDone;
}

bool GetList(CBinaryFile& file, std::vector<uint32_t>& list)
{
    uint32_t dwCount = 0;
    if (!file.ReadCount(dwCount, NavigationLayer::MAX_NODES, LIST_BYTES))
        return false;
    list.resize(dwCount);
    for (uint32_t& n : list)
        if (!Get(file, n))
            return false;
    return true;
}

bool PutLists(CBinaryFile& file, const SNavLayerLists& lists)
{
    for (const auto& list : lists)
        if (!PutList(file, list))
            return false;
    return true;
}

bool GetLists(CBinaryFile& file, SNavLayerLists& lists)
{
    for (auto& list : lists)
        if (!GetList(file, list))
            return false;
    return true;
}

bool PutPoint(CBinaryFile& file, SPoint2D p)
{
    return Put(file, p.x) && Put(file, p.y);
}

bool GetPoint(CBinaryFile& file, SPoint2D& p)
{
    return Get(file, p.x) && Get(file, p.y);
}

bool PutHandicap(CBinaryFile& file, const SNavLayerHandicap& h)
{
    bool bDone = Put(file, h.dwSlot) && Put(file, h.fRadius) && PutPoint(file, h.vCentre) &&
                 Put(file, h.rcBounds.top) && Put(file, h.rcBounds.left) && Put(file, h.rcBounds.bottom) &&
                 Put(file, h.rcBounds.right) && Put(file, h.nOwnerId) && Put(file, h.bRegistered) &&
                 Put(file, static_cast<uint32_t>(h.aPoints.size()));
    for (size_t i = 0; bDone && i < h.aPoints.size(); ++i)
        bDone = PutPoint(file, h.aPoints[i]);
    return bDone && PutList(file, h.aNodes);
}

bool GetHandicap(CBinaryFile& file, SNavLayerHandicap& h)
{
    uint32_t dwPoints = 0;
    if (!Get(file, h.dwSlot) || !Get(file, h.fRadius) || !GetPoint(file, h.vCentre) ||
        !Get(file, h.rcBounds.top) || !Get(file, h.rcBounds.left) || !Get(file, h.rcBounds.bottom) ||
        !Get(file, h.rcBounds.right) || !Get(file, h.nOwnerId) || !Get(file, h.bRegistered) ||
        !file.ReadCount(dwPoints, NavigationLayer::MAX_POINTS, 8))
        return false;
    h.aPoints.resize(dwPoints);
    for (SPoint2D& p : h.aPoints)
        if (!GetPoint(file, p))
            return false;
    return GetList(file, h.aNodes);
}

bool PutMapBody(CBinaryFile& file, const SNavLayerMap& map)
{
    for (const SNavLayerCell& cell : map.aCells)
        if (!PutLists(file, cell.aNodes) || !PutLists(file, cell.aForeign) || !PutList(file, cell.aHandicaps))
            return false;
    for (const SNavLayerExit& exit : map.aExits)
        if (!PutLists(file, exit.aInner) || !PutLists(file, exit.aOuter))
            return false;
    if (!Put(file, map.dwSlots) || !PutList(file, map.aFreeSlots))
        return false;
    for (const SNavLayerHandicap& h : map.aHandicaps)
        if (!PutHandicap(file, h))
            return false;
    return true;
}

// The records grow as their bytes are read, so a count that lies costs no more memory than the
// file holds.
bool GetMapBody(CBinaryFile& file, uint32_t dwCells, uint32_t dwExits, SNavLayerMap& map)
{
    for (uint32_t c = 0; c < dwCells; ++c)
    {
        SNavLayerCell& cell = map.aCells.emplace_back();
        if (!GetLists(file, cell.aNodes) || !GetLists(file, cell.aForeign) || !GetList(file, cell.aHandicaps))
            return false;
    }
    for (uint32_t e = 0; e < dwExits; ++e)
    {
        SNavLayerExit& exit = map.aExits.emplace_back();
        if (!GetLists(file, exit.aInner) || !GetLists(file, exit.aOuter))
            return false;
    }
    if (!Get(file, map.dwSlots) || map.dwSlots > NavigationLayer::MAX_HANDICAP_SLOTS ||
        !GetList(file, map.aFreeSlots) || map.aFreeSlots.size() > map.dwSlots)
        return false;
    const uint32_t dwLive = map.dwSlots - static_cast<uint32_t>(map.aFreeSlots.size());
    const int64_t nLeft = file.GetRemaining();
    if (nLeft < 0 || static_cast<int64_t>(dwLive) * HANDICAP_BYTES > nLeft)
        return false;
    for (uint32_t i = 0; i < dwLive; ++i)
        if (!GetHandicap(file, map.aHandicaps.emplace_back()))
            return false;
    return true;
}
} // namespace

namespace NavigationLayer
{
bool Write(CBinaryFile& file, const SNavigationLayer& layer)
{
    bool bDone = file.WriteMarker(MARKER) && Put(file, static_cast<uint32_t>(layer.aMaps.size()));
    for (size_t i = 0; bDone && i < layer.aMaps.size(); ++i)
    {
        const SNavLayerMap& map = layer.aMaps[i];
        bDone = Put(file, map.nOwnerId) && Put(file, map.nContour) &&
                Put(file, static_cast<uint32_t>(map.aCells.size())) &&
                Put(file, static_cast<uint32_t>(map.aExits.size()));
    }
    bDone = bDone && Put(file, static_cast<uint32_t>(layer.aNodes.size()));
    for (size_t n = 0; bDone && n < layer.aNodes.size(); ++n)
    {
        const SNavLayerNode& node = layer.aNodes[n];
        bDone = Put(file, node.dwMap) && Put(file, node.dwFlags) && PutPoint(file, node.vPosition) &&
                Put(file, static_cast<uint32_t>(node.aTargets.size()));
        for (size_t i = 0; bDone && i < node.aTargets.size(); ++i)
            bDone = Put(file, node.aTargets[i]) && Put(file, node.aLengths[i]);
    }
    for (size_t i = 0; bDone && i < layer.aMaps.size(); ++i)
        bDone = PutMapBody(file, layer.aMaps[i]);
    return bDone && file.WriteMarker(MARKER);
}

bool Read(CBinaryFile& file, SNavigationLayer& layer)
{
    layer = SNavigationLayer();
    uint32_t dwMaps = 0, dwNodes = 0;
    if (!file.CheckMarker(MARKER) || !file.ReadCount(dwMaps, MAX_MAPS, MAP_HEAD_BYTES))
        return false;
    layer.aMaps.resize(dwMaps);
    std::vector<uint32_t> aCells(dwMaps), aExits(dwMaps);
    for (uint32_t i = 0; i < dwMaps; ++i)
    {
        // Each cell and exit takes at least its seven or six list counts.
        if (!Get(file, layer.aMaps[i].nOwnerId) || !Get(file, layer.aMaps[i].nContour) ||
            !file.ReadCount(aCells[i], MAX_CELLS, 7 * LIST_BYTES) ||
            !file.ReadCount(aExits[i], MAX_CELLS, 6 * LIST_BYTES))
            return false;
    }
    if (!file.ReadCount(dwNodes, MAX_NODES, NODE_BYTES))
        return false;
    for (uint32_t n = 0; n < dwNodes; ++n)
    {
        SNavLayerNode& node = layer.aNodes.emplace_back();
        uint32_t dwLinks = 0;
        if (!Get(file, node.dwMap) || !Get(file, node.dwFlags) || !GetPoint(file, node.vPosition) ||
            !file.ReadCount(dwLinks, SVectorMapNode::MAX_LINKS, LINK_BYTES))
            return false;
        node.aTargets.resize(dwLinks);
        node.aLengths.resize(dwLinks);
        for (uint32_t i = 0; i < dwLinks; ++i)
            if (!Get(file, node.aTargets[i]) || !Get(file, node.aLengths[i]))
                return false;
    }
    for (uint32_t i = 0; i < dwMaps; ++i)
        if (!GetMapBody(file, aCells[i], aExits[i], layer.aMaps[i]))
            return false;
    return file.CheckMarker(MARKER) && IsConsistent(layer);
}
} // namespace NavigationLayer
