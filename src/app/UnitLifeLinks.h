#pragma once

// The application's answers to the units' life links (units/UnitLife.h): the difficulty factors
// of the game state, who is human (the computer players' root's answer), the interface's rising
// numbers and the host's message 108.

// Hangs the answers into every link still empty (a test's own stay). Every answer reads g_pApp
// and answers as an empty link while there is none.
void InstallUnitLifeLinks();
