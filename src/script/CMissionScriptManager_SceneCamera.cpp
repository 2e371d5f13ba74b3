// The scripts' callbacks for the camera and the script scenes: binding to a unit and changing the
// binding, flights along a path, the free camera's place, a network player's camera, and the scene
// that holds the player's control back.

#include "script/SceneCallbacks.h"

#include "control/CCamera.h"
#include "control/ControlServices.h"
#include "core/AppHost.h"
#include "script/CampaignHost.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"

#include <cmath>
#include <cstdio>

namespace
{
using namespace ScriptCallbacks;

// Scripts give angles in degrees and the camera takes radians: 90 * DEGREES is about 1.5708.
// TO_DEGREES is the way back, used when a script asks where the camera is.
constexpr float DEGREES = 0.017453292f;
constexpr float TO_DEGREES = 57.29578f;
constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831855f;

// The camera; a missing one is reported.
CCamera* FindCamera(CScript& script, const char* pszFunction)
{
    // The report does not end the callback, and the pointer returned may be null, so each caller
    // tests it again before use.
    Check(script, g_pCamera != nullptr, pszFunction, "g_pApp->m_pCamera");
    return g_pCamera;
}

// The direction of a pitch (positive looking down) and a yaw (from +x towards +y), in radians.
CVector3 Forward(float fPitch, float fYaw)
{
    // The result has length 1. Pitch 0 and yaw 0 give (1, 0, 0); pitch 90 gives (0, 0, -1)
    // whatever the yaw. That last direction is parallel to the +z up vector passed to LookAt and
    // would leave the camera's roll undefined, hence the limit of 89 degrees in the callers.
    return CVector3(std::cos(fYaw) * std::cos(fPitch), std::sin(fYaw) * std::cos(fPitch), -std::sin(fPitch));
}

CEntity* FindEntity(int32_t nId)
{
    // Null stands for a missing registry as well as for an unknown id, so callers need only one
    // test.
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    return pRegistry != nullptr ? static_cast<CEntity*>(pRegistry->FindEntity(static_cast<uint32_t>(nId)))
                                : nullptr;
}

std::string MoveCameraToEntityCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::MoveCameraToEntityCB";
    COUNT_RULE(== 1);
    CEntity* pEntity = FindEntity(ArgInt(args, 0));
    // "0" means that no such entity exists. An entity that is found but removed gives the empty
    // text like a success, only without the binding.
    if (pEntity == nullptr)
        return "0";
    if (!pEntity->IsRemoved() && g_pCamera != nullptr)
        g_pCamera->BindToThing(pEntity, true);
    return std::string();
}

std::string UnbindCameraCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::UnbindCameraCB";
    COUNT_RULE(== 0);
    // A missing camera is passed over in silence here, while the callbacks that go through
    // FindCamera report it.
    if (g_pCamera != nullptr)
        g_pCamera->Unbind();
    return std::string();
}

std::string SetCameraBindingCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetCameraBindingCB";
    Check(
        script, args.size() >= 3 && args.size() <= 5, FUNCTION,
        "in_vecArguments.GetSize() == 3 || in_vecArguments.GetSize() == 4 || in_vecArguments.GetSize() == 5");
    CCamera* pCamera = FindCamera(script, FUNCTION);
    // The script's order is distance, yaw, pitch, and SetBinding takes the angles first and the
    // distance after them.
    const float fDistance = ArgFloat(args, 0);
    const float fPitch = ArgFloat(args, 2);
    char szMessage[80];
    std::snprintf(szMessage, sizeof(szMessage), "Script SetCameraBinding: wrong angle: %g degrees.",
                  static_cast<double>(fPitch));
    // Both limits are exclusive: 89.9 passes, 90 is reported. A value that is not a number fails
    // the comparisons and is reported too.
    Check(script, fPitch < 90.0f && fPitch > -90.0f, FUNCTION,
          "in_vecArguments[2].GetFloat() < 90 && in_vecArguments[2].GetFloat() > -90", szMessage);
    Check(script, fDistance > 0.01f, FUNCTION, "b.m_fDistance > 0.01f",
          "SetCameraBinding() из скрипта с нулевым или отрицательным расстоянием до объекта.");
    // The fourth argument is turned round: 0.25 from the script goes on as 0.75. Left out, it goes
    // on as 0.5.
    const float fTime = args.size() >= 4 ? 1.0f - ArgFloat(args, 3) : 0.5f;
    // The optional fifth argument is an angle in degrees, like the second and third; without it
    // there is no tilt.
    const float fTilt = args.size() >= 5 ? ArgFloat(args, 4) * DEGREES : 0.0f;
    // The values go on even after a report: the script sees what it asked for.
    if (pCamera != nullptr)
        pCamera->SetBinding(1, ArgFloat(args, 1) * DEGREES, fPitch * DEGREES, fDistance, fTilt, fTime, true,
                            false);
    return std::string();
}

std::string ReturnCameraToPlayerCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::ReturnCameraToPlayerCB";
    COUNT_RULE(== 0);
    if (CCamera* pCamera = FindCamera(script, FUNCTION))
    {
        // The thing looked at is let go before the saved binding is restored, so the two do not
        // both steer the camera.
        pCamera->SetLookAtThing(nullptr);
        pCamera->RestoreSavedBinding();
    }
    return std::string();
}

// An angle in radians brought once into -pi..pi.
float Wrapped(float fRadians)
{
    // One turn is added or taken away, never more: 270 degrees becomes -90. That is enough for
    // angles from -540 to 540 degrees; 720 would become 360 and stay outside. Exactly -pi and pi
    // are left as they are.
    if (fRadians < -PI)
        fRadians += TWO_PI;
    else if (fRadians > PI)
        fRadians -= TWO_PI;
    return fRadians;
}

std::string AddCameraTrajectoryCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::AddCameraTrajectoryCB";
    Check(script, args.size() >= 6 && args.size() <= 8, FUNCTION,
          "in_vecArguments.GetSize() >= 6 && in_vecArguments.GetSize() <= 8");
    CCamera* pCamera = FindCamera(script, FUNCTION);
    SCameraPathPoint point;
    // Arguments 0 to 2 are the place, 3 the time, 4 and 5 pitch and yaw in degrees, and 6 and 7
    // the optional shape values.
    point.m_vPosition = CVector3(ArgFloat(args, 0), ArgFloat(args, 1), ArgFloat(args, 2));
    // A time at or below 0.01 s (or not a number) flies at the fastest rate.
    float fTime = ArgFloat(args, 3);
    // The negated comparison matters: a value that is not a number fails every comparison, so a
    // plain fTime < 0.01f would let it through to the division.
    if (!(fTime >= 0.01f))
        fTime = 0.01f;
    // The path takes a rate instead of a time: 2 s gives 0.5, and the floor of 0.01 s gives 100 at
    // most.
    point.m_fRate = 1.0f / fTime;
    point.m_fPitch = Wrapped(ArgFloat(args, 4) * DEGREES);
    point.m_fYaw = Wrapped(ArgFloat(args, 5) * DEGREES);
    // Each shape value has its own default, so a call with seven arguments replaces the first and
    // keeps 0.5 for the second.
    point.m_fShapeA = args.size() >= 7 ? ArgFloat(args, 6) : 0.3f;
    point.m_fShapeB = args.size() >= 8 ? ArgFloat(args, 7) : 0.5f;
    if (pCamera != nullptr)
        pCamera->AddTrajectoryPoint(point);
    return std::string();
}

std::string IsCameraMovingToPlaceCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::IsCameraMovingToPlaceCB";
    COUNT_RULE(== 0);
    const CCamera* pCamera = FindCamera(script, FUNCTION);
    // Without a camera the answer is "0", so a script that waits for the flight to finish does not
    // wait forever.
    return pCamera != nullptr && pCamera->IsPathInProgress() ? "1" : "0";
}

std::string CameraFollowLandscapeHeightCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::CameraFollowLandscapeHeightCB";
    COUNT_RULE(== 1);
    // Stored as exactly 0 or 1, whatever nonzero number the script gave.
    if (CCamera* pCamera = FindCamera(script, FUNCTION))
        pCamera->m_bFollowLandscapeHeight = ArgInt(args, 0) != 0 ? 1 : 0;
    return std::string();
}

// Shared by SetFreeCameraPositionCB and SetPlayerCameraCB. The text speaks of 90 degrees, but both
// checks already report above 89.
const char* const PITCH_90 = "Не надо ставить угол Y = 90 градусов в SetFreeCameraPosition.";

std::string SetFreeCameraPositionCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetFreeCameraPositionCB";
    COUNT_RULE(== 5);
    CCamera* pCamera = FindCamera(script, FUNCTION);
    const float fPitch = ArgFloat(args, 3);
    // A binding or a flight still under way could move the camera off its new place again, so both
    // end before LookAt.
    if (pCamera != nullptr)
    {
        pCamera->Unbind();
        pCamera->StopTrajectory();
    }
    // Reported only: a steeper pitch is still used below.
    Check(script, std::fabs(fPitch) <= 89.0f, FUNCTION, "fabs(in_vecArguments[3].GetFloat()) <= 89",
          PITCH_90);
    if (pCamera != nullptr)
    {
        // The target is the eye plus a direction of length 1, so it lies one unit in front of the
        // camera.
        const CVector3 vEye(ArgFloat(args, 0), ArgFloat(args, 1), ArgFloat(args, 2));
        pCamera->LookAt(vEye, vEye + Forward(fPitch * DEGREES, ArgFloat(args, 4) * DEGREES),
                        CVector3(0.0f, 0.0f, 1.0f), true);
    }
    return std::string();
}

std::string GetFreeCameraPositionCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetFreeCameraPositionCB";
    Check(script, args.size() == 3 || args.size() == 5, FUNCTION,
          "in_vecArguments.GetSize() == 3 || in_vecArguments.GetSize() == 5");
    const CCamera* pCamera = FindCamera(script, FUNCTION);
    if (pCamera == nullptr)
        return "1";
    // The answer goes back through the script's own arguments, which are overwritten below; the
    // returned text is "1" in any case, even without a camera.
    const float afEye[3] = {pCamera->m_vEye.x, pCamera->m_vEye.y, pCamera->m_vEye.z};
    // The second bound keeps a call with too few arguments, already reported, from writing past
    // the list.
    for (size_t i = 0; i < 3 && i < args.size(); ++i)
        args[i] = MakeFloatText(afEye[i]);
    // Pitch and yaw are worked out only when the script passed room for them after the three
    // coordinates.
    if (args.size() > 3)
    {
        // The view's direction is the first row of the camera's basis.
        const CVector3 vForward(pCamera->m_mBasis.m00, pCamera->m_mBasis.m01, pCamera->m_mBasis.m02);
        // Rounding can leave z slightly beyond 1 or -1, and asin would then give a value that is
        // not a number.
        const float fClamped = std::fmax(-1.0f, std::fmin(1.0f, vForward.z));
        // Undoes Forward, where z is minus the sine of the pitch: a z of -0.5 gives 30 degrees,
        // looking down. The five values therefore come back in the form SetFreeCameraPositionCB
        // takes.
        args[3] = MakeFloatText(-std::asin(fClamped) * TO_DEGREES);
        if (args.size() > 4)
            args[4] = MakeFloatText(std::atan2(vForward.y, vForward.x) * TO_DEGREES);
    }
    return "1";
}

std::string ScriptSceneStartCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::ScriptSceneStartCB";
    COUNT_RULE(== 0);
    // The check reads the state before it is set below; after that, even a good first call would
    // look like a repeated one.
    Check(script, !IsInScriptScene(), FUNCTION, "!g_pApp->IsInScriptScene()",
          "Повторный вызов ScriptSceneStart() из скрипта.");
    if (g_pCampaignHost != nullptr)
        g_pCampaignHost->SetInScriptScene(true);
    return std::string();
}

std::string ScriptSceneEndCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::ScriptSceneEndCB";
    COUNT_RULE(== 0);
    // The mirror of ScriptSceneStartCB: an end without a start is reported, and the state is set
    // to false all the same.
    Check(script, IsInScriptScene(), FUNCTION, "g_pApp->IsInScriptScene()",
          "Повторный вызов ScriptSceneEndCB() из скрипта.");
    if (g_pCampaignHost != nullptr)
        g_pCampaignHost->SetInScriptScene(false);
    return std::string();
}

std::string SetPlayerCameraCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::SetPlayerCameraCB";
    COUNT_RULE(== 6);
    const int nPlayer = ArgInt(args, 0);
    const float fPitch = ArgFloat(args, 4);
    Check(script, std::fabs(fPitch) <= 89.0f, FUNCTION, "fabs(in_vecArguments[4].GetFloat()) <= 89",
          PITCH_90);
    // The eye and the target are computed as in SetFreeCameraPositionCB, only shifted by one
    // because argument 0 is the player.
    const CVector3 vEye(ArgFloat(args, 1), ArgFloat(args, 2), ArgFloat(args, 3));
    const CVector3 vTarget = vEye + Forward(fPitch * DEGREES, ArgFloat(args, 5) * DEGREES);
    // For player 0 the camera of this process is moved directly. The host below is still called
    // for that player too.
    if (nPlayer == 0 && g_pCamera != nullptr)
        g_pCamera->LookAt(vEye, vTarget, CVector3(0.0f, 0.0f, 1.0f), true);
    if (g_pCampaignHost != nullptr)
    {
        // The host's call takes plain arrays of three floats. A negative result from it means that
        // no slot was found for the player.
        const float afEye[3] = {vEye.x, vEye.y, vEye.z};
        const float afTarget[3] = {vTarget.x, vTarget.y, vTarget.z};
        // A player no slot holds gets nothing: the message would go nowhere, or to the wrong one.
        Check(script, g_pCampaignHost->SendPlayerCamera(nPlayer, afEye, afTarget) >= 0, FUNCTION,
              "SERVER->FindPlayerSlot(iPlayer) >= 0");
    }
    return std::string();
}

std::string IsCameraNearPointCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::IsCameraNearPointCB";
    const CCamera* pCamera = FindCamera(script, FUNCTION);
    if (pCamera == nullptr)
        return "0";
    // Only x and y count, so the camera's height makes no difference.
    const float dx = pCamera->m_vEye.x - ArgFloat(args, 0), dy = pCamera->m_vEye.y - ArgFloat(args, 1);
    const float fRadius = ArgFloat(args, 2);
    // Squares are compared, which saves the root; the edge belongs to the circle. A camera 3 and 4
    // units away with radius 5 compares 25 with 25 and gives "1".
    return dx * dx + dy * dy <= fRadius * fRadius ? "1" : "0";
}

// The names on the left are what the scripts write; a function without a row here is not offered
// to them by this table.
const SBuiltCallback SCENE_CAMERA_CALLBACKS[] = {
    {"MoveCameraToEntity", MoveCameraToEntityCB},
    {"UnbindCamera", UnbindCameraCB},
    {"SetCameraBinding", SetCameraBindingCB},
    {"ReturnCameraToPlayer", ReturnCameraToPlayerCB},
    {"AddCameraTrajectory", AddCameraTrajectoryCB},
    {"IsCameraMovingToPlace", IsCameraMovingToPlaceCB},
    {"CameraFollowLandscapeHeight", CameraFollowLandscapeHeightCB},
    {"SetFreeCameraPosition", SetFreeCameraPositionCB},
    {"GetFreeCameraPosition", GetFreeCameraPositionCB},
    {"ScriptSceneStart", ScriptSceneStartCB},
    {"ScriptSceneEnd", ScriptSceneEndCB},
    {"SetPlayerCamera", SetPlayerCameraCB},
    {"IsCameraNearPoint", IsCameraNearPointCB},
};
} // namespace

std::span<const ScriptCallbacks::SBuiltCallback> ScriptCallbacks::GetSceneCameraCallbacks()
{
    // The table has static storage, so the span stays valid for whoever joins it later.
    return SCENE_CAMERA_CALLBACKS;
}
