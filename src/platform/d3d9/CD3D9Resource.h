#pragma once

// Shared body of every device object (textures, surfaces, buffers, declarations, vertex
// programs): the reference count, private data, pool and usage, the link to the device that
// made it and the slot where a device implementation keeps its own objects (GL names).
// Internal to the device implementations.

#include "platform/d3d9/D3D9.h"

#include <memory>
#include <vector>

namespace Platform
{

class CD3D9DeviceBase;
class CD3D9TextureData;
class CD3D9BufferData;

// What a device implementation attaches to a resource (texture or buffer names ...). It is
// destroyed with the resource, or earlier when the device goes away first.
class CD3D9BackendObject
{
public:
    virtual ~CD3D9BackendObject() = default;
};

class CD3D9ResourceCore
{
public:
    CD3D9ResourceCore(CD3D9DeviceBase* pDevice, D3DRESOURCETYPE type, D3DPOOL pool, uint32_t dwUsage);
    CD3D9ResourceCore(const CD3D9ResourceCore&) = delete;
    CD3D9ResourceCore& operator=(const CD3D9ResourceCore&) = delete;

    uint32_t AddRefCore() { return ++m_nRefCount; }
    // Destroys the object at 0.
    uint32_t ReleaseCore();

    HRESULT GetDeviceCore(IDirect3DDevice9** ppDevice);
    HRESULT SetPrivateDataCore(REFGUID refguid, const void* pData, uint32_t nSizeOfData, uint32_t dwFlags);
    HRESULT GetPrivateDataCore(REFGUID refguid, void* pData, uint32_t* pSizeOfData);
    HRESULT FreePrivateDataCore(REFGUID refguid);

    D3DRESOURCETYPE GetResourceType() const { return m_Type; }
    D3DPOOL GetPool() const { return m_Pool; }
    uint32_t GetUsage() const { return m_dwUsage; }
    // Null once the device has gone; the object then still answers from its own memory.
    CD3D9DeviceBase* GetOwner() const { return m_pDevice; }
    // Counted against the lost-device rule (default pool, owned by a live device).
    bool IsDefaultPool() const { return m_Pool == D3DPOOL_DEFAULT; }

    // Storage of textures and buffers; null for the other kinds.
    virtual CD3D9TextureData* GetTextureData() { return nullptr; }
    virtual CD3D9BufferData* GetBufferData() { return nullptr; }

    CD3D9BackendObject* GetBackend() const { return m_pBackend.get(); }
    void SetBackend(std::unique_ptr<CD3D9BackendObject> pBackend) { m_pBackend = std::move(pBackend); }

    // The device is going away: its objects (the backend) go now, the resource lives on.
    void Detach();

    // The device's list of its live resources.
    CD3D9ResourceCore* m_pPrevResource = nullptr;
    CD3D9ResourceCore* m_pNextResource = nullptr;

protected:
    virtual ~CD3D9ResourceCore();

private:
    struct SPrivateData
    {
        GUID m_Key;
        IUnknown* m_pUnknown; // counted; null for plain bytes
        std::vector<uint8_t> m_aBytes;
    };

    void ReleasePrivateData(SPrivateData& data);
    void FreeAllPrivateData();

    uint32_t m_nRefCount = 1;
    CD3D9DeviceBase* m_pDevice;
    D3DRESOURCETYPE m_Type;
    D3DPOOL m_Pool;
    uint32_t m_dwUsage;
    std::vector<SPrivateData> m_aPrivateData;
    std::unique_ptr<CD3D9BackendObject> m_pBackend;
};

// The key under which our objects answer QueryInterface with their core, not counted: how a
// device finds its own object behind an interface pointer on every bind and draw without a
// run-time type look-up. Internal; no caller outside the device implementations asks for it.
extern const GUID g_ResourceCoreKey;

// The IUnknown part of an interface, served by the core.
template <class TInterface>
class TD3D9Object : public TInterface, public CD3D9ResourceCore
{
public:
    using CD3D9ResourceCore::CD3D9ResourceCore;

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (!ppvObject)
        {
            return E_NOINTERFACE;
        }
        if (riid == g_ResourceCoreKey)
        {
            *ppvObject = static_cast<CD3D9ResourceCore*>(this);
            return S_OK;
        }
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return AddRefCore(); }
    uint32_t Release() override { return ReleaseCore(); }
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override { return GetDeviceCore(ppDevice); }
};

// The IDirect3DResource9 part as well.
template <class TInterface>
class TD3D9Resource : public TD3D9Object<TInterface>
{
public:
    using TD3D9Object<TInterface>::TD3D9Object;

    HRESULT SetPrivateData(REFGUID refguid, const void* pData, uint32_t nSizeOfData,
                           uint32_t dwFlags) override
    {
        return this->SetPrivateDataCore(refguid, pData, nSizeOfData, dwFlags);
    }
    HRESULT GetPrivateData(REFGUID refguid, void* pData, uint32_t* pSizeOfData) override
    {
        return this->GetPrivateDataCore(refguid, pData, pSizeOfData);
    }
    HRESULT FreePrivateData(REFGUID refguid) override { return this->FreePrivateDataCore(refguid); }
    D3DRESOURCETYPE GetType() override { return this->GetResourceType(); }
};

// The core behind an interface pointer handed in by a caller; null for a foreign object.
CD3D9ResourceCore* GetResourceCore(IUnknown* pObject);

} // namespace Platform
