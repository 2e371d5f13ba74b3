#include "environment/CSky.h"

#include "core/CBinaryFile.h"

CSky::CSky() : m_dwBackgroundColor(0xFF6A8CC8), m_bUnderground(false) {}

CSky::~CSky() {}

void CSky::Init() {}

void CSky::Update() {}

void CSky::Render() {}

void CSky::OnDeviceLost() {}

void CSky::OnDeviceReset() {}

bool CSky::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CSkyStart", bSave) && file.SaveLoadMarker("CSkyEnd", bSave);
}
