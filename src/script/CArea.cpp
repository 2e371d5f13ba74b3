#include "script/CArea.h"

#include "core/AppHost.h"
#include "core/CParamFile.h"
#include "core/PlainName.h"
#include "landscape/CLandscape.h"
#include "sky/CSky.h"
#include "sky/CSkyBody.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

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
} // namespace

CArea::CArea()
    : m_bVisited(false), m_afTownPlace{-1.0f, -1.0f}, m_afSafePlace{-1.0f, -1.0f}, m_afStartPlace{-1.0f,
                                                                                                  -1.0f},
      m_fStartDirection(0.0f), m_aMonsterEntrances(8), m_aPlayerEntrances(8), m_aBoundary(16)
{
}

CArea::~CArea() {}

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
        if (file.IsKey("MaxPlayers") && bHeaderOnly)
            break;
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
        file.GetVector2("SafePlace", m_afSafePlace[0], m_afSafePlace[1]);
        file.GetVector2("TownPlace", m_afTownPlace[0], m_afTownPlace[1]);
        file.GetBool("StartOverTown", m_bStartOverTown);
        CStr strTrack;
        if (file.GetString("Music", strTrack) && IsPlainName(strTrack.GetView()))
            m_aMusic.emplace_back(strTrack.GetView());
        if (file.GetString("Ambience", strTrack) && IsPlainName(strTrack.GetView()))
            m_strAmbience = strTrack.GetView();
    }
    if (!bHeaderOnly && m_aMusic.empty())
        SetDefaultMusic();
    if (pSky != nullptr)
        pSky->SetDefaultStages(!abSkySectionGiven[0], !abSkySectionGiven[1], !abSkySectionGiven[2],
                               !abSkySectionGiven[3], !abSkySectionGiven[4]);
    if (pLandscape != nullptr)
        pLandscape->OnParametersRead();
    if (pSky != nullptr)
        pSky->FinishAreaLoad();
    return true;
}

void CArea::SetDefaultMusic()
{
    m_aMusic.clear();
    m_aMusic.emplace_back("AmbienceHeavy.mp3");
    m_aMusic.emplace_back("Ambience2.mp3");
}
