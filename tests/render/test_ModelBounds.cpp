// Instance boxes: the header box, per-animation boxes scaled about their centre, and the exact box
// of skinned vertices.

#include "GeometryFixture.h"
#include "render/CModelMesh.h"
#include "render/ModelBounds.h"

#include <gtest/gtest.h>

namespace
{

SBoundingBox MakeBox(const CVector3& vMin, const CVector3& vMax)
{
    SBoundingBox box;
    box.AddPoint(vMin);
    box.AddPoint(vMax);
    return box;
}

void ExpectBox(const SBoundingBox& box, const CVector3& vMin, const CVector3& vMax)
{
    EXPECT_EQ(box.m_vMin, vMin);
    EXPECT_EQ(box.m_vMax, vMax);
}

} // namespace

TEST(ModelBounds, HeaderBoxAndScalingAboutTheCentre)
{
    CModelMesh mesh;
    const SGeometryFixture fixture = MakeMeshFixture();
    ASSERT_TRUE(mesh.ReadEntry(fixture.m_anData.data(), uint32_t(fixture.m_anData.size())));
    // Centre (0, 0, 1), half extents (1, 2, 3).
    ExpectBox(ModelBounds::GetHeaderBox(mesh, 2.0f), CVector3(-2, -4, -5), CVector3(2, 4, 7));
    ExpectBox(ModelBounds::ScaleAboutCentre(MakeBox(CVector3(0, 0, 0), CVector3(2, 4, 6)), 0.5f),
              CVector3(0.5f, 1, 1.5f), CVector3(1.5f, 3, 4.5f));
    const SBoundingBox empty;
    ExpectBox(ModelBounds::ScaleAboutCentre(empty, 3.0f), empty.m_vMin, empty.m_vMax);
}

TEST(ModelBounds, SkinnedBoundsFollowTheBonesAndWeights)
{
    CModelMesh mesh;
    const SGeometryFixture fixture = MakeMeshFixture();
    ASSERT_TRUE(mesh.ReadEntry(fixture.m_anData.data(), uint32_t(fixture.m_anData.size())));
    // Node 1 moved 10 along x: the graded triangle's top follows it, its middle halfway.
    SMatrix34 aSkin[2];
    aSkin[1].m[0][3] = 10.0f;
    const SMeshPart& graded = mesh.GetParts()[2];
    EXPECT_EQ(ModelBounds::SkinPosition(mesh.GetVertices()[4], graded, aSkin, 2), CVector3(6, 0, 1));
    EXPECT_EQ(ModelBounds::SkinPosition(mesh.GetVertices()[5], graded, aSkin, 2), CVector3(10, 1, 2));
    // A palette entry beyond the skeleton given leaves that bone at the bind pose.
    EXPECT_EQ(ModelBounds::SkinPosition(mesh.GetVertices()[5], graded, aSkin, 1), CVector3(0, 1, 2));

    SMatrix34 toRoot;
    toRoot.m[0][3] = -1.0f;
    ExpectBox(ModelBounds::ComputeSkinnedBounds(mesh, aSkin, 2, toRoot), CVector3(-1, 0, 0),
              CVector3(9, 1, 2));
}

TEST(ModelBounds, SourceOfTheInstanceBox)
{
    const SBoundingBox aBoxes[3] = {MakeBox(CVector3(0, 0, 0), CVector3(100, 100, 100)),
                                    MakeBox(CVector3(0, 0, 0), CVector3(2, 2, 2)),
                                    MakeBox(CVector3(-4, 0, 0), CVector3(-2, 2, 2))};
    SBoundingBox box;
    // The weighted slots 1 and 2; slot 0 weighs nothing and is not listed.
    const int anWeighted[2] = {1, 2};
    EXPECT_EQ(ModelBounds::MergeSlotBoxes(aBoxes, anWeighted, 2, 2.0f, true, box),
              ModelBounds::BOX_ANIMATIONS);
    // Each listed box scaled about its own centre; the unlisted one left out.
    ExpectBox(box, CVector3(-5, -1, -1), CVector3(3, 3, 3));
    EXPECT_EQ(ModelBounds::MergeSlotBoxes(aBoxes, anWeighted, 2, 1.0f, false, box), ModelBounds::BOX_EXACT);
    EXPECT_EQ(ModelBounds::MergeSlotBoxes(aBoxes, anWeighted, 0, 1.0f, true, box), ModelBounds::BOX_HEADER);
}
