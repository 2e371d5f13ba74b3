#pragma once

// The application's answers to the camera's doors (control/CCamera.h): the player's turns, shifts
// and zoom clicks told to the mission scripts, the current area's limits, and the minimap's grid and
// what it has revealed, from the in-game interface.

// Puts the application's answers into the camera's doors.
void InstallCameraHost();
