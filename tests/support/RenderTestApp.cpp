/*
 * Sets up an application object with an opened settings store, marks it windowed and, on request,
 * gives it a Direct3D wrapper. It also turns yaw and pitch angles into camera axes.
 */
#include "support/RenderTestApp.h"

#include "render/D3DWrapper.h"

#include <cmath>

// m_pApp is declared last, so the private settings and the game folder are in place before CApp is
// constructed.
CRenderTestApp::CRenderTestApp(bool bNullDevice)
    : m_Settings(bNullDevice), m_Folder(m_Settings.Folder()), m_pApp(new CApp)
{
    m_pApp->m_Settings.Open("Software\\Tarvel\\Castelon");
    m_pApp->m_Settings.SetBool("Graphics/Windowed", true);
    m_pApp->m_bWindowed = true;
}

CRenderTestApp::~CRenderTestApp()
{
    delete m_pApp;
}

CMatrix3 CameraAxes(float fYawDegrees, float fPitchDegrees)
{
    const float fYaw = fYawDegrees * 3.14159265f / 180.0f;
    const float fPitch = fPitchDegrees * 3.14159265f / 180.0f;
    const CVector3 vForward(std::cos(fYaw) * std::cos(fPitch), std::sin(fYaw) * std::cos(fPitch),
                            -std::sin(fPitch));
    const CVector3 vLeft(-std::sin(fYaw), std::cos(fYaw), 0.0f);
    CMatrix3 axes;
    axes.SetRow(0, vForward);
    axes.SetRow(1, vLeft);
    // Forward cross left gives up: with both angles zero, (1, 0, 0) x (0, 1, 0) = (0, 0, 1).
    axes.SetRow(2, vForward.Cross(vLeft));
    return axes;
}

D3DWrapper* CRenderTestApp::CreateWrapper()
{
    m_pApp->m_pD3DWrapper = new D3DWrapper;
    m_pApp->m_pD3DWrapper->CreateDevice(-1, -1);
    return m_pApp->m_pD3DWrapper;
}
