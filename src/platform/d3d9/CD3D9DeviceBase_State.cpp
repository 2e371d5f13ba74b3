/*
 * Holds the device state that draws work from: render, stage and sampler states, transforms,
 * lights, the vertex format, shaders with their constants, and the bound buffers. Setters check
 * their arguments, store the value and, for most kinds of state, mark a group in m_dwDirty, so
 * that a change can be applied later instead of at once. Shader constants keep a dirty register
 * range instead, and the vertex format a serial number. Bound objects must belong to this device;
 * a typed pointer is cached beside several of the interface pointers so that draws need no cast.
 * SetDefaultStates gives the starting values.
 */
#include "platform/d3d9/CD3D9DeviceBase.h"

#include "platform/d3d9/CD3D9IndexBuffer.h"
#include "platform/d3d9/CD3D9Resource.h"
#include "platform/d3d9/CD3D9Surface.h"
#include "platform/d3d9/CD3D9VertexDeclaration.h"
#include "platform/d3d9/CD3D9VertexShader.h"
#include "platform/d3d9/D3D9Formats.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Platform
{

namespace
{

// Render states are stored as 32-bit words, with floats as their bit pattern; 0x3F800000 is 1.0f.
// Any other argument yields 0, so a new default such as 0.5 would need this function extended.
constexpr uint32_t FloatBits(float f)
{
    return f == 1.0f ? 0x3F800000u : 0u; // the only float defaults are 0 and 1
}

const D3DMATRIX g_Identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

} // namespace

// Reads m_PresentParams and m_dwBehaviorFlags, which must be filled in beforehand. Bound textures,
// buffers, shaders and the vertex format are not touched.
void CD3D9DeviceBase::SetDefaultStates()
{
    // States not named below start at 0, which leaves alpha blending, alpha test, fog and stencil
    // off.
    std::fill(std::begin(m_adwRenderStates), std::end(m_adwRenderStates), 0u);
    uint32_t* rs = m_adwRenderStates;
    // Depth testing starts on only if the device was asked to make its own depth buffer.
    rs[D3DRS_ZENABLE] = m_PresentParams.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_LOCALVIEWER] = 1;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;

    for (uint32_t nStage = 0; nStage < D3D_MAX_TEXTURE_STAGES; ++nStage)
    {
        uint32_t* ts = m_adwStageStates[nStage];
        std::fill(ts, ts + D3DTSS_COUNT, 0u);
        // Only stage 0 works at first. A disabled colour operation ends the chain of stages, so
        // stage 1 and those after it have no effect until they are set.
        ts[D3DTSS_COLOROP] = nStage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAOP] = nStage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        // Each stage starts with the texture coordinate set of its own number.
        ts[D3DTSS_TEXCOORDINDEX] = nStage;
        ts[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
    }
    for (uint32_t nSampler = 0; nSampler < D3D_MAX_SAMPLERS; ++nSampler)
    {
        uint32_t* ss = m_adwSamplerStates[nSampler];
        std::fill(ss, ss + D3DSAMP_COUNT, 0u);
        ss[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        ss[D3DSAMP_MAXANISOTROPY] = 1;
    }
    m_World = m_View = m_Projection = g_Identity;
    for (D3DMATRIX& matrix : m_aTextureMatrices)
    {
        matrix = g_Identity;
    }
    m_Viewport =
        D3DVIEWPORT9{0, 0, m_PresentParams.BackBufferWidth, m_PresentParams.BackBufferHeight, 0.0f, 1.0f};
    std::memset(&m_Material, 0, sizeof(m_Material));
    m_Lights.clear();
    std::memset(m_afVSConstants, 0, sizeof(m_afVSConstants));
    // The whole register range counts as changed, so the zeros replace whatever was applied
    // before. The range is half open: the end register is not in it.
    m_nDirtyConstantsBegin = 0;
    m_nDirtyConstantsEnd = D3D_MAX_VS_CONSTANTS;
    // A device made for mixed processing starts in hardware mode; SetSoftwareVertexProcessing can
    // switch it later.
    m_bSoftwareVP = (m_dwBehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
    // Needed because the arrays were written directly: the setters skip equal values, so setting a
    // default again would not mark it.
    m_dwDirty = edAll;
}

// Tells which dirty group a render state belongs to. A state missing from the list gives 0:
// SetRenderState still stores it and GetRenderState returns it, but its change marks nothing. A
// state that begins to affect drawing must therefore be added here.
uint32_t CD3D9DeviceBase::RenderStateGroup(D3DRENDERSTATETYPE state)
{
    switch (state)
    {
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC:
        return edDepth;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_BLENDOP:
        return edBlend;
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHAFUNC:
        return edAlphaTest;
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
        return edStencil;
    case D3DRS_FILLMODE:
    case D3DRS_SHADEMODE:
    case D3DRS_CULLMODE:
        return edRaster;
    case D3DRS_FOGENABLE:
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_FOGVERTEXMODE:
        return edFog;
    case D3DRS_LIGHTING:
    case D3DRS_AMBIENT:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_SPECULARENABLE:
        return edLighting;
    case D3DRS_DEPTHBIAS:
    case D3DRS_SLOPESCALEDEPTHBIAS:
        return edDepthBias;
    case D3DRS_COLORWRITEENABLE:
        return edColorWrite;
    // The texture factor is an argument of the texture stages, so it is applied with them.
    case D3DRS_TEXTUREFACTOR:
        return edStages;
    default:
        break;
    }
    return 0;
}

HRESULT CD3D9DeviceBase::SetRenderState(D3DRENDERSTATETYPE state, uint32_t dwValue)
{
    if (state >= D3DRS_COUNT)
    {
        return D3DERR_INVALIDCALL;
    }
    // Setting the value already stored marks nothing, so repeated calls cost no later work.
    if (m_adwRenderStates[state] != dwValue)
    {
        m_adwRenderStates[state] = dwValue;
        m_dwDirty |= RenderStateGroup(state);
    }
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* pValue)
{
    if (state >= D3DRS_COUNT || !pValue)
    {
        return D3DERR_INVALIDCALL;
    }
    *pValue = m_adwRenderStates[state];
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::SetTextureStageState(uint32_t nStage, D3DTEXTURESTAGESTATETYPE type,
                                              uint32_t dwValue)
{
    if (nStage >= D3D_MAX_TEXTURE_STAGES || type >= D3DTSS_COUNT)
    {
        return D3DERR_INVALIDCALL;
    }
    if (m_adwStageStates[nStage][type] != dwValue)
    {
        m_adwStageStates[nStage][type] = dwValue;
        m_dwDirty |= edStages;
        // These two types decide how texture coordinates are chosen and transformed, so the
        // texture matrices have to be applied again too.
        if (type == D3DTSS_TEXTURETRANSFORMFLAGS || type == D3DTSS_TEXCOORDINDEX)
        {
            m_dwDirty |= edTexMatrices;
        }
    }
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetTextureStageState(uint32_t nStage, D3DTEXTURESTAGESTATETYPE type,
                                              uint32_t* pValue)
{
    if (nStage >= D3D_MAX_TEXTURE_STAGES || type >= D3DTSS_COUNT || !pValue)
    {
        return D3DERR_INVALIDCALL;
    }
    *pValue = m_adwStageStates[nStage][type];
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::SetSamplerState(uint32_t nSampler, D3DSAMPLERSTATETYPE type, uint32_t dwValue)
{
    if (nSampler >= D3D_MAX_SAMPLERS || type >= D3DSAMP_COUNT)
    {
        return D3DERR_INVALIDCALL;
    }
    if (m_adwSamplerStates[nSampler][type] != dwValue)
    {
        m_adwSamplerStates[nSampler][type] = dwValue;
        // One flag covers all the samplers: a change to one marks the whole group.
        m_dwDirty |= edSamplers;
    }
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetSamplerState(uint32_t nSampler, D3DSAMPLERSTATETYPE type, uint32_t* pValue)
{
    if (nSampler >= D3D_MAX_SAMPLERS || type >= D3DSAMP_COUNT || !pValue)
    {
        return D3DERR_INVALIDCALL;
    }
    *pValue = m_adwSamplerStates[nSampler][type];
    return D3D_OK;
}

// Unlike the state setters, this does not compare with the old matrix: each accepted call marks
// its group, even for an equal matrix.
HRESULT CD3D9DeviceBase::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* pMatrix)
{
    if (!pMatrix)
    {
        return D3DERR_INVALIDCALL;
    }
    switch (state)
    {
    case D3DTS_WORLD:
        m_World = *pMatrix;
        m_dwDirty |= edWorldView;
        return D3D_OK;
    case D3DTS_VIEW:
        m_View = *pMatrix;
        // Lights are given in world space, so a new view also changes where they lie relative to
        // the eye.
        m_dwDirty |= edWorldView | edLights;
        return D3D_OK;
    case D3DTS_PROJECTION:
        m_Projection = *pMatrix;
        m_dwDirty |= edProjection;
        return D3D_OK;
    default:
        break;
    }
    // The eight texture transforms have consecutive values, so D3DTS_TEXTURE2 goes to entry 2.
    // Other values, further world matrices among them, are refused.
    if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
    {
        m_aTextureMatrices[state - D3DTS_TEXTURE0] = *pMatrix;
        m_dwDirty |= edTexMatrices;
        return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT CD3D9DeviceBase::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* pMatrix)
{
    if (!pMatrix)
    {
        return D3DERR_INVALIDCALL;
    }
    switch (state)
    {
    case D3DTS_WORLD:
        *pMatrix = m_World;
        return D3D_OK;
    case D3DTS_VIEW:
        *pMatrix = m_View;
        return D3D_OK;
    case D3DTS_PROJECTION:
        *pMatrix = m_Projection;
        return D3D_OK;
    default:
        break;
    }
    if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
    {
        *pMatrix = m_aTextureMatrices[state - D3DTS_TEXTURE0];
        return D3D_OK;
    }
    // The caller's matrix is left unwritten for a state that is not kept.
    return D3DERR_INVALIDCALL;
}

HRESULT CD3D9DeviceBase::SetViewport(const D3DVIEWPORT9* pViewport)
{
    if (!pViewport)
    {
        return D3DERR_INVALIDCALL;
    }
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    // The viewport is measured against the render target bound now, so a target must be set before
    // a viewport that only fits it.
    GetTargetSize(m_pRenderTarget, &nWidth, &nHeight);
    const D3DVIEWPORT9& vp = *pViewport;
    // The edges are added in 64 bits: X = 0xFFFFFFFF with Width 2 would wrap to 1 and pass. The
    // depth tests are written as negated ranges so that a NaN fails them. MinZ above MaxZ is
    // accepted.
    if (vp.Width == 0 || vp.Height == 0 || static_cast<uint64_t>(vp.X) + vp.Width > nWidth ||
        static_cast<uint64_t>(vp.Y) + vp.Height > nHeight || !(vp.MinZ >= 0.0f && vp.MinZ <= 1.0f) ||
        !(vp.MaxZ >= 0.0f && vp.MaxZ <= 1.0f))
    {
        return D3DERR_INVALIDCALL;
    }
    m_Viewport = vp;
    m_dwDirty |= edViewport | edProjection;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetViewport(D3DVIEWPORT9* pViewport)
{
    if (!pViewport)
    {
        return D3DERR_INVALIDCALL;
    }
    *pViewport = m_Viewport;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::SetMaterial(const D3DMATERIAL9* pMaterial)
{
    if (!pMaterial)
    {
        return D3DERR_INVALIDCALL;
    }
    m_Material = *pMaterial;
    // The material belongs to the lighting group; edLights is for the light sources themselves.
    m_dwDirty |= edLighting;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetMaterial(D3DMATERIAL9* pMaterial)
{
    if (!pMaterial)
    {
        return D3DERR_INVALIDCALL;
    }
    *pMaterial = m_Material;
    return D3D_OK;
}

// Replaces the parameters of a light but keeps its enabled flag, so an active light can be moved
// without enabling it again. A new index starts disabled.
HRESULT CD3D9DeviceBase::SetLight(uint32_t nIndex, const D3DLIGHT9* pLight)
{
    // Relies on the light types being numbered in a row: point, spot, directional.
    if (!pLight || pLight->Type < D3DLIGHT_POINT || pLight->Type > D3DLIGHT_DIRECTIONAL)
    {
        return D3DERR_INVALIDCALL;
    }
    // Adding a map entry can run out of memory. The exception becomes an error code here, and the
    // dirty flag is set only after success.
    try
    {
        auto it = m_Lights.find(nIndex);
        if (it == m_Lights.end())
        {
            m_Lights.emplace(nIndex, SLight{*pLight, false});
        }
        else
        {
            it->second.m_Light = *pLight;
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    m_dwDirty |= edLights;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetLight(uint32_t nIndex, D3DLIGHT9* pLight)
{
    auto it = m_Lights.find(nIndex);
    if (!pLight || it == m_Lights.end())
    {
        return D3DERR_INVALIDCALL;
    }
    *pLight = it->second.m_Light;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::LightEnable(uint32_t nIndex, bool bEnable)
{
    auto it = m_Lights.find(nIndex);
    if (it == m_Lights.end())
    {
        // A light enabled before it was set is a white directional light along +z.
        D3DLIGHT9 light;
        // Clears the fields not set below, such as position, range, specular and ambient.
        std::memset(&light, 0, sizeof(light));
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
        try
        {
            // Added as disabled; the common line below then sets the flag. So switching off a
            // light that was never set creates it as well, and GetLight finds it afterwards.
            it = m_Lights.emplace(nIndex, SLight{light, false}).first;
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
    }
    it->second.m_bEnabled = bEnable;
    m_dwDirty |= edLights;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetLightEnable(uint32_t nIndex, bool* pEnable)
{
    auto it = m_Lights.find(nIndex);
    // An index that was neither set nor enabled before is an error, not a disabled light.
    if (!pEnable || it == m_Lights.end())
    {
        return D3DERR_INVALIDCALL;
    }
    *pEnable = it->second.m_bEnabled;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::SetTexture(uint32_t nStage, IDirect3DBaseTexture9* pTexture)
{
    if (nStage >= D3D_MAX_SAMPLERS)
    {
        return D3DERR_INVALIDCALL;
    }
    // Null is valid and empties the stage. Otherwise the object must come from this device, hold
    // texture data and live in the default or managed pool; a system memory texture cannot be
    // drawn with.
    if (pTexture)
    {
        CD3D9ResourceCore* pCore = GetResourceCore(pTexture);
        if (!pCore || pCore->GetOwner() != this || !pCore->GetTextureData() ||
            (pCore->GetPool() != D3DPOOL_DEFAULT && pCore->GetPool() != D3DPOOL_MANAGED))
        {
            return D3DERR_INVALIDCALL;
        }
    }
    if (m_apTextures[nStage] != pTexture)
    {
        Bind<IDirect3DBaseTexture9>(m_apTextures[nStage], pTexture);
        // Sampler settings are marked along with the stages, so that they are applied again for
        // the new texture.
        m_dwDirty |= edStages | edSamplers;
    }
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetTexture(uint32_t nStage, IDirect3DBaseTexture9** ppTexture)
{
    if (nStage >= D3D_MAX_SAMPLERS || !ppTexture)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppTexture = m_apTextures[nStage];
    // The caller receives a reference of its own and has to release it. An empty stage gives null
    // and still succeeds.
    if (*ppTexture)
    {
        (*ppTexture)->AddRef();
    }
    return D3D_OK;
}

// Only a mixed device can switch. The others accept just the mode they were created with: a
// software device takes true and refuses false.
HRESULT CD3D9DeviceBase::SetSoftwareVertexProcessing(bool bSoftware)
{
    if (m_dwBehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING)
    {
        m_bSoftwareVP = bSoftware;
        return D3D_OK;
    }
    const bool bDeviceSoftware = (m_dwBehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
    return bSoftware == bDeviceSoftware ? D3D_OK : D3DERR_INVALIDCALL;
}

bool CD3D9DeviceBase::GetSoftwareVertexProcessing()
{
    return m_bSoftwareVP;
}

HRESULT CD3D9DeviceBase::CreateVertexDeclaration(const D3DVERTEXELEMENT9* pElements,
                                                 IDirect3DVertexDeclaration9** ppDecl)
{
    if (!ppDecl)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppDecl = nullptr;
    // The output was set to null first, so the failures below leave no stale pointer with the
    // caller.
    CD3D9VertexDeclaration* pDecl = new (std::nothrow) CD3D9VertexDeclaration(this);
    if (!pDecl)
    {
        return E_OUTOFMEMORY;
    }
    if (!pDecl->Init(pElements))
    {
        // The object is reference counted, so it is given up through Release and not deleted
        // directly.
        pDecl->Release();
        return D3DERR_INVALIDCALL;
    }
    *ppDecl = pDecl;
    return D3D_OK;
}

// A declaration and an FVF exclude each other: binding one clears the other. Null removes both,
// after which draws are refused until a new format is set.
HRESULT CD3D9DeviceBase::SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl)
{
    // The shortcut is for a real declaration only. Null must go on, since an FVF may still be in
    // force and has to be cleared.
    if (pDecl && pDecl == m_pDecl)
    {
        return D3D_OK; // checked when it was bound
    }
    if (pDecl)
    {
        CD3D9ResourceCore* pCore = GetResourceCore(pDecl);
        // The dynamic_cast proves the type here, which is what makes the static_cast below valid.
        if (!pCore || pCore->GetOwner() != this || !dynamic_cast<CD3D9VertexDeclaration*>(pCore))
        {
            return D3DERR_INVALIDCALL;
        }
    }
    Bind<IDirect3DVertexDeclaration9>(m_pDecl, pDecl);
    // Points into the declaration object itself, so it holds only while that declaration stays
    // bound and must change together with m_pDecl.
    m_pDeclElements =
        pDecl ? &static_cast<CD3D9VertexDeclaration*>(GetResourceCore(pDecl))->GetElements() : nullptr;
    m_dwFVF = 0;
    m_aFVFElements.clear();
    // PrepareVertices compares this serial with the one it last saw to decide whether to work out
    // the vertex extent again. Every change of the format has to raise it, or draws would be
    // checked against the old vertex size.
    ++m_nVertexFormatSerial;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl)
{
    if (!ppDecl)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppDecl = m_pDecl;
    if (m_pDecl)
    {
        m_pDecl->AddRef();
    }
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::SetFVF(uint32_t dwFVF)
{
    // Comparing the FVF alone is not enough: m_dwFVF is also 0 when a declaration is bound or no
    // format is set, so the element list must exist too.
    if (dwFVF == m_dwFVF && !m_pDecl && !m_aFVFElements.empty())
    {
        return D3D_OK;
    }
    // Built apart from the device, so that a refused FVF or a lack of memory leaves the old format
    // whole.
    std::vector<D3DVERTEXELEMENT9> elements;
    try
    {
        if (!FVFToDeclaration(dwFVF, &elements))
        {
            return D3DERR_INVALIDCALL;
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    Bind<IDirect3DVertexDeclaration9>(m_pDecl, nullptr);
    m_pDeclElements = nullptr;
    m_dwFVF = dwFVF;
    m_aFVFElements = std::move(elements);
    ++m_nVertexFormatSerial;
    return D3D_OK;
}

// Gives 0 while a declaration is bound, since SetVertexDeclaration clears the stored FVF.
HRESULT CD3D9DeviceBase::GetFVF(uint32_t* pFVF)
{
    if (!pFVF)
    {
        return D3DERR_INVALIDCALL;
    }
    *pFVF = m_dwFVF;
    return D3D_OK;
}

// Null means that no vertex format is set, and PrepareVertices then refuses the draw. The pointer
// leads into the declaration or the device, so it must not be kept across a change of format.
const std::vector<D3DVERTEXELEMENT9>* CD3D9DeviceBase::GetCurrentElements() const
{
    if (m_pDeclElements)
    {
        return m_pDeclElements;
    }
    return m_aFVFElements.empty() ? nullptr : &m_aFVFElements;
}

// Registers that can be used: the smaller of what the caps report and what m_afVSConstants holds.
// The checks on register ranges rest on it, which keeps their copies inside the array.
uint32_t CD3D9DeviceBase::GetConstantCount() const
{
    return std::min<uint32_t>(m_Caps.MaxVertexShaderConst, D3D_MAX_VS_CONSTANTS);
}

const CD3D9VertexShader* CD3D9DeviceBase::GetBoundProgram() const
{
    return m_pShaderCore;
}

// Lets a device prepare its own form of a new shader. This default accepts it; a failure code
// makes CreateVertexShader release the object and return that code.
HRESULT CD3D9DeviceBase::OnCreateVertexShader(CD3D9VertexShader&)
{
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::CreateVertexShader(const char* pszProgram, IDirect3DVertexShader9** ppShader)
{
    if (!ppShader)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppShader = nullptr;
    if (m_Caps.VertexShaderVersion < D3DVS_VERSION(1, 1))
    {
        return D3DERR_NOTAVAILABLE;
    }
    // Both devices parse the text the same way, so that they take and refuse the same programs.
    CVertexProgram program;
    // The text is parsed before any object is made, so a bad program costs no cleanup. The
    // register limit passed in is the one that the constant setters enforce.
    if (!pszProgram || !program.Parse(pszProgram, GetConstantCount(), nullptr))
    {
        return D3DERR_INVALIDCALL;
    }
    CD3D9VertexShader* pShader = nullptr;
    try
    {
        pShader = new CD3D9VertexShader(this, pszProgram, std::move(program));
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    // The hook runs on the finished object but before the caller receives it, so a refused shader
    // is never handed out.
    const HRESULT hr = OnCreateVertexShader(*pShader);
    if (FAILED(hr))
    {
        pShader->Release();
        return hr;
    }
    *ppShader = pShader;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::SetVertexShader(IDirect3DVertexShader9* pShader)
{
    if (pShader && pShader == m_pVertexShader)
    {
        return D3D_OK; // checked when it was bound
    }
    if (pShader)
    {
        CD3D9ResourceCore* pCore = GetResourceCore(pShader);
        if (!pCore || pCore->GetOwner() != this || !dynamic_cast<CD3D9VertexShader*>(pCore))
        {
            return D3DERR_INVALIDCALL;
        }
    }
    // Marked only on a real change; setting null when no shader is bound marks nothing.
    if (pShader != m_pVertexShader)
    {
        m_dwDirty |= edProgram;
    }
    Bind<IDirect3DVertexShader9>(m_pVertexShader, pShader);
    // The typed pointer spares each draw a cast. It has to follow m_pVertexShader exactly, as
    // DrawIndexedPrimitiveInstanced and CaptureDraw rely on it.
    m_pShaderCore = pShader ? static_cast<const CD3D9VertexShader*>(GetResourceCore(pShader)) : nullptr;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetVertexShader(IDirect3DVertexShader9** ppShader)
{
    if (!ppShader)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppShader = m_pVertexShader;
    if (m_pVertexShader)
    {
        m_pVertexShader->AddRef();
    }
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::SetVertexShaderConstantF(uint32_t nStartRegister, const float* pConstantData,
                                                  uint32_t nVector4fCount)
{
    const uint32_t nLimit = GetConstantCount();
    // Comparing the count with the room left avoids a sum that could wrap. With a limit of 96 and
    // start register 90, up to 6 registers fit.
    if (!pConstantData || nStartRegister >= nLimit || nVector4fCount > nLimit - nStartRegister)
    {
        return D3DERR_INVALIDCALL;
    }
    // Each register is a row of four floats and the rows are contiguous, so one copy fills several
    // of them.
    std::memcpy(m_afVSConstants[nStartRegister], pConstantData, nVector4fCount * 4 * sizeof(float));
    if (nVector4fCount > 0)
    {
        // Begin at or past end means that nothing is pending, so the range starts afresh; merging
        // with it could stretch the range for no reason.
        if (m_nDirtyConstantsBegin >= m_nDirtyConstantsEnd)
        {
            m_nDirtyConstantsBegin = nStartRegister;
            m_nDirtyConstantsEnd = nStartRegister + nVector4fCount;
        }
        else
        {
            // One range covers all pending changes: [4, 8) joined with [20, 22) becomes [4, 22).
            // Registers 8 to 19 are then included as well, which costs work but alters nothing, as
            // the array holds their current values.
            m_nDirtyConstantsBegin = std::min(m_nDirtyConstantsBegin, nStartRegister);
            m_nDirtyConstantsEnd = std::max(m_nDirtyConstantsEnd, nStartRegister + nVector4fCount);
        }
    }
    return D3D_OK;
}

// Reads the device's own copy, so it also returns values that are still pending, and it leaves the
// dirty range as it is.
HRESULT CD3D9DeviceBase::GetVertexShaderConstantF(uint32_t nStartRegister, float* pConstantData,
                                                  uint32_t nVector4fCount)
{
    const uint32_t nLimit = GetConstantCount();
    if (!pConstantData || nStartRegister >= nLimit || nVector4fCount > nLimit - nStartRegister)
    {
        return D3DERR_INVALIDCALL;
    }
    std::memcpy(pConstantData, m_afVSConstants[nStartRegister], nVector4fCount * 4 * sizeof(float));
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::SetStreamSource(uint32_t nStream, IDirect3DVertexBuffer9* pStreamData,
                                         uint32_t nOffsetInBytes, uint32_t nStride)
{
    // Only stream 0 exists here, so a vertex cannot be gathered from several buffers.
    if (nStream != 0)
    {
        return D3DERR_INVALIDCALL;
    }
    CD3D9ResourceCore* pCore = nullptr;
    if (pStreamData)
    {
        pCore = GetResourceCore(pStreamData);
        // The resource type is checked as well as the data, because index buffers carry buffer
        // data too.
        if (!pCore || pCore->GetOwner() != this || !pCore->GetBufferData() ||
            pCore->GetResourceType() != D3DRTYPE_VERTEXBUFFER)
        {
            return D3DERR_INVALIDCALL;
        }
    }
    Bind<IDirect3DVertexBuffer9>(m_pStream, pStreamData);
    m_pStreamCore = pCore;
    // Offset and stride are taken unchecked: whether they fit depends on the vertex format and the
    // range drawn, which only PrepareVertices knows.
    m_nStreamOffset = nOffsetInBytes;
    m_nStreamStride = nStride;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetStreamSource(uint32_t nStream, IDirect3DVertexBuffer9** ppStreamData,
                                         uint32_t* pOffsetInBytes, uint32_t* pStride)
{
    if (nStream != 0 || !ppStreamData || !pOffsetInBytes || !pStride)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppStreamData = m_pStream;
    if (m_pStream)
    {
        // The returned buffer carries a reference that the caller must release.
        m_pStream->AddRef();
    }
    *pOffsetInBytes = m_nStreamOffset;
    *pStride = m_nStreamStride;
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::SetIndices(IDirect3DIndexBuffer9* pIndexData)
{
    CD3D9ResourceCore* pCore = nullptr;
    if (pIndexData)
    {
        pCore = GetResourceCore(pIndexData);
        if (!pCore || pCore->GetOwner() != this || !pCore->GetBufferData() ||
            pCore->GetResourceType() != D3DRTYPE_INDEXBUFFER)
        {
            return D3DERR_INVALIDCALL;
        }
    }
    Bind<IDirect3DIndexBuffer9>(m_pIndices, pIndexData);
    // Valid because the type check above let only index buffers through; for null the cast gives
    // null, and indexed draws are then refused.
    m_pIndicesCore = static_cast<CD3D9IndexBuffer*>(pCore);
    return D3D_OK;
}

HRESULT CD3D9DeviceBase::GetIndices(IDirect3DIndexBuffer9** ppIndexData)
{
    if (!ppIndexData)
    {
        return D3DERR_INVALIDCALL;
    }
    *ppIndexData = m_pIndices;
    if (m_pIndices)
    {
        // As with the other getters of bound objects, the reference added here is the caller's to
        // release.
        m_pIndices->AddRef();
    }
    return D3D_OK;
}

} // namespace Platform
