/*
 * Defines the global pointer to the in-game interface, null at first.
 */
#include "hud/HudServices.h"

COverhead* g_pOverhead = nullptr;
