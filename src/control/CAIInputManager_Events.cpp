// The command input's map events: the voice replies and narrator messages of what happens to the
// local player's units, limited per event code by time and distance, with their minimap marks and
// the places of recent events; and the voice reaction of a group to a selection, an order or a
// refusal.

#include "control/CAIInputManager.h"

#include "audio/Voices.h"
#include "control/CommandInputHost.h"
#include "control/CommandInputVoices.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "units/EntityDescription.h"
#include "units/SUnitDescription.h"

SCommandInputVoices g_CommandInputVoices = {PlayUnitVoice, PlayNarratorMessage};

const CAIInputManager::SMapEventKind CAIInputManager::s_aMapEventKinds[MAP_EVENT_COUNT] = {
    {"birth", false, "UI/MapEvents/Birth.fir"},
    {"singleselect", true, nullptr},
    {"groupselect", false, nullptr},
    {"singleattack", false, nullptr},
    {"groupattack", false, nullptr},
    {"confirmation", true, nullptr},
    {"refusal_cantbuildhere", false, nullptr},
    {"refusal_noresources", false, nullptr},
    {"refusal_abstract", true, nullptr},
    {"refusal_nopath", true, nullptr},
    {"buildingcomplete", true, "UI/MapEvents/BuildingComplete.fir"},
    {"repaircomplete", true, nullptr},
    {"ironmine_almostdepleted", false, "UI/MapEvents/SomeEvent.fir"},
    {"ironmine_depleted", false, "UI/MapEvents/SomeEvent.fir"},
    {"enemysighted", false, "UI/MapEvents/EnemySighted.fir"},
    {"wood_toofar", false, "UI/MapEvents/SomeEvent.fir"},
    {"stone_toofar", false, "UI/MapEvents/SomeEvent.fir"},
    {"iron_toofar", false, "UI/MapEvents/SomeEvent.fir"},
    {"holdposition_on", true, nullptr},
    {"holdposition_off", true, nullptr},
    {"idle", true, "UI/MapEvents/Idle.fir"},
    {"death", true, nullptr},
    {"building_lost", false, "UI/MapEvents/Danger.fir"},
    {"hero_lost", false, "UI/MapEvents/Danger.fir"},
    {"unit_lost", false, "UI/MapEvents/Danger.fir"},
    {"building_damaged", false, "UI/MapEvents/Danger.fir"},
    {"hero_almostdead", false, "UI/MapEvents/Danger.fir"},
    {"upgradecomplete", false, "UI/MapEvents/BuildingComplete.fir"},
    {"victory", false, nullptr},
    {"defeat", false, nullptr},
};

namespace
{
constexpr int EVENT_SINGLE_SELECT = 1;
constexpr int EVENT_GROUP_SELECT = 2;
constexpr int EVENT_SINGLE_ATTACK = 3;
constexpr int EVENT_GROUP_ATTACK = 4;
constexpr int EVENT_DEATH = 21;

// The selection effects of ShowUIEffect: a hero's ring is 7 plus its hero kind; a tower shows its
// four fire-sector markers.
constexpr int UI_EFFECT_HERO_FIRST = 7;
constexpr int UI_EFFECT_SECTOR_FIRST = 12;
constexpr int UI_EFFECT_SECTOR_COUNT = 4;

double GameTime()
{
    return ReadWorldClock().dGameTime;
}

bool IsAlive(const CEntity* pEntity)
{
    return !pEntity->IsRemoved() && (pEntity->m_dwEntityFlags & efDEAD) == 0;
}
} // namespace

bool CAIInputManager::IsMapEventAllowed(const CVector3& vPoint, int nCode, int* pRuleIndex) const
{
    int nRule = -1;
    for (int i = 0; i < m_aMapEventRules.GetSize(); ++i)
        if (m_aMapEventRules[i]->m_nCode == nCode)
        {
            nRule = i;
            break;
        }
    if (pRuleIndex != nullptr)
        *pRuleIndex = nRule;
    if (nRule < 0)
        return true;
    const SMapEventRule& rule = *m_aMapEventRules[nRule];
    if (rule.m_aEntries.GetSize() >= rule.m_nMaxEntries)
        return false;
    const bool bAnyDistance = rule.m_fRadius >= SMapEventRule::ANY_DISTANCE;
    const float fRadius2 = rule.m_fRadius * rule.m_fRadius;
    const double dNow = GameTime();
    for (const SMapEventEntry* pEntry : rule.m_aEntries)
    {
        const float dx = pEntry->m_fX - vPoint.x, dy = pEntry->m_fY - vPoint.y, dz = pEntry->m_fZ - vPoint.z;
        if (!bAnyDistance && !(dx * dx + dy * dy + dz * dz <= fRadius2))
            continue;
        if (dNow - pEntry->m_dTime <= rule.m_dWindow)
            return false;
    }
    return true;
}

namespace
{
// The event's entry in its rule (none for a code without a rule), holding the speech.
void RecordMapEvent(const CDynArray<SMapEventRule*>& aRules, int nRule, CFire* pSpeech,
                    const CVector3& vPoint)
{
    if (nRule < 0 || nRule >= aRules.GetSize())
        return;
    SMapEventEntry* pEntry = new SMapEventEntry;
    pEntry->m_pSound = pSpeech;
    AddRefTo(pSpeech);
    pEntry->m_fX = vPoint.x;
    pEntry->m_fY = vPoint.y;
    pEntry->m_fZ = vPoint.z;
    pEntry->m_dTime = GameTime();
    if (aRules[nRule]->m_aEntries.Add(pEntry) < 0)
        delete pEntry;
}
} // namespace

bool CAIInputManager::RaiseMapEvent(CEntity* pEntity, int nCode)
{
    if (pEntity == nullptr || nCode < 0 || nCode >= MAP_EVENT_COUNT)
        return false;
    // A dead unit may still say its death; every other event needs a living one.
    if (!pEntity->IsCommandableByLocalPlayer(nCode != EVENT_DEATH))
        return false;
    const CVector3 vPoint = pEntity->m_vPosition;
    int nRule = -1;
    if (!IsMapEventAllowed(vPoint, nCode, &nRule))
        return false;
    CFire* pSpeech = g_CommandInputVoices.pfnUnitVoice != nullptr
                         ? g_CommandInputVoices.pfnUnitVoice(pEntity, nCode, nullptr)
                         : nullptr;
    if (pSpeech != nullptr)
    {
        RecordMapEvent(m_aMapEventRules, nRule, pSpeech, vPoint);
        AddEventMark(vPoint.x, vPoint.y, nCode);
    }
    return true;
}

bool CAIInputManager::RaiseNarratorEvent(const CVector3& vPoint, int nCode)
{
    if (nCode < 0 || nCode >= MAP_EVENT_COUNT)
        return false;
    int nRule = -1;
    if (!IsMapEventAllowed(vPoint, nCode, &nRule))
        return false;
    CFire* pSpeech = g_CommandInputVoices.pfnNarratorMessage != nullptr
                         ? g_CommandInputVoices.pfnNarratorMessage(vPoint, nCode)
                         : nullptr;
    if (pSpeech == nullptr)
        return false;
    RecordMapEvent(m_aMapEventRules, nRule, pSpeech, vPoint);
    AddEventMark(vPoint.x, vPoint.y, nCode);
    return true;
}

void CAIInputManager::AddEventMark(float fX, float fY, int nCode)
{
    if (nCode < 0 || nCode >= MAP_EVENT_COUNT || s_aMapEventKinds[nCode].pszMark == nullptr)
        return;
    ICommandInputHost& host = GetCommandInputHost();
    if (!host.HasGamePanel())
        return;
    host.AddMapMark(fX, fY, s_aMapEventKinds[nCode].pszMark);
    // Full: the newest place gives way, so the older ones the player has not visited yet stay.
    while (m_aEventPlaces.GetSize() >= MAX_EVENT_PLACES)
        m_aEventPlaces.RemoveAt(m_aEventPlaces.GetSize() - 1);
    SEventPlace place;
    place.m_fX = fX;
    place.m_fY = fY;
    place.m_dTime = GameTime();
    m_aEventPlaces.Add(place);
}

void CAIInputManager::PlayReaction(const CEntityVector& aUnits, int nCode)
{
    if (nCode < 0 || nCode >= MAP_EVENT_COUNT)
        return;
    const int nSize = aUnits.GetSize();
    CEntityVector aSpeakers;
    for (int i = 0; i < nSize; ++i)
        if (aUnits.GetAt(i)->IsCommandableByLocalPlayer(true))
            aSpeakers.Add(aUnits.GetAt(i));

    if (nCode == EVENT_SINGLE_SELECT || nCode == EVENT_GROUP_SELECT)
        for (int i = 0; i < nSize; ++i)
        {
            CEntity* pUnit = aUnits.GetAt(i);
            if (!IsAlive(pUnit) || pUnit->m_nOwner != m_nPlayer)
                continue;
            const SUnitDescription* pDescription = DescriptionOf(*pUnit);
            const int nHero = pDescription != nullptr ? pDescription->m_nHero : hpNONE;
            if (nHero >= hpPOWER && nHero < hpNONE)
                pUnit->ShowUIEffect(UI_EFFECT_HERO_FIRST + nHero);
            else if (pUnit->HasAI() && !pUnit->CanMove())
                for (int k = 0; k < UI_EFFECT_SECTOR_COUNT; ++k)
                    pUnit->ShowUIEffect(UI_EFFECT_SECTOR_FIRST + k);
        }

    if (nSize > 1)
    {
        if (nCode == EVENT_SINGLE_ATTACK)
            nCode = EVENT_GROUP_ATTACK;
        else if (nCode == EVENT_SINGLE_SELECT)
            nCode = EVENT_GROUP_SELECT;
    }
    // How many speak goes by the event finally said: a group's "groupselect" is said by one.
    int nSpeakers = 1;
    if (s_aMapEventKinds[nCode].bSeveralSpeak)
        nSpeakers = nSize <= 2 ? nSize : nSize <= 5 ? 2 : 3;

    // Units that may not speak count as taken, so they lessen the number of speakers.
    while (aSpeakers.GetSize() > 0 && nSize - aSpeakers.GetSize() < nSpeakers)
    {
        const int nIndex = NextRandom() * aSpeakers.GetSize() / 32768;
        RaiseMapEvent(aSpeakers.GetAt(nIndex), nCode);
        aSpeakers.RemoveAt(nIndex);
    }
}
