/*
 * Serves locks, descriptions and index-range queries for an index buffer by passing them to two
 * members, the byte store m_Data and the range finder m_Ranges. Callers write through Lock and
 * Unlock into m_Data, and FindIndexRange reads the same bytes, by a different path while a lock is
 * open.
 */
#pragma once

// An index buffer of 16- or 32-bit indices. Internal to the device implementations.

#include "platform/d3d9/CD3D9BufferData.h"
#include "platform/d3d9/CD3D9Resource.h"
#include "platform/d3d9/IndexRanges.h"

namespace Platform
{

class CD3D9IndexBuffer : public TD3D9Resource<IDirect3DIndexBuffer9>
{
public:
    CD3D9IndexBuffer(CD3D9DeviceBase* pDevice, D3DPOOL pool, uint32_t dwUsage, D3DFORMAT format)
        : TD3D9Resource<IDirect3DIndexBuffer9>(pDevice, D3DRTYPE_INDEXBUFFER, pool, dwUsage), m_Format(format)
    {
    }

    CD3D9BufferData* GetBufferData() override { return &m_Data; }
    D3DFORMAT GetFormat() const { return m_Format; }
    // Any format other than D3DFMT_INDEX32 counts as 2 bytes per index.
    uint32_t GetIndexSize() const { return m_Format == D3DFMT_INDEX32 ? 4 : 2; }

    HRESULT Lock(uint32_t nOffset, uint32_t nSize, void** ppData, uint32_t dwFlags) override
    {
        return m_Data.Lock(nOffset, nSize, ppData, dwFlags);
    }
    HRESULT Unlock() override { return m_Data.UnlockAndNotify(*this); }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) override
    {
        if (!pDesc)
        {
            return D3DERR_INVALIDCALL;
        }
        *pDesc =
            D3DINDEXBUFFER_DESC{m_Format, D3DRTYPE_INDEXBUFFER, GetUsage(), GetPool(), m_Data.GetLength()};
        return D3D_OK;
    }

    // The lowest and highest of nCount indices from byte nFirstByte, which lie in the buffer.
    void FindIndexRange(uint32_t nFirstByte, uint32_t nCount, uint32_t* pMin, uint32_t* pMax)
    {
        // nFirstByte counts bytes, not indices: index 6 of a 16-bit buffer starts at byte 12.
        const uint8_t* pIndices = m_Data.GetBytes() + nFirstByte;
        // During a lock the caller can still change bytes through its pointer, so the indices are
        // scanned afresh and m_Ranges is not consulted.
        if (m_Data.IsLocked())
        {
            ScanIndexRange(pIndices, GetIndexSize(), nCount, pMin, pMax);
            return;
        }
        m_Ranges.Find(pIndices, GetIndexSize(), nFirstByte, nCount, m_Data.GetWriteCount(), pMin, pMax);
    }

    CD3D9BufferData m_Data;

protected:
    ~CD3D9IndexBuffer() override = default;

private:
    D3DFORMAT m_Format;
    CIndexRanges m_Ranges;
};

} // namespace Platform
