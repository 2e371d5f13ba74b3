#include "environment/CNeptune.h"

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
