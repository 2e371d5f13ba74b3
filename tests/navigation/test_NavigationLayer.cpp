// The picture of a navigation graph: a map built again from the obstacles standing is not the map
// that lived through their history, and the picture puts the lived one back exactly; damaged
// pictures are refused before they touch a map.
#include "NavLinksTestBed.h"
#include "core/CBinaryFile.h"
#include "navigation/NavigationLayer.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace
{
std::vector<SPoint2D> Block(SPoint2D c, float fHalf)
{
    return {{c.x - fHalf, c.y - fHalf},
            {c.x + fHalf, c.y - fHalf},
            {c.x + fHalf, c.y + fHalf},
            {c.x - fHalf, c.y + fHalf}};
}

// Footprints close enough for their rings to link to each other.
const SPoint2D g_aSites[] = {{60, 60}, {75, 62}, {68, 78}, {90, 70}, {120, 120}};

void AddSite(CVectorMap& map, int32_t nOwner)
{
    const std::vector<SPoint2D> a = Block(g_aSites[nOwner - 1], 5.0f);
    map.AddPolygonHandicap(a.data(), 4, true, false, nOwner, false);
}

SNavigationLayer Picture(CVectorMap& map)
{
    SNavigationLayer layer;
    EXPECT_TRUE(NavigationLayer::Capture({{-1, -1, &map}}, layer));
    EXPECT_TRUE(NavigationLayer::IsConsistent(layer));
    return layer;
}

// What happens to the map after the picture: a site comes and one goes.
void GoOn(CVectorMap& map)
{
    AddSite(map, 5);
    map.RemoveHandicapsOfOwner(1);
}

// The picture of a map whose sites came and went: 1 to 4 placed, 2 taken away and placed again,
// 3 taken away.
SNavigationLayer LivedPicture(SNavigationLayer* pAfter = nullptr)
{
    CNavLinksTestBed bed;
    CVectorMap& map = bed.MakeBoundedGrid();
    for (int32_t nOwner = 1; nOwner <= 4; ++nOwner)
        AddSite(map, nOwner);
    map.RemoveHandicapsOfOwner(2);
    AddSite(map, 2);
    map.RemoveHandicapsOfOwner(3);
    SNavigationLayer layer = Picture(map);
    if (pAfter != nullptr)
    {
        GoOn(map);
        *pAfter = Picture(map);
    }
    return layer;
}

std::string ReadAll(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST(NavigationLayer, AMapBuiltAgainDiffersFromTheLivedOneAndThePictureGivesTheLivedOneBack)
{
    SNavigationLayer after;
    const SNavigationLayer lived = LivedPicture(&after);

    CNavLinksTestBed bed;
    CVectorMap& map = bed.MakeBoundedGrid();
    for (const int32_t nOwner : {1, 2, 4})
        AddSite(map, nOwner);
    // The same sites standing, entered in id order: not the same graph.
    EXPECT_NE(Picture(map), lived);

    ASSERT_TRUE(NavigationLayer::Fits(lived, {{-1, -1, &map}}));
    ASSERT_TRUE(NavigationLayer::Restore(lived, {{-1, -1, &map}}));
    EXPECT_EQ(Picture(map), lived);
    EXPECT_EQ(map.GetNodeCount(), static_cast<uint32_t>(lived.aNodes.size()));
    // And it goes on as the lived map did: the freed handicap slots are handed out in the same
    // order, the rings link to the same nodes.
    GoOn(map);
    EXPECT_EQ(Picture(map), after);
}

TEST(NavigationLayer, APictureGoesThroughASavedGameUnchangedAndACutOneIsRefused)
{
    const SNavigationLayer lived = LivedPicture();
    CTempFolder temp;
    const std::string sPath = temp / "layer.bin";
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(NavigationLayer::Write(file, lived));
        ASSERT_TRUE(file.Close());
    }
    SNavigationLayer read;
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_READ));
        ASSERT_TRUE(NavigationLayer::Read(file, read));
        EXPECT_EQ(file.GetRemaining(), 0);
    }
    EXPECT_EQ(read, lived);

    // Every cut, through any record, is refused.
    const std::string sBytes = ReadAll(sPath);
    const std::string sCut = temp / "cut.bin";
    for (size_t n = 0; n < sBytes.size(); n += 1 + n / 64)
    {
        std::ofstream(sCut, std::ios::binary | std::ios::trunc).write(sBytes.data(), std::streamsize(n));
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sCut.c_str(), CBinaryFile::OPEN_READ));
        EXPECT_FALSE(NavigationLayer::Read(file, read)) << n;
    }
}

TEST(NavigationLayer, APictureThatDoesNotHoldTogetherOrDoesNotFitIsRefused)
{
    const SNavigationLayer lived = LivedPicture();
    ASSERT_FALSE(lived.aMaps[0].aFreeSlots.empty()) << "the fixture frees a handicap slot";
    ASSERT_GE(lived.aMaps[0].aHandicaps.size(), 2u);
    ASSERT_FALSE(lived.aMaps[0].aHandicaps[0].aNodes.empty());
    const uint32_t dwNodes = static_cast<uint32_t>(lived.aNodes.size());
    size_t nLinked = 0;
    while (lived.aNodes[nLinked].aTargets.empty())
        ++nLinked;

    struct SCase
    {
        const char* pszName;
        std::function<void(SNavigationLayer&)> damage;
    };
    const SCase aCases[] = {
        {"a node of no map", [](SNavigationLayer& l) { l.aNodes[0].dwMap = 1; }},
        {"a node nowhere", [](SNavigationLayer& l) { l.aNodes[0].vPosition.x = NAN; }},
        {"a link to no node", [&](SNavigationLayer& l) { l.aNodes[nLinked].aTargets[0] = dwNodes; }},
        {"a link to itself", [&](SNavigationLayer& l) { l.aNodes[nLinked].aTargets[0] = uint32_t(nLinked); }},
        {"a link without its twin",
         [&](SNavigationLayer& l)
         {
             l.aNodes[nLinked].aTargets.push_back(l.aNodes[nLinked].aTargets[0]);
             l.aNodes[nLinked].aTargets[0] ^= SVectorMapLink::BLOCKED;
             l.aNodes[nLinked].aLengths.push_back(1.0f);
         }},
        {"a link without a length", [&](SNavigationLayer& l) { l.aNodes[nLinked].aLengths.pop_back(); }},
        {"a cell listing no node",
         [&](SNavigationLayer& l) { l.aMaps[0].aCells[0].aNodes[0].push_back(dwNodes); }},
        {"a cell listing a freed handicap",
         [](SNavigationLayer& l) { l.aMaps[0].aCells[0].aHandicaps.push_back(l.aMaps[0].aFreeSlots[0]); }},
        {"a slot freed twice",
         [](SNavigationLayer& l) { l.aMaps[0].aFreeSlots.push_back(l.aMaps[0].aFreeSlots[0]); }},
        {"a live slot freed",
         [](SNavigationLayer& l) { l.aMaps[0].aFreeSlots[0] = l.aMaps[0].aHandicaps[0].dwSlot; }},
        {"a slot past the pool",
         [](SNavigationLayer& l) { l.aMaps[0].aHandicaps.back().dwSlot = l.aMaps[0].dwSlots; }},
        {"a ring node that is none",
         [&](SNavigationLayer& l) { l.aMaps[0].aHandicaps[0].aNodes.push_back(dwNodes); }},
        {"a ring node in two rings", [](SNavigationLayer& l)
         { l.aMaps[0].aHandicaps[1].aNodes.push_back(l.aMaps[0].aHandicaps[0].aNodes[0]); }},
        {"a negative radius", [](SNavigationLayer& l) { l.aMaps[0].aHandicaps[0].fRadius = -2.0f; }},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        SNavigationLayer damaged = lived;
        c.damage(damaged);
        EXPECT_FALSE(NavigationLayer::IsConsistent(damaged));
    }

    CNavLinksTestBed bed;
    CVectorMap& map = bed.MakeBoundedGrid();
    CVectorMap other;
    other.Init(&bed.m_Store);
    other.SetGrid({0.0f, 0.0f}, 70.0f, 2);
    EXPECT_TRUE(NavigationLayer::Fits(lived, {{-1, -1, &map}}));
    EXPECT_FALSE(NavigationLayer::Fits(lived, {{7, 0, &map}})) << "another owner";
    EXPECT_FALSE(NavigationLayer::Fits(lived, {{-1, -1, &other}})) << "another grid";
    EXPECT_FALSE(NavigationLayer::Fits(lived, {{-1, -1, &map}, {7, 0, &other}})) << "a map more";
}
