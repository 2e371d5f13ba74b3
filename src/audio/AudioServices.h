#pragma once

// Sound and music: the sound manager on the platform's sound device, sounds and the world's sound places,
// WAV reading, and the music and video player. It may use the folders below it; today it uses platform,
// core, render, landscape and the camera of control.
//
// The sound services the application makes at start-up: the sound manager and the music and
// video player. Null before and after, and on a machine without sound; a test fills them with its
// own. Main thread only.

class CSoundManager;
class CDirectShowWrapper;

extern CSoundManager* g_pSoundManager;
extern CDirectShowWrapper* g_pDirectShow;
