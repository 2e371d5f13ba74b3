#pragma once

// The application: start-up, which makes every service and fills the doors of the layers below, the states
// (menu, game, video), the frame loop, saved games, the input recorder, screenshots, video capture and the
// crash log. It is the top of the order and may use every folder; no folder includes it.
//
// What the doors of the layers below hold while an application runs. A test may make a second
// application while the first still lives: the new one parks the doors of the one before and the
// end of its life puts them back, so the lives nest as the objects do.

struct SAppDoors;

// The doors as they stand now, to be given back to RestoreAppDoors; the doors are then emptied for a
// new application.
SAppDoors* ParkAppDoors();
// Puts parked doors back and frees them (null: empties the doors).
void RestoreAppDoors(SAppDoors* pParked);
