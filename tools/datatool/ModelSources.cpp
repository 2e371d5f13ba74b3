/*
 * Turns a parsed text description into the build of a mesh or a clip, and writes that build as the
 * bytes of a pack entry. For a mesh, BuildMesh clears the build, reads nodes, parts, footprint and
 * contours into it, and sets the header's bounds last because they come from the finished
 * vertices. A part starts as a free-standing shape, is turned if asked, and only then gets its
 * bones. A clip is a list of tracks whose value lists are spread over the track's keys. An error
 * returns false with its reason in sError, and the functions that take a path make sure the reason
 * names the file.
 */
#include "datatool/ModelSources.h"

#include "core/CTextTree.h"
#include "core/SBoundingBox.h"
#include "datatool/DescriptionFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace DataTool
{

using namespace GeometryFormat;

namespace
{

// Sides of the sample shapes stay small: they are samples and fixtures.
constexpr int MAX_SHAPE_STEPS = 64;
// Upper limit of one track's keys. The error text in ReadTrack spells the number out, so change
// both together.
constexpr int MAX_KEYS = 1000;

// A vertex of a part under construction, before its bones are set.
struct SShapeVertex
{
    // In model space from the start: the shape makers add the centre themselves, and ReadPart
    // copies the position without applying a node's transform.
    CVector3 m_vPosition;
    CVector3 m_vNormal;
    // V is 1 at the foot of a cylinder's side or a roof slope and 0 at its top.
    float m_fU;
    float m_fV;
};

// The triangles' indices count from this shape's own first vertex, and ReadPart hands them to the
// part unchanged, so a part does not depend on the parts before it.
struct SShape
{
    std::vector<SShapeVertex> m_aVertices;
    std::vector<uint16_t> m_anIndices;

    // The corners go round the face, counter-clockwise seen from outside, and the quad is split
    // along a-c into (a, b, c) and (a, c, d). Each call adds four new vertices, so neighbouring
    // faces keep their own normals and the edges stay sharp.
    void AddQuad(const SShapeVertex& a, const SShapeVertex& b, const SShapeVertex& c, const SShapeVertex& d)
    {
        const uint16_t n = uint16_t(m_aVertices.size());
        m_aVertices.insert(m_aVertices.end(), {a, b, c, d});
        m_anIndices.insert(m_anIndices.end(),
                           {n, uint16_t(n + 1), uint16_t(n + 2), n, uint16_t(n + 2), uint16_t(n + 3)});
    }
};

// The six faces of a box, each a quad wound counter-clockwise seen from outside.
void MakeBox(const CVector3& vCenter, const CVector3& vHalf, SShape& shape)
{
    for (int nAxis = 0; nAxis < 3; ++nAxis)
        for (float fSide : {-1.0f, 1.0f})
        {
            float afNormal[3] = {0, 0, 0};
            afNormal[nAxis] = fSide;
            const CVector3 vNormal(afNormal[0], afNormal[1], afNormal[2]);
            // Two axes spanning the face, ordered so that u x v points along the normal.
            const int nU = (nAxis + 1) % 3;
            const int nV = (nAxis + 2) % 3;
            float afU[3] = {0, 0, 0};
            float afV[3] = {0, 0, 0};
            // Only u takes the side's sign, which mirrors the winding for the opposite face. For
            // the face at -x, u is -y and v is +z, and their product is -x, the face's normal.
            // With an unsigned u one face of each pair would wind inwards.
            afU[nU] = fSide;
            afV[nV] = 1.0f;
            const CVector3 vU(afU[0] * vHalf.x, afU[1] * vHalf.y, afU[2] * vHalf.z);
            const CVector3 vV(afV[0] * vHalf.x, afV[1] * vHalf.y, afV[2] * vHalf.z);
            const CVector3 vFace =
                vCenter + CVector3(vNormal.x * vHalf.x, vNormal.y * vHalf.y, vNormal.z * vHalf.z);
            shape.AddQuad({vFace - vU - vV, vNormal, 0, 1}, {vFace + vU - vV, vNormal, 1, 1},
                          {vFace + vU + vV, vNormal, 1, 0}, {vFace - vU + vV, vNormal, 0, 0});
        }
}

// The side of an upright cylinder, or of a cone cut flat when the top radius differs, rings of
// vertices from the base up; the seam column is doubled so that the texture wraps once. Caps close
// the base and the top (a top of radius 0 needs none).
void MakeCylinder(const CVector3& vBase, float fRadius, float fTopRadius, float fHeight, int nSides,
                  int nRings, bool bCaps, SShape& shape)
{
    const uint16_t nFirst = uint16_t(shape.m_aVertices.size());
    // One more column than sides: the last stands where the first does but has U = 1 instead of 0.
    const int nColumns = nSides + 1;
    // The side leans in by the radius lost over the height: its normal tilts up by as much.
    const float fSlope = fHeight > 0.0f ? (fRadius - fTopRadius) / fHeight : 0.0f;
    // Brings the normal to length 1. A radius of 1 shrinking to 0.25 over a height of 1 has slope
    // 0.75, a scale of 1 / 1.25 = 0.8, and so a normal of 0.8 outwards and 0.6 up.
    const float fNormalScale = 1.0f / std::sqrt(1.0f + fSlope * fSlope);
    // Ring by ring from the base, so the vertex of ring r and column s is nFirst + r * nColumns +
    // s. The index loop below relies on this order.
    for (int r = 0; r <= nRings; ++r)
        for (int s = 0; s <= nSides; ++s)
        {
            const float fAngle = 2.0f * std::numbers::pi_v<float> * float(s) / float(nSides);
            const CVector3 vOut(std::cos(fAngle), std::sin(fAngle), 0.0f);
            const float t = float(r) / float(nRings);
            const float fRingRadius = fRadius + (fTopRadius - fRadius) * t;
            shape.m_aVertices.push_back({vBase + vOut * fRingRadius + CVector3(0, 0, fHeight * t),
                                         CVector3(vOut.x, vOut.y, fSlope) * fNormalScale,
                                         float(s) / float(nSides), 1.0f - t});
        }
    for (int r = 0; r < nRings; ++r)
        for (int s = 0; s < nSides; ++s)
        {
            // With 8 sides the first quad of a fresh shape is a = 0, b = 1, c = 10, d = 9. Under a
            // top of radius 0, c and d fall on one point and the triangle (a, c, d) has no area.
            const uint16_t a = uint16_t(nFirst + r * nColumns + s);
            const uint16_t b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + nColumns + 1);
            const uint16_t d = uint16_t(a + nColumns);
            shape.m_anIndices.insert(shape.m_anIndices.end(), {a, b, c, a, c, d});
        }
    if (!bCaps)
        return;
    for (const bool bTop : {false, true})
    {
        const float fCapRadius = bTop ? fTopRadius : fRadius;
        if (fCapRadius <= 0.0f)
            continue;
        const CVector3 vNormal(0, 0, bTop ? 1.0f : -1.0f);
        const CVector3 vCentre = vBase + CVector3(0, 0, bTop ? fHeight : 0.0f);
        const uint16_t nCentre = uint16_t(shape.m_aVertices.size());
        // A cap shares no vertex with the side, since its normal points straight up or down. The
        // centre goes in first and the rim follows from nCentre + 1, as the triangles below
        // expect.
        shape.m_aVertices.push_back({vCentre, vNormal, 0.5f, 0.5f});
        for (int s = 0; s < nSides; ++s)
        {
            const float fAngle = 2.0f * std::numbers::pi_v<float> * float(s) / float(nSides);
            const CVector3 vOut(std::cos(fAngle), std::sin(fAngle), 0.0f);
            // Lays the cap as a disc into the texture: the centre at (0.5, 0.5), the rim point
            // towards +x at (1, 0.5) and the one towards +y at (0.5, 0).
            shape.m_aVertices.push_back(
                {vCentre + vOut * fCapRadius, vNormal, 0.5f + 0.5f * vOut.x, 0.5f - 0.5f * vOut.y});
        }
        for (int s = 0; s < nSides; ++s)
        {
            const uint16_t a = uint16_t(nCentre + 1 + s);
            // The rim has no doubled seam column, so the last triangle wraps round: with 8 sides,
            // s = 7 joins nCentre + 8 to nCentre + 1.
            const uint16_t b = uint16_t(nCentre + 1 + (s + 1) % nSides);
            // Counter-clockwise seen from above on the top, from below on the base.
            if (bTop)
                shape.m_anIndices.insert(shape.m_anIndices.end(), {nCentre, a, b});
            else
                shape.m_anIndices.insert(shape.m_anIndices.end(), {nCentre, b, a});
        }
    }
}

// A gable roof over a rectangle: its eaves at the base's height, its ridge Height above them along
// x; two sloped quads and two upright gable triangles (no underside: it sits on walls).
void MakeRoof(const CVector3& vBase, const CVector3& vHalf, float fHeight, SShape& shape)
{
    const float x = vHalf.x;
    const float y = vHalf.y;
    const CVector3 vRidge(0, 0, fHeight);
    for (float fSide : {-1.0f, 1.0f})
    {
        // At right angles to the slope, which rises by fHeight while it runs y inwards. With y = 3
        // and a height of 4 the normals become (0, -0.8, 0.6) and (0, 0.8, 0.6).
        CVector3 vNormal(0, fSide * fHeight, y);
        vNormal.Normalize();
        const SShapeVertex aEave[2] = {{vBase + CVector3(-x, fSide * y, 0), vNormal, 0, 1},
                                       {vBase + CVector3(x, fSide * y, 0), vNormal, 1, 1}};
        const SShapeVertex aRidge[2] = {{vBase + CVector3(-x, 0, 0) + vRidge, vNormal, 0, 0},
                                        {vBase + CVector3(x, 0, 0) + vRidge, vNormal, 1, 0}};
        // The slopes mirror each other, so one corner order for both would turn one of them
        // inwards. The +y slope starts at its +x end, the other at its -x end.
        if (fSide > 0.0f)
            shape.AddQuad(aEave[1], aEave[0], aRidge[0], aRidge[1]);
        else
            shape.AddQuad(aEave[0], aEave[1], aRidge[1], aRidge[0]);
    }
    // The gables take vertices of their own because their normals run along x, unlike those of the
    // slopes they meet. The last two indices swap at the -x end to keep the triangle facing
    // outwards.
    for (float fSide : {-1.0f, 1.0f})
    {
        const CVector3 vNormal(fSide, 0, 0);
        const uint16_t n = uint16_t(shape.m_aVertices.size());
        shape.m_aVertices.push_back({vBase + CVector3(fSide * x, -y, 0), vNormal, 0, 1});
        shape.m_aVertices.push_back({vBase + CVector3(fSide * x, y, 0), vNormal, 1, 1});
        shape.m_aVertices.push_back({vBase + CVector3(fSide * x, 0, 0) + vRidge, vNormal, 0.5f, 0});
        if (fSide > 0.0f)
            shape.m_anIndices.insert(shape.m_anIndices.end(), {n, uint16_t(n + 1), uint16_t(n + 2)});
        else
            shape.m_anIndices.insert(shape.m_anIndices.end(), {n, uint16_t(n + 2), uint16_t(n + 1)});
    }
}

// Turns a finished shape about the point vPivot: about x, then y, then z, by the given degrees.
void TurnShape(SShape& shape, const CVector3& vPivot, const CVector3& vDegrees)
{
    const float fToRadians = std::numbers::pi_v<float> / 180.0f;
    const float afAngles[3] = {vDegrees.x * fToRadians, vDegrees.y * fToRadians, vDegrees.z * fToRadians};
    auto turn = [&](const CVector3& v)
    {
        float a[3] = {v.x, v.y, v.z};
        for (int nAxis = 0; nAxis < 3; ++nAxis)
        {
            // Taking the other two axes in cyclic order makes a positive angle turn i towards j:
            // about z by 90 degrees, (1, 0, 0) becomes (0, 1, 0). The three turns go about the
            // fixed axes, so their order matters.
            const int i = (nAxis + 1) % 3;
            const int j = (nAxis + 2) % 3;
            const float c = std::cos(afAngles[nAxis]);
            const float s = std::sin(afAngles[nAxis]);
            // Both results are worked out before either is stored, since each needs the old a[i]
            // and a[j].
            const float fI = a[i] * c - a[j] * s;
            const float fJ = a[i] * s + a[j] * c;
            a[i] = fI;
            a[j] = fJ;
        }
        return CVector3(a[0], a[1], a[2]);
    };
    for (SShapeVertex& v : shape.m_aVertices)
    {
        v.m_vPosition = vPivot + turn(v.m_vPosition - vPivot);
        // A normal is a direction, so it turns without the pivot and keeps its length.
        v.m_vNormal = turn(v.m_vNormal);
    }
}

// Picks the maker by the Shape text and fills in defaults for missing attributes. A missing or
// unknown Shape is an error.
bool ReadShapeOnly(const CTextTreeNode& part, SShape& shape, std::string& sError)
{
    const std::string sShape = part.GetString("Shape", 0, "");
    const CVector3 vCenter = part.GetVector("Center", 0, CVector3());
    if (sShape == "box")
    {
        // Size holds half extents, so the default gives a cube with sides of length 1.
        MakeBox(vCenter, part.GetVector("Size", 0, CVector3(0.5f, 0.5f, 0.5f)), shape);
        return true;
    }
    if (sShape == "cylinder")
    {
        const int nSides = part.GetInt("Sides", 0, 8);
        const int nRings = part.GetInt("Rings", 0, 1);
        // MakeCylinder divides by both counts, so neither may be 0. The upper limit also keeps its
        // 16-bit indices in range: 64 sides and 64 rings make 65 * 65 side vertices and 2 * 65 for
        // the caps, 4355 in all. The message repeats the limits as plain numbers.
        if (nSides < 3 || nSides > MAX_SHAPE_STEPS || nRings < 1 || nRings > MAX_SHAPE_STEPS)
        {
            sError = "cylinder Sides must be 3 to 64 and Rings 1 to 64";
            return false;
        }
        // A missing TopRadius takes the Radius, which gives a straight cylinder.
        const float fRadius = part.GetFloat("Radius", 0, 0.5f);
        MakeCylinder(vCenter, fRadius, part.GetFloat("TopRadius", 0, fRadius),
                     part.GetFloat("Height", 0, 1.0f), nSides, nRings, part.GetInt("Caps", 0, 0) != 0, shape);
        return true;
    }
    if (sShape == "roof")
    {
        MakeRoof(vCenter, part.GetVector("Size", 0, CVector3(0.5f, 0.5f, 0.5f)),
                 part.GetFloat("Height", 0, 1.0f), shape);
        return true;
    }
    sError = "Shape must be box, cylinder or roof";
    return false;
}

// Turns the shape before ReadPart measures its height, so graded weights follow the turned shape.
// The pivot is Center, which is the middle of a box but the centre of a cylinder's base or of a
// roof's eaves.
bool ReadShape(const CTextTreeNode& part, SShape& shape, std::string& sError)
{
    if (!ReadShapeOnly(part, shape, sError))
        return false;
    if (part.GetCount("Turn") > 0)
        TurnShape(shape, part.GetVector("Center", 0, CVector3()), part.GetVector("Turn", 0, CVector3()));
    return true;
}

// Appends one part and its vertices to the mesh. The vertices of all parts stand in one list in
// the order of the parts, each part keeping its own count. A shape that fails to read leaves the
// mesh as it was.
bool ReadPart(const CTextTreeNode& description, SMeshBuild& mesh, std::string& sError)
{
    SShape shape;
    if (!ReadShape(description, shape, sError))
        return false;
    SMeshBuildPart part;
    part.m_dwFlags = description.GetUInt("Flags", 0, 0);
    part.m_sTexture = description.GetString("Texture", 0, "default.tga");
    for (int i = 0; i < description.GetCount("Palette"); ++i)
        part.m_anPalette.push_back(uint16_t(description.GetUInt("Palette", i, 0)));
    // Without a Palette the whole part hangs on node 0.
    if (part.m_anPalette.empty())
        part.m_anPalette.push_back(0);
    const bool bGraded = part.m_anPalette.size() >= 2;

    // The starting values lie beyond any sensible model, so the first vertex replaces both.
    float fBottom = 1e20f;
    float fTop = -1e20f;
    for (const SShapeVertex& v : shape.m_aVertices)
    {
        fBottom = std::min(fBottom, v.m_vPosition.z);
        fTop = std::max(fTop, v.m_vPosition.z);
    }
    for (const SShapeVertex& v : shape.m_aVertices)
    {
        SMeshVertex vertex{};
        vertex.m_vPosition = v.m_vPosition;
        vertex.m_vNormal = v.m_vNormal;
        vertex.m_fU = v.m_fU;
        vertex.m_fV = v.m_fV;
        // For a graded part from z = 0 to z = 2, a vertex at 0.5 has t = 0.25 and gives palette
        // entry 0 a weight of 0.75. A part without height would divide by zero, so t stays 0 and
        // entry 0 takes the full weight.
        const float t = fTop > fBottom ? (v.m_vPosition.z - fBottom) / (fTop - fBottom) : 0.0f;
        vertex.m_fWeight = bGraded ? 1.0f - t : 1.0f;
        // These are positions in the part's palette, not node indices: with Palette = 4, 7, bone 0
        // is node 4 and bone 1 is node 7. No vertex refers to a third or later entry.
        vertex.m_anBones[0] = 0;
        vertex.m_anBones[1] = bGraded ? 1 : 0;
        mesh.m_aVertices.push_back(vertex);
    }
    part.m_nVertexCount = uint32_t(shape.m_aVertices.size());
    part.m_anIndices = std::move(shape.m_anIndices);
    mesh.m_aParts.push_back(std::move(part));
    return true;
}

// Reads the nodes in order and keeps each one's position in model space for its children. A parent
// must therefore stand before its children, or their positions count from the model's origin.
void ReadNodes(const CTextTreeNode& description, SMeshBuild& mesh)
{
    std::vector<CVector3> aModelPositions;
    for (int i = 0; i < description.GetCount("Node"); ++i)
    {
        const CTextTreeNode& source = *description.GetChild("Node", i);
        SMeshBuildNode node;
        node.m_sName = source.GetString("Name", 0, "");
        node.m_nParent = source.GetInt("Parent", 0, i == 0 ? -1 : 0);
        const CVector3 vLocal = source.GetVector("Position", 0, CVector3());
        const bool bHasParent = node.m_nParent >= 0 && size_t(node.m_nParent) < aModelPositions.size();
        // Nodes here have a position but no rotation, so adding is enough: a child at 0; 0; 0.5
        // under a root at 0; 0; 1 stands at z = 1.5.
        const CVector3 vModel = bHasParent ? aModelPositions[size_t(node.m_nParent)] + vLocal : vLocal;
        aModelPositions.push_back(vModel);
        // The rest matrix is relative to the parent, the bind matrix to the model's origin.
        SetTranslationMatrix(node.m_afRest, vLocal);
        SetTranslationMatrix(node.m_afBind, vModel);
        mesh.m_aNodes.push_back(node);
    }
}

// The number of ';'-separated values of a vector text.
int CountValues(const char* pText)
{
    // Counts separators plus one, so "2; 2; 4" gives 3 and an empty text gives 1.
    int nValues = 1;
    for (; *pText != '\0'; ++pText)
        nValues += *pText == ';' ? 1 : 0;
    return nValues;
}

// Keeps only x and y; a height in the text is dropped here, and ReadContours reads it again for
// the surface.
SOutlinePoint ReadPoint(const CTextTreeNode& node, const char* pName, int i)
{
    const CVector3 v = node.GetVector(pName, i, CVector3());
    return {v.x, v.y};
}

// Adds each contour's outline points to the mesh's common list and, for an outer contour, its
// surface triangles. An error leaves the contours before it in the mesh.
bool ReadContours(const CTextTreeNode& description, SMeshBuild& mesh, std::string& sError)
{
    for (int c = 0; c < description.GetCount("Contour"); ++c)
    {
        const CTextTreeNode& source = *description.GetChild("Contour", c);
        SContourRecord record;
        record.m_nParent = int16_t(source.GetInt("Inside", 0, -1));
        // Both starts are taken before this contour adds anything. An inner contour adds no
        // surface vertices, so the contour after it has the same surface start.
        record.m_nFirstOutlinePoint = uint16_t(mesh.m_aOutlinePoints.size());
        record.m_nFirstSurfaceVertex = uint16_t(mesh.m_aSurfaceVertices.size());
        const int nPoints = source.GetCount("Outline");
        if (nPoints < 3)
        {
            sError = "a Contour needs an Outline of three points or more";
            return false;
        }
        // A point is "x; y" at the contour's Height or "x; y; z" at its own height.
        const float fHeight = source.GetFloat("Height", 0, 0.0f);
        std::vector<CVector3> aSurface;
        for (int i = 0; i < nPoints; ++i)
        {
            mesh.m_aOutlinePoints.push_back(ReadPoint(source, "Outline", i));
            const CVector3 v = source.GetVector("Outline", i, CVector3());
            // The vector alone does not show whether a height was written, so the values in the
            // text are counted. A written height of 0 thus still overrides the contour's Height.
            const bool bOwnHeight = CountValues(source.GetString("Outline", i, "")) >= 3;
            aSurface.push_back(CVector3(v.x, v.y, bOwnHeight ? v.z : fHeight));
        }
        // An outer contour's walkable surface: its outline fanned from the first point.
        if (record.m_nParent == -1)
            for (int i = 1; i + 1 < nPoints; ++i)
                for (int k : {0, i, i + 1})
                    mesh.m_aSurfaceVertices.push_back(aSurface[size_t(k)]);
        // An outer outline of four points has by now added the triangles (0, 1, 2) and (0, 2, 3),
        // six surface vertices. Such a fan fits an outline whose whole inside can be seen from its
        // first point, as in a convex one.
        mesh.m_aContours.push_back(record);
    }
    for (int i = 0; i < description.GetCount("Marked"); ++i)
        mesh.m_anMarkedPoints.push_back(uint16_t(description.GetUInt("Marked", i, 0)));
    return true;
}

// The footprint is optional; without one the mesh's list stays empty.
void ReadFootprint(const CTextTreeNode& description, SMeshBuild& mesh)
{
    const CTextTreeNode* pFootprint = description.GetChild("Footprint");
    if (pFootprint == nullptr)
        return;
    for (int p = 0; p < pFootprint->GetCount("Polygon"); ++p)
    {
        const CTextTreeNode& polygon = *pFootprint->GetChild("Polygon", p);
        std::vector<SOutlinePoint> aPoints;
        for (int i = 0; i < polygon.GetCount("Point"); ++i)
            aPoints.push_back(ReadPoint(polygon, "Point", i));
        AppendFootprintPolygon(mesh.m_anFootprint, aPoints);
    }
}

// Needs all parts in place. The radius is half the box's diagonal, so the sphere reaches its
// corners: a box from (0, 0, 0) to (2, 4, 4) has half extents (1, 2, 2) and radius 3.
void SetHeaderBounds(SMeshBuild& mesh)
{
    float afBox[6];
    GetBindPoseBox(mesh, afBox);
    const CVector3 vMin(afBox[0], afBox[1], afBox[2]);
    const CVector3 vMax(afBox[3], afBox[4], afBox[5]);
    mesh.m_header.m_vCenter = (vMin + vMax) * 0.5f;
    mesh.m_header.m_vHalfExtents = (vMax - vMin) * 0.5f;
    mesh.m_header.m_fRadius = mesh.m_header.m_vHalfExtents.Length();
}

// Value k of K keys from a list of one, two or K values (see the header).
template <class TRead>
auto KeyValue(int nValues, int k, int nKeys, TRead&& read)
{
    // A single key takes the first value even of two, which also keeps nKeys - 1 below from being
    // zero.
    if (nValues == 1 || nKeys == 1)
        return read(0);
    if (nValues == nKeys)
        return read(k);
    // Only two values are left here, because ReadTrack refuses longer lists that don't match the
    // keys. Angles 0 and 90 over four keys give 0, 30, 60 and 90.
    const float t = float(k) / float(nKeys - 1);
    return read(0) * (1.0f - t) + read(1) * t;
}

bool ReadTrack(const CTextTreeNode& source, SClipBuildTrack& track, std::string& sError)
{
    track.m_sNode = source.GetString("Node", 0, "");
    track.m_nLayer = source.GetInt("Layer", 0, 0);
    // The game refuses a clip with a track on any other layer.
    if (track.m_nLayer < 0 || track.m_nLayer > MAX_BLEND_LAYER)
    {
        sError = "Layer must be 0 to 3";
        return false;
    }
    const int nTranslations = source.GetCount("Translation");
    const int nAngles = source.GetCount("Angle");
    // At least 1, so a track without any values still gets one key, with no movement and no turn.
    const int nKeys = source.GetInt("Keys", 0, std::max({1, nTranslations, nAngles}));
    if (nKeys < 1 || nKeys > MAX_KEYS)
    {
        sError = "Keys must be 1 to 1000";
        return false;
    }
    for (int nValues : {nTranslations, nAngles})
        if (nValues > 2 && nValues != nKeys)
        {
            sError = "a value list must hold one, two or Keys values";
            return false;
        }
    // The rotation below has length 1 only if the axis has.
    CVector3 vAxis = source.GetVector("Axis", 0, CVector3(0, 0, 1));
    vAxis.Normalize();
    for (int k = 0; k < nKeys; ++k)
    {
        SAnimationKey key{};
        key.m_vTranslation =
            nTranslations == 0
                ? CVector3()
                : KeyValue(nTranslations, k, nKeys,
                           [&](int i) { return source.GetVector("Translation", i, CVector3()); });
        // Degrees are blended before the rotation is made, so 0 and 360 over five keys pass
        // through 90, 180 and 270 instead of standing still.
        const float fDegrees =
            nAngles == 0
                ? 0.0f
                : KeyValue(nAngles, k, nKeys, [&](int i) { return source.GetFloat("Angle", i, 0.0f); });
        // A quaternion holds half the angle, hence 360 and not 180. 90 degrees about z give (0, 0,
        // 0.707, 0.707), with the cosine last.
        const float fHalf = fDegrees * std::numbers::pi_v<float> / 360.0f;
        key.m_afRotation[0] = vAxis.x * std::sin(fHalf);
        key.m_afRotation[1] = vAxis.y * std::sin(fHalf);
        key.m_afRotation[2] = vAxis.z * std::sin(fHalf);
        key.m_afRotation[3] = std::cos(fHalf);
        track.m_aKeys.push_back(key);
    }
    return true;
}

} // namespace

// Clears the mesh first, so a used one may be passed in. After a failure it holds what was read up
// to the error and no bounds.
bool BuildMesh(const CTextTreeNode& description, SMeshBuild& mesh, std::string& sError)
{
    mesh = SMeshBuild();
    mesh.m_header.m_fBaseOffset = description.GetFloat("BaseOffset", 0, 0.0f);
    ReadNodes(description, mesh);
    for (int i = 0; i < description.GetCount("Part"); ++i)
        if (!ReadPart(*description.GetChild("Part", i), mesh, sError))
            return false;
    ReadFootprint(description, mesh);
    if (!ReadContours(description, mesh, sError))
        return false;
    SetHeaderBounds(mesh);
    return true;
}

// Each track is read on its own and joins the clip only when complete. After a failure the clip
// keeps the tracks before it.
bool BuildClip(const CTextTreeNode& description, SClipBuild& clip, std::string& sError)
{
    clip = SClipBuild();
    clip.m_fLength = description.GetFloat("Length", 0, 1.0f);
    for (int i = 0; i < description.GetCount("Track"); ++i)
    {
        SClipBuildTrack track;
        if (!ReadTrack(*description.GetChild("Track", i), track, sError))
            return false;
        clip.m_aTracks.push_back(std::move(track));
    }
    return true;
}

namespace
{

// The description's text tree and its Kind; sError names the file on failure.
bool LoadDescription(const std::string& sPath, CTextTree& description, std::string& sKind,
                     std::string& sError)
{
    if (!DescriptionFile::Load(description, sPath, sError))
        return false;
    // A missing Kind reads as an empty text and is refused like an unknown one.
    sKind = description.GetString("Kind", 0, "");
    if (sKind != "Mesh" && sKind != "Clip")
    {
        sError = sPath + ": Kind must be Mesh or Clip";
        return false;
    }
    return true;
}

} // namespace

bool ReadMeshFile(const std::string& sPath, SMeshBuild& mesh, std::string& sError)
{
    CTextTree description;
    std::string sKind;
    if (!LoadDescription(sPath, description, sKind, sError))
        return false;
    // A clip stops at the first test and never reaches BuildMesh, so sError holds a build error
    // only in the other case. The next line tells the two apart the same way.
    if (sKind != "Mesh" || !BuildMesh(description, mesh, sError))
    {
        sError = sPath + ": " + (sKind != "Mesh" ? std::string("not a mesh") : sError);
        return false;
    }
    return true;
}

// The entry is written only after the whole build has succeeded; on failure it is left untouched.
bool MakeGeometryEntry(const std::string& sPath, std::vector<uint8_t>& entry, std::string& sError)
{
    CTextTree description;
    std::string sKind;
    if (!LoadDescription(sPath, description, sKind, sError))
        return false;
    if (sKind == "Mesh")
    {
        SMeshBuild mesh;
        if (BuildMesh(description, mesh, sError))
        {
            WriteMesh(mesh, entry);
            return true;
        }
    }
    else
    {
        SClipBuild clip;
        if (BuildClip(description, clip, sError))
        {
            WriteClip(clip, entry);
            return true;
        }
    }
    // Reached only when one of the two builds has failed. Errors from LoadDescription return
    // earlier, as they already name the file.
    sError = sPath + ": " + sError;
    return false;
}

// Vertex positions are already those of the bind pose, so no node matrix is applied. The result
// holds the three lowest coordinates, then the three highest, the order SetHeaderBounds reads.
void GetBindPoseBox(const SMeshBuild& mesh, float afBox[6])
{
    SBoundingBox box;
    if (mesh.m_aVertices.empty())
        box.m_vMin = box.m_vMax = CVector3(); // a mesh without vertices has a box of zero size
    for (const SMeshVertex& vertex : mesh.m_aVertices)
        box.AddPoint(vertex.m_vPosition);
    const float afCorners[6] = {box.m_vMin.x, box.m_vMin.y, box.m_vMin.z,
                                box.m_vMax.x, box.m_vMax.y, box.m_vMax.z};
    std::copy(afCorners, afCorners + 6, afBox);
}

} // namespace DataTool
