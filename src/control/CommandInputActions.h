#pragma once

// The game actions that reach the local player's command input: the group keys, the selection
// modifiers, the selection buttons' keys and the command keys. Main thread, inside the action
// dispatch (the input lock held).

#include <cstdint>

class CAIInputManager;

// The local player's command input: the one the running world's computer players' root holds;
// null without a world or root.
CAIInputManager* GetCommandInput();

// The first and last ids of the command input's actions (not every id between is one of them).
constexpr int32_t COMMAND_INPUT_ACTION_FIRST = 113;
constexpr int32_t COMMAND_INPUT_ACTION_LAST = 170;

// Carries out an action of the command input in the input mode; true when the id is one of its
// actions (whether or not the mode let it act). Nothing happens without a world holding a command
// input.
bool DispatchCommandInputAction(int32_t nAction, bool bPressed, int32_t nMode);
