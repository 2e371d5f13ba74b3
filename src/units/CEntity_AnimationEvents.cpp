// Where the events of the unit's model animations go.

#include "units/CEntity.h"

#include "unitai/CAIInfo.h"

void CEntity::HandleAnimationEvent(uint32_t nEventId, float /*fFrame*/, uint32_t /*dwParam*/)
{
    // Only an opening in progress completes: the same event passing again while a door closes
    // does nothing.
    if (nEventId == CAIInfo::DOOR_EVENT && m_pAIInfo != nullptr)
        m_pAIInfo->FinishOpening();
}
