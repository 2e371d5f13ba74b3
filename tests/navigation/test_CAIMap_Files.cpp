// The area's navigation files: written on the first start beside the landscape, only read on the
// next, built again when stale, unfit or out of shape, and kept in the user's cache when the
// landscape's folder cannot be written. A map read back answers paths as the built one did.

#include "AIMapTestBed.h"

#include "navigation/CAIMap.h"
#include "navigation/CObstacleMap.h"
#include "navigation/CVectorMap.h"
#include "platform/FileSystem.h"

#include "GraphShape.h"
#include "RidgeField.h"
#include "VmImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class AIMapFiles : public AIMapTestBed
{
protected:
    void SetUp() override
    {
        m_Folder = fs::temp_directory_path() /
                   ("castelon_aimap_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder / "Area");
        const char* pszCache = std::getenv("XDG_CACHE_HOME");
        m_bHadCache = pszCache != nullptr;
        if (m_bHadCache)
            m_sOldCache = pszCache;
        setenv("XDG_CACHE_HOME", (m_Folder / "cache").c_str(), 1);
        m_sBase = (m_Folder / "Area" / "Ridge").string();
        Touch(m_sBase + ".land", -1000);
        Platform::FlushPathCache();
    }
    void TearDown() override
    {
        if (m_bHadCache)
            setenv("XDG_CACHE_HOME", m_sOldCache.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        fs::remove_all(m_Folder);
        Platform::FlushPathCache();
    }

    // Writes a small file when there is none and sets its time nSeconds from now.
    static void Touch(const std::string& sPath, int nSeconds)
    {
        if (!fs::exists(sPath))
            std::ofstream(sPath) << "x";
        fs::last_write_time(sPath, fs::file_time_type::clock::now() + std::chrono::seconds(nSeconds));
    }
    static std::vector<char> Bytes(const std::string& sPath)
    {
        std::ifstream file(sPath, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(file), {});
    }
    bool Load(const std::string& sBase)
    {
        Platform::FlushPathCache();
        return m_Map.LoadMaps(SRidgeField::SIDE, sBase, m_Ridge.aBoundary, 0);
    }

    // Twenty fixed path queries over the ridge and the pass: each answer with its points.
    std::vector<std::vector<SPoint2D>> Queries()
    {
        std::vector<std::vector<SPoint2D>> answers;
        for (int i = 0; i < 20; ++i)
        {
            const SPoint2D from{6.0f + 2.5f * i, 8.0f + 5.5f * i};
            const SPoint2D to{122.0f - 3.0f * i, 10.0f + 5.0f * (i % 7) + 2.0f * i};
            CDynArray<SPoint2D> path(8);
            const bool bFound = m_Map.FindPath(false, 1.0f + 0.2f * (i % 4), SNavPoint(from.x, from.y, 0),
                                               SNavPoint(to.x, to.y, 0), nullptr, &path);
            answers.emplace_back(path.begin(), path.end());
            if (!bFound)
                answers.back().push_back(SPoint2D{-1.0f, -1.0f});
        }
        return answers;
    }

    SRidgeField m_Ridge;
    fs::path m_Folder;
    std::string m_sBase;
    bool m_bHadCache = false;
    std::string m_sOldCache;
};
} // namespace

TEST_F(AIMapFiles, TheFirstStartWritesBothFilesAndTheSecondOnlyReadsThem)
{
    CTestHeightField field(SRidgeField::CELLS, SRidgeField::CELL, m_Ridge.aHeights);
    ASSERT_TRUE(Load(m_sBase));
    EXPECT_FALSE(m_Map.WasVectorMapRead());
    EXPECT_FALSE(m_Map.WasObstacleMapRead());
    EXPECT_EQ(m_Map.GetVectorMapFile(), m_sBase + ".vm");
    EXPECT_EQ(m_Map.GetObstacleMapFile(), m_sBase + ".ai");
    ASSERT_TRUE(fs::exists(m_sBase + ".vm"));
    ASSERT_TRUE(fs::exists(m_sBase + ".ai"));
    // Nothing else is left in the folder: the temporaries were renamed.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_Folder / "Area"), fs::directory_iterator()), 3);
    const std::vector<std::vector<SPoint2D>> built = Queries();
    const std::vector<char> vm = Bytes(m_sBase + ".vm");
    const auto tVm = fs::last_write_time(m_sBase + ".vm");

    ASSERT_TRUE(Load(m_sBase));
    EXPECT_TRUE(m_Map.WasVectorMapRead());
    EXPECT_EQ(fs::last_write_time(m_sBase + ".vm"), tVm);
    EXPECT_EQ(Queries(), built);
    // Written again from what was read: the same bytes.
    EXPECT_EQ(m_Map.GetVectorMap()->WriteDump(), std::vector<uint8_t>(vm.begin(), vm.end()));

    // The obstacle kind reads its file too.
    UseKind(CAIMap::amtOBSTACLE);
    ASSERT_TRUE(Load(m_sBase));
    EXPECT_TRUE(m_Map.WasObstacleMapRead());
}

TEST_F(AIMapFiles, StaleOrUnfitFilesAreBuiltAgain)
{
    CTestHeightField field(SRidgeField::CELLS, SRidgeField::CELL, m_Ridge.aHeights);
    ASSERT_TRUE(Load(m_sBase));
    const std::vector<std::vector<SPoint2D>> built = Queries();

    // A landscape newer than the files.
    Touch(m_sBase + ".vm", -100);
    Touch(m_sBase + ".land", -90);
    ASSERT_TRUE(Load(m_sBase));
    EXPECT_FALSE(m_Map.WasVectorMapRead());
    EXPECT_GE(fs::last_write_time(m_sBase + ".vm"), fs::last_write_time(m_sBase + ".land"));
    ASSERT_TRUE(Load(m_sBase));
    EXPECT_TRUE(m_Map.WasVectorMapRead());

    // Cut short, or of another grid: refused and built again, with the same answers.
    struct SDamage
    {
        const char* pszName;
        size_t nKeep;
    };
    const std::vector<char> vm = Bytes(m_sBase + ".vm");
    for (const SDamage& d : {SDamage{"empty", 0}, SDamage{"header", 40}, SDamage{"half", vm.size() / 2},
                             SDamage{"all but one byte", vm.size() - 1}})
    {
        std::ofstream(m_sBase + ".vm", std::ios::binary | std::ios::trunc)
            .write(vm.data(), std::streamsize(d.nKeep));
        ASSERT_TRUE(Load(m_sBase)) << d.pszName;
        EXPECT_FALSE(m_Map.WasVectorMapRead()) << d.pszName;
        EXPECT_EQ(Queries(), built) << d.pszName;
    }
    // A file of a landscape twice as wide does not fit this one.
    ASSERT_TRUE(m_Map.LoadMaps(SRidgeField::SIDE * 2.0f, m_sBase, nullptr, 0));
    Platform::FlushPathCache();
    ASSERT_TRUE(Load(m_sBase));
    EXPECT_FALSE(m_Map.WasVectorMapRead());
    EXPECT_FALSE(m_Map.WasObstacleMapRead());
    EXPECT_EQ(Queries(), built);
}

TEST_F(AIMapFiles, AFileWhoseGraphIsOutOfShapeIsBuiltAgain)
{
    CTestHeightField field(SRidgeField::CELLS, SRidgeField::CELL, m_Ridge.aHeights);
    ASSERT_TRUE(Load(m_sBase));
    const std::vector<std::vector<SPoint2D>> built = Queries();
    const std::vector<char> bytes = Bytes(m_sBase + ".vm");
    const std::vector<uint8_t> good(bytes.begin(), bytes.end());
    struct SShape
    {
        const char* pszName;
        std::vector<uint8_t> image;
    };
    for (const SShape& shape : {SShape{"a link whose twin is gone", WithOneWayLink(good)},
                                SShape{"a node in two handicaps' rings", WithSharedRingNode(good)}})
    {
        ASSERT_FALSE(shape.image.empty()) << shape.pszName;
        std::ofstream(m_sBase + ".vm", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(shape.image.data()), std::streamsize(shape.image.size()));
        ASSERT_TRUE(Load(m_sBase)) << shape.pszName;
        EXPECT_FALSE(m_Map.WasVectorMapRead()) << shape.pszName;
        EXPECT_EQ(Queries(), built) << shape.pszName;
        // Built again and written over the damaged file, which the next start reads.
        EXPECT_EQ(m_Map.GetVectorMap()->WriteDump(), good) << shape.pszName;
        EXPECT_EQ(Bytes(m_sBase + ".vm"), bytes) << shape.pszName;
        ASSERT_TRUE(Load(m_sBase)) << shape.pszName;
        EXPECT_TRUE(m_Map.WasVectorMapRead()) << shape.pszName;
        EXPECT_EQ(FindGraphFault(*m_Map.GetVectorMap()), "") << shape.pszName;
    }
}

TEST_F(AIMapFiles, AFolderThatCannotBeWrittenSendsTheFilesToTheCache)
{
    CTestHeightField field(SRidgeField::CELLS, SRidgeField::CELL, m_Ridge.aHeights);
    // A landscape whose folder is a file: nothing can be made beside it, not even by root.
    std::ofstream(m_Folder / "Blocked") << "x";
    const std::string sBase = (m_Folder / "Blocked" / "Ridge").string();
    const std::string sCache =
        (m_Folder / "cache" / "Tarvel" / "Castelon" / "Areas" / "Ridge").string() + "/";
    EXPECT_EQ(CAIMap::GetCacheFolder("Ridge"), sCache);
    ASSERT_TRUE(Load(sBase));
    EXPECT_EQ(m_Map.GetVectorMapFile(), sCache + "Ridge.vm");
    EXPECT_EQ(m_Map.GetObstacleMapFile(), sCache + "Ridge.ai");
    ASSERT_TRUE(fs::exists(sCache + "Ridge.vm"));
    ASSERT_TRUE(Load(sBase));
    EXPECT_TRUE(m_Map.WasVectorMapRead());
    EXPECT_EQ(m_Map.GetVectorMapFile(), sCache + "Ridge.vm");

    // Names that could leave the cache folder are not used.
    EXPECT_EQ(CAIMap::GetCacheFolder(".."), "");
    EXPECT_EQ(CAIMap::GetCacheFolder("a/b"), "");
    EXPECT_EQ(CAIMap::GetCacheFolder(""), "");
}

TEST_F(AIMapFiles, CreateAIMapWithoutAnObstacleMapWritesTheFileAndKeepsNoMap)
{
    CTestHeightField field(SRidgeField::CELLS, SRidgeField::CELL, m_Ridge.aHeights);
    ASSERT_TRUE(Load(m_sBase));
    fs::remove(m_sBase + ".ai");
    ASSERT_EQ(m_Map.GetObstacleMap(), nullptr);
    m_Map.BuildObstaclesFromSlope();
    EXPECT_EQ(m_Map.GetObstacleMap(), nullptr);
    ASSERT_TRUE(fs::exists(m_sBase + ".ai"));
    CObstacleMap read(SRect2D{SRidgeField::SIDE, 0, 0, SRidgeField::SIDE});
    ASSERT_TRUE(read.CreateRoot());
    ASSERT_TRUE(read.Read(m_sBase + ".ai"));
    CDynArray<SRect2D> aBlocked(16);
    read.GetBlockedRects(aBlocked);
    EXPECT_GT(aBlocked.GetSize(), 0);
}
