/*
 * Backs a buffer with a zero-filled byte vector and merges nested locks into one write-back. The
 * first Lock starts a fresh range and flag set, inner locks widen it, and the Unlock that brings
 * the count to zero reports the result. UnlockAndNotify passes that result to the owning device,
 * unless the whole lock was read-only or the owner has no device.
 */
#include "platform/d3d9/CD3D9BufferData.h"

#include "platform/d3d9/CD3D9DeviceBase.h"
#include "platform/d3d9/CD3D9Resource.h"

#include <algorithm>

namespace Platform
{

bool CD3D9BufferData::Init(uint32_t nLength)
{
    if (nLength == 0)
    {
        return false;
    }
    try
    {
        m_aBytes.assign(nLength, 0);
        ++m_nWrites;
    }
    catch (...)
    {
        return false;
    }
    return true;
}

HRESULT CD3D9BufferData::Lock(uint32_t nOffset, uint32_t nSize, void** ppData, uint32_t dwFlags)
{
    if (!ppData)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppData = nullptr;
    const uint64_t nLength = m_aBytes.size();
    if (nSize == 0)
    {
        if (nOffset >= nLength)
        {
            return D3DERR_INVALIDCALL;
        }
        nSize = static_cast<uint32_t>(nLength - nOffset);
    }
    // The sum is widened to 64 bits so that it cannot wrap: offset 0xFFFFFFF0 plus size 0x20 would
    // be 0x10 in 32 bits and pass.
    if (static_cast<uint64_t>(nOffset) + nSize > nLength)
    {
        return D3DERR_INVALIDCALL;
    }
    if (m_nLockCount == 0)
    {
        m_nDirtyBegin = nOffset;
        m_nDirtyEnd = nOffset + nSize;
        m_dwLockFlags = 0;
        m_bAllReadOnly = true;
    }
    else
    {
        // Locks of bytes 0 to 15 and 64 to 79 end up as offset 0 and size 80, the untouched gap
        // included.
        m_nDirtyBegin = std::min(m_nDirtyBegin, nOffset);
        m_nDirtyEnd = std::max(m_nDirtyEnd, nOffset + nSize);
    }
    m_dwLockFlags |= dwFlags;
    if (!(dwFlags & D3DLOCK_READONLY))
    {
        ++m_nWrites;
    }
    m_bAllReadOnly = m_bAllReadOnly && (dwFlags & D3DLOCK_READONLY) != 0;
    ++m_nLockCount;
    *ppData = m_aBytes.data() + nOffset;
    return D3D_OK;
}

HRESULT CD3D9BufferData::Unlock(bool* pbEnded, uint32_t* pOffset, uint32_t* pSize, uint32_t* pFlags)
{
    if (m_nLockCount == 0)
    {
        return D3DERR_INVALIDCALL;
    }
    --m_nLockCount;
    const bool bEnded = m_nLockCount == 0;
    if (pbEnded)
    {
        *pbEnded = bEnded;
    }
    if (bEnded)
    {
        if (pOffset)
        {
            *pOffset = m_nDirtyBegin;
        }
        if (pSize)
        {
            *pSize = m_nDirtyEnd - m_nDirtyBegin;
        }
        // One writing lock in the nest is enough to remove D3DLOCK_READONLY from the merged flags,
        // so its changes are not skipped.
        if (pFlags)
        {
            *pFlags =
                m_bAllReadOnly ? (m_dwLockFlags | D3DLOCK_READONLY) : (m_dwLockFlags & ~D3DLOCK_READONLY);
        }
    }
    return D3D_OK;
}

HRESULT CD3D9BufferData::UnlockAndNotify(CD3D9ResourceCore& owner)
{
    bool bEnded = false;
    uint32_t nOffset = 0;
    uint32_t nSize = 0;
    uint32_t dwFlags = 0;
    HRESULT hr = Unlock(&bEnded, &nOffset, &nSize, &dwFlags);
    if (SUCCEEDED(hr) && bEnded && !(dwFlags & D3DLOCK_READONLY) && owner.GetOwner())
    {
        owner.GetOwner()->OnBufferUnlocked(owner, *this, nOffset, nSize, dwFlags);
    }
    return hr;
}

} // namespace Platform
