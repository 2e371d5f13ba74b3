#pragma once

// The order of the things in the thing grids' cells, in a saved game. A cell lists its things
// newest first, in the order they last entered it, and every scan reports near things in that
// order; a load files them in the order of the saved objects instead, so a game read back would
// scan, choose targets and steer otherwise than the saved one went on to. The block names, for
// every cell that holds more than one thing, its things in their order; a load puts each such cell
// back in that order once every thing is filed.
//
// The block follows the navigation picture at the end of the file: "CThingGridOrder", the grid
// count, then per grid its key and its cell count, per cell its reference count (2 or more) and
// per reference the thing's position in the saved object table and the reference's slot in the
// thing's entry (0 to 3); "CThingGridOrder" again.

#include <cstdint>
#include <functional>
#include <vector>

class CBinaryFile;
class CThing;
class CWorld;

namespace SavedGridOrder
{
// A thing's position in the saved object table, or -1 for a thing that is not in it.
using PFNIndexOf = std::function<int32_t(const CThing*)>;
// The thing at a position of the loaded object table, or null (outside the table, not a thing).
using PFNThingAt = std::function<CThing*(int32_t)>;

struct SCell
{
    // Per reference: the object position and the entry slot.
    std::vector<std::pair<int32_t, int32_t>> aRefs;
};

struct SGrid
{
    int32_t nKey = 0;
    std::vector<SCell> aCells;
};

struct SBlock
{
    std::vector<SGrid> aGrids;
};

// The cells of the world's grids with more than one listed thing, in list order.
SBlock Capture(CWorld& world, const PFNIndexOf& pfnIndexOf);
bool Write(CBinaryFile& file, const SBlock& block);
// Reads the block when the file holds one (bPresent false at the end of the file, as in files
// written before it was saved). False for a damaged block: counts beyond the bytes left or the
// limits, a cell of fewer than two references, a slot outside 0 to 3, a grid named twice.
bool Read(CBinaryFile& file, SBlock& block, bool& bPresent);
// Puts the cells in the block's order. False when the block names a grid the world lacks or an
// object that is not a thing (a damaged block): cells already put back stay so. A cell whose
// listed things the load filed otherwise (another cell, another count) keeps the load's order and
// counts in nMismatched.
bool Apply(CWorld& world, const SBlock& block, const PFNThingAt& pfnThingAt, int& nMismatched);
} // namespace SavedGridOrder
