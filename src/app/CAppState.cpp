/*
 * Runs one pass of an application state: it advances the clocks, updates, draws and lets the
 * lightmaps take a step. Frame drives the pass and calls AdvanceTime before Update, so the update
 * sees the new times. The updated flag links passes: it is set after Update and cleared only after
 * Render, so a failed drawing is retried without moving time twice. SaveLoad stores the clocks
 * with the ring of recent frame times, and AdoptHistory fits a stored ring to one of another size.
 * The code relies on g_pApp being set before a state is constructed.
 */
#include "app/CAppState.h"

#include "app/AutoLog.h"
#include "app/CApp.h"
#include "app/FrameTime.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CSoundManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/CPerfCounters.h"
#include "landscape/CLandscape.h"
#include "lightmaps/CLightmapProcessor.h"
#include "lightmaps/LightmapsStorage.h"
#include "morphs/BitmapMorphManager.h"
#include "morphs/MorphScheduler.h"
#include "platform/Timer.h"
#include "render/D3DWrapper.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Bounds a frame time to MIN_FRAME_TIME and dLimit, so a stalled frame cannot make the clocks leap
// and a very short one still moves them.
double ClampFrameTime(double dTime, double dLimit)
{
    if (dTime < MIN_FRAME_TIME)
        return MIN_FRAME_TIME;
    if (dTime > dLimit)
        return dLimit;
    return dTime;
}
} // namespace

CAppState::CAppState(bool b3D) : CStateClock(b3D)
{
    // A negative or huge setting would make an impossible ring; keep it within what makes sense.
    m_nHistorySize = std::clamp(g_pApp->m_Settings.GetInt("TimeSmoothing", 5), 0, MAX_HISTORY_SIZE);
    // A size of zero turns smoothing off and allocates no ring, so code that touches
    // m_pTimeHistory has to test the size first.
    if (m_nHistorySize != 0)
        m_pTimeHistory = new double[m_nHistorySize]();
}

CAppState::~CAppState() = default;

void CAppState::Reset() {}

void CAppState::UpdateAudio()
{
    if (g_pApp->m_pDirectShow)
        g_pApp->m_pDirectShow->Update();
    if (CSoundManager* pSound = g_pApp->m_pSoundManager)
    {
        // The listener hears from the game camera; without one it stays far away.
        if (const CCamera* pCamera = g_pApp->m_pCamera)
            pSound->SetListener(pCamera->m_vEye, pCamera->m_mBasis.GetRow(0), pCamera->m_mBasis.GetRow(2));
        else
            pSound->SetListenerAway();
        pSound->Update();
    }
}

void CAppState::RenderPerfCounters()
{
    if (g_pApp->m_pPerfCounters)
    {
        g_pApp->m_pPerfCounters->ComputeFrame();
        g_pApp->m_pPerfCounters->Render();
    }
}

void CAppState::RenderCursorAndConsole()
{
    if (g_pApp->m_pCursor)
    {
        // The cursor is updated just before it is drawn, and the console follows it, so the
        // console's drawing comes last.
        g_pApp->m_pCursor->Update();
        g_pApp->m_pCursor->Render();
    }
    if (g_pApp->m_pConsole)
        g_pApp->m_pConsole->Render();
}

void CAppState::Enter(bool bTemporary, bool)
{
    m_bEntered = 1;
    m_bTemporary = bTemporary ? 1 : 0;
}

void CAppState::Leave(bool bTemporary, bool bSuspended)
{
    // Frame leaves the device's frame open after drawing, so a 3D state that is left for good has
    // to end it here. A temporary or suspended leave keeps it open.
    if (m_b3D && !bTemporary && !bSuspended && g_pApp->m_pD3DWrapper)
        g_pApp->m_pD3DWrapper->EndFrame(true);
    m_bEntered = 0;
    m_bTemporary = 0;
}

void CAppState::Frame()
{
    CPerfSection frameTimer(PERF_FRAME);
    if (m_bResetRequested)
    {
        // The flag is cleared before the call, so a reset requested from within Reset is kept for
        // the next pass.
        m_bResetRequested = 0;
        Reset();
    }
    if (!m_bUpdated)
    {
        AdvanceTime();
        {
            CPerfSection updateTimer(PERF_UPDATE);
            // Only this thread's processor time is summed, so time spent waiting inside Update
            // does not count, unlike in a wall clock measurement.
            const int64_t nCpuBefore = Platform::GetThreadCpuNanoseconds();
            Update();
            m_nUpdateCpuNanoseconds += Platform::GetThreadCpuNanoseconds() - nCpuBefore;
        }
        m_bUpdated = 1;
    }
    if (!m_b3D)
    {
        m_bRendering = 1;
        {
            CPerfSection drawTimer(PERF_DRAW);
            Render();
        }
        m_bRendering = 0;
        m_bUpdated = 0;
        ++m_nFrameCount;
    }
    else
    {
        D3DWrapper* pD3D = g_pApp->m_pD3DWrapper;
        // This ends the frame that the previous pass left open; it must come before BeginFrame
        // opens the next one.
        if (pD3D)
            pD3D->EndFrame(true);
        // A lost device keeps the updated frame: the following passes only retry the drawing.
        if (pD3D && pD3D->BeginFrame())
        {
            m_bRendering = 1;
            {
                CPerfSection drawTimer(PERF_DRAW);
                Render();
            }
            m_bRendering = 0;
            m_bUpdated = 0;
            if (pD3D->m_bInScene)
            {
                CLightmapProcessor* pProcessor = g_LightmapsStorage.GetProcessor();
                if (pProcessor)
                {
                    // The lightmaps belong to the game's world, which only the game state holds.
                    const bool bPush = g_pApp->GetStateKind() != askGAME;
                    if (bPush)
                        g_pApp->PushState(askGAME);
                    AutoLog* pLog = g_pApp->m_pAutoLog;
                    // A limit supplied by the log has to be set before Step to affect it. While
                    // recording, the number of checks is logged only when the step spent its
                    // budget.
                    int32_t nChecks = CLightmapProcessor::NO_CHECK_LIMIT;
                    if (pLog != nullptr && pLog->GetLightmapStepLimit(nChecks))
                        pProcessor->LimitNextStep(nChecks);
                    pProcessor->Step();
                    if (pLog != nullptr && pLog->IsRecording() && pProcessor->WasBudgetSpent())
                        pLog->RecordLightmapStep(pProcessor->GetBudgetChecks());
                    if (bPush)
                        g_pApp->PopState();
                }
            }
            ++m_nFrameCount;
        }
    }
    // Runs on every pass, also when nothing could be drawn, so a cached pick does not outlive the
    // pass it was made in.
    if (g_pApp->m_pCursor)
        g_pApp->m_pCursor->ClearPickCache();
}

// Returns 0 when day time may move to dNewDayTime, else the number of the first part that is not
// ready. Parts that do not exist do not hold it back. The numbers index the names in AdvanceTime,
// so both must change together.
int CAppState::GetDayTimePauseReason(double dNewDayTime) const
{
    CLightmapProcessor* pProcessor = g_LightmapsStorage.GetProcessor();
    if (pProcessor && !pProcessor->IsReady(dNewDayTime))
        return 1;
    const CWorld* pWorld = g_pApp->m_pWorld;
    const CLandscape* pLandscape = pWorld ? pWorld->m_pLandscape : nullptr;
    if (pLandscape && pLandscape->m_pMorphScheduler && !pLandscape->m_pMorphScheduler->IsReady(dNewDayTime))
        return 2;
    if (pLandscape && pLandscape->m_pBitmapMorphManager &&
        !pLandscape->m_pBitmapMorphManager->IsReady(dNewDayTime))
        return 3;
    return 0;
}

void CAppState::AdvanceTime()
{
    const double dLimit = g_pApp->IsNetworkGame() ? MAX_NETWORK_FRAME_TIME : MAX_FRAME_TIME;
    const double dRaw = ClampFrameTime(g_pApp->m_dFrameTime, dLimit);

    if (m_nHistorySize != 0)
    {
        // Until the ring is full only the slots below the index hold frame times. The mean also
        // takes in the current one: three stored times of 0.02 and a new one of 0.04 give 0.10 / 4
        // = 0.025.
        const int32_t n = m_bHistoryFull ? m_nHistorySize : m_nHistoryIndex;
        double dSum = 0.0;
        for (int32_t i = 0; i < n; ++i)
            dSum += m_pTimeHistory[i];
        m_dSmoothFrameTime = ClampFrameTime((dSum + dRaw) / (n + 1), dLimit);
        // The raw time is stored, not the smoothed one; otherwise each mean would feed into the
        // next and a single slow frame would linger.
        m_pTimeHistory[m_nHistoryIndex] = dRaw;
        if (++m_nHistoryIndex == m_nHistorySize)
        {
            m_nHistoryIndex = 0;
            m_bHistoryFull = 1;
        }
    }
    else
        m_dSmoothFrameTime = dRaw;

    // A capture records at a fixed rate: smoothing would smear its frame times.
    if (g_pApp->m_bCapturing)
        m_dSmoothFrameTime = dRaw;

    m_bDayTimePaused = 0;
    // With game speed 2, a smoothed time of 0.02 and day time speed 0.5, game time moves by 0.04
    // and day time by 0.02. Game time goes on even when day time is held below.
    m_dGameFrameTime = m_dGameSpeed * m_dSmoothFrameTime;
    m_dGameTime += m_dGameFrameTime;
    const double dNewDayTime = m_dGameFrameTime * m_dDayTimeSpeed + m_dDayTime;

    // Before the first frame has been drawn, day time advances without asking whether the parts
    // are ready.
    if (m_nFrameCount > 0)
    {
        const int nReason = GetDayTimePauseReason(dNewDayTime);
        if (nReason != 0)
        {
            m_bDayTimePaused = 1;
            if (g_pApp->m_pWorld && g_pApp->m_pWorld->m_bMorphStatistics && g_pApp->m_pD3DWrapper)
            {
                static const char* const s_apReasons[] = {"<unknown>", "LightmapProcessor", "MorphScheduler",
                                                          "BitmapMorphManager"};
                const char* pszReason = nReason >= 1 && nReason <= 3 ? s_apReasons[nReason] : s_apReasons[0];
                g_pApp->m_pD3DWrapper->DrawDebugText(10, 132, 0xFF00FF00u,
                                                     FormatString("Daytime paused by %s", pszReason).c_str());
            }
        }
    }
    // A held step is dropped, not saved up: the next pass starts from the same day time and adds
    // only its own step.
    if (!m_bDayTimePaused)
        m_dDayTime = dNewDayTime;
}

// Refills this state's ring from a stored one of another size, keeping the newest times. A full
// stored ring of 4 with index 1 is read as slots 1, 2, 3, 0; a ring of 3 keeps 2, 3, 0. Two stored
// times put into a ring of 5 leave it partial, with index 2.
void CAppState::AdoptHistory(const double* pStored, int32_t nStoredSize, int32_t nStoredIndex,
                             bool bStoredFull)
{
    // The stored entries oldest first: a full ring starts at its index, a partial one at 0.
    std::vector<double> aOrdered;
    if (bStoredFull)
    {
        for (int32_t i = 0; i < nStoredSize; ++i)
            aOrdered.push_back(pStored[(nStoredIndex + i) % nStoredSize]);
    }
    else
        aOrdered.assign(pStored, pStored + nStoredIndex);

    if (m_nHistorySize == 0)
        return;
    std::fill(m_pTimeHistory, m_pTimeHistory + m_nHistorySize, 0.0);
    const size_t nKeep = std::min(aOrdered.size(), static_cast<size_t>(m_nHistorySize));
    std::copy(aOrdered.end() - static_cast<std::ptrdiff_t>(nKeep), aOrdered.end(), m_pTimeHistory);
    m_bHistoryFull = nKeep == static_cast<size_t>(m_nHistorySize) ? 1 : 0;
    // In a full ring the oldest time now lies in slot 0, which is the one to be overwritten next.
    m_nHistoryIndex = m_bHistoryFull ? 0 : static_cast<int32_t>(nKeep);
}

// Saving and loading share one sequence of fields, so its order is the file format. The ring's
// entries follow its size, index and full flag, and the marker closes the record.
bool CAppState::SaveLoad(CBinaryFile& file, bool bSave)
{
    double dGameSpeed = m_dGameSpeed, dDayTimeSpeed = m_dDayTimeSpeed, dGameFrameTime = m_dGameFrameTime;
    double dGameTime = m_dGameTime, dDayTime = m_dDayTime, dSmooth = m_dSmoothFrameTime;
    int32_t bPaused = m_bDayTimePaused, nFrameCount = m_nFrameCount;
    int32_t nSize = m_nHistorySize, nIndex = m_nHistoryIndex, bFull = m_bHistoryFull;

    // Everything is read into locals first, so a record that fails half-way changes nothing.
    if (!file.SaveLoadValue(dGameSpeed, bSave) || !file.SaveLoadValue(dDayTimeSpeed, bSave) ||
        !file.SaveLoadValue(dGameFrameTime, bSave) || !file.SaveLoadValue(dGameTime, bSave) ||
        !file.SaveLoadValue(dDayTime, bSave) || !file.SaveLoadInt(bPaused, bSave) ||
        !file.SaveLoadInt(nFrameCount, bSave) || !file.SaveLoadValue(dSmooth, bSave) ||
        !file.SaveLoadInt(nSize, bSave) || !file.SaveLoadInt(nIndex, bSave) ||
        !file.SaveLoadInt(bFull, bSave))
        return false;

    if (bSave)
    {
        // The whole ring is written, unused slots included, so the byte count depends on the size
        // alone: 5 entries take 40 bytes.
        if (nSize != 0 && !file.Write(m_pTimeHistory, sizeof(double) * static_cast<size_t>(nSize)))
            return false;
        return file.WriteMarker("AppContext");
    }

    // The ring's size and index come from a file: an index outside the ring would later be
    // written through, and a huge size would ask for memory the file cannot hold.
    if (nSize < 0 || nSize > MAX_HISTORY_SIZE || nIndex < 0 || (nSize > 0 && nIndex >= nSize) ||
        (nSize == 0 && nIndex != 0))
        return false;
    // A negative count of remaining bytes skips this test; the read below can still fail.
    const int64_t nRemaining = file.GetRemaining();
    if (nRemaining >= 0 && static_cast<int64_t>(nSize) * 8 > nRemaining)
        return false;
    std::vector<double> aStored(static_cast<size_t>(nSize));
    if (nSize != 0 && !file.Read(aStored.data(), sizeof(double) * aStored.size()))
        return false;
    // The marker is checked before the first member is assigned, so a record that is out of step
    // leaves the clocks as they were.
    if (!file.CheckMarker("AppContext"))
        return false;

    m_dGameSpeed = dGameSpeed;
    m_dDayTimeSpeed = dDayTimeSpeed;
    m_dGameFrameTime = dGameFrameTime;
    m_dGameTime = dGameTime;
    m_dDayTime = dDayTime;
    m_bDayTimePaused = bPaused;
    m_nFrameCount = nFrameCount;
    m_dSmoothFrameTime = dSmooth;
    // The ring keeps the size set by the constructor, whatever the file says. With equal sizes the
    // slots and the index carry over unchanged; otherwise the times have to be put in order again.
    if (nSize == m_nHistorySize)
    {
        if (nSize != 0)
            std::copy(aStored.begin(), aStored.end(), m_pTimeHistory);
        m_nHistoryIndex = nIndex;
        m_bHistoryFull = bFull ? 1 : 0;
    }
    else
        AdoptHistory(aStored.data(), nSize, nIndex, bFull != 0);
    return true;
}
