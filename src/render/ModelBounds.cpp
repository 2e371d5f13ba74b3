#include "render/ModelBounds.h"

#include "render/CModelMesh.h"

namespace ModelBounds
{

namespace
{

bool IsEmpty(const SBoundingBox& box)
{
    return box.m_vMin.x > box.m_vMax.x || box.m_vMin.y > box.m_vMax.y || box.m_vMin.z > box.m_vMax.z;
}

// Inlined into the merge, which runs for every placement of every unit.
[[gnu::always_inline]] inline SBoundingBox Scaled(const SBoundingBox& box, float fScale)
{
    if (IsEmpty(box))
        return box;
    const CVector3 vCentre = (box.m_vMin + box.m_vMax) * 0.5f;
    const CVector3 vHalf = (box.m_vMax - box.m_vMin) * (0.5f * fScale);
    SBoundingBox out;
    out.AddPoint(vCentre - vHalf);
    out.AddPoint(vCentre + vHalf);
    return out;
}

EBoxSource SourceOf(bool bMerged, bool bPoseMoves)
{
    if (!bMerged)
        return BOX_HEADER;
    return bPoseMoves ? BOX_ANIMATIONS : BOX_EXACT;
}

} // namespace

SBoundingBox ScaleAboutCentre(const SBoundingBox& box, float fScale)
{
    return Scaled(box, fScale);
}

SBoundingBox GetHeaderBox(const CModelMesh& mesh, float fScale)
{
    const GeometryFormat::SMeshHeader& header = mesh.GetHeader();
    const CVector3 vHalf = header.m_vHalfExtents * fScale;
    SBoundingBox out;
    out.AddPoint(header.m_vCenter - vHalf);
    out.AddPoint(header.m_vCenter + vHalf);
    return out;
}

CVector3 SkinPosition(const GeometryFormat::SMeshVertex& vertex, const SMeshPart& part,
                      const SMatrix34* pNodeSkin, int nNodeCount)
{
    auto skin = [&](int nBone) -> CVector3
    {
        if (size_t(nBone) >= part.m_anPalette.size() || part.m_anPalette[size_t(nBone)] >= nNodeCount)
            return vertex.m_vPosition;
        return pNodeSkin[part.m_anPalette[size_t(nBone)]].TransformPoint(vertex.m_vPosition);
    };
    const float w = vertex.m_fWeight;
    return skin(vertex.m_anBones[0]) * w + skin(vertex.m_anBones[1]) * (1.0f - w);
}

SBoundingBox ComputeSkinnedBounds(const CModelMesh& mesh, const SMatrix34* pNodeSkin, int nNodeCount,
                                  const SMatrix34& mToRoot)
{
    SBoundingBox out;
    const std::vector<GeometryFormat::SMeshVertex>& aVertices = mesh.GetVertices();
    for (const SMeshPart& part : mesh.GetParts())
        for (int v = 0; v < part.m_nVertexCount; ++v)
            out.AddPoint(mToRoot.TransformPoint(
                SkinPosition(aVertices[size_t(part.m_nFirstVertex + v)], part, pNodeSkin, nNodeCount)));
    return out;
}

EBoxSource MergeSlotBoxes(const SBoundingBox* pSlotBoxes, const int* pnSlots, int nCount, float fScale,
                          bool bPoseMoves, SBoundingBox& out)
{
    out = SBoundingBox();
    for (int k = 0; k < nCount; ++k)
        out.Merge(Scaled(pSlotBoxes[pnSlots[k]], fScale));
    return SourceOf(nCount > 0, bPoseMoves);
}

} // namespace ModelBounds
