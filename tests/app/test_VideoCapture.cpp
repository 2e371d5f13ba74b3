// Video capture: block sizes, meters, the frame's share of the microphone's sound, the bounded
// wait for a stalled microphone, the kept temporary file when the AVI step fails, and a capture
// of the running game on the OpenGL device without a display read back by ffprobe.

#include "AppTestEnvironment.h"

#include "app/VideoCapture.h"
#include "platform/EnvironmentGuard.h"
#include "platform/FileSystem.h"
#include "platform/TempFolder.h"
#include "render/D3DWrapper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// A plain function pointer carries no state, so the count lives in a global. It outlives a single
// test, and SetUp has to zero it.
int g_nSleeps = 0;
void CountSleep(uint32_t)
{
    ++g_nSleeps;
}

class VideoCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_nSleeps = 0;
        // Set before Start, so that waits for the microphone are counted instead of slept through.
        m_Capture.m_pfnSleep = CountSleep;
        // 8 by 4 pixels at 15 frames a second. A fatal failure here makes gtest skip the test
        // body, so the tests can rely on a started capture.
        ASSERT_TRUE(m_Capture.Start(m_sTemp, 8, 4, 15, false));
    }
    // Returns interleaved left and right values, so the vector holds twice nCount entries, while
    // AddSamples is given the number of pairs.
    std::vector<int16_t> Samples(size_t nCount, int16_t nLeft, int16_t nRight)
    {
        std::vector<int16_t> a;
        for (size_t i = 0; i < nCount; ++i)
        {
            a.push_back(nLeft);
            a.push_back(nRight);
        }
        return a;
    }

    CTempFolder m_Folder;
    // The declaration order matters: the path is built from m_Folder, and m_Capture, declared
    // last, is destroyed before the folder that holds its file.
    std::string m_sTemp = m_Folder / "capture.tmp";
    CVideoCapture m_Capture;
};

// Returns what the command printed to standard output. The exit status is dropped, and a command
// that could not be started gives an empty string, so callers judge by the text alone.
std::string RunCommand(const std::string& sCommand)
{
    std::string sOut;
    FILE* p = popen(sCommand.c_str(), "r");
    if (!p)
        return sOut;
    char aBuffer[4096];
    size_t n = 0;
    while ((n = fread(aBuffer, 1, sizeof(aBuffer), p)) > 0)
        sOut.append(aBuffer, n);
    pclose(p);
    return sOut;
}
} // namespace

TEST(VideoCaptureSizes, BlocksArePageMultiplesAndMetersCountSixDotsAtFullScale)
{
    // The sound adds 2940 * 4 = 11760 bytes, so the first argument is chosen to make the sum
    // exactly 4096, which must stay one page. One byte more, on the next line, takes a second
    // page.
    EXPECT_EQ(CVideoCapture::GetBlockSize(4096 - 2940 * 4, 2940), 4096u);
    EXPECT_EQ(CVideoCapture::GetBlockSize(4097 - 2940 * 4, 2940), 8192u);
    // 1440000 picture bytes and 11760 sound bytes make 1451760, which rounds up to 355 pages of
    // 4096.
    EXPECT_EQ(CVideoCapture::GetBlockSize(800 * 600 * 3, 2940), 1454080u);
    EXPECT_EQ(CVideoCapture::GetMeterDots(0), 0);
    // Half of 32768 lights half of the six dots. 40000 would give seven by the same scale, so the
    // result is capped at six.
    EXPECT_EQ(CVideoCapture::GetMeterDots(16384), 3);
    EXPECT_EQ(CVideoCapture::GetMeterDots(40000), 6);
}

TEST_F(VideoCaptureTest, SilentMicrophoneGivesZerosAndEmptyMetersWithoutWaiting)
{
    // 44100 samples a second over 15 frames a second.
    EXPECT_EQ(m_Capture.GetSamplesPerFrame(), 2940u);
    // Filled with 7, so that the zeros expected below must have been written by the call.
    std::vector<int16_t> aOut(2940 * 2, 7);
    m_Capture.TakeFrameSound(aOut.data());
    EXPECT_EQ(aOut, std::vector<int16_t>(2940 * 2, 0));
    EXPECT_EQ(m_Capture.GetLeftLevel(), 0u);
    EXPECT_FALSE(m_Capture.WasSoundReady());
    EXPECT_EQ(g_nSleeps, 0);
}

TEST_F(VideoCaptureTest, FrameTakesOneFrameOfSoundAndKeepsAtMostOneMore)
{
    // One and a half frames: the frame takes one, half a frame waits for the next.
    const std::vector<int16_t> aLoud = Samples(2940, 16384, -8000);
    const std::vector<int16_t> aQuiet = Samples(1470, 100, 100);
    m_Capture.AddSamples(aLoud.data(), 2940);
    m_Capture.AddSamples(aQuiet.data(), 1470);
    std::vector<int16_t> aOut(2940 * 2);
    m_Capture.TakeFrameSound(aOut.data());
    EXPECT_EQ(aOut, aLoud);
    EXPECT_TRUE(m_Capture.WasSoundReady());
    EXPECT_EQ(m_Capture.GetLeftLevel(), 16384u);
    // The right samples are -8000: a level is the size of the sample without its sign.
    EXPECT_EQ(m_Capture.GetRightLevel(), 8000u);
    EXPECT_EQ(CVideoCapture::GetMeterDots(m_Capture.GetLeftLevel()), 3);

    // The kept half frame comes first; the microphone then stalls: a bounded wait, then silence.
    m_Capture.TakeFrameSound(aOut.data());
    EXPECT_FALSE(m_Capture.WasSoundReady());
    // The wait goes in steps of 10 ms, so a full wait is the limit divided by 10 sleeps.
    EXPECT_EQ(g_nSleeps, static_cast<int>(CVideoCapture::MAX_SOUND_WAIT_MS / 10));
    EXPECT_EQ(aOut[0], 100);
    // Pair 1469 is the last of the 1470 kept ones; pair 1470 is the first of the silence that
    // fills the frame.
    EXPECT_EQ(aOut[1469 * 2], 100);
    EXPECT_EQ(aOut[1470 * 2], 0);
    EXPECT_EQ(aOut.back(), 0);
    // The level falls slowly after a peak.
    EXPECT_EQ(m_Capture.GetLeftLevel(), (16384u * 99 + 100) / 100);

    // More than two frames' worth at once: the backlog goes after the frame.
    const std::vector<int16_t> aMany = Samples(2940 * 3, 1, 1);
    m_Capture.AddSamples(aMany.data(), 2940 * 3);
    m_Capture.TakeFrameSound(aOut.data());
    // Clears the count from the stall above, so that the check sees the next call alone. That call
    // finds nothing left of the two surplus frames, waits in full and returns silence.
    g_nSleeps = 0;
    m_Capture.TakeFrameSound(aOut.data());
    EXPECT_EQ(g_nSleeps, static_cast<int>(CVideoCapture::MAX_SOUND_WAIT_MS / 10));
    EXPECT_EQ(aOut[0], 0);
}

TEST_F(VideoCaptureTest, FailedVideoStepKeepsTheFramesAndSaysWhy)
{
    ASSERT_TRUE(Platform::FileExists(m_sTemp));
    ASSERT_TRUE(m_Capture.FinishFrame());
    ASSERT_TRUE(m_Capture.FinishFrame());
    EXPECT_EQ(m_Capture.GetFramesWritten(), 2u);
    std::string sError;
    // The folder "none" was not created, so the AVI cannot be written there.
    EXPECT_FALSE(m_Capture.Stop(m_Folder / "none/x.avi", "msvc", 10000, sError));
    EXPECT_FALSE(sError.empty());
    EXPECT_TRUE(Platform::FileExists(m_sTemp));
}

TEST_F(VideoCaptureTest, UnknownCodecFailsAndKeepsTheFrames)
{
    ASSERT_TRUE(m_Capture.FinishFrame());
    std::string sError;
    EXPECT_FALSE(m_Capture.Stop(m_Folder / "x.avi", "zq9!", 10000, sError));
    EXPECT_NE(sError.find("encoder"), std::string::npos);
    EXPECT_TRUE(Platform::FileExists(m_sTemp));
}

TEST(VideoCaptureFile, PlantedLinkIsReplacedNotFollowed)
{
    CTempFolder folder;
    const std::string sTarget = folder / "victim";
    FILE* p = std::fopen(sTarget.c_str(), "wb");
    ASSERT_NE(p, nullptr);
    std::fputs("keep", p);
    std::fclose(p);
    ASSERT_EQ(symlink(sTarget.c_str(), (folder / "capture.tmp").c_str()), 0);
    CVideoCapture capture;
    ASSERT_TRUE(capture.Start(folder / "capture.tmp", 8, 4, 15, false));
    ASSERT_TRUE(capture.FinishFrame());
    std::string sError;
    ASSERT_TRUE(capture.Stop(folder / "x.avi", "msvc", 10000, sError)) << sError;
    // Still the four bytes of "keep": had Start written through the link, the frames would have
    // landed in this file.
    EXPECT_EQ(Platform::GetFileSize(sTarget), 4);
    EXPECT_FALSE(Platform::FileExists(folder / "capture.tmp"));
}

namespace
{
std::string CaptureUser()
{
    return "capturetest";
}

// The game on the OpenGL device without a display, windowed, with no microphone.
class VideoCaptureRun : public CAppRunFixture
{
protected:
    void SetUp() override
    {
        CAppRunFixture::SetUp();
        m_Settings.SetBool("Debug/SkipMenu", true);
        m_Settings.SetString("Debug/CreateUnit", "Walker");
        m_Settings.SetBool("Graphics/Windowed", true);
        // A fixed user name makes the names of the saved files predictable for the tests.
        m_pApp->m_pfnUserName = CaptureUser;
    }
    // Both guards are members, so they are constructed before gtest calls SetUp. The null driver
    // lets OpenAL Soft run without a sound card.
    CEnvironmentGuard m_Device{"CASTELON_NULL_DEVICE", "0"};
    CEnvironmentGuard m_Sound{"ALSOFT_DRIVERS", "null"};
};
} // namespace

TEST_F(VideoCaptureRun, ThreeSecondsOfTheGameBecomeAnAviWithSoundAndNoTemporaryFile)
{
    // The shell prints a path when it finds the program and nothing otherwise.
    if (RunCommand("command -v ffprobe").empty())
        GTEST_SKIP() << "ffprobe is not installed";
    ASSERT_TRUE(Start());
    const std::string sAvi = "Screenshots/capturetest0000.avi";
    // A file left by an earlier run must not satisfy the existence check below.
    Platform::DeleteFile(sAvi);

    // Multisampling and full screen each refuse the capture. Each is put back before the next
    // attempt, so that every refusal has one cause.
    m_Settings.SetInt("Graphics/MultiSampling", 2);
    m_pApp->ToggleVideoCapture();
    EXPECT_FALSE(m_pApp->IsCapturingVideo());
    m_Settings.SetInt("Graphics/MultiSampling", 0);
    m_pApp->m_bWindowed = false;
    m_pApp->ToggleVideoCapture();
    EXPECT_FALSE(m_pApp->IsCapturingVideo());
    m_pApp->m_bWindowed = true;

    m_pApp->ToggleVideoCapture();
    ASSERT_TRUE(m_pApp->IsCapturingVideo());
    EXPECT_TRUE(Platform::FileExists("capture.tmp"));
    const int nStart = m_pApp->m_nFramesCompleted;
    // 45 frames are three seconds at 15 a second; the limit of 2000 passes ends the loop if frames
    // stop completing.
    for (int i = 0; i < 2000 && m_pApp->m_nFramesCompleted - nStart < 45; ++i)
        ASSERT_TRUE(m_pApp->RunOnePass());
    // Each frame counts as one capture frame.
    EXPECT_NEAR(m_pApp->m_dFrameTime, 1.0 / 15.0, 1e-12);
    m_pApp->ToggleVideoCapture();
    EXPECT_FALSE(m_pApp->IsCapturingVideo());
    EXPECT_FALSE(Platform::FileExists("capture.tmp"));
    ASSERT_TRUE(Platform::FileExists(sAvi));

    const std::string sVideo = RunCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                          "stream=codec_name,r_frame_rate,width,height,nb_frames -of "
                                          "default=noprint_wrappers=1 " +
                                          Platform::ResolvePath(sAvi));
    EXPECT_NE(sVideo.find("r_frame_rate=15/1"), std::string::npos) << sVideo;
    EXPECT_NE(sVideo.find("codec_name=msvideo1"), std::string::npos) << sVideo;
    EXPECT_NE(sVideo.find("width=800"), std::string::npos) << sVideo;
    const size_t nFramesAt = sVideo.find("nb_frames=");
    ASSERT_NE(nFramesAt, std::string::npos) << sVideo;
    // Skips the ten characters of "nb_frames="; atoi stops at the end of the line.
    const int nVideoFrames = std::atoi(sVideo.c_str() + nFramesAt + 10);
    EXPECT_GE(nVideoFrames, 44) << sVideo;
    EXPECT_LE(nVideoFrames, 46) << sVideo;
    const std::string sAudio =
        RunCommand("ffprobe -v error -select_streams a:0 -show_entries "
                   "stream=codec_name,sample_rate,channels -show_entries packet=duration "
                   "-of default=noprint_wrappers=1 " +
                   Platform::ResolvePath(sAvi));
    EXPECT_NE(sAudio.find("codec_name=pcm_s16le"), std::string::npos) << sAudio;
    EXPECT_NE(sAudio.find("sample_rate=44100"), std::string::npos) << sAudio;
    EXPECT_NE(sAudio.find("channels=2"), std::string::npos) << sAudio;
    // 2940 samples for each video frame (the reader splits the sound into packets of its own size).
    long nSamples = 0;
    // Adds up the packet durations, counted in samples. Stepping nPos past each match keeps find
    // from returning it again.
    for (size_t nPos = 0; (nPos = sAudio.find("duration=", nPos)) != std::string::npos; ++nPos)
        nSamples += std::atol(sAudio.c_str() + nPos + 9);
    // Compared with the frame count read from the file, not with 45, so the tolerance above does
    // not loosen this check: 45 frames need 132300 samples.
    EXPECT_EQ(nSamples, 2940L * nVideoFrames) << sAudio;
    Platform::DeleteFile(sAvi);
}

TEST_F(VideoCaptureRun, ScreenshotOfTheRunningGameIsAPictureOfTheScreenSize)
{
    ASSERT_TRUE(Start());
    const std::string sShot = "Screenshots/capturetest0000.tga";
    Platform::DeleteFile(sShot);
    m_Settings.SetInt("Graphics/MultiSampling", 2);
    m_pApp->RequestScreenshot();
    EXPECT_FALSE(m_pApp->IsScreenshotRequested());
    m_Settings.SetInt("Graphics/MultiSampling", 0);
    m_pApp->RequestScreenshot();
    // The request is just noted here; the frames run below carry it out and clear it.
    EXPECT_TRUE(m_pApp->IsScreenshotRequested());
    const int nStart = m_pApp->m_nFramesCompleted;
    for (int i = 0; i < 200 && m_pApp->m_nFramesCompleted - nStart < 3; ++i)
        ASSERT_TRUE(m_pApp->RunOnePass());
    EXPECT_FALSE(m_pApp->IsScreenshotRequested());
    ASSERT_TRUE(Platform::FileExists(sShot));
    // An 18-byte TGA header and three bytes for each pixel: 1440018 in total.
    EXPECT_EQ(Platform::GetFileSize(sShot), 18 + 800 * 600 * 3);
    FILE* p = Platform::OpenFile(sShot, "rb");
    ASSERT_NE(p, nullptr);
    uint8_t aHeader[18] = {};
    ASSERT_EQ(std::fread(aHeader, 1, 18, p), 18u);
    std::fclose(p);
    // Type 2 is an uncompressed true-colour picture.
    EXPECT_EQ(aHeader[2], 2);
    // Sizes are stored low byte first: 800 is 32 + 3 * 256.
    EXPECT_EQ(aHeader[12] | (aHeader[13] << 8), 800);
    EXPECT_EQ(aHeader[14] | (aHeader[15] << 8), 600);
    EXPECT_EQ(aHeader[16], 24);
    // The notice names the file where the localized text marks it.
    EXPECT_GT(m_pApp->m_pD3DWrapper->m_fNoticeTime, 0.0f);
    Platform::DeleteFile(sShot);
}
