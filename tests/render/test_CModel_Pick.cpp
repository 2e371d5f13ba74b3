// Segment tests against posed models: which triangles a segment meets, the alpha cut-out, the hit
// record and the transform that follows the animated surface; and the walkable contours.

#include "GeometryFixture.h"
#include "ModelTestFixture.h"

#include "core/CBinaryFile.h"
#include "core/DxtDecoder.h"
#include "platform/d3d9/D3D9.h"
#include "render/CModelMesh.h"
#include "render/D3DWrapper.h"
#include "render/SModelHit.h"
#include "render/SegmentTriangle.h"

#include <cmath>
#include <cstring>

using namespace GeometryFormat;

namespace
{

std::string ToString(const std::vector<uint8_t>& d)
{
    return std::string(reinterpret_cast<const char*>(d.data()), d.size());
}

SMeshVertex MakeVertex(float x, float y, float z, float u, float v)
{
    SMeshVertex vertex = MakeFixtureVertex(x, y, z, 1.0f, 0, 0);
    vertex.m_fU = u;
    vertex.m_fV = v;
    return vertex;
}

// A mesh header of a box from the origin to twice vHalf.
void AppendMeshHeader(std::vector<uint8_t>& d, float fRadius, const CVector3& vHalf)
{
    SMeshHeader header{};
    header.m_dwVersion = MESH_VERSION;
    header.m_fRadius = fRadius;
    header.m_vCenter = vHalf;
    header.m_vHalfExtents = vHalf;
    AppendBytes(d, &header, sizeof(header));
}

// Two parts, each one triangle facing +z over the same square corner: part 0 at z = 0 (the far
// one for a segment coming down), part 1 at z = 1. Both hang on the root. nPadding unused vertices
// follow in part 1. A walkable contour: one outer square of surface at z = 3 (two triangles) with
// an inner record, and marked outline points.
std::string MakePickMeshEntry(int nPadding = 0)
{
    std::vector<uint8_t> d;
    AppendMeshHeader(d, 2.0f, CVector3(1, 1, 0.5f));

    std::vector<SMeshVertex> aVertices = {MakeVertex(0, 0, 0, 0, 0), MakeVertex(2, 0, 0, 1, 0),
                                          MakeVertex(0, 2, 0, 0, 1), MakeVertex(0, 0, 1, 0, 0),
                                          MakeVertex(2, 0, 1, 1, 0), MakeVertex(0, 2, 1, 0, 1)};
    for (int i = 0; i < nPadding; ++i)
        aVertices.push_back(MakeVertex(5, 5, 5, 0, 0));
    AppendU32(d, uint32_t(aVertices.size()));
    AppendBytes(d, aVertices.data(), aVertices.size() * sizeof(SMeshVertex));
    AppendU32(d, 6);
    for (uint16_t n : {0, 1, 2, 0, 1, 2}) // local to each part
        AppendU16(d, n);
    AppendU32(d, 2);
    for (int nPart = 0; nPart < 2; ++nPart)
    {
        AppendU32(d, 0);
        AppendU32(d, uint32_t(nPart == 0 ? 3 : 3 + nPadding));
        AppendU32(d, 3);
        AppendString(d, "default.tga");
        AppendU32(d, 1);
        AppendU16(d, 0);
    }
    AppendU32(d, 2);
    AppendTwoBoneNodes(d);
    AppendU32(d, 0); // footprint
    const float afSurface[][3] = {{0, 0, 3}, {4, 0, 3}, {4, 4, 3}, {0, 0, 3}, {4, 4, 3}, {0, 4, 3}};
    AppendU32(d, 6);
    AppendBytes(d, afSurface, sizeof(afSurface));
    // Outer outline: six points; inner: three.
    const float afOutline[][2] = {{0, 0}, {4, 0}, {4, 2}, {4, 4}, {2, 4}, {0, 4}, {1, 1}, {2, 1}, {1, 2}};
    AppendU32(d, 9);
    AppendBytes(d, afOutline, sizeof(afOutline));
    // Marked: the last and the first outer points (one run across the end) and point 2.
    AppendU32(d, 3);
    for (uint16_t n : {5, 0, 2})
        AppendU16(d, n);
    AppendU32(d, 2);
    const SContourRecord aRecords[2] = {{-1, 0, 0}, {0, 6, 6}};
    AppendBytes(d, aRecords, sizeof(aRecords));
    return ToString(d);
}

class ModelPick : public CModelFixture
{
protected:
    void Build(int nPadding = 0)
    {
        WriteEntry("pick.geo", MakePickMeshEntry(nPadding));
        Variant().m_aMeshSets[0].m_aLevels[0].m_strMesh = "pick.geo";
        m_pModel = Create();
        ASSERT_NE(m_pModel, nullptr);
        m_pModel->UpdateRootFromOwner();
    }
    void TearDown() override
    {
        if (m_pModel != nullptr)
            m_pModel->Destroy();
    }
    SMeshPart& Part(int i)
    {
        const CModelMesh* pMesh = m_pModel->GetTemplate()->GetLevels(0)[0].m_pMesh;
        return const_cast<SMeshPart&>(pMesh->GetParts()[size_t(i)]);
    }
    // Gives part i a 4x4 texture of one alpha (the mesh releases it with its parts).
    void SetPartTexture(int i, D3DFORMAT format, uint8_t nAlpha)
    {
        D3DWrapper* pWrapper =
            m_App.m_pApp->m_pD3DWrapper != nullptr ? m_App.m_pApp->m_pD3DWrapper : m_App.CreateWrapper();
        IDirect3DTexture9* pTexture = nullptr;
        ASSERT_EQ(pWrapper->m_pDevice->CreateTexture(4, 4, 1, 0, format, D3DPOOL_MANAGED, &pTexture), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        uint8_t* pBits = static_cast<uint8_t*>(locked.pBits);
        if (format == D3DFMT_A8R8G8B8)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    const uint32_t c = uint32_t(nAlpha) << 24 | 0x808080u;
                    std::memcpy(pBits + y * locked.Pitch + x * 4, &c, 4);
                }
        else
        {
            // One DXT5 block: both alpha end points the alpha, every index 0; white colour.
            uint8_t aBlock[16] = {nAlpha, nAlpha, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
            std::memcpy(pBits, aBlock, 16);
        }
        pTexture->UnlockRect(0);
        if (Part(i).m_pTexture != nullptr)
            Part(i).m_pTexture->Release();
        Part(i).m_pTexture = pTexture;
    }

    CModel* m_pModel = nullptr;
};

TEST_F(ModelPick, SegmentsHitOnlyFrontFacesStrictlyBetweenTheirEnds)
{
    Build();
    struct SCase
    {
        const char* m_pszWhat;
        CVector3 m_vFrom, m_vTo;
        bool m_bHit;
        float m_fFraction;
    };
    const SCase aCases[] = {
        {"down through both: the nearer wins", {0.25f, 0.25f, 5}, {0.25f, 0.25f, -5}, true, 0.4f},
        {"from behind passes", {0.25f, 0.25f, -5}, {0.25f, 0.25f, 5}, false, 2.0f},
        {"starting on a triangle (t = 0)", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 0.5f}, false, 2.0f},
        {"ending on a triangle (t = 1)", {0.25f, 0.25f, 2}, {0.25f, 0.25f, 1}, false, 2.0f},
        {"on the long edge", {1, 1, 2}, {1, 1, 0.5f}, true, 2.0f / 3.0f},
        {"on a corner", {0, 0, 2}, {0, 0, 0.5f}, true, 2.0f / 3.0f},
        {"just past the long edge", {1.01f, 1, 2}, {1.01f, 1, 0.5f}, false, 2.0f},
        {"beside the triangle", {-0.01f, 0.5f, 2}, {-0.01f, 0.5f, 0.5f}, false, 2.0f},
    };
    for (const SCase& c : aCases)
    {
        float fFraction = -1.0f;
        CVector3 vNormal(9, 9, 9);
        int nContour = 77;
        EXPECT_EQ(m_pModel->IntersectSegment(c.m_vFrom, c.m_vTo, 0, &fFraction, &vNormal, &nContour),
                  c.m_bHit)
            << c.m_pszWhat;
        EXPECT_NEAR(fFraction, c.m_fFraction, 1e-6f) << c.m_pszWhat;
        if (c.m_bHit)
        {
            EXPECT_NEAR(vNormal.z, 1.0f, 1e-6f) << c.m_pszWhat;
        }
        EXPECT_EQ(nContour, 77) << c.m_pszWhat << ": without the contour flag the record is not written";
    }
}

TEST_F(ModelPick, AnyHitStopsAtTheFirstAcceptedTriangleWithoutOutputs)
{
    Build();
    float fFraction = -1.0f;
    CVector3 vNormal(9, 9, 9);
    EXPECT_TRUE(m_pModel->IntersectSegment(CVector3(0.25f, 0.25f, 5), CVector3(0.25f, 0.25f, -5),
                                           CModel::isANY_HIT, &fFraction, &vNormal, nullptr));
    EXPECT_EQ(fFraction, -1.0f);
    EXPECT_EQ(vNormal.x, 9.0f);
}

TEST_F(ModelPick, TransparentTexelsLetTheSegmentReachTheTriangleBehind)
{
    Build();
    const CVector3 vFrom(0.25f, 0.25f, 5), vTo(0.25f, 0.25f, -5);
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_DXT5})
    {
        SCOPED_TRACE(format == D3DFMT_DXT5 ? "DXT5" : "A8R8G8B8");
        SetPartTexture(0, format, 255); // the far triangle
        SetPartTexture(1, format, 9);   // the near one: below 10 is a hole
        float fFraction = 0.0f;
        ASSERT_TRUE(
            m_pModel->IntersectSegment(vFrom, vTo, CModel::isALPHA_TEST, &fFraction, nullptr, nullptr));
        EXPECT_NEAR(fFraction, 0.5f, 1e-6f);
        // Without the flag the hole is solid.
        ASSERT_TRUE(m_pModel->IntersectSegment(vFrom, vTo, 0, &fFraction, nullptr, nullptr));
        EXPECT_NEAR(fFraction, 0.4f, 1e-6f);
        // Alpha 10 counts.
        SetPartTexture(1, format, 10);
        ASSERT_TRUE(
            m_pModel->IntersectSegment(vFrom, vTo, CModel::isALPHA_TEST, &fFraction, nullptr, nullptr));
        EXPECT_NEAR(fFraction, 0.4f, 1e-6f);
        // Both holes: nothing is hit, and an any-hit test goes on past the first hole too.
        SetPartTexture(0, format, 0);
        SetPartTexture(1, format, 0);
        EXPECT_FALSE(
            m_pModel->IntersectSegment(vFrom, vTo, CModel::isALPHA_TEST, &fFraction, nullptr, nullptr));
        EXPECT_FALSE(m_pModel->IntersectSegment(vFrom, vTo, CModel::isALPHA_TEST | CModel::isANY_HIT, nullptr,
                                                nullptr, nullptr));
    }
}

TEST_F(ModelPick, TheHitTransformFollowsAMovingTriangle)
{
    Build();
    SModelHit hit;
    ASSERT_TRUE(
        m_pModel->IntersectSegmentToRecord(CVector3(0.5f, 0.25f, 5), CVector3(0.5f, 0.25f, -5), 0, hit));
    EXPECT_EQ(hit.m_nPart, 1);
    EXPECT_EQ(hit.m_nIndex, 3);
    EXPECT_NEAR(hit.m_fU, 0.25f, 1e-6f);
    EXPECT_NEAR(hit.m_fV, 0.125f, 1e-6f);
    EXPECT_EQ(hit.m_nMeshSet, 0);

    CMatrix4 m;
    ASSERT_TRUE(m_pModel->GetHitTransform(hit, m));
    const float afStill[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.25f, 1, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(m.m[i][j], afStill[i][j], 1e-5f) << i << ", " << j;

    // The owner turns a quarter about z and moves 10 along x: the point and its frame go along.
    m_Owner.m_mRotation.SetRotationZ(float(M_PI / 2));
    m_Owner.m_vPosition = CVector3(10, 0, 0);
    m_pModel->UpdateRootFromOwner();
    const CVector3 vX = m_Owner.m_mRotation.GetRow(0), vY = m_Owner.m_mRotation.GetRow(1);
    const CVector3 vPoint = vX * 0.5f + vY * 0.25f + CVector3(10, 0, 1);
    ASSERT_TRUE(m_pModel->GetHitTransform(hit, m));
    for (int i = 0; i < 3; ++i)
    {
        const CVector3 vRow = m_Owner.m_mRotation.GetRow(i);
        EXPECT_NEAR(m.m[i][0], vRow.x, 1e-5f);
        EXPECT_NEAR(m.m[i][1], vRow.y, 1e-5f);
        EXPECT_NEAR(m.m[i][2], vRow.z, 1e-5f);
    }
    EXPECT_NEAR(m.m[3][0], vPoint.x, 1e-5f);
    EXPECT_NEAR(m.m[3][1], vPoint.y, 1e-5f);
    EXPECT_NEAR(m.m[3][2], vPoint.z, 1e-5f);

    // A record of another mesh set names nothing now.
    hit.m_nMeshSet = 1;
    EXPECT_FALSE(m_pModel->GetHitTransform(hit, m));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(m.m[i][j], 0.0f);
}

TEST_F(ModelPick, TheSkinnedCacheFollowsTheOwner)
{
    Build();
    const CVector3 vFrom(0.25f, 0.25f, 5), vTo(0.25f, 0.25f, -5);
    ASSERT_TRUE(m_pModel->IntersectSegment(vFrom, vTo, 0, nullptr, nullptr, nullptr));
    m_Owner.m_vPosition = CVector3(100, 0, 0);
    m_pModel->UpdateRootFromOwner();
    EXPECT_FALSE(m_pModel->IntersectSegment(vFrom, vTo, 0, nullptr, nullptr, nullptr));
    EXPECT_TRUE(m_pModel->IntersectSegment(vFrom + CVector3(100, 0, 0), vTo + CVector3(100, 0, 0), 0, nullptr,
                                           nullptr, nullptr));
}

TEST_F(ModelPick, HitRecordsWorkOnMeshesLargerThanTheOldFixedScratch)
{
    Build(30000);
    SModelHit hit;
    EXPECT_TRUE(
        m_pModel->IntersectSegmentToRecord(CVector3(0.25f, 0.25f, 5), CVector3(0.25f, 0.25f, -5), 0, hit));
    EXPECT_EQ(hit.m_nPart, 1);
}

TEST_F(ModelPick, HitRecordsRoundTripThroughASave)
{
    CTempFolder folder;
    SModelHit hit;
    hit.m_nOwnerId = 7;
    hit.m_nModelIndex = 1;
    hit.m_nMeshSet = 2;
    hit.m_nPart = 3;
    hit.m_nIndex = 12;
    hit.m_fU = 0.25f;
    hit.m_fV = 0.5f;
    hit.m_mFrame.SetRotationZ(0.3f);
    const std::string sPath = folder / "hit.bin";
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(hit.SaveLoad(file, true));
    }
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_READ));
        SModelHit back;
        ASSERT_TRUE(back.SaveLoad(file, false));
        EXPECT_EQ(std::memcmp(&back, &hit, sizeof(hit)), 0);
        EXPECT_FALSE(back.SaveLoad(file, false)); // nothing more to read
    }
}

TEST_F(ModelPick, ContoursAnswerOutlinesHeightsAndSegments)
{
    Build();
    EXPECT_EQ(m_pModel->GetContourCount(), 1);
    EXPECT_EQ(m_pModel->FindContourRecord(0), 0);
    EXPECT_EQ(m_pModel->FindContourRecord(5), 0); // beyond the contours: record 0
    EXPECT_EQ(m_pModel->GetInnerContourCount(0), 1);
    EXPECT_EQ(m_pModel->FindInnerContourRecord(0, 0), 1);
    EXPECT_EQ(m_pModel->FindInnerContourRecord(0, 1), 0);

    // The owner turned a quarter: the outline comes back in the model's own axes.
    m_Owner.m_mRotation.SetRotationZ(float(M_PI / 2));
    m_Owner.m_vPosition = CVector3(0, 0, 10);
    m_pModel->UpdateRootFromOwner();
    std::vector<SOutlinePoint> aOutline;
    m_pModel->GetContour(aOutline, 0);
    ASSERT_EQ(aOutline.size(), 6u);
    EXPECT_NEAR(aOutline[1].x, 4.0f, 1e-5f);
    EXPECT_NEAR(aOutline[1].y, 0.0f, 1e-5f);
    m_pModel->GetInnerContour(aOutline, 0, 0);
    ASSERT_EQ(aOutline.size(), 3u);
    EXPECT_NEAR(aOutline[2].y, 2.0f, 1e-5f);

    // The surface stands 3 above the owner; (1, 1) in the model is (-1, 1) in the world.
    CVector3 vNormal;
    bool bOn = false;
    EXPECT_NEAR(m_pModel->GetContourHeight(0, -1, 1, &vNormal, &bOn), 13.0f, 1e-5f);
    EXPECT_TRUE(bOn);
    EXPECT_NEAR(vNormal.z, 1.0f, 1e-5f);
    // Off the surface, or a record that does not exist: the owner's height plus the base offset.
    EXPECT_NEAR(m_pModel->GetContourHeight(0, 50, 50, &vNormal, &bOn), 10.0f, 1e-5f);
    EXPECT_FALSE(bOn);
    EXPECT_NEAR(m_pModel->GetContourHeight(9, -1, 1, &vNormal, &bOn), 10.0f, 1e-5f);

    // A segment down onto the surface hits it first with the contour flag and names the record.
    float fFraction = 0.0f;
    int nRecord = 77;
    ASSERT_TRUE(m_pModel->IntersectSegment(CVector3(-1, 1, 20), CVector3(-1, 1, 0), CModel::isCONTOURS,
                                           &fFraction, &vNormal, &nRecord));
    EXPECT_EQ(nRecord, 0);
    EXPECT_NEAR(fFraction, (20.0f - 13.0f) / 20.0f, 1e-5f);
    // Missing the surface: the record becomes -1 and the mesh is tested.
    nRecord = 77;
    EXPECT_FALSE(m_pModel->IntersectSegment(CVector3(50, 50, 20), CVector3(50, 50, 0), CModel::isCONTOURS,
                                            &fFraction, &vNormal, &nRecord));
    EXPECT_EQ(nRecord, -1);
}

TEST_F(ModelPick, ContourExitsWrapAcrossTheEndOfTheOutline)
{
    Build();
    // Outer outline positions 0..5; marked 0, 2 and 5: runs (2, 2) and (5, 0), the second across
    // the end.
    std::vector<std::pair<int, int>> aRuns;
    m_pModel->GetContourExits(aRuns, 0);
    ASSERT_EQ(aRuns.size(), 2u);
    EXPECT_EQ(aRuns[0], std::make_pair(2, 2));
    EXPECT_EQ(aRuns[1], std::make_pair(5, 0));
    EXPECT_EQ(m_pModel->GetContourExitCount(0), 2);
    std::pair<int, int> run;
    EXPECT_TRUE(m_pModel->GetContourExit(0, 1, run));
    EXPECT_EQ(run, std::make_pair(5, 0));
    EXPECT_FALSE(m_pModel->GetContourExit(0, 2, run));
    EXPECT_EQ(m_pModel->GetContourExitCount(1), 0); // no such contour
}

} // namespace

namespace
{
// One part of a bumpy 8 x 4 grid of squares, two triangles each facing +z: 64 triangles, so the
// segment test walks the part in several runs.
std::string MakeGridMeshEntry()
{
    constexpr int NX = 8, NY = 4;
    std::vector<uint8_t> d;
    AppendMeshHeader(d, 5.0f, CVector3(4, 2, 0.25f));
    std::vector<SMeshVertex> aVertices;
    for (int y = 0; y <= NY; ++y)
        for (int x = 0; x <= NX; ++x)
            aVertices.push_back(MakeVertex(float(x), float(y), 0.1f * float((x * 7 + y * 3) % 5), 0, 0));
    AppendU32(d, uint32_t(aVertices.size()));
    AppendBytes(d, aVertices.data(), aVertices.size() * sizeof(SMeshVertex));
    std::vector<uint16_t> anIndices;
    for (int y = 0; y < NY; ++y)
        for (int x = 0; x < NX; ++x)
        {
            const auto at = [](int i, int j) { return uint16_t(j * (NX + 1) + i); };
            for (uint16_t n :
                 {at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)})
                anIndices.push_back(n);
        }
    AppendU32(d, uint32_t(anIndices.size()));
    for (uint16_t n : anIndices)
        AppendU16(d, n);
    AppendU32(d, 1);
    AppendU32(d, 0);
    AppendU32(d, uint32_t(aVertices.size()));
    AppendU32(d, uint32_t(anIndices.size()));
    AppendString(d, "default.tga");
    AppendU32(d, 1);
    AppendU16(d, 0);
    AppendU32(d, 2);
    AppendTwoBoneNodes(d);
    AppendU32(d, 0); // footprint
    AppendU32(d, 0); // no walkable surface
    AppendU32(d, 0);
    AppendU32(d, 0);
    AppendU32(d, 0);
    return ToString(d);
}
} // namespace

// The nearest hit and its normal are those of a plain walk over every triangle, for segments
// that pass near, through and far from the runs of triangles.
TEST_F(ModelPick, SegmentsFindTheNearestOfManyTrianglesAsAPlainWalkDoes)
{
    WriteEntry("grid.geo", MakeGridMeshEntry());
    Variant().m_aMeshSets[0].m_aLevels[0].m_strMesh = "grid.geo";
    m_pModel = Create();
    ASSERT_NE(m_pModel, nullptr);
    m_pModel->UpdateRootFromOwner();
    const CModelMesh* pMesh = m_pModel->GetTemplate()->GetLevels(0)[0].m_pMesh;
    ASSERT_NE(pMesh, nullptr);
    const std::vector<uint16_t>& anIndices = pMesh->GetIndices();
    uint32_t nSeed = 12345;
    const auto next = [&nSeed](float fLow, float fHigh)
    {
        nSeed = nSeed * 1664525u + 1013904223u;
        return fLow + (fHigh - fLow) * float(nSeed >> 8) / float(1u << 24);
    };
    int nHits = 0;
    for (int n = 0; n < 400; ++n)
    {
        const CVector3 vFrom(next(-2, 10), next(-2, 6), next(0.5f, 6));
        const CVector3 vTo(next(-2, 10), next(-2, 6), next(-3, 0.3f));
        float fExpected = 2.0f;
        CVector3 vExpectedNormal;
        for (size_t i = 0; i + 2 < anIndices.size(); i += 3)
        {
            const CVector3& p0 = pMesh->GetVertices()[anIndices[i]].m_vPosition;
            const CVector3& p1 = pMesh->GetVertices()[anIndices[i + 1]].m_vPosition;
            const CVector3& p2 = pMesh->GetVertices()[anIndices[i + 2]].m_vPosition;
            float t = 0, u = 0, v = 0;
            if (SegmentTriangle::Intersect(vFrom, vTo, p0, p1, p2, t, u, v) && t < fExpected)
            {
                fExpected = t;
                vExpectedNormal = SegmentTriangle::NormalizedOrZero((p1 - p0).Cross(p2 - p1));
            }
        }
        float fFraction = -1.0f;
        CVector3 vNormal;
        const bool bHit = m_pModel->IntersectSegment(vFrom, vTo, 0, &fFraction, &vNormal, nullptr);
        ASSERT_EQ(bHit, fExpected < 2.0f) << n;
        ASSERT_EQ(fFraction, fExpected) << n;
        if (bHit)
        {
            ++nHits;
            EXPECT_EQ(vNormal.x, vExpectedNormal.x);
            EXPECT_EQ(vNormal.y, vExpectedNormal.y);
            EXPECT_EQ(vNormal.z, vExpectedNormal.z);
        }
    }
    // Both outcomes are well represented.
    EXPECT_GT(nHits, 100);
    EXPECT_LT(nHits, 380);
}
