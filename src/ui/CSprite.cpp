#include "ui/CSprite.h"

#include "core/DxtDecoder.h"
#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Level 0's description; false without a texture or when it cannot be read.
bool GetLevel0(IDirect3DTexture9* pTexture, D3DSURFACE_DESC& desc)
{
    return pTexture != nullptr && SUCCEEDED(pTexture->GetLevelDesc(0, &desc));
}

int32_t RoundTexel(float fCoordinate, uint32_t nSize)
{
    return static_cast<int32_t>(std::lround(static_cast<double>(fCoordinate) * nSize));
}
} // namespace

CSprite::CSprite(const char* pszTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2)
{
    Load(pszTexture, nX1, nY1, nX2, nY2);
}

CSprite::CSprite(const CSprite& other)
{
    Assign(other);
}

CSprite::CSprite(CSprite&& other) noexcept
    : m_pTexture(std::exchange(other.m_pTexture, nullptr)), m_nWidth(other.m_nWidth),
      m_nHeight(other.m_nHeight), m_fU1(other.m_fU1), m_fV1(other.m_fV1), m_fU2(other.m_fU2),
      m_fV2(other.m_fV2)
{
}

CSprite& CSprite::operator=(const CSprite& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

CSprite& CSprite::operator=(CSprite&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_pTexture = std::exchange(other.m_pTexture, nullptr);
        m_nWidth = other.m_nWidth;
        m_nHeight = other.m_nHeight;
        m_fU1 = other.m_fU1;
        m_fV1 = other.m_fV1;
        m_fU2 = other.m_fU2;
        m_fV2 = other.m_fV2;
    }
    return *this;
}

CSprite::~CSprite()
{
    Release();
}

void CSprite::InitEmpty()
{
    Release();
    m_nWidth = m_nHeight = 0;
    m_fU1 = m_fV1 = m_fU2 = m_fV2 = 0.0f;
}

bool CSprite::Load(const char* pszTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2)
{
    IDirect3DTexture9* pTexture = nullptr;
    if (g_pD3DWrapper != nullptr && g_pD3DWrapper->m_pDevice != nullptr && pszTexture != nullptr)
        pTexture = g_pD3DWrapper->LoadTexture(pszTexture);
    const bool bLoaded = Load(pTexture, nX1, nY1, nX2, nY2);
    if (pTexture != nullptr)
        pTexture->Release(); // the sprite took its own reference
    return bLoaded;
}

bool CSprite::Load(IDirect3DTexture9* pTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2)
{
    InitEmpty();
    D3DSURFACE_DESC desc = {};
    // The coordinates divide by the size: a texture without pixels gives an empty sprite.
    if (!GetLevel0(pTexture, desc) || desc.Width == 0 || desc.Height == 0)
        return false;
    SetTexture(pTexture);
    const float fWidth = static_cast<float>(desc.Width);
    const float fHeight = static_cast<float>(desc.Height);
    m_fU1 = static_cast<float>(nX1) / fWidth;
    m_fV1 = static_cast<float>(nY1) / fHeight;
    m_fU2 = static_cast<float>(nX2) / fWidth;
    m_fV2 = static_cast<float>(nY2) / fHeight;
    m_nWidth = nX2 - nX1;
    m_nHeight = nY2 - nY1;
    return true;
}

void CSprite::Assign(const CSprite& other)
{
    SetTexture(other.m_pTexture);
    m_nWidth = other.m_nWidth;
    m_nHeight = other.m_nHeight;
    m_fU1 = other.m_fU1;
    m_fV1 = other.m_fV1;
    m_fU2 = other.m_fU2;
    m_fV2 = other.m_fV2;
}

void CSprite::SetTexture(IDirect3DTexture9* pTexture)
{
    // The new reference first: the old and the new texture may be the same.
    if (pTexture != nullptr)
        pTexture->AddRef();
    Release();
    m_pTexture = pTexture;
}

void CSprite::Release()
{
    if (m_pTexture != nullptr)
        m_pTexture->Release();
    m_pTexture = nullptr;
}

bool CSprite::IsOpaqueAt(int32_t nX, int32_t nY) const
{
    if (nX < 0 || nY < 0 || nX >= m_nWidth || nY >= m_nHeight)
        return false;
    D3DSURFACE_DESC desc = {};
    if (!GetLevel0(m_pTexture, desc))
        return true;
    const int32_t nTexelX = RoundTexel(m_fU1, desc.Width) + nX;
    const int32_t nTexelY = RoundTexel(m_fV1, desc.Height) + nY;
    // A cut may reach past its texture (coordinates are the caller's); such texels are not there.
    if (nTexelX < 0 || nTexelY < 0 || nTexelX >= static_cast<int32_t>(desc.Width) ||
        nTexelY >= static_cast<int32_t>(desc.Height))
        return false;
    constexpr uint32_t LOCK_FLAGS = D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE;
    D3DLOCKED_RECT locked = {};
    if (desc.Format == D3DFMT_A8R8G8B8)
    {
        const RECT texel = {nTexelX, nTexelY, nTexelX + 1, nTexelY + 1};
        if (FAILED(m_pTexture->LockRect(0, &locked, &texel, LOCK_FLAGS)))
            return false;
        const uint8_t nAlpha = static_cast<const uint8_t*>(locked.pBits)[3];
        m_pTexture->UnlockRect(0);
        return nAlpha > OPAQUE_ALPHA;
    }
    if (desc.Format == D3DFMT_DXT5)
    {
        // Compressed levels lock whole blocks: the block that holds the texel (a level's own edge
        // counts as aligned).
        const int32_t nBlockX = nTexelX & ~3;
        const int32_t nBlockY = nTexelY & ~3;
        const RECT block = {nBlockX, nBlockY, std::min(nBlockX + 4, static_cast<int32_t>(desc.Width)),
                            std::min(nBlockY + 4, static_cast<int32_t>(desc.Height))};
        if (FAILED(m_pTexture->LockRect(0, &locked, &block, LOCK_FLAGS)))
            return false;
        uint32_t adwPixels[16];
        DecodeDxtBlock(D3DFMT_DXT5, static_cast<const uint8_t*>(locked.pBits), adwPixels);
        m_pTexture->UnlockRect(0);
        const uint32_t dwPixel = adwPixels[(nTexelY - nBlockY) * 4 + (nTexelX - nBlockX)];
        return (dwPixel >> 24) > OPAQUE_ALPHA;
    }
    return true;
}

CSpriteAnimation::CSpriteAnimation(const CSprite& sprite) : m_fFramesPerSecond(1.0f)
{
    m_vecFrames.push_back(sprite);
}

void CSpriteAnimation::InitEmpty()
{
    m_vecFrames.clear();
    m_fFramesPerSecond = 10.0f;
    m_fTime = 0.0f;
}

void CSpriteAnimation::Assign(const CSpriteAnimation& other)
{
    if (this == &other)
        return;
    m_vecFrames = other.m_vecFrames;
    m_fFramesPerSecond = other.m_fFramesPerSecond;
}

const CSprite* CSpriteAnimation::GetFrame() const
{
    if (m_vecFrames.empty())
        return nullptr;
    const size_t nLast = m_vecFrames.size() - 1;
    if (nLast == 0)
        return &m_vecFrames[0];
    const double dIndex = static_cast<double>(m_fTime) * m_fFramesPerSecond;
    // Not a number, or below the first frame: the first; past the last frame: the last.
    if (!(dIndex >= 1.0))
        return &m_vecFrames[0];
    if (dIndex >= static_cast<double>(nLast))
        return &m_vecFrames[nLast];
    return &m_vecFrames[static_cast<size_t>(dIndex)];
}

void CSpriteAnimation::Advance(float fSeconds, bool* pbWrapped)
{
    if (pbWrapped != nullptr)
        *pbWrapped = false;
    if (m_vecFrames.empty() || !std::isfinite(fSeconds) || !(m_fFramesPerSecond > 0.0f))
        return;
    const float fCycle = static_cast<float>(m_vecFrames.size()) / m_fFramesPerSecond;
    if (!std::isfinite(fCycle) || !(fCycle > 0.0f))
        return;
    float fTime = m_fTime + fSeconds;
    // One remainder in place of a loop of single cycles: a huge step cannot hang.
    if (fTime < 0.0f || fTime > fCycle)
    {
        fTime = std::fmod(fTime, fCycle);
        if (fTime < 0.0f)
            fTime += fCycle;
        if (pbWrapped != nullptr)
            *pbWrapped = true;
    }
    m_fTime = fTime;
}
