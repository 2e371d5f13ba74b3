#pragma once

// The core services the application makes at start-up and the layers below it read: the console,
// the settings, the performance counters, the file cache, the texts and the application clock.
// Each is null (the clock zero) until the application fills it and again after it goes; a test
// fills the ones it needs with its own. Main thread only.

#include <cstdint>

class CConsole;
class CSettings;
class CPerfCounters;
class CFileCache;
class CStringTable;

extern CConsole* g_pConsole;
extern CSettings* g_pSettings;
extern CPerfCounters* g_pPerfCounters;
extern CFileCache* g_pFileCache;
extern CStringTable* g_pStringTable;
// Told the name of every manager made or deleted (tests follow start-up and shut-down with it).
extern void (*g_pfnTrace)(const char* pszWhat);

// The application clock: the sum of the measured frame times and the last of them, smoothed
// (dTime, dFrameTime: what the game runs on, replayed exactly by the input recorder) and raw
// (dRawTime, dRawFrameTime: what the statistics show).
struct SAppClock
{
    double dTime = 0.0;
    double dFrameTime = 0.0;
    double dRawTime = 0.0;
    double dRawFrameTime = 0.0;
};

extern SAppClock g_AppClock;

// What the processor offers (set once at start-up): the code paths that use them test these.
extern int32_t g_bMMX;
extern int32_t g_bSSE;
extern int32_t g_bSSE2;
