#pragma once

// The factory interface: what a building's AI links ask of the machine factory they own. The
// links make the factory through g_FactoryBrainMaker, step it with the building, save it inside
// their own record and ask it for the progress, the workers and whether production can start.
// The machine factory (unitai/CFactory.h) implements it; the folders above reach the whole of that
// class through CAIInfo::GetFactory, defined beside it. Main thread only.

class CBinaryFile;
class CEntity;
class CEntityVector;
struct SFactoryInfo;

class IFactoryBrain
{
public:
    // Deleting the factory lets its workers and machine go.
    virtual ~IFactoryBrain() = default;

    // Lets every worker and the machine go.
    virtual void Clear() = 0;
    virtual void RemoveWorker(CEntity* pEntity) = 0;
    virtual bool HasWorkers() const = 0;
    virtual int GetWorkerLimit() const = 0;
    virtual int GetWorkerCount() const = 0;
    virtual const CEntityVector& GetWorkers() const = 0;
    // All workers in, no machine leaving, and the building's player can pay for the machine.
    virtual bool CanStartProduction() const = 0;
    // The production's progress from 0 to 1; false while no timer runs.
    virtual bool GetProgress(float& fProgress) const = 0;
    // The building's step: the dead let go, the timer run and the machine released at its end.
    virtual void Update(float fDt) = 0;
    // The factory's record inside its links' record; false at the first failure.
    virtual bool SaveLoad(CBinaryFile& file, bool bSave) = 0;
};

// How the links make their factory. The unit AI fills it (unitai/CFactory.cpp); a test may set its
// own. The link is always set.
struct SFactoryBrainMaker
{
    // A new factory owned by the building's links: a new building's factory from its type's
    // FactoryInfo block, or, with no block, an empty one about to be loaded.
    IFactoryBrain* (*pfnMake)(CEntity* pOwner, const SFactoryInfo* pInfo);
};

extern SFactoryBrainMaker g_FactoryBrainMaker;
