#include "units/EntityOwners.h"

#include "things/Prefetch.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "world/GridWalkOrder.h"

#include <unordered_map>
#include <vector>

namespace
{
constexpr size_t PREFETCH_AHEAD = 8;

struct SOwners
{
    std::unordered_map<int32_t, std::vector<CEntity*>> m_Lists;
    // Where each listed entity stands in its owner's list: a removal swaps the last one into its
    // place. Looked up by address only; no order is taken from it.
    std::unordered_map<const CEntity*, size_t> m_Slots;
};

// Never destroyed: entities may be let go while the program's statics are torn down.
SOwners& Owners()
{
    static SOwners* const s_pOwners = new SOwners;
    return *s_pOwners;
}

void Add(SOwners& owners, CEntity* pEntity, int32_t nOwner)
{
    std::vector<CEntity*>& list = owners.m_Lists[nOwner];
    owners.m_Slots[pEntity] = list.size();
    list.push_back(pEntity);
}

void Remove(SOwners& owners, CEntity* pEntity, int32_t nOwner)
{
    const auto slot = owners.m_Slots.find(pEntity);
    const auto list = owners.m_Lists.find(nOwner);
    if (slot == owners.m_Slots.end() || list == owners.m_Lists.end())
        return;
    std::vector<CEntity*>& entities = list->second;
    const size_t nSlot = slot->second;
    owners.m_Slots.erase(slot);
    if (nSlot >= entities.size() || entities[nSlot] != pEntity)
        return;
    CEntity* pLast = entities.back();
    entities.pop_back();
    if (pLast != pEntity)
    {
        entities[nSlot] = pLast;
        owners.m_Slots[pLast] = nSlot;
    }
}
} // namespace

void EntityOwners::Change(CEntity* pEntity, int32_t nOldOwner, int32_t nNewOwner)
{
    if (pEntity == nullptr || nOldOwner == nNewOwner)
        return;
    SOwners& owners = Owners();
    if (nOldOwner >= 0)
        Remove(owners, pEntity, nOldOwner);
    if (nNewOwner >= 0 && !pEntity->IsRemoved())
        Add(owners, pEntity, nNewOwner);
}

void EntityOwners::Forget(CEntity* pEntity, int32_t nOwner)
{
    if (pEntity != nullptr && nOwner >= 0)
        Remove(Owners(), pEntity, nOwner);
}

std::span<CEntity* const> EntityOwners::Of(int32_t nPlayer)
{
    SOwners& owners = Owners();
    const auto list = owners.m_Lists.find(nPlayer);
    if (list == owners.m_Lists.end())
        return {};
    return list->second;
}

std::vector<CEntity*> EntityOwners::LivingInWalkOrder(int32_t nPlayer, CThingGrid& grid)
{
    const std::span<CEntity* const> aOwned = Of(nPlayer);
    std::vector<CThing*> aThings;
    aThings.reserve(aOwned.size());
    for (size_t i = 0; i < aOwned.size(); ++i)
    {
        // The entities lie scattered: each is asked for a few turns before it is read.
        if (i + PREFETCH_AHEAD < aOwned.size())
        {
            Prefetch<THING_BOX_PREFETCH_BYTES>(aOwned[i + PREFETCH_AHEAD]);
            aOwned[i + PREFETCH_AHEAD]->PrefetchLiveness();
        }
        CEntity* pEntity = aOwned[i];
        if (pEntity->HasAnyClassBit(cbENTITY) && !EntityRefs::IsDeadOrDying(pEntity))
            aThings.push_back(pEntity);
    }
    GridWalkOrder::Sort(grid, aThings);
    std::vector<CEntity*> aEntities;
    aEntities.reserve(aThings.size());
    for (CThing* pThing : aThings)
        aEntities.push_back(static_cast<CEntity*>(pThing));
    return aEntities;
}
