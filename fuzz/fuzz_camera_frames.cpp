// The camera flown by random frames in the running sample game. The input is a 4-byte little-endian
// length, a camera section of a saved game of that many bytes (put in its place in a whole save of
// the running game and loaded), then frames: a byte of frame time (0 to 0.5 s), a byte that counts
// the frame's events (0 to 7), and for each event an action byte, a pressed byte and a value byte.
// At most 60 frames run; after each the eye, the view and every motion must be finite and the pitch
// inside its range, or the process aborts.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "control/CCamera.h"
#include "control/CInput.h"
#include "core/CBinaryFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The whole save cut around the camera's section.
std::string g_sBeforeCamera, g_sAfterCamera;

constexpr int MAX_FRAMES = 60;
// The actions that reach the camera: the mouse axes, the wheel, the camera-control button, the
// arrows and the camera keys.
constexpr int32_t CAMERA_ACTIONS[] = {1, 2, 3, 101, 102, 103, 104, 105, 146, 147, 148, 149, 151, 152};
constexpr int ACTION_COUNT = static_cast<int>(sizeof(CAMERA_ACTIONS) / sizeof(CAMERA_ACTIONS[0]));
// The pitch's range in a script scene, the widest, with room for float rounding.
constexpr float LOWEST_PITCH = -1.3962634f - 1e-4f;
constexpr float HIGHEST_PITCH = 1.553343f + 1e-4f;

bool IsFinite(const CVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void Fail(int nFrame, const char* pszWhat)
{
    std::fprintf(stderr, "fuzz: after frame %d the camera's %s\n", nFrame, pszWhat);
    std::abort();
}

void Check(const CCamera& camera, int nFrame)
{
    if (!IsFinite(camera.m_vEye))
        Fail(nFrame, "eye is not finite");
    for (int i = 0; i < 3; ++i)
        if (!IsFinite(camera.m_mBasis.GetRow(i)))
            Fail(nFrame, "view axes are not finite");
    if (!std::isfinite(camera.m_fAngleY) || !std::isfinite(camera.m_fAngleZ))
        Fail(nFrame, "angles are not finite");
    if (camera.m_fAngleY < LOWEST_PITCH || camera.m_fAngleY > HIGHEST_PITCH)
        Fail(nFrame, "pitch left its range");
    if (camera.m_aMotions.GetSize() > SCameraMotion::KIND_COUNT)
        Fail(nFrame, "motions hold a kind twice");
    for (int i = 0; i < camera.m_aMotions.GetSize(); ++i)
    {
        const SCameraMotion& m = camera.m_aMotions[i];
        if (!std::isfinite(m.m_fValue) || !std::isfinite(m.m_fTarget) || !std::isfinite(m.m_fVelocity))
            Fail(nFrame, "motion is not finite");
    }
}

std::string MakeInput(const std::string& sCamera, const std::string& sFrames)
{
    const uint32_t nLength = static_cast<uint32_t>(sCamera.size());
    return std::string(reinterpret_cast<const char*>(&nLength), 4) + sCamera + sFrames;
}

// Frames of a player scrolling left and forward, turning and wheeling: a start for the mutations.
std::string SampleFrames()
{
    std::string s;
    auto Frame = [&s](uint8_t byTime, std::initializer_list<uint8_t> events)
    {
        s += static_cast<char>(byTime);
        s += static_cast<char>(events.size() / 3);
        for (uint8_t by : events)
            s += static_cast<char>(by);
    };
    Frame(10, {4, 1, 0, 6, 1, 0}); // left and forward held
    for (int i = 0; i < 20; ++i)
        Frame(10, {});
    Frame(10, {8, 1, 0, 2, 1, 200});       // turn left, the wheel
    Frame(255, {3, 1, 0, 0, 1, 90});       // camera control, the mouse turns
    Frame(0, {3, 0, 0, 4, 0, 0, 6, 0, 0}); // all let go in a frame of no time
    return s;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CApp* pApp = Fuzz::Game();
    Fuzz::RunGameFor(1.0);
    const std::string sPath = Fuzz::Folder() + "/whole.sav";
    if (!pApp->SaveLoadGame(sPath.c_str(), true))
        return 0;
    const std::string sWhole = Fuzz::ReadFile(sPath);
    const size_t nStart = Fuzz::FindSectionMarker(sWhole, "CCameraStart", 0);
    const size_t nEnd = Fuzz::FindSectionMarker(sWhole, "CCameraEnd", nStart);
    if (nStart == std::string::npos || nEnd == std::string::npos)
        return 0;
    g_sBeforeCamera = sWhole.substr(0, nStart);
    g_sAfterCamera = sWhole.substr(nEnd + 4);
    const std::string sCamera = sWhole.substr(nStart, nEnd + 4 - nStart);
    Fuzz::AddSeed("free-camera", MakeInput(sCamera, SampleFrames()));

    // The same camera in the middle of a three-point flight.
    CCamera& camera = *pApp->m_pCamera;
    for (int i = 0; i < 3; ++i)
    {
        SCameraPathPoint point;
        point.m_vPosition = camera.m_vEye + CVector3(30.0f * static_cast<float>(i + 1), 20.0f, 0.0f);
        point.m_fRate = 0.5f;
        camera.AddTrajectoryPoint(point);
    }
    camera.Update(0.1f);
    if (pApp->SaveLoadGame(sPath.c_str(), true))
    {
        const std::string sFlight = Fuzz::ReadFile(sPath);
        const size_t nFlightStart = Fuzz::FindSectionMarker(sFlight, "CCameraStart", 0);
        const size_t nFlightEnd = Fuzz::FindSectionMarker(sFlight, "CCameraEnd", nFlightStart);
        if (nFlightStart != std::string::npos && nFlightEnd != std::string::npos)
            Fuzz::AddSeed("flight", MakeInput(sFlight.substr(nFlightStart, nFlightEnd + 4 - nFlightStart),
                                              SampleFrames()));
    }
    camera.StopTrajectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (g_sBeforeCamera.empty() || nSize < 4)
        return 0;
    uint32_t nCamera = 0;
    std::memcpy(&nCamera, pData, 4);
    const size_t nRest = nSize - 4;
    const size_t nCameraBytes = nCamera < nRest ? nCamera : nRest;
    const char* pBytes = reinterpret_cast<const char*>(pData) + 4;
    std::string sFile = g_sBeforeCamera;
    sFile.append(pBytes, nCameraBytes);
    sFile += g_sAfterCamera;
    Fuzz::LoadGameAndRun(reinterpret_cast<const uint8_t*>(sFile.data()), sFile.size());

    CApp* pApp = Fuzz::Game();
    CCamera* pCamera = pApp->m_pCamera;
    CInput* pInput = pApp->m_pInput;
    if (pCamera == nullptr || pInput == nullptr)
        return 0;
    const uint8_t* p = pData + 4 + nCameraBytes;
    const uint8_t* pEnd = pData + nSize;
    for (int nFrame = 0; nFrame < MAX_FRAMES && pEnd - p >= 2; ++nFrame)
    {
        const float dt = static_cast<float>(p[0]) / 510.0f;
        int nEvents = p[1] & 7;
        p += 2;
        for (; nEvents > 0 && pEnd - p >= 3; --nEvents, p += 3)
        {
            SInputEvent event;
            event.m_nAction = CAMERA_ACTIONS[p[0] % ACTION_COUNT];
            event.m_bPressed = (p[1] & 1) != 0;
            event.m_fValue = static_cast<float>(static_cast<int8_t>(p[2])) * 8.0f;
            pInput->m_Events.push_back(event);
        }
        pInput->DispatchActions();
        pCamera->Update(dt);
        Check(*pCamera, nFrame);
    }
    // The next input starts from the game's own state of the controls.
    pInput->ResetState();
    return 0;
}
