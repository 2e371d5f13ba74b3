/*
 * Lets menu code run with its outgoing calls turned into optional std::function members. State
 * changes, saves and option updates pass through as requests, while questions such as the net mode
 * or the frame time return a value. Nothing is linked inside the class: a set, push or clear does
 * not alter a later answer. A test that needs such an effect keeps the value in a variable its
 * functions share.
 */
#pragma once

// The menus' door as a test answers it: each answer is the test's function when it set one, else
// the answer of a null door. Put one in with CDoorScope (support/DoorScope.h).

#include "ui/MenuHost.h"

#include <functional>

class CFakeMenuHost : public IMenuHost
{
public:
    virtual ~CFakeMenuHost() = default;

    bool IsSinglePlayerGame() override { return m_fnIsSinglePlayerGame ? m_fnIsSinglePlayerGame() : false; }
    void EndSinglePlayerGame() override
    {
        if (m_fnEndSinglePlayerGame)
            m_fnEndSinglePlayerGame();
    }
    void ExitToMainMenu() override
    {
        if (m_fnExitToMainMenu)
            m_fnExitToMainMenu();
    }
    void RequestState(int nKind) override
    {
        if (m_fnRequestState)
            m_fnRequestState(nKind);
    }
    // No stack of states is kept, so PopState is accepted without a push before it. To check the
    // order, let both functions append to one list.
    void PushState(int nKind) override
    {
        if (m_fnPushState)
            m_fnPushState(nKind);
    }
    void PopState() override
    {
        if (m_fnPopState)
            m_fnPopState();
    }
    void RequestClose() override
    {
        if (m_fnRequestClose)
            m_fnRequestClose();
    }
    void RequestNewGame() override
    {
        if (m_fnRequestNewGame)
            m_fnRequestNewGame();
    }
    // Answers false unless a function says otherwise, so a test of an accepted change must set one
    // that returns true.
    bool ChangeResolution(int nWidth, int nHeight, int nRefresh) override
    {
        return m_fnChangeResolution ? m_fnChangeResolution(nWidth, nHeight, nRefresh) : false;
    }
    int GetNetMode() override { return m_fnGetNetMode ? m_fnGetNetMode() : 0; }
    // Does not reset GetNetMode: if the test's function there answers 2, it still answers 2 after
    // this call.
    void ClearNetMode() override
    {
        if (m_fnClearNetMode)
            m_fnClearNetMode();
    }
    // Unset, every reading is 0.0, so code that adds up or compares these times sees none pass.
    double GetFrameTime() override { return m_fnGetFrameTime ? m_fnGetFrameTime() : 0.0; }
    // One function receives both saves and loads, and only bSave tells them apart, so a test
    // should check the flag along with the file name.
    void RequestSaveLoadGame(const char* pszFile, bool bSave) override
    {
        if (m_fnRequestSaveLoadGame)
            m_fnRequestSaveLoadGame(pszFile, bSave);
    }
    float GetAIPower() override { return m_fnGetAIPower ? m_fnGetAIPower() : 0.0f; }
    // The value is passed on without clamping and is not remembered: after SetAIPower(0.5f) with
    // nothing set, GetAIPower still gives 0.0f.
    void SetAIPower(float fPower) override
    {
        if (m_fnSetAIPower)
            m_fnSetAIPower(fPower);
    }
    void ApplyGameOptions() override
    {
        if (m_fnApplyGameOptions)
            m_fnApplyGameOptions();
    }
    void RebuildInGameLayout() override
    {
        if (m_fnRebuildInGameLayout)
            m_fnRebuildInGameLayout();
    }
    // No size is compared here. The function is called each time, so whether a rebuild was due is
    // for the test to decide.
    void RebuildInGameLayoutIfResized() override
    {
        if (m_fnRebuildInGameLayoutIfResized)
            m_fnRebuildInGameLayoutIfResized();
    }
    void ApplyAudioOptions() override
    {
        if (m_fnApplyAudioOptions)
            m_fnApplyAudioOptions();
    }
    void ApplyControlOptions() override
    {
        if (m_fnApplyControlOptions)
            m_fnApplyControlOptions();
    }
    void CloseOptionsOnly() override
    {
        if (m_fnCloseOptionsOnly)
            m_fnCloseOptionsOnly();
    }

    std::function<bool()> m_fnIsSinglePlayerGame;
    std::function<void()> m_fnEndSinglePlayerGame;
    std::function<void()> m_fnExitToMainMenu;
    std::function<void(int)> m_fnRequestState;
    std::function<void(int)> m_fnPushState;
    std::function<void()> m_fnPopState;
    std::function<void()> m_fnRequestClose;
    std::function<void()> m_fnRequestNewGame;
    std::function<bool(int, int, int)> m_fnChangeResolution;
    std::function<int()> m_fnGetNetMode;
    std::function<void()> m_fnClearNetMode;
    std::function<double()> m_fnGetFrameTime;
    std::function<void(const char*, bool)> m_fnRequestSaveLoadGame;
    std::function<float()> m_fnGetAIPower;
    std::function<void(float)> m_fnSetAIPower;
    std::function<void()> m_fnApplyGameOptions;
    std::function<void()> m_fnRebuildInGameLayout;
    std::function<void()> m_fnRebuildInGameLayoutIfResized;
    std::function<void()> m_fnApplyAudioOptions;
    std::function<void()> m_fnApplyControlOptions;
    std::function<void()> m_fnCloseOptionsOnly;
};
