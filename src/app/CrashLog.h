#pragma once

#include "platform/CrashHandler.h"

// The crash report appended to "Error.log" when the program dies of a fault: time, exception code
// and address (with the access for an access violation), the executable, the current area, the
// system version, the display driver, up to ten stack frames and the running scripts. Written from
// the crash handler with async-signal-safe calls only; the process then dies of its signal.

// Takes what the report needs of the system (executable, versions, compilation time) and installs
// the crash handler. Call once at the start of the program, before the application exists.
bool InstallCrashLog();

// Appends one report for the crash to the file; false when not even its first block (time and
// exception) could be written. Async-signal-safe; tests call it directly.
bool WriteCrashLog(const Platform::SCrashInfo& info, const char* pszPath);

// The exception code a signal stands for in the report (0xC0000005 for an access violation).
uint32_t GetCrashExceptionCode(const Platform::SCrashInfo& info);
