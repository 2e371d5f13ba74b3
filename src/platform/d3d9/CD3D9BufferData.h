#pragma once

// The memory of a vertex or index buffer with its lock bookkeeping. A copy is kept in memory
// whatever the pool or usage: read-only locks read it, pre-transformed vertices are converted
// from it, and the OpenGL device uploads the locked range from it. Internal to the devices.

#include "platform/d3d9/D3D9Types.h"

#include <cstdint>
#include <vector>

namespace Platform
{

class CD3D9ResourceCore;

class CD3D9BufferData
{
public:
    // False when the size is 0 or memory runs out.
    bool Init(uint32_t nLength);

    uint32_t GetLength() const { return static_cast<uint32_t>(m_aBytes.size()); }
    const uint8_t* GetBytes() const { return m_aBytes.data(); }

    // nOffset and nSize 0 lock the whole buffer; nSize 0 alone locks from nOffset to the end.
    // Locks may nest; the range written back is the union of the nested ones.
    HRESULT Lock(uint32_t nOffset, uint32_t nSize, void** ppData, uint32_t dwFlags);
    // bEnded: the outermost lock ended; then the range and the flags of the whole lock (the
    // union of flags; D3DLOCK_READONLY only when every nested lock was read-only).
    HRESULT Unlock(bool* pbEnded, uint32_t* pOffset, uint32_t* pSize, uint32_t* pFlags);
    bool IsLocked() const { return m_nLockCount != 0; }
    // Moves at every lock that may write, so that what was worked out from the bytes (an index
    // range's lowest and highest index) is known to be stale.
    uint64_t GetWriteCount() const { return m_nWrites; }
    // Unlock, and when the outermost lock of a write ends, tell owner's device what changed.
    HRESULT UnlockAndNotify(CD3D9ResourceCore& owner);

private:
    std::vector<uint8_t> m_aBytes;
    uint32_t m_nLockCount = 0;
    uint32_t m_nDirtyBegin = 0;
    uint32_t m_nDirtyEnd = 0;
    uint32_t m_dwLockFlags = 0;
    bool m_bAllReadOnly = true;
    uint64_t m_nWrites = 0;
};

} // namespace Platform
