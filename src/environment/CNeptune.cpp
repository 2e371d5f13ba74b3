#include "environment/CNeptune.h"

#include "core/CBinaryFile.h"

CNeptune::CNeptune() {}

CNeptune::~CNeptune() {}

void CNeptune::Init() {}

void CNeptune::LoadWater() {}

void CNeptune::Update(bool) {}

void CNeptune::Render(bool) {}

void CNeptune::OnDeviceLost() {}

void CNeptune::OnDeviceReset() {}

float CNeptune::GetWaterLevel(float, float) const
{
    return NO_WATER_LEVEL;
}

bool CNeptune::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CNeptuneStart", bSave) && file.SaveLoadMarker("CNeptuneEnd", bSave);
}
