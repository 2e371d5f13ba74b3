#include "world/SavedGridOrder.h"

#include "core/CBinaryFile.h"
#include "things/CThingGrid.h"
#include "world/CWorld.h"

#include <algorithm>

namespace
{
constexpr const char* MARKER = "CThingGridOrder";
// Beyond these a count comes from a damaged file, whatever bytes are left: a world holds a main
// grid, a mobile-units grid and a grid per player, and each thing up to four references a grid.
constexpr int32_t MAX_GRIDS = 4096;
constexpr int32_t MAX_REFS = 1 << 22;
constexpr int64_t REF_BYTES = 8;
constexpr int64_t CELL_MIN_BYTES = 4 + 2 * REF_BYTES;
constexpr int32_t ENTRY_SLOTS = 4;

// The world's grids in the saved order: the main grid, the mobile-units grid, the player grids.
std::vector<std::pair<int32_t, CThingGrid*>> ListGrids(CWorld& world)
{
    std::vector<std::pair<int32_t, CThingGrid*>> aGrids;
    if (world.m_pThingGrid != nullptr)
        aGrids.emplace_back(GRID_KEY_MAIN, world.m_pThingGrid);
    if (world.m_pMobileGrid != nullptr)
        aGrids.emplace_back(GRID_KEY_MOBILE, world.m_pMobileGrid);
    int32_t nKey = 0;
    for (CThingGrid** ppGrid = world.m_PlayerGrids.First(&nKey); ppGrid != nullptr;
         ppGrid = world.m_PlayerGrids.Next(&nKey))
        aGrids.emplace_back(nKey, *ppGrid);
    return aGrids;
}

int FindSlot(const SGridEntry& entry, const SGridRef* pRef)
{
    for (int i = 0; i < ENTRY_SLOTS; ++i)
        if (entry.m_apRefs[i] == pRef)
            return i;
    return -1;
}

// The cell's references as the block names them, or an empty list when one is not filed there.
std::vector<SGridRef*> ResolveCell(CThingGrid& grid, const SavedGridOrder::SCell& cell,
                                   const SavedGridOrder::PFNThingAt& pfnThingAt, bool& bDamaged)
{
    std::vector<SGridRef*> aRefs;
    for (const auto& [nIndex, nSlot] : cell.aRefs)
    {
        CThing* pThing = pfnThingAt(nIndex);
        if (pThing == nullptr)
        {
            bDamaged = true;
            return {};
        }
        const SGridEntry* pEntry = grid.GetEntry(pThing);
        SGridRef* pRef = pEntry != nullptr ? pEntry->m_apRefs[nSlot] : nullptr;
        if (pRef == nullptr || pRef->m_pNode == nullptr)
            return {};
        aRefs.push_back(pRef);
    }
    return aRefs;
}
} // namespace

namespace SavedGridOrder
{
SBlock Capture(CWorld& world, const PFNIndexOf& pfnIndexOf)
{
    SBlock block;
    for (const auto& [nKey, pGrid] : ListGrids(world))
    {
        SGrid& grid = block.aGrids.emplace_back();
        grid.nKey = nKey;
        SCell cell;
        const SGridNode* pNode = nullptr;
        auto closeCell = [&]()
        {
            if (cell.aRefs.size() >= 2)
                grid.aCells.push_back(std::move(cell));
            cell = SCell();
        };
        for (const SGridRef* pRef = pGrid->GetTree().GetFirst(); pRef != nullptr; pRef = pRef->m_pNext)
        {
            if (pRef->m_pNode != pNode)
            {
                closeCell();
                pNode = pRef->m_pNode;
            }
            // A thing the saved game does not hold is not there after the load either.
            const SGridEntry* pEntry = pRef->m_pEntry;
            const int32_t nIndex = pEntry != nullptr ? pfnIndexOf(pEntry->m_pThing) : -1;
            const int nSlot = pEntry != nullptr ? FindSlot(*pEntry, pRef) : -1;
            if (nIndex >= 0 && nSlot >= 0)
                cell.aRefs.emplace_back(nIndex, nSlot);
        }
        closeCell();
    }
    return block;
}

bool Write(CBinaryFile& file, const SBlock& block)
{
    if (!file.WriteMarker(MARKER) || !file.WriteInt(int32_t(block.aGrids.size())))
        return false;
    for (const SGrid& grid : block.aGrids)
    {
        if (!file.WriteInt(grid.nKey) || !file.WriteInt(int32_t(grid.aCells.size())))
            return false;
        for (const SCell& cell : grid.aCells)
        {
            if (!file.WriteInt(int32_t(cell.aRefs.size())))
                return false;
            for (const auto& [nIndex, nSlot] : cell.aRefs)
                if (!file.WriteInt(nIndex) || !file.WriteInt(nSlot))
                    return false;
        }
    }
    return file.WriteMarker(MARKER);
}

bool Read(CBinaryFile& file, SBlock& block, bool& bPresent)
{
    block = SBlock();
    bPresent = file.GetRemaining() != 0;
    if (!bPresent)
        return true;
    int32_t nGrids = 0;
    if (!file.CheckMarker(MARKER) || !file.ReadCount(nGrids, MAX_GRIDS, 8))
        return false;
    int64_t nTotalRefs = 0;
    for (int32_t g = 0; g < nGrids; ++g)
    {
        SGrid grid;
        int32_t nCells = 0;
        if (!file.ReadInt(grid.nKey) || !file.ReadCount(nCells, MAX_REFS / 2, CELL_MIN_BYTES))
            return false;
        for (const SGrid& other : block.aGrids)
            if (other.nKey == grid.nKey)
                return false;
        grid.aCells.resize(size_t(nCells));
        for (SCell& cell : grid.aCells)
        {
            int32_t nRefs = 0;
            if (!file.ReadCount(nRefs, MAX_REFS, REF_BYTES) || nRefs < 2)
                return false;
            nTotalRefs += nRefs;
            if (nTotalRefs > MAX_REFS)
                return false;
            cell.aRefs.resize(size_t(nRefs));
            for (auto& [nIndex, nSlot] : cell.aRefs)
                if (!file.ReadInt(nIndex) || !file.ReadInt(nSlot) || nIndex < 0 || nSlot < 0 ||
                    nSlot >= ENTRY_SLOTS)
                    return false;
        }
        block.aGrids.push_back(std::move(grid));
    }
    return file.CheckMarker(MARKER);
}

bool Apply(CWorld& world, const SBlock& block, const PFNThingAt& pfnThingAt, int& nMismatched)
{
    nMismatched = 0;
    for (const SGrid& grid : block.aGrids)
    {
        CThingGrid* pGrid = world.GetThingGrid(grid.nKey, false);
        if (pGrid == nullptr)
            return false;
        for (const SCell& cell : grid.aCells)
        {
            bool bDamaged = false;
            const std::vector<SGridRef*> aRefs = ResolveCell(*pGrid, cell, pfnThingAt, bDamaged);
            if (bDamaged)
                return false;
            if (aRefs.empty() ||
                !pGrid->GetTree().ReorderOwnRefs(aRefs[0]->m_pNode, aRefs.data(), int(aRefs.size())))
                ++nMismatched;
        }
    }
    return true;
}
} // namespace SavedGridOrder
