#include "core/CVector3.h"

#include "core/Random.h"

#include <cmath>

void CVector3::RandomizeInCone(float fAngle)
{
    float fLength = Length();
    if (fLength <= 0.001f)
        return;
    float fRadius = std::tan(fAngle) * fLength;

    // Rejection sampling inside the unit ball. The draw order (x, y, z, then the
    // radius factor) is part of the reproducible sequence.
    CVector3 vOffset;
    do
    {
        vOffset.x = NextRandom() * (2.0f / 32767.0f) - 1.0f;
        vOffset.y = NextRandom() * (2.0f / 32767.0f) - 1.0f;
        vOffset.z = NextRandom() * (2.0f / 32767.0f) - 1.0f;
    } while (vOffset.LengthSquared() > 1.0f);
    float fScale = NextRandom() / 32767.0f * fRadius;

    CVector3 vTurned = *this + vOffset * fScale;
    float fTurnedLength = vTurned.Length();
    // With a half-angle of 45 degrees or more the offset can cancel the vector; keep
    // it rather than divide by zero.
    if (fTurnedLength <= 0.0f)
        return;
    *this = vTurned * (fLength / fTurnedLength);
}

void PerpendicularVector(CVector3& vOut, const CVector3& v)
{
    float fAx = std::fabs(v.x);
    float fAy = std::fabs(v.y);
    float fAz = std::fabs(v.z);
    CVector3 vAxis;
    if (fAx <= fAy && fAx <= fAz)
        vAxis.x = 1.0f;
    else if (fAy <= fAz)
        vAxis.y = 1.0f;
    else
        vAxis.z = 1.0f;
    vOut = v.Cross(vAxis);
    vOut.Normalize();
}
