#pragma once

#include "app/CAppState.h"

#include <string>

class CGlobalWorld;
class CWorldSnapshot;
class CCamera;
class CGrimReaper;

// The state of a map being played. While another state is current it keeps the strategic map, the
// camera, the world's death effects and the whole loaded world, so a visit to the menu leaves a
// running game untouched.
class CGameState : public CAppState
{
public:
    CGameState();
    ~CGameState() override;

    void Update() override;
    void Render() override;
    // The prewarm after an area load.
    void Reset() override;
    void Enter(bool bTemporary, bool bResumed) override;
    void Leave(bool bTemporary, bool bSuspended) override;
    bool SaveLoad(CBinaryFile& file, bool bSave) override;

    // Starts a new game at the next full Enter.
    void RequestNewGame();
    bool IsSinglePlayerGame() const;
    float GetDifficultyFactorA() const;
    float GetDifficultyFactorB() const;
    float GetDifficultyFactorC() const;
    // Reads "Options/Game/Difficulty" into the three factors.
    void ApplyDifficulty();
    // The mission script a new game starts with; empty when none may be started.
    std::string ChooseMissionScript() const;
    // Lines on the error stream for whoever watches a run: the area a new game entered, and once its
    // computer players have taken their towns, how many there are.
    void TraceAreaEntered();
    void TraceComputerPlayers();

    CGlobalWorld* m_pParkedGlobalWorld;
    CWorldSnapshot* m_pWorldSnapshot; // owned
    CCamera* m_pParkedCamera;
    CGrimReaper* m_pParkedGrimReaper;
    int32_t m_bNewGame;
    static constexpr int32_t RIVAL_TRACE_FRAMES = 600;
    int32_t m_nRivalTraceFrames; // frames left to wait for the computer players' line
    bool m_bSinglePlayer;
    int32_t m_bPrewarming;
    int32_t m_nPrewarmFrame;
    float m_fLoadingProgress;
    int32_t m_bHideLoadingScreen;
    float m_fMaxFPS;
    float m_fDifficultyA;
    float m_fDifficultyB;
    float m_fDifficultyC;

private:
    void StartNewGame();
    // Sleeps so that the game runs at most "Debug/MaxFPS" frames a second.
    void LimitFrameRate();
};
