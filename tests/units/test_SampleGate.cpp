// The sample town gate on screen: its two leaves stand across the passage while the gate is shut,
// swing aside when it opens and come back when it shuts, so that what a player sees follows the
// gate's state.

#include "LifeGame.h"

#include "render/CModel.h"
#include "units/AnimationNames.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"

#include <gtest/gtest.h>

namespace
{
class SampleGate : public CLifeGame
{
protected:
    // Whether the segment from the gate's place plus vFrom to plus vTo (in the gate's frame: x
    // forward, y left, z up) meets the drawn gate in its present pose.
    bool Meets(CEntity& gate, const CVector3& vFrom, const CVector3& vTo)
    {
        CModel* pModel = gate.GetCurrentModel();
        if (pModel == nullptr)
            return false;
        float fFraction = 2.0f;
        return pModel->IntersectSegment(gate.m_vOrigin + vFrom, gate.m_vOrigin + vTo, 0, &fFraction, nullptr,
                                        nullptr);
    }
    // Along the passage through the left leaf's middle, and across the passage in front of the
    // gate, where the open leaves stand: 1.8 up, below the lintel.
    bool PassageClosed(CEntity& gate) { return Meets(gate, {-3.0f, 2.0f, 1.8f}, {3.0f, 2.0f, 1.8f}); }
    bool LeafInFront(CEntity& gate) { return Meets(gate, {2.5f, 0.0f, 1.8f}, {2.5f, 4.6f, 1.8f}); }
    // The gate's clips played on for the time, in the steps of a drawn frame: a gate out of sight
    // runs its update seldom, one in view every frame.
    static void Play(CModel& model, float fSeconds)
    {
        for (float t = 0.0f; t < fSeconds; t += 0.05f)
            model.Update(0.05f, 0.05f, nullptr);
    }
};
} // namespace

TEST_F(SampleGate, TheLeavesSwingAsideWhenTheGateOpensAndBackWhenItShuts)
{
    // No general opens or shuts it behind the test's back; its keeper is in, for a gate without
    // one heeds nobody.
    CEntity* pGate = Spawn("Aldor_Gate", -1, CVector3(60.0f, 60.0f, 0.0f));
    ASSERT_NE(pGate, nullptr);
    ASSERT_NE(pGate->GetAIInfo(), nullptr);
    CEntity* pKeeper = Spawn("Aldor_Worker", 1, CVector3(60.0f, 54.0f, 0.0f));
    ASSERT_NE(pKeeper, nullptr);
    pGate->GetAIInfo()->SetOccupant(pKeeper);
    pGate->SetTeamNumber(1);
    CModel* pModel = pGate->GetCurrentModel();
    ASSERT_NE(pModel, nullptr);
    ASSERT_TRUE(pModel->HasAnimation(FindAnimationId("OpenGate")));
    ASSERT_TRUE(pModel->HasAnimation(FindAnimationId("CloseGate")));
    ASSERT_FALSE(pGate->IsGateOpen());
    EXPECT_TRUE(PassageClosed(*pGate)) << "made shut";
    EXPECT_FALSE(LeafInFront(*pGate));

    pGate->OpenFortressGate(true, 0);
    ASSERT_TRUE(pGate->IsGateOpen());
    Play(*pModel, 2.0f);
    EXPECT_FALSE(PassageClosed(*pGate)) << "open: the way through is clear";
    EXPECT_TRUE(LeafInFront(*pGate)) << "open: the leaves stand aside";

    pGate->OpenFortressGate(false, 0);
    ASSERT_FALSE(pGate->IsGateOpen());
    Play(*pModel, 3.0f);
    EXPECT_TRUE(PassageClosed(*pGate)) << "shut again";
    EXPECT_FALSE(LeafInFront(*pGate));
    EXPECT_EQ(pModel->GetAnimationWeight(FindAnimationId("CloseGate")), 0.0f)
        << "the closing has ended in the shut rest pose";
}
