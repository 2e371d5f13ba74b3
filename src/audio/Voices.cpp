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
#include <unordered_map>
#include <vector>

IVoiceHost* g_pVoiceHost = nullptr;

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
// The last folder asked for, as asked, and its listing (an entry of s_Listings).
std::string s_strLastFolder;
const std::vector<std::string>* s_pLastListing = nullptr;
// A remembered name or a built pattern longer than this is no file of ours.
constexpr size_t MAX_PATTERN = 260;
// The files each pattern matched, as FindRecordings gives them: a unit's reply asks the same
// pattern again and again, and matching it against a folder of hundreds of names each time cost
// more than the rest of the reply. Forgotten with the listings; patterns come from the data (units
// times events), and past this many the table starts again.
std::unordered_map<std::string, std::vector<std::string>> s_Matches;
constexpr size_t MAX_MATCHED_PATTERNS = 4096;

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

namespace
{
// The folder part of a pattern (with its separator) and the name part.
void SplitPattern(const std::string& strPattern, std::string_view& strFolder, std::string_view& strName)
{
    const size_t nSlash = strPattern.find_last_of("\\/");
    const std::string_view pattern(strPattern);
    strFolder = nSlash == std::string::npos ? std::string_view() : pattern.substr(0, nSlash + 1);
    strName = nSlash == std::string::npos ? pattern : pattern.substr(nSlash + 1);
}
} // namespace

namespace
{
// The files of a speech pattern (FindRecordings), matched once per pattern.
const std::vector<std::string>& MatchRecordings(const std::string& strPattern)
{
    static const std::vector<std::string> s_aNone;
    if (!IsSpeechPattern(strPattern))
        return s_aNone;
    const auto it = s_Matches.find(strPattern);
    if (it != s_Matches.end())
        return it->second;
    std::string_view strFolder, strName;
    SplitPattern(strPattern, strFolder, strName);
    std::vector<std::string> aFiles;
    for (const std::string& strFile : Voices::ListRecordings(std::string(strFolder)))
        if (Platform::MatchesPattern(strName, strFile))
            aFiles.push_back(std::string(strFolder) + strFile);
    if (s_Matches.size() >= MAX_MATCHED_PATTERNS)
        s_Matches.clear();
    return s_Matches.emplace(strPattern, std::move(aFiles)).first->second;
}
} // namespace

std::vector<std::string> Voices::FindRecordings(const std::string& strPattern)
{
    return MatchRecordings(strPattern);
}

std::string Voices::PickRecording(const std::string& strPattern)
{
    const std::vector<std::string>& aFiles = MatchRecordings(strPattern);
    if (aFiles.empty())
        return std::string();
    // One draw, and only when there is something to choose from.
    const auto nCount = static_cast<int64_t>(aFiles.size());
    const auto nChosen = static_cast<size_t>((static_cast<int64_t>(NextRandom()) * nCount) >> 15);
    return aFiles[nChosen];
}

const std::vector<std::string>& Voices::ListRecordings(const std::string& strFolder)
{
    // A reply must not list a folder of hundreds of files each time a unit is clicked: each folder
    // is listed once, keyed by its name as the data spell it (case and separators ignored).
    // The last folder asked for is asked again first: a unit's replies come from one folder.
    if (s_pLastListing != nullptr && strFolder == s_strLastFolder)
        return *s_pLastListing;
    std::string strKey = strFolder;
    for (char& c : strKey)
        c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = s_Listings.find(strKey);
    if (it != s_Listings.end())
    {
        s_strLastFolder = strFolder;
        s_pLastListing = &it->second;
        return it->second;
    }
    std::vector<std::string> aNames;
    // The listing is sorted by name, so the draw picks the same file on every machine.
    for (const Platform::SFoundFile& file : Platform::FindFiles(SPEECH_ROOT + strFolder + "*"))
        if (!file.m_bFolder)
            aNames.push_back(file.m_sName);
    s_strLastFolder = strFolder;
    s_pLastListing = &s_Listings.emplace(std::move(strKey), std::move(aNames)).first->second;
    return *s_pLastListing;
}

void Voices::FlushRecordings()
{
    s_Matches.clear();
    s_pLastListing = nullptr;
    s_strLastFolder.clear();
    s_Listings.clear();
}

CFire* PlayNarratorMessage(const CVector3& vPoint, int nEvent)
{
    IVoiceHost* pHost = g_pVoiceHost;
    if (IsInScriptScene() || pHost == nullptr)
        return nullptr;
    // No general of the local player (a network client): the narrator stays silent.
    const int nNation = pHost->LocalNation();
    if (nNation < 0)
        return nullptr;
    const std::string strFile = Voices::MakeNarratorFile(nNation, nEvent);
    if (strFile.empty())
        return nullptr;
    return pHost->CreateNarratorFire(vPoint, strFile.c_str());
}

CFire* PlayUnitVoice(CEntity* pUnit, int nEvent, CStr* pRemembered)
{
    IVoiceHost* pHost = g_pVoiceHost;
    if (pUnit == nullptr || IsInScriptScene() || pHost == nullptr)
        return nullptr;
    std::string strPattern;
    if (pRemembered != nullptr && !pRemembered->IsEmpty())
        strPattern = std::string(pRemembered->GetView());
    else
        strPattern = Voices::MakeUnitPattern(pHost->UnitNation(pUnit), pHost->UnitName(pUnit), nEvent);
    const std::string strChosen = Voices::PickRecording(strPattern);
    if (strChosen.empty())
        return nullptr;
    if (pRemembered != nullptr)
        *pRemembered = strChosen.c_str();
    return pHost->PlayUnitSpeech(pUnit, strChosen.c_str());
}
