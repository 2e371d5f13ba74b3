// The statistics overlay, the named counters and the on-screen graphs.

#include "render/D3DWrapper.h"

#include "core/CoreServices.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr uint32_t STAT_COLOR = 0xFF00FF00u;
constexpr uint32_t COUNTER_COLOR = 0xFFFFFF00u;
constexpr uint32_t GRAPH_SHADOW_COLOR = 0xFF000000u;
constexpr uint32_t GRAPH_AXIS_COLOR = 0xFFFFFFFFu;
constexpr float GRAPH_LEFT = 10.0f;
constexpr float GRAPH_RIGHT = 409.0f;
// Screen row of the value 0. Screen y grows downwards, so DrawGraphs subtracts values from it: 25
// lands on row 215.
constexpr float GRAPH_BASE = 240.0f;
constexpr float GRAPH_STEP_X = 4.0f;
} // namespace

// Gives the larger deviation of the shortest or the longest frame from the average, as a signed
// fraction of that average. At 50 FPS with frames of 0.01 to 0.04 s, fLow is -0.5 and fHigh is
// 1.0, so the result is 1.0, shown as 100%. A negative result means that the shortest frame
// strayed further.
float D3DWrapper::ComputeFrameSpread(float fFPS, float fMinFrameTime, float fMaxFrameTime)
{
    // A rate of 0 has no average. Otherwise frames within 2 ms of it count as even: at 500 FPS,
    // where 1 ms is already 50%, small jitter then reads as 0.
    if (fFPS > 0.0f)
    {
        const float fAverage = 1.0f / fFPS;
        if (fAverage - fMinFrameTime < 0.002f && fMaxFrameTime - fAverage < 0.002f)
            return 0.0f;
    }
    const float fLow = fMinFrameTime * fFPS - 1.0f;
    const float fHigh = fMaxFrameTime * fFPS - 1.0f;
    return fHigh >= -fLow ? fHigh : fLow;
}

// Closes a measuring interval once more than a second has passed and starts the next.
// DrawStatistics must have counted the current frame first: that keeps nFrames above 0 in the
// divisions below.
void D3DWrapper::UpdateStatistics()
{
    const double dNow = g_AppClock.dRawTime;
    const double dElapsed = dNow - m_dStatTime;
    if (!(dElapsed > 1.0))
        return;
    // A skipped interval leaves the old text standing, but the counting below still starts afresh,
    // so the next interval is measured normally.
    if (!m_bStatSkip)
    {
        // Rates are divided by the real length of the interval, not by one second: 90 frames in
        // 1.5 s give 60 FPS.
        m_fFPS = static_cast<float>(m_nStatFrames / dElapsed);
        const float fSpread = ComputeFrameSpread(m_fFPS, m_fMinFrameTime, m_fMaxFrameTime);
        const uint32_t nTrianglesPerSecond = static_cast<uint32_t>(m_nTriangles / dElapsed + 0.5);
        const uint32_t nFrames = m_nStatFrames;
        std::snprintf(m_szStatLine1, sizeof(m_szStatLine1), "FPS: %.1f (d=%2d%%), Tr: %d, %d kTr/s, TM: %dMb",
                      m_fFPS, static_cast<int>(fSpread * 100.0f + 0.5f),
                      static_cast<int>(m_nTriangles / nFrames), static_cast<int>(nTrianglesPerSecond / 1000),
                      static_cast<int>(m_pDevice->GetAvailableTextureMem() >> 20));
        const SRenderCounters& c = m_RenderCounters;
        std::snprintf(
            m_szStatLine3, sizeof(m_szStatLine3),
            "M:%d OM:%d SM:%d VB:%d IB:%d VS:%d Te:%d Li:%d\nSh:%d FaS:%d FiS:%d FM:%d FS:%d RM:%d   UB:%d "
            "TB:%d RB:%d",
            static_cast<int>(c.m_nM / nFrames), static_cast<int>(c.m_nOM / nFrames),
            static_cast<int>(c.m_nSM / nFrames), static_cast<int>(c.m_nVB / nFrames),
            static_cast<int>(c.m_nIB / nFrames), static_cast<int>(c.m_nVS / nFrames),
            static_cast<int>(c.m_nTe / nFrames), static_cast<int>(c.m_nLi / nFrames),
            static_cast<int>(c.m_nSh / nFrames), static_cast<int>(c.m_nFaS / nFrames),
            static_cast<int>(c.m_nFiS / nFrames), static_cast<int>(c.m_nFM / nFrames),
            static_cast<int>(c.m_nFS / nFrames), static_cast<int>(c.m_nRM / nFrames),
            static_cast<int>(c.m_nUB / nFrames), static_cast<int>(c.m_nTB / nFrames),
            static_cast<int>(c.m_nRB / nFrames));
    }
    const float fFrameTime = static_cast<float>(g_AppClock.dRawFrameTime);
    m_nStatFrames = 0;
    m_dStatTime = dNow;
    // The next range starts from the current frame time; starting from 0 would pin the minimum
    // there.
    m_fMinFrameTime = m_fMaxFrameTime = fFrameTime;
    m_nTriangles = 0;
    m_RenderCounters = SRenderCounters();
    m_bStatSkip = false;
    for (auto& [sName, counter] : m_NamedCounters)
    {
        counter.m_nLastSecond = counter.m_nThisSecond;
        counter.m_nThisSecond = 0;
    }
}

// Each call counts as one frame. Its triangles and time go in before UpdateStatistics, which may
// close the interval and clear them. bHide leaves out only the drawing, so the figures stay
// current.
void D3DWrapper::DrawStatistics(bool bHide)
{
    // The triangles the device drew since the last frame; a new device counts from 0 again.
    if (m_pDevice)
    {
        SD3DDeviceStats stats = {};
        m_pDevice->GetStats(&stats);
        m_nTriangles += stats.m_nTriangles >= m_nDeviceTriangles ? stats.m_nTriangles - m_nDeviceTriangles
                                                                 : stats.m_nTriangles;
        m_nDeviceTriangles = stats.m_nTriangles;
    }
    const float fFrameTime = static_cast<float>(g_AppClock.dRawFrameTime);
    m_fMinFrameTime = std::min(m_fMinFrameTime, fFrameTime);
    m_fMaxFrameTime = std::max(m_fMaxFrameTime, fFrameTime);
    ++m_nStatFrames;
    UpdateStatistics();
    if (!bHide)
        DrawStatisticsText();
}

void D3DWrapper::DrawStatisticsText()
{
    DrawDebugText(0, 0, STAT_COLOR, m_szStatLine1);
    DrawDebugText(0, 15, STAT_COLOR, m_szStatLine2);
    DrawDebugText(0, 30, STAT_COLOR, m_szStatLine3);
    if (m_bDisplayCounters)
    {
        DrawDebugText(0, 100, COUNTER_COLOR, "frame    second   total    name");
        int nY = 110;
        for (auto& [sName, counter] : m_NamedCounters)
        {
            char szRow[STAT_LINE_SIZE];
            std::snprintf(szRow, sizeof(szRow), "%-8d %-8d %-8d %s", static_cast<int>(counter.m_nThisFrame),
                          static_cast<int>(counter.m_nLastSecond), static_cast<int>(counter.m_nTotal),
                          sName.c_str());
            DrawDebugText(0, nY, COUNTER_COLOR, szRow);
            nY += 10;
            // Cleared after its row is printed, so the column holds what was added since the row
            // was last drawn.
            counter.m_nThisFrame = 0;
        }
    }
    char szTextures[STAT_LINE_SIZE];
    // Four pairs, each a number of textures and their bytes. The shift by 10 turns bytes into Kb:
    // 2097152 prints as 2048.
    const uint32_t* n = m_anTextureCounters;
    std::snprintf(szTextures, sizeof(szTextures), "X8: %d %dKb, A8: %d %dKb, \nDXT1: %d %dKb, DXT5: %d %dKb",
                  static_cast<int>(n[0]), static_cast<int>(n[1] >> 10), static_cast<int>(n[2]),
                  static_cast<int>(n[3] >> 10), static_cast<int>(n[4]), static_cast<int>(n[5] >> 10),
                  static_cast<int>(n[6]), static_cast<int>(n[7] >> 10));
    DrawDebugText(0, 75, STAT_COLOR, szTextures);
}

void D3DWrapper::AddNamedCounter(const char* pszName, uint32_t nCount)
{
    SNamedCounter& counter = m_NamedCounters[pszName];
    if (counter.m_sName.empty())
        counter.m_sName = pszName;
    counter.m_nTotal += nCount;
    counter.m_nThisSecond += nCount;
    counter.m_nThisFrame += nCount;
}

// Stores a value in the ring of one graph; an index out of range is ignored. A per-frame graph
// overwrites its current slot, so the last of several calls in a frame wins, and DrawGraphs moves
// it on. Other graphs step forward here, one slot for each call.
void D3DWrapper::AddGraphValue(int nIndex, float fValue, uint32_t dwColor, bool bPerFrame,
                               const char* pszLabel, bool bForce)
{
    if (nIndex < 0 || nIndex >= GRAPH_COUNT)
        return;
    SGraph& graph = m_aGraphs[nIndex];
    graph.m_bUsed = true;
    graph.m_bPerFrame = bPerFrame;
    if (!bPerFrame)
        graph.m_nIndex = (graph.m_nIndex + 1) % SGraph::GRAPH_VALUES;
    graph.m_afValues[graph.m_nIndex] = fValue;
    graph.m_dwColor = dwColor;
    graph.m_bForce = bForce;
    if (pszLabel)
        graph.m_strLabel = pszLabel;
}

// A single used graph with m_bForce turns debug drawing on for all of them, and the state found at
// the start is put back at the end. With no graph in use nothing is drawn, not even the axis.
void D3DWrapper::DrawGraphs()
{
    bool bUsed = false;
    bool bForce = false;
    for (const SGraph& graph : m_aGraphs)
    {
        bUsed |= graph.m_bUsed;
        bForce |= graph.m_bUsed && graph.m_bForce;
    }
    if (!bUsed)
        return;
    const bool bWasDrawing = GetDrawDebug();
    if (bForce)
    {
        SetDrawDebug(true);
        if (m_pDevice)
            m_pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    }

    BeginDebugDraw();
    for (float fY : {GRAPH_BASE, GRAPH_BASE + 1.0f, GRAPH_BASE - 1.0f})
        DrawDebugLine2D(GRAPH_LEFT, fY, GRAPH_RIGHT, fY, GRAPH_AXIS_COLOR);
    if (!bForce)
    {
        static const uint32_t s_adwScale[5] = {0xFFFF0000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFFFF00u,
                                               0xFFFFFFFFu};
        // Scale lines every 10 units up to 100 on both sides of the axis. The five colours repeat,
        // so the lines at 50 and 100 are both white.
        for (int k = 1; k <= 10; ++k)
            for (float fY : {GRAPH_BASE + 10.0f * k, GRAPH_BASE - 10.0f * k})
                DrawDebugLine2D(GRAPH_LEFT, fY, GRAPH_RIGHT, fY, s_adwScale[(k - 1) % 5]);
    }
    for (int i = 0; i < GRAPH_COUNT; ++i)
    {
        SGraph& graph = m_aGraphs[i];
        if (!graph.m_bUsed)
            continue;
        float fPrevX = 0.0f;
        float fPrevY = 0.0f;
        for (int u = 0; u < SGraph::GRAPH_VALUES; ++u)
        {
            // Oldest first: the slot after the newest.
            const float fValue = graph.m_afValues[(graph.m_nIndex + 1 + u) % SGraph::GRAPH_VALUES];
            const float fX = GRAPH_LEFT + GRAPH_STEP_X * u;
            const float fY = GRAPH_BASE - fValue;
            if (u > 0)
            {
                DrawDebugLine2D(fPrevX + 1, fPrevY + 1, fX + 1, fY + 1, GRAPH_SHADOW_COLOR);
                DrawDebugLine2D(fPrevX, fPrevY + 1, fX, fY + 1, GRAPH_SHADOW_COLOR);
                DrawDebugLine2D(fPrevX + 1, fPrevY, fX + 1, fY, GRAPH_SHADOW_COLOR);
                DrawDebugLine2D(fPrevX, fPrevY, fX, fY, graph.m_dwColor);
            }
            fPrevX = fX;
            fPrevY = fY;
        }
        if (graph.m_bPerFrame)
        {
            // A per-frame graph moves on after drawing, and the new slot starts with the newest
            // value. A frame without a new value then continues the line level instead of showing
            // one from a full round ago.
            const float fNewest = graph.m_afValues[graph.m_nIndex];
            graph.m_nIndex = (graph.m_nIndex + 1) % SGraph::GRAPH_VALUES;
            graph.m_afValues[graph.m_nIndex] = fNewest;
        }
        if (!graph.m_strLabel.IsEmpty())
            DrawDebugText(414, 140 + 20 * i, graph.m_dwColor, graph.m_strLabel.GetString());
    }
    // The lines are drawn when the bracket closes, which must happen while forced drawing is still
    // on; switching it off afterwards draws the pending labels.
    EndDebugDraw();

    if (bForce)
    {
        SetDrawDebug(bWasDrawing);
        // The fill mode is rebuilt from m_bWireframe, as the value before the forced change was
        // not read.
        if (m_pDevice)
            m_pDevice->SetRenderState(D3DRS_FILLMODE, m_bWireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    }
}
