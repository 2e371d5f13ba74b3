// The scripts' callbacks for the camera and the script scenes, run through real scripts in the
// started sample game.

#include "SceneScriptGame.h"

#include "app/CApp.h"
#include "control/CCamera.h"
#include "net/CNetServer.h"
#include "net/NetCatalogue.h"

#include <cmath>

namespace
{
// The common start of the expected reports, followed by the callback's name, the failed condition
// and any message.
const std::string ASSERT = "Assert in CMissionScriptManager::";

// Scripts change the camera or the scene state, and the tests read the result from the app's own
// objects or back through script variables.
class SceneCamera : public SceneScriptGame
{
protected:
    // Clears the scene flag last, so a test that stops inside a scene does not leave it on for
    // whatever uses the app next. The app must still exist after the base's TearDown.
    void TearDown() override
    {
        SceneScriptGame::TearDown();
        m_Game.m_pApp->SetInScriptScene(false);
    }
    CCamera& Camera() { return *m_Game.m_pApp->m_pCamera; }
    int Run(const std::string& sLines)
    {
        // The wait matters here for more than reading variables: a script that ends takes a
        // running scene with it, as the last test shows.
        return Start("main() { " + sLines + " EnableEvent(\"AnyKey\"); wait; }");
    }
};

TEST_F(SceneCamera, BindingChangesApplyWhatTheScriptAskedEvenAfterAReport)
{
    // Expected values are in degrees, as a script gives them. Yaw has no field because each case
    // passes 45.
    struct SCase
    {
        const char* m_pszCall;
        float m_fPitch, m_fDistance, m_fTilt, m_fTime;
        std::vector<std::string> m_asReports;
    };
    // The arguments are distance, yaw, pitch, speed and tilt, the last two optional. A speed of
    // 0.5 gives a time of 0.5, the same as leaving it out. The angle check is strict, so 90 itself
    // is reported; both reported cases still expect the asked value to be applied.
    const SCase aCases[] = {
        {"SetCameraBinding(30, 45, 20);", 20.0f, 30.0f, 0.0f, 0.5f, {}},
        {"SetCameraBinding(30, 45, 20, 0.5, 10);", 20.0f, 30.0f, 10.0f, 0.5f, {}},
        // Speed 1: the change takes no time; the camera's shortest time stands.
        {"SetCameraBinding(30, 45, 20, 1);", 20.0f, 30.0f, 0.0f, 0.001f, {}},
        {"SetCameraBinding(30, 45, 90);",
         90.0f,
         30.0f,
         0.0f,
         0.5f,
         {ASSERT +
          "SetCameraBindingCB, exp='in_vecArguments[2].GetFloat() < 90 && in_vecArguments[2].GetFloat() > "
          "-90', Script SetCameraBinding: wrong angle: 90 degrees."}},
        {"SetCameraBinding(0, 45, 20);",
         20.0f,
         0.0f,
         0.0f,
         0.5f,
         {ASSERT +
          "SetCameraBindingCB, exp='b.m_fDistance > 0.01f', SetCameraBinding() из скрипта с нулевым или "
          "отрицательным расстоянием до объекта."}},
    };
    for (const SCase& test : aCases)
    {
        SCOPED_TRACE(test.m_pszCall);
        Run(test.m_pszCall);
        const SCameraBindingChange& change = Camera().m_BindingChange;
        // The camera keeps radians; 0.017453292 is pi / 180.
        EXPECT_NEAR(change.m_fYaw, 45.0f * 0.017453292f, 1e-6f);
        EXPECT_NEAR(change.m_fPitch, test.m_fPitch * 0.017453292f, 1e-6f);
        EXPECT_EQ(change.m_fDistance, test.m_fDistance);
        EXPECT_NEAR(change.m_fTilt, test.m_fTilt * 0.017453292f, 1e-6f);
        EXPECT_NEAR(Camera().m_fChangeTime, test.m_fTime, 1e-6f);
        EXPECT_EQ(TakeReports(), test.m_asReports);
    }
}

TEST_F(SceneCamera, FlightPointsWrapTheirAnglesAndFlyAtMostAHundredTimesASecond)
{
    // Empties the path, so that the count below covers only this script's points.
    Camera().StopTrajectory();
    // The fourth argument is a time, kept as a rate of 1 / time. A time of 4 gives 0.25, while 0
    // and -5 both give the limit of 100, which also avoids dividing by zero.
    const int nId =
        Run("AddCameraTrajectory(100, 200, 50, 0, 10, 270); AddCameraTrajectory(1, 2, 3, 4, -200, 90, "
            "0.1, 0.2); AddCameraTrajectory(1, 2, 3, -5, 0, 0); moving = IsCameraMovingToPlace();");
    EXPECT_EQ(Var(nId, "moving"), "1");
    ASSERT_EQ(Camera().m_aPath.GetSize(), 3);
    const SCameraPathPoint& first = Camera().m_aPath[0];
    EXPECT_EQ(first.m_vPosition.x, 100.0f);
    EXPECT_EQ(first.m_fRate, 100.0f);
    // 270 degrees is brought into the half turn on either side of zero: 270 - 360 = -90.
    EXPECT_NEAR(first.m_fYaw, -90.0f * 0.017453292f, 1e-5f);
    // The two shape values used when the script leaves them out; the second point gives its own.
    EXPECT_EQ(first.m_fShapeA, 0.3f);
    EXPECT_EQ(first.m_fShapeB, 0.5f);
    const SCameraPathPoint& second = Camera().m_aPath[1];
    EXPECT_EQ(second.m_fRate, 0.25f);
    // -200 + 360 = 160.
    EXPECT_NEAR(second.m_fPitch, 160.0f * 0.017453292f, 1e-5f);
    EXPECT_EQ(second.m_fShapeA, 0.1f);
    EXPECT_EQ(Camera().m_aPath[2].m_fRate, 100.0f);
    EXPECT_TRUE(TakeReports().empty());

    // The free camera's place ends the flight and is read back in degrees.
    const int nRead =
        Run("SetFreeCameraPosition(300, 400, 80, 30, 90); GetFreeCameraPosition(x, y, z, p, w); "
            "moving = IsCameraMovingToPlace(); near = IsCameraNearPoint(303, 404, 5); "
            "far = IsCameraNearPoint(303, 404, 4.9);");
    EXPECT_EQ(Var(nRead, "moving"), "0");
    EXPECT_EQ(Var(nRead, "x"), "300");
    EXPECT_EQ(Var(nRead, "z"), "80");
    // The angle went to radians and back, so it is compared with a tolerance.
    EXPECT_NEAR(std::stof(Var(nRead, "p")), 30.0f, 1e-3f);
    EXPECT_NEAR(std::stof(Var(nRead, "w")), 90.0f, 1e-3f);
    EXPECT_EQ(Var(nRead, "near"), "1");
    EXPECT_EQ(Var(nRead, "far"), "0");
    Run("SetFreeCameraPosition(300, 400, 80, 90, 0);");
    EXPECT_EQ(TakeReports(),
              std::vector<std::string>{ASSERT + "SetFreeCameraPositionCB, exp='fabs(in_vecArguments[3]."
                                                "GetFloat()) <= 89', Не надо ставить угол Y = 90 "
                                                "градусов в SetFreeCameraPosition."});
}

TEST_F(SceneCamera, AnotherPlayersCameraInSinglePlayIsLeftAndPlayerZeroIsPlacedHere)
{
    // Gives the camera a known place, so that the next call can be seen to leave it alone.
    Run("SetFreeCameraPosition(300, 400, 80, 30, 90);");
    Run("SetPlayerCamera(2, 10, 20, 30, 0, 0);");
    EXPECT_EQ(Camera().m_vEye.x, 300.0f);
    EXPECT_TRUE(TakeReports().empty());
    Run("SetPlayerCamera(0, 10, 20, 30, 0, 0);");
    EXPECT_EQ(Camera().m_vEye.x, 10.0f);
    EXPECT_EQ(Camera().m_vEye.z, 30.0f);

    // On a host, a player no slot holds is reported and sent nothing; another player's camera goes
    // to that player's slot alone.
    CNetServer* pServer = m_Game.MakeHost();
    Run("SetPlayerCamera(7, 10, 20, 30, 0, 0);");
    EXPECT_EQ(TakeReports(), std::vector<std::string>{
                                 ASSERT + "SetPlayerCameraCB, exp='SERVER->FindPlayerSlot(iPlayer) >= 0'"});
    EXPECT_TRUE(pServer->GetOutbox().empty());
    Run("SetPlayerCamera(2, 10, 20, 30, 0, 0);");
    // Exactly one message, which also makes front() valid.
    ASSERT_EQ(pServer->GetOutbox().size(), 1u);
    const std::vector<uint8_t>& aSent = pServer->GetOutbox().front().m_aBytes;
    EXPECT_EQ(aSent[1], MSG_SET_CAMERA_POSITION);
    EXPECT_EQ(aSent[3], 2) << "to player 2's slot, not to every client";
    m_Game.MakeSinglePlayer();
}

TEST_F(SceneCamera, ASceneStartsOnceAndEndsWithItsScript)
{
    // The second call is reported but does not end the scene that the first one began.
    const int nId = Run("ScriptSceneStart(); ScriptSceneStart();");
    EXPECT_TRUE(m_Game.m_pApp->IsInScriptScene());
    EXPECT_EQ(TakeReports(),
              std::vector<std::string>{ASSERT + "ScriptSceneStartCB, exp='!g_pApp->IsInScriptScene()', "
                                                "Повторный вызов ScriptSceneStart() из скрипта."});
    // Another script may end the scene; it need not be the one that started it.
    Run("ScriptSceneEnd();");
    EXPECT_FALSE(m_Game.m_pApp->IsInScriptScene());
    // With no scene running, the end call is reported.
    Run("ScriptSceneEnd();");
    EXPECT_EQ(TakeReports().size(), 1u);

    // A script that ends inside its scene takes the scene with it.
    Run("ScriptSceneStart();");
    EXPECT_TRUE(m_Game.m_pApp->IsInScriptScene());
    // Started without the wait, so main returns while the scene is on. The scene goes off even
    // though the waiting script above had already started it.
    Start("main() { ScriptSceneStart(); }");
    EXPECT_FALSE(m_Game.m_pApp->IsInScriptScene());
    // The first script is still waiting, so ending the scenes has not removed it.
    EXPECT_NE(m_Manager.FindScript(nId), nullptr);
}
} // namespace
