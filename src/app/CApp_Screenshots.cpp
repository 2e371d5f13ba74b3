// Screenshots from the locked back buffer at the end of a frame.

#include "app/CApp.h"
#include "app/Screenshot.h"
#include "core/LocalizedText.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "platform/TextCodePage.h"
#include "render/D3DWrapper.h"

#include <cstdio>

void CApp::RequestScreenshot()
{
    // With multisampling the back buffer cannot be read.
    if (m_Settings.GetBool("Debug/DisableCapture", false) ||
        m_Settings.GetInt("Graphics/MultiSampling", 0) != 0)
        return;
    m_bScreenshotRequested = true;
}

void CApp::GrabFrame(int32_t nPitch, const uint8_t* pBits)
{
    if (m_bWaitForSavePicture && !m_bSavePictureReady)
        TakeSavePicture(nPitch, pBits);
    if (!m_bScreenshotRequested || !m_pD3DWrapper)
        return;
    m_bScreenshotRequested = false;
    const std::string sName = MakeFileNamePart(m_pfnUserName ? m_pfnUserName() : Platform::GetUserName());
    if (!Platform::FolderExists("Screenshots"))
        Platform::CreateFolder("Screenshots");
    const std::string sPath = FindFreeNumberedName("Screenshots", sName, "tga");

    const int nWidth = static_cast<int>(m_pD3DWrapper->m_nWidth);
    const int nHeight = static_cast<int>(m_pD3DWrapper->m_nHeight);
    std::vector<uint8_t> aPixels;
    if (!ConvertToBottomUpBgr(static_cast<uint32_t>(m_pD3DWrapper->GetBackBufferFormat()), nWidth, nHeight,
                              nPitch, pBits, aPixels))
        return;
    if (!WriteTgaFile(sPath, nWidth, nHeight, aPixels))
    {
        std::fprintf(stderr, "Screenshot: cannot write %s\n", sPath.c_str());
        return;
    }
    // The localized text marks where the name goes; it is never used as a format.
    m_pD3DWrapper->m_strNotice = TextFormatString("ScreenshotSavedText", "%s", Platform::NarrowToWide(sPath));
    m_pD3DWrapper->m_fNoticeTime = 5.0f;
}
