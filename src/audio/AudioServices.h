#pragma once

// The sound services the application makes at start-up: the sound manager and the music and
// video player. Null before and after, and on a machine without sound; a test fills them with its
// own. Main thread only.

class CSoundManager;
class CDirectShowWrapper;

extern CSoundManager* g_pSoundManager;
extern CDirectShowWrapper* g_pDirectShow;
