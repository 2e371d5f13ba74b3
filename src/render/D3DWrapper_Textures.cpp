// Textures by name: the cache, the readers' order of attempts, cube maps and the scratch pool.

#include "core/AppHost.h"
#include "core/CResourcePack.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "platform/d3d9/D3D9Formats.h"
#include "render/D3DWrapper.h"
#include "render/DdsReader.h"
#include "render/ImageDecoder.h"
#include "render/SurfacePixels.h"
#include "render/TextureFromMemory.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t TGA_HEADER_BYTES = 18;
constexpr const char* DEFAULT_TEXTURE = "default.tga";
// Ordered like D3DCUBEMAP_FACES, from positive x to negative z: LoadCubeTexture casts the index of
// a suffix straight to the face.
const char* const CUBE_FACE_SUFFIXES[6] = {"_pos_x.tga", "_neg_x.tga", "_pos_y.tga",
                                           "_neg_y.tga", "_pos_z.tga", "_neg_z.tga"};

// The cache key of a name: lower-cased, '\' between folders, no doubled separators, so that every
// spelling of one file finds one record.
CStr MakeTextureKey(const char* pszName)
{
    // Callers pass a non-null name. "UI//Icons/Sword.TGA" becomes "ui\icons\sword.tga"; slashes
    // are converted before the doubling test, so mixed pairs fold too.
    std::string key;
    for (const char* p = pszName; *p; ++p)
    {
        const char c = *p == '/' ? '\\' : *p;
        if (c == '\\' && !key.empty() && key.back() == '\\')
            continue;
        key.push_back(c);
    }
    CStr strKey(key.c_str());
    strKey.MakeLower();
    return strKey;
}

// The texture of a 32-bit uncompressed TGA at exactly its size: the pixel rows are taken to follow
// the 18-byte header bottom row first, as the texture files are written.
IDirect3DTexture9* CreateTextureFromTga32(IDirect3DDevice9* pDevice, const uint8_t* pData, uint32_t nWidth,
                                          uint32_t nHeight)
{
    IDirect3DTexture9* pTexture = nullptr;
    if (FAILED(pDevice->CreateTexture(nWidth, nHeight, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture)))
        return nullptr;
    D3DLOCKED_RECT locked;
    if (FAILED(pTexture->LockRect(0, &locked, nullptr, 0)))
    {
        pTexture->Release();
        return nullptr;
    }
    const size_t nRowBytes = size_t(nWidth) * 4;
    // Direct3D keeps the top row first, so the rows are turned over: with a height of 4, row 0 is
    // read from file row 3. The target advances by Pitch, which may be wider than nRowBytes.
    for (uint32_t i = 0; i < nHeight; ++i)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(i) * locked.Pitch,
                    pData + TGA_HEADER_BYTES + size_t(nHeight - 1 - i) * nRowBytes, nRowBytes);
    pTexture->UnlockRect(0);
    if (FAILED(FilterTextureLevels(pTexture)))
    {
        pTexture->Release();
        return nullptr;
    }
    return pTexture;
}

// Zeroes a rectangle of level 0 (clamped to the level).
void ClearPooledTexture(IDirect3DTexture9* pTexture, const RECT& rect)
{
    D3DSURFACE_DESC desc;
    Platform::SFormatInfo info;
    if (FAILED(pTexture->GetLevelDesc(0, &desc)) || !Platform::GetFormatInfo(desc.Format, &info))
        return;
    // A rectangle from -5,10 to 100,20 on a 64 x 64 level is cut to 0,10 to 64,20. One that ends
    // up empty needs no clearing.
    RECT clamped = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, int32_t(desc.Width)),
                    std::min(rect.bottom, int32_t(desc.Height))};
    if (clamped.right <= clamped.left || clamped.bottom <= clamped.top)
        return;
    D3DLOCKED_RECT locked;
    if (FAILED(pTexture->LockRect(0, &locked, &clamped, 0)))
        return;
    const size_t nRowBytes = size_t(clamped.right - clamped.left) * info.m_nBytesPerPixel;
    // pBits points at the corner of the locked rectangle, not of the level, so rows count from
    // clamped.top and no left offset is added.
    for (int32_t y = clamped.top; y < clamped.bottom; ++y)
        std::memset(static_cast<uint8_t*>(locked.pBits) + size_t(y - clamped.top) * locked.Pitch, 0,
                    nRowBytes);
    pTexture->UnlockRect(0);
}

// Releases the texture of the last record of a cache until the cache is empty. A record that
// somebody else still holds outlives its texture: it is only taken out of the cache.
template <class TEntry, class TTexture>
void ReleaseCachedTextures(CHashTable<TEntry>& table, TTexture* TEntry::*pTextureMember)
{
    while (table.GetSize() > 0)
    {
        const int nLast = table.GetSize() - 1;
        TEntry* pEntry = table[nLast];
        // The final Release can already have freed the record and taken it out of the table. After
        // it pEntry is only compared, never followed, and the size is checked before the slot is
        // read.
        if ((pEntry->*pTextureMember)->Release() == 0 && table.GetSize() > nLast && table[nLast] == pEntry)
            table.RemoveNamedObjectAt(nLast);
    }
}
} // namespace

// Replaces the pack opened before and decides whether LoadTexture tries compressed files first.
// That takes the setting, on by default and when there are no settings, and support for both DXT1
// and DXT5; with one of them missing, DDS files are left to the last attempt.
void D3DWrapper::OpenTexturePack(const char* pszPackPath, const char* pszLooseFolder)
{
    delete m_pTexturePack;
    m_pTexturePack = new CResourcePack;
    // A pack that cannot be mapped still serves the loose folder.
    m_pTexturePack->Open(pszPackPath, nullptr, pszLooseFolder);
    const bool bCompressed =
        g_pSettings == nullptr || g_pSettings->GetBool("Graphics/CompressedTextures", true);
    m_bUseDDS = bCompressed && IsTextureFormatSupported(D3DFMT_DXT1) && IsTextureFormatSupported(D3DFMT_DXT5);
}

// Holds nest: m_nTextureHolds counts the open ones, and closing the last releases the textures. A
// call with none open does nothing, so the count cannot drop below 0.
void D3DWrapper::EndTextureHold()
{
    if (m_nTextureHolds == 0)
        return;
    if (--m_nTextureHolds == 0)
        ReleaseHeldTextures();
}

// While a hold is open, keeps one extra reference to a texture that LoadTexture hands out. A
// texture its users drop and ask for again then stays in the cache instead of being read anew. The
// search limits this to one reference per texture, however often it is requested.
void D3DWrapper::HoldTexture(IDirect3DTexture9* pTexture)
{
    if (m_nTextureHolds == 0 || pTexture == nullptr ||
        std::find(m_vecHeldTextures.begin(), m_vecHeldTextures.end(), pTexture) != m_vecHeldTextures.end())
        return;
    pTexture->AddRef();
    m_vecHeldTextures.push_back(pTexture);
}

void D3DWrapper::ReleaseHeldTextures()
{
    std::vector<IDirect3DTexture9*> vecHeld;
    vecHeld.swap(m_vecHeldTextures);
    for (IDirect3DTexture9* pTexture : vecHeld)
        pTexture->Release();
}

// The held references go before the caches: ReleaseCachedTextures releases a cached texture until
// it is destroyed, and a held pointer to it would then dangle. Setting the count to 0 ends holds
// still open, so a later EndTextureHold does nothing.
void D3DWrapper::ReleaseTextures()
{
    m_nTextureHolds = 0;
    ReleaseHeldTextures();
    for (CRecordArray<SPooledTexture>& pool : m_aTexturePools)
    {
        for (int i = 0; i < pool.GetSize(); ++i)
            pool[i].m_pTexture->Release();
        pool.RemoveAll();
    }
    // Textures that their users never released are destroyed here too.
    ReleaseCachedTextures(m_TextureCache, &CTextureCacheEntry::m_pTexture);
    ReleaseCachedTextures(m_CubeTextureCache, &CCubeTextureCacheEntry::m_pCubeTexture);
    delete m_pTexturePack;
    m_pTexturePack = nullptr;
}

// Returns a texture with one reference for the caller to release, or null. The cache owns no
// reference: its record hangs on the texture and goes with it, so a hit needs its own AddRef. A
// missing file yields the default texture unless bNoDefault is set; that one is cached under its
// own name, so the missing name is searched for again next time.
IDirect3DTexture9* D3DWrapper::LoadTexture(const char* pszName, bool bNoDefault, bool bNoCache)
{
    if (pszName == nullptr || m_pDevice == nullptr)
        return nullptr;
    const CStr strKey = MakeTextureKey(pszName);
    if (!bNoCache)
    {
        CTextureCacheEntry* pEntry = m_TextureCache.FindNamed(strKey.GetString());
        if (pEntry)
        {
            pEntry->m_pTexture->AddRef();
            HoldTexture(pEntry->m_pTexture);
            return pEntry->m_pTexture;
        }
    }

    IDirect3DTexture9* pTexture = nullptr;
    // Three attempts, the later ones made only while there is no texture yet: the compressed DDS
    // as it is, then the TGA, then the same DDS as a 32-bit texture, which also serves devices
    // without DXT.
    const CStr strDds = strKey.ChangeExtension("dds");
    if (m_bUseDDS)
        CreateTextureFromPack(strDds.GetString(), &pTexture, nullptr, false);
    if (pTexture == nullptr)
        pTexture = CreateTextureFromTga(strKey.GetString());
    if (pTexture == nullptr)
        CreateTextureFromPack(strDds.GetString(), &pTexture, nullptr, true);
    if (pTexture == nullptr)
    {
        // Falling back to the default when it is the missing file itself would recurse without
        // end, so the search stops here.
        if (strKey == DEFAULT_TEXTURE)
        {
            if (g_pAppHost != nullptr)
                CriticalError("Default texture not found");
            return nullptr;
        }
        return bNoDefault ? nullptr : LoadTexture(DEFAULT_TEXTURE, false, false);
    }

    D3DSURFACE_DESC desc = {};
    pTexture->GetLevelDesc(0, &desc);
    CTextureCacheEntry* pEntry =
        new CTextureCacheEntry(this, strKey, pTexture, desc.Format, GetSurfaceSize(desc));
    // The texture takes the record's only reference; from now on the record lives as long as it.
    if (FAILED(pEntry->AttachTo(pTexture)))
        delete pEntry;
    else
        m_TextureCache.AddNamedObject(pEntry);
    HoldTexture(pTexture);
    return pTexture;
}

// Returns null for what it does not read, which sends LoadTexture on to its next attempt: a
// missing entry, one shorter than the header, a bit depth other than 24 or 32, or a 32-bit file
// that is cut short or not of type 2.
IDirect3DTexture9* D3DWrapper::CreateTextureFromTga(const char* pszName)
{
    std::unique_ptr<SResourceData> pResource =
        m_pTexturePack ? m_pTexturePack->OpenResource(pszName) : nullptr;
    if (!pResource || pResource->m_nSize < TGA_HEADER_BYTES)
        return nullptr;
    const uint8_t* pData = pResource->m_pData;
    const uint8_t nType = pData[2];
    // Sizes are stored low byte first: the bytes 0 and 1 make 256. At 256 x 256 the 32-bit test
    // below asks for 262144 + 18 bytes.
    const uint32_t nWidth = uint32_t(pData[12]) | uint32_t(pData[13]) << 8;
    const uint32_t nHeight = uint32_t(pData[14]) | uint32_t(pData[15]) << 8;
    const uint8_t nBits = pData[16];
    if (nBits == 24)
    {
        IDirect3DTexture9* pTexture = nullptr;
        CreateTextureFromFileInMemory(m_pDevice, pData, pResource->m_nSize, D3DFMT_X8R8G8B8, 0, nullptr,
                                      &pTexture);
        return pTexture;
    }
    // 64-bit: a 65535 x 65535 header would wrap the size test in 32 bits.
    if (nBits == 32 && nType == 2 && nWidth > 0 && nHeight > 0 &&
        uint64_t(pResource->m_nSize) >= uint64_t(nWidth) * nHeight * 4 + TGA_HEADER_BYTES)
        return CreateTextureFromTga32(m_pDevice, pData, nWidth, nHeight);
    return nullptr;
}

// Loads one entry of the pack, either through CreateTextureFromFileInMemory or by copying the DDS
// blocks unchanged. *ppTexture is cleared at the start and the block path sets it only at its end,
// so LoadTexture can test the pointer instead of the result.
HRESULT D3DWrapper::CreateTextureFromPack(const char* pszName, IDirect3DTexture9** ppTexture,
                                          SImageInfo* pInfo, bool bUseD3DX)
{
    if (ppTexture == nullptr)
        return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    std::unique_ptr<SResourceData> pResource =
        m_pTexturePack ? m_pTexturePack->OpenResource(pszName) : nullptr;
    if (!pResource || m_pDevice == nullptr)
        return E_FAIL;
    if (bUseD3DX)
        return CreateTextureFromFileInMemory(m_pDevice, pResource->m_pData, pResource->m_nSize,
                                             D3DFMT_A8R8G8B8, 0, pInfo, ppTexture);

    SDdsHeader header;
    if (!ReadDdsHeader(pResource->m_pData, pResource->m_nSize, header))
        return E_FAIL;
    const D3DFORMAT format = GetDdsBlockFormat(header.m_dwFourCC);
    // Every level must lie inside the entry before anything is copied.
    if (!IsDdsBlockChainComplete(header, format, pResource->m_nSize))
        return E_FAIL;
    // Filled before the texture exists, so it counts only when the call succeeds.
    if (pInfo)
    {
        *pInfo = SImageInfo();
        pInfo->m_nWidth = header.m_nWidth;
        pInfo->m_nHeight = header.m_nHeight;
        pInfo->m_nDepth = header.m_nDepth;
        pInfo->m_nMipLevels = header.m_nLevels;
        pInfo->m_Format = format;
        pInfo->m_FileFormat = iffDDS;
    }
    IDirect3DTexture9* pTexture = nullptr;
    HRESULT hr = m_pDevice->CreateTexture(header.m_nWidth, header.m_nHeight, header.m_nLevels, 0, format,
                                          D3DPOOL_MANAGED, &pTexture);
    if (FAILED(hr))
        return hr;
    const uint8_t* pLevelData = pResource->m_pData + DDS_HEADER_BYTES;
    for (uint32_t i = 0; i < header.m_nLevels && SUCCEEDED(hr); ++i)
    {
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT locked;
        hr = pTexture->GetLevelDesc(i, &desc);
        if (SUCCEEDED(hr))
            hr = pTexture->LockRect(i, &locked, nullptr, 0);
        if (FAILED(hr))
            break;
        // Rows of blocks, each as wide as the level's pitch says; the file packs them without gaps.
        const uint32_t nRowBytes = Platform::GetRowPitch(desc.Format, desc.Width);
        const uint32_t nRows = Platform::GetRowCount(desc.Format, desc.Height);
        for (uint32_t y = 0; y < nRows; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                        pLevelData + size_t(y) * nRowBytes, nRowBytes);
        pLevelData += GetSurfaceSize(desc);
        hr = pTexture->UnlockRect(i);
    }
    if (FAILED(hr))
    {
        pTexture->Release();
        return hr;
    }
    *ppTexture = pTexture;
    return D3D_OK;
}

// pszName is the common stem: "sky" reads "sky_pos_x.tga" to "sky_neg_z.tga". The caller gets one
// reference to release, as from LoadTexture, but an open texture hold does not cover the cube
// itself.
IDirect3DCubeTexture9* D3DWrapper::LoadCubeTexture(const char* pszName)
{
    if (pszName == nullptr || m_pDevice == nullptr || !(m_Caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP))
        return nullptr;
    const CStr strKey = MakeTextureKey(pszName);
    CCubeTextureCacheEntry* pEntry = m_CubeTextureCache.FindNamed(strKey.GetString());
    if (pEntry)
    {
        pEntry->m_pCubeTexture->AddRef();
        return pEntry->m_pCubeTexture;
    }

    IDirect3DTexture9* apFaces[6] = {};
    // A missing face comes back as the default texture, so one absent file does not prevent the
    // cube.
    for (int i = 0; i < 6; ++i)
        apFaces[i] = LoadTexture((CStr(pszName) + CUBE_FACE_SUFFIXES[i]).GetString(), false, false);
    IDirect3DCubeTexture9* pCube = nullptr;
    D3DSURFACE_DESC desc;
    if (apFaces[0] && SUCCEEDED(apFaces[0]->GetLevelDesc(0, &desc)))
        m_pDevice->CreateCubeTexture(desc.Width, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &pCube);
    for (int i = 0; i < 6; ++i)
    {
        if (pCube && apFaces[i])
        {
            // A face with a shorter chain than the cube fills the rest from its smallest level.
            const uint32_t nFaceLevels = apFaces[i]->GetLevelCount();
            // A 64-pixel face has 7 levels and a 256-pixel cube 9, so cube levels 7 and 8 both
            // take face level 6.
            for (uint32_t j = 0; j < pCube->GetLevelCount(); ++j)
            {
                IDirect3DSurface9* pSource = nullptr;
                IDirect3DSurface9* pTarget = nullptr;
                if (SUCCEEDED(apFaces[i]->GetSurfaceLevel(std::min(j, nFaceLevels - 1), &pSource)) &&
                    SUCCEEDED(pCube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(i), j, &pTarget)))
                    LoadSurfaceFromSurface(pTarget, pSource);
                if (pSource)
                    pSource->Release();
                if (pTarget)
                    pTarget->Release();
            }
        }
        if (apFaces[i])
            apFaces[i]->Release();
    }
    if (pCube == nullptr)
        return nullptr;

    pEntry = new CCubeTextureCacheEntry(this, strKey, pCube);
    if (FAILED(pEntry->AttachTo(pCube)))
        delete pEntry;
    else
        m_CubeTextureCache.AddNamedObject(pEntry);
    return pCube;
}

// Hands out a cleared square texture whose side is the wanted size rounded up to a power of two:
// 100 x 40 needs 100, which gives side 128 and list 7. The caller owns it until
// ReturnPooledTexture. The format flag and the side are written even when the size is too large
// for a texture.
bool D3DWrapper::TakePooledTexture(uint32_t nWidth, uint32_t nHeight, IDirect3DTexture9** ppTexture,
                                   bool* pb16Bit, uint32_t* pnSide)
{
    if (ppTexture == nullptr)
        return false;
    *ppTexture = nullptr;
    const bool b16Bit = m_LightmapFormat != D3DFMT_A8R8G8B8 && m_LightmapFormat != D3DFMT_X8R8G8B8;
    if (pb16Bit)
        *pb16Bit = b16Bit;
    const uint32_t nWanted = std::max(nWidth, nHeight);
    int nList = 0;
    uint32_t nSide = 1;
    while (nSide < nWanted && nList < TEXTURE_POOLS)
    {
        nSide <<= 1;
        ++nList;
    }
    if (pnSide)
        *pnSide = nSide;
    // The pool's lists end at 256: a larger scratch texture is never made.
    if (nList >= TEXTURE_POOLS || m_pDevice == nullptr)
        return false;

    CRecordArray<SPooledTexture>& pool = m_aTexturePools[nList];
    if (pool.GetSize() > 0)
    {
        const SPooledTexture record = pool.RemoveAt(pool.GetSize() - 1);
        // Clearing the used rectangle is enough because the rest has been zero since the texture
        // was made. This holds only if the rectangle covers all that the last user wrote.
        ClearPooledTexture(record.m_pTexture, record.m_UsedRect);
        *ppTexture = record.m_pTexture;
        return true;
    }
    IDirect3DTexture9* pTexture = nullptr;
    if (FAILED(m_pDevice->CreateTexture(nSide, nSide, 1, 0, b16Bit ? D3DFMT_A4R4G4B4 : D3DFMT_A8R8G8B8,
                                        D3DPOOL_MANAGED, &pTexture)))
        return false;
    ClearPooledTexture(pTexture, RECT{0, 0, int32_t(nSide), int32_t(nSide)});
    *ppTexture = pTexture;
    return true;
}

// Takes over the caller's reference. The width alone finds the list, as pooled textures are
// square: 128 is 1 << 7, so list 7.
void D3DWrapper::ReturnPooledTexture(IDirect3DTexture9* pTexture, const RECT& usedRect)
{
    D3DSURFACE_DESC desc;
    if (pTexture == nullptr || FAILED(pTexture->GetLevelDesc(0, &desc)))
        return;
    int nList = 0;
    while (nList < TEXTURE_POOLS && (1u << nList) != desc.Width)
        ++nList;
    // Not a side the pool hands out: it would never be taken again, so it is released instead.
    if (nList >= TEXTURE_POOLS || m_aTexturePools[nList].Add(SPooledTexture{pTexture, usedRect}) < 0)
        pTexture->Release();
}
