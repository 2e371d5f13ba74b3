#pragma once

// The memory of a texture (one or six faces of a mip chain) or of an off-screen surface, with
// its lock bookkeeping. Every level keeps a copy in memory whatever the pool: locks read it,
// the OpenGL device uploads from it, and managed textures survive a reset with it.
// Internal to the device implementations.

#include "platform/d3d9/D3D9.h"

#include <cstdint>
#include <vector>

namespace Platform
{

class CD3D9ResourceCore;
class CD3D9Surface;

class CD3D9TextureData
{
public:
    CD3D9TextureData() = default;
    CD3D9TextureData(const CD3D9TextureData&) = delete;
    CD3D9TextureData& operator=(const CD3D9TextureData&) = delete;

    // False when a size is 0, the format is unknown or memory runs out.
    bool Init(uint32_t nWidth, uint32_t nHeight, uint32_t nLevels, uint32_t nFaces, D3DFORMAT format);

    uint32_t GetWidth(uint32_t nLevel) const;
    uint32_t GetHeight(uint32_t nLevel) const;
    uint32_t GetLevelCount() const { return m_nLevels; }
    uint32_t GetFaceCount() const { return m_nFaces; }
    D3DFORMAT GetFormat() const { return m_Format; }
    uint32_t GetPitch(uint32_t nLevel) const;
    // The level's memory, with any fill that waits for it made first.
    uint8_t* GetBits(uint32_t nFace, uint32_t nLevel);
    // Fills the whole level with one pixel of nPixelBytes (1 to 8) bytes when its memory is next
    // asked for (GetBits, Lock): a target cleared every frame and never read costs no copying.
    // A later fill replaces one that waits. False, with nothing done, for a locked level.
    bool FillLater(uint32_t nFace, uint32_t nLevel, const uint8_t* pPixel, uint32_t nPixelBytes);
    // Fills nBytes from p with copies of the nPixelBytes pixel at pPixel (whole pixels only).
    static void FillRun(uint8_t* p, size_t nBytes, const uint8_t* pPixel, uint32_t nPixelBytes);
    uint64_t GetTotalBytes() const { return m_nTotalBytes; }
    bool IsValidLevel(uint32_t nFace, uint32_t nLevel) const
    {
        return nFace < m_nFaces && nLevel < m_nLevels;
    }

    // pRect null locks the whole level; a compressed format needs block-aligned edges (the
    // level's own edge counts as aligned). One lock per level at a time.
    HRESULT Lock(uint32_t nFace, uint32_t nLevel, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                 uint32_t dwFlags);
    // Gives back the rectangle and flags of the lock that ends.
    HRESULT Unlock(uint32_t nFace, uint32_t nLevel, RECT* pRect, uint32_t* pFlags);
    bool IsLocked(uint32_t nFace, uint32_t nLevel) const;

    // What both texture kinds do with their levels, owner being the texture itself: locks
    // obey the pool rules and a write lock tells the device what changed when it ends.
    HRESULT LockLevel(CD3D9ResourceCore& owner, uint32_t nFace, uint32_t nLevel, D3DLOCKED_RECT* pLockedRect,
                      const RECT* pRect, uint32_t dwFlags);
    HRESULT UnlockLevel(CD3D9ResourceCore& owner, uint32_t nFace, uint32_t nLevel);
    HRESULT GetLevelDesc(CD3D9ResourceCore& owner, uint32_t nLevel, D3DSURFACE_DESC* pDesc);
    // One surface object per level, made on first request; it keeps pContainer alive.
    HRESULT GetSurface(IDirect3DBaseTexture9* pContainer, CD3D9ResourceCore& owner, uint32_t nFace,
                       uint32_t nLevel, IDirect3DSurface9** ppSurface);
    // Called by a level surface that is being destroyed.
    void ForgetSurface(uint32_t nFace, uint32_t nLevel);

private:
    struct SLevel
    {
        std::vector<uint8_t> m_aBits;
        bool m_bLocked = false;
        RECT m_LockRect = {0, 0, 0, 0};
        uint32_t m_dwLockFlags = 0;
        CD3D9Surface* m_pSurface = nullptr; // not counted: the surface counts its texture
        uint8_t m_aFillPixel[8] = {};
        uint8_t m_nFillBytes = 0; // 0: no fill waits
    };

    // Makes the fill that waits for the level, if any.
    static void MakeFill(SLevel& level);

    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    uint32_t m_nLevels = 0;
    uint32_t m_nFaces = 0;
    D3DFORMAT m_Format = D3DFMT_UNKNOWN;
    uint64_t m_nTotalBytes = 0;
    std::vector<SLevel> m_aLevels; // face-major
};

} // namespace Platform
