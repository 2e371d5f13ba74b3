/*
 * Declares an abstract, reference-counted IDirect3D9 that offers a single adapter. The adapter
 * description is held by value in m_Desc, where a derived class can read it too. The derived class
 * supplies NewDevice, and the object that returns still needs its Init before it can be used.
 * Copying is disabled and the destructor is protected, so an adapter's lifetime runs through
 * AddRef and Release.
 */
#pragma once

// The adapter object both implementations share: every query is answered from an adapter
// description; only device creation differs. Internal to the device implementations.

#include "platform/d3d9/D3D9.h"

namespace Platform
{

class CD3D9DeviceBase;

class CD3D9Adapter : public IDirect3D9
{
public:
    explicit CD3D9Adapter(const SAdapterDescription& desc);
    CD3D9Adapter(const CD3D9Adapter&) = delete;
    CD3D9Adapter& operator=(const CD3D9Adapter&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // With a count of 1, the only ordinal a caller can enumerate is 0.
    uint32_t GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(uint32_t nAdapter, uint32_t dwFlags,
                                 D3DADAPTER_IDENTIFIER9* pIdentifier) override;
    uint32_t GetAdapterModeCount(uint32_t nAdapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(uint32_t nAdapter, D3DFORMAT format, uint32_t nMode,
                             D3DDISPLAYMODE* pMode) override;
    HRESULT GetAdapterDisplayMode(uint32_t nAdapter, D3DDISPLAYMODE* pMode) override;
    HRESULT CheckDeviceType(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat, bool bWindowed) override;
    HRESULT CheckDeviceFormat(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                              uint32_t dwUsage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDepthStencilMatch(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(uint32_t nAdapter, D3DDEVTYPE devType, D3DCAPS9* pCaps) override;
    HRESULT CreateDevice(uint32_t nAdapter, D3DDEVTYPE devType, void* hFocusWindow, uint32_t dwBehaviorFlags,
                         D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice9** ppReturnedDeviceInterface) override;
    HRESULT GetAdapterDescription(uint32_t nAdapter, SAdapterDescription* pDescription) override;

protected:
    // Protected so that outside code cannot delete the adapter past its reference count, and
    // virtual so that deleting through this class also destroys the derived part.
    virtual ~CD3D9Adapter() = default;

    // A new device of the implementation, not yet initialised; null when out of memory.
    virtual CD3D9DeviceBase* NewDevice(void* hFocusWindow, uint32_t dwBehaviorFlags) = 0;

    SAdapterDescription m_Desc;

private:
    bool IsFormatIn(const std::vector<D3DFORMAT>& aFormats, D3DFORMAT format) const;
    bool IsDisplayFormat(D3DFORMAT format) const;

    // Starts at 1: whoever creates the adapter already holds a reference and needs no AddRef.
    uint32_t m_nRefCount = 1;
};

} // namespace Platform
