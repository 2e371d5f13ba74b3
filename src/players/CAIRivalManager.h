#pragma once

#include "players/CAIMap.h"

#include <cstdint>
#include <vector>

class CAIGeneral;
class CEntity;
class CBinaryFile;
class CMatrix3;

// The computer players' root and the navigation maps of the loaded area; created by each area
// load.
class CAIRivalManager
{
public:
    CAIRivalManager();
    ~CAIRivalManager();
    CAIRivalManager(const CAIRivalManager&) = delete;
    CAIRivalManager& operator=(const CAIRivalManager&) = delete;

    void RegisterConsoleCommands();
    // Builds the navigation maps of the terrain.
    void LoadAIMap();
    void Update(float fGameDt);
    // Before its deletion at a world clear.
    void ResetCommands();
    // At the world's destruction.
    void Clear();

    // Its section of a saved game: this form has no computer players to store.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // The general of a player (0 to MAX_PLAYERS - 1), made on first use; null for other numbers.
    static constexpr int MAX_PLAYERS = 8;
    CAIGeneral* GetGeneral(int nPlayer);

    // The navigation maps of the loaded area.
    CAIMap& GetAIMap() { return m_AIMap; }

    // Host: a new owned unit waits here until its general takes it in (the generals' own update
    // comes with the computer players); kept by thing id.
    void AddPendingEntity(CEntity* pEntity);
    // A unit moved from one player to another; the generals' lists come with the computer players.
    void OnEntityOwnerChanged(CEntity* pEntity, int nOldPlayer);
    const std::vector<uint32_t>& GetPendingEntities() const { return m_aPendingIds; }

    // A building of the type for the player, standing on the ground at the point: with bSite a
    // hidden foundation that the given workers (any that are not the player's are left out) are
    // ordered to build, else a complete building in the navigation maps. Null for an unknown type
    // or a building that cannot be made. The computer players' site checks and payment come with
    // their build chief.
    CEntity* BuildBuilding(int nType, float fX, float fY, const CMatrix3& mOrientation, int nPlayer,
                           bool bSite, const std::vector<CEntity*>& aWorkers = {});
    int GetOwnerChangeCount() const { return m_nOwnerChanges; }

private:
    CAIMap m_AIMap;
    std::vector<uint32_t> m_aPendingIds;
    int m_nOwnerChanges = 0;
    CAIGeneral* m_apGenerals[MAX_PLAYERS] = {}; // owned
};
