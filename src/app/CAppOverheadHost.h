#pragma once

// The application's answers to the in-game interface's door (hud/OverheadHost.h): the largest game
// speed, its states and the way back to the main menu.

// Puts the application's host in when the door is empty (a test's own stays).
void InstallOverheadHost();
