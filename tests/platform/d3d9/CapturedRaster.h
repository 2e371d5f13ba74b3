#pragma once

// What a pixel of a draw through a vertex program must show, worked out from the draw the device
// captured on the processor (IDirect3DDevice9::CaptureDraws): the triangle that covers the
// pixel centre, its diffuse colour and fog factor interpolated perspective-correctly, fog applied.
// The tests of the OpenGL device compare its read-back with this.

#include "platform/d3d9/D3D9.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace D3D9Test
{

struct SExpectedPixel
{
    bool m_bCovered = false;
    float m_fDepth = 0.0f;   // projected depth 0..1 of the nearest covering triangle
    float m_afColor[4] = {}; // diffuse with fog applied, 0..1
    float m_fFog = 1.0f;
};

// The pixel (nX, nY) of a nWidth x nHeight viewport: pixel centres lie on integer coordinates.
// Triangles whose edge passes within fMargin pixels of the centre are skipped (either side may
// claim such a pixel). With bFog the fog colour is blended in by the interpolated fog factor.
inline SExpectedPixel ShadeCapturedPixel(const std::vector<SD3DCapturedDraw>& aDraws, int nWidth, int nHeight,
                                         int nX, int nY, bool bFog, D3DCOLOR dwFogColor, float fMargin = 1.0f)
{
    SExpectedPixel out;
    for (const SD3DCapturedDraw& draw : aDraws)
    {
        if (draw.m_Type != D3DPT_TRIANGLELIST)
        {
            continue;
        }
        for (size_t t = 0; t + 2 < draw.m_aVertices.size(); t += 3)
        {
            const SD3DProgramVertex* v[3] = {&draw.m_aVertices[t], &draw.m_aVertices[t + 1],
                                             &draw.m_aVertices[t + 2]};
            float afSx[3];
            float afSy[3];
            float afInvW[3];
            bool bBehind = false;
            for (int i = 0; i < 3; ++i)
            {
                const float fW = v[i]->m_afPosition[3];
                bBehind = bBehind || fW <= 0.0f;
                afInvW[i] = 1.0f / fW;
                afSx[i] = (v[i]->m_afPosition[0] * afInvW[i] + 1.0f) * 0.5f * nWidth;
                afSy[i] = (1.0f - v[i]->m_afPosition[1] * afInvW[i]) * 0.5f * nHeight;
            }
            if (bBehind)
            {
                continue;
            }
            const float fArea =
                (afSx[1] - afSx[0]) * (afSy[2] - afSy[0]) - (afSx[2] - afSx[0]) * (afSy[1] - afSy[0]);
            if (std::fabs(fArea) < 1e-6f)
            {
                continue;
            }
            const float fPx = static_cast<float>(nX);
            const float fPy = static_cast<float>(nY);
            float afBary[3];
            bool bInside = true;
            for (int i = 0; i < 3; ++i)
            {
                const int j = (i + 1) % 3;
                const int k = (i + 2) % 3;
                const float fEdge =
                    (afSx[k] - afSx[j]) * (fPy - afSy[j]) - (afSy[k] - afSy[j]) * (fPx - afSx[j]);
                afBary[i] = fEdge / fArea;
                const float fLength = std::hypot(afSx[k] - afSx[j], afSy[k] - afSy[j]);
                // Distance of the centre from edge jk, positive inside.
                const float fDistance = afBary[i] * std::fabs(fArea) / std::max(fLength, 1e-6f);
                bInside = bInside && fDistance >= fMargin;
            }
            if (!bInside)
            {
                continue;
            }
            float fDepth = 0.0f;
            for (int i = 0; i < 3; ++i)
            {
                fDepth += afBary[i] * v[i]->m_afPosition[2] * afInvW[i];
            }
            if (out.m_bCovered && fDepth >= out.m_fDepth)
            {
                continue;
            }
            // Perspective-correct: attributes over w interpolate linearly on the screen.
            float fInvW = 0.0f;
            for (int i = 0; i < 3; ++i)
            {
                fInvW += afBary[i] * afInvW[i];
            }
            auto interpolate = [&](auto get)
            {
                float f = 0.0f;
                for (int i = 0; i < 3; ++i)
                {
                    f += afBary[i] * get(*v[i]) * afInvW[i];
                }
                return f / fInvW;
            };
            out.m_bCovered = true;
            out.m_fDepth = fDepth;
            out.m_fFog =
                std::clamp(interpolate([](const SD3DProgramVertex& p) { return p.m_fFog; }), 0.0f, 1.0f);
            const float afFog[4] = {((dwFogColor >> 16) & 0xFF) / 255.0f, ((dwFogColor >> 8) & 0xFF) / 255.0f,
                                    (dwFogColor & 0xFF) / 255.0f, 0.0f};
            for (int c = 0; c < 4; ++c)
            {
                // Colours are clamped per vertex before they are interpolated.
                const float fColor = interpolate([c](const SD3DProgramVertex& p)
                                                 { return std::clamp(p.m_afColor[0][c], 0.0f, 1.0f); });
                out.m_afColor[c] =
                    bFog && c < 3 ? fColor * out.m_fFog + afFog[c] * (1.0f - out.m_fFog) : fColor;
            }
        }
    }
    return out;
}

// The largest difference of two colours in any channel, alpha included.
inline int ChannelDistance(D3DCOLOR a, D3DCOLOR b)
{
    int nMax = 0;
    for (int nShift = 0; nShift < 32; nShift += 8)
        nMax = std::max(nMax, std::abs(int((a >> nShift) & 0xFF) - int((b >> nShift) & 0xFF)));
    return nMax;
}

inline D3DCOLOR PackExpected(const float af[4])
{
    auto channel = [](float f)
    { return static_cast<D3DCOLOR>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    return (channel(af[3]) << 24) | (channel(af[0]) << 16) | (channel(af[1]) << 8) | channel(af[2]);
}

} // namespace D3D9Test
