#include "audio/AudioServices.h"

CSoundManager* g_pSoundManager = nullptr;
CDirectShowWrapper* g_pDirectShow = nullptr;
