#include "ui/MultiplayerScripts.h"

#include "core/PlainName.h"
#include "platform/FileSystem.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "script/ScriptServices.h"

namespace
{
constexpr const char* SCRIPT_ENDINGS[MULTIPLAYER_GAME_TYPES] = {
    "_Multiplayer_Deathmatch.dsc", "_Multiplayer_Artifact.dsc", "_Multiplayer_Siege.dsc",
    "_Multiplayer_Battle.dsc"};
} // namespace

std::string GetMultiplayerScriptPath(const CGlobalWorld* pGlobalWorld, std::string_view strAreaName,
                                     int nGameType)
{
    if (pGlobalWorld == nullptr || nGameType < 0 || nGameType >= MULTIPLAYER_GAME_TYPES)
        return std::string();
    const CArea* pArea = pGlobalWorld->FindAreaByName(strAreaName);
    if (pArea == nullptr || !IsPlainName(pArea->GetName()))
        return std::string();
    const std::string& strName = pArea->GetName();
    const bool bOwnFolder = Platform::FileExists("Data/Areas/" + strName + "/" + strName + ".are");
    const std::string strFolder =
        bOwnFolder ? "Data\\Areas\\" + strName + "\\" : std::string("Data\\Scripts\\");
    return strFolder + strName + SCRIPT_ENDINGS[nGameType];
}

std::string GetMultiplayerScriptPath(std::string_view strAreaName, int nGameType)
{
    return GetMultiplayerScriptPath(g_pGlobalWorld, strAreaName, nGameType);
}
