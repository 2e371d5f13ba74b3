/*
 * Provides an adapter that is pure description: fixed modes, formats and capabilities, with
 * devices that need no graphics hardware. A caller makes a description, may narrow it in place
 * with a restriction, and passes it to the creating function, whose adapter gives that description
 * to its devices.
 */
#include "platform/d3d9/CNullAdapter9.h"

#include "platform/d3d9/CNullDevice9.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace Platform
{

// Running out of memory for the object gives null; an exception from the constructor would still
// pass through.
CD3D9DeviceBase* CNullAdapter9::NewDevice(void* hFocusWindow, uint32_t dwBehaviorFlags)
{
    return new (std::nothrow) CNullDevice9(this, m_Desc, 0, hFocusWindow, dwBehaviorFlags);
}

// A differing SDK version and a failed construction both end in null, so no exception reaches the
// caller.
IDirect3D9* Direct3DCreate9Null(uint32_t nSdkVersion, const SAdapterDescription& desc)
{
    if (nSdkVersion != D3D_SDK_VERSION)
    {
        return nullptr;
    }
    try
    {
        return new CNullAdapter9(desc);
    }
    catch (...)
    {
        return nullptr;
    }
}

// Limits only ever go down, and 0 leaves them alone. With a maximum of 4, an adapter offering 8
// units drops to 4, while one offering 2 stays at 2.
void RestrictAdapterDescription(SAdapterDescription& desc, const SAdapterRestriction& restriction)
{
    if (restriction.m_nMaxTextureUnits != 0)
    {
        desc.m_Caps.MaxSimultaneousTextures =
            std::min(desc.m_Caps.MaxSimultaneousTextures, restriction.m_nMaxTextureUnits);
        desc.m_Caps.MaxTextureBlendStages =
            std::min(desc.m_Caps.MaxTextureBlendStages, restriction.m_nMaxTextureUnits);
    }
    if (restriction.m_bNoDxt1)
    {
        std::vector<D3DFORMAT>& formats = desc.m_aTextureFormats;
        // std::remove moves the kept formats forward in their order and erase cuts off the tail.
        // Without DXT1 in the list nothing changes, and the other DXT formats stay.
        formats.erase(std::remove(formats.begin(), formats.end(), D3DFMT_DXT1), formats.end());
    }
}

SAdapterDescription MakeNullAdapterDescription()
{
    SAdapterDescription desc;
    std::memset(&desc.m_Identifier, 0, sizeof(desc.m_Identifier));
    std::snprintf(desc.m_Identifier.Driver, sizeof(desc.m_Identifier.Driver), "%s", "null");
    std::snprintf(desc.m_Identifier.Description, sizeof(desc.m_Identifier.Description), "%s", "Null device");
    std::snprintf(desc.m_Identifier.DeviceName, sizeof(desc.m_Identifier.DeviceName), "%s", "null0");
    desc.m_DesktopMode = D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8};
    // Gives nine modes, grouped by format with widths rising. Heights keep 4:3, so 640 * 3 / 4 is
    // 480 and 1024 gives 768, which puts the desktop mode in the list.
    for (D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8})
    {
        for (uint32_t nWidth : {640u, 800u, 1024u})
        {
            desc.m_aModes.push_back(D3DDISPLAYMODE{nWidth, nWidth * 3 / 4, 60, format});
        }
    }
    desc.m_aBackBufferFormats = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    desc.m_aDepthFormats = {D3DFMT_D16,   D3DFMT_D16_LOCKABLE, D3DFMT_D15S1, D3DFMT_D24S8,
                            D3DFMT_D24X8, D3DFMT_D24X4S4,      D3DFMT_D32};
    desc.m_aTextureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5,
                              D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_A8,
                              D3DFMT_L8,       D3DFMT_A8L8,     D3DFMT_DXT1,     D3DFMT_DXT2,
                              D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5};
    // Each of these is also a texture format above, so a rendered texture can be sampled.
    desc.m_aRenderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};

    D3DCAPS9& caps = desc.m_Caps;
    // Zeroed first, so a capability that is not set below reads as absent.
    std::memset(&caps, 0, sizeof(caps));
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    caps.RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                      D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_ANISOTROPY |
                      D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS;
    // Without the POW2 and SQUAREONLY flags, texture sizes need be neither powers of two nor
    // square.
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_CUBEMAP |
                       D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    caps.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                         D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X |
                         D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_ADDSIGNED2X |
                         D3DTEXOPCAPS_SUBTRACT | D3DTEXOPCAPS_BLENDDIFFUSEALPHA |
                         D3DTEXOPCAPS_BLENDTEXTUREALPHA | D3DTEXOPCAPS_BLENDFACTORALPHA |
                         D3DTEXOPCAPS_BLENDCURRENTALPHA | D3DTEXOPCAPS_DOTPRODUCT3 | D3DTEXOPCAPS_LERP;
    caps.MaxTextureWidth = 4096;
    caps.MaxTextureHeight = 4096;
    caps.MaxAnisotropy = 16;
    caps.MaxTextureBlendStages = D3D_MAX_TEXTURE_STAGES;
    caps.MaxSimultaneousTextures = D3D_MAX_TEXTURE_STAGES;
    caps.MaxActiveLights = D3D_MAX_LIGHTS;
    caps.MaxPrimitiveCount = 0xFFFFF;
    // Above 0xFFFF, which tells applications that 32-bit indices are supported.
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    caps.MaxVertexShaderConst = 96;
    // Zero means no pixel shaders, leaving the texture stages to do the blending.
    caps.PixelShaderVersion = 0;
    desc.m_nTextureMemory = 256u << 20;
    return desc;
}

} // namespace Platform
