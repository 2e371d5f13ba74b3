// Map events, narrator events and the voice reactions of the command input.

#include "players/CAIInputManager.h"

void CAIInputManager::PlayReaction(const CEntityVector& /*aUnits*/, int /*nCode*/) {}
