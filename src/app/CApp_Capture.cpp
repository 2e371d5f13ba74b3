// Video capture of the game window with the microphone's sound: "capture.tmp" while it runs, an
// AVI file in "Screenshots" when it stops.

#include "app/AutoLog.h"
#include "app/CApp.h"
#include "app/Screenshot.h"
#include "app/VideoCapture.h"
#include "core/CConsole.h"
#include "core/CStr.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "platform/Timer.h"
#include "render/D3DWrapper.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr const char* CAPTURE_TEMP = "capture.tmp";
constexpr uint32_t CAPTURE_RED = 0xFFFF0000;
} // namespace

// One call starts a capture and the next ends it. A start that is refused or fails leaves
// m_bCapturing false, so the next call tries again.
void CApp::ToggleVideoCapture()
{
    if (!m_bCapturing)
    {
        // CaptureFrame reads the picture by locking the back buffer, which Direct3D 9 does not
        // allow on a multisampled one.
        if (!m_pD3DWrapper || m_Settings.GetBool("Debug/DisableCapture", false) ||
            m_Settings.GetInt("Graphics/MultiSampling", 0) != 0 || !m_bWindowed)
            return;
        const int nFrameRate = m_Settings.GetInt("Graphics/Capture/FrameRate", 15);
        m_bCaptureLimitFPS = m_Settings.GetBool("Graphics/Capture/LimitFPS", true);
        CVideoCapture* pCapture = new CVideoCapture;
        if (!pCapture->Start(CAPTURE_TEMP, static_cast<int>(m_pD3DWrapper->m_nWidth),
                             static_cast<int>(m_pD3DWrapper->m_nHeight), nFrameRate, true))
        {
            delete pCapture;
            return;
        }
        {
            // The pointer is published only after Start has succeeded, so a holder of the lock
            // finds either a started capture or null.
            std::lock_guard<std::mutex> lock(m_CaptureLock);
            m_pVideoCapture = pCapture;
        }
        m_bCapturing = true;
        return;
    }

    m_bCapturing = false;
    CVideoCapture* pCapture = nullptr;
    {
        // Taken out under the lock before Stop and the delete, so whoever takes the lock
        // afterwards finds null and not a capture being closed.
        std::lock_guard<std::mutex> lock(m_CaptureLock);
        pCapture = m_pVideoCapture;
        m_pVideoCapture = nullptr;
    }
    if (!pCapture)
        return;
    const std::string sName = MakeFileNamePart(m_pfnUserName ? m_pfnUserName() : Platform::GetUserName());
    if (!Platform::FolderExists("Screenshots"))
        Platform::CreateFolder("Screenshots");
    const std::string sPath = FindFreeNumberedName("Screenshots", sName, "avi");
    const CStr strCodec = m_Settings.GetString("Graphics/Capture/Codec", "msvc");
    // The setting is scaled by 100 for Stop: 75 becomes 7500, the default 100 becomes 10000.
    const int nQuality = m_Settings.GetInt("Graphics/Capture/Quality", 100) * 100;
    std::string sError;
    if (!pCapture->Stop(sPath, strCodec.GetString(), nQuality, sError))
    {
        // The frames stay in the temporary file: nothing recorded is thrown away.
        const std::string sText = FormatString("Video capture failed (%s); the frames are kept in %s.\n",
                                               sError.c_str(), CAPTURE_TEMP);
        std::fputs(sText.c_str(), stderr);
        if (m_pConsole)
            m_pConsole->Print(sText.c_str());
    }
    delete pCapture;
}

// Reads the back buffer into the capture's picture, closes the frame, and only then draws the red
// status text, which therefore is not in the picture just taken.
void CApp::CaptureFrame()
{
    CVideoCapture* pCapture = m_pVideoCapture;
    if (!m_bCapturing || !pCapture || !m_pD3DWrapper || !m_pD3DWrapper->m_pDevice)
        return;
    const int nWidth = static_cast<int>(m_pD3DWrapper->m_nWidth);
    const int nHeight = static_cast<int>(m_pD3DWrapper->m_nHeight);
    IDirect3DSurface9* pBackBuffer = nullptr;
    if (SUCCEEDED(m_pD3DWrapper->m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer)))
    {
        D3DLOCKED_RECT locked = {};
        if (SUCCEEDED(pBackBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        {
            // The row pitch is passed along because a locked surface's rows can be longer than the
            // visible width.
            ConvertToBottomUpBgr(static_cast<uint32_t>(m_pD3DWrapper->GetBackBufferFormat()), nWidth, nHeight,
                                 locked.Pitch, static_cast<const uint8_t*>(locked.pBits),
                                 pCapture->GetPicture());
            pBackBuffer->UnlockRect();
        }
        // GetBackBuffer adds a reference, which must be given back whether or not the lock
        // succeeded.
        pBackBuffer->Release();
    }
    // Runs even when the back buffer could not be read; the frame is then closed with whatever the
    // picture buffer holds.
    if (!pCapture->FinishFrame())
    {
        // The disk is full or gone: stop now and keep what was written.
        ToggleVideoCapture();
        // The toggle has deleted pCapture, so nothing below may run.
        return;
    }

    const int W = nWidth;
    m_pD3DWrapper->DrawDebugText(W - 26, 0, CAPTURE_RED, "REC");
    m_pD3DWrapper->DrawDebugText(W - 58, 12, CAPTURE_RED, "L");
    m_pD3DWrapper->DrawDebugText(
        W - 50, 9, CAPTURE_RED,
        std::string(static_cast<size_t>(CVideoCapture::GetMeterDots(pCapture->GetLeftLevel())), '.').c_str());
    m_pD3DWrapper->DrawDebugText(W - 58, 24, CAPTURE_RED, "R");
    m_pD3DWrapper->DrawDebugText(
        W - 50, 21, CAPTURE_RED,
        std::string(static_cast<size_t>(CVideoCapture::GetMeterDots(pCapture->GetRightLevel())), '.')
            .c_str());
    // Keeps the write speed below from dividing by zero when no frame time has been measured.
    const double dRaw = m_dRawFrameTime > 0.0 ? m_dRawFrameTime : 1e-6;
    // The frame size is the image plus four bytes for each sound sample. The speed is the block
    // size over the raw frame time: 1228800 bytes in 0.05 s shows as 24000Kb/s.
    m_pD3DWrapper->DrawDebugText(
        0, 200, CAPTURE_RED,
        FormatString("FrameSize: %dKb, WriteSpeed: %dKb/s",
                     static_cast<int>((pCapture->GetImageSize() + pCapture->GetSamplesPerFrame() * 4) / 1024),
                     static_cast<int>(pCapture->GetBlockSize() / dRaw / 1024.0))
            .c_str());
}

// Scales the sound levels to a range that ends at 1: 16384 gives 0.5, and anything above 32768 is
// cut to 1. Both are 0 when no capture runs.
void CApp::GetCaptureLevels(float& fLeft, float& fRight) const
{
    fLeft = fRight = 0.0f;
    const CVideoCapture* pCapture = m_pVideoCapture;
    if (!pCapture)
        return;
    fLeft = std::min(static_cast<float>(pCapture->GetLeftLevel()) / 32768.0f, 1.0f);
    fRight = std::min(static_cast<float>(pCapture->GetRightLevel()) / 32768.0f, 1.0f);
}

// The factor that turns the raw frame time into one video frame. At 15 frames a second, a raw
// frame of 1/60 s gives 4 and one of 0.1 s gives about 0.67. It is 1 without a capture, in log
// playback, with the frame limit on, or without a measured frame time.
double CApp::GetCaptureTimeScale() const
{
    const CVideoCapture* pCapture = m_pVideoCapture;
    if (!pCapture || (m_pAutoLog && m_pAutoLog->IsPlayingBack()) || m_bCaptureLimitFPS ||
        m_dRawFrameTime <= 0.0)
        return 1.0;
    return (1.0 / pCapture->GetFrameRate()) / m_dRawFrameTime;
}

void CApp::PaceCapture()
{
    const CVideoCapture* pCapture = m_pVideoCapture;
    if (!pCapture)
        return;
    const double dCaptureFrame = 1.0 / pCapture->GetFrameRate();
    if (m_bCaptureLimitFPS)
    {
        // The sleep adjusts itself by 10 ms a frame and carries over: three short frames without
        // sound ready sleep 10, 20 and 30 ms, and the next frame that is long enough, or has its
        // sound, sleeps 20. This test needs the measured m_dFrameTime, so it must come before the
        // overwrite below.
        if (m_dFrameTime < dCaptureFrame && !pCapture->WasSoundReady())
            m_nCaptureSleep += 10;
        else if (m_nCaptureSleep > 0)
            m_nCaptureSleep -= 10;
        if (m_nCaptureSleep > 0)
            Platform::Sleep(static_cast<uint32_t>(m_nCaptureSleep));
    }
    // Each frame then advances by exactly one video frame, about 0.067 s at 15 a second, however
    // long it really took. A log being played back keeps its own frame time.
    if (!(m_pAutoLog && m_pAutoLog->IsPlayingBack()))
        m_dFrameTime = dCaptureFrame;
}
