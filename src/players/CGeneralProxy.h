#pragma once

// Answers questions about any player's general everywhere. Where generals exist (the host of a
// network game, a game played alone) each question goes to the player's general, and a player
// without one gets the neutral answer (0, false, nothing). On a network client the answers come
// from the state the host last sent for the local player (message 104), or from a query over the
// world's things; before the first message the state is all zero: nation 0, no stocks, every
// class available and none below its limit.
//
// The host builds every occupied slot's state each frame and sends it only when it changed (the
// day time counts once it moved by an hour); the copies last sent are kept here by player id.
// Nothing here draws a random number or changes a general, except the refund and the
// common-speed flag. Main thread only.

#include "players/SGeneralState.h"
#include "unitai/SPositionSnapshot.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

class CAIGeneral;
class CEntity;
class CEntityDataVector;
struct SRequirements;

class CGeneralProxy
{
public:
    // A day time that moved this far since the last message is sent even when nothing else changed.
    static constexpr double DAY_TIME_RESEND = 3600.0;
    // The radius of the sight a building and an iron source give.
    static constexpr float BUILDING_SIGHT = 70.0f;

    bool IsBelowLimit(int nPlayer, int nUnitClass) const;
    bool IsBuildingAvailable(int nPlayer, int nUnitClass) const;
    bool IsUpgradeAvailable(int nPlayer, int nUpgrade) const;
    void GetUnitCounts(uint32_t anCounts[SGeneralState::UNIT_COUNT_VALUES], int nPlayer) const;
    void GetResources(int nPlayer, int& nWood, int& nStone, int& nIron) const;
    // The player's usable entities of the unit type; 0 without general and on a client, which
    // keeps no such count.
    int GetUnitsCountByType(int nType, int nPlayer) const;
    // GetUnitsCountByType summed over the types, a type listed twice counted twice.
    int GetUnitsCountOfTypes(std::span<const int32_t> aTypes, int nPlayer) const;
    // The cost lines of the build panel, appended: one localized text per resource, wood, stone,
    // iron, with its cost in place of "@COST@". With bCompare a resource the player's stock does
    // not cover takes its "Low" text, else every one its "OK" text.
    void GetResourcesText(std::u16string& strOut, int nPlayer, int nWood, int nStone, int nIron,
                          bool bCompare) const;
    bool HasUpgrade(int nPlayer, int nUpgrade) const;
    int GetNation(int nPlayer) const;
    bool GetSpeedTogether(int nPlayer) const;
    // Posted to the command door: the host's and a single game's general takes the flag; a client
    // asks the host (217), and nothing changes here until the next state comes back.
    void SetSpeedTogether(int nPlayer, bool bTogether);
    // Host: the general refunds part of the building's cost. Client: asks the host (207).
    void ReturnResourcesFromBuilding(int nPlayer, CEntity* pBuilding);
    // The resource group of the kind; null on a client or without general.
    CEntityDataVector* GetGroup(int nPlayer, int nResource) const;
    // One more than the highest player id among the generals; 0 without generals and on a client.
    int GetPlayerCount() const;

    // Entity queries; a client runs one world query each (the living entities in query order).
    // Finished, not dying entities of the class, in the group (any when negative; a client
    // counts any group).
    int CountEntitiesOfClass(int nPlayer, int nUnitClass, int nGroup) const;
    void GetAllEntities(std::vector<CEntity*>& aOut) const;
    void GetEntitiesOfPlayer(int nPlayer, std::vector<CEntity*>& aOut) const;
    // The player's living workers that stand idle (a client: its living harvesters).
    void GetIdleWorkers(int nPlayer, std::vector<CEntity*>& aOut) const;
    // The player's living workers that gather the resource kind, 1 wood, 2 stone or 3 iron (a
    // client: its living harvesters whose mirrored kind is that one).
    void GetWorkersGathering(int nPlayer, int nKind, std::vector<CEntity*>& aOut) const;
    bool HasEntityOfClass(int nPlayer, int nUnitClass, bool bUsable) const;
    void GetEntitiesOfClass(int nPlayer, int nUnitClass, std::vector<CEntity*>& aOut) const;
    // What GetEntitiesOfClass gives for classes 0 to nClasses - 1 in turn, appended, from one pass
    // over the player's entities.
    void GetEntitiesByClass(int nPlayer, int nClasses, std::vector<CEntity*>& aOut) const;
    // Free build passes; else the costs against the stocks, the upgrades and the buildings.
    bool CheckRequirements(int nPlayer, const SRequirements& requirements, CEntity* pEntity, bool bFree,
                           int nValue) const;

    // The build panel's list: the unit type indices of the player's nation whose class is a
    // building or wall class, less the wall family's parts; in index order.
    void GetBuildingTypes(int nPlayer, std::vector<int>& aOut) const;
    // Those of the list the player can build now.
    void GetBuildableTypes(int nPlayer, std::vector<int>& aOut) const;

    // Where the player sees from: its entities' snapshots and its iron sources (and, for a group
    // other than -1, every player's entities of that group), with the ammunition list the general
    // fills (empty on a client).
    void GetVisionSources(int nPlayer, std::vector<SPositionSnapshot>& aSnapshots,
                          std::vector<SPositionSnapshot>& aAmmunition, int nGroup) const;

    // Host, once a frame for each occupied client slot: true with the state of the player's general
    // when it changed since the last one sent, which it then counts as sent; false when the player
    // has no general or nothing changed.
    bool TakeChangedState(int nPlayer, SGeneralState& state);
    // The state of the player's general now; false (state untouched) without one.
    bool BuildState(int nPlayer, SGeneralState& state) const;
    // Whether two states need no new message: the fields before the day time equal, the day
    // times less than an hour apart and the common-speed flags equal.
    static bool IsSameState(const SGeneralState& a, const SGeneralState& b);

    // Client, when message 104 arrives: the state replaces the one kept; the day time goes to the
    // game's clock.
    void SetState(const SGeneralState& state);
    const SGeneralState& GetState() const { return m_State; }

    // Forgets the states sent (a new session).
    void ClearSentStates() { m_SentStates.clear(); }

private:
    SGeneralState m_State;
    // The last state sent to each player's client, by player id.
    std::map<int32_t, SGeneralState> m_SentStates;
};
