#pragma once

#include <cstdint>
#include <vector>

class CAIGeneral;
class CEntity;
class CBinaryFile;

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
    // Loads the navigation maps of the terrain.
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

    // Host: a new owned unit waits here until its general takes it in (the generals' own update
    // comes with the computer players); kept by thing id.
    void AddPendingEntity(CEntity* pEntity);
    // A unit moved from one player to another; the generals' lists come with the computer players.
    void OnEntityOwnerChanged(CEntity* pEntity, int nOldPlayer);
    const std::vector<uint32_t>& GetPendingEntities() const { return m_aPendingIds; }
    int GetOwnerChangeCount() const { return m_nOwnerChanges; }

private:
    std::vector<uint32_t> m_aPendingIds;
    int m_nOwnerChanges = 0;
    CAIGeneral* m_apGenerals[MAX_PLAYERS] = {}; // owned
};
