#pragma once

#include "ui/SGUIRect.h"

#include <string>
#include <string_view>

// A reference-counted picture cut from a texture; the creator holds the first reference.
class CSprite
{
public:
    CSprite(std::string_view strTexture, const SGUIRect& rcPixels);

    void AddRef() { ++m_nRefs; }
    // Deletes the sprite when the last reference goes.
    void Release();

    const std::string& GetTextureName() const { return m_strTexture; }
    // The part of the texture the sprite shows, in the texture's pixels.
    const SGUIRect& GetPixels() const { return m_rcPixels; }

private:
    ~CSprite();

    std::string m_strTexture;
    SGUIRect m_rcPixels;
    int m_nRefs;
};
