/*
 * Finds a player's general and reads the world's build switches through the global world pointer.
 * Without a world the general is null and both switches read as off, so callers need no world
 * check of their own.
 */
#include "units/UnitGenerals.h"

#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

namespace UnitGenerals
{
namespace
{
const CWorld* GetWorld()
{
    return g_pWorld;
}
} // namespace

CAIGeneral* GetGeneral(int nPlayer)
{
    const CWorld* pWorld = GetWorld();
    // A negative player stands for no owner and is turned away before the manager is asked.
    if (nPlayer < 0 || pWorld == nullptr || pWorld->m_pAIRivalManager == nullptr)
        return nullptr;
    return pWorld->m_pAIRivalManager->GetGeneral(nPlayer);
}

CAIGeneral* GetGeneralOf(const CEntity* pEntity)
{
    return pEntity != nullptr ? GetGeneral(pEntity->GetCommandingOwner()) : nullptr;
}

bool IsQuickBuild()
{
    const CWorld* pWorld = GetWorld();
    return pWorld != nullptr && pWorld->m_bQuickBuild;
}

bool IsFreeBuild()
{
    const CWorld* pWorld = GetWorld();
    return pWorld != nullptr && pWorld->m_bFreeBuild;
}
} // namespace UnitGenerals
