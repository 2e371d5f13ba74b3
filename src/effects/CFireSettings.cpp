#include "effects/CFireSettings.h"

CFireSettings::CFireSettings() {}

CFireSettings::~CFireSettings() {}

void CFireSettings::LoadList() {}

int CFireSettings::GetIndex(const char*) const
{
    return -1;
}
