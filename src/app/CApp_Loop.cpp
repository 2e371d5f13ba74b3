// The message and frame loop, the frame timer and the work queued for the frame boundary.

#include "app/AutoLog.h"
#include "app/CApp.h"
#include "app/CGameState.h"
#include "app/FrameTime.h"
#include "control/CInput.h"
#include "core/LocalizedText.h"
#include "core/Math.h"
#include "core/Random.h"
#include "hud/COverhead.h"
#include "lightmaps/LightmapsStorage.h"
#include "platform/TextCodePage.h"
#include "platform/Timer.h"
#include "platform/Window.h"
#include "render/D3DWrapper.h"
#include "script/CGlobalWorld.h"
#include "world/CWorld.h"

void CApp::InitTimer()
{
    // Without the high-resolution counter the millisecond clock serves (its readings wrap).
    m_bUseQPC = !m_Settings.GetBool("Debug/DisableQPF", false);
    if (m_bUseQPC)
    {
        m_nCounterFrequency =
            m_pfnCounterFrequency ? m_pfnCounterFrequency() : Platform::GetCounterFrequency();
        if (m_nCounterFrequency <= 0)
            m_bUseQPC = false;
        else
            m_nLastCounter = m_pfnReadCounter ? m_pfnReadCounter() : Platform::GetCounter();
    }
    if (!m_bUseQPC)
        m_nLastMilliseconds = m_pfnReadMilliseconds ? m_pfnReadMilliseconds() : Platform::GetMilliseconds();
}

void CApp::MeasureFrameTime()
{
    int64_t nCounter = 0;
    uint32_t nMilliseconds = 0;
    if (m_bUseQPC)
        nCounter = m_pfnReadCounter ? m_pfnReadCounter() : Platform::GetCounter();
    else
        nMilliseconds = m_pfnReadMilliseconds ? m_pfnReadMilliseconds() : Platform::GetMilliseconds();

    // The first frame has nothing to measure against and keeps 1/30 s.
    if (!m_bHoldFrameTime)
    {
        if (m_bUseQPC)
            m_dFrameTime =
                static_cast<double>(nCounter - m_nLastCounter) / static_cast<double>(m_nCounterFrequency);
        else
            m_dFrameTime =
                static_cast<double>(static_cast<uint32_t>(nMilliseconds - m_nLastMilliseconds)) * 0.001;
    }
    m_dRawFrameTime = m_dFrameTime;
    if (m_dFrameTime <= 0.0)
        m_dFrameTime = MIN_FRAME_TIME;
    if (m_bUseQPC)
        m_nLastCounter = nCounter;
    else
        m_nLastMilliseconds = nMilliseconds;
    m_bHoldFrameTime = false;

    if (m_pAutoLog && m_pAutoLog->IsPlayingBack())
        m_dFrameTime = m_pAutoLog->GetRecordedFrameTime();
    if (m_bCapturing)
        PaceCapture();

    m_dTime += m_dFrameTime;
    m_dRawTime += m_dRawFrameTime;
}

double CApp::GetTimeSinceFrameStart() const
{
    if (m_bUseQPC)
    {
        const int64_t nCounter = m_pfnReadCounter ? m_pfnReadCounter() : Platform::GetCounter();
        return static_cast<double>(nCounter - m_nLastCounter) / static_cast<double>(m_nCounterFrequency);
    }
    const uint32_t nMilliseconds =
        m_pfnReadMilliseconds ? m_pfnReadMilliseconds() : Platform::GetMilliseconds();
    return static_cast<double>(static_cast<uint32_t>(nMilliseconds - m_nLastMilliseconds)) * 0.001;
}

bool CApp::RunOnePass()
{
    if (m_pAutoLog && m_pAutoLog->IsPlayingBack())
    {
        m_bReplayingMessages = true;
        uint32_t nMessage = 0, nWParam = 0;
        int32_t nLParam = 0;
        while (m_pAutoLog->GetNextMessage(nMessage, nWParam, nLParam))
            WindowProc(nMessage, nWParam, nLParam);
        m_bReplayingMessages = false;
    }

    Platform::SWindowMessage msg = {};
    bool bTaken = false;
    bool bQuit = false;
    if (m_bActive)
    {
        bTaken = m_pWindow->PeekMessage(msg);
        bQuit = bTaken && msg.m_nMessage == Platform::WM_QUIT;
    }
    else
    {
        // A minimized program waits here and runs no frames. The quit message counts as no
        // message: one more frame runs before the loop ends.
        bTaken = m_pWindow->GetMessage(msg);
        bQuit = !bTaken;
    }

    if (bTaken)
    {
        if (bQuit)
            m_nQuitCode = static_cast<int>(msg.m_nWParam);
        else
            WindowProc(msg.m_nMessage, msg.m_nWParam, msg.m_nLParam);
    }
    else
    {
        if (bQuit)
            m_nQuitCode = static_cast<int>(msg.m_nWParam);
        RunFrame();
    }

    if (m_bCloseRequested)
    {
        m_bCloseRequested = false;
        WindowProc(Platform::WM_CLOSE, 0, 0);
    }
    return !bQuit;
}

int64_t CApp::OnCharMessage(uint32_t nMessage, uint32_t nWParam, int32_t nLParam)
{
    // Real typing does not reach the game while a recording plays, as with key presses.
    if (m_pAutoLog && m_pAutoLog->IsPlayingBack() && !m_bReplayingMessages)
        return 0;
    if (m_pAutoLog && m_pAutoLog->IsRecording())
        m_pAutoLog->RecordMessage(nMessage, nWParam, nLParam);
    if (m_pInput)
        m_pInput->OnWindowsChar(nWParam);
    return 0;
}

void CApp::RunFrame()
{
    // While the device is lost the updated frame is kept: no switch, no measurement, no update.
    if (!m_pState || !m_pState->m_bUpdated)
    {
        if (m_pRequestedState != m_pState)
        {
            if (m_pState)
                m_pState->Leave(false, false);
            m_pState = m_pRequestedState;
            if (m_pState)
                m_pState->Enter(false, false);
        }
        MeasureFrameTime();
    }
    if (m_pState)
        m_pState->Frame();

    if (m_pState && m_pState->m_bUpdated)
        return;

    if (m_pAutoLog)
    {
        if (m_pAutoLog->IsRecording())
            m_pAutoLog->WriteFrame();
        else if (m_pAutoLog->IsPlayingBack())
        {
            m_pAutoLog->CheckSeed();
            m_pAutoLog->ReadFrame();
        }
    }
    DoQueuedWork();

    ++m_nFramesCompleted;
    if (m_nFrameLimit > 0 && m_nFramesCompleted >= m_nFrameLimit)
        m_bCloseRequested = true;
}

void CApp::DoQueuedWork()
{
    if (m_nQuickSaveCountdown != 0)
    {
        if (m_bSavePictureReady && m_pOverhead)
            m_pOverhead->ShowQuickSaveText(true, true);
        if (--m_nQuickSaveCountdown == 0)
            Quicksave();
    }

    // A save or load asked for from the menus waits until the game state they asked for has been
    // entered: the game's strategic map and camera are only in place there.
    if (!m_strPendingSaveFile.IsEmpty() && (!m_bWaitForSavePicture || m_bSavePictureReady) &&
        m_pRequestedState == m_pState)
    {
        // A load draws one number first, as the recorder expects of every run.
        if (!m_bPendingIsSave)
            NextRandom();
        const bool bSave = m_bPendingIsSave != 0;
        if (SaveLoadGame(m_strPendingSaveFile.GetString(), bSave) && m_pOverhead)
            m_pOverhead->ShowQuickSaveText(bSave, false);
        m_strPendingSaveFile.Empty();
        // The save or load took its time inside this frame: the next frame does not see it pass, or
        // a fade under way (a script's black screen) would be cut short by it.
        HoldFrameTime();
    }

    if (m_bQuickLoadRequested)
    {
        if (!IsNetworkGame() && m_strPendingSaveFile.IsEmpty())
        {
            const std::string strName =
                Platform::WideToNarrow(GetLocalizedText("Savegame_Filename_Quicksave"));
            m_strPendingSaveFile = FormatString("Saves\\%s1%s", strName.c_str(), ".sav").c_str();
            m_bPendingIsSave = 0;
        }
        m_bQuickLoadRequested = false;
    }

    if (!m_strPendingAreaFile.IsEmpty())
    {
        CAppState* pRemembered = nullptr;
        const bool bSwitch = m_pState != m_pGameState;
        if (bSwitch)
        {
            if (m_pState)
                m_pState->Leave(false, true);
            pRemembered = m_pState;
            m_pState = m_pGameState;
            m_pState->Enter(true, false);
            m_bStatePushed = true;
        }
        if (m_pGlobalWorld)
        {
            if (m_pGlobalWorld->LoadArea(m_strPendingAreaFile.GetString()))
            {
                DebugTrace("Area entered: %s\n", m_strPendingAreaFile.GetString());
                HoldFrameTime();
            }
        }
        m_strPendingAreaFile.Empty();
        if (bSwitch)
        {
            m_pGameState->Leave(true, false);
            m_pState = pRemembered;
            if (m_pState)
                m_pState->Enter(false, true);
            m_bStatePushed = false;
        }
    }
}

int CApp::Finish()
{
    if (m_pD3DWrapper)
        m_pD3DWrapper->EndFrame(true);
    // Back in the game state, the strategic map and the camera return to the application.
    if (m_pState != m_pGameState && m_pGameState)
    {
        if (m_pState)
            m_pState->Leave(false, false);
        m_pState = m_pGameState;
        m_pRequestedState = m_pGameState;
        m_pState->Enter(false, false);
    }
    // No frame record here: every frame that ran has written its own, and a record written now
    // would be played back as one more frame, which the recording never ran.
    if (m_pWorld && m_pWorld->IsLoaded())
        m_pWorld->Clear(true);
    g_LightmapsStorage.Reset(true);
    return m_nQuitCode;
}
