#include "audio/CSoundEmitterRegistry.h"

#include "audio/AudioServices.h"
#include "audio/CSoundEmitter.h"
#include "audio/CSoundManager.h"
#include "core/CBinaryFile.h"
#include "core/CoreServices.h"
#include "core/Math.h"

#include <algorithm>
#include <cmath>

namespace
{
// A due emitter is triggered up to this much before its time, so one that falls due between two
// frames is not a frame late.
constexpr double DUE_AHEAD = 0.1;
constexpr double TRIGGER_PERIOD = 2.0;
// The finest cell; each level doubles it. 20 levels reach 8,000 km, far beyond any map.
constexpr float FINEST_CELL = CSoundEmitterRegistry::FINEST_CELL;
constexpr int LEVELS = 20;
// Cells are counted from this far off the origin, so every coordinate on a map is non-negative.
constexpr float GRID_ORIGIN = 1.0e7f;
constexpr int32_t MAX_CELL = (1 << 30) - 1;
// A saved count beyond this is not a saved game of ours.
constexpr int32_t MAX_SAVED_EMITTERS = 1 << 24;

double AppNow()
{
    return g_AppClock.dTime;
}

CVector3 AppListener()
{
    if (g_pSoundManager != nullptr)
        return g_pSoundManager->GetListenerPosition();
    return CVector3(-1.0e6f, -1.0e6f, -1.0e6f);
}

int32_t CellIndex(float fCoordinate, int nLevel)
{
    const float fCell = FINEST_CELL * static_cast<float>(1 << nLevel);
    return FloorToIndex((fCoordinate + GRID_ORIGIN) / fCell, 0, MAX_CELL);
}

uint64_t CellKey(int nLevel, int32_t nX, int32_t nY)
{
    return static_cast<uint64_t>(nLevel) << 60 | static_cast<uint64_t>(nX) << 30 | static_cast<uint64_t>(nY);
}

// The level at which a square of the radius covers at most 2 x 2 cells.
int LevelFor(float fRadius)
{
    const float fSide = std::isfinite(fRadius) ? std::max(2.0f * fRadius, 0.0f) : 1.0e30f;
    int nLevel = 0;
    while (nLevel < LEVELS - 1 && FINEST_CELL * static_cast<float>(1 << nLevel) < fSide)
        ++nLevel;
    return nLevel;
}
} // namespace

CSoundEmitterRegistry::CSoundEmitterRegistry()
    : m_nDepth(-1), m_Links{AppNow, AppListener}, m_aHeap(1, SHeapEntry{0.0, 0, nullptr}), m_nSavedCount(0),
      m_nSerial(0), m_nStamp(0), m_bTracking(false)
{
    m_aHeap.reserve(256);
    m_aNear.reserve(256);
    m_aTriggered.reserve(256);
}

CSoundEmitterRegistry::~CSoundEmitterRegistry()
{
    // Each deletion takes the emitter out of the heap: always delete the last one.
    while (m_aHeap.size() > 1)
        delete m_aHeap.back().m_pEmitter;
    // Emitters waiting to go back into the heap (a registry deleted inside its own update).
    std::vector<CSoundEmitter*> aTriggered;
    aTriggered.swap(m_aTriggered);
    for (CSoundEmitter* pEmitter : aTriggered)
    {
        pEmitter->m_pRegistry = nullptr;
        delete pEmitter;
    }
}

double CSoundEmitterRegistry::Now() const
{
    return m_Links.pfnNow != nullptr ? m_Links.pfnNow() : 0.0;
}

CVector3 CSoundEmitterRegistry::GetListener() const
{
    return m_Links.pfnListener != nullptr ? m_Links.pfnListener() : CVector3(-1.0e6f, -1.0e6f, -1.0e6f);
}

void CSoundEmitterRegistry::SetGridDepth(int32_t nDepth)
{
    m_nDepth = nDepth;
}

void CSoundEmitterRegistry::ResetLevel()
{
    m_nDepth = -1;
}

bool CSoundEmitterRegistry::Earlier(const SHeapEntry& a, const SHeapEntry& b)
{
    if (a.m_dTime != b.m_dTime)
        return a.m_dTime < b.m_dTime;
    return a.m_nSerial < b.m_nSerial;
}

void CSoundEmitterRegistry::Place(int nIndex, const SHeapEntry& entry)
{
    m_aHeap[nIndex] = entry;
    entry.m_pEmitter->m_nHeapIndex = nIndex;
}

void CSoundEmitterRegistry::SiftUp(int nIndex)
{
    const SHeapEntry entry = m_aHeap[nIndex];
    while (nIndex > 1 && Earlier(entry, m_aHeap[nIndex / 2]))
    {
        Place(nIndex, m_aHeap[nIndex / 2]);
        nIndex /= 2;
    }
    Place(nIndex, entry);
}

void CSoundEmitterRegistry::SiftDown(int nIndex)
{
    const int nSize = static_cast<int>(m_aHeap.size());
    const SHeapEntry entry = m_aHeap[nIndex];
    for (;;)
    {
        int nChild = nIndex * 2;
        if (nChild >= nSize)
            break;
        if (nChild + 1 < nSize && Earlier(m_aHeap[nChild + 1], m_aHeap[nChild]))
            ++nChild;
        if (!Earlier(m_aHeap[nChild], entry))
            break;
        Place(nIndex, m_aHeap[nChild]);
        nIndex = nChild;
    }
    Place(nIndex, entry);
}

bool CSoundEmitterRegistry::IsInHeap(const CSoundEmitter* pEmitter) const
{
    const int nIndex = pEmitter->m_nHeapIndex;
    return nIndex > 0 && nIndex < static_cast<int>(m_aHeap.size()) && m_aHeap[nIndex].m_pEmitter == pEmitter;
}

void CSoundEmitterRegistry::HeapPush(CSoundEmitter* pEmitter)
{
    m_aHeap.push_back(SHeapEntry{pEmitter->m_dNextTrigger, pEmitter->m_nSerial, pEmitter});
    SiftUp(static_cast<int>(m_aHeap.size()) - 1);
}

void CSoundEmitterRegistry::HeapTake(CSoundEmitter* pEmitter)
{
    if (!IsInHeap(pEmitter))
        return;
    const int nIndex = pEmitter->m_nHeapIndex;
    const SHeapEntry last = m_aHeap.back();
    m_aHeap.pop_back();
    pEmitter->m_nHeapIndex = 0;
    if (last.m_pEmitter == pEmitter)
        return;
    Place(nIndex, last);
    SiftUp(nIndex);
    SiftDown(last.m_pEmitter->m_nHeapIndex);
}

void CSoundEmitterRegistry::Reschedule(CSoundEmitter* pEmitter)
{
    if (!IsInHeap(pEmitter))
        return;
    m_aHeap[pEmitter->m_nHeapIndex].m_dTime = pEmitter->m_dNextTrigger;
    SiftUp(pEmitter->m_nHeapIndex);
    SiftDown(pEmitter->m_nHeapIndex);
}

void CSoundEmitterRegistry::File(CSoundEmitter* pEmitter)
{
    const CVector3& p = pEmitter->m_vPosition;
    const float r = std::isfinite(pEmitter->m_fRadius) ? std::max(pEmitter->m_fRadius, 0.0f) : 0.0f;
    const int nLevel = LevelFor(pEmitter->m_fRadius);
    const int32_t nX0 = CellIndex(p.x - r, nLevel), nX1 = CellIndex(p.x + r, nLevel);
    const int32_t nY0 = CellIndex(p.y - r, nLevel), nY1 = CellIndex(p.y + r, nLevel);
    pEmitter->m_nCells = 0;
    // At its level the square spans at most two cells a side (fewer when clamped at the grid's end).
    for (int32_t nY = nY0; nY <= nY1 && nY <= nY0 + 1; ++nY)
        for (int32_t nX = nX0; nX <= nX1 && nX <= nX0 + 1; ++nX)
        {
            const uint64_t nKey = CellKey(nLevel, nX, nY);
            std::vector<CSoundEmitter*>& aCell = m_Cells[nKey];
            const int n = pEmitter->m_nCells++;
            pEmitter->m_anCells[n] = nKey;
            pEmitter->m_nCellSlots[n] = static_cast<int32_t>(aCell.size());
            aCell.push_back(pEmitter);
        }
}

void CSoundEmitterRegistry::Unfile(CSoundEmitter* pEmitter)
{
    for (int n = 0; n < pEmitter->m_nCells; ++n)
    {
        auto it = m_Cells.find(pEmitter->m_anCells[n]);
        if (it == m_Cells.end())
            continue;
        std::vector<CSoundEmitter*>& aCell = it->second;
        const int32_t nSlot = pEmitter->m_nCellSlots[n];
        // The last of the cell takes the slot; its own record of the slot follows.
        CSoundEmitter* pLast = aCell.back();
        aCell[nSlot] = pLast;
        aCell.pop_back();
        if (pLast != pEmitter)
            for (int k = 0; k < pLast->m_nCells; ++k)
                if (pLast->m_anCells[k] == pEmitter->m_anCells[n])
                    pLast->m_nCellSlots[k] = nSlot;
        if (aCell.empty())
            m_Cells.erase(it);
        pEmitter->m_nCellSlots[n] = -1;
    }
    pEmitter->m_nCells = 0;
}

bool CSoundEmitterRegistry::InReach(const CSoundEmitter* pEmitter) const
{
    const CVector3 vTo = GetListener() - pEmitter->m_vPosition;
    return vTo.LengthSquared() <= pEmitter->m_fRadius * pEmitter->m_fRadius;
}

void CSoundEmitterRegistry::Add(CSoundEmitter* pEmitter, const CVector3& vPosition, float fRadius)
{
    pEmitter->m_vPosition = vPosition;
    pEmitter->m_fRadius = fRadius;
    HeapPush(pEmitter);
    File(pEmitter);
    if (m_bTracking && InReach(pEmitter))
    {
        pEmitter->m_nNearIndex = static_cast<int32_t>(m_aNear.size());
        m_aNear.push_back(pEmitter);
    }
}

void CSoundEmitterRegistry::Remove(CSoundEmitter* pEmitter)
{
    HeapTake(pEmitter);
    Unfile(pEmitter);
    if (m_bTracking && pEmitter->m_nNearIndex >= 0 &&
        pEmitter->m_nNearIndex < static_cast<int32_t>(m_aNear.size()) &&
        m_aNear[pEmitter->m_nNearIndex] == pEmitter)
        m_aNear[pEmitter->m_nNearIndex] = nullptr;
    pEmitter->m_nNearIndex = -1;
    // One waiting to go back into the heap stays out of it.
    auto it = std::find(m_aTriggered.begin(), m_aTriggered.end(), pEmitter);
    if (it != m_aTriggered.end())
        m_aTriggered.erase(it);
}

void CSoundEmitterRegistry::Move(CSoundEmitter* pEmitter, const CVector3& vPosition, float fRadius)
{
    Unfile(pEmitter);
    pEmitter->m_vPosition = vPosition;
    pEmitter->m_fRadius = fRadius;
    File(pEmitter);
    if (!m_bTracking)
        return;
    const bool bListed = pEmitter->m_nNearIndex >= 0;
    const bool bNear = InReach(pEmitter);
    if (!bListed && bNear)
    {
        pEmitter->m_nNearIndex = static_cast<int32_t>(m_aNear.size());
        m_aNear.push_back(pEmitter);
    }
    else if (bListed && !bNear)
    {
        if (pEmitter->m_nNearIndex < static_cast<int32_t>(m_aNear.size()) &&
            m_aNear[pEmitter->m_nNearIndex] == pEmitter)
            m_aNear[pEmitter->m_nNearIndex] = nullptr;
        pEmitter->m_nNearIndex = -1;
    }
}

void CSoundEmitterRegistry::TriggerOne(CSoundEmitter* pEmitter, double dNow)
{
    pEmitter->m_nStamp = m_nStamp;
    if (dNow > pEmitter->m_dCreated)
    {
        const double dStep = std::max(0.0, dNow - pEmitter->m_dLastTrigger);
        pEmitter->m_dLastTrigger = dNow;
        if (!pEmitter->Trigger(static_cast<float>(dStep)))
            return; // the emitter deleted itself and left the registry
        pEmitter->m_dNextTrigger = dNow + TRIGGER_PERIOD;
    }
    m_aTriggered.push_back(pEmitter);
}

void CSoundEmitterRegistry::Update()
{
    const double dNow = Now();
    const CVector3 vListener = GetListener();
    ++m_nStamp;

    // The emitters filed in the cells that hold the listener, one cell per level. An emitter filed
    // in several cells of one level is listed once: they cannot both hold the listener.
    m_aNear.clear();
    for (int nLevel = 0; nLevel < LEVELS; ++nLevel)
    {
        auto it =
            m_Cells.find(CellKey(nLevel, CellIndex(vListener.x, nLevel), CellIndex(vListener.y, nLevel)));
        if (it == m_Cells.end())
            continue;
        for (CSoundEmitter* pEmitter : it->second)
        {
            pEmitter->m_nNearIndex = static_cast<int32_t>(m_aNear.size());
            m_aNear.push_back(pEmitter);
        }
    }

    // Triggers may add, move or delete emitters (the near list follows: a leaving emitter's entry
    // becomes null), so the list is walked by index.
    m_bTracking = true;
    for (size_t i = 0; i < m_aNear.size(); ++i)
    {
        CSoundEmitter* pEmitter = m_aNear[i];
        if (pEmitter == nullptr)
            continue;
        HeapTake(pEmitter);
        pEmitter->m_nNearIndex = -1;
        m_aNear[i] = nullptr;
        // Already triggered in this update (a trigger moved it back into reach): once is enough,
        // and it already waits in the triggered list.
        if (pEmitter->m_nStamp == m_nStamp)
            continue;
        TriggerOne(pEmitter, dNow);
    }
    m_bTracking = false;
    m_aNear.clear();

    while (m_aHeap.size() > 1 && m_aHeap[1].m_dTime < dNow + DUE_AHEAD)
    {
        CSoundEmitter* pEmitter = m_aHeap[1].m_pEmitter;
        HeapTake(pEmitter);
        TriggerOne(pEmitter, dNow);
    }

    for (CSoundEmitter* pEmitter : m_aTriggered)
        HeapPush(pEmitter);
    m_aTriggered.clear();
}

bool CSoundEmitterRegistry::SaveLoad(CBinaryFile& file, bool bSave)
{
    int32_t nCount = GetEmitterCount();
    int32_t nDepth = m_nDepth;
    if (!file.SaveLoadInt(nCount, bSave) || !file.SaveLoadInt(nDepth, bSave))
        return false;
    if (!bSave && (nCount < 0 || nCount > MAX_SAVED_EMITTERS || nDepth < -1 || nDepth > 64))
        return false;
    m_nSavedCount = nCount;
    m_nDepth = nDepth;
    return true;
}
