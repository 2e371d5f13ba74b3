// The sample geometry pack and "Bounds.bin" made by the data tool load through the game's readers,
// and every sample entry, cut short at any length, is refused without a read outside it.

#include "core/CResourcePack.h"
#include "render/CBoundsFile.h"
#include "render/CModelAnimation.h"
#include "render/CModelMesh.h"
#include "support/TestSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{

const char* const MESHES[] = {"Box.geo", "Cylinder.geo", "Lod0.geo", "Lod1.geo", "Lod2.geo", "Building.geo"};
const char* const CLIPS[] = {"Idle.anm", "Walk.anm", "Attack.anm", "Overlay.anm"};

class SampleGeometry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pack.Open((GetTestDataFolder() + "/Geometry.res").c_str(), "Data\\Geometry", nullptr));
    }

    static std::string Name(const char* pEntry) { return std::string("Data\\Geometry\\Models\\") + pEntry; }

    std::unique_ptr<CModelMesh> LoadMesh(const char* pEntry)
    {
        auto pMesh = std::make_unique<CModelMesh>();
        EXPECT_TRUE(pMesh->Load(Name(pEntry).c_str(), m_pack, false, true))
            << pEntry << ": " << pMesh->GetLoadError();
        return pMesh;
    }

    std::unique_ptr<CModelAnimation> LoadClip(const char* pEntry)
    {
        auto pClip = std::make_unique<CModelAnimation>();
        EXPECT_TRUE(pClip->Load(m_pack, Name(pEntry).c_str())) << pEntry << ": " << pClip->GetLoadError();
        return pClip;
    }

    CResourcePack m_pack;
};

} // namespace

TEST_F(SampleGeometry, RigidBoxAndTwoBoneCylinder)
{
    const auto pBox = LoadMesh("Box.geo");
    EXPECT_EQ(pBox->GetName(), "data\\geometry\\models\\box.geo");
    EXPECT_EQ(pBox->GetVertexCount(), 24);
    EXPECT_EQ(pBox->GetIndexCount(), 36);
    ASSERT_EQ(pBox->GetPartCount(), 1);
    EXPECT_EQ(pBox->GetParts()[0].m_anPalette, std::vector<uint16_t>{0});
    const SMeshNode& weapon = pBox->GetNodes()[1];
    EXPECT_EQ(weapon.m_nBoneId, 26); // "Weapon"
    EXPECT_EQ(weapon.m_nParent, 0);
    EXPECT_EQ(weapon.m_vRestTranslation, CVector3(0, 0, 1));
    EXPECT_EQ(weapon.m_mBind.GetTranslation(), CVector3(0, 0, 1));
    EXPECT_EQ(pBox->GetHeader().m_vHalfExtents, CVector3(0.5f, 0.5f, 0.5f));

    const auto pCylinder = LoadMesh("Cylinder.geo");
    ASSERT_EQ(pCylinder->GetPartCount(), 1);
    EXPECT_EQ(pCylinder->GetParts()[0].m_anPalette, (std::vector<uint16_t>{0, 1}));
    // Weights run from the root alone at the base to "Weapon" alone at the top.
    float fLowest = 1.0f;
    float fHighest = 0.0f;
    for (const GeometryFormat::SMeshVertex& v : pCylinder->GetVertices())
    {
        EXPECT_EQ(v.m_anBones[0], 0);
        EXPECT_EQ(v.m_anBones[1], 1);
        EXPECT_NEAR(v.m_fWeight, 1.0f - v.m_vPosition.z / 2.0f, 1e-6f);
        fLowest = std::min(fLowest, v.m_fWeight);
        fHighest = std::max(fHighest, v.m_fWeight);
    }
    EXPECT_EQ(fLowest, 0.0f);
    EXPECT_EQ(fHighest, 1.0f);
}

TEST_F(SampleGeometry, LevelsOfDetailGetCoarser)
{
    int nPrevious = 1 << 30;
    for (const char* pEntry : {"Lod0.geo", "Lod1.geo", "Lod2.geo"})
    {
        const auto pMesh = LoadMesh(pEntry);
        EXPECT_LT(pMesh->GetIndexCount(), nPrevious) << pEntry;
        nPrevious = pMesh->GetIndexCount();
    }
}

TEST_F(SampleGeometry, BuildingFootprintContoursAndMarkedPoints)
{
    const auto pBuilding = LoadMesh("Building.geo");
    EXPECT_EQ(pBuilding->GetPartCount(), 2);
    EXPECT_EQ(pBuilding->GetNodes()[1].m_nBoneId, 77); // "Center"
    EXPECT_EQ(pBuilding->GetNodes()[2].m_mBind.GetTranslation(), CVector3(2.5f, 0, 0));
    // One square polygon of four points.
    ASSERT_EQ(pBuilding->GetFootprintSize(), 4 + 8 + 4 * 8);
    ASSERT_EQ(pBuilding->GetContourRecordCount(), 2);
    EXPECT_EQ(pBuilding->GetContours()[0].m_nParent, -1);
    EXPECT_EQ(pBuilding->GetContours()[1].m_nParent, 0);
    EXPECT_EQ(pBuilding->GetContours()[1].m_nFirstOutlinePoint, 4);
    // The roof: two triangles at height 3; the inner contour has no surface of its own.
    ASSERT_EQ(pBuilding->GetContourVertexCount(), 6);
    for (const CVector3& v : pBuilding->GetSurfaceVertices())
        EXPECT_EQ(v.z, 3.0f);
    EXPECT_EQ(pBuilding->GetContours()[1].m_nFirstSurfaceVertex, 6);
    EXPECT_EQ(pBuilding->GetMarkedPoints(), (std::vector<uint16_t>{3, 0}));
}

TEST_F(SampleGeometry, Clips)
{
    const auto pIdle = LoadClip("Idle.anm");
    for (const SAnimationTrack& track : pIdle->GetTracks())
        EXPECT_EQ(track.m_aKeys.size(), 1u);

    const auto pWalk = LoadClip("Walk.anm");
    ASSERT_EQ(pWalk->GetTrackCount(), 2);
    const SAnimationTrack& root = pWalk->GetTracks()[0];
    EXPECT_EQ(root.m_strName, "Bip01");
    ASSERT_EQ(root.m_aKeys.size(), 8u);
    EXPECT_FLOAT_EQ(root.m_aKeys.back().m_vTranslation.x, 1.05f);
    EXPECT_FLOAT_EQ(root.m_aKeys[1].m_vTranslation.z, 0.05f);

    const auto pAttack = LoadClip("Attack.anm");
    EXPECT_EQ(pAttack->GetTracks()[1].m_aKeys.size(), 30u);

    // The overlay moves "Weapon" alone, on the top layer.
    const auto pOverlay = LoadClip("Overlay.anm");
    ASSERT_EQ(pOverlay->GetTrackCount(), 1);
    EXPECT_EQ(pOverlay->GetTracks()[0].m_nLayer, 3);
    EXPECT_EQ(pOverlay->FindTrack("Bip01"), -1);
}

TEST_F(SampleGeometry, BoundsFileMatchesTheBoxUnderIdle)
{
    std::vector<SBoundsRecord> aRecords;
    ASSERT_TRUE(CBoundsFile::Read((GetTestDataFolder() + "/Misc/Bounds.bin").c_str(), aRecords));
    ASSERT_EQ(aRecords.size(), 1u);
    const auto pBox = LoadMesh("Box.geo");
    const auto pIdle = LoadClip("Idle.anm");
    EXPECT_TRUE(CBoundsFile::Matches(aRecords[0], pBox->GetName().GetString(), pIdle->GetName().GetString(),
                                     pBox->GetEntrySize(), pIdle->GetEntrySize()));
    EXPECT_EQ(aRecords[0].m_box.m_vMin, CVector3(-0.5f, -0.5f, 0.0f));
    EXPECT_EQ(aRecords[0].m_box.m_vMax, CVector3(0.5f, 0.5f, 1.0f));
}

TEST_F(SampleGeometry, MissingAndMismatchedEntries)
{
    CModelMesh mesh;
    EXPECT_FALSE(mesh.Load(Name("None.geo").c_str(), m_pack, false, true));
    EXPECT_STREQ(mesh.GetLoadError(), "no such entry");
    // A clip's entry given to the mesh reader, and the other way round.
    EXPECT_FALSE(mesh.Load(Name("Walk.anm").c_str(), m_pack, false, true));
    EXPECT_STREQ(mesh.GetLoadError(), "not a mesh entry");
    CModelAnimation clip;
    EXPECT_FALSE(clip.Load(m_pack, Name("Box.geo").c_str()));
    EXPECT_STREQ(clip.GetLoadError(), "not an animation entry");
}

TEST_F(SampleGeometry, EveryEntryCutShortIsRefused)
{
    auto forEachCut = [&](const char* pEntry, auto&& read)
    {
        const uint8_t* pData = nullptr;
        uint32_t nSize = 0;
        ASSERT_TRUE(m_pack.FindEntry(Name(pEntry).c_str(), pData, nSize)) << pEntry;
        for (uint32_t n = 0; n < nSize; ++n)
        {
            // Exactly sized copies, so that the sanitizer sees a read past the cut.
            const std::vector<uint8_t> anCopy(pData, pData + n);
            EXPECT_FALSE(read(anCopy.data(), n)) << pEntry << " cut at " << n;
        }
    };
    for (const char* pEntry : MESHES)
        forEachCut(pEntry, [](const uint8_t* p, uint32_t n) { return CModelMesh().ReadEntry(p, n); });
    for (const char* pEntry : CLIPS)
        forEachCut(pEntry, [](const uint8_t* p, uint32_t n) { return CModelAnimation().ReadEntry(p, n); });
}
