#include "players/CAIRivalManager.h"

#include "core/CBinaryFile.h"

CAIRivalManager::CAIRivalManager() {}

CAIRivalManager::~CAIRivalManager() {}

void CAIRivalManager::RegisterConsoleCommands() {}

void CAIRivalManager::LoadAIMap() {}

void CAIRivalManager::Update(float) {}

void CAIRivalManager::ResetCommands() {}

void CAIRivalManager::Clear() {}

bool CAIRivalManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CAIRivalManagerStart", bSave) &&
           file.SaveLoadMarker("CAIRivalManagerEnd", bSave);
}
