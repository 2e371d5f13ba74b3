#pragma once

// The game clock's script hold (world/CGameClock.h) answered by the running mission script manager:
// its loading screen or a static picture of its own is up. The application hands it to the clock
// at start-up. Main thread only.

class IScriptScreenHold;

const IScriptScreenHold& GetMissionScriptScreenHold();
