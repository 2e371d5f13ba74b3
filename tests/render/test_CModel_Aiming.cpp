// Aiming windows inside an animation: the controllers take the pose between the window's start and
// centre and hand it back afterwards; stopping the animation pauses their fades.

#include "ModelTestFixture.h"

namespace
{

class ModelAiming : public CModelFixture
{
protected:
    void SetUp() override
    {
        SControllerDescription window = AddBendWindow();
        // A second window naming an animation the model lacks: that controller is skipped.
        window.m_dwFlags = SControllerDescription::cfHORIZONTAL;
        window.m_Horizontal = {99, 0.0f, 1.0f};
        Variant().m_aControllers.push_back(window);
        m_pModel = Create();
        ASSERT_NE(m_pModel, nullptr);
    }
    void TearDown() override
    {
        if (m_pModel != nullptr)
            m_pModel->Destroy();
    }

    // The aimed flag and the aim angles are the aiming code's to write; the tests write them here.
    CModelAnimationPrivateData& Writable(uint32_t nId)
    {
        return const_cast<CModelAnimationPrivateData&>(State(m_pModel, nId));
    }
    bool Suspended(uint32_t nId) { return (State(m_pModel, nId).m_dwFlags & CModel::asFADE_SUSPENDED) != 0; }

    CModel* m_pModel = nullptr;
};

TEST_F(ModelAiming, AWindowHandsThePoseToItsControllersAndBack)
{
    CModelAnimationPrivateData& bend = Writable(taBEND);
    bend.m_dwFlags |= CModel::asAIMED;
    bend.m_fAimHorizontal = 0.5f;
    bend.m_fAimVertical = 0.25f;
    Writable(taIDLE).m_dwFlags |= CModel::asFADE_SUSPENDED;
    Writable(taOVERLAY).m_dwFlags |= CModel::asFADE_SUSPENDED;

    // Starting the aimed animation releases its controllers' fades.
    ASSERT_TRUE(m_pModel->PlayAnimation(taBEND, 0.0f, 1.0f, CModel::pfONCE));
    EXPECT_FALSE(Suspended(taIDLE));
    EXPECT_FALSE(Suspended(taOVERLAY));
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taBEND, 1.0f));

    // Past the start: the controllers are posed by the stored angles and fade in over the half
    // second to the centre, while the animation fades almost out.
    m_pModel->Update(0.6f, 0.6f, nullptr);
    EXPECT_FLOAT_EQ(m_pModel->GetAnimationTime(taIDLE), 0.5f);
    EXPECT_FLOAT_EQ(m_pModel->GetAnimationTime(taOVERLAY), 0.25f);
    EXPECT_FLOAT_EQ(State(m_pModel, taBEND).m_fFadeTarget, 0.01f);
    EXPECT_NEAR(State(m_pModel, taBEND).m_fFadeRate, (0.01f - 0.9998f) / 0.5f, 1e-4f);
    for (uint32_t nId : {taIDLE, taOVERLAY})
    {
        EXPECT_NE(State(m_pModel, nId).m_dwFlags & CModel::asFADING, 0u) << nId;
        EXPECT_FLOAT_EQ(State(m_pModel, nId).m_fFadeTarget, 1.0f) << nId;
    }

    // Past the centre: the fades in have ended and turn round over the half second to the stop.
    m_pModel->Update(0.5f, 0.5f, nullptr);
    EXPECT_NEAR(m_pModel->GetAnimationWeight(taIDLE), 1.0f, 5e-4f); // less the nudge of the new fade
    EXPECT_FLOAT_EQ(State(m_pModel, taBEND).m_fFadeTarget, 1.0f);
    EXPECT_FLOAT_EQ(State(m_pModel, taIDLE).m_fFadeTarget, 0.0f);
    EXPECT_FLOAT_EQ(State(m_pModel, taOVERLAY).m_fFadeTarget, 0.0f);
    EXPECT_TRUE(m_pModel->IsAnimationPlaying(taBEND));

    // Stopping pauses the controllers where they are; starting again lets them go on.
    ASSERT_TRUE(m_pModel->StopAnimation(taBEND, CModel::smNOW));
    EXPECT_TRUE(Suspended(taIDLE));
    EXPECT_TRUE(Suspended(taOVERLAY));
    const float fPaused = m_pModel->GetAnimationWeight(taIDLE);
    m_pModel->Update(0.2f, 0.2f, nullptr);
    EXPECT_EQ(m_pModel->GetAnimationWeight(taIDLE), fPaused);
    ASSERT_TRUE(m_pModel->PlayAnimation(taBEND, 0.0f, 1.0f, CModel::pfONCE));
    m_pModel->Update(0.2f, 0.2f, nullptr);
    EXPECT_LT(m_pModel->GetAnimationWeight(taIDLE), fPaused);

    // A single pass that reaches its end is no longer aimed.
    ASSERT_TRUE(m_pModel->PlayAnimation(taBEND, 1.9f, 1.0f, CModel::pfONCE));
    m_pModel->Update(0.2f, 0.2f, nullptr);
    EXPECT_FALSE(m_pModel->IsAnimationPlaying(taBEND));
    EXPECT_EQ(State(m_pModel, taBEND).m_dwFlags & CModel::asAIMED, 0u);
}

} // namespace
