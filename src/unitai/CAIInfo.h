#pragma once

// The AI links of a unit or building, made by the entity on first use on the host and saved
// with it: the unit that occupies its work place, a visitor, the gate's state, whether a finished
// explosive or ladder waits, and the units sent to build it. Links are thing ids, never
// pointers: a linked unit that dies or leaves is dropped when the owner next looks
// (PurgeDeadLinks). A building whose type has a FactoryInfo block holds its machine factory here.
// This is the least form: work progress comes with the behaviour code.

#include <cstdint>
#include <memory>
#include <vector>

class CBinaryFile;
class CEntity;
class CFactory;

class CAIInfo
{
public:
    // A sane bound for a saved builder list.
    static constexpr int32_t MAX_SAVED_BUILDERS = 10000;

    // Makes the factory when the owner's type has a FactoryInfo block.
    explicit CAIInfo(CEntity* pOwner);
    ~CAIInfo();
    CAIInfo(const CAIInfo&) = delete;
    CAIInfo& operator=(const CAIInfo&) = delete;

    // The occupant of the work place; null when none (or it is gone).
    CEntity* GetOccupant() const;
    bool HasOccupant() const { return GetOccupant() != nullptr; }
    // A unit enters the work place (null empties it).
    void SetOccupant(CEntity* pUnit);
    // Sends the occupant out when the owner no longer accepts it (dead or removed owner).
    void CheckOccupant();
    // Sends the occupant out of the building.
    void Detach() { m_dwOccupant = 0; }
    CEntity* GetVisitor() const;
    void SetVisitor(CEntity* pUnit);
    bool HasFactory() const { return m_pFactory != nullptr; }
    CFactory* GetFactory() const { return m_pFactory.get(); }
    bool IsExplosiveReady() const { return m_bExplosiveReady != 0; }
    bool IsLadderReady() const { return m_bLadderReady != 0; }
    // The progress 0..1 of the owner's present work; false when there is none.
    bool GetProgress(float& fProgress) const;
    // Drops links to units that are dead or removed, and steps the factory.
    void PurgeDeadLinks(float fDt);
    void SetGateState(bool bOpen) { m_bGateOpen = bOpen ? 1 : 0; }
    bool IsGateOpen() const { return m_bGateOpen != 0; }
    int GetBerthCount() const { return 0; }

    // The units sent to build this building, by thing id.
    std::vector<uint32_t>& GetBuilders() { return m_aBuilders; }
    void AddBuilder(uint32_t dwId);

    bool SaveLoad(CBinaryFile& file, bool bSave);
    void FreeReferences();

    uint8_t m_bExplosiveReady = 0;
    uint8_t m_bLadderReady = 0;

private:
    CEntity* m_pOwner; // outlives its links
    uint32_t m_dwOccupant = 0;
    uint32_t m_dwVisitor = 0;
    uint8_t m_bGateOpen = 0;
    std::vector<uint32_t> m_aBuilders;
    std::unique_ptr<CFactory> m_pFactory;
};
