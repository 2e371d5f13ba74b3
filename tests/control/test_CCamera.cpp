// The game camera's state: its settings and console switches, the optical zoom, what it tells the
// mission scripts, the frozen script scene, and its section of a saved game with the checks a
// loaded section must pass.

#include "control/CCamera.h"
#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "core/ConsoleTestHost.h"
#include "core/CoreServices.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "support/DoorScope.h"
#include "support/FakeAppHost.h"
#include "support/FakeControlDoors.h"
#include "support/NullDevice.h"
#include "things/CThing.h"
#include "things/WorldLinks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{

// A thing the camera can follow; the saved game names it by its place in a list.
class CFollowedThing : public CThing
{
public:
    void Update(float, float) override {}
    void Render() override {}
};

// Tallies of what the fake camera host is told. They are global because the callbacks set in SetUp
// capture nothing. SetUp zeroes them, and the tests that count over several cases zero them again
// before each one.
struct SCounts
{
    int m_nRotated = 0, m_nShifted = 0, m_nZoomed = 0;
};
SCounts g_Counts;
// The clock that CLinks hands to the code under test. A test moves time or the game speed by
// writing here before it calls the camera.
SWorldClock g_Clock;
// The list holds plain pointers and adds no reference, so a test that puts a thing here has to
// keep its own count on it for as long as the list is used.
std::vector<CRefCounted*> g_aSavedObjects;

// A reference is the object's place in g_aSavedObjects, -1 for none.
bool SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave)
{
    // Stays -1 unless the search finds the object, so a null pointer is written as -1 and reads
    // back as null.
    int32_t nIndex = -1;
    if (bSave)
    {
        for (size_t i = 0; i < g_aSavedObjects.size(); ++i)
            if (g_aSavedObjects[i] == pObject)
                nIndex = static_cast<int32_t>(i);
        // An object that is not in the list has no place to write. Failing here keeps it from
        // being stored as -1, which would load as no object at all.
        if (pObject != nullptr && nIndex < 0)
            return false;
        return file.SaveLoadInt(nIndex, true);
    }
    // The place comes from the file, so it is checked before it serves as an index. With one
    // object in the list, -1 and 0 pass while -2 and 1 are refused, and a refusal leaves pObject
    // as it was.
    if (!file.SaveLoadInt(nIndex, false) || nIndex < -1 ||
        nIndex >= static_cast<int32_t>(g_aSavedObjects.size()))
        return false;
    // The old value of pObject is overwritten without a release, so the caller must have let go of
    // it. The new object gets a count of its own on the next line, which the holder has to give
    // back.
    pObject = nIndex < 0 ? nullptr : g_aSavedObjects[static_cast<size_t>(nIndex)];
    AddRefTo(pObject);
    return true;
}

// Reads in binary mode so that no byte is translated on the way. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadBytes(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& sPath, const std::string& sBytes)
{
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete when the caller opens it. An older file of the same name is emptied first.
    std::ofstream(sPath, std::ios::binary).write(sBytes.data(), static_cast<std::streamsize>(sBytes.size()));
}

// Gives each test a wrapper on a null device, fake hosts and a config folder of its own, and
// publishes them through globals. The fakes are members, so they outlive the test body, and
// TearDown clears the globals before the members are destroyed.
class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The wrapper draws on a null device of its own, which it does not own.
        ASSERT_TRUE(Support::CreateNullDevice(800, 600, &m_pD3D, &m_pDevice));
        m_Wrapper.m_pDevice = m_pDevice;
        m_Wrapper.m_nWidth = 800;
        m_Wrapper.m_nHeight = 600;
        // 70 degrees is the base field of view that the zoom test divides and expects back: 35 at
        // zoom 2, and 70 again once the zoom is dropped.
        m_Wrapper.SetProjection(70.0f, -1.0f, 1000.0f, 2.0f);
        g_pD3DWrapper = &m_Wrapper;
        g_pAppHost = &m_Host;
        // The counts, the clock and the object list live outside the fixture and would carry their
        // contents from one test into the next.
        g_Counts = SCounts();
        g_Clock = SWorldClock();
        g_aSavedObjects.clear();
        g_pWorldLinks = &m_Links;
        m_CameraHost.m_fnOnCameraRotated = [] { ++g_Counts.m_nRotated; };
        m_CameraHost.m_fnOnCameraShifted = [] { ++g_Counts.m_nShifted; };
        m_CameraHost.m_fnOnCameraZoomed = [] { ++g_Counts.m_nZoomed; };
    }
    void TearDown() override
    {
        // The wrapper lives until the fixture is destroyed, so it has to drop the pointer before
        // the device is released.
        m_Wrapper.m_pDevice = nullptr;
        Support::ReleaseDevice(m_pD3D, m_pDevice);
        g_pD3DWrapper = nullptr;
        g_pAppHost = nullptr;
        // The settings test points g_pSettings and g_pConsole at locals of its body, which are
        // gone by now. Clearing them here keeps the next test from finding dead objects.
        g_pSettings = nullptr;
        g_pConsole = nullptr;
        g_pWorldLinks = nullptr;
    }

    // Writes the camera's section to a file and returns its bytes. The checks are EXPECT because a
    // gtest ASSERT returns without a value and does not compile in a function that returns a
    // string.
    std::string Save(CCamera& camera, const char* pszName)
    {
        const std::string sPath = m_Folder.Path() + "/" + pszName;
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        EXPECT_TRUE(camera.SaveLoad(file, true));
        // Closed before the file is read back, so that bytes still held in a buffer are not
        // missing from the result.
        EXPECT_TRUE(file.Close());
        return ReadBytes(sPath);
    }
    // Returns the camera's verdict instead of checking it, since the range test expects refusals.
    // Each call writes over the same load.sav.
    bool Load(CCamera& camera, const std::string& sBytes)
    {
        const std::string sPath = m_Folder.Path() + "/load.sav";
        WriteBytes(sPath, sBytes);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        return camera.SaveLoad(file, false);
    }

    // The order of declaration matters: m_Config takes the folder's path, so the folder has to be
    // built first. Members are destroyed in reverse, so the folder also outlives the guard.
    CTempFolder m_Folder;
    CEnvironmentGuard m_Config{"XDG_CONFIG_HOME", m_Folder.Path().c_str()};
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    D3DWrapper m_Wrapper;
    CFakeAppHost m_Host;
    CFakeCameraHost m_CameraHost;
    // Declared after the host whose address it takes, so the scope ends while that host still
    // exists.
    CDoorScope<ICameraHost> m_CameraHostScope{g_pCameraHost, &m_CameraHost};
    // The test's clock and saved objects.
    class CLinks final : public IWorldLinks
    {
    public:
        void ReadClock(SWorldClock& clock) override { clock = g_Clock; }
        bool SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave) override
        {
            // The leading :: picks the free function. Without it the name would find this member,
            // which would call itself without end.
            return ::SaveLoadRef(pObject, file, bSave);
        }
    } m_Links;
};

// A camera with something in every list: motions, points still to reach and points passed.
void FillLists(CCamera& camera)
{
    // The counts made here are relied on elsewhere: two motions, two points to reach and one point
    // passed. The range test works out its file offsets from them, so adding an item here moves
    // those offsets.
    SCameraMotion motion;
    motion.m_nKind = 5;
    motion.m_fValue = 0.25f;
    motion.m_fTarget = -1.5f;
    motion.m_fMaxSpeed = 3.0f;
    motion.m_bAngular = 1;
    camera.m_aMotions.Add(motion);
    // The same variable is used again, so the second motion carries the first one's values with a
    // new kind and flag. Kind 8 is accepted by the range test, where 9 is refused.
    motion.m_nKind = 8;
    motion.m_bRemoveOnlyAtZero = 1;
    camera.m_aMotions.Add(motion);
    SCameraPathPoint point;
    point.m_vPosition = CVector3(10.5f, -20.25f, 30.125f);
    point.m_fRate = 0.5f;
    camera.m_aPath.Add(point);
    // 1e-7 and 0.1 have no exact binary form, and 4000 is many orders of magnitude larger, so
    // values rounded on their way through the file would show up in the bit-for-bit comparison.
    point.m_vPosition = CVector3(1e-7f, 4000.0f, 0.1f);
    point.m_fPitch = 0.3f;
    point.m_fYaw = -2.9f;
    point.m_fShapeB = 0.75f;
    camera.m_aPath.Add(point);
    // The passed point repeats the second point's position and angles but has a rate of 3.0
    // against 0.5, so a load that mixed up the two lists would not go unnoticed.
    point.m_fRate = 3.0f;
    camera.m_aPathSource.Add(point);
}

} // namespace

// Two cameras run Init on the same settings. The first finds nothing stored and fills the store
// with defaults; the second finds the position, target, collision and mode that the test has
// changed in between.
TEST_F(CameraTest, SettingsAreReadOrWrittenBackAndTheSwitchesReachTheConsole)
{
    CSettings settings;
    ASSERT_TRUE(settings.Open("Software\\Tarvel\\Castelon"));
    CFakeConsoleHost consoleHost;
    CConsole console;
    console.Init(&settings, &consoleHost);
    g_pSettings = &settings;
    g_pConsole = &console;

    {
        // Nothing stored: the defaults, written back.
        CCamera camera;
        EXPECT_TRUE(camera.Init());
        EXPECT_EQ(camera.m_vEye, CVector3(623.0f, 1622.0f, 181.0f));
        // Row 0 of the basis is the view direction. Its dot product with the unit vector towards
        // the target is 1 when both point the same way, so this checks the direction and not the
        // distance.
        CVector3 vToTarget = CVector3(635.0f, 1486.0f, 165.0f) - camera.m_vEye;
        vToTarget.Normalize();
        EXPECT_NEAR(camera.m_mBasis.GetRow(0).Dot(vToTarget), 1.0f, 1e-6f);
        EXPECT_EQ(camera.m_nCameraMode, 0);
        const struct
        {
            const char* m_pszKey;
            uint8_t CCamera::*m_pMember;
            bool m_bDefault;
        } aSwitches[] = {
            {"Debug/Camera/DisplayPosition", &CCamera::m_bDrawPosition, false},
            {"Debug/Camera/DrawTrajectory", &CCamera::m_bDrawTrajectory, false},
            {"Debug/Camera/Collision", &CCamera::m_bCollision, true},
            {"Debug/Camera/HeightBoundaries", &CCamera::m_bHeightBoundaries, true},
            {"Debug/Camera/VisibleBoundaries", &CCamera::m_bVisibleBoundaries, true},
            {"Debug/Camera/Gravity", &CCamera::m_bGravity, false},
            {"Debug/Camera/AbsolutelyFree", &CCamera::m_bAbsolutelyFree, false},
            {"Debug/Camera/FreeBinding", &CCamera::m_bFreeBinding, false},
            {"Debug/Camera/FollowLandscapeHeight", &CCamera::m_bFollowLandscapeHeight, true},
        };
        for (const auto& s : aSwitches)
        {
            EXPECT_EQ(camera.*s.m_pMember != 0, s.m_bDefault) << s.m_pszKey;
            // The fallback passed in is the opposite of the default. If Init had not written the
            // key, the fallback would come back and the check would fail.
            EXPECT_EQ(settings.GetBool(s.m_pszKey, !s.m_bDefault), s.m_bDefault)
                << s.m_pszKey << " written back";
        }
        // The fallbacks 7 and, below, the zero vector differ from the expected values for the same
        // reason: a key that is absent cannot pass.
        EXPECT_EQ(settings.GetInt("Debug/Camera/Mode", 7), 0);
        EXPECT_EQ(settings.GetVector("Debug/Camera/Position", CVector3()), CVector3(623.0f, 1622.0f, 181.0f));
        EXPECT_EQ(settings.GetVector("Debug/Camera/Target", CVector3()), CVector3(635.0f, 1486.0f, 165.0f));

        // Each switch is a console variable bound to its member; only the visible boundaries are
        // listed outside the debug mode.
        const struct
        {
            const char* m_pszName;
            const void* m_pMember;
        } aVariables[] = {
            {"CameraCollision", &camera.m_bCollision},
            {"CameraHeightBoundaries", &camera.m_bHeightBoundaries},
            {"CameraVisibleBoundaries", &camera.m_bVisibleBoundaries},
            {"CameraGravity", &camera.m_bGravity},
            {"CameraAbsolutelyFree", &camera.m_bAbsolutelyFree},
            {"CameraFreeBinding", &camera.m_bFreeBinding},
            {"DrawCameraPosition", &camera.m_bDrawPosition},
            {"DrawCameraTrajectory", &camera.m_bDrawTrajectory},
            {"CameraFollowLandscapeHeight", &camera.m_bFollowLandscapeHeight},
            {"CameraMode", &camera.m_nCameraMode},
        };
        for (const auto& v : aVariables)
        {
            const SConsoleEntry* pEntry = console.FindEntry(v.m_pszName);
            ASSERT_NE(pEntry, nullptr) << v.m_pszName;
            EXPECT_EQ(pEntry->m_pBound, v.m_pMember) << v.m_pszName;
            EXPECT_EQ(pEntry->m_bPublic != 0, std::string(v.m_pszName) == "CameraVisibleBoundaries")
                << v.m_pszName;
        }
        // CameraMode is not a public entry, so the debug mode is switched on before the command is
        // tried.
        console.Execute("Debug 1");
        console.Execute("CameraMode 1");
        EXPECT_EQ(camera.m_nCameraMode, 1);
        // The entries point into this camera, which dies at the end of the block. They are removed
        // while it still exists, before the second camera's Init brings its own variables under
        // these names.
        for (const auto& v : aVariables)
            console.RemoveEntry(v.m_pszName);
    }

    // Stored values win.
    settings.SetString("Debug/Camera/Position", "10; 20; 30");
    // The target lies 20 further along y than the eye and is equal in x and z, so the expected
    // heading is a quarter turn, pi / 2 = 1.5707964, and the other angle is 0.
    settings.SetString("Debug/Camera/Target", "10; 40; 30");
    settings.SetBool("Debug/Camera/Collision", false);
    settings.SetInt("Debug/Camera/Mode", 1);
    CCamera camera;
    EXPECT_TRUE(camera.Init());
    EXPECT_EQ(camera.m_vEye, CVector3(10.0f, 20.0f, 30.0f));
    EXPECT_NEAR(camera.m_fAngleZ, 1.5707964f, 1e-6f);
    EXPECT_NEAR(camera.m_fAngleY, 0.0f, 1e-6f);
    EXPECT_EQ(camera.m_bCollision, 0);
    EXPECT_EQ(camera.m_nCameraMode, 1);
}

// A projection of 50 degrees, set on the wrapper directly, serves as a probe. If 50 is still there
// after SetZoom, the camera has not touched the projection.
TEST_F(CameraTest, OnlyAChangeOfZoomSetsTheProjectionAndAbsolutelyFreeTakesItBack)
{
    CCamera camera;
    EXPECT_FLOAT_EQ(camera.m_fBaseFieldOfView, 70.0f);
    // Someone else sets the projection: a zoom of 1 right after construction leaves it.
    m_Wrapper.SetProjection(50.0f, -1.0f, 1000.0f, 2.0f);
    camera.SetZoom(1.0f);
    EXPECT_FLOAT_EQ(m_Wrapper.m_fHorizontalFOV, 50.0f);

    // A new zoom divides the base field of view and not the 50 in force at the moment: 70 / 2 =
    // 35.
    camera.SetZoom(2.0f);
    EXPECT_FLOAT_EQ(m_Wrapper.m_fHorizontalFOV, 35.0f);
    EXPECT_FLOAT_EQ(camera.m_fZoom, 2.0f);
    // The probe again, this time at a zoom other than 1. The camera already holds 2, so asking for
    // 2 must leave the 50 in place.
    m_Wrapper.SetProjection(50.0f, -1.0f, 1000.0f, 2.0f);
    camera.SetZoom(2.0f);
    EXPECT_FLOAT_EQ(m_Wrapper.m_fHorizontalFOV, 50.0f);

    // Turned absolutely free while zoomed: the next frame shows the base field of view again and
    // drops the zoom's target.
    camera.SetZoom(4.0f);
    camera.m_fZoomTarget = 3.0f;
    camera.m_bZoomIn = 1;
    camera.m_bAbsolutelyFree = 1;
    camera.Update(0.02f);
    EXPECT_FLOAT_EQ(camera.m_fZoom, 1.0f);
    EXPECT_FLOAT_EQ(m_Wrapper.m_fHorizontalFOV, 70.0f);
    EXPECT_EQ(camera.m_fZoomTarget, 0.0f);
    EXPECT_EQ(camera.m_bZoomIn, 0);

    // The world's clearing puts the zoom back too.
    camera.m_bAbsolutelyFree = 0;
    // The free frame left the zoom at 1, so 5 is a real change and narrows the view to 70 / 5 = 14
    // degrees. Without it the 70 checked below would prove nothing.
    camera.SetZoom(5.0f);
    camera.OnWorldCleared();
    EXPECT_FLOAT_EQ(m_Wrapper.m_fHorizontalFOV, 70.0f);
}

// Each input is set to 1 once, then three frames run. A key keeps its value until something clears
// it, so the forward key is told three times, while the keys for going left, turning and coming
// closer are not told at all.
TEST_F(CameraTest, ScriptsHearOfEveryFrameWithTheMouseTurnOrAShift)
{
    struct SCase
    {
        const char* m_pszName;
        float CCamera::*m_pInput;
        int m_nRotated, m_nShifted; // over three frames
    } aCases[] = {
        {"forward key", &CCamera::m_fKeyForward, 0, 3},
        {"back key", &CCamera::m_fKeyBack, 0, 3},
        {"left key", &CCamera::m_fKeyLeft, 0, 0},
        {"turn left key", &CCamera::m_fKeyTurnLeft, 0, 0},
        {"turn right key", &CCamera::m_fKeyTurnRight, 0, 0},
        {"turn up key", &CCamera::m_fKeyTurnUp, 0, 0},
        {"turn down key", &CCamera::m_fKeyTurnDown, 0, 0},
        {"closer key", &CCamera::m_fKeyCloser, 0, 0},
        // The frame's mouse and wheel inputs are used up by the frame: told once.
        {"wheel", &CCamera::m_fWheel, 0, 1},
        {"mouse across", &CCamera::m_fMouseTurnX, 1, 0},
        {"mouse down", &CCamera::m_fMouseTurnY, 1, 0},
    };
    for (const SCase& c : aCases)
    {
        // A new camera and zeroed counts for each case, so that a key still held in one case
        // cannot add to the next.
        CCamera camera;
        g_Counts = SCounts();
        camera.*c.m_pInput = 1.0f;
        for (int i = 0; i < 3; ++i)
            camera.Update(0.02f);
        EXPECT_EQ(g_Counts.m_nRotated, c.m_nRotated) << c.m_pszName;
        EXPECT_EQ(g_Counts.m_nShifted, c.m_nShifted) << c.m_pszName;
    }
    // Without a mission script manager nothing is told, and the frame still runs.
    g_pCameraHost = nullptr;
    CCamera camera;
    camera.m_fKeyForward = 1.0f;
    camera.Update(0.02f);
    // The wrapper has received the eye, which shows that the frame got as far as setting the view.
    EXPECT_EQ(m_Wrapper.m_vCameraPos, camera.m_vEye);
}

// A frame is held when a scene runs, the game speed is below 0.01 and neither free switch is set.
// The cases on both sides of the limit are 0.009, which holds, and 0.01, which runs.
TEST_F(CameraTest, AScriptSceneAtAStandstillHoldsTheViewUnlessTheCameraIsSetFree)
{
    struct SCase
    {
        bool m_bScene;
        double m_dSpeed;
        uint8_t m_bAbsolutelyFree, m_bFreeBinding;
        bool m_bRuns;
    } aCases[] = {
        {true, 0.0, 0, 0, false}, {true, 0.009, 0, 0, false}, {true, 0.01, 0, 0, true},
        {true, 0.0, 1, 0, true},  {true, 0.0, 0, 1, true},    {false, 0.0, 0, 0, true},
        {false, 1.0, 0, 0, true},
    };
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(testing::Message() << "scene " << c.m_bScene << " speed " << c.m_dSpeed << " free "
                                        << int(c.m_bAbsolutelyFree) << int(c.m_bFreeBinding));
        m_Host.m_bScriptScene = c.m_bScene;
        g_Clock.dGameSpeed = c.m_dSpeed;
        // A new camera starts with m_bWasFree clear, which the last check of the loop depends on.
        CCamera camera;
        camera.m_bAbsolutelyFree = c.m_bAbsolutelyFree;
        camera.m_bFreeBinding = c.m_bFreeBinding;
        camera.LookAt(CVector3(5.0f, 6.0f, 70.0f), CVector3(50.0f, 6.0f, 0.0f), CVector3(0.0f, 0.0f, 1.0f),
                      true);
        // Marks the wrapper with a position that is not the camera's eye. A held frame leaves it
        // at (-1, -1, -1), so the comparison after the update tells whether the frame ran.
        m_Wrapper.SetViewFromCamera(CVector3(-1.0f, -1.0f, -1.0f), CMatrix3());
        camera.Update(0.02f);
        EXPECT_EQ(m_Wrapper.m_vCameraPos == camera.m_vEye, c.m_bRuns);
        // A held frame does not even note that the camera has become free.
        EXPECT_EQ(camera.m_bWasFree != 0, c.m_bRuns);
    }
}

TEST_F(CameraTest, TheBoundThingIsLetGoWhenItLeavesTheWorld)
{
    auto* pThing = new CFollowedThing;
    // The test's own count, which keeps the thing alive after the camera has let go so that its
    // count can still be read. Binding adds the camera's, which makes 2.
    pThing->AddRef();
    CCamera camera;
    camera.BindToThing(pThing, true);
    EXPECT_EQ(pThing->GetRefCount(), 2);
    camera.Update(0.02f);
    EXPECT_EQ(camera.m_bBound, 1);
    // The orbit is measured from the thing's position plus the target offset, not from the
    // position alone. A binding fresh from BindToThing puts the eye 20 away from that point.
    EXPECT_NEAR((camera.m_vEye - (pThing->m_vPosition + camera.m_Binding.m_vTargetOffset)).Length(), 20.0f,
                1e-3f);

    // Removal is a flag on the thing. The camera notices it in its next Update, which drops the
    // binding, the turn in progress and the reference together.
    pThing->m_dwFlags |= tfREMOVED;
    camera.m_bTurnToHeading = 1;
    camera.Update(0.02f);
    EXPECT_EQ(camera.m_bBound, 0);
    EXPECT_EQ(camera.m_bTurnToHeading, 0);
    EXPECT_EQ(camera.m_pBoundThing, nullptr);
    EXPECT_EQ(pThing->GetRefCount(), 1);
    pThing->Release();
}

// Saves, loads into a new camera and saves again. A saved field that loading skipped would come
// out with the new camera's value and make the two files differ.
TEST_F(CameraTest, SaveLoadSaveGivesTheSameBytesAndTheSameCamera)
{
    auto* pThing = new CFollowedThing;
    pThing->AddRef();
    // The thing gets place 0 in the list, so the bound case stores 0 as its reference and the free
    // case stores -1.
    g_aSavedObjects.push_back(pThing);

    struct SCase
    {
        const char* m_pszName;
        bool m_bBound;
    } aCases[] = {{"free with two path points", false}, {"bound", true}};
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_pszName);
        CCamera camera;
        camera.LookAt(CVector3(1.5f, 2.25f, 3.125f), CVector3(7.0f, -3.0f, 1.0f), CVector3(0.0f, 0.0f, 1.0f),
                      true);
        FillLists(camera);
        camera.SetZoom(2.5f);
        camera.m_nCameraMode = 0;
        camera.m_Binding.m_fDistance = 33.0f;
        camera.m_BindingChange.m_bActive = 1;
        camera.m_BindingChange.m_fYaw = 0.7f;
        camera.m_vReturnPoint[0] = 12.0f;
        if (c.m_bBound)
            camera.BindToThing(pThing, false);
        const std::string sBytes = Save(camera, "first.sav");

        CCamera loaded;
        loaded.m_fKeyForward = 1.0f;
        ASSERT_TRUE(Load(loaded, sBytes));
        EXPECT_EQ(Save(loaded, "second.sav"), sBytes);
        // Loading stops the player's motion.
        EXPECT_EQ(loaded.m_fKeyForward, 0.0f);
        EXPECT_EQ(loaded.m_vEye, camera.m_vEye);
        EXPECT_EQ(std::memcmp(&loaded.m_mBasis, &camera.m_mBasis, sizeof(CMatrix3)), 0);
        EXPECT_EQ(loaded.m_fZoom, 2.5f);
        ASSERT_EQ(loaded.m_aMotions.GetSize(), 2);
        EXPECT_EQ(std::memcmp(&loaded.m_aMotions[1], &camera.m_aMotions[1], sizeof(SCameraMotion)), 0);
        ASSERT_EQ(loaded.m_aPath.GetSize(), 2);
        ASSERT_EQ(loaded.m_aPathSource.GetSize(), 1);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(std::memcmp(&loaded.m_aPath[i], &camera.m_aPath[i], sizeof(SCameraPathPoint)), 0) << i;
        EXPECT_EQ(std::memcmp(&loaded.m_aPathSource[0], &camera.m_aPathSource[0], sizeof(SCameraPathPoint)),
                  0);
        EXPECT_EQ(loaded.m_bBound, c.m_bBound ? 1 : 0);
        EXPECT_EQ(loaded.m_pBoundThing, c.m_bBound ? pThing : nullptr);

        // A loaded list replaces the one held: loading twice keeps two path points.
        ASSERT_TRUE(Load(loaded, sBytes));
        EXPECT_EQ(loaded.m_aPath.GetSize(), 2);

        // The copy a refused load gives back holds the same state, its things counted.
        CCamera parked;
        parked.CopySavedState(camera);
        EXPECT_EQ(Save(parked, "parked.sav"), sBytes);
    }
    // Every camera above let go of its reference.
    EXPECT_EQ(pThing->GetRefCount(), 1);
    // Had the second load kept the reference taken by the first, the count checked above would be
    // more than 1. What remains is the test's own, given back here.
    pThing->Release();
}

// Starts from one good file and changes it in one place per case, so a refusal can be traced to
// that change. The offsets are counted by hand and have to follow the layout of the section and
// the contents of FillLists.
TEST_F(CameraTest, ALoadedSectionOutOfRangeIsRefused)
{
    CCamera camera;
    FillLists(camera);
    const std::string sGood = Save(camera, "good.sav");
    // Where the fields lie: the start marker (4), then eye 12, basis 36, up 12, velocity 12, angles 8,
    // three bindings 156, bound 1, target 12, reference 4, field of view 4, distance ratio 4, modes 8,
    // absolutely free 1, fly-to 13, zoom 4.
    const size_t nEye = 4;
    // The bindings begin at 4 + 80 = 84 and take 156 / 3 = 52 bytes each. Skipping the first and
    // going 24 bytes into the second gives 160.
    const size_t nDistance = nEye + 12 + 36 + 12 + 12 + 8 + 52 + 24; // the binding in force's distance
    // This comes to 287, which is not a multiple of 4, so the helpers below copy the bytes with
    // memcpy and do not write through a float or int pointer.
    const size_t nZoom = nEye + 12 + 36 + 12 + 12 + 8 + 156 + 1 + 12 + 4 + 4 + 4 + 8 + 1 + 13;
    // From the end: the faded list (marker, count, marker: 12), the end marker 4, the passed points
    // (4 + 32), the points to reach (4 + 64), the return point 8, the motions (4 + 64).
    const size_t nFadedCount = sGood.size() - 4 - 12 + 4;
    // 120 bytes before the end: 4 for the end marker, 12 for the faded list, 36 for the passed
    // point and 68 for the two points to reach with their count.
    const size_t nPathCount = sGood.size() - 4 - 12 - 36 - 68;
    const size_t nMotionCount = nPathCount - 8 - 68;
    // Past the count and the first 32-byte motion. The kind is the first field of a motion, so no
    // more is added.
    const size_t nSecondMotionKind = nMotionCount + 4 + 32;
    const size_t nEndMarker = sGood.size() - 4;

    // Returns a copy of the good file with four bytes replaced, and leaves sGood itself unchanged
    // for the next case.
    auto WithInt = [&](size_t nOffset, int32_t n)
    {
        std::string s = sGood;
        std::memcpy(s.data() + nOffset, &n, 4);
        return s;
    };
    auto WithFloat = [&](size_t nOffset, float f)
    {
        std::string s = sGood;
        std::memcpy(s.data() + nOffset, &f, 4);
        return s;
    };
    // The sane file reads; each check below is what refuses its case.
    ASSERT_EQ(WithFloat(nZoom, 1.0f), sGood);
    // Writing the value that is already there must give back the same file. This proves the
    // offsets, since a wrong one would alter some other field and fail here, before the cases are
    // tried.
    ASSERT_EQ(WithInt(nMotionCount, 2), sGood);
    ASSERT_EQ(WithInt(nPathCount, 2), sGood);
    ASSERT_EQ(WithInt(nSecondMotionKind, 8), sGood);
    ASSERT_EQ(WithInt(nFadedCount, 0), sGood);

    // The inserted zeros follow the two real motions. 2 + (MAX_SAVED_ITEMS - 1) records make
    // exactly the MAX_SAVED_ITEMS + 1 that the count claims.
    std::string sManyMotions = WithInt(nMotionCount, CCamera::MAX_SAVED_ITEMS + 1);
    // Enough bytes for every one of them: only the cap refuses.
    sManyMotions.insert(nMotionCount + 4 + 64,
                        std::string(static_cast<size_t>(CCamera::MAX_SAVED_ITEMS - 1) * 32, '\0'));
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float fInfinity = std::numeric_limits<float>::infinity();
    // The counts are tried against the bytes that are left. 192 bytes follow the motion count,
    // while 100 motions of 32 bytes would need 3200.
    const struct
    {
        const char* m_pszName;
        std::string m_sBytes;
    } aCases[] = {
        {"an eye not a number", WithFloat(nEye + 4, fNaN)},
        {"an infinite binding distance", WithFloat(nDistance, fInfinity)},
        {"zoom 0", WithFloat(nZoom, 0.0f)},
        {"zoom 16", WithFloat(nZoom, 16.0f)},
        {"motion count 2^31 - 1", WithInt(nMotionCount, 0x7FFFFFFF)},
        {"motion count -1", WithInt(nMotionCount, -1)},
        {"more motions than the bytes left", WithInt(nMotionCount, 100)},
        {"more motions than the cap", sManyMotions},
        {"motion kind 9", WithInt(nSecondMotionKind, 9)},
        {"motion kind -1", WithInt(nSecondMotionKind, -1)},
        {"a path point at infinity", WithFloat(nPathCount + 4 + 32 + 4, -fInfinity)},
        {"path count past the bytes", WithInt(nPathCount, 1000)},
        {"faded count past the bytes", WithInt(nFadedCount, 5)},
        {"a wrong end marker", WithInt(nEndMarker, 0)},
        {"cut short", sGood.substr(0, sGood.size() - 1)},
        {"empty", std::string()},
    };
    for (const auto& c : aCases)
    {
        CCamera loaded;
        EXPECT_FALSE(Load(loaded, c.m_sBytes)) << c.m_pszName;
    }
    // The unchanged file still loads, so the refusals above come from the changes and not from the
    // file itself.
    CCamera loaded;
    EXPECT_TRUE(Load(loaded, sGood));
}

// A click has to be short, in view mode 0 and outside a script scene. 0.2 s counts as short and
// 0.5 s does not; each of the other cases breaks one condition.
TEST_F(CameraTest, AShortClickOfTheCameraControlButtonTellsTheScriptsAndEndsTheZoom)
{
    struct SCase
    {
        const char* m_pszName;
        double m_dHeld;
        int32_t m_nViewMode;
        bool m_bScene;
        int m_nZoomed;
    } aCases[] = {
        {"a click", 0.2, 0, false, 1},
        {"held half a second", 0.5, 0, false, 0},
        {"in the view from a thing", 0.2, 1, false, 0},
        {"in a script scene", 0.2, 0, true, 0},
    };
    for (const SCase& c : aCases)
    {
        CCamera camera;
        camera.m_nViewMode = c.m_nViewMode;
        camera.m_bLookAt = 1;
        m_Host.m_bScriptScene = c.m_bScene;
        g_Counts = SCounts();
        // Time is set by hand on the application clock, so the length of the press is exactly the
        // difference between the two values written.
        g_Clock.dAppTime = 100.0;
        camera.OnCameraControlKey(true);
        // The press time is noted in every case, also those where the release will not count as a
        // click.
        EXPECT_EQ(camera.m_dControlPressTime, 100.0) << c.m_pszName;
        g_Clock.dAppTime = 100.0 + c.m_dHeld;
        camera.OnCameraControlKey(false);
        EXPECT_EQ(g_Counts.m_nZoomed, c.m_nZoomed) << c.m_pszName;
        // The click also lets go of the point looked at, and the optical zoom heads back to 1.
        EXPECT_EQ(camera.m_bLookAt == 0, c.m_nZoomed == 1) << c.m_pszName;
        EXPECT_EQ(camera.m_fZoomTarget, c.m_nZoomed == 1 ? 1.0f : 0.0f) << c.m_pszName;
    }
}
