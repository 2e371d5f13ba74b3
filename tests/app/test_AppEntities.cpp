// Units in the running game: the start-up's debug unit walks under the camera that follows it,
// entities are drawn through the thing grid as models, their levels of detail cross-fade as the
// camera moves.

#include "AppTestEnvironment.h"

#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "core/CConsole.h"
#include "landscape/CLandscape.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/CModel.h"
#include "render/CModelManager.h"
#include "render/CModelOwner.h"
#include "render/CModelTemplate.h"
#include "render/D3DWrapper.h"
#include "things/CThingGrid.h"
#include "things/CThingRegistry.h"
#include "things/RayFilters.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

// The game started past the menu with the debug unit, on a clock the test moves by 20 ms a frame.
class AppEntities : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
        m_Settings.SetString("Debug/CreateUnit", "Walker");
    }

    CEntity* BoundUnit() const
    {
        CThing* pThing = m_pApp->m_pCamera != nullptr ? m_pApp->m_pCamera->GetBoundThing() : nullptr;
        return pThing != nullptr && pThing->HasClassBits(cbENTITY) ? static_cast<CEntity*>(pThing) : nullptr;
    }

    // A unit or building of the type for the player, on the ground at (x, 300).
    CEntity* SpawnOnRow(const char* pszName, int nPlayer, float x) const
    {
        const CLandscape& landscape = *m_pApp->m_pWorld->m_pLandscape;
        const CVector3 vPlace(x, 300.0f, landscape.GetHeight(CVector3(x, 300.0f, 0.0f)));
        return SpawnEntityByName(pszName, nPlayer, vPlace, CMatrix3(), false, false, false, false, false);
    }
};
} // namespace

TEST_F(AppEntities, TheDebugUnitWalksUnderTheCamera)
{
    ASSERT_TRUE(Start());
    CEntity* pUnit = BoundUnit();
    ASSERT_NE(pUnit, nullptr);
    EXPECT_STREQ(pUnit->GetName(), "Walker");
    EXPECT_NE(pUnit->m_dwId, 0u);
    EXPECT_EQ(m_pApp->m_pThingRegistry->FindEntity(pUnit->m_dwId), pUnit);
    EXPECT_EQ(pUnit->m_vOrigin.x, 85.0f);
    EXPECT_TRUE(pUnit->m_dwFlags & tfREGISTERED);
    CModel* pModel = pUnit->GetCurrentModel();
    ASSERT_NE(pModel, nullptr);
    ASSERT_TRUE(pModel->IsAnimationPlaying(CEntity::ANIMATION_IDLE));

    Frames(10);
    const float fTime = pModel->GetAnimationTime(CEntity::ANIMATION_IDLE);
    const CVector3 vEyeBefore = m_pApp->m_pCamera->m_vEye;
    Frames(60);
    pModel = pUnit->GetCurrentModel();
    EXPECT_NE(pModel->GetAnimationTime(CEntity::ANIMATION_IDLE), fTime);

    // Without an AI the unit goes where its walk's root motion takes it: forward (+x), about a
    // metre a second, and the camera comes along.
    EXPECT_GT(pUnit->m_vOrigin.x, 85.5f);
    EXPECT_LT(pUnit->m_vOrigin.x, 85.0f + 2.0f);
    EXPECT_EQ(pUnit->m_vOrigin.y, 50.0f);
    // It walks on the ground, up the slope of the sample area's southern hill.
    const CLandscape& landscape = *m_pApp->m_pWorld->m_pLandscape;
    EXPECT_FLOAT_EQ(pUnit->m_vOrigin.z, landscape.GetHeight(pUnit->m_vOrigin));
    EXPECT_GT(pUnit->m_vOrigin.z, landscape.GetHeight(CVector3(85.0f, 50.0f, 0.0f)) + 0.05f);
    EXPECT_GT(m_pApp->m_pCamera->m_vEye.x, vEyeBefore.x + 0.5f);
    // The render pass found it in the grid and queued its model: the model chose a level to draw.
    EXPECT_NE(pModel->GetLod().m_pMesh, nullptr);

    // The camera orbits its unit from behind, 20 units from the point 1 above the unit's origin,
    // 10 degrees up; the renderer was handed its eye.
    const CVector3 vEye = m_pApp->m_pCamera->m_vEye;
    const CVector3 vTarget = pUnit->m_vOrigin + CVector3(0.0f, 0.0f, 1.0f);
    const CVector3 vOffset = vEye - vTarget;
    EXPECT_NEAR(std::sqrt(vOffset.Dot(vOffset)), 20.0f, 1e-3f);
    EXPECT_LT(vOffset.x, 0.0f);
    EXPECT_NEAR(vOffset.z, 20.0f * std::sin(0.17453292f), 1e-3f);
    const CVector3 vSeen = m_pApp->m_pD3DWrapper->m_vCameraPos;
    EXPECT_NEAR(vSeen.x, vEye.x, 1e-4f);
    EXPECT_NEAR(vSeen.z, vEye.z, 1e-4f);
}

// A network client applies the host's animation state to its units' models and runs on. A block
// with the walk (slot 3) playing and looping at weight 1 and a speed of 3e38 was taken, the next
// frame's root motion threw the unit about 1e36 m, and the ground's tile selection under the camera
// that followed it converted that position to a cell out of int range.
TEST_F(AppEntities, AnAnimationStateNoHostCanSendDoesNotThrowTheUnit)
{
    ASSERT_TRUE(Start());
    Frames(2);
    CEntity* pUnit = BoundUnit();
    ASSERT_NE(pUnit, nullptr);
    CModel* pModel = pUnit->GetCurrentModel();
    ASSERT_NE(pModel, nullptr);
    const CVector3 vBefore = pUnit->m_vOrigin;

    const float fWeight = 1.0f, fTime = 0.0f, fSpeed = 3e38f;
    std::vector<uint8_t> aBlock = {1, 3, 0x3};
    for (float f : {fWeight, fTime, fSpeed})
    {
        uint8_t ab[4];
        std::memcpy(ab, &f, 4);
        aBlock.insert(aBlock.end(), ab, ab + 4);
    }
    ASSERT_EQ(aBlock.size(), 15u);
    EXPECT_FALSE(pModel->UnpackAnimationState(aBlock.data(), aBlock.size()));
    Frames(5);
    const CVector3 vOffset = pUnit->m_vOrigin - vBefore;
    EXPECT_LT(std::sqrt(vOffset.Dot(vOffset)), 2.0f);

    // The same walk at a pace a host can send is taken and moves the unit on as usual.
    const float fPace = 1.5f;
    std::memcpy(&aBlock[11], &fPace, 4);
    EXPECT_TRUE(pModel->UnpackAnimationState(aBlock.data(), aBlock.size()));
    Frames(5);
    EXPECT_TRUE(std::isfinite(pUnit->m_vOrigin.x));
    EXPECT_LT(std::fabs(pUnit->m_vOrigin.x - vBefore.x), 5.0f);
}

TEST_F(AppEntities, AnUnknownDebugUnitIsNotCreated)
{
    m_Settings.SetString("Debug/CreateUnit", "NoSuchUnit");
    ASSERT_TRUE(Start());
    EXPECT_EQ(BoundUnit(), nullptr);
    Frames(3);
}

TEST_F(AppEntities, LevelsOfDetailCrossFadeAsTheCameraMovesAway)
{
    ASSERT_TRUE(Start());
    m_pApp->m_pCamera->BindToThing(nullptr, false);
    const CVector3 vPlace(300.0f, 300.0f, 0.0f);
    CEntity* pBox = SpawnEntityByName("TestBox", -1, vPlace, CMatrix3(), false, false, false, false, true);
    ASSERT_NE(pBox, nullptr);
    pBox->AddRef();

    // Near: the finest level, drawn alone once its fade-in ends.
    m_pApp->m_pCamera->LookAt(vPlace + CVector3(-10.0f, 0.0f, 5.0f), vPlace, CVector3(0.0f, 0.0f, 1.0f),
                              true);
    Frames(60);
    const CModelLod& lod = pBox->GetCurrentModel()->GetLod();
    CModelMesh* pNear = lod.m_pMesh;
    ASSERT_NE(pNear, nullptr);
    EXPECT_EQ(lod.m_pPrevMesh, nullptr);

    // Far: a coarser level fades in while the finer one fades out, then stands alone.
    m_pApp->m_pCamera->LookAt(vPlace + CVector3(-400.0f, 0.0f, 40.0f), vPlace, CVector3(0.0f, 0.0f, 1.0f),
                              true);
    bool bSawCrossFade = false;
    for (int i = 0; i < 60; ++i)
    {
        Frames(1);
        const CModelLod& now = pBox->GetCurrentModel()->GetLod();
        if (now.m_pPrevMesh == pNear && now.m_pMesh != pNear && now.m_fFade > 0.0f && now.m_fFade < 1.0f)
            bSawCrossFade = true;
    }
    const CModelLod& after = pBox->GetCurrentModel()->GetLod();
    EXPECT_TRUE(bSawCrossFade);
    EXPECT_NE(after.m_pMesh, pNear);
    EXPECT_NE(after.m_pMesh, nullptr);
    EXPECT_EQ(after.m_pPrevMesh, nullptr);
    pBox->Release();
}

TEST_F(AppEntities, SpawningByTypeAndByName)
{
    ASSERT_TRUE(Start());
    const CVector3 vPlace(200.0f, 200.0f, 0.0f);
    EXPECT_EQ(SpawnEntityByName("NoSuchUnit", 0, vPlace, CMatrix3(), false, false, false, false, false),
              nullptr);
    EXPECT_EQ(SpawnEntityByName("testbox", 0, vPlace, CMatrix3(), false, false, false, false, false), nullptr)
        << "type names are case-sensitive";
    EXPECT_EQ(SpawnEntity(-1, 0, vPlace, CMatrix3(), 0, false, false, false, false, false, false), nullptr);

    // Without an id the registry never hears of the entity; it is in the world all the same.
    CEntity* pPreview = SpawnEntity(m_pApp->m_pUnitDescriptions->GetIndexByName("Box"), 0, vPlace, CMatrix3(),
                                    2, false, false, false, true, false, false);
    ASSERT_NE(pPreview, nullptr);
    EXPECT_EQ(pPreview->m_dwId, 0u);
    EXPECT_EQ(pPreview->m_nOwner, 2);
    EXPECT_TRUE(pPreview->m_dwEntityFlags & efPREVIEW);
    EXPECT_FLOAT_EQ(pPreview->GetCurrentModel()->GetOpacity(), 0.3f);
    EXPECT_TRUE(pPreview->m_dwFlags & tfREGISTERED);

    // By name: a new id, which the registry forgets once the entity is gone.
    CEntity* pBox = SpawnEntityByName("Box", 1, vPlace, CMatrix3(), false, false, false, false, false);
    ASSERT_NE(pBox, nullptr);
    const uint32_t nId = pBox->m_dwId;
    EXPECT_NE(nId, 0u);
    EXPECT_EQ(m_pApp->m_pThingRegistry->FindEntity(nId), pBox);
    EXPECT_EQ(pBox->m_dwEntityFlags & (efBUILT | efDEAD | efHIDDEN), uint32_t(efBUILT));
    pBox->Destroy();
    Frames(3);
    EXPECT_EQ(m_pApp->m_pThingRegistry->FindEntity(nId), nullptr);
}

// A placement preview and a hidden building site as the spawn options make them, beside a plain entity.
TEST_F(AppEntities, PreviewsAndHiddenSitesAreMarkedAndASiteStartsAtOneHitPoint)
{
    ASSERT_TRUE(Start());
    // A type with a life: the tower of the wall family.
    const int nType = m_pApp->m_pUnitDescriptions->GetIndexByName("Aldor_WallTower");
    ASSERT_GE(nType, 0);
    struct SCase
    {
        bool bGhost, bHiddenSite;
        uint32_t dwFlags; // of efPREVIEW and efHIDDEN
        float fOpacity;
        bool bOneHitPoint;
    };
    const SCase aCases[] = {
        {false, false, 0, 1.0f, false},
        {true, false, efPREVIEW, 0.3f, false},
        {false, true, efHIDDEN, 1.0f, true},
        {true, true, efPREVIEW | efHIDDEN, 0.3f, true},
    };
    for (const SCase& c : aCases)
    {
        CEntity* pEntity = SpawnEntity(nType, 0, CVector3(210.0f, 200.0f, 0.0f), CMatrix3(), 3, false, false,
                                       false, c.bGhost, c.bHiddenSite, false);
        ASSERT_NE(pEntity, nullptr);
        const std::string strCase = std::string(c.bGhost ? "ghost" : "-") + (c.bHiddenSite ? " site" : " -");
        EXPECT_EQ(pEntity->m_dwEntityFlags & (efPREVIEW | efHIDDEN), c.dwFlags) << strCase;
        EXPECT_FLOAT_EQ(pEntity->GetCurrentModel()->GetOpacity(), c.fOpacity) << strCase;
        EXPECT_EQ(pEntity->m_nOwner, 3) << strCase;
        if (c.bHiddenSite)
        {
            EXPECT_EQ(pEntity->m_nLastOwner, 3) << strCase;
        }
        EXPECT_GT(pEntity->GetMaxHP(), 1.0f) << strCase;
        EXPECT_FLOAT_EQ(pEntity->GetHP(), c.bOneHitPoint ? 1.0f : pEntity->GetMaxHP()) << strCase;
        pEntity->Destroy();
    }
    Frames(2);
}

// The sample area's text scenery: its 2,000 boxes, the 13 things of the walled yard, the two ramps
// beside it, the two camp fires with their flames, the house behind its L wall (3 things) and the
// crossing (7) stand in the world, each registered by id and drawn through the grid when in view.
TEST_F(AppEntities, TheSampleAreaStandsWithItsScenery)
{
    ASSERT_TRUE(Start());
    CWorld& world = *m_pApp->m_pWorld;
    EXPECT_EQ(world.m_pThingGrid->GetThingCount(), 2030); // and the debug unit
    EXPECT_EQ(m_pApp->m_pThingRegistry->GetCount(), 2030);

    // The boxes' model instances lie in memory in the order every frame visits the things (the
    // grid's), and each entity still finds its own.
    CDynArray<CThing*> aThings(2048);
    ASSERT_TRUE(world.m_pThingGrid->ListFiledThings(aThings));
    std::map<const CModelTemplate*, const CModel*> aLast;
    int nFollowing = 0;
    int nInOrder = 0;
    for (CThing* pThing : aThings)
    {
        if (!pThing->HasClassBits(cbENTITY))
            continue;
        CEntity* pEntity = static_cast<CEntity*>(pThing);
        const CModel* pModel = pEntity->GetCurrentModel();
        ASSERT_NE(pModel, nullptr);
        EXPECT_EQ(pModel->GetOwner(), static_cast<CModelOwner*>(pEntity));
        const CModel*& pLast = aLast[pModel->GetTemplate()];
        if (pLast != nullptr)
        {
            ++nFollowing;
            nInOrder += pModel > pLast ? 1 : 0;
        }
        pLast = pModel;
    }
    EXPECT_GE(nFollowing, 1990);
    EXPECT_EQ(nInOrder, nFollowing);

    // Looking down on the middle of the map from above, many boxes are drawn as models.
    m_pApp->m_pCamera->BindToThing(nullptr, false);
    // The eye stays within the camera's 45 over the ground.
    m_pApp->m_pCamera->LookAt(CVector3(470.0f, 470.0f, 40.0f), CVector3(520.0f, 520.0f, 0.0f),
                              CVector3(0.0f, 0.0f, 1.0f), true);
    Frames(3);
    EXPECT_GT(world.m_pThingGrid->GetRenderedCount(), 20);
}

// The sample area's player is of the Aldor from the start (the area's script makes its general so):
// the console's lines find that general, and a wall line is placed at once, its tower the Aldor's.
TEST_F(AppEntities, TheSampleAreasPlayerIsOfTheAldorAndPlacesAWallAtOnce)
{
    ASSERT_TRUE(Start());
    Frames(3);
    for (const char* pszLine : {"Debug 1", "AllUpgrades 0", "AddAllResources 500"})
        m_pApp->m_pConsole->Execute(pszLine);
    CAIRivalManager& rivals = *m_pApp->m_pWorld->m_pAIRivalManager;
    CAIInputManager& input = *GetInputManager(&rivals);
    const CAIGeneral* pGeneral = rivals.GetGeneral(input.GetLocalPlayer());
    ASSERT_NE(pGeneral, nullptr);
    EXPECT_EQ(pGeneral->GetNation(), GetNationByName("Aldor"));

    // The wall line's family is found by the class of the section its tower names and the
    // player's nation.
    const CUnitDescriptionManager& table = *g_GameTables.m_pUnitDescriptions;
    const SUnitDescription* pTower = table.GetDescription(table.GetIndexByName("Aldor_WallTower"));
    ASSERT_NE(pTower, nullptr);
    const SUnitDescription* pSection = table.GetDescription(pTower->m_nWallTower);
    ASSERT_NE(pSection, nullptr);
    EXPECT_EQ(rivals.FindTypeForNation(input.GetLocalPlayer(), pSection->m_nUnitClass),
              table.GetIndexByName("Aldor_Wall"));
    CEntity* pWorker = SpawnOnRow("Aldor_Worker", input.GetLocalPlayer(), 400.0f);
    ASSERT_NE(pWorker, nullptr);
    Frames(2);
    input.DeselectAll();
    input.Select(pWorker);
    m_pApp->m_pConsole->Execute("StartBuildingPlacement Aldor_Wall");
    ASSERT_NE(input.m_pBuildingPreview, nullptr);
    EXPECT_EQ(input.m_pBuildingPreview->m_nType, table.GetIndexByName("Aldor_WallTower"));
    input.CancelPlacement();
}

// The console's camera jump: 30 above the ground when no height is typed, and turned by pitch and
// heading.
TEST_F(AppEntities, TeleportToPlaceMovesTheCamera)
{
    ASSERT_TRUE(Start());
    CCamera& camera = *m_pApp->m_pCamera;
    camera.BindToThing(nullptr, false);
    const float fGround = m_pApp->m_pWorld->m_pLandscape->GetHeight(CVector3(100.0f, 200.0f, 0.0f));

    m_pApp->m_pConsole->Execute("Debug 1"); // developer commands are hidden until then
    m_pApp->m_pConsole->Execute("TeleportToPlace 100 200");
    EXPECT_EQ(camera.m_vEye.x, 100.0f);
    EXPECT_EQ(camera.m_vEye.y, 200.0f);
    EXPECT_FLOAT_EQ(camera.m_vEye.z, fGround + 30.0f);
    EXPECT_NEAR(camera.m_mBasis.GetRow(0).x, 1.0f, 1e-6f);

    // A height the camera keeps: within 45 over the ground.
    const float fHigh = std::floor(fGround) + 40.0f;
    char szCommand[64];
    std::snprintf(szCommand, sizeof(szCommand), "TeleportToPlace 100,200,%g,30,90", fHigh);
    m_pApp->m_pConsole->Execute(szCommand);
    EXPECT_EQ(camera.m_vEye.z, fHigh);
    const CVector3 vForward = camera.m_mBasis.GetRow(0);
    EXPECT_NEAR(vForward.x, 0.0f, 1e-5f);
    EXPECT_NEAR(vForward.z, -0.5f, 1e-5f);

    // The renderer takes the new eye with the next frame.
    Frames(1);
    EXPECT_NEAR(m_pApp->m_pD3DWrapper->m_vCameraPos.z, fHigh, 1e-4f);

    // Numbers that are not finite leave the camera where it is.
    for (const char* pszCommand :
         {"TeleportToPlace nan 200", "TeleportToPlace 100 200 inf", "TeleportToPlace 1e39 0"})
    {
        m_pApp->m_pConsole->Execute(pszCommand);
        EXPECT_EQ(camera.m_vEye, CVector3(100.0f, 200.0f, fHigh)) << pszCommand;
        EXPECT_NEAR(camera.m_mBasis.GetRow(0).z, -0.5f, 1e-5f) << pszCommand;
    }
}

TEST_F(AppEntities, ACameraJumpEndsTheFollowingOfTheDebugUnit)
{
    ASSERT_TRUE(Start());
    Frames(2);
    ASSERT_NE(BoundUnit(), nullptr);
    CCamera& camera = *m_pApp->m_pCamera;
    m_pApp->m_pConsole->Execute("Debug 1");
    m_pApp->m_pConsole->Execute("TeleportToPlace 100 200");
    const CVector3 vSent = camera.m_vEye;
    // The unit walks on, the camera stays where it was sent.
    Frames(3);
    EXPECT_EQ(BoundUnit(), nullptr);
    EXPECT_EQ(camera.m_vEye, vSent);
    EXPECT_NEAR(m_pApp->m_pD3DWrapper->m_vCameraPos.x, 100.0f, 1e-4f);
}

// The world's developer commands in the running game: the units' least life, the camera stepping
// through the knights, and the self-tests confirming box hits with the models' own triangles.
TEST_F(AppEntities, DeveloperCommandsReachTheUnits)
{
    ASSERT_TRUE(Start());
    CWorld& world = *m_pApp->m_pWorld;
    CWorldHost& host = *world.GetHost();
    auto onGround = [&](float x, float y)
    { return CVector3(x, y, world.m_pLandscape->GetHeight(CVector3(x, y, 0.0f))); };
    CEntity* apKnights[2] = {SpawnEntityByName("Aldor_Knight", 0, onGround(300, 300), CMatrix3(), false,
                                               false, false, false, false),
                             SpawnEntityByName("Aldor_Knight", 1, onGround(320, 300), CMatrix3(), false,
                                               false, false, false, false)};
    ASSERT_NE(apKnights[1], nullptr);

    // Life: the type's hit points; healing stops at them; enough damage kills and removes.
    float fCurrent = 0.0f, fMaximum = 0.0f;
    ASSERT_TRUE(host.GetHitPoints(apKnights[0], fCurrent, fMaximum));
    EXPECT_EQ(fMaximum, 120.0f);
    host.DamageThing(apKnights[0], 50.0f, apKnights[0]->m_vPosition);
    host.HealThing(apKnights[0], 80.0f);
    ASSERT_TRUE(host.GetHitPoints(apKnights[0], fCurrent, fMaximum));
    EXPECT_EQ(fCurrent, 120.0f);
    host.AddExperience(apKnights[0], 7);
    EXPECT_EQ(apKnights[0]->GetExperience(), 7);

    // The camera visits both knights, then the first again.
    CCamera& camera = *m_pApp->m_pCamera;
    camera.BindToThing(nullptr, false);
    m_pApp->m_pConsole->Execute("Debug 1");
    float afX[3];
    for (float& x : afX)
    {
        m_pApp->m_pConsole->Execute("TeleportToUnit Aldor_Kn");
        x = camera.m_vEye.x;
    }
    EXPECT_NE(afX[0], afX[1]);
    EXPECT_EQ(afX[0], afX[2]);
    EXPECT_TRUE(afX[0] == apKnights[0]->m_vPosition.x || afX[0] == apKnights[1]->m_vPosition.x) << afX[0];

    // The model test confirms a segment through the knight's body and refuses one beside it that
    // still crosses its box.
    PFNRayHitTest pfnHitTest = host.GetModelHitTest();
    ASSERT_NE(pfnHitTest, nullptr);
    const CVector3 vBase = apKnights[1]->m_vOrigin;
    float t = 0.0f;
    CVector3 vHit;
    int nPart = 0;
    EXPECT_TRUE(
        pfnHitTest(apKnights[1], vBase + CVector3(-3, 0, 1), vBase + CVector3(3, 0, 1), t, vHit, nPart));
    EXPECT_NEAR(t, (3.0f - 0.3f) / 6.0f, 0.02f);
    EXPECT_FALSE(pfnHitTest(apKnights[1], vBase + CVector3(-3, 0.36f, 0.5f), vBase + CVector3(3, 0.36f, 0.5f),
                            t, vHit, nPart));

    const SSupertestResult result = world.RunSupertest();
    EXPECT_EQ(result.m_nDisagreements, 0);
    EXPECT_GT(result.m_nHits, 0);
    const SSupertestResult first = world.RunBenchIntersection(0, 100000);
    const SSupertestResult second = world.RunBenchIntersection(0, 100000);
    EXPECT_EQ(first.m_nHits, second.m_nHits);

    // A killing blow: the knight dies and its corpse stays in the world for now.
    AddRefTo(apKnights[0]); // held here, so that the dead unit can still be looked at
    host.KillThing(apKnights[0], apKnights[0]->m_vPosition);
    EXPECT_TRUE(apKnights[0]->m_dwEntityFlags & efDEAD);
    EXPECT_FALSE(apKnights[0]->m_dwFlags & tfREMOVED);
    ReleaseRef(apKnights[0]);
}

// The line of fire as the running game answers it: a knight shoots past its own side's knights,
// while an enemy knight and its own side's tower still stand in the way.
TEST_F(AppEntities, ALineOfFirePassesThroughItsOwnSidesMovingUnitsOnly)
{
    ASSERT_TRUE(Start());
    CWorld& world = *m_pApp->m_pWorld;
    CEntity* pShooter = SpawnOnRow("Aldor_Knight", 1, 300.0f);
    CEntity* pFriend = SpawnOnRow("Aldor_Knight", 1, 310.0f);
    CEntity* pEnemy = SpawnOnRow("Aldor_Knight", 2, 320.0f);
    CEntity* pTower = SpawnOnRow("Aldor_WallTower", 1, 340.0f);
    ASSERT_TRUE(pShooter != nullptr && pFriend != nullptr && pEnemy != nullptr && pTower != nullptr);
    SEntityTraits traits;
    ASSERT_TRUE(world.GetHost()->GetEntityTraits(pFriend, traits));
    EXPECT_TRUE(traits.m_bCanMove);
    ASSERT_TRUE(world.GetHost()->GetEntityTraits(pTower, traits));
    EXPECT_FALSE(traits.m_bCanMove);

    const PFNRayIgnore pfnIgnore = MakeRayFilterShot(pShooter);
    ASSERT_NE(pfnIgnore, nullptr);
    EXPECT_TRUE(pfnIgnore(pFriend)) << "its own side's knight";
    EXPECT_FALSE(pfnIgnore(pEnemy)) << "an enemy knight";
    EXPECT_FALSE(pfnIgnore(pTower)) << "its own side's tower does not move";
}

// The short answer the line of fire and the grid moves ask for must be the whole answer's four
// fields, for units and buildings of either side alike; no entity gives no answer.
TEST_F(AppEntities, MotionTraitsAgreeWithTheWholeTraits)
{
    ASSERT_TRUE(Start());
    CWorld& world = *m_pApp->m_pWorld;
    const struct
    {
        const char* pszName;
        int nPlayer;
    } aCases[] = {{"Aldor_Knight", 1}, {"Aldor_CrossBow", 2}, {"Aldor_WallTower", 1}, {"Aldor_Barracks", 2}};
    float x = 300.0f;
    for (const auto& c : aCases)
    {
        CEntity* pEntity = SpawnOnRow(c.pszName, c.nPlayer, x);
        x += 30.0f;
        ASSERT_NE(pEntity, nullptr) << c.pszName;
        SEntityTraits whole;
        SEntityTraits motion;
        ASSERT_TRUE(world.GetHost()->GetEntityTraits(pEntity, whole));
        ASSERT_TRUE(world.GetHost()->GetMotionTraits(pEntity, motion));
        EXPECT_EQ(motion.m_nOwner, whole.m_nOwner) << c.pszName;
        EXPECT_EQ(motion.m_bHasAI, whole.m_bHasAI) << c.pszName;
        EXPECT_EQ(motion.m_bCanMove, whole.m_bCanMove) << c.pszName;
        EXPECT_EQ(motion.m_pAuthor, whole.m_pAuthor) << c.pszName;
    }
    SEntityTraits traits;
    EXPECT_FALSE(world.GetHost()->GetMotionTraits(nullptr, traits));
}
