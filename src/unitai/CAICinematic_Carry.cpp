// Charges and ladders: taking them from a lab, carrying them to their place, and the action frame
// that sets the charge off or puts the ladder up.

#include "unitai/CAICinematic.h"

bool CAICinematic::TakeExplosive(const SExplosiveProduct&)
{
    return false;
}

bool CAICinematic::TakeLadder(const SLadderProduct&)
{
    return false;
}

void CAICinematic::MakeLadderEngeneer() {}

void CAICinematic::MakeMineEngeneer() {}

void CAICinematic::OnActionFrame() {}

bool CAICinematic::OnArriveAtWork()
{
    return false;
}

void CAICinematic::StepCarry() {}
