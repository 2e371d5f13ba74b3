#include "unitai/UnitScans.h"

#include "movement/EntityReach.h"
#include "movement/Proximity.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "unitai/CAICinematic.h"
#include "unitai/OrderTargets.h"
#include "units/AreEnemies.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "units/EntityDescription.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cassert>

namespace
{
// The grid of the things without a player: animals, resource sources, other neutral things.
constexpr int32_t NEUTRAL_KEY = -1;

// The working state the two scans share: the player keys of the grids they search. It keeps its
// capacity between scans, so a scan allocates nothing once it has grown.
struct SScanContext
{
    CDynArray<int> m_aPlayers{10};
    bool m_bBusy = false;
};

SScanContext& GetScanContext()
{
    static SScanContext s_Context;
    return s_Context;
}

// Holds the context for one scan. The scans are not reentrant: a scan started from inside another
// would empty the key list the outer one is walking.
class CScanScope
{
public:
    CScanScope() : m_Context(GetScanContext())
    {
        assert(!m_Context.m_bBusy && "a scan started inside another");
        m_Context.m_bBusy = true;
        m_Context.m_aPlayers.RemoveAll();
    }
    ~CScanScope() { m_Context.m_bBusy = false; }
    CScanScope(const CScanScope&) = delete;
    CScanScope& operator=(const CScanScope&) = delete;

    CDynArray<int>& Players() { return m_Context.m_aPlayers; }

private:
    SScanContext& m_Context;
};

CAIRivalManager* GetRivalManager()
{
    CWorld* pWorld = g_pWorld;
    return pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
}

// Fills the key list: -1, then the unit's player and its allies (bEnemies false) or every player
// that is neither (true). Without an AI root only the neutral grid (and with friends the unit's own
// player's) is searched.
void CollectKeys(const CEntity& unit, bool bEnemies, CDynArray<int>& aPlayers)
{
    if (const CAIRivalManager* pRivals = GetRivalManager())
    {
        pRivals->CollectPlayers(unit.m_nOwner, bEnemies, aPlayers);
        return;
    }
    aPlayers.Add(NEUTRAL_KEY);
    if (!bEnemies && unit.m_nOwner != NEUTRAL_KEY)
        aPlayers.Add(unit.m_nOwner);
}

// Calls visit(key, entity) for every entity other than the unit on the grids of the keys, in key
// order and query order, inside the box of half size fHalfSize around the unit. A key without a grid
// is skipped. The query is ended before the next key starts.
template <class TVisit>
void ForEachEntityNear(CEntity& unit, float fHalfSize, const CDynArray<int>& aPlayers, TVisit&& visit)
{
    CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr)
        return;
    SBoundingBox box;
    box.AddCube(unit.m_vOrigin, fHalfSize);
    for (int nKey : aPlayers)
    {
        CThingGrid* pGrid = pWorld->GetThingGrid(nKey, false);
        if (pGrid == nullptr)
            continue;
        CThingQuery query(box, pGrid);
        while (CThing* pThing = query.Next(cbENTITY))
        {
            CEntity* pEntity = static_cast<CEntity*>(pThing);
            if (pEntity != &unit)
                visit(nKey, *pEntity);
        }
    }
}

// Buildings, machines, walls and the gate: what a worker repairs rather than a healer heals.
bool IsStructureClass(int nClass)
{
    return nClass == ucFARM || (nClass >= 3 && nClass <= 20) || (nClass >= 25 && nClass <= 36);
}

int GetHeroKind(const CEntity& entity)
{
    const SUnitDescription* pDescription = DescriptionOf(entity);
    const int nKind = pDescription != nullptr ? pDescription->m_nHero : hpNONE;
    return nKind >= 0 && nKind < HERO_KIND_COUNT ? nKind : hpNONE;
}

// Tells the general what the unit came across: a resource source, an entity its chiefs may attack.
void ReportToGeneral(CAIGeneral& general, CEntity& entity)
{
    if (OrderTargets::IsResourceSource(entity))
        general.AddResourceSource(&entity);
    if (entity.IsAttackable())
        general.QueueEntity(&entity);
}
} // namespace

void CollectFriendsAround(CEntity* pUnit, float fRadius, CEntityVector& aIdle, CEntityVector& aWounded,
                          CEntityVector& aDamaged, uint8_t abHeroNear[HERO_KIND_COUNT])
{
    if (pUnit == nullptr)
        return;
    CScanScope scope;
    CollectKeys(*pUnit, false, scope.Players());
    const CAICinematic* pOwnAI = pUnit->GetAI();
    const bool bNetClient = CEntity::IsNetClient();
    ForEachEntityNear(*pUnit, fRadius, scope.Players(),
                      [&](int nKey, CEntity& entity)
                      {
                          if (nKey == NEUTRAL_KEY && AreEnemies(pUnit, &entity))
                              return;
                          const CAICinematic* pAI = entity.GetAI();
                          if (pAI != nullptr && !pAI->IsEngaged())
                              aIdle.Add(&entity);
                          if (entity.IsDamaged(bNetClient))
                          {
                              if (IsStructureClass(entity.GetUnitClass()))
                              {
                                  if (pOwnAI != nullptr && pOwnAI->CanRepair(&entity))
                                      aDamaged.Add(&entity);
                              }
                              else if (pAI != nullptr)
                                  aWounded.Add(&entity);
                          }
                          const int nHero = GetHeroKind(entity);
                          if (nHero != hpNONE)
                              abHeroNear[nHero] = 1;
                      });
}

void CollectVisibleEnemies(CEntity* pUnit, const CVector3& vEye, const CVector3& vFacing, float fRange,
                           float fNearRange, float fFieldOfView, CDynArray<CEntity*>& aEnemies)
{
    if (pUnit == nullptr)
        return;
    const float fReach = fRange > fNearRange ? fRange : fNearRange;
    {
        CScanScope scope;
        CollectKeys(*pUnit, true, scope.Players());
        CAIRivalManager* pRivals = GetRivalManager();
        CAIGeneral* pGeneral = pRivals != nullptr ? pRivals->GetGeneral(pUnit->m_nOwner) : nullptr;
        ForEachEntityNear(*pUnit, fReach, scope.Players(),
                          [&](int nKey, CEntity& entity)
                          {
                              const bool bCounts = nKey != NEUTRAL_KEY || AreEnemies(pUnit, &entity);
                              if (bCounts && IsEntityWithinReach(pUnit, &entity, fReach))
                                  aEnemies.Add(&entity);
                              if (pGeneral != nullptr)
                                  ReportToGeneral(*pGeneral, entity);
                          });
    }
    // The visibility test may cast a ray through the thing grid, so it runs after the queries have
    // ended. Elements listed before the call are filtered as well.
    int nKept = 0;
    for (int i = 0; i < aEnemies.GetSize(); ++i)
    {
        CEntity* pEnemy = aEnemies[i];
        if (IsVisible(pEnemy, pUnit, vEye, vFacing, fRange, fNearRange, fFieldOfView))
            aEnemies[nKept++] = pEnemy;
    }
    aEnemies.Shrink(nKept);
}
