// Saved games in the running program: the sample scene written, read back and written again gives
// the same bytes; damaged files are refused and leave the running game as it was; the rotating
// quick saves; the keys; a visit to the menu keeps the world.

#include "AppTestEnvironment.h"
#include "SavedGameBytes.h"
#include "WholeRunFixture.h"

#include "app/SavedGame.h"
#include "audio/CSound.h"
#include "audio/CSoundManager.h"
#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/LocalizedText.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "effects/CGrimReaper.h"
#include "effects/CSoundFX.h"
#include "effects/CTorch.h"
#include "hud/COverhead.h"
#include "landscape/CHeightField.h"
#include "landscape/CLandscape.h"
#include "landscape/TerrainParameters.h"
#include "lightmaps/CLightmapProcessor.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/LightmapsStorage.h"
#include "lights/CLightManager.h"
#include "lights/CTestLight.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/CHeightMorph.h"
#include "morphs/MorphManager.h"
#include "morphs/MorphScheduler.h"
#include "platform/AudioDevice.h"
#include "platform/FileSystem.h"
#include "platform/TextCodePage.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/CModel.h"
#include "render/CModelTemplate.h"
#include "render/D3DWrapper.h"
#include "sky/CSky.h"
#include "support/PumpedInput.h"
#include "things/CThingGrid.h"
#include "things/CThingRegistry.h"
#include "things/CUpdateManager.h"
#include "ui/CGUIStaticTextWindow.h"
#include "unitai/CAICinematic.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/UnitClasses.h"
#include "water/CNeptune.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::string ReadBytes(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& sPath, const std::string& sBytes)
{
    std::ofstream out(sPath, std::ios::binary);
    out << sBytes;
}

// The offset of a section marker's bytes, searched from the end when bLast; npos when absent.
size_t FindMarker(const std::string& sBytes, const char* pszName, bool bLast)
{
    const uint32_t dwMarker = SectionMarker(pszName);
    const std::string sMarker(reinterpret_cast<const char*>(&dwMarker), 4);
    return bLast ? sBytes.rfind(sMarker) : sBytes.find(sMarker);
}

void PutInt(std::string& sBytes, size_t nOffset, int32_t nValue)
{
    std::memcpy(sBytes.data() + nOffset, &nValue, 4);
}

// The player numbers of the world's player grids in their storage order.
std::vector<int32_t> PlayerGridKeys(CWorld& world)
{
    std::vector<int32_t> aKeys;
    int32_t nKey = 0;
    for (CThingGrid** ppGrid = world.m_PlayerGrids.First(&nKey); ppGrid != nullptr;
         ppGrid = world.m_PlayerGrids.Next(&nKey))
        aKeys.push_back(nKey);
    return aKeys;
}

// The offset of the object count: version, marker and header come first.
constexpr size_t OBJECT_COUNT_OFFSET = 8 + SavedGame::HEADER_SIZE;

// The sample scene past the menu with the walking unit the camera follows, on a clock the test
// moves by 20 ms a frame.
class AppSavedGames : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
        m_Settings.SetString("Debug/CreateUnit", "Walker");
    }

    void StartScene()
    {
        ASSERT_TRUE(Start());
        Frames(5);
        ASSERT_NE(BoundUnit(), nullptr);
    }

    CEntity* BoundUnit() const
    {
        CThing* pThing = m_pApp->m_pCamera != nullptr ? m_pApp->m_pCamera->GetBoundThing() : nullptr;
        return pThing != nullptr && pThing->HasClassBits(cbENTITY) ? static_cast<CEntity*>(pThing) : nullptr;
    }

    int EntityCount() const
    {
        const CWorld* pWorld = m_pApp->m_pWorld;
        return pWorld->IsLoaded() ? pWorld->m_pUpdateManager->GetEntityCount() : -1;
    }

    bool Save(const std::string& sPath) { return m_pApp->SaveLoadGame(sPath.c_str(), true); }
    bool Load(const std::string& sPath) { return m_pApp->SaveLoadGame(sPath.c_str(), false); }

    CTempFolder m_Saves;
};
} // namespace

// The strongest check of every record's SaveLoad: what is read back is written out the same.
TEST_F(AppSavedGames, SaveLoadSaveOfTheSampleSceneIsByteIdentical)
{
    StartScene();
    CWorld& world = *m_pApp->m_pWorld;
    // Player grids come back in the order they were made, not in key order; the mobile grid too.
    world.GetThingGrid(5, true);
    world.GetThingGrid(2, true);
    world.GetThingGrid(GRID_KEY_MOBILE, true);
    const int nEntities = EntityCount();
    ASSERT_GT(nEntities, 2000);
    const CVector3 vUnit = BoundUnit()->m_vOrigin;
    const uint32_t dwUnitId = BoundUnit()->m_dwId;

    const std::vector<int32_t> aKeys = PlayerGridKeys(world);
    ASSERT_GE(aKeys.size(), 2u);
    EXPECT_EQ(aKeys[aKeys.size() - 2], 5);
    EXPECT_EQ(aKeys.back(), 2);
    // The area's lightmaps came with the area and go through the landscape's section.
    const int nStages = g_LightmapsStorage.GetStageCount();
    ASSERT_GT(nStages, 1);
    const std::string sFirst = m_Saves / "first.sav", sSecond = m_Saves / "second.sav";
    ASSERT_TRUE(Save(sFirst));
    ASSERT_TRUE(Load(sFirst));
    EXPECT_EQ(g_LightmapsStorage.GetStageCount(), nStages);
    EXPECT_NE(g_LightmapsStorage.GetBaseImage(), nullptr);
    ASSERT_TRUE(Save(sSecond));
    const std::string sBytes = ReadBytes(sFirst);
    EXPECT_NE(FindMarker(sBytes, "LightmapsStorage", false), std::string::npos);
    EXPECT_NE(FindMarker(sBytes, "CLightmapStage", false), std::string::npos);
    EXPECT_GT(sBytes.size(), OBJECT_COUNT_OFFSET);
    EXPECT_TRUE(sBytes == ReadBytes(sSecond));
    EXPECT_FALSE(std::filesystem::exists(sFirst + ".tmp"));

    // The loaded world is the saved one: its entities, the camera's unit by id, its grids.
    EXPECT_EQ(EntityCount(), nEntities);
    CEntity* pUnit = BoundUnit();
    ASSERT_NE(pUnit, nullptr);
    EXPECT_EQ(pUnit->m_dwId, dwUnitId);
    EXPECT_EQ(m_pApp->m_pThingRegistry->FindEntity(dwUnitId), pUnit);
    EXPECT_EQ(pUnit->m_vOrigin.x, vUnit.x);
    EXPECT_STREQ(pUnit->GetName(), "Walker");
    EXPECT_NE(pUnit->GetCurrentModel(), nullptr);
    EXPECT_NE(world.m_pMobileGrid, nullptr);
    EXPECT_EQ(PlayerGridKeys(world), aKeys);

    // The game goes on from the loaded state. The walker stands for a quarter second where its
    // walk's pass wraps: the frames are long enough to outlast that.
    Frames(20);
    EXPECT_EQ(EntityCount(), nEntities);
    EXPECT_NE(BoundUnit()->m_vOrigin.x, vUnit.x);
}

// The camera's motions, scripted path and binding change go through a saved game byte for byte,
// and a load refused at the camera's last marker gives back the whole camera as it ran.
TEST_F(AppSavedGames, TheCamerasListsRoundTripAndARefusedLoadGivesTheCameraBack)
{
    StartScene();
    CCamera& camera = *m_pApp->m_pCamera;
    SCameraMotion motion;
    motion.m_nKind = 3;
    motion.m_fTarget = 12.5f;
    motion.m_fMaxSpeed = 4.0f;
    camera.m_aMotions.Add(motion);
    SCameraPathPoint point;
    point.m_vPosition = CVector3(400.0f, 380.0f, 95.0f);
    camera.m_aPath.Add(point);
    point.m_vPosition = CVector3(420.0f, 390.0f, 90.0f);
    point.m_fPitch = 0.4f;
    camera.m_aPath.Add(point);
    camera.m_aPathSource.Add(point);
    camera.m_BindingChange.m_bActive = 1;
    camera.m_BindingChange.m_fDistance = 40.0f;
    Frames(2);

    const std::string sFirst = m_Saves / "first.sav", sSecond = m_Saves / "second.sav";
    ASSERT_TRUE(Save(sFirst));
    ASSERT_TRUE(Load(sFirst));
    ASSERT_TRUE(Save(sSecond));
    const std::string sBytes = ReadBytes(sFirst);
    EXPECT_EQ(FirstDifference(ReadBytes(sSecond), sBytes), -1);
    ASSERT_EQ(camera.m_aPath.GetSize(), 2);
    EXPECT_EQ(camera.m_aPath[1].m_vPosition, CVector3(420.0f, 390.0f, 90.0f));
    EXPECT_EQ(camera.m_aMotions.GetSize(), 1);
    EXPECT_EQ(camera.m_BindingChange.m_fDistance, 40.0f);

    // The running camera moves on from the save: another zoom, a third point, another binding.
    camera.SetZoom(3.0f);
    point.m_vPosition = CVector3(1.0f, 2.0f, 3.0f);
    camera.m_aPath.Add(point);
    camera.m_aMotions.RemoveAll();
    camera.m_Binding.m_fDistance = 55.0f;
    CThing* pBound = camera.GetBoundThing();
    ASSERT_NE(pBound, nullptr);
    const int32_t nBoundRefs = pBound->GetRefCount();

    std::string sDamaged = sBytes;
    const size_t nEnd = FindMarker(sBytes, "CCameraEnd", false);
    ASSERT_NE(nEnd, std::string::npos);
    PutInt(sDamaged, nEnd, 0);
    const std::string sPath = m_Saves / "damaged.sav";
    WriteBytes(sPath, sDamaged);
    EXPECT_FALSE(Load(sPath));
    EXPECT_EQ(camera.m_fZoom, 3.0f);
    ASSERT_EQ(camera.m_aPath.GetSize(), 3);
    EXPECT_EQ(camera.m_aPath[2].m_vPosition, CVector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(camera.m_aMotions.GetSize(), 0);
    EXPECT_EQ(camera.m_Binding.m_fDistance, 55.0f);
    EXPECT_EQ(camera.GetBoundThing(), pBound);
    EXPECT_EQ(pBound->GetRefCount(), nBoundRefs);
    Frames(2);
    EXPECT_EQ(camera.GetBoundThing(), pBound);
}

// The cursor's section comes late: a load refused in the section after it must still give the
// cursor back as it ran, not as the refused file had it.
TEST_F(AppSavedGames, ALoadRefusedAfterTheCursorsSectionGivesTheCursorBack)
{
    StartScene();
    CCursor& cursor = *m_pApp->m_pCursor;
    Frames(2);
    const std::string sPath = m_Saves / "first.sav";
    ASSERT_TRUE(Save(sPath));
    std::string sDamaged = ReadBytes(sPath);
    const size_t nEnd = FindMarker(sDamaged, "CMissionScriptManagerEnd", false);
    ASSERT_NE(nEnd, std::string::npos);
    PutInt(sDamaged, nEnd, 0);
    const std::string sDamagedPath = m_Saves / "damaged.sav";
    WriteBytes(sDamagedPath, sDamaged);

    // The running cursor moves on from the save.
    cursor.m_fRealTime = 1234.5f;
    cursor.m_fSavedValue = 7.0f;
    cursor.m_fCountdown = 0.25f;
    EXPECT_FALSE(Load(sDamagedPath));
    EXPECT_EQ(cursor.m_fRealTime, 1234.5f);
    EXPECT_EQ(cursor.m_fSavedValue, 7.0f);
    EXPECT_EQ(cursor.m_fCountdown, 0.25f);
    ASSERT_TRUE(Load(sPath));
    EXPECT_NE(cursor.m_fRealTime, 1234.5f);
}

// A saved game cut short at 1 MB (inside its objects' records, past every section) is refused
// after the interface's section was read: the running game is left as it was, the ground its
// units revealed on the minimap (a round patch around the walker, revealed after the save) too.
TEST_F(AppSavedGames, ASaveCutShortIsRefusedAndTheMinimapKeepsTheGroundRevealedSince)
{
    StartScene();
    COverhead& overhead = *m_pApp->m_pOverhead;
    Frames(2);
    const std::string sWhole = m_Saves / "whole.sav";
    ASSERT_TRUE(Save(sWhole));
    const std::string sBytes = ReadBytes(sWhole);
    ASSERT_GT(sBytes.size(), size_t(1) << 20);
    const std::string sCut = m_Saves / "cut.sav";
    WriteBytes(sCut, sBytes.substr(0, size_t(1) << 20));

    const CVector3 vWalker = BoundUnit()->m_vOrigin;
    ASSERT_TRUE(overhead.m_bMapLoaded);
    ASSERT_FALSE(overhead.IsRevealed(vWalker));
    overhead.OpenMap(vWalker, 40.0f);
    ASSERT_TRUE(overhead.IsRevealed(vWalker));
    const std::string sBefore = m_Saves / "before.sav", sAfter = m_Saves / "after.sav";
    ASSERT_TRUE(Save(sBefore));
    const std::vector<uint8_t> aPicture = overhead.m_abyRevealedPicture;

    EXPECT_FALSE(Load(sCut));
    EXPECT_TRUE(overhead.IsRevealed(vWalker));
    EXPECT_TRUE(overhead.IsRevealedBW(vWalker));
    EXPECT_TRUE(overhead.m_abyRevealedPicture == aPicture);
    ASSERT_TRUE(Save(sAfter));
    EXPECT_EQ(FirstDifference(ReadBytes(sAfter), ReadBytes(sBefore)), -1);
}

// Every sample type that has a model, put on the map as a new user would (the developer commands
// of the console), comes back from a saved game as it was saved.
TEST_F(AppSavedGames, SaveLoadSaveWithEverySampleTypeIsByteIdentical)
{
    StartScene();
    const int nBefore = EntityCount();
    // A house's radius is measured on a probe that leaves nothing behind in the running game.
    CWorld& world = *m_pApp->m_pWorld;
    const int nThings = world.m_pThingGrid->GetThingCount(), nIds = m_pApp->m_pThingRegistry->GetCount();
    EXPECT_GT(m_pApp->m_pUnitDescriptions->GetBuildingRadius(
                  m_pApp->m_pUnitDescriptions->GetIndexByName("Aldor_House")),
              1.0f);
    EXPECT_EQ(world.m_pThingGrid->GetThingCount(), nThings);
    EXPECT_EQ(m_pApp->m_pThingRegistry->GetCount(), nIds);
    EXPECT_EQ(EntityCount(), nBefore);
    m_pApp->m_pConsole->Execute("Debug 1");
    m_pApp->m_pConsole->Execute("TestAllUnits");
    // Eighty-five types; the marker and the two darts have no model, the type whose AI names no
    // brain is refused, the knight brings its banner and his sword, the rider and the hero their swords. The
    // frames let the lightmaps relight around the new static casters, whose shadow cache holds them counted:
    // a save lets that cache go first, so the saved reference counts are the game's own.
    ASSERT_EQ(EntityCount(), nBefore + 85);
    Frames(20);
    // The frames may have let a house bring out its first worker: the load gives what was saved.
    const int nSaved = EntityCount();
    const std::string sFirst = m_Saves / "first.sav", sSecond = m_Saves / "second.sav";
    ASSERT_TRUE(Save(sFirst));
    ASSERT_TRUE(Load(sFirst));
    ASSERT_TRUE(Save(sSecond));
    EXPECT_EQ(EntityCount(), nSaved);
    EXPECT_TRUE(ReadBytes(sFirst) == ReadBytes(sSecond));
}

// Running scorches, lightning with its spawned strikes and a terrain change are saved with their
// fires, and the morph sequence the crater queued with the scheduler. The effects stand 40 m from
// the walker, on open ground.
TEST_F(AppSavedGames, SaveLoadSaveWithGroundEffectsRunningIsByteIdentical)
{
    StartScene();
    CWorld& world = *m_pApp->m_pWorld;
    const CVector3 vUnit = BoundUnit()->m_vOrigin;
    std::vector<CFire*> aFires;
    for (const char* pszName : {"Test\\Explosion.fir", "Test\\Storm.fir"})
    {
        CVector3 vAt(vUnit.x + 40.0f, vUnit.y + 8.0f + static_cast<float>(aFires.size()) * 12.0f, 0.0f);
        vAt.z = world.SurfaceHeightAt(vAt);
        CFire* pFire = world.m_pFireManager->CreateFire(m_pApp->m_pFireSettings->GetIndex(pszName), 0, vAt,
                                                        CVector3(0, 0, 1), CVector3(1, 0, 0), nullptr,
                                                        nullptr, nullptr, 0.5f, 10.0f, -1.0f, 0, 0, nullptr);
        ASSERT_NE(pFire, nullptr) << pszName;
        aFires.push_back(pFire);
    }
    // The crater is half dug, the bolt has been grown again and the strikes burn.
    Frames(10);
    ASSERT_NE(aFires[0]->m_pTorch, nullptr);
    EXPECT_NE(aFires[0]->m_pTorch->GetRuntimes(CTorch::rlSCORCHEDEARTH), nullptr);
    EXPECT_NE(aFires[0]->m_pTorch->GetRuntimes(CTorch::rlTERRAMORPH), nullptr);
    ASSERT_NE(aFires[1]->m_pTorch, nullptr);
    EXPECT_NE(aFires[1]->m_pTorch->GetRuntimes(CTorch::rlLIGHTNING), nullptr);
    const std::string sFirst = m_Saves / "first.sav", sSecond = m_Saves / "second.sav";
    ASSERT_TRUE(Save(sFirst));
    ASSERT_TRUE(Load(sFirst));
    ASSERT_TRUE(Save(sSecond));
    const std::string sBytes = ReadBytes(sFirst);
    EXPECT_NE(FindMarker(sBytes, "CScorchedEarthStart", false), std::string::npos);
    EXPECT_NE(FindMarker(sBytes, "CLightningStart", false), std::string::npos);
    EXPECT_NE(FindMarker(sBytes, "CTerramorphFXStart", false), std::string::npos);
    EXPECT_TRUE(sBytes == ReadBytes(sSecond));
}

// A fire taken out of the world while something still holds it waits among the parked agents.
// One that holds itself (here through its target, as a damaged file can make it) is a loop: the
// next load, which clears the world, must break it, both for the running game's fire and for the
// one the load read.
TEST_F(AppSavedGames, TheNextLoadLetsGoOfAParkedFireThatHoldsItself)
{
    StartScene();
    CWorld& world = *m_pApp->m_pWorld;
    CVector3 vAt = BoundUnit()->m_vOrigin + CVector3(20.0f, 8.0f, 0.0f);
    vAt.z = world.SurfaceHeightAt(vAt);
    CFire* pFire = world.m_pFireManager->CreateFire(m_pApp->m_pFireSettings->GetIndex("Fire\\CampFire.fir"),
                                                    0, vAt, CVector3(0, 0, 1), CVector3(1, 0, 0), nullptr,
                                                    nullptr, nullptr, 0.5f, 0.0f, -1.0f, 0, 0, nullptr);
    ASSERT_NE(pFire, nullptr);
    Frames(2);
    pFire->AddRef(); // the test's hold, which parks the fire when it is destroyed
    pFire->Destroy();
    pFire->SetTargetThing(pFire);
    const auto FindSelfHeld = [&world]() -> CFire*
    {
        CDynArray<CAgent*> aAgents(1024);
        world.m_pUpdateManager->GetAllAgents(aAgents);
        for (CAgent* pAgent : aAgents)
            if (pAgent->HasClassBits(cbFIRE) && static_cast<CFire*>(pAgent)->m_pTarget == pAgent)
                return static_cast<CFire*>(pAgent);
        return nullptr;
    };
    ASSERT_EQ(FindSelfHeld(), pFire);
    const std::string sPath = m_Saves / "parked.sav";
    ASSERT_TRUE(Save(sPath));

    // The running game's fire, once the load has cleared its world, is held by the test alone.
    ASSERT_TRUE(Load(sPath));
    EXPECT_EQ(pFire->m_pTarget, nullptr);
    EXPECT_EQ(pFire->GetRefCount(), 1);
    pFire->Release();

    // The load made the loop again; the next load breaks it.
    CFire* pLoaded = FindSelfHeld();
    ASSERT_NE(pLoaded, nullptr);
    ASSERT_NE(pLoaded->m_pTorch, nullptr);
    pLoaded->AddRef();
    Frames(2);
    ASSERT_TRUE(Load(sPath));
    EXPECT_EQ(pLoaded->m_pTarget, nullptr);
    EXPECT_EQ(pLoaded->GetRefCount(), 1);
    pLoaded->Release();
}

// The panel's state that lives in the saved game: a selection group, a script's group counter and
// the tutorial reminder come back from a load and save again to the same bytes.
TEST_F(AppSavedGames, SaveLoadSaveWithAGroupACounterAndTheReminderIsByteIdentical)
{
    StartScene();
    CEntity* pUnit = SpawnEntityByName("Aldor_Knight", 0, CEntity::OnGround(CVector3(70.0f, 60.0f, 0.0f)),
                                       CMatrix3(), false, false, false, false, false);
    ASSERT_NE(pUnit, nullptr);
    CAIInputManager& input = *GetInputManager(m_pApp->m_pWorld->m_pAIRivalManager);
    input.AddToGroup(pUnit, 2);
    COverhead& panel = *m_pApp->m_pOverhead;
    panel.SetGroupCounter({pUnit->m_dwId}, "CurrentMissionHeader");
    panel.SetTutorialReminder(u"Build a house");
    Frames(3);
    ASSERT_EQ(input.m_aGroups[2].GetSize(), 1);
    ASSERT_FALSE(panel.m_pGroupCounterText->IsHidden());
    const std::u16string strCounter = panel.m_pGroupCounterText->GetText();
    EXPECT_EQ(strCounter, GetLocalizedText("CurrentMissionHeader") + u"1");
    // The load makes the units anew: the knight is known by its id from here on.
    const uint32_t nUnitId = pUnit->m_dwId;

    const std::string sFirst = m_Saves / "first.sav", sSecond = m_Saves / "second.sav";
    ASSERT_TRUE(Save(sFirst));
    panel.ClearCounters();
    panel.SetTutorialReminder(u"");
    input.m_aGroups[2].RemoveAll();
    ASSERT_TRUE(Load(sFirst));
    ASSERT_TRUE(Save(sSecond));
    EXPECT_TRUE(ReadBytes(sFirst) == ReadBytes(sSecond));

    CAIInputManager& loaded = *GetInputManager(m_pApp->m_pWorld->m_pAIRivalManager);
    ASSERT_EQ(loaded.m_aGroups[2].GetSize(), 1);
    EXPECT_EQ(loaded.m_aGroups[2].GetAt(0)->m_dwId, nUnitId);
    EXPECT_EQ(panel.m_strTutorialReminder, u"Build a house");
    EXPECT_FALSE(panel.m_pGroupCounterText->IsHidden());
    Frames(1);
    EXPECT_EQ(panel.m_pGroupCounterText->GetText(), strCounter);
}

// A camp fire's looping crackle heard through the loopback device: its sound's record goes through
// a saved game byte for byte, and the loaded game plays it again from where it stood.
TEST_F(AppSavedGames, SaveLoadSaveWithALoopingEffectSoundIsByteIdentical)
{
    StartScene();
    std::unique_ptr<Platform::CAudioDevice> pDevice = Platform::CAudioDevice::OpenLoopback(22050);
    if (pDevice == nullptr)
        GTEST_SKIP() << "OpenAL Soft has no loopback device (ALC_SOFT_loopback) here";
    CSoundManager& sound = *m_pApp->m_pSoundManager;
    sound.UseDevice(std::move(pDevice));
    CWorld& world = *m_pApp->m_pWorld;
    CVector3 vAt = BoundUnit()->m_vOrigin + CVector3(2.0f, 0.0f, 0.0f);
    vAt.z = world.SurfaceHeightAt(vAt);
    CFire* pFire = world.m_pFireManager->CreateFire(m_pApp->m_pFireSettings->GetIndex("Fire\\CampFire.fir"),
                                                    0, vAt, CVector3(0, 0, 1), CVector3(1, 0, 0), nullptr,
                                                    nullptr, nullptr, 0.5f, 0.0f, -1.0f, 0, 0, nullptr);
    ASSERT_NE(pFire, nullptr);
    Frames(10);
    ASSERT_NE(pFire->m_pTorch, nullptr);
    const auto* pComponent = static_cast<const CSoundFX*>(pFire->m_pTorch->GetRuntimes(CTorch::rlSOUND));
    ASSERT_NE(pComponent, nullptr);
    ASSERT_NE(pComponent->GetSound(), nullptr);
    EXPECT_TRUE(pComponent->GetSound()->IsLooping());
    EXPECT_TRUE(pComponent->GetSound()->HasSource());

    const std::string sFirst = m_Saves / "first.sav", sSecond = m_Saves / "second.sav";
    ASSERT_TRUE(Save(sFirst));
    ASSERT_TRUE(Load(sFirst));
    ASSERT_TRUE(Save(sSecond));
    const std::string sBytes = ReadBytes(sFirst);
    EXPECT_NE(FindMarker(sBytes, "CSoundMiddle", false), std::string::npos);
    EXPECT_TRUE(sBytes == ReadBytes(sSecond));

    // The loaded crackle wins its voice again at the next frames.
    Frames(3);
    int nHeard = 0;
    for (const CSound* pVoice : sound.GetVoices())
        nHeard += pVoice->GetName() == "FX\\Sound\\Crackle.wav" && pVoice->HasSource() ? 1 : 0;
    EXPECT_EQ(nHeard, 1);
    sound.UseDevice(nullptr);
}

namespace
{
// What the height morphs and the lightmaps keep of the shadow casters a morph holds: the holds, the
// references and moving counts of the things held, one house's own, the lightmaps' moving count
// and the placements waiting in every stage.
struct SHeldCasters
{
    int32_t m_nMorphs = 0, m_nHeld = 0, m_nHeldRefs = 0, m_nHeldMoving = 0;
    int32_t m_nHouseRefs = -1, m_nHouseMoving = -1;
    int32_t m_nProcessorMoving = 0, m_nPending = 0;

    SHeldCasters(CApp& app, uint32_t dwHouse)
    {
        const MorphManager& morphs = *app.m_pWorld->m_pLandscape->m_pMorphManager;
        m_nMorphs = morphs.GetCount();
        for (const CHeightMorph* p = morphs.GetFirst(); p != nullptr; p = p->m_pNext)
            for (const CThing* pThing : p->GetThings())
            {
                ++m_nHeld;
                m_nHeldRefs += pThing->GetRefCount();
                m_nHeldMoving += pThing->m_nMovingCount;
            }
        if (const CThing* pHouse = app.m_pThingRegistry->FindEntity(dwHouse))
        {
            m_nHouseRefs = pHouse->GetRefCount();
            m_nHouseMoving = pHouse->m_nMovingCount;
        }
        m_nProcessorMoving = g_LightmapsStorage.GetProcessor()->GetMovingCasterCount();
        for (int s = 0; s < g_LightmapsStorage.GetStageCount(); ++s)
            m_nPending += g_LightmapsStorage.GetStage(s)->GetPendingCasters().GetSize();
    }

    // Without bHeld, the lightmaps may be at work, on a budget of real time: the placements waiting
    // and the house's references (their shadow cache may hold one) are left out.
    std::vector<int32_t> Counts(bool bHeld) const
    {
        std::vector<int32_t> a = {m_nMorphs,     m_nHeld,        m_nHeldRefs,
                                  m_nHeldMoving, m_nHouseMoving, m_nProcessorMoving};
        if (bHeld)
        {
            a.push_back(m_nHouseRefs);
            a.push_back(m_nPending);
        }
        return a;
    }
};
} // namespace

// The sample hill rises under a house and the scene's own shadow casters, which the rising morph
// holds as moving while the lightmaps wait. A saved game holds them the same way when it is read
// back, and the game goes on from the load as it would have without it: the holds, references,
// moving counts and waiting placements one frame later, and the moving counts once the hill has
// risen and the lightmaps go back to work.
TEST_F(AppSavedGames, SaveLoadSaveWhileAHeightMorphHoldsShadowCastersIsByteIdentical)
{
    StartScene();
    m_pApp->m_pConsole->Execute("Debug 1");
    // The hill rises in the middle of the map.
    const float fMiddle = static_cast<float>(g_nHeightSide / 2) * g_fGridScale;
    CEntity* pHouse = SpawnEntityByName("Aldor_House", 1, CEntity::OnGround(CVector3(fMiddle, fMiddle, 0.0f)),
                                        CMatrix3(), false, false, false, false, false);
    ASSERT_NE(pHouse, nullptr);
    ASSERT_NE(pHouse->m_dwFlags & tfSHADOW_CASTER, 0u);
    const uint32_t dwHouse = pHouse->m_dwId;
    m_pApp->m_pConsole->Execute("MorphSample");
    Frames(60);
    // The load brings a manager of its own.
    auto morphCount = [this] { return m_pApp->m_pWorld->m_pLandscape->m_pMorphManager->GetCount(); };
    ASSERT_EQ(morphCount(), 1);
    const std::vector<CThing*>& aHeld =
        m_pApp->m_pWorld->m_pLandscape->m_pMorphManager->GetFirst()->GetThings();
    ASSERT_NE(std::find(aHeld.begin(), aHeld.end(), pHouse), aHeld.end());

    const std::string sFirst = m_Saves / "first.sav", sSecond = m_Saves / "second.sav";
    ASSERT_TRUE(Save(sFirst));
    // Taken after the save, which lets the lightmaps' cached model shadows go with their references.
    const SHeldCasters saved(*m_pApp, dwHouse);
    EXPECT_GT(saved.m_nHeld, 1);
    EXPECT_EQ(saved.m_nHouseMoving, 1); // the house's own shadow is part of the lightmaps
    EXPECT_GE(saved.m_nProcessorMoving, saved.m_nHeld);
    EXPECT_GT(saved.m_nPending, 0);
    // The game without the load: a frame later, and when the hill's last morph has finished.
    Frames(1);
    const SHeldCasters oneFrame(*m_pApp, dwHouse);
    for (int i = 1; morphCount() > 0 && i < 2000; ++i)
        Frames(1);
    ASSERT_EQ(morphCount(), 0);
    const SHeldCasters risen(*m_pApp, dwHouse);
    EXPECT_EQ(risen.m_nHouseMoving, 0);
    EXPECT_EQ(risen.m_nProcessorMoving, saved.m_nProcessorMoving - saved.m_nHeld);

    // Loaded twice: over the risen game, and over the loaded game with its morph running, whose
    // holds go with it and must not reach the lightmaps of the game that replaces it.
    for (const char* pszOver : {"the risen game", "a morph running"})
    {
        SCOPED_TRACE(pszOver);
        ASSERT_TRUE(Load(sFirst));
        EXPECT_EQ(SHeldCasters(*m_pApp, dwHouse).Counts(true), saved.Counts(true));
        ASSERT_TRUE(Save(sSecond));
        EXPECT_TRUE(ReadBytes(sFirst) == ReadBytes(sSecond));
        Frames(1);
        EXPECT_EQ(SHeldCasters(*m_pApp, dwHouse).Counts(true), oneFrame.Counts(true));
    }
    for (int i = 1; morphCount() > 0 && i < 2000; ++i)
        Frames(1);
    ASSERT_EQ(morphCount(), 0);
    EXPECT_EQ(SHeldCasters(*m_pApp, dwHouse).Counts(false), risen.Counts(false));
}

// The fire burning on a unit's model surface, when there is one.
CFire* FindSurfaceFire(CEntity& unit)
{
    for (int i = 0; i < unit.m_aChildren.GetSize(); ++i)
    {
        CAgent* pChild = unit.m_aChildren[i];
        if (pChild->HasClassBits(cbFIRE) && static_cast<CFire*>(pChild)->m_pSurface != nullptr)
            return static_cast<CFire*>(pChild);
    }
    return nullptr;
}

// Flames on the walker's model (as a damage area's burning sets them) go along with it and come
// back from a saved game on the same point of its model.
TEST_F(AppSavedGames, SaveLoadSaveWithAUnitBurningIsByteIdentical)
{
    StartScene();
    CWorld& world = *m_pApp->m_pWorld;
    CEntity* pUnit = BoundUnit();
    const CVector3 vBeside = pUnit->m_vPosition + CVector3(3.0f, 0.0f, 0.0f);
    CFire* pBurning = world.m_pFireManager->CreateFireOnSurface(
        pUnit, vBeside, CVector3(1, 0, 0), m_pApp->m_pFireSettings->GetIndex("Fire\\Burning.fir"), nullptr,
        nullptr, nullptr, 1.0f, 2.0f, 0.0f, 0, 0);
    ASSERT_NE(pBurning, nullptr);
    ASSERT_EQ(FindSurfaceFire(*pUnit), pBurning);
    EXPECT_EQ(pBurning->m_nBone, -1);
    EXPECT_EQ(pBurning->m_nId, 0);
    ASSERT_NE(pBurning->m_pTorch, nullptr);
    const float fReach = pUnit->m_vExtents.Length() + 0.01f;
    const CVector3 vWalker = pUnit->m_vPosition;
    Frames(20);
    ASSERT_EQ(FindSurfaceFire(*pUnit), pBurning);
    EXPECT_GT((pUnit->m_vPosition - vWalker).Length(), 0.0f);
    EXPECT_LE((pBurning->m_pTorch->m_vPosition - pUnit->m_vPosition).Length(), fReach);

    const uint32_t dwUnitId = pUnit->m_dwId;
    const std::string sFirst = m_Saves / "first.sav", sSecond = m_Saves / "second.sav";
    ASSERT_TRUE(Save(sFirst));
    ASSERT_TRUE(Load(sFirst));
    ASSERT_TRUE(Save(sSecond));
    EXPECT_TRUE(ReadBytes(sFirst) == ReadBytes(sSecond));
    pUnit = static_cast<CEntity*>(m_pApp->m_pThingRegistry->FindEntity(dwUnitId));
    ASSERT_NE(pUnit, nullptr);
    pBurning = FindSurfaceFire(*pUnit);
    ASSERT_NE(pBurning, nullptr);
    // The game goes on with the flames on the walker.
    Frames(5);
    ASSERT_EQ(FindSurfaceFire(*pUnit), pBurning);
    EXPECT_LE((pBurning->m_pTorch->m_vPosition - pUnit->m_vPosition).Length(), fReach);
}

// A unit's AI (with its orders, mode and experience) and a building's AI links (its occupant)
// come back as saved; their presence values are 0 or 1 and nothing else loads, and a record that
// claims more orders than the file holds is refused.
TEST_F(AppSavedGames, AUnitsAIAndAIlinksComeBackAndBadPresenceOrCountsAreRefused)
{
    StartScene();
    CEntity* pKnight = SpawnEntityByName("Aldor_Knight", 1, CEntity::OnGround(CVector3(70.0f, 60.0f, 0.0f)),
                                         CMatrix3(), false, false, false, false, false);
    CEntity* pWorkshop =
        SpawnEntityByName("Aldor_Workshop", 2, CEntity::OnGround(CVector3(80.0f, 60.0f, 0.0f)), CMatrix3(),
                          false, false, false, false, false);
    ASSERT_TRUE(pKnight != nullptr && pWorkshop != nullptr);
    const uint32_t dwKnight = pKnight->m_dwId, dwWorkshop = pWorkshop->m_dwId;
    const SNavPoint place(70.0f, 62.0f, 0.0f);
    ASSERT_TRUE(pKnight->GetAICinematic()->SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &place, 0, false, 0));
    ASSERT_TRUE(pKnight->GetAICinematic()->SetNewBehavior(tubPATROL_STAY, true));
    pKnight->GetAICinematic()->SetExperienceAndLevel(700, 2);
    pKnight->m_nSelectionGroup = 3;
    pKnight->m_nUnitGroup = -9;
    pWorkshop->GetAIInfo()->SetOccupant(pKnight);
    pWorkshop->SetTeamNumber(2);
    const int nObjects = EntityCount();

    const std::string sFirst = m_Saves / "first.sav", sSecond = m_Saves / "second.sav";
    ASSERT_TRUE(Save(sFirst));
    ASSERT_TRUE(Load(sFirst));
    ASSERT_TRUE(Save(sSecond));
    const std::string sBytes = ReadBytes(sFirst);
    EXPECT_TRUE(sBytes == ReadBytes(sSecond));
    CEntity* pLoaded = dynamic_cast<CEntity*>(m_pApp->m_pThingRegistry->FindEntity(dwKnight));
    CEntity* pLoadedShop = dynamic_cast<CEntity*>(m_pApp->m_pThingRegistry->FindEntity(dwWorkshop));
    ASSERT_TRUE(pLoaded != nullptr && pLoadedShop != nullptr);
    ASSERT_NE(pLoaded->GetAICinematic(), nullptr);
    EXPECT_EQ(pLoaded->GetBehaviour(), tubPATROL_TO_POINT);
    EXPECT_EQ(pLoaded->GetAICinematic()->GetOrders().GetSize(), 2) << "the running order and the queued one";
    EXPECT_EQ(pLoaded->GetLevel(), 2);
    EXPECT_EQ(pLoaded->GetExperience(), 700);
    EXPECT_EQ(pLoaded->m_nSelectionGroup, 3);
    EXPECT_EQ(pLoaded->m_nUnitGroup, -9) << "a script's group number, any value";
    EXPECT_TRUE(pLoadedShop->HasOccupant());
    EXPECT_EQ(pLoadedShop->m_nOwner, 1);
    EXPECT_FALSE(pLoadedShop->IsUnmanned());

    // The AI's record follows its presence word; the links' record likewise.
    const size_t nAI = FindMarker(sBytes, "CAICinematic", false);
    const size_t nLinks = FindMarker(sBytes, "CAIInfo", false);
    ASSERT_NE(nAI, std::string::npos);
    ASSERT_NE(nLinks, std::string::npos);
    struct SCase
    {
        const char* pszName;
        size_t nOffset;
        int32_t nValue;
    } const aCases[] = {
        {"AI presence 2", nAI - 4, 2},
        {"AI presence of pointer bits", nAI - 4, 0x12345670},
        {"AI links presence -1", nLinks - 4, -1},
        // The gear count sits after the marker, two flags (5 bytes), the places (164 bytes) and
        // 27 four-byte values.
        {"gear count beyond any brain", nAI + 4 + 5 + 164 + 4 * 27, 0x00FFFFFF},
        {"negative gear count", nAI + 4 + 5 + 164 + 4 * 27, -3},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        std::string s = sBytes;
        PutInt(s, c.nOffset, c.nValue);
        const std::string sPath = m_Saves / "damaged.sav";
        WriteBytes(sPath, s);
        EXPECT_FALSE(Load(sPath));
        EXPECT_EQ(EntityCount(), nObjects);
    }
}

// A loaded game names its next things as the saved game went on to: the id counter comes back as
// it stood at the save, not just past the highest id still alive. A file that ends at "CApp2", as
// older saves do, still loads, its counter then past the highest loaded id.
TEST_F(AppSavedGames, TheThingIdCounterComesBackAndAnOlderFileWithoutItLoads)
{
    StartScene();
    // Ids handed out and never used, as by things that came and went: the counter stands above
    // every live id.
    for (int i = 0; i < 25; ++i)
        m_pApp->m_pThingRegistry->NewId();
    const uint32_t dwNextId = m_pApp->m_pThingRegistry->GetNextId();
    const std::string sSaved = m_Saves / "counter.sav";
    ASSERT_TRUE(Save(sSaved));
    EXPECT_EQ(m_pApp->m_pThingRegistry->NewId(), dwNextId);

    ASSERT_TRUE(Load(sSaved));
    EXPECT_EQ(m_pApp->m_pThingRegistry->GetNextId(), dwNextId);
    EXPECT_EQ(m_pApp->m_pThingRegistry->NewId(), dwNextId);

    const std::string sBytes = ReadBytes(sSaved);
    const size_t nApp2 = FindMarker(sBytes, "CApp2", false);
    ASSERT_NE(nApp2, std::string::npos);
    // Without the navigation map that follows the counter, the map is built from the buildings.
    const std::string sOlder = m_Saves / "older.sav";
    WriteBytes(sOlder, sBytes.substr(0, nApp2 + 16));
    ASSERT_TRUE(Load(sOlder));
    EXPECT_EQ(m_pApp->m_pThingRegistry->GetNextId(), dwNextId);
    EXPECT_NE(BoundUnit(), nullptr);
    WriteBytes(sOlder, sBytes.substr(0, nApp2 + 4));
    ASSERT_TRUE(Load(sOlder));
    EXPECT_LT(m_pApp->m_pThingRegistry->GetNextId(), dwNextId);
    EXPECT_NE(BoundUnit(), nullptr);
}

// A saved game is a file people exchange: each damage is refused, and the running game stays as
// it was and goes on.
TEST_F(AppSavedGames, ADamagedFileIsRefusedAndTheRunningGameStays)
{
    StartScene();
    const std::string sGood = m_Saves / "good.sav";
    ASSERT_TRUE(Save(sGood));
    const std::string sBytes = ReadBytes(sGood);
    const int32_t nObjects = EntityCount();

    struct SCase
    {
        const char* m_pszName;
        std::string m_sBytes;
    };
    std::vector<SCase> aCases;
    aCases.push_back({"truncated", sBytes.substr(0, sBytes.size() / 2)});
    aCases.push_back({"truncated at the end", sBytes.substr(0, sBytes.size() - 2)});
    std::string s = sBytes;
    PutInt(s, 4, 0x12345678);
    aCases.push_back({"wrong CApp1", s});
    // The file closes with "CApp2", the thing id counter between its two markers and the
    // navigation map between its two.
    const size_t nApp2 = FindMarker(sBytes, "CApp2", false);
    ASSERT_NE(nApp2, std::string::npos);
    s = sBytes;
    PutInt(s, nApp2, 0x12345678);
    aCases.push_back({"wrong CApp2", s});
    s = sBytes;
    PutInt(s, nApp2 + 4, 0x12345678);
    aCases.push_back({"wrong id counter marker", s});
    s = sBytes;
    PutInt(s, nApp2 + 8, 0);
    aCases.push_back({"id counter 0", s});
    s = sBytes;
    PutInt(s, nApp2 + 8, int32_t(CThingRegistry::ID_COUNTER_MASK + 2));
    aCases.push_back({"id counter past the ids' 28 bits", s});
    s = sBytes;
    PutInt(s, nApp2 + 12, 0x12345678);
    aCases.push_back({"wrong id counter end marker", s});
    const size_t nNavigation = nApp2 + 16;
    s = sBytes;
    PutInt(s, nNavigation, 0x12345678);
    aCases.push_back({"wrong navigation marker", s});
    s = sBytes;
    PutInt(s, nNavigation + 4, 0x7FFFFFFF);
    aCases.push_back({"more navigation maps than the file holds", s});
    int32_t nMaps = 0;
    std::memcpy(&nMaps, sBytes.data() + nNavigation + 4, 4);
    ASSERT_GT(nMaps, 0);
    const size_t nFirstNode = nNavigation + 12 + 16 * size_t(nMaps);
    s = sBytes;
    PutInt(s, nFirstNode, nMaps);
    aCases.push_back({"a navigation node of no map", s});
    s = sBytes;
    PutInt(s, s.size() - 4, 0x12345678);
    aCases.push_back({"wrong navigation end marker", s});
    s = sBytes;
    PutInt(s, OBJECT_COUNT_OFFSET + 4, 5);
    aCases.push_back({"unknown class id", s});
    s = sBytes;
    PutInt(s, OBJECT_COUNT_OFFSET + 4, SavedGame::ciFIRE);
    aCases.push_back({"a class this program cannot make", s});
    s = sBytes;
    PutInt(s, OBJECT_COUNT_OFFSET, -1);
    aCases.push_back({"negative count", s});
    s = sBytes;
    PutInt(s, OBJECT_COUNT_OFFSET, 0x7FFFFFFF);
    aCases.push_back({"huge count", s});
    s = sBytes;
    const size_t nCameraEnd = FindMarker(s, "CCameraEnd", false);
    ASSERT_NE(nCameraEnd, std::string::npos);
    PutInt(s, nCameraEnd - 4, nObjects + 7);
    aCases.push_back({"reference out of range", s});
    s = sBytes;
    PutInt(s, nCameraEnd - 4, -2);
    aCases.push_back({"negative reference", s});
    s = sBytes;
    const size_t nSkyEnd = FindMarker(s, "CSkyEnd", false);
    ASSERT_NE(nSkyEnd, std::string::npos);
    PutInt(s, nSkyEnd, 0);
    aCases.push_back({"failing world section", s});
    s = sBytes;
    const size_t nLastModel = FindMarker(s, "CModel1", true);
    ASSERT_NE(nLastModel, std::string::npos);
    PutInt(s, nLastModel, 0);
    aCases.push_back({"failing object record", s});
    aCases.push_back({"empty", std::string()});
    // A build before the entities' script group numbers wrote records one field short.
    const std::string sEarlier = [&]
    {
        std::string t = sBytes;
        PutInt(t, 0, SavedGame::VERSION & ~SavedGame::VERSION_SCRIPT_GROUPS);
        return t;
    }();
    aCases.push_back({"written by an earlier version", sEarlier});

    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszName);
        const std::string sPath = m_Saves / "damaged.sav";
        WriteBytes(sPath, c.m_sBytes);
        CEntity* pUnit = BoundUnit();
        ASSERT_NE(pUnit, nullptr);
        const uint32_t dwId = pUnit->m_dwId;
        const double dGameTime = m_pApp->GetState()->GetGameTime();

        EXPECT_FALSE(Load(sPath));
        EXPECT_FALSE(m_pApp->m_bLoadingSavedGame);
        EXPECT_TRUE(m_pApp->m_pWorld->IsLoaded());
        EXPECT_EQ(EntityCount(), nObjects);
        EXPECT_EQ(BoundUnit(), pUnit);
        EXPECT_EQ(m_pApp->m_pThingRegistry->FindEntity(dwId), pUnit);
        EXPECT_EQ(m_pApp->GetState()->GetGameTime(), dGameTime);
        Frames(2);
        EXPECT_EQ(EntityCount(), nObjects);
    }
    // The earlier version's refusal names its cause.
    WriteBytes(m_Saves / "damaged.sav", sEarlier);
    EXPECT_FALSE(Load(m_Saves / "damaged.sav"));
    const std::u16string strNotice = m_pApp->m_pD3DWrapper->m_strNotice;
    EXPECT_NE(strNotice.find(u"written by an earlier version of the game"), std::u16string::npos);
    // A path written as the data paths are is shown as the system writes it.
    EXPECT_FALSE(m_pApp->SaveLoadGame("Saves\\NoSuchGame.sav", false));
    const std::u16string strMissing = m_pApp->m_pD3DWrapper->m_strNotice;
    EXPECT_NE(strMissing.find(u"Saves/NoSuchGame.sav"), std::u16string::npos);
    EXPECT_EQ(strMissing.find(u'\\'), std::u16string::npos);
    // And the good file still loads.
    EXPECT_TRUE(Load(sGood));
    EXPECT_EQ(EntityCount(), nObjects);
}

namespace
{
// The offset of the world section's list of player grids: a "SaveLoad" section (marker, capacity,
// step, size, presence) holding these keys; npos when absent.
size_t FindPlayerGridList(const std::string& sBytes, const std::vector<int32_t>& aKeys)
{
    const uint32_t dwMarker = SectionMarker("SaveLoad");
    const std::string sMarker(reinterpret_cast<const char*>(&dwMarker), 4);
    std::string sHead(8, '\0');
    const int32_t anHead[2] = {static_cast<int32_t>(aKeys.size()), 1};
    std::memcpy(sHead.data(), anHead, 8);
    const std::string sKeys(reinterpret_cast<const char*>(aKeys.data()), 4 * aKeys.size());
    for (size_t n = sBytes.find(sMarker); n != std::string::npos; n = sBytes.find(sMarker, n + 1))
        if (sBytes.compare(n + 12, 8, sHead) == 0 && sBytes.compare(n + 20, sKeys.size(), sKeys) == 0)
            return n;
    return std::string::npos;
}
} // namespace

// A world section whose list of player grids is refused, after the file's terrain was read and
// the world's containers made, leaves the running game as it was, and it goes on.
TEST_F(AppSavedGames, ARefusedPlayerGridListLeavesTheRunningGame)
{
    StartScene();
    CWorld& world = *m_pApp->m_pWorld;
    world.GetThingGrid(5, true);
    world.GetThingGrid(2, true);
    const std::vector<int32_t> aKeys = PlayerGridKeys(world);
    const std::string sGood = m_Saves / "good.sav";
    ASSERT_TRUE(Save(sGood));
    const std::string sBytes = ReadBytes(sGood);
    const size_t nList = FindPlayerGridList(sBytes, aKeys);
    ASSERT_NE(nList, std::string::npos);
    int32_t nCapacity = 0;
    std::memcpy(&nCapacity, sBytes.data() + nList + 4, 4);
    const int nObjects = EntityCount();

    struct SCase
    {
        const char* m_pszName;
        size_t m_nOffset;
        int32_t m_nValue;
    };
    const SCase aCases[] = {
        {"a size over the capacity", nList + 12, nCapacity + 1},
        {"the main grid's key", nList + 20, GRID_KEY_MAIN},
        {"the mobile grid's key", nList + 20, GRID_KEY_MOBILE},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszName);
        std::string s = sBytes;
        PutInt(s, c.m_nOffset, c.m_nValue);
        const std::string sPath = m_Saves / "damaged.sav";
        WriteBytes(sPath, s);
        CEntity* pUnit = BoundUnit();
        EXPECT_FALSE(Load(sPath));
        EXPECT_TRUE(world.IsLoaded());
        EXPECT_EQ(EntityCount(), nObjects);
        EXPECT_EQ(BoundUnit(), pUnit);
        EXPECT_EQ(PlayerGridKeys(world), aKeys);
        const std::string sAfter = m_Saves / "after.sav";
        ASSERT_TRUE(Save(sAfter));
        EXPECT_EQ(FirstDifference(ReadBytes(sAfter), sBytes), -1);
    }
    Frames(2);
    EXPECT_EQ(EntityCount(), nObjects);

    // A refused list of another capacity (a game with more players) leaves the same bytes too.
    for (int nKey = 10; nKey < 25; ++nKey)
        world.GetThingGrid(nKey, true);
    const std::string sMore = m_Saves / "more.sav";
    ASSERT_TRUE(Save(sMore));
    std::string sMoreBytes = ReadBytes(sMore);
    const size_t nMoreList = FindPlayerGridList(sMoreBytes, PlayerGridKeys(world));
    ASSERT_NE(nMoreList, std::string::npos);
    PutInt(sMoreBytes, nMoreList + 20, GRID_KEY_MAIN);
    WriteBytes(sMore, sMoreBytes);
    ASSERT_TRUE(Load(sGood));
    const std::string sReloaded = m_Saves / "reloaded.sav";
    ASSERT_TRUE(Save(sReloaded));
    const std::string sReloadedBytes = ReadBytes(sReloaded);
    EXPECT_FALSE(Load(sMore));
    const std::string sAfter = m_Saves / "after.sav";
    ASSERT_TRUE(Save(sAfter));
    EXPECT_EQ(FirstDifference(ReadBytes(sAfter), sReloadedBytes), -1);
}

namespace
{
// The skirmish area, both computer players' towns with their generals leading.
class SkirmishSavedGames : public CWholeRunFixture
{
protected:
    void SetUp() override
    {
        CWholeRunFixture::SetUp();
        m_Settings.SetString("Debug/StartArea", "CastelonSkirmish");
    }
};
} // namespace

// A skirmish saved with a fallen worker lying among the corpses, its file damaged at the first
// general's marker: the load is refused after it has read the corpses, the water and the computer
// players' first lists. The running game, saved later than the file, writes the same bytes as
// before the load, and its corpses go on ageing by its own clock.
TEST_F(SkirmishSavedGames, ARefusedComputerPlayersSectionLeavesTheRunningGame)
{
    ASSERT_TRUE(Start());
    Run(30);
    CWorld& world = *m_pApp->m_pWorld;
    ASSERT_NE(world.m_pAIRivalManager, nullptr);
    ASSERT_NE(world.m_pGrimReaper, nullptr);
    CAIGeneral* pGeneral = world.m_pAIRivalManager->GetGeneral(1);
    ASSERT_NE(pGeneral, nullptr);
    ASSERT_GT(pGeneral->GetClassEntities(ucWORKER).GetSize(), 0);
    CEntity* pFallen = pGeneral->GetClassEntities(ucWORKER).GetAt(0);
    pFallen->AddRef();
    pFallen->Kill(true);
    // The body joins the corpses when its fall has played.
    for (int i = 0; i < 100 && !world.m_pGrimReaper->Holds(pFallen); ++i)
        Run(1);
    ASSERT_TRUE(world.m_pGrimReaper->Holds(pFallen));

    const std::string sDamaged = m_Saves / "damaged.sav";
    ASSERT_TRUE(Save(sDamaged));
    std::string sBytes = ReadBytes(sDamaged);
    const size_t nRivals = FindMarker(sBytes, "CAIRivalManager", false);
    ASSERT_NE(nRivals, std::string::npos);
    const uint32_t dwGeneral = SectionMarker("CAIGeneral");
    const size_t nGeneral = sBytes.find(std::string(reinterpret_cast<const char*>(&dwGeneral), 4), nRivals);
    ASSERT_NE(nGeneral, std::string::npos);
    PutInt(sBytes, nGeneral, 0);
    WriteBytes(sDamaged, sBytes);

    Run(20);
    const double dAgeBeforeFrame = world.m_pGrimReaper->GetAge(pFallen);
    Run(1);
    const double dFrameStep = world.m_pGrimReaper->GetAge(pFallen) - dAgeBeforeFrame;
    ASSERT_GT(dFrameStep, 0.0);
    const std::string sBefore = m_Saves / "before.sav";
    ASSERT_TRUE(Save(sBefore));
    const int nCorpses = world.m_pGrimReaper->GetCount();
    const double dAge = world.m_pGrimReaper->GetAge(pFallen);
    EXPECT_FALSE(Load(sDamaged));
    EXPECT_EQ(world.m_pGrimReaper->GetCount(), nCorpses);
    EXPECT_EQ(world.m_pGrimReaper->GetAge(pFallen), dAge);
    const std::string sAfter = m_Saves / "after.sav";
    ASSERT_TRUE(Save(sAfter));
    EXPECT_EQ(FirstDifference(ReadBytes(sAfter), ReadBytes(sBefore)), -1);

    Run(1);
    EXPECT_DOUBLE_EQ(world.m_pGrimReaper->GetAge(pFallen), dAge + dFrameStep);
    pFallen->Release();
}

// The model records of a saved game bring the run-time animation events of their templates, which
// every unit of the type shares. A worker record cut right after an event list the running game
// lacks is refused and leaves the running workers' events as they were; an accepted load's events
// take the place of the game it ends.
TEST_F(AppSavedGames, ModelEventsOfALoadReachTheTemplatesOnlyWhenItIsAccepted)
{
    StartScene();
    CEntity* pWorker = SpawnEntityByName("Aldor_Worker", 1, CEntity::OnGround(CVector3(70.0f, 60.0f, 0.0f)),
                                         CMatrix3(), false, false, false, false, false);
    ASSERT_NE(pWorker, nullptr);
    ASSERT_NE(pWorker->GetCurrentModel(), nullptr);
    CModelTemplate* pTemplate = pWorker->GetCurrentModel()->GetTemplate();
    const uint32_t nAnimation = pTemplate->GetSlot(0).m_nId;
    const int nEvents = pTemplate->GetSlot(0).m_aEvents.GetSize();
    const std::string sGood = m_Saves / "good.sav";
    ASSERT_TRUE(Save(sGood));
    const std::string sBytes = ReadBytes(sGood);

    // The worker's model record follows its template's key: "CModel1", five words, the colours
    // (37 bytes), the slot count, then slot 0's marker, record, fades, transition and events.
    const size_t nKey = sBytes.find(pTemplate->GetKey().GetString());
    ASSERT_NE(nKey, std::string::npos);
    const uint32_t dwModel = SectionMarker("CModel1");
    const size_t nModel = sBytes.find(std::string(reinterpret_cast<const char*>(&dwModel), 4), nKey);
    ASSERT_NE(nModel, std::string::npos);
    const size_t nRecord = nModel + 4 + 20 + 37 + 4 + 4;
    int32_t nTransition = 0;
    std::memcpy(&nTransition, sBytes.data() + nRecord + 32, 4);
    const size_t nEventCount = nRecord + 64 + 8 + (nTransition != 0 ? 28 : 0);
    int32_t nSavedEvents = -1;
    std::memcpy(&nSavedEvents, sBytes.data() + nEventCount, 4);
    ASSERT_GE(nSavedEvents, 0);
    ASSERT_LE(nSavedEvents, nEvents);

    // One event more than the running template has, and the file ends there.
    std::string sCut = sBytes.substr(0, nEventCount + 4 + 8 * size_t(nSavedEvents));
    PutInt(sCut, nEventCount, nSavedEvents + 1);
    const int32_t anEvent[2] = {3, 0};
    const float fTime = 0.123f;
    sCut.append(reinterpret_cast<const char*>(anEvent), 4);
    sCut.append(reinterpret_cast<const char*>(&fTime), 4);
    const std::string sCutPath = m_Saves / "cut.sav";
    WriteBytes(sCutPath, sCut);
    EXPECT_FALSE(Load(sCutPath));
    EXPECT_EQ(pTemplate->GetSlot(0).m_aEvents.GetSize(), nEvents);
    const std::string sAfter = m_Saves / "after.sav";
    ASSERT_TRUE(Save(sAfter));
    EXPECT_EQ(FirstDifference(ReadBytes(sAfter), sBytes), -1);

    // The running game adds an event the file does not have; the file read back has its own.
    ASSERT_TRUE(pTemplate->AddAnimationEvent(3, nAnimation, 2.0f * fTime));
    ASSERT_TRUE(Load(sGood));
    ASSERT_TRUE(Save(sAfter));
    EXPECT_EQ(FirstDifference(ReadBytes(sAfter), sBytes), -1);
}

namespace
{
// What a failed load must leave as it was besides the world's things: the lights with the test
// lights' places, the sky's fields and the time of day, the lightmap stage shown, the running
// morphs, the wrapper's view, fog and projection, and the water's bodies.
struct SRunningGame
{
    int m_nLights = 0;
    std::vector<CVector3> m_aTestLights;
    CSky::SSavedFields m_Sky{};
    double m_dDayTime = 0.0;
    int32_t m_anLightmapStage[3] = {};
    double m_dBlendRemaining = 0.0;
    int32_t m_anLandscapeStages[2] = {};
    int32_t m_anMorphs[4] = {};
    D3DWrapper::SSavedView m_View{};
    std::vector<const CWater*> m_apWater;
    CFireManager::SSavedFields m_Fires{};

    explicit SRunningGame(CApp& app)
    {
        const CWorld& world = *app.m_pWorld;
        m_nLights = world.m_pLightManager->GetLightCount();
        for (int i = 0; i < world.m_pLightManager->GetTestLightCount(); ++i)
            m_aTestLights.push_back(world.m_pLightManager->GetTestLight(i)->m_vPosition);
        m_Sky = world.m_pSky->TakeSavedFields();
        m_dDayTime = app.GetState()->m_dDayTime;
        m_anLightmapStage[0] = g_LightmapsStorage.GetCurrentStage();
        m_anLightmapStage[1] = g_LightmapsStorage.GetBlendTarget();
        m_anLightmapStage[2] = g_LightmapsStorage.GetStageCount();
        m_dBlendRemaining = g_LightmapsStorage.GetBlendRemaining();
        const CLandscape& landscape = *world.m_pLandscape;
        m_anLandscapeStages[0] = landscape.m_nStageA;
        m_anLandscapeStages[1] = landscape.m_nStageB;
        m_anMorphs[0] = landscape.m_pMorphManager->GetCount();
        m_anMorphs[1] = landscape.m_pBitmapMorphManager->GetCount();
        m_anMorphs[2] = landscape.m_pMorphScheduler->GetPlaying() != nullptr ? 1 : 0;
        m_anMorphs[3] = landscape.m_pMorphScheduler->GetPendingCount();
        m_View = app.m_pD3DWrapper->TakeSavedView();
        for (int i = 0; i < world.m_pNeptune->GetBodyCount(); ++i)
            m_apWater.push_back(world.m_pNeptune->GetBody(i));
        m_Fires = world.m_pFireManager->TakeSavedFields();
    }

    void ExpectSame(const SRunningGame& o) const
    {
        EXPECT_EQ(m_nLights, o.m_nLights);
        EXPECT_EQ(m_aTestLights, o.m_aTestLights);
        EXPECT_EQ(m_Sky.m_fTilt, o.m_Sky.m_fTilt);
        EXPECT_EQ(std::memcmp(&m_Sky.m_mRotation, &o.m_Sky.m_mRotation, sizeof(CMatrix3)), 0);
        EXPECT_EQ(std::memcmp(&m_Sky.m_mRotationStepped, &o.m_Sky.m_mRotationStepped, sizeof(CMatrix3)), 0);
        EXPECT_EQ(m_Sky.m_dwSkyColor, o.m_Sky.m_dwSkyColor);
        EXPECT_EQ(std::vector<float>(m_Sky.m_afCloudOffsets, m_Sky.m_afCloudOffsets + 4),
                  std::vector<float>(o.m_Sky.m_afCloudOffsets, o.m_Sky.m_afCloudOffsets + 4));
        EXPECT_EQ(m_Sky.m_fCloudAlpha, o.m_Sky.m_fCloudAlpha);
        EXPECT_EQ(m_Sky.m_dNextRainbowTime, o.m_Sky.m_dNextRainbowTime);
        EXPECT_EQ(m_dDayTime, o.m_dDayTime);
        EXPECT_EQ(std::vector<int32_t>(m_anLightmapStage, m_anLightmapStage + 3),
                  std::vector<int32_t>(o.m_anLightmapStage, o.m_anLightmapStage + 3));
        EXPECT_EQ(m_dBlendRemaining, o.m_dBlendRemaining);
        EXPECT_EQ(m_anLandscapeStages[0], o.m_anLandscapeStages[0]);
        EXPECT_EQ(m_anLandscapeStages[1], o.m_anLandscapeStages[1]);
        EXPECT_EQ(std::vector<int32_t>(m_anMorphs, m_anMorphs + 4),
                  std::vector<int32_t>(o.m_anMorphs, o.m_anMorphs + 4));
        EXPECT_EQ(m_View.m_vCameraPos, o.m_View.m_vCameraPos);
        EXPECT_EQ(m_View.m_dwFogColor, o.m_View.m_dwFogColor);
        EXPECT_EQ(m_View.m_fHorizontalFOV, o.m_View.m_fHorizontalFOV);
        EXPECT_EQ(std::memcmp(&m_View, &o.m_View, sizeof(m_View)), 0) << "the wrapper's view fields";
        EXPECT_EQ(m_apWater, o.m_apWater);
        EXPECT_EQ(std::memcmp(&m_Fires, &o.m_Fires, sizeof(m_Fires)), 0) << "the effects' load factors";
    }
};
} // namespace

// A load that fails after the file's world, sky and view were read leaves the running game's own:
// its test lights stay lit where they stood, the sky, the stage shown, the morphs part way, the
// view with the field of view the player chose, its water and the effects' load factors.
TEST_F(AppSavedGames, AFailedLoadLeavesLightsSkyMorphsAndTheViewAsTheyWere)
{
    StartScene();
    m_pApp->m_pConsole->Execute("Debug 1");
    m_pApp->m_pCamera->BindToThing(nullptr, false);
    m_pApp->m_pConsole->Execute("TeleportToPlace 412 377 90 35 45");
    Frames(1);
    m_pApp->m_pConsole->Execute("TestLight");
    m_pApp->m_pConsole->Execute("MorphSample");
    Frames(10);
    const std::string sGood = m_Saves / "good.sav";
    ASSERT_TRUE(Save(sGood));
    const std::string sBytes = ReadBytes(sGood);

    // The game goes on away from the save: the day, the clouds and the hill move, the camera goes
    // elsewhere with another field of view, and a second test light is lit.
    m_pApp->m_pConsole->Execute("TeleportToPlace 600 500 120 50 200");
    m_pApp->m_pConsole->Execute("FOV 70");
    m_pApp->m_pWorld->m_pFireManager->m_fDensityFactor = 0.75f;
    m_pApp->m_pWorld->m_pFireManager->m_fSimplify = 0.5f;
    Frames(1);
    m_pApp->m_pConsole->Execute("TestLight");
    Frames(200);
    ASSERT_EQ(m_pApp->m_pWorld->m_pLightManager->GetTestLightCount(), 2);
    ASSERT_GT(m_pApp->m_pWorld->m_pNeptune->GetBodyCount(), 0); // the area's lake
    ASSERT_GT(m_pApp->m_pWorld->m_pLandscape->m_pMorphManager->GetCount() +
                  m_pApp->m_pWorld->m_pLandscape->m_pBitmapMorphManager->GetCount(),
              0);

    const size_t nOverhead = FindMarker(sBytes, "COverheadStart1", false);
    const size_t nLastModel = FindMarker(sBytes, "CModel1", true);
    ASSERT_NE(nOverhead, std::string::npos);
    ASSERT_NE(nLastModel, std::string::npos);
    std::string sBadRecord = sBytes;
    PutInt(sBadRecord, nLastModel, 0);
    const struct
    {
        const char* m_pszName;
        std::string m_sBytes;
    } aCases[] = {{"cut after the world section", sBytes.substr(0, nOverhead)},
                  {"a damaged object record", sBadRecord}};
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.m_pszName);
        const SRunningGame before(*m_pApp);
        const std::string sPath = m_Saves / "damaged.sav";
        WriteBytes(sPath, c.m_sBytes);
        EXPECT_FALSE(Load(sPath));
        SRunningGame(*m_pApp).ExpectSame(before);
        Frames(2);
        EXPECT_EQ(m_pApp->m_pWorld->m_pLightManager->GetTestLightCount(), 2);
    }
}

// Quick saves rotate through three files; the older ones move only once the new one is whole, so
// a save that fails half way (a full disk) leaves all three as they were.
TEST_F(AppSavedGames, RotatingSavesMoveOnlyAfterAWholeFile)
{
    StartScene();
    const std::string sGame = Platform::GetWorkingFolder();
    ASSERT_TRUE(Platform::SetWorkingFolder(m_Saves.Path()));
    for (int i = 1; i <= 3; ++i)
        m_Saves.Write("Saves/quick" + std::to_string(i) + ".sav", "old " + std::to_string(i));
    const std::string sFirst = SavedGame::RotatingName("quick", 1);

    // A full disk: the temporary file is the device that refuses every write.
    ASSERT_EQ(symlink("/dev/full", (m_Saves / "Saves/quick1.sav.tmp").c_str()), 0);
    m_pApp->m_strPendingRotation = "quick";
    EXPECT_FALSE(Save(sFirst));
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(ReadBytes(m_Saves / ("Saves/quick" + std::to_string(i) + ".sav")),
                  "old " + std::to_string(i));
    EXPECT_FALSE(std::filesystem::is_symlink(m_Saves / "Saves/quick1.sav.tmp"));

    m_pApp->m_strPendingRotation = "quick";
    EXPECT_TRUE(Save(sFirst));
    EXPECT_EQ(ReadBytes(m_Saves / "Saves/quick3.sav"), "old 2");
    EXPECT_EQ(ReadBytes(m_Saves / "Saves/quick2.sav"), "old 1");
    EXPECT_GT(ReadBytes(m_Saves / "Saves/quick1.sav").size(), OBJECT_COUNT_OFFSET);
    EXPECT_FALSE(std::filesystem::exists(m_Saves / "Saves/quick3.sav.old"));
    EXPECT_STREQ(m_pApp->GetLatestSaveName().GetString(), "Saves\\quick1.sav");
    ASSERT_TRUE(Platform::SetWorkingFolder(sGame));
}

// The quick save is written five frames after its key with the game stopped, the quick load reads
// it back, and the newest save (what a script's box loads on its Yes) is the file written last.
TEST_F(AppSavedGames, QuickSaveQuickLoadAndNewestSave)
{
    StartScene();
    const std::string sBase = Platform::WideToNarrow(GetLocalizedText("Savegame_Filename_Quicksave"));
    const std::string sFile = "Saves/" + sBase + "1.sav";
    Platform::DeleteFile(sFile);

    // The key's own frame is the first of the countdown.
    PressKey(Platform::VK_F1 + 5);
    EXPECT_EQ(m_pApp->m_nQuickSaveCountdown, CApp::QUICK_SAVE_FRAMES - 1);
    Frames(CApp::QUICK_SAVE_FRAMES - 2);
    EXPECT_FALSE(Platform::FileExists(sFile));
    Frames(1);
    EXPECT_TRUE(Platform::FileExists(sFile));
    const CVector3 vSaved = BoundUnit()->m_vOrigin;

    // The walker steps 0.15 forward at each of its walk's eight keys a second, but stands for two
    // keys' time where the pass wraps: a second on it is well clear of the save, however its
    // phase and pace fell.
    Frames(50);
    EXPECT_GT(BoundUnit()->m_vOrigin.x, vSaved.x + 0.75f);
    PressKey(Platform::VK_F1 + 8);
    Frames(1);
    ASSERT_NE(BoundUnit(), nullptr);
    // Back at the save, one step on at most.
    EXPECT_NEAR(BoundUnit()->m_vOrigin.x, vSaved.x, 0.2f);
    // The load took three seconds inside that frame: the next frame does not see them pass.
    s_nCounter += 3000000;
    Frames(1);
    EXPECT_DOUBLE_EQ(m_pApp->m_dFrameTime, 0.02);

    Frames(10);
    m_pApp->LoadLatestSave();
    EXPECT_STREQ(m_pApp->m_strPendingSaveFile.GetString(), ("Saves\\" + sBase + "1.sav").c_str());
    Frames(2);
    EXPECT_TRUE(m_pApp->m_strPendingSaveFile.IsEmpty());
    ASSERT_NE(BoundUnit(), nullptr);
    EXPECT_NEAR(BoundUnit()->m_vOrigin.x, vSaved.x, 0.2f);

    Platform::DeleteFile(sFile);
}

// The save and load screens ask from the menu: the save or load waits until the game state they
// asked for is entered, where the game's strategic map is in place (a load run in the menu state
// had none to put the loaded one into).
TEST_F(AppSavedGames, ASaveOrLoadAskedFromTheMenuRunsInTheGameState)
{
    StartScene();
    const std::string sFile = "Saves\\MenuAsked.sav";
    Platform::DeleteFile(sFile);
    m_pApp->ExitToMainMenu();
    Frames(2);
    ASSERT_EQ(m_pApp->m_pState, m_pApp->m_pMenuState);
    m_pApp->RequestSaveLoadGame(sFile.c_str(), true);
    m_pApp->RequestState(askGAME);
    Frames(2);
    EXPECT_EQ(m_pApp->m_pState, m_pApp->m_pGameState);
    ASSERT_TRUE(Platform::FileExists(sFile));
    ASSERT_NE(BoundUnit(), nullptr);
    const CVector3 vSaved = BoundUnit()->m_vOrigin;

    Frames(50);
    EXPECT_GT(BoundUnit()->m_vOrigin.x, vSaved.x + 0.75f);
    m_pApp->ExitToMainMenu();
    Frames(2);
    ASSERT_EQ(m_pApp->m_pState, m_pApp->m_pMenuState);
    m_pApp->RequestSaveLoadGame(sFile.c_str(), false);
    m_pApp->RequestState(askGAME);
    Frames(2);
    EXPECT_EQ(m_pApp->m_pState, m_pApp->m_pGameState);
    EXPECT_TRUE(m_pApp->m_strPendingSaveFile.IsEmpty());
    ASSERT_NE(BoundUnit(), nullptr);
    EXPECT_NEAR(BoundUnit()->m_vOrigin.x, vSaved.x, 0.2f);
    Platform::DeleteFile(sFile);
}

// A visit to the menu parks the world in its snapshot and gives the same world back, its test
// lights too.
TEST_F(AppSavedGames, AMenuRoundTripKeepsTheWorld)
{
    StartScene();
    CEntity* pUnit = BoundUnit();
    const int nEntities = EntityCount();
    // A test light stands where the camera looks; it comes back at its place.
    m_pApp->m_pConsole->Execute("Debug 1");
    m_pApp->m_pConsole->Execute("TestLight");
    const CLightManager& lights = *m_pApp->m_pWorld->m_pLightManager;
    ASSERT_EQ(lights.GetTestLightCount(), 1);
    const CVector3 vTestLight = lights.GetTestLight(0)->m_vPosition;
    const int nLights = lights.GetLightCount();
    m_pApp->RequestState(askMENU);
    Frames(2);
    EXPECT_FALSE(m_pApp->m_pWorld->IsLoaded());
    m_pApp->RequestState(askGAME);
    Frames(2);
    EXPECT_TRUE(m_pApp->m_pWorld->IsLoaded());
    EXPECT_EQ(EntityCount(), nEntities);
    EXPECT_EQ(BoundUnit(), pUnit);
    ASSERT_EQ(lights.GetTestLightCount(), 1);
    EXPECT_EQ(lights.GetTestLight(0)->m_vPosition, vTestLight);
    EXPECT_EQ(lights.GetLightCount(), nLights);
}

// The header preview for the menus, and the newest save of an empty folder.
TEST_F(AppSavedGames, HeaderPreviewChecksTheMagic)
{
    StartScene();
    const std::string sPath = m_Saves / "preview.sav";
    ASSERT_TRUE(Save(sPath));
    std::vector<uint8_t> aHeader(SavedGame::HEADER_SIZE);
    EXPECT_TRUE(m_pApp->ReadSaveGameHeader(sPath.c_str(), true, aHeader.data()));
    EXPECT_EQ(m_pApp->m_nLoadedVersion, SavedGame::VERSION);
    double dTime = -1.0;
    std::memcpy(&dTime, aHeader.data() + SavedGame::HEADER_GAME_TIME, sizeof(dTime));
    EXPECT_EQ(dTime, m_pApp->GetState()->GetGameTime());
    EXPECT_TRUE(m_pApp->ReadSaveGameHeader(sPath.c_str(), false, aHeader.data()));

    std::string sBytes = ReadBytes(sPath);
    PutInt(sBytes, 8, 0x20030927);
    WriteBytes(sPath, sBytes);
    EXPECT_FALSE(m_pApp->ReadSaveGameHeader(sPath.c_str(), false, aHeader.data()));

    const std::string sGame = Platform::GetWorkingFolder();
    ASSERT_TRUE(Platform::SetWorkingFolder(m_Saves.Path()));
    EXPECT_TRUE(m_pApp->GetLatestSaveName().IsEmpty());
    ASSERT_TRUE(Platform::SetWorkingFolder(sGame));
}

// The header's pictures are box-filtered from the screen: the large one first, then the small.
TEST(SavedGamePictures, BoxFilterOfAGradient)
{
    const int nWidth = 640, nHeight = 480;
    std::vector<uint8_t> aScreen(static_cast<size_t>(nWidth) * nHeight * 4);
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
        {
            uint8_t* p = &aScreen[(static_cast<size_t>(y) * nWidth + x) * 4];
            p[0] = static_cast<uint8_t>(x / 4); // blue follows the column
            p[1] = static_cast<uint8_t>(y / 4); // green the row
            p[2] = 77;
        }
    std::vector<uint8_t> aHeader(SavedGame::HEADER_SIZE, 0xCC);
    SavedGame::FillPictures(aHeader.data(), 22 /* X8R8G8B8 */, nWidth, nHeight, nWidth * 4, aScreen.data());
    // Large pixel (0, 0) covers columns 0..2 and rows 0..2 (both ends included).
    const uint8_t* pLarge = aHeader.data() + SavedGame::LARGE_PICTURE;
    EXPECT_EQ(pLarge[0], 0);
    EXPECT_EQ(pLarge[2], 77);
    EXPECT_EQ(pLarge[3], 255);
    // Large pixel (319, 239): columns 638..639, rows 478..479.
    const uint8_t* pLast = pLarge + (239 * 320 + 319) * 4;
    EXPECT_EQ(pLast[0], 159);
    EXPECT_EQ(pLast[1], 119);
    // Small pixel (1, 0): columns 10..20, rows 0..7; blue is the mean of 10/4 .. 20/4.
    const uint8_t* pSmall = aHeader.data() + SavedGame::SMALL_PICTURE + 4;
    EXPECT_EQ(pSmall[0], (2 + 2 + 3 + 3 + 3 + 3 + 4 + 4 + 4 + 4 + 5) / 11);
    // A format without a reading gives zeros.
    SavedGame::FillPictures(aHeader.data(), 50, nWidth, nHeight, nWidth * 4, aScreen.data());
    EXPECT_EQ(pLarge[2], 0);
    EXPECT_EQ(aHeader[SavedGame::HEADER_SIZE - 1], 0);
}

// A player's game saved while a mouse button is held and dragged, with groups stored: an army made
// under the pointer, taken with a rectangle, stored with Ctrl+1 and Ctrl+2 through the keyboard,
// then a selection drag (left) or an order drag (right) under way. The saved game loads, and saved
// again gives the same bytes.
TEST_F(AppSavedGames, SaveLoadSaveWithGroupsAndDuringADragIsByteIdentical)
{
    StartScene();
    LookDownAt(CVector3(512.0f, 512.0f, 0.0f));
    const int nW = int(m_pApp->m_pD3DWrapper->m_nWidth), nH = int(m_pApp->m_pD3DWrapper->m_nHeight);
    CAIInputManager& input = *GetInputManager(m_pApp->m_pWorld->m_pAIRivalManager);
    m_pApp->m_pWindow->SetCursorPos(nW / 2, nH * 3 / 4);
    Frames(2);
    m_pApp->m_pConsole->Execute("Debug 1");
    m_pApp->m_pConsole->Execute("SceneArmy");
    Frames(10);
    // The rectangle over the lower half, then the two groups.
    m_pApp->m_pWindow->SetCursorPos(4, nH / 2);
    ASSERT_TRUE(Platform::PushMouseButtonEvent(1, true, 4, nH / 2));
    Frames(4);
    m_pApp->m_pWindow->SetCursorPos(nW - 4, nH - 4);
    Frames(4);
    ASSERT_TRUE(Platform::PushMouseButtonEvent(1, false, nW - 4, nH - 4));
    Frames(4);
    ASSERT_GE(input.m_Selection.GetSize(), 5) << "the rectangle took the army";
    for (uint32_t nKey : {uint32_t('1'), uint32_t('2')})
    {
        ASSERT_TRUE(Platform::PushVirtualKeyEvent(Platform::VK_CONTROL, true));
        ASSERT_GT(PumpedInput::PushKey(nKey), 0);
        ASSERT_TRUE(Platform::PushVirtualKeyEvent(Platform::VK_CONTROL, false));
        Frames(6);
    }
    int nGrouped = 0;
    for (const CEntityVector& group : input.m_aGroups)
        nGrouped += group.GetSize();
    ASSERT_GE(nGrouped, 2 * input.m_Selection.GetSize()) << "both groups hold the selection";

    struct SCase
    {
        const char* m_pszDrag;
        int m_nButton;
    };
    const SCase aCases[] = {{"selection drag", 1}, {"order drag", 3}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszDrag);
        m_pApp->m_pWindow->SetCursorPos(nW / 3, nH * 2 / 3);
        ASSERT_TRUE(Platform::PushMouseButtonEvent(c.m_nButton, true, nW / 3, nH * 2 / 3));
        Frames(4);
        m_pApp->m_pWindow->SetCursorPos(nW * 2 / 3, nH * 2 / 3 + 20);
        Frames(4);
        const std::string sFirst = m_Saves / "drag-first.sav", sSecond = m_Saves / "drag-second.sav";
        ASSERT_TRUE(Save(sFirst));
        ASSERT_TRUE(Load(sFirst));
        ASSERT_TRUE(Save(sSecond));
        EXPECT_TRUE(ReadBytes(sFirst) == ReadBytes(sSecond));
        // The load made the world's command input anew.
        int nGroupedAfter = 0;
        for (const CEntityVector& group : GetInputManager(m_pApp->m_pWorld->m_pAIRivalManager)->m_aGroups)
            nGroupedAfter += group.GetSize();
        EXPECT_EQ(nGroupedAfter, nGrouped);
        ASSERT_TRUE(Platform::PushMouseButtonEvent(c.m_nButton, false, nW * 2 / 3, nH * 2 / 3 + 20));
        Frames(6);
    }
}

// A placement under way is saved with its previews and markers, and the loaded game goes on with it:
// a house following the cursor, and a wall line held mid-drag, whose release after the load raises
// the line. The scripts' section puts back the saved scene flag after the command input's section;
// that must not end the loaded placement.
TEST_F(AppSavedGames, SaveLoadSaveWithAHousePreviewOrAWallMidDragIsByteIdentical)
{
    StartScene();
    const CVector3 vSpot(512.0f, 512.0f, 0.0f);
    LookDownAt(vSpot);
    const int nW = int(m_pApp->m_pD3DWrapper->m_nWidth), nH = int(m_pApp->m_pD3DWrapper->m_nHeight);
    for (const char* pszLine : {"Debug 1", "QuickBuild 1", "AllUpgrades 0", "AddAllResources 500"})
        m_pApp->m_pConsole->Execute(pszLine);
    std::vector<CEntity*> aWorkers;
    for (int i = 0; i < 3; ++i)
    {
        m_pApp->m_pWindow->SetCursorPos(nW / 2 - 40 + 40 * i, nH * 3 / 4);
        Frames(2);
        CThing* pThing = m_pApp->m_pWorld->CreateEntityAtCursor("Aldor_Worker 0");
        ASSERT_NE(pThing, nullptr);
        aWorkers.push_back(static_cast<CEntity*>(pThing));
    }
    // The sample area's player is of the Aldor: a wall line is placed without more ado.
    Frames(4);

    struct SCase
    {
        const char* m_pszPlacement;
        const char* m_pszType;
        bool m_bDrag;
    };
    const SCase aCases[] = {{"house preview", "Aldor_House", false},
                            {"wall line mid-drag", "Aldor_Wall", true}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszPlacement);
        CAIInputManager& input = *GetInputManager(m_pApp->m_pWorld->m_pAIRivalManager);
        input.DeselectAll();
        for (CEntity* pWorker : aWorkers)
            input.Select(pWorker);
        m_pApp->m_pConsole->Execute((std::string("StartBuildingPlacement ") + c.m_pszType).c_str());
        ASSERT_NE(input.m_pBuildingPreview, nullptr);
        m_pApp->m_pWindow->SetCursorPos(nW / 2, nH / 2);
        Frames(4);
        if (c.m_bDrag)
        {
            ASSERT_TRUE(Platform::PushMouseButtonEvent(1, true, nW / 2, nH / 2));
            Frames(3);
            m_pApp->m_pWindow->SetCursorPos(nW / 2 + nW / 5, nH / 2 - nH / 5);
            Frames(4);
            ASSERT_GT(input.m_WallPiecePreviews.GetSize(), 0) << "the line is shown";
        }
        const std::string sFirst = m_Saves / "placement-first.sav",
                          sSecond = m_Saves / "placement-second.sav";
        ASSERT_TRUE(Save(sFirst));
        ASSERT_TRUE(Load(sFirst));
        ASSERT_TRUE(Save(sSecond));
        const std::string sBytes = ReadBytes(sFirst), sAgain = ReadBytes(sSecond);
        EXPECT_EQ(FirstDifference(sBytes, sAgain), -1);
        // The load made the world's command input anew, with the placement under way.
        CAIInputManager& loaded = *GetInputManager(m_pApp->m_pWorld->m_pAIRivalManager);
        ASSERT_NE(loaded.m_pBuildingPreview, nullptr);
        Frames(4);
        if (c.m_bDrag)
        {
            // The drag goes on where it was saved: the release raises the line.
            const uint32_t nNextId = m_pApp->m_pThingRegistry->GetNextId();
            ASSERT_TRUE(Platform::PushMouseButtonEvent(1, false, nW / 2 + nW / 5, nH / 2 - nH / 5));
            Frames(4);
            EXPECT_EQ(loaded.m_pBuildingPreview, nullptr);
            EXPECT_GT(m_pApp->m_pThingRegistry->GetNextId(), nNextId) << "the line's sites were made";
        }
        loaded.CancelPlacement();
        Frames(2);
        // The loaded units are new objects.
        aWorkers.clear();
        for (int i = 0; i < loaded.m_Selection.GetSize(); ++i)
            aWorkers.push_back(loaded.m_Selection.GetAt(i));
    }
}
