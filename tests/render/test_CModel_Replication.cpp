// The network copy of the animation state: what the host packs, and how a client takes it without
// jumps; and received blocks that are damaged.

#include "ModelTestFixture.h"

#include "core/CBinaryFile.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t taCONTROLLER = 65580;

class ModelReplication : public CModelFixture
{
protected:
    ModelReplication()
    {
        SAnimationDescription& animation = Variant().m_aAnimations.emplace_back();
        animation.m_nId = taCONTROLLER;
        animation.m_strClip = "bend.anm";
        // The bend aims between 0.5 and 1.5 s through the idle and the overlay: an aimed play sets
        // the aimed flag, which a stop keeps, and a stop suspends those slots' fades.
        AddBendWindow();
        // Room for both at once: a growing pool would move the first.
        m_pManager->SetInstanceAllocationStep(4);
        m_pHost = Create();
        m_pClient = Create(&m_ClientOwner);
    }
    ~ModelReplication() override
    {
        for (CModel* pModel : {m_pHost, m_pClient})
            if (pModel != nullptr)
                pModel->Destroy();
    }
    std::vector<uint8_t> Pack()
    {
        std::vector<uint8_t> a(size_t(m_pHost->GetAnimationStateSize()));
        m_pHost->PackAnimationState(a.data());
        return a;
    }
    // From a heap block of exactly the given bytes.
    bool Apply(const std::vector<uint8_t>& aBlock)
    {
        const std::vector<uint8_t> aCopy(aBlock);
        return m_pClient->UnpackAnimationState(aCopy.data(), aCopy.size());
    }

    CTestModelOwner m_ClientOwner;
    CModel* m_pHost = nullptr;
    CModel* m_pClient = nullptr;
};

TEST_F(ModelReplication, PackedSizes)
{
    ASSERT_NE(m_pHost, nullptr);
    EXPECT_EQ(m_pHost->GetAnimationStateSize(), 1);
    EXPECT_EQ(Pack(), std::vector<uint8_t>{0});

    // A looping animation playing with weight 0.5: 14 bytes.
    ASSERT_TRUE(m_pHost->PlayAnimation(taWALK, 0.25f, 1.5f, CModel::pfLOOP | CModel::pfFADE_OUT_ON_STOP));
    ASSERT_TRUE(m_pHost->SetAnimationWeight(taWALK, 0.5f));
    EXPECT_EQ(m_pHost->GetAnimationStateSize(), 1 + 14);
    // A stopped one held at weight 1: 10 bytes; a controller animation: 9; a weight below
    // 0.0001: nothing.
    ASSERT_TRUE(m_pHost->SetAnimationWeight(taIDLE, 1.0f));
    ASSERT_TRUE(m_pHost->SetAnimationWeight(taCONTROLLER, 0.75f));
    ASSERT_TRUE(m_pHost->SetAnimationWeight(taBEND, 0.00005f));
    EXPECT_EQ(m_pHost->GetAnimationStateSize(), 1 + 14 + 10 + 9);

    const std::vector<uint8_t> a = Pack();
    ASSERT_EQ(a.size(), 34u);
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(a[1], 0);   // slot of the walk
    EXPECT_EQ(a[2], 0x7); // playing, looping, fade out when stopped
    float f = 0;
    std::memcpy(&f, &a[3], 4);
    EXPECT_EQ(f, 0.5f);
    std::memcpy(&f, &a[7], 4);
    EXPECT_EQ(f, 0.25f); // raw time
    std::memcpy(&f, &a[11], 4);
    EXPECT_EQ(f, 1.5f);  // speed
    EXPECT_EQ(a[15], 4); // slot of the idle
    EXPECT_EQ(a[16], 0); // not playing
    EXPECT_EQ(a[25], 6); // the controller: slot, weight, time
    std::memcpy(&f, &a[26], 4);
    EXPECT_EQ(f, 0.75f);
}

TEST_F(ModelReplication, AClientFollowsTheHostWithoutJumps)
{
    ASSERT_TRUE(m_pHost->PlayAnimation(taWALK, 0.25f, 1.5f, CModel::pfLOOP));
    ASSERT_TRUE(m_pHost->SetAnimationWeight(taWALK, 0.5f));
    ASSERT_TRUE(m_pHost->SetAnimationWeight(taIDLE, 1.0f));
    ASSERT_TRUE(m_pHost->SetAnimationWeight(taCONTROLLER, 0.75f));
    ASSERT_TRUE(m_pHost->SetAnimationTime(taCONTROLLER, 1.25f));
    // On the client the overlay plays, which the host does not: it stops and its weight goes.
    ASSERT_TRUE(m_pClient->PlayAnimation(taOVERLAY, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(m_pClient->SetAnimationWeight(taOVERLAY, 1.0f));
    ASSERT_TRUE(m_pClient->SetAnimationWeight(taIDLE, 0.995f)); // within 0.01: left alone

    ASSERT_TRUE(Apply(Pack()));
    EXPECT_TRUE(m_pClient->IsAnimationPlaying(taWALK));
    EXPECT_EQ(State(m_pClient, taWALK).m_dwFlags & CModel::asLOOPING, uint32_t(CModel::asLOOPING));
    EXPECT_FLOAT_EQ(m_pClient->GetAnimationTime(taWALK), 0.25f);
    EXPECT_EQ(m_pClient->GetAnimationSpeed(taWALK), 1.5f);
    EXPECT_EQ(m_pClient->GetAnimationWeight(taWALK), 0.5f);
    EXPECT_NE(State(m_pClient, taWALK).m_dwFlags & CModel::asFOLLOW_HOST, 0u);
    EXPECT_EQ(State(m_pClient, taWALK).m_fHostRawTime, 0.25f);
    EXPECT_EQ(m_pClient->GetAnimationWeight(taIDLE), 0.995f);
    EXPECT_FALSE(m_pClient->IsAnimationPlaying(taOVERLAY));
    EXPECT_EQ(m_pClient->GetAnimationWeight(taOVERLAY), 0.0f);
    EXPECT_EQ(m_pClient->GetAnimationWeight(taCONTROLLER), 0.75f);
    EXPECT_FLOAT_EQ(m_pClient->GetAnimationTime(taCONTROLLER), 1.25f);

    // Already playing here: not restarted; only weight, host time and speed are taken.
    ASSERT_TRUE(m_pClient->SetAnimationTime(taWALK, 0.6f));
    ASSERT_TRUE(m_pHost->SetAnimationTime(taWALK, 0.9f));
    ASSERT_TRUE(m_pHost->SetAnimationSpeed(taWALK, 2.0f));
    ASSERT_TRUE(m_pHost->SetAnimationWeight(taIDLE, 0.5f));
    ASSERT_TRUE(Apply(Pack()));
    EXPECT_FLOAT_EQ(m_pClient->GetAnimationTime(taWALK), 0.6f);
    EXPECT_EQ(State(m_pClient, taWALK).m_fHostRawTime, 0.9f);
    EXPECT_EQ(m_pClient->GetAnimationSpeed(taWALK), 2.0f);
    EXPECT_EQ(m_pClient->GetAnimationWeight(taIDLE), 0.5f);

    // An empty state stops everything and zeroes every weight.
    ASSERT_TRUE(Apply({0}));
    for (uint32_t nId : {uint32_t(taWALK), uint32_t(taIDLE), taCONTROLLER})
    {
        EXPECT_FALSE(m_pClient->IsAnimationPlaying(nId)) << nId;
        EXPECT_EQ(m_pClient->GetAnimationWeight(nId), 0.0f) << nId;
    }
}

// The host leaves out a record whose only change is the time that playing on brings: the client
// runs the host's time on itself between records, and corrects nothing while the two agree.
TEST_F(ModelReplication, AnAnimationThatPlaysOnNeedsNoRecord)
{
    ASSERT_TRUE(m_pHost->PlayAnimation(taWALK, 0.25f, 1.5f, CModel::pfLOOP));
    ASSERT_TRUE(m_pHost->SetAnimationWeight(taWALK, 0.5f));
    ASSERT_TRUE(m_pHost->SetAnimationWeight(taIDLE, 1.0f));
    ASSERT_TRUE(m_pHost->SetAnimationWeight(taCONTROLLER, 0.75f));
    ASSERT_TRUE(m_pHost->SetAnimationTime(taCONTROLLER, 1.25f));
    const std::vector<uint8_t> aSent = Pack();
    ASSERT_TRUE(Apply(aSent));
    for (int i = 0; i < 30; ++i)
    {
        m_pHost->Update(1.0f / 30.0f, 1.0f / 30.0f, nullptr);
        m_pClient->Update(1.0f / 30.0f, 1.0f / 30.0f, nullptr);
    }
    const std::vector<uint8_t> aNow = Pack();
    ASSERT_NE(aNow, aSent) << "the walk's time moved";
    EXPECT_TRUE(m_pHost->IsAnimationStatePlayedOn(aSent.data(), aSent.size(), aNow.data(), aNow.size(), 1.0));
    EXPECT_NEAR(State(m_pClient, taWALK).m_fLocalRawTime, 1.75f, 0.001f) << "played on, not held back";
    EXPECT_NEAR(State(m_pClient, taWALK).m_fHostRawTime, 1.75f, 0.001f);

    // Each change a client does not make itself calls for the record.
    const struct
    {
        const char* pszCase;
        void (*pfnChange)(CModel&);
        double dElapsed;
        bool bPlayedOn;
    } aCases[] = {
        {"as played", [](CModel&) {}, 1.0, true},
        {"a frame's time off", [](CModel&) {}, 1.0 + 1.0 / 30.0, false},
        {"weight by 0.005", [](CModel& m) { m.SetAnimationWeight(taIDLE, 0.995f); }, 1.0, true},
        {"weight by 0.02", [](CModel& m) { m.SetAnimationWeight(taIDLE, 0.98f); }, 1.0, false},
        // A new speed shows only once it has moved the time the client plays to.
        {"speed changed, time as played", [](CModel& m) { m.SetAnimationSpeed(taWALK, 1.0f); }, 1.0, true},
        {"speed changed, time moved by it",
         [](CModel& m)
         {
             m.SetAnimationSpeed(taWALK, 1.0f);
             m.SetAnimationTime(taWALK, 1.25f);
         },
         1.0, false},
        {"speed changed, time off by a hair under the tolerance",
         [](CModel& m)
         {
             m.SetAnimationSpeed(taWALK, 1.6f);
             m.SetAnimationTime(taWALK, 1.754f);
         },
         1.0, true},
        {"walk time set", [](CModel& m) { m.SetAnimationTime(taWALK, 0.1f); }, 1.0, false},
        {"controller time", [](CModel& m) { m.SetAnimationTime(taCONTROLLER, 1.5f); }, 1.0, false},
        {"stopped", [](CModel& m) { m.StopAnimation(taWALK, CModel::smNOW); }, 1.0, false},
        {"another plays", [](CModel& m) { m.SetAnimationWeight(taBEND, 0.3f); }, 1.0, false},
        {"no longer looping", [](CModel& m) { m.StopAnimation(taWALK, CModel::smEND_OF_PASS); }, 1.0, false},
    };
    for (const auto& c : aCases)
    {
        CModel* pChanged = Create();
        ASSERT_NE(pChanged, nullptr);
        ASSERT_TRUE(pChanged->PlayAnimation(taWALK, 1.75f, 1.5f, CModel::pfLOOP));
        ASSERT_TRUE(pChanged->SetAnimationWeight(taWALK, 0.5f));
        ASSERT_TRUE(pChanged->SetAnimationWeight(taIDLE, 1.0f));
        ASSERT_TRUE(pChanged->SetAnimationWeight(taCONTROLLER, 0.75f));
        ASSERT_TRUE(pChanged->SetAnimationTime(taCONTROLLER, 1.25f));
        c.pfnChange(*pChanged);
        std::vector<uint8_t> a(size_t(pChanged->GetAnimationStateSize()));
        pChanged->PackAnimationState(a.data());
        EXPECT_EQ(
            m_pHost->IsAnimationStatePlayedOn(aSent.data(), aSent.size(), a.data(), a.size(), c.dElapsed),
            c.bPlayedOn)
            << c.pszCase;
        pChanged->Destroy();
    }
}

// The packing visits only the live slots: after any mix of plays, stops, weights, fades and
// updates it writes what a walk over every slot writes.
TEST_F(ModelReplication, PackingTheLiveSlotsGivesWhatEverySlotGives)
{
    const CModelTemplate& tmpl = *m_pHost->GetTemplate();
    const auto reference = [&]
    {
        std::vector<uint8_t> a{0};
        for (int i = 0; i < tmpl.GetAnimationCount(); ++i)
        {
            const uint32_t nId = tmpl.GetSlot(i).m_nId;
            const CModelAnimationPrivateData& state = State(m_pHost, nId);
            if (!(std::fabs(state.m_fWeight) >= 0.0001f))
                continue;
            ++a[0];
            a.push_back(uint8_t(i));
            const auto put = [&a](float f)
            {
                uint8_t ab[4];
                std::memcpy(ab, &f, 4);
                a.insert(a.end(), ab, ab + 4);
            };
            const bool bPlaying = (state.m_dwFlags & CModel::asPLAYING) != 0;
            if (nId < CModel::FIRST_CONTROLLER_ID)
                a.push_back(uint8_t((bPlaying ? 1 : 0) | ((state.m_dwFlags & CModel::asLOOPING) ? 2 : 0) |
                                    ((state.m_dwFlags & CModel::asFADE_OUT_ON_STOP) ? 4 : 0)));
            put(state.m_fWeight);
            put(state.m_fLocalRawTime);
            if (nId < CModel::FIRST_CONTROLLER_ID && bPlaying)
                put(state.m_fSpeed);
        }
        return a;
    };
    uint32_t nSeed = 12345;
    const auto next = [&nSeed](uint32_t n)
    {
        nSeed = nSeed * 1103515245u + 12345u;
        return (nSeed >> 16) % n;
    };
    const float afWeights[] = {0.0f, 0.00005f, 0.3f, 1.0f};
    for (int nStep = 0; nStep < 2000; ++nStep)
    {
        const uint32_t nId = tmpl.GetSlot(int(next(uint32_t(tmpl.GetAnimationCount())))).m_nId;
        switch (next(6))
        {
        case 0:
            m_pHost->PlayAnimation(nId, float(next(100)) / 50.0f, 0.5f + float(next(3)),
                                   next(2) ? CModel::pfLOOP : CModel::pfONCE | CModel::pfFADE_OUT_ON_STOP);
            break;
        case 1:
            m_pHost->StopAnimation(nId, CModel::smNOW);
            break;
        case 2:
            m_pHost->SetAnimationWeight(nId, afWeights[next(4)]);
            break;
        case 3:
            m_pHost->FadeAnimationWeight(nId, 0.2f, afWeights[next(4)]);
            break;
        default:
            m_pHost->Update(0.05f, 0.05f, nullptr);
            break;
        }
        const std::vector<uint8_t> aExpected = reference();
        ASSERT_EQ(m_pHost->GetAnimationStateSize(), int(aExpected.size())) << "step " << nStep;
        ASSERT_EQ(Pack(), aExpected) << "step " << nStep;
    }
}

TEST_F(ModelReplication, DamagedBlocksChangeNothingAndReadNothingPastTheirEnd)
{
    ASSERT_TRUE(m_pHost->PlayAnimation(taWALK, 0.25f, 1.5f, CModel::pfLOOP));
    ASSERT_TRUE(m_pHost->SetAnimationWeight(taWALK, 0.5f));
    ASSERT_TRUE(m_pHost->SetAnimationWeight(taIDLE, 1.0f));
    const std::vector<uint8_t> aGood = Pack();
    ASSERT_TRUE(m_pClient->SetAnimationWeight(taBEND, 0.3f));

    // Every shortened block, and the empty one, fails without touching the client.
    for (size_t n = 0; n < aGood.size(); ++n)
    {
        EXPECT_FALSE(Apply(std::vector<uint8_t>(aGood.begin(), aGood.begin() + long(n)))) << n << " bytes";
        EXPECT_EQ(m_pClient->GetAnimationWeight(taBEND), 0.3f) << n << " bytes";
        EXPECT_FALSE(m_pClient->IsAnimationPlaying(taWALK)) << n << " bytes";
    }
    // A count larger than the entries that follow.
    std::vector<uint8_t> aMore = aGood;
    aMore[0] = 5;
    EXPECT_FALSE(Apply(aMore));
    // A weight that is no number.
    std::vector<uint8_t> aNan = aGood;
    const float fNan = NAN;
    std::memcpy(&aNan[3], &fNan, 4);
    EXPECT_FALSE(Apply(aNan));
    EXPECT_EQ(m_pClient->GetAnimationWeight(taBEND), 0.3f);

    // Slot indices beyond the model's animations, or out of order, are never consumed: the slots
    // from there on stop.
    std::vector<uint8_t> aFar = aGood;
    aFar[15] = 200;
    EXPECT_TRUE(Apply(aFar));
    EXPECT_TRUE(m_pClient->IsAnimationPlaying(taWALK));
    EXPECT_EQ(m_pClient->GetAnimationWeight(taIDLE), 0.0f);
    std::vector<uint8_t> aBack = aGood;
    aBack[15] = 0;
    EXPECT_TRUE(Apply(aBack));
    EXPECT_EQ(m_pClient->GetAnimationWeight(taIDLE), 0.0f);
}

// A block is network data: values no host can have sent are refused whole, whatever their place. A
// speed of 3e38 on the walk was taken before and threw the unit 1e36 m along its root motion.
TEST_F(ModelReplication, ValuesNoHostCanSendAreRefused)
{
    ASSERT_TRUE(m_pHost->PlayAnimation(taWALK, 0.25f, 1.5f, CModel::pfLOOP));
    ASSERT_TRUE(m_pHost->SetAnimationWeight(taWALK, 1.0f));
    ASSERT_TRUE(m_pHost->SetAnimationWeight(taCONTROLLER, 0.75f));
    const std::vector<uint8_t> aGood = Pack();
    ASSERT_EQ(aGood.size(), 1u + 14 + 9);
    ASSERT_TRUE(m_pClient->SetAnimationWeight(taBEND, 0.3f));

    struct SCase
    {
        size_t nOffset; // of the float in the block
        float fValue;
        bool bTaken;
    };
    // The walk's weight at 3, raw time at 7, speed at 11; the controller's weight at 16, time at 20.
    const SCase aCases[] = {
        {11, 3e38f, false}, {11, -3e38f, false}, {11, 8.5f, false}, {11, -8.5f, false}, {11, 8.0f, true},
        {11, -1.0f, true},  {11, 0.0f, true},    {3, 1.5f, false},  {3, -0.5f, false},  {3, 1.0f, true},
        {3, 0.0f, true},    {7, 3e38f, false},   {7, -1e9f, false}, {7, 1e6f, true},    {16, 2.0f, false},
        {16, -1.0f, false}, {20, 1e30f, false},  {20, -3.5f, true},
    };
    for (const SCase& c : aCases)
    {
        std::vector<uint8_t> aBlock = aGood;
        std::memcpy(&aBlock[c.nOffset], &c.fValue, 4);
        EXPECT_EQ(Apply(aBlock), c.bTaken) << "offset " << c.nOffset << ", " << c.fValue;
        if (!c.bTaken)
        {
            EXPECT_EQ(m_pClient->GetAnimationWeight(taBEND), 0.3f) << c.nOffset << ", " << c.fValue;
            EXPECT_FALSE(m_pClient->IsAnimationPlaying(taWALK)) << c.nOffset << ", " << c.fValue;
        }
        // Back to the client's own state for the next case.
        m_pClient->StopAnimation(taWALK, CModel::smNOW);
        ASSERT_TRUE(m_pClient->SetAnimationWeight(taBEND, 0.3f));
    }
}

TEST_F(ModelReplication, AnimationsTheUnitAIDrivesAreLeftAlone)
{
    class CAIOwner : public CTestModelOwner
    {
    public:
        bool IsAIAnimation(uint32_t nId) const override { return nId == taWALK; }
    };
    CAIOwner owner;
    CModel* pHost = Create(&owner);
    ASSERT_TRUE(pHost->PlayAnimation(taWALK, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(pHost->SetAnimationWeight(taWALK, 1.0f));
    EXPECT_EQ(pHost->GetAnimationStateSize(), 1);
    pHost->Destroy();

    CModel* pClient = Create(&owner);
    ASSERT_TRUE(pClient->PlayAnimation(taWALK, 0.0f, 1.0f, CModel::pfLOOP));
    ASSERT_TRUE(pClient->SetAnimationWeight(taWALK, 1.0f));
    const uint8_t aEmpty[1] = {0};
    EXPECT_TRUE(pClient->UnpackAnimationState(aEmpty, 1));
    EXPECT_TRUE(pClient->IsAnimationPlaying(taWALK));
    EXPECT_EQ(pClient->GetAnimationWeight(taWALK), 1.0f);
    pClient->Destroy();
}

// A received state applies alike whatever the owner can tell. An owner that says no effect is
// attached and the unit AI names no animation lets the walk pass over the slots in the stopped
// state; an owner that cannot tell (the default answers) has every left-out slot stopped through
// the owner's callback, as the walk always did. The steps reach a slot's state by every path there
// is: plays of each kind, aimed plays, stops, weights, fades, queued transitions, cross-fades,
// clears and resets, updates, received states, saved games holding slot records the setters never
// write, and the pool moving the models. After each step both clients hold the same slots, marks,
// owner word and calls, and every model marks each slot that is not in the stopped state.
TEST_F(ModelReplication, AReceivedStateAppliesAlikeWhateverTheOwnerCanTell)
{
    class CPlainOwner : public CTestModelOwner
    {
    public:
        bool IsAIAnimation(uint32_t nId) const override { return m_bAI && nId == taOVERLAY; }
        bool m_bAI = false;
    };
    class CTellingOwner : public CPlainOwner
    {
    public:
        bool HasAIAnimations() const override { return m_bAI; }
        bool HasAttachedFires() const override { return m_bFires; }
        bool m_bFires = false;
    };
    CPlainOwner plain;
    CTellingOwner telling;
    CModel* pPlain = Create(&plain);
    CModel* pTelling = Create(&telling);
    ASSERT_NE(pPlain, nullptr);
    ASSERT_NE(pTelling, nullptr);
    CModelTemplate* pTemplate = m_pHost->GetTemplate();
    const CModelTemplate& tmpl = *pTemplate;
    const int nSlots = tmpl.GetAnimationCount();
    const std::string sSaved = m_Geometry / "model.sav";

    const auto bits = [](float f)
    {
        uint32_t n;
        std::memcpy(&n, &f, 4);
        return n;
    };
    const auto expectSame = [&](int nStep)
    {
        ASSERT_EQ(pPlain->GetLiveSlots(), pTelling->GetLiveSlots()) << "step " << nStep;
        ASSERT_EQ(pPlain->m_nOwnerWord, pTelling->m_nOwnerWord) << "step " << nStep;
        ASSERT_EQ(pPlain->GetFlags(), pTelling->GetFlags()) << "step " << nStep;
        ASSERT_EQ(plain.m_nPlacementDirty, telling.m_nPlacementDirty) << "step " << nStep;
        for (int i = 0; i < nSlots; ++i)
        {
            const uint32_t nId = tmpl.GetSlot(i).m_nId;
            const CModelAnimationPrivateData& a = State(pPlain, nId);
            const CModelAnimationPrivateData& b = State(pTelling, nId);
            ASSERT_EQ(a.m_dwFlags, b.m_dwFlags) << "step " << nStep << ", slot " << i;
            ASSERT_EQ(bits(a.m_fWeight), bits(b.m_fWeight)) << "step " << nStep << ", slot " << i;
            ASSERT_EQ(bits(a.m_fSpeed), bits(b.m_fSpeed)) << "step " << nStep << ", slot " << i;
            ASSERT_EQ(bits(a.m_fTime), bits(b.m_fTime)) << "step " << nStep << ", slot " << i;
            ASSERT_EQ(bits(a.m_fLocalRawTime), bits(b.m_fLocalRawTime)) << "step " << nStep << ", slot " << i;
            ASSERT_EQ(bits(a.m_fHostRawTime), bits(b.m_fHostRawTime)) << "step " << nStep << ", slot " << i;
            ASSERT_EQ(bits(a.m_fFadeRate), bits(b.m_fFadeRate)) << "step " << nStep << ", slot " << i;
            ASSERT_EQ(bits(a.m_fFadeTarget), bits(b.m_fFadeTarget)) << "step " << nStep << ", slot " << i;
            ASSERT_EQ(a.m_nMasterSlot, b.m_nMasterSlot) << "step " << nStep << ", slot " << i;
            ASSERT_EQ(a.m_bHasTransition, b.m_bHasTransition) << "step " << nStep << ", slot " << i;
            ASSERT_EQ(a.m_qwFiredEvents, b.m_qwFiredEvents) << "step " << nStep << ", slot " << i;
        }
        // Every slot a model leaves unmarked is in the stopped state, bit for bit.
        for (CModel* pModel : {m_pHost, pPlain, pTelling})
            for (int i = 0; i < nSlots; ++i)
            {
                if ((pModel->GetUnstoppedSlots() >> i) & 1u)
                    continue;
                const CModelAnimationPrivateData& state = State(pModel, tmpl.GetSlot(i).m_nId);
                ASSERT_EQ(state.m_dwFlags & CModel::STOP_ACTS_ON, 0u) << "step " << nStep << ", slot " << i;
                ASSERT_EQ(bits(state.m_fWeight), 0u) << "step " << nStep << ", slot " << i;
                ASSERT_EQ(state.m_nMasterSlot, -1) << "step " << nStep << ", slot " << i;
                ASSERT_EQ(state.m_bHasTransition, 0u) << "step " << nStep << ", slot " << i;
            }
        // Without an attached effect the callbacks the telling model leaves out have nothing to
        // stop; every other call is the same.
        for (const char* pszKind : {"fire", "event", "stop"})
        {
            if (std::string(pszKind) == "stop" && !telling.m_bFires)
                continue;
            const std::vector<SOwnerCall> aPlain = plain.Calls(pszKind);
            const std::vector<SOwnerCall> aTelling = telling.Calls(pszKind);
            ASSERT_EQ(aPlain.size(), aTelling.size()) << "step " << nStep << ", " << pszKind;
            for (size_t k = 0; k < aPlain.size(); ++k)
                ASSERT_TRUE(aPlain[k].m_nA == aTelling[k].m_nA && aPlain[k].m_nB == aTelling[k].m_nB)
                    << "step " << nStep << ", " << pszKind << " call " << k;
        }
    };

    // A saved game whose record of one slot holds what the setters never leave on a slot that is
    // not playing: a -0 weight, a master slot, the aimed, zeroing and fade-out flags, a transition.
    const auto saveAndLoad = [&](CModel* pModel, int nSlot, int nOther, uint32_t nPatch, float fTime)
    {
        CModelAnimationPrivateData& state =
            const_cast<CModelAnimationPrivateData&>(State(pModel, tmpl.GetSlot(nSlot).m_nId));
        switch (nPatch)
        {
        case 0:
            state.m_fWeight = -0.0f;
            break;
        case 1:
            state.m_nMasterSlot = nOther;
            break;
        case 2:
            state.m_dwFlags |= CModel::asAIMED | CModel::asZERO_ON_STOP;
            break;
        default:
            state.m_dwFlags |= CModel::asFADE_OUT_ON_STOP;
            state.m_Transition = {CModel::pfONCE,
                                  tmpl.GetSlot(nSlot).m_nId,
                                  tmpl.GetSlot(nOther).m_nId,
                                  fTime,
                                  0.2f,
                                  0.0f,
                                  1.0f};
            state.m_bHasTransition = 1;
            break;
        }
        {
            CBinaryFile file(sSaved.c_str(), CBinaryFile::OPEN_WRITE);
            ASSERT_TRUE(pModel->Save(file) && file.Close());
        }
        CBinaryFile file(sSaved.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(pModel->Load(file));
    };

    // The pool grows, which moves every instance, and shrinks again; the models are found anew by
    // their slots.
    const auto movePool = [&]
    {
        const int anSlots[] = {pTemplate->GetInstanceIndex(m_pHost), pTemplate->GetInstanceIndex(m_pClient),
                               pTemplate->GetInstanceIndex(pPlain), pTemplate->GetInstanceIndex(pTelling)};
        std::vector<int> anExtra;
        const int nPoolSlots = pTemplate->GetSlotCount();
        while (pTemplate->GetSlotCount() == nPoolSlots)
        {
            CModel* pExtra = Create();
            ASSERT_NE(pExtra, nullptr);
            anExtra.push_back(pTemplate->GetInstanceIndex(pExtra));
        }
        for (int nExtra : anExtra)
            pTemplate->GetInstance(nExtra)->Destroy();
        pTemplate->CompactPool();
        m_pHost = pTemplate->GetInstance(anSlots[0]);
        m_pClient = pTemplate->GetInstance(anSlots[1]);
        pPlain = pTemplate->GetInstance(anSlots[2]);
        pTelling = pTemplate->GetInstance(anSlots[3]);
    };

    uint32_t nSeed = 777;
    const auto next = [&nSeed](uint32_t n)
    {
        nSeed = nSeed * 1103515245u + 12345u;
        return (nSeed >> 16) % n;
    };
    const float afWeights[] = {0.0f, -0.0f, 0.00005f, 0.3f, 1.0f};
    const uint32_t adwPlays[] = {CModel::pfLOOP, CModel::pfONCE | CModel::pfFADE_OUT_ON_STOP,
                                 CModel::pfONCE | CModel::pfZERO_ON_STOP,
                                 CModel::pfLOOP | CModel::pfZERO_ON_STOP | CModel::pfFADE_OUT_ON_STOP};
    for (int nStep = 0; nStep < 4000; ++nStep)
    {
        // The same random step on the host alone or on both clients, or a received state.
        CModel* apModels[] = {m_pHost, pPlain, pTelling};
        CModel* apTargets[] = {apModels[next(3)], nullptr};
        if (apTargets[0] != m_pHost)
            apTargets[0] = pPlain, apTargets[1] = pTelling;
        const int nSlot = int(next(uint32_t(nSlots)));
        const uint32_t nId = tmpl.GetSlot(nSlot).m_nId;
        const int nOther = int(next(uint32_t(nSlots)));
        const uint32_t nOtherId = tmpl.GetSlot(nOther).m_nId;
        const uint32_t nKind = next(15);
        const uint32_t nSub = next(4);
        const float fWeight = afWeights[next(5)];
        const float fTime = float(next(100)) / 50.0f;
        const float fAngle = float(next(100)) / 50.0f - 1.0f;
        const uint32_t dwPlay = adwPlays[next(4)];
        const int32_t nOwnerWord = int32_t(next(1000));
        plain.m_aCalls.clear();
        telling.m_aCalls.clear();
        if (nKind == 6)
        {
            plain.m_bAI = telling.m_bAI = next(4) == 0;
            telling.m_bFires = next(2) == 0;
            pPlain->m_nOwnerWord = pTelling->m_nOwnerWord = nOwnerWord;
            const std::vector<uint8_t> aBlock = Pack();
            const bool bPlain = pPlain->UnpackAnimationState(aBlock.data(), aBlock.size());
            bool bTelling = true;
            if (pTelling->CheckAnimationState(aBlock.data(), aBlock.size()))
                pTelling->ApplyCheckedAnimationState(aBlock.data(), aBlock.size());
            else
                bTelling = pTelling->UnpackAnimationState(aBlock.data(), aBlock.size());
            ASSERT_EQ(bPlain, bTelling) << "step " << nStep;
            expectSame(nStep);
            if (HasFatalFailure())
                break;
            continue;
        }
        if (nKind == 11)
        {
            movePool();
            expectSame(nStep);
            if (HasFatalFailure())
                break;
            continue;
        }
        for (CModel* pModel : apTargets)
        {
            if (pModel == nullptr)
                continue;
            switch (nKind)
            {
            case 0:
                pModel->PlayAnimation(nId, fTime, 0.5f + fTime, dwPlay);
                break;
            case 1:
                pModel->StopAnimation(nId, nSub == 0 ? CModel::smEND_OF_PASS : CModel::smNOW);
                break;
            case 2:
                pModel->SetAnimationWeight(nId, fWeight);
                break;
            case 3:
                pModel->FadeAnimationWeight(nId, 0.2f, fWeight);
                break;
            case 4:
                pModel->SetAnimationTargetTime(nId, fTime);
                break;
            case 5:
                pModel->PlayAimedAnimation(nSub == 0 ? nId : uint32_t(taBEND), fAngle, fAngle * 0.5f,
                                           0.5f + fTime);
                break;
            case 7:
                pModel->SetQueuedTransition(nId, {nSub % 3, nId, nOtherId, fTime, 0.2f, fWeight, 1.0f});
                break;
            case 8:
                pModel->CrossFadeAnimations(nId, nOtherId);
                break;
            case 9:
                if (nSub == 0)
                    pModel->ResetAllAnimations();
                else if (nSub == 1)
                    pModel->StopAllAnimations();
                else
                    pModel->ClearAnimationState(nId);
                break;
            case 10:
                saveAndLoad(pModel, nSlot, nOther, nSub, fTime);
                break;
            default:
                pModel->Update(0.05f, 0.05f, nullptr);
                break;
            }
        }
        expectSame(nStep);
        if (HasFatalFailure())
            break;
    }
    pPlain->Destroy();
    pTelling->Destroy();
}

} // namespace
