#pragma once

#include "core/CPerfCounters.h"

// The counters overlay drawn through the graphics device's debug text and lines, on the
// application's clock.
class CAppPerfCountersView : public CPerfCountersView
{
public:
    int GetBackBufferWidth() const override;
    float GetDeviceFrameRate() const override;
    double GetTime() const override;
    double GetFrameTime() const override;
    void DrawText(int nX, int nY, uint32_t dwColor, const char* pszText) override;
    void BeginLines() override;
    void DrawLine(float fX0, float fY0, float fX1, float fY1, uint32_t dwColor) override;
    void EndLines() override;
};

extern CAppPerfCountersView g_PerfCountersView;
