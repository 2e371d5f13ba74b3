#include "net/CNetClient.h"

#include "core/Quaternion.h"
#include "net/StateUpdateMessages.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

namespace
{
// What the registry holds under the record's id (null for none, id 0 or no registry), and the unit
// it is when this client has it in the world.
CThing* FindUnit(const CThingRegistry* pRegistry, uint32_t dwId)
{
    return pRegistry != nullptr && dwId != 0 ? pRegistry->FindEntity(dwId) : nullptr;
}

CEntity* AsLiveUnit(CThing* pThing)
{
    return pThing != nullptr && !pThing->IsRemoved() ? static_cast<CEntity*>(pThing) : nullptr;
}

CEntity* FindLiveUnit(const CThingRegistry* pRegistry, uint32_t dwId)
{
    return AsLiveUnit(FindUnit(pRegistry, dwId));
}
} // namespace

bool CNetClient::ApplyStateBatch(const uint8_t* pMessage, size_t nSize)
{
    SStateBatchView view;
    if (!ParseStateBatch(pMessage, nSize, view))
    {
        ++m_dwDroppedBatches;
        return false;
    }
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    // Every animation record of a unit here must be one its model reads to exactly its size before
    // anything applies: a batch that does not fit this world changes none of it.
    m_aChecked.clear();
    {
        CAnimationRecordReader records(view);
        uint32_t dwId = 0;
        const uint8_t* pState = nullptr;
        size_t nState = 0;
        while (records.Next(dwId, pState, nState))
        {
            CThing* pFound = FindUnit(pRegistry, dwId);
            const CEntity* pUnit = AsLiveUnit(pFound);
            CModel* pModel = pUnit != nullptr ? pUnit->GetCurrentModel() : nullptr;
            if (pModel != nullptr && !pModel->CheckAnimationState(pState, nState))
            {
                ++m_dwDroppedBatches;
                return false;
            }
            m_aChecked.push_back(SCheckedRecord{pFound, pModel});
        }
    }
    const uint32_t dwRegistryAtCheck = pRegistry != nullptr ? pRegistry->GetChangeCount() : 0;
    ApplyOrderEcho(view.m_dwOrderEcho);
    const CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr || pRegistry == nullptr)
        return true;
    for (uint32_t i = 0; i < view.m_dwPositions; ++i)
    {
        const uint8_t* pRecord = view.m_pPositions + size_t(i) * POSITION_RECORD_SIZE;
        CVector3 vPosition;
        CEntity* pUnit =
            FindLiveUnit(pRegistry, UnpackPositionRecordPlace(pRecord, pWorld->m_Bounds, vPosition));
        if (pUnit == nullptr)
            continue;
        const SQuaternion& q = m_Rotations.Get(pRecord + 3);
        const float qRotation[4] = {q.x, q.y, q.z, q.w};
        pUnit->SetReceivedPlacement(vPosition, qRotation);
    }
    CAnimationRecordReader records(view);
    uint32_t dwId = 0;
    const uint8_t* pState = nullptr;
    size_t nState = 0;
    for (size_t nRecord = 0; records.Next(dwId, pState, nState); ++nRecord)
    {
        // While nothing has been registered or removed since the check, the registry answers as
        // it did then; the unit may still have left the world or changed its model.
        const SCheckedRecord& checked = m_aChecked[nRecord];
        const CEntity* pUnit = pRegistry->GetChangeCount() == dwRegistryAtCheck
                                   ? AsLiveUnit(checked.m_pFound)
                                   : FindLiveUnit(pRegistry, dwId);
        CModel* pModel = pUnit != nullptr ? pUnit->GetCurrentModel() : nullptr;
        if (pModel == nullptr)
            continue;
        // A model checked above takes its record as it is; any other (should applying the
        // records before have changed a unit's model) is checked as it reads.
        if (pModel == checked.m_pModel)
            pModel->ApplyCheckedAnimationState(pState, nState);
        else
            pModel->UnpackAnimationState(pState, nState);
    }
    return true;
}
