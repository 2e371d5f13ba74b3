/*
 * Turns unit commands into fixed-size network messages and back. A table maps each command type to
 * its exact size, and both directions look the size up before they touch the payload, so a type
 * without a row is refused first. One template then walks the fields of that type, writing or
 * reading at the same offsets. Building leaves the header bytes zero; parsing takes only the type
 * byte from the header.
 */
#include "net/UnitCommandMessages.h"

#include "net/WireBytes.h"

#include <type_traits>

namespace
{
// Header byte that holds the type.
constexpr size_t TYPE_BYTE = 1;

struct SCommandForm
{
    int32_t m_nType;
    size_t m_nSize;
    const char* m_pszName;
};

// Each size must reach past the last field WalkFields handles for that type and fit the message
// array: SetNewBehavior2 ends with four bytes at 48, so 52, which is also the largest. A new row
// needs a case in WalkFields, or its payload is left out.
constexpr SCommandForm s_aForms[] = {
    {MSG_SET_AGGRESSIVE, 16, "SetAggressive"},
    {MSG_SET_NEW_BEHAVIOR1, 20, "SetNewBehavior1"},
    {MSG_SET_NEW_BEHAVIOR2, 52, "SetNewBehavior2"},
    {MSG_SET_NEW_BEHAVIOR4, 36, "SetNewBehavior4"},
    {MSG_RETURN_RESOURCES_FROM_BUILDING, 12, "ReturnResourcesFromBuilding"},
    {MSG_START_UPGRADE, 16, "StartUpgrade"},
    {MSG_OPEN_FORTRESS_GATE, 16, "OpenFortressGate"},
    {MSG_SET_RALLY_POINT, 24, "SetRallyPoint"},
    {MSG_ABANDON, 12, "Abandon"},
    {MSG_DEMOLISH, 12, "Demolish"},
    {MSG_SET_FORMATION, 16, "SetFormation"},
    {MSG_SET_CUSTOM_FORMATION_PLACE, 20, "SetCustomFormationPlace"},
    {MSG_SET_CUSTOM_FORMATION_ID, 16, "SetCustomFormationID"},
};

const SCommandForm* FindForm(int32_t nType)
{
    for (const SCommandForm& form : s_aForms)
        if (form.m_nType == nType)
            return &form;
    return nullptr;
}

// One walk over the fields of a command's layout, for both directions, so that the writer and the
// reader cannot drift apart.
template <bool bWrite, typename TBytes, typename TCommand>
void WalkFields(TBytes* p, TCommand& c)
{
    auto u8 = [&](size_t nAt, auto& byValue)
    {
        if constexpr (bWrite)
            p[nAt] = byValue;
        else
            byValue = p[nAt];
    };
    // The value travels as uint32_t and is cast back to the field's own type, so a signed 32-bit
    // -1 goes out as four 0xFF bytes and reads back as -1.
    auto i32 = [&](size_t nAt, auto& nValue)
    {
        if constexpr (bWrite)
            PutWireU32(p + nAt, static_cast<uint32_t>(nValue));
        else
            nValue = static_cast<std::remove_reference_t<decltype(nValue)>>(GetWireU32(p + nAt));
    };
    auto f32 = [&](size_t nAt, auto& fValue)
    {
        if constexpr (bWrite)
            PutWireFloat(p + nAt, fValue);
        else
            fValue = GetWireFloat(p + nAt);
    };
    // The type must already be set in the command for both directions, since it alone picks the
    // layout.
    switch (c.m_nType)
    {
    case MSG_SET_AGGRESSIVE:
    case MSG_OPEN_FORTRESS_GATE:
        i32(8, c.m_dwUnit);
        u8(12, c.m_byMode);
        break;
    case MSG_SET_NEW_BEHAVIOR1:
        // Bytes 8-11 carry an order number that this game does not count yet: zero.
        i32(12, c.m_dwUnit);
        u8(16, c.m_byBehaviour);
        u8(17, c.m_byAppend);
        break;
    case MSG_SET_NEW_BEHAVIOR2:
        i32(12, c.m_dwUnit);
        u8(16, c.m_byBehaviour);
        f32(20, c.m_afPoint[0]);
        f32(24, c.m_afPoint[1]);
        f32(28, c.m_afPoint[2]);
        i32(32, c.m_nPointThing);
        i32(36, c.m_nPointPart);
        i32(40, c.m_nValue);
        u8(44, c.m_byAppend);
        i32(48, c.m_nExtra);
        break;
    case MSG_SET_NEW_BEHAVIOR4:
        i32(12, c.m_dwUnit);
        u8(16, c.m_byBehaviour);
        i32(20, c.m_dwTarget);
        u8(24, c.m_byAppend);
        i32(28, c.m_nValue);
        i32(32, c.m_nExtra);
        break;
    case MSG_START_UPGRADE:
    case MSG_SET_FORMATION:
    case MSG_SET_CUSTOM_FORMATION_ID:
        i32(8, c.m_dwUnit);
        i32(12, c.m_nValue);
        break;
    case MSG_SET_RALLY_POINT:
        i32(8, c.m_dwUnit);
        f32(12, c.m_afPoint[0]);
        f32(16, c.m_afPoint[1]);
        f32(20, c.m_afPoint[2]);
        break;
    case MSG_SET_CUSTOM_FORMATION_PLACE:
        i32(8, c.m_dwUnit);
        f32(12, c.m_afPoint[0]);
        f32(16, c.m_afPoint[1]);
        break;
    case MSG_RETURN_RESOURCES_FROM_BUILDING:
    case MSG_ABANDON:
    case MSG_DEMOLISH:
        i32(8, c.m_dwUnit);
        break;
    default:
        break;
    }
}
} // namespace

size_t GetUnitCommandSize(int32_t nType)
{
    const SCommandForm* pForm = FindForm(nType);
    return pForm != nullptr ? pForm->m_nSize : 0;
}

const char* GetUnitCommandName(int32_t nType)
{
    const SCommandForm* pForm = FindForm(nType);
    return pForm != nullptr ? pForm->m_pszName : "";
}

SUnitCommandMessage BuildUnitCommand(const SUnitCommand& command)
{
    SUnitCommandMessage message;
    message.m_nSize = GetUnitCommandSize(command.m_nType);
    if (message.m_nSize == 0)
        return message;
    // The walk takes its command by non-const reference because the reader assigns through it, so
    // the writer works on a copy.
    SUnitCommand copy = command;
    WalkFields<true>(message.m_aBytes.data(), copy);
    return message;
}

bool ParseUnitCommand(const uint8_t* pMessage, size_t nSize, SUnitCommand& command)
{
    if (pMessage == nullptr || nSize <= TYPE_BYTE)
        return false;
    const int32_t nType = pMessage[TYPE_BYTE];
    const size_t nExpected = GetUnitCommandSize(nType);
    // The walk checks no bounds, so this exact match is what keeps its offsets inside the message.
    if (nExpected == 0 || nSize != nExpected)
        return false;
    // Starting from a fresh object keeps values of the caller's earlier command out of fields this
    // type lacks.
    SUnitCommand parsed;
    parsed.m_nType = nType;
    WalkFields<false>(pMessage, parsed);
    command = parsed;
    return true;
}
