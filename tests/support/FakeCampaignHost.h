/*
 * Hands campaign requests on to std::function members that a test may fill with lambdas. The
 * overrides check their member before calling it, because calling an empty std::function throws
 * std::bad_function_call. Nothing is recorded here, so a test that counts or checks calls does it
 * in variables its lambdas capture.
 */
#pragma once

// The campaign's door as a test answers it: each answer is the test's function when it set one,
// else the answer of a null door. Put one in with CDoorScope (support/DoorScope.h).

#include "script/CampaignHost.h"

#include <functional>

class CFakeCampaignHost : public ICampaignHost
{
public:
    virtual ~CFakeCampaignHost() = default;

    void RequestLoadArea(const char* pszName) override
    {
        if (m_fnRequestLoadArea)
            m_fnRequestLoadArea(pszName);
    }
    void ShowArea(const CArea* pArea) override
    {
        if (m_fnShowArea)
            m_fnShowArea(pArea);
    }
    void SetInScriptScene(bool bOn) override
    {
        if (m_fnSetInScriptScene)
            m_fnSetInScriptScene(bOn);
    }
    void Unpause() override
    {
        if (m_fnUnpause)
            m_fnUnpause();
    }
    void StopCameraTrajectory() override
    {
        if (m_fnStopCameraTrajectory)
            m_fnStopCameraTrajectory();
    }
    void ExitToMainMenu(const char* pszVideo) override
    {
        if (m_fnExitToMainMenu)
            m_fnExitToMainMenu(pszVideo);
    }
    void Autosave() override
    {
        if (m_fnAutosave)
            m_fnAutosave();
    }
    void CannotSaveAndResume() override
    {
        if (m_fnCannotSaveAndResume)
            m_fnCannotSaveAndResume();
    }
    // This is the one request here that returns a value: with no function set it gives 0 and
    // leaves the eye and target unread.
    int SendPlayerCamera(int nPlayer, const float* pfEye, const float* pfTarget) override
    {
        return m_fnSendPlayerCamera ? m_fnSendPlayerCamera(nPlayer, pfEye, pfTarget) : 0;
    }
    void OpenMap(float x, float y, float fRadius) override
    {
        if (m_fnOpenMap)
            m_fnOpenMap(x, y, fRadius);
    }

    // Pointers reach the functions just as the caller passed them. A function that keeps a name
    // past the call should copy the text, since nothing here extends its lifetime.
    std::function<void(const char*)> m_fnRequestLoadArea;
    std::function<void(const CArea*)> m_fnShowArea;
    std::function<void(bool)> m_fnSetInScriptScene;
    std::function<void()> m_fnUnpause;
    std::function<void()> m_fnStopCameraTrajectory;
    std::function<void(const char*)> m_fnExitToMainMenu;
    std::function<void()> m_fnAutosave;
    std::function<void()> m_fnCannotSaveAndResume;
    std::function<int(int, const float*, const float*)> m_fnSendPlayerCamera;
    std::function<void(float, float, float)> m_fnOpenMap;
};
