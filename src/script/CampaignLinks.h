#pragma once

// What the campaign asks of the application and of the interfaces above it: filled by the
// application when it makes the strategic map and the mission script manager. A null link is a
// service that is absent (a test that runs no application). Main thread only.

class CArea;

struct SCampaignLinks
{
    // Queues an area to load at the start of the next frame (nothing when one is queued already).
    void (*pfnRequestLoadArea)(const char* pszName) = nullptr;
    // The in-game interface shows the area (its name and minimap pictures).
    void (*pfnShowArea)(const CArea* pArea) = nullptr;
    // This machine hosts a network game or is a connected client.
    bool (*pfnIsNetworkGame)() = nullptr;
    // The script scene: a mission script's scene holds the player's controls.
    void (*pfnSetInScriptScene)(bool bOn) = nullptr;
    // Un-pauses the in-game interface when it is paused.
    void (*pfnUnpause)() = nullptr;
    // Stops the camera's scripted flight.
    void (*pfnStopCameraTrajectory)() = nullptr;
    // Goes to the main menu (ending a network game); then, with a video path, plays it first.
    void (*pfnExitToMainMenu)(const char* pszVideo) = nullptr;
    // Writes an autosave now (single play only).
    void (*pfnAutosave)() = nullptr;
    // From now on this game is not a single-player game (no quick saves or autosaves).
    void (*pfnCannotSaveAndResume)() = nullptr;
    // A script places a network player's camera: on the host, player 0's camera is shared with the
    // clients' settings, another player's slot is sent the eye and the point looked at. -1 when this
    // machine hosts and no slot holds the player (nothing is sent), 0 when it hosts no game, 1 sent.
    int (*pfnSendPlayerCamera)(int nPlayer, const float* pfEye, const float* pfTarget) = nullptr;
    // Reveals the circle round the map point (world units) on the minimap.
    void (*pfnOpenMap)(float x, float y, float fRadius) = nullptr;
};

extern SCampaignLinks g_CampaignLinks;
