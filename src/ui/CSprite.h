#pragma once

#include <cstdint>
#include <vector>

class IDirect3DTexture9;

// A picture cut from a texture: one counted reference to the texture, the cut's size in pixels and
// its texture rectangle. A value: copies share the texture through its reference count. An empty
// sprite has no texture and a zero size.
class CSprite
{
public:
    // Alpha above this counts as opaque in the pixel-exact test.
    static constexpr uint8_t OPAQUE_ALPHA = 10;

    CSprite() = default;
    // Load of the texture and the pixel rectangle (right and bottom outside).
    CSprite(const char* pszTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2);
    CSprite(const CSprite& other);
    CSprite(CSprite&& other) noexcept;
    CSprite& operator=(const CSprite& other);
    CSprite& operator=(CSprite&& other) noexcept;
    ~CSprite();

    // No texture, zero size and coordinates.
    void InitEmpty();
    // Takes the texture by name from the graphics wrapper (a missing file gives the wrapper's
    // fallback texture) and cuts the rectangle from its level 0. An all-zero rectangle gives an
    // empty cut of the texture; no wrapper, or a texture of zero size, gives an empty sprite.
    // False when the sprite ends up without a texture.
    bool Load(const char* pszTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2);
    // Cuts the rectangle from a texture the caller already holds (one more reference is taken).
    bool Load(IDirect3DTexture9* pTexture, int32_t nX1, int32_t nY1, int32_t nX2, int32_t nY2);
    // Shares the other's texture and copies its cut.
    void Assign(const CSprite& other);
    // Replaces the texture (null allowed), keeping the cut.
    void SetTexture(IDirect3DTexture9* pTexture);
    // Lets the texture go and clears the pointer.
    void Release();

    bool IsEmpty() const { return m_pTexture == nullptr; }
    IDirect3DTexture9* GetTexture() const { return m_pTexture; }

    // Pixel-exact test in the sprite's own pixels: false outside the cut; for an A8R8G8B8 or DXT5
    // texture whether the texel's alpha is above OPAQUE_ALPHA; true for any other format. Reads one
    // texel through a read-only lock of level 0 (a DXT5 texel is decoded from its 4x4 block).
    bool IsOpaqueAt(int32_t nX, int32_t nY) const;

    IDirect3DTexture9* m_pTexture = nullptr;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    float m_fU1 = 0.0f;
    float m_fV1 = 0.0f;
    float m_fU2 = 0.0f;
    float m_fV2 = 0.0f;
};

// Sprites played at a frame rate. The time always stays within one cycle.
class CSpriteAnimation
{
public:
    // No frames, 10 frames per second, time 0.
    CSpriteAnimation() = default;
    // The sprite as the only frame, 1 frame per second.
    explicit CSpriteAnimation(const CSprite& sprite);

    void InitEmpty();
    void AddFrame(const CSprite& sprite) { m_vecFrames.push_back(sprite); }
    void Append(const CSprite& sprite) { m_vecFrames.push_back(sprite); }
    // Copies the other's frames and frame rate; the time stays.
    void Assign(const CSpriteAnimation& other);
    bool HasFrames() const { return !m_vecFrames.empty(); }
    int32_t GetFrameCount() const { return static_cast<int32_t>(m_vecFrames.size()); }
    // The frame of the current time (past the last frame: the last one); null without frames.
    const CSprite* GetFrame() const;
    // Moves the time by fSeconds (which may be negative) and wraps it into one cycle; *pbWrapped
    // (when given) tells whether it wrapped. A step of any size wraps in one go; a rate of 0 or
    // below, or a step that is not a number, changes nothing.
    void Advance(float fSeconds, bool* pbWrapped = nullptr);
    void Release() { m_vecFrames.clear(); }

    std::vector<CSprite> m_vecFrames;
    float m_fFramesPerSecond = 10.0f;
    float m_fTime = 0.0f;
};
