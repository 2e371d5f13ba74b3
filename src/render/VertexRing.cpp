#include "render/VertexRing.h"

#include "platform/d3d9/D3D9.h"

void* LockVertexRing(IDirect3DVertexBuffer9* pBuffer, uint32_t& nUsed, uint32_t nCapacity, uint32_t nCount,
                     uint32_t nStride, uint32_t& nFirst, uint32_t& dwFlags)
{
    if (pBuffer == nullptr || nCount == 0 || nCount > nCapacity)
        return nullptr;
    nFirst = nUsed;
    dwFlags = D3DLOCK_NOOVERWRITE;
    if (nUsed + nCount > nCapacity)
    {
        nFirst = 0;
        dwFlags = D3DLOCK_DISCARD;
    }
    void* pData = nullptr;
    if (FAILED(pBuffer->Lock(nFirst * nStride, nCount * nStride, &pData, dwFlags)) || pData == nullptr)
        return nullptr;
    nUsed = nFirst + nCount;
    return pData;
}
