#pragma once

// The defend chief's two military leaders: the Protector keeps its army near the town, the Attacker
// takes the army out. A leader sorts the units it is given into workers to be trained (each with the
// soldier class it is heading for, 37 while none), medics and warriors, keeps a wish list of the
// soldier and machine classes it wants and picks the class a worker is trained into.
//
// This form trains, guards and hands warriors back: the Attacker holds no warriors between updates,
// because the threat rules that send it out are not in this form.
//
// Invariants: a unit is in at most one of the three lists of a leader; m_vecWorkers keeps one
// target class per worker at the same index (21 to 31 or 37). The wish list is not saved: a loaded
// leader wishes what a new one does.
//
// Main thread only.

#include "units/CEntityDataVector.h"
#include "units/CEntityVector.h"

#include <cstdint>
#include <vector>

class CAIDefender;
class CBinaryFile;
class CEntity;

// A squad of units. Nothing makes squads but a saved game; the leaders purge, empty and save them.
class CAISquadron
{
public:
    // Marker "CAISquadron", the units' section, marker "CAISquadron".
    bool SaveLoad(CBinaryFile& file, bool bSave);

    CEntityVector m_vecUnits;
};

class CAIMilitaryLeader
{
public:
    // The most squads a saved leader may hold.
    static constexpr int32_t MAX_SAVED_SQUADS = 10000;
    // A barracks takes this many trainees of one leader heading for its class at once.
    static constexpr int MAX_BARRACKS_TRAINEES = 4;

    CAIMilitaryLeader(const int32_t* pWishes, int nWishes);
    virtual ~CAIMilitaryLeader() = default;
    CAIMilitaryLeader(const CAIMilitaryLeader&) = delete;
    CAIMilitaryLeader& operator=(const CAIMilitaryLeader&) = delete;

    // A worker is sent to train as the first wished class it can still be trained into; false
    // while the general's AI is off, the chief is disabled, for an excluded worker or when no
    // wished class can take one more.
    virtual bool TakeWorker(CEntity* pWorker);
    virtual void Init(CAIDefender* pDefender) { m_pDefender = pDefender; }
    // Empties every list (squads, workers with their classes, medics, warriors).
    virtual void Clear();
    // Every list drops dead or dying entities.
    virtual void Purge();
    virtual void OnUnitFree(CEntity* pUnit) = 0;
    // Every wish trained at that building class becomes 37 and is never chosen again.
    virtual void OnClassUnavailable(int nBuildingClass);
    // A worker (old class 1) that became a soldier or machine moves to the warriors.
    virtual void OnEntityRemoved(CEntity* pEntity, int nOldClass);
    // Workers heading for the machine's class that now crew it have their target cleared.
    virtual void OnMachineBuilt(CEntity* pMachine);
    // Purges; a worker that is idle again (no training order) is freed.
    virtual void Update();
    // "Workers: %d; Medics: %d; Warriorss: %d; "; gives y plus 13.
    virtual int DrawDebugInfo(int x, int y);
    // Whether the list of the class (37: the entity's own class) holds the living entity.
    virtual bool IsMine(CEntity* pEntity, int nClass);
    // Workers only while a wished class can take one; medics and warriors always (each once).
    virtual bool AddUnit(CEntity* pEntity);
    virtual bool RemoveUnit(CEntity* pEntity);
    // Sorts the wishes (fewest held first) and gives the first that can train one more.
    virtual bool ChooseWishedClass(int* pClass);
    // Marker "CAIMilitaryLeader", medics, warriors, workers with classes ("CEntityDataVector"),
    // squads, marker again. A load checks every class and count and leaves every list empty when
    // it fails.
    virtual bool SaveLoad(CAIDefender* pOwner, CBinaryFile& file, bool bSave);
    // The warriors move to the end of vecOut; this leader keeps none.
    virtual void GiveWarriors(CEntityVector& vecOut);
    // The vector's units join the warriors (duplicates are not looked for).
    virtual void SetWarriors(CEntityVector& vecUnits);
    // Up to nCount idle workers free to take a tool leave the list for vecOut.
    virtual void GiveUpWorkers(int nCount, CEntityVector& vecOut);
    // Starts the upgrades of the most-wished class's first soldier, last wish first.
    virtual void StartUpgrades();
    virtual const int32_t* GetWishes(int& nCount);

    // Units of the class held (crew counted), and with bAll its trainees.
    unsigned CountClass(int nClass, bool bWarriorsOnly) const;
    // Whether the general's first usable training building of the class takes one more trainee.
    bool CanTrainMore(int nClass) const;

    const CEntityDataVector& GetWorkers() const { return m_vecWorkers; }
    const CEntityVector& GetMedics() const { return m_vecMedics; }
    const CEntityVector& GetWarriors() const { return m_vecWarriors; }
    int GetSquadCount() const { return int(m_aSquadrons.size()); }

protected:
    // Ascending CountClass; an exchange sort, so equal counts keep their order.
    void SortWishes();
    // The general's AI is off or the defend chief is disabled.
    bool IsHeld() const;
    int DrawLine(int x, int y);

    CAIDefender* m_pDefender = nullptr;
    std::vector<int32_t> m_aWishes;
    std::vector<CAISquadron> m_aSquadrons;
    CEntityDataVector m_vecWorkers{37};
    CEntityVector m_vecMedics;
    CEntityVector m_vecWarriors;
    CEntityVector m_vecScratch;
};

// Keeps the town: Keepers, Shooters and Artillery; every warrior it is given goes to a guard point.
class CAIProtector : public CAIMilitaryLeader
{
public:
    CAIProtector();
    void OnUnitFree(CEntity* pUnit) override;
    int DrawDebugInfo(int x, int y) override;
    void SetWarriors(CEntityVector& vecUnits) override;
};

// Takes the army out: Strikers, MobilShooters, Rams, Cruisers and BattleShips. Without a reason
// to attack it gives its warriors to the Protector at every update.
class CAIAttacker : public CAIMilitaryLeader
{
public:
    CAIAttacker();
    void OnUnitFree(CEntity* pUnit) override;
    void Update() override;
    int DrawDebugInfo(int x, int y) override;
};
