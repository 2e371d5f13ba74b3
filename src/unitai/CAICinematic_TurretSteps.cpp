// The turrets' ticks and the animation events that reach them: a clip a turret plays carries the
// index of the Turret block it was built from, and its fire frames and weapon changes come back here.

#include "unitai/CAICinematic.h"

#include "unitai/CAITurret.h"
#include "unitai/OrderTargets.h"
#include "units/CEntity.h"

void CAICinematic::UpdateTurrets(float fDt)
{
    if (CEntity::IsNetClient() || OrderTargets::HasExplosive(*this) || OrderTargets::HasLadder(*this))
        return;
    // By index: a shot may end the order and a force switch reorder the list.
    for (int i = 0; i < m_aTurrets.GetSize(); ++i)
        m_aTurrets[i]->Update(fDt);
}

void CAICinematic::OnTurretFireEvent(float fFrame, uint32_t nTurret)
{
    if (CAITurret* pTurret = FindTurretByIndex(static_cast<int>(nTurret)))
        pTurret->OnFireEvent(fFrame);
}

void CAICinematic::OnTurretWeaponChanged(uint32_t nTurret)
{
    if (CAITurret* pTurret = FindTurretByIndex(static_cast<int>(nTurret)))
        pTurret->FinishWeaponChange();
}
