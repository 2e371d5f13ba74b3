#include "things/CThingGrid.h"

#include "core/CBinaryFile.h"
#include "things/CScheduleRing.h"
#include "things/CThing.h"
#include "things/CUpdateManager.h"
#include "things/IThingWorld.h"
#include "things/Prefetch.h"
#include "things/SScheduleEntry.h"
#include "things/WorldLinks.h"
#include "things/WorldPools.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <vector>

int32_t g_nThingQueryCount = 0;

namespace
{
constinit TWorldPool<SGridEntry, wpkGRID_ENTRIES> g_GridEntryPool;
CWorldPoolRegistration<SGridEntry, wpkGRID_ENTRIES> s_GridEntryPoolReg(g_GridEntryPool);
constinit TWorldPool<CThingGrid::SHeapRecord, wpkGRID_LIST_NODES> g_GridHeapPool;
CWorldPoolRegistration<CThingGrid::SHeapRecord, wpkGRID_LIST_NODES> s_GridHeapPoolReg(g_GridHeapPool);

constexpr float GRID_UNITS = 1073741824.0f; // 2^30
constexpr float FAR_POINT = 1.0e10f;
// The deepest tree SetDepth makes (a billion cells of 16 units on a side), and the highest next
// sort key a saved grid may hold: a billion keys below the counter's overflow.
constexpr int32_t MAX_GRID_DEPTH = 30;
constexpr int32_t MAX_SAVED_SORT_KEY = 1 << 30;
// The visibility pass: references gathered per batch, and how far ahead of the test the things
// are fetched (twice as far) and their schedule entries (this far).
constexpr int COLLECT_BATCH = 64;
constexpr int COLLECT_AHEAD = 4;
// The same for the things released when the grid is emptied.
constexpr int CLEAR_AHEAD = 2;

// A height in tenths of a unit, rounded outward and kept inside 16 bits: a thing far above or
// below the 16-bit range keeps a range that holds the representable part of it.
inline int16_t HeightToTenths(float fZ, bool bMinimum)
{
    const float fTenths = 10.0f * fZ;
    long nTenths = std::isfinite(fTenths) ? std::lrint(std::clamp(fTenths, -40000.0f, 40000.0f)) : 0;
    if (bMinimum && fZ < 0.0f)
        --nTenths;
    if (!bMinimum && fZ > 0.0f)
        ++nTenths;
    return static_cast<int16_t>(std::clamp<long>(nTenths, -32768, 32767));
}

float SignOf(float f)
{
    return f > 0.0f ? 1.0f : (f < 0.0f ? -1.0f : 0.0f);
}

// The first plane, trying them from nFirst round to nFirst again, that the thing's box lies wholly
// outside of; -1 when the box may lie inside all six. Planes whose bit is set in dwKnownInside
// are taken as passed. Whether any plane cuts the box off does not depend on the order they are
// tried in, so a caller may start at the plane that cut the box off last time.
int FindOutsidePlane(const SPlane aPlanes[6], const CThing& thing, uint32_t dwKnownInside, int nFirst)
{
    const CMatrix3& m = thing.m_mOrientation;
    const CVector3 aAxes[3] = {CVector3(m.m00, m.m01, m.m02) * thing.m_vExtents.x,
                               CVector3(m.m10, m.m11, m.m12) * thing.m_vExtents.y,
                               CVector3(m.m20, m.m21, m.m22) * thing.m_vExtents.z};
    for (int k = 0, i = nFirst; k < 6; ++k, i = i == 5 ? 0 : i + 1)
    {
        if (dwKnownInside & (1u << i))
            continue;
        const CVector3& n = aPlanes[i].m_vNormal;
        // The corner with the smallest value on this plane.
        CVector3 vCorner = thing.m_vPosition;
        for (const CVector3& vAxis : aAxes)
            vCorner += n.Dot(vAxis) < 0.0f ? vAxis : -vAxis;
        if (n.Dot(vCorner) > aPlanes[i].m_fDist)
            return i;
    }
    return -1;
}

// Every thing of the attachment tree below pAgent that the main grid holds, visible.
void AddTreeVisible(CThingGrid* pGrid, CAgent* pAgent)
{
    if (pAgent->HasClassBits(cbTHING))
    {
        CThing* pThing = static_cast<CThing*>(pAgent);
        if (pThing->m_pGridEntry != nullptr && pThing->m_pGridEntry->m_nVisibleIndex < 0)
            pGrid->AddVisible(pThing);
    }
    for (CAgent* pChild : pAgent->m_aChildren)
        AddTreeVisible(pGrid, pChild);
}
} // namespace

CThingGrid::CThingGrid(IThingWorld* pWorld, int32_t nKey)
    : m_pWorld(pWorld), m_nKey(nKey), m_aUnplaced(128, 128), m_nThings(0), m_nReregistered(0),
      m_nSavedUnplaced(0), m_nSavedThings(0), m_aVisible(nKey == GRID_KEY_MAIN ? 1024 : 0, 1024),
      m_aGroundHeap(nKey == GRID_KEY_MAIN ? 256 : 1, 256), m_bCollecting(false), m_bGroundPassDone(false),
      m_nDepth(-1), m_dCollectTime(-1.0), m_nVisibleStamp(0), m_nNextSortKey(1), m_nRendered(0),
      m_aDepthHeap(0, 128)
{
    m_aGroundHeap.Add(nullptr); // element 0 is reserved: the heap counts from 1
}

CThingGrid::~CThingGrid()
{
    // The registrations' references on the things must go, or every thing the grid still holds
    // outlives the world.
    Clear();
}

SGridEntry*& CThingGrid::EntryField(CThing* pThing) const
{
    if (m_nKey == GRID_KEY_MAIN)
        return pThing->m_pGridEntry;
    if (m_nKey == GRID_KEY_MOBILE)
        return pThing->m_pMobileGridEntry;
    return pThing->m_pPlayerGridEntry;
}

SGridEntry* CThingGrid::GetEntry(const CThing* pThing) const
{
    return EntryField(const_cast<CThing*>(pThing));
}

uint32_t& CThingGrid::FlagsWord(CThing* pThing) const
{
    if (m_nKey == GRID_KEY_MAIN)
        return pThing->m_dwFlags;
    if (m_nKey == GRID_KEY_MOBILE)
        return pThing->m_dwMobileGridFlags;
    return pThing->m_dwPlayerGridFlags;
}

SGridEntry* CThingGrid::NewEntry(CThing* pThing)
{
    SGridEntry* pEntry = g_GridEntryPool.Alloc();
    if (pEntry == nullptr)
        return nullptr;
    *pEntry = SGridEntry{};
    pEntry->m_apRefs[0] = CGridTree::AllocRef();
    pEntry->m_pThing = pThing;
    pEntry->m_nVisibleIndex = -1;
    pEntry->SetRayBox(IsMainGrid() ? pThing : nullptr);
    if (pEntry->m_apRefs[0] == nullptr)
    {
        g_GridEntryPool.Free(pEntry);
        return nullptr;
    }
    return pEntry;
}

void CThingGrid::FreeEntry(SGridEntry* pEntry)
{
    for (SGridRef*& pRef : pEntry->m_apRefs)
    {
        CGridTree::FreeRef(pRef);
        pRef = nullptr;
    }
    g_GridEntryPool.Free(pEntry);
}

void CThingGrid::SetDepth()
{
    m_nDepth = m_pWorld != nullptr ? m_pWorld->GetTerrainGridDepth(16.0f) : 0;
    m_nNextSortKey = 1;
}

void CThingGrid::Register(CThing* pThing)
{
    if (pThing == nullptr)
        return;
    SGridEntry*& rpEntry = EntryField(pThing);
    if (rpEntry != nullptr)
        return;
    SGridEntry* pEntry = NewEntry(pThing);
    if (pEntry == nullptr)
        return;
    pThing->AddRef();
    rpEntry = pEntry;
    // Filed in the tree now, whatever an earlier life in the unplaced list left in the flags.
    FlagsWord(pThing) = (FlagsWord(pThing) | tfREGISTERED) & ~tfUNPLACED;
    UpdateEntry(pThing);
    if (IsPlayerGrid())
        pThing->m_nPlayerGridKey = m_nKey;
    if (IsMainGrid() && m_bCollecting)
        CheckVisibility(pThing);
    ++m_nThings;
}

void CThingGrid::UpdateEntry(CThing* pThing)
{
    SGridEntry* pEntry = EntryField(pThing);
    if (pEntry == nullptr)
        return;
    SFiling filing;
    FileEntry(pThing, pEntry, filing);
}

void CThingGrid::ComputeFiling(const CThing* pThing, SFiling& filing) const
{
    const CMatrix3& m = pThing->m_mOrientation;
    const CVector3& e = pThing->m_vExtents;
    const CVector3& p = pThing->m_vPosition;
    const float fHX = std::fabs(m.m00) * e.x + std::fabs(m.m10) * e.y + std::fabs(m.m20) * e.z;
    const float fHY = std::fabs(m.m01) * e.x + std::fabs(m.m11) * e.y + std::fabs(m.m21) * e.z;
    const float fHZ = std::fabs(m.m02) * e.x + std::fabs(m.m12) * e.y + std::fabs(m.m22) * e.z;

    filing.m_nX0 = filing.m_nY0 = filing.m_nX1 = filing.m_nY1 = 0;
    if (m_pWorld != nullptr)
        m_pWorld->TerrainToGrid(p.x - fHX, p.y - fHY, p.x + fHX, p.y + fHY, filing.m_nX0, filing.m_nY0,
                                filing.m_nX1, filing.m_nY1);
    filing.m_nMinZ = HeightToTenths(p.z - fHZ, true);
    filing.m_nMaxZ = HeightToTenths(p.z + fHZ, false);
    filing.m_bKnown = true;
}

void CThingGrid::FileEntry(CThing* pThing, SGridEntry* pEntry, SFiling& filing)
{
    if (IsMainGrid())
        pEntry->SetRayBox(pThing);
    if (!filing.m_bKnown)
        ComputeFiling(pThing, filing);
    const SFiling& f = filing;
    if (m_Tree.RefileInPlace(pEntry, f.m_nX0, f.m_nY0, f.m_nX1, f.m_nY1, m_nDepth, f.m_nMinZ, f.m_nMaxZ))
        return;
    m_Tree.Remove(pEntry);
    pEntry->m_nMinZ = f.m_nMinZ;
    pEntry->m_nMaxZ = f.m_nMaxZ;
    m_Tree.Insert(pEntry, f.m_nX0, f.m_nY0, f.m_nX1, f.m_nY1, m_nDepth);
}

void CThingGrid::Unregister(CThing* pThing)
{
    if (pThing == nullptr)
        return;
    SGridEntry*& rpEntry = EntryField(pThing);
    uint32_t& dwFlags = FlagsWord(pThing);
    SGridEntry* pEntry = rpEntry;
    if (pEntry == nullptr)
    {
        dwFlags &= ~tfREGISTERED;
        return;
    }
    if (dwFlags & tfUNPLACED)
        m_aUnplaced.RemoveValue(pThing);
    m_Tree.Remove(pEntry);
    // The visible list and the ground heap hold plain pointers: a thing must leave them before
    // its registration's reference goes, also while the frame is being drawn.
    if (IsMainGrid() && pEntry->m_nVisibleIndex >= 0)
        RemoveVisible(pThing);
    // The depth-sorted pass holds things already off the visible list.
    if (IsMainGrid())
        DropDepthRecord(pThing);
    dwFlags &= ~tfREGISTERED;
    if (IsPlayerGrid())
        pThing->m_nPlayerGridKey = NO_PLAYER_GRID;
    FreeEntry(pEntry);
    rpEntry = nullptr;
    --m_nThings;
    pThing->Release();
}

void CThingGrid::MoveThing(CThing* pThing, const CVector3* pPosition, const CMatrix3* pOrientation,
                           const CVector3* pExtents)
{
    SFiling filing;
    MoveThing(pThing, pPosition, pOrientation, pExtents, filing);
}

void CThingGrid::MoveThing(CThing* pThing, const CVector3* pPosition, const CMatrix3* pOrientation,
                           const CVector3* pExtents, SFiling& filing)
{
    ++m_nReregistered;
    SGridEntry* pEntry = EntryField(pThing);
    if (pPosition != nullptr)
        pThing->m_vPosition = *pPosition;
    if (pOrientation != nullptr)
        pThing->m_mOrientation = *pOrientation;
    if (pExtents != nullptr)
        pThing->m_vExtents = *pExtents;
    if (pEntry == nullptr)
        return;
    if ((FlagsWord(pThing) & tfUNPLACED) != 0)
    {
        m_Tree.Remove(pEntry);
        return;
    }
    FileEntry(pThing, pEntry, filing);
    if (IsMainGrid() && m_bCollecting)
        CheckVisibility(pThing);
}

void CThingGrid::AddUnplaced(CThing* pThing)
{
    if (pThing == nullptr || EntryField(pThing) != nullptr)
        return;
    SGridEntry* pEntry = NewEntry(pThing);
    if (pEntry == nullptr)
        return;
    if (m_aUnplaced.Add(pThing) < 0)
    {
        FreeEntry(pEntry);
        return;
    }
    pThing->AddRef();
    EntryField(pThing) = pEntry;
    ++m_nThings;
}

void CThingGrid::MakeUnplaced(CThing* pThing)
{
    SGridEntry* pEntry = EntryField(pThing);
    uint32_t& dwFlags = FlagsWord(pThing);
    if (pEntry == nullptr || (dwFlags & tfUNPLACED) != 0 || m_aUnplaced.Add(pThing) < 0)
        return;
    m_Tree.Remove(pEntry);
    if (IsMainGrid() && m_bCollecting)
    {
        pThing->m_vPosition = CVector3(-FAR_POINT * SignOf(m_vViewDir.x), -FAR_POINT * SignOf(m_vViewDir.y),
                                       -FAR_POINT * SignOf(m_vViewDir.z));
        if (pEntry->m_nVisibleIndex < 0)
            AddVisible(pThing);
    }
    dwFlags |= tfUNPLACED;
}

bool CThingGrid::ListFiledThings(CDynArray<CThing*>& aOut) const
{
    // Each filed thing once, at its entry's first slot.
    for (SGridRef* pRef = m_Tree.GetFirst(); pRef != nullptr; pRef = pRef->m_pNext)
        if (pRef == pRef->m_pEntry->m_apRefs[0] && aOut.Add(pRef->m_pEntry->m_pThing) < 0)
            return false;
    return true;
}

bool CThingGrid::CompactEntries()
{
    CDynArray<CThing*> aThings(m_nThings > 0 ? m_nThings : 1, 1024);
    if (!ListFiledThings(aThings))
        return false;
    CDynArray<SGridEntry*> aOld(aThings.GetSize() > 0 ? aThings.GetSize() : 1, 256);
    for (CThing* pThing : aThings)
        aOld.Add(EntryField(pThing));
    const int nEntries = aOld.GetSize();
    CDynArray<SGridEntry*> aNew(nEntries > 0 ? nEntries : 1, 256);
    if (!AllocRecords(g_GridEntryPool, nEntries, aNew))
        return false;
    // From here nothing can fail: the copies take over the references and the things' fields.
    for (int i = 0; i < nEntries; ++i)
    {
        if (i + CLEAR_AHEAD < nEntries)
            Prefetch<THING_BOX_PREFETCH_BYTES>(aOld[i + CLEAR_AHEAD]->m_pThing);
        SGridEntry* pNew = aNew[i];
        *pNew = *aOld[i];
        for (SGridRef* pRef : pNew->m_apRefs)
            if (pRef != nullptr)
                pRef->m_pEntry = pNew;
        EntryField(pNew->m_pThing) = pNew;
    }
    for (SGridEntry* pOld : aOld)
        g_GridEntryPool.Free(pOld);
    return true;
}

void CThingGrid::Clear()
{
    // Entries are gathered first: releasing a thing may delete it, and nothing of the grid may be
    // half taken apart then.
    CDynArray<SGridEntry*> aEntries(m_nThings > 0 ? m_nThings : 1, 256);
    for (SGridRef* pRef = m_Tree.GetFirst(); pRef != nullptr; pRef = pRef->m_pNext)
        if (pRef == pRef->m_pEntry->m_apRefs[0])
            aEntries.Add(pRef->m_pEntry);
    for (CThing* pThing : m_aUnplaced)
        if (SGridEntry* pEntry = EntryField(pThing))
            aEntries.Add(pEntry);
    m_aUnplaced.RemoveAll();
    m_aVisible.RemoveAll();
    DropGroundHeap();
    m_aDepthHeap.RemoveAll();

    CDynArray<CThing*> aThings(aEntries.GetSize() > 0 ? aEntries.GetSize() : 1, 256);
    const int nEntries = aEntries.GetSize();
    for (int i = 0; i < nEntries; ++i)
    {
        // Entries and things lie scattered: each entry, then the thing's flags it leads to, are
        // asked for a few places ahead.
        if (i + 2 * CLEAR_AHEAD < nEntries)
            Prefetch<sizeof(SGridEntry)>(aEntries[i + 2 * CLEAR_AHEAD]);
        if (i + CLEAR_AHEAD < nEntries)
            Prefetch<THING_BOX_PREFETCH_BYTES>(aEntries[i + CLEAR_AHEAD]->m_pThing);
        SGridEntry* pEntry = aEntries[i];
        m_Tree.Remove(pEntry);
        CThing* pThing = pEntry->m_pThing;
        EntryField(pThing) = nullptr;
        FlagsWord(pThing) &= ~(tfREGISTERED | tfUNPLACED);
        if (m_nKey >= 0)
            pThing->m_nPlayerGridKey = NO_PLAYER_GRID;
        FreeEntry(pEntry);
        aThings.Add(pThing);
    }
    m_nThings = 0;
    // Mostly the last references: the things die here, in tree order, which jumps around memory.
    // Their records are asked for a few places ahead, as the scheduler does before updates.
    const int nThings = aThings.GetSize();
    for (int i = 0; i < nThings; ++i)
    {
        if (i + 3 * CLEAR_AHEAD < nThings)
            Prefetch<THING_PREFETCH_BYTES>(aThings[i + 3 * CLEAR_AHEAD]);
        if (i + 2 * CLEAR_AHEAD < nThings)
            aThings[i + 2 * CLEAR_AHEAD]->PrefetchForUpdate(0);
        if (i + CLEAR_AHEAD < nThings)
            aThings[i + CLEAR_AHEAD]->PrefetchForUpdate(1);
        aThings[i]->Release();
    }
}

void CThingGrid::TakeFrustum()
{
    SWorldView view;
    if (m_pWorld == nullptr || !m_pWorld->GetView(view))
    {
        // No camera: planes that nothing is inside.
        for (SPlane& plane : m_aPlanes)
        {
            plane.m_vNormal = CVector3();
            plane.m_fDist = -1.0f;
        }
        m_vViewDir = CVector3(1.0f, 0.0f, 0.0f);
        return;
    }
    std::copy(view.m_aFrustum, view.m_aFrustum + 6, m_aPlanes);
    const float fDistance = std::min(view.m_fFarPlane, view.m_fCameraZoom * view.m_fObjectsFarPlane);
    m_aPlanes[2].Set(view.m_vCameraPos + view.m_vForward * fDistance, view.m_vUp, view.m_vRight, 1);
    m_vViewDir = view.m_vForward;
}

void CThingGrid::BeginFrame()
{
    m_nRendered = 0;
    m_bCollecting = true;
    m_bGroundPassDone = false;
    if (m_pWorld != nullptr)
        m_pWorld->PrepareThingLighting();
    CThing* pCameraThing = g_pWorldLinks != nullptr ? g_pWorldLinks->GetCameraThing() : nullptr;
    if (pCameraThing != nullptr && !pCameraThing->IsRemoved())
        AddTreeVisible(this, pCameraThing->GetRoot());
    TakeFrustum();
}

namespace
{
// While the visibility pass runs, the things it finds newly visible wait here and go to the
// every-tick row afterwards in the order their schedule entries stood: the grid's own order is
// the order things moved in, which a loaded game does not have, and the order of row zero is the
// order they run in.
bool g_bDeferRowZero = false;
std::vector<CThing*> g_aRowZero;
// The schedule order of a newly visible thing, and its place in g_aRowZero for ties. The row, the
// offset in the ring and the index in the slot are packed into one number in that order of
// weight, so that comparing two keys takes two comparisons rather than four.
struct SRowZeroKey
{
    uint64_t m_qwOrder;
    uint32_t m_nPlace;
    bool operator<(const SRowZeroKey& other) const
    {
        return m_qwOrder != other.m_qwOrder ? m_qwOrder < other.m_qwOrder : m_nPlace < other.m_nPlace;
    }
};
// A slot index is an int of at least -1 (a slot that could not grow), stored one higher.
constexpr int ROW_ZERO_INDEX_BITS = 32;
constexpr int ROW_ZERO_OFFSET_BITS = 17;
static_assert(CScheduleRing::MAX_SLOTS < (1 << ROW_ZERO_OFFSET_BITS), "an offset must fit its field");
static_assert(CScheduleRing::ROW_COUNT <= (1 << (64 - ROW_ZERO_INDEX_BITS - ROW_ZERO_OFFSET_BITS)),
              "a row must fit its field");
// Keys of things whose tree is not in the rings come first, as a row of -1 would.
uint64_t PackScheduleOrder(const SScheduleEntry* pEntry, const CScheduleRing& rings)
{
    if (pEntry == nullptr || !pEntry->IsInRing())
        return 0;
    return (static_cast<uint64_t>(pEntry->m_nRow + 1) << (ROW_ZERO_OFFSET_BITS + ROW_ZERO_INDEX_BITS)) |
           (static_cast<uint64_t>(rings.GetOffset(pEntry)) << ROW_ZERO_INDEX_BITS) |
           static_cast<uint64_t>(static_cast<int64_t>(pEntry->m_nIndex) + 1);
}
std::vector<SRowZeroKey> g_aRowZeroKeys;
std::vector<CThing*> g_aRowZeroSorted;
} // namespace

void CThingGrid::CollectVisible()
{
    if (!IsMainGrid())
        return;
    for (CThing* pThing : m_aVisible)
        if (pThing != nullptr)
            RemoveVisible(pThing);
    m_aVisible.RemoveAll();

    TakeFrustum();
    m_dCollectTime = ReadWorldClock().dAppTime;

    const float fScale = m_pWorld != nullptr ? m_pWorld->GetTerrainSize() / GRID_UNITS : 0.0f;
    SPlane aTreePlanes[6];
    for (int i = 0; i < 6; ++i)
    {
        const SPlane& plane = m_aPlanes[i];
        aTreePlanes[i].m_vNormal =
            CVector3(plane.m_vNormal.x * fScale, plane.m_vNormal.y * fScale, plane.m_vNormal.z * 0.1f);
        aTreePlanes[i].m_fDist = plane.m_fDist;
    }
    m_nVisibleStamp = m_Tree.NextStamp();
    g_bDeferRowZero = true;
    g_aRowZero.clear();
    m_Tree.QueryFrustum(aTreePlanes, CollectRun, this);
    g_bDeferRowZero = false;
    if (CUpdateManager* pScheduler = m_pWorld != nullptr ? m_pWorld->GetUpdateManager() : nullptr)
    {
        // Every visible thing comes anew each frame: the keys are taken once per thing rather than
        // once per comparison (each one follows the thing to its root's schedule entry). Sorting
        // by key and then by place in the list gives the order a stable sort by key gives.
        const CScheduleRing& rings = pScheduler->GetRings();
        g_aRowZeroKeys.clear();
        for (size_t i = 0; i < g_aRowZero.size(); ++i)
            g_aRowZeroKeys.push_back({PackScheduleOrder(g_aRowZero[i]->GetRoot()->m_pScheduleEntry, rings),
                                      static_cast<uint32_t>(i)});
        std::sort(g_aRowZeroKeys.begin(), g_aRowZeroKeys.end());
        g_aRowZeroSorted.clear();
        for (const SRowZeroKey& key : g_aRowZeroKeys)
            g_aRowZeroSorted.push_back(g_aRowZero[key.m_nPlace]);
        g_aRowZero.swap(g_aRowZeroSorted);
        for (CThing* pThing : g_aRowZero)
            pScheduler->MoveToRowZero(pThing);
    }
    g_aRowZero.clear();

    const CVector3 vFar(-FAR_POINT * SignOf(m_vViewDir.x), -FAR_POINT * SignOf(m_vViewDir.y),
                        -FAR_POINT * SignOf(m_vViewDir.z));
    for (CThing* pThing : m_aUnplaced)
    {
        pThing->m_vPosition = vFar;
        if (pThing->m_pGridEntry != nullptr && pThing->m_pGridEntry->m_nVisibleIndex < 0)
            AddVisible(pThing);
    }
}

void CThingGrid::CollectRun(const SGridRun& run, void* pUser)
{
    CThingGrid* pGrid = static_cast<CThingGrid*>(pUser);
    const int32_t nStamp = pGrid->m_nVisibleStamp;
    // A run may hold thousands of references whose entries and things lie anywhere in memory. The
    // walk gathers a batch of entries, asking for each as it goes; the tests then ask for the
    // things (and, later, their schedule entries) a few places ahead of the one they look at.
    // Adding a thing to the visible list leaves the tree as it is, so the batch stays valid.
    SGridEntry* apBatch[COLLECT_BATCH];
    SGridRef* pRef = run.m_pFirst;
    while (pRef != nullptr)
    {
        int nCount = 0;
        for (; pRef != nullptr && nCount < COLLECT_BATCH; pRef = run.Next(pRef))
        {
            Prefetch<sizeof(SGridEntry)>(pRef->m_pEntry);
            apBatch[nCount++] = pRef->m_pEntry;
        }
        for (int i = 0; i < nCount; ++i)
        {
            if (i + 2 * COLLECT_AHEAD < nCount)
                Prefetch<THING_BOX_PREFETCH_BYTES>(apBatch[i + 2 * COLLECT_AHEAD]->m_pThing);
            if (i + COLLECT_AHEAD < nCount)
                Prefetch<sizeof(SScheduleEntry)>(apBatch[i + COLLECT_AHEAD]->m_pThing->m_pScheduleEntry);
            SGridEntry* pEntry = apBatch[i];
            if (pEntry->m_nStamp == nStamp)
                continue;
            pEntry->m_nStamp = nStamp;
            if (pEntry->m_nVisibleIndex < 0 &&
                (run.m_bWhole || pGrid->IsBoxInside(pEntry->m_pThing, run.m_dwFlags)))
                pGrid->AddVisible(pEntry->m_pThing);
        }
    }
}

bool CThingGrid::IsBoxInside(const CThing* pThing, uint32_t dwKnownInside) const
{
    return FindOutsidePlane(m_aPlanes, *pThing, dwKnownInside, 0) < 0;
}

void CThingGrid::AddVisible(CThing* pThing)
{
    SGridEntry* pEntry = pThing->m_pGridEntry;
    if (pEntry == nullptr || pEntry->m_nVisibleIndex >= 0)
        return;
    const int nIndex = m_aVisible.Add(pThing);
    if (nIndex < 0)
        return;
    pEntry->m_nVisibleIndex = nIndex;
    if (pThing->m_dwFlags & tfGROUND_HEAP)
        PushHeap(pThing);
    CUpdateManager* pScheduler = m_pWorld != nullptr ? m_pWorld->GetUpdateManager() : nullptr;
    if (g_bDeferRowZero)
        g_aRowZero.push_back(pThing);
    else if (pScheduler != nullptr)
        pScheduler->MoveToRowZero(pThing);
    pThing->m_nLightSlot = -1;

    if (pThing->m_dwFlags & tfLIGHTING_PAUSED)
        return;
    if (pThing->m_dwFlags & tfLIGHTING_PENDING)
    {
        if (m_pWorld != nullptr)
            m_pWorld->UpdateThingLighting(pThing);
        pThing->m_dwFlags &= ~tfLIGHTING_PENDING;
        if (pThing->m_fRelightTimer <= 0.0f)
            pThing->m_fRelightTimer = 1.0f;
        pThing->m_fPrevLight = pThing->m_fLight; // no fade from a level computed long ago
    }
    else if (pThing->m_fRelightTimer <= 0.0f)
    {
        if (m_pWorld != nullptr)
            m_pWorld->UpdateThingLighting(pThing);
        pThing->m_fRelightTimer = 1.0f;
    }
}

void CThingGrid::RemoveVisible(CThing* pThing)
{
    SGridEntry* pEntry = pThing->m_pGridEntry;
    if (pEntry == nullptr || pEntry->m_nVisibleIndex < 0)
        return;
    if (pEntry->m_nVisibleIndex < m_aVisible.GetSize())
        m_aVisible[pEntry->m_nVisibleIndex] = nullptr;
    pEntry->m_nVisibleIndex = -1;
    if (pThing->m_dwFlags & tfGROUND_HEAP)
    {
        const int nIndex = FindHeapRecord(pThing);
        if (nIndex > 0)
            RemoveHeapAt(nIndex);
    }
}

void CThingGrid::CheckVisibility(CThing* pThing)
{
    SGridEntry* pEntry = pThing->m_pGridEntry;
    if (!IsMainGrid() || pEntry == nullptr || (pThing->m_dwFlags & tfUNPLACED) != 0)
        return;
    // A thing outside the view is mostly cut off by the same plane as at its last move.
    const int nOutside = FindOutsidePlane(m_aPlanes, *pThing, 0, pEntry->m_nCullPlane);
    if (nOutside >= 0)
        pEntry->m_nCullPlane = static_cast<int8_t>(nOutside);
    const bool bInside = nOutside < 0;
    if (bInside && pEntry->m_nVisibleIndex < 0)
        AddVisible(pThing);
    else if (!bInside && pEntry->m_nVisibleIndex >= 0)
        RemoveVisible(pThing);
}

void CThingGrid::PushHeap(CThing* pThing)
{
    SHeapRecord* pRecord = g_GridHeapPool.Alloc();
    if (pRecord == nullptr)
        return;
    pRecord->m_pThing = pThing;
    pRecord->m_nIndex = m_aGroundHeap.Add(pRecord);
    if (pRecord->m_nIndex < 0)
    {
        g_GridHeapPool.Free(pRecord);
        return;
    }
    SiftUp(pRecord->m_nIndex);
}

int CThingGrid::FindHeapRecord(const CThing* pThing) const
{
    for (int i = 1; i < m_aGroundHeap.GetSize(); ++i)
        if (m_aGroundHeap[i]->m_pThing == pThing)
            return i;
    return -1;
}

void CThingGrid::RemoveHeapAt(int nIndex)
{
    SHeapRecord* pRecord = m_aGroundHeap[nIndex];
    SHeapRecord* pLast = m_aGroundHeap.RemoveAt(m_aGroundHeap.GetSize() - 1);
    if (pLast != pRecord)
    {
        m_aGroundHeap[nIndex] = pLast;
        pLast->m_nIndex = nIndex;
        SiftUp(nIndex);
        SiftDown(pLast->m_nIndex);
    }
    g_GridHeapPool.Free(pRecord);
}

void CThingGrid::SiftUp(int nIndex)
{
    SHeapRecord** ppHeap = m_aGroundHeap.GetData();
    while (nIndex > 1)
    {
        const int nParent = nIndex / 2;
        if (!(ppHeap[nParent]->m_pThing->m_fSortKey < ppHeap[nIndex]->m_pThing->m_fSortKey))
            break;
        std::swap(ppHeap[nParent], ppHeap[nIndex]);
        ppHeap[nParent]->m_nIndex = nParent;
        ppHeap[nIndex]->m_nIndex = nIndex;
        nIndex = nParent;
    }
}

void CThingGrid::SiftDown(int nIndex)
{
    SHeapRecord** ppHeap = m_aGroundHeap.GetData();
    const int nSize = m_aGroundHeap.GetSize();
    for (;;)
    {
        int nLargest = nIndex;
        for (int nChild = 2 * nIndex; nChild <= 2 * nIndex + 1 && nChild < nSize; ++nChild)
            if (ppHeap[nLargest]->m_pThing->m_fSortKey < ppHeap[nChild]->m_pThing->m_fSortKey)
                nLargest = nChild;
        if (nLargest == nIndex)
            return;
        std::swap(ppHeap[nLargest], ppHeap[nIndex]);
        ppHeap[nLargest]->m_nIndex = nLargest;
        ppHeap[nIndex]->m_nIndex = nIndex;
        nIndex = nLargest;
    }
}

void CThingGrid::DropGroundHeap()
{
    for (int i = 1; i < m_aGroundHeap.GetSize(); ++i)
        g_GridHeapPool.Free(m_aGroundHeap[i]);
    m_aGroundHeap.RemoveAll();
    m_aGroundHeap.Add(nullptr);
}

void CThingGrid::AddToHeap(CThing* pThing)
{
    if (m_bCollecting && pThing->IsVisible() && FindHeapRecord(pThing) < 0)
        PushHeap(pThing);
}

void CThingGrid::RemoveFromHeap(CThing* pThing)
{
    if (!m_bCollecting || !pThing->IsVisible())
        return;
    const int nIndex = FindHeapRecord(pThing);
    if (nIndex > 0)
        RemoveHeapAt(nIndex);
}

void CThingGrid::UpdateHeapPosition(CThing* pThing)
{
    if (!m_bCollecting || (pThing->m_dwFlags & tfGROUND_HEAP) == 0 || !pThing->IsVisible())
        return;
    const int nIndex = FindHeapRecord(pThing);
    if (nIndex <= 0)
        return;
    SHeapRecord* pRecord = m_aGroundHeap[nIndex];
    SiftUp(nIndex);
    SiftDown(pRecord->m_nIndex);
}

float CThingGrid::NextAutoSortKey()
{
    return -0.0001f * static_cast<float>(m_nNextSortKey++);
}

bool CThingGrid::SaveLoad(CBinaryFile& file, bool bSave)
{
    int32_t nUnplaced = m_aUnplaced.GetSize();
    int32_t nThings = m_nThings;
    int32_t nDepth = m_nDepth;
    if (!file.SaveLoadInt(nUnplaced, bSave) || !file.SaveLoadInt(nThings, bSave) ||
        !file.SaveLoadInt(nDepth, bSave))
        return false;
    // The depth is doubled for the debug levels and the key counts up from here: values no grid
    // makes would overflow.
    if (!bSave && (nDepth < -1 || nDepth > MAX_GRID_DEPTH))
        return false;
    m_nDepth = nDepth;
    for (SPlane& plane : m_aPlanes)
        if (!file.SaveLoadValue(plane, bSave))
            return false;
    int32_t nNextSortKey = m_nNextSortKey;
    if (!file.SaveLoadValue(m_dCollectTime, bSave) || !file.SaveLoadInt(nNextSortKey, bSave))
        return false;
    if (!bSave && (nNextSortKey < 1 || nNextSortKey > MAX_SAVED_SORT_KEY))
        return false;
    m_nNextSortKey = nNextSortKey;
    if (!bSave)
    {
        m_nSavedUnplaced = nUnplaced;
        m_nSavedThings = nThings;
    }
    return true;
}

bool CThingGrid::CheckCounters() const
{
    return m_aUnplaced.GetSize() == m_nSavedUnplaced && m_nThings == m_nSavedThings;
}
