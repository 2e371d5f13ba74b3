#include "audio/Voices.h"

SVoiceLinks g_VoiceLinks;

namespace
{
const char* const EVENT_NAMES[veCOUNT] = {
    "birth",
    "singleselect",
    "groupselect",
    "singleattack",
    "groupattack",
    "confirmation",
    "refusal_cantbuildhere",
    "refusal_noresources",
    "refusal_abstract",
    "refusal_nopath",
    "buildingcomplete",
    "repaircomplete",
    "ironmine_almostdepleted",
    "ironmine_depleted",
    "enemysighted",
    "wood_toofar",
    "stone_toofar",
    "iron_toofar",
    "holdposition_on",
    "holdposition_off",
    "idle",
    "death",
    "building_lost",
    "hero_lost",
    "unit_lost",
    "building_damaged",
    "hero_almostdead",
    "upgradecomplete",
    "victory",
    "defeat",
};

const char* const VOICE_SETS[] = {"None", "AldorsVoices", "Tesmarian", "Barbarian"};
} // namespace

const char* Voices::GetEventName(int nEvent)
{
    return nEvent >= 0 && nEvent < veCOUNT ? EVENT_NAMES[nEvent] : nullptr;
}

const char* Voices::GetVoiceSet(int nNation)
{
    constexpr int nSets = static_cast<int>(sizeof(VOICE_SETS) / sizeof(VOICE_SETS[0]));
    return nNation >= 0 && nNation < nSets ? VOICE_SETS[nNation] : nullptr;
}

CFire* PlayNarratorMessage(const CVector3&, int)
{
    return nullptr;
}

CFire* PlayUnitVoice(CEntity*, int, CStr*)
{
    return nullptr;
}
