#pragma once

// Small mesh and clip entries written field by field, with the offset of every field a test may
// want to damage. The mesh has three parts (the middle one empty), two nodes, a footprint of one
// square and an outer and an inner contour.

#include "render/GeometryFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

struct SGeometryFixture
{
    std::vector<uint8_t> m_anData;
    std::map<std::string, size_t> m_offsets;

    void Mark(const char* pField) { m_offsets[pField] = m_anData.size(); }
    size_t At(const std::string& sField) const { return m_offsets.at(sField); }

    // Overwrites nBytes (1, 2 or 4) of the field with the low bytes of nValue.
    std::vector<uint8_t> With(const std::string& sField, uint32_t nValue, size_t nBytes = 4) const
    {
        std::vector<uint8_t> copy = m_anData;
        std::memcpy(copy.data() + At(sField), &nValue, nBytes);
        return copy;
    }
};

// Reads the entry from a heap block of exactly its size (a fresh vector's copy), so that the
// sanitizer sees any read past its end.
template <class TReader>
bool ReadExact(TReader& reader, const std::vector<uint8_t>& anEntry)
{
    const std::vector<uint8_t> anCopy(anEntry);
    return reader.ReadEntry(anCopy.data(), uint32_t(anCopy.size()));
}

inline GeometryFormat::SMeshVertex MakeFixtureVertex(float x, float y, float z, float fWeight, uint8_t nBone0,
                                                     uint8_t nBone1)
{
    GeometryFormat::SMeshVertex v{};
    v.m_vPosition = CVector3(x, y, z);
    v.m_fWeight = fWeight;
    v.m_anBones[0] = nBone0;
    v.m_anBones[1] = nBone1;
    v.m_vNormal = CVector3(0, 0, 1);
    return v;
}

inline void AppendTranslation(std::vector<uint8_t>& out, float x, float y, float z)
{
    const float af[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    GeometryFormat::AppendBytes(out, af, sizeof(af));
}

// The two nodes every test skeleton starts with: "Bip01" at the origin and "Weapon" one unit above
// it (bind and rest pose alike).
inline void AppendTwoBoneNodes(std::vector<uint8_t>& out)
{
    GeometryFormat::AppendString(out, "Bip01");
    GeometryFormat::AppendI32(out, -1);
    AppendTranslation(out, 0, 0, 0);
    AppendTranslation(out, 0, 0, 0);
    GeometryFormat::AppendString(out, "Weapon");
    GeometryFormat::AppendI32(out, 0);
    AppendTranslation(out, 0, 0, 1);
    AppendTranslation(out, 0, 0, 1);
}

inline SGeometryFixture MakeMeshFixture()
{
    using namespace GeometryFormat;
    SGeometryFixture f;
    std::vector<uint8_t>& d = f.m_anData;
    SMeshHeader header{};
    header.m_dwVersion = MESH_VERSION;
    header.m_fRadius = 2.0f;
    header.m_vCenter = CVector3(0, 0, 1);
    header.m_vHalfExtents = CVector3(1, 2, 3);
    f.Mark("version");
    AppendBytes(d, &header, sizeof(header));

    f.Mark("vertexCount");
    AppendU32(d, 6);
    // Part 0: rigid triangle; part 2: a triangle graded between palette entries 0 and 1.
    const SMeshVertex aVertices[6] = {
        MakeFixtureVertex(0, 0, 0, 1, 0, 0),    MakeFixtureVertex(1, 0, 0, 1, 0, 0),
        MakeFixtureVertex(0, 1, 0, 1, 0, 0),    MakeFixtureVertex(0, 0, 0, 1, 0, 1),
        MakeFixtureVertex(1, 0, 1, 0.5f, 0, 1), MakeFixtureVertex(0, 1, 2, 0, 0, 1),
    };
    for (int i = 0; i < 6; ++i)
    {
        if (i == 5)
            f.m_offsets["vertex5.bone1"] = d.size() + offsetof(SMeshVertex, m_anBones) + 1;
        AppendBytes(d, &aVertices[i], sizeof(SMeshVertex));
    }
    f.Mark("indexCount");
    AppendU32(d, 6);
    f.Mark("index0");
    for (uint16_t n : {0, 1, 2, 0, 1, 2})
        AppendU16(d, n);

    f.Mark("partCount");
    AppendU32(d, 3);
    AppendU32(d, 0); // part 0: flags, 3 vertices, 3 indices, texture, palette [0]
    AppendU32(d, 3);
    AppendU32(d, 3);
    AppendString(d, "Units\\Knight.tga");
    AppendU32(d, 1);
    AppendU16(d, 0);
    AppendU32(d, PART_ALPHA_TESTED); // part 1: nothing at all
    AppendU32(d, 0);
    AppendU32(d, 0);
    AppendString(d, "");
    AppendU32(d, 0);
    AppendU32(d, PART_TEAM_COLOUR); // part 2
    f.Mark("part2.vertexCount");
    AppendU32(d, 3);
    f.Mark("part2.indexCount");
    AppendU32(d, 3);
    f.Mark("part2.textureLength");
    AppendString(d, "b.tga");
    f.Mark("part2.paletteCount");
    AppendU32(d, 2);
    AppendU16(d, 0);
    f.Mark("part2.palette1");
    AppendU16(d, 1);

    f.Mark("nodeCount");
    AppendU32(d, 2);
    AppendString(d, "Bip01");
    f.Mark("node0.parent");
    AppendI32(d, -1);
    AppendTranslation(d, 0, 0, 0);
    AppendTranslation(d, 0, 0, 0);
    AppendString(d, "weapon");
    f.Mark("node1.parent");
    AppendI32(d, 0);
    AppendTranslation(d, 0, 0, 1);
    AppendTranslation(d, 0, 0, 1);

    f.Mark("footprintSize");
    AppendU32(d, 4 + 8 + 4 * 8);
    f.Mark("footprint.polygonCount");
    AppendU32(d, 1);
    f.Mark("footprint.recordBytes");
    AppendU32(d, 4 + 4 * 8);
    AppendU32(d, 4);
    for (float fPoint : {-1.f, -1.f, 1.f, -1.f, 1.f, 1.f, -1.f, 1.f})
        AppendFloat(d, fPoint);

    f.Mark("surfaceCount");
    AppendU32(d, 3);
    for (float fValue : {-1.f, -1.f, 3.f, 1.f, -1.f, 3.f, 1.f, 1.f, 3.f})
        AppendFloat(d, fValue);
    f.Mark("outlineCount");
    AppendU32(d, 7);
    for (float fValue : {-1.f, -1.f, 1.f, -1.f, 1.f, 1.f, -1.f, 1.f, 0.f, 0.f, 0.5f, 0.f, 0.f, 0.5f})
        AppendFloat(d, fValue);
    f.Mark("markedCount");
    AppendU32(d, 2);
    f.Mark("marked0");
    AppendU16(d, 3);
    AppendU16(d, 0);
    f.Mark("contourCount");
    AppendU32(d, 2);
    f.Mark("contour0.parent");
    AppendU16(d, uint16_t(-1));
    f.Mark("contour0.firstOutline");
    AppendU16(d, 0);
    AppendU16(d, 0);
    f.Mark("contour1.parent");
    AppendU16(d, 0);
    f.Mark("contour1.firstOutline");
    AppendU16(d, 4);
    f.Mark("contour1.firstSurface");
    AppendU16(d, 3);
    return f;
}

// A clip of 1 s: "Bip01" on layer 0 with two keys, "Weapon" on layer 3 with one.
inline SGeometryFixture MakeClipFixture()
{
    using namespace GeometryFormat;
    SGeometryFixture f;
    std::vector<uint8_t>& d = f.m_anData;
    f.Mark("version");
    AppendU32(d, ANIMATION_VERSION);
    f.Mark("length");
    AppendFloat(d, 1.0f);
    f.Mark("trackCount");
    AppendU32(d, 2);
    const SAnimationKey key{{0, 0, 0, 1}, CVector3(0, 0, 1)};
    AppendString(d, "Bip01");
    AppendI32(d, 7);
    f.Mark("track0.layer");
    AppendI32(d, 0);
    f.Mark("track0.keyCount");
    AppendI32(d, 2);
    SAnimationKey moved = key;
    moved.m_vTranslation = CVector3(2, 0, 0);
    AppendBytes(d, &key, sizeof(key));
    AppendBytes(d, &moved, sizeof(moved));
    f.Mark("track1.nameLength");
    AppendString(d, "Weapon");
    AppendI32(d, 0);
    f.Mark("track1.layer");
    AppendI32(d, 3);
    f.Mark("track1.keyCount");
    AppendI32(d, 1);
    AppendBytes(d, &key, sizeof(key));
    return f;
}
