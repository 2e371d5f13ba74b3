#pragma once

// What a unit's life reaches outside the units: the computer players' relations, the difficulty
// factors, the narrator and the rising hit numbers of the interface. These live above the units, so the
// application puts its host behind g_pUnitLifeHost at start-up; a null door is a service that is absent
// (no players, no interface, no session) and its caller takes the neutral answer. Tests put in their own
// (tests/support/UnitLifeRelay.h) to watch what a hit or a death tells the rest of the game. Main thread
// only.

#include "core/CDynArray.h"
#include "core/CVector3.h"
#include "units/CSoul.h"

#include <cstdint>

class CAgent;
class CEntity;
struct SUnitDescription;

// Colour of an experience number: yellow.
constexpr uint32_t EXPERIENCE_NUMBER_COLOUR = 0x00FFFF00;

class IUnitLifeHost
{
public:
    // Whether a player is human. Null door: the local player is.
    virtual bool IsHumanPlayer(int nPlayer) = 0;
    // The general of the entity's owner hears that one of its entities was hurt.
    virtual void OnEntityDamaged(CEntity* pEntity) = 0;
    // Difficulty factors of damage and regeneration (EDifficultyFactor). Null door: 1.
    virtual float GetDifficultyFactor(int nFactor) = 0;
    // The local player's narrator and map events.
    virtual void RaiseNarratorEvent(int nCode, const CVector3& vPoint) = 0;
    virtual void RaiseMapEvent(CEntity* pEntity, int nCode) = 0;
    // A number rising over a unit: damage (negative: healing), experience, colour, the unit's hit
    // points reached zero.
    virtual void AddFlyingHit(int nDamage, int nExperience, CEntity* pEntity, uint32_t dwColour,
                              bool bDead) = 0;
    // The mission scripts hear of a death; the current area runs its production step.
    virtual void OnEntityKilled(CEntity* pEntity) = 0;
    virtual void UpdateAreaProduction() = 0;

protected:
    ~IUnitLifeHost() = default;
};

extern IUnitLifeHost* g_pUnitLifeHost;

// The developers' switch that keeps every unit alive (setting "Debug/Invulnerability").
extern bool g_bInvulnerability;

namespace UnitLife
{
enum EDifficultyFactor
{
    dfFRIENDLY_DAMAGE = 0, // the attacker is no enemy of the local player, or is human
    dfHOSTILE_DAMAGE = 1,  // a computer player's unit hurts the local player's side
    dfREGENERATION = 2,    // regeneration of human players' units
};

// Toward zero, the float limited to the int range first.
int TruncateToInt(float f);

CEntity* AsEntity(CAgent* pAgent);
const SUnitDescription* GetDescriptionOfType(int nType);
// Machines and ships, which share their experience with their crew.
bool IsCrewedClass(int nClass);

bool HasAIRoot();
int GetLocalPlayer();
bool IsHumanPlayer(int nPlayer);
bool ArePlayersEnemies(int nPlayerA, int nPlayerB);
bool IsEnemyOfLocalPlayer(int nPlayer);
float GetDifficultyFactor(int nFactor);
// The "Invulnerability" switch: the local player's units take no damage.
bool IsInvulnerable();
bool IsNetworkClient();

void RaiseNarratorEvent(int nCode, const CVector3& vPoint);
void RaiseMapEvent(CEntity* pEntity, int nCode);
void OnEntityDamaged(CEntity* pEntity);

// The entity that caused this one (a missile's shooter), or null; and the end of that chain.
CEntity* GetAuthor(const CEntity* pEntity);
CEntity* GetAuthorRoot(CEntity* pEntity);

// A change of whole hit points over a unit: the number over it, and on the host the message to the
// clients. fHealth is the share of the maximum left, 0 to 1.
void ShowFlyingHit(CEntity* pEntity, int nChange, float fHealth, bool bDead);
// The unit's colour for its numbers: its player's, brighter the healthier it is.
uint32_t GetHitNumberColour(const CEntity* pEntity, float fHealth);
// The effect played where an overkilled corpse vanishes.
void CreateCorpseEffect(CEntity* pEntity, int nEffect);

// Entities and their experience, in the order they were first named; each holds a reference
// until it is credited.
class CExperienceList
{
public:
    CExperienceList() = default;
    ~CExperienceList();
    CExperienceList(const CExperienceList&) = delete;
    CExperienceList& operator=(const CExperienceList&) = delete;

    void Add(CEntity* pEntity, float fAmount);
    int GetSize() const { return m_aEntries.GetSize(); }
    // AddExperience for every entry in order; the list is empty afterwards.
    void Credit();

private:
    CDynArray<SDamageRecord> m_aEntries{16}; // the amount and the entity, one reference each
};

// A tenth of a damager's share to each ally standing within 10 of it: built, driven by an AI,
// alive and no enemy of the damager. Nobody without the computer players' root.
void AddAlliesShare(CExperienceList& list, CEntity* pAttacker, float fShare);
} // namespace UnitLife
