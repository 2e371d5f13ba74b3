#pragma once

// The console's camera jump: "x y z pitch heading", separated by spaces, commas or semicolons.

#include "core/CVector3.h"

struct STeleportPlace
{
    float m_afValues[5] = {0.0f, 0.0f, -1e20f, 0.0f, 0.0f}; // x, y, z, pitch and heading in degrees
    // A number read as not finite ("nan", "inf", or beyond the float range): no place to go to.
    bool m_bRefused = false;
    // No height was typed: the camera goes 30 above the ground.
    bool HasHeight() const { return m_afValues[2] >= -1e10f; }
    // Where the camera looks: heading turns from +x towards +y, a positive pitch looks down.
    CVector3 GetDirection() const;
};

// Reads up to five numbers, each the run of characters before the next separator. A separator
// that begins the text or follows another one ends the reading; text that is no number reads as 0,
// a number that is not finite refuses the place.
STeleportPlace ParseTeleportText(const char* pszText);
