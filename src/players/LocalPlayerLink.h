#pragma once

// The number of the player at this machine as the network session knows it (a client plays its
// own slot's player), asked when the computer players' root is made. Filled by the application at
// start-up; null means player 0.
extern int (*g_pfnGetSessionLocalPlayer)();
