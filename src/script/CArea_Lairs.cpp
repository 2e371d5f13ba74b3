// An area's monsters and town: the lair file, the choice of the next lair, the production clock
// driven by the monsters present, the ticker's announcements, the invasion countdowns, entities
// due to appear, the town's energy and the area's console entries. Lairs and towns are never
// created in this game: their steps end where one would be built.

#include "script/CArea.h"

#include "core/CConsole.h"
#include "core/CStr.h"
#include "core/CTextTree.h"
#include "core/CoreServices.h"
#include "core/LocalizedText.h"
#include "core/PlainName.h"
#include "core/Random.h"
#include "landscape/CLandscape.h"
#include "script/CGlobalWorld.h"
#include "script/CMissionScriptManager.h"
#include "script/ScriptScreens.h"
#include "script/ScriptServices.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <strings.h>

namespace
{
// How long a ticker line of the areas stands, in seconds.
constexpr float TICKER_SECONDS = 30.0f;
// Each monster present works one second a second on the next lair, at most this many of them.
constexpr int32_t MAX_WORKING_MONSTERS = 20;
constexpr float TWO_PI = 6.2831855f;
// The spread of an arriving group's heading round the direction of the area it comes from.
constexpr float ENTRANCE_SPREAD = 0.7853982f;

const CUnitDescriptionManager* Units()
{
    return g_GameTables.m_pUnitDescriptions;
}

std::string TypeName(int32_t nType)
{
    const CUnitDescriptionManager* pUnits = Units();
    const SUnitDescription* pDescription = pUnits != nullptr && nType >= 0 && nType < pUnits->GetCount()
                                               ? pUnits->GetDescription(nType)
                                               : nullptr;
    return pDescription != nullptr ? pDescription->m_strType.GetString() : std::string();
}

bool IsMonsterLair(const SLairDescription& lair)
{
    return lair.m_nProductAI == lpDEFAULT || lair.m_nProductAI == lpMONSTER;
}

bool IsLairProductionOn(const CGlobalWorld* pMap)
{
    return pMap != nullptr && pMap->m_bLairProduction != 0;
}

void AddTickerLine(const char* pszKey, const std::string& strSpeaker)
{
    if (g_pScriptScreens != nullptr)
        g_pScriptScreens->AddTeletypeLine(GetLocalizedText(pszKey), strSpeaker, TICKER_SECONDS);
}

CArea* CurrentArea()
{
    return g_pGlobalWorld != nullptr ? g_pGlobalWorld->m_pCurrentArea : nullptr;
}

// The console entries every area registers; they act on the area being played.
void OnBuild(void*, void*) {}

void OnBuildLair(void*, void*) {}

void OnDemolish(void*, void*)
{
    CArea* pArea = CurrentArea();
    if (pArea == nullptr || g_pConsole == nullptr)
        return;
    if (pArea->m_pTown != nullptr)
    {
        pArea->m_pTown.reset();
        g_pConsole->Print("It was a fine town...\n");
    }
    else
        g_pConsole->Print("No town to demolish\n");
}

void OnBuildCurrentLair(void*, void*)
{
    CArea* pArea = CurrentArea();
    if (pArea == nullptr)
        return;
    // The next production step completes the lair.
    pArea->m_fProductionProgress = 1e10f;
    const SLair* pLair = pArea->m_pChosenLair;
    if (pLair != nullptr && pLair->m_pEntity != nullptr && g_pConsole != nullptr)
        g_pConsole->Print(FormatString("New lair %s at %i, %i.\n", TypeName(pLair->m_nUnitType).c_str(),
                                       static_cast<int>(pLair->m_pEntity->m_vOrigin.x),
                                       static_cast<int>(pLair->m_pEntity->m_vOrigin.y))
                              .c_str());
}
} // namespace

SLair::~SLair()
{
    FreeReferences();
}

void SLair::FreeReferences()
{
    ReleaseRef(m_pEntity);
    m_pEntity = nullptr;
}

bool CArea::IsCurrent() const
{
    return m_pMap != nullptr && m_pMap->m_pCurrentArea == this;
}

const SLairDescription* CArea::FindLairDescription(const std::string& strName)
{
    const CUnitDescriptionManager* pUnits = Units();
    const SUnitDescription* pDescription = pUnits != nullptr ? pUnits->FindDescription(strName) : nullptr;
    return pDescription != nullptr ? pDescription->m_pLair.get() : nullptr;
}

void CArea::Init(int32_t nIndex)
{
    m_nIndex = nIndex;
    if (g_pConsole != nullptr)
    {
        // Every area registers them; the first registration stays, and they act on the current area.
        g_pConsole->AddCommand("Build", OnBuild, nullptr, false);
        g_pConsole->AddCommand("Demolish", OnDemolish, nullptr, false);
        g_pConsole->AddEntry(CONSOLE_STRING, "BuildLair", "", OnBuildLair, false, nullptr, nullptr, nullptr,
                             false);
        g_pConsole->AddCommand("BuildCurrentLair", OnBuildCurrentLair, nullptr, false);
    }
    ChooseTownFile();
    ReadLairFile();
    ChooseNextLair(true);
    m_dLastUpdateTime = CMissionScriptManager::GetGameTime();
    for (int k = 0; k < 3; ++k)
    {
        if (m_afInvasionPeriods[k] > 0.0f)
        {
            const float fShare = static_cast<float>(NextRandom()) * 0.6f / 32768.0f + 0.7f;
            m_afInvasionCountdowns[k] = fShare * m_afInvasionPeriods[k];
        }
        else
            m_afInvasionCountdowns[k] = -1.0f;
    }
    m_fInvasionRate = 0.0f;
}

void CArea::ChooseTownFile()
{
    static const std::vector<std::string> NONE;
    const std::vector<std::string>& aFiles = m_pMap != nullptr ? m_pMap->GetTownFiles() : NONE;
    if (m_strTownType.empty())
    {
        // Drawn even without town files, so that the sequence does not depend on the folder.
        const int64_t nPick = (static_cast<int64_t>(aFiles.size()) * NextRandom()) >> 15;
        if (!aFiles.empty())
            m_nTownFileIndex = static_cast<int32_t>(nPick);
        return;
    }
    const std::string strWanted = "Data/Towns/" + m_strTownType + ".city";
    for (size_t i = 0; i < aFiles.size(); ++i)
        if (strcasecmp(aFiles[i].c_str(), strWanted.c_str()) == 0)
        {
            m_nTownFileIndex = static_cast<int32_t>(i);
            return;
        }
}

void CArea::ReadLairFile()
{
    m_aLairTypes.clear();
    m_aLairPlacements.clear();
    // The name becomes part of a path: it must stay inside the areas folder.
    if (!IsPlainName(m_strName))
        return;
    CTextTree tree;
    const std::string strPath = "Data/Areas/" + m_strName + "/" + m_strName + ".lair";
    if (!tree.Load(strPath.c_str(), CTextTree::ttREAD))
        return;
    if (tree.GetCount("Types") == 1)
        if (const CTextTreeNode* pTypes = tree.GetChild("Types"))
        {
            uint64_t nTotal = 0;
            const int nTypes = pTypes->GetCount("Type");
            for (int i = 0; i < nTypes; ++i)
            {
                const CTextTreeNode* pType = pTypes->GetChild("Type", i);
                if (pType == nullptr)
                    break;
                SLairType type;
                if (pType->GetCount("Name") > 0)
                    if (const char* pszName = pType->GetString("Name", 0, nullptr))
                        type.m_strName = pszName;
                if (pType->GetCount("Quantity") > 0)
                    type.m_nQuantity = pType->GetUInt("Quantity", 0, 0);
                // A lair choice walks through every lair the file asks for: their sum is bounded, the
                // type that passes the bound keeps what is left of it.
                type.m_nQuantity =
                    static_cast<uint32_t>(std::min<uint64_t>(type.m_nQuantity, MAX_LAIR_QUANTITY - nTotal));
                nTotal += type.m_nQuantity;
                m_aLairTypes.push_back(std::move(type));
            }
        }
    const int nLairs = tree.GetCount("Lair");
    for (int i = 0; i < nLairs; ++i)
    {
        const CTextTreeNode* pBlock = tree.GetChild("Lair", i);
        if (pBlock == nullptr)
            break;
        auto pPlacement = std::make_unique<CNamedThingPlacement>();
        if (pBlock->GetCount("Unit") > 0)
            if (const char* pszUnit = pBlock->GetString("Unit", 0, nullptr))
                pPlacement->m_strName = pszUnit;
        pPlacement->ReadText(*pBlock);
        m_aLairPlacements.push_back(std::move(pPlacement));
    }
    tree.Close();
}

void CArea::ChooseNextLair(bool bForce)
{
    if (m_nChosenLairType >= 0 && !bForce)
        return;
    // The multiset of free lair types is kept as a count per type, in type order: the draw picks
    // the k-th entry of that multiset without building it.
    std::vector<int64_t> aFree(m_aLairTypes.size());
    for (size_t i = 0; i < m_aLairTypes.size(); ++i)
        aFree[i] = m_aLairTypes[i].m_nQuantity;
    std::vector<uint8_t> abTaken(m_aLairPlacements.size(), 0);
    for (const std::unique_ptr<SLair>& pLair : m_aLairs)
    {
        if (pLair->m_pEntity != nullptr && (pLair->m_pEntity->m_dwEntityFlags & efDEAD) != 0)
            continue;
        if (pLair->m_nPlacement >= 0 && static_cast<size_t>(pLair->m_nPlacement) < abTaken.size())
            abTaken[static_cast<size_t>(pLair->m_nPlacement)] = 1;
        const std::string strName = TypeName(pLair->m_nUnitType);
        for (size_t i = 0; i < m_aLairTypes.size(); ++i)
            if (aFree[i] > 0 && m_aLairTypes[i].m_strName == strName)
            {
                --aFree[i];
                break;
            }
    }
    m_nChosenLairType = -1;
    m_nChosenPlacement = -1;
    m_pChosenLair = nullptr;

    int64_t nTotal = 0;
    for (int64_t n : aFree)
        nTotal += n;
    if (nTotal == 0)
        return;
    int64_t k = (nTotal * NextRandom()) >> 15;
    size_t nType = 0;
    while (k >= aFree[nType])
        k -= aFree[nType++];
    m_fProductionProgress = 0.0f;

    const std::string& strType = m_aLairTypes[nType].m_strName;
    std::vector<int32_t> aFreePlaces;
    for (size_t i = 0; i < m_aLairPlacements.size(); ++i)
        if (abTaken[i] == 0 && m_aLairPlacements[i]->m_strName.GetView() == strType)
            aFreePlaces.push_back(static_cast<int32_t>(i));
    if (aFreePlaces.empty())
        return;
    m_nChosenLairType = static_cast<int32_t>(nType);
    m_nChosenPlacement =
        aFreePlaces[static_cast<size_t>((static_cast<int64_t>(aFreePlaces.size()) * NextRandom()) >> 15)];
    for (const std::unique_ptr<SLair>& pLair : m_aLairs)
        if (pLair->m_nPlacement == m_nChosenPlacement)
            m_pChosenLair = pLair.get();
}

void CArea::OnGameStart()
{
    m_dLastUpdateTime = CMissionScriptManager::GetGameTime();
    if (IsLairProductionOn(m_pMap))
    {
        // The magic stones' types are looked up; no stone is made from them.
        static const char* const STONES[] = {"MagicStone_Life", "MagicStone_Slot", "MagicStone_Spec"};
        for (int k = 0; k < 3; ++k)
            if (m_anStones[k] > 0 && Units() != nullptr)
                (void)Units()->GetIndexByName(STONES[k]);
        // Each lair the area may hold is chosen in turn; the last choice stays.
        for (size_t i = 0; i < m_aLairTypes.size(); ++i)
            for (uint32_t n = 0; n < m_aLairTypes[i].m_nQuantity; ++n)
                ChooseNextLair(true);
    }
    m_nRememberedMonsters = GetNumberOfMonsters();
    m_nLairsLost = 0;
}

void CArea::Update()
{
    CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr || pWorld->m_pAIRivalManager == nullptr)
        return;
    const double dNow = CMissionScriptManager::GetGameTime();
    const float fSeconds = static_cast<float>(dNow - m_dLastUpdateTime);
    m_dLastUpdateTime = dNow;
    UpdateLairProduction(fSeconds);
    UpdateInvasions(fSeconds);
    // Groups on the strategic map do not fight: the battle step has nothing to do.

    // Due arrivals in list order; a record taken out lets the next one move up into its place.
    for (size_t i = 0; i < m_aDueArrivals.size();)
    {
        const SDueArrival arrival = m_aDueArrivals[i];
        if (arrival.m_dDueTime > dNow)
        {
            ++i;
            continue;
        }
        m_aDueArrivals.erase(m_aDueArrivals.begin() + static_cast<std::ptrdiff_t>(i));
        const std::string strType = TypeName(arrival.m_nUnitType);
        if (strType.empty())
            continue;
        CMatrix3 mOrientation;
        for (int r = 0; r < 3; ++r)
            mOrientation.SetRow(r,
                                CVector3(arrival.m_afOrientation[r * 3], arrival.m_afOrientation[r * 3 + 1],
                                         arrival.m_afOrientation[r * 3 + 2]));
        const CVector3 vAt(arrival.m_afPosition[0], arrival.m_afPosition[1], arrival.m_afPosition[2]);
        // A failed creation is not reported: the record is gone either way.
        (void)SpawnEntityByName(strType.c_str(), 3, vAt, mOrientation, false, false, true, false, false);
    }
}

void CArea::UpdateLairProduction(float fSeconds)
{
    const int32_t nMonsters = GetNumberOfMonsters();
    if (m_nRememberedMonsters >= 1 && nMonsters == 0)
        AddTickerLine(IsCurrent() ? "Teletype_NoMonstersCurrent" : "Teletype_NoMonsters", m_strName);
    m_nRememberedMonsters = nMonsters;
    if (m_nLairsLost >= 1)
        AddTickerLine("Teletype_NoLairs", m_strName);
    m_nLairsLost = 0;
    if (!IsLairProductionOn(m_pMap) || m_nChosenLairType < 0 ||
        m_nChosenLairType >= static_cast<int32_t>(m_aLairTypes.size()))
        return;
    m_fProductionProgress += static_cast<float>(std::min(nMonsters, MAX_WORKING_MONSTERS)) * fSeconds;
    const SLairDescription* pLair =
        FindLairDescription(m_aLairTypes[static_cast<size_t>(m_nChosenLairType)].m_strName);
    if (pLair == nullptr || pLair->m_fMonsterHoursToBuild * 3600.0f > m_fProductionProgress)
        return;
    if (m_pChosenLair != nullptr)
    {
        const auto it =
            std::find_if(m_aLairs.begin(), m_aLairs.end(),
                         [this](const std::unique_ptr<SLair>& p) { return p.get() == m_pChosenLair; });
        if (it != m_aLairs.end())
            m_aLairs.erase(it);
        m_pChosenLair = nullptr;
    }
    (void)BuildLair(m_nChosenLairType, m_nChosenPlacement);
    ChooseNextLair(true);
}

SLair* CArea::BuildLair(int32_t nType, int32_t)
{
    // The type is looked up as the lair would be built from it; nothing is made.
    if (nType >= 0 && static_cast<size_t>(nType) < m_aLairTypes.size() && Units() != nullptr)
        (void)Units()->GetIndexByName(m_aLairTypes[static_cast<size_t>(nType)].m_strName);
    return nullptr;
}

void CArea::UpdateInvasions(float fSeconds)
{
    if (IsCurrent() && m_aMonsterEntrances.GetSize() == 0)
        return;
    if (GetLairCapacityUnits() <= 0)
        return;
    // No invasion runs in this game: the rate stays 0 and the countdowns keep their armed values.
    m_fInvasionRate = 0.0f;
    for (float& fCountdown : m_afInvasionCountdowns)
        if (fCountdown > 0.0f)
            fCountdown -= fSeconds * m_fInvasionRate;
}

void CArea::SetAvailability(bool bOpen)
{
    if (bOpen && !m_bOpen && !IsCurrent())
        AddTickerLine("Teletype_AreaIsAvailableNow", m_strName);
    m_bOpen = bOpen;
}

int32_t CArea::GetNumberOfHumans() const
{
    if (IsCurrent())
        return 0;
    int32_t nCount = m_HumanGroups.CountUnits();
    for (const SStoredUnit& unit : m_aStoredUnits)
        nCount += unit.m_bMonster == 0 ? 1 : 0;
    for (const SAreaEntity& entity : m_aScriptEntities)
        nCount += entity.m_bMonster == 0 ? 1 : 0;
    return nCount;
}

int32_t CArea::GetNumberOfMonsters() const
{
    if (IsCurrent())
        return 0;
    int32_t nCount = m_MonsterGroups.CountUnits();
    for (const SStoredUnit& unit : m_aStoredUnits)
        nCount += unit.m_bMonster == 1 ? 1 : 0;
    for (const SAreaEntity& entity : m_aScriptEntities)
        nCount += entity.m_bMonster == 1 ? 1 : 0;
    return nCount;
}

int32_t CArea::GetLairCapacityUnits() const
{
    int64_t nCount = 0;
    for (const SLairType& type : m_aLairTypes)
        if (const SLairDescription* pLair = FindLairDescription(type.m_strName))
            if (IsMonsterLair(*pLair))
                nCount += type.m_nQuantity;
    return static_cast<int32_t>(std::min<int64_t>(nCount, std::numeric_limits<int32_t>::max()));
}

int32_t CArea::GetMaxMonsters() const
{
    int64_t nCount = 0;
    for (const SLairType& type : m_aLairTypes)
        if (const SLairDescription* pLair = FindLairDescription(type.m_strName))
            if (IsMonsterLair(*pLair))
            {
                int64_t nProducts = 0;
                for (const SProductCount& product : pLair->m_aProducts)
                    nProducts += product.m_nCount;
                nCount += static_cast<int64_t>(type.m_nQuantity) * nProducts;
            }
    return static_cast<int32_t>(std::clamp<int64_t>(nCount, 0, std::numeric_limits<int32_t>::max()));
}

SPoint2D CArea::GetInvasionEntrance(const CArea* pFrom)
{
    if (m_pTown != nullptr)
    {
        // The angles drawn here are not used: the group arrives at the town.
        for (int i = 0; i < 100; ++i)
            (void)NextRandom();
        return {m_pTown->m_fX, m_pTown->m_fY};
    }
    const CLandscape* pLandscape = g_pWorld != nullptr ? g_pWorld->m_pLandscape : nullptr;
    const SPoint2D centre{pLandscape != nullptr ? pLandscape->m_fWidth * 0.5f : 0.0f,
                          pLandscape != nullptr ? pLandscape->m_fHeight * 0.5f : 0.0f};
    SPoint2D here{0.0f, 0.0f}, there{0.0f, 0.0f};
    if (m_pMap != nullptr)
    {
        here = m_pMap->GetMapPosition(this);
        there = m_pMap->GetMapPosition(pFrom);
    }
    const float fHeading = std::atan2(there.y - here.y, there.x - here.x) +
                           (NextRandomFraction() - 0.5f) * 2.0f * ENTRANCE_SPREAD;
    SPoint2D best = centre;
    float fBest = std::numeric_limits<float>::max();
    for (int i = 0; i < m_aPlayerEntrances.GetSize(); ++i)
    {
        const CVector3& v = m_aPlayerEntrances[i];
        float fDifference = std::atan2(v.y - centre.y, v.x - centre.x) - fHeading;
        fDifference = std::remainder(fDifference, TWO_PI);
        if (std::fabs(fDifference) < fBest)
        {
            fBest = std::fabs(fDifference);
            best = {v.x, v.y};
        }
    }
    return best;
}

void CArea::AddTownEnergy(float fValue)
{
    // A value that is no number, or beyond what energy can count, gives nothing.
    if (m_pTown == nullptr || !std::isfinite(fValue) || std::fabs(fValue) > 1e9f)
        return;
    const float fWhole = std::floor(fValue);
    const int nShare = static_cast<int>(std::floor((fValue - fWhole) * 32767.0f));
    const int64_t nEnergy = static_cast<int64_t>(m_pTown->m_nEnergy) + static_cast<int64_t>(fWhole) +
                            (NextRandom() < nShare ? 1 : 0);
    m_pTown->m_nEnergy = static_cast<int32_t>(std::clamp<int64_t>(
        nEnergy, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void CArea::FreeReferences()
{
    for (const std::unique_ptr<SLair>& pLair : m_aLairs)
        pLair->FreeReferences();
}
