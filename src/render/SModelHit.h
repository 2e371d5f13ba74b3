#pragma once

// A point fixed on one triangle of a posed model, so that an effect can follow the animated surface
// later (CModel::GetHitTransform) and be saved with its effect. 64 bytes.

#include "core/CMatrix3.h"

#include <cstdint>

class CBinaryFile;

struct SModelHit
{
    uint32_t m_nOwnerId = 0;    // thing id of the model's owner
    int32_t m_nModelIndex = -1; // the owner's current model among its models, -1 when not found
    int32_t m_nMeshSet = 0;     // mesh set at the time of the hit
    int32_t m_nPart = 0;
    int32_t m_nIndex = 0; // index-list position of the triangle's first index
    float m_fU = 0.0f;    // weight of the second vertex minus the first
    float m_fV = 0.0f;    // weight of the third vertex minus the first
    CMatrix3 m_mFrame;    // transpose of the triangle frame at the time of the hit

    // The seven 32-bit fields one by one, then the 36 bytes of the frame.
    bool SaveLoad(CBinaryFile& file, bool bSave);
};
static_assert(sizeof(SModelHit) == 64, "a model hit is saved as 64 bytes");

// Rows: a = P1 - P0 normalised; n = a x (P2 - P0) normalised; a x n. A vector of squared length at
// most 1e-12 normalises to zero.
CMatrix3 MakeTriangleFrame(const CVector3& p0, const CVector3& p1, const CVector3& p2);
