// Feeds ".vm" images to the vector map's dump reader, as an area's file beside its landscape could
// hold them. What the writer makes of a taken image must be taken again and, once the links to
// nodes it could not record have been dropped, come back byte for byte; the map must stand its
// place tests and the removal of its handicaps. The graph of a taken image must be in shape (every
// link with its twin, every ring node in one ring and listed where the removal looks for it), and
// stay so as the handicaps go.
//
// Input: the file's bytes. The landscape's grid is taken from the image's own header when it is
// small (at most 16 cells a side, so that an input cannot ask for a large allocation), else the
// dump fixture's grid, which such an image does not match.

#include "FuzzSupport.h"
#include "navigation/GraphShape.h"
#include "navigation/NavFileFixtures.h"
#include "navigation/NavigationFileFormat.h"
#include "navigation/VmImage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t MAX_FUZZ_CELLS = 16;

void Check(bool bHolds)
{
    if (!bHolds)
        std::abort();
}

SVectorMapGrid GridOf(const uint8_t* pData, size_t nSize)
{
    SVectorMapGrid grid = DUMP_FIXTURE_GRID;
    if (nSize < NavFile::VM_HEADER_SIZE)
        return grid;
    SVectorMapGrid header;
    std::memcpy(&header.vOrigin, pData + 4, 8);
    std::memcpy(&header.fSide, pData + 12, 4);
    std::memcpy(&header.dwCells, pData + 28, 4);
    return header.dwCells > 0 && header.dwCells <= MAX_FUZZ_CELLS ? header : grid;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    {
        CNavLinksTestBed bed;
        BuildDumpFixture(bed);
        const std::vector<uint8_t> image = bed.m_Landscape.WriteDump();
        Fuzz::AddSeed("fixture.vm", image.data(), image.size());
        // The two graph shapes the reader refuses, each one word away from a sound image.
        const std::vector<uint8_t> oneWay = WithOneWayLink(image);
        Fuzz::AddSeed("one-way-link.vm", oneWay.data(), oneWay.size());
        const std::vector<uint8_t> shared = WithSharedRingNode(image);
        Fuzz::AddSeed("shared-ring-node.vm", shared.data(), shared.size());
    }
    {
        // The ridge field's landscape map: cells of 35 with the steep squares as rectangles.
        CNavLinksTestBed bed;
        SVectorMapGrid grid;
        CVectorMap::GetGridByCellSize(35.0f, SRidgeField::SIDE, {0.0f, 0.0f}, grid);
        CVectorMap& map = bed.MakeGrid(grid.fSide, grid.dwCells);
        const SRidgeField field;
        map.SetContour(field.aBoundary, 3);
        map.BuildContourNodes();
        CObstacleMap ridge(RidgeMapRect());
        MarkRidge(ridge, field);
        CDynArray<SRect2D> rects{64};
        ridge.GetBlockedRects(rects);
        for (int i = 0; i < rects.GetSize(); ++i)
            map.AddRectHandicap(rects[i], false, false);
        map.BuildLinksForLandscape();
        const std::vector<uint8_t> image = map.WriteDump();
        Fuzz::AddSeed("ridge.vm", image.data(), image.size());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CVectorMapTestBed bed;
    CVectorMap map;
    map.Init(&bed.m_Store);
    if (!map.ReadMapFromDump(pData, nSize, GridOf(pData, nSize)))
    {
        Check(map.GetCellCount() == 0 && map.GetNodeCount() == 0);
        return 0;
    }
    Check(FindGraphFault(map).empty());
    bed.m_pLandscape = &map;
    const SVectorMapGrid grid = GridOf(pData, nSize);
    const std::vector<uint8_t> first = map.WriteDump();
    CVectorMap second;
    second.Init(&bed.m_Store);
    Check(second.ReadMapFromDump(first.data(), first.size(), grid));
    const std::vector<uint8_t> settled = second.WriteDump();
    CVectorMap third;
    third.Init(&bed.m_Store);
    Check(third.ReadMapFromDump(settled.data(), settled.size(), grid));
    Check(third.WriteDump() == settled);
    CDynArray<int32_t> owners{4};
    for (float f = 1.0f; f < 70.0f; f += 17.0f)
    {
        map.IsPlaceFree(0.5f, {f, f}, nullptr, false);
        map.GetOwnersAtPoint({f, 70.0f - f}, owners);
    }
    // Every owner's handicaps go, with their rings of nodes.
    CNavLinksTestBed::RemoveEveryOwner(map);
    Check(FindGraphFault(map).empty());
    bed.m_pLandscape = nullptr;
    return 0;
}
