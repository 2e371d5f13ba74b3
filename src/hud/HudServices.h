#pragma once

// The in-game interface the application makes at start-up; null before and after. Main thread only.

class COverhead;

extern COverhead* g_pOverhead;
