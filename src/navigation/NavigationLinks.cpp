/*
 * Holds the one shared link table and small lookups that test for null on each call, so a link may
 * be set or cleared between calls.
 */
#include "navigation/NavigationLinks.h"

#include "units/CEntity.h"

// Its links all start null, so before the table is filled the ground reads as flat at 0.
SNavigationLinks g_NavigationLinks;

CVectorMap* GetLandscapeVectorMap()
{
    return g_NavigationLinks.pfnGetLandscapeMap != nullptr ? g_NavigationLinks.pfnGetLandscapeMap() : nullptr;
}

float GetNavGroundHeight(SPoint2D p)
{
    return g_NavigationLinks.pfnGetGroundHeight != nullptr ? g_NavigationLinks.pfnGetGroundHeight(p.x, p.y)
                                                           : 0.0f;
}

int32_t GetNavThingId(const CEntity* pEntity)
{
    return pEntity != nullptr ? static_cast<int32_t>(pEntity->m_dwId) : -1;
}
