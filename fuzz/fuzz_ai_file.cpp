// Feeds ".ai" images to the obstacle map's reader, as an area's file beside its landscape could
// hold them. A refused image leaves the map as it was; a taken one reads back the same after
// writing, and the map answers its queries and takes and loses an obstacle. (A file's flags stand
// as stored until the tree's upkeep touches them, so the tree after an obstacle has come and gone
// need not be the file's.)
//
// Input: the file's bytes. The map is the ridge field's square, which the seeds were written for.

#include "FuzzSupport.h"
#include "navigation/NavFileFixtures.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
void Check(bool bHolds)
{
    if (!bHolds)
        std::abort();
}

std::vector<uint8_t> TwoLevelSeed()
{
    // A root with four leaves, the second blocked: the tree of a hand-made file.
    CObstacleMap map(RidgeMapRect());
    map.SetMinNodeSize(SRidgeField::SIDE / 2.0f);
    map.SetTerrainInRect(
        SRect2D{SRidgeField::SIDE, SRidgeField::SIDE / 2.0f, SRidgeField::SIDE / 2.0f, SRidgeField::SIDE},
        false);
    return map.WriteImage();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    const std::vector<uint8_t> leaf = CObstacleMap(RidgeMapRect()).WriteImage();
    Fuzz::AddSeed("one-leaf.ai", leaf.data(), leaf.size());
    const std::vector<uint8_t> two = TwoLevelSeed();
    Fuzz::AddSeed("two-level.ai", two.data(), two.size());
    CObstacleMap ridge(RidgeMapRect());
    MarkRidge(ridge, SRidgeField());
    const std::vector<uint8_t> image = ridge.WriteImage();
    Fuzz::AddSeed("ridge.ai", image.data(), image.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CObstacleMap map(RidgeMapRect());
    const std::vector<uint8_t> before = map.WriteImage();
    if (!map.ReadImage(pData, nSize))
    {
        Check(map.WriteImage() == before);
        return 0;
    }
    const std::vector<uint8_t> image = map.WriteImage();
    CObstacleMap again(RidgeMapRect());
    Check(again.ReadImage(image.data(), image.size()));
    Check(again.WriteImage() == image);

    CDynArray<SRect2D> rects{16};
    map.GetBlockedRects(rects);
    CDynArray<SPoint2D> path{16};
    map.FindPath({10.0f, 10.0f}, {110.0f, 100.0f}, 1.0f, -1, path);
    map.IsPassageFree(1.5f, {5.0f, 120.0f}, {120.0f, 5.0f}, -1);
    auto* pPolygon = new CObstaclePolygon();
    const SPoint2D aBox[] = {{50, 50}, {70, 52}, {66, 75}, {48, 70}};
    if (pPolygon->SetPolygon(aBox, 4, true))
        map.AddObstacle(3, pPolygon);
    else
        delete pPolygon;
    map.IsPlaceFree(2.0f, {60.0f, 60.0f}, -1);
    path.RemoveAll();
    map.FindPath({10.0f, 10.0f}, {60.0f, 60.0f}, 1.0f, 3, path);
    map.RemoveObstacles(3);
    Check(!map.HasObstacles(3));
    return 0;
}
