#pragma once

// World units per step of the height-field grid, and per height unit: the graphics wrapper scales
// the landscape view matrix by them (D3DWrapper_View.cpp); the area's landscape sets them.
extern float g_fLandscapeHScale;
extern float g_fLandscapeVScale;
