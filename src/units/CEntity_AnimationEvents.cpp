// Where the events of the unit's model animations go.

#include "units/CEntity.h"

#include "units/CAIInfo.h"
#include "units/IUnitBrain.h"

void CEntity::HandleAnimationEvent(uint32_t nEventId, float fFrame, uint32_t dwParam)
{
    // Only an opening in progress completes: the same event passing again while a door closes
    // does nothing.
    if (nEventId == CAIInfo::DOOR_EVENT && m_pAIInfo != nullptr)
        m_pAIInfo->FinishOpening();
    // A turret's clips carry its Turret block as their parameter: their fire frames (event 1)
    // and weapon changes (event 3) go back to that turret. Only the deciding AI acts on them.
    if (m_pBrain == nullptr)
        return;
    if (nEventId == IUnitBrain::TURRET_FIRE_EVENT)
        m_pBrain->OnTurretFireEvent(fFrame, dwParam);
    else if (nEventId == IUnitBrain::TURRET_WEAPON_EVENT)
        m_pBrain->OnTurretWeaponChanged(dwParam);
    // A charge's, ladder's or landing animation's action frame; the door event shares the id on
    // buildings, where no work behaviour runs.
    if (nEventId == IUnitBrain::ACTION_FRAME_EVENT)
        m_pBrain->OnActionFrame();
}
