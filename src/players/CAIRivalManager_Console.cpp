// The computer players' console entries: the debug switches and the statistics commands, and the
// developer entries that create units, grant upgrades and nations and hand armies between players.
//
// The developer entries are hidden until "Debug 1" and refuse to run in a network session: there
// they would change one machine's world behind the host's back (or, on the host, act for a player
// without the session's say). Every entry finds the world's root when it runs, since the console
// keeps an entry's first registration across maps while the root is made anew with each one.

#include "core/CConsole.h"
#include "core/CMatrix3.h"
#include "core/CoreServices.h"
#include "core/GameSession.h"
#include "core/Random.h"
#include "players/AIStatistics.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "unitai/CAICinematic.h"
#include "units/AIDebugSwitches.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUpgradeDescription.h"
#include "units/SpellTable.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// The scratch general the swap parks one army with; typed texts may not name it.
constexpr int SWAP_PLAYER = 666;
constexpr float TWO_PI = 6.2831855f;

CAIRivalManager* GetRivals()
{
    CWorld* pWorld = g_pWorld;
    return pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
}

CConsole* GetConsole()
{
    return g_pConsole;
}

const char* GetText(void* pValue)
{
    const char* pszText = pValue != nullptr ? *static_cast<char**>(pValue) : nullptr;
    return pszText != nullptr ? pszText : "";
}

// A developer entry runs only outside a network session; inside one it says so and does nothing.
bool IsRefusedInNetworkPlay(const char* pszEntry)
{
    if (!IsSessionHost() && !IsSessionClient())
        return false;
    if (CConsole* pConsole = GetConsole())
        pConsole->Print((std::string(pszEntry) + " is not available in a network game.\n").c_str());
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The words of a text, split at blanks.
std::vector<std::string> SplitWords(std::string_view text)
{
    std::vector<std::string> aWords;
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        const size_t nStart = i;
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        if (i > nStart)
            aWords.emplace_back(text.substr(nStart, i - nStart));
    }
    return aWords;
}

// A whole word as a 32-bit integer: base 10, or with nBase 0 also "0x" hexadecimal and "0" octal.
// False for anything else, a number beyond 32 bits included.
bool ParseInt(std::string_view word, int nBase, int& nValue)
{
    const std::string strWord(Trim(word));
    if (strWord.empty())
        return false;
    errno = 0;
    char* pEnd = nullptr;
    const long long nRead = std::strtoll(strWord.c_str(), &pEnd, nBase);
    if (errno != 0 || pEnd != strWord.c_str() + strWord.size() || nRead < INT_MIN || nRead > INT_MAX)
        return false;
    nValue = static_cast<int>(nRead);
    return true;
}

// A whole word as a finite number.
bool ParseFloat(std::string_view word, float& fValue)
{
    const std::string strWord(Trim(word));
    if (strWord.empty())
        return false;
    char* pEnd = nullptr;
    const float fRead = std::strtof(strWord.c_str(), &pEnd);
    if (pEnd != strWord.c_str() + strWord.size() || !std::isfinite(fRead))
        return false;
    fValue = fRead;
    return true;
}

// A name and a player ("%s %d"); the player stays as given when only the name is there.
bool ParseNameAndPlayer(const char* pszText, std::string& strName, int& nPlayer)
{
    const std::vector<std::string> aWords = SplitWords(pszText);
    if (aWords.empty())
        return false;
    strName = aWords[0];
    return aWords.size() < 2 || ParseInt(aWords[1], 10, nPlayer);
}

// Two players separated by the first blank, comma or semicolon, each "%i".
bool ParsePlayerPair(const char* pszText, int& nPlayerA, int& nPlayerB)
{
    const std::string_view text = Trim(pszText);
    const size_t nSeparator = text.find_first_of(" ,;");
    return nSeparator != std::string_view::npos && ParseInt(text.substr(0, nSeparator), 0, nPlayerA) &&
           ParseInt(text.substr(nSeparator + 1), 0, nPlayerB);
}

// The general a typed text names: one that exists, never the swap's scratch general.
CAIGeneral* FindTypedGeneral(CAIRivalManager& rivals, int nPlayer)
{
    return nPlayer == SWAP_PLAYER ? nullptr : rivals.GetGeneral(nPlayer);
}

// The local player's selected units (the command input's selection), copied: a command may change it.
std::vector<CEntity*> GetLocalSelection()
{
    CAIRivalManager* pRivals = GetRivals();
    const ILocalCommandInput* pInput = pRivals != nullptr ? pRivals->GetLocalCommandInput() : nullptr;
    if (pInput == nullptr)
        return {};
    const CEntityVector& selection = pInput->GetSelection();
    return std::vector<CEntity*>(selection.m_aEntities.begin(), selection.m_aEntities.end());
}

void GrantUpgradesOfSet(CAIGeneral& general, const SUpgradeSet& set)
{
    for (const SUpgradeButton& button : set.m_aButtons)
        if (button.m_nUpgrade >= 0 && !general.HasResearched(button.m_nUpgrade))
            general.AddUpgrade(button.m_nUpgrade);
}

// ---- The handlers ----

void OnDrawStatistics(void*, void*)
{
    CAIRivalManager* pRivals = GetRivals();
    if (AIStatistics* pStatistics = pRivals != nullptr ? pRivals->GetStatistics() : nullptr)
        pStatistics->ToggleDraw();
}

void OnStartStatistics(void*, void*)
{
    CAIRivalManager* pRivals = GetRivals();
    if (AIStatistics* pStatistics = pRivals != nullptr ? pRivals->GetStatistics() : nullptr)
        pStatistics->ToggleMeasure();
}

void RegisterStatisticsEntries(CConsole* pConsole)
{
    pConsole->AddCommand("DrawAIStatistics", OnDrawStatistics, nullptr, true);
    pConsole->AddCommand("StartAIStatistics", OnStartStatistics, nullptr, true);
}

void OnUpgrade(void* pValue, void*)
{
    CAIRivalManager* pRivals = GetRivals();
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    if (IsRefusedInNetworkPlay("Upgrade") || pRivals == nullptr || pTypes == nullptr)
        return;
    std::string strName;
    int nPlayer = 0;
    if (SplitWords(GetText(pValue)).size() < 2 || !ParseNameAndPlayer(GetText(pValue), strName, nPlayer))
        return;
    CAIGeneral* pGeneral = FindTypedGeneral(*pRivals, nPlayer);
    const int nUpgrade = pTypes->GetUpgradeIndex(strName);
    if (pGeneral != nullptr && nUpgrade >= 0)
        pGeneral->AddUpgrade(nUpgrade);
}

void OnAllUpgrades(void* pValue, void*)
{
    CAIRivalManager* pRivals = GetRivals();
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    if (IsRefusedInNetworkPlay("AllUpgrades") || pRivals == nullptr || pTypes == nullptr)
        return;
    const std::vector<std::string> aWords = SplitWords(GetText(pValue));
    int nPlayer = -1;
    if (aWords.empty() || !ParseInt(aWords[0], 10, nPlayer))
        return;
    CAIGeneral* pGeneral = FindTypedGeneral(*pRivals, nPlayer);
    if (pGeneral == nullptr)
        return;
    const int nType = aWords.size() > 1 ? pTypes->GetIndexByName(aWords[1]) : -1;
    if (nType >= 0)
    {
        if (const SUpgradeSet* pSet = pTypes->GetUpgradeSet(nType))
            GrantUpgradesOfSet(*pGeneral, *pSet);
        return;
    }
    for (int i = 0; i < pTypes->GetUpgradeSetCount(); ++i)
        GrantUpgradesOfSet(*pGeneral, *pTypes->GetUpgradeSetAt(i));
}

void OnSwitchOnOffWeapon(void* pValue, void*)
{
    if (IsRefusedInNetworkPlay("SwitchOnOffWeapon"))
        return;
    CAIRivalManager* pRivals = GetRivals();
    if (ILocalCommandInput* pInput = pRivals != nullptr ? pRivals->GetLocalCommandInput() : nullptr)
        pInput->SwitchWeaponOfSelection(GetText(pValue));
}

void OnCreateUnit(void* pValue, void*)
{
    CAIRivalManager* pRivals = GetRivals();
    CWorld* pWorld = g_pWorld;
    if (IsRefusedInNetworkPlay("CreateUnit") || pRivals == nullptr || pWorld == nullptr)
        return;
    CVector3 vPoint;
    if (!pWorld->GetHost()->PickUnderCursor(vPoint))
        return;
    std::string strName;
    int nPlayer = 0;
    if (!ParseNameAndPlayer(GetText(pValue), strName, nPlayer) ||
        FindTypedGeneral(*pRivals, nPlayer) == nullptr)
        return;
    // Drawn whether or not the name is known: a replay of the typed line draws the same.
    const float fHeading = static_cast<float>(NextRandom()) * TWO_PI / 32768.0f;
    const float fCos = std::cos(fHeading), fSin = std::sin(fHeading);
    CMatrix3 mOrientation;
    mOrientation.SetRow(0, CVector3(fCos, fSin, 0.0f));
    mOrientation.SetRow(1, CVector3(-fSin, fCos, 0.0f));
    mOrientation.SetRow(2, CVector3(0.0f, 0.0f, 1.0f));
    if (pRivals->CreateUnit(strName.c_str(), vPoint, mOrientation, nPlayer) != nullptr)
        return;
    if (CConsole* pConsole = GetConsole())
        pConsole->Print(pWorld->MakeUnknownTypeLine(strName.c_str()));
}

void OnSetNation(void* pValue, void*)
{
    CAIRivalManager* pRivals = GetRivals();
    if (IsRefusedInNetworkPlay("SetNation") || pRivals == nullptr)
        return;
    std::string strName;
    int nPlayer = 0;
    if (SplitWords(GetText(pValue)).size() < 2 || !ParseNameAndPlayer(GetText(pValue), strName, nPlayer))
        return;
    if (CAIGeneral* pGeneral = FindTypedGeneral(*pRivals, nPlayer))
        pGeneral->SetNation(GetNationByName(strName.c_str()));
}

void OnAllUnitsToNewGeneral(void* pValue, void*)
{
    CAIRivalManager* pRivals = GetRivals();
    if (IsRefusedInNetworkPlay("AllUnitsToNewGeneral") || pRivals == nullptr)
        return;
    int nPlayerA = 0, nPlayerB = 0;
    if (!ParsePlayerPair(GetText(pValue), nPlayerA, nPlayerB))
        return;
    CAIGeneral* pFrom = FindTypedGeneral(*pRivals, nPlayerA);
    if (pFrom != nullptr && FindTypedGeneral(*pRivals, nPlayerB) != nullptr)
        pFrom->GiveAllUnitsTo(nPlayerB);
}

void OnSwapUnitsOfGenerals(void* pValue, void*)
{
    CAIRivalManager* pRivals = GetRivals();
    if (IsRefusedInNetworkPlay("SwapUnitsOfGenerals") || pRivals == nullptr)
        return;
    int nPlayerA = 0, nPlayerB = 0;
    if (!ParsePlayerPair(GetText(pValue), nPlayerA, nPlayerB))
        return;
    CAIGeneral* pA = FindTypedGeneral(*pRivals, nPlayerA);
    CAIGeneral* pB = FindTypedGeneral(*pRivals, nPlayerB);
    if (pA == nullptr || pB == nullptr)
        return;
    CAIGeneral* pPark = pRivals->GetOrCreateGeneral(SWAP_PLAYER, pA->GetNation());
    if (pPark == nullptr)
        return;
    pA->GiveAllUnitsTo(SWAP_PLAYER);
    pB->GiveAllUnitsTo(nPlayerA);
    pPark->GiveAllUnitsTo(nPlayerB);
}

void OnStartTestFunction(void* pValue, void*)
{
    if (IsRefusedInNetworkPlay("StartTestFunction"))
        return;
    const std::vector<std::string> aWords = SplitWords(GetText(pValue));
    float fDistance = 0.0f;
    if (aWords.empty() || !ParseFloat(aWords[0], fDistance))
        return;
    for (CEntity* pUnit : GetLocalSelection())
    {
        const CVector3 vMoved = pUnit->m_vOrigin + CVector3(fDistance, 0.0f, 0.0f);
        pUnit->SetPosition(&vMoved, nullptr, false);
    }
}

// "GiveHeroSpell <spell> [number]": the local player's selected heroes get the spell with the
// number its button shows (1 when left out); a negative number takes the spell away.
void OnGiveHeroSpell(void* pValue, void*)
{
    CAIRivalManager* pRivals = GetRivals();
    if (IsRefusedInNetworkPlay("GiveHeroSpell") || pRivals == nullptr)
        return;
    const std::vector<std::string> aWords = SplitWords(GetText(pValue));
    int nNumber = 1;
    const int32_t nSpell = aWords.empty() ? -1 : SpellTable::FindSpell(aWords[0].c_str());
    if (nSpell < 0 || (aWords.size() >= 2 && !ParseInt(aWords[1], 10, nNumber)))
    {
        if (CConsole* pConsole = GetConsole())
            pConsole->Print("GiveHeroSpell: name a spell (Fireball, Heal, Lightning) and a number.\n");
        return;
    }
    ILocalCommandInput* pInput = pRivals->GetLocalCommandInput();
    if (pInput == nullptr)
        return;
    for (CEntity* pUnit : GetLocalSelection())
        if (pUnit->m_nOwner == pInput->GetLocalPlayer())
            pInput->GiveHeroSpell(pUnit, nSpell, nNumber);
}

void AddTextEntry(CConsole& console, const char* pszName, PFNConsoleCallback pfnCallback)
{
    console.AddEntry(CONSOLE_STRING, pszName, "", pfnCallback, false, nullptr, nullptr, nullptr, false);
}
} // namespace

void CAIRivalManager::RegisterConsoleCommands()
{
    m_AIMap.RegisterConsoleCommands();
    if (g_pSettings == nullptr)
        return;
    CConsole* pConsole = g_pConsole;
    AIDebugSwitches::RegisterConsoleEntries(pConsole, g_pSettings, RegisterStatisticsEntries);
    if (pConsole == nullptr)
        return;
    AddTextEntry(*pConsole, "Upgrade", OnUpgrade);
    AddTextEntry(*pConsole, "AllUpgrades", OnAllUpgrades);
    AddTextEntry(*pConsole, "SwitchOnOffWeapon", OnSwitchOnOffWeapon);
    AddTextEntry(*pConsole, "CreateUnit", OnCreateUnit);
    AddTextEntry(*pConsole, "SetNation", OnSetNation);
    AddTextEntry(*pConsole, "AllUnitsToNewGeneral", OnAllUnitsToNewGeneral);
    AddTextEntry(*pConsole, "SwapUnitsOfGenerals", OnSwapUnitsOfGenerals);
    AddTextEntry(*pConsole, "StartTestFunction", OnStartTestFunction);
    AddTextEntry(*pConsole, "GiveHeroSpell", OnGiveHeroSpell);
}

bool CAIRivalManager::IsUnitsCountShown()
{
    return AIDebugSwitches::DrawUnitsCount();
}
