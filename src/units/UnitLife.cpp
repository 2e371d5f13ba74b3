/*
 * Gives unit code one place to ask about players, difficulty and experience, and to report hits.
 * Questions and reports pass to the host behind g_pUnitLifeHost or to the current world; when
 * these are absent, a neutral answer or no action follows. Experience is gathered first and paid
 * later: AddAlliesShare fills a CExperienceList during a grid search, and Credit hands out the
 * amounts once the search is over.
 */
#include "units/UnitLife.h"

#include "core/GameSession.h"
#include "core/SBoundingBox.h"
#include "effects/CFireManager.h"
#include "effects/CGrimReaper.h"
#include "effects/WorldEvents.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "things/CThingRegistry.h"
#include "things/ThingQueryWalk.h"
#include "units/AreEnemies.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/IUnitBrain.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <algorithm>
#include <cmath>

IUnitLifeHost* g_pUnitLifeHost = nullptr;
bool g_bInvulnerability = false;

namespace UnitLife
{
namespace
{
// Allies of a damager within this distance share in its experience.
constexpr float ALLY_RADIUS = 10.0f;

CWorld* GetWorld()
{
    return g_pWorld;
}
} // namespace

int TruncateToInt(float f)
{
    // Only NaN differs from itself; it becomes 0, because converting it to int is undefined.
    if (!(f == f))
        return 0;
    // 2147483520 is the largest float below 2 to the 31st. The int maximum itself would round up
    // to that power as a float and overflow the conversion.
    const float fLimited = std::clamp(std::trunc(f), -2147483520.0f, 2147483520.0f);
    return int(fLimited);
}

CEntity* AsEntity(CAgent* pAgent)
{
    // The class bit must be tested first, since static_cast checks nothing at run time.
    return pAgent != nullptr && pAgent->HasClassBits(cbENTITY) ? static_cast<CEntity*>(pAgent) : nullptr;
}

const SUnitDescription* GetDescriptionOfType(int nType)
{
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    return pDescriptions != nullptr ? pDescriptions->GetDescription(nType) : nullptr;
}

bool IsCrewedClass(int nClass)
{
    // The range takes in codes 27 to 31. Inserting a class between ram and landing ship in the
    // enum would make it crewed as well.
    return nClass == ucARTILLERY || (nClass >= ucRAM && nClass <= ucLANDINGSHIP) || nClass == ucLIGHTTOWER ||
           nClass == ucHEAVYTOWER || nClass == ucSTATIONARYARTILLERY;
}

bool HasAIRoot()
{
    const CWorld* pWorld = GetWorld();
    return pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr;
}

int GetLocalPlayer()
{
    const CWorld* pWorld = GetWorld();
    return pWorld != nullptr && pWorld->GetHost() != nullptr ? pWorld->GetHost()->GetLocalPlayer() : 0;
}

bool IsHumanPlayer(int nPlayer)
{
    // This comes before the host is asked, so without the computer players' root no player counts
    // as human.
    if (!HasAIRoot())
        return false;
    if (g_pUnitLifeHost != nullptr)
        return g_pUnitLifeHost->IsHumanPlayer(nPlayer);
    return nPlayer == GetLocalPlayer();
}

bool ArePlayersEnemies(int nPlayerA, int nPlayerB)
{
    // The leading :: reaches the global function; without it this function would call itself
    // without end.
    return ::ArePlayersEnemies(nPlayerA, nPlayerB);
}

bool IsEnemyOfLocalPlayer(int nPlayer)
{
    return ArePlayersEnemies(GetLocalPlayer(), nPlayer);
}

float GetDifficultyFactor(int nFactor)
{
    return g_pUnitLifeHost != nullptr ? g_pUnitLifeHost->GetDifficultyFactor(nFactor) : 1.0f;
}

bool IsInvulnerable()
{
    return g_bInvulnerability;
}

bool IsNetworkClient()
{
    return IsSessionClient();
}

void RaiseNarratorEvent(int nCode, const CVector3& vPoint)
{
    if (g_pUnitLifeHost != nullptr)
        g_pUnitLifeHost->RaiseNarratorEvent(nCode, vPoint);
}

void RaiseMapEvent(CEntity* pEntity, int nCode)
{
    if (g_pUnitLifeHost != nullptr)
        g_pUnitLifeHost->RaiseMapEvent(pEntity, nCode);
}

void OnEntityDamaged(CEntity* pEntity)
{
    if (g_pUnitLifeHost != nullptr && HasAIRoot())
        g_pUnitLifeHost->OnEntityDamaged(pEntity);
}

CEntity* GetAuthor(const CEntity* pEntity)
{
    return pEntity != nullptr ? pEntity->m_pAuthor : nullptr;
}

CEntity* GetAuthorRoot(CEntity* pEntity)
{
    // Authors are set when a thing is made, so the chain cannot loop back; the bound only guards
    // against a damaged saved game that names an entity its own author.
    for (int i = 0; i < 1000 && pEntity != nullptr && pEntity->m_pAuthor != nullptr; ++i)
        pEntity = pEntity->m_pAuthor;
    return pEntity;
}

uint32_t GetHitNumberColour(const CEntity* pEntity, float fHealth)
{
    // A team slot of 255 means none is set, and the owner decides the colour instead.
    const int nSlotSource = pEntity->m_byTeamSlot != 255 ? int(pEntity->m_byTeamSlot) : pEntity->m_nOwner;
    const int nSlot = GetPlayerSlot(nSlotSource);
    const uint32_t dwPlayer = GetPlayerColor(nSlot);
    // Brightness runs from half at no health to full at full health. At health 0.5 the factor is
    // 0.75, so a colour byte of 200 becomes 150.
    const float k = (fHealth + 1.0f) * 0.5f;
    uint32_t dwColour = 0;
    // Each colour byte is scaled and limited by itself, so none can spill into its neighbour.
    for (int nShift : {0, 8, 16})
    {
        const int nByte = std::min(255, TruncateToInt(float((dwPlayer >> nShift) & 0xFF) * k));
        dwColour |= uint32_t(std::max(nByte, 0)) << nShift;
    }
    // The top byte grows as health falls: 0 at full health, 127 at half, 255 at none.
    const int nAlpha = std::clamp(TruncateToInt((1.0f - fHealth) * 255.0f), 0, 255);
    return dwColour | (uint32_t(nAlpha) << 24);
}

void ShowFlyingHit(CEntity* pEntity, int nChange, float fHealth, bool bDead)
{
    // The event carries health as one byte; adding 0.5 rounds to the nearest step, so 0.5 becomes
    // 128.
    const int nHealth = std::clamp(TruncateToInt(fHealth * 255.0f + 0.5f), 0, 255);
    // Raised whether or not an interface host is present; only the rising number below depends on
    // one.
    WorldEvents::Raise(SFlyingHitEvent{pEntity->m_dwId, nChange, uint8_t(nHealth)});
    if (g_pUnitLifeHost != nullptr)
        g_pUnitLifeHost->AddFlyingHit(nChange, 0, pEntity, GetHitNumberColour(pEntity, fHealth), bDead);
}

void CreateCorpseEffect(CEntity* pEntity, int nEffect)
{
    CGrimReaper::PlayRemainsEffect(nEffect, pEntity);
}

CExperienceList::~CExperienceList()
{
    // Releases the references of entries that were never credited.
    for (int i = 0; i < m_aEntries.GetSize(); ++i)
        ReleaseRef(m_aEntries[i].m_pAttacker);
}

void CExperienceList::Add(CEntity* pEntity, float fAmount)
{
    SDamageRecord::Add(m_aEntries, pEntity, fAmount);
}

void CExperienceList::Credit()
{
    // Crediting may change the world (a level-up shows effects): every entry is held until then.
    for (int i = 0; i < m_aEntries.GetSize(); ++i)
        m_aEntries[i].m_pAttacker->AddExperience(m_aEntries[i].m_fDamage);
    for (int i = 0; i < m_aEntries.GetSize(); ++i)
        ReleaseRef(m_aEntries[i].m_pAttacker);
    // Emptying the list keeps the destructor from releasing the same references again.
    m_aEntries.RemoveAll();
}

void AddAlliesShare(CExperienceList& list, CEntity* pAttacker, float fShare)
{
    if (!HasAIRoot())
        return;
    const CVector3 vCentre = pAttacker->m_vOrigin;
    SBoundingBox box;
    // The box only narrows the grid search; its corners reach beyond the sphere, so the exact
    // distance is tested for each thing found.
    box.AddSphere(vCentre, ALLY_RADIUS);
    const int nOwner = pAttacker->m_nOwner;
    // The grid's cells hold many more units than the circle: the distance, read from the thing
    // itself, goes first, before the questions that reach the unit's brain and the alliances.
    CThingQuery query(box, GRID_KEY_MAIN);
    query.ForEach(cbENTITY,
                  [&](CThing* pThing)
                  {
                      CEntity* pAlly = static_cast<CEntity*>(pThing);
                      // Squared lengths avoid a root. An offset of (6, 8, 0) gives 100, which is
                      // not above 10 * 10, so an ally exactly at the radius still shares.
                      if ((pAlly->m_vOrigin - vCentre).LengthSquared() > ALLY_RADIUS * ALLY_RADIUS ||
                          pAlly == pAttacker || pAlly->IsRemoved() ||
                          (pAlly->m_dwEntityFlags & (efPREVIEW | efDEAD)) != 0 ||
                          !(pAlly->m_dwEntityFlags & efBUILT) || !pAlly->HasAI() ||
                          ArePlayersEnemies(nOwner, pAlly->m_nOwner))
                          return;
                      // Every ally gets the whole fShare; it is not divided among them. Nothing is
                      // credited here, so the world does not change during the walk.
                      list.Add(pAlly, fShare);
                  });
}
} // namespace UnitLife
