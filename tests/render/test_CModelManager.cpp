// The model manager's caches, templates, instance pools, shared buffers, bounds and sky lights.

#include "ModelTestFixture.h"

#include "platform/d3d9/D3D9.h"
#include "render/CBufferAllocator.h"
#include "render/CModelAnimation.h"
#include "render/CModelDrawQueue.h"
#include "render/CModelMesh.h"
#include "render/D3DWrapper.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace
{

using ModelManager = CModelFixture;

// A holder as the unit code keeps one: never a pointer across pool changes.
struct SHolder
{
    CModelTemplate* m_pTemplate;
    int m_nSlot;
    CModel* Get() const { return m_pTemplate->GetInstance(m_nSlot); }
};

SHolder Hold(CModel* pModel)
{
    return {pModel->GetTemplate(), pModel->GetTemplate()->GetInstanceIndex(pModel)};
}

TEST_F(ModelManager, OneDescriptionVariantSharesOneTemplate)
{
    Variant().m_fScale = 2.0f;
    m_Description.m_aVariants.push_back(Variant()); // a second variant, alike
    // Creating an instance may move the others of its template: they are held by slot.
    const SHolder first = Hold(Create());
    const SHolder second = Hold(Create());
    const SHolder other = Hold(m_pManager->CreateModel(&m_Description, &Variant(1), &m_Owner));
    EXPECT_EQ(first.m_pTemplate, second.m_pTemplate);
    EXPECT_NE(first.m_nSlot, second.m_nSlot);
    EXPECT_NE(first.m_pTemplate, other.m_pTemplate);
    EXPECT_STREQ(first.m_pTemplate->GetKey().GetString(), "TwoBone____0");
    EXPECT_STREQ(other.m_pTemplate->GetKey().GetString(), "TwoBone____1");
    EXPECT_EQ(first.m_pTemplate->GetRefCount(), 2);
    EXPECT_EQ(first.Get()->m_fScale, 2.0f);
    // Both templates share the mesh and the clips.
    EXPECT_EQ(m_pManager->GetMeshCount(), 1);
    EXPECT_EQ(m_pManager->GetAnimationCount(), 6);

    // A variant that is not one of the description's gets index -1.
    SModelVariant stray = Variant();
    CModel* pStray = m_pManager->CreateModel(&m_Description, &stray, &m_Owner);
    ASSERT_NE(pStray, nullptr);
    EXPECT_STREQ(pStray->GetTemplate()->GetKey().GetString(), "TwoBone____-1");

    pStray->Destroy();
    for (const SHolder& holder : {second, first, other})
        holder.Get()->Destroy();
    // The last instance took the templates, the meshes and the clips with it.
    EXPECT_EQ(m_pManager->GetTemplateCount(), 0);
    EXPECT_EQ(m_pManager->GetMeshCount(), 0);
    EXPECT_EQ(m_pManager->GetAnimationCount(), 0);
}

TEST_F(ModelManager, TheWorldsListKeepsTemplatesAlive)
{
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    CDynArray<CModelTemplate*> aKept(10);
    m_pManager->AddRefAllTemplates(aKept);
    ASSERT_EQ(aKept.GetSize(), 1);
    pModel->Destroy();
    ASSERT_EQ(m_pManager->GetTemplateCount(), 1);
    // The next area's first model finds it built.
    CModel* pAgain = Create();
    EXPECT_EQ(pAgain->GetTemplate(), aKept[0]);
    pAgain->Destroy();
    aKept[0]->Release();
    EXPECT_EQ(m_pManager->GetTemplateCount(), 0);
}

TEST_F(ModelManager, LimitsOfATemplate)
{
    WriteEntry("nodes150.geo", MakeTwoBoneMeshEntry(148));
    WriteEntry("nodes151.geo", MakeTwoBoneMeshEntry(149));
    struct SCase
    {
        const char* pszName;
        void (*pfnChange)(SModelVariant&);
        bool bBuilt;
    };
    const SCase aCases[] = {
        {"Sets20", [](SModelVariant& v) { v.m_aMeshSets.resize(20, v.m_aMeshSets[0]); }, true},
        {"Sets21", [](SModelVariant& v) { v.m_aMeshSets.resize(21, v.m_aMeshSets[0]); }, false},
        {"Levels5",
         [](SModelVariant& v) { v.m_aMeshSets[0].m_aLevels.resize(5, v.m_aMeshSets[0].m_aLevels[0]); }, true},
        {"Levels6",
         [](SModelVariant& v) { v.m_aMeshSets[0].m_aLevels.resize(6, v.m_aMeshSets[0].m_aLevels[0]); },
         false},
        {"Animations40", [](SModelVariant& v) { v.m_aAnimations.resize(40, v.m_aAnimations[0]); }, true},
        {"Animations41", [](SModelVariant& v) { v.m_aAnimations.resize(41, v.m_aAnimations[0]); }, false},
        {"Nodes150", [](SModelVariant& v) { v.m_aMeshSets[0].m_aLevels[0].m_strMesh = "nodes150.geo"; },
         true},
        {"Nodes151", [](SModelVariant& v) { v.m_aMeshSets[0].m_aLevels[0].m_strMesh = "nodes151.geo"; },
         false},
        {"NoMeshSet", [](SModelVariant& v) { v.m_aMeshSets.clear(); }, false},
        {"MissingMesh", [](SModelVariant& v) { v.m_aMeshSets[0].m_aLevels[0].m_strMesh = "nothing.geo"; },
         false},
        {"MissingFirstClip", [](SModelVariant& v) { v.m_aAnimations[0].m_strClip = "nothing.anm"; }, false},
    };
    std::vector<SModelDescription> aDescriptions(std::size(aCases), m_Description);
    for (size_t i = 0; i < std::size(aCases); ++i)
    {
        SModelDescription& description = aDescriptions[i];
        description.m_strName = aCases[i].pszName;
        aCases[i].pfnChange(description.m_aVariants[0]);
        CModel* pModel = m_pManager->CreateModel(&description, &description.m_aVariants[0], &m_Owner);
        EXPECT_EQ(pModel != nullptr, aCases[i].bBuilt) << aCases[i].pszName;
        if (pModel != nullptr)
            pModel->Destroy();
        // A failed build leaves nothing behind.
        EXPECT_EQ(m_pManager->GetTemplateCount(), 0) << aCases[i].pszName;
        EXPECT_EQ(m_pManager->GetMeshCount(), 0) << aCases[i].pszName;
    }
}

TEST_F(ModelManager, AMissingClipIsReplacedByTheFirstAnimationsClip)
{
    Variant().m_aAnimations[1].m_strClip = "nothing.anm";
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    const CModelTemplate* pTemplate = pModel->GetTemplate();
    EXPECT_EQ(pTemplate->GetSlot(1).m_pClip, pTemplate->GetSlot(0).m_pClip);
    EXPECT_EQ(pTemplate->GetAnimationCount(), 6);
    pModel->Destroy();
}

// Every unit of a model asks for its entries again: a damaged one is named once, with its reason.
TEST_F(ModelManager, ADamagedEntryIsReportedOncePerName)
{
    WriteEntry("damaged_mesh.geo", std::string(12, 'x'));
    WriteEntry("damaged_clip.anm", std::string(12, 'x'));
    testing::internal::CaptureStderr();
    // A mesh that fails fails the model, which is asked for again with each unit.
    Variant().m_aMeshSets[0].m_aLevels[0].m_strMesh = "Damaged_Mesh.geo";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Create(), nullptr);
    // A clip that fails is replaced; each of three variants (three templates) asks for it.
    Variant().m_aMeshSets[0].m_aLevels[0].m_strMesh = "twobone.geo";
    Variant().m_aAnimations[1].m_strClip = "damaged_clip.anm";
    const SModelVariant variant = Variant();
    m_Description.m_aVariants.resize(3, variant);
    for (int i = 0; i < 3; ++i)
    {
        CModel* pModel = m_pManager->CreateModel(&m_Description, &Variant(i), &m_Owner);
        ASSERT_NE(pModel, nullptr);
        pModel->Destroy();
    }
    const std::string sOutput = testing::internal::GetCapturedStderr();
    auto count = [&](const std::string& sNeedle)
    {
        size_t n = 0;
        for (size_t at = sOutput.find(sNeedle); at != std::string::npos; at = sOutput.find(sNeedle, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Geometry entry \"damaged_mesh.geo\" refused: "), 1u) << sOutput;
    EXPECT_EQ(count("Geometry entry \"damaged_clip.anm\" refused: "), 1u) << sOutput;
}

TEST_F(ModelManager, PoolsMoveInstancesButHoldersStayValid)
{
    std::vector<CTestModelOwner> aOwners(8);
    std::vector<SHolder> aHolders;
    // Holder i: owner i, opacity and walk time 0.1 x i.
    auto create = [&](size_t i)
    {
        CModel* pModel = Create(&aOwners[i]);
        EXPECT_NE(pModel, nullptr);
        pModel->SetOpacity(0.1f * float(i));
        pModel->SetTeamTextures(("team" + std::to_string(i) + ".tga").c_str(), "blue.tga");
        pModel->PlayAnimation(taWALK, 0.1f * float(i), 1.0f, CModel::pfLOOP);
        pModel->SetAnimationWeight(taWALK, 1.0f);
        aHolders.push_back(Hold(pModel));
        return aHolders.back().m_nSlot;
    };
    for (size_t i = 0; i < 5; ++i)
        create(i);
    CModelTemplate* pTemplate = aHolders[0].m_pTemplate;
    // At the allocation step of 1 the pool grows by half its size, one slot at least, and every
    // growth moves everything before it: 1, 2, 3, 4, then 6 slots.
    EXPECT_EQ(pTemplate->GetSlotCount(), 6);
    auto checkAll = [&]
    {
        for (size_t i = 0; i < aHolders.size(); ++i)
        {
            if (aHolders[i].m_pTemplate == nullptr)
                continue;
            CModel* pModel = aHolders[i].Get();
            ASSERT_NE(pModel, nullptr);
            EXPECT_EQ(pModel->GetOwner(), &aOwners[i]);
            EXPECT_FLOAT_EQ(pModel->GetOpacity(), 0.1f * float(i));
            EXPECT_NEAR(pModel->GetAnimationTime(taWALK), 0.1f * float(i), 1e-6f);
            // The pose is computed from the moved records.
            pModel->GetNodeMatrix(1);
            EXPECT_EQ(pModel->GetNodeState(0).m_afWeight[0], 1.0f);
        }
    };
    checkAll();

    // Freed slots are reused last first.
    aHolders[1].Get()->Destroy();
    aHolders[3].Get()->Destroy();
    aHolders[1].m_pTemplate = aHolders[3].m_pTemplate = nullptr;
    EXPECT_EQ(pTemplate->GetLiveInstanceCount(), 3);
    EXPECT_EQ(create(5), 3);

    // While a saved game loads the pool grows 500 slots at a time, lowest first.
    m_pManager->SetInstanceAllocationStep(500);
    EXPECT_EQ(create(6), 1);
    EXPECT_EQ(create(7), 5);
    EXPECT_EQ(pTemplate->GetSlotCount(), 6);
    CModel* pNext = Create();
    EXPECT_EQ(pTemplate->GetInstanceIndex(pNext), 6);
    EXPECT_EQ(pTemplate->GetSlotCount(), 506);
    pNext->Destroy();
    checkAll();

    // Back to the allocation step of 1: the pool shrinks to its highest live slot.
    m_pManager->SetInstanceAllocationStep(1);
    EXPECT_EQ(pTemplate->GetSlotCount(), 6);
    EXPECT_EQ(pTemplate->GetLiveInstanceCount(), 6);
    checkAll();

    // With the template held elsewhere and no instance left, the block goes altogether.
    CDynArray<CModelTemplate*> aKept(4);
    m_pManager->AddRefAllTemplates(aKept);
    for (SHolder& holder : aHolders)
        if (holder.m_pTemplate != nullptr)
            holder.Get()->Destroy();
    m_pManager->SetInstanceAllocationStep(1);
    EXPECT_EQ(pTemplate->GetSlotCount(), 0);
    EXPECT_EQ(pTemplate->GetInstance(0), nullptr);
    CModel* pFresh = Create();
    EXPECT_EQ(pTemplate->GetInstanceIndex(pFresh), 0);
    pFresh->Destroy();
    aKept[0]->Release();
}

// Many instances of one template, as a script that makes thousands of one unit: each is moved a
// few times in all, never once for every instance made after it, and the slots are numbered in
// the order the instances were made, as a growth by one slot gave them.
TEST_F(ModelManager, ManyInstancesOfOneTemplateAreMovedAFewTimesOnly)
{
    constexpr int COUNT = 2000;
    std::vector<SHolder> aHolders;
    aHolders.push_back(Hold(Create()));
    const CModel* pFirst = aHolders[0].Get();
    int nMoves = 0;
    for (int i = 1; i < COUNT; ++i)
    {
        CModel* pModel = Create();
        ASSERT_NE(pModel, nullptr);
        aHolders.push_back(Hold(pModel));
        EXPECT_EQ(aHolders.back().m_nSlot, i);
        if (aHolders[0].Get() != pFirst)
        {
            ++nMoves;
            pFirst = aHolders[0].Get();
        }
    }
    // Growing by half the pool: about log1.5(COUNT) growths.
    EXPECT_LE(nMoves, 20);
    CModelTemplate* pTemplate = aHolders[0].m_pTemplate;
    EXPECT_EQ(pTemplate->GetLiveInstanceCount(), COUNT);
    EXPECT_LE(pTemplate->GetSlotCount(), COUNT + COUNT / 2);
    // A freed slot is taken again before the unused ones above the last instance.
    aHolders[7].Get()->Destroy();
    EXPECT_EQ(Hold(Create()).m_nSlot, 7);
    EXPECT_EQ(Hold(Create()).m_nSlot, COUNT);
    // Back at the step of 1 the pool shrinks to its highest live slot.
    m_pManager->SetInstanceAllocationStep(1);
    EXPECT_EQ(pTemplate->GetSlotCount(), COUNT + 1);
    for (int i = 0; i <= COUNT; ++i)
        pTemplate->GetInstance(i)->Destroy();
}

// An owner that numbers its one model, as an entity does: it holds (template, slot) and follows
// its instance when the pool is laid out again.
class CSlotOwner : public CTestModelOwner
{
public:
    int GetOwnerModelIndex(const CModel* pModel) const override
    {
        return m_Holder.m_pTemplate != nullptr && m_Holder.Get() == pModel ? 0 : -1;
    }
    void SetOwnerModelSlot(int nIndex, int nSlot) override
    {
        if (nIndex == 0)
            m_Holder.m_nSlot = nSlot;
    }
    SHolder m_Holder = {nullptr, -1};
};

TEST_F(ModelManager, OrderedPoolsPutTheListedInstancesFirstAndTheirOwnersFollow)
{
    std::vector<CSlotOwner> aOwners(6);
    for (size_t i = 0; i < aOwners.size(); ++i)
    {
        CModel* pModel = Create(&aOwners[i]);
        ASSERT_NE(pModel, nullptr);
        pModel->SetOpacity(0.1f * float(i));
        pModel->PlayAnimation(taWALK, 0.1f * float(i), 1.0f, CModel::pfLOOP);
        aOwners[i].m_Holder = Hold(pModel);
    }
    CModelTemplate* pTemplate = aOwners[0].m_Holder.m_pTemplate;
    aOwners[2].m_Holder.Get()->Destroy();
    aOwners[2].m_Holder.m_pTemplate = nullptr;
    auto slots = [&]
    {
        std::vector<int> anSlots;
        for (const CSlotOwner& owner : aOwners)
            anSlots.push_back(owner.m_Holder.m_pTemplate != nullptr ? owner.m_Holder.m_nSlot : -1);
        return anSlots;
    };
    ASSERT_EQ(slots(), (std::vector<int>{0, 1, -1, 3, 4, 5}));

    // Refused, with nothing moved: a free slot, a slot twice, one outside the pool, and an owner
    // that cannot say which of its models an instance is.
    for (const std::vector<int32_t>& anBad : {std::vector<int32_t>{5, 2}, std::vector<int32_t>{5, 0, 5},
                                              std::vector<int32_t>{6}, std::vector<int32_t>{-1}})
        EXPECT_FALSE(pTemplate->OrderInstances(anBad));
    CTestModelOwner plain;
    CModel* pPlain = Create(&plain);
    ASSERT_NE(pPlain, nullptr);
    const SHolder plainHolder = Hold(pPlain);
    EXPECT_EQ(plainHolder.m_nSlot, 2);
    EXPECT_FALSE(pTemplate->OrderInstances({5, 0}));
    plainHolder.Get()->Destroy();
    EXPECT_EQ(slots(), (std::vector<int>{0, 1, -1, 3, 4, 5}));

    // Listed first in the list's order, the other live ones after them in slot order, the free
    // slot last; each instance keeps its state and its owner.
    EXPECT_TRUE(pTemplate->OrderInstances({5, 0, 3}));
    EXPECT_EQ(slots(), (std::vector<int>{1, 3, -1, 2, 4, 0}));
    for (size_t i = 0; i < aOwners.size(); ++i)
    {
        if (aOwners[i].m_Holder.m_pTemplate == nullptr)
            continue;
        CModel* pModel = aOwners[i].m_Holder.Get();
        EXPECT_EQ(pModel->GetOwner(), &aOwners[i]);
        EXPECT_FLOAT_EQ(pModel->GetOpacity(), 0.1f * float(i));
        EXPECT_NEAR(pModel->GetAnimationTime(taWALK), 0.1f * float(i), 1e-6f);
    }
    EXPECT_EQ(pTemplate->GetSlotCount(), 6);
    CModel* pNext = Create();
    EXPECT_EQ(pTemplate->GetInstanceIndex(pNext), 5);
    pNext->Destroy();

    // Through the manager, by instance.
    CDynArray<CModel*> aModels(1);
    aModels.Add(aOwners[1].m_Holder.Get());
    EXPECT_TRUE(m_pManager->OrderInstances(aModels));
    EXPECT_EQ(slots(), (std::vector<int>{2, 0, -1, 3, 4, 1}));
    for (CSlotOwner& owner : aOwners)
        if (owner.m_Holder.m_pTemplate != nullptr)
            owner.m_Holder.Get()->Destroy();
}

TEST_F(ModelManager, LargePoolsAreNeverCompacted)
{
    m_pManager->SetInstanceAllocationStep(CModelTemplate::NO_COMPACT_SLOTS);
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    CModelTemplate* pTemplate = pModel->GetTemplate();
    CDynArray<CModelTemplate*> aKept(4);
    m_pManager->AddRefAllTemplates(aKept);
    pModel->Destroy();
    m_pManager->SetInstanceAllocationStep(1);
    EXPECT_EQ(pTemplate->GetSlotCount(), CModelTemplate::NO_COMPACT_SLOTS);
    aKept[0]->Release();
}

TEST_F(ModelManager, TeardownDestroysLiveInstancesBeforeTheirTemplates)
{
    for (int i = 0; i < 3; ++i)
    {
        CModel* pModel = Create();
        ASSERT_NE(pModel, nullptr);
        pModel->SetTeamTextures("red.tga", "blue.tga");
        pModel->PlayAnimation(taEVENTS, 0.0f, 1.0f, CModel::pfLOOP);
        pModel->GetTemplate()->AddAnimationEvent(4, taEVENTS, 0.5f);
    }
    CDynArray<CModelTemplate*> aKept(4);
    m_pManager->AddRefAllTemplates(aKept);
    // Under the sanitizers: nothing leaks, nothing is freed twice, nothing freed is read.
    delete m_pManager;
    m_pManager = nullptr;
    m_App.m_pApp->m_pModelManager = nullptr;
}

TEST(BufferAllocator, ServesFirstFitAndMergesFreedNeighbours)
{
    const int nCapacity = CBufferAllocator::CAPACITY;
    CBufferAllocator allocator;
    EXPECT_EQ(allocator.Alloc(10), 0);
    EXPECT_EQ(allocator.Alloc(10), 10);
    EXPECT_EQ(allocator.Alloc(10), 20);
    EXPECT_FALSE(allocator.Free(10, 10));
    EXPECT_EQ(allocator.GetFreeRangeCount(), 2);
    // First fit in list order: the freed hole went to the end, so the tail serves first.
    EXPECT_EQ(allocator.Alloc(5), 30);
    EXPECT_EQ(allocator.Alloc(nCapacity - 35), 35); // the tail exactly: it leaves the list
    EXPECT_EQ(allocator.Alloc(10), 10);
    EXPECT_EQ(allocator.GetFreeRangeCount(), 0);
    EXPECT_EQ(allocator.Alloc(1), -1);

    EXPECT_FALSE(allocator.Free(10, 10));
    EXPECT_FALSE(allocator.Free(0, 10)); // joins [10, 20)
    EXPECT_FALSE(allocator.Free(30, 5));
    EXPECT_FALSE(allocator.Free(35, nCapacity - 35)); // joins [30, 35)
    EXPECT_EQ(allocator.GetFreeRangeCount(), 2);
    EXPECT_TRUE(allocator.Free(20, 10)); // joins both sides: wholly free again
    EXPECT_EQ(allocator.GetFreeRangeCount(), 1);
    EXPECT_EQ(allocator.Alloc(nCapacity), 0);
    EXPECT_EQ(allocator.Alloc(1), -1);
    EXPECT_EQ(allocator.Alloc(0), -1);
    EXPECT_EQ(allocator.Alloc(nCapacity + 1), -1);
}

class ModelBuffers : public CModelFixture
{
protected:
    ModelBuffers() { m_pWrapper = m_App.CreateWrapper(); }
    D3DWrapper* m_pWrapper;
};

TEST_F(ModelBuffers, SharedBuffersFillAndEmpty)
{
    ASSERT_NE(m_pWrapper->m_pDevice, nullptr);
    const int nBuffers = m_pWrapper->m_nDeviceBuffers;
    int nAllocator = -1, nFirst = -1;
    EXPECT_NE(m_pManager->AllocVertices(CModelManager::BUFFER_ENTRIES, nAllocator, nFirst), nullptr);
    EXPECT_EQ(nAllocator, 0);
    EXPECT_EQ(nFirst, 0);
    // A full allocator: the next request opens a second one.
    EXPECT_NE(m_pManager->AllocVertices(1, nAllocator, nFirst), nullptr);
    EXPECT_EQ(nAllocator, 1);
    EXPECT_EQ(m_pWrapper->m_nDeviceBuffers, nBuffers + 2);

    // Returned one frame late; the whole capacity free again releases the buffer.
    m_pManager->QueueVertexFree(0, 0, CModelManager::BUFFER_ENTRIES);
    EXPECT_NE(m_pManager->GetVertexBuffer(0), nullptr);
    m_pManager->UpdateSkyLights(0.0);
    EXPECT_EQ(m_pManager->GetVertexBuffer(0), nullptr);
    EXPECT_EQ(m_pWrapper->m_nDeviceBuffers, nBuffers + 1);
    EXPECT_TRUE(m_pManager->GetVertexAllocator(0)->IsWhollyFree());
    // The allocator stays and makes a new buffer on its next use.
    EXPECT_NE(m_pManager->AllocVertices(100, nAllocator, nFirst), nullptr);
    EXPECT_EQ(nAllocator, 0);
    EXPECT_EQ(m_pManager->GetVertexAllocatorCount(), 2);

    // More than one buffer holds cannot be served.
    EXPECT_EQ(m_pManager->AllocIndices(CModelManager::BUFFER_ENTRIES + 1, nAllocator, nFirst), nullptr);
    EXPECT_EQ(nAllocator, -1);
    EXPECT_NE(m_pManager->AllocIndices(CModelManager::BUFFER_ENTRIES, nAllocator, nFirst), nullptr);
}

TEST_F(ModelBuffers, MeshesTakeAndGiveBackTheirRanges)
{
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    const CModelMesh* pMesh = pModel->GetTemplate()->GetSkeletonMesh();
    ASSERT_TRUE(pMesh->IsUploaded());
    EXPECT_NE(m_pManager->GetVertexBuffer(pMesh->GetVertexBufferIndex()), nullptr);
    EXPECT_NE(m_pManager->GetIndexBuffer(pMesh->GetIndexBufferIndex()), nullptr);
    pModel->Destroy();
    // Queued draws may still read the mesh's ranges in this frame.
    EXPECT_NE(m_pManager->GetVertexBuffer(0), nullptr);
    m_pManager->UpdateSkyLights(0.0);
    EXPECT_EQ(m_pManager->GetVertexBuffer(0), nullptr);
    EXPECT_EQ(m_pManager->GetIndexBuffer(0), nullptr);
}

class CFakeSky : public CSkyLightSource
{
public:
    void GetCelestialLight(int nBody, float fHour, CVector3& vDirection, uint32_t& dwColor) const override
    {
        m_fHour = fHour;
        vDirection = m_avDirection[nBody];
        dwColor = m_adwColor[nBody];
    }
    CVector3 m_avDirection[3];
    uint32_t m_adwColor[3] = {};
    mutable float m_fHour = -1.0f;
};

TEST_F(ModelManager, SkyLightsFollowTheBodiesAboveTheHorizon)
{
    CFakeSky sky;
    sky.m_avDirection[0] = CVector3(0, 0, 1);
    sky.m_adwColor[0] = 0xFFFFFF;
    sky.m_avDirection[1] = CVector3(0.98f, 0, 0.2f);
    sky.m_adwColor[1] = 0xFFFFFF;
    sky.m_avDirection[2] = CVector3(0.8f, 0, 0.6f);
    sky.m_adwColor[2] = 0xFF0000;
    m_pManager->SetSkyLightSource(&sky);
    m_pManager->UpdateSkyLights(25.5 * 3600.0); // 1:30 on the second day
    EXPECT_FLOAT_EQ(sky.m_fHour, 1.5f);

    const SSkyLight& sun = m_pManager->GetSkyLight(0);
    EXPECT_TRUE(sun.m_bEnabled);
    EXPECT_FLOAT_EQ(sun.m_fElevationFactor, 1.0f);
    EXPECT_FLOAT_EQ(sun.m_fIntensity, 1.0f);
    EXPECT_EQ(sun.m_vDirection, CVector3(0, 0, -1));
    EXPECT_FALSE(m_pManager->GetSkyLight(1).m_bEnabled); // at 0.2 exactly
    const SSkyLight& selena = m_pManager->GetSkyLight(2);
    EXPECT_TRUE(selena.m_bEnabled);
    EXPECT_NEAR(selena.m_fElevationFactor, 0.5f, 1e-6f);
    EXPECT_NEAR(selena.m_fIntensity, 0.15f, 1e-6f);

    sky.m_adwColor[0] = 0;
    m_pManager->UpdateSkyLights(12 * 3600.0);
    EXPECT_FALSE(m_pManager->GetSkyLight(0).m_bEnabled);
    m_pManager->SetSkyLightSource(nullptr);
    m_pManager->UpdateSkyLights(12 * 3600.0);
    EXPECT_FALSE(m_pManager->GetSkyLight(2).m_bEnabled);
}

std::string ReadAll(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(ModelManager, AnimationBoxesComeFromTheBoundsFileWhileItMatches)
{
    const int32_t nMeshSize = int32_t(ReadAll(m_Geometry / "twobone.geo").size());
    const int32_t nWalkSize = int32_t(ReadAll(m_Geometry / "walk.anm").size());
    const int32_t nBendSize = int32_t(ReadAll(m_Geometry / "bend.anm").size());
    std::vector<uint8_t> file;
    GeometryFormat::AppendU32(file, 2);
    const float afBox[6] = {-5, -5, -5, 5, 5, 5};
    GeometryFormat::AppendBoundsRecord(file, "twobone.geo", "walk.anm", nMeshSize, nWalkSize, afBox);
    GeometryFormat::AppendBoundsRecord(file, "twobone.geo", "bend.anm", nMeshSize + 1, nBendSize, afBox);
    const std::string sBounds(reinterpret_cast<const char*>(file.data()), file.size());
    WriteEntry("Bounds.bin", sBounds);
    m_pManager->ReadBoundsFile((m_Geometry / "Bounds.bin").c_str());
    ASSERT_EQ(m_pManager->GetBoundsRecordCount(), 2);

    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    const CModelTemplate* pTemplate = pModel->GetTemplate();
    const SBoundingBox& walk = pTemplate->GetAnimationBox(0, pTemplate->FindSlot(taWALK));
    EXPECT_EQ(walk.m_vMin, CVector3(-5, -5, -5));
    EXPECT_EQ(walk.m_vMax, CVector3(5, 5, 5));
    // A stale record is computed again from ten poses: the bend swings the top over to x = 1.
    const SBoundingBox& bend = pTemplate->GetAnimationBox(0, pTemplate->FindSlot(taBEND));
    EXPECT_NEAR(bend.m_vMin.x, -0.5f, 1e-5f);
    EXPECT_NEAR(bend.m_vMax.x, 1.0f, 1e-5f);
    EXPECT_NEAR(bend.m_vMax.y, 0.5f, 1e-5f);
    EXPECT_NEAR(bend.m_vMax.z, 2.0f, 1e-5f);
    const SBoundingBox& idle = pTemplate->GetAnimationBox(0, pTemplate->FindSlot(taIDLE));
    EXPECT_NEAR(idle.m_vMin.x, -0.5f, 1e-5f);
    EXPECT_NEAR(idle.m_vMax.x, 0.5f, 1e-5f);
    EXPECT_NEAR(idle.m_vMin.z, 0.0f, 1e-5f);
    // Replaced in memory (one record per mesh and clip), the file left as it was.
    EXPECT_EQ(m_pManager->GetBoundsRecordCount(), 6);
    EXPECT_EQ(ReadAll(m_Geometry / "Bounds.bin"), sBounds);
    // The posing left the instance as it was made.
    for (uint32_t nId = taWALK; nId <= taEVENTS; ++nId)
    {
        EXPECT_EQ(pModel->GetAnimationWeight(nId), 0.0f);
        EXPECT_EQ(pModel->GetAnimationTime(nId), 0.0f);
    }
    pModel->Destroy();
}

TEST_F(ModelManager, ModelsWithoutWeightedAnimationsReportTheirHeaderBox)
{
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    pModel->m_fScale = 2.0f;
    SBoundingBox box;
    pModel->ComputeBoundingBox(box);
    // Centre (0, 0, 1), half extents (0.5, 0.5, 1), doubled about the centre.
    EXPECT_EQ(box.m_vMin, CVector3(-1, -1, -1));
    EXPECT_EQ(box.m_vMax, CVector3(1, 1, 3));
    // A held pose gives the exact box of the skinned vertices.
    pModel->SetAnimationTime(taBEND, 1.5f);
    pModel->SetAnimationWeight(taBEND, 1.0f);
    pModel->ComputeBoundingBox(box);
    EXPECT_NE(pModel->GetFlags() & CModel::mfEXACT_BOUNDS, 0u);
    EXPECT_NEAR(box.m_vMax.x, 1.0f, 1e-5f);
    EXPECT_NEAR(box.m_vMax.z, 1.0f, 1e-5f); // the top is bent down to z = 1; the middle vertex too
    pModel->Destroy();
}

// The exact box of a held pose is kept while the model moves on, so it must not depend on where
// the model stood when it was made: one made far out in the world, where a point keeps fewer low
// bits, is the box a model made there afresh gets (as after reading a saved game).
TEST_F(ModelManager, AHeldPosesExactBoxIsTheSameWhereverItWasMade)
{
    CTestModelOwner owner;
    const CVector3 vNear(12.5f, 7.25f, 0.25f);
    // The box of the pose held at a place; with bMoveFar the box is made near and the model then
    // moves far before it is asked again.
    auto box = [&](const CVector3& vFar, bool bMoveFar)
    {
        owner.m_vPosition = bMoveFar ? vNear : vFar;
        CModel* pModel = Create(&owner);
        SBoundingBox out;
        if (pModel == nullptr)
            return out;
        pModel->SetAnimationTime(taBEND, 1.3f);
        pModel->SetAnimationWeight(taBEND, 1.0f);
        pModel->UpdateRootFromOwner();
        pModel->ComputeBoundingBox(out);
        EXPECT_NE(pModel->GetFlags() & CModel::mfEXACT_BOUNDS, 0u);
        if (bMoveFar)
        {
            owner.m_vPosition = vFar;
            pModel->UpdateRootFromOwner();
            pModel->ComputeBoundingBox(out);
        }
        pModel->Destroy();
        return out;
    };
    for (const float fHeading : {0.00118444685f, 0.61f, 2.3f})
        for (const CVector3& vFar :
             {CVector3(764.984314f, 462.139709f, 0.25f), CVector3(1500.3f, 2047.9f, 31.7f)})
        {
            SCOPED_TRACE(fHeading);
            owner.m_mRotation.SetRow(0, CVector3(std::cos(fHeading), std::sin(fHeading), 0.0f));
            owner.m_mRotation.SetRow(1, CVector3(-std::sin(fHeading), std::cos(fHeading), 0.0f));
            const SBoundingBox moved = box(vFar, true), fresh = box(vFar, false);
            EXPECT_EQ(moved.m_vMin, fresh.m_vMin);
            EXPECT_EQ(moved.m_vMax, fresh.m_vMax);
        }
}

TEST_F(ModelManager, ATransitionWaitingOnAStoppedSlotKeepsTheBoxOfTheAnimations)
{
    // A held pose gives the exact box; a transition queued on a slot that neither plays nor weighs
    // anything makes the pose one that moves, also after updates that let settled slots go.
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    pModel->SetAnimationTime(taBEND, 1.5f);
    pModel->SetAnimationWeight(taBEND, 1.0f);
    pModel->Update(0.1f, 0.1f, nullptr);
    SBoundingBox box;
    pModel->ComputeBoundingBox(box);
    EXPECT_NE(pModel->GetFlags() & CModel::mfEXACT_BOUNDS, 0u);
    ASSERT_TRUE(
        pModel->SetQueuedTransition(taWALK, {CModel::pfLOOP, taWALK, taIDLE, 0.5f, 0.2f, 0.0f, 1.0f}));
    for (int i = 0; i < 3; ++i)
    {
        pModel->ComputeBoundingBox(box);
        EXPECT_EQ(pModel->GetFlags() & CModel::mfEXACT_BOUNDS, 0u) << "after " << i << " updates";
        pModel->Update(0.1f, 0.1f, nullptr);
    }
    pModel->Destroy();
}

TEST_F(ModelManager, VideoQualityScalesTheLevelDistancesAndTheAlphaDistance)
{
    m_App.Settings().SetFloat("Graphics/Models/LODMultiplier", 1.5f);
    m_App.Settings().SetFloat("Graphics/Models/AlphaDistance", 30.0f);
    struct SCase
    {
        int m_nQuality;
        float m_fMultiplier;
        float m_fAlphaDistance;
    };
    // An unknown quality leaves the multiplier as it was (1 after construction).
    const SCase aCases[] = {{7, 1.0f, 30.0f}, {0, 0.75f, 0.0f}, {1, 1.5f, 30.0f}, {2, 3.0f, 300.0f}};
    for (const SCase& c : aCases)
    {
        m_App.Settings().SetInt("Options/Video/Quality", c.m_nQuality);
        m_pManager->ReadSettings();
        EXPECT_FLOAT_EQ(m_pManager->m_fLodMultiplier, c.m_fMultiplier) << "quality " << c.m_nQuality;
        EXPECT_FLOAT_EQ(m_pManager->m_fAlphaDistance, c.m_fAlphaDistance) << "quality " << c.m_nQuality;
    }
}

TEST_F(ModelBuffers, StartUpReadsTheSettingsChecksTheDeviceAndOpensTheSampleData)
{
    CSettings& settings = m_App.Settings();
    settings.SetFloat("Graphics/Models/LODBlendTime", 0.25f);
    settings.SetBool("Graphics/Models/BumpMapping", true);
    settings.SetBool("Debug/EnvironmentMapping", true);
    // A feature the device lacks is switched off whatever the settings say.
    struct SCase
    {
        bool m_bDotProduct3;
        bool m_bCubeMaps;
    };
    const D3DCAPS9 caps = m_pWrapper->m_Caps;
    for (const SCase& c : {SCase{true, true}, SCase{false, true}, SCase{true, false}})
    {
        m_pWrapper->m_Caps.TextureOpCaps = c.m_bDotProduct3 ? caps.TextureOpCaps | D3DTEXOPCAPS_DOTPRODUCT3
                                                            : caps.TextureOpCaps & ~D3DTEXOPCAPS_DOTPRODUCT3;
        m_pWrapper->m_Caps.TextureCaps = c.m_bCubeMaps ? caps.TextureCaps | D3DPTEXTURECAPS_CUBEMAP
                                                       : caps.TextureCaps & ~D3DPTEXTURECAPS_CUBEMAP;
        CModelManager manager;
        EXPECT_TRUE(manager.m_bSortAlpha); // until the settings are read
        manager.Init();
        EXPECT_EQ(manager.m_bBumpMapping, c.m_bDotProduct3);
        EXPECT_EQ(manager.m_bEnvironmentMapping, c.m_bCubeMaps);
        EXPECT_FLOAT_EQ(manager.GetLodBlendRate(), 4.0f);
        EXPECT_FALSE(manager.m_bSortAlpha);
        EXPECT_TRUE(manager.m_bDrawModels);
    }
    m_pWrapper->m_Caps = caps;

    // The application's manager: the sample geometry pack and its bounds file, and the programs.
    m_pManager->Init();
    EXPECT_EQ(m_pManager->GetBoundsRecordCount(), 1);
    CModelMesh* pBox = m_pManager->GetMesh("Data\\Geometry\\Models\\Box.geo", false);
    ASSERT_NE(pBox, nullptr);
    pBox->Release();
    EXPECT_NE(m_pManager->GetDrawQueue()->GetShaderPair(CModelDrawQueue::spSKINNED).m_pShader, nullptr);
    EXPECT_NE(m_pManager->GetDrawQueue()->GetShaderPair(CModelDrawQueue::spSILHOUETTE).m_pDeclaration,
              nullptr);
}

TEST_F(ModelManager, LevelDistancesComeFromTheDescriptionOrFromTheMeshSize)
{
    std::vector<SLevelDescription>& aLevels = Variant().m_aMeshSets[0].m_aLevels;
    aLevels.resize(3, aLevels[0]);
    aLevels[0].m_fDistance = 10.0f;
    aLevels[2].m_fDistance = 30.0f; // the middle level gives none
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    const SLevelOfDetail* pLevels = pModel->GetTemplate()->GetLevels(0);
    EXPECT_EQ(pLevels[0].m_fDistance, 10.0f);
    EXPECT_EQ(pLevels[0].m_fDistanceSquared, 100.0f);
    EXPECT_EQ(pLevels[1].m_fDistance, 1e10f);
    EXPECT_EQ(pLevels[2].m_fDistanceSquared, 900.0f);
    pModel->Destroy();

    // From the size: multiplier x radius of the set's first mesh (1.5) x (level + 1) / levels.
    m_pManager->m_bLodDistanceFromSize = true;
    m_pManager->m_fLodDistanceFromSizeMultiplier = 4.0f;
    pModel = Create();
    ASSERT_NE(pModel, nullptr);
    pLevels = pModel->GetTemplate()->GetLevels(0);
    EXPECT_FLOAT_EQ(pLevels[0].m_fDistance, 2.0f);
    EXPECT_FLOAT_EQ(pLevels[1].m_fDistance, 4.0f);
    EXPECT_FLOAT_EQ(pLevels[2].m_fDistance, 6.0f);
    EXPECT_FLOAT_EQ(pLevels[2].m_fDistanceSquared, 36.0f);
    pModel->Destroy();
}

TEST_F(ModelManager, ATweeningLevelDrawsAPrivateCopyOfItsBaseMesh)
{
    WriteEntry("first.geo", MakeTwoBoneMeshEntry());
    WriteEntry("second.geo", MakeTwoBoneMeshEntry());
    SLevelDescription& level = Variant().m_aMeshSets[0].m_aLevels[0];
    level.m_bTweening = true;
    level.m_strBaseMesh = "TwoBone.geo";
    STweenParameter& parameter = level.m_aTweens.emplace_back();
    parameter.m_nId = 5;
    parameter.m_strFirstMesh = "First.geo";
    parameter.m_strSecondMesh = "second.geo";
    // Bone names are matched exactly, each in turn.
    parameter.m_aBoneNames = {"Weapon", "weapon", "Bip01"};
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    const SLevelOfDetail& built = pModel->GetTemplate()->GetLevels(0)[0];
    ASSERT_NE(built.m_pTweens, nullptr);
    ASSERT_EQ(built.m_pTweens->m_aTweens.size(), 1u);
    const SMeshTween& tween = built.m_pTweens->m_aTweens[0];
    EXPECT_EQ(tween.m_nParameterId, 5);
    EXPECT_EQ(tween.m_anNodes, (std::vector<int>{1, 0}));
    EXPECT_EQ(tween.m_nState, 0);
    // The base and the two tween meshes are shared; the level's own mesh is not in the table.
    EXPECT_EQ(m_pManager->GetMeshCount(), 3);
    CModelMesh* pBase = m_pManager->GetMesh("twobone.geo", false);
    EXPECT_EQ(built.m_pTweens->m_pBaseMesh, pBase);
    EXPECT_NE(built.m_pMesh, pBase);
    EXPECT_EQ(built.m_pMesh->GetNodeCount(), 2);
    pBase->Release();
    pModel->Destroy();
    EXPECT_EQ(m_pManager->GetMeshCount(), 0);

    // A tween mesh that cannot be loaded: no model, nothing left behind.
    parameter.m_strSecondMesh = "nothing.geo";
    EXPECT_EQ(Create(), nullptr);
    EXPECT_EQ(m_pManager->GetTemplateCount(), 0);
    EXPECT_EQ(m_pManager->GetMeshCount(), 0);
}

TEST_F(ModelManager, SlotsTakeTheirAnimationsFlagsAndAimingDescriptions)
{
    SAnimationDescription& bend = Variant().m_aAnimations[1];
    bend.m_dwFlags = 3 | 4; // only bits 0 and 1 are the slot's
    bend.m_nExtra = 9;
    Variant().m_aAnimations[0].m_dwFlags = 1;
    Variant().m_aAnimations[0].m_nExtra = 8; // not given: bit 1 is clear
    auto controller = [](int32_t nKind, uint32_t nAnimationId)
    {
        SControllerDescription c;
        c.m_nKind = nKind;
        c.m_nAnimationId = nAnimationId;
        return c;
    };
    std::vector<SControllerDescription>& aControllers = Variant().m_aControllers;
    aControllers = {controller(SControllerDescription::ckWINDOW, taBEND),
                    controller(SControllerDescription::ckDIRECTIONAL, taBEND),
                    controller(SControllerDescription::ckWINDOW, taBEND),
                    controller(SControllerDescription::ckDIRECTIONAL, taWALK),
                    controller(SControllerDescription::ckDIRECTIONAL, taBEND)};
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    const CModelTemplate* pTemplate = pModel->GetTemplate();
    const SAnimationSlot& bendSlot = pTemplate->GetSlot(pTemplate->FindSlot(taBEND));
    EXPECT_EQ(bendSlot.m_dwFlags, 3u);
    EXPECT_EQ(bendSlot.m_nExtra, 9);
    ASSERT_EQ(bendSlot.m_aControllers.GetSize(), 2);
    EXPECT_EQ(bendSlot.m_aControllers[0], &aControllers[0]);
    EXPECT_EQ(bendSlot.m_aControllers[1], &aControllers[2]);
    EXPECT_EQ(bendSlot.m_pDirectional, &aControllers[1]);
    const SAnimationSlot& walkSlot = pTemplate->GetSlot(pTemplate->FindSlot(taWALK));
    EXPECT_EQ(walkSlot.m_dwFlags, 1u);
    EXPECT_EQ(walkSlot.m_nExtra, 0);
    EXPECT_EQ(walkSlot.m_aControllers.GetSize(), 0);
    EXPECT_EQ(walkSlot.m_pDirectional, &aControllers[3]);
    // The first description of a kind, in the variant's order.
    EXPECT_EQ(pTemplate->FindController(SControllerDescription::ckWINDOW), &aControllers[0]);
    EXPECT_EQ(pTemplate->FindController(SControllerDescription::ckDIRECTIONAL), &aControllers[1]);
    EXPECT_EQ(pTemplate->FindController(3), nullptr);
    pModel->Destroy();
}

} // namespace
