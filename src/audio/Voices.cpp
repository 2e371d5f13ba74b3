#include "audio/Voices.h"

#include "core/AppHost.h"
#include "core/CSettings.h"
#include "core/CStr.h"
#include "core/CoreServices.h"
#include "core/PlainName.h"
#include "core/Random.h"
#include "platform/FileSystem.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

// Where the recordings are searched: the speech folder of the sounds.
constexpr const char* SPEECH_ROOT = "Data\\Sounds\\Speech\\";
// The only voice of a unit the game asks for.
constexpr int VOICE_NUMBER = 1;
// The speech folders listed so far, by their names.
std::map<std::string, std::vector<std::string>> s_Listings;
// A remembered name or a built pattern longer than this is no file of ours.
constexpr size_t MAX_PATTERN = 260;

// A pattern relative to the speech folder that cannot reach outside it.
bool IsSpeechPattern(const std::string& strPattern)
{
    if (strPattern.size() > MAX_PATTERN || !IsPlainRelativeName(strPattern))
        return false;
    for (char c : strPattern)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}
} // namespace

const char* Voices::GetEventName(int nEvent)
{
    return nEvent >= 0 && nEvent < veCOUNT ? EVENT_NAMES[nEvent] : nullptr;
}

int Voices::FindEvent(std::string_view strName)
{
    for (int i = 0; i < veCOUNT; ++i)
    {
        const std::string_view name = EVENT_NAMES[i];
        if (name.size() != strName.size())
            continue;
        bool bSame = true;
        for (size_t c = 0; c < name.size() && bSame; ++c)
            bSame = std::tolower(static_cast<unsigned char>(strName[c])) == name[c];
        if (bSame)
            return i;
    }
    return -1;
}

const char* Voices::GetVoiceSet(int nNation)
{
    constexpr int nSets = static_cast<int>(sizeof(VOICE_SETS) / sizeof(VOICE_SETS[0]));
    return nNation >= 0 && nNation < nSets ? VOICE_SETS[nNation] : nullptr;
}

std::string Voices::GetLanguage()
{
    const CStr strLanguage =
        g_pSettings != nullptr ? g_pSettings->GetString("Language", "Russian") : CStr("Russian");
    // The setting becomes a folder name: anything but one plain name is refused.
    if (!IsPlainName(strLanguage.GetView()))
        return std::string();
    return std::string(strLanguage.GetView());
}

std::string Voices::MakeNarratorFile(int nNation, int nEvent)
{
    const char* pEvent = GetEventName(nEvent);
    const char* pSet = GetVoiceSet(nNation);
    const std::string strLanguage = GetLanguage();
    if (pEvent == nullptr || pSet == nullptr || strLanguage.empty())
        return std::string();
    return strLanguage + "\\" + pSet + "\\Narrator\\" + pEvent + ".wav";
}

std::string Voices::MakeUnitPattern(int nNation, const char* pszUnit, int nEvent)
{
    const char* pEvent = GetEventName(nEvent);
    const char* pSet = GetVoiceSet(nNation);
    const std::string strLanguage = GetLanguage();
    if (pEvent == nullptr || pSet == nullptr || strLanguage.empty() || pszUnit == nullptr ||
        !IsPlainName(pszUnit))
        return std::string();
    char szVoice[16];
    std::snprintf(szVoice, sizeof(szVoice), "Voice%i", VOICE_NUMBER);
    return strLanguage + "\\" + pSet + "\\" + szVoice + "\\" + pszUnit + "_" + pEvent + "*.wav";
}

std::vector<std::string> Voices::FindRecordings(const std::string& strPattern)
{
    std::vector<std::string> aFiles;
    if (!IsSpeechPattern(strPattern))
        return aFiles;
    const size_t nSlash = strPattern.find_last_of("\\/");
    const std::string strFolder =
        nSlash == std::string::npos ? std::string() : strPattern.substr(0, nSlash + 1);
    const std::string_view strName = nSlash == std::string::npos
                                         ? std::string_view(strPattern)
                                         : std::string_view(strPattern).substr(nSlash + 1);
    for (const std::string& strFile : ListRecordings(strFolder))
        if (Platform::MatchesPattern(strName, strFile))
            aFiles.push_back(strFolder + strFile);
    return aFiles;
}

const std::vector<std::string>& Voices::ListRecordings(const std::string& strFolder)
{
    // A reply must not list a folder of hundreds of files each time a unit is clicked: each folder
    // is listed once, keyed by its name as the data spell it (case and separators ignored).
    std::string strKey = strFolder;
    for (char& c : strKey)
        c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = s_Listings.find(strKey);
    if (it != s_Listings.end())
        return it->second;
    std::vector<std::string> aNames;
    // The listing is sorted by name, so the draw picks the same file on every machine.
    for (const Platform::SFoundFile& file : Platform::FindFiles(SPEECH_ROOT + strFolder + "*"))
        if (!file.m_bFolder)
            aNames.push_back(file.m_sName);
    return s_Listings.emplace(std::move(strKey), std::move(aNames)).first->second;
}

void Voices::FlushRecordings()
{
    s_Listings.clear();
}

CFire* PlayNarratorMessage(const CVector3& vPoint, int nEvent)
{
    if (IsInScriptScene() || g_VoiceLinks.pfnLocalNation == nullptr ||
        g_VoiceLinks.pfnCreateNarratorFire == nullptr)
        return nullptr;
    // No general of the local player (a network client): the narrator stays silent.
    const int nNation = g_VoiceLinks.pfnLocalNation();
    if (nNation < 0)
        return nullptr;
    const std::string strFile = Voices::MakeNarratorFile(nNation, nEvent);
    if (strFile.empty())
        return nullptr;
    return g_VoiceLinks.pfnCreateNarratorFire(vPoint, strFile.c_str());
}

CFire* PlayUnitVoice(CEntity* pUnit, int nEvent, CStr* pRemembered)
{
    if (pUnit == nullptr || IsInScriptScene() || g_VoiceLinks.pfnUnitNation == nullptr ||
        g_VoiceLinks.pfnUnitName == nullptr || g_VoiceLinks.pfnPlayUnitSpeech == nullptr)
        return nullptr;
    std::string strPattern;
    if (pRemembered != nullptr && !pRemembered->IsEmpty())
        strPattern = std::string(pRemembered->GetView());
    else
        strPattern = Voices::MakeUnitPattern(g_VoiceLinks.pfnUnitNation(pUnit),
                                             g_VoiceLinks.pfnUnitName(pUnit), nEvent);
    const std::vector<std::string> aFiles = Voices::FindRecordings(strPattern);
    if (aFiles.empty())
        return nullptr;
    const auto nCount = static_cast<int64_t>(aFiles.size());
    const size_t nChosen = static_cast<size_t>((static_cast<int64_t>(NextRandom()) * nCount) >> 15);
    const std::string& strChosen = aFiles[nChosen];
    if (pRemembered != nullptr)
        *pRemembered = strChosen.c_str();
    return g_VoiceLinks.pfnPlayUnitSpeech(pUnit, strChosen.c_str());
}
