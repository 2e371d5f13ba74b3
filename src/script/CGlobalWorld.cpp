/*
 * Keeps the areas of the campaign map in one owned list, where an area's index is its position,
 * and moves the game between them. Init fills the list from GlobalWorld.dat and then from the
 * folders on disk. StartNewGame resets the areas and goes through LoadArea, which makes one area
 * current, clears the battle world, reads the area's file, moves the clock and loads the scenery.
 * Update then runs the current area and one other per call. Saving writes the list in index order,
 * while loading fills a separate map first and hands its areas over through TakeOver, at once or
 * when staging is committed.
 */
#include "script/CGlobalWorld.h"

#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/CSettings.h"
#include "core/CStr.h"
#include "core/CTextTree.h"
#include "core/CoreServices.h"
#include "core/GameSession.h"
#include "core/PlainName.h"
#include "core/Random.h"
#include "platform/FileSystem.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "script/CArea.h"
#include "script/CampaignHost.h"
#include "units/CEntity.h"
#include "units/CEntityVector.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace
{
// The areas' points on the strategic map picture, by area index; later areas share the last
// point moved to the right.
constexpr SPoint2D MAP_POSITIONS[] = {{114, 124}, {198, 156}, {141, 230}, {222, 270}, {295, 190}, {365, 307},
                                      {383, 121}, {643, 160}, {512, 184}, {455, 284}, {566, 284}, {612, 444}};
// Must equal the number of points above, since GetMapPosition checks an index against it before it
// reads the table.
constexpr int MAP_POSITION_COUNT = 12;

// The bound of a saved area or town-file count: far above any campaign.
constexpr int32_t MAX_SAVED_AREAS = 100000;

// Unit classes 0 to 36, the ones a general sorts its entities into.
constexpr int UNIT_CLASS_COUNT = 37;

// The sizes are compared first, so strncasecmp stays inside both views, which need not end in a
// zero byte.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Null without an application host, so callers have to test the result.
CStateClock* GameClock()
{
    return g_pAppHost != nullptr ? g_pAppHost->GetStateOfKind(askGAME) : nullptr;
}

// One text attribute of an Area block, or null.
const char* GetText(const CTextTreeNode& block, const char* pszName)
{
    return block.GetCount(pszName) > 0 ? block.GetString(pszName, 0, nullptr) : nullptr;
}

// Leaves fValue as it was when the block has no such entry, so the value the area was made with
// stays in force.
void ReadFloat(const CTextTreeNode& block, const char* pszName, float& fValue)
{
    if (block.GetCount(pszName) > 0)
        fValue = block.GetFloat(pszName, 0, fValue);
}
} // namespace

// Reads no files and registers nothing: the map stays empty until Init or a load fills it.
// SaveLoad relies on this to make temporary maps cheaply.
CGlobalWorld::CGlobalWorld()
    : m_pCurrentArea(nullptr), m_bGlobalMission(false), m_bDemoMode(false), m_bTravelEnabled(true),
      m_bLairProduction(1), m_nTurnIndex(0), m_bConsoleRegistered(false)
{
}

CGlobalWorld::~CGlobalWorld()
{
    // Only the map that registered the entries removes them. The temporary maps of a load are
    // destroyed as well, and without this flag they would take the running map's commands away.
    if (m_bConsoleRegistered && g_pConsole != nullptr)
        for (const char* pszName : {"LairProduction", "AreasList", "GoToArea", "AddEnergy", "IncinerateTeam",
                                    "Invasion", "Build", "Demolish", "BuildLair", "BuildCurrentLair"})
            g_pConsole->RemoveEntry(pszName);
    // A staged load that was never ended goes with the map; deleting null does nothing.
    delete m_pStaged;
    DeleteAreas();
}

void CGlobalWorld::DeleteAreas()
{
    for (CArea* pArea : m_aAreas)
        delete pArea;
    m_aAreas.clear();
    // The current area points into the list just freed, so it must not outlive it.
    m_pCurrentArea = nullptr;
}

// The index is the size of the list before the append: the first area gets 0, the next 1. Links,
// saves and the turn in Update find areas by this number, so the list must not be reordered and
// areas must not be taken out singly.
CArea* CGlobalWorld::AddArea(CArea* pArea)
{
    pArea->m_nIndex = static_cast<int32_t>(m_aAreas.size());
    pArea->m_pMap = this;
    m_aAreas.push_back(pArea);
    return pArea;
}

// Without settings the lair flag keeps its value from the constructor and the start area stays
// empty; StartNewGame then picks the first area in single play.
void CGlobalWorld::Init()
{
    ScanTownFiles();
    ReadGlobalWorldFile();
    if (g_pSettings != nullptr)
    {
        m_bLairProduction = g_pSettings->GetBool("Debug/LairProduction", true) ? 1 : 0;
        m_strStartArea = g_pSettings->GetString("Debug/StartArea", "CastelonTest").GetString();
    }
    // A developer's new game may start as the campaign (the menu's campaign entry sets the flag
    // itself).
    m_bGlobalMission = g_pSettings != nullptr && g_pSettings->GetBool("Debug/GlobalMission", false);
    m_bDemoMode = false;
    // The flag keeps a second Init from adding the entries twice and tells the destructor that
    // there is something to remove.
    if (g_pConsole != nullptr && !m_bConsoleRegistered)
    {
        CConsole& console = *g_pConsole;
        // The console is handed the address of the member itself, so the entry has to be removed
        // before the map goes.
        console.AddVariable(CONSOLE_BOOL, "LairProduction", &m_bLairProduction, false, SConsoleValue(),
                            SConsoleValue(), false);
        console.AddCommand("AreasList", OnAreasList, this, false);
        console.AddEntry(CONSOLE_STRING, "GoToArea", "", OnGoToArea, false, nullptr, nullptr, this, false);
        console.AddEntry(CONSOLE_FLOAT, "AddEnergy", 0.0f, OnAddEnergy, false, nullptr, nullptr, this, false);
        console.AddEntry(CONSOLE_INT, "IncinerateTeam", 0, OnIncinerateTeam, false, nullptr, nullptr, this,
                         false);
        console.AddEntry(CONSOLE_INT, "Invasion", 0, OnInvasion, false, nullptr, nullptr, this, false);
        m_bConsoleRegistered = true;
    }
}

void CGlobalWorld::ScanTownFiles()
{
    m_aTownFiles.clear();
    for (const Platform::SFoundFile& found : Platform::FindFiles("Data/Towns/*.city"))
    {
        if (found.m_bFolder)
            continue;
        std::string strPath = "Data/Towns/" + found.m_sName;
        // Sorted without regard to case; equal names stay in the order found.
        auto it =
            std::find_if(m_aTownFiles.begin(), m_aTownFiles.end(),
                         [&](const std::string& s) { return strcasecmp(s.c_str(), strPath.c_str()) > 0; });
        // The place is in front of the first entry that sorts after the new path, or the end of
        // the list. With b.city and D.city listed, c.city goes in front of D.city.
        m_aTownFiles.insert(it, std::move(strPath));
    }
}

// Works in passes: one area is made for each block, then the links are set, then the folders are
// scanned and the areas started. Links need a pass of their own because a block may name an area
// that comes further down in the file.
bool CGlobalWorld::ReadGlobalWorldFile()
{
    CTextTree tree;
    if (!tree.Load("Data/Areas/GlobalWorld.dat", CTextTree::ttREAD))
        return false;
    // Without a first Area block to read the count is taken as 0, and the loops below do nothing.
    const int nBlocks =
        tree.GetCount("Area") > 0 && tree.GetChild("Area") != nullptr ? tree.GetCount("Area") : 0;
    // Entry i belongs to block i of the file. The map's own list could not be used for that, as it
    // may already hold areas when this runs.
    std::vector<CArea*> aFromFile;
    for (int i = 0; i < nBlocks; ++i)
    {
        const CTextTreeNode* pBlock = tree.GetChild("Area", i);
        // Stopping here instead of skipping keeps aFromFile without gaps, so its index stays the
        // block number.
        if (pBlock == nullptr)
            break;
        CArea* pArea = new CArea;
        if (const char* psz = GetText(*pBlock, "Name"))
            pArea->m_strName = psz;
        if (const char* psz = GetText(*pBlock, "TownType"))
            pArea->m_strTownType = psz;
        if (pBlock->GetCount("TownLevel") > 0)
            pArea->m_nTownLevel = pBlock->GetInt("TownLevel", 0, pArea->m_nTownLevel);
        // MapBW and MapRotated count only together with MapColor; in a block without it they are
        // ignored.
        if (const char* psz = GetText(*pBlock, "MapColor"))
        {
            pArea->m_strMapColor = psz;
            if (const char* pszBW = GetText(*pBlock, "MapBW"))
                pArea->m_strMapBW = pszBW;
            if (pBlock->GetCount("MapRotated") > 0)
                pArea->m_nMapRotated = static_cast<int32_t>(pBlock->GetUInt("MapRotated", 0, 0));
        }
        if (pBlock->GetCount("MaxPlayers") > 0)
            pArea->m_nMaxPlayers = pBlock->GetUInt("MaxPlayers", 0, pArea->m_nMaxPlayers);
        ReadFloat(*pBlock, "FarPlane", pArea->m_fFarPlane);
        if (const CTextTreeNode* pInvasions = pBlock->GetChild("Invasions"))
        {
            static const char* const PERIODS[] = {"SmallInvasionPeriod", "MediumInvasionPeriod",
                                                  "BigInvasionPeriod"};
            static const char* const SIZES[] = {"SmallInvasionGroupSize", "MediumInvasionGroupSize",
                                                "BigInvasionGroupSize"};
            // Both name tables share the order of the area's arrays: 0 is small, 1 is medium, 2 is
            // big. A change to one of them has to be made in all.
            for (int k = 0; k < 3; ++k)
            {
                ReadFloat(*pInvasions, PERIODS[k], pArea->m_afInvasionPeriods[k]);
                ReadFloat(*pInvasions, SIZES[k], pArea->m_afInvasionGroupSizes[k]);
            }
            ReadFloat(*pInvasions, "DefenderPart", pArea->m_fDefenderPart);
            ReadFloat(*pInvasions, "WalkPart", pArea->m_fWalkPart);
        }
        if (const CTextTreeNode* pStones = pBlock->GetChild("Stones"))
        {
            static const char* const STONES[] = {"Life", "Slot", "Spec"};
            for (int k = 0; k < 3; ++k)
                if (pStones->GetCount(STONES[k]) > 0)
                    pArea->m_anStones[k] = pStones->GetInt(STONES[k], 0, 0);
        }
        aFromFile.push_back(AddArea(pArea));
    }
    // Links are two-way and name their areas exactly; a name no area has is ignored.
    for (int i = 0; i < static_cast<int>(aFromFile.size()); ++i)
    {
        // Block i is known to exist, because the first pass ended at the first missing one.
        const CTextTreeNode* pLinks = tree.GetChild("Area", i)->GetChild("Links");
        if (pLinks == nullptr)
            continue;
        const int nLinks = pLinks->GetCount("Link");
        for (int k = 0; k < nLinks; ++k)
        {
            const char* pszLink = pLinks->GetString("Link", k, nullptr);
            if (pszLink == nullptr)
                continue;
            // The comparison minds upper and lower case, unlike FindAreaByName. The folder scan of
            // this call comes later, so a link cannot reach an area that only the scan will find.
            for (CArea* pOther : m_aAreas)
                if (pOther->m_strName == pszLink)
                {
                    CArea::Link(*aFromFile[static_cast<size_t>(i)], *pOther);
                    break;
                }
        }
    }
    tree.Close();
    // The scan follows the blocks so that an area described in the file wins over a folder of the
    // same name.
    ScanAreaFolders();
    // Started last, when the areas are all listed, linked and numbered.
    for (CArea* pArea : m_aAreas)
        pArea->Init(pArea->m_nIndex);
    return true;
}

void CGlobalWorld::ScanAreaFolders()
{
    for (const Platform::SFoundFile& found : Platform::FindFiles("Data/Areas/*"))
    {
        const std::string& strFolder = found.m_sName;
        // The lookup ignores case, so a folder "castle" is skipped when the file already lists
        // "Castle". The name is checked to be plain before it becomes part of a path.
        if (!found.m_bFolder || EqualsNoCase(strFolder, "Menu") || !IsPlainName(strFolder) ||
            FindAreaByName(strFolder) != nullptr)
            continue;
        // Both files carry the folder's own name: a folder "Desert" needs Desert/Desert.are and
        // Desert/Desert.land.
        const std::string strFiles = "Data/Areas/" + strFolder + "/" + strFolder;
        if (!Platform::FileExists(strFiles + ".are") || !Platform::FileExists(strFiles + ".land"))
            continue;
        // The pictures' paths are relative to the textures' folder.
        const std::string strBase = "..\\..\\Data/Areas/" + strFolder + "\\" + strFolder;
        CArea* pArea = new CArea;
        // Set before ReadAreaFile, which is given no name here.
        pArea->m_strName = strFolder;
        pArea->m_strMapBW = strBase + "BW.tga";
        pArea->m_strMapColor = strBase + ".tga";
        pArea->m_bFoundByScan = true;
        pArea->ReadAreaFile(nullptr, true);
        AddArea(pArea);
    }
}

// The first match in index order wins, without regard to case; null when there is none.
CArea* CGlobalWorld::FindAreaByName(std::string_view strName) const
{
    for (CArea* pArea : m_aAreas)
        if (EqualsNoCase(pArea->m_strName, strName))
            return pArea;
    return nullptr;
}

void CGlobalWorld::StartNewGame()
{
    if (g_pSettings != nullptr)
        (void)g_pSettings->GetBool("Debug/TrueClock/ClockLoading", true);
    m_bTravelEnabled = true;
    for (CArea* pArea : m_aAreas)
        pArea->ResetForNewGame();
    // With no current area LoadArea sees no travel, so the distance it gives the clock is 0.
    m_pCurrentArea = nullptr;
    const bool bNetwork = IsNetworkGame();
    // The name picked here is stored in the member, so it also goes into later saves and serves
    // the next new game.
    if (!bNetwork && m_strStartArea.empty() && !m_aAreas.empty())
        m_strStartArea = m_aAreas.front()->m_strName;
    // A refused start area is only reported. OnGameStart still runs for every area, with no area
    // current.
    if (!LoadArea(m_strStartArea.c_str()) && g_pConsole != nullptr)
        g_pConsole->Print(FormatString("Area \"%s\" cannot be loaded\n", m_strStartArea.c_str()).c_str());
    for (CArea* pArea : m_aAreas)
        pArea->OnGameStart();
}

// The refusals come before any change: a bad name, or an unlisted area whose file does not read,
// returns false and leaves everything as it was. From the random draw on the call returns true,
// even when the scenery fails to load, which is only told on the console.
bool CGlobalWorld::LoadArea(const char* pszName)
{
    if (pszName == nullptr || !IsPlainName(pszName))
        return false;
    // Kept before the switch, because the travel distance further down needs both ends.
    CArea* pPrevious = m_pCurrentArea;
    CArea* pArea = FindAreaByName(pszName);
    if (pArea == nullptr)
    {
        pArea = new CArea;
        // The new area belongs to this function until AddArea takes it, so a refused file has to
        // free it here and uses up no index.
        if (!pArea->ReadAreaFile(pszName, false))
        {
            delete pArea;
            return false;
        }
        AddArea(pArea);
        pArea->Init(pArea->m_nIndex);
    }
    // The loading picture is drawn for, though no loading screen shows it yet.
    (void)NextRandom();
    m_pCurrentArea = pArea;

    CWorld* pWorld = g_pWorld;
    if (pWorld != nullptr && pWorld->IsLoaded())
        pWorld->Clear(false);
    // An area from the folder scan has had only the head of its file read so far; the rest is read
    // now.
    pArea->ReadAreaFile(nullptr, false);

    // The clock moves on by the travel; a first visit goes on to the area's start hour.
    const float fDistance = pPrevious != nullptr ? GetMapDistanceBetween(pPrevious, pArea) : 0.0f;
    // -1 is passed on a later visit or when the area has no start time of 0 or more. m_bVisited is
    // read here, so this has to stay ahead of the step below that marks the visit.
    if (CStateClock* pClock = GameClock())
        pClock->SkipTime(fDistance,
                         !pArea->m_bVisited && pArea->m_fStartTime >= 0.0f ? pArea->m_fStartTime : -1.0);

    // Without a battle world there is no scenery to load, and the area is just marked as visited.
    if (pWorld != nullptr)
    {
        pWorld->LoadScenery();
        // A missing or damaged area file or height map is said on the console, not left silent.
        if (!pWorld->IsLoaded() && g_pConsole != nullptr)
            g_pConsole->Print(
                FormatString("Area \"%s\" cannot be loaded\n", pArea->GetName().c_str()).c_str());
    }
    else
        pArea->m_bVisited = true;
    if (g_pCampaignHost != nullptr)
        g_pCampaignHost->ShowArea(pArea);
    if (D3DWrapper* pWrapper = g_pD3DWrapper)
    {
        // Without settings the factor is 1 and the area's own distance is used unchanged.
        const float fMultiplier =
            g_pSettings != nullptr ? g_pSettings->GetFloat("Graphics/FarPlaneMultiplier", 1.0f) : 1.0f;
        // Setting the plane sets the whole projection again: only a new distance is worth it.
        const float fFarPlane = fMultiplier * pArea->m_fFarPlane;
        if (fFarPlane != pWrapper->GetFarPlane())
            pWrapper->SetFarPlane(fFarPlane);
    }
    // A network game's start place is spread by two draws.
    if (IsNetworkGame())
    {
        (void)NextRandom();
        (void)NextRandom();
    }
    return true;
}

void CGlobalWorld::Update()
{
    if (m_pCurrentArea == nullptr)
        return;
    m_pCurrentArea->Update();
    const int nAreas = static_cast<int>(m_aAreas.size());
    // With a single area there is no other to update, and the wrap below would give index 1, past
    // the end of the list.
    if (nAreas > 1)
    {
        // The turn goes round the areas and steps over the current one, which has had its update
        // already. With 4 areas and area 1 current it runs 2, 3, 0, 2: from 0 the step lands on 1
        // and is pushed to 2, and past 3 it wraps to 0. When area 0 is current the wrap goes to 1
        // instead.
        const int nCurrent = m_pCurrentArea->m_nIndex;
        if (++m_nTurnIndex == nCurrent)
            ++m_nTurnIndex;
        if (m_nTurnIndex >= nAreas)
            m_nTurnIndex = nCurrent == 0 ? 1 : 0;
        m_aAreas[static_cast<size_t>(m_nTurnIndex)]->Update();
    }
}

// Null gives the first area's point. An index outside the table, such as 12, gives the last point
// moved by 50 pixels: (662, 444).
SPoint2D CGlobalWorld::GetMapPosition(const CArea* pArea) const
{
    const int nIndex = pArea != nullptr ? pArea->m_nIndex : 0;
    if (nIndex >= 0 && nIndex < MAP_POSITION_COUNT)
        return MAP_POSITIONS[nIndex];
    const SPoint2D last = MAP_POSITIONS[MAP_POSITION_COUNT - 1];
    return {last.x + 50.0f, last.y};
}

float CGlobalWorld::GetMapDistanceBetween(const CArea* pFrom, const CArea* pTo) const
{
    if (pFrom == nullptr || pTo == nullptr)
        return 0.0f;
    const SPoint2D a = GetMapPosition(pFrom), b = GetMapPosition(pTo);
    // The straight line between the two points: from area 0 at (114, 124) to area 1 at (198, 156)
    // it is the root of 84 * 84 + 32 * 32, about 89.9.
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

float CGlobalWorld::GetMapDistance(const CArea* pArea) const
{
    return GetMapDistanceBetween(pArea, m_pCurrentArea);
}

// pContext is the map that Init passed at registration; the handlers that need the map get it the
// same way.
void CGlobalWorld::OnAreasList(void*, void* pContext)
{
    const CGlobalWorld* pMap = static_cast<const CGlobalWorld*>(pContext);
    if (pMap->m_pCurrentArea == nullptr || g_pConsole == nullptr)
        return;
    g_pConsole->Print("*** Areas: ***\n");
    for (const CArea* pArea : pMap->m_aAreas)
        g_pConsole->Print(FormatString("%i: %s %s\n", int(pArea->m_nIndex), pArea->GetName().c_str(),
                                       pArea == pMap->m_pCurrentArea ? " <<< you are here" : "")
                              .c_str());
}

void CGlobalWorld::OnGoToArea(void* pValue, void* pContext)
{
    const CGlobalWorld* pMap = static_cast<const CGlobalWorld*>(pContext);
    // The value of a string entry arrives as a pointer to the char pointer, hence the extra step.
    const char* pszName = pValue != nullptr ? *static_cast<char**>(pValue) : nullptr;
    // LoadArea is not called from here: the name goes to the campaign host as a request.
    if (pMap->m_pCurrentArea != nullptr && pszName != nullptr && g_pCampaignHost != nullptr)
        g_pCampaignHost->RequestLoadArea(pszName);
}

void CGlobalWorld::OnAddEnergy(void* pValue, void* pContext)
{
    const CGlobalWorld* pMap = static_cast<const CGlobalWorld*>(pContext);
    if (pMap->m_pCurrentArea != nullptr && pValue != nullptr)
        pMap->m_pCurrentArea->AddTownEnergy(*static_cast<float*>(pValue));
}

void CGlobalWorld::FreeReferences()
{
    for (CArea* pArea : m_aAreas)
        pArea->FreeReferences();
}

void CGlobalWorld::OnIncinerateTeam(void* pValue, void*)
{
    CWorld* pWorld = g_pWorld;
    CAIRivalManager* pRivals = pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
    if (pRivals == nullptr || pValue == nullptr)
        return;
    CAIGeneral* pGeneral = pRivals->GetGeneral(*static_cast<int32_t*>(pValue));
    if (pGeneral == nullptr)
        return;
    // Goes through the general's entities class by class, since it hands them out only by class
    // here.
    for (int nClass = 0; nClass < UNIT_CLASS_COUNT; ++nClass)
    {
        CEntityVector entities;
        pGeneral->GetEntitiesOfClass(nClass, entities);
        for (int i = 0; i < entities.GetSize(); ++i)
        {
            CEntity* pEntity = entities.GetAt(i);
            // Tested right before its own hit, in case an earlier hit has removed it. The damage
            // is a hundred times the full health: an entity with 250 points takes 25000.
            if (pEntity != nullptr && !pEntity->IsRemoved())
                pEntity->Damage(nullptr, 0, 100.0f * pEntity->GetMaxHP(), nullptr, -1, 0, nullptr, nullptr,
                                true);
        }
    }
}

void CGlobalWorld::OnInvasion(void*, void* pContext)
{
    const CGlobalWorld* pMap = static_cast<const CGlobalWorld*>(pContext);
    // One of the links is drawn for; no invasion follows in this form.
    if (pMap->m_pCurrentArea != nullptr && !pMap->m_pCurrentArea->GetLinks().empty())
        (void)NextRandom();
}

bool CGlobalWorld::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (bSave)
        return SaveLoadInto(file, true);
    CGlobalWorld loaded;
    loaded.m_aTownFiles = m_aTownFiles;
    // The areas of the running map are the start: a save names them by index.
    for (const CArea* pArea : m_aAreas)
    {
        // Copied in list order, so each copy gets the index of its original. The links below and
        // the saved indexes depend on that.
        CArea* pCopy = loaded.AddArea(new CArea);
        // TakeOver later deletes the running areas, so a field that CArea::SaveLoad does not
        // restore has to be copied here or it is lost on every load.
        pCopy->m_strName = pArea->m_strName;
        pCopy->m_bFoundByScan = pArea->m_bFoundByScan;
        pCopy->m_strTownType = pArea->m_strTownType;
        pCopy->m_nMaxPlayers = pArea->m_nMaxPlayers;
        pCopy->m_fFarPlane = pArea->m_fFarPlane;
        // The lair types come from the lair file only; the save names them by index.
        pCopy->m_aLairTypes = pArea->m_aLairTypes;
        for (int k = 0; k < 3; ++k)
        {
            pCopy->m_afInvasionPeriods[k] = pArea->m_afInvasionPeriods[k];
            pCopy->m_afInvasionGroupSizes[k] = pArea->m_afInvasionGroupSizes[k];
            pCopy->m_anStones[k] = pArea->m_anStones[k];
        }
    }
    // Needs a loop of its own because both ends must exist in the new map. Each old pointer is
    // turned into its new area by index; a two-way link is met once from each end.
    for (size_t i = 0; i < m_aAreas.size(); ++i)
        for (const CArea* pLink : m_aAreas[i]->GetLinks())
            CArea::Link(*loaded.m_aAreas[i], *loaded.m_aAreas[static_cast<size_t>(pLink->m_nIndex)]);
    // On failure the temporary map frees its areas as it goes out of scope, and this map has not
    // been touched.
    if (!loaded.SaveLoadInto(file, false))
        return false;
    if (m_bStaging)
    {
        delete m_pStaged;
        // The loaded map is a local, so its areas move into one that lives until EndLoadStaging. A
        // second load while staging replaces the first.
        m_pStaged = new CGlobalWorld;
        m_pStaged->TakeOver(loaded);
    }
    else
        TakeOver(loaded);
    return true;
}

// With nothing staged, or without a commit, the running map stays as it is. After a commit the
// staged map's list is empty, so deleting it frees no area in use.
void CGlobalWorld::EndLoadStaging(bool bCommit)
{
    if (bCommit && m_pStaged != nullptr)
        TakeOver(*m_pStaged);
    delete m_pStaged;
    m_pStaged = nullptr;
    m_bStaging = false;
}

void CGlobalWorld::TakeOver(CGlobalWorld& other)
{
    // Empties this list first, so the swap leaves the other map with no areas and its destructor
    // cannot free the ones taken over.
    DeleteAreas();
    m_aAreas.swap(other.m_aAreas);
    // The areas still point to the map they were loaded into, which is about to be destroyed.
    for (CArea* pArea : m_aAreas)
        pArea->m_pMap = this;
    // The area objects themselves changed hands and were not copied, so this pointer stays valid.
    m_pCurrentArea = other.m_pCurrentArea;
    other.m_pCurrentArea = nullptr;
    // The town files and the demo, travel and lair production flags are not taken over; this map
    // keeps its own.
    m_strStartArea = other.m_strStartArea;
    m_bGlobalMission = other.m_bGlobalMission;
    m_nTurnIndex = other.m_nTurnIndex;
}

// One path serves both directions: each call writes its argument or fills it. The order of the
// calls is therefore the layout of the section, and a change to it makes existing saves
// unreadable.
bool CGlobalWorld::SaveLoadInto(CBinaryFile& file, bool bSave)
{
    int32_t nAreas = static_cast<int32_t>(m_aAreas.size());
    // -1 stands for no current area.
    int32_t nCurrent = m_pCurrentArea != nullptr ? m_pCurrentArea->m_nIndex : -1;
    if (!file.SaveLoadMarker("CGlobalWorldStart", bSave) || !file.SaveLoadInt(nAreas, bSave) ||
        !file.SaveLoadInt(nCurrent, bSave))
        return false;
    if (!bSave)
    {
        // A negative number of bytes left skips the size test. Otherwise each area is taken to
        // need at least 8 bytes, so a count of 100 is refused with fewer than 800 left. This comes
        // before any area is made from the count.
        const int64_t nLeft = file.GetRemaining();
        if (nAreas < 0 || nAreas > MAX_SAVED_AREAS || (nLeft >= 0 && nAreas * int64_t(8) > nLeft) ||
            nCurrent < -1 || nCurrent >= std::max<int32_t>(nAreas, static_cast<int32_t>(m_aAreas.size())))
            return false;
        // The save may hold more areas than the running map, for example some added by travel;
        // these start blank and are filled below. If it holds fewer, the surplus areas keep what
        // SaveLoad copied.
        while (static_cast<int32_t>(m_aAreas.size()) < nAreas)
            AddArea(new CArea);
        // Set before the loop, which tells each area whether it is the current one.
        m_pCurrentArea = nCurrent >= 0 ? m_aAreas[static_cast<size_t>(nCurrent)] : nullptr;
    }
    for (int32_t i = 0; i < nAreas; ++i)
    {
        CArea* pArea = m_aAreas[static_cast<size_t>(i)];
        if (!pArea->SaveLoad(file, bSave, pArea == m_pCurrentArea, m_aAreas))
            return false;
    }
    int32_t nTowns = static_cast<int32_t>(m_aTownFiles.size());
    if (!file.SaveLoadInt(nTowns, bSave))
        return false;
    if (!bSave)
    {
        const int64_t nLeft = file.GetRemaining();
        if (nTowns < 0 || nTowns > MAX_SAVED_AREAS || (nLeft >= 0 && nTowns * int64_t(4) > nLeft))
            return false;
    }
    for (int32_t i = 0; i < nTowns; ++i)
    {
        // Read and dropped on load: the town files found at start-up stay.
        std::string strTown = bSave ? m_aTownFiles[static_cast<size_t>(i)] : std::string();
        if (!file.SaveLoadStdString(strTown, bSave))
            return false;
    }
    // Stored as one byte, whatever the size of bool; any value but 0 reads back as true.
    uint8_t bGlobalMission = m_bGlobalMission ? 1 : 0;
    if (!file.SaveLoadStdString(m_strStartArea, bSave) || !file.SaveLoadValue(bGlobalMission, bSave) ||
        !file.SaveLoadInt(m_nTurnIndex, bSave) || !file.SaveLoadMarker("CGlobalWorldEnd", bSave))
        return false;
    m_bGlobalMission = bGlobalMission != 0;
    // A saved start area becomes a path at the next new game.
    return bSave || m_strStartArea.empty() || IsPlainName(m_strStartArea);
}
