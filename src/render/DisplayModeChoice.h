#pragma once

// The choice of display mode and depth-stencil format for the graphics device, as functions of the
// adapter's answers and of the values the settings give. They keep no state, so tests drive them
// with an adapter made from a description of their own.

#include "platform/d3d9/D3D9.h"

#include <cstdint>
#include <vector>

// What the depth-format choice takes from the settings.
struct SDepthRequest
{
    int32_t m_nDepthBits = 16;      // "Graphics/ZBufferDepth"
    bool m_bStencilShadows = false; // "Graphics/StencilShadows"
    bool m_bDisplayDepth = false;   // "Debug/EnableDisplayDepth": the depth display counts in the stencil
};

enum EDepthChoice
{
    edcFOUND,
    edcNONE,            // no candidate suits the adapter
    edcSTENCIL_WITH_32, // a setting error: fatal
    edcBAD_DEPTH,       // a setting error: fatal
};

// The candidates in the order they are tried; empty with the error for the two setting errors.
EDepthChoice GetDepthCandidates(const SDepthRequest& request, std::vector<D3DFORMAT>& aCandidates);
// The first candidate that the adapter offers as a depth-stencil surface and that matches the
// format as render target.
EDepthChoice ChooseDepthStencilFormat(IDirect3D9* pD3D, uint32_t nAdapter, D3DFORMAT format,
                                      const SDepthRequest& request, D3DFORMAT* pDepthFormat);
// The fatal text of a failed choice.
const char* GetDepthChoiceError(EDepthChoice choice);

struct SFullScreenRequest
{
    uint32_t m_nWidth = 800;
    uint32_t m_nHeight = 600;
    int32_t m_nColorBits = 32;   // 16, 32, anything else: every format
    uint32_t m_nRefreshRate = 0; // 0: any
};

struct SFullScreenChoice
{
    bool m_bFound = false; // else the fallback R5G6B5, D16, default rate
    D3DFORMAT m_BackBufferFormat = D3DFMT_R5G6B5;
    D3DFORMAT m_DepthFormat = D3DFMT_D16;
    uint32_t m_nRefreshRate = 0;
    EDepthChoice m_DepthError = edcFOUND; // a setting error met on the way (fatal)
    HRESULT m_hrEnumeration = D3D_OK;     // a failed mode enumeration (fatal)
};

// The formats tried for full-screen modes, in this order.
constexpr D3DFORMAT DISPLAY_MODE_FORMATS[3] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8};

// The first mode, formats in the order above, with the wanted size and refresh rate, a format of the
// wanted colour depth, a depth format and the device type's consent.
SFullScreenChoice ChooseFullScreenMode(IDirect3D9* pD3D, uint32_t nAdapter, const SFullScreenRequest& request,
                                       const SDepthRequest& depth);

struct SDisplayResolution
{
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    std::vector<uint32_t> m_anRefreshRates; // distinct, 0 (the default rate) first
};

struct SDisplayModeList
{
    std::vector<SDisplayResolution> m_aResolutions; // first-seen order
    int32_t m_nCurrent = -1;                        // index of the current resolution, -1 when absent
    int32_t m_nCurrentRefresh = -1;                 // index of the current rate in its list
};

// The full-screen modes the options screen may offer: the back buffer's format, at least 640 x 480,
// a refresh rate of 0 or at least 60, a depth format and the device type's consent. An empty result
// holds the current size and rate.
HRESULT EnumerateDisplayModes(IDirect3D9* pD3D, uint32_t nAdapter, D3DFORMAT backBufferFormat,
                              const SDepthRequest& depth, uint32_t nCurrentWidth, uint32_t nCurrentHeight,
                              uint32_t nCurrentRefresh, SDisplayModeList* pList);
