// The ".ai" file: its exact bytes, the round trip, and the images a sound reader refuses.
#include "RidgeField.h"
#include "navigation/CObstacleMap.h"
#include "navigation/NavigationFileFormat.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The four numbers are top, left, bottom and right, so y runs from 0 to 64 upwards and x from 0 to
// 64.
constexpr SRect2D MAP_64{64.0f, 0.0f, 0.0f, 64.0f};

// Builds an expected image by hand, word after word, so that the tests compare the map's output
// with bytes the map had no part in making. Each call appends at the end and returns the object,
// so the order of a chain of calls is the order in the file.
class CImage
{
public:
    CImage& Word(uint32_t dw)
    {
        const size_t n = m_aBytes.size();
        // The vector has to grow before the copy, which then writes into bytes that exist. The
        // word lands in the machine's own byte order.
        m_aBytes.resize(n + 4);
        std::memcpy(&m_aBytes[n], &dw, 4);
        return *this;
    }
    CImage& Float(float f)
    {
        uint32_t dw;
        // The bit pattern is copied, not the value converted, so the image holds the four bytes
        // the float has in memory.
        std::memcpy(&dw, &f, 4);
        return Word(dw);
    }
    // Five words, 20 bytes: the format, then top, left, bottom and right. The root record
    // therefore starts at offset 20.
    CImage& Header(const SRect2D& rc = MAP_64, uint32_t dwFormat = 4)
    {
        return Word(dwFormat).Float(rc.top).Float(rc.left).Float(rc.bottom).Float(rc.right);
    }
    // A record without children is three words, 12 bytes, and its last word, 0, says that no
    // children follow. The two flags are all bits set or none, not 1 and 0.
    CImage& Leaf(bool bFree, bool bPassable)
    {
        return Word(bFree ? 0xFFFFFFFFu : 0u).Word(bPassable ? 0xFFFFFFFFu : 0u).Word(0);
    }
    std::vector<uint8_t> m_aBytes;
};

// The two-level fixture: a root with four leaves, the top-right one blocked.
std::vector<uint8_t> TwoLevelImage()
{
    // 20 bytes of header, 12 of root and four times 4 + 12 make 96 bytes. The root's children flag
    // thus lies at offset 28 and the first child's length word at 32, the places the damage cases
    // overwrite.
    CImage image;
    image.Header().Word(0xFFFFFFFFu).Word(0xFFFFFFFFu).Word(1);
    for (int i = 0; i < 4; ++i)
        image.Word(12).Leaf(i != 1, i != 1);
    return image.m_aBytes;
}

// A record whose first child is split again, nLevels deep, the other children leaves.
void ChainRecord(CImage& image, int nLevels)
{
    if (nLevels == 0)
    {
        image.Leaf(true, true);
        return;
    }
    image.Word(0xFFFFFFFFu).Word(0xFFFFFFFFu).Word(1);
    // The child is built apart because its length is written before it and is known only once the
    // child is complete. The length counts the record alone, without the length word.
    CImage child;
    ChainRecord(child, nLevels - 1);
    image.Word(static_cast<uint32_t>(child.m_aBytes.size()));
    image.m_aBytes.insert(image.m_aBytes.end(), child.m_aBytes.begin(), child.m_aBytes.end());
    for (int i = 0; i < 3; ++i)
        image.Word(12).Leaf(true, true);
}

std::vector<uint8_t> ChainImage(int nLevels)
{
    CImage image;
    image.Header();
    ChainRecord(image, nLevels);
    return image.m_aBytes;
}

// Copies the result into a std::vector so that EXPECT_EQ can compare two lists; the order of the
// rectangles counts as well.
std::vector<SRect2D> BlockedRects(const CObstacleMap& map)
{
    CDynArray<SRect2D> out{16};
    map.GetBlockedRects(out);
    return std::vector<SRect2D>(out.GetData(), out.GetData() + out.GetSize());
}
} // namespace

TEST(ObstacleMapFile, AOneLeafMapIsExactly32Bytes)
{
    const CObstacleMap map(MAP_64);
    CImage expected;
    expected.Header().Leaf(true, true);
    EXPECT_EQ(map.WriteImage(), expected.m_aBytes);
    EXPECT_EQ(expected.m_aBytes.size(), 32u);
}

TEST(ObstacleMapFile, TheTwoLevelFixtureReadsIntoFourLeavesAndWritesBackTheSameBytes)
{
    const std::vector<uint8_t> image = TwoLevelImage();
    CObstacleMap map(MAP_64);
    ASSERT_TRUE(map.ReadImage(image.data(), image.size()));
    EXPECT_EQ(map.GetNodeCount(), 5u);
    EXPECT_EQ(map.GetFileFormat(), 4);
    uint32_t adwChildren[4];
    ASSERT_TRUE(map.GetChildren(map.GetRoot(), adwChildren));
    const CQuadNode& topRight = *map.GetNode(adwChildren[1]);
    EXPECT_EQ(topRight.GetRect(), (SRect2D{64.0f, 32.0f, 32.0f, 64.0f}));
    EXPECT_FALSE(topRight.IsPassable());
    EXPECT_EQ(BlockedRects(map), (std::vector<SRect2D>{{64.0f, 32.0f, 32.0f, 64.0f}}));
    EXPECT_EQ(map.WriteImage(), image);
}

TEST(ObstacleMapFile, TheRidgeMapWrittenAndReadIntoAFreshMapIsTheSameTree)
{
    const SRidgeField field;
    const SRect2D rcMap{SRidgeField::SIDE, 0.0f, 0.0f, SRidgeField::SIDE};
    CObstacleMap map(rcMap);
    map.SetMinNodeSize(SRidgeField::CELL);
    for (int y = 0; y < SRidgeField::CELLS; ++y)
        for (int x = 0; x < SRidgeField::CELLS; ++x)
            if (field.IsCellSteep(x, y))
                map.SetTerrainInRect(SRidgeField::CellRect(x, y), false);
    const std::vector<uint8_t> image = map.WriteImage();

    // Through a file, as the maps are kept.
    const CTempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder / "Ridge.ai";
    ASSERT_TRUE(map.Write(path));
    // The fresh map gets the same square but no smallest node size: the shape of the tree has to
    // come from the file alone.
    CObstacleMap read(rcMap);
    ASSERT_TRUE(read.Read(path));
    EXPECT_EQ(read.GetNodeCount(), map.GetNodeCount());
    EXPECT_EQ(BlockedRects(read), BlockedRects(map));
    EXPECT_EQ(read.WriteImage(), image);
    EXPECT_FALSE(read.Read(folder / "Missing.ai"));
}

TEST(ObstacleMapFile, DamagedImagesAreRefusedAndLeaveTheTreeAsItWas)
{
    const std::vector<uint8_t> good = TwoLevelImage();
    auto with = [&good](size_t nAt, uint32_t dwValue)
    {
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[nAt], &dwValue, 4);
        return bytes;
    };
    const std::vector<uint8_t> deep = ChainImage(NavFile::AI_MAX_DEPTH + 1);
    std::vector<uint8_t> spare = good;
    spare.push_back(0);
    CImage badRect;
    badRect.Header(SRect2D{64.0f, 0.0f, 0.0f, 63.0f}).Leaf(true, true);
    // Length 11 is too short for the 12-byte leaf under it and 16 is longer than it, so a length
    // has to match what the child really uses, not merely stay inside the image.
    struct SCase
    {
        const char* pszName;
        std::vector<uint8_t> bytes;
    } aCases[] = {
        {"format 3", with(0, 3)},
        {"format 5", with(0, 5)},
        {"another square", badRect.m_aBytes},
        {"children flag 2", with(28, 2)},
        {"length word 11", with(32, 11)},
        {"length word past the end", with(32, 1000)},
        {"length word 16 over a leaf", with(32, 16)},
        {"spare byte", spare},
        {"too deep", deep},
        {"empty", {}},
    };
    for (const SCase& c : aCases)
    {
        CObstacleMap map(MAP_64);
        // The blocked square gives the map content of its own, so a refused read that had already
        // cleared or replaced the tree would show in the image written afterwards.
        map.SetTerrainInRect(SRect2D{34.0f, 32.0f, 32.0f, 34.0f}, false);
        const std::vector<uint8_t> before = map.WriteImage();
        EXPECT_FALSE(map.ReadImage(c.bytes.data(), c.bytes.size())) << c.pszName;
        EXPECT_EQ(map.WriteImage(), before) << c.pszName;
    }
    // Every truncation of the fixture.
    for (size_t n = 0; n < good.size(); ++n)
    {
        CObstacleMap map(MAP_64);
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
        EXPECT_FALSE(map.ReadImage(cut.data(), cut.size())) << n;
        EXPECT_EQ(map.GetNodeCount(), 1u);
    }
    // The deepest tree allowed is still taken.
    const std::vector<uint8_t> deepest = ChainImage(NavFile::AI_MAX_DEPTH);
    CObstacleMap map(MAP_64);
    EXPECT_TRUE(map.ReadImage(deepest.data(), deepest.size()));
    // Each split adds four nodes to the one root, hence 1 + 4 * depth.
    EXPECT_EQ(map.GetNodeCount(), 1u + 4u * NavFile::AI_MAX_DEPTH);
    EXPECT_EQ(map.WriteImage(), deepest);
}

TEST(ObstacleMapFile, ObstaclesHeldWhenAFileIsReadGoIntoTheNewTree)
{
    const std::vector<uint8_t> image = TwoLevelImage();
    CObstacleMap map(MAP_64);
    auto* pPolygon = new CObstaclePolygon();
    const SPoint2D aBox[] = {{4, 4}, {8, 4}, {8, 8}, {4, 8}};
    ASSERT_TRUE(pPolygon->SetPolygon(aBox, 4, true));
    map.AddObstacle(5, pPolygon);
    ASSERT_TRUE(map.ReadImage(image.data(), image.size()));
    // The point is the centre of the box and lies in the bottom-left leaf, which the image marks
    // as free. Only the obstacle added before the read can block it, and removing owner 5 must
    // free it again.
    EXPECT_FALSE(map.IsPlaceFree(1.0f, {6.0f, 6.0f}, -1));
    map.RemoveObstacles(5);
    EXPECT_TRUE(map.IsPlaceFree(1.0f, {6.0f, 6.0f}, -1));
}
