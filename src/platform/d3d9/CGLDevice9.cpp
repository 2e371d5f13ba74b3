/*
 * Sets up the OpenGL context, the back buffer and the framebuffers of texture targets behind a
 * Direct3D 9 device, and clears, presents, reads and writes them. OnInit makes the context, asks
 * for its limits and then runs ApplyWindowMode, CreateBackBuffer and SetInitialGLState in that
 * order; OnReset repeats those three after dropping the old buffers. CreateBackBuffer chooses
 * between the window's framebuffer and an off-screen one, and presenting, reading and writing
 * branch on that choice through m_bDrawToWindow. Two members are shared with the draw code:
 * m_nBoundFramebuffer names the framebuffer that helpers bind again when they finish, and
 * m_dwDirty collects the state groups whose OpenGL values were overwritten here and must be
 * applied again.
 */
#include "platform/d3d9/CGLDevice9.h"

#include "platform/GLContext.h"
#include "platform/d3d9/CD3D9Surface.h"
#include "platform/d3d9/CD3D9TextureData.h"
#include "platform/d3d9/CGLTextureObject.h"
#include "platform/d3d9/D3D9Formats.h"
#include "platform/d3d9/GLFormats.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <malloc.h>

namespace Platform
{

namespace
{

// The software renderer (Mesa's llvmpipe) bins every frame's triangles into 64 KB blocks it
// allocates as it goes and frees once a batch of frames is rasterized: megabytes a frame. With
// the allocator's defaults the freed top of the heap goes back to the system and the next frame
// faults the same pages in again (the main thread's largest system cost in a frame), and a
// block freed from a mapping moves the mapping threshold, so that a later large block is mapped
// and unmapped on every use. Freed memory up to FREE_KEPT stays in the heap instead, and blocks
// below MAPPED_FROM come from it. Process-wide; set once, when the first OpenGL device starts.
void KeepFreedMemory()
{
    constexpr int FREE_KEPT = 128 * 1024 * 1024;
    constexpr int MAPPED_FROM = 32 * 1024 * 1024;
    // The static's initializer runs mallopt once, however many devices start. Setting the mapping
    // threshold explicitly also stops glibc from moving it by itself; if that call is refused, the
    // trim threshold is left alone too.
    static const bool s_bDone = []
    { return mallopt(M_MMAP_THRESHOLD, MAPPED_FROM) && mallopt(M_TRIM_THRESHOLD, FREE_KEPT); }();
    (void)s_bDone;
}

} // namespace

// Switches the context without drawing the held fans, which MakeCurrent adds on top. False while
// there is no context, that is before OnInit has made one and after OnShutdown has cleared the
// pointer.
bool CGLDevice9::MakeContextCurrent()
{
    return m_pContext && MakeGLContextCurrent(m_pWindow, m_pContext);
}

bool CGLDevice9::MakeCurrent()
{
    if (!MakeContextCurrent())
    {
        return false;
    }
    // The context has to be current by now, because drawing the held fans issues OpenGL calls.
    if (m_nHeldFans != 0)
    {
        FlushFans();
    }
    return true;
}

// The order matters: the limits must be known before CreateBackBuffer clamps the sample count to
// them, the window must have its mode before its size is compared with the back buffer's, and
// SetInitialGLState comes last because it binds the finished back buffer and marks all state as
// unapplied.
HRESULT CGLDevice9::OnInit(D3DPRESENT_PARAMETERS& params)
{
    m_pWindow = params.hDeviceWindow;
    if (!m_pWindow)
    {
        return D3DERR_INVALIDCALL;
    }
    KeepFreedMemory();
    m_pContext = CreateGLContext(m_pWindow);
    if (!m_pContext)
    {
        return D3DERR_NOTAVAILABLE;
    }
    // These queries need a current context, so CreateGLContext has to leave the new one current.
    // Versions read as ten times the major number plus the minor: 32 is OpenGL 3.2.
    const int nVersion = epoxy_gl_version();
    GLint nValue = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &nValue);
    // At least one unit and at most what the device caps announce: 8 reported units with a cap of
    // 4 give 4, and a report of 0 gives 1. The cap itself must be at least 1, or the clamp's
    // bounds would cross.
    m_nUnits =
        std::clamp<uint32_t>(static_cast<uint32_t>(std::max(nValue, 1)), 1, m_Caps.MaxSimultaneousTextures);
    glGetIntegerv(GL_MAX_SAMPLES, &nValue);
    m_nMaxSamples = static_cast<uint32_t>(std::max(nValue, 0));
    m_bAnisotropy = m_Caps.MaxAnisotropy > 1;
    m_bProvokingVertex = nVersion >= 32 || epoxy_has_gl_extension("GL_ARB_provoking_vertex");
    m_bBaseVertex = nVersion >= 32 || epoxy_has_gl_extension("GL_ARB_draw_elements_base_vertex");
    // Instancing also needs the base vertex, so it stays off without m_bBaseVertex even when both
    // instancing extensions are there.
    m_bInstancing = m_bBaseVertex && (nVersion >= 33 || (epoxy_has_gl_extension("GL_ARB_instanced_arrays") &&
                                                         epoxy_has_gl_extension("GL_ARB_draw_instanced")));
    m_bMemInfoNVX = epoxy_has_gl_extension("GL_NVX_gpu_memory_info");
    m_bMemInfoATI = epoxy_has_gl_extension("GL_ATI_meminfo");
    ApplyWindowMode(params);
    if (!CreateBackBuffer(params))
    {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    CreateDummyTextures();
    SetInitialGLState();
    return D3D_OK;
}

// MakeCurrent first draws any held fans, while the buffers they were meant for still exist.
// Everything that depends on the size or format of the presentation is then rebuilt from the new
// parameters.
HRESULT CGLDevice9::OnReset(D3DPRESENT_PARAMETERS& params)
{
    if (!MakeCurrent())
    {
        return D3DERR_DRIVERINTERNALERROR;
    }
    // The render-target textures are gone (default pool); their depth buffers follow, as the
    // depth format may change.
    for (auto& entry : m_DepthBuffers)
    {
        GLuint nName = entry.second;
        glDeleteRenderbuffers(1, &nName);
    }
    m_DepthBuffers.clear();
    DestroyBackBuffer();
    ApplyWindowMode(params);
    // Cleared before CreateBackBuffer, since CanDrawToWindow refuses the window's framebuffer for
    // as long as this is set. A reset thus gives direct drawing another chance.
    m_bWindowResized = false;
    if (!CreateBackBuffer(params))
    {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    SetInitialGLState();
    return D3D_OK;
}

void CGLDevice9::OnShutdown()
{
    // The cursor belongs to the window system and not to the OpenGL context, so it is released
    // even when the context cannot be made current.
    DestroyCursor();
    if (!MakeCurrent())
    {
        return;
    }
    for (auto& entry : m_DepthBuffers)
    {
        GLuint nName = entry.second;
        glDeleteRenderbuffers(1, &nName);
    }
    m_DepthBuffers.clear();
    DestroyBackBuffer();
    GLuint anTextures[2] = {m_nWhiteTexture, m_nWhiteCube};
    glDeleteTextures(2, anTextures);
    DeleteStreamBuffer(m_InstanceStream);
    DeleteStreamBuffer(m_FanIndexStream);
    DestroyGLContext(m_pContext);
    // With the pointer null, a later MakeCurrent returns false instead of using the destroyed
    // context.
    m_pContext = nullptr;
}

// Gives the size in pixels, which on a high-density display can exceed the window's size in screen
// units; the latter is the fallback when the drawable reports nothing. A null window gives 0 by 0.
void CGLDevice9::GetWindowSize(void* hWindow, uint32_t* pWidth, uint32_t* pHeight)
{
    int nWidth = 0;
    int nHeight = 0;
    if (hWindow)
    {
        SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(hWindow), &nWidth, &nHeight);
        if (nWidth <= 0 || nHeight <= 0)
        {
            SDL_GetWindowSize(static_cast<SDL_Window*>(hWindow), &nWidth, &nHeight);
        }
    }
    *pWidth = static_cast<uint32_t>(std::max(nWidth, 0));
    *pHeight = static_cast<uint32_t>(std::max(nHeight, 0));
}

void CGLDevice9::ApplyWindowMode(const D3DPRESENT_PARAMETERS& params)
{
    // The window system may refuse a mode or the full screen; the picture is then shown in
    // the window as it is, scaled.
    SDL_Window* pWindow = static_cast<SDL_Window*>(m_pWindow);
    if (params.Windowed)
    {
        if (SDL_GetWindowFlags(pWindow) & SDL_WINDOW_FULLSCREEN)
        {
            SDL_SetWindowFullscreen(pWindow, 0);
        }
    }
    else
    {
        SDL_DisplayMode mode = {};
        // Any full-screen format other than X8R8G8B8 asks for a 16-bit 565 display mode.
        mode.format =
            params.BackBufferFormat == D3DFMT_X8R8G8B8 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
        mode.w = static_cast<int>(params.BackBufferWidth);
        mode.h = static_cast<int>(params.BackBufferHeight);
        mode.refresh_rate = static_cast<int>(params.FullScreen_RefreshRateInHz);
        // SDL uses this mode when the window enters real full screen, so it is set before the
        // switch. A refresh rate of 0 leaves the choice to SDL.
        SDL_SetWindowDisplayMode(pWindow, &mode);
        SDL_SetWindowFullscreen(pWindow, SDL_WINDOW_FULLSCREEN);
    }
    // The interval belongs to the current context, so one must be current here. Everything except
    // IMMEDIATE waits for one refresh.
    SDL_GL_SetSwapInterval(params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
}

// Builds one of three forms: the window's own framebuffer, an off-screen texture, or a
// multisampled renderbuffer with a resolve texture beside it. Any earlier back buffer must already
// have gone through DestroyBackBuffer, because the names are simply overwritten here. On failure
// the partly built objects are deleted and false is returned.
bool CGLDevice9::CreateBackBuffer(const D3DPRESENT_PARAMETERS& params)
{
    SGLFormat color;
    if (!GetGLFormat(params.BackBufferFormat, &color) || color.m_bCompressed)
    {
        return false;
    }
    const GLsizei nWidth = static_cast<GLsizei>(params.BackBufferWidth);
    const GLsizei nHeight = static_cast<GLsizei>(params.BackBufferHeight);
    // The Direct3D type is itself the sample count, limited to what OpenGL offers: 8 samples asked
    // with a maximum of 4 give 4. A maximum of 0 or 1 ends in the plain texture form below.
    const GLsizei nSamples =
        params.MultiSampleType >= D3DMULTISAMPLE_2_SAMPLES
            ? static_cast<GLsizei>(std::min<uint32_t>(params.MultiSampleType, m_nMaxSamples))
            : 0;
    m_bDrawToWindow = CanDrawToWindow(params, static_cast<uint32_t>(nSamples));
    m_bWindowTarget = false;
    if (m_bDrawToWindow)
    {
        m_bBackStencil = false;
        if (params.EnableAutoDepthStencil)
        {
            // Only the stencil flag is wanted; the window already has its depth buffer, so the
            // returned format is dropped.
            GetGLDepthFormat(params.AutoDepthStencilFormat, &m_bBackStencil);
        }
        // A new back buffer starts black, depth 1 and stencil 0 rather than undefined.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // glClear obeys the scissor and the write masks, so a leftover mask would keep part of the
        // old contents. The dirty bits set below make the caller's own masks be applied again.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFFFFFFFFu);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClearDepth(1.0);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        m_nBoundFramebuffer = 0;
        m_dwDirty |= edColorWrite | edDepth | edStencil | edTarget;
        return true;
    }
    GLuint nName = 0;
    glGenFramebuffers(1, &nName);
    m_nBackFramebuffer = nName;
    glBindFramebuffer(GL_FRAMEBUFFER, m_nBackFramebuffer);
    if (nSamples > 1)
    {
        // A renderbuffer cannot be read as a texture or take an upload, so in this form
        // m_nBackColorTexture stays 0, which OnWriteBackBuffer tests.
        glGenRenderbuffers(1, &nName);
        m_nBackColorBuffer = nName;
        glBindRenderbuffer(GL_RENDERBUFFER, m_nBackColorBuffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, nSamples, color.m_nInternal, nWidth, nHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_nBackColorBuffer);
    }
    else
    {
        glActiveTexture(GL_TEXTURE0);
        glGenTextures(1, &nName);
        m_nBackColorTexture = nName;
        glBindTexture(GL_TEXTURE_2D, m_nBackColorTexture);
        // The texture has a single level. Without this limit OpenGL would expect a full mipmap
        // chain before treating it as complete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(color.m_nInternal), nWidth, nHeight, 0,
                     color.m_nFormat, color.m_nType, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_nBackColorTexture, 0);
        // The binding of texture unit 0 was replaced, so the stages have to bind their textures
        // again before the next draw.
        m_dwDirty |= edStages;
    }
    m_bBackStencil = false;
    if (params.EnableAutoDepthStencil)
    {
        const uint32_t nDepth = GetGLDepthFormat(params.AutoDepthStencilFormat, &m_bBackStencil);
        glGenRenderbuffers(1, &nName);
        m_nBackDepthBuffer = nName;
        glBindRenderbuffer(GL_RENDERBUFFER, m_nBackDepthBuffer);
        // Colour and depth must have the same number of samples, or the framebuffer is incomplete.
        // Here 0 means an ordinary renderbuffer.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, nSamples > 1 ? nSamples : 0, nDepth, nWidth,
                                         nHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  m_bBackStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, m_nBackDepthBuffer);
    }
    bool bOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // OpenGL cannot scale a multisampled framebuffer while resolving it, and glReadPixels refuses
    // to read one. A single-sampled copy of the same size and format therefore serves both;
    // GetReadFramebuffer fills it when asked.
    if (bOk && nSamples > 1)
    {
        glGenFramebuffers(1, &nName);
        m_nResolveFramebuffer = nName;
        glBindFramebuffer(GL_FRAMEBUFFER, m_nResolveFramebuffer);
        glGenTextures(1, &nName);
        m_nResolveTexture = nName;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_nResolveTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(color.m_nInternal), nWidth, nHeight, 0,
                     color.m_nFormat, color.m_nType, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_nResolveTexture, 0);
        bOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        m_dwDirty |= edStages;
    }
    if (!bOk)
    {
        DestroyBackBuffer();
        return false;
    }
    // A new back buffer starts black, depth 1 and stencil 0 rather than undefined.
    glBindFramebuffer(GL_FRAMEBUFFER, m_nBackFramebuffer);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    m_nBoundFramebuffer = m_nBackFramebuffer;
    m_dwDirty |= edColorWrite | edDepth | edStencil;
    return true;
}

// Compares size and bit depths exactly and says no at the first doubt. For example, a window with
// 24 depth and 8 stencil bits matches D24S8 but not D24X8, which wants 0 stencil bits, and without
// automatic depth the window must have no depth bits at all.
bool CGLDevice9::CanDrawToWindow(const D3DPRESENT_PARAMETERS& params, uint32_t nSamples)
{
    // A copying swap promises the back buffer unchanged after Present, which a window's
    // framebuffer does not keep.
    if (m_bWindowResized || nSamples > 1 || params.SwapEffect == D3DSWAPEFFECT_COPY)
    {
        return false;
    }
    int nWidth = 0;
    int nHeight = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_pWindow), &nWidth, &nHeight);
    if (nWidth != static_cast<int>(params.BackBufferWidth) ||
        nHeight != static_cast<int>(params.BackBufferHeight))
    {
        return false;
    }
    // The window's bits must be exactly what the off-screen buffer would have, or the picture
    // (rounding, depth precision, what blending reads back) would differ.
    int anWanted[6] = {8, 8, 8, 0, 0, 0}; // red, green, blue, alpha, depth, stencil
    switch (params.BackBufferFormat)
    {
    case D3DFMT_X8R8G8B8:
        break;
    case D3DFMT_A8R8G8B8:
        anWanted[3] = 8;
        break;
    default:
        return false;
    }
    if (params.EnableAutoDepthStencil)
    {
        switch (params.AutoDepthStencilFormat)
        {
        case D3DFMT_D16:
            anWanted[4] = 16;
            break;
        case D3DFMT_D24X8:
            anWanted[4] = 24;
            break;
        case D3DFMT_D24S8:
            anWanted[4] = 24;
            anWanted[5] = 8;
            break;
        default:
            return false;
        }
    }
    // The bit counts below are those of the bound framebuffer, so the window's has to be bound
    // while they are read.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    static const GLenum s_anQueries[6] = {GL_RED_BITS,   GL_GREEN_BITS, GL_BLUE_BITS,
                                          GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS};
    GLint nWindowSamples = 0;
    glGetIntegerv(GL_SAMPLES, &nWindowSamples);
    bool bSame = nWindowSamples <= 1;
    for (int i = 0; i < 6; ++i)
    {
        // Starts at -1, which no wanted count equals, so a query that OpenGL refuses counts as a
        // mismatch.
        GLint nBits = -1;
        glGetIntegerv(s_anQueries[i], &nBits);
        bSame = bSame && nBits == anWanted[i];
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_nBoundFramebuffer);
    // Drains errors the queries may have raised; otherwise the glGetError check at the end of
    // ReadPixels would blame a later read for them.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    return bSame;
}

// Works for each form of the back buffer and for a half-built one, because OpenGL ignores the name
// 0 when deleting. The names are zeroed afterwards, so a second call does nothing more. A current
// context is required.
void CGLDevice9::DestroyBackBuffer()
{
    GLuint anFramebuffers[2] = {m_nBackFramebuffer, m_nResolveFramebuffer};
    GLuint anRenderbuffers[2] = {m_nBackColorBuffer, m_nBackDepthBuffer};
    GLuint anTextures[2] = {m_nBackColorTexture, m_nResolveTexture};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, anFramebuffers);
    glDeleteRenderbuffers(2, anRenderbuffers);
    glDeleteTextures(2, anTextures);
    m_nBackFramebuffer = m_nResolveFramebuffer = m_nBackColorBuffer = m_nBackDepthBuffer = 0;
    m_nBackColorTexture = m_nResolveTexture = 0;
    m_nBoundFramebuffer = 0;
}

// Sets the state that stays fixed for the device and forgets what was recorded about the rest, so
// that the next draw applies everything anew. It must follow CreateBackBuffer, whose framebuffer
// it binds; that name is 0 when drawing goes to the window.
void CGLDevice9::SetInitialGLState()
{
    // Rows are packed without padding. With OpenGL's default alignment of 4, a row of three 16-bit
    // pixels would be taken as 8 bytes instead of 6.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (m_bProvokingVertex)
    {
        // Flat shading takes the first vertex's colour.
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    }
    glDisable(GL_DITHER);
    glDisable(GL_SCISSOR_TEST);
    glHint(GL_FOG_HINT, GL_NICEST);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glBindFramebuffer(GL_FRAMEBUFFER, m_nBackFramebuffer);
    m_nBoundFramebuffer = m_nBackFramebuffer;
    // The caches must not claim to know the context's state after a rebuild: a stale match would
    // skip a setup that is needed. For the same reason all units count as having texturing
    // enabled.
    m_bLayoutKnown = false;
    m_bArraysKnown = false;
    m_nBoundIndexBuffer = UNKNOWN_BINDING;
    m_nActiveUnits = m_nUnits;
    m_dwDirty = edAll;
}

// Targets of equal size share one depth buffer, and so its contents. The format comes from the
// presentation parameters, which is why OnReset empties the map.
uint32_t CGLDevice9::GetDepthBuffer(uint32_t nWidth, uint32_t nHeight)
{
    auto it = m_DepthBuffers.find({nWidth, nHeight});
    if (it != m_DepthBuffers.end())
    {
        return it->second;
    }
    bool bStencil = false;
    const uint32_t nFormat = GetGLDepthFormat(m_PresentParams.AutoDepthStencilFormat, &bStencil);
    GLuint nName = 0;
    glGenRenderbuffers(1, &nName);
    glBindRenderbuffer(GL_RENDERBUFFER, nName);
    glRenderbufferStorage(GL_RENDERBUFFER, nFormat, static_cast<GLsizei>(nWidth),
                          static_cast<GLsizei>(nHeight));
    m_DepthBuffers[{nWidth, nHeight}] = nName;
    return nName;
}

// A null target means the back buffer. The result 0 has two meanings, the window's framebuffer for
// a null target and a failure for a texture, so callers must look at m_bDrawToWindow as well.
uint32_t CGLDevice9::GetTargetFramebuffer(CD3D9Surface* pTarget)
{
    if (!pTarget)
    {
        return m_nBackFramebuffer;
    }
    CGLTextureObject* pTexture = static_cast<CGLTextureObject*>(pTarget->GetContainerCore()->GetBackend());
    if (!pTexture)
    {
        return 0;
    }
    // Framebuffers are kept face by face: with 4 levels, face 2 at level 1 is entry 2 * 4 + 1 = 9.
    const size_t nIndex = static_cast<size_t>(pTarget->GetFace()) * pTexture->m_nLevels + pTarget->GetLevel();
    if (pTexture->m_anFramebuffers[nIndex])
    {
        return pTexture->m_anFramebuffers[nIndex];
    }
    GLuint nFramebuffer = 0;
    glGenFramebuffers(1, &nFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, nFramebuffer);
    const GLenum nTarget = pTexture->m_nTarget == GL_TEXTURE_CUBE_MAP
                               ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + pTarget->GetFace()
                               : GL_TEXTURE_2D;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nTarget, pTexture->m_nName,
                           static_cast<GLint>(pTarget->GetLevel()));
    if (m_PresentParams.EnableAutoDepthStencil)
    {
        // Render targets share the device's depth format, as they share its depth buffer.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  m_bBackStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, GetDepthBuffer(pTarget->GetWidth(), pTarget->GetHeight()));
    }
    const bool bOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Making the framebuffer disturbed the binding, so the tracked one is put back whether or not
    // the new one is usable. A failed one is not stored, and the next call tries again.
    glBindFramebuffer(GL_FRAMEBUFFER, m_nBoundFramebuffer);
    if (!bOk)
    {
        glDeleteFramebuffers(1, &nFramebuffer);
        return 0;
    }
    pTexture->m_anFramebuffers[nIndex] = nFramebuffer;
    return nFramebuffer;
}

// Only the multisampled back buffer needs work here: its samples are resolved on each call, so the
// copy shows the picture as of now. Binding GL_FRAMEBUFFER at the end sets both the read and the
// draw binding.
uint32_t CGLDevice9::GetReadFramebuffer(CD3D9Surface* pTarget)
{
    if (pTarget || !m_nResolveFramebuffer)
    {
        return GetTargetFramebuffer(pTarget);
    }
    const GLint nWidth = static_cast<GLint>(m_PresentParams.BackBufferWidth);
    const GLint nHeight = static_cast<GLint>(m_PresentParams.BackBufferHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_nBackFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_nResolveFramebuffer);
    glBlitFramebuffer(0, 0, nWidth, nHeight, 0, 0, nWidth, nHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, m_nBoundFramebuffer);
    return m_nResolveFramebuffer;
}

// Copies a rectangle of the framebuffer to the same place in level 0 of dest, in dest's format;
// OpenGL converts if the formats differ. The rectangle must lie inside dest. The flag bWindow is
// needed because the window's framebuffer has the name 0, which otherwise signals a failed target.
HRESULT CGLDevice9::ReadPixels(uint32_t nFramebuffer, bool bWindow, CD3D9TextureData& dest, const RECT& rect)
{
    SGLFormat format;
    SFormatInfo info;
    if ((!nFramebuffer && !bWindow) || !GetGLFormat(dest.GetFormat(), &format) || format.m_bCompressed ||
        !GetFormatInfo(dest.GetFormat(), &info))
    {
        return D3DERR_INVALIDCALL;
    }
    const uint32_t nPitch = dest.GetPitch(0);
    const size_t nRowBytes = static_cast<size_t>(rect.right - rect.left) * info.m_nBytesPerPixel;
    const int32_t nRows = rect.bottom - rect.top;
    uint8_t* pBits = dest.GetBits(0, 0) + static_cast<size_t>(rect.top) * nPitch +
                     static_cast<size_t>(rect.left) * info.m_nBytesPerPixel;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, nFramebuffer);
    // OpenGL counts the row length in pixels, so the pitch in bytes is divided by the pixel size.
    // Bytes of dest beside the rectangle are not touched.
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(nPitch / info.m_nBytesPerPixel));
    // Row 0 of a texture target or the off-screen back buffer is its top row: no flip. The
    // window's rows run from the bottom: they are read from there and turned over.
    const GLint nY = bWindow ? static_cast<GLint>(m_PresentParams.BackBufferHeight) - rect.bottom : rect.top;
    glReadPixels(rect.left, nY, rect.right - rect.left, nRows, format.m_nFormat, format.m_nType, pBits);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_nBoundFramebuffer);
    if (bWindow)
    {
        // Exchanges rows from both ends towards the middle; an odd middle row stays where it is.
        for (int32_t i = 0, j = nRows - 1; i < j; ++i, --j)
        {
            std::swap_ranges(pBits + static_cast<size_t>(i) * nPitch,
                             pBits + static_cast<size_t>(i) * nPitch + nRowBytes,
                             pBits + static_cast<size_t>(j) * nPitch);
        }
    }
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

void CGLDevice9::WriteWindowPixels(CD3D9TextureData& data, const SGLFormat& format, uint32_t nBytesPerPixel,
                                   const RECT& rect)
{
    // Through a scratch texture and a copy that turns the rows over.
    const GLsizei nWidth = rect.right - rect.left;
    const GLsizei nHeight = rect.bottom - rect.top;
    const uint32_t nPitch = data.GetPitch(0);
    GLuint nTexture = 0;
    GLuint nFramebuffer = 0;
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &nTexture);
    glBindTexture(GL_TEXTURE_2D, nTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(nPitch / nBytesPerPixel));
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format.m_nInternal), nWidth, nHeight, 0,
                 format.m_nFormat, format.m_nType,
                 data.GetBits(0, 0) + static_cast<size_t>(rect.top) * nPitch +
                     static_cast<size_t>(rect.left) * nBytesPerPixel);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glGenFramebuffers(1, &nFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, nFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, nTexture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The destination runs from nTop downwards, which turns the rows over. For a height of 600,
    // top 100 and 50 rows it spans 500 to 450, so the first source row lands at OpenGL row 499,
    // just below the upper 100 rows.
    const GLint nTop = static_cast<GLint>(m_PresentParams.BackBufferHeight) - rect.top;
    glBlitFramebuffer(0, 0, nWidth, nHeight, rect.left, nTop, rect.right, nTop - nHeight, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, m_nBoundFramebuffer);
    glDeleteFramebuffers(1, &nFramebuffer);
    glDeleteTextures(1, &nTexture);
    m_dwDirty |= edStages;
}

HRESULT CGLDevice9::OnReadBackBuffer(CD3D9TextureData& data, const RECT& rect)
{
    if (!MakeCurrent())
    {
        return D3DERR_DRIVERINTERNALERROR;
    }
    return ReadPixels(GetReadFramebuffer(nullptr), m_bDrawToWindow, data, rect);
}

// The rectangle gives the place in both data and the back buffer. MakeCurrent runs before the
// write so that held fans land beneath it, and all paths return D3D_OK, including those that write
// nothing.
HRESULT CGLDevice9::OnWriteBackBuffer(CD3D9TextureData& data, const RECT& rect)
{
    SGLFormat format;
    SFormatInfo info;
    // A multisampled back buffer takes no writes: they are dropped.
    if ((!m_nBackColorTexture && !m_bDrawToWindow) || !MakeCurrent() ||
        !GetGLFormat(data.GetFormat(), &format) || !GetFormatInfo(data.GetFormat(), &info))
    {
        return D3D_OK;
    }
    if (m_bDrawToWindow)
    {
        WriteWindowPixels(data, format, info.m_nBytesPerPixel, rect);
        return D3D_OK;
    }
    const uint32_t nPitch = data.GetPitch(0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_nBackColorTexture);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(nPitch / info.m_nBytesPerPixel));
    glTexSubImage2D(GL_TEXTURE_2D, 0, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                    format.m_nFormat, format.m_nType,
                    data.GetBits(0, 0) + static_cast<size_t>(rect.top) * nPitch +
                        static_cast<size_t>(rect.left) * info.m_nBytesPerPixel);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_dwDirty |= edStages;
    return D3D_OK;
}

// The size of dest decides how much is read, starting at the target's upper left corner. The back
// buffer's surface is turned into the null target that the framebuffer helpers expect.
HRESULT CGLDevice9::OnReadRenderTarget(CD3D9Surface& target, CD3D9TextureData& dest)
{
    if (!MakeCurrent())
    {
        return D3DERR_DRIVERINTERNALERROR;
    }
    CD3D9Surface* pTarget = target.GetKind() == CD3D9Surface::eskBackBuffer ? nullptr : &target;
    const RECT whole = {0, 0, static_cast<int32_t>(dest.GetWidth(0)),
                        static_cast<int32_t>(dest.GetHeight(0))};
    return ReadPixels(GetReadFramebuffer(pTarget), !pTarget && m_bDrawToWindow, dest, whole);
}

void CGLDevice9::OnClear(const std::vector<RECT>& aRects, uint32_t dwFlags, D3DCOLOR color, float fZ,
                         uint32_t nStencil)
{
    if (!MakeCurrent())
    {
        return;
    }
    // Target changes are applied late, normally by a draw. Without this, a clear straight after a
    // change would wipe the previous target.
    if (m_dwDirty & edTarget)
    {
        ApplyTarget();
    }
    GLbitfield nMask = 0;
    if (dwFlags & D3DCLEAR_TARGET)
    {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The colour is packed as alpha, red, green, blue from the top byte down: 0x80FF0000 gives
        // red 1.0, green and blue 0, and alpha 128 / 255, about 0.5.
        glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                     (color >> 24) / 255.0f);
        nMask |= GL_COLOR_BUFFER_BIT;
    }
    if (dwFlags & D3DCLEAR_ZBUFFER)
    {
        glDepthMask(GL_TRUE);
        glClearDepth(fZ);
        nMask |= GL_DEPTH_BUFFER_BIT;
    }
    if (dwFlags & D3DCLEAR_STENCIL)
    {
        glStencilMask(0xFFFFFFFFu);
        glClearStencil(static_cast<GLint>(nStencil));
        nMask |= GL_STENCIL_BUFFER_BIT;
    }
    glEnable(GL_SCISSOR_TEST);
    // The scissor confines glClear to one rectangle at a time; an empty list clears nothing.
    for (const RECT& rect : aRects)
    {
        glScissor(rect.left,
                  GetGLRow(static_cast<uint32_t>(rect.top), static_cast<uint32_t>(rect.bottom - rect.top)),
                  rect.right - rect.left, rect.bottom - rect.top);
        glClear(nMask);
    }
    // Blits obey the scissor too, so leaving it on would cut the copy made by OnPresent down to
    // the last cleared rectangle.
    glDisable(GL_SCISSOR_TEST);
    m_dwDirty |= edColorWrite | edDepth | edStencil;
}

HRESULT CGLDevice9::OnPresent()
{
    if (!MakeCurrent())
    {
        return D3DERR_DRIVERINTERNALERROR;
    }
    SDL_Window* pWindow = static_cast<SDL_Window*>(m_pWindow);
    int nWindowWidth = 0;
    int nWindowHeight = 0;
    SDL_GL_GetDrawableSize(pWindow, &nWindowWidth, &nWindowHeight);
    if (m_bDrawToWindow)
    {
        SDL_GL_SwapWindow(pWindow);
        // Checked after the swap, because the finished frame lives in the window's framebuffer and
        // has to be shown before drawing moves off screen.
        if (nWindowWidth != static_cast<int>(m_PresentParams.BackBufferWidth) ||
            nWindowHeight != static_cast<int>(m_PresentParams.BackBufferHeight))
        {
            // The window changed size under the picture: from the next frame on it is drawn off
            // screen and scaled into the window, until a reset with the new size.
            m_bWindowResized = true;
            DestroyBackBuffer();
            if (!CreateBackBuffer(m_PresentParams))
            {
                return D3DERR_DRIVERINTERNALERROR;
            }
            SetInitialGLState();
        }
        return D3D_OK;
    }
    // A window without area is not drawn to or swapped, and the call still succeeds.
    if (nWindowWidth > 0 && nWindowHeight > 0)
    {
        const GLint nWidth = static_cast<GLint>(m_PresentParams.BackBufferWidth);
        const GLint nHeight = static_cast<GLint>(m_PresentParams.BackBufferHeight);
        // GetReadFramebuffer may rebind both framebuffers for its resolve, so it has to finish
        // before the window is bound for drawing on the next line.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GetReadFramebuffer(nullptr));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        const bool bSameSize = nWidth == nWindowWidth && nHeight == nWindowHeight;
        // Our top row goes to the window's top, which OpenGL counts from the bottom.
        glBlitFramebuffer(0, 0, nWidth, nHeight, 0, nWindowHeight, nWindowWidth, 0, GL_COLOR_BUFFER_BIT,
                          bSameSize ? GL_NEAREST : GL_LINEAR);
        SDL_GL_SwapWindow(pWindow);
        glBindFramebuffer(GL_FRAMEBUFFER, m_nBoundFramebuffer);
    }
    return D3D_OK;
}

void CGLDevice9::OnGammaRamp(const D3DGAMMARAMP& ramp)
{
    // The interface promises the ramp in full screen only (a window must not recolour the whole
    // desktop); a refusal is ignored.
    if (!m_PresentParams.Windowed)
    {
        SDL_SetWindowGammaRamp(static_cast<SDL_Window*>(m_pWindow), ramp.red, ramp.green, ramp.blue);
    }
}

// Uses the driver's figure where an extension offers one, and the base class's answer otherwise or
// when the context cannot be made current.
uint32_t CGLDevice9::GetAvailableTextureMem()
{
    // The ATI query writes four integers and the NVIDIA one a single integer; only the first is
    // used.
    GLint anInfo[4] = {0, 0, 0, 0};
    if (MakeCurrent() && (m_bMemInfoNVX || m_bMemInfoATI))
    {
        glGetIntegerv(m_bMemInfoNVX ? GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX
                                    : GL_TEXTURE_FREE_MEMORY_ATI,
                      anInfo);
        // The driver reports kilobytes. The limit of 4095 MB keeps the rounded result within 32
        // bits.
        const int64_t nBytes = std::min<int64_t>(static_cast<int64_t>(anInfo[0]) * 1024, 0xFFF00000);
        // Rounds to the nearest megabyte: 1500000 KB is about 1464.8 MB and is returned as 1465
        // MB.
        return static_cast<uint32_t>(((nBytes + (1 << 19)) >> 20) << 20);
    }
    return CD3D9DeviceBase::GetAvailableTextureMem();
}

} // namespace Platform
