/*
 * Turns the two placing commands into wire bytes and back, judging them on the way in. Each check
 * goes from form to values to type, then through the shared tests of means, limit, availability,
 * place and workers, and the first failure decides the verdict. Both directions use the same
 * offset constants, so a layout change reaches reader and writer together. The world and the rules
 * are reached only through the context.
 */
#include "net/BuildCommandCheck.h"

#include "net/NetMessages.h"
#include "net/WireBytes.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"

#include <cmath>

namespace
{
// Byte offsets from the start of the message, header included. In the building message the matrix
// takes nine floats, 20 + 36 = 56, and the workers run from 56 to 312, room for 64 four-byte ids.
// The wall's worker block, 36 to 292, is the same size.
constexpr size_t BUILDING_TYPE_AT = 8;
constexpr size_t BUILDING_POINT_AT = 12;
constexpr size_t BUILDING_MATRIX_AT = 20;
constexpr size_t BUILDING_WORKERS_AT = 56;
constexpr size_t BUILDING_TOWER_AT = 312;
constexpr size_t BUILDING_APPEND_AT = 313;
constexpr size_t WALL_CLASS_AT = 8;
constexpr size_t WALL_START_AT = 12;
constexpr size_t WALL_END_AT = 24;
constexpr size_t WALL_WORKERS_AT = 36;
constexpr size_t WALL_APPEND_AT = 292;

bool IsFlag(uint8_t by)
{
    return by <= 1;
}

// Has to pass before any other byte is read: the exact size is what keeps every fixed offset
// inside the buffer. The type is compared as a single byte, which is enough for 208 and 218.
bool HasForm(const uint8_t* pMessage, size_t nSize, int32_t nType, size_t nExpected)
{
    return pMessage != nullptr && nSize == nExpected && pMessage[1] == static_cast<uint8_t>(nType);
}

// The listed workers up to the first empty slot.
void ReadWorkers(const uint8_t* p, std::vector<uint32_t>& aWorkers)
{
    aWorkers.clear();
    for (int i = 0; i < BUILD_COMMAND_MAX_WORKERS; ++i)
    {
        const uint32_t dwId = GetWireU32(p + 4 * i);
        // A zero id ends the list, so ids after a gap are ignored: 5, 9, 0, 7 reads as 5 and 9.
        if (dwId == 0)
            break;
        aWorkers.push_back(dwId);
    }
}

// Stops at the first bad worker. An empty list is accepted, while without a registry any listed
// worker counts as unknown.
EBuildCommandVerdict CheckWorkers(const SBuildCommandContext& context, const std::vector<uint32_t>& aWorkers)
{
    for (uint32_t dwId : aWorkers)
    {
        const CThing* pThing =
            context.m_pRegistry != nullptr ? context.m_pRegistry->FindEntity(dwId) : nullptr;
        const CEntity* pWorker = static_cast<const CEntity*>(pThing);
        if (pWorker == nullptr || pWorker->IsRemoved())
            return bcUNKNOWN_WORKER;
        if (pWorker->m_nOwner != context.m_nSenderPlayer)
            return bcFOREIGN_WORKER;
    }
    return bcACCEPTED;
}

// What both commands check once their form is sound: the player's means, limit and the building's
// availability, the place (bPlaceFree), then the workers, in that order.
EBuildCommandVerdict CheckPlayerPlaceWorkers(const SBuildCommandContext& context, int nType, bool bPlaceFree,
                                             const std::vector<uint32_t>& aWorkers)
{
    // An unset function refuses just as a negative answer does, so a context filled only in part
    // cannot let a command through.
    if (!context.m_pfnHasMeans || !context.m_pfnHasMeans(nType))
        return bcNO_MEANS;
    if (!context.m_pfnIsBelowLimit || !context.m_pfnIsBelowLimit(nType))
        return bcOVER_LIMIT;
    if (!context.m_pfnIsAvailable || !context.m_pfnIsAvailable(nType))
        return bcUNAVAILABLE;
    if (!bPlaceFree)
        return bcBLOCKED_PLACE;
    return CheckWorkers(context, aWorkers);
}

bool IsFinite(const CVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

EBuildCommandVerdict CheckBuildBuildingCommand(const SBuildCommandContext& context, const uint8_t* pMessage,
                                               size_t nSize, SBuildBuildingCommand& command)
{
    if (!HasForm(pMessage, nSize, MSG_BUILD_BUILDING, BUILD_BUILDING_SIZE))
        return bcBAD_FORM;
    if (context.m_nSenderPlayer < 0)
        return bcNO_PLAYER;
    // Parsed into a local, so the caller's command stays untouched on every refusal.
    SBuildBuildingCommand read;
    read.m_nType = GetWireI32(pMessage + BUILDING_TYPE_AT);
    read.m_fX = GetWireFloat(pMessage + BUILDING_POINT_AT);
    read.m_fY = GetWireFloat(pMessage + BUILDING_POINT_AT + 4);
    float afMatrix[9];
    bool bFinite = std::isfinite(read.m_fX) && std::isfinite(read.m_fY);
    for (int i = 0; i < 9; ++i)
    {
        afMatrix[i] = GetWireFloat(pMessage + BUILDING_MATRIX_AT + 4 * i);
        // Entries of a rotation matrix lie within -1 to 1, and the margin allows for float
        // rounding: 1.0005 passes, 1.01 does not.
        bFinite = bFinite && std::isfinite(afMatrix[i]) && std::fabs(afMatrix[i]) <= 1.001f;
    }
    read.m_bTowerOnNode = pMessage[BUILDING_TOWER_AT];
    read.m_bAppend = pMessage[BUILDING_APPEND_AT];
    // Flags must be exactly 0 or 1; any other byte refuses the command.
    if (!bFinite || !IsFlag(read.m_bTowerOnNode) || !IsFlag(read.m_bAppend))
        return bcBAD_VALUE;
    read.m_mOrientation.SetRow(0, CVector3(afMatrix[0], afMatrix[1], afMatrix[2]));
    read.m_mOrientation.SetRow(1, CVector3(afMatrix[3], afMatrix[4], afMatrix[5]));
    read.m_mOrientation.SetRow(2, CVector3(afMatrix[6], afMatrix[7], afMatrix[8]));
    ReadWorkers(pMessage + BUILDING_WORKERS_AT, read.m_aWorkers);

    int nNation = 0, nClass = ucNONE;
    // The type comes straight from the message, so it is looked up here before the place, means
    // and limit functions receive it.
    if (!context.m_pfnTypeInfo || !context.m_pfnTypeInfo(read.m_nType, nNation, nClass))
        return bcBAD_VALUE;
    if (nNation != context.m_nSenderNation || !IsBuildingClass(nClass))
        return bcFOREIGN_TYPE;
    // The place is tested here, ahead of the means, but its result is reported after them: a
    // player without means on a blocked place gets bcNO_MEANS.
    const bool bPlaceFree = context.m_pfnIsBuildingPlaceFree &&
                            context.m_pfnIsBuildingPlaceFree(read.m_nType, read.m_fX, read.m_fY);
    if (const EBuildCommandVerdict verdict =
            CheckPlayerPlaceWorkers(context, read.m_nType, bPlaceFree, read.m_aWorkers);
        verdict != bcACCEPTED)
        return verdict;
    command = std::move(read);
    return bcACCEPTED;
}

EBuildCommandVerdict CheckBuildWallCommand(const SBuildCommandContext& context, const uint8_t* pMessage,
                                           size_t nSize, SBuildWallCommand& command)
{
    if (!HasForm(pMessage, nSize, MSG_BUILD_WALL, BUILD_WALL_SIZE))
        return bcBAD_FORM;
    if (context.m_nSenderPlayer < 0)
        return bcNO_PLAYER;
    SBuildWallCommand read;
    read.m_nWallClass = GetWireI32(pMessage + WALL_CLASS_AT);
    read.m_vStart =
        CVector3(GetWireFloat(pMessage + WALL_START_AT), GetWireFloat(pMessage + WALL_START_AT + 4),
                 GetWireFloat(pMessage + WALL_START_AT + 8));
    read.m_vEnd = CVector3(GetWireFloat(pMessage + WALL_END_AT), GetWireFloat(pMessage + WALL_END_AT + 4),
                           GetWireFloat(pMessage + WALL_END_AT + 8));
    read.m_bAppend = pMessage[WALL_APPEND_AT];
    // The class test relies on the wall classes being consecutive values from ucWALLLIGHT to
    // ucWALLTOWER.
    if (!IsFinite(read.m_vStart) || !IsFinite(read.m_vEnd) || !IsFlag(read.m_bAppend) ||
        read.m_nWallClass < ucWALLLIGHT || read.m_nWallClass > ucWALLTOWER)
        return bcBAD_VALUE;
    ReadWorkers(pMessage + WALL_WORKERS_AT, read.m_aWorkers);

    // The message names only a wall class. The family type found for it stands in for the building
    // type in every later check, and a missing function counts as no family.
    const int nFamily = context.m_pfnWallFamily ? context.m_pfnWallFamily(read.m_nWallClass) : -1;
    if (nFamily < 0)
        return bcFOREIGN_TYPE;
    const bool bPlaceFree =
        context.m_pfnIsWallFree && context.m_pfnIsWallFree(nFamily, read.m_vStart, read.m_vEnd);
    if (const EBuildCommandVerdict verdict =
            CheckPlayerPlaceWorkers(context, nFamily, bPlaceFree, read.m_aWorkers);
        verdict != bcACCEPTED)
        return verdict;
    command = std::move(read);
    return bcACCEPTED;
}

namespace
{
// Ids beyond the last slot are dropped. Unused slots are not written, so the buffer must arrive
// zeroed for ReadWorkers to find the end of the list.
void PutWorkers(uint8_t* p, const std::vector<uint32_t>& aWorkers)
{
    for (size_t i = 0; i < aWorkers.size() && i < size_t(BUILD_COMMAND_MAX_WORKERS); ++i)
        PutWireU32(p + 4 * i, aWorkers[i]);
}
} // namespace

std::vector<uint8_t> BuildBuildBuildingMessage(const SBuildBuildingCommand& command)
{
    // Zero filling also gives the bytes that no field covers, such as 314 and 315, a fixed value.
    std::vector<uint8_t> aMessage(BUILD_BUILDING_SIZE, 0);
    FillNetHeader(aMessage.data(), MSG_BUILD_BUILDING, true, 0, 0);
    PutWireI32(&aMessage[BUILDING_TYPE_AT], command.m_nType);
    PutWireFloat(&aMessage[BUILDING_POINT_AT], command.m_fX);
    PutWireFloat(&aMessage[BUILDING_POINT_AT + 4], command.m_fY);
    // Rows are stored one after another, 12 bytes each, matching the SetRow calls in the check:
    // row 1 starts at 20 + 12 = 32.
    for (int nRow = 0; nRow < 3; ++nRow)
    {
        const CVector3 v = command.m_mOrientation.GetRow(nRow);
        PutWireFloat(&aMessage[BUILDING_MATRIX_AT + 12 * nRow], v.x);
        PutWireFloat(&aMessage[BUILDING_MATRIX_AT + 12 * nRow + 4], v.y);
        PutWireFloat(&aMessage[BUILDING_MATRIX_AT + 12 * nRow + 8], v.z);
    }
    PutWorkers(&aMessage[BUILDING_WORKERS_AT], command.m_aWorkers);
    aMessage[BUILDING_TOWER_AT] = command.m_bTowerOnNode;
    aMessage[BUILDING_APPEND_AT] = command.m_bAppend;
    return aMessage;
}

std::vector<uint8_t> BuildBuildWallMessage(const SBuildWallCommand& command)
{
    std::vector<uint8_t> aMessage(BUILD_WALL_SIZE, 0);
    FillNetHeader(aMessage.data(), MSG_BUILD_WALL, true, 0, 0);
    PutWireI32(&aMessage[WALL_CLASS_AT], command.m_nWallClass);
    // Start and end share one layout, three floats in 12 bytes, so one loop writes both: the start
    // at 12 to 23, the end at 24 to 35.
    const CVector3* apEnds[2] = {&command.m_vStart, &command.m_vEnd};
    const size_t anAt[2] = {WALL_START_AT, WALL_END_AT};
    for (int i = 0; i < 2; ++i)
    {
        PutWireFloat(&aMessage[anAt[i]], apEnds[i]->x);
        PutWireFloat(&aMessage[anAt[i] + 4], apEnds[i]->y);
        PutWireFloat(&aMessage[anAt[i] + 8], apEnds[i]->z);
    }
    PutWorkers(&aMessage[WALL_WORKERS_AT], command.m_aWorkers);
    aMessage[WALL_APPEND_AT] = command.m_bAppend;
    return aMessage;
}
