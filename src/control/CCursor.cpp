#include "control/CCursor.h"

#include "core/CBinaryFile.h"

CCursor::CCursor() {}

CCursor::~CCursor() {}

void CCursor::Init() {}

void CCursor::Update() {}

void CCursor::Render() {}

void CCursor::ClearPickCache() {}

void CCursor::ShowWait() {}

void CCursor::ReleaseDeviceResources() {}

void CCursor::CreateDeviceResources() {}

bool CCursor::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CCursorStart", bSave) && file.SaveLoadMarker("CCursorEnd", bSave);
}
