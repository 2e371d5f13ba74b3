#include "effects/CFireManager.h"

#include "core/CBinaryFile.h"

CFireManager::CFireManager() {}

CFireManager::~CFireManager() {}

void CFireManager::Init() {}

void CFireManager::Update() {}

void CFireManager::ReleaseBuffers() {}

void CFireManager::OnDeviceReset() {}

bool CFireManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CFireManagerStart", bSave) && file.SaveLoadMarker("CFireManagerEnd", bSave);
}
