#pragma once

// A small known scene for the graphics devices, drawn on a 64 x 64 back buffer: a clear, a
// textured quad through MODULATE2X, a quad in linear fog, a line list and a pre-transformed
// quad, each in its own corner. The OpenGL test reads the pixels back; the null test runs the
// same calls and checks what the device counted.

#include "platform/d3d9/D3D9.h"
#include "support/BackBuffer.h"
#include "support/NullDevice.h"

#include <vector>

namespace D3D9Test
{

constexpr uint32_t g_nSceneSize = 64;
constexpr D3DCOLOR g_dwSceneClear = 0xFF204060;

struct SPixelCheck
{
    const char* m_pszWhat;
    int m_nX;
    int m_nY;
    D3DCOLOR m_dwExpected;
};

// What the scene's pixels must be (within a tolerance of a few steps per channel).
const std::vector<SPixelCheck>& GetSceneChecks();

// Draws the scene in one BeginScene/EndScene and presents it; false at the first call that fails.
bool DrawScene(IDirect3DDevice9* pDevice);

// Parameters for a windowed 64 x 64 A8R8G8B8 device with D24S8 and a lockable back buffer.
inline D3DPRESENT_PARAMETERS MakeSceneParameters(void* hWindow)
{
    return Support::PictureParameters(g_nSceneSize, g_nSceneSize, hWindow);
}

// Pixels read back, row 0 at the top; 0 when they cannot be read.
using Support::ReadBackBufferPixel;
using Support::ReadSurfacePixel;
// The whole back buffer, top row first; empty when it cannot be read.
inline std::vector<D3DCOLOR> ReadBackBufferPicture(IDirect3DDevice9* pDevice)
{
    return Support::ReadBackBuffer(pDevice).m_aPixels;
}

// Clears the top row white and the rest black, locks the back buffer and checks that row 0 is
// the top row both ways: what it reads, and where written pixels land (64 x 64, 32-bit).
void ExpectBackBufferLockTopDown(IDirect3DDevice9* pDevice);

// True when every channel (alpha included) differs by at most nTolerance.
bool ColorsNear(D3DCOLOR a, D3DCOLOR b, int nTolerance);

// A matrix set of the kind the game uses: a left-handed perspective with 90 degrees both
// ways, near 1, far 100.
D3DMATRIX PerspectiveMatrix();
D3DMATRIX IdentityMatrix();

// Vertex types of the scene.
struct SLitVertex // D3DFVF_XYZ | D3DFVF_DIFFUSE
{
    float x, y, z;
    D3DCOLOR color;
};
struct STexturedVertex // D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1
{
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
struct SScreenVertex // D3DFVF_XYZRHW | D3DFVF_DIFFUSE
{
    float x, y, z, rhw;
    D3DCOLOR color;
};
struct SScreenTexturedVertex // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
{
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};

// A pre-transformed quad covering pixels [x0, x1) x [y0, y1) exactly (corners offset by half a
// pixel), as a fan in the game's corner order; texture coordinates 0..1.
void MakeScreenQuad(float x0, float y0, float x1, float y1, D3DCOLOR color, SScreenTexturedVertex* pOut);

} // namespace D3D9Test
