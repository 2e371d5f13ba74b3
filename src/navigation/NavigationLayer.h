#pragma once

#include "core/Geometry2D.h"
#include "navigation/SizeClasses.h"

#include <array>
#include <cstdint>
#include <vector>

class CBinaryFile;
class CVectorMap;

// The node graph of a world's navigation maps as it stands: every node with its links in their
// order, every cell's node and handicap lists, every exit's node lists and every map's handicap
// pool with its freed slots. Buildings edit the landscape map as they come and go, and an edit
// leaves traces that no later edit takes back (a ring placed after another links to it and stays
// short of links when the other goes; the terrain blocks under a building are gone for good). A
// map built again from the buildings standing is therefore not the map the game played on, and a
// game read back from a saved game takes this picture instead.
//
// Nodes are numbered by first appearance in a fixed walk of the maps (cells, exits, handicaps, then
// link targets), not by their slot in the node store, so one graph always gives the same picture
// whatever slots the store handed out.

// One map and whose it is: owner -1 and contour -1 for the landscape map, else the thing id of the
// building and the index of its walkable contour.
struct SNavMapRef
{
    int32_t nOwnerId;
    int32_t nContour;
    CVectorMap* pMap;
};

struct SNavLayerNode
{
    uint32_t dwMap; // index into the picture's maps
    uint32_t dwFlags;
    SPoint2D vPosition;
    std::vector<uint32_t> aTargets; // node numbers, SVectorMapLink::BLOCKED set for a blocked link
    std::vector<float> aLengths;
    bool operator==(const SNavLayerNode&) const = default;
};

using SNavLayerLists = std::array<std::vector<uint32_t>, SIZE_CLASS_COUNT>;

struct SNavLayerCell
{
    SNavLayerLists aNodes;
    SNavLayerLists aForeign;
    std::vector<uint32_t> aHandicaps; // slots of the map's handicap pool
    bool operator==(const SNavLayerCell&) const = default;
};

struct SNavLayerExit
{
    SNavLayerLists aInner;
    SNavLayerLists aOuter;
    bool operator==(const SNavLayerExit&) const = default;
};

struct SNavLayerHandicap
{
    uint32_t dwSlot;
    float fRadius;
    SPoint2D vCentre;
    SRect2D rcBounds;
    int32_t nOwnerId;
    uint8_t bRegistered;
    std::vector<SPoint2D> aPoints;
    std::vector<uint32_t> aNodes;
    bool operator==(const SNavLayerHandicap&) const = default;
};

struct SNavLayerMap
{
    int32_t nOwnerId = -1;
    int32_t nContour = -1;
    std::vector<SNavLayerCell> aCells;
    std::vector<SNavLayerExit> aExits;
    uint32_t dwSlots = 0;                      // handicap slots handed out, live and freed
    std::vector<uint32_t> aFreeSlots;          // in the pool's free-list order
    std::vector<SNavLayerHandicap> aHandicaps; // the live ones, in slot order
    bool operator==(const SNavLayerMap&) const = default;
};

struct SNavigationLayer
{
    std::vector<SNavLayerMap> aMaps;
    std::vector<SNavLayerNode> aNodes;
    bool operator==(const SNavigationLayer&) const = default;
};

namespace NavigationLayer
{
// Bounds a picture read from outside may not pass.
constexpr uint32_t MAX_MAPS = 1u << 16;
constexpr uint32_t MAX_NODES = 1u << 22;
constexpr uint32_t MAX_CELLS = 1u << 20; // cells or exits of one map
constexpr uint32_t MAX_HANDICAP_SLOTS = 1u << 20;
constexpr uint32_t MAX_POINTS = 1u << 16;

// The picture of the maps, which must share one node store. False when a list names a node that
// is not live or a node belongs to a map outside the list: such a graph has no faithful picture.
bool Capture(const std::vector<SNavMapRef>& maps, SNavigationLayer& out);
// Whether the picture holds together: every number names a node, a map or a live slot, every link
// has its twin with the same blocked flag, the freed and live slots split the pool.
bool IsConsistent(const SNavigationLayer& layer);
// Whether the picture is one of these maps: the same owners and contours in the same order, the
// same cell and exit counts.
bool Fits(const SNavigationLayer& layer, const std::vector<SNavMapRef>& maps);
// Replaces the nodes, lists and handicap pools of the maps with the picture, which must be
// consistent and fit them. False only when the heap ran out; the maps are then left without
// nodes and handicaps.
bool Restore(const SNavigationLayer& layer, const std::vector<SNavMapRef>& maps);

// The picture in a saved game, between two "CNavigation" markers. Reading checks every count
// against the bytes left and the bounds above and answers false for a picture that is not
// consistent.
bool Write(CBinaryFile& file, const SNavigationLayer& layer);
bool Read(CBinaryFile& file, SNavigationLayer& layer);
} // namespace NavigationLayer
