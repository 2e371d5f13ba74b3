#include "platform/d3d9/CD3D9Resource.h"
#include "platform/d3d9/CGLDevice9.h"
#include "platform/d3d9/CGLTextureObject.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

namespace Platform
{

namespace
{

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX out;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            out.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
        }
    }
    return out;
}

D3DMATRIX Zero()
{
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    return m;
}

D3DMATRIX Identity()
{
    D3DMATRIX m = Zero();
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

// Turns a projected position of the device's convention (x and y -w..w with y up, z 0..w,
// pixel centres on integer coordinates) into OpenGL's (z -w..w, pixel centres at .5) for a
// viewport of nWidth x nHeight. In a target whose row 0 is its top row (textures and the
// off-screen back buffer) y is negated; the window's rows run from the bottom as OpenGL's do.
D3DMATRIX ClipMatrix(uint32_t nWidth, uint32_t nHeight, bool bWindow)
{
    D3DMATRIX m = Zero();
    m.m[0][0] = 1.0f;
    m.m[1][1] = bWindow ? 1.0f : -1.0f;
    m.m[2][2] = 2.0f;
    m.m[3][0] = 1.0f / static_cast<float>(nWidth);
    m.m[3][1] = (bWindow ? -1.0f : 1.0f) / static_cast<float>(nHeight);
    m.m[3][2] = -1.0f;
    m.m[3][3] = 1.0f;
    return m;
}

// Pre-transformed vertices arrive as (x w, y w, z w, w) with x, y in pixels of the target and
// z 0..1; this maps them into the viewport (upside down in the window, see ClipMatrix).
D3DMATRIX PixelMatrix(const D3DVIEWPORT9& vp, bool bWindow)
{
    D3DMATRIX m = Zero();
    const float fWidth = static_cast<float>(vp.Width);
    const float fHeight = static_cast<float>(vp.Height);
    m.m[0][0] = 2.0f / fWidth;
    m.m[2][2] = 2.0f;
    m.m[3][0] = (0.5f - static_cast<float>(vp.X)) * 2.0f / fWidth - 1.0f;
    if (bWindow)
    {
        m.m[1][1] = -2.0f / fHeight;
        m.m[3][1] = (static_cast<float>(vp.Y) - 0.5f) * 2.0f / fHeight + 1.0f;
    }
    else
    {
        m.m[1][1] = 2.0f / fHeight;
        m.m[3][1] = (0.5f - static_cast<float>(vp.Y)) * 2.0f / fHeight - 1.0f;
    }
    m.m[3][2] = -1.0f;
    m.m[3][3] = 1.0f;
    return m;
}

// The OpenGL texture matrix that gives what the device's texture transform gives. The device
// extends n source coordinates with a 1 after them (2D (u, v) becomes (u, v, 1, 0), so that
// the third row translates), uses the first `count` outputs and, projected, divides by the
// last of them; OpenGL extends with (0, 1) and always divides by q.
D3DMATRIX TextureMatrix(const D3DMATRIX& transform, uint32_t dwFlags, uint32_t nSourceComponents)
{
    const uint32_t nCount = std::clamp<uint32_t>(dwFlags & 0xFF, 1, 4);
    const bool bProjected = (dwFlags & D3DTTFF_PROJECTED) != 0;
    const uint32_t n = std::clamp<uint32_t>(nSourceComponents, 1, 4);
    D3DMATRIX expand = Zero();
    for (uint32_t i = 0; i < n; ++i)
    {
        expand.m[i][i] = 1.0f;
    }
    expand.m[3][n < 4 ? n : 3] = 1.0f;
    D3DMATRIX select = Zero();
    if (bProjected)
    {
        for (uint32_t i = 0; i + 1 < nCount; ++i)
        {
            select.m[i][i] = 1.0f;
        }
        select.m[nCount - 1][3] = 1.0f;
    }
    else
    {
        for (uint32_t i = 0; i < std::min<uint32_t>(nCount, 3); ++i)
        {
            select.m[i][i] = 1.0f;
        }
    }
    D3DMATRIX out = Multiply(Multiply(expand, transform), select);
    if (!bProjected)
    {
        out.m[3][3] += 1.0f; // q stays the source's q, which is 1
    }
    return out;
}

GLenum CompareFunc(uint32_t dwFunc)
{
    switch (dwFunc)
    {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        break;
    }
    return GL_ALWAYS;
}

GLenum BlendFactor(uint32_t dwBlend)
{
    switch (dwBlend)
    {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    default:
        break;
    }
    return GL_ONE;
}

GLenum BlendEquation(uint32_t dwOp)
{
    switch (dwOp)
    {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        break;
    }
    return GL_FUNC_ADD;
}

GLenum StencilOp(uint32_t dwOp)
{
    switch (dwOp)
    {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        break;
    }
    return GL_KEEP;
}

void ColorOf(D3DCOLOR color, GLfloat* pOut)
{
    pOut[0] = ((color >> 16) & 0xFF) / 255.0f;
    pOut[1] = ((color >> 8) & 0xFF) / 255.0f;
    pOut[2] = (color & 0xFF) / 255.0f;
    pOut[3] = (color >> 24) / 255.0f;
}

GLenum CombineSource(uint32_t dwArg)
{
    switch (dwArg & D3DTA_SELECTMASK)
    {
    case D3DTA_DIFFUSE:
    case D3DTA_SPECULAR:
        return GL_PRIMARY_COLOR;
    case D3DTA_TEXTURE:
        return GL_TEXTURE;
    case D3DTA_TFACTOR:
        return GL_CONSTANT;
    default:
        break;
    }
    return GL_PREVIOUS;
}

GLenum CombineOperand(uint32_t dwArg, bool bAlpha)
{
    const bool bComplement = (dwArg & D3DTA_COMPLEMENT) != 0;
    if (bAlpha || (dwArg & D3DTA_ALPHAREPLICATE))
    {
        return bComplement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    }
    return bComplement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// One half (colour or alpha) of a texture stage as a combiner of the active unit.
void SetupCombiner(bool bAlpha, uint32_t dwOp, uint32_t dwArg0, uint32_t dwArg1, uint32_t dwArg2)
{
    GLenum nCombine = GL_MODULATE;
    GLenum anSources[3] = {GL_PREVIOUS, GL_PREVIOUS, GL_PREVIOUS};
    GLenum anOperands[3] = {bAlpha ? GLenum(GL_SRC_ALPHA) : GLenum(GL_SRC_COLOR),
                            bAlpha ? GLenum(GL_SRC_ALPHA) : GLenum(GL_SRC_COLOR), GLenum(GL_SRC_ALPHA)};
    float fScale = 1.0f;
    auto arg = [&](uint32_t dwArg, int nSlot)
    {
        anSources[nSlot] = CombineSource(dwArg);
        anOperands[nSlot] = CombineOperand(dwArg, bAlpha);
    };
    auto blendBy = [&](GLenum nSource)
    {
        nCombine = GL_INTERPOLATE;
        arg(dwArg1, 0);
        arg(dwArg2, 1);
        anSources[2] = nSource;
        anOperands[2] = GL_SRC_ALPHA;
    };
    switch (dwOp)
    {
    case D3DTOP_DISABLE: // only an alpha half gets here: the alpha passes on
        nCombine = GL_REPLACE;
        break;
    case D3DTOP_SELECTARG1:
        nCombine = GL_REPLACE;
        arg(dwArg1, 0);
        break;
    case D3DTOP_SELECTARG2:
        nCombine = GL_REPLACE;
        arg(dwArg2, 0);
        break;
    case D3DTOP_ADD:
    case D3DTOP_ADDSMOOTH:
        nCombine = GL_ADD;
        arg(dwArg1, 0);
        arg(dwArg2, 1);
        break;
    case D3DTOP_ADDSIGNED:
    case D3DTOP_ADDSIGNED2X:
        nCombine = GL_ADD_SIGNED;
        fScale = dwOp == D3DTOP_ADDSIGNED2X ? 2.0f : 1.0f;
        arg(dwArg1, 0);
        arg(dwArg2, 1);
        break;
    case D3DTOP_SUBTRACT:
        nCombine = GL_SUBTRACT;
        arg(dwArg1, 0);
        arg(dwArg2, 1);
        break;
    case D3DTOP_BLENDDIFFUSEALPHA:
        blendBy(GL_PRIMARY_COLOR);
        break;
    case D3DTOP_BLENDTEXTUREALPHA:
        blendBy(GL_TEXTURE);
        break;
    case D3DTOP_BLENDFACTORALPHA:
        blendBy(GL_CONSTANT);
        break;
    case D3DTOP_BLENDCURRENTALPHA:
        blendBy(GL_PREVIOUS);
        break;
    case D3DTOP_DOTPRODUCT3:
        nCombine = bAlpha ? GLenum(GL_MODULATE) : GLenum(GL_DOT3_RGBA);
        arg(dwArg1, 0);
        arg(dwArg2, 1);
        break;
    case D3DTOP_LERP:
        nCombine = GL_INTERPOLATE;
        arg(dwArg1, 0);
        arg(dwArg2, 1);
        arg(dwArg0, 2);
        break;
    default: // MODULATE, MODULATE2X, MODULATE4X and what has no counterpart here
        fScale = dwOp == D3DTOP_MODULATE2X ? 2.0f : (dwOp == D3DTOP_MODULATE4X ? 4.0f : 1.0f);
        arg(dwArg1, 0);
        arg(dwArg2, 1);
        break;
    }
    glTexEnvi(GL_TEXTURE_ENV, bAlpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, static_cast<GLint>(nCombine));
    for (int i = 0; i < 3; ++i)
    {
        glTexEnvi(GL_TEXTURE_ENV, (bAlpha ? GL_SRC0_ALPHA : GL_SRC0_RGB) + i,
                  static_cast<GLint>(anSources[i]));
        glTexEnvi(GL_TEXTURE_ENV, (bAlpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB) + i,
                  static_cast<GLint>(anOperands[i]));
    }
    glTexEnvf(GL_TEXTURE_ENV, bAlpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, fScale);
}

void EnableTexGen(bool bEnable, int nCount)
{
    const GLenum anCoords[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    for (int i = 0; i < 4; ++i)
    {
        if (bEnable && i < nCount)
        {
            glEnable(anCoords[i]);
        }
        else
        {
            glDisable(anCoords[i]);
        }
    }
}

} // namespace

void CGLDevice9::ApplyState(const SVertexLayout& layout)
{
    if (!m_bLayoutKnown || !(layout == m_LastLayout))
    {
        if (!m_bLayoutKnown || layout.m_bPretransformed != m_LastLayout.m_bPretransformed)
        {
            m_dwDirty |=
                edWorldView | edProjection | edViewport | edFog | edLighting | edTexMatrices | edStages;
        }
        m_dwDirty |= edLighting | edTexMatrices;
        m_LastLayout = layout;
        m_bLayoutKnown = true;
    }
    if (m_dwDirty & edTarget)
    {
        ApplyTarget();
    }
    if (m_dwDirty & edViewport)
    {
        glViewport(static_cast<GLint>(m_Viewport.X), GetGLRow(m_Viewport.Y, m_Viewport.Height),
                   static_cast<GLsizei>(m_Viewport.Width), static_cast<GLsizei>(m_Viewport.Height));
        // Pre-transformed depth is final: the viewport's depth range does not apply to it.
        if (layout.m_bPretransformed)
        {
            glDepthRange(0.0, 1.0);
        }
        else
        {
            glDepthRange(m_Viewport.MinZ, m_Viewport.MaxZ);
        }
    }
    ApplyRenderStates();
    if ((m_dwDirty & edLights) && !layout.m_bPretransformed)
    {
        ApplyLights();
    }
    if (m_dwDirty & (edWorldView | edProjection))
    {
        ApplyTransforms(layout);
    }
    if (m_dwDirty & edLighting)
    {
        ApplyLighting(layout);
    }
    if (m_dwDirty & edFog)
    {
        ApplyFog(layout);
    }
    if (m_dwDirty & (edStages | edSamplers | edTexMatrices))
    {
        ApplyStages(layout);
    }
    // Lights wait for a draw that is lit.
    m_dwDirty &= layout.m_bPretransformed ? static_cast<uint32_t>(edLights) : 0u;
}

void CGLDevice9::ApplyTarget()
{
    CD3D9Surface* pTarget = GetRenderTargetSurface();
    uint32_t nFramebuffer = pTarget ? GetTargetFramebuffer(pTarget) : m_nBackFramebuffer;
    if (pTarget && !nFramebuffer)
    {
        nFramebuffer = m_nBackFramebuffer;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, nFramebuffer);
    m_nBoundFramebuffer = nFramebuffer;
    m_dwDirty &= ~static_cast<uint32_t>(edTarget);
    // Rows run the other way in the window: what depends on their direction is set again.
    const bool bWindow = m_bDrawToWindow && nFramebuffer == 0;
    if (bWindow != m_bWindowTarget)
    {
        m_bWindowTarget = bWindow;
        m_dwDirty |= edViewport | edProjection | edRaster;
        m_nClipWidth = m_nClipHeight = 0;
    }
}

GLint CGLDevice9::GetGLRow(uint32_t nTop, uint32_t nHeight) const
{
    if (!m_bWindowTarget)
    {
        return static_cast<GLint>(nTop);
    }
    return static_cast<GLint>(m_PresentParams.BackBufferHeight) - static_cast<GLint>(nTop + nHeight);
}

void CGLDevice9::ApplyTransforms(const SVertexLayout& layout)
{
    glMatrixMode(GL_PROJECTION);
    const D3DMATRIX projection =
        layout.m_bPretransformed
            ? PixelMatrix(m_Viewport, m_bWindowTarget)
            : Multiply(m_Projection, ClipMatrix(m_Viewport.Width, m_Viewport.Height, m_bWindowTarget));
    glLoadMatrixf(&projection.m[0][0]);
    glMatrixMode(GL_MODELVIEW);
    const D3DMATRIX modelView = layout.m_bPretransformed ? Identity() : Multiply(m_World, m_View);
    glLoadMatrixf(&modelView.m[0][0]);
}

void CGLDevice9::ApplyLights()
{
    // Light positions are given in world space: OpenGL takes them through the modelview
    // matrix of the moment, which is the view transform here.
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&m_View.m[0][0]);
    uint32_t nLight = 0;
    for (const auto& entry : m_Lights)
    {
        const SLight& slot = entry.second;
        if (!slot.m_bEnabled || nLight >= m_Caps.MaxActiveLights)
        {
            continue;
        }
        const D3DLIGHT9& light = slot.m_Light;
        const GLenum nGL = GL_LIGHT0 + nLight++;
        glEnable(nGL);
        glLightfv(nGL, GL_DIFFUSE, &light.Diffuse.r);
        glLightfv(nGL, GL_SPECULAR, &light.Specular.r);
        glLightfv(nGL, GL_AMBIENT, &light.Ambient.r);
        if (light.Type == D3DLIGHT_DIRECTIONAL)
        {
            // OpenGL points at the light, the device along its rays.
            const GLfloat afPosition[4] = {-light.Direction.x, -light.Direction.y, -light.Direction.z, 0.0f};
            glLightfv(nGL, GL_POSITION, afPosition);
            glLightf(nGL, GL_SPOT_CUTOFF, 180.0f);
            glLightf(nGL, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(nGL, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(nGL, GL_QUADRATIC_ATTENUATION, 0.0f);
            continue;
        }
        const GLfloat afPosition[4] = {light.Position.x, light.Position.y, light.Position.z, 1.0f};
        glLightfv(nGL, GL_POSITION, afPosition);
        glLightf(nGL, GL_CONSTANT_ATTENUATION, light.Attenuation0);
        glLightf(nGL, GL_LINEAR_ATTENUATION, light.Attenuation1);
        glLightf(nGL, GL_QUADRATIC_ATTENUATION, light.Attenuation2);
        if (light.Type == D3DLIGHT_SPOT)
        {
            const GLfloat afDirection[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
            glLightfv(nGL, GL_SPOT_DIRECTION, afDirection);
            glLightf(nGL, GL_SPOT_CUTOFF, std::clamp(light.Phi * 0.5f * 57.29578f, 0.0f, 90.0f));
            glLightf(nGL, GL_SPOT_EXPONENT, std::clamp(light.Falloff, 0.0f, 128.0f));
        }
        else
        {
            glLightf(nGL, GL_SPOT_CUTOFF, 180.0f);
        }
    }
    for (; nLight < D3D_MAX_LIGHTS; ++nLight)
    {
        glDisable(GL_LIGHT0 + nLight);
    }
    m_dwDirty |= edWorldView;
}

void CGLDevice9::ApplyLighting(const SVertexLayout& layout)
{
    const uint32_t* rs = m_adwRenderStates;
    const bool bLighting = rs[D3DRS_LIGHTING] != 0 && !layout.m_bPretransformed;
    const bool bSpecular = rs[D3DRS_SPECULARENABLE] != 0;
    glDisable(GL_COLOR_MATERIAL);
    if (rs[D3DRS_NORMALIZENORMALS])
    {
        glEnable(GL_NORMALIZE);
    }
    else
    {
        glDisable(GL_NORMALIZE);
    }
    // Without lighting the vertex's specular colour is added when specular is on.
    if (!bLighting && bSpecular && layout.m_bSpecular)
    {
        glEnable(GL_COLOR_SUM);
    }
    else
    {
        glDisable(GL_COLOR_SUM);
    }
    if (!bLighting)
    {
        glDisable(GL_LIGHTING);
        return;
    }
    glEnable(GL_LIGHTING);
    GLfloat afAmbient[4];
    ColorOf(rs[D3DRS_AMBIENT], afAmbient);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, afAmbient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, rs[D3DRS_LOCALVIEWER] ? GL_TRUE : GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, bSpecular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
    const GLfloat afNoSpecular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m_Material.Ambient.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m_Material.Diffuse.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, bSpecular ? &m_Material.Specular.r : afNoSpecular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m_Material.Emissive.r);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m_Material.Power, 0.0f, 128.0f));
    if (rs[D3DRS_COLORVERTEX] && layout.m_bDiffuse)
    {
        // The material colours that come from the vertex colour follow it; after the material
        // itself has been set, as the tracked ones are overwritten.
        const bool bDiffuse = rs[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
        const bool bAmbient = rs[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
        const bool bEmissive = rs[D3DRS_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1;
        GLenum nMode = 0;
        if (bDiffuse && bAmbient)
        {
            nMode = GL_AMBIENT_AND_DIFFUSE;
        }
        else if (bDiffuse)
        {
            nMode = GL_DIFFUSE;
        }
        else if (bAmbient)
        {
            nMode = GL_AMBIENT;
        }
        else if (bEmissive)
        {
            nMode = GL_EMISSION;
        }
        if (nMode)
        {
            glColorMaterial(GL_FRONT_AND_BACK, nMode);
            glEnable(GL_COLOR_MATERIAL);
        }
    }
}

void CGLDevice9::ApplyFog(const SVertexLayout& layout)
{
    const uint32_t* rs = m_adwRenderStates;
    GLfloat afColor[4];
    ColorOf(rs[D3DRS_FOGCOLOR], afColor);
    if (m_bProgramMode)
    {
        // A program's fog coordinate is the fog factor itself: linear fog from 1 to 0 passes it
        // through, clamped, whatever the fog modes say.
        if (!rs[D3DRS_FOGENABLE])
        {
            glDisable(GL_FOG);
            return;
        }
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, 1.0f);
        glFogf(GL_FOG_END, 0.0f);
        glFogfv(GL_FOG_COLOR, afColor);
        return;
    }
    const uint32_t dwMode =
        rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE] : rs[D3DRS_FOGVERTEXMODE];
    if (!rs[D3DRS_FOGENABLE] || dwMode == D3DFOG_NONE || dwMode > D3DFOG_LINEAR)
    {
        glDisable(GL_FOG);
        return;
    }
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, dwMode == D3DFOG_LINEAR ? GL_LINEAR : (dwMode == D3DFOG_EXP ? GL_EXP : GL_EXP2));
    glFogf(GL_FOG_START, AsFloat(rs[D3DRS_FOGSTART]));
    glFogf(GL_FOG_END, AsFloat(rs[D3DRS_FOGEND]));
    glFogf(GL_FOG_DENSITY, AsFloat(rs[D3DRS_FOGDENSITY]));
    glFogfv(GL_FOG_COLOR, afColor);
    // The eye depth of a pre-transformed vertex is 1/rhw, which the draw hands over as the
    // fog coordinate; other vertices are fogged by their eye depth.
    glFogi(GL_FOG_COORD_SRC, layout.m_bPretransformed ? GL_FOG_COORD : GL_FRAGMENT_DEPTH);
}

void CGLDevice9::ApplyRenderStates()
{
    const uint32_t* rs = m_adwRenderStates;
    const uint32_t dwDirty = m_dwDirty;
    auto enable = [](GLenum nCap, bool bOn)
    {
        if (bOn)
        {
            glEnable(nCap);
        }
        else
        {
            glDisable(nCap);
        }
    };
    if (dwDirty & edDepth)
    {
        enable(GL_DEPTH_TEST, rs[D3DRS_ZENABLE] != D3DZB_FALSE);
        glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
    }
    if (dwDirty & edBlend)
    {
        enable(GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != 0);
        glBlendFunc(BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND]));
        glBlendEquation(BlendEquation(rs[D3DRS_BLENDOP]));
    }
    if (dwDirty & edAlphaTest)
    {
        enable(GL_ALPHA_TEST, rs[D3DRS_ALPHATESTENABLE] != 0);
        glAlphaFunc(CompareFunc(rs[D3DRS_ALPHAFUNC]),
                    static_cast<GLfloat>(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
    }
    if (dwDirty & edStencil)
    {
        enable(GL_STENCIL_TEST, rs[D3DRS_STENCILENABLE] != 0);
        glStencilFunc(CompareFunc(rs[D3DRS_STENCILFUNC]), static_cast<GLint>(rs[D3DRS_STENCILREF]),
                      rs[D3DRS_STENCILMASK]);
        glStencilOp(StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                    StencilOp(rs[D3DRS_STENCILPASS]));
        glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    }
    if (dwDirty & edRaster)
    {
        const uint32_t dwFill = rs[D3DRS_FILLMODE];
        glPolygonMode(GL_FRONT_AND_BACK,
                      dwFill == D3DFILL_POINT ? GL_POINT : (dwFill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL));
        glShadeModel(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
        // In a target whose row 0 is its top row, window y runs downwards as on the screen, so
        // a triangle that is clockwise on the screen has a positive area: what OpenGL calls
        // counter-clockwise. In the window y runs upwards and the names agree.
        const uint32_t dwCull = rs[D3DRS_CULLMODE];
        enable(GL_CULL_FACE, dwCull == D3DCULL_CW || dwCull == D3DCULL_CCW);
        glFrontFace((dwCull == D3DCULL_CW) != m_bWindowTarget ? GL_CW : GL_CCW);
        glCullFace(GL_BACK);
    }
    if (dwDirty & edDepthBias)
    {
        uint32_t dwBias = rs[D3DRS_DEPTHBIAS];
        // A small integer pattern is a level count, not a float.
        float fBias = dwBias != 0 && dwBias < 0x00800000u ? static_cast<float>(dwBias) : AsFloat(dwBias);
        const float fSlope = AsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
        const bool bOn = fBias != 0.0f || fSlope != 0.0f;
        enable(GL_POLYGON_OFFSET_FILL, bOn);
        enable(GL_POLYGON_OFFSET_LINE, bOn);
        enable(GL_POLYGON_OFFSET_POINT, bOn);
        // Positive levels draw nearer the camera, which is a negative offset here.
        glPolygonOffset(-fSlope, -fBias);
    }
    if (dwDirty & edColorWrite)
    {
        const uint32_t dwMask = rs[D3DRS_COLORWRITEENABLE];
        glColorMask((dwMask & D3DCOLORWRITEENABLE_RED) != 0, (dwMask & D3DCOLORWRITEENABLE_GREEN) != 0,
                    (dwMask & D3DCOLORWRITEENABLE_BLUE) != 0, (dwMask & D3DCOLORWRITEENABLE_ALPHA) != 0);
    }
}

void CGLDevice9::ApplyStages(const SVertexLayout& layout)
{
    // Stages run until the first whose colour operation is off.
    uint32_t nActive = 0;
    while (nActive < m_nUnits && m_adwStageStates[nActive][D3DTSS_COLOROP] != D3DTOP_DISABLE)
    {
        ++nActive;
    }
    GLfloat afFactor[4];
    ColorOf(m_adwRenderStates[D3DRS_TEXTUREFACTOR], afFactor);
    const uint32_t nUnits = std::max(nActive, m_nActiveUnits);
    for (uint32_t nUnit = 0; nUnit < nUnits; ++nUnit)
    {
        glActiveTexture(GL_TEXTURE0 + nUnit);
        if (nUnit >= nActive)
        {
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_CUBE_MAP);
            EnableTexGen(false, 0);
            continue;
        }
        CD3D9ResourceCore* pCore = GetResourceCore(m_apTextures[nUnit]);
        CGLTextureObject* pTexture = pCore ? static_cast<CGLTextureObject*>(pCore->GetBackend()) : nullptr;
        GLenum nTarget = GL_TEXTURE_2D;
        if (pTexture)
        {
            nTarget = pTexture->m_nTarget;
            glBindTexture(nTarget, pTexture->m_nName);
            ApplySamplerStates(*pTexture, nUnit);
        }
        else
        {
            // A stage that reads a texture that is not set reads opaque white.
            glBindTexture(GL_TEXTURE_2D, m_nWhiteTexture);
        }
        glEnable(nTarget);
        glDisable(nTarget == GL_TEXTURE_2D ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D);
        const uint32_t* ts = m_adwStageStates[nUnit];
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, afFactor);
        SetupCombiner(false, ts[D3DTSS_COLOROP], ts[D3DTSS_COLORARG0], ts[D3DTSS_COLORARG1],
                      ts[D3DTSS_COLORARG2]);
        SetupCombiner(true, ts[D3DTSS_ALPHAOP], ts[D3DTSS_ALPHAARG0], ts[D3DTSS_ALPHAARG1],
                      ts[D3DTSS_ALPHAARG2]);
        ApplyTextureCoordinates(nUnit, layout);
    }
    m_nActiveUnits = nActive;
    glActiveTexture(GL_TEXTURE0);
    // Which coordinate arrays the units read follows the stages.
    if (!m_ArrayKey.m_bProgram)
    {
        m_bArraysKnown = false;
    }
}

void CGLDevice9::ApplyTextureCoordinates(uint32_t nUnit, const SVertexLayout& layout)
{
    const uint32_t dwIndex = m_adwStageStates[nUnit][D3DTSS_TEXCOORDINDEX];
    const uint32_t dwFlags = m_adwStageStates[nUnit][D3DTSS_TEXTURETRANSFORMFLAGS];
    glMatrixMode(GL_TEXTURE);
    // Pre-transformed vertices are neither transformed nor given generated coordinates.
    if (layout.m_bPretransformed)
    {
        EnableTexGen(false, 0);
        glLoadIdentity();
        return;
    }
    uint32_t nComponents = 3;
    switch (dwIndex & 0xFFFF0000u)
    {
    case D3DTSS_TCI_CAMERASPACEPOSITION:
    {
        // Eye planes are taken through the modelview matrix of the moment: identity here, so
        // that the coordinates are the camera-space position itself.
        static const GLfloat s_aafPlanes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        static const GLenum s_anCoords[4] = {GL_S, GL_T, GL_R, GL_Q};
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        for (int i = 0; i < 4; ++i)
        {
            glTexGeni(s_anCoords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
            glTexGenfv(s_anCoords[i], GL_EYE_PLANE, s_aafPlanes[i]);
        }
        glPopMatrix();
        glMatrixMode(GL_TEXTURE);
        EnableTexGen(true, 4);
        break;
    }
    case D3DTSS_TCI_CAMERASPACENORMAL:
    case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR:
    {
        const GLint nMode =
            (dwIndex & 0xFFFF0000u) == D3DTSS_TCI_CAMERASPACENORMAL ? GL_NORMAL_MAP : GL_REFLECTION_MAP;
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, nMode);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, nMode);
        glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, nMode);
        EnableTexGen(true, 3);
        break;
    }
    default:
    {
        EnableTexGen(false, 0);
        const uint32_t nSet = dwIndex & 0xFFFF;
        nComponents =
            nSet < layout.m_anTexCoords.size() && layout.m_anTexCoords[nSet] ? layout.m_anTexCoords[nSet] : 2;
        break;
    }
    }
    if ((dwFlags & 0xFF) == D3DTTFF_DISABLE)
    {
        glLoadIdentity();
        return;
    }
    const D3DMATRIX matrix = TextureMatrix(m_aTextureMatrices[nUnit], dwFlags, nComponents);
    glLoadMatrixf(&matrix.m[0][0]);
}

} // namespace Platform
