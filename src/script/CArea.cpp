#include "script/CArea.h"

#include "core/AppHost.h"
#include "core/CBinaryFile.h"
#include "core/CParamFile.h"
#include "core/CStr.h"
#include "core/PlainName.h"
#include "landscape/CLandscape.h"
#include "sky/CSky.h"
#include "sky/CSkyBody.h"
#include "units/CUnitDescriptionManager.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <string_view>

namespace
{
enum EAreaSection
{
    asNONE,
    asLANDSCAPE,
    asSKY,
    asSKY_STAGES,
    asCLOUD_PLANES,
    asSUN_STAGES,
    asMOON_STAGES,
    asSELENA_STAGES,
    asOTHER,
};

// The sky's sections, in the order the sky is told which of them the file left out.
constexpr const char* SKY_SECTION_KEYS[] = {"SkyStages", "CloudsPlanes", "SunStages", "MoonStages",
                                            "SelenaStages"};
constexpr EAreaSection SKY_SECTIONS[] = {asSKY_STAGES, asCLOUD_PLANES, asSUN_STAGES, asMOON_STAGES,
                                         asSELENA_STAGES};
constexpr int SKY_SECTION_COUNT = 5;

// One line of the sky's own sections.
void ReadSkyLine(CSky& sky, EAreaSection eSection, const CParamFile& file)
{
    switch (eSection)
    {
    case asSKY:
        sky.ReadAreaParameters(file);
        break;
    case asSKY_STAGES:
        CSky::ReadStageLine(file, sky.m_aStages);
        break;
    case asCLOUD_PLANES:
        sky.m_Clouds.ReadAreaParameters(file);
        break;
    case asSUN_STAGES:
        CSky::ReadStageLine(file, sky.m_pSun->m_aStages);
        break;
    case asMOON_STAGES:
        CSky::ReadStageLine(file, sky.m_pMoon->m_aStages);
        break;
    case asSELENA_STAGES:
        CSky::ReadStageLine(file, sky.m_pSelena->m_aStages);
        break;
    default:
        break;
    }
}

bool ReadPoint(const CParamFile& file, const char* pszKey, CDynArray<CVector3>& aPoints)
{
    CVector3 v;
    if (!file.GetVector2(pszKey, v.x, v.y))
        return false;
    aPoints.Add(v);
    return true;
}

// A minimap picture path of a saved game: empty, the form the folder scan gives
// ("..\..\Data/Areas/<name>\<name>.tga" or "...BW.tga"), or a plain relative name (no root, no
// "..": a texture name such as "Minimap\<name>.tga", or a path under Data).
bool IsSavedMapPath(const std::string& strPath)
{
    if (strPath.empty())
        return true;
    constexpr std::string_view SCAN_PREFIX = "..\\..\\Data/Areas/";
    if (strPath.compare(0, SCAN_PREFIX.size(), SCAN_PREFIX) == 0)
    {
        const std::string_view rest = std::string_view(strPath).substr(SCAN_PREFIX.size());
        const size_t nSeparator = rest.find('\\');
        if (nSeparator == std::string_view::npos)
            return false;
        const std::string_view folder = rest.substr(0, nSeparator);
        const std::string_view file = rest.substr(nSeparator + 1);
        const std::string strColor = std::string(folder) + ".tga";
        const std::string strBW = std::string(folder) + "BW.tga";
        return IsPlainName(folder) && (file == strColor || file == strBW);
    }
    // Texture names are relative to the data folder's pictures: any plain relative name stays inside.
    return IsPlainRelativeName(strPath);
}

// A count of a saved list: not negative, within the records' bound and the bytes left.
bool SaveLoadCount(CBinaryFile& file, int32_t& nCount, bool bSave, int64_t nRecordBytes)
{
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    if (bSave)
        return true;
    const int64_t nLeft = file.GetRemaining();
    return nCount >= 0 && nCount <= CArea::MAX_SAVED_RECORDS && (nLeft < 0 || nCount * nRecordBytes <= nLeft);
}

bool SaveLoadTypeIndex(CBinaryFile& file, int32_t& nIndex, bool bSave)
{
    if (const CUnitDescriptionManager* pUnits = g_GameTables.m_pUnitDescriptions)
        return pUnits->SaveLoadTypeIndex(file, nIndex, bSave);
    return file.SaveLoadInt(nIndex, bSave) && nIndex >= -1;
}

bool SaveLoadByte(CBinaryFile& file, bool& b, bool bSave)
{
    uint8_t n = b ? 1 : 0;
    if (!file.SaveLoadValue(n, bSave))
        return false;
    b = n != 0;
    return true;
}

} // namespace

CArea::CArea()
    : m_afTownPlace{-1.0f, -1.0f}, m_afSafePlace{-1.0f, -1.0f}, m_afStartPlace{100.0f, 100.0f},
      m_fStartDirection(0.0f), m_bVisited(false), m_aMonsterEntrances(8), m_aPlayerEntrances(8),
      m_aBoundary(16)
{
}

CArea::~CArea() {}

void CArea::SetDefaultMusic()
{
    m_aMusic.clear();
    m_aMusic.emplace_back("AmbienceHeavy.mp3");
    m_aMusic.emplace_back("Ambience2.mp3");
}

void CArea::Link(CArea& a, CArea& b)
{
    if (std::find(a.m_aLinks.begin(), a.m_aLinks.end(), &b) == a.m_aLinks.end())
        a.m_aLinks.push_back(&b);
    if (std::find(b.m_aLinks.begin(), b.m_aLinks.end(), &a) == b.m_aLinks.end())
        b.m_aLinks.push_back(&a);
}

void CArea::ResetForNewGame()
{
    m_bVisited = false;
    m_pTown.reset();
    m_pChosenLair = nullptr;
    m_aLairs.clear();
    m_HumanGroups.RemoveAll();
    m_MonsterGroups.RemoveAll();
    m_aStoredUnits.clear();
    m_aStoredThings.clear();
    m_aScriptEntities.clear();
}

bool CArea::ReadAreaFile(const char* pszName, bool bHeaderOnly)
{
    if (pszName != nullptr)
        m_strName = pszName;
    // The name becomes part of a path: it must stay inside the areas folder.
    if (!IsPlainName(m_strName))
        return false;
    const std::string strBase = "Data/Areas/" + m_strName + "/" + m_strName;
    CParamFile file;
    if (!file.Open((strBase + ".are").c_str(), "AREA PARAMETERS", false))
        return false;
    m_aMonsterEntrances.RemoveAll();
    m_aPlayerEntrances.RemoveAll();
    m_aBoundary.RemoveAll();
    m_aMusic.clear();
    m_strAmbience.clear();

    CWorld* pWorld = !bHeaderOnly ? g_pWorld : nullptr;
    CLandscape* pLandscape = pWorld != nullptr ? pWorld->m_pLandscape : nullptr;
    if (pLandscape != nullptr)
    {
        pLandscape->ResetParameters();
        pWorld->ClearAreaName();
        pLandscape->m_strLandFile = (strBase + ".land").c_str();
        pLandscape->m_strHeightMapFile = (strBase + "-HM.tga").c_str();
        pWorld->m_strSceneryFile = (strBase + ".scen").c_str();
    }

    // The sky takes the area's sections only while the game itself is running.
    CSky* pSky = pWorld != nullptr && pWorld->m_pSky != nullptr && pWorld->m_pSky->m_pSun != nullptr &&
                         GetRunningStateKind() == askGAME
                     ? pWorld->m_pSky
                     : nullptr;
    if (pSky != nullptr)
        pSky->ResetArea();
    bool abSkySectionGiven[SKY_SECTION_COUNT] = {};
    m_bStartOverTown = false;

    EAreaSection eSection = asNONE;
    while (file.NextLine())
    {
        int32_t n = 0;
        file.GetInt("MapRotated", m_nMapRotated);
        file.GetFloat("FarPlane", m_fFarPlane);
        if (file.GetInt("MaxPlayers", n))
        {
            m_nMaxPlayers = static_cast<uint32_t>(n);
            if (bHeaderOnly)
                break;
        }
        int nSkySection = -1;
        for (int i = 0; i < SKY_SECTION_COUNT && nSkySection < 0; ++i)
            if (file.IsKey(SKY_SECTION_KEYS[i]))
                nSkySection = i;
        if (file.IsKey("[LANDSCAPE]"))
            eSection = asLANDSCAPE;
        else if (file.IsKey("[SKY]"))
            eSection = pSky != nullptr ? asSKY : asOTHER;
        else if (nSkySection >= 0)
        {
            eSection = pSky != nullptr ? SKY_SECTIONS[nSkySection] : asOTHER;
            abSkySectionGiven[nSkySection] = true;
        }
        else if (file.IsKey("[SCENERY]"))
            eSection = asOTHER;
        else if (eSection == asLANDSCAPE && pLandscape != nullptr)
            pLandscape->ReadAreaParameters(file);
        else if (pSky != nullptr)
            ReadSkyLine(*pSky, eSection, file);
        ReadPoint(file, "MonsterEntrance", m_aMonsterEntrances);
        ReadPoint(file, "PlayerEntrance", m_aPlayerEntrances);
        ReadPoint(file, "Boundary", m_aBoundary);
        file.GetVector2("StartPlace", m_afStartPlace[0], m_afStartPlace[1]);
        file.GetFloat("StartDirection", m_fStartDirection);
        file.GetFloat("StartTime", m_fStartTime);
        file.GetVector2("SafePlace", m_afSafePlace[0], m_afSafePlace[1]);
        file.GetVector2("TownPlace", m_afTownPlace[0], m_afTownPlace[1]);
        file.GetFloat("MaxCameraAbsoluteHeight", m_fMaxCameraAbsoluteHeight);
        file.GetFloat("MinCameraAbsoluteHeight", m_fMinCameraAbsoluteHeight);
        // Track names become paths under the music folder: plain names only.
        CStr strText;
        if (file.GetString("Music", strText) && IsPlainName(strText.GetView()))
            m_aMusic.emplace_back(strText.GetString());
        if (file.GetString("Ambience", strText) && IsPlainName(strText.GetView()))
            m_strAmbience = strText.GetString();
        file.GetBool("StartOverTown", m_bStartOverTown);
    }
    file.Close();
    if (pSky != nullptr)
        pSky->SetDefaultStages(!abSkySectionGiven[0], !abSkySectionGiven[1], !abSkySectionGiven[2],
                               !abSkySectionGiven[3], !abSkySectionGiven[4]);
    if (pLandscape != nullptr)
        pLandscape->OnParametersRead();
    if (pSky != nullptr)
        pSky->FinishAreaLoad();
    if (m_aMusic.empty())
        SetDefaultMusic();
    return true;
}

bool CArea::SaveLoad(CBinaryFile& file, bool bSave, bool bCurrent, const std::vector<CArea*>& aAreas)
{
    if (!file.SaveLoadMarker("CAreaStart", bSave) || !file.SaveLoadStdString(m_strName, bSave))
        return false;
    if (!bSave)
    {
        // A saved name becomes part of a path.
        if (!m_strName.empty() && !IsPlainName(m_strName))
            return false;
        if (bCurrent && !ReadAreaFile(nullptr, false))
            return false;
    }
    if (!file.SaveLoadStdString(m_strSecondName, bSave) || !file.SaveLoadInt(m_nTownFileIndex, bSave) ||
        !file.SaveLoadStdString(m_strTownType, bSave) || !file.SaveLoadInt(m_nTownLevel, bSave) ||
        !file.SaveLoadValue(m_afTownPlace, bSave) || !SaveLoadByte(file, m_bVisited, bSave) ||
        !file.SaveLoadValue(m_fDefenderPart, bSave) || !file.SaveLoadValue(m_fWalkPart, bSave) ||
        !file.SaveLoadValue(m_dLastUpdateTime, bSave) || !file.SaveLoadInt(m_nCounter, bSave))
        return false;

    int32_t nCount = static_cast<int32_t>(m_aStoredUnits.size());
    if (!SaveLoadCount(file, nCount, bSave, 34))
        return false;
    if (!bSave)
        m_aStoredUnits.assign(static_cast<size_t>(nCount), SStoredUnit());
    for (SStoredUnit& unit : m_aStoredUnits)
        if (!SaveLoadTypeIndex(file, unit.m_nUnitType, bSave) ||
            !file.SaveLoadValue(unit.m_afValues, bSave) || !file.SaveLoadValue(unit.m_afPosition, bSave) ||
            !file.SaveLoadValue(unit.m_bMonster, bSave) || !file.SaveLoadValue(unit.m_nOther, bSave))
            return false;

    nCount = static_cast<int32_t>(m_aStoredThings.size());
    if (!SaveLoadCount(file, nCount, bSave, 16))
        return false;
    if (!bSave)
        m_aStoredThings.assign(static_cast<size_t>(nCount), SStoredThing());
    for (SStoredThing& thing : m_aStoredThings)
        if (!SaveLoadTypeIndex(file, thing.m_nUnitType, bSave) ||
            !file.SaveLoadValue(thing.m_afValues, bSave))
            return false;

    nCount = static_cast<int32_t>(m_aScriptEntities.size());
    if (!SaveLoadCount(file, nCount, bSave, 13))
        return false;
    if (!bSave)
        m_aScriptEntities.assign(static_cast<size_t>(nCount), SAreaEntity());
    for (SAreaEntity& entity : m_aScriptEntities)
        if (!SaveLoadTypeIndex(file, entity.m_nUnitType, bSave) || !file.SaveLoadValue(entity.m_fX, bSave) ||
            !file.SaveLoadValue(entity.m_fY, bSave) || !file.SaveLoadValue(entity.m_bMonster, bSave))
            return false;

    // No effect runs over an area in this game: its place holds "none", and a file that holds more
    // is not one of ours.
    int32_t nEffect = -1;
    if (!file.SaveLoadInt(nEffect, bSave) || nEffect != -1 || !file.SaveLoadInt(m_nChosenLairType, bSave) ||
        !file.SaveLoadInt(m_nChosenPlacement, bSave))
        return false;
    // The lair at the chosen placement, by its place in the lair list.
    int32_t nLairPosition = -1;
    if (bSave)
        for (size_t i = 0; i < m_aLairs.size(); ++i)
            if (m_aLairs[i].get() == m_pChosenLair)
                nLairPosition = static_cast<int32_t>(i);
    if (!file.SaveLoadInt(nLairPosition, bSave))
        return false;
    if (!bSave)
    {
        if (nLairPosition < -1 || nLairPosition >= static_cast<int32_t>(m_aLairs.size()))
            return false;
        m_pChosenLair = nLairPosition >= 0 ? m_aLairs[static_cast<size_t>(nLairPosition)].get() : nullptr;
    }
    if (!file.SaveLoadValue(m_fProductionProgress, bSave))
        return false;
    // Placements: a load adds records until the list holds the count, then loads the first count.
    nCount = static_cast<int32_t>(m_aLairPlacements.size());
    if (!SaveLoadCount(file, nCount, bSave, 32))
        return false;
    while (!bSave && static_cast<int32_t>(m_aLairPlacements.size()) < nCount)
        m_aLairPlacements.push_back(std::make_unique<CNamedThingPlacement>());
    for (int32_t i = 0; i < nCount; ++i)
        if (!m_aLairPlacements[static_cast<size_t>(i)]->SaveLoad(file, bSave))
            return false;
    // The choice must name one of the area's lair types and placements (the types come from the
    // lair file, not from the save).
    if (!bSave &&
        (m_nChosenLairType < -1 || m_nChosenLairType >= static_cast<int32_t>(m_aLairTypes.size()) ||
         m_nChosenPlacement < -1 || m_nChosenPlacement >= static_cast<int32_t>(m_aLairPlacements.size())))
        return false;
    if (!file.SaveLoadInt(m_nRememberedMonsters, bSave) || !file.SaveLoadInt(m_nLairsLost, bSave) ||
        !m_HumanGroups.SaveLoad(file, bSave, aAreas) || !m_MonsterGroups.SaveLoad(file, bSave, aAreas) ||
        !file.SaveLoadValue(m_afInvasionCountdowns, bSave) || !file.SaveLoadValue(m_fInvasionRate, bSave) ||
        !file.SaveLoadInt(m_nSecondCounter, bSave))
        return false;
    nCount = static_cast<int32_t>(m_aDueArrivals.size());
    if (!SaveLoadCount(file, nCount, bSave, 60))
        return false;
    if (!bSave)
        m_aDueArrivals.assign(static_cast<size_t>(nCount), SDueArrival());
    for (SDueArrival& arrival : m_aDueArrivals)
        if (!SaveLoadTypeIndex(file, arrival.m_nUnitType, bSave) ||
            !file.SaveLoadValue(arrival.m_afPosition, bSave) ||
            !file.SaveLoadValue(arrival.m_afOrientation, bSave) ||
            !file.SaveLoadValue(arrival.m_dDueTime, bSave))
            return false;

    if (!file.SaveLoadValue(m_afStartPlace, bSave) || !file.SaveLoadValue(m_fStartDirection, bSave) ||
        !file.SaveLoadValue(m_fStartTime, bSave) || !SaveLoadByte(file, m_bOpen, bSave) ||
        !file.SaveLoadStdString(m_strMapColor, bSave) || !file.SaveLoadStdString(m_strMapBW, bSave))
        return false;
    if (!bSave && (!IsSavedMapPath(m_strMapColor) || !IsSavedMapPath(m_strMapBW)))
        return false;
    return file.SaveLoadInt(m_nMapRotated, bSave) && file.SaveLoadMarker("CAreaEnd", bSave);
}
