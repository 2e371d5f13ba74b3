#include "hud/COverhead.h"

#include "core/CBinaryFile.h"

COverhead::COverhead() {}

COverhead::~COverhead() {}

void COverhead::Init() {}

void COverhead::Update() {}

void COverhead::Render() {}

void COverhead::Activate(bool) {}

void COverhead::Deactivate(bool) {}

void COverhead::StartNewGame() {}

void COverhead::RebuildLayoutIfResized() {}

float COverhead::GetGameSpeed() const
{
    return 1.0f;
}

void COverhead::UpdateVisibility() {}

void COverhead::ShowQuickSaveText(bool, bool) {}

void COverhead::LogFileOpen(const char*, int) {}

bool COverhead::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("COverheadStart", bSave) && file.SaveLoadMarker("COverheadEnd", bSave);
}

bool COverhead::SaveLoad2(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("COverheadStart2", bSave) && file.SaveLoadMarker("COverheadEnd2", bSave);
}
