#pragma once

// The byte layout of the geometry pack's entries, in one place for the readers (CModelMesh,
// CModelAnimation, CBoundsFile) and the data tool's writer. Everything is little-endian; floats are
// 32-bit IEEE; strings are a 32-bit length and that many bytes without a terminator.
//
// Mesh entry:
//   0    u32   version, MESH_VERSION
//   4    u32   flags (the reader sets bits 1 and 2 from the parts' flags)
//   8    4 x u32 words kept and never interpreted
//   24   f32   radius (level-of-detail distances)
//   28   3 f32 centre of the bounding box
//   40   3 f32 half extents of the bounding box
//   52   f32   base offset: height of the model's base above its owner's position
//   56   u32   vertex count V, then V x 40-byte vertices (SMeshVertex)
//   then without gaps:
//        u32 I, I x u16 indices (a triangle list, local to each part)
//        u32 P, per part: u32 flags, u32 vertex count, u32 index count, string texture,
//                         u32 palette count K, K x u16 node indices
//        u32 N, per node: string name, i32 parent, 16 f32 bind matrix, 16 f32 rest matrix
//                         (both row by row, row-vector convention, translation in 12..14)
//        u32 F, F bytes footprint data (u32 polygon count; per polygon u32 byte size of the rest
//                         of its record = 4 + 8 x points, u32 point count, points as 2 f32)
//        u32 S, S x 3 f32 surface vertices
//        u32 O, O x 2 f32 outline points
//        u32 M, M x u16 marked outline point indices
//        u32 C, C x 6-byte contour records (SContourRecord)
//
// Clip entry:
//   0    u32   version, ANIMATION_VERSION
//   4    f32   length in seconds
//   8    u32   track count T, then per track: string node name, i32 kept and never read,
//              i32 blend layer 0..3, i32 key count K, K x 28-byte keys (SAnimationKey)
//
// "Bounds.bin" (cached animation boxes):
//   0    u32   record count, then per record: string mesh name, string clip name, i32 mesh entry
//              size, i32 clip entry size, 6 f32 box (minimum x, y, z, maximum x, y, z)
//
// Entries are outside input. The readers check every count times its size against the bytes left
// before anything is taken, so a damaged entry is refused and never read past its end.

#include "core/CResourcePack.h"
#include "core/CStr.h"
#include "core/CVector3.h"
#include "core/Math.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace GeometryFormat
{

constexpr uint32_t MESH_VERSION = 0x20030303u;
constexpr uint32_t ANIMATION_VERSION = 0x20030520u;

constexpr uint32_t MESH_HEADER_BYTES = 56;
constexpr uint32_t MESH_VERTEX_BYTES = 40;
constexpr uint32_t MESH_INDEX_BYTES = 2;
constexpr uint32_t MESH_NODE_MATRIX_FLOATS = 16;
constexpr uint32_t SURFACE_VERTEX_BYTES = 12;
constexpr uint32_t OUTLINE_POINT_BYTES = 8;
constexpr uint32_t MARKED_POINT_BYTES = 2;
constexpr uint32_t CONTOUR_RECORD_BYTES = 6;
constexpr uint32_t ANIMATION_KEY_BYTES = 28;
constexpr uint32_t FOOTPRINT_POINT_BYTES = 8;

// Part flags.
constexpr uint32_t PART_ALPHA_TESTED = 1;
constexpr uint32_t PART_TEAM_COLOUR = 2;
// Header flags the reader sets from the parts: some part without team colour, some part with it.
constexpr uint32_t MESH_HAS_PLAIN_PARTS = 2;
constexpr uint32_t MESH_HAS_TEAM_PARTS = 4;

// Meshes share 65,536-entry device buffers and their indices are rebased with 16-bit arithmetic:
// a mesh must fit one buffer, and every rebased index must still name one of its vertices.
constexpr uint32_t MAX_MESH_VERTICES = 65535;
constexpr uint32_t MAX_MESH_INDICES = 65536;
// Bone matrices take three constant registers each from c22; the fog constant sits at c90, so a
// part whose palette is longer would overwrite it.
constexpr uint32_t MAX_PART_BONES = 22;
constexpr int32_t MAX_BLEND_LAYER = 3;
// Names longer than this are damaged data; the bounds file refuses them before allocating.
constexpr int32_t MAX_NAME_LENGTH = 1024;

// The 56-byte mesh header, stored as is.
struct SMeshHeader
{
    uint32_t m_dwVersion;
    uint32_t m_dwFlags;
    uint32_t m_adwOpaque[4];
    float m_fRadius;
    CVector3 m_vCenter;
    CVector3 m_vHalfExtents;
    float m_fBaseOffset;
};
static_assert(sizeof(SMeshHeader) == MESH_HEADER_BYTES, "the mesh header is stored as is");

// One vertex as stored and as uploaded (the 40-byte vertex declaration of the model programs).
struct SMeshVertex
{
    CVector3 m_vPosition;
    float m_fWeight;      // weight of the first bone; the second gets 1 - weight
    uint8_t m_anBones[2]; // palette entries of the part: first and second bone
    uint8_t m_anSpare[2]; // passed to the vertex program with the bone indices, never read
    CVector3 m_vNormal;
    float m_fU;
    float m_fV;
};
static_assert(sizeof(SMeshVertex) == MESH_VERTEX_BYTES, "the mesh vertex is stored as is");

// One key of a clip track, in the conventions of a node's rest rotation and translation.
struct SAnimationKey
{
    float m_afRotation[4]; // quaternion x, y, z, w
    CVector3 m_vTranslation;
};
static_assert(sizeof(SAnimationKey) == ANIMATION_KEY_BYTES, "the animation key is stored as is");

// A walkable contour: an outer one (parent -1) or an inner one lying in the outer record m_nParent.
struct SContourRecord
{
    int16_t m_nParent;
    uint16_t m_nFirstOutlinePoint;
    uint16_t m_nFirstSurfaceVertex;
};
static_assert(sizeof(SContourRecord) == CONTOUR_RECORD_BYTES, "the contour record is stored as is");

struct SOutlinePoint
{
    float x;
    float y;
};
static_assert(sizeof(SOutlinePoint) == OUTLINE_POINT_BYTES, "outline points are stored as is");

// A forward cursor over one entry. Every read checks the bytes left; after the first failure the
// cursor stays failed and every later read fails too, so a loader may test once at a step's end.
struct SGeometryCursor
{
    const uint8_t* m_pData = nullptr;
    uint32_t m_nSize = 0;
    uint32_t m_nPos = 0;
    bool m_bFailed = false;

    SGeometryCursor(const uint8_t* pData, uint32_t nSize) : m_pData(pData), m_nSize(nSize) {}

    uint32_t GetRemaining() const { return m_nSize - m_nPos; }

    // True when nCount items of nItemBytes each fit in what is left (64-bit product: no wrap).
    bool Fits(uint64_t nCount, uint64_t nItemBytes) const
    {
        return !m_bFailed && nCount * nItemBytes <= GetRemaining();
    }

    bool ReadBytes(void* pOut, uint64_t nCount)
    {
        if (m_bFailed || nCount > GetRemaining())
        {
            m_bFailed = true;
            return false;
        }
        if (nCount != 0)
            std::memcpy(pOut, m_pData + m_nPos, size_t(nCount));
        m_nPos += uint32_t(nCount);
        return true;
    }
    bool ReadU32(uint32_t& n) { return ReadBytes(&n, 4); }
    bool ReadI32(int32_t& n) { return ReadBytes(&n, 4); }
    bool ReadFloat(float& f) { return ReadBytes(&f, 4); }

    // The string form of the readers: with fewer than 4 bytes left the result is empty and nothing
    // is consumed; a length that does not fit what follows gives an empty string with the position
    // left behind the length. Never fails the cursor.
    std::string_view ReadPackedString()
    {
        if (m_bFailed || GetRemaining() < 4)
            return {};
        uint32_t n = 0;
        std::memcpy(&n, m_pData + m_nPos, 4);
        m_nPos += 4;
        if (n == 0 || n > GetRemaining())
            return {};
        std::string_view s(reinterpret_cast<const char*>(m_pData + m_nPos), n);
        m_nPos += n;
        return s;
    }
};

// A name read from an entry (a string cut at an embedded NUL, as every name is used as text).
inline CStr MakeStr(std::string_view s)
{
    return CStr(std::string(s).c_str());
}

// Index of the first item whose name (the member pmName) equals pName without regard to case, -1
// when none: nodes and tracks are matched to each other this way.
template <class T>
int FindByName(const std::vector<T>& aItems, CStr T::*pmName, const char* pName)
{
    const CStr strName(pName);
    for (size_t i = 0; i < aItems.size(); ++i)
        if ((aItems[i].*pmName).EqualNoCase(strName))
            return int(i);
    return -1;
}

// The one message of a refused entry: the entry gives no model, and the log says why, once per
// entry name for the life of the process (every unit of a model asks for its entries again).
void ReportRefused(const char* pName, const char* pReason);

// Opens the entry of this name and hands its bytes to reader.ReadEntry (CModelMesh, CModelAnimation).
// A damaged entry is reported under strName; a missing one is not, and sets bMissing. The entry's
// bytes are released before returning: readers keep their own copies.
template <class TReader>
bool ReadPackEntry(TReader& reader, const CResourcePack& pack, const char* pName, const CStr& strName,
                   bool& bMissing)
{
    std::unique_ptr<SResourceData> pEntry = pack.OpenResource(pName);
    bMissing = pEntry == nullptr;
    if (bMissing)
        return false;
    if (reader.ReadEntry(pEntry->m_pData, pEntry->m_nSize))
        return true;
    ReportRefused(strName.GetString(), reader.GetLoadError());
    return false;
}

// Writers' helpers (the data tool and the tests' fixtures).
inline void AppendBytes(std::vector<uint8_t>& out, const void* pData, size_t nCount)
{
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    out.insert(out.end(), p, p + nCount);
}
inline void AppendU32(std::vector<uint8_t>& out, uint32_t n)
{
    AppendBytes(out, &n, 4);
}
inline void AppendI32(std::vector<uint8_t>& out, int32_t n)
{
    AppendBytes(out, &n, 4);
}
inline void AppendU16(std::vector<uint8_t>& out, uint16_t n)
{
    AppendBytes(out, &n, 2);
}
inline void AppendFloat(std::vector<uint8_t>& out, float f)
{
    AppendBytes(out, &f, 4);
}
inline void AppendString(std::vector<uint8_t>& out, std::string_view s)
{
    AppendU32(out, uint32_t(s.size()));
    AppendBytes(out, s.data(), s.size());
}

// One record of "Bounds.bin" (after the file's record count); afBox is minimum x, y, z, maximum x,
// y, z.
inline void AppendBoundsRecord(std::vector<uint8_t>& out, std::string_view sMesh, std::string_view sAnimation,
                               int32_t nMeshSize, int32_t nAnimationSize, const float afBox[6])
{
    AppendString(out, sMesh);
    AppendString(out, sAnimation);
    AppendI32(out, nMeshSize);
    AppendI32(out, nAnimationSize);
    for (int i = 0; i < 6; ++i)
        AppendFloat(out, afBox[i]);
}

} // namespace GeometryFormat
