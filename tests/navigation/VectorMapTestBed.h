#pragma once

#include "navigation/CVectorMap.h"
#include "navigation/NavigationLinks.h"

#include <map>
#include <vector>

// The corners of an axis-aligned square, counter-clockwise from its lower-left corner.
inline std::vector<SPoint2D> Square(float fLeft, float fBottom, float fSide)
{
    return {{fLeft, fBottom},
            {fLeft + fSide, fBottom},
            {fLeft + fSide, fBottom + fSide},
            {fLeft, fBottom + fSide}};
}

// The navigation links of one test: installed on construction, the previous ones put back after.
// The landscape map, the ground height and the entities' surface maps come from the bed's fields,
// so a test shapes the world the maps see without a world.
class CVectorMapTestBed
{
public:
    CVectorMapTestBed()
    {
        m_SavedLinks = g_NavigationLinks;
        m_pSavedCurrent = s_pCurrent;
        s_pCurrent = this;
        g_NavigationLinks = SNavigationLinks{};
        g_NavigationLinks.pfnGetLandscapeMap = [] { return s_pCurrent->m_pLandscape; };
        g_NavigationLinks.pfnGetGroundHeight = [](float, float) { return s_pCurrent->m_fGround; };
        g_NavigationLinks.pfnGetSurfaceMaps = [](int32_t nId, CVectorMap* const*& ppMaps) -> int32_t
        {
            auto it = s_pCurrent->m_Surfaces.find(nId);
            if (it == s_pCurrent->m_Surfaces.end() || it->second.empty())
                return 0;
            ppMaps = it->second.data();
            return static_cast<int32_t>(it->second.size());
        };
        g_NavigationLinks.pfnGetFootprintRect = [](int32_t nId, SRect2D& rc)
        {
            auto it = s_pCurrent->m_Footprints.find(nId);
            if (it == s_pCurrent->m_Footprints.end())
                return false;
            rc = it->second;
            return true;
        };
    }
    ~CVectorMapTestBed()
    {
        g_NavigationLinks = m_SavedLinks;
        s_pCurrent = m_pSavedCurrent;
    }
    CVectorMapTestBed(const CVectorMapTestBed&) = delete;
    CVectorMapTestBed& operator=(const CVectorMapTestBed&) = delete;

    // A landscape-like map on the bed's store: n x n cells over the square of the side from the
    // origin, registered as the world's landscape map.
    CVectorMap& MakeLandscape(float fSide, uint32_t dwCells, SPoint2D vOrigin = {0.0f, 0.0f})
    {
        m_Landscape.Init(&m_Store);
        m_Landscape.SetGrid(vOrigin, fSide, dwCells);
        m_pLandscape = &m_Landscape;
        return m_Landscape;
    }

    // A registered handicap of each kind, with an owner.
    static CHandicap* AddPolygon(CVectorMap& map, std::vector<SPoint2D> aPoints, int32_t nOwner = -1)
    {
        CHandicap* pHandicap = map.NewHandicap();
        pHandicap->SetPolygon(aPoints.data(), static_cast<uint32_t>(aPoints.size()));
        pHandicap->m_nOwnerId = nOwner;
        map.RegisterHandicapInCells(*pHandicap);
        return pHandicap;
    }
    static CHandicap* AddRect(CVectorMap& map, SRect2D rc, int32_t nOwner = -1)
    {
        CHandicap* pHandicap = map.NewHandicap();
        pHandicap->SetRect(rc);
        pHandicap->m_nOwnerId = nOwner;
        map.RegisterHandicapInCells(*pHandicap);
        return pHandicap;
    }
    static CHandicap* AddCircle(CVectorMap& map, SPoint2D vCentre, float fRadius, int32_t nOwner = -1)
    {
        CHandicap* pHandicap = map.NewHandicap();
        pHandicap->SetCircle(vCentre, fRadius);
        pHandicap->m_nOwnerId = nOwner;
        map.RegisterHandicapInCells(*pHandicap);
        return pHandicap;
    }

    CNodeStore m_Store;
    CVectorMap m_Landscape;
    CVectorMap* m_pLandscape = nullptr;
    float m_fGround = 0.0f;
    std::map<int32_t, std::vector<CVectorMap*>> m_Surfaces;
    std::map<int32_t, SRect2D> m_Footprints;

private:
    SNavigationLinks m_SavedLinks;
    CVectorMapTestBed* m_pSavedCurrent = nullptr;
    static inline CVectorMapTestBed* s_pCurrent = nullptr;
};
