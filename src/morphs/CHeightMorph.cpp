#include "morphs/CHeightMorph.h"

#include "core/CBinaryFile.h"
#include "core/Raster.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/CLocalVariance.h"
#include "landscape/TerrainParameters.h"
#include "things/CThing.h"
#include "things/CThingLink.h"
#include "things/SavedRefs.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>

namespace
{
CWorld* GetWorld()
{
    return g_pWorld;
}

// r(f x d): the product rounded to single precision, then to the nearest integer, ties to even.
// A fraction far past 1 (a long-overdue morph, or a damaged save) saturates instead of overflowing.
int32_t RoundPart(float f, int32_t d)
{
    const float v = std::nearbyint(f * static_cast<float>(d));
    if (!(v > -2147483648.0f))
        return v != v ? 0 : INT32_MIN;
    return v < 2147483648.0f ? static_cast<int32_t>(v) : INT32_MAX;
}

int16_t Wrap16(int32_t n)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(n)));
}

// The rectangles a saved morph may name: inside the grid's vertices and not inside out.
bool FitsGrid(const SIntRect& rc)
{
    const SIntRect grid = {0, 0, g_nHeightSide, g_nHeightSide};
    return g_pHeights != nullptr && rc.IsInside(grid);
}
} // namespace

double MorphClockAbsent()
{
    return 0.0;
}

double (*g_pfnMorphClock)() = MorphClockAbsent;

int32_t GetGridVertexCount()
{
    return g_nGridCells + 1;
}

void WorldToGrid(float& fOutX, float& fOutY, float fX, float fY)
{
    fOutX = fX * g_fInvGridScale;
    fOutY = fY * g_fInvGridScale;
}

void GridToWorld(float& fOutX, float& fOutY, int32_t nX, int32_t nY)
{
    fOutX = static_cast<float>(nX) * g_fGridScale;
    fOutY = static_cast<float>(nY) * g_fGridScale;
}

CHeightMorph::CHeightMorph()
    : m_pPrev(nullptr), m_pNext(nullptr), m_rcGrid{1, 1, 0, 0}, m_dEndTime(-1.0), m_dStartTime(-1.0),
      m_fApplied(-1.0f), m_pData(nullptr), m_nPitch(-1), m_pVariance(nullptr), m_rcObstacles{2, 2, -2, -2},
      m_pLink(nullptr), m_nMaxDelta(-1)
{
}

CHeightMorph::~CHeightMorph()
{
    // A morph deleted while it still holds things goes with its world: a parked game let go after
    // a load, a load that failed, an area left. Those things and the lightmaps their shadows
    // belong to go too, while the lightmaps in use may already be another world's, so only the
    // references are dropped; a morph that ends lets go through ReleaseThings instead.
    for (CThing* pThing : m_Things)
        pThing->Release();
    m_Things.clear();
    delete m_pLink;
    std::free(m_pData);
    delete m_pVariance;
}

void CHeightMorph::ApplyDelta(const SIntRect& rcQ, int16_t* pHeights, int32_t nPitch, float fFrom,
                              float fTo) const
{
    const SIntRect rc = rcQ.Intersect(m_rcGrid);
    if (rc.IsEmpty() || fFrom == fTo || m_pData == nullptr)
        return;
    const int32_t nWidth = rc.GetWidth();
    const bool bAdd = fFrom == 0.0f && fTo == 1.0f, bSubtract = fFrom == 1.0f && fTo == 0.0f;
    for (int32_t y = rc.y0; y < rc.y1; ++y)
    {
        const int32_t* pDelta =
            reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(m_pData) +
                                             static_cast<ptrdiff_t>(y - m_rcGrid.y0) * m_nPitch) +
            (rc.x0 - m_rcGrid.x0);
        int16_t* pRow = reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(pHeights) +
                                                   static_cast<ptrdiff_t>(y - rcQ.y0) * nPitch) +
                        (rc.x0 - rcQ.x0);
        for (int32_t x = 0; x < nWidth; ++x)
        {
            const int32_t d = pDelta[x];
            if (bAdd)
                pRow[x] = Wrap16(pRow[x] + static_cast<int16_t>(d));
            else if (bSubtract)
                pRow[x] = Wrap16(pRow[x] - static_cast<int16_t>(d));
            else
                // Only the low 16 bits count: sum wide so that saturated parts cannot overflow.
                pRow[x] = Wrap16(static_cast<int32_t>(static_cast<int64_t>(pRow[x]) + RoundPart(fTo, d) -
                                                      RoundPart(fFrom, d)));
        }
    }
}

void CHeightMorph::MoveTo(float f, bool bRecord)
{
    CWorld* pWorld = GetWorld();
    const CVector3 vMin(static_cast<float>(m_rcGrid.x0 - 1) * g_fGridScale,
                        static_cast<float>(m_rcGrid.y0 - 1) * g_fGridScale, 0.0f);
    const CVector3 vMax(static_cast<float>(m_rcGrid.x1) * g_fGridScale,
                        static_cast<float>(m_rcGrid.y1) * g_fGridScale, 0.0f);
    if (pWorld != nullptr)
        pWorld->CaptureThingsInRect(vMin, vMax);
    int16_t* pHeights = nullptr;
    int32_t nStride = 0;
    g_HeightField.GetCellPointer(m_rcGrid.x0, m_rcGrid.y0, m_rcGrid.x1, m_rcGrid.y1, pHeights, nStride,
                                 bRecord);
    ApplyDelta(m_rcGrid, pHeights, nStride, m_fApplied, f);
    UpdateHeightPyramid(m_rcGrid.x0, m_rcGrid.y0, m_rcGrid.x1, m_rcGrid.y1);
    // The link names who damages the entities on the moving ground, and how.
    SMorphDamage damage;
    if (m_pLink != nullptr)
    {
        damage.m_pAuthor = m_pLink->m_pThing;
        damage.m_nKind = m_pLink->m_nValueA;
        damage.m_fAmount = m_pLink->m_fValue;
        damage.m_fValue = static_cast<float>(m_pLink->m_nValueB);
    }
    if (pWorld != nullptr)
        pWorld->FollowLandscapeMorph(vMin, vMax, m_pLink != nullptr ? &damage : nullptr,
                                     static_cast<float>(m_nMaxDelta) * g_fHeightScale, this);
    m_fApplied = f;
}

void CHeightMorph::Update(double dNow)
{
    const float f = m_dEndTime == m_dStartTime
                        ? 1.0f
                        : static_cast<float>((dNow - m_dStartTime) / (m_dEndTime - m_dStartTime));
    if (f == m_fApplied)
        return;
    MoveTo(f, false);
}

void CHeightMorph::Finish()
{
    MoveTo(1.0f, true);
}

void CHeightMorph::AddThing(CThing* pThing)
{
    if (pThing == nullptr || (pThing->m_dwFlags & tfSHADOW_CASTER) == 0 ||
        std::find(m_Things.begin(), m_Things.end(), pThing) != m_Things.end())
        return;
    pThing->AddMovingRef();
    pThing->AddRef();
    m_Things.push_back(pThing);
}

void CHeightMorph::DropRemovedThings()
{
    if (m_pLink != nullptr)
        m_pLink->ReleaseIfRemoved();
    for (size_t i = 0; i < m_Things.size();)
    {
        CThing* pThing = m_Things[i];
        if (!pThing->IsRemoved())
        {
            ++i;
            continue;
        }
        pThing->ReleaseMovingRef();
        m_Things[i] = m_Things.back();
        m_Things.pop_back();
        pThing->Release();
    }
}

void CHeightMorph::ReleaseThings()
{
    if (m_pLink != nullptr)
        m_pLink->Release();
    std::vector<CThing*> things;
    things.swap(m_Things);
    for (CThing* pThing : things)
    {
        pThing->ReleaseMovingRef();
        pThing->Release();
    }
}

bool CHeightMorph::SaveLoad(CBinaryFile& file, bool bSave)
{
    if (!file.SaveLoadValue(m_rcGrid, bSave) || !file.SaveLoadValue(m_dEndTime, bSave) ||
        !file.SaveLoadValue(m_dStartTime, bSave) || !file.SaveLoadValue(m_fApplied, bSave))
        return false;
    if (!bSave && (!FitsGrid(m_rcGrid) || m_rcGrid.IsEmpty() || !std::isfinite(m_dEndTime) ||
                   !std::isfinite(m_dStartTime) || !std::isfinite(m_fApplied)))
        return false;
    // SaveLoadBitmap checks w x h x 4 against the bytes left before it allocates.
    void* pData = m_pData;
    if (!SaveLoadBitmap(file, bSave, m_rcGrid.GetWidth(), m_rcGrid.GetHeight(), 4, &pData, &m_nPitch))
        return false;
    m_pData = static_cast<int32_t*>(pData);
    if (!bSave && m_pData == nullptr)
        return false;
    if (!bSave)
        m_pVariance = new CLocalVariance;
    if (m_pVariance == nullptr || !m_pVariance->SaveLoad(file, bSave))
        return false;
    if (!file.SaveLoadValue(m_rcObstacles, bSave))
        return false;
    if (!bSave && !m_rcObstacles.IsEmpty() && !FitsGrid(m_rcObstacles))
        return false;
    int32_t nLink = m_pLink != nullptr ? 1 : 0;
    if (!file.SaveLoadInt(nLink, bSave))
        return false;
    if (!bSave && nLink != 0)
    {
        delete m_pLink;
        m_pLink = new CThingLink;
    }
    if (nLink != 0 && !m_pLink->SaveLoad(file, bSave))
        return false;
    if (!file.SaveLoadInt(m_nMaxDelta, bSave) || !file.SaveLoadMarker("CHeightMorph1", bSave))
        return false;
    int32_t nThings = static_cast<int32_t>(m_Things.size());
    if (!file.SaveLoadInt(nThings, bSave))
        return false;
    if (!bSave && (nThings < 0 || (file.GetRemaining() >= 0 && nThings > file.GetRemaining() / 4)))
        return false;
    // Membership only, so that a long damaged list cannot make the load quadratic.
    std::unordered_set<const CThing*> held;
    for (int32_t i = 0; i < nThings; ++i)
    {
        CThing* pThing = bSave ? m_Things[i] : nullptr;
        if (!SaveLoadRefOf(pThing, file, bSave))
            return false;
        if (bSave || pThing == nullptr)
            continue;
        // The things' own records come later in the file and bring their flags and their moving
        // count, which already counts this morph's hold: the set takes the loaded reference only
        // (MorphManager::CheckLoadedThings looks at the records once they are in).
        if (held.insert(pThing).second)
            m_Things.push_back(pThing);
        else
            pThing->Release();
    }
    return file.SaveLoadMarker("CHeightMorph2", bSave);
}
