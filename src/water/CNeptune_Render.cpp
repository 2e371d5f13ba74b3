/*
 * Draws the area's water with Direct3D 9's fixed-function pipeline. One vertex grid and one index
 * buffer serve every body: the indices are filled once in CreateGridBuffers, while the vertices
 * are rewritten by each body just before it draws. Render binds the grid, brackets the drawing
 * with BeginRenderStates and EndRenderStates, and passes the bodies a view moved to the current
 * camera. Begin and End use the wrapper from GetSkyWrapper without a check, so they may run only
 * where it exists, as Render makes sure.
 */
#include "water/CNeptune.h"

#include "core/CMatrix4.h"
#include "lights/CLightManager.h"
#include "render/D3DWrapper.h"
#include "sky/CSkyBuffers.h"

#include <cstring>

namespace
{

// Must agree with SWaterVertex, whose size is the stream stride: position, normal, colour, a
// two-float texture set and a three-float one, 12 + 12 + 4 + 8 + 12 = 48 bytes. Without the size
// flag, set 1 would count as two floats.
constexpr uint32_t WATER_FVF =
    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1);

// Sets the U and V address modes only; a cube map also needs W, which the caller sets.
void SetSampler(IDirect3DDevice9* pDevice, uint32_t nSampler, uint32_t dwFilter, uint32_t dwMipFilter,
                uint32_t dwAddress)
{
    pDevice->SetSamplerState(nSampler, D3DSAMP_MINFILTER, dwFilter);
    pDevice->SetSamplerState(nSampler, D3DSAMP_MAGFILTER, dwFilter);
    pDevice->SetSamplerState(nSampler, D3DSAMP_MIPFILTER, dwMipFilter);
    pDevice->SetSamplerState(nSampler, D3DSAMP_ADDRESSU, dwAddress);
    pDevice->SetSamplerState(nSampler, D3DSAMP_ADDRESSV, dwAddress);
}

} // namespace

void CNeptune::FillGridIndices(uint16_t* pIndices)
{
    // The last row and column start no cell, since a cell reaches one further both ways. With r =
    // 1 and c = 2, v is 42 and the cell gives (42, 82, 43) and (43, 82, 83). BuildGrid writes row
    // 0 at the far edge, so the triangles run from far to near, which suits blending.
    for (int r = 0; r + 1 < WATER_GRID_ROWS; ++r)
        for (int c = 0; c + 1 < WATER_GRID_COLUMNS; ++c)
        {
            const auto v = static_cast<uint16_t>(WATER_GRID_COLUMNS * r + c);
            const uint16_t aTriangles[6] = {v,
                                            static_cast<uint16_t>(v + WATER_GRID_COLUMNS),
                                            static_cast<uint16_t>(v + 1),
                                            static_cast<uint16_t>(v + 1),
                                            static_cast<uint16_t>(v + WATER_GRID_COLUMNS),
                                            static_cast<uint16_t>(v + WATER_GRID_COLUMNS + 1)};
            std::memcpy(pIndices, aTriangles, sizeof(aTriangles));
            pIndices += 6;
        }
}

// A failure at any step gives up both buffers, so vertices are never kept beside unfilled indices.
void CNeptune::CreateGridBuffers()
{
    if (!CreateSkyVertexBuffer(WATER_GRID_VERTICES * sizeof(SWaterVertex), WATER_FVF, &m_pGridVertices) ||
        !CreateSkyIndexBuffer(WATER_GRID_INDICES * sizeof(uint16_t), &m_pGridIndices))
    {
        ReleaseGridBuffers();
        return;
    }
    void* pData = nullptr;
    // Offset and size 0 lock the whole buffer.
    if (FAILED(m_pGridIndices->Lock(0, 0, &pData, 0)) || pData == nullptr)
    {
        ReleaseGridBuffers();
        return;
    }
    FillGridIndices(static_cast<uint16_t*>(pData));
    m_pGridIndices->Unlock();
}

void CNeptune::ReleaseGridBuffers()
{
    ReleaseSkyBuffer(&m_pGridVertices);
    ReleaseSkyBuffer(&m_pGridIndices);
}

// The old cube map goes first, so a null name or a missing wrapper leaves no reflection, and
// BeginRenderStates then switches its stage off.
void CNeptune::LoadReflection(const char* pszName)
{
    if (m_pReflection != nullptr)
        m_pReflection->Release();
    m_pReflection = nullptr;
    if (D3DWrapper* pWrapper = GetSkyWrapper(); pWrapper != nullptr && pszName != nullptr)
        m_pReflection = pWrapper->LoadCubeTexture(pszName);
}

void CNeptune::BeginRenderStates()
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    pDevice->SetRenderState(D3DRS_LIGHTING, 1);
    pDevice->SetRenderState(D3DRS_SPECULARENABLE, 1);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Vertices outside the body carry alpha 0 and must leave neither colour nor depth.
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    // The test sees the alpha that leaves the texture stages, texture times vertex, so a fully
    // transparent texel is dropped as well.
    pDevice->SetRenderState(D3DRS_ALPHAREF, 0);
    pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);

    // Doubling lets a mid-grey texel keep the light's colour (0.5 * 1.0 * 2 = 1.0) and brighter
    // ones raise it. The alpha below is not doubled, so the opacity BuildGrid computed is only
    // ever lowered by the texture.
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    SetSampler(pDevice, 0, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTADDRESS_WRAP);

    pWrapper->EnableFog();
    D3DMATERIAL9 material = {};
    material.Diffuse = material.Ambient = material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    pDevice->SetMaterial(&material);
    if (m_pLightManager != nullptr)
        m_pLightManager->EnableSkyLights();

    // The reflection is generated in camera space: the real view transform (not folded into the
    // world transform) lets the device see camera space at all.
    pWrapper->SetViewTransform();
    // BuildGrid writes its vertices in world coordinates, so the world transform has nothing to
    // add.
    const CMatrix4 identity;
    pDevice->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));

    // The camera-space reflection turned back into world space by the view's inverse rotation,
    // so that the cube map's faces stay fixed to the world however the camera turns.
    CMatrix4 toWorld;
    MatrixInverseRigid(toWorld, pWrapper->m_mView);
    // A reflection is a direction. The row holding the camera's position would be added to it and
    // swamp it: a camera at x = 1000 would turn nearly every lookup towards +x.
    toWorld.m[3][0] = toWorld.m[3][1] = toWorld.m[3][2] = 0.0f;
    pDevice->SetTransform(D3DTS_TEXTURE1, reinterpret_cast<const D3DMATRIX*>(&toWorld));
    // The coordinates are generated, so the set stored in the vertices is not read; the 1 only
    // picks the wrap state to use.
    pDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1);
    pDevice->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    pDevice->SetTexture(1, m_pReflection);
    // Without a cube map the stage is off: an unset texture would read white.
    pDevice->SetTextureStageState(1, D3DTSS_COLOROP,
                                  m_pReflection != nullptr ? D3DTOP_BLENDFACTORALPHA : D3DTOP_DISABLE);
    // The blend gives texture * a + current * (1 - a), where a is the alpha of
    // D3DRS_TEXTUREFACTOR. Each body sets that from its ReflectionOpacity before drawing: 0.25
    // becomes byte 63, about a quarter reflection.
    pDevice->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pDevice->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // Stage 0's alpha passes through, so the reflection cannot change how opaque the water is.
    pDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    SetSampler(pDevice, 1, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP);
    pDevice->SetSamplerState(1, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);

    for (uint32_t nStage = 2; nStage <= 3; ++nStage)
    {
        pDevice->SetTextureStageState(nStage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        pDevice->SetTextureStageState(nStage, D3DTSS_TEXCOORDINDEX, nStage);
        pDevice->SetTextureStageState(nStage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
    // BuildGrid already makes its normals unit length, or zero where it finds none, and neither
    // transform scales them.
    pDevice->SetRenderState(D3DRS_NORMALIZENORMALS, 0);
    pDevice->SetRenderState(D3DRS_LOCALVIEWER, 0);
}

// Writes fixed values rather than ones saved beforehand. Depth test and writing, the material and
// the stage 0 operations stay as BeginRenderStates set them.
void CNeptune::EndRenderStates()
{
    D3DWrapper* pWrapper = GetSkyWrapper();
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    pDevice->SetRenderState(D3DRS_LIGHTING, 1);
    pDevice->SetRenderState(D3DRS_SPECULARENABLE, 0);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    pDevice->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    pDevice->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    pDevice->SetSamplerState(1, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
    pDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    pDevice->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    pDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // A bound texture is referenced by the device; unbinding it lets a later Release in
    // LoadReflection free it.
    pDevice->SetTexture(1, nullptr);
    pWrapper->DisableFog();
    const CMatrix4 identity;
    // The drawing that follows folds the view into the world transform, so a real view left here
    // would be applied twice.
    pDevice->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&identity));
    pWrapper->SetViewAsWorld();
    if (m_pLightManager != nullptr)
        m_pLightManager->DisableSkyLights();
}

void CNeptune::Render(bool bDrawWater)
{
    // Reset before the early return, so a frame without water reports 0.
    m_nBodiesDrawn = 0;
    D3DWrapper* pWrapper = GetSkyWrapper();
    if (!bDrawWater || m_aBodies.GetSize() == 0 || pWrapper == nullptr || m_pGridVertices == nullptr ||
        m_pGridIndices == nullptr)
        return;
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    pDevice->SetStreamSource(0, m_pGridVertices, 0, sizeof(SWaterVertex));
    pDevice->SetIndices(m_pGridIndices);
    pDevice->SetVertexShader(nullptr);
    pDevice->SetFVF(WATER_FVF);
    BeginRenderStates();
    // The waves fade with the distance from where the camera is now, which the update may not
    // have seen yet.
    const SWaterCamera camera = SWaterCamera::FromWrapper(*pWrapper);
    // A copy, so that m_View keeps the camera the level queries use. The time stays that of the
    // last update.
    SWaterView view = m_View;
    view.fCameraX = camera.vPosition.x;
    view.fCameraY = camera.vPosition.y;
    // With no valid far distance the factor is 0, which turns the distance fade off.
    view.fInvFar = camera.fFar > 0.0f ? 1.0f / camera.fFar : 0.0f;
    // The bodies share the vertex buffer, so each must fill and draw it before the next one
    // starts. A body that is out of view or fully transparent returns false and is not counted.
    for (CWater* pWater : m_aBodies)
        if (pWater->Render(m_pGridVertices, camera, view, m_pLandscape))
            ++m_nBodiesDrawn;
    EndRenderStates();
}
