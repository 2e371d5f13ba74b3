#include "effects/CFireSettings.h"

#include "core/CBinaryFile.h"

CFireSettings::CFireSettings() {}

CFireSettings::~CFireSettings() {}

void CFireSettings::LoadList() {}

int CFireSettings::GetIndex(const char*) const
{
    return -1;
}

bool CFireSettings::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CFireSettingsStart", bSave) && file.SaveLoadMarker("CFireSettingsEnd", bSave);
}
