#pragma once

// The terrain's drawing host for tests and benchmarks that draw a landscape without the
// application: a fixed camera's view and planes, the landscape view as world transform, grey
// lightmap pages a test hangs in, and counts of what the debug overlays drew. Attach hangs it into
// g_LandscapeLinks (draw host and view); Detach takes it out again.

#include "core/CMatrix4.h"
#include "core/CVector3.h"
#include "core/SPlane.h"
#include "landscape/CTerrainDrawHost.h"
#include "platform/d3d9/D3D9.h"

#include <string>
#include <vector>

class CTerrainTestHost : public CTerrainDrawHost
{
public:
    const CMatrix4& GetViewMatrix() override { return m_mView; }
    CVector3 GetCameraPosition() override { return m_vCamera; }
    void SetLandscapeViewAsWorld() override;
    void SetViewAsWorld() override;
    void EnableFog(bool) override {}
    uint32_t GetFogColor() override { return 0; }
    bool IsLandscapeDrawn() override { return m_bDrawn; }
    IDirect3DTexture9* const* GetLightmapPages(int32_t nStage, int32_t& nCount) override;
    void DrawLine2D(float fX0, float, float fX1, float, uint32_t) override;
    void FillRect2D(float, float, float, float, uint32_t) override { ++m_nRects; }
    void DrawText2D(int, int, uint32_t, const char* pszText) override { m_strText += pszText; }

    // A left-handed camera at vEye looking at vTarget with z up: the view, its planes (normals
    // out: left, right, bottom, top, near at 1) and the projection on m_pDevice, 90 degrees across
    // and fTanY the tangent of half the vertical angle, reaching fFar.
    void LookAt(const CVector3& vEye, const CVector3& vTarget, float fFar, float fTanY);

    // Makes this host the landscape's drawing host and the answer to its view queries.
    void Attach();
    // Takes the landscape's links to a host and a view away (from whichever host had them).
    static void Detach();

    IDirect3DDevice9* m_pDevice = nullptr;
    CMatrix4 m_mView;
    CVector3 m_vCamera;
    SPlane m_aPlanes[5];
    bool m_bDrawn = true;
    // The lightmap pages of stages 0 and 1.
    std::vector<IDirect3DTexture9*> m_aPages[2];
    int m_nLandscapeViews = 0;
    int m_nPlainViews = 0;
    int m_nLines = 0;
    float m_fMinX = 1e9f;
    float m_fMaxX = -1e9f;
    int m_nRects = 0;
    std::string m_strText;
};
