#pragma once

// The interface manager that draws everything two-dimensional, the menus and sprites; this form draws
// nothing yet. It may use the folders below it.

#include "ui/SGUIRect.h"

#include <cstdint>
#include <string>

class CSprite;
class CGUIFont;

// The interface manager that draws everything two-dimensional. This form draws nothing.
class CGUIManager
{
public:
    CGUIManager();
    ~CGUIManager();

    // Builds the buffers, the root window and the fonts.
    void Init();
    void Update();
    void Render();
    // Bracket two-dimensional drawing (pre-transformed, alpha blended, no depth test).
    void Begin2D();
    void End2D();
    void DrawSpriteStretched(CSprite* pSprite, const SGUIRect& rcScreen, uint32_t dwColor);
    void DrawTextCenteredOrLeft(const std::u16string& strText, const SGUIRect& rcScreen, CGUIFont* pFont,
                                uint32_t dwColor);
    // The manager's first font, or null when none is loaded.
    CGUIFont* GetFirstFont() const;
    // The shared quad buffers, released before a device reset and made again after it.
    void ReleaseBuffers();
    void CreateBuffers();
};
