// Putting an entity somewhere: its unit AI places it first, then the entity stores the placement.

#include "units/CEntity.h"

#include "units/IUnitBrain.h"

void CEntity::SetPosition(const CVector3* pPosition, const CMatrix3* pOrientation, bool bFindSurface)
{
    CVector3 vPosition = pPosition != nullptr ? *pPosition : m_vOrigin;
    const CMatrix3 mOrientation = pOrientation != nullptr ? *pOrientation : m_mOrientation;
    if (IUnitBrain* pAI = GetBrain())
    {
        const CVector3 vForward = mOrientation.GetRow(0);
        pAI->SetPlacement(bFindSurface, pPosition != nullptr ? &vPosition : nullptr,
                          pOrientation != nullptr ? &vForward : nullptr);
    }
    ApplyPlacement(vPosition, mOrientation);
}
