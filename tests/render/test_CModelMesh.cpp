// Mesh entries: what the reader makes of a valid entry, and that every damaged entry is refused
// without a read outside it (the bytes are copied into exactly sized blocks so that the sanitizer
// sees any overrun).

#include "GeometryFixture.h"
#include "TextureFixtures.h"
#include "core/CResourcePack.h"
#include "platform/TempFolder.h"
#include "render/CModelMesh.h"

#include <gtest/gtest.h>

// Builds model entries as byte blocks in memory, feeds them to CModelMesh and checks the parsed
// tables or the exact load error. The shared mesh fixture is a small valid entry; tests read it
// whole, cut it short, or overwrite a field found by name and expect the reader to name the fault.
// A refused read must also leave the mesh empty, which the counts checked afterwards show. Other
// tests pin the size limits, the packed string cursor and the bump texture naming. The last one
// loads through a resource pack and a running texture wrapper, so it depends on files written to
// temporary folders first.
TEST(CModelMesh, ReadsPartsRebasedIndicesNodesAndContours)
{
    const SGeometryFixture fixture = MakeMeshFixture();
    CModelMesh mesh;
    ASSERT_TRUE(ReadExact(mesh, fixture.m_anData)) << mesh.GetLoadError();
    EXPECT_EQ(mesh.GetEntrySize(), fixture.m_anData.size());
    EXPECT_EQ(mesh.GetVertexCount(), 6);

    const std::vector<SMeshPart>& parts = mesh.GetParts();
    ASSERT_EQ(parts.size(), 3u);
    // The empty middle part adds nothing: the last part starts where it does.
    EXPECT_EQ(parts[1].m_nFirstVertex, 3);
    EXPECT_EQ(parts[1].m_nFirstIndex, 3);
    EXPECT_EQ(parts[2].m_nFirstVertex, 3);
    EXPECT_EQ(parts[2].m_nFirstIndex, 3);
    // The palette lists node indices for this part alone. Vertices name bones by position in this
    // list, not by node, so a bone byte of 2 is already out of range here.
    EXPECT_EQ(parts[2].m_anPalette, (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(parts[0].m_strTexture, "Units\\Knight.tga");
    // Indices are local in the file and rebased by the part's first vertex.
    EXPECT_EQ(mesh.GetIndices(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    // Some part with team colour, some without.
    EXPECT_EQ(mesh.GetHeader().m_dwFlags,
              GeometryFormat::MESH_HAS_PLAIN_PARTS | GeometryFormat::MESH_HAS_TEAM_PARTS);

    ASSERT_EQ(mesh.GetNodeCount(), 2);
    const SMeshNode& weapon = mesh.GetNodes()[1];
    EXPECT_EQ(weapon.m_nParent, 0);
    // Bone names match without regard to case.
    EXPECT_EQ(weapon.m_nBoneId, 26);
    EXPECT_EQ(mesh.GetNodes()[0].m_nBoneId, 0);
    // The lookup ignores case as well and returns the position in the node table, 1, not the bone
    // id 26.
    EXPECT_EQ(mesh.FindNode("WEAPON"), 1);
    // The stored row-vector translation becomes the fourth column.
    EXPECT_FLOAT_EQ(weapon.m_mRest.m[2][3], 1.0f);
    // The rest matrix is also kept split into translation and rotation. This node is only moved,
    // so its quaternion is the identity, with w equal to 1.
    EXPECT_FLOAT_EQ(weapon.m_vRestTranslation.z, 1.0f);
    EXPECT_FLOAT_EQ(weapon.m_qRestRotation.w, 1.0f);

    EXPECT_EQ(mesh.GetFootprintSize(), 4 + 8 + 32);
    EXPECT_EQ(mesh.GetContourVertexCount(), 3);
    EXPECT_EQ(mesh.GetOutlinePointCount(), 7);
    // The stored order is kept: 3 comes before 0, so the reader must not sort the marked points.
    EXPECT_EQ(mesh.GetMarkedPoints(), (std::vector<uint16_t>{3, 0}));
    ASSERT_EQ(mesh.GetContourRecordCount(), 2);
    // A parent of -1 marks an outer contour; an inner one holds the index of its outer record,
    // here 0.
    EXPECT_EQ(mesh.GetContours()[0].m_nParent, -1);
    EXPECT_EQ(mesh.GetContours()[1].m_nParent, 0);
    EXPECT_EQ(mesh.GetContours()[1].m_nFirstOutlinePoint, 4);
}

TEST(CModelMesh, RefusesAClipEntry)
{
    CModelMesh mesh;
    EXPECT_FALSE(ReadExact(mesh, MakeClipFixture().m_anData));
    EXPECT_STREQ(mesh.GetLoadError(), "not a mesh entry");
    // Nothing of the foreign entry may show in the mesh after the refusal.
    EXPECT_EQ(mesh.GetVertexCount(), 0);
}

TEST(CModelMesh, RefusesEveryTruncation)
{
    const SGeometryFixture fixture = MakeMeshFixture();
    // Starts with an empty block and stops one byte short of the full entry, so even the last
    // field of the format is required and no shorter prefix passes as complete.
    for (size_t n = 0; n < fixture.m_anData.size(); ++n)
    {
        CModelMesh mesh;
        const std::vector<uint8_t> cut(fixture.m_anData.begin(), fixture.m_anData.begin() + ptrdiff_t(n));
        EXPECT_FALSE(ReadExact(mesh, cut)) << "cut at " << n;
        // Late cuts fall behind the node table, yet the count must still be 0: nodes already
        // parsed may not remain after a failure further on.
        EXPECT_EQ(mesh.GetNodeCount(), 0) << "cut at " << n;
    }
}

TEST(CModelMesh, RefusesDamagedFields)
{
    // One row overwrites a single named field with the low m_nBytes bytes of the value; the width
    // must match the stored field, or its neighbour would be damaged too.
    struct SCase
    {
        const char* m_pField;
        uint32_t m_nValue;
        size_t m_nBytes;
        const char* m_pError;
    };
    // Many values sit just past the limit: part 0 has 3 vertices, so index 3 fails, and part 2
    // starts at vertex 3, so 4 vertices would need 7 of 6. Huge counts guard against size
    // arithmetic that wraps: 0x40000000 times 4 is 0 in 32 bits. The messages also fix the order
    // of checks: 23 palette entries fit the remaining bytes and hit the bone limit, while
    // 0x7FFFFFFF is reported as running past the end first.
    const SCase aCases[] = {
        {"version", 0x20030304, 4, "not a mesh entry"},
        {"vertexCount", 0xFFFFFFFF, 4, "vertices run past the end of the entry"},
        {"indexCount", 0x7FFFFFFF, 4, "indices run past the end of the entry"},
        {"index0", 3, 2, "index outside the part's vertices"},
        {"partCount", 0x40000000, 4, "parts run past the end of the entry"},
        {"part2.vertexCount", 4, 4, "part vertices run past the mesh's vertices"},
        {"part2.indexCount", 4, 4, "part indices run past the mesh's indices"},
        {"part2.paletteCount", 23, 4, "part uses more than 22 bones"},
        {"part2.paletteCount", 0x7FFFFFFF, 4, "part palette runs past the end of the entry"},
        {"part2.palette1", 2, 2, "palette names a node the mesh does not have"},
        // Palette entry 2 of a two-entry palette.
        {"vertex5.bone1", 2, 1, "vertex bone outside the part's palette"},
        {"nodeCount", 0, 4, "no skeleton nodes"},
        {"nodeCount", 0x01000000, 4, "nodes run past the end of the entry"},
        {"node0.parent", 0, 4, "node parent is not an earlier node"},
        {"node1.parent", 1, 4, "node parent is not an earlier node"},
        {"node1.parent", 7, 4, "node parent is not an earlier node"},
        {"node1.parent", 0xFFFFFFFF, 4, "node parent is not an earlier node"},
        {"footprintSize", 0x10000000, 4, "footprint runs past the end of the entry"},
        {"footprint.polygonCount", 2, 4, "footprint polygon does not fit the footprint"},
        {"footprint.polygonCount", 0xFFFFFFFF, 4, "footprint polygon count does not fit the footprint"},
        {"footprint.recordBytes", 99, 4, "footprint polygon does not fit the footprint"},
        {"surfaceCount", 0x20000000, 4, "surface vertices run past the end of the entry"},
        {"outlineCount", 0x20000000, 4, "outline points run past the end of the entry"},
        {"markedCount", 0x20000000, 4, "marked points run past the end of the entry"},
        {"marked0", 7, 2, "marked point outside the outline points"},
        {"contourCount", 3, 4, "contour records run past the end of the entry"},
        {"contour1.parent", 1, 2, "inner contour's parent is not an outer contour"},
        {"contour1.parent", 5, 2, "inner contour's parent is not an outer contour"},
        {"contour1.parent", 0xFFFE, 2, "inner contour's parent is not an outer contour"},
        {"contour1.firstOutline", 8, 2, "contour outline range outside the outline points"},
        {"contour0.firstOutline", 5, 2, "contour outline range outside the outline points"},
        {"contour1.firstSurface", 4, 2, "contour surface range outside the surface vertices"},
    };
    const SGeometryFixture fixture = MakeMeshFixture();
    for (const SCase& c : aCases)
    {
        CModelMesh mesh;
        // The patch is applied to a fresh copy, so the fixture stays intact and each row carries
        // only its own damage.
        EXPECT_FALSE(ReadExact(mesh, fixture.With(c.m_pField, c.m_nValue, c.m_nBytes)))
            << c.m_pField << " = " << c.m_nValue;
        EXPECT_STREQ(mesh.GetLoadError(), c.m_pError) << c.m_pField << " = " << c.m_nValue;
        // Holds even for the contour rows, whose fault is found long after the parts were read.
        EXPECT_EQ(mesh.GetPartCount(), 0);
    }
}

TEST(CModelMesh, AStringLongerThanTheEntryReadsEmptyAndTheReadGoesOn)
{
    // The texture's length is taken for nothing: the position stays behind it, so the name's bytes
    // are read as the palette count ("b.tg" as a number) and the entry is refused at that count.
    const SGeometryFixture fixture = MakeMeshFixture();
    CModelMesh mesh;
    EXPECT_FALSE(ReadExact(mesh, fixture.With("part2.textureLength", 0xFFFFFF00)));

    // Three bytes cannot hold the 4-byte length that precedes a string.
    GeometryFormat::SGeometryCursor cursor(fixture.m_anData.data(), 3);
    EXPECT_TRUE(cursor.ReadPackedString().empty());
    EXPECT_EQ(cursor.m_nPos, 0u); // fewer than 4 bytes: nothing consumed
    // The length claims 9 characters but only 2 follow.
    const uint8_t anLong[6] = {9, 0, 0, 0, 'a', 'b'};
    GeometryFormat::SGeometryCursor cursorLong(anLong, 6);
    EXPECT_TRUE(cursorLong.ReadPackedString().empty());
    EXPECT_EQ(cursorLong.m_nPos, 4u);
    // An oversized length does not set the failure flag, so a caller cannot tell it from a string
    // that really is empty.
    EXPECT_FALSE(cursorLong.m_bFailed);
}

TEST(CModelMesh, VertexAndIndexLimitsOfTheSharedBuffers)
{
    using namespace GeometryFormat;
    // Counts only: V vertices of zeros and I indices of zero, no parts, one root node.
    auto make = [](uint32_t nVertices, uint32_t nIndices)
    {
        // The fields must be appended in the reader's order, since nothing in the entry says where
        // a table starts.
        std::vector<uint8_t> d;
        SMeshHeader header{};
        header.m_dwVersion = MESH_VERSION;
        AppendBytes(d, &header, sizeof(header));
        AppendU32(d, nVertices);
        // Growing the vector fills the new bytes with zeros, which serve as the vertices.
        d.resize(d.size() + size_t(nVertices) * MESH_VERTEX_BYTES);
        AppendU32(d, nIndices);
        d.resize(d.size() + size_t(nIndices) * MESH_INDEX_BYTES);
        AppendU32(d, 0); // parts
        // One node is the minimum, because an entry without nodes is refused for that reason
        // instead.
        AppendU32(d, 1);
        AppendString(d, "Bip01");
        AppendI32(d, -1);
        AppendTranslation(d, 0, 0, 0);
        AppendTranslation(d, 0, 0, 0);
        for (int i = 0; i < 6; ++i)
            AppendU32(d, 0); // footprint, surface, outline, marked, contours
        return d;
    };
    // The same mesh takes all three reads, so each must replace the result and error of the one
    // before.
    CModelMesh mesh;
    // Both limits are inclusive: the largest accepted counts are tried together, then each is
    // exceeded by one on its own.
    EXPECT_TRUE(ReadExact(mesh, make(65535, 65536))) << mesh.GetLoadError();
    EXPECT_FALSE(ReadExact(mesh, make(65536, 0)));
    EXPECT_STREQ(mesh.GetLoadError(), "more than 65,535 vertices");
    EXPECT_FALSE(ReadExact(mesh, make(3, 65537)));
    EXPECT_STREQ(mesh.GetLoadError(), "more than 65,536 indices");
}

TEST(CModelMesh, TwentyTwoBonesPerPartAtMost)
{
    const SGeometryFixture fixture = MakeMeshFixture();
    // 22 palette entries fit the vertex program's registers; the fixture's own two are the first.
    for (uint32_t nBones : {22u, 23u})
    {
        std::vector<uint8_t> anEntry = fixture.m_anData;
        const size_t nPalette = fixture.At("part2.paletteCount");
        std::memcpy(anEntry.data() + nPalette, &nBones, 4);
        // Two bytes for each added entry: 40 for 22 bones, 42 for 23. Zeros name node 0, which
        // exists, so repeated nodes are accepted and only the count can cause a refusal.
        std::vector<uint8_t> anMore((nBones - 2) * 2, 0);
        // Skips the 4-byte count and the two existing 2-byte entries. Inserting moves the rest of
        // the entry back, so it stays well formed.
        anEntry.insert(anEntry.begin() + ptrdiff_t(nPalette + 4 + 4), anMore.begin(), anMore.end());
        CModelMesh mesh;
        EXPECT_EQ(ReadExact(mesh, anEntry), nBones == 22) << mesh.GetLoadError();
    }
}

// The suffix goes before the extension, and a dot counts as one only after the last backslash: the
// dot in "Old.Art\Wall" belongs to the folder, so the suffix goes at the end.
TEST(CModelMesh, BumpTextureNames)
{
    struct SCase
    {
        const char* m_pTexture;
        const char* m_pBump;
    };
    const SCase aCases[] = {
        {"Units\\Knight.tga", "Units\\Knight_bump.tga"},
        {"c:\\Art\\Wall.dds", "c:\\Art\\Wall_bump.dds"},
        {"Old.Art\\Wall", "Old.Art\\Wall_bump"},
        {"Plain", "Plain_bump"},
        {"", "_bump"},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(CModelMesh::GetBumpTextureName(c.m_pTexture), c.m_pBump) << c.m_pTexture;
}

TEST(CModelMesh, PartsLoadTheirTexturesAndBumpTexturesBesideThem)
{
    // "Units\Knight.tga" has a bump texture beside it; "b.tga" (part 2) and the empty name (part 1)
    // are missing.
    TextureFixtures::CTextureApp app;
    app.Write("default.tga", TextureFixtures::MakeSolidTga(2, 2, 32, 0xFFFF00FFu));
    app.Write("Units\\Knight.tga", TextureFixtures::MakeSolidTga(4, 4, 32, 0xFFFF0000u));
    app.Write("Units\\Knight_bump.tga", TextureFixtures::MakeSolidTga(4, 4, 32, 0xFF8080FFu));
    D3DWrapper* pWrapper = app.Start();
    const SGeometryFixture fixture = MakeMeshFixture();
    CTempFolder geometry;
    // Building the string from a range keeps the zero bytes, where a C string would end at the
    // first.
    geometry.Write("fixture.geo", std::string(fixture.m_anData.begin(), fixture.m_anData.end()));
    CResourcePack pack;
    // The pack file does not exist, so the entry has to come from the loose file in the folder.
    pack.Open((geometry / "missing.res").c_str(), nullptr, geometry.Path().c_str());
    // Asking for a missing file yields the default texture; its pointer is what the parts are
    // compared with, so this reference is held until the loop is done.
    IDirect3DTexture9* pDefault = pWrapper->LoadTexture("missing.tga");
    ASSERT_NE(pDefault, nullptr);

    for (bool bBump : {false, true})
    {
        // The mesh is given up through Release, so it has to be created on the heap.
        CModelMesh* pMesh = new CModelMesh;
        ASSERT_TRUE(pMesh->Load("fixture.geo", pack, bBump, true)) << pMesh->GetLoadError();
        // Compared for equality, so any further flag would fail the test.
        EXPECT_EQ(pMesh->GetFlags(), uint32_t(CModelMesh::MESH_PRIVATE | CModelMesh::MESH_LOADED));
        const std::vector<SMeshPart>& parts = pMesh->GetParts();
        // A missing texture is the default texture; a missing bump texture is none.
        ASSERT_NE(parts[0].m_pTexture, nullptr);
        EXPECT_NE(parts[0].m_pTexture, pDefault);
        EXPECT_EQ(parts[1].m_pTexture, pDefault);
        EXPECT_EQ(parts[2].m_pTexture, pDefault);
        EXPECT_EQ(parts[2].m_pBumpTexture, nullptr);
        if (bBump)
        {
            ASSERT_NE(parts[0].m_pBumpTexture, nullptr);
            EXPECT_NE(parts[0].m_pBumpTexture, pDefault);
            EXPECT_NE(parts[0].m_pBumpTexture, parts[0].m_pTexture);
        }
        else
        {
            EXPECT_EQ(parts[0].m_pBumpTexture, nullptr);
        }
        pMesh->Release();
    }
    pDefault->Release();

    CModelMesh* pMissing = new CModelMesh;
    EXPECT_FALSE(pMissing->Load("nothing.geo", pack, false, true));
    EXPECT_STREQ(pMissing->GetLoadError(), "no such entry");
    // A mesh whose load failed still has to be released by its creator.
    pMissing->Release();
}
