#include "net/CNetClient.h"

#include "core/Quaternion.h"
#include "net/StateUpdateMessages.h"
#include "render/CModel.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CThingRegistry.h"
#include "world/CWorld.h"

namespace
{
// The unit the record names, when this client has it in the world.
CEntity* FindLiveUnit(const CThingRegistry* pRegistry, uint32_t dwId)
{
    if (pRegistry == nullptr || dwId == 0)
        return nullptr;
    CThing* pThing = pRegistry->FindEntity(dwId);
    return pThing != nullptr && !pThing->IsRemoved() ? static_cast<CEntity*>(pThing) : nullptr;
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
    m_apCheckedModels.clear();
    {
        CAnimationRecordReader records(view);
        uint32_t dwId = 0;
        const uint8_t* pState = nullptr;
        size_t nState = 0;
        while (records.Next(dwId, pState, nState))
        {
            const CEntity* pUnit = FindLiveUnit(pRegistry, dwId);
            CModel* pModel = pUnit != nullptr ? pUnit->GetCurrentModel() : nullptr;
            if (pModel != nullptr && !pModel->CheckAnimationState(pState, nState))
            {
                ++m_dwDroppedBatches;
                return false;
            }
            m_apCheckedModels.push_back(pModel);
        }
    }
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
        const CEntity* pUnit = FindLiveUnit(pRegistry, dwId);
        CModel* pModel = pUnit != nullptr ? pUnit->GetCurrentModel() : nullptr;
        if (pModel == nullptr)
            continue;
        // A model checked above takes its record as it is; any other (should applying the
        // records before have changed a unit's model) is checked as it reads.
        if (pModel == m_apCheckedModels[nRecord])
            pModel->ApplyCheckedAnimationState(pState, nState);
        else
            pModel->UnpackAnimationState(pState, nState);
    }
    return true;
}
