#pragma once

// The developer console drawn with the debug font: each character is one debug text, the batch
// being switched on for the console whatever the debug-drawing switch says and drawn when the
// console ends. In a network game, once the in-game interface answers with its console point, the
// console writes in the interface's font instead, through the render links.

#include "core/CConsoleRenderer.h"

class D3DWrapper;

class CDebugConsoleRenderer : public CConsoleRenderer
{
public:
    explicit CDebugConsoleRenderer(D3DWrapper* pWrapper);

    void BeginConsole() override;
    void EndConsole() override;
    void DrawDebugChar(int nX, int nY, uint32_t nColor, char c) override;
    bool GetChatOrigin(int& nX, int& nY) override;
    void GetGlyphSize(char16_t c, int& nWidth, int& nHeight) override;
    void DrawFontChar(int nX, int nY, uint32_t nColor, char16_t c) override;

private:
    D3DWrapper* m_pWrapper;
    bool m_bWasDrawDebug;
    // The drawing under way writes in the interface's font (the origin was given just before).
    bool m_bInterfaceFont = false;
};
