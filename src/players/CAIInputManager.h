#pragma once

#include "core/CVector3.h"

#include <cstdint>
#include <vector>

class CBinaryFile;
class CEntity;

// The local player's command input as the computer players' root holds it: whose commands these
// are, the command being given, and the map events raised for the local player's units (the
// interface shows and answers them). The selection, groups and placement previews belong to the
// player control code. Main thread only.
class CAIInputManager
{
public:
    // A map event of the local player: what happened (0 profession changed, 11 repair finished,
    // 12 and 13 an iron source low and empty, 14 a unit engaged, 15 to 17 a worker gone to a far
    // source, 20 an idle worker), to which unit, where and when.
    struct SMapEvent
    {
        int32_t m_nCode;
        uint32_t m_dwEntityId;
        CVector3 m_vPosition;
        double m_dTime;
    };
    // The oldest events go first once this many wait.
    static constexpr int MAX_MAP_EVENTS = 64;
    // Player ids a saved game may give the local player: -1 to MAX_LOCAL_PLAYER - 1.
    static constexpr int MAX_LOCAL_PLAYER = 1000;

    explicit CAIInputManager(int nLocalPlayer = 0) : m_nLocalPlayer(nLocalPlayer) {}

    int GetLocalPlayer() const { return m_nLocalPlayer; }
    void SetLocalPlayer(int nPlayer) { m_nLocalPlayer = nPlayer; }

    // Empties the event list and ends the command being given.
    void Clear();
    // Ends the command being given.
    void ResetCommandState() { m_nCommand = -1; }
    int GetCommand() const { return m_nCommand; }
    void SetCommand(int nCommand) { m_nCommand = nCommand; }

    // Records an event of the local player for the unit, with its position and the game time.
    void RaiseMapEvent(CEntity* pEntity, int nCode);
    const std::vector<SMapEvent>& GetMapEvents() const { return m_aMapEvents; }

    // Its section of a saved game: the local player. Events are news of the moment and are not
    // kept. A load takes only a player id of the player table.
    bool SaveLoad(CBinaryFile& file, bool bSave);

private:
    int32_t m_nLocalPlayer;
    int32_t m_nCommand = -1;
    std::vector<SMapEvent> m_aMapEvents;
};
