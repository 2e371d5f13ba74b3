#pragma once

// The application's answers to the in-game interface's links: the network session, the largest
// game speed, its states and the way back to the main menu.

// Hangs the answers into every interface link still empty (a test's own stay).
void InstallOverheadLinks();
