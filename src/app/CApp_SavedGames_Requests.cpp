// The ways a save or load is asked for: the queue of the loop, the autosave and quick save with
// their rotating files, the quick load, the newest save, the header preview for the menus, the
// picture of the screen in the header, and the loading screen.

#include "app/CApp.h"
#include "app/CGameState.h"
#include "app/SavedGame.h"
#include "core/LocalizedText.h"
#include "core/SavedGameHeader.h"
#include "hud/COverhead.h"
#include "platform/TextCodePage.h"
#include "platform/VirtualKeys.h"
#include "render/D3DWrapper.h"
#include "ui/CGUIManager.h"
#include "ui/CSprite.h"

#include <cstring>

namespace
{
// The rotation base of a localized file name: "Saves\" is added by the rotation.
std::string RotationBase(const char* pszTextKey)
{
    return Platform::WideToNarrow(GetLocalizedText(pszTextKey));
}

constexpr int LOADING_BACKGROUND_WIDTH = 800;
constexpr int LOADING_BACKGROUND_HEIGHT = 600;
} // namespace

void CApp::OnSavedGameKey(uint32_t nVirtualKey)
{
    if (nVirtualKey == Platform::VK_F1 + 5)
        RequestQuickSave();
    else if (nVirtualKey == Platform::VK_F1 + 8)
        RequestQuickLoad();
}

void CApp::RequestSaveLoadGame(const char* pszFile, bool bSave)
{
    if (IsNetworkGame() || !m_strPendingSaveFile.IsEmpty() || pszFile == nullptr || *pszFile == '\0')
        return;
    m_strPendingSaveFile = pszFile;
    m_bPendingIsSave = bSave ? 1 : 0;
}

// The rotating saves: the new first file is written to a temporary file and the older ones move up
// only once it is whole (CApp::SaveGame), so a failed save loses none of them.
void CApp::QueueRotatingSave(const char* pszTextKey)
{
    const std::string strBase = RotationBase(pszTextKey);
    if (IsNetworkGame() || !m_strPendingSaveFile.IsEmpty())
        return;
    RequestSaveLoadGame(SavedGame::RotatingName(strBase, 1).c_str(), true);
    m_strPendingRotation = strBase.c_str();
}

void CApp::Autosave()
{
    if (m_pGameState == nullptr || !GetGameState()->IsSinglePlayerGame())
        return;
    if (m_pOverhead != nullptr)
        m_pOverhead->ShowQuickSaveText(true, false);
    ArmSavePicture();
    QueueRotatingSave("Savegame_Filename_Autosave");
}

void CApp::Quicksave()
{
    // The picture was armed when the quick save was asked for.
    QueueRotatingSave("Savegame_Filename_Quicksave");
}

bool CApp::RefuseInNetworkGame()
{
    if (!IsNetworkGame())
        return false;
    // Other people play on while one of them would save or load: the player is told why nothing
    // happens.
    if (m_pOverhead != nullptr)
        m_pOverhead->ShowSaveRefusedText();
    return true;
}

void CApp::RequestQuickSave()
{
    if (RefuseInNetworkGame() || m_pGameState == nullptr || !GetGameState()->IsSinglePlayerGame())
        return;
    m_nQuickSaveCountdown = QUICK_SAVE_FRAMES;
    ArmSavePicture();
}

void CApp::RequestQuickLoad()
{
    if (RefuseInNetworkGame())
        return;
    if (m_pOverhead != nullptr)
        m_pOverhead->ShowQuickSaveText(false, true);
    m_bQuickLoadRequested = true;
}

CStr CApp::GetLatestSaveName()
{
    return SavedGame::FindLatest().c_str();
}

void CApp::LoadLatestSave()
{
    const CStr strLatest = GetLatestSaveName();
    if (!strLatest.IsEmpty())
        RequestSaveLoadGame(strLatest.GetString(), false);
}

bool CApp::ReadSaveGameHeader(const char* pszFile, bool bWithLargePicture, uint8_t* pBuffer)
{
    int32_t nVersion = m_nLoadedVersion;
    const bool bRead = SavedGameHeader::Read(pszFile, bWithLargePicture, pBuffer, &nVersion);
    m_nLoadedVersion = nVersion;
    return bRead;
}

void CApp::TakeSavePicture(int32_t nPitch, const uint8_t* pBits)
{
    m_bSavePictureReady = true;
    m_bWaitForSavePicture = false;
    if (m_pSaveHeader == nullptr)
        return;
    if (m_Settings.GetBool("Debug/DisableCapture", false) ||
        m_Settings.GetInt("Graphics/MultiSampling", 0) != 0 || m_pD3DWrapper == nullptr)
    {
        SavedGame::ClearPictures(m_pSaveHeader);
        return;
    }
    SavedGame::FillPictures(m_pSaveHeader, static_cast<uint32_t>(m_pD3DWrapper->GetBackBufferFormat()),
                            static_cast<int>(m_pD3DWrapper->m_nWidth),
                            static_cast<int>(m_pD3DWrapper->m_nHeight), nPitch, pBits);
}

void CApp::ShowLoadingScreen()
{
    if (m_pD3DWrapper == nullptr || m_pGUIManager == nullptr)
        return;
    if (!m_pD3DWrapper->m_bInScene && !m_pD3DWrapper->BeginFrame())
        return;
    const SRect rcScreen = {0, 0, static_cast<int32_t>(m_pD3DWrapper->m_nWidth),
                            static_cast<int32_t>(m_pD3DWrapper->m_nHeight)};
    m_pGUIManager->Begin2D();
    const CSprite background("Overhead\\MainMenu\\mmBackground.tga", 0, 0, LOADING_BACKGROUND_WIDTH,
                             LOADING_BACKGROUND_HEIGHT);
    m_pGUIManager->DrawSpriteStretched(rcScreen, background, 0xFFFFFFFF);
    const char* pszText =
        !m_strPendingSaveFile.IsEmpty() && m_bPendingIsSave ? "PreQuickSave" : "Loading_Screen_Text";
    m_pGUIManager->DrawTextCenteredOrLeft(rcScreen, GetLocalizedText(pszText),
                                          m_pGUIManager->GetFont(CGUIManager::gfUI), 0xFFFFFFFF);
    m_pGUIManager->End2D();
    m_pD3DWrapper->EndFrame(false);
}
