#pragma once

// What the terrain passes and the patch drawing share within a frame: the device they draw with,
// the camera's inverse view in world metres and in grid units, and the lightmap textures bound
// to the two lightmap slots of the passes. Set up again by every terrain frame and every patch.

#include "core/CMatrix4.h"

#include <cstdint>

class IDirect3DDevice9;
class IDirect3DTexture9;

struct STerrainDrawState
{
    IDirect3DDevice9* m_pDevice = nullptr;
    // Camera space to world metres, and to grid coordinates (cells in x and y, height units in z).
    CMatrix4 m_mCameraToWorld;
    CMatrix4 m_mCameraToGrid;
    // The lightmap pages of the stages the passes show: slot 0 and slot 1.
    IDirect3DTexture9* const* m_aLightmaps[2] = {nullptr, nullptr};
    int32_t m_anLightmapCounts[2] = {0, 0};

    // Both camera matrices from the camera's view matrix.
    void SetCamera(const CMatrix4& mView);
    // The texture transform that reads camera-space positions as (grid x * fScale + fOffsetX,
    // grid y * fScale + fOffsetY); q stays 1.
    CMatrix4 GridTextureMatrix(float fScale, float fOffsetX, float fOffsetY) const;
};

extern STerrainDrawState g_TerrainDraw;

// Draws fan nFan of the frame's mesh as an indexed triangle fan over the frame's vertices.
void DrawTerrainFan(IDirect3DDevice9* pDevice, int32_t nFan);
