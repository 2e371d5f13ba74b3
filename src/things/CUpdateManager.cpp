#include "things/CUpdateManager.h"

#include "core/CBinaryFile.h"
#include "things/AgentPrefetch.h"
#include "things/CAgent.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "things/Prefetch.h"
#include "things/WorldLinks.h"
#include "things/WorldPools.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>

namespace
{
constinit TWorldPool<SScheduleEntry, wpkSCHEDULE_ENTRIES> g_ScheduleEntryPool;
CWorldPoolRegistration<SScheduleEntry, wpkSCHEDULE_ENTRIES>
    s_ScheduleEntryPoolRegistration(g_ScheduleEntryPool);

constexpr int RAN_STEP = 128;
constexpr int PARKED_STEP = 32;

// trunc of a quotient taken in single precision, kept inside int range.
int TruncatedSteps(double dTime, float fStep)
{
    float fSteps = static_cast<float>(dTime / static_cast<double>(fStep));
    if (!(fSteps > 0.0f))
        return 0;
    return fSteps < 1e9f ? static_cast<int>(fSteps) : 1000000000;
}
} // namespace

CUpdateManager::CUpdateManager()
    : m_nSavedEntryCount(0), m_nCarry(0), m_pCurrentEntry(nullptr), m_aRan(RAN_STEP, RAN_STEP),
      m_pUpdating(nullptr), m_bDeleteRequested(false), m_aParked(PARKED_STEP, PARKED_STEP), m_aWalk(64),
      m_nAgents(0), m_nEntities(0), m_nAIObjects(0), m_nMissiles(0), m_nFires(0), m_nShadows(0),
      m_nBitmapMorphs(0), m_nColorMorphs(0), m_nLightMorphs(0), m_nGridTests(0), m_nUpdated(0),
      m_dAppTime(-1.0), m_dGameTime(-1.0), m_fStep(0.0f)
{
    m_aRan.Add(nullptr); // position 0 is reserved: -0 could not mark a ran entry
    SetStep(DEFAULT_STEP);
}

CUpdateManager::~CUpdateManager()
{
    // The world calls ReleaseAll before it deletes the scheduler; whatever is left goes now.
    ReleaseEntries();
}

bool CUpdateManager::SetStep(float fStep)
{
    CDynArray<SScheduleEntry*> aEntries(256);
    m_Rings.TakeAll(aEntries);
    bool bBuilt = m_Rings.Build(fStep);
    if (bBuilt)
        m_fStep = fStep;
    else if (!m_Rings.Build(m_fStep))
        m_Rings.Build(DEFAULT_STEP);
    for (SScheduleEntry* pEntry : aEntries)
        m_Rings.Insert(pEntry, 0);
    return bBuilt;
}

void CUpdateManager::CountKinds(uint32_t dwBits, int nDelta)
{
    m_nAgents += nDelta;
    if (dwBits & cbENTITY)
        m_nEntities += nDelta;
    if ((dwBits & (cbENTITY | cbMISSILE)) == (cbENTITY | cbMISSILE))
        m_nMissiles += nDelta;
    if (dwBits & cbFIRE)
        m_nFires += nDelta;
    if (dwBits & cbENTITY_SHADOW)
        m_nShadows += nDelta;
    if (dwBits & cbBITMAP_MORPH)
    {
        m_nBitmapMorphs += nDelta;
        if (dwBits & cbCOLOR_MORPH)
            m_nColorMorphs += nDelta;
        if (dwBits & cbLIGHT_MORPH)
            m_nLightMorphs += nDelta;
    }
    if (dwBits & cbGRID_TEST)
        m_nGridTests += nDelta;
}

int CUpdateManager::ClampRow(int nRow)
{
    return std::clamp(nRow, 0, CScheduleRing::ROW_COUNT - 1);
}

SScheduleEntry* CUpdateManager::NewEntry(CAgent* pAgent)
{
    SScheduleEntry* pEntry = g_ScheduleEntryPool.Alloc();
    if (pEntry == nullptr)
        return nullptr;
    pEntry->m_nRow = SScheduleEntry::ROW_RUNNING;
    pEntry->m_nSlot = 0;
    pEntry->m_nIndex = 0;
    pEntry->m_nMinRow = SScheduleEntry::NO_ROW;
    pEntry->m_pAgent = pAgent;
    pAgent->AddRef();
    pAgent->m_pScheduleEntry = pEntry;
    return pEntry;
}

void CUpdateManager::FreeEntry(SScheduleEntry* pEntry)
{
    g_ScheduleEntryPool.Free(pEntry);
}

bool CUpdateManager::RelayEntries(const CDynArray<CThing*>& aAgents)
{
    CDynArray<SScheduleEntry*> aOld(aAgents.GetSize() > 0 ? aAgents.GetSize() : 1, 256);
    for (CThing* pAgent : aAgents)
    {
        SScheduleEntry* pEntry = pAgent->m_pScheduleEntry;
        if (pEntry != nullptr && pEntry->IsInRing() && aOld.Add(pEntry) < 0)
            return false;
    }
    CDynArray<SScheduleEntry*> aNew(aOld.GetSize() > 0 ? aOld.GetSize() : 1, 256);
    if (!AllocRecords(g_ScheduleEntryPool, aOld.GetSize(), aNew))
        return false;
    for (int i = 0; i < aOld.GetSize(); ++i)
    {
        SScheduleEntry* pOld = aOld[i];
        SScheduleEntry* pNew = aNew[i];
        *pNew = *pOld;
        m_Rings.Replace(pOld, pNew);
        pNew->m_pAgent->m_pScheduleEntry = pNew;
        g_ScheduleEntryPool.Free(pOld);
    }
    return true;
}

void CUpdateManager::Add(CAgent* pAgent)
{
    if (pAgent == nullptr || pAgent->m_pScheduleEntry != nullptr)
        return;
    SScheduleEntry* pEntry = NewEntry(pAgent);
    if (pEntry == nullptr)
        return;
    m_Rings.Insert(pEntry, ClampRow(pAgent->GetUpdatePeriod()));
    CountKinds(pAgent->m_dwClassBits, 1);
}

void CUpdateManager::Unlink(SScheduleEntry* pEntry)
{
    if (pEntry->IsInRing())
        m_Rings.Take(pEntry);
    else if (pEntry->IsRunning())
    {
        if (m_pCurrentEntry == pEntry)
            m_pCurrentEntry = nullptr;
    }
    else
    {
        int nPosition = -pEntry->m_nRow;
        if (nPosition > 0 && nPosition < m_aRan.GetSize() && m_aRan[nPosition] == pEntry)
            m_aRan[nPosition] = nullptr;
    }
}

void CUpdateManager::AppendRan(SScheduleEntry* pEntry)
{
    int nPosition = m_aRan.Add(pEntry);
    pEntry->m_nRow = nPosition > 0 ? -nPosition : SScheduleEntry::ROW_RUNNING;
}

void CUpdateManager::MakeCurrent(SScheduleEntry* pEntry)
{
    pEntry->m_nRow = SScheduleEntry::ROW_RUNNING;
    m_pCurrentEntry = pEntry;
}

void CUpdateManager::Remove(CAgent* pAgent)
{
    SScheduleEntry* pEntry = pAgent->m_pScheduleEntry;
    if (pEntry == nullptr)
    {
        // Never scheduled: nothing of the scheduler's to drop, but an object nobody holds would
        // otherwise never be deleted.
        if (pAgent->GetRefCount() == 0)
            delete pAgent;
        return;
    }
    CountKinds(pAgent->m_dwClassBits, -1);
    Unlink(pEntry);
    FreeEntry(pEntry);
    pAgent->m_pScheduleEntry = nullptr;
    if (pAgent->GetRefCount() <= 1)
    {
        pAgent->m_nRefCount = 0;
        delete pAgent;
        return;
    }
    if (m_aParked.Add({pAgent, m_dGameTime}) < 0)
        pAgent->Release(); // the heap is exhausted: the other holders delete it
}

void CUpdateManager::OnAttach(CAgent* pChild)
{
    SScheduleEntry* pChildEntry = pChild->m_pScheduleEntry;
    if (pChildEntry == nullptr)
        return;
    SScheduleEntry* pRootEntry = pChild->GetRoot()->m_pScheduleEntry;
    if (pRootEntry != nullptr && pRootEntry != pChildEntry)
    {
        pRootEntry->m_nMinRow = std::min(pRootEntry->m_nMinRow, pChildEntry->m_nMinRow);
        if (pRootEntry->IsInRing())
        {
            if (pChildEntry->IsInRanList())
            {
                // The child ran in this tick: the tree must not wait a whole period now.
                if (pRootEntry->m_nRow != 0)
                {
                    m_Rings.Take(pRootEntry);
                    m_Rings.Insert(pRootEntry, 0);
                }
            }
            else if (pChildEntry->IsInRing())
            {
                // The tree runs at whichever of the two would have run first.
                int nChildOffset = m_Rings.GetOffset(pChildEntry);
                if (nChildOffset < m_Rings.GetOffset(pRootEntry))
                {
                    int nRow = pRootEntry->m_nRow;
                    m_Rings.Take(pRootEntry);
                    m_Rings.InsertAt(pRootEntry, nRow, nChildOffset);
                }
            }
            else
            {
                // The child is running: the tree takes over the run.
                m_Rings.Take(pRootEntry);
                MakeCurrent(pRootEntry);
            }
        }
        else if (pRootEntry->IsInRanList())
        {
            if (pChildEntry->IsInRing())
            {
                Unlink(pRootEntry);
                m_Rings.Insert(pRootEntry, 0);
            }
            else if (pChildEntry->IsRunning())
            {
                Unlink(pRootEntry);
                MakeCurrent(pRootEntry);
            }
        }
    }
    // The root's entry covers the child from now on. The child list holds the child, so
    // dropping the entry's reference cannot delete it.
    Unlink(pChildEntry);
    pChild->m_pScheduleEntry = nullptr;
    FreeEntry(pChildEntry);
    pChild->Release();
}

void CUpdateManager::OnDetach(CAgent* pOldParent, CAgent* pAgent)
{
    if (pAgent->m_pScheduleEntry != nullptr)
        return;
    SScheduleEntry* pRootEntry = pOldParent != nullptr ? pOldParent->GetRoot()->m_pScheduleEntry : nullptr;
    if (pRootEntry == nullptr)
        return; // the tree was not scheduled: neither is the part that leaves it
    SScheduleEntry* pEntry = NewEntry(pAgent);
    if (pEntry == nullptr)
        return;
    pEntry->m_nMinRow = pRootEntry->m_nMinRow;
    if (pRootEntry->IsInRing())
        m_Rings.InsertAt(pEntry, pRootEntry->m_nRow, m_Rings.GetOffset(pRootEntry));
    else if (pRootEntry->IsInRanList())
        AppendRan(pEntry);
    else
        m_Rings.Insert(pEntry, 0);
}

void CUpdateManager::MoveToRowZero(CAgent* pAgent)
{
    SScheduleEntry* pEntry = pAgent != nullptr ? pAgent->GetRoot()->m_pScheduleEntry : nullptr;
    if (pEntry != nullptr && pEntry->IsInRing() && pEntry->m_nRow != 0)
    {
        m_Rings.Take(pEntry);
        m_Rings.Insert(pEntry, 0);
    }
}

CAgent* CUpdateManager::FindDueAgent(CAgent* pRoot)
{
    // Breadth first from the root. The root alone, the common case (and every search ends with a
    // root that has run), needs no list.
    if (pRoot->m_dLastAppTime < m_dAppTime)
        return pRoot;
    if (pRoot->m_aChildren.GetSize() == 0)
        return nullptr;
    m_aWalk.RemoveAll();
    for (CAgent* pChild : pRoot->m_aChildren)
        m_aWalk.Add(pChild);
    for (int i = 0; i < m_aWalk.GetSize(); ++i)
    {
        CAgent* pAgent = m_aWalk[i];
        if (pAgent->m_dLastAppTime < m_dAppTime)
            return pAgent;
        for (CAgent* pChild : pAgent->m_aChildren)
            m_aWalk.Add(pChild);
    }
    return nullptr;
}

void CUpdateManager::RunDue()
{
    while (m_pCurrentEntry != nullptr)
    {
        // The walk starts again from the root after every update, so agents attached during the
        // run are updated in the same run.
        CAgent* pAgent = FindDueAgent(m_pCurrentEntry->m_pAgent);
        if (pAgent == nullptr)
        {
            AppendRan(m_pCurrentEntry);
            m_pCurrentEntry = nullptr;
            return;
        }
        m_pUpdating = pAgent;
        pAgent->AddRef();
        pAgent->Update(static_cast<float>(m_dGameTime - pAgent->m_dLastGameTime),
                       static_cast<float>(m_dAppTime - pAgent->m_dLastAppTime));
        ++m_nUpdated;
        if (m_bDeleteRequested)
        {
            m_pUpdating = nullptr;
            pAgent->Destroy();
            m_bDeleteRequested = false;
        }
        else
        {
            pAgent->m_dLastGameTime = m_dGameTime;
            pAgent->m_dLastAppTime = m_dAppTime;
            if (m_pCurrentEntry != nullptr)
                m_pCurrentEntry->m_nMinRow = std::min(m_pCurrentEntry->m_nMinRow, pAgent->GetUpdatePeriod());
            m_pUpdating = nullptr;
        }
        pAgent->Release();
    }
}

void CUpdateManager::RunWindow(int nWindow)
{
    m_Rings.BeginIteration(nWindow);
    while (SScheduleEntry* pEntry = m_Rings.Next())
    {
        // The entries of a slot come in the order the visibility pass filed them, scattered in
        // memory: the records of the entries a few turns ahead are fetched while this one runs,
        // each step one pointer deeper than the one before it, the entry itself first. Fetching
        // changes nothing, so the slot is read once for all the looks ahead (the calls between
        // them could not tell the compiler so).
        const CDynArray<SScheduleEntry*>* pSlot = m_Rings.GetWalkedSlot();
        const int nLeft = pSlot != nullptr ? pSlot->GetSize() : 0;
        SScheduleEntry* const* ppSlot = pSlot != nullptr ? pSlot->GetData() : nullptr;
        constexpr int ENTRY_REACH = AGENT_PREFETCH_REACH + AGENT_PREFETCH_TURNS;
        if (ENTRY_REACH < nLeft)
            Prefetch<sizeof(SScheduleEntry)>(ppSlot[nLeft - 1 - ENTRY_REACH]);
        PrefetchAgentsAhead([nLeft, ppSlot](int k) -> const CAgent*
                            { return k < nLeft ? ppSlot[nLeft - 1 - k]->m_pAgent : nullptr; });
        MakeCurrent(pEntry);
        RunDue();
    }
}

void CUpdateManager::PutBackRan()
{
    for (int i = 1; i < m_aRan.GetSize(); ++i)
    {
        SScheduleEntry* pEntry = m_aRan[i];
        if (pEntry == nullptr)
            continue;
        int nRow = pEntry->m_nMinRow;
        if (nRow == SScheduleEntry::NO_ROW)
            nRow = pEntry->m_pAgent->GetUpdatePeriod(); // nothing of its tree ran
        pEntry->m_nMinRow = SScheduleEntry::NO_ROW;
        m_Rings.Insert(pEntry, ClampRow(nRow));
    }
    m_aRan.SetCapacity(std::max(m_aRan.GetCapacity(), RAN_STEP));
    m_aRan.RemoveAll();
    m_aRan.Add(nullptr);
}

void CUpdateManager::ReleaseParked()
{
    for (int i = m_aParked.GetSize() - 1; i >= 0; --i)
    {
        CAgent* pAgent = m_aParked[i].m_pAgent;
        if (pAgent->GetRefCount() != 1)
            continue;
        int nLast = m_aParked.GetSize() - 1;
        m_aParked[i] = m_aParked[nLast];
        m_aParked.RemoveAt(nLast);
        pAgent->Release();
    }
}

void CUpdateManager::Tick()
{
    SWorldClock clock = ReadWorldClock();
    m_nUpdated = 0;
    m_dAppTime = clock.dAppTime;
    m_dGameTime = clock.dGameTime;

    // The thing the camera follows runs before everything else, so the camera sees it where it
    // is drawn.
    if (g_pWorldLinks != nullptr)
    {
        CThing* pBound = g_pWorldLinks->GetCameraThing();
        if (pBound != nullptr && !pBound->IsRemoved())
        {
            pBound->AddRef();
            SScheduleEntry* pEntry = pBound->GetRoot()->m_pScheduleEntry;
            if (pEntry != nullptr && pEntry->IsInRing())
            {
                m_Rings.Take(pEntry);
                MakeCurrent(pEntry);
                RunDue();
            }
            pBound->Release();
        }
    }

    if (g_pWorldLinks != nullptr)
        g_pWorldLinks->UpdateCamera();
    if (CThingGrid* pGrid = GetWorldMainGrid())
        pGrid->CollectVisible();

    m_Rings.Balance(m_nCarry);

    double dFrame = clock.dGameFrameTime > 0.0 ? clock.dGameFrameTime : 0.0;
    double dSpeed = clock.dGameSpeed > 0.0 ? clock.dGameSpeed : 0.0;
    int n = TruncatedSteps(dSpeed * 0.1 + dFrame + 0.0001, m_fStep);
    RunWindow(n + 1);

    int m = TruncatedSteps(dFrame, m_fStep);
    m = std::min(m, n);
    m_nCarry = n - m;
    m_Rings.Advance(m + 1);

    PutBackRan();
    ReleaseParked();
}

void CUpdateManager::ReleaseAll()
{
    if (g_pWorldLinks != nullptr)
        g_pWorldLinks->ReleaseWorldHolders();
    ReleaseEntries();
}

void CUpdateManager::ReleaseEntries()
{
    // Entries of a tick that did not finish (none outside Tick) go back first, so every entry is
    // in the rings below.
    if (m_pCurrentEntry != nullptr)
    {
        AppendRan(m_pCurrentEntry);
        m_pCurrentEntry = nullptr;
    }
    m_Rings.EndIteration();
    PutBackRan();

    CDynArray<SScheduleEntry*> aEntries(256);
    m_Rings.TakeAll(aEntries);
    m_Rings.Build(m_fStep);
    for (SScheduleEntry* pEntry : aEntries)
    {
        CAgent* pAgent = pEntry->m_pAgent;
        pAgent->m_pScheduleEntry = nullptr;
        FreeEntry(pEntry);
        pAgent->FreeReferences();
        pAgent->Release(); // the entry's reference
    }
    // A parked agent lets go of what it holds too: one read from a saved game may hold others (or
    // itself) in a loop that only this breaks, and nothing else reaches it once the world goes.
    CDynArray<SParked> aParked(std::move(m_aParked));
    m_aParked = CDynArray<SParked>(PARKED_STEP, PARKED_STEP);
    for (const SParked& parked : aParked)
    {
        parked.m_pAgent->FreeReferences();
        parked.m_pAgent->Release();
    }

    m_nAgents = m_nEntities = m_nAIObjects = m_nMissiles = m_nFires = m_nShadows = 0;
    m_nBitmapMorphs = m_nColorMorphs = m_nLightMorphs = m_nGridTests = 0;
}

void CUpdateManager::GetAllAgents(CDynArray<CAgent*>& aOut) const
{
    // Each row from its current slot on: the order depends only on where the entries stand
    // relative to the ring's turn, as the saved slots do, so a loaded world lists its agents in
    // the order the saved one did.
    for (int nRow = 0; nRow < CScheduleRing::ROW_COUNT; ++nRow)
        for (int nOffset = 0; nOffset < m_Rings.GetSlotCount(nRow); ++nOffset)
            for (SScheduleEntry* pEntry :
                 m_Rings.GetSlot(nRow, (m_Rings.GetCurrent(nRow) + nOffset) % m_Rings.GetSlotCount(nRow)))
            {
                int nFirst = aOut.GetSize();
                aOut.Add(pEntry->m_pAgent);
                for (int i = nFirst; i < aOut.GetSize(); ++i)
                    for (CAgent* pChild : aOut[i]->m_aChildren)
                        aOut.Add(pChild);
            }
    for (const SParked& parked : m_aParked)
        aOut.Add(parked.m_pAgent);
}

bool CUpdateManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    int32_t nEntries = bSave ? m_Rings.CountAll() : 0;
    if (!file.SaveLoadInt(nEntries, bSave))
        return false;
    if (!bSave)
    {
        if (nEntries < 0)
            return false;
        m_nSavedEntryCount = nEntries;
    }

    int32_t nParked = m_aParked.GetSize();
    if (!file.SaveLoadInt(nParked, bSave))
        return false;
    if (!bSave)
    {
        // Each record takes 12 bytes: a count the rest of the stream cannot hold is damage.
        int64_t nRemaining = file.GetRemaining();
        if (nParked < 0 || (nRemaining >= 0 && static_cast<int64_t>(nParked) * 12 > nRemaining))
            return false;
    }
    if (g_pWorldLinks == nullptr && nParked > 0)
        return false;
    for (int i = 0; i < nParked; ++i)
    {
        if (bSave)
        {
            CRefCounted* pObject = m_aParked[i].m_pAgent;
            if (!g_pWorldLinks->SaveLoadRef(pObject, file, true) ||
                !file.SaveLoadValue(m_aParked[i].m_dGameTime, true))
                return false;
            continue;
        }
        CRefCounted* pObject = nullptr;
        SParked parked = {nullptr, 0.0};
        if (!g_pWorldLinks->SaveLoadRef(pObject, file, false))
            return false;
        parked.m_pAgent = dynamic_cast<CAgent*>(pObject);
        if (parked.m_pAgent == nullptr || !file.SaveLoadValue(parked.m_dGameTime, false) ||
            m_aParked.Add(parked) < 0)
        {
            ReleaseRef(pObject);
            return false;
        }
    }

    int32_t* apCounters[] = {&m_nAgents,      &m_nEntities,  &m_nAIObjects,    &m_nMissiles,
                             &m_nFires,       &m_nShadows,   &m_nBitmapMorphs, &m_nColorMorphs,
                             &m_nLightMorphs, &m_nGridTests, &m_nUpdated};
    for (int32_t* pCounter : apCounters)
        if (!file.SaveLoadInt(*pCounter, bSave))
            return false;
    if (!file.SaveLoadInt(m_nCarry, bSave))
        return false;
    if (!bSave && m_nCarry < 0)
        m_nCarry = 0;
    return true;
}

void CUpdateManager::PutBack(SScheduleEntry* pEntry, int nRow, int nSlot)
{
    nRow = ClampRow(nRow);
    nSlot = std::clamp(nSlot, 0, m_Rings.GetSlotCount(nRow) - 1);
    m_Rings.InsertAt(pEntry, nRow, nSlot);
}

bool CUpdateManager::CheckCount() const
{
    return m_Rings.CountAll() == m_nSavedEntryCount;
}
