#pragma once

// The one batched debug overlay of the whole program: screen text in a small bitmap font,
// screen-space lines, world-space lines and filled translucent world triangles. Text waits until
// the end of the frame (or a full buffer), lines until the outermost Begin/End bracket closes (or
// a full buffer), triangles are drawn at once. While debug drawing is off every drawing call
// returns at once and stores nothing.
//
// Every flush saves and restores exactly the device states it changes, so that debug drawing can
// happen in the middle of anybody's rendering. Main thread only.

#include "core/CVector3.h"
#include "platform/d3d9/D3D9.h"
#include "render/DebugFontLayout.h"

#include <cstdint>

class D3DWrapper;

// Vertex layouts of the batches.
struct SDebugTextVertex // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28 bytes
{
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
struct SDebugScreenVertex // D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20 bytes
{
    float x, y, z, rhw;
    D3DCOLOR color;
};
struct SDebugWorldVertex // D3DFVF_XYZ | D3DFVF_DIFFUSE, 16 bytes
{
    float x, y, z;
    D3DCOLOR color;
};

class CDebugText
{
public:
    static constexpr uint32_t TEXT_VERTICES = 2048; // 512 characters
    static constexpr uint32_t TEXT_INDICES = 3072;
    static constexpr uint32_t LINE_VERTICES = 128; // 64 lines of each kind
    static constexpr uint32_t TRIANGLE_VERTICES = 128;
    static constexpr uint32_t TEXT_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    static constexpr uint32_t SCREEN_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    static constexpr uint32_t WORLD_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

    // Draws through pWrapper's device, reads its scene flag, camera and view matrix, and counts its
    // buffers in the wrapper's device-buffer count. No buffers yet, debug drawing off.
    explicit CDebugText(D3DWrapper* pWrapper);
    // Releases the font and the buffers.
    virtual ~CDebugText();
    CDebugText(const CDebugText&) = delete;
    CDebugText& operator=(const CDebugText&) = delete;

    // Debug drawing on from the setting "Debug/DrawDebug" (off).
    void ReadSettings();

    // The five default-pool buffers (only while enabled); every drawing call makes them too when
    // its own one is missing. ReleaseBuffers before a device reset.
    void CreateBuffers();
    void ReleaseBuffers();

    // Text at pixel (nX, nY), the top left of the first character; '\n' starts a new line at nX.
    void Print(int nX, int nY, D3DCOLOR color, const char* pszText, bool bSmall);
    void FlushText();

    // Lines wait for the outermost End (or a full buffer).
    void AddLine2D(float fX0, float fY0, float fX1, float fY1, D3DCOLOR color);
    void FlushLines2D();
    void AddLine3D(const CVector3& p0, const CVector3& p1, D3DCOLOR color0, D3DCOLOR color1);
    void FlushLines3D();

    // A filled triangle fan of nPoints world points (at most TRIANGLE_VERTICES), drawn at once.
    void DrawTriangles(uint32_t nPoints, const CVector3* pPoints, D3DCOLOR color);
    // A filled polygon of screen points, drawn as world points on a plane just before the camera.
    void DrawScreenPolygon(uint32_t nPoints, const float (*pPoints)[2], D3DCOLOR color);

    void Begin();
    void End();

    // Switching off draws the text that waits first.
    void SetEnabled(bool bEnabled);
    bool IsEnabled() const { return m_bEnabled; }

    uint32_t GetTextVertexCount() const { return m_nTextVertices; }
    uint32_t GetLine2DVertexCount() const { return m_nLine2DVertices; }
    uint32_t GetLine3DVertexCount() const { return m_nLine3DVertices; }
    bool HasBuffers() const { return m_pTextVB != nullptr; }

    bool m_bEnabled;
    int32_t m_nNesting;
    IDirect3DTexture9* m_pFont;
    IDirect3DVertexBuffer9* m_pTextVB;
    IDirect3DIndexBuffer9* m_pTextIB;
    uint32_t m_nTextVertices;
    IDirect3DVertexBuffer9* m_pLine2DVB;
    uint32_t m_nLine2DVertices;
    IDirect3DVertexBuffer9* m_pLine3DVB;
    uint32_t m_nLine3DVertices;
    IDirect3DVertexBuffer9* m_pTriangleVB;

private:
    IDirect3DDevice9* GetDevice() const;
    // True when drawing may go to the device now: enabled, a device, inside a scene.
    bool CanDraw() const;
    bool CreateVertexBuffer(uint32_t nBytes, uint32_t dwFVF, IDirect3DVertexBuffer9** ppBuffer);
    void ReleaseBuffer(IUnknown** ppBuffer);
    // Appends two vertices to a line buffer, flushing it first when it is full.
    template <class TVertex>
    void AddLineVertices(IDirect3DVertexBuffer9*& pBuffer, uint32_t& nVertices, const TVertex& v0,
                         const TVertex& v1, void (CDebugText::*pfnFlush)());
    void DrawLines(IDirect3DVertexBuffer9* pBuffer, uint32_t& nVertices, bool bWorld);

    D3DWrapper* m_pWrapper;
};
