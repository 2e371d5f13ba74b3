#pragma once

// The model side's transforms: 3x4 matrices in the column-vector convention (a point is a column
// vector multiplied from the right; rows hold the rotation with the translation in the fourth
// column). Transforms handed to the rest of the system are row-vector CMatrix4s instead.

#include "core/CMatrix4.h"
#include "core/CVector3.h"
#include "core/Quaternion.h"

struct SMatrix34
{
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    void SetIdentity() { *this = SMatrix34(); }
    CVector3 GetTranslation() const { return CVector3(m[0][3], m[1][3], m[2][3]); }

    // M p + t.
    CVector3 TransformPoint(const CVector3& p) const;
    // M v (rotation and scale only).
    CVector3 TransformVector(const CVector3& v) const;

    // From sixteen floats of a row-vector matrix stored row by row: row i = (m[i], m[4+i], m[8+i],
    // m[12+i]).
    static SMatrix34 FromRowVector(const float af[16]);
    // The rotation of a quaternion taken as given (no normalising), with translation t.
    static SMatrix34 FromQuaternion(const SQuaternion& q, const CVector3& t);
    // The row-vector 4x4 of the same transform: rows are the rotation's columns, the fourth row the
    // translation, fourth column (0, 0, 0, 1).
    CMatrix4 ToMatrix4() const;
};

static_assert(sizeof(SMatrix34) == 48, "SMatrix34 is twelve floats");

// out = a b (apply b first); out may be a or b.
void Matrix34Multiply(SMatrix34& out, const SMatrix34& a, const SMatrix34& b);
// Inverse of a rotation-plus-translation transform: transposed rotation, translation -R^T t.
void Matrix34InverseRigid(SMatrix34& out, const SMatrix34& a);

// The rotation of a row-vector matrix stored row by row, by the trace method of the geometry
// files (its sign and rounding are what the clips' keys were made against).
SQuaternion QuaternionFromRowVector(const float af[16]);
