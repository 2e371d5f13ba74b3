#pragma once

// A military leader of the defend chief. It sorts the units it is given into workers to be
// trained (each with the soldier or machine class it is to become, 37 while it has none), medics
// and warriors; keeps a wish list of the classes it wants; picks the class a worker is trained
// into; and starts soldier upgrades. The defend chief holds two: the Protector keeps its army near
// the town, the Attacker takes the whole army to the nearest threat when it is strong enough and
// gives it back otherwise (CAIProtector, CAIAttacker).
//
// Invariants: the worker list and its target classes have the same length, index for index; a
// target class is 21 to 31 or 37. Lists are kept in the order units arrive (never by address), so
// orders go out in the same order on every run.
//
// Main thread only.

#include "core/CDynArray.h"
#include "core/Geometry2D.h"
#include "players/CAISquadron.h"
#include "units/CEntityVector.h"

#include <cstdint>
#include <vector>

class CAIDefender;
class CAIGeneral;
class CBinaryFile;
class CEntity;

class CAIMilitaryLeader
{
public:
    // The most entries a saved list of a leader may hold, whatever the bytes left would allow.
    static constexpr int32_t MAX_SAVED_ENTRIES = 10000;
    // A barracks trains at most this many of one leader's workers at a time.
    static constexpr int MAX_BARRACKS_TRAINEES = 4;

    CAIMilitaryLeader(const int32_t* pWishes, int nWishes);
    virtual ~CAIMilitaryLeader();
    CAIMilitaryLeader(const CAIMilitaryLeader&) = delete;
    CAIMilitaryLeader& operator=(const CAIMilitaryLeader&) = delete;

    // ---- The virtual operations, in the order the two leaders override them ----
    // A worker sent to be trained into the first wished class that can take one more; false
    // while the general's AI is off, the defend chief is disabled, for an excluded worker, when
    // no class can take one or the training order fails.
    virtual bool TakeWorker(CEntity* pWorker);
    virtual void Init(CAIDefender* pDefender);
    // Empties every squad, the workers with their target classes, the medics and the warriors.
    virtual void Clear();
    // Every list drops dead or dying entities.
    virtual void Purge();
    // A held unit stands without an order.
    virtual void OnUnitFree(CEntity* pUnit) = 0;
    // Every wish trained in that building class becomes 37 and is never chosen again.
    virtual void OnClassUnavailable(int nBuildingClass);
    // A worker (old class 1) that became a soldier or machine moves to the warriors.
    virtual void OnEntityRemoved(CEntity* pEntity, int nOldClass);
    // Workers heading for the machine's class that now crew it have nothing left to become.
    virtual void OnMachineBuilt(CEntity* pMachine);
    // Purges, then every worker that is no longer on its way to training hears OnUnitFree.
    virtual void Update();
    // "Workers: %d; Medics: %d; Warriorss: %d; " in the player's colour; gives y plus 13.
    virtual int DrawDebugInfo(int x, int y);
    // Whether the list of the class holds the entity (37: the entity's own class); false for
    // null, dead or dying entities.
    virtual bool IsMine(CEntity* pEntity, int nClass);
    // Workers (while a wished class can take one), medics and soldiers or machines join their
    // list once; true when taken.
    virtual bool AddUnit(CEntity* pEntity);
    // True when the entity was in a list and left it.
    virtual bool RemoveUnit(CEntity* pEntity);
    // Sorts the wishes; the first one not 37 that can train one more, into *pClass when given.
    virtual bool ChooseWishedClass(int* pClass);
    // Marker "CAIMilitaryLeader"; medics; warriors; the workers with their target classes;
    // the squads; marker again. The wishes are not saved. Counts are bounded by the bytes left
    // and MAX_SAVED_ENTRIES, target classes must be 21 to 31 or 37; a failed load leaves every
    // list empty.
    virtual bool SaveLoad(CAIDefender* pOwner, CBinaryFile& file, bool bSave);
    // Appends this leader's warriors (each counted) to vecOut and empties the warriors.
    virtual void GiveWarriors(CEntityVector& vecOut);
    // Appends the units to the warriors (no test for duplicates).
    virtual void SetWarriors(const CEntityVector& vecUnits);
    // Up to nCount idle workers (with an AI, free to take a tool, not in an action that must not
    // be broken off) leave the workers for vecOut; every worker is looked at once.
    virtual void GiveUpWorkers(int nCount, CEntityVector& vecOut);
    // From the least wished class to the most: the first of the general's entities of the class
    // starts its soldier upgrades. Nothing while the defend chief holds no unit.
    virtual void StartUpgrades();
    virtual const int32_t* GetWishes(int& nCount) const;

    // ---- Shared by both leaders ----
    // The warriors of the class that are not excluded (their crews on board counted too) and,
    // unless bWarriorsOnly, the workers heading for it; their strength added to *pStrength (a
    // worker in training counts 10).
    unsigned CountClass(int nClass, bool bWarriorsOnly, float* pStrength) const;
    // Orders the wishes by ascending CountClass: each place in turn is exchanged with every later
    // wish of a smaller count. Equal counts are never exchanged, so the result is the same on every
    // run.
    void SortWishes();
    // Whether the general's first usable building of the class's building class takes one more
    // of this leader's workers.
    bool CanTrainMore(int nClass) const;
    // The combat strength of the warriors that are not excluded: all, of towers, of fliers.
    void ArmyStrength(float& fTotal, float& fTowers, float& fFlying) const;
    float ArmyStrength() const;

    // Soldiers and machines a leader keeps as warriors: 21 to 25, 27 to 31.
    static bool IsWarriorClass(int nClass);
    // A unit whose AI keeps it from the general, or that is calm.
    static bool IsExcluded(const CEntity* pUnit);
    // A saved entity list of a leader: as CEntityVector's section, with at most nMax entries.
    // False at the first failure, with the list left empty.
    static bool LoadUnitList(CEntityVector& vecUnits, CBinaryFile& file, int nMax);

    CAIDefender* GetDefender() const { return m_pDefender; }
    CAIGeneral* GetGeneral() const;
    const CEntityVector& GetWorkers() const { return m_vecWorkers; }
    // The target class of the worker at the index.
    int32_t GetWorkerTarget(int nIndex) const { return m_aWorkerTargets[nIndex]; }
    const CEntityVector& GetMedics() const { return m_vecMedics; }
    const CEntityVector& GetWarriors() const { return m_vecWarriors; }
    int GetSquadronCount() const { return m_aSquadrons.GetSize(); }
    const CAISquadron* GetSquadron(int nIndex) const { return m_aSquadrons[nIndex]; }

    // The threat search the leaders ask: the nearest enemy group to the town, its position and
    // summed combat strength. The general's FindNearestThreat unless a test puts its own here.
    static bool (*s_pfnFindThreat)(CAIGeneral* pGeneral, SPoint2D& ptThreat, float& fStrength);
    // A unit's combat strength; CEntity::GetCombatStrength unless a test puts its own here.
    static float (*s_pfnCombatStrength)(const CEntity* pUnit);

protected:
    // Whether the leader may give orders: bound to a chief of a general whose AI is on, and the
    // chief is not disabled.
    bool IsLeading() const;
    bool FindThreat(SPoint2D& ptThreat, float& fStrength) const;
    // Records the worker with the target class (added when absent).
    void SetWorkerTarget(CEntity* pWorker, int32_t nClass);
    void RemoveWorkerAt(int nIndex);
    // The first of the general's entities of the class, with bUsable the first operational one;
    // null when none. The general's class records are only read, never made.
    CEntity* FirstOfClass(int nUnitClass, bool bUsable) const;
    bool SaveLoadWorkers(CBinaryFile& file, bool bSave);
    bool SaveLoadSquadrons(CBinaryFile& file, bool bSave);
    // The wishes go with the game: a class found unbuildable stays 37 and the sorted order stays,
    // so a loaded game asks for the same buildings and trains the same classes as the saved one.
    bool SaveLoadWishes(CBinaryFile& file, bool bSave);

    CAIDefender* m_pDefender = nullptr;
    // The wish list the leader was built with; m_aWishes is its working copy.
    const std::vector<int32_t> m_aOwnWishes;
    std::vector<int32_t> m_aWishes;
    CDynArray<CAISquadron*> m_aSquadrons{10 | CDynArray<CAISquadron*>::OWNS_ELEMENTS};
    CEntityVector m_vecWorkers;
    CDynArray<int32_t> m_aWorkerTargets{10};
    CEntityVector m_vecMedics;
    CEntityVector m_vecWarriors;
    CEntityVector m_vecScratch;
};
