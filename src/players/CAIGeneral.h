#pragma once

// A computer or human player's general as far as it exists yet: the player's stock of resources.
// Planning, gathering bonuses and statistics come with the computer players' own code.

#include "core/Geometry2D.h"
#include "units/CEntityVector.h"

#include <cstdint>
#include <vector>

class CBinaryFile;
class CEntity;
struct SRequirements;

class CAIGeneral
{
public:
    // Resource kinds: 1 wood, 2 stone, 3 iron.
    static constexpr int RESOURCE_KINDS = 4;

    explicit CAIGeneral(int nPlayer, int nNation = 0) : m_nPlayer(nPlayer), m_nNation(nNation) {}

    // bGathered counts the amount among the gathered resources as well.
    void AddResource(int nKind, int nAmount, bool bGathered);
    // The stock goes down by the amount and stops at 0.
    void TakeResource(int nKind, int nAmount);
    int GetResource(int nKind) const { return IsKind(nKind) ? m_anStock[nKind] : 0; }
    int GetGathered(int nKind) const { return IsKind(nKind) ? m_anGathered[nKind] : 0; }
    int GetPlayer() const { return m_nPlayer; }

    // ---- Production and upgrades (CAIGeneral_Requirements.cpp): the least forms the units'
    // production and upgrade code asks; the lists are not saved yet. ----
    // 1 when the general meets the record: the costs against the stocks (skipped when free or with
    // the world's free build), each required upgrade finished by the entity (without one,
    // researched here), each required building class held by an operational building of this
    // player (skipped when free or with free build); else 0.
    int CheckRequirements(const SRequirements& requirements, CEntity* pEntity, bool bFree, bool bGlobal);
    // Takes the amounts times the factor (a negative factor: the amounts as they are; fractions
    // rounded up at random); stocks stop at 0.
    void SpendResources(int nWood, int nStone, int nIron, float fFactor);
    // Whether the upgrade is not in the list of upgrades closed to this player.
    bool IsUpgradeAvailable(int nUpgrade) const;
    void SetUpgradeAvailable(int nUpgrade, bool bAvailable);
    // Marks the upgrade researched (once) and applies it to every living unit of the player.
    void AddUpgrade(int nUpgrade);
    bool HasResearched(int nUpgrade) const;
    // The births switch: off stops every production queue of the player.
    bool IsBirthAvailable() const { return m_bBirthAvailable; }
    void SetBirthAvailable(bool bAvailable) { m_bBirthAvailable = bAvailable; }
    // The player's nation: 1 Aldor, 2 Tesmar, 3 Barbarian, 0 none.
    int GetNation() const { return m_nNation; }
    void SetNation(int nNation) { m_nNation = nNation; }
    // The first living unit of the player other than pEntity that passes the test with the value;
    // null when none. Units are taken in thing-id order.
    CEntity* FindOtherEntityWith(const CEntity* pEntity, bool (*pfnTest)(CEntity*, int), int nValue);
    // A new machine for the military leaders (who are not in this game yet).
    void NotifyLeaders(CEntity*) {}
    // The player's living units, in thing-id order.
    void GetLivingUnits(std::vector<CEntity*>& aUnits) const;

    // ---- The player's entities (CAIGeneral_Entities.cpp) ----
    // The entity joins the general's list once; nothing for null, a dying entity or another
    // player's.
    void TakeEntity(CEntity* pEntity);
    // The entity leaves the list; nothing for null or a dying entity.
    void ForgetEntity(CEntity* pEntity);
    const CEntityVector& GetEntities() const { return m_vecEntities; }
    // At a world clear: the lists go; stocks, upgrades, flags and the town stay.
    void Clear();
    // Once a second, from the rival manager; the planning of a computer player comes with its
    // chiefs, so this form only drops the dead from the lists.
    void StrategicUpdate();
    // Where the general's town is, once known.
    bool GetTownPosition(SPoint2D& ptTown) const;
    void SetTownPosition(const SPoint2D& ptTown);
    // Set for human players: the general keeps lists, stocks and statistics but does not lead.
    bool IsAIOff() const { return m_bAIOff != 0; }
    void SetAIOff(bool bOff) { m_bAIOff = bOff ? 1 : 0; }
    // The "Team" and "Wood" lines at (x, y) in the player's colour; gives the y of the next block.
    int DrawDebugInfo(int x, int y) const;
    // Its section of a saved game, loaded into a fresh general only.
    bool SaveLoad(CBinaryFile& file, bool bSave);

private:
    static bool IsKind(int nKind) { return nKind > 0 && nKind < RESOURCE_KINDS; }

    int m_nPlayer;
    int m_anStock[RESOURCE_KINDS] = {};
    int m_anGathered[RESOURCE_KINDS] = {};
    std::vector<int32_t> m_aResearched;
    std::vector<int32_t> m_aUnavailable;
    bool m_bBirthAvailable = true;
    int32_t m_nNation = 0;
    int32_t m_bAIOff = 0;
    int32_t m_bTownPositionKnown = 0;
    SPoint2D m_ptTownPosition{0.0f, 0.0f};
    CEntityVector m_vecEntities;
};
