#pragma once

#include <cstdint>

class IDirect3DIndexBuffer9;
class IDirect3DTexture9;
class IDirect3DVertexBuffer9;
class IDirect3DDevice9;
class D3DWrapper;

// The sky's device helpers: every buffer it makes is dynamic, write-only and in the default
// pool, and counted in the wrapper's live-buffer count while it exists.

// The wrapper and its device, or null when there is none to draw with.
D3DWrapper* GetSkyWrapper();
IDirect3DDevice9* GetSkyDevice();
// Nothing when *ppBuffer exists already; false when it cannot be made.
bool CreateSkyVertexBuffer(uint32_t nBytes, uint32_t dwFVF, IDirect3DVertexBuffer9** ppBuffer);
bool CreateSkyIndexBuffer(uint32_t nBytes, IDirect3DIndexBuffer9** ppBuffer);
void ReleaseSkyBuffer(IDirect3DVertexBuffer9** ppBuffer);
void ReleaseSkyBuffer(IDirect3DIndexBuffer9** ppBuffer);
// A texture through the wrapper's cache (a missing one gives the default picture), or null
// without a device or for an empty name.
IDirect3DTexture9* LoadSkyTexture(const char* pszName);
void ReleaseSkyTexture(IDirect3DTexture9** ppTexture);
// Locks the whole buffer with discard; null when it cannot be locked.
void* LockSkyBuffer(IDirect3DVertexBuffer9* pBuffer);
