#pragma once

// What the campaign asks of the application and of the interfaces above it, answered by the
// application when it makes the strategic map and the mission script manager
// (app/CAppCampaignHost.cpp). Whether a network game runs comes from the session's door
// (core/GameSession.h). A null door is a service that is absent (a test that runs no application).
// Main thread only.

class CArea;

class ICampaignHost
{
public:
    // Queues an area to load at the start of the next frame (nothing when one is queued already).
    virtual void RequestLoadArea(const char* pszName) = 0;
    // The in-game interface shows the area (its name and minimap pictures).
    virtual void ShowArea(const CArea* pArea) = 0;
    // The script scene: a mission script's scene holds the player's controls.
    virtual void SetInScriptScene(bool bOn) = 0;
    // Un-pauses the in-game interface when it is paused.
    virtual void Unpause() = 0;
    // Stops the camera's scripted flight.
    virtual void StopCameraTrajectory() = 0;
    // Goes to the main menu (ending a network game); then, with a video path, plays it first.
    virtual void ExitToMainMenu(const char* pszVideo) = 0;
    // Writes an autosave now (single play only).
    virtual void Autosave() = 0;
    // From now on this game is not a single-player game (no quick saves or autosaves).
    virtual void CannotSaveAndResume() = 0;
    // A script places a network player's camera: on the host, player 0's camera is shared with the
    // clients' settings, another player's slot is sent the eye and the point looked at. -1 when this
    // machine hosts and no slot holds the player (nothing is sent), 0 when it hosts no game, 1 sent.
    virtual int SendPlayerCamera(int nPlayer, const float* pfEye, const float* pfTarget) = 0;
    // Reveals the circle round the map point (world units) on the minimap.
    virtual void OpenMap(float x, float y, float fRadius) = 0;

protected:
    ~ICampaignHost() = default;
};

extern ICampaignHost* g_pCampaignHost;
