/*
 * Turns the campaign scripts' requests into calls on g_pApp and the managers it holds, through one
 * object without state that InstallCampaignHost puts in g_pCampaignHost. The managers are looked
 * up anew on each call, and a request whose manager is null does nothing. Only SetInScriptScene
 * tests g_pApp itself; the other methods need a live application.
 */
#include "app/CAppCampaignHost.h"

#include "app/CApp.h"
#include "app/CGameState.h"
#include "control/CCamera.h"
#include "hud/COverhead.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "script/CArea.h"
#include "script/CampaignHost.h"

namespace
{
class CAppCampaignHost final : public ICampaignHost
{
public:
    void RequestLoadArea(const char* pszName) override { g_pApp->RequestLoadGlobalWorld(pszName); }

    void ShowArea(const CArea* pArea) override
    {
        if (g_pApp->m_pOverhead != nullptr && pArea != nullptr)
            g_pApp->m_pOverhead->SetArea(pArea->GetName().c_str());
    }

    // The scripts' manager may outlive the application (it stops its scripts when it goes).
    void SetInScriptScene(bool bOn) override
    {
        if (g_pApp != nullptr)
            g_pApp->SetInScriptScene(bOn);
    }

    void Unpause() override
    {
        // TogglePause flips the state, so without the IsPaused test a running game would be paused
        // here.
        if (g_pApp->m_pOverhead != nullptr && g_pApp->m_pOverhead->IsPaused())
            g_pApp->m_pOverhead->TogglePause();
    }

    void StopCameraTrajectory() override
    {
        if (g_pApp->m_pCamera != nullptr)
            g_pApp->m_pCamera->StopTrajectory();
    }

    void ExitToMainMenu(const char* pszVideo) override
    {
        g_pApp->ExitToMainMenu();
        // A null name leaves just the exit; otherwise askMENU makes the menu the state that
        // follows the video.
        if (pszVideo != nullptr)
            g_pApp->PlayVideo(pszVideo, askMENU);
    }

    void Autosave() override { g_pApp->Autosave(); }

    void CannotSaveAndResume() override
    {
        if (CGameState* pGame = g_pApp->GetGameState())
            pGame->m_bSinglePlayer = false;
    }

    // Gives 1 when sent, 0 when this machine runs no server, and -1 when the player has no network
    // slot.
    int SendPlayerCamera(int nPlayer, const float* pfEye, const float* pfTarget) override
    {
        CNetServer* pServer =
            g_pApp->m_pNetworkManager != nullptr ? g_pApp->m_pNetworkManager->m_pServer : nullptr;
        if (pServer == nullptr)
            return 0;
        const CVector3 vEye(pfEye[0], pfEye[1], pfEye[2]), vTarget(pfTarget[0], pfTarget[1], pfTarget[2]);
        if (nPlayer == 0)
        {
            // The host's own view goes to the clients with the game's settings.
            pServer->SendServerInfo();
            return 1;
        }
        const int nSlot = pServer->FindPlayerSlot(nPlayer);
        if (nSlot < 0)
            return -1;
        // The target goes first here, the reverse of this method's own parameters.
        pServer->SendCameraPositionTo(nSlot, vTarget, vEye);
        return 1;
    }

    void OpenMap(float x, float y, float fRadius) override
    {
        if (g_pApp->m_pOverhead != nullptr)
            g_pApp->m_pOverhead->OpenMap(CVector3(x, y, 0.0f), fRadius);
    }
};

// Static, so the pointer in g_pCampaignHost stays valid until the program exits.
CAppCampaignHost s_CampaignHost;
} // namespace

void InstallCampaignHost()
{
    g_pCampaignHost = &s_CampaignHost;
}
