// The geometry writer and the model descriptions: shapes wound outwards with graded weights, key
// lists spread over the keys, refused descriptions, and the bounds file's records. (The game's
// readers load every sample entry in tests/render.)

#include "core/CTextTree.h"
#include "datatool/BoundsWriter.h"
#include "datatool/GeometryWriter.h"
#include "datatool/ModelSources.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace DataTool;

namespace
{

// The description text as a mesh build; false with the error when refused.
bool Mesh(const std::string& sText, SMeshBuild& mesh, std::string& sError)
{
    CTempFolder temp;
    temp.Write("m.txt", sText);
    return ReadMeshFile(temp / "m.txt", mesh, sError);
}

// BuildClip takes a description that is already parsed, unlike ReadMeshFile, so this helper loads
// the text itself and hands on the reader's error when that fails.
bool Clip(const std::string& sText, SClipBuild& clip, std::string& sError)
{
    CTempFolder temp;
    temp.Write("c.txt", sText);
    CTextTree description;
    if (!description.Load((temp / "c.txt").c_str(), CTextTree::ttREAD))
    {
        sError = description.GetLastError();
        return false;
    }
    return BuildClip(description, clip, sError);
}

} // namespace

TEST(GeometryWriter, ShapesAreWoundOutwardsWithTheirNormals)
{
    // Size holds half lengths, so the box reaches from z = 0 to z = 6. The cylinder stands on its
    // Center and covers the same height.
    for (const char* pShape :
         {"Shape = box\nCenter = 1; 2; 3\nSize = 1; 2; 3",
          "Shape = cylinder\nCenter = 1; 2; 0\nRadius = 2\nHeight = 6\nSides = 5\nRings = 3"})
    {
        SMeshBuild mesh;
        std::string sError;
        ASSERT_TRUE(Mesh(std::string("Kind = Mesh\nNode { Name = \"Bip01\" }\nPart\n{\n") + pShape + "\n}\n",
                         mesh, sError))
            << sError;
        ASSERT_EQ(mesh.m_aParts.size(), 1u);
        const std::vector<uint16_t>& anIndices = mesh.m_aParts[0].m_anIndices;
        // Three indices make one triangle; with a remainder the loop below would read past the end
        // of the list.
        ASSERT_EQ(anIndices.size() % 3, 0u);
        // Both shapes stand on the axis x = 1, y = 2 (the box's centre is at z = 3): a face points
        // away from the axis, or away from the centre for the box's top and bottom.
        for (size_t i = 0; i < anIndices.size(); i += 3)
        {
            const GeometryFormat::SMeshVertex& a = mesh.m_aVertices[anIndices[i]];
            const GeometryFormat::SMeshVertex& b = mesh.m_aVertices[anIndices[i + 1]];
            const GeometryFormat::SMeshVertex& c = mesh.m_aVertices[anIndices[i + 2]];
            // The cross product's direction depends on the order of the corners: (0,0,0), (1,0,0),
            // (0,1,0) gives +z, and swapping the last two gives -z. This is how the winding is
            // tested against the stored normal.
            const CVector3 vFace = (b.m_vPosition - a.m_vPosition).Cross(c.m_vPosition - a.m_vPosition);
            EXPECT_GT(vFace.Dot(a.m_vNormal), 0.0f) << pShape << " triangle " << i / 3;
            // From the triangle's middle the reference point is taken away. For the box's top that
            // is z = 6 - 3 = 3 along a normal of +1, and for the bottom 0 - 3 = -3 along -1, so
            // both products are positive. On the sides the normal has no z part and only the
            // distance from the axis counts.
            const CVector3 vOut = (a.m_vPosition + b.m_vPosition + c.m_vPosition) * (1.0f / 3.0f) -
                                  CVector3(1, 2, a.m_vNormal.z != 0.0f ? 3.0f : a.m_vPosition.z);
            // The check before this one would also pass if winding and normals both pointed
            // inwards; this one catches that.
            EXPECT_GT(vOut.Dot(a.m_vNormal), 0.0f) << pShape << " triangle " << i / 3;
        }
    }
}

// The closed and turned shapes are convex: every face points away from the middle of their
// vertices, and its vertices' normals lean the same way.
TEST(GeometryWriter, RoofsConesCapsAndTurnedShapesAreWoundOutwards)
{
    struct SCase
    {
        const char* m_pShape;
        CVector3 m_vMin;
        CVector3 m_vMax;
    };
    // The boxes follow from the shapes. Four sides put corners on both axes, so radius 2 about (1,
    // 2) gives -1 to 3 and 0 to 4. With six sides the corners nearest the y axis stand at 60
    // degrees, so y reaches only sin 60 = 0.8660254. The quarter turn swaps the box's x and z half
    // lengths: z becomes 3 - 2 to 3 + 2 and x becomes 1 - 0.25 to 1 + 0.25.
    const SCase aCases[] = {
        {"Shape = roof\nCenter = 1; 2; 3\nSize = 2; 1; 0\nHeight = 0.5", {-1, 1, 3}, {3, 3, 3.5f}},
        {"Shape = cylinder\nCenter = 1; 2; 0\nRadius = 2\nTopRadius = 1\nHeight = 3\nSides = 4\nCaps = 1",
         {-1, 0, 0},
         {3, 4, 3}},
        {"Shape = cylinder\nCenter = 0; 0; 0\nRadius = 1\nTopRadius = 0\nHeight = 2\nSides = 6\nRings = "
         "2\nCaps = 1",
         {-1, -0.8660254f, 0},
         {1, 0.8660254f, 2}},
        // A box 4 long along x stood upright by a quarter turn about y.
        {"Shape = box\nCenter = 1; 2; 3\nSize = 2; 0.5; 0.25\nTurn = 0; 90; 0",
         {0.75f, 1.5f, 1},
         {1.25f, 2.5f, 5}},
    };
    for (const SCase& c : aCases)
    {
        SMeshBuild mesh;
        std::string sError;
        ASSERT_TRUE(
            Mesh(std::string("Kind = Mesh\nNode { Name = \"Bip01\" }\nPart\n{\n") + c.m_pShape + "\n}\n",
                 mesh, sError))
            << sError;
        CVector3 vMiddle;
        // The average of the vertices of a convex shape lies inside it, so each face must point
        // away from it. Each vertex adds its share, which spares a division after the loop.
        for (const GeometryFormat::SMeshVertex& v : mesh.m_aVertices)
            vMiddle = vMiddle + v.m_vPosition * (1.0f / float(mesh.m_aVertices.size()));
        const std::vector<uint16_t>& anIndices = mesh.m_aParts[0].m_anIndices;
        ASSERT_GT(anIndices.size(), 0u);
        for (size_t i = 0; i < anIndices.size(); i += 3)
        {
            const GeometryFormat::SMeshVertex& a = mesh.m_aVertices[anIndices[i]];
            const GeometryFormat::SMeshVertex& b = mesh.m_aVertices[anIndices[i + 1]];
            const GeometryFormat::SMeshVertex& d = mesh.m_aVertices[anIndices[i + 2]];
            const CVector3 vFace = (b.m_vPosition - a.m_vPosition).Cross(d.m_vPosition - a.m_vPosition);
            // The cross product's length is twice the triangle's area. A triangle without area has
            // no direction to test, and its products would be 0 and fail the checks below.
            if (vFace.Length() < 1e-6f)
                continue; // the collapsed top ring of a pointed cone
            const CVector3 vOut = (a.m_vPosition + b.m_vPosition + d.m_vPosition) * (1.0f / 3.0f) - vMiddle;
            EXPECT_GT(vFace.Dot(vOut), 0.0f) << c.m_pShape << " triangle " << i / 3;
            for (const GeometryFormat::SMeshVertex* p : {&a, &b, &d})
            {
                // The normals need not equal the face's direction, since rounded sides may share a
                // smooth slope, but they must stay within 90 degrees of it.
                EXPECT_GT(p->m_vNormal.Dot(vFace), 0.0f) << c.m_pShape << " triangle " << i / 3;
                EXPECT_NEAR(p->m_vNormal.Length(), 1.0f, 1e-5f);
            }
        }
        float afBox[6];
        // The box comes as three minima followed by three maxima, hence the index 3 + k for the
        // upper corner.
        GetBindPoseBox(mesh, afBox);
        for (int k = 0; k < 3; ++k)
        {
            // The corner is read as an array starting at x, which relies on x, y and z lying
            // directly behind one another in CVector3.
            EXPECT_NEAR(afBox[k], (&c.m_vMin.x)[k], 1e-5f) << c.m_pShape << " axis " << k;
            EXPECT_NEAR(afBox[3 + k], (&c.m_vMax.x)[k], 1e-5f) << c.m_pShape << " axis " << k;
        }
    }
}

TEST(GeometryWriter, HeaderAndGradedWeights)
{
    SMeshBuild mesh;
    std::string sError;
    ASSERT_TRUE(Mesh("Kind = Mesh\nBaseOffset = 0.25\n"
                     "Node { Name = \"Bip01\" }\n"
                     "Node { Name = \"Weapon\"  Position = 0; 0; 1 }\n"
                     "Node\n{\nName = \"Tip\"\nParent = 1\nPosition = 0; 0; 2\n}\n"
                     "Part\n{\nPalette = 0, 1\nShape = cylinder\nHeight = 4\nRings = 4\n}\n",
                     mesh, sError))
        << sError;
    EXPECT_FLOAT_EQ(mesh.m_header.m_fBaseOffset, 0.25f);
    // The cylinder stands on the origin and is 4 high, so its middle is at z = 2, with a default
    // radius of 0.5 to the sides.
    EXPECT_EQ(mesh.m_header.m_vCenter, CVector3(0, 0, 2));
    EXPECT_EQ(mesh.m_header.m_vHalfExtents, CVector3(0.5f, 0.5f, 2));
    // The radius is half the diagonal of the box, the root of 0.25 + 0.25 + 4, and not the
    // distance to the cylinder's rim, which would be the root of 4.25.
    EXPECT_FLOAT_EQ(mesh.m_header.m_fRadius, std::sqrt(4.5f));
    for (const GeometryFormat::SMeshVertex& v : mesh.m_aVertices)
    {
        // The weight belongs to the first bone of the palette and falls evenly with height: 1 at
        // the foot, 0.75 on the ring at z = 1 and 0 at the top.
        EXPECT_FLOAT_EQ(v.m_fWeight, 1.0f - v.m_vPosition.z / 4.0f);
        EXPECT_EQ(v.m_anBones[1], 1);
    }
    // Rest positions are relative to the parent, bind positions in the model's space.
    ASSERT_EQ(mesh.m_aNodes.size(), 3u);
    // Weapon names no parent and so hangs from node 0.
    EXPECT_EQ(mesh.m_aNodes[1].m_nParent, 0);
    // Element 14 is the z part of the matrix's translation. Tip lies 2 above Weapon, which lies 1
    // above the root, so its rest value is 2 and its bind value 1 + 2 = 3.
    EXPECT_FLOAT_EQ(mesh.m_aNodes[2].m_afRest[14], 2.0f);
    EXPECT_FLOAT_EQ(mesh.m_aNodes[2].m_afBind[14], 3.0f);
}

TEST(GeometryWriter, KeyListsSpreadOverTheKeys)
{
    SClipBuild clip;
    std::string sError;
    ASSERT_TRUE(
        Clip("Length = 2\n"
             "Track\n{\nNode = \"Bip01\"\nKeys = 5\nTranslation = \"0; 0; 0\", \"4; 0; 8\"\nAngle = 90\n}\n"
             "Track\n{\nNode = \"Weapon\"\nLayer = 3\nAngle = 0, 90, 180\nAxis = 1; 0; 0\n}\n",
             clip, sError))
        << sError;
    EXPECT_FLOAT_EQ(clip.m_fLength, 2.0f);
    ASSERT_EQ(clip.m_aTracks.size(), 2u);
    const SClipBuildTrack& root = clip.m_aTracks[0];
    ASSERT_EQ(root.m_aKeys.size(), 5u);
    // Two values are the ends of a straight run over all keys. Key 1 of 0 to 4 is a quarter of the
    // way from (0, 0, 0) to (4, 0, 8), which gives (1, 0, 2), and the last key meets the end value
    // exactly.
    EXPECT_EQ(root.m_aKeys[1].m_vTranslation, CVector3(1, 0, 2));
    EXPECT_EQ(root.m_aKeys[4].m_vTranslation, CVector3(4, 0, 8));
    // One angle for every key: a quarter turn about z.
    EXPECT_NEAR(root.m_aKeys[3].m_afRotation[2], std::sqrt(0.5f), 1e-6f);
    // A quaternion holds half the angle, so 90 degrees gives sin 45 in z and cos 45 in w, which is
    // stored last.
    EXPECT_NEAR(root.m_aKeys[3].m_afRotation[3], std::sqrt(0.5f), 1e-6f);
    // Three angles give three keys, one each.
    const SClipBuildTrack& weapon = clip.m_aTracks[1];
    EXPECT_EQ(weapon.m_nLayer, 3);
    ASSERT_EQ(weapon.m_aKeys.size(), 3u);
    // Half of 180 degrees is 90, and its sine puts the whole rotation into x, the axis the track
    // names.
    EXPECT_NEAR(weapon.m_aKeys[2].m_afRotation[0], 1.0f, 1e-6f);

    std::vector<uint8_t> anEntry;
    // Each name takes a 4-byte length and its letters without a closing zero, 5 for Bip01 and 6
    // for Weapon. A key takes 28 bytes, four rotation and three translation floats. The entry is
    // therefore 12 + 161 + 106 = 279 bytes long.
    WriteClip(clip, anEntry);
    // Header, then per track: name, two ints, key count and the keys.
    EXPECT_EQ(anEntry.size(), 12u + (4 + 5 + 12 + 5 * 28) + (4 + 6 + 12 + 3 * 28));
}

TEST(GeometryWriter, RefusedDescriptions)
{
    struct SCase
    {
        const char* m_pText;
        const char* m_pError;
    };
    // The last two cases differ: Clip is a known kind that the mesh reader cannot use, while Model
    // is no kind at all, and each has its own message.
    const SCase aMeshes[] = {
        {"Kind = Mesh\nPart { Shape = sphere }\n", "Shape must be box, cylinder or roof"},
        {"Kind = Mesh\nPart\n{\nShape = cylinder\nSides = 2\n}\n",
         "cylinder Sides must be 3 to 64 and Rings 1 to 64"},
        {"Kind = Mesh\nContour { Outline = \"0; 0\", \"1; 0\" }\n",
         "a Contour needs an Outline of three points or more"},
        {"Kind = Clip\n", "not a mesh"},
        {"Kind = Model\n", "Kind must be Mesh or Clip"},
    };
    for (const SCase& c : aMeshes)
    {
        SMeshBuild mesh;
        std::string sError;
        EXPECT_FALSE(Mesh(c.m_pText, mesh, sError)) << c.m_pText;
        // A mesh error is only searched for the expected words, since the message may hold more
        // around them; the clip errors below must match as a whole.
        EXPECT_NE(sError.find(c.m_pError), std::string::npos) << sError;
    }
    // In the last case three angles are neither one, two nor the 4 that Keys asks for. Without
    // Keys the same list would be accepted and set the number of keys itself.
    const SCase aClips[] = {
        {"Track { Keys = 0 }\n", "Keys must be 1 to 1000"},
        {"Track { Layer = 4 }\n", "Layer must be 0 to 3"},
        {"Track { Layer = -1 }\n", "Layer must be 0 to 3"},
        {"Track\n{\nKeys = 4\nAngle = 1, 2, 3\n}\n", "a value list must hold one, two or Keys values"},
    };
    for (const SCase& c : aClips)
    {
        SClipBuild clip;
        std::string sError;
        EXPECT_FALSE(Clip(c.m_pText, clip, sError)) << c.m_pText;
        EXPECT_EQ(sError, c.m_pError);
    }
}

TEST(GeometryWriter, FootprintBlockCountsItsPolygons)
{
    // The block starts empty, so the first polygon also has to create the leading count, which the
    // second then raises to 2.
    std::vector<uint8_t> anBlock;
    AppendFootprintPolygon(anBlock, {{0, 0}, {1, 0}, {1, 1}});
    AppendFootprintPolygon(anBlock, {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    // A point is 8 bytes and a record has two words in front, so the block is 4 + 32 + 40 = 76
    // bytes long.
    ASSERT_EQ(anBlock.size(), 4u + (8 + 3 * 8) + (8 + 4 * 8));
    uint32_t anWords[3];
    std::memcpy(anWords, anBlock.data(), sizeof(anWords));
    EXPECT_EQ(anWords[0], 2u);
    // The record's size word does not count itself: it covers the point count and three points, 4
    // + 24 = 28 bytes.
    EXPECT_EQ(anWords[1], 4u + 3 * 8); // the rest of the first polygon's record
    EXPECT_EQ(anWords[2], 3u);
}

TEST(GeometryWriter, BoundsRecordsCarryTheEntrySizesAndTheBindPoseBox)
{
    CTempFolder temp;
    temp.Write("Sources/Box.txt", "Kind = Mesh\nNode { Name = \"Bip01\" }\n"
                                  "Part\n{\nShape = box\nCenter = 0; 0; 1\nSize = 1; 2; 1\n}\n");
    temp.Write("Sources/Idle.txt", "Kind = Clip\nTrack { Node = \"Bip01\" }\n");
    // Mesh and Clip name the descriptions to build from, while MeshName and ClipName are the names
    // written to the record. They are in mixed case here because the file must hold them in lower
    // case.
    temp.Write("Manifest.txt",
               "Bounds { Record { Mesh = \"Sources/Box.txt\"  MeshName = \"Data\\Geometry\\Box.geo\""
               "  Clip = \"Sources/Idle.txt\"  ClipName = \"Idle.ANM\" } }\n");
    CTextTree manifest;
    ASSERT_TRUE(manifest.Load((temp / "Manifest.txt").c_str(), CTextTree::ttREAD)) << manifest.GetLastError();
    std::vector<uint8_t> anFile;
    std::string sError;
    ASSERT_TRUE(MakeBoundsFile(*manifest.GetChild("Bounds"), temp.Path(), anFile, sError)) << sError;

    // The entries are built separately to learn their true sizes, which the record must repeat
    // exactly.
    std::vector<uint8_t> anMesh;
    std::vector<uint8_t> anClip;
    ASSERT_TRUE(MakeGeometryEntry(temp / "Sources/Box.txt", anMesh, sError)) << sError;
    ASSERT_TRUE(MakeGeometryEntry(temp / "Sources/Idle.txt", anClip, sError)) << sError;
    std::vector<uint8_t> anExpected;
    GeometryFormat::AppendU32(anExpected, 1);
    // Center 0; 0; 1 and the half lengths 1; 2; 1 give x from -1 to 1, y from -2 to 2 and z from 0
    // to 2.
    const float afBox[6] = {-1, -2, 0, 1, 2, 2};
    GeometryFormat::AppendBoundsRecord(anExpected, "data\\geometry\\box.geo", "idle.anm",
                                       int32_t(anMesh.size()), int32_t(anClip.size()), afBox);
    // The whole file is compared, so a wrong order of fields or any extra byte fails as well.
    EXPECT_EQ(anFile, anExpected);

    // A description path that leaves the source folder is refused.
    temp.Write("Bad.txt", "Bounds { Record { Mesh = \"../Box.txt\"  Clip = \"Sources/Idle.txt\" } }\n");
    // The text itself must load without error, so that the refusal that follows can only come from
    // the path.
    ASSERT_TRUE(manifest.Load((temp / "Bad.txt").c_str(), CTextTree::ttREAD));
    EXPECT_FALSE(MakeBoundsFile(*manifest.GetChild("Bounds"), temp.Path(), anFile, sError));
}
