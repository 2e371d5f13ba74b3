#pragma once

// The application's answers to the controls' interface links: button changes, exact hit tests and
// the wheel go to the interface manager's window tree while it exists, the message box keys to its
// open box, the menus' Escape to the current menu screen.

// Hangs the answers into every interface link still empty (a test's own stay).
void InstallInterfaceLinks();
