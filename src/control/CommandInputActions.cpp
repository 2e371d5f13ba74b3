#include "control/CommandInputActions.h"

#include "control/CAIInputManager.h"
#include "control/CInput.h"
#include "core/AppHost.h"
#include "players/CAIRivalManager.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

namespace
{
constexpr int32_t ACTION_GROUP1 = 113;
constexpr int32_t ACTION_GROUP10 = 122;
constexpr int32_t ACTION_SELECTION_ADD = 141;
constexpr int32_t ACTION_SELECTION_TOGGLE = 142;
constexpr int32_t ACTION_SELECTION_LASSO = 143;
constexpr int32_t ACTION_IDLE_WORKERS = 155;
constexpr int32_t ACTION_IRON_GATHERERS = 158;
constexpr int32_t ACTION_COMMAND_GO = 160;
constexpr int32_t ACTION_COMMAND_RALLYPOINT = 170;

// The command each command key gives, from "DIA_GAME_COMMAND_GO" (160) to
// "DIA_GAME_COMMAND_RALLYPOINT" (170).
constexpr int32_t COMMAND_OF_KEY[ACTION_COMMAND_RALLYPOINT - ACTION_COMMAND_GO + 1] = {
    1,  // go
    2,  // attack
    3,  // cure
    4,  // enter
    6,  // patrol
    7,  // repair
    8,  // hold position
    9,  // harvest
    31, // open or close the gate
    11, // stop
    13, // rally point
};
} // namespace

CAIInputManager* GetCommandInput()
{
    return GetWorldInputManager();
}

bool DispatchCommandInputAction(int32_t nAction, bool bPressed, int32_t nMode)
{
    const bool bGroupAction = nAction >= ACTION_GROUP1 && nAction <= ACTION_GROUP10;
    const bool bModifier = nAction >= ACTION_SELECTION_ADD && nAction <= ACTION_SELECTION_LASSO;
    const bool bButton = nAction >= ACTION_IDLE_WORKERS && nAction <= ACTION_IRON_GATHERERS;
    const bool bCommand = nAction >= ACTION_COMMAND_GO && nAction <= ACTION_COMMAND_RALLYPOINT;
    if (!bGroupAction && !bModifier && !bButton && !bCommand)
        return false;
    CAIInputManager* pInput = GetCommandInput();
    if (pInput == nullptr)
        return true;
    const bool bGameModes = nMode == CInput::imGAME || nMode == CInput::imCAMERA_CONTROL;
    if (bModifier)
    {
        // Held in every mode: a release must reach the command input wherever the press did.
        if (nAction == ACTION_SELECTION_ADD)
            pInput->SetAddModifier(bPressed);
        else if (nAction == ACTION_SELECTION_TOGGLE)
            pInput->SetToggleModifier(bPressed);
        else
            pInput->SetFreeLassoModifier(bPressed);
        return true;
    }
    if (!bPressed)
        return true;
    if (bGroupAction)
    {
        if (bGameModes)
            pInput->UseGroup(nAction - ACTION_GROUP1 + 1);
        return true;
    }
    if (bButton)
    {
        // The selection buttons' keys, through the command input until the panel has its buttons.
        if (nMode != CInput::imGAME || GetRunningStateKind() != askGAME)
            return true;
        if (nAction == ACTION_IDLE_WORKERS)
            pInput->SelectIdleWorkers();
        else
            pInput->SelectGatherers(nAction - ACTION_IDLE_WORKERS);
        return true;
    }
    if (bGameModes)
        pInput->ExecuteCommand(COMMAND_OF_KEY[nAction - ACTION_COMMAND_GO]);
    return true;
}
