#pragma once

// What the terrain drawing asks of the graphics wrapper, which lives above the landscape: the
// camera's view, the landscape view as world transform, fog, the lightmap textures
// of a stage and the debug drawing of the overlays. The application implements it and hangs it
// into g_LandscapeLinks.pDrawHost; a test supplies its own. Main thread only.

#include "core/CMatrix4.h"
#include "core/CVector3.h"

#include <cstdint>

class IDirect3DTexture9;

class CTerrainDrawHost
{
public:
    virtual ~CTerrainDrawHost() = default;

    // The camera's view matrix (world metres to camera space) and the camera's position.
    virtual const CMatrix4& GetViewMatrix() = 0;
    virtual CVector3 GetCameraPosition() = 0;
    // World transform = the landscape view (grid units to camera space), or the plain view.
    virtual void SetLandscapeViewAsWorld() = 0;
    virtual void SetViewAsWorld() = 0;
    virtual void EnableFog(bool bOn) = 0;
    virtual uint32_t GetFogColor() = 0;
    // The world's "Debug/DrawLandscape": while off, patches draw nothing either.
    virtual bool IsLandscapeDrawn() { return true; }

    // The lightmap textures of a stage of the day, one per lightmap page, indexed by
    // (page x << (n - d)) | page y; null (and nCount 0) when the stage has none.
    virtual IDirect3DTexture9* const* GetLightmapPages(int32_t nStage, int32_t& nCount)
    {
        (void)nStage;
        nCount = 0;
        return nullptr;
    }

    // Debug drawing for the overlays: pixels, ARGB colours.
    virtual void BeginDebugDraw() {}
    virtual void EndDebugDraw() {}
    virtual void DrawLine2D(float fX0, float fY0, float fX1, float fY1, uint32_t dwColor)
    {
        (void)fX0, (void)fY0, (void)fX1, (void)fY1, (void)dwColor;
    }
    virtual void FillRect2D(float fX0, float fY0, float fX1, float fY1, uint32_t dwColor)
    {
        (void)fX0, (void)fY0, (void)fX1, (void)fY1, (void)dwColor;
    }
    virtual void DrawText2D(int nX, int nY, uint32_t dwColor, const char* pszText)
    {
        (void)nX, (void)nY, (void)dwColor, (void)pszText;
    }
    // A world point in pixels; false when it lies behind the camera.
    virtual bool ProjectToScreen(const CVector3& vPoint, float& fX, float& fY)
    {
        (void)vPoint, (void)fX, (void)fY;
        return false;
    }
};

// The two-dimensional debug map of the whole terrain (quadtree, texture cache): 400 pixels wide,
// placed by the camera's position.
struct STerrainMapView
{
    CVector3 m_vCamera;
    int32_t m_nCells = 1; // grid cells per map side
    float m_fZoom = 1.0f;
    // Grid point (x, y) in pixels.
    void ToScreen(float fGridX, float fGridY, float& fX, float& fY) const;
};
