// The recorder as the replay harness: a headless run of the sample scene is recorded with keys,
// clicks and mouse motion of the key bindings and a line typed into the console, then played back
// on a different clock. The playback must see the same frame times, keep the random seed in step,
// leave every thing where the recording did and save the same game bytes; the game's cursor
// follows the recorded one, and a recording frame sees the pointer where it is. Two minutes of
// selecting and ordering an army replay the same way.

#include "AppTestEnvironment.h"
#include "AutoLogTestSession.h"
#include "WorldHash.h"

#include "app/AppServices.h"
#include "app/AutoLog.h"
#include "app/AutoLogFormat.h"
#include "app/CAppState.h"
#include "control/CAIInputManager.h"
#include "control/CCamera.h"
#include "control/CCursor.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "core/CConsole.h"
#include "core/Random.h"
#include "lightmaps/CLightmapProcessor.h"
#include "lightmaps/LightmapsStorage.h"
#include "platform/FileSystem.h"
#include "platform/TempFolder.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "support/LongRuns.h"
#include "support/PumpedInput.h"
#include "support/ReplayRun.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr int FRAMES = 40;

std::string ReadBytes(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AutoLogReplay : public CAppSteppedClockFixture
{
protected:
    void SetUp() override
    {
        CAppSteppedClockFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
        m_Settings.SetString("Debug/CreateUnit", "Walker");
        m_Settings.SetString("Debug/AutoLog/Logfile", (m_LogFolder / "Auto.log").c_str());
    }

    // What the player's input did, as the game showed it.
    struct SSeen
    {
        bool m_bConsoleDebug = false; // "Debug 1" typed into the console ran
        float m_fKeyForward = -1.0f;  // the camera's forward key while Up is held
        float m_fKeyForwardAfter = -1.0f;
        int m_nModeWhileHeld = 0; // the input mode while the middle button is held
        int m_nModeLostFocus = 0; // the mode once the window lost the focus
        int m_nModeAfter = 0;
        float m_fTurnWhileHeld = 0.0f; // the camera's turning speed from the motion while it is held

        bool operator==(const SSeen&) const = default;
    };

    // Runs the loop to its end, stepping the clock by a changing amount before each pass, and
    // notes every completed frame. With bType the player types, clicks and moves the mouse from the
    // fifth frame on, through the window's pump: the console key and a line into the console, Up
    // held for a few frames, motion, the wheel, both buttons, and the middle button held for camera
    // control with motion, let go while another window has the focus. The game as it stands after the last
    // frame is saved to sSave.
    std::vector<SReplayFrame> Run(int nStepBase, bool bType, const std::string& sSave)
    {
        EXPECT_TRUE(Start(FormatString("-frames %d", FRAMES).c_str()));
        m_Seen = SSeen();
        int nPushedBefore = -1;
        CReplayRun run;
        run.m_pfnBeforePass = [&](int nFrame)
        {
            if (!bType || nFrame == nPushedBefore)
                return;
            nPushedBefore = nFrame;
            switch (nFrame)
            {
            case 5: // the console opens in the frame that reads the key
                EXPECT_GT(PumpedInput::PushKey(Platform::VK_OEM_3, u'`'), 0);
                break;
            case 6:
                EXPECT_GT(PumpedInput::PushText(u"Debug 1"), 0);
                EXPECT_GT(PumpedInput::PushKey(Platform::VK_RETURN), 0);
                EXPECT_GT(PumpedInput::PushKey(Platform::VK_OEM_3, u'`'), 0);
                break;
            case 9:
                EXPECT_TRUE(Platform::PushVirtualKeyEvent(Platform::VK_UP, true));
                break;
            case 13:
                EXPECT_TRUE(Platform::PushVirtualKeyEvent(Platform::VK_UP, false));
                break;
            case 15:
                EXPECT_TRUE(Platform::PushMouseMotionEvent(300, 200, 25, -10));
                EXPECT_TRUE(Platform::PushMouseWheelEvent(-1));
                EXPECT_GT(PumpedInput::PushClick(1, 300, 200), 0);
                EXPECT_GT(PumpedInput::PushClick(3, 300, 200), 0);
                break;
            case 18:
                EXPECT_TRUE(Platform::PushMouseButtonEvent(2, true, 300, 200));
                break;
            case 19:
                EXPECT_TRUE(Platform::PushMouseMotionEvent(340, 200, 40, 0));
                break;
            case 22: // another window takes the focus: the release never reaches the game
                EXPECT_TRUE(Platform::PushFocusEvent(false));
                EXPECT_TRUE(Platform::PushMouseButtonEvent(2, false, 340, 200));
                break;
            case 24:
                EXPECT_TRUE(Platform::PushFocusEvent(true));
                break;
            default:
                break;
            }
        };
        run.m_pfnAfterFrame = [&](int nFrame)
        {
            const CCamera& camera = *m_pApp->m_pCamera;
            if (nFrame == 12)
                m_Seen.m_fKeyForward = camera.m_fKeyForward;
            else if (nFrame == 16)
                m_Seen.m_fKeyForwardAfter = camera.m_fKeyForward;
            else if (nFrame == 20)
            {
                m_Seen.m_nModeWhileHeld = m_pApp->m_pInput->GetMode();
                // The frame takes the motion's input and turns the camera with it.
                m_Seen.m_fTurnWhileHeld = camera.m_fYawSpeed;
            }
            else if (nFrame == 23)
                m_Seen.m_nModeLostFocus = m_pApp->m_pInput->GetMode();
            else if (nFrame == 27)
                m_Seen.m_nModeAfter = m_pApp->m_pInput->GetMode();
        };
        run.m_pfnHash = [&] { return HashWorld(*m_pApp); };
        const std::vector<SReplayFrame> aFrames =
            run.Run(*m_pApp, s_nCounter, 2000, [&](int nPass) { return nStepBase + (nPass % 7) * 1000; });
        EXPECT_TRUE(m_pApp->SaveLoadGame(sSave.c_str(), true));
        if (!m_pApp->m_pAutoLog->IsRecording())
            PlayToTheEndOfTheLog();
        m_pApp->Finish();
        m_Seen.m_bConsoleDebug = m_pApp->m_pConsole && m_pApp->m_pConsole->IsDebug();
        return aFrames;
    }

    // A log of one finished session of these frames, where the settings point the recorder.
    void WriteLog(const std::vector<AutoLogFrame>& aFrames) const
    {
        AutoLogSession session = MakeTestSession({2026, 12, 13, 0, 1, 2, 3});
        std::string sData;
        for (const AutoLogFrame& frame : aFrames)
        {
            const std::vector<uint8_t> a = WriteAutoLogFrame(frame);
            sData.append(a.begin(), a.end());
        }
        session.m_nDataLength = static_cast<int32_t>(sData.size());
        std::ofstream out(m_LogFolder / "Auto.log", std::ios::binary);
        out << WriteAutoLogHeader(session) << sData << "\r\n" << AUTOLOG_CUT_BELOW << "\r\n";
    }

    // A playback that ran the frames of its run goes on to the log's end: the log holds no record
    // of a frame the recording did not run, so the playback ends without running another, and no
    // seed differed up to there.
    void PlayToTheEndOfTheLog()
    {
        AutoLog& log = *m_pApp->m_pAutoLog;
        const int nFrames = m_pApp->m_nFramesCompleted;
        for (int nPass = 0; nPass < 10 && log.IsPlayingBack(); ++nPass)
        {
            s_nCounter += 20000;
            m_pApp->RunOnePass();
        }
        EXPECT_EQ(log.GetState(), AutoLog::ENDED);
        EXPECT_EQ(m_pApp->m_nFramesCompleted, nFrames) << "a frame played that the recording never ran";
        EXPECT_EQ(log.GetDesyncCount(), 0);
    }

    CTempFolder m_LogFolder;
    SSeen m_Seen;
};
} // namespace

TEST_F(AutoLogReplay, PlaybackSeesTheRecordedFrameTimesAndLeavesTheWorldAsRecorded)
{
    m_Settings.SetBool("Debug/AutoLog/Record", true);
    const std::string sRecordedSave = m_LogFolder / "recorded.sav", sPlayedSave = m_LogFolder / "played.sav";
    const std::vector<SReplayFrame> aRecorded = Run(15000, true, sRecordedSave);
    ASSERT_GE(aRecorded.size(), static_cast<size_t>(FRAMES));
    ASSERT_TRUE(m_pApp->m_pAutoLog->IsRecording());
    const SSeen recorded = m_Seen;
    EXPECT_TRUE(recorded.m_bConsoleDebug);
    EXPECT_EQ(recorded.m_fKeyForward, 1.0f) << "Up is the camera's forward key";
    EXPECT_EQ(recorded.m_fKeyForwardAfter, 0.0f);
    EXPECT_EQ(recorded.m_nModeWhileHeld, CInput::imCAMERA_CONTROL);
    EXPECT_NE(recorded.m_fTurnWhileHeld, 0.0f) << "the motion turns the camera";
    EXPECT_EQ(recorded.m_nModeLostFocus, CInput::imGAME) << "a lost focus ends camera control";
    EXPECT_EQ(recorded.m_nModeAfter, CInput::imGAME);

    NewApp();
    PlayBackFirstSession(m_Settings);
    // A clock three times as fast: only the recorded frame times may count.
    const std::vector<SReplayFrame> aPlayed = Run(5000, false, sPlayedSave);
    ASSERT_TRUE(m_pApp->m_pAutoLog->GetState() == AutoLog::PLAYING ||
                m_pApp->m_pAutoLog->GetState() == AutoLog::ENDED);
    EXPECT_EQ(m_pApp->m_pAutoLog->GetDesyncCount(), 0);
    // The console, the camera and the input got the recorded keys, buttons and motion (real ones
    // are shut out during a playback).
    EXPECT_TRUE(m_Seen == recorded);
    ASSERT_EQ(aPlayed.size(), aRecorded.size());
    for (size_t i = 0; i < aRecorded.size(); ++i)
    {
        EXPECT_EQ(aPlayed[i].m_dFrameTime, aRecorded[i].m_dFrameTime) << "frame " << i;
        EXPECT_EQ(aPlayed[i].m_nSeed, aRecorded[i].m_nSeed) << "frame " << i;
        EXPECT_EQ(aPlayed[i].m_nWorld, aRecorded[i].m_nWorld) << "frame " << i;
    }
    // The whole game as the saved game holds it.
    const std::string sRecordedBytes = ReadBytes(sRecordedSave);
    EXPECT_GT(sRecordedBytes.size(), 1000u);
    EXPECT_TRUE(sRecordedBytes == ReadBytes(sPlayedSave));
    // The recording holds the typed keys: the log's single session was finished when the recording
    // program ended, and playing it replayed them.
    const AutoLog& log = *m_pApp->m_pAutoLog;
    ASSERT_EQ(log.GetSessionCount(), 1);
    EXPECT_EQ(log.GetSession(0)->m_nCrashState, AUTOLOG_NOT_CRASHED);
    EXPECT_GE(log.GetSession(0)->m_nDataLength, static_cast<int32_t>(FRAMES * 32 + 5 * 12));
}

TEST_F(AutoLogReplay, TheGameReadsTheRecordedCursorWhilePlayingBack)
{
    std::vector<AutoLogFrame> aFrames(4);
    for (int i = 0; i < 4; ++i)
    {
        aFrames[size_t(i)].m_dFrameTime = 0.03;
        aFrames[size_t(i)].m_nCursorX = 100 + 10 * i;
        aFrames[size_t(i)].m_nCursorY = 50 + i;
    }
    WriteLog(aFrames);
    m_Settings.SetBool("Debug/AutoLog/Play", true);
    ASSERT_TRUE(Start("-frames 3"));
    ASSERT_TRUE(m_pApp->m_pAutoLog->IsPlayingBack());
    // The window's pointer is elsewhere; every frame sees the cursor recorded for it.
    for (int nFrame = 0; nFrame < 3;)
    {
        s_nCounter += 20000;
        const int nBefore = m_pApp->m_nFramesCompleted;
        m_pApp->RunOnePass();
        if (m_pApp->m_nFramesCompleted == nBefore)
            continue;
        EXPECT_EQ(m_pApp->m_pCursor->GetX(), 100.0f + 10.0f * nFrame) << "frame " << nFrame;
        EXPECT_EQ(m_pApp->m_pCursor->GetY(), 50.0f + nFrame) << "frame " << nFrame;
        ++nFrame;
    }
    int nX = 0, nY = 0;
    ASSERT_TRUE(GetGamePointerPos(nX, nY));
    EXPECT_EQ(nX, 130);
    EXPECT_EQ(nY, 53);
    m_pApp->Finish();
}

// About two minutes of game (1,200 frames of a tenth of a second) of selection and orders, played
// through the window's pump with the pointer moved as a player moves it: an army and an enemy army
// made under the pointer from the console, a knight clicked, another added with Shift, a rectangle
// over the army, Ctrl+1 and its recall twice, a right click on the ground and on an enemy, a free
// lasso with Alt, Stop and Hold. Played back on a clock of another pace, every frame and the saved
// game are the same.
TEST_F(AutoLogReplay, TwoMinutesOfSelectionAndOrdersPlayBackFrameExact)
{
    if (!LongGameRunsAreWanted())
        GTEST_SKIP() << kLongGameRunSkipped;
    constexpr int PLAY_FRAMES = 1200;
    // After the rectangle, the click, the Shift click, the first and the second group key, the lasso.
    constexpr int CHECKED_FRAMES[] = {47, 58, 66, 72, 76, 416};
    std::vector<int> aSelected(std::size(CHECKED_FRAMES), -1);
    std::vector<float> aEyeX(std::size(CHECKED_FRAMES), 0.0f);
    const std::string sRecordedSave = m_LogFolder / "recorded.sav", sPlayedSave = m_LogFolder / "played.sav";
    auto Play = [&](bool bRecord, int nStep, const std::string& sSave)
    {
        EXPECT_TRUE(Start(FormatString("-frames %d", PLAY_FRAMES).c_str()));
        CAIInputManager* pInput = nullptr;
        int nPushedBefore = -1;
        float fWidth = 0.0f, fHeight = 0.0f;
        int nFirstX = 0, nFirstY = 0, nSecondX = 0, nSecondY = 0;
        auto Point = [&](int nX, int nY) { m_pApp->m_pWindow->SetCursorPos(nX, nY); };
        // A console line: the console opens in the frame that reads its key, the line follows.
        std::u16string sPendingLine;
        auto Line = [&](const char16_t* pszLine)
        {
            EXPECT_GT(PumpedInput::PushKey(Platform::VK_OEM_3, u'`'), 0);
            sPendingLine = pszLine;
        };
        // The screen point of the player's n-th selected unit (the centre when there is none).
        auto UnitPoint = [&](int n, int& nX, int& nY)
        {
            nX = int(fWidth / 2.0f), nY = int(fHeight / 2.0f);
            if (pInput == nullptr || pInput->m_Selection.GetSize() <= n)
                return;
            const CVector3 v =
                m_pApp->m_pD3DWrapper->ProjectToScreen(pInput->m_Selection.GetAt(n)->m_vPosition);
            nX = int(v.x), nY = int(v.y);
        };
        CReplayRun run;
        run.m_pfnBeforePass = [&](int nFrame)
        {
            if (nFrame == nPushedBefore)
                return;
            nPushedBefore = nFrame;
            if (nFrame == 3)
            {
                // Not the player's doing: the camera is set the same way in both runs.
                LookDownAt(CVector3(512.0f, 512.0f, 0.0f));
                pInput = GetInputManager(m_pApp->m_pWorld->m_pAIRivalManager);
                fWidth = float(m_pApp->m_pD3DWrapper->m_nWidth);
                fHeight = float(m_pApp->m_pD3DWrapper->m_nHeight);
            }
            if (!bRecord)
                return;
            if (!sPendingLine.empty())
            {
                EXPECT_GT(PumpedInput::PushText(sPendingLine), 0);
                EXPECT_GT(PumpedInput::PushKey(Platform::VK_RETURN), 0);
                EXPECT_GT(PumpedInput::PushKey(Platform::VK_OEM_3, u'`'), 0);
                sPendingLine.clear();
            }
            const int nW = int(fWidth), nH = int(fHeight);
            int nX = 0, nY = 0;
            switch (nFrame)
            {
            case 5:
                Line(u"Debug 1");
                break;
            case 10:
                Point(nW / 2, nH * 3 / 4);
                Line(u"SceneArmy");
                break;
            case 20:
                Point(nW / 2, nH / 5);
                Line(u"SceneEnemyArmy");
                break;
            case 40: // a rectangle over the whole lower half: the army
                Point(4, nH / 2);
                EXPECT_TRUE(Platform::PushMouseButtonEvent(1, true, 4, nH / 2));
                break;
            case 43:
                Point(nW - 4, nH - 4);
                break;
            case 46:
                EXPECT_TRUE(Platform::PushMouseButtonEvent(1, false, nW - 4, nH - 4));
                break;
            case 50:
                EXPECT_TRUE(Platform::PushVirtualKeyEvent(Platform::VK_CONTROL, true));
                EXPECT_GT(PumpedInput::PushKey('1'), 0);
                EXPECT_TRUE(Platform::PushVirtualKeyEvent(Platform::VK_CONTROL, false));
                break;
            case 55: // a click on a knight alone; the points of two of the army's knights are noted
                UnitPoint(0, nFirstX, nFirstY);
                UnitPoint(1, nSecondX, nSecondY);
                Point(nFirstX, nFirstY);
                break;
            case 57:
                EXPECT_GT(PumpedInput::PushClick(1, nFirstX, nFirstY), 0);
                break;
            case 62: // a Shift click adds the second (the keyboard's and the mouse's items are read
                     // apart: Shift is held a frame before)
                Point(nSecondX, nSecondY);
                EXPECT_TRUE(Platform::PushVirtualKeyEvent(Platform::VK_SHIFT, true));
                break;
            case 64:
                EXPECT_GT(PumpedInput::PushClick(1, nSecondX, nSecondY), 0);
                break;
            case 65:
                EXPECT_TRUE(Platform::PushVirtualKeyEvent(Platform::VK_SHIFT, false));
                break;
            case 70: // the group back, twice within a second
                EXPECT_GT(PumpedInput::PushKey('1'), 0);
                break;
            case 74:
                EXPECT_GT(PumpedInput::PushKey('1'), 0);
                break;
            case 80: // a right click on the ground before them
                Point(nW / 2, nH * 2 / 3);
                break;
            case 82:
                EXPECT_GT(PumpedInput::PushClick(3, nW / 2, nH * 2 / 3), 0);
                break;
            case 200: // on the enemy, once it came near
                Point(nW / 2, nH / 3);
                break;
            case 202:
                EXPECT_GT(PumpedInput::PushClick(3, nW / 2, nH / 3), 0);
                break;
            case 398: // a free lasso with Alt
                EXPECT_TRUE(Platform::PushVirtualKeyEvent(Platform::VK_MENU, true));
                Point(nW / 4, nH / 2);
                break;
            case 400:
                EXPECT_TRUE(Platform::PushMouseButtonEvent(1, true, nW / 4, nH / 2));
                break;
            case 403:
                Point(nW * 3 / 4, nH / 2);
                break;
            case 406:
                Point(nW * 3 / 4, nH - 10);
                break;
            case 409:
                Point(nW / 4, nH - 10);
                break;
            case 412:
                Point(nW / 4, nH / 2 + 5);
                EXPECT_TRUE(Platform::PushMouseButtonEvent(1, false, nW / 4, nH / 2 + 5));
                break;
            case 414:
                EXPECT_TRUE(Platform::PushVirtualKeyEvent(Platform::VK_MENU, false));
                break;
            case 420:
                EXPECT_GT(PumpedInput::PushKey('S'), 0);
                break;
            case 430:
                EXPECT_GT(PumpedInput::PushKey('H'), 0);
                break;
            default:
                break;
            }
        };
        run.m_pfnAfterFrame = [&](int nFrame)
        {
            for (size_t i = 0; i < std::size(CHECKED_FRAMES); ++i)
                if (nFrame == CHECKED_FRAMES[i] && pInput != nullptr)
                {
                    aSelected[i] = pInput->m_Selection.GetSize();
                    aEyeX[i] = m_pApp->m_pCamera->m_vEye.x;
                }
        };
        run.m_pfnHash = [&] { return HashWorld(*m_pApp); };
        const std::vector<SReplayFrame> aFrames =
            run.Run(*m_pApp, s_nCounter, 20000, [&](int nPass) { return nStep + (nPass % 5) * 1000; });
        EXPECT_TRUE(m_pApp->SaveLoadGame(sSave.c_str(), true));
        if (!bRecord)
            PlayToTheEndOfTheLog();
        m_pApp->Finish();
        return aFrames;
    };

    m_Settings.SetBool("Debug/AutoLog/Record", true);
    const std::vector<SReplayFrame> aRecorded = Play(true, 100000, sRecordedSave);
    ASSERT_GE(aRecorded.size(), static_cast<size_t>(PLAY_FRAMES - 1)); // the camera set-up runs one itself
    const std::vector<int> aRecordedSelected = aSelected;
    const std::vector<float> aRecordedEyeX = aEyeX;
    EXPECT_GE(aSelected[0], 5) << "the rectangle takes the army";
    EXPECT_EQ(aSelected[1], 1) << "a click takes one knight";
    EXPECT_EQ(aSelected[2], 2) << "Shift adds another";
    EXPECT_EQ(aSelected[3], aSelected[0]) << "the group comes back";
    EXPECT_EQ(aSelected[4], aSelected[0]);
    EXPECT_EQ(aEyeX[2], aEyeX[3]) << "the first group key leaves the camera";
    EXPECT_NE(aEyeX[3], aEyeX[4]) << "the second within a second moves it";
    EXPECT_GT(aSelected[5], 0) << "the lasso takes what it encloses";
    NewApp();
    PlayBackFirstSession(m_Settings);
    const std::vector<SReplayFrame> aPlayed = Play(false, 30000, sPlayedSave);
    EXPECT_EQ(m_pApp->m_pAutoLog->GetDesyncCount(), 0);
    ASSERT_EQ(aPlayed.size(), aRecorded.size());
    EXPECT_EQ(FirstDifferentFrame(aRecorded, aPlayed), -1);
    EXPECT_TRUE(ReadBytes(sRecordedSave) == ReadBytes(sPlayedSave));
    EXPECT_EQ(aSelected, aRecordedSelected);
    EXPECT_EQ(aEyeX, aRecordedEyeX);
}

// Two clicks on one knight in frames that follow each other are a double click: every unit of its
// type on the screen is selected. The same two clicks far apart in time are two single clicks, which
// leave the one knight. The time between them is the application clock's, so a playback, which
// replays that clock on a clock of its own pace, makes the same of them.
TEST_F(AutoLogReplay, ADoubleClickNeedsItsSecondPressSoonAfterTheFirstAndPlaysBackSo)
{
    constexpr int PLAY_FRAMES = 90;
    // Pushed before these frames: the rectangle, its end, the pointer onto a unit, the two clicks
    // of the double click, then a click and its late second.
    constexpr int RECTANGLE = 30, RECTANGLE_END = 36, POINT = 40, DOUBLE_FIRST = 42, DOUBLE_SECOND = 43,
                  SLOW_FIRST = 50, SLOW_SECOND = 75;
    // Looked at after these frames: the rectangle, the double click, the first slow click, the second.
    constexpr int CHECKED_FRAMES[] = {40, 47, 55, 80};
    struct SSeenSelection
    {
        int m_nCount = -1;
        bool m_bOneType = false; // every selected unit is of the clicked unit's type
        bool operator==(const SSeenSelection&) const = default;
    };
    std::vector<SSeenSelection> aSeen;
    int nTypeInRectangle = 0;
    const std::string sRecordedSave = m_LogFolder / "recorded.sav", sPlayedSave = m_LogFolder / "played.sav";
    auto Play = [&](bool bRecord, int nStep, const std::string& sSave)
    {
        EXPECT_TRUE(Start(FormatString("-frames %d", PLAY_FRAMES).c_str()));
        aSeen.assign(std::size(CHECKED_FRAMES), SSeenSelection());
        CAIInputManager* pInput = nullptr;
        int nPushedBefore = -1;
        int nW = 0, nH = 0, nUnitX = 0, nUnitY = 0;
        int32_t nClickedType = -1;
        auto Point = [&](int nX, int nY) { m_pApp->m_pWindow->SetCursorPos(nX, nY); };
        std::u16string sPendingLine;
        auto Line = [&](const char16_t* pszLine)
        {
            EXPECT_GT(PumpedInput::PushKey(Platform::VK_OEM_3, u'`'), 0);
            sPendingLine = pszLine;
        };
        CReplayRun run;
        run.m_pfnBeforePass = [&](int nFrame)
        {
            if (nFrame == nPushedBefore)
                return;
            nPushedBefore = nFrame;
            if (nFrame == 3)
            {
                LookDownAt(CVector3(512.0f, 512.0f, 0.0f));
                pInput = GetInputManager(m_pApp->m_pWorld->m_pAIRivalManager);
                nW = m_pApp->m_pD3DWrapper->m_nWidth;
                nH = m_pApp->m_pD3DWrapper->m_nHeight;
            }
            if (nFrame == POINT && pInput != nullptr)
            {
                // Not the player's doing alone: both runs note the first unit of the rectangle that
                // stands clear of the panel (a click on the panel is the panel's).
                for (int n = 0; n < pInput->m_Selection.GetSize() && nClickedType < 0; ++n)
                {
                    const CEntity* pUnit = pInput->m_Selection.GetAt(n);
                    const CVector3 v = m_pApp->m_pD3DWrapper->ProjectToScreen(pUnit->m_vPosition);
                    const bool bOnPanel =
                        g_pInterfaceRouter != nullptr && g_pInterfaceRouter->IsWindowAt(int(v.x), int(v.y));
                    if (bOnPanel || v.x < 0.0f || v.y < 0.0f || v.x >= float(nW) || v.y >= float(nH))
                        continue;
                    nClickedType = pUnit->m_nType;
                    nUnitX = int(v.x), nUnitY = int(v.y);
                }
                // The rectangle's units of the type the next clicks hit.
                nTypeInRectangle = 0;
                for (int n = 0; n < pInput->m_Selection.GetSize(); ++n)
                    nTypeInRectangle += pInput->m_Selection.GetAt(n)->m_nType == nClickedType ? 1 : 0;
            }
            if (!bRecord)
                return;
            if (!sPendingLine.empty())
            {
                EXPECT_GT(PumpedInput::PushText(sPendingLine), 0);
                EXPECT_GT(PumpedInput::PushKey(Platform::VK_RETURN), 0);
                EXPECT_GT(PumpedInput::PushKey(Platform::VK_OEM_3, u'`'), 0);
                sPendingLine.clear();
            }
            switch (nFrame)
            {
            case 5:
                Line(u"Debug 1");
                break;
            case 10:
                // The army in the middle of the view, well above the panel: a unit's frame, shown
                // once it is selected, would take a second click on a unit drawn under it.
                Point(nW / 2, nH / 2);
                Line(u"SceneArmy");
                break;
            case RECTANGLE - 2: // the pointer first, so that the press is where it rests
                Point(4, nH / 4);
                break;
            case RECTANGLE: // from the upper left to above the panel: the army
                EXPECT_TRUE(Platform::PushMouseButtonEvent(1, true, 4, nH / 4));
                break;
            case RECTANGLE + 3:
                Point(nW - 4, nH * 2 / 3);
                break;
            case RECTANGLE_END:
                EXPECT_TRUE(Platform::PushMouseButtonEvent(1, false, nW - 4, nH * 2 / 3));
                break;
            case POINT:
                Point(nUnitX, nUnitY);
                break;
            case DOUBLE_FIRST:
            case DOUBLE_SECOND:
            case SLOW_FIRST:
            case SLOW_SECOND:
                EXPECT_GT(PumpedInput::PushClick(1, nUnitX, nUnitY), 0);
                break;
            default:
                break;
            }
        };
        run.m_pfnAfterFrame = [&](int nFrame)
        {
            for (size_t i = 0; i < std::size(CHECKED_FRAMES); ++i)
                if (nFrame == CHECKED_FRAMES[i] && pInput != nullptr)
                {
                    SSeenSelection& seen = aSeen[i];
                    seen.m_nCount = pInput->m_Selection.GetSize();
                    int nOfType = 0;
                    for (int n = 0; n < seen.m_nCount; ++n)
                        nOfType += pInput->m_Selection.GetAt(n)->m_nType == nClickedType ? 1 : 0;
                    seen.m_bOneType = seen.m_nCount > 0 && nOfType == seen.m_nCount;
                }
        };
        run.m_pfnHash = [&] { return HashWorld(*m_pApp); };
        const std::vector<SReplayFrame> aFrames =
            run.Run(*m_pApp, s_nCounter, 2000, [&](int nPass) { return nStep + (nPass % 5) * 1000; });
        EXPECT_TRUE(m_pApp->SaveLoadGame(sSave.c_str(), true));
        if (!bRecord)
            PlayToTheEndOfTheLog();
        m_pApp->Finish();
        return aFrames;
    };

    m_Settings.SetBool("Debug/AutoLog/Record", true);
    // A pass of 20 ms or so: the clicks of one frame and the next lie well within 300 ms, the
    // frames of the slow pair well beyond.
    const std::vector<SReplayFrame> aRecorded = Play(true, 20000, sRecordedSave);
    ASSERT_GE(aRecorded.size(), static_cast<size_t>(PLAY_FRAMES - 1));
    const std::vector<SSeenSelection> aRecordedSeen = aSeen;
    EXPECT_GE(aSeen[0].m_nCount, 5) << "the rectangle takes the army";
    EXPECT_GE(nTypeInRectangle, 2) << "the rectangle holds more than one of the clicked type";
    EXPECT_GE(aSeen[1].m_nCount, nTypeInRectangle) << "the double click takes its type on the screen";
    EXPECT_TRUE(aSeen[1].m_bOneType) << "and nothing else";
    EXPECT_EQ(aSeen[2].m_nCount, 1) << "a single click takes the one unit";
    EXPECT_EQ(aSeen[3].m_nCount, 1) << "a second click long after is a single click again";
    EXPECT_TRUE(aSeen[3].m_bOneType);

    NewApp();
    PlayBackFirstSession(m_Settings);
    const std::vector<SReplayFrame> aPlayed = Play(false, 70000, sPlayedSave);
    EXPECT_EQ(m_pApp->m_pAutoLog->GetDesyncCount(), 0);
    EXPECT_TRUE(aSeen == aRecordedSeen);
    ASSERT_EQ(aPlayed.size(), aRecorded.size());
    EXPECT_EQ(FirstDifferentFrame(aRecorded, aPlayed), -1);
    EXPECT_TRUE(ReadBytes(sRecordedSave) == ReadBytes(sPlayedSave));
}

// The player moves the pointer between two frames of a recording: the frame that follows sees it
// there. A cursor taken when the last frame was written would lag a frame behind the pointer, and
// the device cursor, which every frame places at the game's cursor, would pull the pointer back.
TEST_F(AutoLogReplay, ARecordedFrameSeesThePointerWhereItIsWhenTheFrameRuns)
{
    m_Settings.SetBool("Debug/AutoLog/Record", true);
    ASSERT_TRUE(Start("-frames 8"));
    ASSERT_TRUE(m_pApp->m_pAutoLog->IsRecording());
    ASSERT_NE(m_pApp->m_pWindow, nullptr);
    auto NextFrame = [&]
    {
        const int nBefore = m_pApp->m_nFramesCompleted;
        for (int nPass = 0; nPass < 20 && m_pApp->m_nFramesCompleted == nBefore; ++nPass)
        {
            s_nCounter += 20000;
            m_pApp->RunOnePass();
        }
        return m_pApp->m_nFramesCompleted > nBefore;
    };
    ASSERT_TRUE(NextFrame());
    for (int i = 0; i < 3; ++i)
    {
        const int nX = 100 + 50 * i, nY = 80 + 20 * i;
        m_pApp->m_pWindow->SetCursorPos(nX, nY);
        ASSERT_TRUE(NextFrame());
        EXPECT_EQ(m_pApp->m_pCursor->GetX(), static_cast<float>(nX)) << "move " << i;
        EXPECT_EQ(m_pApp->m_pCursor->GetY(), static_cast<float>(nY)) << "move " << i;
    }
    m_pApp->Finish();
}

// A recording whose second frame time was NaN was played: the application clock, game time and day
// time became NaN, and the sun halo converted its NaN alpha to an integer. Such a log is refused at
// load with a message, and the game runs on its own clock.
TEST_F(AutoLogReplay, ARecordingWithAFrameTimeTheLoopCannotMeasureIsRefusedAndTheGameGoesOn)
{
    std::vector<AutoLogFrame> aFrames(6);
    for (AutoLogFrame& frame : aFrames)
        frame.m_dFrameTime = 0.03;
    aFrames[1].m_dFrameTime = std::numeric_limits<double>::quiet_NaN();
    WriteLog(aFrames);
    m_Settings.SetBool("Debug/AutoLog/Play", true);
    testing::internal::CaptureStderr();
    const bool bStarted = Start();
    const std::string sErrors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(bStarted);
    EXPECT_FALSE(m_pApp->m_pAutoLog->IsPlayingBack());
    EXPECT_NE(sErrors.find("session 0, frame 1: the frame time nan s"), std::string::npos) << sErrors;
    Frames(6);
    EXPECT_TRUE(std::isfinite(m_pApp->m_dTime));
    EXPECT_GT(m_pApp->m_dTime, 0.0);
    const CAppState* pState = m_pApp->m_pGameState;
    ASSERT_NE(pState, nullptr);
    EXPECT_TRUE(std::isfinite(pState->GetGameTime()));
    EXPECT_GT(pState->GetGameTime(), 0.0);
    EXPECT_TRUE(std::isfinite(pState->GetDayTime()));
    m_pApp->Finish();
}

// The lightmap step does as much of its work as the frame's budget allows, and what it does reaches
// the game: the pieces it fades in are things of the world, which draw from the generator, and the
// day clock waits for it. A recording made on a machine whose clock runs on while the step works
// (every look at the clock 4 ms later) plays back on one where no time passes within a frame: the
// step must still stop where the recorded one stopped, or the seeds, the world and the saved game
// part after the first frame with lightmap work.
TEST_F(AutoLogReplay, EveryLightmapStepPlaysBackTheShareOfWorkItDidWhenRecorded)
{
    // No walking unit: a moving shadow caster holds the lightmap work back.
    m_Settings.SetString("Debug/CreateUnit", "");
    constexpr int STEPS = 30;
    const std::string sRecordedSave = m_LogFolder / "recorded.sav", sPlayedSave = m_LogFolder / "played.sav";
    int nSpentSteps = 0;
    auto Play = [&](const std::string& sSave)
    {
        EXPECT_TRUE(Start(FormatString("-frames %d", STEPS).c_str()));
        nSpentSteps = 0;
        CReplayRun run;
        run.m_pfnBeforePass = [&](int nFrame)
        {
            if (nFrame != 2)
                return;
            // Not the player's doing: the same lumels of every stage go stale in both runs.
            const int nSize = g_LightmapsStorage.GetLightmapResolution();
            CLightmapProcessor* pProcessor = g_LightmapsStorage.GetProcessor();
            ASSERT_NE(pProcessor, nullptr);
            for (int nStage = 0; nStage < g_LightmapsStorage.GetStageCount(); ++nStage)
                pProcessor->InvalidateRect(nStage, {nSize / 4, nSize / 4, nSize * 3 / 4, nSize * 3 / 4});
        };
        run.m_pfnAfterFrame = [&](int)
        {
            const CLightmapProcessor* pProcessor = g_LightmapsStorage.GetProcessor();
            if (pProcessor != nullptr && pProcessor->WasBudgetSpent())
                ++nSpentSteps;
        };
        run.m_pfnHash = [&] { return HashWorld(*m_pApp); };
        const std::vector<SReplayFrame> aFrames =
            run.Run(*m_pApp, s_nCounter, 500, [](int) { return int64_t(20000); });
        EXPECT_TRUE(m_pApp->SaveLoadGame(sSave.c_str(), true));
        if (!m_pApp->m_pAutoLog->IsRecording())
            PlayToTheEndOfTheLog();
        m_pApp->Finish();
        return aFrames;
    };

    m_Settings.SetBool("Debug/AutoLog/Record", true);
    m_pApp->m_pfnReadCounter = [] { return s_nCounter += 4000; };
    const std::vector<SReplayFrame> aRecorded = Play(sRecordedSave);
    ASSERT_GE(aRecorded.size(), static_cast<size_t>(STEPS - 1));
    const int nRecordedSpent = nSpentSteps;
    EXPECT_GE(nRecordedSpent, 3) << "the recording's steps ran out of time";

    NewApp();
    PlayBackFirstSession(m_Settings);
    const std::vector<SReplayFrame> aPlayed = Play(sPlayedSave);
    // No time passes within a frame of the playback's clock, yet its steps stop where they did.
    EXPECT_EQ(nSpentSteps, nRecordedSpent);
    EXPECT_EQ(m_pApp->m_pAutoLog->GetDesyncCount(), 0);
    ASSERT_EQ(aPlayed.size(), aRecorded.size());
    EXPECT_EQ(FirstDifferentFrame(aRecorded, aPlayed), -1);
    EXPECT_TRUE(ReadBytes(sRecordedSave) == ReadBytes(sPlayedSave));
}

// F11 starts and stops the video capture through its key binding, as the keyboard's item. Played
// back, the recorded item does so again; the recorded key message must not toggle it once more (the
// capture, and the frame times it paces, would part from the recording). The player's own F11 still
// toggles the capture of a playback.
TEST_F(AutoLogReplay, TheRecordedF11TogglesTheCaptureOnceAndThePlayersOwnStillDoes)
{
    m_Settings.SetBool("Graphics/Windowed", true);
    m_Settings.SetBool("Debug/DisableCapture", false);
    static const char* const USER = "replaycapture";
    constexpr int FRAMES_RUN = 24, PRESS = 5, SECOND_PRESS = 14;
    std::vector<bool> aCapturing;
    auto Play = [&](bool bRecord)
    {
        m_pApp->m_pfnUserName = [] { return std::string(USER); };
        EXPECT_TRUE(Start(FormatString("-frames %d", FRAMES_RUN).c_str()));
        aCapturing.clear();
        int nPushedBefore = -1;
        CReplayRun run;
        run.m_pfnBeforePass = [&](int nFrame)
        {
            if (!bRecord || nFrame == nPushedBefore)
                return;
            nPushedBefore = nFrame;
            if (nFrame == PRESS || nFrame == SECOND_PRESS)
                EXPECT_GT(PumpedInput::PushKey(Platform::VK_F11), 0);
        };
        run.m_pfnAfterFrame = [&](int) { aCapturing.push_back(m_pApp->IsCapturingVideo()); };
        run.m_pfnHash = [&] { return HashWorld(*m_pApp); };
        const std::vector<SReplayFrame> aFrames =
            run.Run(*m_pApp, s_nCounter, 400, [](int) { return int64_t(20000); });
        return aFrames;
    };

    m_Settings.SetBool("Debug/AutoLog/Record", true);
    const std::vector<SReplayFrame> aRecorded = Play(true);
    const std::vector<bool> aRecordedCapturing = aCapturing;
    m_pApp->Finish();
    ASSERT_GT(aRecordedCapturing.size(), static_cast<size_t>(SECOND_PRESS + 2));
    ASSERT_TRUE(aRecordedCapturing[PRESS + 2]) << "F11 started the capture";
    EXPECT_FALSE(aRecordedCapturing.back()) << "and F11 stopped it";

    NewApp();
    PlayBackFirstSession(m_Settings);
    const std::vector<SReplayFrame> aPlayed = Play(false);
    EXPECT_EQ(aCapturing, aRecordedCapturing);
    EXPECT_EQ(m_pApp->m_pAutoLog->GetDesyncCount(), 0);
    EXPECT_EQ(FirstDifferentFrame(aRecorded, aPlayed), -1);
    PlayToTheEndOfTheLog();
    // The player's own key during the playback.
    ASSERT_TRUE(m_pApp->m_pAutoLog->IsPlayingBack() || m_pApp->m_pAutoLog->GetState() == AutoLog::ENDED);
    m_pApp->m_pAutoLog->SeekSession(0);
    m_pApp->m_pAutoLog->ReadFrame();
    ASSERT_TRUE(m_pApp->m_pAutoLog->IsPlayingBack());
    m_pApp->WindowProc(Platform::WM_KEYDOWN, Platform::VK_F11, 1);
    EXPECT_TRUE(m_pApp->IsCapturingVideo());
    m_pApp->WindowProc(Platform::WM_KEYDOWN, Platform::VK_F11, 1);
    EXPECT_FALSE(m_pApp->IsCapturingVideo());
    m_pApp->Finish();
    for (int i = 0; i < 4; ++i)
        Platform::DeleteFile(FormatString("Screenshots/%s%04d.avi", USER, i));
}
