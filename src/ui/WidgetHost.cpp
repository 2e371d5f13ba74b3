// The widgets' host of the running program: the one file of the toolkit that knows the cursor, the
// input manager and the script manager.

#include "ui/WidgetHost.h"

#include "control/CCursor.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "script/CMissionScriptManager.h"
#include "script/ScriptServices.h"

namespace
{
class CControlsWidgetHost final : public IWidgetHost
{
public:
    bool GetCursorPoint(int32_t& nX, int32_t& nY) override
    {
        if (g_pCursor == nullptr)
            return false;
        nX = static_cast<int32_t>(g_pCursor->GetX());
        nY = static_cast<int32_t>(g_pCursor->GetY());
        return true;
    }
    void UpdateCursor() override
    {
        if (g_pCursor != nullptr)
            g_pCursor->Update();
    }
    void ShowWaitCursor() override
    {
        if (g_pCursor != nullptr)
            g_pCursor->ShowWait();
    }
    void EnterMessageBoxMode(int& nSavedMode) override
    {
        if (g_pInput == nullptr)
            return;
        nSavedMode = g_pInput->GetMode();
        g_pInput->SetMode(CInput::imMESSAGE_BOX);
    }
    void LeaveMessageBoxMode(int nSavedMode) override
    {
        if (g_pInput != nullptr && g_pInput->GetMode() == CInput::imMESSAGE_BOX)
            g_pInput->SetMode(nSavedMode);
    }
    void SetTextCallback(TextCallback pfnCallback, void* pUser) override
    {
        if (g_pInput != nullptr)
            g_pInput->SetTextCallback(pfnCallback, pUser);
    }
    void OnMessageBoxClosed() override
    {
        if (g_pMissionScriptManager != nullptr)
            g_pMissionScriptManager->OnMessageBoxClosed();
    }
};

CControlsWidgetHost s_ControlsHost;
} // namespace

IWidgetHost* g_pWidgetHost = &s_ControlsHost;
