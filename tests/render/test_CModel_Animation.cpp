// Animation rules of model instances on the generated two-bone model.

#include "ModelTestFixture.h"

#include "render/BoneNames.h"
#include "render/CModelMesh.h"

#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

class ModelAnimation : public CModelFixture
{
protected:
    void SetUp() override
    {
        m_pModel = Create();
        ASSERT_NE(m_pModel, nullptr);
    }
    void TearDown() override
    {
        if (m_pModel != nullptr)
            m_pModel->Destroy();
    }

    CModel* m_pModel = nullptr;
};

TEST_F(ModelAnimation, SetTimeWrapsAndSnapsToTheEnds)
{
    struct
    {
        uint32_t nId;
        float fTime;
        float fExpected;
    } const aCases[] = {
        {taWALK, 1.0f, 1.0f},    {taWALK, 1.00005f, 1.0f}, {taWALK, -0.00005f, 0.0f}, {taWALK, 1.25f, 0.25f},
        {taWALK, -0.25f, 0.75f}, {taWALK, 3.5f, 0.5f},     {taBEND, 2.0f, 2.0f},      {taBEND, 5.0f, 1.0f},
        {taSTATIC, 0.7f, 0.0f},  {taSTATIC, -3.0f, 0.0f},
    };
    for (const auto& c : aCases)
    {
        EXPECT_TRUE(m_pModel->SetAnimationTime(c.nId, c.fTime));
        EXPECT_NEAR(m_pModel->GetAnimationTime(c.nId), c.fExpected, 1e-6f) << c.nId << " at " << c.fTime;
        EXPECT_EQ(State(m_pModel, c.nId).m_fLocalRawTime, c.fTime);
    }
    EXPECT_FALSE(m_pModel->SetAnimationTime(99, 0.5f));
    EXPECT_EQ(m_pModel->GetAnimationTime(99), 0.0f);
    EXPECT_EQ(m_pModel->GetAnimationLength(99), 0.0f);
}

TEST_F(ModelAnimation, LoopingTimeWrapsEitherWay)
{
    ASSERT_TRUE(m_pModel->PlayAnimation(taWALK, 0.9f, 1.0f, CModel::pfLOOP));
    m_pModel->Update(0.2f, 0.2f, nullptr);
    EXPECT_NEAR(m_pModel->GetAnimationTime(taWALK), 0.1f, 1e-5f);
    EXPECT_NEAR(State(m_pModel, taWALK).m_fLocalRawTime, 1.1f, 1e-5f);
    EXPECT_TRUE(m_pModel->IsAnimationPlaying(taWALK));

    ASSERT_TRUE(m_pModel->PlayAnimation(taWALK, 0.1f, -1.0f, CModel::pfLOOP));
    m_pModel->Update(0.2f, 0.2f, nullptr);
    EXPECT_NEAR(m_pModel->GetAnimationTime(taWALK), 0.9f, 1e-5f);

    // Starting past the end wraps at once.
    ASSERT_TRUE(m_pModel->PlayAnimation(taWALK, 2.25f, 1.0f, CModel::pfLOOP));
    EXPECT_NEAR(m_pModel->GetAnimationTime(taWALK), 0.25f, 1e-6f);
}

TEST_F(ModelAnimation, AClipOfLengthZeroIsAStaticPose)
{
    ASSERT_TRUE(m_pModel->PlayAnimation(taSTATIC, 0.3f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taSTATIC, 1.0f));
    for (int i = 0; i < 3; ++i)
        m_pModel->Update(0.1f, 0.1f, nullptr); // must return: there is no length to wrap by
    EXPECT_EQ(m_pModel->GetAnimationTime(taSTATIC), 0.0f);
    EXPECT_TRUE(m_pModel->IsAnimationPlaying(taSTATIC));
    // Its one key poses the root.
    EXPECT_NEAR(m_pModel->GetNodeMatrix(0).m[2][3], 0.0f, 1e-6f); // the root is the owner's placement
    EXPECT_NEAR(m_pModel->GetBaseOffset(), 0.25f, 1e-6f);         // one key: no root motion rules

    ASSERT_TRUE(m_pModel->PlayAnimation(taSTATIC, 0.0f, 1.0f, CModel::pfONCE));
    m_pModel->Update(0.1f, 0.1f, nullptr);
    EXPECT_FALSE(m_pModel->IsAnimationPlaying(taSTATIC));
    EXPECT_EQ(m_pModel->GetAnimationTime(taSTATIC), 0.0f);
    EXPECT_TRUE(m_pModel->SetAnimationTargetTime(taSTATIC, 5.0f));
    EXPECT_EQ(State(m_pModel, taSTATIC).m_fTargetTime, 0.0f);
}

TEST_F(ModelAnimation, ANonLoopingAnimationStopsAtItsEnd)
{
    struct
    {
        float fStart;
        float fSpeed;
        uint32_t dwFlags;
        float fExpectedTime;
        float fExpectedWeight;
        bool bFading;
    } const aCases[] = {
        {1.9f, 1.0f, CModel::pfONCE, 2.0f, 1.0f, false},
        {0.1f, -1.0f, CModel::pfONCE, 0.0f, 1.0f, false},
        {1.9f, 1.0f, CModel::pfZERO_ON_STOP, 2.0f, 0.0f, false},
        {1.9f, 1.0f, CModel::pfFADE_OUT_ON_STOP, 2.0f, 0.9998f, true},
    };
    for (const auto& c : aCases)
    {
        m_pModel->SetAnimationWeight(taBEND, 1.0f);
        ASSERT_TRUE(m_pModel->PlayAnimation(taBEND, c.fStart, c.fSpeed, c.dwFlags));
        m_pModel->Update(0.2f, 0.2f, nullptr);
        EXPECT_FALSE(m_pModel->IsAnimationPlaying(taBEND));
        EXPECT_FLOAT_EQ(m_pModel->GetAnimationTime(taBEND), c.fExpectedTime);
        EXPECT_NEAR(m_pModel->GetAnimationWeight(taBEND), c.fExpectedWeight, 1e-6f);
        const CModelAnimationPrivateData& state = State(m_pModel, taBEND);
        EXPECT_EQ((state.m_dwFlags & CModel::asFADING) != 0, c.bFading);
        if (c.bFading) // fades out over min(1, 0.33 x length)
        {
            EXPECT_NEAR(state.m_fFadeRate, -0.9998f / 0.66f, 1e-4f);
        }
        m_pModel->ResetAllAnimations();
    }
}

TEST_F(ModelAnimation, FadesRunLinearlyAndStopTheAnimationAtZero)
{
    ASSERT_TRUE(m_pModel->PlayAnimation(taIDLE, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taIDLE, 1.0f));
    ASSERT_TRUE(m_pModel->FadeAnimationWeight(taIDLE, 1.0f, 0.0f));
    // From just below 1, so that the first step cannot take 1 for the target.
    EXPECT_FLOAT_EQ(m_pModel->GetAnimationWeight(taIDLE), 1.0f - 0.0002f);
    EXPECT_FLOAT_EQ(State(m_pModel, taIDLE).m_fFadeRate, -(1.0f - 0.0002f));
    m_pModel->Update(0.5f, 0.5f, nullptr);
    EXPECT_NEAR(m_pModel->GetAnimationWeight(taIDLE), 0.4999f, 1e-4f);
    EXPECT_TRUE(m_pModel->IsAnimationPlaying(taIDLE));
    m_pModel->Update(0.6f, 0.6f, nullptr);
    EXPECT_EQ(m_pModel->GetAnimationWeight(taIDLE), 0.0f);
    EXPECT_EQ(State(m_pModel, taIDLE).m_dwFlags & CModel::asFADING, 0u);
    EXPECT_FALSE(m_pModel->IsAnimationPlaying(taIDLE));

    // 1 to 1 starts nothing; 0 upwards starts from just above 0.
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taWALK, 1.0f));
    ASSERT_TRUE(m_pModel->FadeAnimationWeight(taWALK, 1.0f, 1.0f));
    EXPECT_EQ(State(m_pModel, taWALK).m_dwFlags & CModel::asFADING, 0u);
    ASSERT_TRUE(m_pModel->FadeAnimationWeight(taBEND, 2.0f, 1.0f));
    EXPECT_FLOAT_EQ(m_pModel->GetAnimationWeight(taBEND), 0.0002f);
    // A time of 0 sets the weight at once; weights snap to the ends.
    ASSERT_TRUE(m_pModel->FadeAnimationWeight(taBEND, 0.0f, 0.99995f));
    EXPECT_EQ(m_pModel->GetAnimationWeight(taBEND), 1.0f);
    EXPECT_EQ(State(m_pModel, taBEND).m_dwFlags & CModel::asFADING, 0u);
}

TEST_F(ModelAnimation, AFadeThatOvershootsItsEndByAHairEndsExactlyThere)
{
    // The last step passes the end by less than any change worth telling: the weight must still
    // be the end itself, never just outside 0..1, where a client refuses the packed state.
    for (int k = 1; k <= 9; ++k)
    {
        SCOPED_TRACE(k);
        m_pModel->ResetAllAnimations();
        ASSERT_TRUE(m_pModel->PlayAnimation(taIDLE, 0.0f, 1.0f, CModel::pfLOOP));
        ASSERT_TRUE(m_pModel->FadeAnimationWeight(taIDLE, 1.0f, 1.0f));
        const float fStep = 1.0f + static_cast<float>(k) * 1e-6f;
        m_pModel->Update(fStep, fStep, nullptr);
        EXPECT_EQ(m_pModel->GetAnimationWeight(taIDLE), 1.0f);
        EXPECT_EQ(State(m_pModel, taIDLE).m_dwFlags & CModel::asFADING, 0u);
        std::vector<uint8_t> aState(static_cast<size_t>(m_pModel->GetAnimationStateSize()));
        m_pModel->PackAnimationState(aState.data());
        // The same model reads it as any receiver of the same model would.
        EXPECT_TRUE(m_pModel->CheckAnimationState(aState.data(), aState.size()));

        // Down to 0 alike: the animation stops with no weight left.
        ASSERT_TRUE(m_pModel->FadeAnimationWeight(taIDLE, 1.0f, 0.0f));
        m_pModel->Update(fStep, fStep, nullptr);
        EXPECT_EQ(m_pModel->GetAnimationWeight(taIDLE), 0.0f);
        EXPECT_FALSE(m_pModel->IsAnimationPlaying(taIDLE));
    }
}

TEST_F(ModelAnimation, AShortFrameOnlyResetsTheBaseOffset)
{
    ASSERT_TRUE(m_pModel->PlayAnimation(taEVENTS, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(m_pModel->FadeAnimationWeight(taEVENTS, 1.0f, 1.0f));
    const float fWeight = m_pModel->GetAnimationWeight(taEVENTS);
    m_pModel->Update(0.00005f, 0.00005f, nullptr);
    EXPECT_EQ(m_pModel->GetAnimationTime(taEVENTS), 0.0f);
    EXPECT_EQ(m_pModel->GetAnimationWeight(taEVENTS), fWeight);
    EXPECT_TRUE(m_Owner.m_aCalls.empty());
    EXPECT_FLOAT_EQ(m_pModel->GetBaseOffset(), 0.25f);
}

TEST_F(ModelAnimation, EventsFireOnHalfOpenIntervalsAndAtEachLoop)
{
    ASSERT_TRUE(m_pModel->PlayAnimation(taEVENTS, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(m_pModel->SetAnimationParam(taEVENTS, 0x55));

    m_pModel->Update(0.1f, 0.1f, nullptr); // [0, 0.1): the event at the old time fires now
    ASSERT_EQ(m_Owner.Calls("event").size(), 1u);
    EXPECT_EQ(m_Owner.Calls("event")[0].m_nA, 1u);
    EXPECT_EQ(m_Owner.Calls("event")[0].m_fFrame, 0.0f);
    EXPECT_EQ(m_Owner.Calls("event")[0].m_dwParam, 0x55u);

    m_pModel->Update(0.15f, 0.15f, nullptr); // [0.1, 0.25): the event at the new time waits
    EXPECT_EQ(m_Owner.Calls("event").size(), 1u);
    m_pModel->Update(0.25f, 0.25f, nullptr); // [0.25, 0.5)
    ASSERT_EQ(m_Owner.Calls("event").size(), 2u);
    EXPECT_EQ(m_Owner.Calls("event")[1].m_nA, 2u);
    EXPECT_FLOAT_EQ(m_Owner.Calls("event")[1].m_fFrame, 7.5f);
    EXPECT_TRUE(m_Owner.Calls("fire").empty());

    m_pModel->Update(0.3f, 0.3f, nullptr); // [0.5, 0.8): the effect starts and stops
    ASSERT_EQ(m_Owner.Calls("fire").size(), 1u);
    const SOwnerCall fire = m_Owner.Calls("fire")[0];
    EXPECT_EQ(fire.m_nA, 7u);                  // effect index
    EXPECT_EQ(fire.m_nB, 26);                  // bone
    EXPECT_EQ(fire.m_fFrame, float(taEVENTS)); // animation id
    EXPECT_EQ(fire.m_dwParam, 2u);             // event index
    ASSERT_EQ(m_Owner.Calls("stop").size(), 1u);
    EXPECT_EQ(m_Owner.Calls("stop")[0].m_nA, uint32_t(taEVENTS));
    EXPECT_EQ(m_Owner.Calls("stop")[0].m_nB, 2);

    m_pModel->Update(0.3f, 0.3f, nullptr); // [0.8, 1.1): past the wrap, the event at 0 again
    ASSERT_EQ(m_Owner.Calls("event").size(), 3u);
    EXPECT_EQ(m_Owner.Calls("event")[2].m_nA, 1u);
    m_pModel->Update(0.3f, 0.3f, nullptr); // [0.1, 0.4): the once event has had its turn
    EXPECT_EQ(m_Owner.Calls("event").size(), 3u);

    // Starting again clears the fired events.
    m_Owner.m_aCalls.clear();
    ASSERT_TRUE(m_pModel->PlayAnimation(taEVENTS, 0.1f, 1.0f, CModel::pfLOOP));
    m_pModel->Update(0.3f, 0.3f, nullptr);
    ASSERT_EQ(m_Owner.Calls("event").size(), 1u);
    EXPECT_EQ(m_Owner.Calls("event")[0].m_nA, 2u);
}

TEST_F(ModelAnimation, EventsFireWhenPlayingBackwardsAndOncePerPass)
{
    ASSERT_TRUE(m_pModel->PlayAnimation(taEVENTS, 0.6f, -1.0f, CModel::pfONCE));
    m_pModel->Update(0.2f, 0.2f, nullptr); // [0.4, 0.6)
    EXPECT_EQ(m_Owner.Calls("fire").size(), 1u);
    EXPECT_TRUE(m_Owner.Calls("event").empty());

    // A frame longer than two passes fires a looping event once for each pass.
    m_Owner.m_aCalls.clear();
    ASSERT_TRUE(m_pModel->PlayAnimation(taEVENTS, 0.9f, 1.0f, CModel::pfLOOP));
    m_pModel->Update(2.0f, 2.0f, nullptr);        // [0.9, 2.9): the event at 0 at 1 and 2
    EXPECT_EQ(m_Owner.Calls("event").size(), 3u); // twice at 0, once (the once event) at 1.25
    EXPECT_EQ(m_Owner.Calls("fire").size(), 2u);  // at 1.5 and 2.5
    EXPECT_EQ(m_Owner.Calls("stop").size(), 2u);  // at 1.75 and 2.75

    // Stopping ends every effect the animation started.
    m_Owner.m_aCalls.clear();
    ASSERT_TRUE(m_pModel->StopAnimation(taEVENTS, CModel::smNOW));
    ASSERT_EQ(m_Owner.Calls("stop").size(), 1u);
    EXPECT_EQ(m_Owner.Calls("stop")[0].m_nB, -1);
}

TEST_F(ModelAnimation, AtMost64EventsPerAnimation)
{
    CModelTemplate* pTemplate = m_pModel->GetTemplate();
    int nAdded = 0;
    for (int i = 0; i < 80; ++i)
        nAdded += pTemplate->AddAnimationEvent(3, taWALK, float(i) * 0.01f) ? 1 : 0;
    EXPECT_EQ(nAdded, 64);
    EXPECT_EQ(pTemplate->GetSlot(pTemplate->FindSlot(taWALK)).m_aEvents.GetSize(), 64);

    // Every one of them fires, each with its own bit of the mask.
    ASSERT_TRUE(m_pModel->PlayAnimation(taWALK, 0.0f, 1.0f, CModel::pfLOOP));
    m_pModel->Update(0.9f, 0.9f, nullptr);
    EXPECT_EQ(m_Owner.Calls("event").size(), 64u);
    EXPECT_EQ(State(m_pModel, taWALK).m_qwFiredEvents, ~uint64_t(0));
}

TEST_F(ModelAnimation, RunTimeEventsAreNotAddedTwice)
{
    CModelTemplate* pTemplate = m_pModel->GetTemplate();
    EXPECT_TRUE(pTemplate->AddAnimationEvent(3, taBEND, 10.0f / 30.0f));
    EXPECT_FALSE(pTemplate->AddAnimationEvent(3, taBEND, 10.0f / 30.0f + 0.00005f));
    EXPECT_TRUE(pTemplate->AddAnimationEvent(4, taBEND, 10.0f / 30.0f));
    EXPECT_TRUE(pTemplate->AddAnimationEvent(3, taBEND, 10.0f / 30.0f + 0.001f));
    EXPECT_FALSE(pTemplate->AddAnimationEvent(3, 99, 0.0f));
    EXPECT_EQ(pTemplate->GetSlot(pTemplate->FindSlot(taBEND)).m_aEvents.GetSize(), 3);
}

// Steps of many lengths in one update: a clip of 0.3 s (not a power of two, so that a product of
// length and pass count is inexact) for a walk with root motion (id 30) and for events (id 31:
// one at 0, one at a time far before the clip); a clip of a microsecond with an event (id 32).
class ModelFarSteps : public ModelAnimation
{
protected:
    static constexpr uint32_t faWALK = 30, faEVENTS = 31, faTINY = 32;
    static constexpr float SHORT_LENGTH = 0.3f;

    void SetUp() override
    {
        const std::vector<STrackData> aWalk = {
            {"Bip01",
             0,
             {MakeKey(CVector3(0, 0, 0)), MakeKey(CVector3(0.25f, 0, 0)), MakeKey(CVector3(0.5f, 0, 0)),
              MakeKey(CVector3(0.75f, 0, 0))}}};
        WriteEntry("short.anm", MakeClipEntry(SHORT_LENGTH, aWalk));
        WriteEntry("tiny.anm", MakeClipEntry(1e-6f, aWalk));
        const std::pair<uint32_t, const char*> aSlots[] = {
            {faWALK, "short.anm"}, {faEVENTS, "short.anm"}, {faTINY, "tiny.anm"}};
        for (const auto& [nId, pszClip] : aSlots)
        {
            SAnimationDescription& animation = Variant().m_aAnimations.emplace_back();
            animation.m_nId = nId;
            animation.m_strClip = pszClip;
        }
        for (const auto& [nAnimation, nEvent, fTime] :
             {std::tuple{faEVENTS, 1u, 0.0f}, std::tuple{faEVENTS, 2u, -3e38f}, std::tuple{faTINY, 3u, 0.0f}})
        {
            SAnimationEvent& event = m_Description.m_aEvents.emplace_back();
            event.m_nEventId = nEvent;
            event.m_fTime = fTime;
            event.m_nAnimationId = nAnimation;
        }
        ModelAnimation::SetUp();
    }

    size_t EventCalls(uint32_t nEventId) const
    {
        size_t n = 0;
        for (const SOwnerCall& call : m_Owner.Calls("event"))
            n += call.m_nA == nEventId ? 1 : 0;
        return n;
    }
};

// One update: a hang shows as the test's time limit.
TEST_F(ModelFarSteps, ATimeFarPastTheClipWrapsInOneStepAndCountsItsPasses)
{
    ASSERT_TRUE(m_pModel->PlayAnimation(faWALK, 0.0f, 1e30f, CModel::pfLOOP));
    ASSERT_TRUE(m_pModel->SetAnimationWeight(faWALK, 1.0f));
    float fForward = 0.0f;
    m_pModel->Update(1.0f, 1.0f, &fForward);
    const float fTime = m_pModel->GetAnimationTime(faWALK);
    EXPECT_GE(fTime, 0.0f);
    EXPECT_LT(fTime, SHORT_LENGTH);
    // 1e30 / 0.3 passes of 0.75 each.
    EXPECT_NEAR(fForward / 2.5e30f, 1.0f, 1e-4f);

    // Backwards as far.
    ASSERT_TRUE(m_pModel->PlayAnimation(faWALK, 0.0f, -1e30f, CModel::pfLOOP));
    m_pModel->Update(1.0f, 1.0f, nullptr);
    EXPECT_GE(m_pModel->GetAnimationTime(faWALK), 0.0f);
    EXPECT_LT(m_pModel->GetAnimationTime(faWALK), SHORT_LENGTH);
}

TEST_F(ModelFarSteps, AnEventFarBeforeTheClipFiresOncePerPassAtItsPhase)
{
    ASSERT_TRUE(m_pModel->PlayAnimation(faEVENTS, 0.0f, 1.0f, CModel::pfLOOP));
    m_pModel->Update(SHORT_LENGTH, SHORT_LENGTH, nullptr); // exactly one pass
    EXPECT_EQ(EventCalls(1), 1u);
    EXPECT_EQ(EventCalls(2), 1u);
    m_pModel->Update(2.0f * SHORT_LENGTH, 2.0f * SHORT_LENGTH, nullptr);
    EXPECT_EQ(EventCalls(1), 3u);
    EXPECT_EQ(EventCalls(2), 3u);
}

TEST_F(ModelFarSteps, AClipMuchShorterThanTheStepFiresItsEventsAFewTimesNotOncePerPass)
{
    ASSERT_TRUE(m_pModel->PlayAnimation(faTINY, 0.0f, 1.0f, CModel::pfLOOP));
    m_pModel->Update(0.1f, 0.1f, nullptr); // 100,000 passes
    EXPECT_GE(EventCalls(3), 1u);
    EXPECT_LE(EventCalls(3), 64u);
    EXPECT_LT(m_pModel->GetAnimationTime(faTINY), 1e-6f);
}

class ModelBlending : public ModelAnimation
{
protected:
    void SetUp() override
    {
        // Five more clips that all turn "Weapon" on layer 0.
        for (uint32_t i = 0; i < 5; ++i)
        {
            std::string sName = "weapon" + std::to_string(i) + ".anm";
            WriteEntry(
                sName,
                MakeClipEntry(
                    1.0f, {{"Weapon", 0, {MakeKey(CVector3(0, 0, 1), CVector3(0, 1, 0), 0.1f * float(i))}}}));
            SAnimationDescription& animation = Variant().m_aAnimations.emplace_back();
            animation.m_nId = 10 + i;
            animation.m_strClip = sName.c_str();
        }
        ModelAnimation::SetUp();
    }

    const SModelNodeState& Node(int n)
    {
        m_pModel->GetNodeMatrix(n); // brings the contributions up to date
        return m_pModel->GetNodeState(n);
    }
};

TEST_F(ModelBlending, AtMostFourContributionsInSlotOrder)
{
    for (uint32_t i = 0; i < 5; ++i)
        m_pModel->SetAnimationWeight(10 + i, 0.2f);
    const SModelNodeState& weapon = Node(1);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(weapon.m_anSlot[c], 6 + c);
        EXPECT_FLOAT_EQ(weapon.m_afWeight[c], 0.2f);
    }
    EXPECT_NEAR(weapon.m_fRestWeight, 0.2f, 1e-6f);
    // The clips do not move the root.
    EXPECT_EQ(Node(0).m_afWeight[0], 0.0f);
    EXPECT_EQ(Node(0).m_fRestWeight, 1.0f);
}

TEST_F(ModelBlending, SmallContributionsAreDroppedAndOverfullOnesScaled)
{
    m_pModel->SetAnimationWeight(10, 0.009f);
    m_pModel->SetAnimationWeight(11, 0.5f);
    const SModelNodeState& weapon = Node(1);
    EXPECT_EQ(weapon.m_anSlot[0], 7);
    EXPECT_FLOAT_EQ(weapon.m_afWeight[0], 0.5f);
    EXPECT_EQ(weapon.m_afWeight[1], 0.0f);
    EXPECT_FLOAT_EQ(weapon.m_fRestWeight, 0.5f);

    m_pModel->SetAnimationWeight(10, 1.0f);
    m_pModel->SetAnimationWeight(11, 1.0f);
    const SModelNodeState& full = Node(1);
    EXPECT_FLOAT_EQ(full.m_afWeight[0], 0.5f);
    EXPECT_FLOAT_EQ(full.m_afWeight[1], 0.5f);
    EXPECT_EQ(full.m_fRestWeight, 0.0f);
}

TEST_F(ModelBlending, AHigherLayerHidesTheLowerOnesOnTheNodesItMoves)
{
    m_pModel->SetAnimationWeight(taWALK, 1.0f);
    m_pModel->SetAnimationWeight(taBEND, 1.0f);
    m_pModel->SetAnimationWeight(taOVERLAY, 1.0f);
    const SModelNodeState& weapon = Node(1);
    EXPECT_EQ(weapon.m_anSlot[0], 2); // the overlay's slot alone
    EXPECT_EQ(weapon.m_afWeight[0], 1.0f);
    EXPECT_EQ(weapon.m_afWeight[1], 0.0f);
    // The root has no overlay track and keeps the walk.
    EXPECT_EQ(Node(0).m_anSlot[0], 0);
    EXPECT_EQ(Node(0).m_afWeight[0], 1.0f);

    // At half weight the overlay leaves half to each animation below: 1.5 in all, scaled to 1.
    m_pModel->SetAnimationWeight(taOVERLAY, 0.5f);
    const SModelNodeState& shared = Node(1);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ(shared.m_anSlot[c], c); // slot order
        EXPECT_FLOAT_EQ(shared.m_afWeight[c], 1.0f / 3.0f);
    }
    EXPECT_EQ(shared.m_fRestWeight, 0.0f);
}

TEST_F(ModelAnimation, PosesBendTheSkinAndBlendWithTheRest)
{
    ASSERT_TRUE(m_pModel->SetAnimationTime(taBEND, 1.5f)); // the second key: 90 degrees about y
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taBEND, 1.0f));
    // The top vertex (bind position (0, 0, 2), on "Weapon") swings over to x.
    CVector3 vTop = m_pModel->GetNodeSkinMatrix(1).TransformPoint(CVector3(0, 0, 2));
    EXPECT_NEAR(vTop.x, 1.0f, 1e-5f);
    EXPECT_NEAR(vTop.y, 0.0f, 1e-5f);
    EXPECT_NEAR(vTop.z, 1.0f, 1e-5f);

    // Half the weight leaves half the rest pose: 45 degrees.
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taBEND, 0.5f));
    vTop = m_pModel->GetNodeSkinMatrix(1).TransformPoint(CVector3(0, 0, 2));
    EXPECT_NEAR(vTop.x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(vTop.z, 1.0f + std::sqrt(0.5f), 1e-5f);

    // The first key holds for the first half of the clip: no interpolation between keys.
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taBEND, 1.0f));
    ASSERT_TRUE(m_pModel->SetAnimationTime(taBEND, 0.99f));
    vTop = m_pModel->GetNodeSkinMatrix(1).TransformPoint(CVector3(0, 0, 2));
    EXPECT_NEAR(vTop.x, 0.0f, 1e-5f);
    EXPECT_NEAR(vTop.z, 2.0f, 1e-5f);
}

TEST_F(ModelAnimation, ANodeLeftStaleStaysStaleThroughAnyNumberOfPoseChanges)
{
    // Pose changes count up to a limit and then start again: a node worked out before must not
    // pass for up to date when the count comes round to the value it was worked out at.
    m_pModel->GetNodeSkinMatrix(1);
    ASSERT_TRUE(m_pModel->IsNodeWorldValid(1));
    ASSERT_TRUE(m_pModel->IsNodeSkinValid(1));
    for (int i = 0; i < 3 * 65536; ++i)
    {
        m_pModel->InvalidateNodes();
        ASSERT_FALSE(m_pModel->IsNodeWorldValid(1)) << i;
        ASSERT_FALSE(m_pModel->IsNodeSkinValid(1)) << i;
        ASSERT_TRUE(m_pModel->IsNodeWorldValid(0)) << i; // the root follows the owner, not the pose
    }
    m_pModel->GetNodeSkinMatrix(1);
    EXPECT_TRUE(m_pModel->IsNodeSkinValid(1));
}

TEST_F(ModelAnimation, AClipOfOneKeyPerTrackKeepsThePoseWhileItsTimeRuns)
{
    ASSERT_TRUE(m_pModel->PlayAnimation(taIDLE, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taIDLE, 1.0f));
    m_pModel->Update(0.1f, 0.1f, nullptr); // the new weight poses the nodes once
    const SMatrix34 mBefore = m_pModel->GetNodeSkinMatrix(1);
    ASSERT_TRUE(m_pModel->IsNodeSkinValid(1));

    m_pModel->Update(0.3f, 0.3f, nullptr);
    EXPECT_NEAR(m_pModel->GetAnimationTime(taIDLE), 0.4f, 1e-6f); // the time still runs (saves keep it)
    EXPECT_TRUE(m_pModel->IsNodeWorldValid(1));                   // but nothing is posed again
    EXPECT_TRUE(m_pModel->IsNodeSkinValid(1));
    EXPECT_EQ(std::memcmp(&m_pModel->GetNodeSkinMatrix(1), &mBefore, sizeof(SMatrix34)), 0);

    // A clip whose keys change with the time poses again after each step.
    ASSERT_TRUE(m_pModel->PlayAnimation(taBEND, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taIDLE, 0.0f));
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taBEND, 1.0f));
    m_pModel->Update(0.1f, 0.1f, nullptr);
    m_pModel->GetNodeSkinMatrix(1);
    m_pModel->Update(0.1f, 0.1f, nullptr);
    EXPECT_FALSE(m_pModel->IsNodeSkinValid(1));
}

TEST_F(ModelAnimation, AttachmentsAreFoundByBoneId)
{
    // The owner stands at (10, 0, 0) turned a quarter to the left.
    m_Owner.m_vPosition = CVector3(10, 0, 0);
    m_Owner.m_mRotation.SetRow(0, CVector3(0, 1, 0));
    m_Owner.m_mRotation.SetRow(1, CVector3(-1, 0, 0));
    m_Owner.m_mRotation.SetRow(2, CVector3(0, 0, 1));
    m_pModel->UpdateRootFromOwner();

    CMatrix4 mWeapon;
    ASSERT_TRUE(m_pModel->GetAttachmentMatrix(GetBoneId("Weapon"), &mWeapon));
    EXPECT_FLOAT_EQ(mWeapon.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(mWeapon.m[3][2], 1.0f);
    EXPECT_NEAR(mWeapon.m[0][1], 1.0f, 1e-6f); // its x axis is the owner's
    EXPECT_EQ(mWeapon.m[3][3], 1.0f);

    CMatrix4 mRelative;
    ASSERT_TRUE(m_pModel->GetAttachmentMatrixRelative(GetBoneId("Weapon"), mRelative));
    EXPECT_NEAR(mRelative.m[3][0], 0.0f, 1e-5f);
    EXPECT_NEAR(mRelative.m[3][2], 1.0f, 1e-5f);
    EXPECT_NEAR(mRelative.m[0][0], 1.0f, 1e-5f);

    // "Center" falls back to the root; 0 and bones nobody carries fail and write nothing.
    CMatrix4 mCenter;
    ASSERT_TRUE(m_pModel->GetAttachmentMatrix(BONE_CENTER, &mCenter));
    EXPECT_FLOAT_EQ(mCenter.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(mCenter.m[3][2], 0.0f);
    CMatrix4 mUntouched;
    mUntouched.m[3][0] = 42.0f;
    EXPECT_FALSE(m_pModel->GetAttachmentMatrix(0, &mUntouched));
    EXPECT_FALSE(m_pModel->GetAttachmentMatrix(GetBoneId("Effect5"), &mUntouched));
    EXPECT_FALSE(m_pModel->GetAttachmentMatrix(-3, &mUntouched)); // outside the bone-name table
    EXPECT_FALSE(m_pModel->GetAttachmentMatrix(100000, &mUntouched));
    EXPECT_EQ(mUntouched.m[3][0], 42.0f);

    // The pose's own matrix holds the same transform, its axes as columns.
    const SMatrix34* pWeapon = m_pModel->FindAttachmentMatrix(GetBoneId("Weapon"));
    ASSERT_NE(pWeapon, nullptr);
    EXPECT_EQ(pWeapon->ToMatrix4().m[3][0], mWeapon.m[3][0]);
    EXPECT_EQ(pWeapon->m[1][0], mWeapon.m[0][1]);
    EXPECT_EQ(m_pModel->FindAttachmentMatrix(0), nullptr);
}

TEST_F(ModelAnimation, TheRootCarriesTheOwnerForwardAndLowersTheBase)
{
    ASSERT_TRUE(m_pModel->PlayAnimation(taWALK, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taWALK, 1.0f));
    float fForward = -1.0f;
    m_pModel->Update(0.1f, 0.1f, &fForward); // still on key 0
    EXPECT_EQ(fForward, 0.0f);
    m_pModel->Update(0.2f, 0.2f, &fForward); // key 0 to key 1
    EXPECT_FLOAT_EQ(fForward, 0.25f);
    // Key 1 lowers the root by 0.1: the base rises by as much.
    EXPECT_FLOAT_EQ(m_pModel->GetBaseOffset(), 0.35f);
    m_pModel->Update(0.8f, 0.8f, &fForward); // key 1, over the end (a pass is 0.75), to key 0
    EXPECT_FLOAT_EQ(fForward, 0.5f);

    // A half-weight walk goes half as far.
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taWALK, 0.5f));
    m_pModel->Update(0.2f, 0.2f, &fForward); // 0.1 to 0.3: key 0 to key 1
    EXPECT_FLOAT_EQ(fForward, 0.125f);
    EXPECT_FALSE(m_pModel->GetAnimationRootTranslation(99, nullptr));
    CVector3 vPass;
    ASSERT_TRUE(m_pModel->GetAnimationRootTranslation(taWALK, &vPass));
    EXPECT_FLOAT_EQ(vPass.x, 0.75f);
}

TEST_F(ModelAnimation, AModelWhoseSlotsHaveSettledRestsAtItsBaseAndStillTakesMoves)
{
    // The rest: no slot has played yet.
    m_pModel->Update(0.1f, 0.1f, nullptr);
    const float fRestBase = m_pModel->GetBaseOffset();
    CMatrix4 mRestWeapon;
    ASSERT_TRUE(m_pModel->GetAttachmentMatrix(GetBoneId("Weapon"), &mRestWeapon));

    // A walk lowers the base and bends nothing; a bend moves the weapon. Both stop with their
    // weights at 0, and the next update drops their slots.
    ASSERT_TRUE(m_pModel->PlayAnimation(taWALK, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taWALK, 1.0f));
    ASSERT_TRUE(m_pModel->PlayAnimation(taBEND, 1.5f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taBEND, 1.0f));
    float fForward = 0.0f;
    m_pModel->Update(0.3f, 0.3f, &fForward);
    ASSERT_NE(m_pModel->GetBaseOffset(), fRestBase);
    for (uint32_t nId : {taWALK, taBEND})
    {
        ASSERT_TRUE(m_pModel->SetAnimationWeight(nId, 0.0f));
        ASSERT_TRUE(m_pModel->StopAnimation(nId, CModel::smNOW));
    }
    m_pModel->Update(0.1f, 0.1f, &fForward);
    ASSERT_EQ(m_pModel->GetLiveSlots(), 0u);

    // With no live slot left the update still rests the base, reports no travel and lets a move
    // of the owner reach the pose.
    for (int nStep = 0; nStep < 3; ++nStep)
    {
        m_Owner.m_vPosition = CVector3(5.0f * float(nStep), 0.0f, 0.0f);
        m_pModel->UpdateRootFromOwner();
        fForward = -1.0f;
        m_pModel->Update(0.1f, 0.1f, &fForward);
        EXPECT_EQ(fForward, 0.0f);
        EXPECT_EQ(m_pModel->GetBaseOffset(), fRestBase);
        CMatrix4 mWeapon;
        ASSERT_TRUE(m_pModel->GetAttachmentMatrix(GetBoneId("Weapon"), &mWeapon));
        EXPECT_FLOAT_EQ(mWeapon.m[3][0], mRestWeapon.m[3][0] + 5.0f * float(nStep));
        EXPECT_EQ(mWeapon.m[0][0], mRestWeapon.m[0][0]);
        EXPECT_EQ(mWeapon.m[2][2], mRestWeapon.m[2][2]);
    }
}

TEST_F(ModelAnimation, TargetTimesTransitionsAndCrossFades)
{
    ASSERT_TRUE(m_pModel->PlayAnimation(taWALK, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(m_pModel->SetAnimationTargetTime(taWALK, 1.5f));
    m_pModel->Update(0.3f, 0.3f, nullptr);
    EXPECT_TRUE(m_pModel->IsAnimationPlaying(taWALK));
    m_pModel->Update(0.3f, 0.3f, nullptr);
    EXPECT_FALSE(m_pModel->IsAnimationPlaying(taWALK));
    EXPECT_FLOAT_EQ(m_pModel->GetAnimationTime(taWALK), 0.5f);

    // A transition queued on the walk starts the idle when the walk reaches its trigger.
    ASSERT_TRUE(m_pModel->PlayAnimation(taWALK, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taWALK, 1.0f));
    ASSERT_TRUE(
        m_pModel->SetQueuedTransition(taWALK, {CModel::pfLOOP, taWALK, taIDLE, 0.5f, 0.2f, 0.0f, 1.0f}));
    m_pModel->Update(0.3f, 0.3f, nullptr);
    EXPECT_FALSE(m_pModel->IsAnimationPlaying(taIDLE));
    m_pModel->Update(0.3f, 0.3f, nullptr);
    EXPECT_TRUE(m_pModel->IsAnimationPlaying(taIDLE));
    EXPECT_EQ(State(m_pModel, taWALK).m_bHasTransition, 0u);
    EXPECT_NE(State(m_pModel, taWALK).m_dwFlags & CModel::asFADING, 0u);
    m_pModel->Update(0.3f, 0.3f, nullptr);
    EXPECT_EQ(m_pModel->GetAnimationWeight(taWALK), 0.0f);
    EXPECT_EQ(m_pModel->GetAnimationWeight(taIDLE), 1.0f);

    // A cross-fade starts the second animation so that its pass ends with the first one's.
    m_pModel->ResetAllAnimations();
    ASSERT_TRUE(m_pModel->PlayAnimation(taBEND, 0.5f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taBEND, 1.0f));
    ASSERT_TRUE(m_pModel->CrossFadeAnimations(taBEND, taWALK));
    EXPECT_TRUE(m_pModel->IsAnimationPlaying(taWALK));
    EXPECT_NEAR(m_pModel->GetAnimationTime(taWALK), 0.5f, 1e-6f); // 1 - 1.5 + 1 x 1
    EXPECT_NEAR(State(m_pModel, taWALK).m_fFadeRate, (1.0f - 0.0002f) / 0.5f, 1e-4f);
    m_pModel->Update(0.6f, 0.6f, nullptr);
    EXPECT_EQ(m_pModel->GetAnimationWeight(taBEND), 0.0f);
    EXPECT_FALSE(m_pModel->IsAnimationPlaying(taBEND));
    EXPECT_EQ(m_pModel->GetAnimationWeight(taWALK), 1.0f);
    EXPECT_FALSE(m_pModel->CrossFadeAnimations(taWALK, 99));
}

TEST_F(ModelAnimation, UnknownIdsChangeNothing)
{
    EXPECT_TRUE(m_pModel->HasAnimation(taEVENTS));
    EXPECT_FALSE(m_pModel->HasAnimation(99));
    EXPECT_FALSE(m_pModel->PlayAnimation(99, 0.0f, 1.0f, CModel::pfLOOP));
    EXPECT_FALSE(m_pModel->StopAnimation(99, CModel::smNOW));
    EXPECT_FALSE(m_pModel->StopAnimation(99, CModel::smEND_OF_PASS));
    EXPECT_FALSE(m_pModel->ClearAnimationState(99));
    EXPECT_FALSE(m_pModel->SetAnimationWeight(99, 1.0f));
    EXPECT_FALSE(m_pModel->FadeAnimationWeight(99, 1.0f, 1.0f));
    EXPECT_FALSE(m_pModel->FadeAnimationWeight(99, 0.0f, 1.0f));
    EXPECT_FALSE(m_pModel->SetAnimationSpeed(99, 2.0f));
    EXPECT_FALSE(m_pModel->SetAnimationTargetTime(99, 0.5f));
    EXPECT_FALSE(m_pModel->SetAnimationParam(99, 1));
    EXPECT_FALSE(m_pModel->SetQueuedTransition(99, {CModel::pfLOOP, taWALK, taIDLE, 0.5f, 0.2f, 0.0f, 1.0f}));
    EXPECT_FALSE(m_pModel->IsAnimationPlaying(99));
    EXPECT_EQ(m_pModel->GetAnimationWeight(99), 0.0f);
    EXPECT_EQ(m_pModel->GetAnimationSpeed(99), 0.0f);
    EXPECT_EQ(m_pModel->GetAnimationState(99), nullptr);
    EXPECT_TRUE(m_Owner.m_aCalls.empty());
}

TEST_F(ModelAnimation, StoppingNowOrAtTheEndOfThePass)
{
    // A pass that is let end runs on to the end of the clip, then stops there like a single pass.
    ASSERT_TRUE(m_pModel->PlayAnimation(taWALK, 0.5f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taWALK, 1.0f));
    m_pModel->m_nOwnerWord = 5;
    ASSERT_TRUE(m_pModel->StopAnimation(taWALK, CModel::smEND_OF_PASS));
    EXPECT_TRUE(m_pModel->IsAnimationPlaying(taWALK));
    EXPECT_EQ(State(m_pModel, taWALK).m_dwFlags & (CModel::asLOOPING | CModel::asSTARTED_LOOPING), 0u);
    EXPECT_EQ(m_pModel->m_nOwnerWord, 5);
    m_pModel->Update(0.3f, 0.3f, nullptr);
    EXPECT_TRUE(m_pModel->IsAnimationPlaying(taWALK));
    m_pModel->Update(0.3f, 0.3f, nullptr);
    EXPECT_FALSE(m_pModel->IsAnimationPlaying(taWALK));
    EXPECT_EQ(m_pModel->GetAnimationTime(taWALK), 1.0f);
    EXPECT_EQ(m_pModel->GetAnimationWeight(taWALK), 1.0f); // a held pose
    EXPECT_EQ(m_pModel->m_nOwnerWord, 0);

    // Other modes do nothing, yet succeed.
    ASSERT_TRUE(m_pModel->PlayAnimation(taWALK, 0.0f, 1.0f, CModel::pfLOOP));
    const uint32_t dwFlags = State(m_pModel, taWALK).m_dwFlags;
    EXPECT_TRUE(m_pModel->StopAnimation(taWALK, 3));
    EXPECT_EQ(State(m_pModel, taWALK).m_dwFlags, dwFlags);

    // The speed changes only while the animation plays.
    EXPECT_TRUE(m_pModel->SetAnimationSpeed(taWALK, -2.0f));
    EXPECT_EQ(m_pModel->GetAnimationSpeed(taWALK), -2.0f);
    EXPECT_FALSE(m_pModel->SetAnimationSpeed(taBEND, 3.0f));
    EXPECT_EQ(m_pModel->GetAnimationSpeed(taBEND), 1.0f);

    // Stopping everything stops every slot at once and drops its queued transition.
    ASSERT_TRUE(m_pModel->PlayAnimation(taBEND, 0.0f, 1.0f, CModel::pfONCE));
    ASSERT_TRUE(
        m_pModel->SetQueuedTransition(taBEND, {CModel::pfLOOP, taBEND, taIDLE, 0.5f, 0.2f, 0.0f, 1.0f}));
    m_pModel->StopAllAnimations();
    EXPECT_FALSE(m_pModel->IsAnimationPlaying(taWALK));
    EXPECT_FALSE(m_pModel->IsAnimationPlaying(taBEND));
    EXPECT_EQ(State(m_pModel, taBEND).m_bHasTransition, 0u);
    m_pModel->Update(1.0f, 1.0f, nullptr);
    EXPECT_FALSE(m_pModel->IsAnimationPlaying(taIDLE));
}

TEST_F(ModelAnimation, PlayingLeavesTheWeightAndClearingEndsFadesAndTransitions)
{
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taBEND, 0.4f));
    ASSERT_TRUE(m_pModel->PlayAnimation(taBEND, 0.0f, 1.0f, CModel::pfLOOP));
    EXPECT_EQ(m_pModel->GetAnimationWeight(taBEND), 0.4f);
    ASSERT_TRUE(m_pModel->PlayAnimation(taIDLE, 0.0f, 1.0f, CModel::pfLOOP));
    EXPECT_EQ(m_pModel->GetAnimationWeight(taIDLE), 0.0f);

    ASSERT_TRUE(m_pModel->FadeAnimationWeight(taBEND, 1.0f, 1.0f));
    ASSERT_TRUE(
        m_pModel->SetQueuedTransition(taBEND, {CModel::pfLOOP, taBEND, taWALK, 0.1f, 0.2f, 0.0f, 1.0f}));
    ASSERT_TRUE(m_pModel->ClearAnimationState(taBEND));
    EXPECT_EQ(State(m_pModel, taBEND).m_dwFlags & (CModel::asFADING | CModel::asFADE_SUSPENDED), 0u);
    EXPECT_EQ(State(m_pModel, taBEND).m_bHasTransition, 0u);
    // The weight stays where the fade left it, and the transition never comes.
    m_pModel->Update(0.5f, 0.5f, nullptr);
    EXPECT_FLOAT_EQ(m_pModel->GetAnimationWeight(taBEND), 0.4f);
    EXPECT_FALSE(m_pModel->IsAnimationPlaying(taWALK));
    EXPECT_TRUE(m_pModel->IsAnimationPlaying(taBEND));

    m_pModel->ResetAllAnimations();
    EXPECT_EQ(m_pModel->GetAnimationWeight(taBEND), 0.0f);
    EXPECT_TRUE(m_pModel->IsAnimationPlaying(taBEND)); // weight and play state are independent
}

TEST_F(ModelAnimation, PlayingBackwardsIncludesTheNewTimeAndExcludesTheOld)
{
    // [0.25, 0.5): the once event at the new time fires, the effect at the old time does not.
    ASSERT_TRUE(m_pModel->PlayAnimation(taEVENTS, 0.5f, -1.0f, CModel::pfONCE));
    m_pModel->Update(0.25f, 0.25f, nullptr);
    ASSERT_EQ(m_Owner.Calls("event").size(), 1u);
    EXPECT_EQ(m_Owner.Calls("event")[0].m_nA, 2u);
    EXPECT_TRUE(m_Owner.Calls("fire").empty());
    // [0, 0.25): the event at 0 fires as the clip reaches its start, and the single pass ends there.
    m_pModel->Update(0.25f, 0.25f, nullptr);
    ASSERT_EQ(m_Owner.Calls("event").size(), 2u);
    EXPECT_EQ(m_Owner.Calls("event")[1].m_nA, 1u);
    EXPECT_TRUE(m_pModel->IsAnimationPlaying(taEVENTS));
    m_pModel->Update(0.1f, 0.1f, nullptr);
    EXPECT_FALSE(m_pModel->IsAnimationPlaying(taEVENTS));
    EXPECT_EQ(m_pModel->GetAnimationTime(taEVENTS), 0.0f);
    EXPECT_EQ(m_Owner.Calls("event").size(), 2u);
}

// Master slots and host times are written by the replication code; the tests write them here.
class ModelFollowing : public ModelAnimation
{
protected:
    CModelAnimationPrivateData& Writable(uint32_t nId)
    {
        return const_cast<CModelAnimationPrivateData&>(State(m_pModel, nId));
    }
};

TEST_F(ModelFollowing, ASlotWithAMasterTakesItsShareOfTheMastersTime)
{
    ASSERT_TRUE(m_pModel->PlayAnimation(taWALK, 0.25f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(m_pModel->PlayAnimation(taBEND, 0.0f, 1.0f, CModel::pfLOOP));
    Writable(taBEND).m_nMasterSlot = m_pModel->GetTemplate()->FindSlot(taWALK);
    m_pModel->Update(0.25f, 0.25f, nullptr);
    // The walk (1 s) is at 0.5: the bend (2 s) follows to the same share of its length.
    EXPECT_FLOAT_EQ(m_pModel->GetAnimationTime(taBEND), 1.0f);
    m_pModel->Update(0.25f, 0.25f, nullptr);
    EXPECT_FLOAT_EQ(m_pModel->GetAnimationTime(taBEND), 1.5f);

    // Stopping or starting again ends the following.
    ASSERT_TRUE(m_pModel->StopAnimation(taBEND, CModel::smNOW));
    EXPECT_EQ(State(m_pModel, taBEND).m_nMasterSlot, -1);
    Writable(taBEND).m_nMasterSlot = 0;
    ASSERT_TRUE(m_pModel->PlayAnimation(taBEND, 0.0f, 1.0f, CModel::pfLOOP));
    EXPECT_EQ(State(m_pModel, taBEND).m_nMasterSlot, -1);
}

TEST_F(ModelFollowing, AStoppedSlotSteersTowardsTheHostTime)
{
    // The owner covers half the way to the host's time each frame (a reception factor of 50).
    m_Owner.m_fReceive = 50.0f;
    CModelAnimationPrivateData& idle = Writable(taIDLE);
    idle.m_dwFlags |= CModel::asFOLLOW_HOST;
    idle.m_fHostRawTime = 0.5f;
    m_pModel->Update(0.1f, 0.1f, nullptr);
    EXPECT_FLOAT_EQ(m_pModel->GetAnimationTime(taIDLE), 0.25f);
    EXPECT_FLOAT_EQ(State(m_pModel, taIDLE).m_fLocalRawTime, 0.25f);
    m_pModel->Update(0.1f, 0.1f, nullptr);
    EXPECT_FLOAT_EQ(m_pModel->GetAnimationTime(taIDLE), 0.375f);
    for (int i = 0; i < 10; ++i)
        m_pModel->Update(0.1f, 0.1f, nullptr);
    // Within 0.005 of the host the slot is left alone.
    const float fSettled = m_pModel->GetAnimationTime(taIDLE);
    EXPECT_NEAR(fSettled, 0.5f, 0.005f);
    EXPECT_LT(fSettled, 0.5f);
    m_pModel->Update(0.1f, 0.1f, nullptr);
    EXPECT_EQ(m_pModel->GetAnimationTime(taIDLE), fSettled);
    EXPECT_FALSE(m_pModel->IsAnimationPlaying(taIDLE));

    // A factor above 100 counts as 100: the host's time at once.
    m_Owner.m_fReceive = 1000.0f;
    Writable(taIDLE).m_fHostRawTime = 0.9f;
    m_pModel->Update(0.1f, 0.1f, nullptr);
    EXPECT_FLOAT_EQ(m_pModel->GetAnimationTime(taIDLE), 0.9f);

    // Stopping the animation ends the steering.
    ASSERT_TRUE(m_pModel->PlayAnimation(taIDLE, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(m_pModel->StopAnimation(taIDLE, CModel::smNOW));
    EXPECT_EQ(State(m_pModel, taIDLE).m_dwFlags & CModel::asFOLLOW_HOST, 0u);
}

TEST_F(ModelAnimation, PoseChangesReachTheOwnerOnceTheBoxesExist)
{
    ASSERT_TRUE(m_pModel->GetTemplate()->HasBoxes());
    m_Owner.m_nPlacementDirty = 0;
    m_pModel->SetAnimationWeight(taBEND, 1.0f);
    m_pModel->PlayAnimation(taBEND, 0.0f, 1.0f, CModel::pfONCE);
    EXPECT_EQ(m_Owner.m_nPlacementDirty, 2);
    EXPECT_EQ(m_pModel->GetFlags() & CModel::mfEXACT_BOUNDS, 0u);

    // A lightmap shadow caster keeps its bounds.
    m_Owner.m_bShadowCaster = true;
    m_pModel->SetAnimationWeight(taBEND, 0.5f);
    EXPECT_EQ(m_Owner.m_nPlacementDirty, 2);
}

} // namespace
