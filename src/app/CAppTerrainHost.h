#pragma once

#include "landscape/CTerrainDrawHost.h"

// The terrain drawing's view of the application: the graphics wrapper's device, camera, fog and
// debug drawing, the world's "Debug/DrawLandscape" and the lightmap stages' textures. Install also
// links the lightmaps to the day time and their computation to the world's terrain, things and sky.
class CAppTerrainHost : public CTerrainDrawHost
{
public:
    // Hangs the host into the landscape links and gives the texture tile cache the device and the
    // setting "Debug/DisableLTexLevels"; run once the device exists, before the world.
    static void Install();
    // Gives the world's landscape the device (and its vertex processing) and makes its buffers;
    // run once the world exists.
    static void AttachLandscape();
    // Releases the tile textures and takes the device away from the cache; run before the device goes.
    static void Uninstall();

    const CMatrix4& GetViewMatrix() override;
    CVector3 GetCameraPosition() override;
    void SetLandscapeViewAsWorld() override;
    void SetViewAsWorld() override;
    void EnableFog(bool bOn) override;
    uint32_t GetFogColor() override;
    bool IsLandscapeDrawn() override;
    IDirect3DTexture9* const* GetLightmapPages(int32_t nStage, int32_t& nCount) override;
    void BeginDebugDraw() override;
    void EndDebugDraw() override;
    void DrawLine2D(float fX0, float fY0, float fX1, float fY1, uint32_t dwColor) override;
    void FillRect2D(float fX0, float fY0, float fX1, float fY1, uint32_t dwColor) override;
    void DrawText2D(int nX, int nY, uint32_t dwColor, const char* pszText) override;
    bool ProjectToScreen(const CVector3& vPoint, float& fX, float& fY) override;
};
