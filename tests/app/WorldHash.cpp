/*
 * Folds the state of the running game into one 64-bit value by passing raw field bytes through
 * MixHash. HashWorld walks the registry's ids in rising order, lets MixUnit add the movement of
 * units with an AI, and ends with the console. Each step continues from the value the last one
 * left, so the order of the fields is part of the result.
 */
#include "WorldHash.h"

#include "core/CConsole.h"
#include "movement/CUnit.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"

namespace
{
void MixUnit(uint64_t& nHash, const CAICinematic& ai)
{
    const int32_t nBehaviour = ai.GetBehaviour();
    nHash = MixHash(nHash, &nBehaviour, sizeof(nBehaviour));
    const CUnit& unit = ai.m_Unit;
    nHash = MixHash(nHash, &unit.m_vPosition, sizeof(unit.m_vPosition));
    nHash = MixHash(nHash, &unit.m_fDirection, sizeof(unit.m_fDirection));
    nHash = MixHash(nHash, &unit.m_fVelocity, sizeof(unit.m_fVelocity));
    nHash = MixHash(nHash, &unit.m_nGear, sizeof(unit.m_nGear));
    nHash = MixHash(nHash, &unit.m_nPathIndex, sizeof(unit.m_nPathIndex));
}
} // namespace

// A size of zero returns nHash unchanged. Floats go in as raw bytes, so 0.0 and -0.0 give
// different values.
uint64_t MixHash(uint64_t nHash, const void* pData, size_t nSize)
{
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    for (size_t i = 0; i < nSize; ++i)
        nHash = (nHash ^ p[i]) * 1099511628211ull;
    return nHash;
}

uint64_t HashWorld(const CApp& app)
{
    uint64_t nHash = 14695981039346656037ull;
    if (app.m_pThingRegistry)
    {
        for (uint32_t nId = 0; nId < app.m_pThingRegistry->GetNextId(); ++nId)
        {
            CThing* pThing = app.m_pThingRegistry->FindEntity(nId);
            if (!pThing)
                continue;
            CEntity* pEntity = static_cast<CEntity*>(pThing);
            // The id goes in beside the data, so the same thing under another id changes the
            // value. Ids that find nothing were skipped above and add nothing.
            nHash = MixHash(nHash, &nId, sizeof(nId));
            nHash = MixHash(nHash, &pEntity->m_vOrigin, sizeof(pEntity->m_vOrigin));
            nHash = MixHash(nHash, &pThing->m_vPosition, sizeof(pThing->m_vPosition));
            if (CModel* pModel = pEntity->GetCurrentModel())
            {
                const bool bPlaying = pModel->IsAnimationPlaying(CEntity::ANIMATION_IDLE);
                const float fTime = pModel->GetAnimationTime(CEntity::ANIMATION_IDLE);
                nHash = MixHash(nHash, &bPlaying, sizeof(bPlaying));
                nHash = MixHash(nHash, &fTime, sizeof(fTime));
            }
            if (const CAICinematic* pAI = pEntity->GetAICinematic())
                MixUnit(nHash, *pAI);
        }
    }
    if (app.m_pConsole)
    {
        const CStr& strInput = app.m_pConsole->GetInput();
        // An empty input line adds no bytes here; the state below is mixed in either way.
        nHash = MixHash(nHash, strInput.GetString(), static_cast<size_t>(strInput.GetLength()));
        const int nState = app.m_pConsole->GetState();
        nHash = MixHash(nHash, &nState, sizeof(nState));
    }
    return nHash;
}
