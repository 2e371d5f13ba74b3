// The model draw queue on the null device: entries and their programs, the draw order, the
// light sets and what drawing sets on the device.

#include "DrawQueueFixture.h"

#include "render/CDebugText.h"
#include "render/CModelMesh.h"
#include "render/ModelPrograms.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

class ModelDrawQueue : public CDrawQueueFixture
{
protected:
    ModelDrawQueue() : CDrawQueueFixture(true) {}

    SD3DDeviceStats Stats()
    {
        SD3DDeviceStats stats;
        m_pDevice->GetStats(&stats);
        return stats;
    }
};

// An entry of the draw-order table: every key at a base value; the cases change one.
CModelDrawQueue::SModelQueueEntry BaseEntry()
{
    CModelDrawQueue::SModelQueueEntry entry = {};
    entry.m_pModel = reinterpret_cast<CModel*>(uintptr_t(0x1000));
    entry.m_pPart = reinterpret_cast<const SMeshPart*>(uintptr_t(0x2000));
    entry.m_nShader = CModelDrawQueue::spSKINNED;
    entry.m_nTriangle = CModelDrawQueue::WHOLE_PART;
    entry.m_fDepth = CModelDrawQueue::WHOLE_PART_DEPTH;
    entry.m_nLightSet = 1;
    entry.m_pTexture = reinterpret_cast<IDirect3DTexture9*>(uintptr_t(0x3000));
    entry.m_nVertexAllocator = 1;
    entry.m_nIndexAllocator = 1;
    return entry;
}

SModelLight Directional(const CVector3& vColor, const CVector3& vDirection)
{
    SModelLight light;
    light.m_nKind = SModelLight::lkDIRECTIONAL;
    light.m_vColor = vColor;
    light.m_vDirection = vDirection;
    return light;
}

// The light-set rule's input for an opaque instance of one level under the lights given.
CModelDrawQueue::SLightingInput Lit(const std::vector<const SModelLight*>& apLights,
                                    const CVector3& vAmbient = CVector3(0.3f, 0.3f, 0.3f))
{
    CModelDrawQueue::SLightingInput input;
    input.m_vAmbient = vAmbient;
    for (const SModelLight* pLight : apLights)
    {
        input.m_anLightIds[input.m_nLights] = int32_t(reinterpret_cast<uintptr_t>(pLight) & 0xFFFF);
        input.m_apLights[input.m_nLights++] = pLight;
    }
    input.m_abLevel[0] = true;
    return input;
}

} // namespace

TEST_F(ModelDrawQueue, EachPartIsOneEntryWithItsProgram)
{
    // One bone: the rigid program; two bones, or none, the skinned one.
    SPartSpec rigid = MakeStripPart(1, {1});
    SPartSpec skinned = MakeStripPart(1, {0, 1});
    SPartSpec empty;
    SPartSpec reversed = MakeStripPart(1, {1, 0});
    WriteEntry("parts.geo", MakeMeshEntry({rigid, skinned, empty, reversed}));
    CModel* pModel = Create("parts.geo");
    ASSERT_NE(pModel, nullptr);
    CModelDrawQueue queue(m_pManager);
    queue.QueueModel(pModel, false);
    ASSERT_EQ(queue.GetEntryCount(), 4);
    const int anShaders[4] = {CModelDrawQueue::spRIGID, CModelDrawQueue::spSKINNED,
                              CModelDrawQueue::spSKINNED, CModelDrawQueue::spSKINNED};
    for (int i = 0; i < 4; ++i)
    {
        const CModelDrawQueue::SModelQueueEntry& entry = queue.GetEntry(i);
        EXPECT_EQ(entry.m_nShader, anShaders[i]) << "part " << i;
        EXPECT_EQ(entry.m_pPart, &entry.m_pMesh->GetParts()[size_t(i)]);
        EXPECT_EQ(entry.m_nLevelSlot, 0);
        EXPECT_EQ(entry.m_nTriangle, CModelDrawQueue::WHOLE_PART);
        EXPECT_EQ(entry.m_fDepth, CModelDrawQueue::WHOLE_PART_DEPTH);
    }
    queue.QueueModel(pModel, true);
    EXPECT_EQ(m_pWrapper->m_RenderCounters.m_nM, 1u);
    EXPECT_EQ(m_pWrapper->m_RenderCounters.m_nOM, 1u);

    const SD3DDeviceStats before = Stats();
    DrawFrame(queue);
    EXPECT_EQ(Stats().m_nDraws - before.m_nDraws, 6u) << "the empty part draws nothing";
    EXPECT_EQ(m_pWrapper->m_RenderCounters.m_nSM, 8u);
    EXPECT_EQ(queue.GetEntryCount(), 0);
    EXPECT_EQ(queue.GetLightSetCount(), 0);

    // Models switched off queue nothing and count nothing.
    m_pManager->m_bDrawModels = false;
    queue.QueueModel(pModel, false);
    EXPECT_EQ(queue.GetEntryCount(), 0);
    EXPECT_EQ(m_pWrapper->m_RenderCounters.m_nM, 1u);
    pModel->Destroy();
}

// The manager's queue holds instances between queueing and drawing: one that moves with its
// template's pool is drawn from where it went, one destroyed is not drawn at all (the last
// instance takes the template's pool with it: the sanitizer build sees any read of it).
TEST_F(ModelDrawQueue, AnInstanceMovedOrDestroyedWhileQueuedIsNeverReadWhereItWas)
{
    WriteEntry("strip.geo", MakeMeshEntry({MakeStripPart(1, {1})}));
    CModelDrawQueue& queue = *m_pManager->GetDrawQueue();
    CModel* pFirst = Create("strip.geo");
    ASSERT_NE(pFirst, nullptr);
    CModelTemplate* pTemplate = pFirst->GetTemplate();
    const int nFirstSlot = pTemplate->GetInstanceIndex(pFirst);
    m_pManager->QueueModel(pFirst, false);
    ASSERT_EQ(queue.GetEntryCount(), 1);

    // The pool grows one slot at a time: a second instance moves the first.
    CModel* pSecond = Create("strip.geo");
    ASSERT_NE(pSecond, nullptr);
    ASSERT_EQ(pSecond->GetTemplate(), pTemplate);
    pFirst = pTemplate->GetInstance(nFirstSlot);
    EXPECT_EQ(queue.GetEntry(0).m_pModel, pFirst);
    m_pManager->QueueModel(pSecond, false);
    ASSERT_EQ(queue.GetEntryCount(), 2);

    pFirst->Destroy();
    ASSERT_EQ(queue.GetEntryCount(), 1);
    EXPECT_EQ(queue.GetEntry(0).m_pModel, pSecond);
    pSecond->Destroy();
    EXPECT_EQ(queue.GetEntryCount(), 0);
    const SD3DDeviceStats before = Stats();
    DrawFrame(queue);
    EXPECT_EQ(Stats().m_nDraws, before.m_nDraws);
}

TEST_F(ModelDrawQueue, DrawOrderKeysTable)
{
    using Entry = CModelDrawQueue::SModelQueueEntry;
    struct SCase
    {
        const char* m_pszWhat;
        void (*m_pfnFirst)(Entry&);
        void (*m_pfnSecond)(Entry&);
        bool m_bAlphaKeys;
        int m_nExpected; // 1: first before second, -1: second before first, 0: neither
    };
    const SCase aCases[] = {
        {"equal entries", [](Entry&) {}, [](Entry&) {}, true, 0},
        {"whole part before triangle, whatever the keys",
         [](Entry& e) { e.m_pTexture = reinterpret_cast<IDirect3DTexture9*>(uintptr_t(0x9000)); },
         [](Entry& e) { e.m_nTriangle = 0, e.m_fDepth = 5.0f; }, true, 1},
        {"triangles far to near", [](Entry& e) { e.m_nTriangle = 6, e.m_fDepth = 10.0f; },
         [](Entry& e) { e.m_nTriangle = 0, e.m_fDepth = 5.0f; }, true, 1},
        {"equal depth: the state keys",
         [](Entry& e) { e.m_nTriangle = 0, e.m_fDepth = 5.0f, e.m_nLightSet = 2; },
         [](Entry& e) { e.m_nTriangle = 3, e.m_fDepth = 5.0f; }, true, -1},
        {"alpha flag first while the alpha distance is on", [](Entry& e) { e.m_bAlphaTested = true; },
         [](Entry& e) { e.m_pTexture = reinterpret_cast<IDirect3DTexture9*>(uintptr_t(0x9000)); }, true, -1},
        {"alpha flag ignored while it is off", [](Entry& e) { e.m_bAlphaTested = true; },
         [](Entry& e) { e.m_pTexture = reinterpret_cast<IDirect3DTexture9*>(uintptr_t(0x9000)); }, false, 1},
        {"texture before vertex allocator", [](Entry& e) { e.m_nVertexAllocator = 5; },
         [](Entry& e) { e.m_pTexture = reinterpret_cast<IDirect3DTexture9*>(uintptr_t(0x9000)); }, true, 1},
        {"vertex allocator before index allocator", [](Entry& e) { e.m_nIndexAllocator = 5; },
         [](Entry& e) { e.m_nVertexAllocator = 2; }, true, 1},
        {"index allocator before program", [](Entry& e) { e.m_nShader = CModelDrawQueue::spRIGID; },
         [](Entry& e) { e.m_nIndexAllocator = 2; }, true, 1},
        {"program before light set", [](Entry& e) { e.m_nLightSet = 7; },
         [](Entry& e) { e.m_nShader = CModelDrawQueue::spRIGID; }, true, 1},
        {"light set before instance",
         [](Entry& e) { e.m_pModel = reinterpret_cast<CModel*>(uintptr_t(0x1100)); },
         [](Entry& e) { e.m_nLightSet = 2; }, true, 1},
        {"instance, then part, while the alpha distance is on",
         [](Entry& e) { e.m_pPart = reinterpret_cast<const SMeshPart*>(uintptr_t(0x2100)); },
         [](Entry& e) { e.m_pModel = reinterpret_cast<CModel*>(uintptr_t(0x1100)); }, true, 1},
        {"no instance key while it is off", [](Entry&) {},
         [](Entry& e) { e.m_pModel = reinterpret_cast<CModel*>(uintptr_t(0x1100)); }, false, 0},
    };
    for (const SCase& c : aCases)
    {
        Entry a = BaseEntry();
        Entry b = BaseEntry();
        c.m_pfnFirst(a);
        c.m_pfnSecond(b);
        EXPECT_EQ(CModelDrawQueue::DrawsBefore(a, b, c.m_bAlphaKeys), c.m_nExpected == 1) << c.m_pszWhat;
        EXPECT_EQ(CModelDrawQueue::DrawsBefore(b, a, c.m_bAlphaKeys), c.m_nExpected == -1) << c.m_pszWhat;
    }
}

// Entries that the keys leave in either order draw in the order they were queued (the visible
// things' order), however many there are: a sort that splits the array must not shuffle them.
// Queued entries point into the pools: none is laid out again until the queue is drawn.
TEST_F(ModelDrawQueue, PoolsAreNotLaidOutWhileTheQueueHoldsTheirInstances)
{
    WriteEntry("strip.geo", MakeMeshEntry({MakeStripPart(1, {1})}));
    CModel* pModel = Create("strip.geo");
    ASSERT_NE(pModel, nullptr);
    m_pManager->QueueModel(pModel, false);
    ASSERT_EQ(m_pManager->GetDrawQueue()->GetEntryCount(), 1);
    CDynArray<CModel*> aModels(1);
    aModels.Add(pModel);
    EXPECT_FALSE(m_pManager->OrderInstances(aModels));
    m_pManager->GetDrawQueue()->Clear();
    EXPECT_TRUE(m_pManager->OrderInstances(aModels));
    pModel->Destroy();
}

TEST_F(ModelDrawQueue, EntriesOfEqualKeysDrawInTheOrderTheyWereQueued)
{
    WriteEntry("rigid.geo", MakeMeshEntry({MakeStripPart(1, {1})}));
    WriteEntry("skinned.geo", MakeMeshEntry({MakeStripPart(1, {0, 1})}));
    CModel* pSkinned = Create("skinned.geo");
    CModel* pRigid = Create("rigid.geo");
    ASSERT_NE(pSkinned, nullptr);
    ASSERT_NE(pRigid, nullptr);
    // Every third entry skinned: two runs of equal keys, mixed.
    CModelDrawQueue queue(m_pManager);
    for (int i = 0; i < 120; ++i)
        queue.QueueModel(i % 3 == 0 ? pSkinned : pRigid, false);
    ASSERT_EQ(queue.GetEntryCount(), 120);
    queue.SortQueue();
    // The skinned program's entries first (its key is lower), each kind in queue order.
    int nPrevious = -1;
    for (int i = 0; i < 120; ++i)
    {
        const int nEntry = queue.GetDrawOrder(i);
        EXPECT_EQ(queue.GetEntry(nEntry).m_pModel, i < 40 ? pSkinned : pRigid) << i;
        if (i != 40)
        {
            EXPECT_GT(nEntry, nPrevious) << i;
        }
        nPrevious = nEntry;
    }
    queue.Clear();
    pSkinned->Destroy();
    pRigid->Destroy();
}

// With few or many key groups, triangles among the parts, and with or without the alpha keys, the
// draw order is the keys' order with ties in queue order.
TEST_F(ModelDrawQueue, TheDrawOrderIsTheKeysOrderWithTiesInQueueOrder)
{
    WriteEntry("rigid.geo", MakeMeshEntry({MakeStripPart(1, {1})}));
    WriteEntry("skinned.geo", MakeMeshEntry({MakeStripPart(1, {0, 1})}));
    CModel* apModels[2] = {Create("rigid.geo"), Create("skinned.geo")};
    ASSERT_NE(apModels[0], nullptr);
    ASSERT_NE(apModels[1], nullptr);
    CModelDrawQueue queue(m_pManager);
    CModelMesh* apMeshes[2];
    for (int k = 0; k < 2; ++k)
    {
        queue.QueueModel(apModels[k], false);
        ASSERT_EQ(queue.GetEntryCount(), 1);
        apMeshes[k] = queue.GetEntry(0).m_pMesh;
        queue.Clear();
    }
    struct SCase
    {
        int m_nEntries;
        int m_nLightSets;
        float m_fAlphaDistance;
        int m_nTriangleEvery; // every n-th entry one triangle (0: none)
    };
    const SCase aCases[] = {
        {3000, 7, 0.0f, 0},    // few groups
        {3000, 2000, 0.0f, 0}, // a group for nearly every entry
        {3000, 7, 0.0f, 500},  // triangles among them
        {3000, 7, 20.0f, 0},   // alpha keys
        {5, 3, 0.0f, 0},
    };
    uint32_t nRandom = 12345;
    auto next = [&nRandom](int n)
    {
        nRandom = nRandom * 1103515245u + 12345u;
        return int((nRandom >> 8) % uint32_t(n));
    };
    for (const SCase& c : aCases)
    {
        m_pManager->m_fAlphaDistance = c.m_fAlphaDistance;
        for (int i = 0; i < c.m_nEntries; ++i)
        {
            const int k = next(2);
            const int nSet = next(c.m_nLightSets);
            const bool bTriangle = c.m_nTriangleEvery > 0 && i % c.m_nTriangleEvery == 0;
            queue.AddQueueEntry(apModels[k], apMeshes[k], 0, 0, nSet, nSet,
                                bTriangle ? uint16_t(0) : CModelDrawQueue::WHOLE_PART,
                                bTriangle ? float(next(100)) : CModelDrawQueue::WHOLE_PART_DEPTH);
        }
        queue.SortQueue();
        std::vector<bool> abSeen(size_t(c.m_nEntries), false);
        for (int i = 0; i < c.m_nEntries; ++i)
        {
            const int nEntry = queue.GetDrawOrder(i);
            ASSERT_FALSE(abSeen[size_t(nEntry)]);
            abSeen[size_t(nEntry)] = true;
            if (i == 0)
                continue;
            const int nPrevious = queue.GetDrawOrder(i - 1);
            const bool bAlphaKeys = c.m_fAlphaDistance != 0.0f;
            const auto& a = queue.GetEntry(nPrevious);
            const auto& b = queue.GetEntry(nEntry);
            ASSERT_FALSE(CModelDrawQueue::DrawsBefore(b, a, bAlphaKeys)) << c.m_nLightSets << " at " << i;
            if (!CModelDrawQueue::DrawsBefore(a, b, bAlphaKeys))
            {
                ASSERT_LT(nPrevious, nEntry) << c.m_nLightSets << " at " << i;
            }
        }
        queue.Clear();
    }
    for (CModel* pModel : apModels)
        pModel->Destroy();
}

TEST_F(ModelDrawQueue, HalfTransparentModelDrawsItsTrianglesLastFarthestFirst)
{
    // 500 triangles climbing away from the eye (y 0 to 10), drawn at half opacity.
    SPartSpec steps = MakeStripPart(250, {0});
    for (GeometryFormat::SMeshVertex& v : steps.m_aVertices)
        v.m_vPosition = CVector3(v.m_vPosition.x, v.m_vPosition.z * 5.0f, 0.5f);
    WriteEntry("steps.geo", MakeMeshEntry({steps}));
    WriteEntry("strip.geo", MakeMeshEntry({MakeStripPart(2, {0, 1})}));
    CModel* pGlass = Create("steps.geo");
    CModel* pSolid = Create("strip.geo");
    ASSERT_NE(pGlass, nullptr);
    ASSERT_NE(pSolid, nullptr);
    pGlass->SetOpacity(0.5f);
    m_pManager->m_bSortAlpha = true;

    CModelDrawQueue queue(m_pManager);
    queue.QueueModel(pGlass, false);
    queue.QueueModel(pSolid, false);
    ASSERT_EQ(queue.GetEntryCount(), 501);
    queue.SortQueue();
    const CModelDrawQueue::SModelQueueEntry& first = queue.GetEntry(queue.GetDrawOrder(0));
    EXPECT_EQ(first.m_pModel, pSolid);
    EXPECT_EQ(first.m_nTriangle, CModelDrawQueue::WHOLE_PART);
    float fPrevious = 1e30f;
    for (int i = 1; i < 501; ++i)
    {
        const CModelDrawQueue::SModelQueueEntry& entry = queue.GetEntry(queue.GetDrawOrder(i));
        ASSERT_EQ(entry.m_pModel, pGlass);
        EXPECT_LE(entry.m_fDepth, fPrevious);
        fPrevious = entry.m_fDepth;
        EXPECT_EQ(queue.GetLightSet(entry.m_nLightSet).m_afAmbient[3], 0.5f);
    }
    // The farthest triangle's centre: rows at y 10 - 0.04 .. 10, seen from y = -3.
    const CModelDrawQueue::SModelQueueEntry& farthest = queue.GetEntry(queue.GetDrawOrder(1));
    EXPECT_NEAR(farthest.m_fDepth, 3.0f + 10.0f - 0.04f / 3.0f, 1e-3f);
    EXPECT_EQ(farthest.m_nTriangle, 249 * 6 + 3);

    // Drawn one triangle at a time, after the solid part.
    const SD3DDeviceStats before = Stats();
    DrawFrame(queue);
    const SD3DDeviceStats after = Stats();
    EXPECT_EQ(after.m_nDraws - before.m_nDraws, 501u);
    EXPECT_EQ(after.m_nLastDrawPrimitives, 1u);

    // Without alpha sorting, or fully opaque, the part stays whole.
    m_pManager->m_bSortAlpha = false;
    queue.QueueModel(pGlass, false);
    EXPECT_EQ(queue.GetEntryCount(), 1);
    queue.Clear();
    m_pManager->m_bSortAlpha = true;
    pGlass->SetOpacity(1.0f);
    queue.QueueModel(pGlass, false);
    EXPECT_EQ(queue.GetEntryCount(), 1);
    queue.Clear();
    pGlass->Destroy();
    pSolid->Destroy();
}

TEST_F(ModelDrawQueue, LightSetsAreSharedOnlyWhereNothingDiffers)
{
    const SModelLight sun = Directional(CVector3(1.0f, 0.9f, 0.8f), CVector3(0, 0, -1));
    const SModelLight moon = Directional(CVector3(0.2f, 0.2f, 0.4f), CVector3(1, 0, 0));
    SModelLight torch;
    torch.m_nKind = SModelLight::lkPOINT;
    torch.m_vColor = CVector3(1.0f, 0.5f, 0.0f);
    torch.m_vPosition = CVector3(10, 0, 0);
    torch.m_fRange = 4.0f;
    CModelDrawQueue queue(m_pManager);
    int anPlain[2];
    int anTeam[2];
    auto plain = [&](const CModelDrawQueue::SLightingInput& input)
    {
        queue.FindLightSets(input, anPlain, anTeam);
        return anPlain[0];
    };

    // The same ambient and the same two directional lights: one set, in either light order.
    const int nFirst = plain(Lit({&sun, &moon}));
    EXPECT_EQ(plain(Lit({&sun, &moon})), nFirst);
    EXPECT_EQ(plain(Lit({&moon, &sun})), nFirst);
    EXPECT_EQ(plain(Lit({&sun, &moon}, CVector3(0.39f, 0.3f, 0.21f))), nFirst) << "ambient within 0.1";
    EXPECT_NE(plain(Lit({&sun, &moon}, CVector3(0.45f, 0.3f, 0.3f))), nFirst) << "ambient beyond 0.1";
    EXPECT_NE(plain(Lit({&sun})), nFirst) << "another light count";
    const CModelDrawQueue::SModelLightSet& shared = queue.GetLightSet(nFirst);
    EXPECT_FALSE(shared.m_bPrivate);
    EXPECT_EQ(shared.m_afAmbient[3], 1.0f);
    EXPECT_EQ(shared.m_aLights[0].m_afColor[1], 0.9f);
    EXPECT_EQ(shared.m_aLights[1].m_afDirection[0], 1.0f);
    EXPECT_EQ(shared.m_aLights[0].m_afColor[3], 0.0f);

    // A tinted instance always gets its own set, tinted.
    CModelDrawQueue::SLightingInput tinted = Lit({&sun, &moon});
    tinted.m_vTint = CVector3(1.0f, 0.5f, 1.0f);
    const int nTinted = plain(tinted);
    EXPECT_NE(nTinted, nFirst);
    EXPECT_NE(plain(tinted), nTinted);
    EXPECT_TRUE(queue.GetLightSet(nTinted).m_bPrivate);
    EXPECT_FLOAT_EQ(queue.GetLightSet(nTinted).m_afAmbient[1], 0.15f);
    EXPECT_FLOAT_EQ(queue.GetLightSet(nTinted).m_aLights[0].m_afColor[1], 0.45f);
    EXPECT_FLOAT_EQ(queue.GetLightSet(nTinted).m_vBaseAmbient.y, 0.3f);

    // A point light makes the set private and fades with the distance: full at the light, half
    // at half the range, nothing at the range; the direction runs from the light to the owner.
    struct SPointCase
    {
        float m_fX;
        float m_fFactor;
        float m_fDirectionX;
    };
    for (const SPointCase& c : {SPointCase{10.0f, 1.0f, 0.0f}, SPointCase{12.0f, 0.5f, 1.0f},
                                SPointCase{6.0f, 0.0f, -1.0f}, SPointCase{20.0f, 0.0f, 1.0f}})
    {
        CModelDrawQueue::SLightingInput input = Lit({&torch});
        input.m_vOwnerPosition = CVector3(c.m_fX, 0, 0);
        const CModelDrawQueue::SModelLightSet& set = queue.GetLightSet(plain(input));
        EXPECT_TRUE(set.m_bPrivate);
        EXPECT_FLOAT_EQ(set.m_aLights[0].m_afColor[0], c.m_fFactor) << "owner at x " << c.m_fX;
        EXPECT_FLOAT_EQ(set.m_aLights[0].m_afDirection[0], c.m_fDirectionX) << "owner at x " << c.m_fX;
        EXPECT_EQ(set.m_aLights[1].m_afColor[0], 0.0f) << "the second slot is a zero light";
        EXPECT_EQ(set.m_anLightIds[1], -1);
    }

    // A point light without a range lights nothing (rather than dividing by zero).
    SModelLight candle = torch;
    candle.m_fRange = 0.0f;
    CModelDrawQueue::SLightingInput nearCandle = Lit({&candle});
    nearCandle.m_vOwnerPosition = CVector3(11, 0, 0);
    EXPECT_EQ(queue.GetLightSet(plain(nearCandle)).m_aLights[0].m_afColor[0], 0.0f);

    // A fading level is private, with its opacity; the opaque level still shares.
    CModelDrawQueue::SLightingInput fading = Lit({&sun, &moon});
    fading.m_abLevel[1] = true;
    fading.m_afOpacity[1] = 0.25f;
    queue.FindLightSets(fading, anPlain, anTeam);
    EXPECT_EQ(anPlain[0], nFirst);
    EXPECT_NE(anPlain[1], nFirst);
    EXPECT_EQ(queue.GetLightSet(anPlain[1]).m_afAmbient[3], 0.25f);
    EXPECT_EQ(anTeam[0], -1) << "no team-colour parts, no team-colour set";

    // Team colour: a second set with the colours multiplied, shared by the same team colour only.
    CModelDrawQueue::SLightingInput red = Lit({&sun, &moon});
    red.m_bNeedTeam = true;
    red.m_vTeamColor = CVector3(1.0f, 0.0f, 0.0f);
    queue.FindLightSets(red, anPlain, anTeam);
    EXPECT_EQ(anPlain[0], nFirst);
    const int nRed = anTeam[0];
    ASSERT_GE(nRed, 0);
    EXPECT_EQ(queue.GetLightSet(nRed).m_vColorFactor.x, 1.0f);
    EXPECT_EQ(queue.GetLightSet(nRed).m_afAmbient[1], 0.0f);
    EXPECT_EQ(queue.GetLightSet(nRed).m_aLights[0].m_afColor[1], 0.0f);
    queue.FindLightSets(red, anPlain, anTeam);
    EXPECT_EQ(anTeam[0], nRed);
    CModelDrawQueue::SLightingInput blue = red;
    blue.m_vTeamColor = CVector3(0.0f, 0.0f, 1.0f);
    queue.FindLightSets(blue, anPlain, anTeam);
    EXPECT_NE(anTeam[0], nRed);

    // A flat-colour instance: one private set of its colour, opaque and unlit, for everything.
    CModelDrawQueue::SLightingInput flat = fading;
    flat.m_bFlatColor = true;
    flat.m_bNeedTeam = true;
    flat.m_vFlatColor = CVector3(0.0f, 1.0f, 0.5f);
    queue.FindLightSets(flat, anPlain, anTeam);
    EXPECT_EQ(anPlain[0], anTeam[0]);
    EXPECT_EQ(anPlain[1], anPlain[0]);
    EXPECT_EQ(anTeam[1], anPlain[0]);
    const CModelDrawQueue::SModelLightSet& flatSet = queue.GetLightSet(anPlain[0]);
    EXPECT_TRUE(flatSet.m_bPrivate);
    EXPECT_EQ(flatSet.m_afAmbient[1], 1.0f);
    EXPECT_EQ(flatSet.m_afAmbient[3], 1.0f);
    EXPECT_EQ(flatSet.m_aLights[0].m_afColor[0], 0.0f);
}

TEST_F(ModelDrawQueue, DrawingSetsOnlyWhatChangesAndRestoresTheDevice)
{
    WriteEntry("strip.geo", MakeMeshEntry({MakeStripPart(2, {0, 1})}));
    WriteEntry("rigid.geo", MakeMeshEntry({MakeStripPart(2, {1})}));
    // Instances of one template move when its pool grows: hold them by (template, slot).
    std::pair<CModelTemplate*, int> aHolders[4];
    const char* const apszMeshes[4] = {"strip.geo", "strip.geo", "strip.geo", "rigid.geo"};
    for (int i = 0; i < 4; ++i)
    {
        CModel* pModel = Create(apszMeshes[i]);
        ASSERT_NE(pModel, nullptr);
        aHolders[i] = {pModel->GetTemplate(), pModel->GetTemplate()->GetInstanceIndex(pModel)};
    }
    CModel* apModels[4];
    for (int i = 0; i < 4; ++i)
        apModels[i] = aHolders[i].first->GetInstance(aHolders[i].second);
    apModels[2]->m_vTint = CVector3(0.5f, 0.5f, 0.5f);
    m_Lights.m_aLights.push_back(Directional(CVector3(1, 1, 1), CVector3(0, 1, 0)));
    CModelDrawQueue queue(m_pManager);
    queue.SetLightTable(&m_Lights);
    for (CModel* pModel : apModels)
        queue.QueueModel(pModel, false);
    EXPECT_EQ(queue.GetLightSetCount(), 2) << "three instances share one set, the tinted one has its own";
    const SD3DDeviceStats before = Stats();
    DrawFrame(queue);
    EXPECT_EQ(Stats().m_nDraws - before.m_nDraws, 4u);
    const SRenderCounters& counters = m_pWrapper->m_RenderCounters;
    EXPECT_EQ(counters.m_nSM, 4u);
    EXPECT_EQ(counters.m_nVB, 1u) << "every mesh lies in the first shared buffer";
    EXPECT_EQ(counters.m_nIB, 1u);
    EXPECT_EQ(counters.m_nVS, 2u) << "skinned, then rigid";
    EXPECT_EQ(counters.m_nTe, 1u);
    EXPECT_EQ(counters.m_nLi, 3u) << "shared, tinted, shared again (sorted by program first)";

    // The constants every program reads.
    float afRegister[4];
    m_pDevice->GetVertexShaderConstantF(ModelPrograms::REG_CONSTANTS, afRegister, 1);
    EXPECT_EQ(afRegister[2], 765.01f);
    m_pDevice->GetVertexShaderConstantF(ModelPrograms::REG_FOG, afRegister, 1);
    EXPECT_EQ(afRegister[0], 100.0f);
    EXPECT_FLOAT_EQ(afRegister[1], 1.0f / (100.0f - 100.0f * 0.2f));
    // A fog start at the far plane itself leaves no range: fog switches from clear to full at
    // the far plane instead of dividing by zero.
    ModelPrograms::GetFogRegister(100.0f, 1.0f, afRegister);
    EXPECT_TRUE(std::isfinite(afRegister[1]));
    EXPECT_GT(afRegister[1], 1e6f);
    float aafViewProjection[4][4];
    m_pDevice->GetVertexShaderConstantF(ModelPrograms::REG_VIEW_PROJECTION, aafViewProjection[0], 4);
    CMatrix4 mExpected;
    Matrix4Multiply(mExpected, m_pWrapper->m_mView, m_pWrapper->m_mProjection);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(aafViewProjection[i][j], mExpected.m[j][i]);

    // The rest of the frame finds the fixed-function states it expects.
    uint32_t dwValue = 0;
    m_pDevice->GetRenderState(D3DRS_LIGHTING, &dwValue);
    EXPECT_EQ(dwValue, 1u);
    m_pDevice->GetRenderState(D3DRS_ALPHATESTENABLE, &dwValue);
    EXPECT_EQ(dwValue, 0u);
    m_pDevice->GetRenderState(D3DRS_ZWRITEENABLE, &dwValue);
    EXPECT_EQ(dwValue, 1u);
    m_pDevice->GetRenderState(D3DRS_FOGENABLE, &dwValue);
    EXPECT_EQ(dwValue, 0u);
    m_pDevice->GetTextureStageState(0, D3DTSS_COLOROP, &dwValue);
    EXPECT_EQ(dwValue, uint32_t(D3DTOP_MODULATE));
    IDirect3DVertexShader9* pShader = reinterpret_cast<IDirect3DVertexShader9*>(uintptr_t(1));
    m_pDevice->GetVertexShader(&pShader);
    EXPECT_EQ(pShader, nullptr);
    IDirect3DVertexBuffer9* pStream = nullptr;
    uint32_t nOffset = 0;
    uint32_t nStride = 0;
    m_pDevice->GetStreamSource(0, &pStream, &nOffset, &nStride);
    EXPECT_EQ(pStream, nullptr);
    for (CModel* pModel : apModels)
        pModel->Destroy();
}

TEST_F(ModelDrawQueue, NearAlphaTestedPartsDrawTwiceUnlessTheAlphaDistanceIsZero)
{
    SPartSpec cutout = MakeStripPart(2, {0, 1});
    cutout.m_dwFlags = GeometryFormat::PART_ALPHA_TESTED;
    WriteEntry("cutout.geo", MakeMeshEntry({cutout}));
    CModel* pModel = Create("cutout.geo");
    ASSERT_NE(pModel, nullptr);
    struct SCase
    {
        const char* m_pszWhat;
        float m_fAlphaDistance;
        float m_fOpacity;
        uint32_t m_nDraws;
    };
    const SCase aCases[] = {
        {"near, opaque", 20.0f, 1.0f, 2},
        {"alpha distance 0 (quality 0)", 0.0f, 1.0f, 1},
        {"farther than the alpha distance", 2.0f, 1.0f, 1},
        {"translucent: blended once", 20.0f, 0.5f, 1},
    };
    m_pManager->m_bSortAlpha = false;
    for (const SCase& c : aCases)
    {
        m_pManager->m_fAlphaDistance = c.m_fAlphaDistance;
        pModel->SetOpacity(c.m_fOpacity);
        CModelDrawQueue queue(m_pManager);
        queue.QueueModel(pModel, false);
        const SD3DDeviceStats before = Stats();
        DrawFrame(queue);
        EXPECT_EQ(Stats().m_nDraws - before.m_nDraws, c.m_nDraws) << c.m_pszWhat;
    }
    pModel->Destroy();
}

TEST_F(ModelDrawQueue, ACrossFadeQueuesBothLevelsTheFadingOneTranslucent)
{
    WriteEntry("near.geo", MakeMeshEntry({MakeStripPart(2, {0, 1})}));
    WriteEntry("far.geo", MakeMeshEntry({MakeStripPart(1, {0, 1}), MakeStripPart(1, {1})}));
    SModelDescription& description = m_aDescriptions.emplace_back();
    description.m_strName = "TwoLevels";
    SModelVariant& variant = description.m_aVariants.emplace_back();
    std::vector<SLevelDescription>& aLevels = variant.m_aMeshSets.emplace_back().m_aLevels;
    aLevels.resize(2);
    aLevels[0].m_strMesh = "near.geo";
    aLevels[0].m_fDistance = 8.0f;
    aLevels[1].m_strMesh = "far.geo";
    aLevels[1].m_fDistance = 50.0f;
    variant.m_aAnimations.emplace_back().m_strClip = "bend.anm";
    CModel* pModel = m_pManager->CreateModel(&description, &variant, &m_Owner);
    ASSERT_NE(pModel, nullptr);
    const CModelMesh* pNear = pModel->GetTemplate()->GetLevels(0)[0].m_pMesh;
    const CModelMesh* pFar = pModel->GetTemplate()->GetLevels(0)[1].m_pMesh;
    m_pManager->m_bSortAlpha = false;

    // Settled at the near level: one whole-part entry per part, opaque.
    CModelDrawQueue queue(m_pManager);
    queue.QueueModel(pModel, false);
    ASSERT_EQ(queue.GetEntryCount(), 1);
    EXPECT_EQ(queue.GetEntry(0).m_pMesh, pNear);
    queue.Clear();

    // Farther: at three quarters of the 0.5 s blend the far level is whole and the near one, in
    // level slot 1, at half opacity.
    m_Owner.m_vPosition = CVector3(0.0f, 20.0f, 0.0f);
    m_State.SkipTime(0.375);
    queue.QueueModel(pModel, false);
    ASSERT_EQ(queue.GetEntryCount(), 3);
    int nFading = 0;
    for (int i = 0; i < queue.GetEntryCount(); ++i)
    {
        const CModelDrawQueue::SModelQueueEntry& entry = queue.GetEntry(i);
        const float fOpacity = queue.GetLightSet(entry.m_nLightSet).m_afAmbient[3];
        if (entry.m_nLevelSlot == 1)
        {
            ++nFading;
            EXPECT_EQ(entry.m_pMesh, pNear);
            EXPECT_FLOAT_EQ(fOpacity, 0.5f);
        }
        else
        {
            EXPECT_EQ(entry.m_pMesh, pFar);
            EXPECT_EQ(fOpacity, 1.0f);
        }
    }
    EXPECT_EQ(nFading, 1);
    EXPECT_EQ(m_pWrapper->m_RenderCounters.m_nM, 2u) << "an instance counts once, whatever it queues";
    const SD3DDeviceStats before = Stats();
    DrawFrame(queue);
    EXPECT_EQ(Stats().m_nDraws - before.m_nDraws, 3u);

    // The fade done, the near level is gone.
    m_State.SkipTime(0.5);
    queue.QueueModel(pModel, false);
    EXPECT_EQ(queue.GetEntryCount(), 2);
    queue.Clear();
    pModel->Destroy();
}

TEST_F(ModelDrawQueue, OverlaysShowEachQueuedInstanceOnceAndOnlyInFrontOfTheCamera)
{
    WriteEntry("strip.geo", MakeMeshEntry({MakeStripPart(2, {0, 1})}));
    CModel* pModel = Create("strip.geo");
    ASSERT_NE(pModel, nullptr);
    CDebugText* pText = m_pWrapper->m_pDebugText;
    ASSERT_NE(pText, nullptr);
    pText->SetEnabled(true);
    m_pManager->m_bDisplayModelInfo = true;
    m_pManager->m_bDisplayBoneInfo = true;
    m_pManager->m_bSortAlpha = true;
    // The text of one frame's overlays: drawn at the end of the frame, counted before.
    auto overlayVertices = [&](float fOpacity)
    {
        pText->FlushText();
        pModel->SetOpacity(fOpacity);
        CModelDrawQueue queue(m_pManager);
        queue.QueueModel(pModel, false);
        EXPECT_EQ(queue.GetEntryCount(), fOpacity == 1.0f ? 1 : 4);
        DrawFrame(queue);
        return pText->GetTextVertexCount();
    };
    const uint32_t nWhole = overlayVertices(1.0f);
    EXPECT_GT(nWhole, 0u);
    // Four triangle entries of one instance: its lines once.
    EXPECT_EQ(overlayVertices(0.5f), nWhole);
    // Behind the camera (which stands at y = -3 looking along +y): nothing.
    m_Owner.m_vPosition = CVector3(0.0f, -6.0f, 0.0f);
    pModel->UpdateRootFromOwner();
    EXPECT_EQ(overlayVertices(1.0f), 0u);
    pText->FlushText();
    pModel->Destroy();
}
