#pragma once

#include "core/CConsoleHost.h"

// What the developer console needs of the application: the network state, the close request, the
// input manager's text callback and the frame time. Keyboard and clipboard are the platform's (the
// defaults), except that a window on a display types through its character messages.
class CAppConsoleHost : public CConsoleHost
{
public:
    bool IsNetworkGame() const override;
    void SendChat(const CStr& strLine) override;
    void RequestClose() override;
    void SetKeyCallback(CConsole* pConsole) override;
    float GetFrameTime() const override;
    char TranslateKey(uint32_t nVirtualKey, uint32_t nScanCode, bool bShift, bool bCtrl,
                      bool bAlt) const override;
};
