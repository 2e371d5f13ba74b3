#include "core/Quaternion.h"

#include <cmath>

namespace
{
SQuaternion Normalized(SQuaternion q)
{
    const float fLength = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(fLength > 0.0f))
        return SQuaternion{};
    q.x /= fLength;
    q.y /= fLength;
    q.z /= fLength;
    q.w /= fLength;
    return q;
}
} // namespace

SQuaternion QuaternionFromMatrix(const CMatrix3& m)
{
    // Row-vector convention: the matrix is the transpose of the column form, so the off-diagonal
    // differences take the opposite order of the textbook's.
    SQuaternion q;
    const float fTrace = m.m00 + m.m11 + m.m22;
    if (fTrace > 0.0f)
    {
        const float s = std::sqrt(fTrace + 1.0f) * 2.0f;
        q.w = 0.25f * s;
        q.x = (m.m12 - m.m21) / s;
        q.y = (m.m20 - m.m02) / s;
        q.z = (m.m01 - m.m10) / s;
    }
    else if (m.m00 > m.m11 && m.m00 > m.m22)
    {
        const float s = std::sqrt(1.0f + m.m00 - m.m11 - m.m22) * 2.0f;
        q.w = (m.m12 - m.m21) / s;
        q.x = 0.25f * s;
        q.y = (m.m01 + m.m10) / s;
        q.z = (m.m02 + m.m20) / s;
    }
    else if (m.m11 > m.m22)
    {
        const float s = std::sqrt(1.0f + m.m11 - m.m00 - m.m22) * 2.0f;
        q.w = (m.m20 - m.m02) / s;
        q.x = (m.m01 + m.m10) / s;
        q.y = 0.25f * s;
        q.z = (m.m12 + m.m21) / s;
    }
    else
    {
        const float s = std::sqrt(1.0f + m.m22 - m.m00 - m.m11) * 2.0f;
        q.w = (m.m01 - m.m10) / s;
        q.x = (m.m02 + m.m20) / s;
        q.y = (m.m12 + m.m21) / s;
        q.z = 0.25f * s;
    }
    return Normalized(q);
}

CMatrix3 MatrixFromQuaternion(const SQuaternion& qIn)
{
    const SQuaternion q = Normalized(qIn);
    CMatrix3 m;
    m.m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    m.m01 = 2.0f * (q.x * q.y + q.z * q.w);
    m.m02 = 2.0f * (q.x * q.z - q.y * q.w);
    m.m10 = 2.0f * (q.x * q.y - q.z * q.w);
    m.m11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    m.m12 = 2.0f * (q.y * q.z + q.x * q.w);
    m.m20 = 2.0f * (q.x * q.z + q.y * q.w);
    m.m21 = 2.0f * (q.y * q.z - q.x * q.w);
    m.m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    return m;
}

SQuaternion Slerp(const SQuaternion& a, const SQuaternion& bIn, float t)
{
    SQuaternion b = bIn;
    float fCos = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (fCos < 0.0f)
    {
        fCos = -fCos;
        b = SQuaternion{-b.x, -b.y, -b.z, -b.w};
    }
    float fA = 1.0f - t;
    float fB = t;
    if (fCos < 0.9995f)
    {
        const float fAngle = std::acos(fCos);
        const float fSin = std::sin(fAngle);
        fA = std::sin((1.0f - t) * fAngle) / fSin;
        fB = std::sin(t * fAngle) / fSin;
    }
    return Normalized(
        SQuaternion{fA * a.x + fB * b.x, fA * a.y + fB * b.y, fA * a.z + fB * b.z, fA * a.w + fB * b.w});
}
