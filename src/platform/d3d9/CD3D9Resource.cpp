/*
 * Implements the lifetime, device link and private data shared by the device objects. An object
 * registers with its device on construction and unregisters on destruction, unless Detach has cut
 * the link in between. Private data is a list of entries keyed by GUID, each holding either bytes
 * or a counted interface pointer. Releasing such a pointer can run foreign code that calls back
 * in, so entries leave the list before they are released.
 */
#include "platform/d3d9/CD3D9Resource.h"

#include "platform/d3d9/CD3D9DeviceBase.h"

#include <cstring>

namespace Platform
{

CD3D9ResourceCore::CD3D9ResourceCore(CD3D9DeviceBase* pDevice, D3DRESOURCETYPE type, D3DPOOL pool,
                                     uint32_t dwUsage)
    : m_pDevice(pDevice), m_Type(type), m_Pool(pool), m_dwUsage(dwUsage)
{
    if (m_pDevice)
    {
        m_pDevice->RegisterResource(this);
    }
}

CD3D9ResourceCore::~CD3D9ResourceCore()
{
    FreeAllPrivateData();
    // The backend goes while the device link is still set; a detached object has already lost
    // both.
    m_pBackend.reset();
    if (m_pDevice)
    {
        m_pDevice->UnregisterResource(this);
    }
}

uint32_t CD3D9ResourceCore::ReleaseCore()
{
    // A release arriving at 0, say from private data being freed below, must not wrap the count to
    // 4294967295.
    if (m_nRefCount == 0)
    {
        return 0;
    }
    if (--m_nRefCount == 0)
    {
        // Private data goes first, while the whole object still answers.
        FreeAllPrivateData();
        delete this;
        return 0;
    }
    return m_nRefCount;
}

// Clearing m_pDevice also makes the destructor skip UnregisterResource; the list links are left as
// they are.
void CD3D9ResourceCore::Detach()
{
    m_pBackend.reset();
    m_pDevice = nullptr;
}

HRESULT CD3D9ResourceCore::GetDeviceCore(IDirect3DDevice9** ppDevice)
{
    if (!ppDevice)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppDevice = m_pDevice;
    // After Detach the caller gets a null pointer along with the error; otherwise it owns the
    // reference added below.
    if (!m_pDevice)
    {
        return D3DERR_INVALIDCALL;
    }
    m_pDevice->AddRef();
    return D3D_OK;
}

void CD3D9ResourceCore::FreeAllPrivateData()
{
    std::vector<SPrivateData> aData;
    // The loop walks a local list, so a callback that changes m_aPrivateData cannot invalidate it.
    aData.swap(m_aPrivateData);
    for (SPrivateData& data : aData)
    {
        ReleasePrivateData(data);
    }
}

void CD3D9ResourceCore::ReleasePrivateData(SPrivateData& data)
{
    if (data.m_pUnknown)
    {
        IUnknown* pUnknown = data.m_pUnknown;
        data.m_pUnknown = nullptr;
        pUnknown->Release();
    }
}

HRESULT CD3D9ResourceCore::SetPrivateDataCore(REFGUID refguid, const void* pData, uint32_t nSizeOfData,
                                              uint32_t dwFlags)
{
    // Null data with size 0 is accepted and stores an empty entry, but an interface pointer must
    // not be null.
    if (!pData && (nSizeOfData != 0 || (dwFlags & D3DSPD_IUNKNOWN)))
    {
        return D3DERR_INVALIDCALL;
    }
    SPrivateData data;
    data.m_Key = refguid;
    data.m_pUnknown = nullptr;
    try
    {
        if (dwFlags & D3DSPD_IUNKNOWN)
        {
            data.m_pUnknown = static_cast<IUnknown*>(const_cast<void*>(pData));
        }
        else
        {
            const uint8_t* pBytes = static_cast<const uint8_t*>(pData);
            data.m_aBytes.assign(pBytes, pBytes + nSizeOfData);
        }
        // Room is made before any reference is taken, so the push_back below cannot fail and an
        // out-of-memory return leaves list and counts unchanged.
        m_aPrivateData.reserve(m_aPrivateData.size() + 1);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    // Adding this reference before the old one is dropped keeps the object alive when the same
    // pointer is set again under its key.
    if (data.m_pUnknown)
    {
        data.m_pUnknown->AddRef();
    }
    // The old entry is released after the new one is in place, so that a release that
    // comes back here finds a consistent list.
    SPrivateData old = {};
    bool bReplaced = false;
    for (SPrivateData& entry : m_aPrivateData)
    {
        if (entry.m_Key == refguid)
        {
            old = std::move(entry);
            entry = std::move(data);
            bReplaced = true;
            break;
        }
    }
    if (!bReplaced)
    {
        m_aPrivateData.push_back(std::move(data));
    }
    ReleasePrivateData(old);
    return D3D_OK;
}

HRESULT CD3D9ResourceCore::GetPrivateDataCore(REFGUID refguid, void* pData, uint32_t* pSizeOfData)
{
    if (!pSizeOfData)
    {
        return D3DERR_INVALIDCALL;
    }
    for (SPrivateData& entry : m_aPrivateData)
    {
        if (entry.m_Key != refguid)
        {
            continue;
        }
        const uint32_t nNeeded = entry.m_pUnknown ? static_cast<uint32_t>(sizeof(IUnknown*))
                                                  : static_cast<uint32_t>(entry.m_aBytes.size());
        // A null pData asks for the size. With 16 bytes stored and a buffer of 8, *pSizeOfData
        // becomes 16 and nothing is copied.
        if (!pData || *pSizeOfData < nNeeded)
        {
            *pSizeOfData = nNeeded;
            return D3DERR_MOREDATA;
        }
        *pSizeOfData = nNeeded;
        if (entry.m_pUnknown)
        {
            entry.m_pUnknown->AddRef();
            std::memcpy(pData, &entry.m_pUnknown, sizeof(IUnknown*));
        }
        else if (nNeeded != 0)
        {
            std::memcpy(pData, entry.m_aBytes.data(), nNeeded);
        }
        return D3D_OK;
    }
    return D3DERR_NOTFOUND;
}

HRESULT CD3D9ResourceCore::FreePrivateDataCore(REFGUID refguid)
{
    for (size_t i = 0; i < m_aPrivateData.size(); ++i)
    {
        if (m_aPrivateData[i].m_Key == refguid)
        {
            // The key is unique in the list, so the search can stop after this one entry.
            SPrivateData data = std::move(m_aPrivateData[i]);
            m_aPrivateData.erase(m_aPrivateData.begin() + static_cast<std::ptrdiff_t>(i));
            ReleasePrivateData(data);
            return D3D_OK;
        }
    }
    return D3DERR_NOTFOUND;
}

const GUID g_ResourceCoreKey = {0x5C0DE9A1, 0x73B2, 0x4E61, {0x9A, 0x0D, 0x2F, 0x61, 0xC3, 0x18, 0x44, 0x7E}};

// The cast back from void* is valid because TD3D9Object stores exactly a CD3D9ResourceCore pointer
// under this key. No reference is added, so the result lasts only as long as the caller's object.
CD3D9ResourceCore* GetResourceCore(IUnknown* pObject)
{
    void* pCore = nullptr;
    if (!pObject || pObject->QueryInterface(g_ResourceCoreKey, &pCore) != S_OK)
    {
        return nullptr;
    }
    return static_cast<CD3D9ResourceCore*>(pCore);
}

} // namespace Platform
