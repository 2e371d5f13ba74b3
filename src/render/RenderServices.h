#pragma once

// The drawing services the application makes at start-up: the graphics wrapper and the model
// manager (null before and after; a test fills them with its own), and what the frame asks of the
// layers above (IRenderHost): the clear colour, the capture, the screenshot and the saved game's
// picture, the wait cursor, the interface's notice text, the console's font and the camera's zoom. A null
// door means the service is absent. Main thread only.

#include <cstdint>
#include <string>

class D3DWrapper;
class CModelManager;

extern D3DWrapper* g_pD3DWrapper;
extern CModelManager* g_pModelManager;

class IRenderHost
{
public:
    // The colour the frame is cleared to (the sky's colour of the hour); the fallback when there is
    // none. Null door: the fallback.
    virtual uint32_t GetClearColor(uint32_t dwFallback) = 0;
    // The video capture takes every finished frame while it runs.
    virtual bool IsCapturing() = 0;
    virtual void CaptureFrame() = 0;
    // A screenshot is asked for, or the saved game's picture is awaited and not yet taken; the
    // grabbed back buffer goes to them.
    virtual bool IsScreenshotRequested() = 0;
    virtual bool IsSavePictureAwaited() = 0;
    virtual void GrabFrame(int32_t nPitch, const uint8_t* pBits) = 0;
    // The cursor shows that the program is busy.
    virtual void ShowWaitCursor() = 0;
    // Draws the wrapper's notice centred on the screen in the interface's first font.
    virtual void DrawNotice(const std::u16string& strText, int32_t nWidth, int32_t nHeight,
                            uint32_t dwColor) = 0;
    // The developer console of a network game writes in the interface's first font from the
    // in-game interface's console point (the left end of its input line): the point (false without
    // an interface or a font; null door: the console keeps the debug font), a glyph's size, and one
    // character with a one-pixel black shadow between the begin and the end.
    virtual bool GetConsoleOrigin(int32_t& nX, int32_t& nY) = 0;
    virtual void GetConsoleGlyphSize(char16_t c, int32_t& nWidth, int32_t& nHeight) = 0;
    virtual void BeginConsoleFont() = 0;
    virtual void DrawConsoleChar(int32_t nX, int32_t nY, uint32_t dwColor, char16_t c) = 0;
    virtual void EndConsoleFont() = 0;
    // The optical zoom of the camera the player looks through, which the level of detail and the
    // effects' distances follow. Null door: 1.
    virtual float GetCameraZoom() = 0;

protected:
    ~IRenderHost() = default;
};

extern IRenderHost* g_pRenderHost;
