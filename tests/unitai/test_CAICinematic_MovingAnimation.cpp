// The whole-body moving animation and the driver's walk: they come in while the unit is off its
// standing animation and go when it stands, through the update's sub-steps.

#include "render/CModel.h"
#include "unitai/AnimPlaceTestGame.h"

#include <gtest/gtest.h>

namespace
{

class MovingAnimations : public CAnimPlaceTestGame
{
protected:
    // Playing and heading for full weight, or let end and heading for none.
    static bool IsShown(const CModel& model, uint32_t nId)
    {
        const CModelAnimationPrivateData* pState = model.GetAnimationState(nId);
        return model.IsAnimationPlaying(nId) && pState != nullptr &&
               (pState->m_fWeight == 1.0f ||
                ((pState->m_dwFlags & CModel::asFADING) != 0 && pState->m_fFadeTarget == 1.0f));
    }
    static bool IsFadingOut(const CModel& model, uint32_t nId)
    {
        const CModelAnimationPrivateData* pState = model.GetAnimationState(nId);
        return pState != nullptr && (pState->m_dwFlags & CModel::asFADING) != 0 &&
               pState->m_fFadeTarget == 0.0f;
    }
};

TEST_F(MovingAnimations, TheMovingClipAndTheDriversWalkFollowWhetherTheUnitStands)
{
    Brain("Knight").m_nMovingAnimation = static_cast<int32_t>(Id("Idle2"));
    Brain("Knight").m_nDriverWalkAnimation = static_cast<int32_t>(Id("Run"));
    CEntity* pCart = Spawn("Aldor_Knight", 20.0f, 20.0f);
    CEntity* pDriver = Spawn("Aldor_Knight", 24.0f, 20.0f);
    ASSERT_TRUE(pCart != nullptr && pDriver != nullptr);
    CAICinematic& ai = AI(pCart);
    CModel* pModel = pCart->GetCurrentModel();
    CModel* pDriverModel = pDriver->GetCurrentModel();
    ASSERT_TRUE(pModel != nullptr && pDriverModel != nullptr);
    pDriver->AddRef();
    ai.m_pDriver = pDriver;

    ai.m_nMoveAnim = static_cast<int32_t>(Id("Walk"));
    ai.UpdateMovingAnimations();
    EXPECT_TRUE(IsShown(*pModel, Id("Idle2")));
    EXPECT_TRUE(IsShown(*pDriverModel, Id("Run")));
    // A second sub-step on the way does not start them again.
    pModel->SetAnimationTime(Id("Idle2"), 0.2f);
    pModel->SetAnimationWeight(Id("Idle2"), 0.5f);
    ai.UpdateMovingAnimations();
    EXPECT_FLOAT_EQ(pModel->GetAnimationTime(Id("Idle2")), 0.2f);

    ai.m_nMoveAnim = static_cast<int32_t>(ai.GetStandAnimation());
    ai.UpdateMovingAnimations();
    EXPECT_TRUE(IsFadingOut(*pModel, Id("Idle2")));
    EXPECT_TRUE(IsFadingOut(*pDriverModel, Id("Run")));

    ai.m_pDriver = nullptr;
    pDriver->Release();
}

TEST_F(MovingAnimations, AUnitWithoutAMovingClipOrADriverPlaysNoneAndTheUpdateDrivesThem)
{
    CEntity* pKnight = Spawn("Aldor_Knight", 20.0f, 20.0f);
    ASSERT_NE(pKnight, nullptr);
    CAICinematic& ai = AI(pKnight);
    CModel* pModel = pKnight->GetCurrentModel();
    ASSERT_NE(pModel, nullptr);
    ai.m_nMoveAnim = static_cast<int32_t>(Id("Walk"));
    ai.UpdateMovingAnimations();
    EXPECT_FALSE(pModel->IsAnimationPlaying(Id("Idle2")));

    // Through the update: a unit on its way shows the clip.
    Brain("Knight").m_nMovingAnimation = static_cast<int32_t>(Id("Idle2"));
    ai.m_Unit.m_nGear = 1;
    ai.m_Unit.m_fVelocity = 2.0f;
    ai.m_Unit.m_SpeedState = ssNORM;
    ai.m_Unit.m_TurnState = tsNORM;
    CVector3 vPosition = pKnight->m_vOrigin;
    ai.Update(&vPosition, nullptr, nullptr, nullptr, 0.05f);
    ASSERT_NE(static_cast<uint32_t>(ai.m_nMoveAnim), ai.GetStandAnimation());
    EXPECT_TRUE(IsShown(*pModel, Id("Idle2")));
}

} // namespace
