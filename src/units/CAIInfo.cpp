/*
 * Fills, queries, cleans up and saves the links between an entity and the units that work in it,
 * visit it, walk up to it or build it. Init copies the type's data into the object, and the later
 * queries work on that copy and on the linked units. Links end in stages: Detach gives the units
 * their orders to leave, PurgeDeadLinks drops references that no longer hold, and FreeReferences
 * empties everything. Many queries choose between two cases, a building with a factory, which
 * answers for itself, and one without, where the visitor's state counts.
 */
#include "units/CAIInfo.h"

#include "core/CBinaryFile.h"
#include "render/CModel.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/IUnitBrain.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"

namespace
{
// The lab behaviours during which a unit is a building's visitor: changing profession, fetching
// an explosive charge, fetching a ladder.
constexpr int BEHAVIOUR_CHANGE_PROFESSION = 42;
constexpr int BEHAVIOUR_TAKE_EXPLOSION = 43;
constexpr int BEHAVIOUR_TAKE_LADDER = 59;

const CUnitDescriptionManager* UnitTypes()
{
    // Read from the global tables on each call and possibly null, so both users check it.
    return g_GameTables.m_pUnitDescriptions;
}

// The type index of a name; -1 for an unknown name or without a table.
int TypeIndexOf(const CStr& strName)
{
    const CUnitDescriptionManager* pTypes = UnitTypes();
    return pTypes != nullptr ? pTypes->GetIndexByName(strName.GetView()) : -1;
}

// The unit must not be null; a unit without a brain counts as not in the lab.
bool IsInLab(const CEntity* pUnit)
{
    const IUnitBrain* pAI = pUnit->GetBrain();
    if (pAI == nullptr)
        return false;
    const int nBehaviour = pAI->GetBehaviour();
    return nBehaviour == BEHAVIOUR_CHANGE_PROFESSION || nBehaviour == BEHAVIOUR_TAKE_EXPLOSION ||
           nBehaviour == BEHAVIOUR_TAKE_LADDER;
}

// A 4-byte flag; a load takes only 0 or 1.
bool SaveLoadFlag(int32_t& nFlag, CBinaryFile& file, bool bSave)
{
    // Saving writes the value unchecked. When loading, a 2, for example, fails the whole load,
    // because the callers stop at the first false.
    return file.SaveLoadInt(nFlag, bSave) && (bSave || nFlag == 0 || nFlag == 1);
}

// A list saved in its own format; a failed load leaves it empty rather than half read.
template <class TList>
bool SaveLoadList(TList& list, CBinaryFile& file, bool bSave)
{
    if (list.SaveLoad(file, bSave))
        return true;
    // Only a failed load empties the list; after a failed save the game goes on with its units
    // still linked.
    if (!bSave)
        list.RemoveAll();
    return false;
}
} // namespace

CAIInfo::CAIInfo(CEntity* pOwner) : m_pOwner(pOwner) {}

CAIInfo::~CAIInfo() = default;

void CAIInfo::Init()
{
    // Without an owner or a description the object stays as constructed, with no factory, berths
    // or lab products.
    const SUnitDescription* pDescription = m_pOwner != nullptr ? m_pOwner->GetDescription() : nullptr;
    if (pDescription == nullptr)
        return;
    // An existing factory is kept, since replacing it would lose its workers and production.
    if (pDescription->m_pFactory != nullptr && m_pFactory == nullptr)
        m_pFactory.reset(g_FactoryBrainMaker.pfnMake(m_pOwner, pDescription->m_pFactory.get()));
    // The berths are appended, so without this check a second call would double them and cover
    // moored ships' slots with extra empty ones.
    if (m_aBerths.GetSize() == 0)
        for (const SBerthDescription& berth : pDescription->m_aBerths)
            m_aBerths.AddData(SBerthSlot{berth.m_nBerthBone, berth.m_nPlaceBone, berth.m_nPlaceDirBone});

    const SExplosiveLabInfo& explosive = pDescription->m_ExplosiveLab;
    // The whole product is copied first and the type index written over it afterwards; the other
    // way round the copy would wipe out the index. With an empty name the index from the
    // description stays.
    m_ExplosiveInfo = explosive.m_Product;
    if (!explosive.m_strNameExplosive.IsEmpty())
        m_ExplosiveInfo.m_nExplosiveType = TypeIndexOf(explosive.m_strNameExplosive);

    const SLadderLabInfo& ladder = pDescription->m_LadderLab;
    m_LadderInfo = ladder.m_Product;
    if (!ladder.m_strNameLadderBased.IsEmpty())
        m_LadderInfo.m_nBasedType = TypeIndexOf(ladder.m_strNameLadderBased);
    if (!ladder.m_strNameLadderMoved.IsEmpty())
        m_LadderInfo.m_nMovedType = TypeIndexOf(ladder.m_strNameLadderMoved);
}

SBerthSlot CAIInfo::GetBerth(int nBerth) const
{
    // A number out of range gives a slot with all three bone codes 0, not an error.
    SBerthSlot berth;
    if (nBerth >= 0 && nBerth < m_aBerths.GetSize())
        m_aBerths.GetData(nBerth, berth);
    return berth;
}

bool CAIInfo::GetProgress(float& fProgress) const
{
    if (m_pFactory != nullptr)
        return m_pFactory->GetProgress(fProgress);
    // Without a factory the visitor's progress is shown, and an owner that is its own visitor
    // counts as having none.
    CEntity* pVisitor = GetVisitor();
    return pVisitor != nullptr && pVisitor != m_pOwner && pVisitor->GetProgress(fProgress);
}

bool CAIInfo::IsBusy() const
{
    if (m_pFactory != nullptr)
        return m_pFactory->CanStartProduction();
    const SUnitDescription* pDescription = m_pOwner->GetDescription();
    if (m_ExplosiveInfo.m_nExplosiveType == -1 &&
        (pDescription == nullptr || pDescription->m_pChangeProfession == nullptr))
        return true;
    // GetVisitor hides a dead or dying unit, so such a visitor stops counting at once, even before
    // PurgeDeadLinks drops the reference.
    const CEntity* pVisitor = GetVisitor();
    return pVisitor != nullptr && pVisitor->IsBusy();
}

void CAIInfo::Detach()
{
    // This only gives the order; m_Occupant itself is not cleared here. The same holds for the
    // visitor below, whose link PurgeDeadLinks drops once its behaviour is no longer a lab one.
    if (CEntity* pOccupant = GetOccupant(); pOccupant != nullptr && pOccupant->GetBrain() != nullptr)
        pOccupant->SetNewBehaviorOnEntity(BEHAVIOUR_OUT_WORKHOUSE, m_pOwner, false, 0, 0);
    if (CEntity* pVisitor = GetVisitor(); pVisitor != nullptr && pVisitor->GetBrain() != nullptr)
        pVisitor->GetBrain()->LeaveLab();
    if (m_pFactory == nullptr)
        return;
    // A snapshot: an order may change the factory's list while it is walked.
    const CEntityVector aWorkers(m_pFactory->GetWorkers());
    // A dying owner cannot serve as the target of an order, so its workers get none, but the loop
    // at the end still takes them off the factory's list.
    if (!EntityRefs::IsDeadOrDying(m_pOwner))
        for (int i = 0; i < aWorkers.GetSize(); ++i)
        {
            CEntity* pWorker = aWorkers.GetAt(i);
            const CModel* pModel = pWorker->GetCurrentModel();
            // Only a fully invisible worker is made visible; one at opacity 0.5 keeps it.
            if (pModel != nullptr && pModel->GetOpacity() == 0.0f)
                pWorker->SetAlpha(1.0f);
            if (pWorker->GetBrain() != nullptr)
                pWorker->SetNewBehaviorOnEntity(BEHAVIOUR_OUT_FACTORY, m_pOwner, false, 0, 0);
        }
    // Removal comes after the orders and walks the snapshot too, because each RemoveWorker changes
    // the factory's own list.
    for (int i = 0; i < aWorkers.GetSize(); ++i)
        m_pFactory->RemoveWorker(aWorkers.GetAt(i));
}

void CAIInfo::CheckOccupant()
{
    const SUnitDescription* pDescription = m_pOwner->GetDescription();
    // An owner without a description is treated like any building that is not a gate.
    if (pDescription == nullptr || pDescription->m_nUnitClass != ucGATE)
        Detach();
}

void CAIInfo::PurgeDeadLinks()
{
    // The raw reference is tested here, because GetOccupant already returns null for a dying unit
    // and the reference would never be let go.
    if (m_Occupant && EntityRefs::IsDeadOrDying(m_Occupant.Get()))
        m_Occupant = nullptr;
    if (m_Visitor && (EntityRefs::IsDeadOrDying(m_Visitor.Get()) || !IsInLab(m_Visitor.Get())))
        m_Visitor = nullptr;
    m_aBerths.PurgeDead();
    m_aVisitorQueue.PurgeDead(true);
    m_aOrderedUnits.PurgeDead(true);
}

void CAIInfo::FreeReferences()
{
    // Cleared while the factory still exists, then destroyed. A second call finds null and empty
    // lists and does nothing more.
    if (m_pFactory != nullptr)
        m_pFactory->Clear();
    m_pFactory.reset();
    m_aBerths.RemoveAll();
    m_aVisitorQueue.RemoveAll();
    m_aOrderedUnits.RemoveAll();
    m_Occupant = nullptr;
    m_Visitor = nullptr;
}

bool CAIInfo::SaveLoad(CBinaryFile& file, bool bSave)
{
    const CUnitDescriptionManager* pTypes = UnitTypes();
    // The order of this chain is the file format: moving one entry makes existing saves
    // unreadable. A load that fails midway keeps the values read so far.
    if (pTypes == nullptr || !file.SaveLoadMarker("CAIInfo", bSave) ||
        !SaveLoadFlag(m_bDoorOpen, file, bSave) || !SaveLoadFlag(m_bGateOpen, file, bSave) ||
        !SaveLoadFlag(m_bDoorOpening, file, bSave) || !SaveLoadFlag(m_bGateOpening, file, bSave) ||
        !SaveLoadFlag(m_nGateState, file, bSave) || !m_ExplosiveInfo.SaveLoad(file, bSave, *pTypes) ||
        !m_LadderInfo.SaveLoad(file, bSave, *pTypes) || !SaveLoadList(m_aVisitorQueue, file, bSave) ||
        !SaveLoadList(m_aOrderedUnits, file, bSave) || !EntityRefs::SaveLoad(m_Occupant, file, bSave) ||
        !EntityRefs::SaveLoad(m_Visitor, file, bSave) || !SaveLoadList(m_aBerths, file, bSave))
        return false;
    // The word tells the load whether a factory record follows; without it a building with no
    // factory would read the next data as one.
    int32_t nFactory = m_pFactory != nullptr ? 1 : 0;
    if (!SaveLoadFlag(nFactory, file, bSave))
        return false;
    if (!bSave)
    {
        // A load replaces the factory Init may have made, or removes it when the word is 0. The
        // new one is made without a description, and its state comes from the record read next.
        if (m_pFactory != nullptr)
            m_pFactory->Clear();
        m_pFactory.reset(nFactory == 1 ? g_FactoryBrainMaker.pfnMake(m_pOwner, nullptr) : nullptr);
    }
    if (m_pFactory != nullptr && !m_pFactory->SaveLoad(file, bSave))
        return false;
    // The closing marker decides the result, so a load that does not find it fails even after all
    // the records were read.
    return file.SaveLoadMarker("CAICinematic", bSave);
}
