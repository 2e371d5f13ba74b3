// The world's links to the running application: the scheduler of the loaded area runs on the game
// state's clock, the camera's bound thing runs first and is let go when the world is emptied, and
// saved objects refer to each other by their place in the saved game's object list.

#include "AppTestEnvironment.h"

#include "app/CGameState.h"
#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CommandInputHost.h"
#include "core/CBinaryFile.h"
#include "core/CMatrix3.h"
#include "hud/CGameOverhead.h"
#include "hud/COverhead.h"
#include "landscape/CLandscape.h"
#include "navigation/CAIMap.h"
#include "players/CAIRivalManager.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "things/CThing.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace
{

// A thing that keeps the times its updates were given.
class CClockedThing : public CThing
{
public:
    CClockedThing(int nPeriod, bool* pDeleted) : m_nPeriod(nPeriod), m_pDeleted(pDeleted) {}
    ~CClockedThing() override
    {
        if (m_pDeleted != nullptr)
            *m_pDeleted = true;
    }
    void Update(float fGameDt, float fAppDt) override
    {
        ++m_nUpdates;
        m_fLastGameDt = fGameDt;
        m_fLastAppDt = fAppDt;
        CThing::Update(fGameDt, fAppDt);
    }
    int GetUpdatePeriod() override { return m_nPeriod; }
    void Render() override {}

    int m_nPeriod;
    bool* m_pDeleted;
    int m_nUpdates = 0;
    float m_fLastGameDt = 0.0f;
    float m_fLastAppDt = 0.0f;
};

// The game started past the menu on a clock that the test moves by 20 ms a frame.
class AppWorldLinks : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
        ASSERT_TRUE(Start());
        // Past the first frame and the smoothing history: every frame is 20 ms from here on.
        Frames(10);
        ASSERT_TRUE(m_pApp->m_pWorld->IsLoaded());
    }

    // A thing placed in the middle of the sample area; the world holds it from here on.
    CClockedThing* Place(int nPeriod, bool* pDeleted = nullptr)
    {
        auto* pThing = new CClockedThing(nPeriod, pDeleted);
        pThing->AddToWorld(CVector3(512.0f, 512.0f, 10.0f), CMatrix3(), CVector3(1.0f, 1.0f, 1.0f), false);
        return pThing;
    }
};
} // namespace

TEST_F(AppWorldLinks, StartUpFillsEveryLink)
{
    ASSERT_NE(g_pWorldLinks, nullptr);
    EXPECT_EQ(GetWorldUpdateManager(), m_pApp->m_pWorld->m_pUpdateManager);
    EXPECT_EQ(GetWorldMainGrid(), m_pApp->m_pWorld->m_pThingGrid);
    m_pApp->m_nLoadedVersion = 11;
    EXPECT_EQ(g_pWorldLinks->GetLoadedVersion(), 11);
}

TEST_F(AppWorldLinks, SchedulerRunsOnTheGameClock)
{
    const CGameState& game = *m_pApp->GetGameState();
    const double dGameSpeed = game.m_dGameSpeed;
    ASSERT_NE(dGameSpeed, 1.0); // else game and application time could not be told apart

    CClockedThing* pThing = Place(prEVERY_TICK);
    pThing->AddRef();
    Frames(5);
    EXPECT_EQ(pThing->m_nUpdates, 5);
    EXPECT_EQ(pThing->m_dLastGameTime, game.m_dGameTime);
    EXPECT_EQ(pThing->m_dLastAppTime, m_pApp->m_dTime);
    EXPECT_FLOAT_EQ(pThing->m_fLastAppDt, 0.02f);
    EXPECT_FLOAT_EQ(pThing->m_fLastGameDt, static_cast<float>(0.02 * dGameSpeed));

    // In the menu the game clock stands and the world is put aside; back in the game the first
    // update gets one game frame, though the menu took much longer.
    m_pApp->RequestState(askMENU);
    Frames(10);
    EXPECT_EQ(pThing->m_nUpdates, 5);
    m_pApp->RequestState(askGAME);
    Frames(1);
    EXPECT_EQ(pThing->m_nUpdates, 6);
    EXPECT_FLOAT_EQ(pThing->m_fLastGameDt, static_cast<float>(0.02 * dGameSpeed));
    EXPECT_NEAR(pThing->m_fLastAppDt, 0.22f, 1e-5f);
    EXPECT_EQ(pThing->m_dLastGameTime, game.m_dGameTime);
    pThing->Release();
}

TEST_F(AppWorldLinks, CameraThingRunsEveryTickAndIsLetGoWithTheWorld)
{
    CCamera& camera = *m_pApp->m_pCamera;
    bool bDeleted = false;
    CClockedThing* pThing = Place(prFOUR_SECONDS, &bDeleted);
    camera.BindToThing(pThing, false);
    CVector3 vOrbit;
    for (int i = 0; i < 4; ++i)
    {
        // Wherever the eye was put, the frame's step brings it back to the orbit around the thing
        // (within the binding's distance: the ground may stand in the way).
        camera.m_vEye = CVector3(0.0f, 0.0f, 500.0f);
        Frames(1);
        const CVector3 vTarget = pThing->m_vPosition + camera.m_Binding.m_vTargetOffset;
        const float fDistance = (camera.m_vEye - vTarget).Length();
        EXPECT_GT(fDistance, 1.0f) << "frame " << i;
        EXPECT_LE(fDistance, camera.m_Binding.m_fDistance + 1e-3f) << "frame " << i;
        if (i > 0)
            EXPECT_EQ(camera.m_vEye, vOrbit) << "frame " << i;
        vOrbit = camera.m_vEye;
    }
    EXPECT_EQ(pThing->m_nUpdates, 4);

    // Asked to let go of world objects, the camera does; the world still holds the thing.
    g_pWorldLinks->ReleaseWorldHolders();
    EXPECT_EQ(camera.GetBoundThing(), nullptr);
    EXPECT_FALSE(bDeleted);

    // A new visit to the area empties the world: the camera lets go, and the thing goes with it.
    camera.BindToThing(pThing, false);
    m_pApp->m_pGlobalWorld->LoadArea(m_pApp->m_pGlobalWorld->m_pCurrentArea->GetName().c_str());
    ASSERT_TRUE(m_pApp->m_pWorld->IsLoaded());
    EXPECT_TRUE(bDeleted);
    EXPECT_EQ(camera.GetBoundThing(), nullptr);
    Frames(1);
}

TEST_F(AppWorldLinks, CameraLetsGoOfARemovedThing)
{
    CCamera& camera = *m_pApp->m_pCamera;
    bool bDeleted = false;
    CClockedThing* pThing = Place(prEVERY_TICK, &bDeleted);
    camera.BindToThing(pThing, false);
    pThing->Destroy();
    EXPECT_FALSE(bDeleted); // the camera still holds it
    EXPECT_EQ(camera.GetBoundThing(), nullptr);
    Frames(1); // the scheduler deletes its parked agents once no one else holds them
    EXPECT_TRUE(bDeleted);
}

// The world's own hold on its things (the entities queued for the navigation map) goes when the
// world is emptied, not at exit.
TEST_F(AppWorldLinks, QueuedEntitiesAreLetGoWhenTheWorldIsEmptied)
{
    bool bDeleted = false;
    CClockedThing* pThing = Place(prEVERY_TICK, &bDeleted);
    pThing->AddRef();
    ASSERT_GE(m_pApp->m_pWorld->m_aAIMapQueue.Add(pThing), 0);
    m_pApp->m_pGlobalWorld->LoadArea(m_pApp->m_pGlobalWorld->m_pCurrentArea->GetName().c_str());
    EXPECT_TRUE(bDeleted);
    EXPECT_EQ(m_pApp->m_pWorld->m_aAIMapQueue.GetSize(), 0);
}

// Ending the program from the menu: the game state deletes the world it put aside and the camera
// that still holds one of its things.
TEST_F(AppWorldLinks, ExitFromTheMenuLetsTheCameraThingGo)
{
    bool bDeleted = false;
    m_pApp->m_pCamera->BindToThing(Place(prEVERY_TICK, &bDeleted), false);
    m_pApp->RequestState(askMENU);
    Frames(2);
    ASSERT_EQ(m_pApp->m_pCamera, nullptr);
    EXPECT_FALSE(bDeleted);
    delete m_pApp;
    m_pApp = nullptr;
    EXPECT_TRUE(bDeleted);
}

TEST_F(AppWorldLinks, SavedReferencesArePlacesInTheObjectList)
{
    bool abDeleted[3] = {};
    CClockedThing* apThings[3];
    for (int i = 0; i < 3; ++i)
        apThings[i] = Place(prEVERY_TICK, &abDeleted[i]);
    m_pApp->m_SaveObjects.Add(apThings[0]);
    m_pApp->m_SaveObjects.Add(apThings[1]);
    m_pApp->IndexSaveObjects();

    CTempFolder folder;
    const std::string sFile = folder / "refs.bin";
    {
        CBinaryFile file(sFile.c_str(), CBinaryFile::OPEN_WRITE);
        // The third thing is not in the list: its reference is stored as none.
        for (CRefCounted* pObject :
             {static_cast<CRefCounted*>(apThings[1]), static_cast<CRefCounted*>(nullptr),
              static_cast<CRefCounted*>(apThings[0]), static_cast<CRefCounted*>(apThings[2])})
            ASSERT_TRUE(g_pWorldLinks->SaveLoadRef(pObject, file, true));
        ASSERT_TRUE(file.WriteInt(2)); // past the end of a two-object list
        ASSERT_TRUE(file.WriteInt(-2));
        ASSERT_TRUE(file.Close());
    }

    CBinaryFile file(sFile.c_str(), CBinaryFile::OPEN_READ);
    const int32_t nCountBefore = apThings[1]->GetRefCount();
    CRefCounted* const pStale = apThings[2];
    const struct
    {
        bool bResult;
        CRefCounted* pExpected;
    } aCases[] = {{true, apThings[1]}, {true, nullptr},  {true, apThings[0]}, {true, nullptr},
                  {false, nullptr},    {false, nullptr}, {false, nullptr}}; // the last: a short read
    for (const auto& expected : aCases)
    {
        CRefCounted* pObject = pStale;
        EXPECT_EQ(g_pWorldLinks->SaveLoadRef(pObject, file, false), expected.bResult);
        EXPECT_EQ(pObject, expected.pExpected);
        if (pObject != nullptr)
            pObject->Release(); // the load's reference
    }
    EXPECT_EQ(apThings[1]->GetRefCount(), nCountBefore);
    m_pApp->ClearSaveObjects();
    EXPECT_EQ(m_pApp->m_SaveObjects.GetSize(), 0);
    for (bool bDeleted : abDeleted)
        EXPECT_FALSE(bDeleted);
}

// The camera takes its height limits and map rotation from the area being played; what is not a
// number in the area's file counts as no limit, and the eye keeps between the area's floor and ceiling.
TEST_F(AppWorldLinks, CameraLimitsComeFromTheCurrentArea)
{
    CArea& area = *m_pApp->m_pGlobalWorld->m_pCurrentArea;
    struct SCase
    {
        int32_t m_nRotated;
        float m_fMin, m_fMax;
        float m_fRotation, m_fWantMin, m_fWantMax;
    };
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    const float INF = std::numeric_limits<float>::infinity();
    const SCase CASES[] = {
        {0, 10.0f, 500.0f, 0.0f, 10.0f, 500.0f},
        {90, 20.0f, 60.0f, 1.5707963f, 20.0f, 60.0f},
        {270, NaN, INF, 4.712389f, -1e20f, 1e20f},
    };
    for (const SCase& c : CASES)
    {
        area.m_nMapRotated = c.m_nRotated;
        area.m_fMinCameraAbsoluteHeight = c.m_fMin;
        area.m_fMaxCameraAbsoluteHeight = c.m_fMax;
        float fRotation = -1.0f, fMin = 0.0f, fMax = 0.0f;
        ASSERT_TRUE(g_pCameraHost->GetAreaLimits(fRotation, fMin, fMax)) << c.m_nRotated;
        EXPECT_NEAR(fRotation, c.m_fRotation, 1e-6f) << c.m_nRotated;
        EXPECT_EQ(fMin, c.m_fWantMin) << c.m_nRotated;
        EXPECT_EQ(fMax, c.m_fWantMax) << c.m_nRotated;
    }

    area.m_nMapRotated = 0;
    area.m_fMinCameraAbsoluteHeight = 200.0f;
    area.m_fMaxCameraAbsoluteHeight = 230.0f;
    CCamera& camera = *m_pApp->m_pCamera;
    // Over the middle of the map: outside it the camera steers back first and limits nothing.
    camera.m_vEye = CVector3(512.0f, 512.0f, 400.0f);
    Frames(3);
    EXPECT_GE(camera.m_vEye.z, 200.0f - 1e-3f);
    EXPECT_LE(camera.m_vEye.z, 230.0f + 1e-3f);
    EXPECT_TRUE(std::isfinite(camera.m_vEye.z));

    CArea* pArea = m_pApp->m_pGlobalWorld->m_pCurrentArea;
    m_pApp->m_pGlobalWorld->m_pCurrentArea = nullptr;
    float fRotation = 0.0f, fMin = 0.0f, fMax = 0.0f;
    EXPECT_FALSE(g_pCameraHost->GetAreaLimits(fRotation, fMin, fMax));
    m_pApp->m_pGlobalWorld->m_pCurrentArea = pArea;
}

// The free eye keeps over the ground the minimap shows in colour: the camera asks the panel's mask on
// the minimap's own grid, turned as the area says, so that its answer for a world point is the
// panel's own. Before the player's units see anything, or without the area's pictures, the whole
// map is open.
TEST_F(AppWorldLinks, TheCameraKeepsOverTheGroundTheMinimapShows)
{
    COverhead& overhead = *m_pApp->m_pOverhead;
    ASSERT_TRUE(overhead.IsMapLoaded());
    CCamera& camera = *m_pApp->m_pCamera;
    const CAIMap& map = m_pApp->m_pWorld->m_pAIRivalManager->GetAIMap();
    const CLandscape& land = *m_pApp->m_pWorld->m_pLandscape;
    CArea& area = *m_pApp->m_pGlobalWorld->m_pCurrentArea;
    auto Point = [&land](int i, int j)
    {
        return CVector3(land.m_fWidth * (static_cast<float>(i) + 0.5f) / 40.0f,
                        land.m_fHeight * (static_cast<float>(j) + 0.5f) / 40.0f, 0.0f);
    };
    // The sample start gives the player nothing that sees.
    Frames(60);
    ASSERT_FALSE(overhead.IsAnythingRevealed());
    for (int j = 0; j < 40; j += 7)
        for (int i = 0; i < 40; i += 7)
        {
            const CVector3 v = Point(i, j);
            EXPECT_EQ(camera.IsPointAllowed(v.x, v.y), map.IsInsideMap(SPoint2D{v.x, v.y}))
                << v.x << ", " << v.y;
        }

    const int nPlayer = GetInputManager(m_pApp->m_pWorld->m_pAIRivalManager)->GetLocalPlayer();
    ASSERT_NE(
        SpawnEntityByName("Aldor_Knight", nPlayer,
                          CEntity::OnGround(CVector3(land.m_fWidth * 0.3f, land.m_fHeight * 0.6f, 0.0f)),
                          CMatrix3(), false, false, true, false, false),
        nullptr);
    const int32_t nRotation = area.m_nMapRotated;
    for (int32_t nTurn : {nRotation, (nRotation + 90) % 360})
    {
        SCOPED_TRACE(nTurn);
        area.m_nMapRotated = nTurn;
        overhead.LoadAreaMaps(&area);
        Frames(60); // the mask is made again once a second of game time
        int nSeen = 0, nHidden = 0;
        for (int j = 0; j < 40; ++j)
            for (int i = 0; i < 40; ++i)
            {
                const CVector3 v = Point(i, j);
                const bool bWant = overhead.IsRevealed(v) && map.IsInsideMap(SPoint2D{v.x, v.y});
                ASSERT_EQ(camera.IsPointAllowed(v.x, v.y), bWant) << v.x << ", " << v.y;
                ++(bWant ? nSeen : nHidden);
            }
        EXPECT_GT(nSeen, 0) << "the knight sees some of the map";
        EXPECT_GT(nHidden, 0) << "and not all of it";
    }
    area.m_nMapRotated = nRotation;

    area.m_strMapColor.clear();
    overhead.LoadAreaMaps(&area);
    ASSERT_FALSE(overhead.IsMapLoaded());
    float fX = 1.0f, fY = 1.0f;
    EXPECT_FALSE(g_pCameraMinimap->WorldToMinimap(land.m_fWidth * 0.5f, land.m_fHeight * 0.5f, fX, fY));
    EXPECT_TRUE(camera.IsPointAllowed(land.m_fWidth * 0.5f, land.m_fHeight * 0.5f));
}

// The command input's way to the in-game panel: a map event's mark goes on the minimap where its
// world point shows, and a pixel of the minimap is an order's world point; off the map, neither.
TEST_F(AppWorldLinks, TheCommandInputMarksTheMinimapAndTakesItsPointsForOrders)
{
    COverhead& overhead = *m_pApp->m_pOverhead;
    ASSERT_TRUE(overhead.IsMapLoaded());
    ASSERT_TRUE(overhead.IsMapShown());
    ICommandInputHost& host = GetCommandInputHost();
    ASSERT_TRUE(host.HasGamePanel());
    const CLandscape& land = *m_pApp->m_pWorld->m_pLandscape;
    const CVector3 vMiddle(land.m_fWidth * 0.5f, land.m_fHeight * 0.5f, 0.0f);

    float fScreenX = 0.0f, fScreenY = 0.0f;
    ASSERT_TRUE(overhead.WorldToMinimapWindow(vMiddle, fScreenX, fScreenY));
    CVector3 vPoint;
    ASSERT_TRUE(host.MinimapPointAt(fScreenX, fScreenY, vPoint));
    // One minimap pixel covers the map's width over 256.
    EXPECT_NEAR(vPoint.x, vMiddle.x, land.m_fWidth / 128.0f);
    EXPECT_NEAR(vPoint.y, vMiddle.y, land.m_fHeight / 128.0f);
    EXPECT_FALSE(host.MinimapPointAt(0.0f, 0.0f, vPoint)) << "the screen's corner is no point of the map";
    EXPECT_FALSE(host.MinimapPointAt(std::numeric_limits<float>::quiet_NaN(), fScreenY, vPoint));

    CGameOverhead& game = *overhead.m_pGameOverhead;
    const int32_t nMarks = game.GetMarkCount();
    host.AddMapMark(vMiddle.x, vMiddle.y, "UI/MarkerGo.fir");
    EXPECT_EQ(game.GetMarkCount(), nMarks + 1);
    host.AddMapMark(-5000.0f, -5000.0f, "UI/MarkerGo.fir");
    EXPECT_EQ(game.GetMarkCount(), nMarks + 1) << "a point off the map gets no mark";
}
