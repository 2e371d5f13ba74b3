// Between two obstacle scans a walking unit may step onto a deck it has recorded: the highest
// walkable surface under it among its recorded entities raises its ground and carries it.

#include "unitai/CAICinematic.h"

#include "movement/Proximity.h"
#include "navigation/CEntityContourMaps.h"
#include "units/CEntity.h"

void CAICinematic::RaiseToRecordedSurfaces()
{
    const SPoint2D p{m_Unit.m_vPosition.x, m_Unit.m_vPosition.y};
    m_fGroundHeight = GetGroundHeight(p);
    if (m_bFly == 0 && m_Values.m_nSetAtNormale == 0)
    {
        for (const SNearObstacle& record : m_Unit.m_aObstacles)
        {
            CEntity* pEntity = record.m_pEntity;
            const CEntityContourMaps* pMaps = pEntity != nullptr ? pEntity->m_pContourMaps : nullptr;
            if (pMaps == nullptr)
                continue;
            const int32_t nContour = pMaps->FindContourUnder(m_pOwner);
            if (nContour < 0)
                continue;
            bool bOnSurface = false;
            const float fHeight =
                pMaps->GetContourHeight(static_cast<uint32_t>(nContour), p, &bOnSurface, nullptr);
            // Strictly higher: of two surfaces at one height the first recorded stays.
            if (bOnSurface && fHeight > m_fGroundHeight)
            {
                m_fGroundHeight = fHeight;
                SetWalkOnEntity(pEntity, nContour);
            }
        }
    }
    const CEntity* pWalkOn = m_WalkOnEntity.Get();
    if (pWalkOn != nullptr &&
        (pWalkOn->m_pContourMaps == nullptr || pWalkOn->m_pContourMaps->GetMapCount() == 0))
        SetWalkOnEntity(nullptr, -1);
}
