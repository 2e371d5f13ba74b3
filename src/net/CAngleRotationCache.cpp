/*
 * Computes the rotation for a cache entry whose key did not match, overwriting what it held.
 */
#include "net/CAngleRotationCache.h"

#include "net/StateUpdateMessages.h"

void CAngleRotationCache::Fill(SEntry& entry, uint32_t dwKey, const uint8_t* pAngles)
{
    CMatrix3 mOrientation;
    UnpackOrientationBytes(pAngles, mOrientation);
    entry.m_qRotation = QuaternionFromMatrix(mOrientation);
    entry.m_dwKey = dwKey;
}
