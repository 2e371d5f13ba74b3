#include "core/Math.h"
#include "platform/d3d9/D3D9.h"
#include "render/CModel.h"
#include "render/CModelDrawQueue.h"
#include "render/CModelManager.h"
#include "render/CModelMesh.h"
#include "render/D3DWrapper.h"
#include "render/ModelPrograms.h"
#include "render/ReleaseInterface.h"
#include "render/RenderServices.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace
{

D3DWrapper* GetWrapper()
{
    return g_pD3DWrapper;
}

// Models run on software vertex processing when the device has no vertex programs of their
// version or they are switched off.
bool ModelsUseSoftwareVertexProcessing(const D3DWrapper& wrapper)
{
    return wrapper.m_Caps.VertexShaderVersion < D3DVS_VERSION(1, 1) || wrapper.m_bDisableVS;
}

// Stage 0: dwColorOp of texture and diffuse, alpha the texture's; stage 1 off reading its own
// coordinates untransformed, stage 2 off.
void SetModelStages(IDirect3DDevice9* pDevice, uint32_t dwColorOp)
{
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, dwColorOp);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    pDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    pDevice->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    pDevice->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

enum EAlphaState
{
    asBLEND,
    asFUNC,
    asREFERENCE,
    asDEPTH_WRITE,
    asMODULATE_ALPHA,
};

} // namespace

bool CModelDrawQueue::CreateShaders(IDirect3DDevice9* pDevice)
{
    ReleaseShaders();
    if (pDevice == nullptr)
        return false;
    // A device that runs no vertex programs is not asked again at every batch.
    m_bShadersTried = true;
    const char* const apszPrograms[spCOUNT] = {ModelPrograms::g_pszSkinnedProgram,
                                               ModelPrograms::g_pszRigidProgram,
                                               ModelPrograms::g_pszSilhouetteProgram};
    for (int i = 0; i < spCOUNT; ++i)
    {
        SShaderPair& pair = m_aShaderPairs[i];
        if (FAILED(pDevice->CreateVertexShader(apszPrograms[i], &pair.m_pShader)) ||
            FAILED(pDevice->CreateVertexDeclaration(ModelPrograms::g_aMeshDeclaration, &pair.m_pDeclaration)))
        {
            DebugTrace("Model vertex programs unavailable: models are not drawn\n");
            ReleaseShaders();
            return false;
        }
    }
    return true;
}

void CModelDrawQueue::ReleaseShaders()
{
    for (SShaderPair& pair : m_aShaderPairs)
    {
        ReleaseInterface(pair.m_pShader);
        ReleaseInterface(pair.m_pDeclaration);
    }
}

void CModelDrawQueue::ForgetDeviceState()
{
    m_pCurrentStream = nullptr;
    m_pCurrentIndices = nullptr;
    m_nCurrentShader = -1;
    m_pCurrentTexture = nullptr;
    m_bTextureKnown = false;
    m_nCurrentLightSet = -1;
    m_nCurrentColorOp = -1;
    for (int32_t& n : m_anAlphaState)
        n = -1;
}

void CModelDrawQueue::BeginModelStates()
{
    D3DWrapper* pWrapper = GetWrapper();
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    if (pWrapper->m_dwBehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING)
        pDevice->SetSoftwareVertexProcessing(ModelsUseSoftwareVertexProcessing(*pWrapper));
    pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    SetModelStages(pDevice, D3DTOP_MODULATE2X);
    pDevice->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    pDevice->SetRenderState(D3DRS_ALPHAREF, 128);
    pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    pDevice->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    if (pWrapper->m_nFogMode != D3DFOG_NONE)
    {
        pDevice->SetRenderState(D3DRS_FOGENABLE, 1);
        pDevice->SetRenderState(D3DRS_FOGCOLOR, pWrapper->m_dwFogColor);
    }
    // What the entries set comes after these.
    ForgetDeviceState();
    m_anAlphaState[asBLEND] = 0;
    m_anAlphaState[asFUNC] = D3DCMP_GREATER;
    m_anAlphaState[asREFERENCE] = 128;
    m_anAlphaState[asMODULATE_ALPHA] = 0;
}

void CModelDrawQueue::EndModelStates()
{
    D3DWrapper* pWrapper = GetWrapper();
    IDirect3DDevice9* pDevice = pWrapper->m_pDevice;
    if (pWrapper->m_dwBehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING)
        pDevice->SetSoftwareVertexProcessing(false);
    pDevice->SetRenderState(D3DRS_LIGHTING, 1);
    SetModelStages(pDevice, D3DTOP_MODULATE);
    for (uint32_t nSampler = 0; nSampler < 2; ++nSampler)
    {
        pDevice->SetSamplerState(nSampler, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        pDevice->SetSamplerState(nSampler, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        pDevice->SetSamplerState(nSampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    }
    pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    pDevice->SetRenderState(D3DRS_ALPHAREF, 0);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    // A translucent last entry turned depth writes off, and the program stays bound after the
    // last draw: the rest of the frame draws fixed-function geometry that writes depth.
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    pDevice->SetVertexShader(nullptr);
    if (pWrapper->m_nFogMode != D3DFOG_NONE)
        pDevice->SetRenderState(D3DRS_FOGENABLE, 0);
    ForgetDeviceState();
}

void CModelDrawQueue::SetAlphaState(bool bBlend, uint32_t dwFunc, uint32_t dwReference, bool bDepthWrite,
                                    bool bModulateAlpha)
{
    auto set = [this](int nSlot, int32_t nValue, auto apply)
    {
        if (m_anAlphaState[nSlot] != nValue)
        {
            apply(nValue);
            m_anAlphaState[nSlot] = nValue;
        }
    };
    IDirect3DDevice9* pDevice = m_pDevice;
    set(asBLEND, bBlend,
        [pDevice](int32_t n) { pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, uint32_t(n)); });
    set(asFUNC, int32_t(dwFunc),
        [pDevice](int32_t n) { pDevice->SetRenderState(D3DRS_ALPHAFUNC, uint32_t(n)); });
    set(asREFERENCE, int32_t(dwReference),
        [pDevice](int32_t n) { pDevice->SetRenderState(D3DRS_ALPHAREF, uint32_t(n)); });
    set(asDEPTH_WRITE, bDepthWrite,
        [pDevice](int32_t n) { pDevice->SetRenderState(D3DRS_ZWRITEENABLE, uint32_t(n)); });
    set(asMODULATE_ALPHA, bModulateAlpha,
        [pDevice](int32_t n)
        { pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, n ? D3DTOP_MODULATE : D3DTOP_SELECTARG1); });
}

void CModelDrawQueue::DrawQueue()
{
    if (m_aEntries.GetSize() == 0)
    {
        m_aLightSets.RemoveAll();
        return;
    }
    D3DWrapper* pWrapper = GetWrapper();
    m_pDevice = pWrapper != nullptr ? pWrapper->m_pDevice : nullptr;
    if (m_pDevice != nullptr && !m_bShadersTried)
        CreateShaders(m_pDevice);
    if (m_pDevice == nullptr || m_aShaderPairs[spSKINNED].m_pShader == nullptr)
    {
        Clear();
        return;
    }
    SortQueue();
    BeginModelStates();

    float aafRegisters[4][4];
    m_pDevice->SetVertexShaderConstantF(ModelPrograms::REG_CONSTANTS, ModelPrograms::g_afProgramConstants, 1);
    ModelPrograms::GetFogRegister(pWrapper->m_fFarPlane, m_pManager->m_fModelFogStartPart, aafRegisters[0]);
    m_pDevice->SetVertexShaderConstantF(ModelPrograms::REG_FOG, aafRegisters[0], 1);
    Matrix4Multiply(m_mViewProjection, pWrapper->m_mView, pWrapper->m_mProjection);
    ModelPrograms::GetTransposedRegisters(m_mViewProjection, aafRegisters);
    m_pDevice->SetVertexShaderConstantF(ModelPrograms::REG_VIEW_PROJECTION, aafRegisters[0], 4);

    pWrapper->m_RenderCounters.m_nSM += uint32_t(m_aEntries.GetSize());
    std::fill(std::begin(m_anPrefetched), std::end(m_anPrefetched), 0);
    for (int i = 0; i < m_anOrder.GetSize();)
    {
        PrefetchAhead(i);
        const SModelQueueEntry& entry = m_aEntries[m_anOrder[i]];
        const int nRun = CountInstanceRun(i);
        if (nRun > 1)
        {
            DrawInstances(i, nRun);
            i += nRun;
            continue;
        }
        DrawEntry(entry, entry.m_pModel->m_bFlatColor != 0, IsTwoPass(entry));
        ++i;
    }

    DrawDebugInfo();
    Clear();
    EndModelStates();
    m_pDevice->SetStreamSource(0, nullptr, 0, 0);
    m_pDevice = nullptr;
}

bool CModelDrawQueue::IsTwoPass(const SModelQueueEntry& entry) const
{
    // Near alpha-tested parts draw their solid texels first and their soft edges blended.
    const float fAlphaDistance = m_pManager->m_fAlphaDistance;
    return fAlphaDistance != 0.0f && entry.m_bAlphaTested &&
           entry.m_pModel->GetLod().m_fCameraDistance < fAlphaDistance * fAlphaDistance;
}

IDirect3DTexture9* CModelDrawQueue::GetEntryTexture(const SModelQueueEntry& entry)
{
    IDirect3DTexture9* pTexture = entry.m_pPart->m_pTexture;
    if (pTexture != nullptr && pTexture == entry.m_pModel->GetSubstitutedTexture())
        pTexture = entry.m_pModel->GetSubstituteTexture();
    return pTexture;
}

void CModelDrawQueue::PrefetchAhead(int nPlace)
{
    // Each step reads what the step before asked for, DRAW_AHEAD places earlier.
    constexpr int DRAW_AHEAD = 8;
    const int nCount = m_anOrder.GetSize();
    for (int nStage = 0; nStage < 3; ++nStage)
    {
        const int nEnd = std::min(nCount, nPlace + (3 - nStage) * DRAW_AHEAD);
        int32_t& nDone = m_anPrefetched[nStage];
        for (nDone = std::max(nDone, nPlace); nDone < nEnd; ++nDone)
        {
            const SModelQueueEntry& entry = m_aEntries[m_anOrder[nDone]];
            if (nStage == 0)
                __builtin_prefetch(&entry);
            else if (nStage == 1)
                entry.m_pModel->PrefetchHead();
            else if (entry.m_nShader == spRIGID && !entry.m_pPart->m_anPalette.empty())
                entry.m_pModel->PrefetchSkin(entry.m_pPart->m_anPalette[0]);
        }
    }
}

int CModelDrawQueue::CountInstanceRun(int nFirst) const
{
    // Entries in a row that differ only in their rigid bone draw as instances of one draw: the
    // same part of the same mesh, whole, with the same texture, light set and flat colour, and
    // one pass each (a second pass would have to follow each instance's first).
    const SModelQueueEntry& first = m_aEntries[m_anOrder[nFirst]];
    if (first.m_nShader != spRIGID || first.m_nTriangle != WHOLE_PART || IsTwoPass(first))
        return 1;
    const IDirect3DTexture9* pTexture = GetEntryTexture(first);
    const bool bFlatColor = first.m_pModel->m_bFlatColor != 0;
    int nEnd = nFirst + 1;
    while (nEnd < m_anOrder.GetSize() && nEnd - nFirst < MAX_INSTANCES)
    {
        const SModelQueueEntry& entry = m_aEntries[m_anOrder[nEnd]];
        if (entry.m_pPart != first.m_pPart || entry.m_pMesh != first.m_pMesh || entry.m_nShader != spRIGID ||
            entry.m_nTriangle != WHOLE_PART || entry.m_nLightSet != first.m_nLightSet ||
            (entry.m_pModel->m_bFlatColor != 0) != bFlatColor || GetEntryTexture(entry) != pTexture ||
            IsTwoPass(entry))
            break;
        ++nEnd;
    }
    return nEnd - nFirst;
}

void CModelDrawQueue::GetRigidRegisters(const SModelQueueEntry& entry,
                                        float aafRigid[RIGID_REGISTERS][4]) const
{
    SMatrix34 aBones[ModelPrograms::MAX_BONES];
    entry.m_pModel->GetPartBoneMatrices(*entry.m_pPart, aBones, int(ModelPrograms::MAX_BONES));
    ModelPrograms::GetBoneRegisters(aBones[0], true, aafRigid);
    CMatrix4 mTransform;
    Matrix4Multiply(mTransform, aBones[0].ToMatrix4(), m_mViewProjection);
    ModelPrograms::GetTransposedRegisters(mTransform, aafRigid + 3);
}

void CModelDrawQueue::DrawInstances(int nFirst, int nCount)
{
    const SModelQueueEntry& first = m_aEntries[m_anOrder[nFirst]];
    bool bTwoPass = false;
    if (!SetEntryState(first, first.m_pModel->m_bFlatColor != 0, bTwoPass))
        return;
    float(*pRegisters)[RIGID_REGISTERS][4] = m_aafInstanceRegisters;
    for (int i = 0; i < nCount; ++i)
    {
        PrefetchAhead(nFirst + i);
        GetRigidRegisters(m_aEntries[m_anOrder[nFirst + i]], pRegisters[i]);
    }
    const SMeshPart& part = *first.m_pPart;
    const CModelMesh* pMesh = first.m_pMesh;
    m_pDevice->DrawIndexedPrimitiveInstanced(D3DPT_TRIANGLELIST, pMesh->GetFirstDeviceVertex(),
                                             uint32_t(part.m_nFirstVertex), uint32_t(part.m_nVertexCount),
                                             uint32_t(pMesh->GetFirstDeviceIndex() + part.m_nFirstIndex),
                                             uint32_t(part.m_nIndexCount / 3), ModelPrograms::REG_BONES,
                                             RIGID_REGISTERS, &pRegisters[0][0][0], uint32_t(nCount));
}

bool CModelDrawQueue::SetEntryState(const SModelQueueEntry& entry, bool bFlatColor, bool& bTwoPass)
{
    D3DWrapper* pWrapper = GetWrapper();
    SRenderCounters& counters = pWrapper->m_RenderCounters;
    const CModelMesh* pMesh = entry.m_pMesh;
    const SMeshPart& part = *entry.m_pPart;
    if (!pMesh->IsUploaded() || entry.m_nLightSet < 0 || part.m_nIndexCount < 3)
        return false;
    IDirect3DVertexBuffer9* pVertices = m_pManager->GetVertexBuffer(entry.m_nVertexAllocator);
    IDirect3DIndexBuffer9* pIndices = m_pManager->GetIndexBuffer(entry.m_nIndexAllocator);
    if (pVertices == nullptr || pIndices == nullptr)
        return false;

    if (pVertices != m_pCurrentStream)
    {
        m_pDevice->SetStreamSource(0, pVertices, 0, CModelManager::VERTEX_BYTES);
        m_pCurrentStream = pVertices;
        ++counters.m_nVB;
    }
    if (pIndices != m_pCurrentIndices)
    {
        m_pDevice->SetIndices(pIndices);
        m_pCurrentIndices = pIndices;
        ++counters.m_nIB;
    }
    if (entry.m_nShader != m_nCurrentShader)
    {
        const SShaderPair& pair = m_aShaderPairs[entry.m_nShader];
        m_pDevice->SetVertexShader(pair.m_pShader);
        m_pDevice->SetVertexDeclaration(pair.m_pDeclaration);
        m_nCurrentShader = entry.m_nShader;
        ++counters.m_nVS;
    }

    IDirect3DTexture9* pTexture = GetEntryTexture(entry);
    if (!m_bTextureKnown || pTexture != m_pCurrentTexture)
    {
        m_pDevice->SetTexture(0, pTexture);
        m_pCurrentTexture = pTexture;
        m_bTextureKnown = true;
        ++counters.m_nTe;
    }
    const SModelLightSet& set = m_aLightSets[entry.m_nLightSet];
    if (entry.m_nLightSet != m_nCurrentLightSet)
    {
        m_pDevice->SetVertexShaderConstantF(ModelPrograms::REG_AMBIENT, set.m_afAmbient,
                                            ModelPrograms::LIGHT_REGISTERS);
        m_nCurrentLightSet = entry.m_nLightSet;
        ++counters.m_nLi;
    }
    if (int32_t(bFlatColor) != m_nCurrentColorOp)
    {
        m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP,
                                        bFlatColor ? D3DTOP_SELECTARG2 : D3DTOP_MODULATE2X);
        m_nCurrentColorOp = bFlatColor;
    }

    const float fOpacity = set.m_afAmbient[3];
    if (fOpacity != 1.0f)
    {
        SetAlphaState(true, D3DCMP_GREATER, uint32_t(std::lround(fOpacity * 127.0f)), false, true);
        bTwoPass = false;
    }
    else
    {
        SetAlphaState(false, D3DCMP_GREATER, bTwoPass ? 254 : 127, true, false);
    }
    return true;
}

void CModelDrawQueue::DrawEntry(const SModelQueueEntry& entry, bool bFlatColor, bool bTwoPass)
{
    if (!SetEntryState(entry, bFlatColor, bTwoPass))
        return;
    const CModelMesh* pMesh = entry.m_pMesh;
    const SMeshPart& part = *entry.m_pPart;
    // Bone registers: a skin transform's three rows are exactly its three registers.
    if (entry.m_nShader == spRIGID)
    {
        float aafRigid[RIGID_REGISTERS][4];
        GetRigidRegisters(entry, aafRigid);
        m_pDevice->SetVertexShaderConstantF(ModelPrograms::REG_BONES, aafRigid[0], RIGID_REGISTERS);
    }
    else
    {
        SMatrix34 aBones[ModelPrograms::MAX_BONES];
        // The meshes refuse parts with more bones at load: past this the fog register would go.
        assert(part.m_anPalette.size() <= ModelPrograms::MAX_BONES);
        const int nBones = entry.m_pModel->GetPartBoneMatrices(part, aBones, int(ModelPrograms::MAX_BONES));
        if (nBones > 0)
            m_pDevice->SetVertexShaderConstantF(ModelPrograms::REG_BONES, &aBones[0].m[0][0],
                                                uint32_t(nBones) * ModelPrograms::REGISTERS_PER_BONE);
    }
    const bool bTriangle = entry.m_nTriangle != WHOLE_PART;
    const uint32_t nStart =
        uint32_t(pMesh->GetFirstDeviceIndex() + part.m_nFirstIndex) + (bTriangle ? entry.m_nTriangle : 0);
    const uint32_t nPrimitives = bTriangle ? 1 : uint32_t(part.m_nIndexCount / 3);
    const int32_t nBaseVertex = pMesh->GetFirstDeviceVertex();
    m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, nBaseVertex, uint32_t(part.m_nFirstVertex),
                                    uint32_t(part.m_nVertexCount), nStart, nPrimitives);
    if (bTwoPass)
    {
        SetAlphaState(true, D3DCMP_LESSEQUAL, 254, false, false);
        m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, nBaseVertex, uint32_t(part.m_nFirstVertex),
                                        uint32_t(part.m_nVertexCount), nStart, nPrimitives);
    }
}
