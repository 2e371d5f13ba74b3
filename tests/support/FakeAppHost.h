#pragma once

// An application as the controls ask it, for tests that run none: the running state's kind and
// whether a script scene runs, both set by the test; no state clocks; every request does nothing.
// Install it with CFakeAppHost::CInstall, which puts the previous host back.

#include "core/AppHost.h"

#include <cstdlib>

class CFakeAppHost : public IAppHost
{
public:
    CStateClock* GetState() const override { return nullptr; }
    CStateClock* GetStateOfKind(int) const override { return nullptr; }
    int GetStateKind() const override { return m_nKind; }
    bool IsInGameState() const override { return m_nKind == askGAME; }
    bool IsInScriptScene() const override { return m_bScriptScene; }
    bool IsTutorial() const override { return false; }
    [[noreturn]] void CriticalError(const char*) override { std::abort(); }
    void RequestClose() override {}
    int64_t WindowProc(uint32_t, uint32_t, int32_t) override { return 0; }
    void PushState(int) override {}
    void PopState() override {}
    void SetLoadingScreenProgress(float) override {}
    bool IsLoadingSavedGame() const override { return false; }

    int m_nKind = askGAME;
    bool m_bScriptScene = false;
};
