/*
 * Lets the counters overlay draw through the graphics device and read the application's clock. The
 * device is looked up anew on each call, so the view holds no pointer to it, and without a device
 * drawing is skipped. Lines belong between BeginLines and EndLines, which open and close the
 * device's debug drawing.
 */
#include "app/CAppPerfCountersView.h"

#include "app/CApp.h"
#include "render/D3DWrapper.h"

CAppPerfCountersView g_PerfCountersView;

int CAppPerfCountersView::GetBackBufferWidth() const
{
    // Without a device the width is 800 and not zero, so a layout computed from it still has room.
    return g_pApp && g_pApp->m_pD3DWrapper ? static_cast<int>(g_pApp->m_pD3DWrapper->m_nWidth) : 800;
}

float CAppPerfCountersView::GetDeviceFrameRate() const
{
    return g_pApp && g_pApp->m_pD3DWrapper ? g_pApp->m_pD3DWrapper->m_fFPS : 0.0f;
}

double CAppPerfCountersView::GetTime() const
{
    return g_pApp ? g_pApp->m_dTime : 0.0;
}

double CAppPerfCountersView::GetFrameTime() const
{
    return g_pApp ? g_pApp->m_dFrameTime : 0.0;
}

void CAppPerfCountersView::DrawText(int nX, int nY, uint32_t dwColor, const char* pszText)
{
    if (g_pApp && g_pApp->m_pD3DWrapper)
        g_pApp->m_pD3DWrapper->DrawDebugText(nX, nY, dwColor, pszText);
}

void CAppPerfCountersView::BeginLines()
{
    if (g_pApp && g_pApp->m_pD3DWrapper)
        g_pApp->m_pD3DWrapper->BeginDebugDraw();
}

void CAppPerfCountersView::DrawLine(float fX0, float fY0, float fX1, float fY1, uint32_t dwColor)
{
    if (g_pApp && g_pApp->m_pD3DWrapper)
        g_pApp->m_pD3DWrapper->DrawDebugLine2D(fX0, fY0, fX1, fY1, dwColor);
}

void CAppPerfCountersView::EndLines()
{
    if (g_pApp && g_pApp->m_pD3DWrapper)
        g_pApp->m_pD3DWrapper->EndDebugDraw();
}
