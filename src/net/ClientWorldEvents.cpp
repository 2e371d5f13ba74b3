/*
 * Turns a host message into changes to this client's units, fires, models and scenery.
 * ApplyWorldEvent checks the type and size first, which lets the handlers read fields at fixed
 * offsets, then hands the message to the code for its type. Ids are resolved through the registry
 * in g_GameTables, while new fires and scenery go through g_pWorld, so these must be set up for
 * the messages to take effect. Handlers test the fields they rely on before they act.
 */
#include "net/ClientWorldEvents.h"

#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/WireBytes.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/UnitLife.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>

namespace
{
// The host's things hang on each other a few levels deep at most; a longer chain means a loop.
constexpr int MAX_PARENT_CHAIN = 64;

CThingRegistry* Registry()
{
    return g_GameTables.m_pThingRegistry;
}

// Gives null for a zero id, a missing registry, an unknown id and a removed thing alike, so one
// null test in a caller covers them all.
CEntity* FindUnit(uint32_t dwId)
{
    CThingRegistry* pRegistry = Registry();
    CThing* pThing = pRegistry != nullptr && dwId != 0 ? pRegistry->FindEntity(dwId) : nullptr;
    return pThing != nullptr && !pThing->IsRemoved() ? static_cast<CEntity*>(pThing) : nullptr;
}

CFire* FindFire(uint32_t dwId)
{
    CThingRegistry* pRegistry = Registry();
    CThing* pThing = pRegistry != nullptr && dwId != 0 ? pRegistry->FindFire(dwId) : nullptr;
    return pThing != nullptr && !pThing->IsRemoved() ? static_cast<CFire*>(pThing) : nullptr;
}

// v is overwritten even when the result is false, so callers read into a local and give it up on
// failure.
bool ReadVector(const uint8_t* p, CVector3& v)
{
    v = CVector3(GetWireFloat(p), GetWireFloat(p + 4), GetWireFloat(p + 8));
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool ApplyEntityCreated(const uint8_t* p)
{
    const int32_t nType = GetWireI32(p + 8);
    const uint32_t dwId = GetWireU32(p + 12);
    CVector3 vPosition;
    // The registry is asked directly and not through FindUnit, so an id still held by a removed
    // thing counts as taken too.
    if (dwId == 0 || Registry() == nullptr || Registry()->FindEntity(dwId) != nullptr ||
        !ReadVector(p + 16, vPosition))
        return false;
    CMatrix3 mOrientation;
    // Rows start at bytes 28, 40 and 52 and end at 64, where the option bytes begin.
    for (int nRow = 0; nRow < 3; ++nRow)
    {
        CVector3 vRow;
        if (!ReadVector(p + 28 + 12 * nRow, vRow))
            return false;
        mOrientation.SetRow(nRow, vRow);
    }
    // The host folds its two map options into the first byte.
    CEntity::SCreateOptions options;
    options.m_bNoMapAtOnce = p[64] != 0;
    options.m_bKeepMoving = p[64] != 0;
    options.m_bClientIdle = p[65] != 0;
    options.m_bToGround = p[66] != 0;
    CEntity* pEntity = new CEntity;
    if (!pEntity->Create(nType, dwId, vPosition, mOrientation, options))
    {
        pEntity->Destroy();
        return false;
    }
    return true;
}

bool ApplyAttach(const uint8_t* p)
{
    CEntity* pUnit = FindUnit(GetWireU32(p + 8));
    CEntity* pParent = FindUnit(GetWireU32(p + 12));
    if (pUnit == nullptr || pParent == nullptr)
        return false;
    // A unit must not end up above itself: every walk up the parents would never end.
    const CAgent* pAbove = pParent;
    // Starts at the parent itself, so attaching a unit to itself is refused at i = 0. The count
    // also ends the walk if the chain already has a loop without pUnit in it: up to 64 things
    // pass, and a 65th is refused.
    for (int i = 0; pAbove != nullptr; ++i, pAbove = pAbove->m_pParent)
        if (pAbove == pUnit || i == MAX_PARENT_CHAIN)
            return false;
    pUnit->m_nOwnBone = GetWireI32(p + 20);
    pUnit->AttachToBone(pParent, GetWireI32(p + 16), true);
    return true;
}

bool ApplyFireCreated(const uint8_t* p)
{
    CWorld* pWorld = g_pWorld;
    CFireManager* pFires = pWorld != nullptr ? pWorld->m_pFireManager : nullptr;
    const uint32_t dwFireId = GetWireU32(p + 76);
    const float fStrength = GetWireFloat(p + 80);
    if (pFires == nullptr || dwFireId == 0 || Registry() == nullptr ||
        Registry()->FindFire(dwFireId) != nullptr || !std::isfinite(fStrength))
        return false;
    const int32_t nEffect = GetWireI32(p + 48);
    // A target or author that is not found becomes null and the fire is still made, unlike the
    // carrier in case 1, which must exist.
    CThing* pTarget = FindUnit(GetWireU32(p + 52));
    CVector3 vTargetPoint;
    const bool bHasPoint = p[56] != 0;
    if (bHasPoint && !ReadVector(p + 60, vTargetPoint))
        return false;
    CThing* pAuthor = FindUnit(GetWireU32(p + 72));
    const CVector3* pTargetPoint = bHasPoint ? &vTargetPoint : nullptr;
    // The host judged the damage: a client's copy only shows.
    switch (GetWireI32(p + 8))
    {
    case 0:
    {
        CVector3 vPosition, vDirection, vUp;
        if (!ReadVector(p + 12, vPosition) || !ReadVector(p + 24, vDirection) || !ReadVector(p + 36, vUp))
            return false;
        return pFires->CreateFire(nEffect, dwFireId, vPosition, vDirection, vUp, pTarget, pTargetPoint,
                                  pAuthor, fStrength, 0.0f, 0.0f, 0, 0, nullptr) != nullptr;
    }
    case 1:
    {
        CEntity* pThing = FindUnit(GetWireU32(p + 12));
        if (pThing == nullptr)
            return false;
        return pFires->CreateFireOnThing(nEffect, dwFireId, pThing, GetWireI32(p + 16), pTarget, pTargetPoint,
                                         pAuthor, fStrength, 0.0f, 0.0f, 0, 0, nullptr) != nullptr;
    }
    default:
        return false;
    }
}

bool ApplyFlyingHit(const uint8_t* p)
{
    CEntity* pUnit = FindUnit(GetWireU32(p + 8));
    if (pUnit == nullptr || g_pUnitLifeHost == nullptr)
        return false;
    // The change is signed: 0xFFFB is read as 65531 and becomes -5. The health byte is scaled to 0
    // to 1, so 51 gives 0.2.
    const int nChange = static_cast<int16_t>(GetWireU16(p + 12));
    const float fHealth = static_cast<float>(p[14]) / 255.0f;
    g_pUnitLifeHost->AddFlyingHit(nChange, 0, pUnit, UnitLife::GetHitNumberColour(pUnit, fHealth), false);
    return true;
}
} // namespace

// Has to list the same types as the switch in ApplyWorldEvent, which drops a type missing here
// before it reaches its case.
bool IsWorldEvent(int32_t nType)
{
    switch (nType)
    {
    case MSG_ENTITY_CREATED:
    case MSG_ENTITY_REMOVED:
    case MSG_ATTACH_TO_BONE:
    case MSG_DETACH:
    case MSG_SET_MESH_SET:
    case MSG_FIRE_CREATED:
    case MSG_FIRE_STOPPED:
    case MSG_FIRE_REMOVED:
    case MSG_LOAD_SCENERY:
    case MSG_SHOW_FLYING_HITS:
        return true;
    default:
        return false;
    }
}

bool ApplyWorldEvent(const uint8_t* pMessage, size_t nSize)
{
    // The length test comes before pMessage[1] is read, and the size test for the type before any
    // field past the header.
    if (pMessage == nullptr || nSize < NET_MESSAGE_HEADER_SIZE || !IsWorldEvent(pMessage[1]) ||
        !IsNetMessageSizeValid(pMessage[1], nSize))
        return false;
    const uint8_t* p = pMessage;
    switch (pMessage[1])
    {
    case MSG_ENTITY_CREATED:
        return ApplyEntityCreated(p);
    case MSG_ENTITY_REMOVED:
    {
        CEntity* pUnit = FindUnit(GetWireU32(p + 8));
        if (pUnit == nullptr)
            return false;
        pUnit->Destroy();
        return true;
    }
    case MSG_ATTACH_TO_BONE:
        return ApplyAttach(p);
    case MSG_DETACH:
    {
        CEntity* pUnit = FindUnit(GetWireU32(p + 8));
        if (pUnit == nullptr || pUnit->m_pParent == nullptr)
            return false;
        pUnit->Detach(true);
        return true;
    }
    case MSG_SET_MESH_SET:
    {
        CEntity* pUnit = FindUnit(GetWireU32(p + 8));
        CModel* pModel = pUnit != nullptr ? pUnit->GetCurrentModel() : nullptr;
        const float fFade = GetWireFloat(p + 16);
        if (pModel == nullptr || !std::isfinite(fFade))
            return false;
        // A negative fade is raised to 0, while NaN and infinity were dropped above.
        return pModel->SetMeshSet(GetWireI32(p + 12), std::max(fFade, 0.0f));
    }
    case MSG_FIRE_CREATED:
        return ApplyFireCreated(p);
    case MSG_FIRE_STOPPED:
    case MSG_FIRE_REMOVED:
    {
        CFire* pFire = FindFire(GetWireU32(p + 8));
        if (pFire == nullptr)
            return false;
        if (pMessage[1] == MSG_FIRE_STOPPED)
            pFire->Stop();
        else
            pFire->Destroy();
        return true;
    }
    case MSG_LOAD_SCENERY:
    {
        CWorld* pWorld = g_pWorld;
        const int32_t nFirstId = GetWireI32(p + 8);
        // Tested left to right, so loading starts only with a world present and a first id above
        // 0.
        return pWorld != nullptr && nFirstId > 0 && pWorld->LoadSceneryForClient(true, nFirstId);
    }
    case MSG_SHOW_FLYING_HITS:
        return ApplyFlyingHit(p);
    default:
        return false;
    }
}
