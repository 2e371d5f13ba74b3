/*
 * Shows a running video over the whole screen. Update keeps input, sound and cursor alive, while
 * Render has UploadPicture bring a texture up to date, wraps that texture in a sprite and draws
 * it; when there is no picture to upload, nothing is drawn. The picture's serial number and size
 * decide whether the texture is kept, refilled or made anew. Enter and Leave pair PauseForVideo
 * with ResumeAfterVideo, for temporary and suspended changes too.
 */
#include "app/CVideoState.h"

#include "app/CApp.h"
#include "audio/CDirectShowWrapper.h"
#include "audio/CSoundManager.h"
#include "control/CCursor.h"
#include "control/CInput.h"
#include "core/Math.h"
#include "platform/Timer.h"
#include "render/D3DWrapper.h"
#include "ui/CGUIManager.h"
#include "ui/CSprite.h"

#include <cstring>
#include <vector>

CVideoState::CVideoState() : CAppState(false)
{
    m_dGameSpeed = static_cast<double>(1.15f);
    m_dDayTimeSpeed = 0.0;
    m_dDayTime = 46800.0;
}

CVideoState::~CVideoState()
{
    ReleasePicture();
}

// Zeroing the size and serial along with the pointer forces the next upload to create and fill a
// new texture. It may run twice in a row, as it does when Leave is followed by the destructor.
void CVideoState::ReleasePicture()
{
    if (m_pPicture)
        m_pPicture->Release();
    m_pPicture = nullptr;
    m_nPictureWidth = m_nPictureHeight = 0;
    m_nPictureSerial = 0;
}

bool CVideoState::UploadPicture()
{
    const D3DWrapper* pD3D = g_pApp->m_pD3DWrapper;
    int nWidth = 0, nHeight = 0;
    uint32_t nSerial = 0;
    const std::vector<uint8_t>* pPicture =
        g_pApp->m_pDirectShow ? g_pApp->m_pDirectShow->GetVideoPicture(nWidth, nHeight, nSerial) : nullptr;
    if (!pD3D || !pD3D->m_pDevice || !pPicture || nWidth <= 0 || nHeight <= 0)
        return false;
    // The same serial at the same size means the texture already holds this picture, so the lock
    // and copy are spared.
    if (m_pPicture && nSerial == m_nPictureSerial && nWidth == m_nPictureWidth && nHeight == m_nPictureHeight)
        return true;
    // A texture's size is fixed when it is created, so a picture of another size needs a new one.
    if (!m_pPicture || nWidth != m_nPictureWidth || nHeight != m_nPictureHeight)
    {
        ReleasePicture();
        if (FAILED(pD3D->m_pDevice->CreateTexture(uint32_t(nWidth), uint32_t(nHeight), 1, 0, D3DFMT_A8R8G8B8,
                                                  D3DPOOL_MANAGED, &m_pPicture)))
        {
            m_pPicture = nullptr;
            return false;
        }
        m_nPictureWidth = nWidth;
        m_nPictureHeight = nHeight;
    }
    D3DLOCKED_RECT locked;
    // A failed lock leaves the old serial in place, so the next call tries the same picture again.
    if (FAILED(m_pPicture->LockRect(0, &locked, nullptr, 0)))
        return false;
    // The player's rows are blue, green, red, alpha from the top: the texture's own layout.
    const size_t nRow = size_t(nWidth) * 4;
    // Rows are copied one at a time because the texture's pitch may be wider than the picture: 100
    // pixels take 400 bytes, while the next texture row may start 512 bytes on.
    for (int y = 0; y < nHeight; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                    pPicture->data() + size_t(y) * nRow, nRow);
    m_pPicture->UnlockRect(0);
    m_nPictureSerial = nSerial;
    return true;
}

void CVideoState::Enter(bool bTemporary, bool bResumed)
{
    CAppState::Enter(bTemporary, bResumed);
    if (g_pApp->m_pDirectShow)
        g_pApp->m_pDirectShow->PauseForVideo();
    if (!bTemporary && !bResumed)
    {
        if (g_pApp->m_pInput)
            g_pApp->m_pInput->SetMode(5);
        if (g_pApp->m_pD3DWrapper)
            g_pApp->m_pD3DWrapper->m_bMouseLagFix = false;
    }
}

void CVideoState::Leave(bool bTemporary, bool bSuspended)
{
    CAppState::Leave(bTemporary, bSuspended);
    if (g_pApp->m_pDirectShow)
        g_pApp->m_pDirectShow->ResumeAfterVideo();
    // The texture goes even when the state is only suspended; the first Render after the return
    // makes it again.
    ReleasePicture();
    if (!bTemporary && !bSuspended && g_pApp->m_pInput)
        g_pApp->m_pInput->SetMode(1);
}

void CVideoState::Update()
{
    SetFpuMode();
    // The 10 ms pause holds the loop to about 100 updates a second and leaves processor time to
    // other threads.
    Platform::Sleep(10);
    if (g_pApp->m_pInput)
        g_pApp->m_pInput->Update();
    UpdateAudio();
    if (g_pApp->m_pCursor)
        g_pApp->m_pCursor->Update();
}

void CVideoState::Render()
{
    SetFpuMode();
    CGUIManager* pGUI = g_pApp->m_pGUIManager;
    D3DWrapper* pD3D = g_pApp->m_pD3DWrapper;
    if (!pGUI || !pD3D || !UploadPicture())
        return;
    CSprite picture;
    // The sprite is loaded before a frame is opened, so this return leaves no frame open behind
    // it.
    if (!picture.Load(m_pPicture, 0, 0, m_nPictureWidth, m_nPictureHeight))
        return;
    // The state draws no 3D frame of its own (the frame loop opens none for it): the picture opens
    // and presents one, unless a caller has one open already.
    const bool bOwnFrame = !pD3D->m_bInScene;
    if (bOwnFrame && !pD3D->BeginFrame())
        return;
    const SRect rcScreen = {0, 0, static_cast<int32_t>(pD3D->m_nWidth),
                            static_cast<int32_t>(pD3D->m_nHeight)};
    pGUI->Begin2D();
    pGUI->DrawSpriteStretched(rcScreen, picture, 0xFFFFFFFFu);
    pGUI->End2D();
    if (bOwnFrame)
        pD3D->EndFrame(false);
}
