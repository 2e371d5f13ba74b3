#include "script/CMissionScriptManager.h"

#include "core/CBinaryFile.h"

CMissionScriptManager::CMissionScriptManager() {}

CMissionScriptManager::~CMissionScriptManager() {}

void CMissionScriptManager::Init() {}

void CMissionScriptManager::UpdateWaits() {}

void CMissionScriptManager::StopAllScripts() {}

void CMissionScriptManager::FireEvent(int32_t, std::string_view) {}

void CMissionScriptManager::OnMessageBoxClosed()
{
    FireEvent(seMESSAGE_BOX_CLOSED_IMMEDIATE, "MessageBoxClosedImmediate");
    FireEvent(seMESSAGE_BOX_CLOSED, "MessageBoxClosed");
}

int CMissionScriptManager::StartScript(std::string_view)
{
    return -1;
}

size_t CMissionScriptManager::GetStateText(char* pBuffer, size_t nSize) const
{
    if (pBuffer && nSize > 0)
        pBuffer[0] = 0;
    return 0;
}

bool CMissionScriptManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    return file.SaveLoadMarker("CMissionScriptManagerStart", bSave) &&
           file.SaveLoadMarker("CMissionScriptManagerEnd", bSave);
}
