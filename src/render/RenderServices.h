#pragma once

// The drawing services the application makes at start-up: the graphics wrapper and the model
// manager (null before and after; a test fills them with its own), and what the end of a frame
// asks of the layers above: the capture, the screenshot and the saved game's picture, the wait
// cursor and the interface's notice text. A null link means the service is absent. Main thread only.

#include <cstdint>
#include <string>

class D3DWrapper;
class CModelManager;

extern D3DWrapper* g_pD3DWrapper;
extern CModelManager* g_pModelManager;

struct SRenderLinks
{
    // The colour the frame is cleared to (the sky's colour of the hour); the fallback when absent.
    uint32_t (*pfnGetClearColor)(uint32_t dwFallback) = nullptr;
    // The video capture takes every finished frame while it runs.
    bool (*pfnIsCapturing)() = nullptr;
    void (*pfnCaptureFrame)() = nullptr;
    // A screenshot is asked for, or the saved game's picture is awaited and not yet taken; the
    // grabbed back buffer goes to them.
    bool (*pfnIsScreenshotRequested)() = nullptr;
    bool (*pfnIsSavePictureAwaited)() = nullptr;
    void (*pfnGrabFrame)(int32_t nPitch, const uint8_t* pBits) = nullptr;
    // The cursor shows that the program is busy.
    void (*pfnShowWaitCursor)() = nullptr;
    // Draws the wrapper's notice centred on the screen in the interface's first font.
    void (*pfnDrawNotice)(const std::u16string& strText, int32_t nWidth, int32_t nHeight,
                          uint32_t dwColor) = nullptr;
    // The developer console of a network game writes in the interface's first font from the
    // in-game interface's console point (the left end of its input line): the point (false without
    // an interface or a font), a glyph's size, and one character with a one-pixel black shadow
    // between the begin and the end.
    bool (*pfnGetConsoleOrigin)(int32_t& nX, int32_t& nY) = nullptr;
    void (*pfnGetConsoleGlyphSize)(char16_t c, int32_t& nWidth, int32_t& nHeight) = nullptr;
    void (*pfnBeginConsoleFont)() = nullptr;
    void (*pfnDrawConsoleChar)(int32_t nX, int32_t nY, uint32_t dwColor, char16_t c) = nullptr;
    void (*pfnEndConsoleFont)() = nullptr;
};

extern SRenderLinks g_RenderLinks;
