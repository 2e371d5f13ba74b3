#include "render/CModelDrawQueue.h"

#include "render/CModel.h"
#include "render/CModelLightTable.h"
#include "render/CModelManager.h"
#include "render/CModelMesh.h"
#include "render/CModelOwner.h"
#include "render/CModelTemplate.h"
#include "render/D3DWrapper.h"
#include "render/ModelBounds.h"
#include "render/RenderServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

D3DWrapper* GetWrapper()
{
    return g_pD3DWrapper;
}

bool IsWhite(const CVector3& v)
{
    return v.x == 1.0f && v.y == 1.0f && v.z == 1.0f;
}

CVector3 Scale(const CVector3& a, const CVector3& b)
{
    return CVector3(a.x * b.x, a.y * b.y, a.z * b.z);
}

void SetFour(float af[4], const CVector3& v, float w)
{
    af[0] = v.x;
    af[1] = v.y;
    af[2] = v.z;
    af[3] = w;
}

// Without a light table models stand in a grey that, doubled by the texture stage, shows their
// textures as they are.
constexpr float DEFAULT_AMBIENT = 0.5f;

} // namespace

CModelDrawQueue::CModelDrawQueue(CModelManager* pManager)
    : m_pManager(pManager), m_aEntries(QUEUE_GROW), m_anOrder(QUEUE_GROW), m_aLightSets(64)
{
}

CModelDrawQueue::~CModelDrawQueue()
{
    ReleaseShaders();
}

void CModelDrawQueue::Clear()
{
    m_aEntries.RemoveAll();
    m_anOrder.RemoveAll();
    // The block stays for the next frame, which fills about as many sets: freeing and growing it
    // again every frame costs fresh pages.
    m_aLightSets.RemoveAll();
}

void CModelDrawQueue::ForgetModel(const CModel* pModel)
{
    int nKept = 0;
    for (int i = 0; i < m_aEntries.GetSize(); ++i)
        if (m_aEntries[i].m_pModel != pModel)
            m_aEntries[nKept++] = m_aEntries[i];
    if (nKept == m_aEntries.GetSize())
        return;
    while (m_aEntries.GetSize() > nKept)
        m_aEntries.RemoveAt(m_aEntries.GetSize() - 1);
    m_anOrder.RemoveAll(); // indices into the entries as they were
}

void CModelDrawQueue::MovePool(const void* pOldPool, size_t nOldBytes, void* pNewPool)
{
    const uintptr_t nOld = reinterpret_cast<uintptr_t>(pOldPool);
    for (SModelQueueEntry& entry : m_aEntries)
    {
        const uintptr_t nModel = reinterpret_cast<uintptr_t>(entry.m_pModel);
        if (nModel >= nOld && nModel - nOld < nOldBytes)
            entry.m_pModel = reinterpret_cast<CModel*>(static_cast<uint8_t*>(pNewPool) + (nModel - nOld));
    }
}

void CModelDrawQueue::QueueModel(CModel* pModel, bool bLate)
{
    if (pModel == nullptr || !m_pManager->m_bDrawModels)
        return;
    CModelMesh* apMeshes[2] = {nullptr, nullptr};
    float afOpacity[2] = {0.0f, 0.0f};
    pModel->UpdateLod(apMeshes[0], afOpacity[0], apMeshes[1], afOpacity[1]);
    if (apMeshes[0] == nullptr && apMeshes[1] == nullptr)
        return;
    if (D3DWrapper* pWrapper = GetWrapper())
        ++(bLate ? pWrapper->m_RenderCounters.m_nOM : pWrapper->m_RenderCounters.m_nM);
    int anPlain[2];
    int anTeam[2];
    FindLightSets(pModel, apMeshes, afOpacity, anPlain, anTeam);
    for (int k = 0; k < 2; ++k)
    {
        CModelMesh* pMesh = apMeshes[k];
        if (pMesh == nullptr)
            continue;
        const bool bWhole = !m_pManager->m_bSortAlpha || afOpacity[k] == 1.0f;
        for (int j = 0; j < pMesh->GetPartCount(); ++j)
        {
            if (bWhole)
                AddQueueEntry(pModel, pMesh, k, j, anPlain[k], anTeam[k], WHOLE_PART, WHOLE_PART_DEPTH);
            else
                QueueTriangles(pModel, pMesh, k, j, anPlain[k], anTeam[k]);
        }
    }
}

void CModelDrawQueue::QueueTriangles(CModel* pModel, CModelMesh* pMesh, int nLevelSlot, int nPart,
                                     int nPlainSet, int nTeamSet)
{
    const SMeshPart& part = pMesh->GetParts()[size_t(nPart)];
    // The skin transform of every skeleton node; the part's palette picks from them as the
    // skinned program does.
    static thread_local std::vector<SMatrix34> s_aSkin;
    const int nNodes = pModel->GetNodeCount();
    s_aSkin.resize(size_t(std::max(nNodes, 0)));
    for (int n = 0; n < nNodes; ++n)
        s_aSkin[size_t(n)] = pModel->GetNodeSkinMatrix(n);
    const D3DWrapper* pWrapper = GetWrapper();
    const CMatrix4 mView = pWrapper != nullptr ? pWrapper->m_mView : CMatrix4();
    const std::vector<GeometryFormat::SMeshVertex>& aVertices = pMesh->GetVertices();
    const std::vector<uint16_t>& anIndices = pMesh->GetIndices();
    for (int i = 0; i + 2 < part.m_nIndexCount; i += 3)
    {
        CVector3 vCentre(0.0f, 0.0f, 0.0f);
        for (int c = 0; c < 3; ++c)
        {
            const uint16_t nIndex = anIndices[size_t(part.m_nFirstIndex + i + c)];
            vCentre = vCentre + ModelBounds::SkinPosition(aVertices[nIndex], part, s_aSkin.data(), nNodes);
        }
        vCentre = vCentre * (1.0f / 3.0f);
        float fDepth =
            vCentre.x * mView.m[0][2] + vCentre.y * mView.m[1][2] + vCentre.z * mView.m[2][2] + mView.m[3][2];
        // The sort needs ordered depths: a broken pose must not hand it a NaN.
        if (std::isnan(fDepth))
            fDepth = 0.0f;
        AddQueueEntry(pModel, pMesh, nLevelSlot, nPart, nPlainSet, nTeamSet, uint16_t(i), fDepth);
    }
}

void CModelDrawQueue::AddQueueEntry(CModel* pModel, CModelMesh* pMesh, int nLevelSlot, int nPart,
                                    int nPlainSet, int nTeamSet, uint16_t nTriangle, float fDepth)
{
    const SMeshPart& part = pMesh->GetParts()[size_t(nPart)];
    SModelQueueEntry entry;
    entry.m_pModel = pModel;
    entry.m_pMesh = pMesh;
    entry.m_pPart = &part;
    entry.m_nShader = part.m_anPalette.size() == 1 ? spRIGID : spSKINNED;
    entry.m_nLevelSlot = uint8_t(nLevelSlot);
    entry.m_nTriangle = nTriangle;
    entry.m_fDepth = fDepth;
    entry.m_nLightSet = (part.m_dwFlags & GeometryFormat::PART_TEAM_COLOUR) != 0 ? nTeamSet : nPlainSet;
    entry.m_bAlphaTested = (part.m_dwFlags & GeometryFormat::PART_ALPHA_TESTED) != 0;
    entry.m_pTexture = part.m_pTexture;
    entry.m_nVertexAllocator = pMesh->GetVertexBufferIndex();
    entry.m_nIndexAllocator = pMesh->GetIndexBufferIndex();
    m_aEntries.Add(entry);
}

void CModelDrawQueue::FindLightSets(CModel* pModel, CModelMesh* const apMeshes[2], const float afOpacity[2],
                                    int anPlain[2], int anTeam[2])
{
    SLightingInput input;
    input.m_bFlatColor = pModel->m_bFlatColor != 0;
    input.m_vFlatColor = pModel->m_vFlatColor;
    input.m_vTint = pModel->m_vTint;
    input.m_vTeamColor = pModel->m_vTeamColor;
    input.m_bNeedPlain = false;
    for (int k = 0; k < 2; ++k)
    {
        input.m_abLevel[k] = apMeshes[k] != nullptr;
        input.m_afOpacity[k] = afOpacity[k];
        if (apMeshes[k] == nullptr)
            continue;
        const uint32_t dwFlags = apMeshes[k]->GetHeader().m_dwFlags;
        input.m_bNeedPlain = input.m_bNeedPlain || (dwFlags & GeometryFormat::MESH_HAS_PLAIN_PARTS) != 0;
        input.m_bNeedTeam = input.m_bNeedTeam || (dwFlags & GeometryFormat::MESH_HAS_TEAM_PARTS) != 0;
    }
    if (!input.m_bFlatColor)
    {
        const CModelOwner* pOwner = pModel->GetOwner();
        if (pOwner != nullptr)
        {
            CMatrix3 mRotation;
            pOwner->GetModelPlacement(mRotation, input.m_vOwnerPosition);
        }
        input.m_vAmbient = CVector3(DEFAULT_AMBIENT, DEFAULT_AMBIENT, DEFAULT_AMBIENT);
        if (m_pLightTable != nullptr)
        {
            const int nLights =
                m_pLightTable->GetLightsForOwner(pOwner, input.m_vAmbient, input.m_anLightIds, LIGHT_SLOTS);
            for (int i = 0; i < std::clamp(nLights, 0, LIGHT_SLOTS); ++i)
            {
                const SModelLight* pLight = m_pLightTable->GetLight(input.m_anLightIds[i]);
                if (pLight == nullptr)
                    continue;
                input.m_anLightIds[input.m_nLights] = input.m_anLightIds[i];
                input.m_apLights[input.m_nLights++] = pLight;
            }
        }
    }
    FindLightSets(input, anPlain, anTeam);
}

void CModelDrawQueue::FindLightSets(const SLightingInput& input, int anPlain[2], int anTeam[2])
{
    anPlain[0] = anPlain[1] = anTeam[0] = anTeam[1] = -1;
    if (input.m_bFlatColor)
    {
        // One private set of the flat colour for everything.
        SModelLightSet set = {};
        SetFour(set.m_afAmbient, input.m_vFlatColor, 1.0f);
        set.m_bPrivate = true;
        set.m_vColorFactor = CVector3(1.0f, 1.0f, 1.0f);
        set.m_vBaseAmbient = input.m_vFlatColor;
        std::fill(std::begin(set.m_anLightIds), std::end(set.m_anLightIds), -1);
        const int nSet = m_aLightSets.Add(set);
        for (int k = 0; k < 2; ++k)
        {
            if (input.m_abLevel[k])
                anPlain[k] = anTeam[k] = nSet;
        }
        return;
    }
    bool bPointLight = false;
    for (int i = 0; i < input.m_nLights; ++i)
        bPointLight = bPointLight || input.m_apLights[i]->m_nKind == SModelLight::lkPOINT;
    const bool bInstancePrivate = !IsWhite(input.m_vTint) || bPointLight;
    for (int k = 0; k < 2; ++k)
    {
        if (!input.m_abLevel[k])
            continue;
        const bool bPrivate = bInstancePrivate || input.m_afOpacity[k] != 1.0f;
        if (input.m_bNeedPlain)
        {
            anPlain[k] = bPrivate ? -1 : FindSharedLightSet(input, false);
            if (anPlain[k] < 0)
                anPlain[k] = BuildLightSet(input, input.m_afOpacity[k], false, bPrivate);
        }
        if (input.m_bNeedTeam)
        {
            anTeam[k] = bPrivate ? -1 : FindSharedLightSet(input, true);
            if (anTeam[k] < 0)
                anTeam[k] = BuildLightSet(input, input.m_afOpacity[k], true, bPrivate);
        }
    }
}

int CModelDrawQueue::FindSharedLightSet(const SLightingInput& input, bool bTeam) const
{
    const int nWanted = std::min(input.m_nLights, 2);
    const CVector3 vFactor = bTeam ? input.m_vTeamColor : CVector3(1.0f, 1.0f, 1.0f);
    for (int s = 0; s < m_aLightSets.GetSize(); ++s)
    {
        const SModelLightSet& set = m_aLightSets[s];
        if (set.m_bPrivate)
            continue;
        // Its first two lights are lights of this list, as many as the list has (up to two).
        int nIds = 0;
        bool bMatch = true;
        for (int i = 0; i < 2 && bMatch; ++i)
        {
            if (set.m_anLightIds[i] < 0)
                continue;
            ++nIds;
            bMatch = std::find(input.m_anLightIds, input.m_anLightIds + input.m_nLights,
                               set.m_anLightIds[i]) != input.m_anLightIds + input.m_nLights;
        }
        if (!bMatch || nIds != nWanted)
            continue;
        if (std::fabs(set.m_vBaseAmbient.x - input.m_vAmbient.x) > 0.1f ||
            std::fabs(set.m_vBaseAmbient.y - input.m_vAmbient.y) > 0.1f ||
            std::fabs(set.m_vBaseAmbient.z - input.m_vAmbient.z) > 0.1f)
            continue;
        if (set.m_vColorFactor.x != vFactor.x || set.m_vColorFactor.y != vFactor.y ||
            set.m_vColorFactor.z != vFactor.z)
            continue;
        return s;
    }
    return -1;
}

int CModelDrawQueue::BuildLightSet(const SLightingInput& input, float fOpacity, bool bTeam, bool bPrivate)
{
    SModelLightSet set = {};
    const CVector3 vFactor = bTeam ? input.m_vTeamColor : CVector3(1.0f, 1.0f, 1.0f);
    SetFour(set.m_afAmbient, Scale(Scale(input.m_vAmbient, input.m_vTint), vFactor), fOpacity);
    set.m_bPrivate = bPrivate;
    set.m_vColorFactor = vFactor;
    set.m_vBaseAmbient = input.m_vAmbient;
    std::fill(std::begin(set.m_anLightIds), std::end(set.m_anLightIds), -1);
    // Slots past the lights stay zero lights: with fewer than two lights the first two slots add
    // nothing.
    for (int i = 0; i < input.m_nLights && i < LIGHT_SLOTS; ++i)
    {
        const SModelLight& light = *input.m_apLights[i];
        CVector3 vColor = Scale(light.m_vColor, input.m_vTint);
        CVector3 vDirection = light.m_vDirection;
        if (light.m_nKind == SModelLight::lkPOINT)
        {
            const CVector3 vToOwner = input.m_vOwnerPosition - light.m_vPosition;
            const float fLengthSquared = vToOwner.LengthSquared();
            const float fLength = std::sqrt(fLengthSquared);
            vDirection = fLengthSquared > 1e-12f ? vToOwner * (1.0f / fLength) : CVector3(0.0f, 0.0f, 0.0f);
            // A range of 0 or less lights nothing rather than dividing by it.
            const float fAttenuation =
                light.m_fRange > 0.0f ? std::clamp(1.0f - fLength / light.m_fRange, 0.0f, 1.0f) : 0.0f;
            vColor = vColor * fAttenuation;
        }
        SetFour(set.m_aLights[i].m_afColor, Scale(vColor, vFactor), 0.0f);
        SetFour(set.m_aLights[i].m_afDirection, vDirection, 0.0f);
        set.m_anLightIds[i] = input.m_anLightIds[i];
    }
    return m_aLightSets.Add(set);
}

namespace
{
// The draw order of two entries, or of two sort keys (which hold the same fields): negative when
// a draws first, positive when b does, 0 when the keys leave them in either order.
template <class TEntry>
int EntryOrder(const TEntry& a, const TEntry& b, bool bAlphaKeys)
{
    auto order = [](bool bFirst) { return bFirst ? -1 : 1; };
    const bool bWholeA = a.m_nTriangle == CModelDrawQueue::WHOLE_PART;
    const bool bWholeB = b.m_nTriangle == CModelDrawQueue::WHOLE_PART;
    if (bWholeA != bWholeB)
        return order(bWholeA);
    if (!bWholeA && a.m_fDepth != b.m_fDepth)
        return order(a.m_fDepth > b.m_fDepth);
    std::less<const void*> less;
    if (bAlphaKeys && a.m_bAlphaTested != b.m_bAlphaTested)
        return order(!a.m_bAlphaTested);
    if (a.m_pTexture != b.m_pTexture)
        return order(less(a.m_pTexture, b.m_pTexture));
    if (a.m_nVertexAllocator != b.m_nVertexAllocator)
        return order(a.m_nVertexAllocator < b.m_nVertexAllocator);
    if (a.m_nIndexAllocator != b.m_nIndexAllocator)
        return order(a.m_nIndexAllocator < b.m_nIndexAllocator);
    if (a.m_nShader != b.m_nShader)
        return order(a.m_nShader < b.m_nShader);
    if (a.m_nLightSet != b.m_nLightSet)
        return order(a.m_nLightSet < b.m_nLightSet);
    if (bAlphaKeys)
    {
        if (a.m_pModel != b.m_pModel)
            return order(less(a.m_pModel, b.m_pModel));
        if (a.m_pPart != b.m_pPart)
            return order(less(a.m_pPart, b.m_pPart));
    }
    return 0;
}

// An entry's sort fields side by side with its index: the sort reads them in place instead of
// following an index into the entries for every comparison.
struct SSortKey
{
    const void* m_pTexture;
    const void* m_pModel;
    const void* m_pPart;
    float m_fDepth;
    int32_t m_nVertexAllocator;
    int32_t m_nIndexAllocator;
    int32_t m_nShader;
    int32_t m_nLightSet;
    int32_t m_nEntry;
    uint16_t m_nTriangle;
    bool m_bAlphaTested;
};
} // namespace

bool CModelDrawQueue::DrawsBefore(const SModelQueueEntry& a, const SModelQueueEntry& b, bool bAlphaKeys)
{
    return EntryOrder(a, b, bAlphaKeys) < 0;
}

void CModelDrawQueue::SortQueue()
{
    const int nCount = m_aEntries.GetSize();
    m_anOrder.RemoveAll();
    if (!m_anOrder.SetCapacity(std::max(nCount, m_anOrder.GetCapacity())))
        return;
    const bool bAlphaKeys = m_pManager->m_fAlphaDistance != 0.0f;
    // Entries the keys leave in either order keep the order they were queued in: the visible
    // things' order, in which their instances lie in memory, so the drawing reads them in sequence
    // (and the order does not hang on how the sort happens to split the array).
    static thread_local std::vector<SSortKey> s_aKeys;
    s_aKeys.resize(size_t(nCount));
    for (int i = 0; i < nCount; ++i)
    {
        const SModelQueueEntry& entry = m_aEntries[i];
        s_aKeys[size_t(i)] = {entry.m_pTexture,  entry.m_pModel,           entry.m_pPart,
                              entry.m_fDepth,    entry.m_nVertexAllocator, entry.m_nIndexAllocator,
                              entry.m_nShader,   entry.m_nLightSet,        i,
                              entry.m_nTriangle, entry.m_bAlphaTested};
    }
    std::sort(s_aKeys.begin(), s_aKeys.end(),
              [bAlphaKeys](const SSortKey& a, const SSortKey& b)
              {
                  const int nOrder = EntryOrder(a, b, bAlphaKeys);
                  return nOrder != 0 ? nOrder < 0 : a.m_nEntry < b.m_nEntry;
              });
    for (const SSortKey& key : s_aKeys)
        m_anOrder.Add(key.m_nEntry);
}
