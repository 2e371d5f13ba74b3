// Selecting among real units of the started game, seen from a camera above them: clicks with and
// without the modifiers, the click threshold, the rectangle that leaves buildings out, the double
// click that takes a type on the screen or on the whole map, the group keys and their camera jump,
// and the free lasso's length limit and retracing.

#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "platform/InputDevices.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "support/CommandInputTestHost.h"
#include "support/SharedUnitTestGame.h"
#include "support/WorldLinksRelay.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
class CommandInputSelection : public CSharedUnitTestGame
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_pGame->Started());
        ASSERT_NE(g_pCamera, nullptr);
        ASSERT_NE(g_pD3DWrapper, nullptr);
        m_pHost = std::make_unique<CCommandInputTestHost>();
        s_pGame->ClearArea(60.0f, 60.0f, 30.0f);
        m_pInput = GetInputManager(g_pApp->m_pWorld->m_pAIRivalManager);
        m_pInput->DeselectAll();
        m_pInput->Clear();
        m_pInput->ResetDrag();
        m_pInput->m_nPlayer = 0;
        // Above the test ground, looking down on it from the south.
        g_pCamera->LookAt(CVector3(60.0f, 40.0f, 45.0f), CVector3(60.0f, 62.0f, 0.0f),
                          CVector3(0.0f, 0.0f, 1.0f), false);
        g_pD3DWrapper->SetViewFromCamera(g_pCamera->m_vEye, g_pCamera->m_mBasis);
        m_fWidth = static_cast<float>(g_pD3DWrapper->m_nWidth);
        m_fHeight = static_cast<float>(g_pD3DWrapper->m_nHeight);
        // The test ground's units: three knights and two workers of the player, an enemy knight, a
        // house of the player, and one more knight far off the screen.
        for (float x : {52.0f, 56.0f, 60.0f})
            m_aKnights.push_back(Spawn("Aldor_Knight", 0, x, 60.0f));
        for (float x : {64.0f, 68.0f})
            m_aWorkers.push_back(Spawn("Aldor_Worker", 0, x, 60.0f));
        m_pEnemy = Spawn("Aldor_Knight", 1, 60.0f, 54.0f);
        m_pHouse = Spawn("Aldor_House", 0, 60.0f, 72.0f);
        m_pFarKnight = Spawn("Aldor_Knight", 0, 200.0f, 200.0f);
    }
    void TearDown() override
    {
        if (m_pInput != nullptr)
        {
            m_pInput->DeselectAll();
            m_pInput->Clear();
            m_pInput->ResetDrag();
        }
        m_pHost.reset();
        for (CEntity* pEntity : m_aSpawned)
            if (!pEntity->IsRemoved())
                pEntity->RemoveFromWorld();
    }

    CEntity* Spawn(const char* pszType, int nPlayer, float x, float y)
    {
        CEntity* pEntity = s_pGame->Spawn(pszType, nPlayer, x, y);
        EXPECT_NE(pEntity, nullptr) << pszType;
        if (pEntity == nullptr)
            return nullptr;
        m_aSpawned.push_back(pEntity);
        // The player's general lists it at once (the computer players' update would at the next frame).
        const SUnitDescription* pDescription = pEntity->GetDescription();
        if (CAIGeneral* pGeneral = g_pApp->m_pWorld->m_pAIRivalManager->GetOrCreateGeneral(
                nPlayer, pDescription != nullptr ? pDescription->m_nNational : 0))
            pGeneral->TakeEntity(pEntity);
        return pEntity;
    }

    SPoint2D ScreenOf(const CEntity* pEntity, float fDX = 0.0f, float fDY = 0.0f) const
    {
        const CVector3 v = g_pD3DWrapper->ProjectToScreen(pEntity->m_vPosition);
        return SPoint2D{v.x + fDX, v.y + fDY};
    }

    void Click(const SPoint2D& point, bool bDouble = false)
    {
        g_pCursor->ClearPickCache();
        m_pInput->OnSelectButton(point, true, bDouble);
        g_pCursor->ClearPickCache();
        m_pInput->OnSelectButton(point, false, false);
    }

    void Drag(const SPoint2D& from, const SPoint2D& to)
    {
        g_pCursor->ClearPickCache();
        m_pInput->OnSelectButton(from, true, false);
        g_pCursor->ClearPickCache();
        m_pInput->OnSelectButton(to, false, false);
    }

    void SetSelection(const std::vector<CEntity*>& aEntities)
    {
        m_pInput->DeselectAll();
        for (CEntity* pEntity : aEntities)
            m_pInput->Select(pEntity);
    }

    // The test's own entities in the selection (the sample area may hold more of the player's),
    // checked against the entities' own marks: an entity is selected exactly when it is marked.
    std::vector<CEntity*> Selection() const
    {
        std::vector<CEntity*> aOut;
        for (int i = 0; i < m_pInput->m_Selection.GetSize(); ++i)
        {
            CEntity* pEntity = m_pInput->m_Selection.GetAt(i);
            EXPECT_TRUE(pEntity->IsSelected()) << "a selected entity is marked";
            if (std::find(m_aSpawned.begin(), m_aSpawned.end(), pEntity) != m_aSpawned.end())
                aOut.push_back(pEntity);
        }
        for (CEntity* pEntity : m_aSpawned)
            EXPECT_EQ(pEntity->IsSelected(), std::find(aOut.begin(), aOut.end(), pEntity) != aOut.end())
                << "a marked entity is selected";
        std::sort(aOut.begin(), aOut.end());
        return aOut;
    }
    static std::vector<CEntity*> Sorted(std::vector<CEntity*> a)
    {
        std::sort(a.begin(), a.end());
        return a;
    }

    CAIInputManager* m_pInput = nullptr;
    std::unique_ptr<CCommandInputTestHost> m_pHost;
    float m_fWidth = 0.0f, m_fHeight = 0.0f;
    std::vector<CEntity*> m_aSpawned, m_aKnights, m_aWorkers;
    CEntity* m_pEnemy = nullptr;
    CEntity* m_pHouse = nullptr;
    CEntity* m_pFarKnight = nullptr;
};

TEST_F(CommandInputSelection, AClickReplacesAddTogglesAndEmptyGroundClearsOnlyWithoutAModifier)
{
    ASSERT_EQ(m_aKnights.size(), 3u);
    CEntity* pA = m_aKnights[0];
    CEntity* pB = m_aKnights[1];
    const SPoint2D ground{m_fWidth * 0.5f, m_fHeight - 5.0f};
    enum EModifier
    {
        NONE,
        ADD,
        TOGGLE
    };
    struct SCase
    {
        const char* pszWhat;
        EModifier modifier;
        CEntity* pClicked; // null: empty ground
        std::vector<CEntity*> aExpected;
    };
    const SCase aCases[] = {
        {"a plain click on another unit replaces the selection", NONE, pB, {pB}},
        {"a plain click on the selected unit keeps it alone", NONE, pA, {pA}},
        {"a plain click on empty ground clears the selection", NONE, nullptr, {}},
        {"an add click on another unit adds it", ADD, pB, {pA, pB}},
        {"an add click on the selected unit takes it out", ADD, pA, {}},
        {"an add click on empty ground keeps the selection", ADD, nullptr, {pA}},
        {"a toggle click on another unit adds it", TOGGLE, pB, {pA, pB}},
        {"a toggle click on the selected unit takes it out", TOGGLE, pA, {}},
        {"a toggle click on empty ground keeps the selection", TOGGLE, nullptr, {pA}},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        SetSelection({pA});
        m_pInput->SetAddModifier(c.modifier == ADD);
        m_pInput->m_bToggleModifier = c.modifier == TOGGLE ? 1 : 0;
        Click(c.pClicked != nullptr ? ScreenOf(c.pClicked) : ground);
        m_pInput->SetAddModifier(false);
        m_pInput->m_bToggleModifier = 0;
        EXPECT_EQ(Selection(), Sorted(c.aExpected));
        EXPECT_LT(m_pInput->m_vLassoStart.x, CAIInputManager::NO_POINT_LIMIT) << "the release ends the lasso";
    }
}

TEST_F(CommandInputSelection, AMoveUnderHalfAPercentOfTheWidthIsAClickAndARectangleLeavesBuildingsOut)
{
    CEntity* pKnight = m_aKnights[2];
    // The release lands a pixel off the knight's centre, on its body; the press lies d further on.
    // A click selects what lies under the release; a rectangle only what stands inside it.
    const SPoint2D release = ScreenOf(pKnight, 1.0f, 1.0f);
    CVector3 vPoint;
    CEntity* pUnder = nullptr;
    int32_t nPart = -1;
    g_pCursor->ClearPickCache();
    ASSERT_TRUE(m_pInput->PickAtScreenPoint(release, vPoint, pUnder, nPart));
    ASSERT_EQ(pUnder, pKnight) << "the release point lies on the knight";
    for (const float fFraction : {0.004f, 0.006f})
    {
        SCOPED_TRACE(fFraction);
        m_pInput->DeselectAll();
        const float d = fFraction * m_fWidth;
        Drag(SPoint2D{release.x + d, release.y + d}, release);
        EXPECT_EQ(Selection(), fFraction < 0.005f ? std::vector<CEntity*>{pKnight} : std::vector<CEntity*>{});
    }

    // A rectangle over the whole ground: the player's units, not the house, not the enemy.
    m_pInput->DeselectAll();
    Drag(SPoint2D{2.0f, 2.0f}, SPoint2D{m_fWidth - 2.0f, m_fHeight - 2.0f});
    std::vector<CEntity*> aExpected = m_aKnights;
    aExpected.insert(aExpected.end(), m_aWorkers.begin(), m_aWorkers.end());
    EXPECT_EQ(Selection(), Sorted(aExpected));
    EXPECT_GT(m_pInput->m_nFormation, -1);
}

TEST_F(CommandInputSelection, ADoubleClickTakesTheTypeOnTheScreenAndWithToggleOnTheWholeMap)
{
    const SPoint2D knight = ScreenOf(m_aKnights[0]);
    m_pInput->DeselectAll();
    Click(knight, true);
    EXPECT_EQ(Selection(), Sorted(m_aKnights)) << "the player's knights on the screen";

    // A double click on a building takes the buildings of its type on the screen.
    m_pInput->DeselectAll();
    Click(ScreenOf(m_pHouse), true);
    EXPECT_EQ(Selection(), std::vector<CEntity*>{m_pHouse});

    m_pInput->DeselectAll();
    m_pInput->m_bToggleModifier = 1;
    Click(knight, true);
    m_pInput->m_bToggleModifier = 0;
    std::vector<CEntity*> aAll = m_aKnights;
    aAll.push_back(m_pFarKnight);
    EXPECT_EQ(Selection(), Sorted(aAll)) << "every knight of the player on the map";
}

TEST_F(CommandInputSelection, AGroupKeyTwiceWithinASecondMovesTheCameraAndAnotherGroupBetweenDoesNot)
{
    static int s_nMoves = 0;
    static CVector3 s_vLast;
    s_nMoves = 0;
    m_pHost->m_MoveCamera = [](const CVector3& vPoint, bool)
    {
        ++s_nMoves;
        s_vLast = vPoint;
    };
    // Store group 1 (the knights) and group 2 (the workers) with the toggle held.
    m_pInput->m_bToggleModifier = 1;
    SetSelection(m_aKnights);
    m_pInput->UseGroup(1);
    SetSelection(m_aWorkers);
    m_pInput->UseGroup(2);
    m_pInput->m_bToggleModifier = 0;
    ASSERT_EQ(m_pInput->m_aGroups[1].GetSize(), 3);
    ASSERT_EQ(m_pInput->m_aGroups[2].GetSize(), 2);

    struct SStep
    {
        const char* pszWhat;
        int nGroup;
        double dSinceLast; // the group key timer before the press
        int nMoves;        // camera moves so far
    };
    const SStep aSteps[] = {
        {"the first press recalls", 1, 5.0, 0},
        {"the same key within a second goes there", 1, 0.5, 1},
        {"after a second it only recalls", 1, 1.5, 1},
        {"another group in between", 2, 0.2, 1},
        {"does not count as the second press", 1, 0.2, 1},
        {"a second press of that one does", 1, 0.2, 2},
    };
    for (const SStep& step : aSteps)
    {
        SCOPED_TRACE(step.pszWhat);
        m_pInput->m_dGroupKeyTime = step.dSinceLast;
        m_pInput->UseGroup(step.nGroup);
        EXPECT_EQ(Selection(), Sorted(step.nGroup == 1 ? m_aKnights : m_aWorkers));
        EXPECT_EQ(s_nMoves, step.nMoves);
        EXPECT_EQ(m_pInput->m_dGroupKeyTime, 0.0);
    }
    // The camera went to the middle of the group (its units stand close together).
    CVector3 vMiddle(0.0f, 0.0f, 0.0f);
    for (CEntity* pKnight : m_aKnights)
        vMiddle = vMiddle + pKnight->m_vPosition * (1.0f / 3.0f);
    EXPECT_NEAR(s_vLast.x, vMiddle.x, 0.01f);
    EXPECT_NEAR(s_vLast.y, vMiddle.y, 0.01f);
    // A scattered selection is shown at the unit nearest its middle, not at the empty middle.
    SetSelection({m_aKnights[0], m_aKnights[1], m_pFarKnight});
    m_pInput->FocusCameraOnSelection();
    EXPECT_NEAR(s_vLast.x, m_aKnights[1]->m_vPosition.x, 0.01f);
    EXPECT_NEAR(s_vLast.y, m_aKnights[1]->m_vPosition.y, 0.01f);

    // Storing with the toggle while nothing of the player's is selected empties the group.
    SetSelection({m_pEnemy});
    m_pInput->m_bToggleModifier = 1;
    m_pInput->UseGroup(1);
    m_pInput->m_bToggleModifier = 0;
    EXPECT_EQ(m_pInput->m_aGroups[1].GetSize(), 0);
    // Recalling an empty group changes nothing.
    m_pInput->UseGroup(1);
    EXPECT_EQ(Selection(), std::vector<CEntity*>{m_pEnemy});
}

TEST_F(CommandInputSelection, TheFreeLassoStopsAtEightScreenWidthsAndRetracingErases)
{
    m_pInput->m_bFreeLasso = 1;
    m_pInput->DeselectAll();
    g_pCursor->ClearPickCache();
    const SPoint2D start{m_fWidth * 0.5f, 20.0f};
    m_pInput->OnSelectButton(start, true, false);
    ASSERT_GT(m_pInput->m_vLassoStart.x, CAIInputManager::NO_POINT_LIMIT);

    // A straight stroke of fixed points two hundredths of the width apart, then back over it.
    for (int i = 1; i <= 6; ++i)
        m_pInput->OnSelectReleased(SPoint2D{start.x - 0.02f * m_fWidth * i, 20.0f}, false);
    const int nStroke = m_pInput->m_aLassoPolygon.GetSize();
    EXPECT_EQ(nStroke, 8) << "the start, six fixed points and the end at the cursor";
    EXPECT_NEAR(m_pInput->m_fLassoLength, 0.12f * m_fWidth, 1.0f);
    // Back to between the first and the second fixed point.
    m_pInput->OnSelectReleased(SPoint2D{start.x - 0.025f * m_fWidth, 20.0f}, false);
    EXPECT_LT(m_pInput->m_aLassoPolygon.GetSize(), nStroke) << "retracing takes points off";
    EXPECT_NEAR(m_pInput->m_fLassoLength, 0.02f * m_fWidth, 1.0f);

    // Zigzags across the screen, each row lower: the length grows to eight widths and stops.
    float fY = 40.0f;
    for (int i = 0; i < 12; ++i, fY += 0.03f * m_fWidth)
        m_pInput->OnSelectReleased(SPoint2D{i % 2 == 0 ? 0.05f * m_fWidth : 0.95f * m_fWidth, fY}, false);
    EXPECT_GE(m_pInput->m_fLassoLength, 8.0f * m_fWidth);
    const int nFull = m_pInput->m_aLassoPolygon.GetSize();
    const SPoint2D last = m_pInput->m_aLassoPolygon[nFull - 1];
    m_pInput->OnSelectReleased(SPoint2D{0.5f * m_fWidth, fY + 0.1f * m_fWidth}, false);
    EXPECT_EQ(m_pInput->m_aLassoPolygon.GetSize(), nFull) << "at its full length the lasso stays";
    EXPECT_EQ(m_pInput->m_aLassoPolygon[nFull - 1], last);

    m_pInput->OnSelectButton(last, false, false);
    m_pInput->m_bFreeLasso = 0;
    EXPECT_LT(m_pInput->m_vLassoStart.x, CAIInputManager::NO_POINT_LIMIT);

    // A loop round the first two knights (a notch cut into it between them and the third) takes
    // those two; the third and the workers lie outside though inside the loop's bounding box.
    const SPoint2D k0 = ScreenOf(m_aKnights[0]), k1 = ScreenOf(m_aKnights[1]), k2 = ScreenOf(m_aKnights[2]);
    const float fMargin = 0.4f * (k1.x - k0.x);
    const float fTop = std::min(k0.y, k1.y) - fMargin, fBottom = std::max(k0.y, k1.y) + fMargin;
    const float fRight = k2.x + fMargin;
    const float fNotch = 0.5f * (k1.x + k2.x);
    const std::vector<SPoint2D> aLoop = {
        {k0.x - fMargin, fTop},
        {fRight, fTop},
        {fRight, fTop + 0.1f * (fBottom - fTop)},
        {fNotch, fTop + 0.1f * (fBottom - fTop)},
        {fNotch, fBottom},
        {k0.x - fMargin, fBottom},
    };
    m_pInput->DeselectAll();
    m_pInput->m_bFreeLasso = 1;
    g_pCursor->ClearPickCache();
    m_pInput->OnSelectButton(aLoop[0], true, false);
    for (size_t i = 1; i < aLoop.size(); ++i)
        m_pInput->OnSelectReleased(aLoop[i], false);
    m_pInput->OnSelectButton(aLoop.back(), false, false);
    m_pInput->m_bFreeLasso = 0;
    EXPECT_EQ(Selection(), Sorted({m_aKnights[0], m_aKnights[1]}));
}

TEST_F(CommandInputSelection, APointIsNearASegmentWithinAHundredthOfTheWidthAndAZeroSegmentIsItsPoint)
{
    struct SCase
    {
        const char* pszWhat;
        SPoint2D p, a, b;
        bool bNear;
    };
    const SCase aCases[] = {
        {"on the segment", {5, 0}, {0, 0}, {10, 0}, true},
        {"at an end", {10, 0}, {0, 0}, {10, 0}, true},
        {"within the tolerance beside it", {5, 7}, {0, 0}, {10, 0}, true},
        {"beyond the tolerance beside it", {5, 9}, {0, 0}, {10, 0}, false},
        {"past an end on its line", {15, 0}, {0, 0}, {10, 0}, false},
        {"a zero segment: by its point", {3, 4}, {0, 0}, {0, 0}, true},
        {"a zero segment: away from its point", {6, 6}, {0, 0}, {0, 0}, false},
    };
    D3DWrapper* pWrapper = g_pD3DWrapper;
    const uint32_t nWidth = pWrapper->m_nWidth;
    pWrapper->m_nWidth = 800; // a tolerance of 8 pixels
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(m_pInput->IsNearSegment(c.p, c.a, c.b), c.bNear);
    }
    pWrapper->m_nWidth = nWidth;
}
} // namespace

namespace
{
std::string ReadWhole(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The keys of the command input: the modifiers in every mode, the group keys only in the game's
// two modes.
TEST_F(CommandInputSelection, TheModifierAndGroupKeysReachTheCommandInputInTheirModes)
{
    ASSERT_NE(g_pInput, nullptr);
    const int nMode = g_pInput->GetMode();
    m_pInput->m_bToggleModifier = 1;
    SetSelection(m_aKnights);
    m_pInput->UseGroup(3);
    m_pInput->m_bToggleModifier = 0;
    struct SCase
    {
        const char* pszWhat;
        int32_t nAction;
        bool bPressed;
        int nMode;
        uint8_t bAdd, bToggle, bLasso;
        bool bGroupRecalled;
    };
    const SCase aCases[] = {
        {"add pressed", 141, true, CInput::imGAME, 1, 0, 0, false},
        {"add let go in a message box", 141, false, CInput::imMESSAGE_BOX, 0, 0, 0, false},
        {"toggle pressed in the menu", 142, true, CInput::imMENU, 0, 1, 0, false},
        {"toggle let go", 142, false, CInput::imGAME, 0, 0, 0, false},
        {"lasso pressed", 143, true, CInput::imCAMERA_CONTROL, 0, 0, 1, false},
        {"lasso let go", 143, false, CInput::imGAME, 0, 0, 0, false},
        {"group 3 in the game", 115, true, CInput::imGAME, 0, 0, 0, true},
        {"group 3 under camera control", 115, true, CInput::imCAMERA_CONTROL, 0, 0, 0, true},
        {"group 3 in a message box", 115, true, CInput::imMESSAGE_BOX, 0, 0, 0, false},
        {"group 3 let go", 115, false, CInput::imGAME, 0, 0, 0, false},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszWhat);
        m_pInput->DeselectAll();
        g_pInput->m_nMode = c.nMode;
        g_pInput->DispatchEvent(SInputEvent{c.nAction, c.bPressed, 0.0f, 0, 0, 0});
        EXPECT_EQ(m_pInput->m_bAddModifier, c.bAdd);
        EXPECT_EQ(m_pInput->m_bToggleModifier, c.bToggle);
        EXPECT_EQ(m_pInput->m_bFreeLasso, c.bLasso);
        EXPECT_EQ(Selection(), c.bGroupRecalled ? Sorted(m_aKnights) : std::vector<CEntity*>{});
    }
    g_pInput->m_nMode = nMode;
}

// The window loses the focus while keys and a button are held: their releases go to another window
// and never come, so the input's reset on getting the focus back lets go of the modifiers and ends
// the lasso and the order drag; the selection stays.
TEST_F(CommandInputSelection, AFocusLossLetsGoOfTheHeldModifiersAndTheDrag)
{
    ASSERT_NE(g_pInput, nullptr);
    CInput& input = *g_pInput;
    const int nMode = input.GetMode();
    input.SetMode(CInput::imGAME);
    input.Update(); // the devices are acquired
    constexpr uint32_t DIK_LCONTROL = 0x1D, DIK_LSHIFT = 0x2A, DIK_LMENU = 0x38;
    for (uint32_t nKey : {DIK_LSHIFT, DIK_LCONTROL, DIK_LMENU})
        Platform::PushSystemInputItem(Platform::idtKEYBOARD, nKey, 0x80, 0);
    input.Update();
    ASSERT_EQ(m_pInput->m_bAddModifier, 1);
    ASSERT_EQ(m_pInput->m_bToggleModifier, 1);
    ASSERT_EQ(m_pInput->m_bFreeLasso, 1);
    SetSelection({m_aKnights[0]});
    g_pCursor->ClearPickCache();
    m_pInput->OnSelectButton(ScreenOf(m_aKnights[1], 0.0f, 40.0f), true, false);
    ASSERT_GT(m_pInput->m_vLassoStart.x, CAIInputManager::NO_POINT_LIMIT) << "a lasso is under way";
    m_pInput->m_vDragStart = CVector3(60.0f, 60.0f, 0.0f); // and an order drag

    Platform::SetSystemInputFocus(false);
    input.Update();
    Platform::SetSystemInputFocus(true);
    input.Update();
    EXPECT_EQ(m_pInput->m_bAddModifier, 0);
    EXPECT_EQ(m_pInput->m_bToggleModifier, 0);
    EXPECT_EQ(m_pInput->m_bFreeLasso, 0);
    EXPECT_LT(m_pInput->m_vLassoStart.x, CAIInputManager::NO_POINT_LIMIT);
    EXPECT_LT(m_pInput->m_vDragStart.x, CAIInputManager::NO_POINT_LIMIT);
    EXPECT_EQ(Selection(), std::vector<CEntity*>{m_aKnights[0]});
    input.SetMode(nMode);
}

// The frame's upkeep: what left the game or can no longer be selected leaves the selection (its
// mark cleared) and the groups, old event places go, and the timers and the drag time run.
TEST_F(CommandInputSelection, TheFrameDropsWhatLeftTheGameAndRunsTheTimersAndTheDrag)
{
    static SWorldClock s_Clock;
    s_Clock = SWorldClock{};
    s_Clock.dGameTime = 40.0;
    s_Clock.dAppFrameTime = 0.1;
    std::optional<CWorldClockRelay> clock;
    clock.emplace([](SWorldClock& read) { read = s_Clock; });

    SetSelection(m_aKnights);
    for (CEntity* pKnight : m_aKnights)
        m_pInput->AddToGroup(pKnight, 1);
    m_pInput->AddToGroup(m_aWorkers[0], 1);
    m_pInput->m_aEventPlaces.Add(SEventPlace{1.0f, 1.0f, 5.0});  // 35 s old
    m_pInput->m_aEventPlaces.Add(SEventPlace{2.0f, 2.0f, 25.0}); // 15 s old
    m_pInput->m_vDragStart = m_aKnights[0]->m_vPosition;
    m_pInput->m_dGroupKeyTime = 0.5;

    CEntity* pDying = m_aKnights[1];
    pDying->m_dwEntityFlags |= efDEAD;
    m_aWorkers[0]->RemoveFromWorld();
    m_pInput->Update();
    clock.reset();

    EXPECT_EQ(Selection(), Sorted({m_aKnights[0], m_aKnights[2]}));
    EXPECT_FALSE(pDying->IsSelected()) << "its mark is cleared with it";
    ASSERT_EQ(m_pInput->m_aGroups[1].GetSize(), 2);
    EXPECT_EQ(m_pInput->m_aGroups[1].GetAt(0), m_aKnights[0]);
    EXPECT_EQ(m_pInput->m_aGroups[1].GetAt(1), m_aKnights[2]);
    ASSERT_EQ(m_pInput->m_aEventPlaces.GetSize(), 1);
    EXPECT_EQ(m_pInput->m_aEventPlaces[0].m_fX, 2.0f);
    EXPECT_DOUBLE_EQ(m_pInput->m_dGroupKeyTime, 0.6);
    EXPECT_DOUBLE_EQ(m_pInput->m_dDragTime, 0.1);

    // The rally point command waits for its click: no drag runs meanwhile.
    m_pInput->m_nCommand = CAIInputManager::COMMAND_RALLY_POINT;
    m_pInput->Update();
    EXPECT_EQ(m_pInput->m_dDragTime, 0.0);
    m_pInput->m_nCommand = CAIInputManager::NO_COMMAND;
    m_pInput->m_vDragStart.x = m_pInput->m_vDragStart.y = CAIInputManager::NO_POINT;
    pDying->m_dwEntityFlags &= ~efDEAD;
}

// A game saved with groups and during an order drag loads without the drag and saves the same bytes.
TEST_F(CommandInputSelection, AGameSavedWithGroupsDuringADragSavesTheSameBytesAfterItsLoad)
{
    m_pInput->m_bToggleModifier = 1;
    SetSelection(m_aKnights);
    m_pInput->UseGroup(1);
    SetSelection(m_aWorkers);
    m_pInput->UseGroup(2);
    m_pInput->m_bToggleModifier = 0;
    m_pInput->AddToGroup(m_pHouse, 0);
    // An order drag under way, started on the first knight.
    m_aKnights[0]->AddRef();
    m_pInput->m_pDragTarget = m_aKnights[0];
    m_pInput->m_vDragStart = m_aKnights[0]->m_vPosition;
    m_pInput->m_dDragTime = 0.4;

    const std::string strFirst = ::testing::TempDir() + "input_game_first.sav";
    const std::string strSecond = ::testing::TempDir() + "input_game_second.sav";
    ASSERT_TRUE(g_pApp->SaveLoadGame(strFirst.c_str(), true));
    ASSERT_TRUE(g_pApp->SaveLoadGame(strFirst.c_str(), false));
    m_pInput = GetInputManager(g_pApp->m_pWorld->m_pAIRivalManager);
    EXPECT_LT(m_pInput->m_vDragStart.x, CAIInputManager::NO_POINT_LIMIT) << "the drag ended";
    ASSERT_NE(m_pInput->m_pDragTarget, nullptr) << "its target is held";
    EXPECT_EQ(m_pInput->m_aGroups[1].GetSize(), 3);
    EXPECT_EQ(m_pInput->m_aGroups[2].GetSize(), 2);
    EXPECT_EQ(m_pInput->m_aGroups[0].GetSize(), 1);
    EXPECT_EQ(m_pInput->m_Selection.GetSize(), 2);
    for (int i = 0; i < m_pInput->m_Selection.GetSize(); ++i)
        EXPECT_TRUE(m_pInput->m_Selection.GetAt(i)->IsSelected());
    ASSERT_TRUE(g_pApp->SaveLoadGame(strSecond.c_str(), true));
    EXPECT_EQ(ReadWhole(strFirst), ReadWhole(strSecond));
    // The loaded game's units are new objects: the fixture's lists name the units it made.
    m_aSpawned.clear();
}
} // namespace
