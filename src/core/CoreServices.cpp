#include "core/CoreServices.h"

CConsole* g_pConsole = nullptr;
CSettings* g_pSettings = nullptr;
CPerfCounters* g_pPerfCounters = nullptr;
CFileCache* g_pFileCache = nullptr;
CStringTable* g_pStringTable = nullptr;
void (*g_pfnTrace)(const char* pszWhat) = nullptr;
SAppClock g_AppClock;
int32_t g_bMMX = 0;
int32_t g_bSSE = 0;
int32_t g_bSSE2 = 0;
