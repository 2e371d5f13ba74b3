// Aim angles turned into animation times and weights: the angle-to-time mapping, plain aiming
// controllers turned at animation speed, directional aiming blends and the aimed play.

#include "ModelTestFixture.h"

#include <cmath>

namespace
{

using D = SControllerDescription;

// Animation ids the tests add to the fixture's six: nine directional clips and a controller pair.
enum : uint32_t
{
    // These values also index the clips: a direction d plays id taCENTRE + 1 + d, so LEFT_UP is 11
    // and RIGHT_DOWN is 18. Reordering the cd constants would silently redirect every directional
    // test.
    taCENTRE = 10, // then 11..18 in the order of D::cdLEFT_UP .. D::cdRIGHT_DOWN
    taAIM_H = 65580,
    taAIM_V = 65581,
};
// Tests look the plain controller up by this kind; 99 serves as the kind that no description has.
constexpr int PLAIN_KIND = 7;

// Collects controller descriptions in the fixture's variant, then builds one model from them.
// Tests that need more than the plain controller add it before calling Make.
class ModelControllers : public CModelFixture
{
protected:
    ModelControllers()
    {
        // All nine share one clip because the directional tests look at weights and play state,
        // not at poses.
        for (uint32_t nId = taCENTRE; nId <= taCENTRE + 8; ++nId)
            AddAnimation(nId, "idle.anm");
        AddAnimation(taAIM_H, "bend.anm"); // 2 s
        AddAnimation(taAIM_V, "walk.anm"); // 1 s
        D plain;
        plain.m_nKind = PLAIN_KIND;
        plain.m_dwFlags = D::cfHORIZONTAL | D::cfVERTICAL;
        // The start angle is the larger one, so time rises as the angle falls: 1 rad is 0 s, 0 rad
        // is 1 s and -1 rad is the end.
        plain.m_Horizontal = {taAIM_H, 1.0f, -1.0f}; // 2 radians over 2 s
        plain.m_Vertical = {taAIM_V, 0.0f, 1.0f};    // 1 radian over 1 s
        // The plain controller is the first description added, which DirectionalWeights relies on
        // when it shrinks the list to one entry.
        Variant().m_aControllers.push_back(plain);
    }
    ~ModelControllers() override
    {
        // A test that destroys its model itself must also clear the pointer, or the model would be
        // destroyed twice.
        if (m_pModel != nullptr)
            m_pModel->Destroy();
    }
    void AddAnimation(uint32_t nId, const char* pszClip)
    {
        SAnimationDescription& animation = Variant().m_aAnimations.emplace_back();
        animation.m_nId = nId;
        animation.m_strClip = pszClip;
    }
    // A directional description on the centre animation with the directions given.
    void AddDirectional(std::initializer_list<int> anDirections)
    {
        // Directions that are not listed keep the description's default and count as absent when
        // the weights are shared out.
        D directional;
        directional.m_nKind = D::ckDIRECTIONAL;
        directional.m_nAnimationId = taCENTRE;
        directional.m_Horizontal = {0, -1.0f, 1.0f};
        directional.m_Vertical = {0, -1.0f, 1.0f};
        for (int nDirection : anDirections)
            directional.m_anDirectional[nDirection] = taCENTRE + 1 + uint32_t(nDirection);
        Variant().m_aControllers.push_back(directional);
    }
    void Make()
    {
        m_pModel = Create();
        ASSERT_NE(m_pModel, nullptr);
    }
    float Weight(int nDirection) { return m_pModel->GetAnimationWeight(taCENTRE + 1 + uint32_t(nDirection)); }

    CModel* m_pModel = nullptr;
};

TEST_F(ModelControllers, TimeFromAngleClampsToTheClip)
{
    Make();
    struct SCase
    {
        // The time is (angle - start) / (end - start) of the clip length, clamped. From 1 to -1,
        // angle 2 gives -0.5 and so 0 s. An angle at or past the end gives 1.998 s, just short of
        // the full 2 s.
        float m_fStart, m_fEnd, m_fAngle, m_fTime;
    };
    // The bend clip is 2 s long.
    const SCase aCases[] = {
        {0.0f, 1.0f, 0.5f, 1.0f},   {0.0f, 1.0f, -0.1f, 0.0f}, {0.0f, 1.0f, 1.0f, 1.998f},
        {0.0f, 1.0f, 7.0f, 1.998f}, {1.0f, -1.0f, 0.0f, 1.0f}, {1.0f, -1.0f, 2.0f, 0.0f},
        {0.5f, 0.5f, 0.5f, 0.0f}, // equal angles: the start, never a division by zero
        {0.0f, 1.0f, NAN, 0.0f},
    };
    for (const SCase& c : aCases)
    {
        const float fTime = m_pModel->TimeFromAngle(taBEND, c.m_fStart, c.m_fEnd, c.m_fAngle);
        EXPECT_NEAR(fTime, c.m_fTime, 1e-6f) << c.m_fStart << " " << c.m_fEnd << " " << c.m_fAngle;
    }
    // The reverse mapping reads the animation's current time, so it is set first: 0.5 s of 2 s is
    // a quarter, and 1 + 0.25 x (-2) = 0.5.
    ASSERT_TRUE(m_pModel->SetAnimationTime(taBEND, 0.5f));
    EXPECT_NEAR(m_pModel->AngleFromTime(taBEND, 1.0f, -1.0f), 0.5f, 1e-6f);
    EXPECT_EQ(m_pModel->AngleFromTime(taSTATIC, 0.25f, 1.0f), 0.25f); // a clip without length
}

TEST_F(ModelControllers, ControllerInfoAndUnknownKinds)
{
    Make();
    // The outputs start at 9, a value no call here should return, so an output left unwritten
    // shows up.
    uint32_t dwFlags = 9;
    float hMin = 9, hMax = 9, vMin = 9, vMax = 9, hRate = 9, vRate = 9;
    ASSERT_TRUE(
        m_pModel->GetControllerInfo(PLAIN_KIND, &dwFlags, &hMin, &hMax, &vMin, &vMax, &hRate, &vRate));
    EXPECT_EQ(dwFlags, uint32_t(D::cfHORIZONTAL | D::cfVERTICAL));
    // The range comes back sorted, although the description runs from 1 down to -1.
    EXPECT_EQ(hMin, -1.0f);
    EXPECT_EQ(hMax, 1.0f);
    EXPECT_EQ(vMin, 0.0f);
    EXPECT_EQ(vMax, 1.0f);
    EXPECT_FLOAT_EQ(hRate, 1.0f);
    EXPECT_FLOAT_EQ(vRate, 1.0f);

    // An unknown kind fails and still clears every output.
    EXPECT_FALSE(m_pModel->GetControllerInfo(99, &dwFlags, &hMin, &hMax, &vMin, &vMax, &hRate, &vRate));
    for (float f : {hMin, hMax, vMin, vMax, hRate, vRate})
        EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(dwFlags, 0u);
    float h = 9, v = 9;
    EXPECT_FALSE(m_pModel->GetControllerAngles(99, &h, &v));
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(m_pModel->SetControllerAngles(99, 0.0f, 0.0f));
    EXPECT_FALSE(m_pModel->IsControllerActive(PLAIN_KIND));
}

TEST_F(ModelControllers, AControllerAtRestJumpsAndFadesIn)
{
    Make();
    // Both animations have no weight yet, so there is no visible pose to turn from and the times
    // are set directly: (0 - 1) / (-1 - 1) = 0.5 of 2 s, and 0.25 of 1 s.
    ASSERT_TRUE(m_pModel->SetControllerAngles(PLAIN_KIND, 0.0f, 0.25f));
    EXPECT_NEAR(m_pModel->GetAnimationTime(taAIM_H), 1.0f, 1e-6f);
    EXPECT_NEAR(m_pModel->GetAnimationTime(taAIM_V), 0.25f, 1e-6f);
    // The clip is held at the aimed time rather than played; only its weight moves, through the
    // fade.
    EXPECT_FALSE(m_pModel->IsAnimationPlaying(taAIM_H));
    EXPECT_FLOAT_EQ(State(m_pModel, taAIM_H).m_fFadeTarget, 1.0f);
    EXPECT_NE(State(m_pModel, taAIM_H).m_dwFlags & CModel::asFADING, 0u);
    float h = 9, v = 9;
    ASSERT_TRUE(m_pModel->GetControllerAngles(PLAIN_KIND, &h, &v));
    EXPECT_NEAR(h, 0.0f, 1e-6f);
    EXPECT_NEAR(v, 0.25f, 1e-6f);

    m_pModel->Update(0.5f, 0.5f, nullptr);
    EXPECT_TRUE(m_pModel->IsControllerActive(PLAIN_KIND));
    // Resetting fades the controllers out over half a second per unit of weight.
    ASSERT_TRUE(m_pModel->ResetController(PLAIN_KIND));
    EXPECT_FLOAT_EQ(State(m_pModel, taAIM_V).m_fFadeTarget, 0.0f);
    // 0.6 s is longer than the half second that even a full weight needs to fade out.
    m_pModel->Update(0.6f, 0.6f, nullptr);
    EXPECT_FALSE(m_pModel->IsControllerActive(PLAIN_KIND));
}

TEST_F(ModelControllers, BothAxesArriveTogether)
{
    Make();
    // With weight on both axes the controller counts as visible and must turn at animation speed;
    // without it the times would jump as in the test above.
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taAIM_H, 1.0f));
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taAIM_V, 1.0f));
    // Horizontal: 1 -> 0.8 rad is 0.2 s forward; vertical 0 -> 0.8 rad is 0.8 s forward.
    ASSERT_TRUE(m_pModel->SetControllerAngles(PLAIN_KIND, 0.8f, 0.8f));
    EXPECT_TRUE(m_pModel->IsAnimationPlaying(taAIM_H));
    EXPECT_TRUE(m_pModel->IsAnimationPlaying(taAIM_V));
    // The longer way sets the duration, 0.8 s, and the shorter axis is slowed to 0.2 / 0.8 = 0.25.
    EXPECT_NEAR(m_pModel->GetAnimationSpeed(taAIM_H), 0.25f, 1e-6f);
    EXPECT_EQ(m_pModel->GetAnimationSpeed(taAIM_V), 1.0f);
    // Half of the 0.8 s passes, so each axis is half way: 0.4 x 0.25 = 0.1 s and 0.4 x 1 = 0.4 s.
    m_pModel->Update(0.4f, 0.4f, nullptr);
    EXPECT_NEAR(m_pModel->GetAnimationTime(taAIM_H), 0.1f, 1e-5f);
    EXPECT_NEAR(m_pModel->GetAnimationTime(taAIM_V), 0.4f, 1e-5f);

    // Backwards: the way back is played at speed -1 (the shorter axis slowed again).
    ASSERT_TRUE(m_pModel->SetControllerAngles(PLAIN_KIND, 1.0f, 0.0f));
    // The ways back are 0.4 s and 0.1 s, which again gives the ratio 0.25.
    EXPECT_NEAR(m_pModel->GetAnimationSpeed(taAIM_V), -1.0f, 1e-6f);
    EXPECT_NEAR(m_pModel->GetAnimationSpeed(taAIM_H), -0.25f, 1e-6f);
}

TEST_F(ModelControllers, DirectionalWeights)
{
    const int LU = D::cdLEFT_UP, U = D::cdUP, RU = D::cdRIGHT_UP, L = D::cdLEFT, R = D::cdRIGHT,
              LD = D::cdLEFT_DOWN, Dn = D::cdDOWN, RD = D::cdRIGHT_DOWN;
    struct SCase
    {
        const char* m_pszWhat;
        std::initializer_list<int> m_anDirections;
        // Positive horizontal aims left and negative vertical aims up, both in -1..1.
        float m_fH, m_fV;
        float m_fCentre;
        // The weights are products of the axis shares: at (0.5, -0.5) centre, left, up and left-up
        // get 0.5 x 0.5 = 0.25 each. A missing diagonal gives its share to up or down, making 0.5.
        // With only one axis present the other angle is ignored.
        float m_afWeights[D::cdCOUNT]; // LU, U, RU, L, R, LD, Dn, RD
    };
    const SCase aCases[] = {
        {"all nine", {LU, U, RU, L, R, LD, Dn, RD}, 0.5f, -0.5f, 0.25f, {0.25f, 0.25f, 0, 0.25f, 0, 0, 0, 0}},
        {"no left-up: up takes its share",
         {U, RU, L, R, LD, Dn, RD},
         0.5f,
         -0.5f,
         0.25f,
         {0, 0.5f, 0, 0.25f, 0, 0, 0, 0}},
        {"no diagonals, down right", {U, L, R, Dn}, -0.5f, 0.5f, 0.25f, {0, 0, 0, 0, 0.25f, 0, 0.5f, 0}},
        {"sides only", {L, R}, 0.5f, -0.9f, 0.5f, {0, 0, 0, 0.5f, 0, 0, 0, 0}},
        {"up and down only", {U, Dn}, 0.9f, -0.25f, 0.75f, {0, 0.25f, 0, 0, 0, 0, 0, 0}},
        {"beyond the range clamps",
         {LU, U, RU, L, R, LD, Dn, RD},
         -7.0f,
         0.0f,
         0.0f,
         {0, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszWhat);
        // Drops the previous case's directional description, which names the same centre
        // animation, and keeps the plain one.
        Variant().m_aControllers.resize(1);
        AddDirectional(c.m_anDirections);
        Make();
        ASSERT_TRUE(m_pModel->PlayAimedAnimation(taCENTRE, c.m_fH, c.m_fV, 1.0f));
        // No Update runs in between: the weights are expected right after the call.
        EXPECT_NEAR(m_pModel->GetAnimationWeight(taCENTRE), c.m_fCentre, 1e-6f);
        for (int i = 0; i < D::cdCOUNT; ++i)
            EXPECT_NEAR(Weight(i), c.m_afWeights[i], 1e-6f) << "direction " << i;
        EXPECT_NE(State(m_pModel, taCENTRE).m_dwFlags & CModel::asAIMED, 0u);
        m_pModel->Destroy();
        m_pModel = nullptr;
    }
}

TEST_F(ModelControllers, SmallSideWeightsNeitherStartNorChangeTheirAnimation)
{
    AddDirectional({D::cdLEFT_UP, D::cdUP, D::cdRIGHT_UP, D::cdLEFT, D::cdRIGHT, D::cdLEFT_DOWN, D::cdDOWN,
                    D::cdRIGHT_DOWN});
    Make();
    const uint32_t nLeft = taCENTRE + 1 + D::cdLEFT;
    // 0.7 marks the weight, so the test can tell an untouched value from one that was set to zero.
    ASSERT_TRUE(m_pModel->SetAnimationWeight(nLeft, 0.7f));
    ASSERT_TRUE(m_pModel->PlayAimedAnimation(taCENTRE, 0.04f, 0.0f, 1.0f));
    EXPECT_FALSE(m_pModel->IsAnimationPlaying(nLeft));
    EXPECT_EQ(Weight(D::cdLEFT), 0.7f);
    // 0.06 lies above the limit and 0.04 below it; now the clip starts and its weight replaces the
    // 0.7.
    ASSERT_TRUE(m_pModel->PlayAimedAnimation(taCENTRE, 0.06f, 0.0f, 1.0f));
    EXPECT_TRUE(m_pModel->IsAnimationPlaying(nLeft));
    EXPECT_NEAR(Weight(D::cdLEFT), 0.06f, 1e-6f);

    uint32_t dwFlags = 0;
    float hMin = 0, hMax = 0, vMin = 0, vMax = 0;
    ASSERT_TRUE(m_pModel->GetAimedAnimationInfo(taCENTRE, &dwFlags, &hMin, &hMax, &vMin, &vMax));
    // Both axes are reported although AddDirectional sets no flags itself.
    EXPECT_EQ(dwFlags, uint32_t(D::cfHORIZONTAL | D::cfVERTICAL));
    EXPECT_EQ(hMin, -1.0f);
    EXPECT_EQ(vMax, 1.0f);
    EXPECT_FALSE(m_pModel->GetAimedAnimationInfo(999, &dwFlags, &hMin, &hMax, &vMin, &vMax));
}

TEST_F(ModelControllers, AimedPlayFadesInAndSurvivesSpeedZero)
{
    // A window in the bend: the weight fades in over the smallest of a third of the clip, one
    // second and the window's start, divided by the speed.
    D window;
    window.m_nKind = D::ckWINDOW;
    window.m_dwFlags = D::cfHORIZONTAL;
    window.m_nAnimationId = taBEND;
    window.m_fStartTime = 0.4f;
    window.m_fCenterTime = 1.0f;
    window.m_fStopTime = 1.5f;
    window.m_Horizontal = {taAIM_H, 0.0f, 1.0f};
    window.m_aCorrections.push_back({taWALK, 0.5f, 0.0f});
    Variant().m_aControllers.push_back(window);
    Make();
    // The correction scales with the walk's weight, so this must come before the aimed play.
    ASSERT_TRUE(m_pModel->SetAnimationWeight(taWALK, 0.5f));
    ASSERT_TRUE(m_pModel->PlayAimedAnimation(taBEND, 0.25f, 0.0f, 2.0f));
    const CModelAnimationPrivateData& bend = State(m_pModel, taBEND);
    // 0.25 asked for plus 0.5 x 0.5 from the walk.
    EXPECT_NEAR(bend.m_fAimHorizontal, 0.5f, 1e-6f); // with the correction 0.5 x 0.5
    EXPECT_NE(bend.m_dwFlags & CModel::asAIMED, 0u);
    // The candidates are 2/3 s, 1 s and 0.4 s; the smallest, 0.4 s, at speed 2 leaves a fade of
    // 0.2 s.
    EXPECT_NEAR(bend.m_fFadeRate, (1.0f - 1e-4f) / 0.2f, 2e-3f);

    // Speed 0: the weight is taken at once, and nothing turns into infinity or NaN.
    for (uint32_t nId : {uint32_t(taBEND), uint32_t(taIDLE)})
    {
        // Starting from zero shows that the play itself raises the weight to 1. The bend goes
        // through the window description, while this test adds none for the idle clip.
        ASSERT_TRUE(m_pModel->SetAnimationWeight(nId, 0.0f));
        ASSERT_TRUE(m_pModel->PlayAimedAnimation(nId, 0.0f, 0.0f, 0.0f));
        EXPECT_EQ(m_pModel->GetAnimationWeight(nId), 1.0f) << nId;
        // A bad fade rate would only reach the weight and time in an update, so one is run before
        // they are checked.
        m_pModel->Update(0.1f, 0.1f, nullptr);
        EXPECT_TRUE(std::isfinite(m_pModel->GetAnimationWeight(nId))) << nId;
        EXPECT_TRUE(std::isfinite(m_pModel->GetAnimationTime(nId))) << nId;
    }
    EXPECT_FALSE(m_pModel->PlayAimedAnimation(999, 0.0f, 0.0f, 1.0f));
}

} // namespace
