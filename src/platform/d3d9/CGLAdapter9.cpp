/*
 * Finds out what the OpenGL driver and display can do and describes it as a Direct3D adapter.
 * Create opens a hidden window and a temporary context, starts from the null adapter's description
 * and lets ReadModes, ReadLimits and ReadFormats overwrite parts of it in that order. The caller's
 * restriction is applied last, and the adapter is made only if a back buffer format is left. The
 * context is gone by the time Create returns, so the adapter works from the stored description,
 * which NewDevice hands to each device.
 */
#include "platform/d3d9/CGLAdapter9.h"

#include "platform/GLContext.h"
#include "platform/Window.h"
#include "platform/d3d9/CGLDevice9.h"
#include "platform/d3d9/GLFormats.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace Platform
{

namespace
{

// A PCI vendor id from the driver's vendor and renderer texts, 0 when none is recognised.
uint32_t GuessVendorId(const char* pszVendor, const char* pszRenderer)
{
    struct SVendor
    {
        const char* m_pszName;
        uint32_t m_nId;
    };
    static const SVendor s_aVendors[] = {
        {"NVIDIA", 0x10DE}, {"AMD", 0x1002}, {"ATI", 0x1002}, {"Intel", 0x8086}};
    // The vendor text is tried against the whole table before the renderer text, so it wins when
    // the two disagree. The search is case sensitive and passes over a null text.
    for (const char* pszText : {pszVendor, pszRenderer})
    {
        for (const SVendor& vendor : s_aVendors)
        {
            if (pszText && std::strstr(pszText, vendor.m_pszName))
            {
                return vendor.m_nId;
            }
        }
    }
    return 0;
}

// Depths other than 15 and 16, such as 24 and 32, all count as D3DFMT_X8R8G8B8.
D3DFORMAT FormatOfBits(int nBits)
{
    if (nBits == 15)
    {
        return D3DFMT_X1R5G5B5;
    }
    return nBits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
}

// Can a framebuffer with a colour texture (or a depth render buffer) of this format be drawn to?
bool IsRenderable(D3DFORMAT format, bool bDepth)
{
    GLuint nFbo = 0;
    GLuint nObject = 0;
    glGenFramebuffers(1, &nFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, nFbo);
    if (bDepth)
    {
        bool bStencil = false;
        // Also tells whether the format has stencil bits, which decides the attachment point
        // below.
        const uint32_t nDepth = GetGLDepthFormat(format, &bStencil);
        glGenRenderbuffers(1, &nObject);
        glBindRenderbuffer(GL_RENDERBUFFER, nObject);
        glRenderbufferStorage(GL_RENDERBUFFER, nDepth, 4, 4);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  bStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, nObject);
        // There is no colour attachment, and older OpenGL rules call a framebuffer incomplete when
        // its draw or read buffer names a missing one.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    else
    {
        SGLFormat gl;
        // Without an OpenGL match nothing is attached, the framebuffer stays incomplete and the
        // answer is false. nObject is then 0, which glDeleteTextures ignores.
        if (GetGLFormat(format, &gl))
        {
            glGenTextures(1, &nObject);
            glBindTexture(GL_TEXTURE_2D, nObject);
            // Null data reserves storage only; 4 by 4 pixels are enough for the completeness
            // check.
            glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl.m_nInternal), 4, 4, 0, gl.m_nFormat,
                         gl.m_nType, nullptr);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, nObject, 0);
        }
    }
    const bool bOk =
        glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &nFbo);
    if (bDepth)
    {
        glDeleteRenderbuffers(1, &nObject);
    }
    else
    {
        glDeleteTextures(1, &nObject);
    }
    return bOk;
}

// Fills in the desktop mode and the mode list. If the desktop query fails, the mode already in
// desc stays. ReadFormats later drops the modes whose format cannot be a back buffer, so it has to
// run after this.
void ReadModes(SAdapterDescription& desc)
{
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
    {
        desc.m_DesktopMode =
            D3DDISPLAYMODE{static_cast<uint32_t>(desktop.w), static_cast<uint32_t>(desktop.h),
                           static_cast<uint32_t>(std::max(0, desktop.refresh_rate)),
                           FormatOfBits(static_cast<int>(SDL_BITSPERPIXEL(desktop.format)))};
    }
    std::vector<D3DDISPLAYMODE> aSizes;
    // Negative on failure, in which case the loop does not run and the desktop mode becomes the
    // only size.
    const int nModes = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < nModes; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
        {
            continue;
        }
        D3DDISPLAYMODE size = {static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h),
                               static_cast<uint32_t>(std::max(0, mode.refresh_rate)), D3DFMT_UNKNOWN};
        // SDL can list one size and rate once per pixel format. The format is left out of the
        // comparison, so 1920 by 1080 at 60 Hz in two formats gives one entry.
        const bool bSeen = std::any_of(aSizes.begin(), aSizes.end(),
                                       [&size](const D3DDISPLAYMODE& m) {
                                           return m.Width == size.Width && m.Height == size.Height &&
                                                  m.RefreshRate == size.RefreshRate;
                                       });
        if (!bSeen)
        {
            aSizes.push_back(size);
        }
    }
    if (aSizes.empty())
    {
        aSizes.push_back(desc.m_DesktopMode);
    }
    // Every size is offered in each format: the picture is drawn off screen in the chosen
    // format whatever the display runs at.
    desc.m_aModes.clear();
    // Two sizes give 2 * 3 = 6 modes, grouped by format.
    for (D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8})
    {
        for (D3DDISPLAYMODE mode : aSizes)
        {
            mode.Format = format;
            desc.m_aModes.push_back(mode);
        }
    }
}

// Reads names, limits and memory size from the current OpenGL context. Capability bits that are
// not touched here keep the values desc came with.
void ReadLimits(SAdapterDescription& desc)
{
    D3DADAPTER_IDENTIFIER9& id = desc.m_Identifier;
    const char* pszVendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    const char* pszRenderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* pszVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Fields that are not set below read as 0.
    std::memset(&id, 0, sizeof(id));
    std::snprintf(id.Driver, sizeof(id.Driver), "OpenGL %s", pszVersion ? pszVersion : "");
    std::snprintf(id.Description, sizeof(id.Description), "%s (%s)", pszRenderer ? pszRenderer : "",
                  pszVendor ? pszVendor : "");
    std::snprintf(id.DeviceName, sizeof(id.DeviceName), "%s", "display0");
    id.VendorId = GuessVendorId(pszVendor, pszRenderer);
    const int nVersion = epoxy_gl_version();
    // epoxy_gl_version gives ten times the major version plus the minor. For 46, the 4 lands in
    // bits 48 and up and the 6 in bits 32 and up.
    id.DriverVersion =
        (static_cast<uint64_t>(nVersion / 10) << 48) | (static_cast<uint64_t>(nVersion % 10) << 32);

    D3DCAPS9& caps = desc.m_Caps;
    GLint nValue = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &nValue);
    caps.MaxTextureWidth = caps.MaxTextureHeight = static_cast<uint32_t>(std::max(nValue, 64));
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &nValue);
    // Kept between 1 and D3D_MAX_TEXTURE_STAGES, whatever the driver reports.
    caps.MaxTextureBlendStages = caps.MaxSimultaneousTextures =
        std::min<uint32_t>(D3D_MAX_TEXTURE_STAGES, static_cast<uint32_t>(std::max(nValue, 1)));
    glGetIntegerv(GL_MAX_LIGHTS, &nValue);
    caps.MaxActiveLights = std::min<uint32_t>(D3D_MAX_LIGHTS, static_cast<uint32_t>(std::max(nValue, 0)));
    caps.MaxAnisotropy = 1;
    // The filter is an extension before OpenGL 4.6 and part of the core from then on, so either
    // one allows the query.
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") || nVersion >= 46)
    {
        GLfloat fMax = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &fMax);
        caps.MaxAnisotropy = static_cast<uint32_t>(std::max(1.0f, fMax));
    }
    if (caps.MaxAnisotropy <= 1)
    {
        // The flag and the limit must agree: with a maximum of 1 there is no anisotropic filtering
        // to announce.
        caps.RasterCaps &= ~D3DPRASTERCAPS_ANISOTROPY;
    }
    // Vertex programs run as ARB vertex programs, their constants as program environment
    // parameters; the device keeps the two registers after the constants for its own clip-space
    // conversion. The model programs need 96 constants at least.
    caps.VertexShaderVersion = 0;
    caps.MaxVertexShaderConst = 0;
    if (epoxy_has_gl_extension("GL_ARB_vertex_program"))
    {
        GLint nEnvironment = 0;
        glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB, &nEnvironment);
        // A driver with 97 parameters leaves 95 after the two reserved ones, which is below 96, so
        // vertex shaders stay switched off. The inner limit of 0 keeps a small count from wrapping
        // round to a huge unsigned one.
        const uint32_t nConstants =
            std::min<uint32_t>(D3D_MAX_VS_CONSTANTS, static_cast<uint32_t>(std::max(nEnvironment - 2, 0)));
        if (nConstants >= 96)
        {
            caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
            caps.MaxVertexShaderConst = nConstants;
        }
    }

    // 512 MB, used when neither extension can tell the real size.
    desc.m_nTextureMemory = 512u << 20;
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info"))
    {
        glGetIntegerv(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, &nValue);
        // The driver answers in kilobytes. 4 GB is 4194304 * 1024 = 2^32, which would become 0 in
        // 32 bits, so the product is made in 64 bits and capped first.
        desc.m_nTextureMemory = static_cast<uint32_t>(std::min<int64_t>(int64_t(nValue) * 1024, 0xFFF00000));
    }
    else if (epoxy_has_gl_extension("GL_ATI_meminfo"))
    {
        // This query writes four values, so it needs the whole array; the first is the total free
        // memory.
        GLint anInfo[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, anInfo);
        desc.m_nTextureMemory =
            static_cast<uint32_t>(std::min<int64_t>(int64_t(anInfo[0]) * 1024, 0xFFF00000));
    }
}

// Sets the format lists, testing colour targets and depth formats on real framebuffers. It then
// brings the desktop mode and mode list into line with the back buffer formats found, which is why
// ReadModes must come first.
void ReadFormats(SAdapterDescription& desc)
{
    desc.m_aTextureFormats.clear();
    for (D3DFORMAT format :
         {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
          D3DFMT_X4R4G4B4, D3DFMT_A8, D3DFMT_L8, D3DFMT_A8L8, D3DFMT_A2R10G10B10, D3DFMT_A16B16G16R16,
          D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5})
    {
        // Only the yes or no is wanted here, so no output is passed.
        if (GetGLFormat(format, nullptr))
        {
            desc.m_aTextureFormats.push_back(format);
        }
    }
    desc.m_aRenderTargetFormats.clear();
    desc.m_aBackBufferFormats.clear();
    for (D3DFORMAT format :
         {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4})
    {
        if (IsRenderable(format, false))
        {
            desc.m_aRenderTargetFormats.push_back(format);
            // D3DFMT_A4R4G4B4 may be a render target but is not offered as a back buffer.
            if (format != D3DFMT_A4R4G4B4)
            {
                desc.m_aBackBufferFormats.push_back(format);
            }
        }
    }
    // A display format that cannot be drawn to leaves the desktop on the first that can.
    if (!desc.m_aBackBufferFormats.empty() &&
        std::find(desc.m_aBackBufferFormats.begin(), desc.m_aBackBufferFormats.end(),
                  desc.m_DesktopMode.Format) == desc.m_aBackBufferFormats.end())
    {
        desc.m_DesktopMode.Format = desc.m_aBackBufferFormats.front();
    }
    // If R5G6B5 could not be drawn to, for example, every mode in that format would go. With no
    // back buffer format at all the list ends up empty.
    desc.m_aModes.erase(std::remove_if(desc.m_aModes.begin(), desc.m_aModes.end(),
                                       [&desc](const D3DDISPLAYMODE& mode)
                                       {
                                           return std::find(desc.m_aBackBufferFormats.begin(),
                                                            desc.m_aBackBufferFormats.end(),
                                                            mode.Format) == desc.m_aBackBufferFormats.end();
                                       }),
                        desc.m_aModes.end());
    desc.m_aDepthFormats.clear();
    for (D3DFORMAT format :
         {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D32})
    {
        // Each depth format is tried alone, without a colour texture beside it.
        if (IsRenderable(format, true))
        {
            desc.m_aDepthFormats.push_back(format);
        }
    }
    desc.m_aDepthMismatches.clear();
}

} // namespace

// Returns null when the window, the context or memory fails, or when no back buffer format is
// left. Once the context exists, every path runs through DestroyGLContext, and the window closes
// after that as it leaves scope.
CGLAdapter9* CGLAdapter9::Create(const SAdapterRestriction& restriction)
{
    // The probe runs on a hidden window of the window layer, which also decides on the
    // off-screen driver when there is no display.
    CWindow window;
    SWindowDesc windowDesc;
    windowDesc.m_sCaption = "probe";
    windowDesc.m_nClientWidth = 16;
    windowDesc.m_nClientHeight = 16;
    windowDesc.m_bVisible = false;
    if (!window.Create(windowDesc))
    {
        return nullptr;
    }
    void* pContext = CreateGLContext(window.GetNativeHandle());
    if (!pContext)
    {
        return nullptr;
    }
    CGLAdapter9* pAdapter = nullptr;
    // The lists and the adapter allocate memory; catching here keeps an exception from skipping
    // the clean-up below.
    try
    {
        SAdapterDescription desc = MakeNullAdapterDescription();
        ReadModes(desc);
        ReadLimits(desc);
        ReadFormats(desc);
        // Comes after the probes, which would otherwise overwrite what it limits.
        RestrictAdapterDescription(desc, restriction);
        if (!desc.m_aBackBufferFormats.empty())
        {
            pAdapter = new CGLAdapter9(desc);
        }
    }
    catch (...)
    {
        pAdapter = nullptr;
    }
    DestroyGLContext(pContext);
    return pAdapter;
}

// Null when memory runs out, since this new does not throw on a failed allocation.
CD3D9DeviceBase* CGLAdapter9::NewDevice(void* hFocusWindow, uint32_t dwBehaviorFlags)
{
    return new (std::nothrow) CGLDevice9(this, m_Desc, 0, hFocusWindow, dwBehaviorFlags);
}

// Null for a caller built against another SDK version, and also when the probe fails. The adapter
// is made with the default restriction.
IDirect3D9* Direct3DCreate9GL(uint32_t nSdkVersion)
{
    if (nSdkVersion != D3D_SDK_VERSION)
    {
        return nullptr;
    }
    return CGLAdapter9::Create();
}

IDirect3D9* Direct3DCreate9GLRestricted(uint32_t nSdkVersion, const SAdapterRestriction& restriction)
{
    if (nSdkVersion != D3D_SDK_VERSION)
    {
        return nullptr;
    }
    return CGLAdapter9::Create(restriction);
}

} // namespace Platform
