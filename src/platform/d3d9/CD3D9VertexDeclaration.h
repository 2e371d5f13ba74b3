#pragma once

// A vertex declaration: its elements, end marker included. Internal to the devices.

#include "platform/d3d9/CD3D9Resource.h"

#include <vector>

namespace Platform
{

class CD3D9VertexDeclaration : public TD3D9Object<IDirect3DVertexDeclaration9>
{
public:
    explicit CD3D9VertexDeclaration(CD3D9DeviceBase* pDevice)
        : TD3D9Object<IDirect3DVertexDeclaration9>(pDevice, D3DRTYPE_SURFACE, D3DPOOL_MANAGED, 0)
    {
    }

    // Copies the elements up to the end marker. False for a declaration the device cannot
    // draw: more than D3D_MAX_VERTEX_ELEMENTS elements, a stream other than 0, an unknown
    // type, or two elements of the same usage and index.
    bool Init(const D3DVERTEXELEMENT9* pElements);

    HRESULT GetDeclaration(D3DVERTEXELEMENT9* pElements, uint32_t* pNumElements) override;

    const std::vector<D3DVERTEXELEMENT9>& GetElements() const { return m_aElements; }

protected:
    ~CD3D9VertexDeclaration() override = default;

private:
    std::vector<D3DVERTEXELEMENT9> m_aElements;
};

} // namespace Platform
