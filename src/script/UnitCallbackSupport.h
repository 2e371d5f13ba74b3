// What the files of the unit callbacks share: each file's own table, the world's computer players
// and a player's general as the callbacks find them, the living and dead tests, the id texts and
// the finite-number guard.
#pragma once

#include "script/ScriptCallbackSupport.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CAIGeneral;
class CAIRivalManager;
class CEntity;
class CEntityVector;

namespace ScriptCallbacks
{
// The tables of the unit callbacks' files; GetUnitCallbacks joins them.
std::span<const SBuiltCallback> GetUnitCreateCallbacks();
std::span<const SBuiltCallback> GetUnitQueryCallbacks();
std::span<const SBuiltCallback> GetUnitGroupCallbacks();
std::span<const SBuiltCallback> GetUnitStateCallbacks();
std::span<const SBuiltCallback> GetUnitOrderCallbacks();
std::span<const SBuiltCallback> GetUnitCarrierCallbacks();

// Degrees to radians as the scripts convert them (single precision).
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

// The world's computer players; null without a world or without them.
CAIRivalManager* Rivals();
// The player's general; null without one, and always on a network client.
CAIGeneral* GeneralOf(int32_t nPlayer);
// The entity of the thing id, removed or not; null when the id names none.
CEntity* FindEntity(int32_t nId);
inline CEntity* FindEntity(const Args& args, size_t i)
{
    return FindEntity(ArgInt(args, i));
}
bool IsDead(const CEntity* pEntity);
// Neither removed from the world nor dead.
bool IsLiving(const CEntity* pEntity);
// Orders and settings go to the unit AI of the side that runs the simulation: a network client's
// mirrors take none.
bool IsSimulationSide();
// The thing ids as "%u" joined by ", ".
std::string JoinIds(const std::vector<uint32_t>& aIds);
std::string JoinIds(const CEntityVector& vecEntities);

// The number arguments at the positions must be finite: a "nan" or an "inf" out of a real division
// is reported with the callback's name and the callback then does nothing (false).
bool CheckFinite(CScript& script, const char* pszFunction, const Args& args,
                 std::initializer_list<size_t> aPositions);
// Writes "%g" of the value into the argument the script passed as a variable (when it passed one
// there).
void WriteOut(Args& args, size_t i, float fValue);

// The world and computer-player root test of the player queries and the walking orders: each
// missing piece is reported; true when both are there.
bool CheckWorldAndRivals(CScript& script, const char* pszFunction);
} // namespace ScriptCallbacks
