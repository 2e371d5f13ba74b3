#include "script/CArea.h"

#include "app/CApp.h"
#include "core/CParamFile.h"
#include "core/PlainName.h"
#include "environment/CSky.h"
#include "landscape/CLandscape.h"
#include "world/CWorld.h"

namespace
{
enum EAreaSection
{
    asNONE,
    asLANDSCAPE,
    asSKY,
    asOTHER,
};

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

    CWorld* pWorld = !bHeaderOnly && g_pApp != nullptr ? g_pApp->m_pWorld : nullptr;
    CLandscape* pLandscape = pWorld != nullptr ? pWorld->m_pLandscape : nullptr;
    if (pLandscape != nullptr)
    {
        pLandscape->ResetParameters();
        pWorld->ClearAreaName();
        pLandscape->m_strLandFile = (strBase + ".land").c_str();
        pLandscape->m_strHeightMapFile = (strBase + "-HM.tga").c_str();
        pWorld->m_strSceneryFile = (strBase + ".scen").c_str();
    }

    EAreaSection eSection = asNONE;
    while (file.NextLine())
    {
        if (file.IsKey("MaxPlayers") && bHeaderOnly)
            break;
        if (file.IsKey("[LANDSCAPE]"))
            eSection = asLANDSCAPE;
        else if (file.IsKey("[SKY]"))
            eSection = asSKY;
        else if (file.IsKey("[SCENERY]") || file.IsKey("SkyStages") || file.IsKey("CloudsPlanes") ||
                 file.IsKey("SunStages") || file.IsKey("MoonStages") || file.IsKey("SelenaStages"))
            eSection = asOTHER;
        else if (eSection == asLANDSCAPE && pLandscape != nullptr)
            pLandscape->ReadAreaParameters(file);
        else if (eSection == asSKY && pWorld != nullptr && pWorld->m_pSky != nullptr)
        {
            bool bUnderground = false;
            if (file.GetBool("Underground", bUnderground))
                pWorld->m_pSky->m_bUnderground = bUnderground;
        }
        ReadPoint(file, "MonsterEntrance", m_aMonsterEntrances);
        ReadPoint(file, "PlayerEntrance", m_aPlayerEntrances);
        ReadPoint(file, "Boundary", m_aBoundary);
        file.GetVector2("StartPlace", m_afStartPlace[0], m_afStartPlace[1]);
        file.GetFloat("StartDirection", m_fStartDirection);
        file.GetVector2("SafePlace", m_afSafePlace[0], m_afSafePlace[1]);
        file.GetVector2("TownPlace", m_afTownPlace[0], m_afTownPlace[1]);
    }
    if (pLandscape != nullptr)
        pLandscape->OnParametersRead();
    return true;
}
