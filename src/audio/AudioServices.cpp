/*
 * Holds the audio layer's shared pointers, null until set elsewhere.
 */
#include "audio/AudioServices.h"

#include "audio/AudioHost.h"

CSoundManager* g_pSoundManager = nullptr;
IAudioHost* g_pAudioHost = nullptr;
CDirectShowWrapper* g_pDirectShow = nullptr;
