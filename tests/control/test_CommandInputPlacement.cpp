// Building placement: the preview that follows the cursor, pulses, turns with the mouse and is
// tinted by its place and the player's means; what stands in its way; the refusals; the rally
// markers of a selected building; and a client's BuildBuilding as the host reads it.

#include "OrdersTestGame.h"

#include "control/CCamera.h"
#include "control/ControlServices.h"
#include "core/Random.h"
#include "net/BuildCommandCheck.h"
#include "net/CNetServer.h"
#include "players/CAIGeneral.h"
#include "render/CModel.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "support/WorldLinksRelay.h"
#include "things/CThingRegistry.h"
#include "things/WorldLinks.h"
#include "world/CGameTables.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace
{
constexpr int CONFIRMATION = 5, REFUSAL_PLACE = 6, REFUSAL_MEANS = 7;

class CommandInputPlacement : public OrdersTest
{
protected:
    void SetUp() override
    {
        OrdersTest::SetUp();
        ASSERT_NE(g_pCamera, nullptr);
        ASSERT_NE(g_pD3DWrapper, nullptr);
        g_pCamera->LookAt(CVector3(X, Y - 40.0f, 45.0f), CVector3(X, Y, 0.0f), CVector3(0.0f, 0.0f, 1.0f),
                          false);
        g_pD3DWrapper->SetViewFromCamera(g_pCamera->m_vEye, g_pCamera->m_mBasis);
        s_pPlacement = this;
        m_pHost->m_Cursor = [](float& fX, float& fY)
        {
            fX = s_pPlacement->m_fCursorX;
            fY = s_pPlacement->m_fCursorY;
            return true;
        };
        m_Clock.emplace();
        CAIRivalManager* pRivals = m_Game.m_pApp->m_pWorld->m_pAIRivalManager;
        m_pGeneral = pRivals->GetOrCreateGeneral(PLAYER, 1);
        ASSERT_NE(m_pGeneral, nullptr);
        m_pGeneral->SetResources(1000, 1000, 1000);
        m_pGeneral->AddUpgrade(
            g_GameTables.m_pUnitDescriptions->GetUpgradeIndex("Masonry")); // the house needs it
        m_bOldFreeBuild = m_Game.m_pApp->m_pWorld->m_bFreeBuild;
        m_nHouse = Type("Aldor_House");
        ASSERT_GE(m_nHouse, 0);
    }
    void TearDown() override
    {
        Input().CancelPlacement();
        Input().ClearPlaceObstacles();
        Input().Update();
        m_Game.m_pApp->m_pWorld->m_bFreeBuild = m_bOldFreeBuild;
        m_Clock.reset();
        s_pPlacement = nullptr;
        OrdersTest::TearDown();
    }
    static int Type(const char* pszName) { return g_GameTables.m_pUnitDescriptions->GetIndexByName(pszName); }
    // The cursor over the ground point (the pick answers with it).
    void PointAt(float dx, float dy)
    {
        m_vPickPoint = CEntity::OnGround(CVector3(X + dx, Y + dy, 0.0f));
        m_pPickEntity = nullptr;
        const CVector3 vScreen = g_pD3DWrapper->ProjectToScreen(m_vPickPoint);
        m_fCursorX = vScreen.x;
        m_fCursorY = vScreen.y;
    }
    static CVector3 TintOf(const CEntity* pEntity)
    {
        const CModel* pModel = pEntity->GetCurrentModel();
        return pModel != nullptr ? pModel->m_vTint : CVector3(-1.0f, -1.0f, -1.0f);
    }
    static void ExpectTint(const CEntity* pEntity, float r, float g, float b)
    {
        const CVector3 v = TintOf(pEntity);
        EXPECT_FLOAT_EQ(v.x, r);
        EXPECT_FLOAT_EQ(v.y, g);
        EXPECT_FLOAT_EQ(v.z, b);
    }
    std::vector<CEntity*> Workers(int nCount)
    {
        std::vector<CEntity*> a;
        for (int i = 0; i < nCount; ++i)
            a.push_back(Spawn("Aldor_Worker", PLAYER, -20.0f + 2.0f * static_cast<float>(i % 10),
                              -30.0f - 2.0f * static_cast<float>(i / 10)));
        Input().DeselectAll();
        for (CEntity* p : a)
            Input().Select(p);
        return a;
    }

    float m_fCursorX = 0.0f, m_fCursorY = 0.0f;
    double m_dFrameTime = 0.0;
    CAIGeneral* m_pGeneral = nullptr;
    int m_nHouse = -1;

private:
    static inline CommandInputPlacement* s_pPlacement = nullptr;
    // The game's clock with the test's frame time.
    struct SFrameTimeClock : CWorldLinksRelay
    {
        void ReadClock(SWorldClock& clock) override
        {
            CWorldLinksRelay::ReadClock(clock);
            clock.dAppFrameTime = s_pPlacement->m_dFrameTime;
        }
    };
    std::optional<SFrameTimeClock> m_Clock;
    bool m_bOldFreeBuild = false;
};

// The preview stands under the cursor, its opacity swings three times as fast on an invalid
// place, and with the button held a mouse move across the whole screen turns it by 20 radians.
TEST_F(CommandInputPlacement, ThePreviewFollowsPulsesAndTurns)
{
    Workers(1);
    Input().StartBuildingPlacement(m_nHouse);
    CEntity* pPreview = Input().m_pBuildingPreview;
    ASSERT_NE(pPreview, nullptr);
    EXPECT_EQ(pPreview->m_nOwner, -1);
    PointAt(0.0f, 0.0f);
    Input().UpdatePlacement();
    EXPECT_NEAR(pPreview->m_vPosition.x, X, 0.01f);
    EXPECT_NEAR(pPreview->m_vPosition.y, Y, 0.01f);
    ASSERT_EQ(Input().m_bPlaceValid, 1) << "cleared ground, means at hand";
    ExpectTint(pPreview, 1.0f, 1.0f, 1.0f);
    ASSERT_NE(Input().m_pPlaceEffect, nullptr);
    EXPECT_EQ(Input().m_bPlaceEffectGood, 1);

    m_dFrameTime = 0.05;
    const double dPhase = Input().m_dPulsePhase;
    Input().UpdatePlacement();
    const double dValidStep = Input().m_dPulsePhase - dPhase;
    EXPECT_NEAR(dValidStep, 0.05, 1e-9);
    Input().m_bPlaceValid = 0;
    Input().m_bPlacePressed = 1; // an invalid place is never turned: it follows on
    const double dPhase2 = Input().m_dPulsePhase;
    Input().UpdatePlacement();
    EXPECT_NEAR(Input().m_dPulsePhase - dPhase2, 3.0 * dValidStep, 1e-9);
    m_dFrameTime = 0.0;

    // Held on a valid place: the first frame takes the cursor, the next turns by the move.
    ASSERT_EQ(Input().m_bPlaceValid, 1);
    Input().m_bPlacePressed = 1;
    const float fAngle = Input().m_fPreviewAngle;
    const CVector3 vBefore = pPreview->m_vPosition;
    Input().UpdatePlacement();
    EXPECT_FLOAT_EQ(Input().m_fPreviewAngle, fAngle);
    EXPECT_EQ(Input().m_pPlaceEffect, nullptr) << "no ring while turning";
    m_fCursorX += static_cast<float>(g_pD3DWrapper->m_nWidth);
    Input().UpdatePlacement();
    EXPECT_NEAR(Input().m_fPreviewAngle - fAngle, 20.0f, 1e-3f);
    CMatrix3 mExpected;
    mExpected.SetRotationZ(Input().m_fPreviewAngle);
    EXPECT_NEAR(pPreview->m_mOrientation.m00, mExpected.m00, 1e-4f);
    EXPECT_NEAR(pPreview->m_mOrientation.m01, mExpected.m01, 1e-4f);
    EXPECT_NEAR(pPreview->m_vPosition.x, vBefore.x, 1e-3f) << "it turns in place";
    EXPECT_NEAR(pPreview->m_vPosition.y, vBefore.y, 1e-3f);
    m_fCursorY -= 0.5f * static_cast<float>(g_pD3DWrapper->m_nWidth); // up the screen turns the same way
    Input().UpdatePlacement();
    EXPECT_NEAR(Input().m_fPreviewAngle - fAngle, 30.0f, 1e-3f);
}

// A knight where the house would go is tinted orange with a ring under it and the preview is red;
// moved away, the knight gets its colours back and the ring goes.
TEST_F(CommandInputPlacement, AUnitInTheFootprintIsMarkedAndThePlaceRefused)
{
    Workers(1);
    CEntity* pKnight = Spawn("Aldor_Knight", ENEMY, 0.0f, 0.0f);
    Input().StartBuildingPlacement(m_nHouse);
    CEntity* pPreview = Input().m_pBuildingPreview;
    ASSERT_NE(pPreview, nullptr);
    PointAt(0.5f, 0.0f);
    Input().UpdatePlacement();
    EXPECT_EQ(Input().m_bPlaceValid, 0);
    EXPECT_EQ(Input().m_bPlaceAffordable, 1);
    ExpectTint(pPreview, 1.0f, 0.0f, 0.0f);
    ASSERT_EQ(Input().m_aPlaceObstacles.GetSize(), 1);
    EXPECT_EQ(Input().m_aPlaceObstacles[0], pKnight);
    ExpectTint(pKnight, 1.0f, 0.4f, 0.0f);
    ASSERT_EQ(Input().m_aObstacleMarkers.GetSize(), 1);
    EXPECT_EQ(CountFires("BuildingObstaclePlace.fir", pKnight->m_vPosition, 0.5f), 1);

    // The release on a bad place with the means: refusal 6, the placement goes on.
    Input().OnSelectButton(SPoint2D{m_fCursorX, m_fCursorY}, true, false);
    Input().OnSelectButton(SPoint2D{m_fCursorX, m_fCursorY}, false, false);
    std::vector<std::pair<CEntity*, int>> aHeard = TakeHeard();
    ASSERT_FALSE(aHeard.empty());
    EXPECT_EQ(aHeard.back().second, REFUSAL_PLACE);
    EXPECT_EQ(Input().m_pBuildingPreview, pPreview);

    PointAt(30.0f, 0.0f);
    Input().UpdatePlacement();
    EXPECT_EQ(Input().m_bPlaceValid, 1);
    ExpectTint(pKnight, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(Input().m_aPlaceObstacles.GetSize(), 0);
    EXPECT_EQ(Input().m_aObstacleMarkers.GetSize(), 0);
    EXPECT_EQ(CountFires("BuildingObstaclePlace.fir", pKnight->m_vPosition, 0.5f), 0);
}

// Without the means the preview is red on good ground, the ring stays the good one, and the
// release is refused with 7.
TEST_F(CommandInputPlacement, WithoutMeansThePreviewIsRedOnGoodGround)
{
    Workers(2);
    m_Game.m_pApp->m_pWorld->m_bFreeBuild = false;
    m_pGeneral->SetResources(0, 0, 0);
    Input().StartBuildingPlacement(m_nHouse);
    CEntity* pPreview = Input().m_pBuildingPreview;
    ASSERT_NE(pPreview, nullptr);
    PointAt(0.0f, 0.0f);
    Input().UpdatePlacement();
    EXPECT_EQ(Input().m_bPlaceAffordable, 0);
    EXPECT_EQ(Input().m_bPlaceValid, 0);
    ExpectTint(pPreview, 1.0f, 0.0f, 0.0f);
    ASSERT_NE(Input().m_pPlaceEffect, nullptr);
    EXPECT_EQ(Input().m_bPlaceEffectGood, 1);
    EXPECT_EQ(CountFires("BuildingPlaceGood.fir", pPreview->m_vPosition, 0.5f), 1);

    Input().OnSelectButton(SPoint2D{m_fCursorX, m_fCursorY}, true, false);
    Input().OnSelectButton(SPoint2D{m_fCursorX, m_fCursorY}, false, false);
    const std::vector<std::pair<CEntity*, int>> aHeard = TakeHeard();
    ASSERT_FALSE(aHeard.empty());
    for (const auto& heard : aHeard)
        EXPECT_EQ(heard.second, REFUSAL_MEANS);
    EXPECT_EQ(Input().m_pBuildingPreview, pPreview);
}

// A network client sends BuildBuilding: the host's check reads every field back, and of 70
// workers the first 64 that can build travel, 0 after the last; the builders confirm at once.
TEST_F(CommandInputPlacement, AClientSendsBuildBuildingWithTheFirst64Builders)
{
    std::vector<CEntity*> aWorkers = Workers(70);
    CEntity* pKnight = Spawn("Aldor_Knight", PLAYER, -25.0f, -25.0f);
    Input().DeselectAll();
    Input().Select(pKnight); // selected first, yet no builder
    for (CEntity* p : aWorkers)
        Input().Select(p);
    Input().StartBuildingPlacement(m_nHouse);
    PointAt(10.0f, 5.0f);
    Input().UpdatePlacement();
    ASSERT_EQ(Input().m_bPlaceValid, 1);
    const CMatrix3 mOrientation = Input().m_pBuildingPreview->m_mOrientation;
    const CVector3 vPlace = Input().m_pBuildingPreview->m_vPosition;
    CNetClient* pClient = BecomeClient();
    pClient->ClearOutbox();
    TakeHeard();

    Input().OnSelectButton(SPoint2D{m_fCursorX, m_fCursorY}, true, false);
    Input().OnSelectButton(SPoint2D{m_fCursorX, m_fCursorY}, false, false);
    EXPECT_EQ(Input().m_pBuildingPreview, nullptr);
    ASSERT_EQ(pClient->GetOutbox().size(), 1u);
    const CNetClient::SMessage& message = pClient->GetOutbox()[0];
    EXPECT_EQ(message.m_nType, MSG_BUILD_BUILDING);
    EXPECT_TRUE(message.m_bGuaranteed);
    ASSERT_EQ(message.m_aBytes.size(), BUILD_BUILDING_SIZE);
    const uint8_t* p = message.m_aBytes.data();
    const auto i32 = [&](size_t n)
    {
        int32_t v;
        std::memcpy(&v, p + n, 4);
        return v;
    };
    const auto f32 = [&](size_t n)
    {
        float v;
        std::memcpy(&v, p + n, 4);
        return v;
    };
    EXPECT_EQ(i32(8), m_nHouse);
    EXPECT_FLOAT_EQ(f32(12), vPlace.x);
    EXPECT_FLOAT_EQ(f32(16), vPlace.y);
    const float afRows[9] = {mOrientation.m00, mOrientation.m01, mOrientation.m02,
                             mOrientation.m10, mOrientation.m11, mOrientation.m12,
                             mOrientation.m20, mOrientation.m21, mOrientation.m22};
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(f32(20 + 4 * static_cast<size_t>(i)), afRows[i]) << i;
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(static_cast<uint32_t>(i32(56 + 4 * static_cast<size_t>(i))),
                  aWorkers[static_cast<size_t>(i)]->m_dwId)
            << i;
    EXPECT_EQ(p[312], 0) << "not a tower on a wall node";
    EXPECT_EQ(p[313], 0);
    EXPECT_EQ(p[314], 0);
    EXPECT_EQ(p[315], 0);

    const std::vector<std::pair<CEntity*, int>> aHeard = TakeHeard();
    ASSERT_FALSE(aHeard.empty());
    for (const auto& heard : aHeard)
    {
        EXPECT_EQ(heard.second, CONFIRMATION);
        EXPECT_NE(heard.first, pKnight);
    }

    // The host's check takes the message as it came: another player's slot is refused, the
    // sender's builds the house.
    const std::vector<uint8_t> aBytes = message.m_aBytes;
    CNetServer* pServer = m_Game.MakeHost();
    ASSERT_NE(pServer, nullptr);
    m_Game.m_pApp->m_pWorld->m_pAIRivalManager->GetOrCreateGeneral(ENEMY, 1)->SetResources(1000, 1000, 1000);
    const uint32_t nNextId = g_GameTables.m_pThingRegistry->GetNextId();
    EXPECT_NE(pServer->HandleBuildCommand(ENEMY, aBytes.data(), aBytes.size()), bcACCEPTED);
    EXPECT_EQ(g_GameTables.m_pThingRegistry->GetNextId(), nNextId) << "nothing built";
    EXPECT_EQ(pServer->HandleBuildCommand(PLAYER, aBytes.data(), aBytes.size()), bcACCEPTED);
    EXPECT_GT(g_GameTables.m_pThingRegistry->GetNextId(), nNextId);
    m_Game.MakeSinglePlayer();
}

// A script scene's start or end ends the placement; the flag set to what it already is (a script
// ending outside a scene, a loaded game's scripts putting back its flag) leaves it.
TEST_F(CommandInputPlacement, OnlyASceneStartingOrEndingEndsThePlacement)
{
    Workers(1);
    const struct
    {
        bool bFrom, bTo, bKept;
    } cases[] = {{false, false, true}, {false, true, false}, {true, true, true}, {true, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.bFrom << " to " << c.bTo);
        m_Game.m_pApp->SetInScriptScene(c.bFrom);
        Input().StartBuildingPlacement(m_nHouse);
        PointAt(0.0f, 0.0f);
        Input().UpdatePlacement();
        ASSERT_NE(Input().m_pBuildingPreview, nullptr);
        m_Game.m_pApp->SetInScriptScene(c.bTo);
        EXPECT_EQ(Input().m_pBuildingPreview != nullptr, c.bKept);
        EXPECT_EQ(Input().m_pPlaceEffect != nullptr, c.bKept);
    }
    m_Game.m_pApp->SetInScriptScene(false);
}

// One selected house shows its rally marker, a banner taller than a man; two show none; with the
// rally command a second marker follows the cursor, red where no unit could stand.
TEST_F(CommandInputPlacement, RallyMarkersFollowOneSelectedBuilding)
{
    CEntity* pHouse = Spawn("Aldor_House", PLAYER, 0.0f, 0.0f);
    CEntity* pOther = Spawn("Aldor_House", PLAYER, 25.0f, 0.0f);
    // A type without a unit AI is made without an owner.
    pHouse->m_nOwner = pOther->m_nOwner = PLAYER;
    ASSERT_TRUE(pHouse->HasRallyPoint());
    Select({pHouse});
    PointAt(0.0f, -20.0f);
    Input().Update();
    ASSERT_NE(Input().m_pCurrentRallyMarker, nullptr);
    EXPECT_EQ(Input().m_pCurrentRallyMarker->m_nOwner, -1);
    EXPECT_EQ(Input().m_pRallyPointMarker, nullptr) << "no cursor marker without the command";
    // The marker stands as high as a man and more, so that it is seen beside the house.
    CModel* pMarkerModel = Input().m_pCurrentRallyMarker->GetCurrentModel();
    ASSERT_NE(pMarkerModel, nullptr);
    SBoundingBox box;
    pMarkerModel->ComputeBoundingBox(box);
    EXPECT_GT(box.m_vMax.z - box.m_vMin.z, 3.0f);

    Input().m_nCommand = CAIInputManager::COMMAND_RALLY_POINT;
    Input().Update();
    ASSERT_NE(Input().m_pRallyPointMarker, nullptr);
    ExpectTint(Input().m_pRallyPointMarker, 1.0f, 1.0f, 1.0f);
    PointAt(-X - 50.0f, 0.0f); // off the map: no rally point can be there
    Input().Update();
    ASSERT_NE(Input().m_pRallyPointMarker, nullptr);
    ExpectTint(Input().m_pRallyPointMarker, 1.0f, 0.0f, 0.0f);
    Input().m_nCommand = CAIInputManager::NO_COMMAND;
    Input().Update();
    EXPECT_EQ(Input().m_pRallyPointMarker, nullptr);

    Select({pHouse, pOther});
    Input().Update();
    EXPECT_EQ(Input().m_pCurrentRallyMarker, nullptr);
    EXPECT_EQ(Input().m_pRallyPointMarker, nullptr);
}
} // namespace

namespace
{
// The wall grid's nodes lie at multiples of 15; the tests build around the node nearest the middle
// of the cleared ground.
constexpr float NODE_X = 105.0f, NODE_Y = 105.0f;

class CommandInputWalls : public CommandInputPlacement
{
protected:
    // The cursor over the ground point (x, y) in world units.
    void PointAtWorld(float x, float y) { PointAt(x - X, y - Y); }
};

// A light tower dropped within 3 units of a node stands on it; farther off it stays where it was
// dropped. The grid's node markers glow around the cursor, fading with the distance.
TEST_F(CommandInputWalls, ATowerSnapsOntoANearNodeAndTheNodesAroundGlow)
{
    Workers(1);
    Input().StartBuildingPlacement(Type("Aldor_LightTower"));
    CEntity* pPreview = Input().m_pBuildingPreview;
    ASSERT_NE(pPreview, nullptr);
    const struct
    {
        float fOffset;
        bool bSnaps;
    } cases[] = {{2.9f, true}, {3.1f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fOffset);
        PointAtWorld(NODE_X + c.fOffset, NODE_Y);
        Input().UpdatePlacement();
        EXPECT_NEAR(pPreview->m_vPosition.x, c.bSnaps ? NODE_X : NODE_X + c.fOffset, 1e-3f);
        EXPECT_NEAR(pPreview->m_vPosition.y, NODE_Y, 1e-3f);
        EXPECT_EQ(Input().IsTowerOnWallNode(nullptr), c.bSnaps);
    }

    // 25 nodes at most, each as bright as it is near (1 at the cursor, nothing 30 away).
    PointAtWorld(NODE_X + 4.0f, NODE_Y - 2.0f);
    Input().UpdatePlacement();
    const int nMarkers = Input().m_aGridNodeMarkers.GetSize();
    EXPECT_GT(nMarkers, 0);
    EXPECT_LE(nMarkers, 25);
    for (int i = 0; i < nMarkers; ++i)
    {
        const CFire* pMarker = Input().m_aGridNodeMarkers[i];
        const CVector3 v = pMarker->GetPosition();
        EXPECT_NEAR(std::fmod(v.x, 15.0f), 0.0f, 1e-3f);
        EXPECT_NEAR(std::fmod(v.y, 15.0f), 0.0f, 1e-3f);
        const float fDistance = std::hypot(v.x - m_vPickPoint.x, v.y - m_vPickPoint.y);
        EXPECT_NEAR(pMarker->m_fStrength, std::fmax(0.0f, 1.0f - fDistance / 30.0f), 1e-4f);
    }
    Input().CancelPlacement();
    Input().UpdatePlacement();
    EXPECT_EQ(Input().m_aGridNodeMarkers.GetSize(), 0);
}

// A gate over a slanting stretch becomes its diagonal variant, and back on a straight one the
// straight gate again; it always lies on the piece between two nodes.
TEST_F(CommandInputWalls, AGateTakesItsDiagonalFormOnASlantingStretch)
{
    Workers(1);
    const int nStraight = Type("Aldor_KeepGate"), nDiagonal = Type("Aldor_KeepGateDiagonal");
    Input().StartBuildingPlacement(nStraight);
    ASSERT_NE(Input().m_pBuildingPreview, nullptr);
    const struct
    {
        float dx, dy;
        int nType;
        float fPlaceX, fPlaceY;
    } cases[] = {
        {5.0f, 5.0f, nDiagonal, 7.5f, 7.5f},
        {5.0f, 2.0f, nStraight, 7.5f, 0.0f},
        {-5.0f, 4.9f, nDiagonal, -7.5f, 7.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        PointAtWorld(NODE_X + c.dx, NODE_Y + c.dy);
        Input().UpdatePlacement();
        CEntity* pPreview = Input().m_pBuildingPreview;
        ASSERT_NE(pPreview, nullptr);
        EXPECT_EQ(pPreview->m_nType, c.nType);
        EXPECT_EQ(pPreview->m_nOwner, -1);
        EXPECT_NEAR(pPreview->m_vPosition.x, NODE_X + c.fPlaceX, 1e-3f);
        EXPECT_NEAR(pPreview->m_vPosition.y, NODE_Y + c.fPlaceY, 1e-3f);
        EXPECT_EQ(Input().m_DirectionMarkers.GetSize(), 1);
    }
}

// A wall line: before the press one node's worth follows the cursor; held, the pieces run from the
// pressed node to the cursor with an arrow on each; released on a client, BuildWall carries the
// wall's class, both ends and the builders.
TEST_F(CommandInputWalls, AWallLineIsDraggedNodeToNodeAndSentAsBuildWall)
{
    std::vector<CEntity*> aWorkers = Workers(3);
    const int nWall = Type("KeepWall01");
    ASSERT_GE(nWall, 0);
    Input().StartBuildingPlacement(nWall);
    ASSERT_NE(Input().m_pBuildingPreview, nullptr);
    PointAtWorld(NODE_X, NODE_Y);
    Input().UpdatePlacement(); // the hidden preview comes onto the map
    Input().UpdatePlacement();
    const CVector3 vStart = m_vPickPoint;
    Input().OnSelectButton(SPoint2D{m_fCursorX, m_fCursorY}, true, false);
    PointAtWorld(NODE_X + 30.0f, NODE_Y + 30.0f);
    Input().UpdatePlacement();
    const int nPieces = Input().m_WallPiecePreviews.GetSize();
    EXPECT_GE(nPieces, 2) << "two diagonal sections at least";
    EXPECT_EQ(Input().m_DirectionMarkers.GetSize(), nPieces);
    for (int i = 0; i < nPieces; ++i)
        EXPECT_EQ(Input().m_WallPiecePreviews.GetAt(i)->m_nOwner, -1);
    ASSERT_EQ(Input().m_bPlaceValid, 1);
    const CVector3 vEnd = m_vPickPoint;

    CNetClient* pClient = BecomeClient();
    pClient->ClearOutbox();
    Input().OnSelectButton(SPoint2D{m_fCursorX, m_fCursorY}, false, false);
    EXPECT_EQ(Input().m_pBuildingPreview, nullptr);
    EXPECT_EQ(Input().m_WallPiecePreviews.GetSize(), 0);
    ASSERT_EQ(pClient->GetOutbox().size(), 1u);
    const CNetClient::SMessage& message = pClient->GetOutbox()[0];
    EXPECT_EQ(message.m_nType, MSG_BUILD_WALL);
    ASSERT_EQ(message.m_aBytes.size(), BUILD_WALL_SIZE);
    const uint8_t* p = message.m_aBytes.data();
    const auto i32 = [&](size_t n)
    {
        int32_t v;
        std::memcpy(&v, p + n, 4);
        return v;
    };
    const auto f32 = [&](size_t n)
    {
        float v;
        std::memcpy(&v, p + n, 4);
        return v;
    };
    EXPECT_EQ(i32(8), 32) << "the class of the line's section";
    EXPECT_FLOAT_EQ(f32(12), vStart.x);
    EXPECT_FLOAT_EQ(f32(16), vStart.y);
    EXPECT_FLOAT_EQ(f32(24), vEnd.x);
    EXPECT_FLOAT_EQ(f32(28), vEnd.y);
    for (size_t i = 0; i < aWorkers.size(); ++i)
        EXPECT_EQ(static_cast<uint32_t>(i32(36 + 4 * i)), aWorkers[i]->m_dwId) << i;
    EXPECT_EQ(i32(36 + 4 * aWorkers.size()), 0);
    EXPECT_EQ(p[292], 0) << "no add modifier";
}

// On the host the released line is built at once as sites, and the builders set to work answer.
TEST_F(CommandInputWalls, TheHostBuildsTheLineAndSendsTheBuildersToIt)
{
    Workers(2);
    Input().StartBuildingPlacement(Type("KeepWall01"));
    PointAtWorld(NODE_X, NODE_Y);
    Input().UpdatePlacement();
    Input().UpdatePlacement();
    Input().OnSelectButton(SPoint2D{m_fCursorX, m_fCursorY}, true, false);
    PointAtWorld(NODE_X + 30.0f, NODE_Y);
    Input().UpdatePlacement();
    ASSERT_EQ(Input().m_bPlaceValid, 1);
    TakeHeard();
    Input().OnSelectButton(SPoint2D{m_fCursorX, m_fCursorY}, false, false);
    EXPECT_EQ(Input().m_pBuildingPreview, nullptr);
    int nSections = 0;
    SBoundingBox box;
    box.AddPoint(CVector3(NODE_X - 1.0f, NODE_Y - 1.0f, -1.0e6f));
    box.AddPoint(CVector3(NODE_X + 31.0f, NODE_Y + 1.0f, 1.0e6f));
    CThingQuery query(box, GRID_KEY_MAIN);
    while (CThing* pThing = query.Next(cbENTITY))
    {
        const CEntity* pEntity = static_cast<CEntity*>(pThing);
        if (!pEntity->IsRemoved() && pEntity->m_nType == Type("KeepWall01") && pEntity->m_nOwner == PLAYER)
            ++nSections;
    }
    EXPECT_EQ(nSections, 2);
    const std::vector<std::pair<CEntity*, int>> aHeard = TakeHeard();
    ASSERT_FALSE(aHeard.empty());
    for (const auto& heard : aHeard)
        EXPECT_EQ(heard.second, CONFIRMATION);
}

// Whichever family the player drags, its line stands as the family's own towers on the nodes with
// its own sections between them, straight or slanting. Both sample families are of the Aldor; the
// box wall's line once came out as the keep's towers standing where its sections belong.
TEST_F(CommandInputWalls, ADraggedLineHasTowersOnTheNodesAndSectionsBetween)
{
    // The types of the own, live pieces standing within a unit of a ground point.
    const auto TypesAt = [&](float x, float y)
    {
        std::vector<int> aTypes;
        SBoundingBox box;
        box.AddPoint(CVector3(x - 1.0f, y - 1.0f, -1.0e6f));
        box.AddPoint(CVector3(x + 1.0f, y + 1.0f, 1.0e6f));
        CThingQuery query(box, GRID_KEY_MAIN);
        while (CThing* pThing = query.Next(cbENTITY))
        {
            const CEntity* pEntity = static_cast<CEntity*>(pThing);
            const float dx = pEntity->m_vPosition.x - x, dy = pEntity->m_vPosition.y - y;
            if (!pEntity->IsRemoved() && pEntity->m_nOwner == PLAYER && dx * dx + dy * dy < 1.0f)
                aTypes.push_back(pEntity->m_nType);
        }
        return aTypes;
    };
    const struct
    {
        const char* pszDragged;
        float fFromX, fFromY, dx, dy; // the line: two grid steps of (dx, dy)
        const char *pszTower, *pszSection;
    } cases[] = {
        {"Aldor_Wall", NODE_X, NODE_Y, 15.0f, 0.0f, "Aldor_WallTower", "Aldor_Wall"},
        {"Aldor_Wall", NODE_X - 30.0f, NODE_Y, 15.0f, 15.0f, "Aldor_WallTower", "Aldor_WallDiagonal"},
        {"KeepWall01", NODE_X, NODE_Y - 30.0f, 15.0f, 0.0f, "KeepWallTower", "KeepWall01"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pszDragged << " towards " << c.dx << ", " << c.dy);
        Workers(2);
        Input().StartBuildingPlacement(Type(c.pszDragged));
        ASSERT_NE(Input().m_pBuildingPreview, nullptr);
        EXPECT_EQ(Input().m_pBuildingPreview->m_nType, Type(c.pszTower)) << "a line is placed by its tower";
        PointAtWorld(c.fFromX, c.fFromY);
        Input().UpdatePlacement();
        Input().UpdatePlacement();
        Input().OnSelectButton(SPoint2D{m_fCursorX, m_fCursorY}, true, false);
        PointAtWorld(c.fFromX + 2.0f * c.dx, c.fFromY + 2.0f * c.dy);
        Input().UpdatePlacement();
        ASSERT_EQ(Input().m_bPlaceValid, 1);
        std::vector<int> aShown;
        for (int i = 0; i < Input().m_WallPiecePreviews.GetSize(); ++i)
            aShown.push_back(Input().m_WallPiecePreviews.GetAt(i)->m_nType);
        const int nTower = Type(c.pszTower), nSection = Type(c.pszSection);
        EXPECT_EQ(aShown, (std::vector<int>{nTower, nSection, nTower, nSection, nTower}));
        Input().OnSelectButton(SPoint2D{m_fCursorX, m_fCursorY}, false, false);
        for (int k = 0; k <= 2; ++k)
            EXPECT_EQ(TypesAt(c.fFromX + c.dx * k, c.fFromY + c.dy * k), std::vector<int>{nTower})
                << "node " << k;
        for (float f : {0.5f, 1.5f})
            EXPECT_EQ(TypesAt(c.fFromX + c.dx * f, c.fFromY + c.dy * f), std::vector<int>{nSection})
                << "section at step " << f;
    }
}
} // namespace

namespace
{
// Every thing a placement shows: the preview, its rings, markers and the wall line's pieces.
std::vector<CThing*> PreviewThings(const CAIInputManager& input)
{
    std::vector<CThing*> a;
    if (input.m_pBuildingPreview != nullptr)
        a.push_back(input.m_pBuildingPreview);
    if (input.m_pPlaceEffect != nullptr)
        a.push_back(input.m_pPlaceEffect);
    for (const CDynArray<CFire*>* pList : {&input.m_aObstacleMarkers, &input.m_aGridNodeMarkers})
        for (int i = 0; i < pList->GetSize(); ++i)
            a.push_back((*pList)[i]);
    for (const CEntityVector* pList : {&input.m_WallPiecePreviews, &input.m_DirectionMarkers})
        for (int i = 0; i < pList->GetSize(); ++i)
            a.push_back(pList->GetAt(i));
    for (int i = 0; i < CAIInputManager::WALK_MARKERS; ++i)
        if (input.m_apWalkMarkers[i] != nullptr)
            a.push_back(input.m_apWalkMarkers[i]);
    for (CEntity* pMarker : {input.m_pCurrentRallyMarker, input.m_pRallyPointMarker})
        if (pMarker != nullptr)
            a.push_back(pMarker);
    return a;
}

// A preview is the player's own drawing: showing it, moving it and letting its rings live leave
// the game's generator where it was, so that a client's preview never parts it from the host's.
// Only the start of a placement draws (the preview's first heading).
TEST_F(CommandInputWalls, ShowingAPreviewLeavesTheGamesGeneratorAlone)
{
    Workers(2);
    Spawn("Aldor_Knight", ENEMY, 0.5f, 0.0f); // in the house's way: an obstacle ring
    CEntity* pHouse = Spawn("Aldor_House", PLAYER, -30.0f, 20.0f);
    pHouse->m_nOwner = PLAYER;
    const struct
    {
        const char* pszType;
        bool bDrag;
    } cases[] = {{nullptr, false}, {"Aldor_House", false}, {"KeepWall01", true}, {"Aldor_LightTower", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszType != nullptr ? c.pszType : "rally point");
        if (c.pszType != nullptr)
        {
            Workers(2);
            Input().StartBuildingPlacement(Type(c.pszType));
            ASSERT_NE(Input().m_pBuildingPreview, nullptr);
        }
        else
        {
            Select({pHouse});
            Input().m_nCommand = CAIInputManager::COMMAND_RALLY_POINT;
        }
        const uint32_t nSeed = GetRandomSeed();
        m_dFrameTime = 0.1;
        const float afPath[][2] = {
            {0.0f, 0.0f}, {0.5f, 0.0f}, {NODE_X - X + 2.0f, NODE_Y - Y}, {20.0f, 25.0f}};
        for (int i = 0; i < 4; ++i)
        {
            PointAt(afPath[i][0], afPath[i][1]);
            if (i == 2 && c.bDrag)
                Input().OnSelectButton(SPoint2D{m_fCursorX, m_fCursorY}, true, false);
            Input().Update();
            for (CThing* pThing : PreviewThings(Input()))
                pThing->Update(0.1f, 0.1f);
        }
        EXPECT_GT(PreviewThings(Input()).size(), 1u);
        EXPECT_EQ(GetRandomSeed(), nSeed);
        m_dFrameTime = 0.0;
        Input().ResetDrag();
        Input().m_bPlacePressed = 0;
        Input().CancelPlacement();
        Input().m_nCommand = CAIInputManager::NO_COMMAND;
        Input().Update();
    }
}
} // namespace
