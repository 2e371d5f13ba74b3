/*
 * Turns building wishes into orders for the build chief and keeps two restraints on them: a limit
 * on Farms and a list of unavailable classes. AddBuildOrder resolves a class name, gives a waiting
 * order the chance to take the place, and otherwise passes a new order to RequestBuilding, which
 * may put a Farm in front of it.
 */
#include "players/CAICommander.h"
#include "players/CAIGeneral.h"
#include "units/UnitClasses.h"
#include "units/UnitGenerals.h"

#include <algorithm>

namespace
{
// A Farm order of the general's own: no place, no heading, asked again wherever it is placed.
SBuildOrder FarmOrder()
{
    SBuildOrder order;
    order.m_nType = ucFARM;
    order.m_nCount = 0;
    order.m_fX = 0.0f;
    order.m_fY = 0.0f;
    order.m_fZ = 0.0f;
    order.m_nFlags = 0;
    order.m_nPriority = cnNONDEFINE;
    return order;
}
} // namespace

bool CAIGeneral::IsBelowLimit(int nUnitClass) const
{
    // Only Farms are limited, and -1 means no limit. With a limit of 5, 4 Farms give true and 5
    // give false; a missing record counts as 0.
    if (nUnitClass != ucFARM || m_nMaxHouses == -1)
        return true;
    const SClassEntities* pFarms = FindClassRecord(ucFARM);
    return (pFarms != nullptr ? pFarms->m_vecEntities.GetSize() : 0) < m_nMaxHouses;
}

void CAIGeneral::SetBuildingUnavailable(int nUnitClass)
{
    // Each class is listed once, so the single erase in SetBuildingAvailable is enough to free it.
    if (std::find(m_aUnavailableBuildings.begin(), m_aUnavailableBuildings.end(), nUnitClass) ==
        m_aUnavailableBuildings.end())
        m_aUnavailableBuildings.push_back(nUnitClass);
}

void CAIGeneral::SetBuildingAvailable(int nUnitClass)
{
    auto it = std::find(m_aUnavailableBuildings.begin(), m_aUnavailableBuildings.end(), nUnitClass);
    if (it != m_aUnavailableBuildings.end())
        m_aUnavailableBuildings.erase(it);
}

bool CAIGeneral::IsBuildingAvailable(int nUnitClass) const
{
    // Free build overrides the list without changing it.
    return UnitGenerals::IsFreeBuild() ||
           std::find(m_aUnavailableBuildings.begin(), m_aUnavailableBuildings.end(), nUnitClass) ==
               m_aUnavailableBuildings.end();
}

void CAIGeneral::SetAllBuildingsAvailable(bool bAvailable)
{
    m_aUnavailableBuildings.clear();
    if (!bAvailable)
        for (int nClass = 0; nClass < ucNONE; ++nClass)
            m_aUnavailableBuildings.push_back(nClass);
}

void CAIGeneral::RequestBuilding(const SBuildOrder& order)
{
    const SClassEntities* pFarms = FindClassRecord(ucFARM);
    // Standing and ordered Farms count together, so repeated requests don't pile up Farms: with a
    // limit of 5, 3 standing and 1 ordered allow another, 3 and 2 do not.
    const int nFarms = pFarms != nullptr ? pFarms->m_vecEntities.GetSize() : 0;
    // People need houses first: a Farm goes ahead of the request while the town is below its
    // limit. Without a limit the general asks for none.
    if (m_nMaxHouses != -1 && nFarms + m_BuildChief.CountOrdersOfClass(ucFARM) < m_nMaxHouses)
        m_BuildChief.AddBuildOrder(FarmOrder());
    m_BuildChief.AddBuildOrder(order);
}

void CAIGeneral::AddBuildOrder(const char* pszClassName, SPoint2D ptPlace, float fHeading)
{
    const int nClass = GetUnitClassByName(pszClassName);
    // An unusable name is dropped silently, before it can reach the chief.
    if (nClass < 0 || nClass >= ucNONE)
        return;
    if (m_BuildChief.FixOrderPlace(nClass, ptPlace, fHeading))
        return;
    SBuildOrder order;
    order.m_nType = nClass;
    order.m_nCount = 1; // has a place
    order.m_fX = ptPlace.x;
    order.m_fY = ptPlace.y;
    // The z field carries the heading, not a height.
    order.m_fZ = fHeading;
    order.m_nFlags = 1; // the place is fixed
    // The priority names the chief the building is meant for; the barracks test relies on those
    // classes being contiguous in the enum.
    switch (nClass)
    {
    case ucLUMBERMILL:
        order.m_nPriority = cnLUMBERCHIEF;
        break;
    case ucSTONEQUARRY:
        order.m_nPriority = cnSTONECHIEF;
        break;
    case ucBLACKSMITH:
        order.m_nPriority = cnIRONCHIEF;
        break;
    default:
        order.m_nPriority =
            nClass >= ucBARRACK_KEEPER && nClass <= ucBARRACK_MOBIL_SHOOTER ? cnDEFENDCHIEF : cnNONDEFINE;
        break;
    }
    RequestBuilding(order);
}
