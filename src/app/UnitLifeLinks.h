#pragma once

// The application's answers to the units' life links (units/UnitLife.h): the difficulty factors
// of the game state, the local player as the one human, the interface's rising numbers and the
// host's message 108.

// Hangs the answers into every link still empty (a test's own stay). Every answer reads g_pApp
// and answers as an empty link while there is none.
void InstallUnitLifeLinks();
