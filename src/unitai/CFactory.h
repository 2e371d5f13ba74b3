#pragma once

// A building's machine factory: units walk in and work; when as many work there as the machine
// needs and the owner can pay, a production timer runs; at its end the machine appears at the
// door, the workers become its driver and gunners, the owner pays and the machine leaves. Held by
// the building's AI links. The cost is taken only once the machine exists, so a release that
// stops early gives nothing away; a product without a type or an AI makes a factory that takes no
// worker and never produces.

#include "units/CAIInfo.h"
#include "units/CEntityPtr.h"
#include "units/CEntityVector.h"
#include "units/IFactoryBrain.h"

#include <cstdint>

class CBinaryFile;
class CEntity;
struct SFactoryInfo;

class CFactory final : public IFactoryBrain
{
public:
    // The behaviours of a machine leaving its factory: walking or driving, and flying out.
    static constexpr int BEHAVIOUR_OUT_BIRTHHOUSE = 38;
    static constexpr int BEHAVIOUR_FLY_OUT_FROM_ANGAR = 39;
    static constexpr int BONE_OUT_HOME = 122;
    static constexpr float QUICK_BUILD_FACTOR = 10.0f;

    // A new building's factory: the machine type of Production and, when that type exists and has
    // an AI, the workers it needs, the production time and the exit mode.
    CFactory(CEntity* pOwner, const SFactoryInfo& info);
    // A factory about to be loaded.
    explicit CFactory(CEntity* pOwner) : m_pOwner(pOwner) {}
    CFactory(const CFactory&) = delete;
    CFactory& operator=(const CFactory&) = delete;
    ~CFactory() override { Clear(); }

    // Lets every worker and the machine go.
    void Clear() override;
    // The worker's index; -1 without an owner or entity, for an entity without AI, a dead owner,
    // a full factory or a unit already working here.
    int AddWorker(CEntity* pEntity);
    void RemoveWorker(CEntity* pEntity) override;
    bool HasWorker(const CEntity* pEntity) const;
    bool HasWorkers() const override { return m_Workers.GetSize() > 0; }
    bool CanTakeWorker() const { return m_Workers.GetSize() < m_nWorkerLimit && !m_Machine; }
    // All workers in, no machine leaving, and the general of the building's present player (none
    // while the building has no player) meets the machine's needs.
    bool CanStartProduction() const override;
    bool GetProgress(float& fProgress) const override;
    // The owner's AI links' step: the dead let go, the timer run (ten times as fast with the
    // world's quick-build switch) while production can go on, the machine released at 0, and
    // the machine held while it leaves the building.
    void Update(float fDt) override;
    // The machine at the door, crewed by the workers, paid for and sent out.
    void ReleaseMachine();

    // Marker "CFactory"; product type, worker limit, production time, remaining time, exit mode;
    // the machine as a thing reference; the workers; marker "CFactory". False at the first
    // failure.
    bool SaveLoad(CBinaryFile& file, bool bSave) override;

    int GetProductType() const { return m_nProductType; }
    int GetWorkerLimit() const override { return m_nWorkerLimit; }
    int GetWorkerCount() const override { return m_Workers.GetSize(); }
    float GetProductionTime() const { return m_fProductionTime; }
    float GetRemainingTime() const { return m_fRemainingTime; }
    int GetExitMode() const { return m_nExitMode; }
    CEntity* GetMachine() const { return m_Machine.Get(); }
    const CEntityVector& GetWorkers() const override { return m_Workers; }

private:
    bool IsOwnerDead() const;
    // The product type exists and has an AI: a machine that can be made.
    bool IsProductMachine() const;

    CEntity* m_pOwner; // not counted: the owner's links delete their factory
    int32_t m_nProductType = -1;
    int32_t m_nWorkerLimit = -1;
    float m_fProductionTime = 0.0f;
    CEntityVector m_Workers;
    float m_fRemainingTime = 0.0f;
    int32_t m_nExitMode = 0;
    CEntityPtr m_Machine;
};

// The building's links hold their factory as IFactoryBrain; the machine factory is the one factory
// there is.
inline CFactory* CAIInfo::GetFactory() const
{
    return static_cast<CFactory*>(GetFactoryBrain());
}
