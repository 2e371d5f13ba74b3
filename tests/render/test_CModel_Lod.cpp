// Levels of detail and mesh sets of model instances, through the model manager's queue.

#include "ModelTestFixture.h"

#include "app/CAppState.h"
#include "render/CModelDrawQueue.h"
#include "render/CModelMesh.h"

namespace
{

// A state whose game clock the test moves.
class CClockState : public CAppState
{
public:
    CClockState() : CAppState(true) {}
    void Update() override {}
    void Render() override {}
};

class ModelLevels : public CModelFixture
{
protected:
    ModelLevels()
    {
        m_App.m_pApp->m_pState = &m_State;
        for (const char* pszName : {"lod0.geo", "lod1.geo", "lod2.geo"})
            WriteEntry(pszName, MakeTwoBoneMeshEntry());
        std::vector<SLevelDescription>& aLevels = Variant().m_aMeshSets[0].m_aLevels;
        aLevels.clear();
        for (int i = 0; i < 3; ++i)
        {
            SLevelDescription& level = aLevels.emplace_back();
            level.m_strMesh = ("lod" + std::to_string(i) + ".geo").c_str();
            level.m_fDistance = 10.0f * float(i + 1);
        }
        // A second mesh set: the first one's coarsest mesh alone.
        const SLevelDescription coarsest = aLevels[2];
        Variant().m_aMeshSets.emplace_back().m_aLevels.push_back(coarsest);
    }
    ~ModelLevels() override { m_App.m_pApp->m_pState = nullptr; }

    const CModelMesh* Level(CModel* pModel, int nSet, int nLevel)
    {
        return pModel->GetTemplate()->GetLevels(nSet)[nLevel].m_pMesh;
    }
    // The levels the model would be drawn with now, as the draw queue asks for them.
    void Queue(CModel* pModel, const CModelMesh*& pCurrent, float& fCurrent, const CModelMesh*& pPrevious,
               float& fPrevious)
    {
        CModelMesh* apMeshes[2] = {nullptr, nullptr};
        pModel->UpdateLod(apMeshes[0], fCurrent, apMeshes[1], fPrevious);
        pCurrent = apMeshes[0];
        pPrevious = apMeshes[1];
    }

    CClockState m_State;
};

TEST_F(ModelLevels, LevelsCrossFadeAsTheDistanceChanges)
{
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    const CModelMesh* pCurrent;
    const CModelMesh* pPrevious;
    float fCurrent, fPrevious;

    // No level is chosen before the first step, 0.1 s of game time after the last.
    Queue(pModel, pCurrent, fCurrent, pPrevious, fPrevious);
    EXPECT_EQ(pCurrent, nullptr);

    m_Owner.m_vPosition = CVector3(15, 0, 0); // between the first and the second level's distance
    m_State.SkipTime(1.0);
    Queue(pModel, pCurrent, fCurrent, pPrevious, fPrevious);
    EXPECT_EQ(pCurrent, Level(pModel, 0, 1));
    EXPECT_EQ(fCurrent, 1.0f);
    EXPECT_EQ(pPrevious, nullptr);

    // Farther: the coarsest level fades in over the first half of the blend (0.5 s), the old one
    // out over the second.
    m_Owner.m_vPosition = CVector3(25, 0, 0);
    m_State.SkipTime(0.2);
    Queue(pModel, pCurrent, fCurrent, pPrevious, fPrevious);
    EXPECT_EQ(pCurrent, Level(pModel, 0, 2));
    EXPECT_NEAR(fCurrent, 0.8f, 1e-5f);
    EXPECT_EQ(pPrevious, Level(pModel, 0, 1));
    EXPECT_EQ(fPrevious, 1.0f);
    m_State.SkipTime(0.2);
    Queue(pModel, pCurrent, fCurrent, pPrevious, fPrevious);
    EXPECT_EQ(fCurrent, 1.0f);
    EXPECT_NEAR(fPrevious, 0.4f, 1e-5f);
    m_State.SkipTime(0.2);
    Queue(pModel, pCurrent, fCurrent, pPrevious, fPrevious);
    EXPECT_EQ(pCurrent, Level(pModel, 0, 2));
    EXPECT_EQ(pPrevious, nullptr);

    // Past the last level's distance nothing is drawn once the old level has faded.
    m_Owner.m_vPosition = CVector3(31, 0, 0);
    m_State.SkipTime(1.0);
    Queue(pModel, pCurrent, fCurrent, pPrevious, fPrevious);
    EXPECT_EQ(pCurrent, nullptr);
    EXPECT_EQ(pPrevious, nullptr);
    CStr strInfo;
    pModel->FormatDebugInfo(strInfo);
    EXPECT_STREQ(strInfo.GetString(), "Dist=31.0m,LOD=4/3(10m,20m,30m),FP=1000m");

    // Near again: the manager's queue takes one entry per part of the level drawn, and nothing
    // while models are switched off.
    m_Owner.m_vPosition = CVector3(5, 0, 0);
    m_State.SkipTime(1.0);
    m_pManager->QueueModel(pModel, false);
    ASSERT_EQ(m_pManager->GetDrawQueue()->GetEntryCount(), 1);
    EXPECT_EQ(m_pManager->GetDrawQueue()->GetEntry(0).m_pMesh, Level(pModel, 0, 0));
    m_pManager->DrawQueue();
    EXPECT_EQ(m_pManager->GetDrawQueue()->GetEntryCount(), 0);
    m_pManager->m_bDrawModels = false;
    m_State.SkipTime(1.0);
    m_pManager->QueueModel(pModel, false);
    EXPECT_EQ(m_pManager->GetDrawQueue()->GetEntryCount(), 0);
    pModel->Destroy();
}

TEST_F(ModelLevels, MeshSetsSwitchAtOnceOrCrossFade)
{
    CModel* pModel = Create();
    ASSERT_NE(pModel, nullptr);
    m_Owner.m_vPosition = CVector3(5, 0, 0);
    m_State.SkipTime(1.0);
    const CModelMesh* pCurrent;
    const CModelMesh* pPrevious;
    float fCurrent, fPrevious;
    Queue(pModel, pCurrent, fCurrent, pPrevious, fPrevious);
    ASSERT_EQ(pCurrent, Level(pModel, 0, 0));

    m_Owner.m_nPlacementDirty = 0;
    EXPECT_TRUE(pModel->SetMeshSet(0, 1.0f)); // the current set: nothing
    EXPECT_EQ(m_Owner.m_nPlacementDirty, 0);
    EXPECT_TRUE(pModel->SetMeshSet(1, 0.0f));
    EXPECT_EQ(m_Owner.m_nPlacementDirty, 1);
    Queue(pModel, pCurrent, fCurrent, pPrevious, fPrevious);
    EXPECT_EQ(pCurrent, Level(pModel, 1, 0));
    EXPECT_EQ(pPrevious, nullptr);

    EXPECT_TRUE(pModel->SetMeshSet(0, 0.5f));
    EXPECT_EQ(pModel->GetMeshSet(), 0);
    EXPECT_EQ(pModel->GetMeshSetBlend(), 1.0f); // the old set still fades
    EXPECT_FALSE(pModel->SetMeshSet(2, 0.0f));
    // Both sets' first levels are different meshes, though made from the same bytes.
    EXPECT_FALSE(pModel->MeshSetsShareGeometry(0, 1));
    EXPECT_TRUE(pModel->MeshSetsShareGeometry(1, 1));
    pModel->Destroy();
}

// An owner attached to a parent unit, whose model it finds by (template, slot), and that counts the
// mesh-set messages a network host would send.
class CChildOwner : public CTestModelOwner
{
public:
    CModel* GetParentModel() const override
    {
        return m_pParentTemplate != nullptr ? m_pParentTemplate->GetInstance(m_nParentSlot) : nullptr;
    }
    void OnMeshSetChanged(int nMeshSet) override { m_anMeshSetMessages.push_back(nMeshSet); }

    CModelTemplate* m_pParentTemplate = nullptr;
    int m_nParentSlot = -1;
    std::vector<int> m_anMeshSetMessages;
};

TEST_F(ModelLevels, AChildIsHiddenWhileItsParentShowsItsCoarsestLevel)
{
    CModel* pParent = Create();
    ASSERT_NE(pParent, nullptr);
    CChildOwner child;
    child.m_pParentTemplate = pParent->GetTemplate();
    child.m_nParentSlot = pParent->GetTemplate()->GetInstanceIndex(pParent);
    CModel* pChild = Create(&child);
    ASSERT_NE(pChild, nullptr);
    pParent = child.GetParentModel(); // the pool grew and moved it
    child.m_vPosition = CVector3(5, 0, 0);
    const CModelMesh* pFinest = Level(pChild, 0, 0);

    struct SCase
    {
        float m_fParentX;
        bool m_bChildDrawn;
    };
    // Parent at its finest, middle and coarsest level, then beyond its last level.
    for (const SCase& c : {SCase{5, true}, SCase{15, true}, SCase{25, false}, SCase{35, false}})
    {
        m_Owner.m_vPosition = CVector3(c.m_fParentX, 0, 0);
        m_State.SkipTime(1.0);
        CModelMesh* apMeshes[2];
        float afOpacity[2];
        pParent->UpdateLod(apMeshes[0], afOpacity[0], apMeshes[1], afOpacity[1]);
        EXPECT_EQ(pChild->SelectLod(), c.m_bChildDrawn ? pFinest : nullptr) << "parent at " << c.m_fParentX;
    }
    // Levels of detail switched off: always the finest level, whatever the parent draws.
    m_pManager->m_bDisableLod = true;
    EXPECT_EQ(pChild->SelectLod(), pFinest);

    // A parent whose mesh set has one level draws its coarsest level as its finest: its children
    // stay, though that mesh is the coarsest of its other set.
    m_pManager->m_bDisableLod = false;
    m_Owner.m_vPosition = CVector3(5, 0, 0);
    ASSERT_TRUE(pParent->SetMeshSet(1, 0.0f));
    ASSERT_EQ(pParent->GetLod().m_pMesh, Level(pParent, 0, 2));
    EXPECT_EQ(pChild->SelectLod(), pFinest);
    pChild->Destroy();
    pParent->Destroy();
}

TEST_F(ModelLevels, OnlyARealMeshSetChangeIsAnnounced)
{
    CChildOwner owner;
    CModel* pModel = Create(&owner);
    ASSERT_NE(pModel, nullptr);
    EXPECT_TRUE(pModel->SetMeshSet(0, 0.0f));
    EXPECT_TRUE(owner.m_anMeshSetMessages.empty());
    EXPECT_EQ(owner.m_nPlacementDirty, 0);
    EXPECT_TRUE(pModel->SetMeshSet(1, 0.0f));
    EXPECT_EQ(owner.m_anMeshSetMessages, std::vector<int>{1});
    EXPECT_TRUE(pModel->SetMeshSet(1, 0.5f));
    EXPECT_EQ(owner.m_anMeshSetMessages.size(), 1u);
    pModel->Destroy();
}

} // namespace
