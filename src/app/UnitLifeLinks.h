#pragma once

// The application's host behind the units' life door (units/UnitLife.h): the difficulty factors of
// the game state, who is human (the computer players' root's answer), the generals' and the local
// input's news of hurt units and events, the interface's rising numbers, the scripts' news of a death
// and the current area's production.

// Puts the host in unless a test's own is there. Every answer reads g_pApp and answers as a null
// door while there is none.
void InstallUnitLifeLinks();
