#pragma once

// The application's answers to the command input's host (control/CommandInputHost.h): the build
// panel of the in-game interface, and the lasso frame's sprites drawn by the interface manager;
// the cursor, the pick and the camera stay control/'s own. Also puts in the maker of the local
// player's command input that every computer players' root holds (players/LocalCommandInput.h).

// Puts the application's host in unless a test's own is in, and the command input's maker.
void InstallCommandInputHost();
