// The idle blocks of the behaviour step: what a unit does by itself between orders.

#include "unitai/CAICinematic.h"

#include "units/CEntity.h"

void CAICinematic::StepIdleBlocks(float) {}

bool CAICinematic::IsOwnedOrWild() const
{
    return m_pOwner != nullptr && m_pOwner->m_nOwner >= 0;
}
