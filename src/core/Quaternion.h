#pragma once

// Rotations as unit quaternions (x, y, z, w), for what travels or blends as one: a received
// orientation and the step towards it. The matrix is CMatrix3's (rows are the local axes, row
// vectors multiply from the left).

#include "core/CMatrix3.h"

// Rotation quaternion (x, y, z, w), as the geometry files store it.
struct SQuaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

SQuaternion QuaternionFromMatrix(const CMatrix3& m);
CMatrix3 MatrixFromQuaternion(const SQuaternion& q);
// The spherical interpolation from a towards b by t (0..1), along the shorter arc; nearly equal
// rotations blend linearly. The result is normalised.
SQuaternion Slerp(const SQuaternion& a, const SQuaternion& b, float t);
