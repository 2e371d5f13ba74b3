// The general's queries about its player's entities: counts, lists, snapshots, the nearest unit,
// the landing-ship factory, and handing everything to another player. Every walk goes over the
// class records in creation order and each record's entities in list order, so ties and "the
// first" are the same on every run.

#include "players/CAIGeneral.h"

#include "core/CVector3.h"
#include "unitai/CAICinematic.h"
#include "unitai/OrderTargets.h"
#include "units/BehaviourCodes.h"
#include "units/CAIInfo.h"
#include "units/CCradle.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The flag that marks a dying unit; set at death, before the unit leaves the world.
bool IsDyingOrRemoved(const CEntity* pEntity)
{
    // The flags are read only for an entity that is not removed. Either sign is enough: an entity
    // that is still in the world but has efDEAD set already counts as gone for the queries that
    // call this.
    return pEntity->IsRemoved() || (pEntity->m_dwEntityFlags & efDEAD) != 0;
}

// A negative filter means any script group.
bool InGroup(const CEntity* pEntity, int nGroup)
{
    // With nGroup -1 each entity passes; with nGroup 0 only those whose m_nUnitGroup is 0 do, so 0
    // is a real group and not a wildcard.
    return nGroup < 0 || pEntity->m_nUnitGroup == nGroup;
}

// The range tests in these helpers lean on the order of the class constants. A class inserted
// between ucKEEPER and ucMOBILSHOOTER becomes a soldier in the counts, the snapshots and the
// nearest-unit search without another edit.
bool IsSoldierClass(int nClass)
{
    return nClass >= ucKEEPER && nClass <= ucMOBILSHOOTER;
}

// Mobile artillery is tested by itself beside the range that runs from the ram to the landing
// ship. Stationary artillery is not named here: it belongs to the defensive classes and to the
// counted buildings.
bool IsMobileMachineClass(int nClass)
{
    return nClass == ucARTILLERY || (nClass >= ucRAM && nClass <= ucLANDINGSHIP);
}

// People, soldiers and mobile machines: the units a threat search or a snapshot follows.
bool IsMovingUnitClass(int nClass)
{
    return nClass == ucWORKER || nClass == ucMEDIC || IsSoldierClass(nClass) || IsMobileMachineClass(nClass);
}

// Stationary artillery is also a counted building, so one such piece raises two counters in
// GetUnitCounts: the low half of value 3 and the low half of value 4.
bool IsDefensiveClass(int nClass)
{
    return nClass == ucLIGHTTOWER || nClass == ucHEAVYTOWER || nClass == ucSTATIONARYARTILLERY;
}

// The producing, storing and defending buildings (wall pieces are not among them).
bool IsCountedBuildingClass(int nClass)
{
    return nClass == ucFARM || (nClass >= ucLUMBERMILL && nClass <= ucFACTORY_LANDINGSHIP) ||
           nClass == ucSTATIONARYARTILLERY || nClass == ucGATE;
}

// Only drivers and passive gunners count as crew. A passenger does not, and neither does an entity
// without a unit AI.
bool IsCrewing(const CAICinematic* pAI)
{
    return pAI != nullptr && (pAI->m_tubBehaviour == tubDRIVE || pAI->m_tubBehaviour == tubGUNNER_PASSIVE);
}

// The resource kind a worker gathers: its harvest record's kind while it harvests or carries a
// load; 0 else.
int GatheredKind(const CAICinematic* pAI)
{
    if (pAI == nullptr)
        return rtNONE;
    // The load is tested beside the behaviour so that a worker still counts for its kind after it
    // has left tubHARVEST with something in its hands.
    if (pAI->m_tubBehaviour == tubHARVEST || pAI->m_bCarriesLoad != 0)
        return pAI->m_Harvest.m_nResourceType;
    return rtNONE;
}

// Two 16-bit counters in one value, low half first; each wraps at 16 bits on its own.
void AddLow(uint32_t& nValue, uint32_t nAmount)
{
    // The sum is masked before it is joined to the untouched high half, so no carry crosses over:
    // 0x0001FFFF plus 1 gives 0x00010000, not 0x00020000.
    nValue = (nValue & 0xFFFF0000u) | ((nValue + nAmount) & 0xFFFFu);
}

void AddHigh(uint32_t& nValue, uint32_t nAmount)
{
    // The high half is moved down, added to, masked and moved back: 0x00020003 plus 1 gives
    // 0x00030003. Without the mask the intent of a 16-bit wrap would rest on the shift alone.
    nValue = (nValue & 0xFFFFu) | ((((nValue >> 16) + nAmount) & 0xFFFFu) << 16);
}

// Buildings share this one radius in their snapshots, while units and manned towers get theirs
// from their own AI.
constexpr float BUILDING_SNAPSHOT_RADIUS = 70.0f;
// This is a squared distance, the starting best of the factory search. It stands for 1e10 units,
// and a factory must be nearer than that to be chosen by distance.
constexpr float FAR_AWAY_SQUARED = 1e20f;
} // namespace

// Counts the record's entities that are finished, alive and in the group. A class without a record
// gives 0, the same answer as an empty one, so callers need not tell the two apart.
int CAIGeneral::CountBuiltOfClass(int nUnitClass, int nGroup) const
{
    const SClassEntities* pRecord = FindClassRecord(nUnitClass);
    if (pRecord == nullptr)
        return 0;
    int nCount = 0;
    const CEntityDataVector& entities = pRecord->m_vecEntities;
    for (int i = 0; i < entities.GetSize(); ++i)
    {
        const CEntity* pEntity = entities.GetAt(i);
        if (pEntity != nullptr && !IsDyingOrRemoved(pEntity) && (pEntity->m_dwEntityFlags & efBUILT) != 0 &&
            InGroup(pEntity, nGroup))
            ++nCount;
    }
    return nCount;
}

// Sums CountBuiltOfClass over the classes with no group filter, so unfinished and dying entities
// do not count. Without bAll just the building classes chosen below are added; with it people,
// soldiers and machines come in too.
int CAIGeneral::GetNumberAliveBuildingsAndPeople(bool bAll) const
{
    int nCount = 0;
    for (int nClass = 0; nClass <= ucGATE; ++nClass)
    {
        // The wall pieces are dropped before bAll is looked at, so they stay out of both forms of
        // the count.
        if (nClass >= ucWALLLIGHT && nClass <= ucWALLTOWER)
            continue;
        const bool bBuilding = nClass == ucFARM || (nClass >= ucLUMBERMILL && nClass <= ucBLACKSMITH) ||
                               (nClass >= ucBARRACK_KEEPER && nClass <= ucBARRACK_MOBIL_SHOOTER) ||
                               (nClass >= ucEXPLOSIVELAB && nClass <= ucFACTORY_LANDINGSHIP);
        if (bBuilding || bAll)
            nCount += CountBuiltOfClass(nClass, -1);
    }
    return nCount;
}

// Each value packs two counters, low half then high half: 0 people and farm capacity, 1 workers
// not crewing and the idle ones among them, 2 fighters and mobile machines, 3 buildings and wall
// pieces, 4 defences and wood gatherers, 5 stone and iron gatherers. Three soldiers and two rams
// make value 2 read 0x00020003.
void CAIGeneral::GetUnitCounts(uint32_t anCounts[UNIT_COUNT_VALUES]) const
{
    for (int i = 0; i < UNIT_COUNT_VALUES; ++i)
        anCounts[i] = 0;
    for (const SClassEntities* pRecord : m_aClassEntities)
    {
        const int nClass = pRecord->m_nClass;
        const CEntityDataVector& entities = pRecord->m_vecEntities;
        for (int i = 0; i < entities.GetSize(); ++i)
        {
            CEntity* pEntity = entities.GetAt(i);
            if (pEntity == nullptr)
                continue;
            const CAICinematic* pAI = pEntity->GetAICinematic();
            if (nClass == ucWORKER || nClass == ucMEDIC || IsSoldierClass(nClass))
                AddLow(anCounts[0], 1);
            if (nClass == ucWORKER && pAI != nullptr)
            {
                // A worker that drives or mans a machine counts with the soldiers in value 2 and
                // leaves the worker counters. It is still one of the people in value 0, which was
                // raised before this test.
                if (IsCrewing(pAI))
                    AddLow(anCounts[2], 1);
                else
                {
                    AddLow(anCounts[1], 1);
                    const int nKind = GatheredKind(pAI);
                    // Idle here is stricter than the AI's own answer: a worker that holds a load,
                    // an explosive or a ladder is not reported as free.
                    if (nKind == rtNONE && pAI->IsIdle() && !OrderTargets::HasExplosive(*pAI) &&
                        !OrderTargets::HasLadder(*pAI))
                        AddHigh(anCounts[1], 1);
                    if (nKind == rtWOOD)
                        AddHigh(anCounts[4], 1);
                    else if (nKind == rtSTONE)
                        AddLow(anCounts[5], 1);
                    else if (nKind == rtIRON)
                        AddHigh(anCounts[5], 1);
                }
            }
            if (IsSoldierClass(nClass))
                AddLow(anCounts[2], 1);
            else if (IsMobileMachineClass(nClass))
                AddHigh(anCounts[2], 1);
            if (IsCountedBuildingClass(nClass))
                AddLow(anCounts[3], 1);
            else if (nClass >= ucWALLLIGHT && nClass <= ucWALLRAMP)
                AddHigh(anCounts[3], 1);
            if (IsDefensiveClass(nClass))
                AddLow(anCounts[4], 1);
            if (nClass == ucFARM)
            {
                const CCradle* pCradle = pEntity->GetCradle();
                // The high half grows by the farm's product limit, not by one for each farm: two
                // working farms with a limit of 10 add 20. A farm that is not operational adds
                // nothing.
                if (pCradle != nullptr && pEntity->IsOperational(true))
                    AddHigh(anCounts[0], static_cast<uint32_t>(pCradle->GetMaxNumberOfProducts()));
            }
        }
    }
}

int CAIGeneral::GetUnitsCountByType(int nType, bool bUsable) const
{
    // The span points at the parameter itself, which is enough because the list is read only
    // during this call.
    return GetUnitsCountOfTypes(std::span<const int32_t>(&nType, 1), bUsable);
}

namespace
{
// One listed type: the record that holds its entities, how often the list names it, and its work
// place flag (every entity counted is of this type, so the flag is the type's).
struct SCountedType
{
    const SClassEntities* pRecord;
    int32_t nType;
    int32_t nTimes;
    bool bWorkPlacePresent;
};

// IsOperational(true) of an entity whose type has, or has not, a work place. On the host the brain
// is the unit AI, whose crew places are asked without a virtual call; a client asks its mirrors.
bool IsUsable(CEntity* pEntity, bool bWorkPlacePresent, bool bClient)
{
    const uint32_t dwFlags = pEntity->m_dwEntityFlags;
    // Flags are tested before anything that needs the crew, since they are cheap and settle the
    // answer for a dead, previewed or unfinished entity.
    if ((dwFlags & (efDEAD | efPREVIEW)) != 0 || (dwFlags & efBUILT) == 0)
        return false;
    if (bClient)
        return pEntity->IsOperationalWithCrew(bWorkPlacePresent);
    // A type with a work place needs someone in it first. Passing this test is not enough alone,
    // as the crew places below are still asked about.
    if (bWorkPlacePresent && !pEntity->HasOccupant())
        return false;
    const CAICinematic* pAI = pEntity->GetAICinematic();
    if (pAI == nullptr)
        return true;
    // When there is a driver place it decides alone. A machine with a driver and empty gunner
    // places is usable; one with gunners but no driver is not.
    if (pAI->HasDriverPlace())
        return pAI->HasDriver();
    return !pAI->HasGunnerPlaces() || pAI->IsCrewComplete();
}

// The record's entities of the listed types (each counted as often as its type is listed), with
// bUsable only the operational ones. The type is tested first: it rejects most entities, from the
// same line as the flags that come next.
int CountInRecord(const SClassEntities& record, const SCountedType* pTypes, size_t nTypes, bool bUsable)
{
    const bool bClient = CEntity::IsNetClient();
    int nCount = 0;
    const CEntityDataVector& entities = record.m_vecEntities;
    const int nEntities = entities.GetSize();
    CEntity* const* ppEntities = entities.m_aEntities.GetData();
    for (int i = 0; i < nEntities; ++i)
    {
        CEntity* pEntity = ppEntities[i];
        if (pEntity == nullptr)
            continue;
        const int32_t nType = pEntity->m_nType;
        size_t k = 0;
        // Ends with k equal to nTypes when the type is not listed, which the test below must check
        // before it reads pTypes[k]. The lists are short, as they hold just the listed types of
        // one class record.
        while (k < nTypes && pTypes[k].nType != nType)
            ++k;
        if (k < nTypes && (!bUsable || IsUsable(pEntity, pTypes[k].bWorkPlacePresent, bClient)))
            nCount += pTypes[k].nTimes;
    }
    return nCount;
}
} // namespace

// Counts several types in one go. The list is first turned into distinct types grouped by class
// record, then each group is handed to CountInRecord. The order of the groups does not matter,
// since only the sum is returned.
int CAIGeneral::GetUnitsCountOfTypes(std::span<const int32_t> aTypes, bool bUsable) const
{
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    if (pTypes == nullptr)
        return 0;
    // The distinct types with their records, those of one record side by side, so that each record
    // is walked once whatever number of its types the list names. A type without a description or
    // record counts none.
    std::vector<SCountedType> aCounted;
    aCounted.reserve(aTypes.size());
    for (const int32_t nType : aTypes)
    {
        const SUnitDescription* pDescription = pTypes->GetDescription(nType);
        if (pDescription == nullptr)
            continue;
        const auto itSame = std::find_if(aCounted.begin(), aCounted.end(),
                                         [nType](const SCountedType& c) { return c.nType == nType; });
        if (itSame != aCounted.end())
        {
            // A type named again raises its weight instead of getting a second entry. For the list
            // 7, 7, 9 each entity of type 7 adds 2 and each of type 9 adds 1, as if the types had
            // been counted one by one.
            ++itSame->nTimes;
            continue;
        }
        const SClassEntities* pRecord =
            FindClassRecord(pTypes->DeriveUnitClassOf(nType, g_GameTables.m_pAIDescriptions));
        if (pRecord == nullptr)
            continue;
        // The search runs backwards, so base() is the place just behind the last entry of the same
        // record. If there is none, base() is the beginning. With types of records A, B, A the
        // vector goes from A to B, A and then to B, A, A, which keeps both A entries together.
        const auto itRecord = std::find_if(aCounted.rbegin(), aCounted.rend(),
                                           [pRecord](const SCountedType& c) { return c.pRecord == pRecord; });
        aCounted.insert(itRecord.base(), {pRecord, nType, 1, pDescription->m_bWorkPlacePresent != 0});
    }
    int nCount = 0;
    for (size_t i = 0; i < aCounted.size();)
    {
        size_t nEnd = i + 1;
        // Finds the end of the run that shares one record. This relies on the grouping above: a
        // record split into two runs would be walked twice, though the sum would stay the same.
        while (nEnd < aCounted.size() && aCounted[nEnd].pRecord == aCounted[i].pRecord)
            ++nEnd;
        nCount += CountInRecord(*aCounted[i].pRecord, &aCounted[i], nEnd - i, bUsable);
        i = nEnd;
    }
    return nCount;
}

namespace
{
// The general's living workers that pass bWanted, in the class record's order.
template <typename TWanted>
void CollectWorkers(const SClassEntities* pRecord, TWanted bWanted, CEntityVector& vecOut)
{
    if (pRecord == nullptr)
        return;
    const CEntityDataVector& entities = pRecord->m_vecEntities;
    for (int i = 0; i < entities.GetSize(); ++i)
    {
        CEntity* pEntity = entities.GetAt(i);
        if (pEntity != nullptr && !IsDyingOrRemoved(pEntity) && bWanted(*pEntity))
            vecOut.Add(pEntity);
    }
}
} // namespace

// Uses just the worker's own idle test, so the list can be longer than the idle counter of
// GetUnitCounts, which also rules out explosives and ladders. Workers are appended; vecOut is not
// cleared.
void CAIGeneral::GetIdleWorkers(CEntityVector& vecOut) const
{
    CollectWorkers(
        FindClassRecord(ucWORKER), [](const CEntity& worker) { return worker.IsIdle(); }, vecOut);
}

void CAIGeneral::GetWorkersGathering(int nKind, CEntityVector& vecOut) const
{
    // Without this return the comparison below would pick the workers whose value equals rtNONE,
    // the opposite of gathering.
    if (nKind == rtNONE)
        return;
    CollectWorkers(
        FindClassRecord(ucWORKER),
        [nKind](const CEntity& worker) { return worker.GetResourceAmount() == nKind; }, vecOut);
}

// Appends up to n ids from the front of the class's list. A negative n sets no limit, while 0 or
// an unknown class name adds nothing. The limit counts the entities taken, so those refused by the
// group or by bFree do not use it up.
void CAIGeneral::GetUnitsByClass(const char* pszClass, int nGroup, int n, bool bFree,
                                 std::vector<uint32_t>& aIds) const
{
    const int nClass = GetUnitClassByName(pszClass);
    if (nClass == ucNONE || n == 0)
        return;
    const SClassEntities* pRecord = FindClassRecord(nClass);
    if (pRecord == nullptr)
        return;
    int nTaken = 0;
    const CEntityDataVector& entities = pRecord->m_vecEntities;
    for (int i = 0; i < entities.GetSize() && (n < 0 || nTaken < n); ++i)
    {
        const CEntity* pEntity = entities.GetAt(i);
        if (pEntity == nullptr || !InGroup(pEntity, nGroup))
            continue;
        const CAICinematic* pAI = pEntity->GetAICinematic();
        // With bFree, units withdrawn from the general or marked calm are passed over. An entity
        // without a unit AI has neither mark and is taken.
        if (bFree && pAI != nullptr && (pAI->m_bDisableGeneral != 0 || pAI->m_bCalm == 1))
            continue;
        aIds.push_back(pEntity->m_dwId);
        ++nTaken;
    }
}

// Appends one snapshot for each entity that can see. Finished buildings give their origin with a
// fixed radius, moving units and manned towers are asked through their AI, and classes in none of
// the three branches, such as light walls, give none.
void CAIGeneral::CollectPositionSnapshots(std::vector<SPositionSnapshot>& aSnapshots, int nGroup)
{
    for (const SClassEntities* pRecord : m_aClassEntities)
    {
        const int nClass = pRecord->m_nClass;
        const CEntityDataVector& entities = pRecord->m_vecEntities;
        for (int i = 0; i < entities.GetSize(); ++i)
        {
            CEntity* pEntity = entities.GetAt(i);
            if (pEntity == nullptr || !InGroup(pEntity, nGroup))
                continue;
            CAICinematic* pAI = pEntity->GetAICinematic();
            const bool bBuilding =
                nClass == ucFARM || (nClass >= ucLUMBERMILL && nClass <= ucBARRACK_MOBIL_SHOOTER) ||
                (nClass >= ucEXPLOSIVELAB && nClass <= ucFACTORY_LANDINGSHIP) || nClass == ucGATE;
            if (bBuilding)
            {
                const uint32_t dwFlags = pEntity->m_dwEntityFlags;
                if ((dwFlags & efBUILT) == 0 || (dwFlags & (efDEAD | efPREVIEW)) != 0)
                    continue;
                SPositionSnapshot snapshot;
                snapshot.m_fX = pEntity->m_vOrigin.x;
                snapshot.m_fY = pEntity->m_vOrigin.y;
                snapshot.m_fRadius = BUILDING_SNAPSHOT_RADIUS;
                aSnapshots.push_back(snapshot);
            }
            else if (IsMovingUnitClass(nClass))
            {
                if (pAI == nullptr)
                    continue;
                const int nCode = pAI->m_tubBehaviour;
                // Crew and passengers give no snapshot of their own. The mobile machines are
                // moving units too and add theirs in this same branch.
                if (nCode == tubDRIVE || nCode == tubGUNNER_PASSIVE || nCode == tubPASSENGER ||
                    nCode == tubLANDINGSHIP_PASSENGER)
                    continue;
                aSnapshots.push_back(pAI->GetPositionSnapshot());
            }
            else if (IsDefensiveClass(nClass))
            {
                // An unmanned tower sees nothing.
                if (pAI != nullptr && (!pAI->HasGunnerPlaces() || pAI->GetGunnerCount() > 0))
                    aSnapshots.push_back(pAI->GetPositionSnapshot());
            }
        }
    }
}

// Compares squared distances in all three axes, which gives the same winner as real distances
// without a root. The strict comparison keeps the earlier unit on a tie, and the result is null
// when the general has no moving unit.
CEntity* CAIGeneral::GetNearestUnit(const CVector3& vPoint) const
{
    CEntity* pNearest = nullptr;
    float fBest = 0.0f;
    for (const SClassEntities* pRecord : m_aClassEntities)
    {
        if (!IsMovingUnitClass(pRecord->m_nClass))
            continue;
        const CEntityDataVector& entities = pRecord->m_vecEntities;
        for (int i = 0; i < entities.GetSize(); ++i)
        {
            CEntity* pEntity = entities.GetAt(i);
            if (pEntity == nullptr)
                continue;
            const CVector3 d = pEntity->m_vOrigin - vPoint;
            const float fDistance = d.x * d.x + d.y * d.y + d.z * d.z;
            if (pNearest == nullptr || fDistance < fBest)
            {
                pNearest = pEntity;
                fBest = fDistance;
            }
        }
    }
    return pNearest;
}

// A factory that has pShip in one of its berths wins at once, however far away it is. Otherwise
// the nearest to the point on the ground plane is returned, with height ignored. A null pShip
// skips the berths and leaves distance alone to decide.
CEntity* CAIGeneral::FindLandingshipFactory(const SPoint2D& ptPoint, const CEntity* pShip) const
{
    const SClassEntities* pRecord = FindClassRecord(ucFACTORY_LANDINGSHIP);
    if (pRecord == nullptr)
        return nullptr;
    CEntity* pNearest = nullptr;
    float fBest = FAR_AWAY_SQUARED;
    const CEntityDataVector& factories = pRecord->m_vecEntities;
    for (int i = 0; i < factories.GetSize(); ++i)
    {
        CEntity* pFactory = factories.GetAt(i);
        if (pFactory == nullptr)
            continue;
        if (pShip != nullptr)
            if (const CAIInfo* pLinks = pFactory->m_pAIInfo)
                for (int b = 0; b < pLinks->GetBerthCount(); ++b)
                    if (pLinks->GetBerthShip(b) == pShip)
                        return pFactory;
        const float dx = pFactory->m_vOrigin.x - ptPoint.x;
        const float dy = pFactory->m_vOrigin.y - ptPoint.y;
        const float fDistance = dx * dx + dy * dy;
        if (fDistance < fBest)
        {
            pNearest = pFactory;
            fBest = fDistance;
        }
    }
    return pNearest;
}

void CAIGeneral::GiveAllUnitsTo(int nPlayer)
{
    if (nPlayer == m_nPlayer)
        return;
    for (int nClass = 0; nClass < ucNONE; ++nClass)
    {
        SClassEntities* pRecord = FindClassRecord(nClass);
        if (pRecord == nullptr)
            continue;
        pRecord->m_vecEntities.PurgeDead(true);
        // Each hand-over takes the entity out of this record through the rival manager, and an
        // entity whose crew or work place decides its owner keeps it: walk a copy and let such an
        // entity stay, so the walk always ends.
        CEntityVector copy(pRecord->m_vecEntities);
        for (int i = 0; i < copy.GetSize(); ++i)
        {
            CEntity* pEntity = copy.GetAt(i);
            // The copy is not updated while entities change hands, so the owner is read again just
            // before each hand-over. An entity that is no longer this player's is left alone.
            if (pEntity == nullptr || pEntity->m_nOwner != m_nPlayer)
                continue;
            pEntity->SetTeamNumber(nPlayer);
        }
    }
}

// Returns the first entity of the class, or with bUsable the first living and operational one.
// With pNear the record's own list is sorted, not a copy, so the new order remains for later walks
// and the first match is the nearest.
CEntity* CAIGeneral::GetFirstOfClass(int nUnitClass, bool bUsable, const CVector3* pNear)
{
    SClassEntities* pRecord = FindClassRecord(nUnitClass);
    if (pRecord == nullptr || pRecord->m_vecEntities.GetSize() == 0)
        return nullptr;
    if (pNear != nullptr)
        pRecord->m_vecEntities.SortByDistance(*pNear);
    for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
    {
        CEntity* pEntity = pRecord->m_vecEntities.GetAt(i);
        if (!bUsable || (!IsDyingOrRemoved(pEntity) && pEntity->IsOperational(true)))
            return pEntity;
    }
    return nullptr;
}

// Adds to what vecOut already holds. AddUnique lets a caller gather several classes into one list
// without repeats.
void CAIGeneral::GetEntitiesOfClass(int nUnitClass, CEntityVector& vecOut) const
{
    const SClassEntities* pRecord = FindClassRecord(nUnitClass);
    if (pRecord == nullptr)
        return;
    for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
        vecOut.AddUnique(pRecord->m_vecEntities.GetAt(i));
}

void CAIGeneral::CollectBuildingPositions(std::vector<SPoint2D>& aPoints) const
{
    for (const SClassEntities* pRecord : m_aClassEntities)
    {
        const int nClass = pRecord->m_nClass;
        if (!(nClass == ucFARM || (nClass >= 3 && nClass <= 20) || nClass == 26 ||
              (nClass >= ucWALLLIGHT && nClass <= ucGATE)))
            continue;
        for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
        {
            const CVector3& v = pRecord->m_vecEntities.GetAt(i)->m_vPosition;
            bool bListed = false;
            // A position closer than 0.001 on both axes counts as listed already. Points that were
            // in aPoints before the call are compared too, so repeated calls into one vector do
            // not double a place. Each building is checked against the whole list, so the cost
            // grows with the square of the count.
            for (const SPoint2D& pt : aPoints)
                if (std::fabs(pt.x - v.x) < 0.001f && std::fabs(pt.y - v.y) < 0.001f)
                {
                    bListed = true;
                    break;
                }
            if (!bListed)
                aPoints.push_back({v.x, v.y});
        }
    }
}

// Looks the records up by class number, so the ids come out by rising class and then in list
// order, not in the order the records were created. A negative group lists the units of all
// groups.
void CAIGeneral::GetUnitsByGroup(int nGroup, std::vector<uint32_t>& aIds) const
{
    for (int nClass = 0; nClass <= ucNONE; ++nClass)
    {
        const SClassEntities* pRecord = FindClassRecord(nClass);
        if (pRecord == nullptr)
            continue;
        for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
        {
            const CEntity* pEntity = pRecord->m_vecEntities.GetAt(i);
            if (pEntity != nullptr && InGroup(pEntity, nGroup))
                aIds.push_back(pEntity->m_dwId);
        }
    }
}

bool CAIGeneral::IsTeamNearPoint(float fX, float fY, float fRadius) const
{
    const float fRadiusSquared = fRadius * fRadius;
    for (const SClassEntities* pRecord : m_aClassEntities)
        for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
        {
            const CEntity* pEntity = pRecord->m_vecEntities.GetAt(i);
            if (pEntity == nullptr || IsDyingOrRemoved(pEntity) || (pEntity->m_dwEntityFlags & efBUILT) == 0)
                continue;
            const float dx = fX - pEntity->m_vOrigin.x, dy = fY - pEntity->m_vOrigin.y;
            // The edge belongs to the circle: with a radius of 5, an entity 3 away in x and 4 in y
            // gives 25 against 25 and counts. Height plays no part.
            if (fRadiusSquared >= dx * dx + dy * dy)
                return true;
        }
    return false;
}

// Appends the entities class by class in rising number, leaving out those with efHIDDEN set. With
// bPeopleOnly just workers, medics and soldiers pass, so machines and buildings are skipped before
// their records are looked up.
void CAIGeneral::GetEntities(CEntityVector& vecOut, bool bPeopleOnly) const
{
    for (int nClass = 0; nClass < ucNONE; ++nClass)
    {
        if (bPeopleOnly && nClass != ucWORKER && nClass != ucMEDIC && !IsSoldierClass(nClass))
            continue;
        const SClassEntities* pRecord = FindClassRecord(nClass);
        if (pRecord == nullptr)
            continue;
        for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
        {
            CEntity* pEntity = pRecord->m_vecEntities.GetAt(i);
            if (pEntity != nullptr && (pEntity->m_dwEntityFlags & efHIDDEN) == 0)
                vecOut.Add(pEntity);
        }
    }
}
