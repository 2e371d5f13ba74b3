#pragma once

// The application's answers to the controls' doors (control/ControlServices.h): button changes,
// exact hit tests and the wheel go to the interface manager's window tree while it exists, the
// message box keys to its open box, the menus' Escape to the current menu screen; the game actions
// that reach the application; the input recorder's hold on the devices.

// Puts the application's answers into every door still empty (a test's own stay).
void InstallControlDoors();
