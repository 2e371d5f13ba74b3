#pragma once

// The order in which a query over a thing grid's whole square meets its things, worked out for a
// few things without walking the rest: a query that covers the square reports the tree's whole
// reference list from its start, and each thing at its first reference there. The list runs depth
// first (a node's own references, then its lower child's run, then its upper child's), so a
// reference's place is its node's place in that walk, then its place among the node's own
// references. Only the nodes that hold the given things have their own references read.
//
// It marks entries with the tree's query stamps, as a query does: never call it while a query of
// the same grid runs.

#include <vector>

class CThing;
class CThingGrid;

namespace GridWalkOrder
{
// Puts the things in the order in which a query over the grid's whole square would report them,
// and drops those it would not report (not filed in this grid's tree). Each thing given once.
void Sort(CThingGrid& grid, std::vector<CThing*>& aThings);
} // namespace GridWalkOrder
