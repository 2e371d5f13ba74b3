#include "audio/CSoundManager.h"

#include "core/CBinaryFile.h"

CSoundManager::CSoundManager() {}

CSoundManager::~CSoundManager() {}

void CSoundManager::RegisterDebugVariables() {}

void CSoundManager::Update() {}

bool CSoundManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CSoundManagerStart", bSave) && file.SaveLoadMarker("CSoundManagerEnd", bSave);
}
