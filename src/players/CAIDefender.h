#pragma once

// The defend chief. This form hands the soldiers, medics and trainees it is given to its two
// military leaders (the Protector first), trains workers at the general's barracks and factories
// for them, and sends guards to the town's ring. It has no custom orders and no crews yet: it
// wants no surplus workers for them and asks for no towers near new storages.
//
// Main thread only.

#include "core/CDynArray.h"
#include "players/CAIAttacker.h"
#include "players/CAICommander.h"
#include "players/CAIProtector.h"

#include <cstdint>

class CAIDefender : public CAICommander
{
public:
    explicit CAIDefender(CAIGeneral* pGeneral = nullptr) : CAICommander(pGeneral) {}

    bool CanGiveUpUnit(CEntity* pUnit) override;
    // Binds both leaders to this chief.
    void Init(CAIGeneral* pGeneral, int nKind) override;
    void ClearUnits() override;
    // The leaders update, the Protector first, then start their upgrades.
    void Update() override;
    // Workers, medics, soldiers and machines go to the Protector, else to the Attacker; a worker
    // free to take a tool is refused while the general has no finished barracks or factory.
    bool AddUnit(CEntity* pUnit) override;
    // Let go only when a leader held the unit.
    void ReleaseUnit(CEntity* pUnit) override;
    // The leader holding the unit hears it; a unit no leader holds goes back to the general.
    void OnUnitFree(CEntity* pUnit) override;
    void OnEntityRemoved(CEntity* pEntity, int nUnitClass) override;
    // Marker "CAIDefender", the chief's section, the disabled flag, the Attacker's and the
    // Protector's sections, marker again.
    bool SaveLoad(CAIGeneral* pGeneral, CBinaryFile& file, bool bSave) override;
    // The chief's line, then the Protector's lines and the Attacker's, indented.
    int DrawDebugInfo(int x, int y) override;

    // Whether it wants a surplus worker of a resource chief: with a finished barracks or factory,
    // while a leader can train one more.
    bool WantsUnits();
    // Whether a crew host or a custom order still misses workers.
    bool NeedsWorkers() const { return false; }
    // A tower, machine or gate that could take a crew.
    void AddCrewHost(CEntity*) {}
    // A new storage building that could want a tower beside it.
    void OnStorageBuilt(CEntity*) {}
    void OnClassUnavailable(int nBuildingClass);
    void OnMachineBuilt(CEntity* pMachine);
    void StartLeaderUpgrades();

    // Order 42 at a barracks, 36 at a factory; false for a missing worker, building or AI, any
    // other building, or a refused order.
    bool TrainWorker(CEntity* pWorker, CEntity* pBuilding);
    // TrainWorker at the general's first usable building of the class's building class.
    bool TrainWorkerForClass(CEntity* pWorker, int nSoldierClass);
    // Order 24 to the town's ring (town radius + 15), on the unit's bearing from the town turned
    // by 30 degrees. Nothing for units that may not be led, can harvest, or without a town.
    void SendToGuardPoint(CEntity* pUnit);
    // The soldier's weapon, armour, speed and rush upgrades, each started at the first of the
    // general's buildings that can research it now.
    void StartSoldierUpgrades(CEntity* pSoldier);

    bool IsDisabled() const { return m_bDisabled != 0; }
    void SetDisabled(bool bDisabled) { m_bDisabled = bDisabled ? 1 : 0; }
    CAIProtector& GetProtector() { return m_Protector; }
    CAIAttacker& GetAttacker() { return m_Attacker; }

private:
    bool HasFinishedTrainingBuilding() const;

    CAIProtector m_Protector;
    CAIAttacker m_Attacker;
    CDynArray<int32_t> m_aUpgradeIds{10};
    uint8_t m_bDisabled = 0;
};
