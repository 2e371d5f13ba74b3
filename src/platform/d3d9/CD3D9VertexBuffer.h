/*
 * Presents a block of vertex bytes as a Direct3D vertex buffer. The bytes and their lock state
 * live in m_Data, which the device reaches through GetBufferData, while this class adds the FVF
 * code given at creation. Unlock passes the buffer itself along, so that the notice can name the
 * resource it concerns.
 */
#pragma once

// A vertex buffer. Internal to the device implementations.

#include "platform/d3d9/CD3D9BufferData.h"
#include "platform/d3d9/CD3D9Resource.h"

namespace Platform
{

class CD3D9VertexBuffer : public TD3D9Resource<IDirect3DVertexBuffer9>
{
public:
    CD3D9VertexBuffer(CD3D9DeviceBase* pDevice, D3DPOOL pool, uint32_t dwUsage, uint32_t dwFVF)
        : TD3D9Resource<IDirect3DVertexBuffer9>(pDevice, D3DRTYPE_VERTEXBUFFER, pool, dwUsage), m_dwFVF(dwFVF)
    {
    }

    CD3D9BufferData* GetBufferData() override { return &m_Data; }

    HRESULT Lock(uint32_t nOffset, uint32_t nSize, void** ppData, uint32_t dwFlags) override
    {
        return m_Data.Lock(nOffset, nSize, ppData, dwFlags);
    }
    HRESULT Unlock() override { return m_Data.UnlockAndNotify(*this); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override
    {
        // Values below are given by position and must follow the field order of
        // D3DVERTEXBUFFER_DESC.
        if (!pDesc)
        {
            return D3DERR_INVALIDCALL;
        }
        *pDesc = D3DVERTEXBUFFER_DESC{D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, GetUsage(),
                                      GetPool(),      m_Data.GetLength(),    m_dwFVF};
        return D3D_OK;
    }

    CD3D9BufferData m_Data;

protected:
    ~CD3D9VertexBuffer() override = default;

private:
    uint32_t m_dwFVF;
};

} // namespace Platform
