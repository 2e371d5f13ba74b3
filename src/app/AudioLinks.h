#pragma once

// The application's answers to the sound's links (audio/CSoundManager.h: the mission scripts'
// loading screen) and the voices' (audio/Voices.h: the local player's general, the speech effects,
// the units' nations and names), and the developer commands that make the voices speak.

// Hangs the answers into every link still empty (a test's own stay). Every answer reads g_pApp
// and answers as an empty link while there is none.
void InstallAudioLinks();
// "SayNarrator <event>" (at the ground under the cursor) and "SayUnit <event>" (the unit under the
// cursor), shown after "Debug 1"; the event by its name ("enemysighted") or code.
void RegisterVoiceCommands();
void RemoveVoiceCommands();
