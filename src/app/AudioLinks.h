#pragma once

// The application's hosts behind the audio's doors (audio/AudioHost.h: the mission scripts' loading
// screen, the camera's projection, the end of a video, the window's focus, the computer players and
// the area's music) and the voices' (audio/Voices.h: the local player's general, the speech
// effects, the units' nations and names), and the developer commands that make the voices speak.

// Puts the hosts behind every door still empty (a test's own stays). Every answer reads g_pApp and
// answers as a null door while there is none.
void InstallAudioLinks();
// "SayNarrator <event>" (at the ground under the cursor) and "SayUnit <event>" (the unit under the
// cursor), shown after "Debug 1"; the event by its name ("enemysighted") or code.
void RegisterVoiceCommands();
void RemoveVoiceCommands();
