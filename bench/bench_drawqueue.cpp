// The model draw queue: queueing and drawing 300 skinned instances of a mesh of 3 parts on a
// skeleton of 20 bones (every part's palette names all 20) on the null device, under a light
// table of ambient and two directional lights. Target: one batch, queue and draw, under 2 ms.
// The poses are fixed, so the figure is the queue's own work: light sets, sorting, constant
// uploads and draw calls.

#include "app/CApp.h"
#include "app/CAppState.h"
#include "platform/FileSystem.h"
#include "render/CModel.h"
#include "render/CModelDrawQueue.h"
#include "render/CModelLightTable.h"
#include "render/CModelManager.h"
#include "render/CModelTemplate.h"
#include "render/D3DWrapper.h"
#include "render/GeometryFormat.h"
#include "render/SModelDescription.h"
#include "support/RenderTestApp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr int INSTANCES = 300;
constexpr int PARTS = 3;
constexpr int BONES = 20;
constexpr int RING_VERTICES = 8;

class CBenchLights : public CModelLightTable
{
public:
    CBenchLights()
    {
        m_aLights[0].m_vColor = CVector3(1.0f, 0.9f, 0.8f);
        m_aLights[0].m_vDirection = CVector3(0.0f, 0.6f, -0.8f);
        m_aLights[1].m_vColor = CVector3(0.2f, 0.2f, 0.3f);
        m_aLights[1].m_vDirection = CVector3(1.0f, 0.0f, 0.0f);
    }
    int GetLightsForOwner(const CModelOwner*, CVector3& vAmbient, int32_t* pnLights, int nMax) const override
    {
        vAmbient = CVector3(0.3f, 0.3f, 0.35f);
        for (int i = 0; i < 2 && i < nMax; ++i)
            pnLights[i] = i;
        return nMax < 2 ? nMax : 2;
    }
    const SModelLight* GetLight(int32_t nIndex) const override
    {
        return nIndex == 0 || nIndex == 1 ? &m_aLights[nIndex] : nullptr;
    }
    SModelLight m_aLights[2];
};

class CClockState : public CAppState
{
public:
    CClockState() : CAppState(true) {}
    void Update() override {}
    void Render() override {}
};

// A column of BONES chained nodes, 0.1 apart, and PARTS rings-of-rings around it, each part a
// tube over the whole column whose vertices blend the two nodes of their ring.
std::string MakeColumnMesh()
{
    using namespace GeometryFormat;
    std::vector<uint8_t> d;
    SMeshHeader header{};
    header.m_dwVersion = MESH_VERSION;
    header.m_fRadius = 1.0f;
    header.m_vCenter = CVector3(0, 0, 1);
    header.m_vHalfExtents = CVector3(0.5f, 0.5f, 1.0f);
    AppendBytes(d, &header, sizeof(header));
    std::vector<SMeshVertex> aVertices;
    std::vector<uint16_t> anIndices;
    int nPartVertices = 0;
    int nPartIndices = 0;
    for (int p = 0; p < PARTS; ++p)
    {
        const float fRadius = 0.2f + 0.1f * float(p);
        for (int r = 0; r < BONES; ++r)
        {
            for (int k = 0; k < RING_VERTICES; ++k)
            {
                const float fAngle = 6.2831853f * float(k) / RING_VERTICES;
                SMeshVertex v{};
                v.m_vPosition =
                    CVector3(fRadius * std::cos(fAngle), fRadius * std::sin(fAngle), 0.1f * float(r));
                v.m_vNormal = CVector3(std::cos(fAngle), std::sin(fAngle), 0.0f);
                v.m_fWeight = 0.75f;
                v.m_anBones[0] = uint8_t(r);
                v.m_anBones[1] = uint8_t(r + 1 < BONES ? r + 1 : r);
                v.m_fU = float(k) / RING_VERTICES;
                v.m_fV = float(r) / BONES;
                aVertices.push_back(v);
            }
        }
        nPartVertices = BONES * RING_VERTICES;
        for (int r = 0; r + 1 < BONES; ++r)
        {
            for (int k = 0; k < RING_VERTICES; ++k)
            {
                const uint16_t a = uint16_t(r * RING_VERTICES + k);
                const uint16_t b = uint16_t(r * RING_VERTICES + (k + 1) % RING_VERTICES);
                for (uint16_t n : {a, b, uint16_t(a + RING_VERTICES), b, uint16_t(b + RING_VERTICES),
                                   uint16_t(a + RING_VERTICES)})
                    anIndices.push_back(n);
            }
        }
        nPartIndices = (BONES - 1) * RING_VERTICES * 6;
    }
    AppendU32(d, uint32_t(aVertices.size()));
    AppendBytes(d, aVertices.data(), aVertices.size() * sizeof(SMeshVertex));
    AppendU32(d, uint32_t(anIndices.size()));
    for (uint16_t n : anIndices)
        AppendU16(d, n);
    AppendU32(d, PARTS);
    for (int p = 0; p < PARTS; ++p)
    {
        AppendU32(d, 0);
        AppendU32(d, uint32_t(nPartVertices));
        AppendU32(d, uint32_t(nPartIndices));
        AppendString(d, "default.tga");
        AppendU32(d, BONES);
        for (int b = 0; b < BONES; ++b)
            AppendU16(d, uint16_t(b));
    }
    AppendU32(d, BONES);
    for (int b = 0; b < BONES; ++b)
    {
        AppendString(d, b == 0 ? "Bip01" : "Bone" + std::to_string(b));
        AppendI32(d, b - 1);
        const float afBind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.1f * float(b), 1};
        const float afRest[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, b == 0 ? 0.0f : 0.1f, 1};
        AppendBytes(d, afBind, sizeof(afBind));
        AppendBytes(d, afRest, sizeof(afRest));
    }
    for (int i = 0; i < 5; ++i)
        AppendU32(d, 0);
    return std::string(reinterpret_cast<const char*>(d.data()), d.size());
}

// The graphics tests' application on the null device; the column's mesh in the run's own folder.
class CDrawQueueBench : public CRenderTestApp
{
public:
    CDrawQueueBench()
    {
        m_Folder.Write("column.geo", MakeColumnMesh());
        Settings().SetInt("Graphics/ScreenWidth", 64);
        Settings().SetInt("Graphics/ScreenHeight", 48);
        // Levels of detail are chosen by the game clock of the current state.
        m_pState = new CClockState;
        m_pState->SkipTime(1.0);
        m_pApp->m_pState = m_pState;
        D3DWrapper* pWrapper = CreateWrapper();
        const std::string sData = GetGameFolder() + "/Data";
        pWrapper->OpenTexturePack((sData + "/Textures.res").c_str(), (sData + "/Textures").c_str());
        CMatrix3 axes;
        axes.SetRow(0, CVector3(0.0f, 1.0f, 0.0f));
        axes.SetRow(1, CVector3(-1.0f, 0.0f, 0.0f));
        axes.SetRow(2, CVector3(0.0f, 0.0f, 1.0f));
        pWrapper->SetViewFromCamera(CVector3(0.0f, -5.0f, 1.0f), axes);
        pWrapper->SetProjection(70.0f, -1.0f, 1000.0f, 0.5f);

        m_pApp->m_pModelManager = new CModelManager;
        CModelManager* pManager = m_pApp->m_pModelManager;
        pManager->OpenGeometryPack((m_Folder / "missing.res").c_str(), nullptr, m_Folder.Path().c_str());
        m_Description.m_strName = "Column";
        SModelVariant& variant = m_Description.m_aVariants.emplace_back();
        variant.m_aMeshSets.emplace_back().m_aLevels.emplace_back().m_strMesh = "column.geo";
        pManager->SetInstanceAllocationStep(INSTANCES);
        // The instances stand without owners at the origin: the queue's work does not depend on
        // where they stand.
        for (int i = 0; i < INSTANCES; ++i)
        {
            CModel* pModel = pManager->CreateModel(&m_Description, &variant, nullptr);
            if (pModel == nullptr)
                return;
            m_pTemplate = pModel->GetTemplate();
            m_anSlots.push_back(m_pTemplate->GetInstanceIndex(pModel));
            pModel->UpdateRootFromOwner();
        }
        m_pQueue = pManager->GetDrawQueue();
        m_pQueue->SetLightTable(&m_Lights);
        m_bReady = pWrapper->m_pDevice != nullptr && m_pQueue->CreateShaders(pWrapper->m_pDevice);
    }
    ~CDrawQueueBench()
    {
        for (int nSlot : m_anSlots)
            m_pTemplate->GetInstance(nSlot)->Destroy();
        m_pApp->m_pState = nullptr;
        delete m_pState;
        // The managers with it, before the description they point into.
        delete m_pApp;
        m_pApp = nullptr;
    }

    // One batch: every instance queued, the queue drawn. Returns the entries drawn.
    int Batch()
    {
        IDirect3DDevice9* pDevice = m_pApp->m_pD3DWrapper->m_pDevice;
        pDevice->BeginScene();
        for (int nSlot : m_anSlots)
            m_pQueue->QueueModel(m_pTemplate->GetInstance(nSlot), false);
        const int nEntries = m_pQueue->GetEntryCount();
        m_pQueue->DrawQueue();
        pDevice->EndScene();
        return nEntries;
    }

    bool m_bReady = false;

private:
    CClockState* m_pState = nullptr;
    CBenchLights m_Lights;
    SModelDescription m_Description;
    CModelTemplate* m_pTemplate = nullptr;
    std::vector<int> m_anSlots;
    CModelDrawQueue* m_pQueue = nullptr;
};

void BM_QueueAndDraw300SkinnedInstances(benchmark::State& state)
{
    CDrawQueueBench bench;
    if (!bench.m_bReady || bench.Batch() != INSTANCES * PARTS)
    {
        state.SkipWithError("the models could not be made or drawn");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.Batch());
    state.SetItemsProcessed(state.iterations() * INSTANCES);
}
BENCHMARK(BM_QueueAndDraw300SkinnedInstances)->Unit(benchmark::kMicrosecond);

} // namespace
