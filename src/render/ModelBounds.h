#pragma once

// Bounding boxes of model instances: the header box, the per-animation boxes scaled about their
// centre and the exact box of the skinned vertices. The instance (CModel) owns the state and calls
// these; picking shares the skinning of a vertex.

#include "core/SBoundingBox.h"
#include "render/GeometryFormat.h"
#include "render/SMatrix34.h"

class CModelMesh;
struct SMeshPart;

namespace ModelBounds
{

// The box scaled by fScale about its centre; an empty box stays empty.
SBoundingBox ScaleAboutCentre(const SBoundingBox& box, float fScale);

// The mesh header's box: centre +/- scale x half extents.
SBoundingBox GetHeaderBox(const CModelMesh& mesh, float fScale);

// A vertex of a part skinned by the nodes' skin transforms (node space from bind space):
// w M[a] p + (1 - w) M[b] p, with a and b the palette entries of the vertex's bone bytes. A bone
// byte or palette entry outside its table leaves that bone at the bind pose.
CVector3 SkinPosition(const GeometryFormat::SMeshVertex& vertex, const SMeshPart& part,
                      const SMatrix34* pNodeSkin, int nNodeCount);

// Every vertex of every part skinned, then taken through mToRoot (the inverse of the root's world
// transform), merged into a box (empty for a mesh without vertices).
SBoundingBox ComputeSkinnedBounds(const CModelMesh& mesh, const SMatrix34* pNodeSkin, int nNodeCount,
                                  const SMatrix34& mToRoot);

// Where an instance's box comes from (the first steps of CModel::ComputeBoundingBox).
enum EBoxSource
{
    BOX_ANIMATIONS, // the merged per-animation boxes (the pose moves)
    BOX_EXACT,      // the exact bounds (weighted animations, none moving)
    BOX_HEADER,     // the level-0 mesh's header box (no weighted animation)
};

// Merges the boxes of the listed slots (in that order, each of a weight above 0), each scaled
// about its centre, into out. bPoseMoves: some slot plays, fades, follows a master or has a queued
// transition.
EBoxSource MergeSlotBoxes(const SBoundingBox* pSlotBoxes, const int* pnSlots, int nCount, float fScale,
                          bool bPoseMoves, SBoundingBox& out);

} // namespace ModelBounds
