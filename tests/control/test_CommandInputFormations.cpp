// Formations: the slot of each unit in the eight kinds, the spacing, the preview an order drag
// shows (slot markers, the direction arrow) and when it shows none, the formation a group shares,
// and the drag's target when the view ray runs level with the ground.

#include "OrdersTestGame.h"

#include "control/CCamera.h"
#include "control/ControlServices.h"
#include "core/Random.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "support/RenderTestApp.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace
{
class CommandInputFormations : public OrdersTest
{
protected:
    void SetUp() override
    {
        OrdersTest::SetUp();
        ASSERT_NE(g_pCamera, nullptr);
        ASSERT_NE(g_pD3DWrapper, nullptr);
        LookFrom(CVector3(X, Y - 40.0f, 45.0f), CVector3(X, Y, 0.0f));
        s_pFormations = this;
        m_pHost->m_Cursor = [](float& fX, float& fY)
        {
            fX = s_pFormations->m_fCursorX;
            fY = s_pFormations->m_fCursorY;
            return true;
        };
    }
    void TearDown() override
    {
        Input().ResetDrag();
        Input().m_nFormation = 0;
        Input().Update(); // the preview's markers go with the drag
        s_pFormations = nullptr;
        OrdersTest::TearDown();
    }
    static void LookFrom(const CVector3& vEye, const CVector3& vTarget)
    {
        g_pCamera->LookAt(vEye, vTarget, CVector3(0.0f, 0.0f, 1.0f), false);
        g_pD3DWrapper->SetViewFromCamera(g_pCamera->m_vEye, g_pCamera->m_mBasis);
    }
    // An order drag that began at the ground point, the cursor now at that screen offset (pixels)
    // from the point's screen position.
    void Drag(const CVector3& vAnchor, float fDX, float fDY)
    {
        Input().m_vDragStart = vAnchor;
        const CVector3 vScreen = g_pD3DWrapper->ProjectToScreen(vAnchor);
        m_fCursorX = vScreen.x + fDX;
        m_fCursorY = vScreen.y + fDY;
    }
    int SlotMarkers()
    {
        return Input().m_aFormationMarkersGood.GetSize() + Input().m_aFormationMarkersBad.GetSize();
    }
    float Width() const { return static_cast<float>(g_pD3DWrapper->m_nWidth); }
    std::vector<CEntity*> Knights(int nCount)
    {
        std::vector<CEntity*> a;
        Input().DeselectAll();
        for (int i = 0; i < nCount; ++i)
        {
            a.push_back(Spawn("Aldor_Knight", PLAYER, -10.0f + 4.0f * static_cast<float>(i % 5),
                              -20.0f - 4.0f * static_cast<float>(i / 5)));
            Input().Select(a.back());
        }
        return a;
    }

    float m_fCursorX = 0.0f, m_fCursorY = 0.0f;

private:
    static inline CommandInputFormations* s_pFormations = nullptr;
};

// The fixed kinds depend on the index alone: a table of (kind, index) and the slot in rows behind
// and columns to the right.
TEST_F(CommandInputFormations, FixedKindsPutEachIndexInItsSlot)
{
    const float fArc = 8.0f * std::sin(7.0f * 3.14159265f / 16.0f);
    const float fArcAhead = -(8.0f - std::sqrt(64.0f - fArc * fArc));
    const struct
    {
        int nKind, nIndex;
        float fRow, fColumn;
    } cases[] = {
        {1, 0, 0, 0},
        {1, 1, 0, 1},
        {1, 2, 0, -1},
        {1, 3, 1, 0},
        {1, 6, 0, 2},
        {1, 9, 1, -2},
        {1, 10, 2, 0},
        {2, 4, 4, 0},
        {2, 5, 0, 0.9f},
        {2, 10, 0, -0.9f},
        {2, 15, 5, 0},
        {2, 16, 5, 0.9f},
        {2, 17, 5, -0.9f},
        {2, 18, 6, 0},
        {3, 0, 0, 0},
        {3, 1, 1, 0},
        {3, 3, 1, -1},
        {3, 4, 2, 0},
        {3, 8, 2, -2},
        {3, 9, 3, 0},
        {4, 0, 0, 0},
        {4, 1, 1, 1},
        {4, 2, 1, -1},
        {4, 5, 3, 3},
        {5, 3, 0, 2},
        {5, 4, 0, -2},
        {6, 0, 0, 0},
        {6, 13, fArcAhead, fArc},
        {6, 14, fArcAhead, -fArc},
        {6, 15, 1, 0},
    };
    EXPECT_NEAR(fArcAhead, -6.44f, 0.01f) << "the outer units of a row of 15 stand well ahead";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.nKind << " index " << c.nIndex);
        Input().m_nFormation = c.nKind;
        const SPoint2D slot = Input().GetFormationSlot(c.nIndex, SPoint2D{0, 0}, SPoint2D{10, 0});
        EXPECT_NEAR(slot.x, c.fRow, 1e-4f);
        EXPECT_NEAR(slot.y, c.fColumn, 1e-4f);
    }

    // Ten units of the block stand in two rows of five, no two on one slot.
    Input().m_nFormation = 1;
    std::set<std::pair<float, float>> slots;
    for (int n = 0; n < 10; ++n)
    {
        const SPoint2D s = Input().GetFormationSlot(n, SPoint2D{0, 0}, SPoint2D{0, 0});
        slots.insert({s.x, s.y});
        EXPECT_TRUE(s.x == 0.0f || s.x == 1.0f) << n;
        EXPECT_LE(std::fabs(s.y), 2.0f) << n;
    }
    EXPECT_EQ(slots.size(), 10u);
}

// A large group of the block and the wedge fills the shapes row by row, laid here as a player sees
// them grow: the wedge's row r holds 2r + 1 units from the middle out; the block's layer r is a row
// of 2r + 1 behind it, then a column on its right and one on its left, r + 1 deep each. Every unit
// up to 20,000 stands where the shape puts it, across every row's and layer's end.
TEST_F(CommandInputFormations, LargeGroupsFillTheWedgeAndTheBlockRowByRow)
{
    constexpr int UNITS = 20000;
    auto Column = [](int g) { return (g % 2 == 0) ? -(g / 2) : g / 2 + 1; };
    std::vector<std::pair<int, int>> aWedge, aBlock;
    for (int r = 0; static_cast<int>(aWedge.size()) < UNITS; ++r)
        for (int g = 0; g < 2 * r + 1; ++g)
            aWedge.push_back({r, Column(g)});
    aBlock = {{0, 0}, {0, 1}, {0, -1}};
    for (int r = 1; static_cast<int>(aBlock.size()) < UNITS; ++r)
    {
        for (int g = 0; g < 2 * r + 1; ++g)
            aBlock.push_back({r, Column(g)});
        for (int j = 0; j <= r; ++j)
            aBlock.push_back({j, r + 1});
        for (int j = 0; j <= r; ++j)
            aBlock.push_back({j, -(r + 1)});
    }
    for (const auto& [nKind, pShape] : {std::pair{3, &aWedge}, std::pair{1, &aBlock}})
    {
        Input().m_nFormation = nKind;
        const CAIInputManager::SFormationLayout layout =
            Input().MakeFormationLayout(SPoint2D{0, 0}, SPoint2D{10, 0});
        for (int n = 0; n < UNITS; ++n)
        {
            const SPoint2D slot = Input().GetFormationSlot(n, layout);
            const std::pair<int, int>& expected = (*pShape)[static_cast<size_t>(n)];
            if (slot.x != static_cast<float>(expected.first) || slot.y != static_cast<float>(expected.second))
            {
                ADD_FAILURE() << "kind " << nKind << " unit " << n << " at (" << slot.x << ", " << slot.y
                              << "), not (" << expected.first << ", " << expected.second << ")";
                break;
            }
        }
    }
}

// Kind 0 turns the group's own layout to face the anchor; kind 7 keeps the places SetFormation
// recorded, around their mean, in spacing units. A group whose members disagree answers 0.
TEST_F(CommandInputFormations, KeptAndCustomLayoutsFollowTheUnitsAndAMixedGroupAnswersNothing)
{
    std::vector<CEntity*> aKnights = Knights(3);
    const float fSpacing = Input().GetFormationSpacing();
    SPoint2D centre{0, 0};
    for (CEntity* p : aKnights)
        centre = centre + SPoint2D{p->m_vPosition.x, p->m_vPosition.y} * (1.0f / 3.0f);
    // The anchor due north of the centre: rows run south, columns east.
    const SPoint2D anchor = centre + SPoint2D{0.0f, 30.0f};
    Input().m_nFormation = 0;
    for (int i = 0; i < 3; ++i)
    {
        const CVector3& p = aKnights[static_cast<size_t>(i)]->m_vPosition;
        const SPoint2D slot = Input().GetFormationSlot(i, centre, anchor);
        EXPECT_NEAR(slot.x, -(p.y - centre.y) / fSpacing, 1e-4f) << i;
        EXPECT_NEAR(slot.y, (p.x - centre.x) / fSpacing, 1e-4f) << i;
    }

    Input().SetFormation(7);
    EXPECT_EQ(Input().m_nFormation, 7);
    SPoint2D mean{0, 0};
    for (CEntity* p : aKnights)
    {
        EXPECT_EQ(p->GetFormation(), 7);
        SPoint2D place;
        p->GetCustomFormationPlace(place.x, place.y);
        mean = mean + place * (1.0f / 3.0f);
    }
    for (int i = 0; i < 3; ++i)
    {
        SPoint2D place;
        aKnights[static_cast<size_t>(i)]->GetCustomFormationPlace(place.x, place.y);
        const SPoint2D slot = Input().GetFormationSlot(i, centre, anchor);
        EXPECT_NEAR(slot.x, (place.x - mean.x) / fSpacing, 1e-4f) << i;
        EXPECT_NEAR(slot.y, (place.y - mean.y) / fSpacing, 1e-4f) << i;
    }

    for (CEntity* p : aKnights)
        Input().AddToGroup(p, 1);
    EXPECT_EQ(Input().GetGroupFormationState(0), 7);
    aKnights[1]->SetFormation(3);
    EXPECT_EQ(Input().GetGroupFormationState(0), 0);
}

TEST_F(CommandInputFormations, SpacingNeverFallsBelowTwo)
{
    EXPECT_FLOAT_EQ(Input().GetFormationSpacing(), 2.0f) << "nothing selected";
    Knights(1);
    const float fHalf = Input().m_Selection.GetAt(0)->GetHalfWidth();
    EXPECT_FLOAT_EQ(Input().GetFormationSpacing(), std::max(2.0f, 2.0f * fHalf + 0.5f));
    Knights(4);
    EXPECT_GE(Input().GetFormationSpacing(), 2.0f);
    EXPECT_FLOAT_EQ(Input().GetFormationSpacing(), std::max(2.0f, 4.0f * fHalf + 0.5f));
}

// A long drag shows the arrow and one marker per unit around the anchor, turned to the drag; a
// short one only the markers; a building in the selection, the toggle modifier and the rally
// command each take away their part, and the markers go when the drag ends.
TEST_F(CommandInputFormations, TheDragPreviewShowsSlotsAndTheArrowOnlyWhenItShould)
{
    Knights(10);
    Input().SetFormation(1);
    const CVector3 vAnchor = CEntity::OnGround(CVector3(X, Y, 0.0f));
    const float fSpacing = Input().GetFormationSpacing();
    const auto markersNearAnchor = [&]
    {
        int n = 0;
        for (CDynArray<CFire*>* pList : {&Input().m_aFormationMarkersGood, &Input().m_aFormationMarkersBad})
            for (int i = 0; i < pList->GetSize(); ++i)
            {
                const CVector3 v = (*pList)[i]->GetPosition();
                EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
                if (std::hypot(v.x - vAnchor.x, v.y - vAnchor.y) <= 3.0f * fSpacing)
                    ++n;
            }
        return n;
    };

    Drag(vAnchor, 0.01f * Width(), 0.0f);
    Input().Update();
    EXPECT_EQ(Input().m_pFormationDirectionMarker, nullptr) << "a short drag keeps the facing";
    EXPECT_EQ(SlotMarkers(), 10);
    EXPECT_EQ(markersNearAnchor(), 10);

    Drag(vAnchor, 0.2f * Width(), 0.0f); // to the east on the screen: the group faces east
    Input().Update();
    ASSERT_NE(Input().m_pFormationDirectionMarker, nullptr);
    EXPECT_EQ(Input().m_pFormationDirectionMarker->m_nOwner, -1);
    EXPECT_GT(Input().m_pFormationDirectionMarker->m_mOrientation.m00, 0.9f) << "the arrow points east";
    EXPECT_EQ(SlotMarkers(), 10);
    EXPECT_EQ(markersNearAnchor(), 10);

    CEntity* pHouse = Spawn("Aldor_House", PLAYER, 30.0f, 30.0f);
    Input().Select(pHouse);
    Input().Update();
    EXPECT_EQ(Input().m_pFormationDirectionMarker, nullptr) << "a house cannot move";
    EXPECT_EQ(SlotMarkers(), 10) << "the knights still show their slots";
    Input().Deselect(pHouse);

    Input().m_bToggleModifier = 1;
    Input().Update();
    EXPECT_EQ(SlotMarkers(), 0);
    EXPECT_EQ(Input().m_pFormationDirectionMarker, nullptr);
    Input().m_bToggleModifier = 0;

    Input().m_nCommand = CAIInputManager::COMMAND_RALLY_POINT;
    Input().Update();
    EXPECT_EQ(SlotMarkers(), 0);
    EXPECT_EQ(Input().m_dDragTime, 0.0);
    Input().m_nCommand = CAIInputManager::NO_COMMAND;

    Input().Update();
    EXPECT_EQ(SlotMarkers(), 10);
    Input().ResetDrag();
    Input().Update();
    EXPECT_EQ(SlotMarkers(), 0);
    EXPECT_EQ(Input().m_pFormationDirectionMarker, nullptr);
}

// A view ray that runs level with the ground, or rises while the anchor's ray falls, meets the
// anchor's plane nowhere sensible: the target is the anchor, no arrow, and nothing becomes NaN.
TEST_F(CommandInputFormations, ALevelOrRisingViewRayTargetsTheAnchor)
{
    Knights(3);
    const CVector3 vAnchor = CEntity::OnGround(CVector3(X, Y - 40.0f, 0.0f));
    // Level, looking north, a little above the anchor (set on the view: the camera's own limits
    // would lift it).
    g_pD3DWrapper->SetViewFromCamera(CVector3(X, Y - 60.0f, vAnchor.z + 3.0f), CameraAxes(90.0f, 0.0f));
    const float fCentreX = 0.5f * Width(), fCentreY = 0.5f * static_cast<float>(g_pD3DWrapper->m_nHeight);
    for (float fCursorY : {fCentreY, fCentreY - 100.0f})
    {
        SCOPED_TRACE(fCursorY);
        Input().m_vDragStart = vAnchor;
        m_fCursorX = fCentreX + 0.3f * Width();
        m_fCursorY = fCursorY;
        float fFacing = -1.0f;
        CVector3 vA, vTarget;
        bool bShow = true;
        ASSERT_TRUE(Input().GetDragTarget(fFacing, vA, vTarget, bShow, nullptr));
        EXPECT_FALSE(bShow);
        EXPECT_TRUE(std::isfinite(fFacing));
        EXPECT_NEAR(vTarget.x, vAnchor.x, 1e-3f);
        EXPECT_NEAR(vTarget.y, vAnchor.y, 1e-3f);
        Input().Update();
        EXPECT_EQ(Input().m_pFormationDirectionMarker, nullptr);
        EXPECT_EQ(SlotMarkers(), 3);
        for (int i = 0; i < Input().m_aFormationMarkersGood.GetSize(); ++i)
            EXPECT_TRUE(std::isfinite(Input().m_aFormationMarkersGood[i]->GetPosition().x));
    }
}
} // namespace

namespace
{
// The formation's preview is the player's drawing: its rings and arrow, made and living, leave the
// game's generator where it was.
TEST_F(CommandInputFormations, TheDragPreviewLeavesTheGamesGeneratorAlone)
{
    Knights(10);
    Input().SetFormation(1);
    const CVector3 vAnchor = CEntity::OnGround(CVector3(X, Y, 0.0f));
    const uint32_t nSeed = GetRandomSeed();
    for (float fDX : {0.2f, 0.25f, 0.01f})
    {
        Drag(vAnchor, fDX * Width(), 0.0f);
        Input().Update();
        for (CDynArray<CFire*>* pList : {&Input().m_aFormationMarkersGood, &Input().m_aFormationMarkersBad})
            for (int i = 0; i < pList->GetSize(); ++i)
                (*pList)[i]->Update(0.1f, 0.1f);
        if (Input().m_pFormationDirectionMarker != nullptr)
            Input().m_pFormationDirectionMarker->Update(0.1f, 0.1f);
    }
    EXPECT_EQ(SlotMarkers(), 10);
    EXPECT_EQ(GetRandomSeed(), nSeed);
}
} // namespace
