// The camera's and the cursor's sections of a saved game, read into the running sample game, which
// then runs a frame. The input is a 4-byte little-endian length, the camera's section of that many
// bytes, and the cursor's section in the rest; both are put in their places in a whole save of the
// running game. A refused file must leave the running game as it was. The cursor holds effects, so
// its section has references to resolve.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "core/CBinaryFile.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "world/CWorld.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
// The whole save cut around the two sections: before the camera, between the two, after the cursor.
std::string g_sBeforeCamera, g_sBetween, g_sAfterCursor;

std::string MakeInput(const std::string& sCamera, const std::string& sCursor)
{
    const uint32_t nLength = static_cast<uint32_t>(sCamera.size());
    std::string sInput(reinterpret_cast<const char*>(&nLength), 4);
    return sInput + sCamera + sCursor;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CApp* pApp = Fuzz::Game();
    // Something in each of the camera's lists: a motion, two points still to reach, one passed.
    CCamera& camera = *pApp->m_pCamera;
    SCameraMotion motion;
    motion.m_nKind = 5;
    motion.m_fTarget = 2.0f;
    motion.m_fMaxSpeed = 3.0f;
    camera.m_aMotions.Add(motion);
    SCameraPathPoint point;
    point.m_vPosition = CVector3(400.0f, 380.0f, 95.0f);
    camera.m_aPath.Add(point);
    point.m_vPosition = CVector3(420.0f, 390.0f, 90.0f);
    camera.m_aPath.Add(point);
    camera.m_aPathSource.Add(point);
    // The cursor holds a following effect and two fading ones, so its section carries references.
    CCursor& cursor = *pApp->m_pCursor;
    CFireManager* pFires = pApp->m_pWorld->m_pFireManager;
    const int nEffect = pApp->m_pFireSettings->GetIndex("Fire\\CampFire.fir");
    for (int i = 0; pFires != nullptr && nEffect >= 0 && i < 3; ++i)
    {
        CFire* pFire = pFires->CreateFire(nEffect, 0, CVector3(400.0f + 5.0f * float(i), 380.0f, 90.0f),
                                          CVector3(0, 0, 1), CVector3(1, 0, 0), nullptr, nullptr, nullptr,
                                          1.0f, 0.0f, -1.0f, 0, 0, nullptr);
        if (pFire == nullptr)
            continue;
        pFire->AddRef();
        if (cursor.m_pAttachedEffect == nullptr)
        {
            cursor.m_pAttachedEffect = pFire;
            cursor.m_nAttachedEffect = nEffect;
        }
        else
            cursor.m_aFadingEffects.push_back(pFire);
    }
    cursor.m_fCountdown = 0.5f;
    pApp->RunOnePass();

    const std::string sPath = Fuzz::Folder() + "/whole.sav";
    if (!pApp->SaveLoadGame(sPath.c_str(), true))
        return 0;
    const std::string sWhole = Fuzz::ReadFile(sPath);
    const size_t nCameraStart = Fuzz::FindSectionMarker(sWhole, "CCameraStart", 0);
    const size_t nCameraEnd = Fuzz::FindSectionMarker(sWhole, "CCameraEnd", nCameraStart);
    const size_t nCursorStart = Fuzz::FindSectionMarker(sWhole, "CCursorStart", nCameraEnd);
    const size_t nCursorEnd = Fuzz::FindSectionMarker(sWhole, "CCursorEnd", nCursorStart);
    if (nCameraStart == std::string::npos || nCameraEnd == std::string::npos ||
        nCursorStart == std::string::npos || nCursorEnd == std::string::npos)
        return 0;
    g_sBeforeCamera = sWhole.substr(0, nCameraStart);
    g_sBetween = sWhole.substr(nCameraEnd + 4, nCursorStart - nCameraEnd - 4);
    g_sAfterCursor = sWhole.substr(nCursorEnd + 4);
    Fuzz::AddSeed("camera-cursor", MakeInput(sWhole.substr(nCameraStart, nCameraEnd + 4 - nCameraStart),
                                             sWhole.substr(nCursorStart, nCursorEnd + 4 - nCursorStart)));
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
    sFile += g_sBetween;
    sFile.append(pBytes + nCameraBytes, nRest - nCameraBytes);
    sFile += g_sAfterCursor;
    Fuzz::LoadGameAndRun(reinterpret_cast<const uint8_t*>(sFile.data()), sFile.size());
    return 0;
}
