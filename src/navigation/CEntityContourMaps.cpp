/*
 * Builds, places and queries the navigation maps of the surfaces on one entity's model. Build
 * refreshes the rotation, picks a node store, makes one map per contour and then links the maps or
 * queues the owner for linking. UpdatePlacement repeats that work when the owner has moved or
 * turned. The queries walk the maps by index and take heights from the owner's current model, so
 * map and contour numbers must stay in step. A static list joins the live objects, which lets a
 * node store find the maps built on it.
 */
#include "navigation/CEntityContourMaps.h"

#include "navigation/CVectorMap.h"
#include "navigation/ModelContour.h"
#include "navigation/NavigationLinks.h"
#include "render/CModel.h"
#include "units/CEntity.h"

#include <cmath>
#include <new>

// The new object goes to the front of the live list and starts without maps. Copying is deleted in
// the class, so each object enters the list once.
CEntityContourMaps::CEntityContourMaps(CEntity* pOwner) : m_pOwner(pOwner), m_pNextLive(s_pFirstLive)
{
    if (s_pFirstLive != nullptr)
        s_pFirstLive->m_pPrevLive = this;
    s_pFirstLive = this;
}

CEntityContourMaps::~CEntityContourMaps()
{
    // The maps go first, then the object leaves the list. A null previous link means it is the
    // head, so the head pointer itself is moved on.
    Clear();
    (m_pPrevLive != nullptr ? m_pPrevLive->m_pNextLive : s_pFirstLive) = m_pNextLive;
    if (m_pNextLive != nullptr)
        m_pNextLive->m_pPrevLive = m_pPrevLive;
}

void CEntityContourMaps::ReleaseMapsOfStore(const CNodeStore* pStore)
{
    if (pStore == nullptr)
        return;
    // Build passes one store to all the maps of an object, so the first map answers for the rest.
    // Clear leaves the list links alone, so the walk can go on from the cleared object.
    for (CEntityContourMaps* p = s_pFirstLive; p != nullptr; p = p->m_pNextLive)
        if (p->m_nMaps > 0 && &p->m_ppMaps[0]->GetNodeStore() == pStore)
            p->Clear();
}

// Objects without maps are passed over, so this has to run before ReleaseMapsOfStore, after which
// no owner would be found.
void CEntityContourMaps::CollectOwnersOfStore(const CNodeStore* pStore, std::vector<CEntity*>& aOwners)
{
    if (pStore == nullptr)
        return;
    for (CEntityContourMaps* p = s_pFirstLive; p != nullptr; p = p->m_pNextLive)
        if (p->m_nMaps > 0 && &p->m_ppMaps[0]->GetNodeStore() == pStore && p->m_pOwner != nullptr)
            aOwners.push_back(p->m_pOwner);
}

void CEntityContourMaps::Clear()
{
    for (uint32_t i = 0; i < m_nMaps; ++i)
        delete m_ppMaps[i];
    // Pointer and count are reset together, which makes a second Clear harmless and lets Build
    // start from an empty object.
    delete[] m_ppMaps;
    m_ppMaps = nullptr;
    m_nMaps = 0;
}

void CEntityContourMaps::UpdateRotation()
{
    if (m_pOwner == nullptr)
        return;
    const CVector3 vForward = m_pOwner->m_mOrientation.GetRow(0);
    const SPoint2D h = HeadingOf(vForward.x, vForward.y);
    // A unit heading of (0.6, 0.8) gives the rows (0.6, 0.8) and (-0.8, 0.6).
    m_mRotation = SMatrix2{h.x, h.y, -h.y, h.x};
}

// Reads the owner without a null test: callers must first have established that there is one.
SPoint2D CEntityContourMaps::GetOwnerPosition() const
{
    return SPoint2D{m_pOwner->m_vOrigin.x, m_pOwner->m_vOrigin.y};
}

uint32_t CEntityContourMaps::Build(bool bDeferLinks)
{
    // The old maps go before anything can fail, so a return of 0 leaves the object empty.
    Clear();
    const CModel* pModel = m_pOwner != nullptr ? m_pOwner->GetCurrentModel() : nullptr;
    const int nContours = pModel != nullptr ? pModel->GetContourCount() : 0;
    if (nContours <= 0)
        return 0;
    m_ppMaps = new (std::nothrow) CVectorMap* [size_t(nContours)] {};
    if (m_ppMaps == nullptr)
        return 0;
    UpdateRotation();
    // Nodes go to the world's store so that the exits can link into the ground's map, also when
    // that map is built after the surfaces (a saved game's).
    CNodeStore* pStore =
        g_NavigationLinks.pfnGetNodeStore != nullptr ? g_NavigationLinks.pfnGetNodeStore() : nullptr;
    if (pStore == nullptr)
        if (CVectorMap* pLandscape = GetLandscapeVectorMap())
            pStore = &pLandscape->GetNodeStore();
    for (int i = 0; i < nContours; ++i)
    {
        // When memory runs out the loop stops and the maps made so far are kept and linked. The
        // count then differs from the model's contour count, and UpdatePlacement leaves such a set
        // alone.
        auto* pMap = new (std::nothrow) CVectorMap();
        if (pMap == nullptr)
            break;
        pMap->Init(pStore);
        // The map is counted before it is built, so GetContourHeight already accepts index i
        // during the build and Clear will delete the map.
        m_ppMaps[m_nMaps++] = pMap;
        pMap->BuildFromModelContour(this, i, GetOwnerPosition(), m_mRotation);
    }
    // A deferred owner is queued once, however many surfaces it has: the manager links every map
    // of a queued owner, so a second entry would link them twice.
    if (bDeferLinks && g_NavigationLinks.pfnQueueSurfaceLinks != nullptr)
        g_NavigationLinks.pfnQueueSurfaceLinks(m_pOwner);
    else
        for (uint32_t i = 0; i < m_nMaps; ++i)
            m_ppMaps[i]->BuildLinksForLandscape();
    return m_nMaps;
}

void CEntityContourMaps::UpdatePlacement()
{
    const CModel* pModel = m_pOwner != nullptr ? m_pOwner->GetCurrentModel() : nullptr;
    if (m_nMaps == 0 || pModel == nullptr || uint32_t(pModel->GetContourCount()) != m_nMaps)
        return;
    UpdateRotation();
    const SPoint2D vPosition = GetOwnerPosition();
    // All maps share one placement, so the first stands for the others. The comparison is exact:
    // the smallest change of position or rotation causes a rebuild.
    const CVectorMap& first = *m_ppMaps[0];
    const bool bMoved = vPosition.x != first.m_vPosition.x || vPosition.y != first.m_vPosition.y ||
                        m_mRotation.m00 != first.m_mRotation.m00 ||
                        m_mRotation.m01 != first.m_mRotation.m01 ||
                        m_mRotation.m10 != first.m_mRotation.m10 || m_mRotation.m11 != first.m_mRotation.m11;
    if (bMoved)
    {
        // Moving the points from the old placement to the new one rounds them differently from
        // placing them there at once, as a saved game's maps are: a game loaded after a building was
        // turned would search other paths than the one that went on. Built again, they are the same.
        Build(false);
        // Build has deleted the map that the reference above names, and has already placed and
        // linked the new ones.
        return;
    }
    for (uint32_t i = 0; i < m_nMaps; ++i)
        m_ppMaps[i]->SetPlacement(vPosition, m_mRotation);
}

bool CEntityContourMaps::ReadContour(int32_t n, SModelContour& out) const
{
    const CModel* pModel = m_pOwner != nullptr ? m_pOwner->GetCurrentModel() : nullptr;
    if (pModel == nullptr)
    {
        out = SModelContour();
        return false;
    }
    return ReadModelContour(*pModel, n, out);
}

float CEntityContourMaps::GetContourHeight(uint32_t i, SPoint2D p, bool* pOnSurface, CVector3* pNormal) const
{
    // Cleared first, so that the early return reports off the surface. The normal is left
    // unwritten on that path.
    if (pOnSurface != nullptr)
        *pOnSurface = false;
    CModel* pModel = m_pOwner != nullptr ? m_pOwner->GetCurrentModel() : nullptr;
    if (i >= m_nMaps || pModel == nullptr)
        return 0.0f;
    return pModel->GetContourHeight(pModel->FindContourRecord(int(i)), p.x, p.y, pNormal, pOnSurface);
}

int32_t CEntityContourMaps::FindContourUnder(const CEntity* pEntity) const
{
    if (m_nMaps == 0 || pEntity == nullptr)
        return -1;
    const CModel* pModel = pEntity->GetCurrentModel();
    const float fBaseOffset = pModel != nullptr ? pModel->GetBaseOffset() : 0.0f;
    const CVector3 vUp = pEntity->m_mOrientation.GetRow(2);
    // The foot point shifts sideways as the entity tilts: with a base offset of 2 and an up axis
    // whose x is 0.1, it lies 0.2 from the origin in x.
    const SPoint2D vFoot{pEntity->m_vOrigin.x + fBaseOffset * vUp.x,
                         pEntity->m_vOrigin.y + fBaseOffset * vUp.y};
    // A top below the origin is not used as the limit; one unit above the origin takes its place,
    // so origin 5 with top 0 gives 6.
    const float fCeiling =
        pEntity->m_fTopZ < pEntity->m_vOrigin.z ? pEntity->m_vOrigin.z + 1.0f : pEntity->m_fTopZ;
    float fBest = -1e20f;
    int32_t nBest = -1;
    for (uint32_t i = 0; i < m_nMaps; ++i)
    {
        const SPolyline& contour = m_ppMaps[i]->m_Contour;
        if (contour.m_dwCount == 0 ||
            PointInPolygon(vFoot, contour.m_pPoints, static_cast<int>(contour.m_dwCount)) == ppOUTSIDE)
            continue;
        bool bOnSurface = false;
        const float fHeight = GetContourHeight(i, vFoot, &bOnSurface, nullptr);
        // With a ceiling of 12 and surfaces at 3, 9 and 12, the one at 9 wins, since the ceiling
        // itself is excluded. At equal heights the lower index stays.
        if (bOnSurface && fHeight > fBest && fHeight < fCeiling)
        {
            fBest = fHeight;
            nBest = static_cast<int32_t>(i);
        }
    }
    return nBest;
}

int32_t CEntityContourMaps::FindMapAt(float fRadius, SPoint2D p) const
{
    for (uint32_t i = 0; i < m_nMaps; ++i)
        if (m_ppMaps[i]->IsPlaceFree(fRadius, p, nullptr, false))
            return static_cast<int32_t>(i);
    return -1;
}

bool CEntityContourMaps::IsPolygonInExit(const CEntity* pEntity, const SRect2D& rc, const SPoint2D* pPoints,
                                         uint32_t dwCount) const
{
    if (pEntity == nullptr)
        return false;
    for (uint32_t i = 0; i < m_nMaps; ++i)
        if (m_ppMaps[i]->IsPolygonInExit(pEntity, rc, pPoints, dwCount))
            return true;
    return false;
}

bool CEntityContourMaps::IsEntityInExit(const CEntity* pEntity, SPoint2D p) const
{
    if (pEntity == nullptr)
        return false;
    for (uint32_t i = 0; i < m_nMaps; ++i)
        if (m_ppMaps[i]->IsEntityInExit(pEntity, p))
            return true;
    return false;
}

uint32_t CEntityContourMaps::GetBorderSegmentCount(uint32_t i) const
{
    return i < m_nMaps ? m_ppMaps[i]->m_dwBorderSegments : 0;
}

const SPoint2D* CEntityContourMaps::GetBorderSegment(uint32_t i, uint32_t j, uint32_t* pCount) const
{
    // The map index is tested before the map is read. On a null return the caller's count is left
    // as it was.
    if (i >= m_nMaps || pCount == nullptr || j >= m_ppMaps[i]->m_dwBorderSegments)
        return nullptr;
    *pCount = 2;
    return m_ppMaps[i]->GetBorderSegment(j);
}

CHandicap* CEntityContourMaps::GetHandicapSlot(uint32_t i, uint32_t dwSlot) const
{
    return i < m_nMaps ? m_ppMaps[i]->GetHandicapSlot(dwSlot) : nullptr;
}

int32_t CEntityContourMaps::GetFirstHandicapIndex(uint32_t i) const
{
    return GetNextHandicapIndex(i, -1);
}

int32_t CEntityContourMaps::GetNextHandicapIndex(uint32_t i, int32_t nAfter) const
{
    // A map that is not there has no shapes: -1, so that a walk over it ends at once.
    if (i >= m_nMaps)
        return -1;
    const CPagedPool<CHandicap>& pool = m_ppMaps[i]->m_HandicapPool;
    // A negative index starts the walk from the beginning, which is how GetFirstHandicapIndex gets
    // its answer. The pool's end mark is turned back into -1.
    const uint32_t dwNext =
        pool.Next(nAfter < 0 ? CPagedPool<CHandicap>::NONE : static_cast<uint32_t>(nAfter));
    return dwNext == CPagedPool<CHandicap>::NONE ? -1 : static_cast<int32_t>(dwNext);
}

void CEntityContourMaps::DrawDebug(float fDrawClass)
{
    for (uint32_t i = 0; i < m_nMaps; ++i)
        m_ppMaps[i]->DrawDebug(fDrawClass);
}
